// The node-schema table: for each parse-tree context class, the names of its
// label members (attributes) and of its argument-free child accessors
// (methods), each with a reader of the child(ren) or token it designates.
// The rows are generated at build time from the generated parser header.
#pragma once

#include <map>
#include <string>
#include <typeindex>
#include <vector>

namespace antlr4 {
class ParserRuleContext;
class Token;
namespace tree {
class ParseTree;
}
}  // namespace antlr4

namespace tarnwick::native {

// rule: one child context; rule_list: child contexts in order; token: one
// token (labels) or one terminal child (accessors).
enum class ChildKind { rule, rule_list, token };

struct ChildReading {
  std::vector<antlr4::tree::ParseTree *> nodes;
  antlr4::Token *token = nullptr;
};

using ChildReader = void (*)(antlr4::ParserRuleContext *, ChildReading &);

struct SchemaEntry {
  std::string name;
  ChildKind kind;
  ChildReader read;
  // The token type a token accessor looks for (0 for the others).
  size_t token = 0;
};

struct ClassSchema {
  std::string key;  // class name less "Context"
  std::type_index type;
  std::vector<SchemaEntry> attributes;
  std::vector<SchemaEntry> methods;
};

// Every generated context class, in declaration order (generated).
const std::vector<ClassSchema> &all_class_schemas();

// The row of a context object's own class, or null for a class the
// generated parser does not declare.
const ClassSchema *schema_of(const antlr4::ParserRuleContext &ctx);

using NameTable = std::map<std::string, std::vector<std::string>>;

// Classes with at least one label member, and their label names in order.
const NameTable &context_attributes();
// Classes with at least one accessor, and their accessor names in order.
const NameTable &context_methods();

}  // namespace tarnwick::native
