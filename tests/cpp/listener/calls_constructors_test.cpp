// Generic and chained calls, array and row constructors, positional
// parameters.
#include <gtest/gtest.h>

#include "listener_fixture.h"

namespace tarnwick::parser::testing {
namespace {

// Feeds short SELECT texts to the walk fixture and compares what was registered for their first
// item with expected JSON. A row pairs an expression with its shape; item_shape puts SELECT in
// front, walks the text and drops positions and declaration order before comparing. In that JSON a
// node id reads as # plus the node's text, so x shows as #X once the clean-up has upper-cased it.
// Refused forms go through user_error, which joins code, message, locations and extensions with
// bars, and style findings go through infringements.
struct Row {
  const char *expression;
  const char *shape;
};

// A chained call puts its receiver in front of the written arguments, so x.F(a, b) has the same
// params as F(x, a, b). Only stylistic_form and chaining_operator keep the written form apart.
TEST(Calls, GenericAndChainedForms) {
  const Row rows[] = {
      {"NAME()", R"({"function": "NAME", "params": [], "stylistic_form": "FUNCTION", "query_clause": "SELECT"})"},
      {"F(x, a, b)", R"({"function": "F", "params": ["#X", "#A", "#B"], "stylistic_form": "FUNCTION", "query_clause": "SELECT"})"},
      {"x.NAME()", R"({"function": "NAME", "params": ["#X"], "stylistic_form": "CHAINED_FUNCTION", "chaining_operator": "DOT", )"
                   R"("query_clause": "SELECT"})"},
      {"x.F(a, b)", R"({"function": "F", "params": ["#X", "#A", "#B"], "stylistic_form": "CHAINED_FUNCTION", )"
                    R"("chaining_operator": "DOT", "query_clause": "SELECT"})"},
      {"x->F(a, b)", R"({"function": "F", "params": ["#X", "#A", "#B"], "stylistic_form": "CHAINED_FUNCTION", )"
                     R"("chaining_operator": "ARROW", "query_clause": "SELECT"})"},
      {"x|>F(a, b)", R"({"function": "F", "params": ["#X", "#A", "#B"], "stylistic_form": "CHAINED_FUNCTION", )"
                     R"("chaining_operator": "PIPE", "query_clause": "SELECT"})"},
  };
  // The rows share this one assertion, so the expression is streamed to name the row that failed.
  for (const Row &row : rows) EXPECT_EQ(item_shape(row.expression), row.shape) << row.expression;
  // Only exact names are refused (the clean-up upper-cases names; a raw
  // text keeps its case).
  Walked raw = walk_text("SELECT \"coalesce\"(A)", false);
  // The quotes are not part of the registered name. With the clean-up on, the same quoted name
  // becomes COALESCE and is refused, as the next test shows.
  EXPECT_EQ(render(raw, last_entry(raw, first_item_expression(raw)), layout_keys()),
            R"({"function": "coalesce", "params": ["#A"], "stylistic_form": "FUNCTION", "query_clause": "SELECT"})");
  Walked w = walk_text("SELECT x.F(a, b)");
  // item_shape would drop param_positions, so the key is read from the entry and rendered with
  // nothing left out. Columns count from 0: SELECT and its space take 0 to 6, so x is at 7, a at
  // 11 and b at 14. The receiver has a position like the written arguments.
  EXPECT_EQ(render(w, last_entry(w, first_item_expression(w)).as_map().at("param_positions")),
            R"([{"start_line": 1, "start_column": 7, "stop_line": 1, "stop_column": 7}, )"
            R"({"start_line": 1, "start_column": 11, "stop_line": 1, "stop_column": 11}, )"
            R"({"start_line": 1, "start_column": 14, "stop_line": 1, "stop_column": 14}])");
}

TEST(Calls, NamesWithASyntaxOfTheirOwnAreRefused) {
  // COALESCE_X passes because the whole name must match. The reported span starts at 23, the
  // opening quote of the second call, and ends at its closing parenthesis at 35.
  EXPECT_EQ(user_error("SELECT COALESCE_X(a) + \"coalesce\"(b)"),
            "FUNCTION-NOT-SUPPORTED-AS-GENERIC|Function COALESCE is not supported as a generic function. Try the "
            "COALESCE_FN function instead.|[[1, 23], [1, 35]]|null");
  // The chained form has its own code, and its span starts at the receiver x in column 7, not at
  // the function name.
  EXPECT_EQ(user_error("SELECT x.\"ZIP\"(y)"),
            "FUNCTION-NOT-SUPPORTED-AS-GENERIC-CHAINABLE|Function ZIP is not supported as a generic chainable "
            "function. Try the ZIP_FN function instead.|[[1, 7], [1, 16]]|null");
  // Chained TRANSFORM is refused for its argument, since y is a plain name and not a query, hence
  // a different code from ZIP above.
  EXPECT_EQ(user_error("SELECT x.\"TRANSFORM\"(y)"),
            "SYNTAX-ERROR-IN-TRANSFORM-CHAINABLE|When chained, TRANSFORM expects a single query as parameter: "
            ".TRANSFORM(query)|[[1, 7], [1, 22]]|null");
  // Plain and chained calls give the same code and message, so the text is shared up to its last
  // bar and just the locations differ.
  const char *bind_message =
      "BIND-CONSTRUCT-INVALID|Bind functions like BIND_VALUES are not supported as regular function. Follow their "
      "syntax as operators and use them in the FOR block.|";
  EXPECT_EQ(user_error("SELECT BIND_VALUES(a, b)"), std::string(bind_message) + "[[1, 7], [1, 23]]|null");
  EXPECT_EQ(user_error("SELECT x.BIND_VALUES(a)"), std::string(bind_message) + "[[1, 7], [1, 22]]|null");
}

// ARRAY and LIST share one function, as do ROW and STRUCT; the written keyword and bracket survive
// in stylistic_details. Array params hold one list, so ARRAY() gives [[]] and not []. Row params
// hold two parallel lists, values and names, where a missing name keeps its place as #NONE. The
// opening bracket decides the style, so ARRAY[1) counts as BRACKETS.
TEST(Constructors, WrittenFormsAndInfringements) {
  const Row rows[] = {
      {"ARRAY()", R"({"function": "ARRAY_CONSTRUCTOR", "params": [[]], "stylistic_form": "OPERATOR", "query_clause": "SELECT", )"
                  R"("stylistic_details": {"constructor_keyword": "ARRAY", "constructor_brackets": "PARENS"}})"},
      {"ARRAY(1, 2,)", R"({"function": "ARRAY_CONSTRUCTOR", "params": [["#1", "#2"]], "stylistic_form": "OPERATOR", )"
                       R"("query_clause": "SELECT", "stylistic_details": {"constructor_keyword": "ARRAY", "constructor_brackets": "PARENS"}})"},
      {"LIST[1, 2]", R"({"function": "ARRAY_CONSTRUCTOR", "params": [["#1", "#2"]], "stylistic_form": "OPERATOR", )"
                     R"("query_clause": "SELECT", "stylistic_details": {"constructor_keyword": "LIST", "constructor_brackets": "BRACKETS"}})"},
      {"ARRAY[1)", R"({"function": "ARRAY_CONSTRUCTOR", "params": [["#1"]], "stylistic_form": "OPERATOR", )"
                   R"("query_clause": "SELECT", "stylistic_details": {"constructor_keyword": "ARRAY", "constructor_brackets": "BRACKETS"}})"},
      {"ROW(1 AS a, 2)", R"({"function": "ROW_CONSTRUCTOR", "params": [["#1", "#2"], ["#A", "#NONE"]], "stylistic_form": "OPERATOR", )"
                         R"("query_clause": "SELECT", "stylistic_details": {"constructor_keyword": "ROW", "constructor_brackets": "PARENS"}})"},
      {"STRUCT[1 AS a]", R"({"function": "ROW_CONSTRUCTOR", "params": [["#1"], ["#A"]], "stylistic_form": "OPERATOR", )"
                         R"("query_clause": "SELECT", "stylistic_details": {"constructor_keyword": "STRUCT", "constructor_brackets": "BRACKETS"}})"},
      {"$3", R"({"function": "INPUT_PARAMETER", "params": ["#3"], "stylistic_form": "OPERATOR", "query_clause": "SELECT"})"},
  };
  for (const Row &row : rows) EXPECT_EQ(item_shape(row.expression), row.shape) << row.expression;
  // Keyword and bracket are judged apart, so LIST[1, 2] yields two findings over the same span, 7
  // to 16. ARRAY(1] yields none, because its opening character is a parenthesis.
  EXPECT_EQ(infringements("SELECT LIST[1, 2], ARRAY(1], STRUCT[1 AS a]"),
            (std::vector<std::string>{
                "USE-ARRAY: Use ARRAY() instead of LIST() @1:7 @1:16",
                "USE-PARENS-ARRAY: Use ARRAY(...) instead of ARRAY[...] for array constructor syntax @1:7 @1:16",
                "USE-ROW: Use ROW() instead of STRUCT() @1:29 @1:42",
                "USE-PARENS-ROW: Use ROW(...) instead of ROW[...] for row constructor syntax @1:29 @1:42"}));
  Walked w = walk_text("SELECT $3");
  // The number after the dollar sign is a node of its own, reached by its label, and its literal
  // is stored under that node's id. This is why the entry for $3 refers to #3.
  Value position = walk_node(find_node(w, "Parameter"))->label("position");
  EXPECT_EQ(render(w, w.store->get_value(AntlrSetValueEnum::REGISTER_TOKEN, get_hash_native(position))),
            R"([{"function": "FEATURE_LITERAL", "value": "3", "type": "IntegerLiteral"}])");
}

}  // namespace
}  // namespace tarnwick::parser::testing
