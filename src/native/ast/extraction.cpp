// Child values of one rule-context node: for a label member or an accessor
// named by the node-schema table, the ids of the children it designates as a
// compact JSON array, with its list and token flags.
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
