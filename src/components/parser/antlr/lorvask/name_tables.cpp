// Name tables of the listener.
#include "components/parser/antlr/lorvask/name_tables.h"

#include <array>
#include <utility>

#include "components/parser/antlr/lorvask/walk_node.h"

namespace tarnwick::parser {

namespace {

// Answers the handlers' questions about fixed names by scanning small constant arrays, and holds
// two helpers that work on values. A type name is looked up once and the result is not looked up
// again, which is enough because no canonical name is itself an alias: FLOAT32 gives FLOAT, and
// FLOAT stays FLOAT.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kCanonicalTypes = {{
    {"INT8", "TINYINT"},
    {"INT16", "SMALLINT"},
    {"INT32", "INT"},
    {"INT64", "BIGINT"},
    {"INTEGER", "INT"},
    {"FLOAT32", "FLOAT"},
    {"FLOAT64", "DOUBLE"},
    {"STRING", "VARCHAR"},
    {"BOOL", "BOOLEAN"},
}};

constexpr std::array<std::string_view, 14> kOperatorsThatLookLikeFunctions = {
    "ALL", "ANY", "ARRAY_CONCAT", "ARRAY_MERGE", "ARRAY_MERGE_JOIN", "COALESCE", "CONCAT",
    "CONCAT_WS", "FLATTEN", "GREATEST", "LEAST", "MERGE", "NONE", "ZIP"};

constexpr std::array<std::string_view, 5> kBindFunctions = {"BIND_VALUES", "BIND_VALUE", "BIND_COLUMNS", "BIND_SQL",
                                                            "BIND_SQL_OR"};

}  // namespace

std::string get_canonical_type(std::string_view type_str) {
  for (const auto &[alias, canonical] : kCanonicalTypes)
    if (alias == type_str) return std::string(canonical);
  // A name without a row, such as int64 in lower case, comes back unchanged, so a caller cannot
  // tell it from a canonical one.
  return std::string(type_str);
}

std::vector<std::string> get_operators_that_look_like_functions() {
  return {kOperatorsThatLookLikeFunctions.begin(), kOperatorsThatLookLikeFunctions.end()};
}

std::vector<std::string> get_bind_functions() { return {kBindFunctions.begin(), kBindFunctions.end()}; }

shared::Value safe_pop(shared::ValueList &stack) {
  if (stack.empty()) return shared::Value();
  // Moved out first, since pop_back destroys the element.
  shared::Value last = std::move(stack.back());
  stack.pop_back();
  return last;
}

bool is_terminal_node(const shared::Value &node) {
  const WalkNode *n = walk_node(node);
  return n && n->node_kind() == TreeNodeView::Kind::Terminal;
}

}  // namespace tarnwick::parser
