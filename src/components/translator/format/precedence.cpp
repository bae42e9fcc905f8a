// The precedence ladder and its table (see precedence.h).
#include "components/translator/format/precedence.h"

#include <array>
#include <stdexcept>
#include <unordered_map>

namespace tarnwick::format {

namespace {
// Ranks printed expressions on one ladder and uses it to decide where parentheses go. The level of
// a function comes from an index built once over the ordered table, and needs_parens weighs a
// level against the context of the enclosing expression. The name lookups convert by array
// position, so both name arrays must keep the order of the Prec and Side enumerators.
constexpr std::array<std::string_view, 14> kPrecNames = {"ROOT",    "OR",     "AND",     "NOT",       "PREDICATE",
                                                         "CONCAT",  "BIT_OR", "BIT_AND", "BIT_SHIFT", "ADD_SUB",
                                                         "MUL_DIV", "POW",    "UNARY",   "ATOM"};
constexpr std::array<std::string_view, 4> kSideNames = {"ROOT", "LEFT", "RIGHT", "OPERAND"};
}  // namespace

bool needs_parens(Prec child, const ExprContext &ctx) {
  if (ctx.side == Side::ROOT) return false;
  // An ADD (9) inside a MULTIPLY context (10) is wrapped, since 9 < 10; a MULTIPLY inside an ADD
  // context falls through to the next test and stays bare.
  if (static_cast<int>(child) < static_cast<int>(ctx.prec)) return true;
  // From here the levels are equal: in a SUBTRACT, the right operand of a - (b - c) keeps its
  // parentheses, while (a - b) - c prints without them.
  if (child != ctx.prec) return false;
  // Predicates do not chain in the grammar ("a = b BETWEEN 1 AND 2" stops
  // after "a = b"), so at that level either side needs them.
  return ctx.side == Side::RIGHT || child == Prec::PREDICATE;
}

const std::vector<std::pair<std::string, Prec>> &function_precedence() {
  static const std::vector<std::pair<std::string, Prec>> table = {
      {"OR", Prec::OR},
      {"AND", Prec::AND},
      {"NOT", Prec::NOT},
      {"LESS_THAN", Prec::PREDICATE},
      {"GREATER_THAN", Prec::PREDICATE},
      {"LESS_THAN_OR_EQUALS", Prec::PREDICATE},
      {"GREATER_THAN_OR_EQUALS", Prec::PREDICATE},
      {"EQUALS", Prec::PREDICATE},
      {"NOT_EQUALS", Prec::PREDICATE},
      {"BETWEEN", Prec::PREDICATE},
      {"NOT_BETWEEN", Prec::PREDICATE},
      {"IN_LIST", Prec::PREDICATE},
      {"NOT_IN_LIST", Prec::PREDICATE},
      {"LIKE", Prec::PREDICATE},
      {"NOT_LIKE", Prec::PREDICATE},
      {"IS_NULL", Prec::PREDICATE},
      {"IS_NOT_NULL", Prec::PREDICATE},
      {"NOT_DISPLAYS_AS", Prec::PREDICATE},
      {"DISPLAYS_AS", Prec::PREDICATE},
      {"CONCAT_FN", Prec::CONCAT},
      {"BIT_OR", Prec::BIT_OR},
      {"BIT_XOR", Prec::BIT_OR},
      {"BIT_AND", Prec::BIT_AND},
      {"BIT_SHIFT_LEFT", Prec::BIT_SHIFT},
      {"BIT_SHIFT_RIGHT", Prec::BIT_SHIFT},
      {"ADD", Prec::ADD_SUB},
      {"SUBTRACT", Prec::ADD_SUB},
      {"MULTIPLY", Prec::MUL_DIV},
      {"DIVIDE", Prec::MUL_DIV},
      {"DIVIDE_TYPE", Prec::MUL_DIV},
      {"MODULO", Prec::MUL_DIV},
      {"POW", Prec::POW},
      {"BIT_NOT", Prec::UNARY},
      {"UNARY_MINUS", Prec::UNARY},
      {"UNARY_PLUS", Prec::UNARY},
  };
  return table;
}

Prec function_prec(std::string_view function_name) {
  // The string_view keys point into the strings of the static table, so that table must stay
  // unchanged and outlive this index.
  static const std::unordered_map<std::string_view, Prec> index = [] {
    std::unordered_map<std::string_view, Prec> m;
    for (const auto &[name, prec] : function_precedence()) m.emplace(name, prec);
    return m;
  }();
  auto it = index.find(function_name);
  return it == index.end() ? Prec::ATOM : it->second;
}

// A value cast from outside 0 to 13 makes at() throw std::out_of_range.
std::string_view prec_name(Prec p) { return kPrecNames.at(static_cast<size_t>(p)); }

Prec prec_from_name(std::string_view name) {
  // The match is exact and case-sensitive, and the position found is the level: "ADD_SUB" sits at
  // index 9.
  for (size_t i = 0; i < kPrecNames.size(); ++i)
    if (kPrecNames[i] == name) return static_cast<Prec>(i);
  throw std::invalid_argument("unknown precedence level '" + std::string(name) + "'");
}

std::string_view side_name(Side s) { return kSideNames.at(static_cast<size_t>(s)); }

}  // namespace tarnwick::format
