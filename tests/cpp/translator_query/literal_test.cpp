// Literal display: one table per language, byte-exact, the refusals, the
// double notation of the query language, and DuckDB reading back every
// DUCKDB literal as the intended value.
#include <gtest/gtest.h>

#include <cmath>

#include "components/translator/query/literal_display.h"
#include "../common/sql_syntax_check.h"
#include "components/parser/parser_host.h"
#include "components/parser/utils.h"
#include "db/duckdb_connection.h"
#include "query_fixtures.h"
#include "template/template.h"

namespace q = tarnwick::translator::query;
using namespace tw_test;
using L = sh::LanguageEnum;

namespace {

dm::ExprPtr interval(const std::string &text) { return typed(sh::Value(text), "INTERVAL"); }
// Each element is wrapped as a literal expression. The array type is given explicitly, so an empty
// list still has BIGINT as its element type.
dm::ExprPtr bigint_array(std::vector<int64_t> xs) {
  sh::ValueList items;
  for (auto x : xs) items.push_back(sh::Value(lit(x)));
  return typed(sh::Value(items), dm::array_of(dm::scalar("BIGINT")));
}
// The decimal is made from text, which keeps the trailing zero of 1.50; the table expects that
// zero in each language.
dm::ExprPtr decimal_150() { return typed(sh::Value(sh::Decimal{"1.50"}), dm::ScalarType::decimal(10, 2)); }
// Values and fields are matched by position: 1 belongs to x and 'a' to y.
dm::ExprPtr row_1_a() {
  return typed(sh::Value(sh::ValueList{sh::Value(lit(1)), sh::Value(text("a"))}),
               dm::row_of({dm::row_field("x", dm::scalar("BIGINT")), dm::row_field("y", dm::scalar("VARCHAR"))}));
}

// `what` names the row in failure messages and is also the key into the DuckDB reference map
// below, so renaming a row there without the map drops its read-back check.
struct Case {
  std::string what;
  dm::ExprPtr node;
  // An empty text means that the language refuses the literal. The tests skip such a column, and
  // the refusal itself is checked in the refusal table.
  std::string duckdb, trino, bigquery, datafusion, corvex;
};

// Four tests share this table, and each call builds new nodes. A new row is displayed in every
// language and goes through the syntax checkers; reading it back in DuckDB also needs an entry in
// that test's reference map.
std::vector<Case> cases() {
  // NaN is not equal to itself, but this table compares texts, so the row can be checked like the
  // others.
  const double nan = std::nan("");
  // In the interval rows smaller units are added to the seconds: 150 seconds and 250 milliseconds
  // give 150.25, and 6 seconds with 7 microseconds give 6.000007. A leading minus carries over to
  // the units after it, so "-1 HOUR 30 MINUTES" is -1 hours and -30 minutes, 90 minutes back. For
  // DUCKDB the short h:m:s form is used when the parts fit a clock; 90 seconds, 75 minutes or a
  // negative hour are written out with their units instead.
  return {
      {"bigint", lit(5), "5", "5", "5", "5", "5"},
      {"int", typed(sh::Value(5), "INT"), "INT '5'", "INT '5'", "5", "INT '5'", "INT '5'"},
      {"tinyint", typed(sh::Value(-3), "TINYINT"), "TINYINT '-3'", "TINYINT '-3'", "-3", "TINYINT '-3'", "TINYINT '-3'"},
      {"double", typed(sh::Value(1.5), "DOUBLE"), "DOUBLE '1.5'", "DOUBLE '1.5'", "1.5", "DOUBLE '1.5'", "DOUBLE '1.5'"},
      {"double tiny", typed(sh::Value(1e-05), "DOUBLE"), "DOUBLE '1e-05'", "DOUBLE '1e-05'", "1e-05", "DOUBLE '1e-05'", "DOUBLE '1e-05'"},
      {"double big", typed(sh::Value(1e16), "DOUBLE"), "DOUBLE '1e+16'", "DOUBLE '1e+16'", "1e+16", "DOUBLE '1e+16'", "DOUBLE '1e+16'"},
      {"nan", typed(sh::Value(nan), "DOUBLE"), "DOUBLE 'nan'", "DOUBLE 'nan'", "nan", "DOUBLE 'nan'", "DOUBLE 'nan'"},
      {"-inf", typed(sh::Value(-INFINITY), "DOUBLE"), "DOUBLE '-inf'", "DOUBLE '-inf'", "-inf", "DOUBLE '-inf'", "DOUBLE '-inf'"},
      {"decimal", decimal_150(), "CAST(ROUND(1.50, 2) AS DECIMAL(10, 2))", "CAST(ROUND(1.50, 2) AS DECIMAL(10, 2))",
       "CAST(ROUND(1.50, 2) AS NUMERIC)", "CAST(ROUND(1.50, 2) AS DECIMAL(10, 2))", "1.50"},
      {"decimal text", typed(sh::Value("-0.10"), dm::ScalarType::decimal(10, 2)), "CAST(ROUND(-0.10, 2) AS DECIMAL(10, 2))",
       "CAST(ROUND(-0.10, 2) AS DECIMAL(10, 2))", "CAST(ROUND(-0.10, 2) AS NUMERIC)",
       "CAST(ROUND(-0.10, 2) AS DECIMAL(10, 2))", "-0.10"},
      // The stored text keeps the source's quote doubling.
      {"quote", text("it''s"), "'it''s'", "'it''s'", "'it\\'s'", "'it''s'", "'it''s'"},
      {"backslash", text("a\\b"), "'a\\b'", "'a\\b'", "'a\\\\b'", "'a\\b'", "'a\\b'"},
      {"line break", text("a\nb"), "'a\nb'", "'a\nb'", "'a\\nb'", "'a\nb'", "'a\nb'"},
      {"date", typed(sh::Value("2024-01-31"), "DATE"), "DATE '2024-01-31'", "DATE '2024-01-31'", "DATE '2024-01-31'",
       "DATE '2024-01-31'", "DATE '2024-01-31'"},
      {"timestamp", typed(sh::Value("2024-01-31 10:20:30"), "TIMESTAMP"), "TIMESTAMP '2024-01-31 10:20:30'",
       "TIMESTAMP '2024-01-31 10:20:30'", "TIMESTAMP '2024-01-31 10:20:30'", "TIMESTAMP '2024-01-31 10:20:30'",
       "TIMESTAMP '2024-01-31 10:20:30'"},
      {"interval y m", interval("1 YEAR 2 MONTHS"), "INTERVAL '1 years 2 months 0 days 0:0:0.0'",
       "(\n                \n                INTERVAL '1-2' YEAR TO MONTH\n                \n                \n                \n                \n            )",
       "(INTERVAL 1 YEAR + INTERVAL 2 MONTH)", "INTERVAL '1 YEARS 2 MONTHS'", "INTERVAL '1 YEARS 2 MONTHS'"},
      {"interval micro", interval("3 DAYS 4 HOURS 5 MINUTES 6 SECONDS 7 MICROSECONDS"),
       "INTERVAL '0 years 0 months 3 days 4:5:6.000007'",
       "(\n                \n                \n                \n                INTERVAL '3 4:5:6.000007' DAY TO SECOND\n                \n                \n            )",
       "(INTERVAL 3 DAY + INTERVAL 4 HOUR + INTERVAL 5 MINUTE + INTERVAL '6.000007' SECOND)",
       "INTERVAL '3 DAYS 4 HOURS 5 MINUTES 6 SECONDS 7 MICROSECONDS'",
       "INTERVAL '3 DAYS 4 HOURS 5 MINUTES 6 SECONDS 7 MICROSECONDS'"},
      {"interval 10us", interval("10 MICROSECONDS"), "INTERVAL '0 years 0 months 0 days 0:0:0.00001'",
       "(\n                \n                \n                \n                INTERVAL '0 0:0:0.00001' DAY TO SECOND\n                \n                \n            )",
       "(INTERVAL '0.00001' SECOND)", "INTERVAL '10 MICROSECONDS'", "INTERVAL '10 MICROSECONDS'"},
      {"interval 90s", interval("90 SECONDS"), "INTERVAL '0 years 0 months 0 days 0 hours 0 minutes 90.0 seconds'",
       "(\n                \n                \n                \n                INTERVAL '0 0:0:90.0' DAY TO SECOND\n                \n                \n            )",
       "(INTERVAL '90.0' SECOND)", "INTERVAL '90 SECONDS'", "INTERVAL '90 SECONDS'"},
      {"interval 150.25s", interval("150 SECONDS 250 MILLISECONDS"),
       "INTERVAL '0 years 0 months 0 days 0 hours 0 minutes 150.25 seconds'",
       "(\n                \n                \n                \n                INTERVAL '0 0:0:150.25' DAY TO SECOND\n                \n                \n            )",
       "(INTERVAL '150.25' SECOND)", "INTERVAL '150 SECONDS 250 MILLISECONDS'", "INTERVAL '150 SECONDS 250 MILLISECONDS'"},
      {"interval 75min", interval("2 HOURS 75 MINUTES"), "INTERVAL '0 years 0 months 0 days 2 hours 75 minutes 0.0 seconds'",
       "(\n                \n                \n                \n                INTERVAL '0 2:75:0.0' DAY TO SECOND\n                \n                \n            )",
       "(INTERVAL 2 HOUR + INTERVAL 75 MINUTE)", "INTERVAL '2 HOURS 75 MINUTES'", "INTERVAL '2 HOURS 75 MINUTES'"},
      {"interval -1 day", interval("-1 DAY"), "INTERVAL '0 years 0 months -1 days 0:0:0.0'",
       "(\n                \n                \n                \n                INTERVAL '-1 0:0:0.0' DAY TO SECOND\n                \n                \n            )",
       "(INTERVAL -1 DAY)", "INTERVAL '-1 DAYS'", ""},
      {"interval -90min", interval("-1 HOUR 30 MINUTES"),
       "INTERVAL '0 years 0 months 0 days -1 hours -30 minutes 0.0 seconds'",
       "(\n                \n                \n                \n                INTERVAL '0 -1:-30:0.0' DAY TO SECOND\n                \n                \n            )",
       "(INTERVAL -1 HOUR + INTERVAL -30 MINUTE)", "INTERVAL '-1 HOURS -30 MINUTES'", ""},
      // Feature construction stores the nine parts it read from the text.
      {"interval parts", typed(sh::Value(sh::ValueList{sh::Value(int64_t{1}), sh::Value(int64_t{2}), sh::Value(int64_t{0}),
                                                     sh::Value(int64_t{0}), sh::Value(int64_t{0}), sh::Value(int64_t{0}),
                                                     sh::Value(int64_t{0}), sh::Value(int64_t{0}), sh::Value(int64_t{0})}),
                               "INTERVAL"),
       "INTERVAL '1 years 2 months 0 days 0:0:0.0'",
       "(\n                \n                INTERVAL '1-2' YEAR TO MONTH\n                \n                \n                \n                \n            )",
       "(INTERVAL 1 YEAR + INTERVAL 2 MONTH)", "INTERVAL '1 YEARS 2 MONTHS'", "INTERVAL '1 YEARS 2 MONTHS'"},
      {"interval zero", interval("0 SECONDS"), "INTERVAL '0 years 0 months 0 days 0:0:0.0'",
       "(\n                \n                \n                \n                \n                INTERVAL '0' DAY\n                \n            )",
       "(INTERVAL 0 SECOND)", "INTERVAL '0 SECONDS'", "INTERVAL '0 SECONDS'"},
      {"json", typed(sh::Value("{\"a\":\n\t\"b\\\\c\"}"), "JSON"), "JSON '{\"a\":\n\t\"b\\\\c\"}'",
       "JSON '{\"a\":\n\t\"b\\\\c\"}'", "PARSE_JSON('{\"a\":  \"b\\\\\\\\c\"}')", "'{\"a\":\n\t\"b\\\\c\"}'",
       "JSON '{\"a\":\n\t\"b\\\\c\"}'"},
      {"array", bigint_array({1, 2, 3}), "ARRAY[1, 2, 3]", "ARRAY[1, 2, 3]", "[1, 2, 3]", "ARRAY[1, 2, 3]", "ARRAY[1, 2, 3]"},
      {"empty array", bigint_array({}), "ARRAY[]", "ARRAY[]", "[]", "ARRAY[]", "ARRAY[]"},
      {"row", row_1_a(), "ROW(1, 'a')", "ROW(1, 'a')", "STRUCT(1, 'a')", "ROW(1, 'a')", "ROW(1, 'a')"},
      {"true text", typed(sh::Value("true"), "BOOLEAN"), "TRUE", "TRUE", "TRUE", "TRUE", "TRUE"},
      {"yes text", typed(sh::Value("yes"), "BOOLEAN"), "FALSE", "FALSE", "FALSE", "FALSE", "FALSE"},
      {"bool", typed(sh::Value(false), "BOOLEAN"), "FALSE", "FALSE", "FALSE", "FALSE", "FALSE"},
      {"empty", empty(), "NULL", "NULL", "NULL", "NULL", "NULL"},
      {"type", dm::Expression::LiteralType(dm::scalar("BIGINT")), "BIGINT", "BIGINT", "INT64", "BIGINT", "TYPE 'BIGINT'"},
      {"feature", feat_lit("a.b"), "\"a.b\"", "\"a.b\"", "`a.b`", "\"a.b\"", "FEATURE '\"a.b\"'"},
      {"field", dm::Expression::LiteralField("f"), "\"f\"", "\"f\"", "`f`", "\"f\"", "FIELD '\"f\"'"},
      {"NULL text", typed(sh::Value("NULL"), "UUID"), "NULL", "NULL", "NULL", "NULL", "NULL"},
  };
}

TEST(LiteralDisplay, TablePerLanguage) {
  for (const auto &c : cases()) {
    // Pointers into the row avoid copying the texts; they are valid because `c` outlives this
    // array.
    const std::pair<L, const std::string *> langs[] = {
        {L::DUCKDB, &c.duckdb}, {L::TRINO, &c.trino}, {L::BIGQUERY, &c.bigquery}, {L::DATAFUSION, &c.datafusion},
        {L::CORVEX, &c.corvex}};
    for (const auto &[lang, expected] : langs) {
      if (expected->empty()) continue;  // refused: see the refusal table
      std::string got;
      try {
        got = q::display_literal_token(val(c.node), lang);
      } catch (const std::exception &e) {
        // An exception becomes the text that is compared, so one failing literal is reported with
        // its row and language and the rest of the table still runs.
        got = std::string("raised: ") + e.what();
      }
      EXPECT_EQ(got, *expected) << c.what << " in " << sh::enum_name(lang);
    }
  }
}

TEST(LiteralDisplay, ValuesThatAreNotExpressionsArePlainText) {
  // Without an expression there is no type to write, so the number appears bare, with no prefix or
  // cast.
  EXPECT_EQ(q::display_literal_token(sh::Value(7), L::DUCKDB), "7");
  EXPECT_EQ(q::display_literal_token(sh::Value(2.5), L::BIGQUERY), "2.5");
  // Plain values and literal expressions may be mixed in one array, and both are written the same
  // way here.
  auto mixed = typed(sh::Value(sh::ValueList{sh::Value(7), sh::Value(lit(8))}), dm::array_of(dm::scalar("BIGINT")));
  EXPECT_EQ(q::display_literal_token(val(mixed), L::TRINO), "ARRAY[7, 8]");
}

TEST(LiteralDisplay, Refusals) {
  // Only the start of the message is compared, since the printed node goes on with its type after
  // the value.
  struct Refusal {
    dm::ExprPtr node;
    L language;
    std::string code;
    std::string message_start;
  };
  // The integer 1 is no boolean literal and is refused, while the text "yes" in the table above
  // reads as FALSE. The last row matches the empty CORVEX columns of the negative intervals.
  const Refusal rows[] = {
      {id("a"), L::DUCKDB, "DISPLAY-LITERAL-TOKEN-NOT-LITERAL", "node=IdentifierExpr(value='a', type=None) is not a literal!"},
      {typed(sh::Value(1), std::make_shared<dm::UnknownType>()), L::DUCKDB, "DISPLAY-LITERAL-TOKEN-NOT-SCALAR-LITERAL",
       "node=LiteralExpr(value=1"},
      {typed(sh::Value(1), "BOOLEAN"), L::DUCKDB, "DISPLAY-LITERAL-TOKEN-NOT-BOOLEAN-LITERAL", "node=LiteralExpr(value=1"},
      // No rendering for the kind: refused, never a marker in the SQL.
      {typed(sh::Value("x"), "UUID"), L::DUCKDB, "DISPLAY-LITERAL-TOKEN-UNSUPPORTED", "node=LiteralExpr(value='x'"},
      // The query language's interval text has no sign.
      {interval("-1 DAY"), L::CORVEX, "DISPLAY-LITERAL-TOKEN-UNSUPPORTED", "node=LiteralExpr(value='-1 DAY'"},
  };
  for (const auto &r : rows) {
    // The display runs once for the code and again for the message, because each helper returns
    // one part of the error.
    EXPECT_EQ(error_code_of([&] { q::display_literal_token(val(r.node), r.language); }), r.code) << r.code;
    EXPECT_TRUE(error_message_of([&] { q::display_literal_token(val(r.node), r.language); }).starts_with(r.message_start))
        << error_message_of([&] { q::display_literal_token(val(r.node), r.language); });
  }
  // These two raise TypeError and not a coded refusal: the value's kind does not fit the declared
  // type, a number where an interval or a list of elements is needed.
  EXPECT_THROW(q::display_literal_token(val(typed(sh::Value(5), "INTERVAL")), L::DUCKDB), sh::TypeError);
  EXPECT_THROW(q::display_literal_token(val(typed(sh::Value(5), dm::array_of(dm::scalar("BIGINT")))), L::DUCKDB), sh::TypeError);
}

TEST(LiteralDisplay, FormatDoubleCorvex) {
  // A number without an exponent gets "e0", and a trailing ".0" is dropped first, so 1.0 gives
  // "1e0"; 1e16 already has its exponent and stays "1e+16". Negative zero loses its sign. Text is
  // read as a number with blanks around it ignored, so "1e400" overflows to infinity, while text
  // that is no number comes back unchanged. True counts as 1.
  const std::pair<sh::Value, std::string> rows[] = {
      {sh::Value(1.0), "1e0"},         {sh::Value(1.5), "1.5e0"},         {sh::Value(1e16), "1e+16"},
      {sh::Value(1e-05), "1e-05"},     {sh::Value(-2.0), "-2e0"},         {sh::Value(-0.0), "0e0"},
      {sh::Value(0.0001), "0.0001e0"}, {sh::Value(123456789012345.0), "123456789012345e0"},
      {sh::Value(std::nan("")), "'NaN'::DOUBLE"}, {sh::Value(INFINITY), "'Infinity'::DOUBLE"},
      {sh::Value(-INFINITY), "'-Infinity'::DOUBLE"}, {sh::Value(3), "3e0"}, {sh::Value(true), "1e0"},
      {sh::Value(" 2.5 "), "2.5e0"},   {sh::Value("1e400"), "'Infinity'::DOUBLE"}, {sh::Value("abc"), "abc"},
      {sh::Value(sh::Decimal{"1.50"}), "1.5e0"}, {sh::Value(), "None"},
  };
  for (const auto &[v, expected] : rows) EXPECT_EQ(q::_format_double_corvex(v), expected) << sh::py_repr(v);
}

// The TRINO interval template renders as the shared template environment
// renders it; a change of one blank would show here.
TEST(LiteralDisplay, TrinoIntervalTemplateIsRenderedByTheEngineAsWritten) {
  // The parts not set below count as zero, as the expected text shows with '1-0' and '2 0:0:3.0'.
  q::IntervalParts p;
  // A year together with days and seconds needs both kinds of TRINO interval, YEAR TO MONTH and
  // DAY TO SECOND, so this input also covers the plus sign that joins them.
  p.years = 1;
  p.days = 2;
  p.seconds = 3;
  std::string got = tarnwick::tmpl::render_string(q::trino_interval_template(), q::trino_interval_values(p));
  EXPECT_EQ(got,
            "(\n                \n                INTERVAL '1-0' YEAR TO MONTH\n                \n                 + \n"
            "                \n                INTERVAL '2 0:0:3.0' DAY TO SECOND\n                \n                \n"
            "            )");
}

// Every DUCKDB literal of the table, run on a locked-down connection, reads
// back as the intended value and type.
TEST(LiteralDisplay, DuckDbReadsEveryLiteralAsIntended) {
  tarnwick::db::ConnectionOptions opts;
  opts.locked_down = true;
  tarnwick::db::Connection con(opts);
  // The reference values are built with functions and casts, not with the literal form under test,
  // so an error in that form cannot hide on both sides. chr(39), chr(92) and chr(10) stand for the
  // quote, the backslash and the line break. The amounts are worked out by hand: 1 year 2 months
  // is 14 months, 2 hours 75 minutes is 120 + 75 = 195 minutes, and 150.25 seconds is 150250000
  // microseconds.
  const std::map<std::string, std::string> reference = {
      {"bigint", "5"},  // a bare integer: DuckDB types it by its size
      {"int", "5::INTEGER"},
      {"tinyint", "(-3)::TINYINT"},
      {"double", "1.5::DOUBLE"},
      {"double tiny", "0.00001::DOUBLE"},
      {"double big", "10000000000000000::DOUBLE"},
      {"nan", "'NaN'::DOUBLE"},
      {"-inf", "'-Infinity'::DOUBLE"},
      {"decimal", "1.50::DECIMAL(10, 2)"},
      {"decimal text", "(-0.10)::DECIMAL(10, 2)"},
      {"quote", "'it' || chr(39) || 's'"},
      {"backslash", "'a' || chr(92) || 'b'"},
      {"line break", "'a' || chr(10) || 'b'"},
      {"date", "make_date(2024, 1, 31)"},
      {"timestamp", "make_timestamp(2024, 1, 31, 10, 20, 30)"},
      {"interval y m", "to_months(14)"},
      {"interval micro", "to_days(3) + to_hours(4) + to_minutes(5) + to_microseconds(6000007)"},
      {"interval 10us", "to_microseconds(10)"},
      {"interval 90s", "to_microseconds(90000000)"},
      {"interval 150.25s", "to_microseconds(150250000)"},
      {"interval 75min", "to_minutes(195)"},
      {"interval -1 day", "to_days(-1)"},
      {"interval -90min", "to_minutes(-90)"},
      {"interval zero", "to_microseconds(0)"},
      {"json", "('{\"a\":' || chr(10) || chr(9) || '\"b' || chr(92) || chr(92) || 'c\"}')::JSON"},
      {"array", "[1, 2, 3]"},
      {"row", "ROW(1, 'a')"},
      {"true text", "true"},
      {"bool", "false"},
  };
  for (const auto &c : cases()) {
    auto it = reference.find(c.what);
    // Rows without a reference are passed over silently, among them the empty literal, the type
    // names and the feature names.
    if (it == reference.end()) continue;
    // IS NOT DISTINCT FROM answers true or false even when one side is NULL, where a plain equals
    // sign would answer NULL. The types are compared as well, because a decimal 1.5 and a double
    // 1.5 are equal by value. The text form of v serves the failure message.
    const std::string sql = "SELECT (v IS NOT DISTINCT FROM r) AND typeof(v) = typeof(r) AS ok, v::VARCHAR AS got "
                            "FROM (SELECT " + c.duckdb + " AS v, " + it->second + " AS r)";
    try {
      auto res = con.query(sql);
      // The row must exist before it is indexed below.
      ASSERT_EQ(res.rows.size(), 1u);
      EXPECT_EQ(res.rows[0][0], sh::Value(true)) << c.what << ": " << c.duckdb << " read as " << sh::py_str(res.rows[0][1]);
    } catch (const std::exception &e) {
      // A statement that DuckDB rejects is reported under its row, and the loop goes on.
      ADD_FAILURE() << c.what << ": " << c.duckdb << " failed: " << e.what();
    }
  }
}

}  // namespace

