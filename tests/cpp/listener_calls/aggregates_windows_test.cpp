// Aggregate calls (AGG_*) and window calls (WF_*).
#include "case_table.h"

namespace tarnwick::parser::testing {
namespace {

TEST(Aggregates, FamiliesAndTheirPositions) {
  // In the plain families the arguments come first, then the GROUP BY list, then the filter. An
  // absent GROUP BY is an empty list, but an absent filter is null. MIN, MAX and their _BY forms
  // keep the value first and append the rest after the filter: MAX_BY(a, b, 2) puts #B fourth and
  // #2 fifth. ARRAY_AGG appends sort keys, directions, null orders, limit and offset, so LIMIT 5
  // lands in the seventh place and the eighth stays null.
  expect_calls({
      {"SUM(x)", R"j({"function": "AGG_SUM", "params": ["#X", [], null], "stylistic_form": "OPERATOR"})j"},
      {"SUM(x) FILTER (WHERE c) GROUP BY k1, k2",
       R"j({"function": "AGG_SUM", "params": ["#X", ["#K1", "#K2"], "#C"], "stylistic_form": "OPERATOR"})j"},
      {"CORR(y, x)", R"j({"function": "AGG_CORR", "params": ["#Y", "#X", [], null], "stylistic_form": "OPERATOR"})j"},
      {"APPROX_PERCENTILE(x, 0.5) GROUP BY k",
       R"j({"function": "AGG_APPROX_PERCENTILE", "params": ["#X", "#0.5", ["#K"], null], "stylistic_form": "OPERATOR"})j"},
      {"MIN(x)", R"j({"function": "AGG_MIN", "params": ["#X", [], null, null], "stylistic_form": "OPERATOR"})j"},
      {"MAX(x, 3)", R"j({"function": "AGG_MAX", "params": ["#X", [], null, "#3"], "stylistic_form": "OPERATOR"})j"},
      {"MIN_BY(a, b)", R"j({"function": "AGG_MIN_BY", "params": ["#A", [], null, "#B", null], "stylistic_form": "OPERATOR"})j"},
      {"MAX_BY(a, b, 2)",
       R"j({"function": "AGG_MAX_BY", "params": ["#A", [], null, "#B", "#2"], "stylistic_form": "OPERATOR"})j"},
      {"ARRAY_AGG(x)",
       R"j({"function": "AGG_ARRAY_AGG", "params": ["#X", [], null, null, null, null, null, null], "stylistic_form": "OPERATOR"})j"},
      {"ARRAY_AGG(x ORDER BY y DESC NULLS LAST LIMIT 5)",
       R"j({"function": "AGG_ARRAY_AGG", "params": ["#X", [], null, ["#Y"], ["#DESC"], ["#LAST"], "#5", null], "stylistic_form": "OPERATOR"})j"},
      // One key for every absent keyword.
      {"ARRAY_AGG(x ORDER BY y, z ASC)",
       R"j({"function": "AGG_ARRAY_AGG", "params": ["#X", [], null, ["#Y", "#Z"], ["#NONE", "#ASC"], ["#NONE", "#NONE"], null, null], "stylistic_form": "OPERATOR"})j"},
  });
}

TEST(Aggregates, OffsetAndLimitInEveryWrittenForm) {
  // With a comma the first number is the offset, so LIMIT 2, 10 means the same as LIMIT 10 OFFSET
  // 2. In all three forms the limit #10 must come seventh and the offset #2 eighth, whatever order
  // they are written in.
  for (const char *text : {"ARRAY_AGG(x LIMIT 2, 10)", "ARRAY_AGG(x LIMIT 10 OFFSET 2)", "ARRAY_AGG(x OFFSET 2 LIMIT 10)"})
    EXPECT_EQ(call_of(text),
              R"j({"function": "AGG_ARRAY_AGG", "params": ["#X", [], null, null, null, null, "#10", "#2"], "stylistic_form": "OPERATOR"})j")
        << text;
}

TEST(Aggregates, RefusedCalls) {
  // The expected text is code, message and span. Columns count from 0 and the call follows "SELECT
  // ", so it starts at 7, and the seven characters of CORR(y) end at 13. Too few and too many
  // arguments have separate codes: MIN_BY and MAX_BY need two and take up to three, while CORR
  // takes exactly two. ARBITRARY is refused as an unknown name here but passes as a window call
  // below.
  expect_errors({
      {"CORR(y)", "AGGREGATE-FUNCTION-NOT-ENOUGH-ARGUMENTS|Aggregate function function='CORR' requires exactly 2 "
                  "arguments (y, x)!|1:7-1:13"},
      {"APPROX_PERCENTILE(x)", "AGGREGATE-FUNCTION-NOT-ENOUGH-ARGUMENTS|Aggregate function "
                               "function='APPROX_PERCENTILE' requires exactly 2 arguments (expr, percentile)!|1:7-1:26"},
      {"MIN_BY(a)", "AGGREGATE-FUNCTION-NOT-ENOUGH-ARGUMENTS|Aggregate function function='MIN_BY' requires at least "
                    "2 arguments!|1:7-1:15"},
      {"ARBITRARY(x)", "AGGREGATE-FUNCTION-NOT-RECOGNIZED|Aggregate function function='ARBITRARY' is not "
                       "recognized!|1:7-1:18"},
      // Extra arguments, ORDER BY and LIMIT are refused, not dropped.
      {"COUNT(a, b)", "AGGREGATE-FUNCTION-TOO-MANY-ARGUMENTS|Aggregate function function='COUNT' takes at most 1 "
                      "argument, not 2!|1:7-1:17"},
      {"CORR(y, x, z)", "AGGREGATE-FUNCTION-TOO-MANY-ARGUMENTS|Aggregate function function='CORR' takes at most 2 "
                        "arguments, not 3!|1:7-1:19"},
      {"MAX_BY(a, b, 2, 3)", "AGGREGATE-FUNCTION-TOO-MANY-ARGUMENTS|Aggregate function function='MAX_BY' takes at "
                             "most 3 arguments, not 4!|1:7-1:24"},
      {"ARRAY_AGG(x, y)", "AGGREGATE-FUNCTION-TOO-MANY-ARGUMENTS|Aggregate function function='ARRAY_AGG' takes at "
                          "most 1 argument, not 2!|1:7-1:21"},
      {"SUM(x ORDER BY y)", "AGGREGATE-FUNCTION-ORDER-BY-NOT-SUPPORTED|Aggregate function function='SUM' does not "
                            "take ORDER BY; only ARRAY_AGG does!|1:7-1:23"},
      {"SUM(x LIMIT 3)", "AGGREGATE-FUNCTION-LIMIT-NOT-SUPPORTED|Aggregate function function='SUM' does not take "
                         "LIMIT or OFFSET; only ARRAY_AGG does!|1:7-1:20"},
  });
}

TEST(Aggregates, RefusedCallRegistersNothing) {
  // The exception leaves walk_text itself, so the caller gets no walked result to read entries
  // from.
  EXPECT_THROW(walk_text("SELECT ARBITRARY(x)"), shared::UserException);
}

// The ten positions: expressions, partition_by, order_by, order_by_asc_desc,
// order_by_nulls, frame_type, frame_begin, frame_begin_expr, frame_end,
// frame_end_expr.
TEST(WindowCalls, AllTenPositions) {
  // Unlike in aggregates, the arguments share one list in the first position, which is null for a
  // call without arguments. ORDER BY fills three parallel lists with one item per sort key, using
  // #NONE for an unwritten keyword; without ORDER BY all three are null. For ROWS BETWEEN 3
  // PRECEDING AND CURRENT ROW the frame positions are ROWS, PRECEDING, #3, CURRENT ROW and null.
  // An UNBOUNDED bound is one word with a null expression, and a frame without BETWEEN leaves both
  // end positions null.
  expect_calls({
      {"ROW_NUMBER() OVER ( )",
       R"j({"function": "WF_ROW_NUMBER", "params": [null, null, null, null, null, null, null, null, null, null], "stylistic_form": "OPERATOR"})j"},
      {"SUM(x) OVER (PARTITION BY k ORDER BY t)",
       R"j({"function": "WF_SUM", "params": [["#X"], ["#K"], ["#T"], ["#NONE"], ["#NONE"], null, null, null, null, null], "stylistic_form": "OPERATOR"})j"},
      {"LAG(x, 1) OVER (ORDER BY t DESC NULLS FIRST)",
       R"j({"function": "WF_LAG", "params": [["#X", "#1"], null, ["#T"], ["#DESC"], ["#FIRST"], null, null, null, null, null], "stylistic_form": "OPERATOR"})j"},
      {"AVG(x) OVER (ORDER BY t ROWS BETWEEN 3 PRECEDING AND CURRENT ROW)",
       R"j({"function": "WF_AVG", "params": [["#X"], null, ["#T"], ["#NONE"], ["#NONE"], "=ROWS", "=PRECEDING", "#3", "=CURRENT ROW", null], "stylistic_form": "OPERATOR"})j"},
      {"COUNT(x) OVER (ORDER BY t RANGE UNBOUNDED PRECEDING)",
       R"j({"function": "WF_COUNT", "params": [["#X"], null, ["#T"], ["#NONE"], ["#NONE"], "=RANGE", "=UNBOUNDED PRECEDING", null, null, null], "stylistic_form": "OPERATOR"})j"},
      {"SUM(x) OVER (GROUPS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)",
       R"j({"function": "WF_SUM", "params": [["#X"], null, null, null, null, "=GROUPS", "=UNBOUNDED PRECEDING", null, "=UNBOUNDED FOLLOWING", null], "stylistic_form": "OPERATOR"})j"},
      {"SUM(x) OVER (ROWS BETWEEN x + 1 PRECEDING AND 2 FOLLOWING)",
       R"j({"function": "WF_SUM", "params": [["#X"], null, null, null, null, "=ROWS", "=PRECEDING", "#X+1", "=FOLLOWING", "#2"], "stylistic_form": "OPERATOR"})j"},
      // Unchecked here: the declarations decide.
      {"ARBITRARY(x) OVER ( )",
       R"j({"function": "WF_ARBITRARY", "params": [["#X"], null, null, null, null, null, null, null, null, null], "stylistic_form": "OPERATOR"})j"},
      {"RANK_DENSE() OVER (ORDER BY t)",
       R"j({"function": "WF_RANK_DENSE", "params": [null, null, ["#T"], ["#NONE"], ["#NONE"], null, null, null, null, null], "stylistic_form": "OPERATOR"})j"},
  });
}

TEST(WindowCalls, ArgumentCountsOutsideTheKeywordsRangeAreRefused) {
  // The message gives the limit that was broken: LAG takes one to three arguments, so four are
  // reported against 3. Limits can differ from the aggregate of the same name: MAX_BY(a, b, 2) is
  // valid as an aggregate but refused here, where two is the most. The span includes the OVER
  // clause, so NTILE() OVER (ORDER BY t) runs from column 7 to 31.
  expect_errors({
      {"NTILE() OVER (ORDER BY t)", "INVALID-ARGUMENT-COUNT|Function NTILE() expects 1 argument but 0 were "
                                    "provided|1:7-1:31"},
      {"NTH_VALUE(x) OVER ( )", "INVALID-ARGUMENT-COUNT|Function NTH_VALUE() expects 2 arguments but 1 was "
                                "provided|1:7-1:27"},
      {"CORR(y) OVER ( )", "INVALID-ARGUMENT-COUNT|Function CORR() expects 2 arguments but 1 was provided|1:7-1:22"},
      // Extra arguments are refused, not dropped.
      {"LAG(x, 1, 0, 5) OVER (ORDER BY t)", "INVALID-ARGUMENT-COUNT|Function LAG() expects 3 arguments but 4 were "
                                            "provided|1:7-1:39"},
      {"SUM(x, y) OVER ( )", "INVALID-ARGUMENT-COUNT|Function SUM() expects 1 argument but 2 were provided|1:7-1:24"},
      {"RANK(x) OVER ( )", "INVALID-ARGUMENT-COUNT|Function RANK() expects 0 arguments but 1 was provided|1:7-1:22"},
      {"DENSE_RANK(x) OVER ( )", "INVALID-ARGUMENT-COUNT|Function DENSE_RANK() expects 0 arguments but 1 was "
                                 "provided|1:7-1:28"},
      {"MAX_BY(a, b, 2) OVER ( )", "INVALID-ARGUMENT-COUNT|Function MAX_BY() expects 2 arguments but 3 were "
                                   "provided|1:7-1:30"},
  });
}

// NTH_VALUE passes with no arguments or with two, although one is refused above. The allowance for
// empty calls does not cover every function: NTILE() is refused. Keep both tests in step when a
// range changes.
TEST(WindowCalls, ArgumentCountsWithinRangeAndEmptyNavigationCallsPass) {
  // An empty navigation call is left to type inference, which names the
  // missing expressions; APPROX_PERCENTILE, which no window function
  // declares, is left to the function lookup.
  for (const char *text : {"LEAD() OVER (ORDER BY t)", "LAG(x) OVER (ORDER BY t)", "LAG(x, 1, 0) OVER (ORDER BY t)",
                           "NTH_VALUE() OVER ( )", "NTH_VALUE(x, 2) OVER ( )", "ROW_NUMBER() OVER ( )",
                           "ARBITRARY(x) OVER ( )", "APPROX_PERCENTILE(x, 0.5, 3) OVER ( )"})
    EXPECT_NO_THROW(call_of(text)) << text;
}

TEST(WindowCalls, SortKeysAreBareNodeKeys) {
  // A sort key that registered nothing is still its node key, never a placeholder.
  const std::string entry = call_of("SUM(x) OVER (ORDER BY (t))");
  // Only the absence of the placeholder is checked, so the test does not depend on how the key of
  // the parenthesized node is displayed.
  EXPECT_EQ(entry.find("UNKNOWN"), std::string::npos) << entry;
}

TEST(WindowCalls, FrameWordsAreSharedTokens) {
  Walked w = walk_text("SELECT SUM(x) OVER (ROWS CURRENT ROW), AVG(y) OVER (ROWS CURRENT ROW)");
  // The frame word is stored under the hash of its text, so both windows write to the same key
  // although they are different nodes.
  const Value rows = w.store->get_value(AntlrSetValueEnum::REGISTER_TOKEN, get_hash_native(Value("ROWS")));
  // This has to stop the test, because the lines below read the value as a list.
  ASSERT_TRUE(rows.is_list());
  // Equal entries under one key are kept once, so the two uses of ROWS leave a single entry.
  EXPECT_EQ(rows.as_list().size(), 1u);
  // The entry has no position, clause or declaration order. With any of these the two uses could
  // differ, and then both would be kept.
  EXPECT_EQ(w.render(rows), R"j([{"function": "OTHER_LITERAL", "value": "ROWS", "type": "CustomStringLiteral"}])j");
}

}  // namespace
}  // namespace tarnwick::parser::testing
