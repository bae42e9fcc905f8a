// Operator precedence of the printer: the ladder, the context that travels
// down with every sub-expression (enclosing precedence and side), the table
// of operator-like functions, and the one rule that decides parentheses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::format {

// Greater binds tighter.
enum class Prec : int {
  ROOT = 0,
  OR = 1,
  AND = 2,
  NOT = 3,
  PREDICATE = 4,
  CONCAT = 5,
  BIT_OR = 6,
  BIT_AND = 7,
  BIT_SHIFT = 8,
  ADD_SUB = 9,
  MUL_DIV = 10,
  POW = 11,
  UNARY = 12,
  ATOM = 13,
};

enum class Side : int { ROOT = 0, LEFT = 1, RIGHT = 2, OPERAND = 3 };

struct ExprContext {
  Prec prec = Prec::ROOT;
  Side side = Side::ROOT;
  bool operator==(const ExprContext &) const = default;
};

inline constexpr ExprContext CTX_ROOT{Prec::ROOT, Side::ROOT};

// Whether a sub-expression of precedence `child` printed in `ctx` needs
// parentheses: never at a ROOT side; below the context's precedence always;
// at equal precedence on the right (chains read left-associative), and on
// either side for predicates, which do not chain.
bool needs_parens(Prec child, const ExprContext &ctx);

// The 35 operator-like functions with their level, in table order.
const std::vector<std::pair<std::string, Prec>> &function_precedence();
// The level of a function by exact name; ATOM when it is not listed.
Prec function_prec(std::string_view function_name);

std::string_view prec_name(Prec p);
// A member by name ("ADD_SUB"); std::invalid_argument for any other text.
Prec prec_from_name(std::string_view name);
std::string_view side_name(Side s);

}  // namespace tarnwick::format