namespace {

// Every TRINO, BIGQUERY and DATAFUSION literal of the table parses inside a
// SELECT in its dialect's syntax checker; a broken statement does not.
TEST(LiteralDisplay, SyntaxCheckersAcceptEveryLiteral) {
  const auto root = tw_test::repository_root(TW_TEST_DATA_DIR);
  // A machine without the checkers skips this test instead of failing it.
  if (!tw_test::sql_syntax_checker_available(root)) GTEST_SKIP() << "SQL syntax checkers not installed (scripts/setup)";
  // A pointer to member picks the column, so one loop body serves the three dialects.
  for (const auto &[dialect, pick] : std::vector<std::pair<std::string, std::string Case::*>>{
           {"TRINO", &Case::trino}, {"BIGQUERY", &Case::bigquery}, {"DATAFUSION", &Case::datafusion}}) {
    // The two lists grow together, so index i in `what` names statement i. `statements` ends up
    // one longer, because of the broken one added last.
    std::vector<std::string> statements, what;
    for (const auto &c : cases()) {
      if ((c.*pick).empty()) continue;
      statements.push_back("SELECT " + c.*pick + " AS v");
      what.push_back(c.what);
    }
    // The open bracket makes this statement invalid on purpose. Without it a checker that reports
    // nothing at all would pass the test.
    statements.push_back("SELECT INTERVAL '1' DAY AS v FROM (");
    // All statements of a dialect go to the checker in one call, and the answers are matched to
    // them by position.
    auto errors = tw_test::sql_syntax_errors(root, dialect, statements);
    // The sizes must agree before the answers are indexed, or a short answer would be read past
    // its end.
    ASSERT_EQ(errors.size(), statements.size());
    // The bound leaves out the last statement, the broken one, which is checked separately below.
    for (size_t i = 0; i + 1 < statements.size(); ++i)
      EXPECT_EQ(errors[i], "") << dialect << " " << what[i] << ": " << statements[i];
    EXPECT_NE(errors.back(), "") << dialect << " accepted a broken statement";
  }
}

}  // namespace

