// The parenthesis rule and the precedence table.
#include <gtest/gtest.h>

#include "components/translator/format/precedence.h"

namespace tarnwick::format {
namespace {

// A child looser than its context gets parentheses on every side but ROOT, a tighter one gets
// none, and at equal level only RIGHT does: a - b - c groups from the left, so a - (b - c) needs
// its pair.
TEST(Precedence, NeedsParens) {
  struct Row {
    Prec child;
    Prec ctx;
    Side side;
    bool parens;
  } rows[] = {
      {Prec::OR, Prec::ATOM, Side::ROOT, false},  // a ROOT side wins over any level
      {Prec::ADD_SUB, Prec::MUL_DIV, Side::LEFT, true},
      {Prec::ADD_SUB, Prec::MUL_DIV, Side::OPERAND, true},
      {Prec::ADD_SUB, Prec::MUL_DIV, Side::RIGHT, true},
      {Prec::ADD_SUB, Prec::ADD_SUB, Side::LEFT, false},
      {Prec::ADD_SUB, Prec::ADD_SUB, Side::OPERAND, false},
      {Prec::ADD_SUB, Prec::ADD_SUB, Side::RIGHT, true},
      {Prec::MUL_DIV, Prec::ADD_SUB, Side::RIGHT, false},
      {Prec::ATOM, Prec::ATOM, Side::RIGHT, true},
      {Prec::ATOM, Prec::ATOM, Side::LEFT, false},
      {Prec::NOT, Prec::PREDICATE, Side::LEFT, true},
      {Prec::UNARY, Prec::POW, Side::RIGHT, false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(needs_parens(r.child, ExprContext{r.ctx, r.side}), r.parens)
        << prec_name(r.child) << " in " << prec_name(r.ctx) << "/" << side_name(r.side);
  // Walks the levels by number, from 0 up to ATOM; a level numbered above ATOM would not be
  // checked.
  for (int p = 0; p <= static_cast<int>(Prec::ATOM); ++p) EXPECT_FALSE(needs_parens(static_cast<Prec>(p), CTX_ROOT));
  // A default context must equal the root one, so that a caller giving none gets no outer
  // parentheses.
  EXPECT_EQ(ExprContext{}, CTX_ROOT);
}

TEST(Precedence, FunctionTable) {
  const char *expected[] = {
      "OR", "AND", "NOT", "LESS_THAN", "GREATER_THAN", "LESS_THAN_OR_EQUALS", "GREATER_THAN_OR_EQUALS", "EQUALS",
      "NOT_EQUALS", "BETWEEN", "NOT_BETWEEN", "IN_LIST", "NOT_IN_LIST", "LIKE", "NOT_LIKE", "IS_NULL", "IS_NOT_NULL",
      "NOT_DISPLAYS_AS", "DISPLAYS_AS", "CONCAT_FN", "BIT_OR", "BIT_XOR", "BIT_AND", "BIT_SHIFT_LEFT",
      "BIT_SHIFT_RIGHT", "ADD", "SUBTRACT", "MULTIPLY", "DIVIDE", "DIVIDE_TYPE", "MODULO", "POW", "BIT_NOT",
      "UNARY_MINUS", "UNARY_PLUS"};
  const auto &table = function_precedence();
  // ASSERT, not EXPECT: the loop below runs to the table's size and would read past the end of
  // expected if the table had grown.
  ASSERT_EQ(table.size(), 35u);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].first, expected[i]) << i;
  EXPECT_EQ(function_prec("BIT_XOR"), Prec::BIT_OR);
  EXPECT_EQ(function_prec("NOT"), Prec::NOT);
  EXPECT_EQ(function_prec("UNARY_MINUS"), Prec::UNARY);
  EXPECT_EQ(function_prec("DISPLAYS_AS"), Prec::PREDICATE);
  // A name not in the table falls back to ATOM, the level at which a listed function is
  // parenthesised as an operand, as in (a + b) @@ c.
  EXPECT_EQ(function_prec("MY_UDF"), Prec::ATOM);
  EXPECT_EQ(function_prec("add"), Prec::ATOM);  // exact names only
}

}  // namespace
}  // namespace tarnwick::format
