// Lookups over the generated node-schema rows: by the run-time class of a
// context, and by class key for the two name tables.
#include "native/ast/node_schema.h"

#include <unordered_map>

#include "antlr4-runtime.h"

namespace tarnwick::native {
namespace {

NameTable names_of(std::vector<SchemaEntry> ClassSchema::*part) {
  NameTable table;
  for (const ClassSchema &row : all_class_schemas()) {
    const auto &entries = row.*part;
    if (entries.empty()) continue;
    auto &names = table[row.key];
    for (const SchemaEntry &e : entries) names.push_back(e.name);
  }
  return table;
}

}  // namespace

const ClassSchema *schema_of(const antlr4::ParserRuleContext &ctx) {
  static const std::unordered_map<std::type_index, const ClassSchema *> by_type = [] {
    std::unordered_map<std::type_index, const ClassSchema *> map;
    for (const ClassSchema &row : all_class_schemas()) map.emplace(row.type, &row);
    return map;
  }();
  // Each thread remembers the row of every class it has met by the address
  // of its type information, which costs no name hashing.
  thread_local std::unordered_map<const std::type_info *, const ClassSchema *> seen;
  const std::type_info *type = &typeid(ctx);
  if (auto hit = seen.find(type); hit != seen.end()) return hit->second;
  auto it = by_type.find(std::type_index(*type));
  const ClassSchema *row = it == by_type.end() ? nullptr : it->second;
  seen.emplace(type, row);
  return row;
}

const NameTable &context_attributes() {
  static const NameTable table = names_of(&ClassSchema::attributes);
  return table;
}

const NameTable &context_methods() {
  static const NameTable table = names_of(&ClassSchema::methods);
  return table;
}

}  // namespace tarnwick::native
