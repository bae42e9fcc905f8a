// Casts, typed NULL, INPUT, and the SOURCE_ and EXTERNAL_ calls.
#include "case_table.h"

namespace tarnwick::parser::testing {
namespace {

TEST(Casts, EveryForm) {
  expect_calls({
      {"CAST(a AS BIGINT)", R"j({"function": "CAST", "params": ["#A", "#BIGINT"], "stylistic_form": "OPERATOR"})j"},
      {"TRY_CAST(a AS BIGINT)", R"j({"function": "TRY_CAST", "params": ["#A", "#BIGINT"], "stylistic_form": "OPERATOR"})j"},
      {"UNSAFE_CAST(a AS BIGINT)",
       R"j({"function": "UNSAFE_CAST", "params": ["#A", "#BIGINT"], "stylistic_form": "OPERATOR"})j"},
      {"a::BIGINT", R"j({"function": "CAST_PG", "params": ["#A", "#BIGINT"], "stylistic_form": "OPERATOR"})j"},
      // The outer postfix cast's operand is the inner cast.
      {"a::BIGINT::VARCHAR",
       R"j({"function": "CAST_PG", "params": ["#A::BIGINT", "#VARCHAR"], "stylistic_form": "OPERATOR"})j"},
      {"NULL(VARCHAR)", R"j({"function": "NULL", "params": ["#VARCHAR"], "stylistic_form": "OPERATOR"})j"},
      {"INPUT(BIGINT)", R"j({"function": "INPUT", "params": ["#BIGINT"], "stylistic_form": "OPERATOR"})j"},
      // A composite type is still the one key of its standalone type.
      {"CAST(a AS ARRAY<ROW<x BIGINT>>)",
       R"j({"function": "CAST", "params": ["#A", "#ARRAY<ROW<XBIGINT>>"], "stylistic_form": "OPERATOR"})j"},
  });
  expect_errors({
      {"CAST_JSON(a AS BIGINT)", "CAST-INVALID-FUNCTION|CAST: CAST_JSON is not a valid cast function|1:7-1:28"},
      {"TRY_CAST_JSON(a AS BIGINT)",
       "CAST-INVALID-FUNCTION|CAST: TRY_CAST_JSON is not a valid cast function|1:7-1:32"},
  });
}

TEST(Casts, TypesWorkInsideATransformQuery) {
  Walked w = walk_text("SELECT TRANSFORM(a USING (SELECT CAST(x AS BIGINT) AS y))");
  EXPECT_EQ(w.calls(), std::vector<std::string>{R"j(TRANSFORM["#A", "=SELECT CAST(X AS BIGINT) AS Y", null, [], null])j"});
}

TEST(SourceCalls, PropertySlotsInTableOrder) {
  expect_calls({
      // Written order does not matter; unset slots are null.
      {R"j(SOURCE_HTTP('u' WITH (TIMEOUT = 3, "METHOD" = 'GET')))j",
       R"j({"function": "SOURCE_HTTP", "params": ["#'u'", "#'GET'", null, null, null, null, "#3"], "stylistic_form": "OPERATOR"})j"},
      {"SOURCE_JDBC('u')", R"j({"function": "SOURCE_JDBC", "params": ["#'u'"], "stylistic_form": "OPERATOR"})j"},
      {"SOURCE_JDBC('u' WITH (TIMEOUT = 5))",
       R"j({"function": "SOURCE_JDBC", "params": ["#'u'", "#5", null], "stylistic_form": "OPERATOR"})j"},
      // A repeated name keeps its last value.
      {"SOURCE_JDBC('u' WITH (TIMEOUT = 5, TIMEOUT = 6))",
       R"j({"function": "SOURCE_JDBC", "params": ["#'u'", "#6", null], "stylistic_form": "OPERATOR"})j"},
      // DEFAULT means "not given".
      {"SOURCE_REDIS('u' WITH (USERNAME = 'me', PASSWORD = DEFAULT))",
       R"j({"function": "SOURCE_REDIS", "params": ["#'u'", "#'me'", null, null, null], "stylistic_form": "OPERATOR"})j"},
  });
  expect_errors({
      {"SOURCE_REDIS('u' WITH (TABLES = 1))",
       "SOURCE-FUNCTION-INVALID-PROPERTIES|Invalid property TABLES. Valid properties are: USERNAME, PASSWORD, "
       "TIMEOUT, KEY_PATTERNS|1:7-1:41"},
      {"EXTERNAL_HTTP(FROM s WITH (BODY = 1))",
       "SOURCE-FUNCTION-INVALID-PROPERTIES|Invalid property BODY. Valid properties are: METHOD, PATH, HEADERS, "
       "QUERY_PARAMS, BODY_PARAMS, TIMEOUT|1:7-1:43"},
      {"EXTERNAL_SQL('q' AS BIGINT WITH (TIMEOUT = 1))",
       "SOURCE-FUNCTION-INVALID-PROPERTIES|Invalid property TIMEOUT. Valid properties are: (none)|1:7-1:52"},
      {"SOURCE_JDBC('u' WITH (POSITION FIRST))",
       "SOURCE-FUNCTION-INVALID-PROPERTIES|Invalid property None. Valid properties are: TIMEOUT, TABLES|1:7-1:44"},
  });
}

TEST(SourceCalls, ExternalReads) {
  expect_calls({
      {"EXTERNAL_SQL('q' AS BIGINT)",
       R"j({"function": "EXTERNAL_SQL", "params": ["#'q'", null, "#BIGINT"], "stylistic_form": "OPERATOR"})j"},
      {"EXTERNAL_VIEW('q' ON c AS BIGINT)",
       R"j({"function": "EXTERNAL_VIEW", "params": ["#'q'", "#C", "#BIGINT"], "stylistic_form": "OPERATOR"})j"},
      {"EXTERNAL_SQL_QUERY('q')",
       R"j({"function": "EXTERNAL_SQL_QUERY", "params": ["#'q'", null], "stylistic_form": "OPERATOR"})j"},
      {"EXTERNAL_VIEW_EXTRACT(col FROM s AS VARCHAR)",
       R"j({"function": "EXTERNAL_VIEW_EXTRACT", "params": ["#S", "#COL", "#VARCHAR"], "stylistic_form": "OPERATOR"})j"},
      {"EXTERNAL_REDIS(KEY k FROM s)",
       R"j({"function": "EXTERNAL_REDIS", "params": ["#S", "#K", null], "stylistic_form": "OPERATOR"})j"},
      {"EXTERNAL_REDIS(KEY k FIELD f FROM s)",
       R"j({"function": "EXTERNAL_REDIS", "params": ["#S", "#K", "#F"], "stylistic_form": "OPERATOR"})j"},
      {"EXTERNAL_HTTP(FROM s WITH (PATH = '/x'))",
       R"j({"function": "EXTERNAL_HTTP", "params": ["#S", null, "#'/x'", null, null, null, null], "stylistic_form": "OPERATOR"})j"},
  });
  expect_errors({{"EXTERNAL_SQL_UNIFIED('q' AS BIGINT)",
                  "EXTERNAL-FUNCTION-NOT-SUPPORTED|Function EXTERNAL_SQL_UNIFIED is not supported. Use "
                  "EXTERNAL_COLUMNS instead.|1:7-1:41"}});
}

TEST(SourceCalls, DeprecatedExternalsRecordAnInfringement) {
  Walked w = walk_text("SELECT EXTERNAL_SQL('q' AS BIGINT)");
  ASSERT_EQ(w.collector->infringements.size(), 1u);
  EXPECT_EQ(w.collector->infringements[0].code, "USE-EXTERNAL_COLUMNS");
  EXPECT_EQ(w.collector->infringements[0].message, "Function EXTERNAL_SQL is deprecated. Use EXTERNAL_COLUMNS instead.");
}

TEST(SourceCalls, ExternalAndInlineColumns) {
  expect_calls({
      // Only A is bound; a bound column binds under its alias when written.
      {"INLINE_COLUMNS(a BIGINT BIND TO x, b VARCHAR FROM CSV(1,p\n2,q))",
       R"j({"function": "EXTERNAL_COLUMNS", "params": [["#A", "#B"], ["#NONE", "#NONE"], ["#BIGINT", "#VARCHAR"], ["#A"], ["#X"], "=CSV", "=1,p\n2,q"], "stylistic_form": "OPERATOR"})j"},
      {"EXTERNAL_COLUMNS(x AS y BIGINT BIND TO f FROM TABLE(db.t))",
       R"j({"function": "EXTERNAL_COLUMNS", "params": [["#X"], ["#Y"], ["#BIGINT"], ["#Y"], ["#F"], "=TABLE", "#DB.T"], "stylistic_form": "OPERATOR"})j"},
      {"EXTERNAL_COLUMNS(x BIGINT FROM SQL(SELECT  1))",
       R"j({"function": "EXTERNAL_COLUMNS", "params": [["#X"], ["#NONE"], ["#BIGINT"], [], [], "=SQL", "=SELECT  1"], "stylistic_form": "OPERATOR"})j"},
  });
  expect_errors({
      {"INLINE_COLUMNS(a BIGINT FROM TABLE(t))",
       "INLINE_COLUMNS-INVALID-SOURCE|INLINE_COLUMNS can only be used for CSV or JSON inlined data. Use "
       "EXTERNAL_COLUMNS instead.|1:7-1:44"},
      {"EXTERNAL_COLUMNS(a BIGINT FROM JSON({}))",
       "EXTERNAL-COLUMNS-INVALID-SOURCE|EXTERNAL_COLUMNS cannot be used for CSV or JSON inlined data. Use "
       "INLINE_COLUMNS instead.|1:7-1:46"},
  });
}

TEST(SourceCalls, EqualBlockTextsShareOneContentToken) {
  Walked w = walk_text("SELECT EXTERNAL_COLUMNS(x BIGINT FROM SQL(q)), EXTERNAL_COLUMNS(y BIGINT FROM SQL(q))");
  const std::vector<std::string> calls = w.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find(R"j("=Q"])j"), std::string::npos) << calls[0];
  EXPECT_NE(calls[1].find(R"j("=Q"])j"), std::string::npos) << calls[1];
}

}  // namespace
}  // namespace tarnwick::parser::testing
