// Open operand lists, concatenation and POSITION.
#include "case_table.h"

namespace tarnwick::parser::testing {
namespace {

// The operands form one parameter that is itself a list, even when there is just one: ANY(x) gives
// [["#X"]], not ["#X"]. Flattening the outer list would turn each operand into a parameter of its
// own.
TEST(VariadicCalls, PackOperandsIntoOneListInWrittenOrder) {
  expect_calls({
      {"ANY(x)", R"j({"function": "ANY_FN", "params": [["#X"]], "stylistic_form": "OPERATOR"})j"},
      {"NONE(x, y)", R"j({"function": "NONE_FN", "params": [["#X", "#Y"]], "stylistic_form": "OPERATOR"})j"},
      {"GREATEST(a, b, c)",
       R"j({"function": "GREATEST_FN", "params": [["#A", "#B", "#C"]], "stylistic_form": "OPERATOR"})j"},
      {"LEAST(a, b)", R"j({"function": "LEAST_FN", "params": [["#A", "#B"]], "stylistic_form": "OPERATOR"})j"},
      {"COALESCE(a, b, c)",
       R"j({"function": "COALESCE_FN", "params": [["#A", "#B", "#C"]], "stylistic_form": "OPERATOR"})j"},
      {"FLATTEN(a)", R"j({"function": "FLATTEN_FN", "params": [["#A"]], "stylistic_form": "OPERATOR"})j"},
      {"MERGE(a, b)", R"j({"function": "MERGE_FN", "params": [["#A", "#B"]], "stylistic_form": "OPERATOR"})j"},
      // The inner call is one operand, not merged into the outer list.
      {"ALL(ANY(a, b), c)", R"j({"function": "ALL_FN", "params": [["#ANY(A,B)", "#C"]], "stylistic_form": "OPERATOR"})j"},
  });
}

// The optional clauses work differently. JOIN ON switches to another function,
// ARRAY_MERGE_JOIN_FN, while DEDUPLICATE ON keeps ARRAY_CONCAT_FN and fills its second parameter,
// which is otherwise null. ARRAY_CONCAT also accepts no arrays at all and then passes an empty
// list. ZIP keeps names parallel to arrays, so a AS x, b gives ["#X", "#NONE"].
TEST(VariadicCalls, FieldListsOfMergeConcatAndZip) {
  expect_calls({
      {"ARRAY_MERGE(a, b)", R"j({"function": "ARRAY_MERGE_FN", "params": [["#A", "#B"]], "stylistic_form": "OPERATOR"})j"},
      {"ARRAY_MERGE(a, b JOIN ON k1, k2)",
       R"j({"function": "ARRAY_MERGE_JOIN_FN", "params": [["#A", "#B"], ["#K1", "#K2"]], "stylistic_form": "OPERATOR"})j"},
      {"ARRAY_CONCAT()", R"j({"function": "ARRAY_CONCAT_FN", "params": [[], null], "stylistic_form": "OPERATOR"})j"},
      {"ARRAY_CONCAT(a, b)", R"j({"function": "ARRAY_CONCAT_FN", "params": [["#A", "#B"], null], "stylistic_form": "OPERATOR"})j"},
      {"ARRAY_CONCAT(a, b DEDUPLICATE ON id)",
       R"j({"function": "ARRAY_CONCAT_FN", "params": [["#A", "#B"], ["#ID"]], "stylistic_form": "OPERATOR"})j"},
      {"ARRAY_CONCAT(DEDUPLICATE ON id)",
       R"j({"function": "ARRAY_CONCAT_FN", "params": [[], ["#ID"]], "stylistic_form": "OPERATOR"})j"},
      // An item without AS gives the key of the missing name.
      {"ZIP(a AS x, b)", R"j({"function": "ZIP_FN", "params": [["#A", "#B"], ["#X", "#NONE"]], "stylistic_form": "OPERATOR"})j"},
      {"ZIP(a, b)", R"j({"function": "ZIP_FN", "params": [["#A", "#B"], ["#NONE", "#NONE"]], "stylistic_form": "OPERATOR"})j"},
  });
}

// The rendered call shows "#K1" whether K1 is a field or a feature, so the kind of token has to be
// checked in the store.
TEST(VariadicCalls, JoinFieldsAreFieldTokens) {
  Walked w = walk_text("SELECT ARRAY_MERGE(a, b JOIN ON k1)");
  EXPECT_EQ(w.entry("ARRAY_MERGE_JOIN_FN"),
            R"j({"function": "ARRAY_MERGE_JOIN_FN", "params": [["#A", "#B"], ["#K1"]], "stylistic_form": "OPERATOR"})j");
  const Value fields = w.store->get_values(AntlrSetValueEnum::REGISTER_TOKEN);
  bool found = false;
  // The search goes through every key because the one for K1 is not computed here. Each registered
  // token must be a map with a "function" entry; "value" is read only after that entry proves to
  // be FIELD_LITERAL.
  for (const auto &[key, list] : fields.as_map())
    for (const Value &t : list.as_list())
      if (t.as_map().find("function")->as_string() == "FIELD_LITERAL" && *t.as_map().find("value") == Value("K1"))
        found = true;
  EXPECT_TRUE(found);
}

// The infix operator and CONCAT share one function, and only the INFIX detail tells them apart. In
// a || b || c the left pair is registered first and becomes one operand, "#A||B", beside "#C".
// CONCAT_WS keeps its separator outside the list, so CONCAT_WS(s) is valid with an empty list.
TEST(Concatenation, InfixCallsAndPosition) {
  expect_calls({
      {"a || b",
       R"j({"function": "CONCAT_FN", "params": [["#A", "#B"]], "stylistic_form": "OPERATOR", "stylistic_details": {"concat_style": "INFIX"}})j"},
      // Left-associative, not flattened.
      {"a || b || c",
       R"j({"function": "CONCAT_FN", "params": [["#A||B", "#C"]], "stylistic_form": "OPERATOR", "stylistic_details": {"concat_style": "INFIX"}})j"},
      {"CONCAT()", R"j({"function": "CONCAT_FN", "params": [[]], "stylistic_form": "OPERATOR"})j"},
      {"CONCAT(x)", R"j({"function": "CONCAT_FN", "params": [["#X"]], "stylistic_form": "OPERATOR"})j"},
      {"CONCAT_WS(s, a, b)", R"j({"function": "CONCAT_WS_FN", "params": ["#S", ["#A", "#B"]], "stylistic_form": "OPERATOR"})j"},
      {"CONCAT_WS(s)", R"j({"function": "CONCAT_WS_FN", "params": ["#S", []], "stylistic_form": "OPERATOR"})j"},
      // Registered as (expr, search): the reverse of the written order.
      {"POSITION(x IN y)", R"j({"function": "POSITION", "params": ["#Y", "#X"], "stylistic_form": "OPERATOR"})j"},
  });
}

// CONCAT() may be empty, but CONCAT_WS() may not, as its first parameter would have no value. The
// range 1:7-1:17 covers the eleven characters of the call.
TEST(Concatenation, ConcatWsWithoutSeparatorIsRefused) {
  expect_errors({{"CONCAT_WS()", "CONCAT_WS-SEPARATOR-MISSING|CONCAT_WS needs a separator as its first argument|1:7-1:17"}});
}

}  // namespace
}  // namespace tarnwick::parser::testing