namespace {

// Every CORVEX interval text is read by the parser as an interval literal
// whose text stands for the same components.
TEST(LiteralDisplay, CorvexIntervalsParseBackToTheSameValue) {
  for (const auto &c : cases()) {
    // Searching backwards from position 0 matches at the very start or not at all, so this tests
    // for a prefix. Refused rows have an empty text and drop out here. The row that stores its
    // interval as a list of parts is dropped too, because there is no source text to compare with.
    if (c.corvex.rfind("INTERVAL '", 0) != 0 || !c.node->get_value().is_string()) continue;
    auto parsed = tarnwick::parser::parse_host_tree(tarnwick::parser::clean_query("SELECT " + c.corvex + " AS v"));
    EXPECT_TRUE(parsed.errors.as_list().empty()) << c.corvex;
    // The prefix INTERVAL, blank and quote take 10 characters and the closing quote one more. For
    // INTERVAL '90 SECONDS', 21 characters long, this takes 10 characters from position 10 and
    // gives 90 SECONDS.
    std::string inner = c.corvex.substr(10, c.corvex.size() - 11);
    auto original = dm::deserialize_interval(c.node->get_value_str());
    auto written = dm::deserialize_interval(inner);
    // Both sides are padded with zeros to nine parts, the number stored for an interval, because
    // vectors of different length would compare unequal even if the extra parts were zero.
    original.resize(9, 0);
    written.resize(9, 0);
    // The components are compared and not the texts, since the written form may differ from the
    // source: "1 YEAR 2 MONTHS" is written as "1 YEARS 2 MONTHS".
    EXPECT_EQ(written, original) << c.corvex;
  }
}

}  // namespace
