// Operator map, operator and grouping expressions, predicates, logical
// connectives and CASE.
#include <gtest/gtest.h>

#include "listener_fixture.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::testing {
namespace {

// Checks the entries for operators, parentheses, predicates, logical connectives and CASE, and the
// lookup that turns an operator node into a function name with optional precision digits. Most
// tests hand rows of expression and expected JSON to check, which compares them through
// item_shape. The others walk a text and query the listener or the store directly, for the cases
// where a node other than the item's expression matters or where an error is expected.
struct Row {
  const char *expression;
  const char *shape;
};

void check(const std::vector<Row> &rows) {
  for (const Row &row : rows) EXPECT_EQ(item_shape(row.expression), row.shape) << row.expression;
}

// Node text is joined without spaces, so the operand of (a + b) reads #A+B. Both ^ and ** give
// POW, and nothing in the entry tells them apart. Parentheses and @LITERAL are SPECIAL, not
// OPERATOR.
TEST(OperatorsAndGrouping, EntryOfEachOperator) {
  check({
      {"a + b", R"({"function": "ADD", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a - b", R"({"function": "SUBTRACT", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a * b", R"({"function": "MULTIPLY", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a / b", R"({"function": "DIVIDE", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a // b", R"({"function": "DIVIDE_TYPE", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a % b", R"({"function": "MODULO", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a ^ b", R"({"function": "POW", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a ** b", R"({"function": "POW", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a & b", R"({"function": "BIT_AND", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a | b", R"({"function": "BIT_OR", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a << b", R"({"function": "BIT_SHIFT_LEFT", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a >> b", R"({"function": "BIT_SHIFT_RIGHT", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"~a", R"({"function": "BIT_NOT", "params": ["#A"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"(a + b)", R"({"function": "PARENTHESIZED", "params": ["#A+B"], "stylistic_form": "SPECIAL", "query_clause": "SELECT"})"},
      {"@LITERAL(x)", R"({"function": "AT_LITERAL", "params": ["#X"], "stylistic_form": "SPECIAL", "query_clause": "SELECT"})"},
  });
}

TEST(OperatorsAndGrouping, EachPairOfParenthesesIsAnEntry) {
  // Written as the clean-up leaves it: it drops parentheses that carry nothing.
  Walked w = walk_text("SELECT ((A))", false);
  // The inner pair is a node of its own. The outer entry refers to it as #(A), and its own entry
  // refers to #A.
  Value inner = walk_node(find_node(w, "ParenthesizedExpression"))->accessor("expression");
  // The expected text contains a parenthesis followed by a quote, which would end a plain raw
  // string early, hence the x in the delimiter.
  EXPECT_EQ(render(w, last_entry(w, first_item_expression(w)), layout_keys()),
            R"x({"function": "PARENTHESIZED", "params": ["#(A)"], "stylistic_form": "SPECIAL", "query_clause": "SELECT"})x");
  EXPECT_EQ(render(w, last_entry(w, inner), layout_keys()),
            R"({"function": "PARENTHESIZED", "params": ["#A"], "stylistic_form": "SPECIAL", "query_clause": "SELECT"})");
  // A minus sign is accepted as part of a number such as -5 but refused before a parenthesis. The
  // message quotes the cleaned text, so a reads as A.
  EXPECT_EQ(user_error("SELECT -(a)"), R"x(UNARY-OPERATOR-NOT-SUPPORTED|Unary operator not supported for "-(A)" |[[1, 7], [1, 10]]|null)x");
}

TEST(OperatorMap, DigitsAndHostForms) {
  Walked w = walk_text("SELECT a <=.3 b, a >=.0 b, a <>.10 b, a = b");
  std::vector<std::string> answers;
  std::vector<Value> stack{w.tree->root()};
  std::vector<Value> operators;
  // The vector serves as a queue that is read by index and never popped, which visits the tree
  // level by level and lists the four operators in text order. An index is needed because
  // push_back may move the elements and invalidate iterators.
  for (size_t i = 0; i < stack.size(); ++i)
    for (const Value &c : walk_node(stack[i])->children()) {
      if (node_class(c) == "ComparisonOperator") operators.push_back(c);
      stack.push_back(c);
    }
  for (const Value &op : operators) {
    auto [function, digits] = w.listener->get_corresponding_function_new(op);
    // The suffix depends on whether digits are present, not on their value: >=.0 gives :0, while a
    // plain = gives no suffix. <>.10 shows that more than one digit is read as one number.
    answers.push_back(function + (digits ? ":" + std::to_string(*digits) : ""));
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"LESS_THAN_OR_EQUALS:3", "GREATER_THAN_OR_EQUALS:0", "NOT_EQUALS:10",
                                               "EQUALS"}));
  // A token leaf answers only by its text: four comparison texts match.
  Value leaf = walk_node(operators.back())->children().front();  // "="
  // The same = was answered as EQUALS above through its ComparisonOperator node; its bare token is
  // not among the texts that match. ADD_FAILURE is reached only when nothing is thrown, so a
  // missing error cannot pass unseen.
  try {
    w.listener->get_corresponding_function_new(leaf);
    ADD_FAILURE();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "OPERATOR-NOT-REGISTERED-3");
  }
  Walked gt = walk_text("SELECT a > b");
  Value gt_leaf = walk_node(find_node(gt, "ComparisonOperator"))->children().front();
  // The token > is one of the texts that do match, so the leaf gives the same name as its operator
  // node would.
  EXPECT_EQ(gt.listener->get_corresponding_function_new(gt_leaf).first, "GREATER_THAN");
  try {
    // This passes the whole comparison a <=.3 b and not the operator inside it. A node of the
    // wrong kind has a different code from the unmatched token above.
    w.listener->get_corresponding_function_new(first_item_expression(w));
    ADD_FAILURE();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "OPERATOR-NOT-REGISTERED-1");
  }
}

// NOT becomes part of the function name and is not an entry of its own. Precision digits come last
// in params as the id of an integer, so <>.2 adds #int:2, and an explicit .0 still adds #int:0.
TEST(Predicates, EntryOfEachForm) {
  // <> and != share NOT_EQUALS, and only <> is recorded as original_operator. IN keeps its values
  // in a nested list even when there is just one. IS NULL always has a second param, which is null
  // without a type. IS DISTINCT FROM maps to the negated function NOT_DISPLAYS_AS, and IS NOT
  // DISTINCT FROM to the positive one, so the word NOT moves to the other side.
  check({
      {"a <> b", R"({"function": "NOT_EQUALS", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", )"
                 R"("query_clause": "SELECT", "stylistic_details": {"original_operator": "<>"}})"},
      {"a != b", R"({"function": "NOT_EQUALS", "params": ["#A", "#B"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"a <>.2 b", R"({"function": "NOT_EQUALS", "params": ["#A", "#B", "#int:2"], "stylistic_form": "OPERATOR", )"
                   R"("query_clause": "SELECT", "stylistic_details": {"original_operator": "<>"}})"},
      {"a =.0 b", R"({"function": "EQUALS", "params": ["#A", "#B", "#int:0"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
      {"x BETWEEN 1 AND 5", R"({"function": "BETWEEN", "params": ["#X", "#1", "#5"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"x NOT BETWEEN.3 1 AND 5", R"({"function": "NOT_BETWEEN", "params": ["#X", "#1", "#5", "#int:3"], )"
                                  R"("stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"x IN (1)", R"({"function": "IN_LIST", "params": ["#X", ["#1"]], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"x NOT IN (1, 2, 3)", R"({"function": "NOT_IN_LIST", "params": ["#X", ["#1", "#2", "#3"]], )"
                             R"("stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"s LIKE 'a%'", R"({"function": "LIKE", "params": ["#S", "#'a%'"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"s NOT LIKE 'a!%' ESCAPE '!'", R"({"function": "NOT_LIKE", "params": ["#S", "#'a!%'", "#'!'"], )"
                                      R"("stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"x IS NOT NULL", R"({"function": "IS_NOT_NULL", "params": ["#X", null], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"x IS NULL::BIGINT", R"({"function": "IS_NULL", "params": ["#X", "#BIGINT"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"a DISPLAYS AS b", R"({"function": "DISPLAYS_AS", "params": ["#A", "#B"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"a NOT DISPLAYS AS b", R"({"function": "NOT_DISPLAYS_AS", "params": ["#A", "#B"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"a IS DISTINCT FROM b", R"({"function": "NOT_DISPLAYS_AS", "params": ["#A", "#B"], "stylistic_form": "KEYWORD", )"
                               R"("query_clause": "SELECT", "stylistic_details": {"original_operator": "IS DISTINCT FROM"}})"},
      {"a IS NOT DISTINCT FROM b", R"({"function": "DISPLAYS_AS", "params": ["#A", "#B"], "stylistic_form": "KEYWORD", )"
                                   R"("query_clause": "SELECT", "stylistic_details": {"original_operator": "IS NOT DISTINCT FROM"}})"},
  });
}

TEST(Predicates, DigitsTokensAndBounds) {
  Walked w = walk_text("SELECT a <>.2 b");
  // The digits have no node to hang on, so their literal is stored under the hash of the number 2
  // itself, the same id that params refer to. Its value is a number here, where literals from the
  // text hold strings.
  EXPECT_EQ(render(w, w.store->get_value(AntlrSetValueEnum::REGISTER_TOKEN, get_hash_native(Value(2)))),
            R"([{"function": "OTHER_LITERAL", "value": 2, "type": "CustomIntegerLiteral"}])");
  // Precision digits beyond 64 bits are a located user error.
  EXPECT_EQ(user_error("SELECT a =.99999999999999999999 b"),
            "NUMBER-OUT-OF-RANGE|Number 99999999999999999999 is too large.|[[1, 9]]|null");
  // The span starts at BETWEEN in column 9 and ends at the upper bound 2 in column 44, so the
  // tested value x at 7 is not part of it.
  EXPECT_EQ(user_error("SELECT x BETWEEN.99999999999999999999 1 AND 2"),
            "NUMBER-OUT-OF-RANGE|Number 99999999999999999999 is too large.|[[1, 9], [1, 44]]|null");
}

// A chain is not flattened: a AND b AND c groups from the left, so its first param is the node for
// a AND b, shown as #AANDB, and its second is c.
TEST(LogicAndCase, EntryOfEachForm) {
  // CASE keeps conditions and results in two lists paired by index, so c1 goes with 1 and c2 with
  // 2. The form with an operand has its own function and puts the operand in front, which moves
  // the ELSE value from third to fourth place.
  check({
      {"NOT a", R"({"function": "NOT", "params": ["#A"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"a AND b AND c", R"({"function": "AND", "params": ["#AANDB", "#C"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"a = 1 OR b", R"({"function": "OR", "params": ["#A=1", "#B"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"CASE WHEN c1 THEN 1 WHEN c2 THEN 2 ELSE 0 END",
       R"({"function": "CASE_WHEN", "params": [["#C1", "#C2"], ["#1", "#2"], "#0"], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      {"CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'z' END",
       R"({"function": "CASE_WHEN_VALUE", "params": ["#X", ["#1", "#2"], ["#'a'", "#'b'"], "#'z'"], )"
       R"("stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
      // Without ELSE there is nothing to refer to: the ELSE value is null.
      {"CASE WHEN c THEN 1 END", R"({"function": "CASE_WHEN", "params": [["#C"], ["#1"], null], "stylistic_form": "KEYWORD", "query_clause": "SELECT"})"},
  });
}

}  // namespace
}  // namespace tarnwick::parser::testing
