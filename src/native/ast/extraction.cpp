// Child values of one rule-context node: for a label member or an accessor
// named by the node-schema table, the ids of the children it designates as a
// compact JSON array, with its list and token flags.
#include <algorithm>
#include <unordered_map>

#include "antlr4-runtime.h"
#include "native/ast/ast_builder.h"
#include "native/ast/node_schema.h"

namespace tarnwick::native {
namespace {

const SchemaEntry *find_entry(const std::vector<SchemaEntry> &entries, const std::string &name) {
  for (const SchemaEntry &e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// The compact JSON array of the children's ids: ["0x1","0x2"]. Ids are
// "0x" and hexadecimal digits, so nothing needs escaping.
std::string id_list_text(const std::vector<antlr4::tree::ParseTree *> &children) {
  std::string text = "[";
  for (antlr4::tree::ParseTree *child : children) {
    if (text.size() > 1) text += ',';
    text += '"';
    text += ASTBuilder::node_id(child);
    text += '"';
  }
  text += ']';
  return text;
}

// The first direct terminal child that carries this very token object.
std::vector<antlr4::tree::ParseTree *> leaf_of_token(antlr4::ParserRuleContext *ctx,
                                                     antlr4::Token *token) {
  for (antlr4::tree::ParseTree *child : ctx->children) {
    auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(child);
    if (leaf != nullptr && leaf->getSymbol() == token) return {child};
  }
  return {};
}

// The token type that each token accessor reads, learnt from its first
// finding: a generated token accessor asks for the first terminal child of
// one fixed type.
std::unordered_map<const SchemaEntry *, size_t> &learnt_token_types() {
  thread_local std::unordered_map<const SchemaEntry *, size_t> types;
  return types;
}

}  // namespace

void ASTBuilder::extract_attribute(antlr4::ParserRuleContext *ctx, const std::string &name,
                                   ASTNode &node) {
  if (ctx == nullptr) return;
  const ClassSchema *row = schema_of(*ctx);
  if (row == nullptr) return;
  if (const SchemaEntry *entry = find_entry(row->attributes, name)) read_attribute(ctx, *entry, node);
}

void ASTBuilder::extract_method(antlr4::ParserRuleContext *ctx, const std::string &name,
                                ASTNode &node) {
  if (ctx == nullptr) return;
  const ClassSchema *row = schema_of(*ctx);
  if (row == nullptr) return;
  if (const SchemaEntry *entry = find_entry(row->methods, name)) read_method(ctx, *entry, node);
}

void ASTBuilder::read_attribute(antlr4::ParserRuleContext *ctx, const SchemaEntry &entry, ASTNode &node) {
  const std::string &name = entry.name;
  ChildReading reading;
  entry.read(ctx, reading);
  if (entry.kind == ChildKind::token) {
    if (reading.token == nullptr) return;  // unset label: no entry at all
    node.attribute_is_terminal[name] = true;
    node.attribute_is_vector[name] = false;
    node.attribute_values[name] = id_list_text(leaf_of_token(ctx, reading.token));
    return;
  }
  if (reading.nodes.empty()) return;
  node.attribute_is_vector[name] = entry.kind == ChildKind::rule_list;
  node.attribute_is_terminal[name] = false;
  node.attribute_values[name] = id_list_text(reading.nodes);
}

// Token accessors walk and cast every child of the node, for every
// accessor of its class (a type name has a dozen): once an accessor's token
// type is known, it is asked only when a terminal child of that type is
// there, and otherwise finds nothing, as it would have.
void ASTBuilder::read_methods(antlr4::ParserRuleContext *ctx, const std::vector<SchemaEntry> &methods,
                              ASTNode &node) {
  thread_local std::vector<size_t> present;
  bool present_known = false;
  auto &learnt = learnt_token_types();
  for (const SchemaEntry &entry : methods) {
    if (entry.kind != ChildKind::token) {
      read_method(ctx, entry, node);
      continue;
    }
    auto it = learnt.find(&entry);
    if (it != learnt.end()) {
      if (!present_known) {
        present.clear();
        for (antlr4::tree::ParseTree *child : ctx->children) {
          auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(child);
          if (leaf != nullptr && leaf->getSymbol() != nullptr) present.push_back(leaf->getSymbol()->getType());
        }
        present_known = true;
      }
      if (std::find(present.begin(), present.end(), it->second) == present.end()) {
        node.method_is_vector[entry.name] = false;
        node.method_is_terminal[entry.name] = true;
        continue;
      }
      read_method(ctx, entry, node);
      continue;
    }
    const size_t before = node.method_values.size();
    read_method(ctx, entry, node);
    if (node.method_values.size() == before) continue;
    ChildReading reading;
    entry.read(ctx, reading);
    auto *leaf = reading.nodes.empty() ? nullptr : dynamic_cast<antlr4::tree::TerminalNode *>(reading.nodes[0]);
    if (leaf != nullptr && leaf->getSymbol() != nullptr) learnt.emplace(&entry, leaf->getSymbol()->getType());
  }
}

void ASTBuilder::read_method(antlr4::ParserRuleContext *ctx, const SchemaEntry &entry, ASTNode &node) {
  const std::string &name = entry.name;
  // The flags are written whether or not the accessor finds anything.
  node.method_is_vector[name] = entry.kind == ChildKind::rule_list;
  node.method_is_terminal[name] = entry.kind == ChildKind::token;
  ChildReading reading;
  entry.read(ctx, reading);
  if (reading.nodes.empty()) return;
  node.method_values[name] = id_list_text(reading.nodes);
}

}  // namespace tarnwick::native
