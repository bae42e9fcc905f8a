// The operator map: the token an arithmetic or comparison node holds, to
// the canonical function name, with the precision digits of the comparison
// operators written with a suffix (<=.3).
#include <array>
#include <utility>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

namespace {

// A key ending in "()" names a token accessor; the others are operator
// texts, matched only on nodes that cannot answer accessor questions.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kOperatorMap = {{
    {"PLUS()", "ADD"},
    {"MINUS()", "SUBTRACT"},
    {"ASTERISK()", "MULTIPLY"},
    {"SLASH()", "DIVIDE"},
    {"DOUBLE_SLASH()", "DIVIDE_TYPE"},
    {"PERCENT()", "MODULO"},
    {"CARET()", "POW"},
    {"DOUBLE_ASTERISK()", "POW"},
    {"CONCAT()", "CONCAT"},
    {"EQ()", "EQUALS"},
    {"NEQ()", "NOT_EQUALS"},
    {"LT()", "LESS_THAN"},
    {"LTE()", "LESS_THAN_OR_EQUALS"},
    {"GT()", "GREATER_THAN"},
    {"GTE()", "GREATER_THAN_OR_EQUALS"},
    {"EQ_DIGITS()", "EQUALS"},
    {"NEQ_DIGITS()", "NOT_EQUALS"},
    {"LT_DIGITS()", "LESS_THAN"},
    {"LTE_DIGITS()", "LESS_THAN_OR_EQUALS"},
    {"GT_DIGITS()", "GREATER_THAN"},
    {"GTE_DIGITS()", "GREATER_THAN_OR_EQUALS"},
    {"<", "LESS_THAN"},
    {"<=", "LESS_THAN_OR_EQUALS"},
    {">", "GREATER_THAN"},
    {">=", "GREATER_THAN_OR_EQUALS"},
}};

constexpr std::array<std::string_view, 6> kDigitOperators = {"EQ_DIGITS()",  "NEQ_DIGITS()", "LT_DIGITS()",
                                                             "LTE_DIGITS()", "GT_DIGITS()",  "GTE_DIGITS()"};

constexpr std::array<std::string_view, 7> kDigitPrefixes = {"=.", "!=.", "<>.", "<.", "<=.", ">.", ">=."};

std::string remove_prefixes(std::string text) {
  for (std::string_view prefix : kDigitPrefixes)
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

}  // namespace

std::pair<std::string, std::optional<int64_t>> Lorvask::get_corresponding_function_new(const Value &ctx) const {
  const WalkNode *node = walk_node(ctx);
  if (!node)
    throw shared::ApplicationException(lorvask_codes::kOperatorNotRegistered2, "Operator is not registered 2");
  if (node->node_kind() == TreeNodeView::Kind::Rule) {
    std::optional<int64_t> digits;
    for (std::string_view accessor : kDigitOperators) {
      if (node->hasattr(accessor)) {
        digits = parse_digits(ctx, remove_prefixes(node->getText()));
        break;
      }
    }
    for (const auto &[key, function] : kOperatorMap)
      if (key.ends_with("()") && node->hasattr(key)) return {std::string(function), digits};
    throw shared::ApplicationException(lorvask_codes::kOperatorNotRegistered1, "Operator is not registered 1");
  }
  const std::string text = node->getText();
  for (const auto &[key, function] : kOperatorMap)
    if (key == text) return {std::string(function), std::nullopt};
  throw shared::ApplicationException(lorvask_codes::kOperatorNotRegistered3, "Operator is not registered 3");
}

}  // namespace tarnwick::parser
