// The boundary where user text enters SQL: hostile names and strings are
// quoted per dialect, and DuckDB reads the DuckDB forms back unchanged.
#include "datamodel/translator/sql_utils.h"
#include "db/duckdb_connection.h"
#include "test_support.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::LanguageEnum;
using tarnwick::shared::Value;

namespace {

// The list is built on the first call and lives until the program ends, so the reference handed
// out stays valid.
const std::vector<std::string> &hostile_texts() {
  static const std::vector<std::string> kTexts = {
      "plain",
      "it's",
      "''; DROP TABLE t; --",
      "a\"b",
      "\"; SELECT 1; --",
      "back\\slash'",
      "tick`name",
      "line\nbreak",
      "ünïcødé ' \"",
      "",
  };
  return kTexts;
}

}  // namespace

TEST(SqlBoundary, QuotingTable) {
  struct Case {
    LanguageEnum language;
    std::string text;
    std::string literal;
    std::string identifier;
  };
  // BigQuery escapes with a backslash where the other dialects double the quote. For a\b`c the
  // backslash is doubled in both forms, but the backtick is escaped only in the identifier,
  // because only there does it close the quoting.
  const Case cases[] = {
      {LanguageEnum::DUCKDB, "it's", "'it''s'", "\"it's\""},
      {LanguageEnum::TRINO, "a\"b", "'a\"b'", "\"a\"\"b\""},
      {LanguageEnum::DATAFUSION, "x'\"", "'x''\"'", "\"x'\"\"\""},
      {LanguageEnum::BIGQUERY, "it's", "'it\\'s'", "`it's`"},
      {LanguageEnum::BIGQUERY, "a\\b`c", "'a\\\\b`c'", "`a\\\\b\\`c`"},
      {LanguageEnum::BIGQUERY, "l\nb", "'l\\nb'", "`l\\nb`"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sql_literal_string(c.text, c.language), c.literal) << c.text;
    EXPECT_EQ(corvex_identifier_to_flexible_sql(c.text, c.language), c.identifier) << c.text;
    EXPECT_EQ(wi_sql_factory(c.language)(c.text, false), c.identifier) << c.text;
  }
  // This helper returns just the body of a literal, without surrounding quotes, so the caller must
  // write them. An integer comes out as bare digits.
  EXPECT_EQ(sanitize_static_data_in_query(Value("o'clock"), LanguageEnum::TRINO), "o''clock");
  EXPECT_EQ(sanitize_static_data_in_query(Value(int64_t{5}), LanguageEnum::TRINO), "5");
  EXPECT_EQ(sanitize_static_data_in_query(Value("o'clock"), LanguageEnum::BIGQUERY), "o\\'clock");
  // With true as second argument the result is more than the quoted name: "A.B" in double quotes
  // would be 5 characters long, and 18 are expected.
  EXPECT_EQ(wi_sql_factory(LanguageEnum::TRINO)("A.B", true).size(), 18u);
}

TEST(SqlBoundary, DuckDbReadsHostileTextsBackUnchanged) {
  tarnwick::db::Connection db({.locked_down = true});
  for (const auto &text : hostile_texts()) {
    if (text.empty()) continue;  // DuckDB refuses empty identifiers
    // Each text takes three roads into one statement: as a complete literal, as a quoted column
    // alias, and as a sanitized body between quotes written here by hand.
    std::string sql = "SELECT " + sql_literal_string(text, LanguageEnum::DUCKDB) + " AS " +
                      wi_sql_factory(LanguageEnum::DUCKDB)(text, false) + ", '" +
                      sanitize_static_data_in_query(Value(text), LanguageEnum::DUCKDB) + "' AS s";
    auto r = db.query(sql);
    // These are assertions because the indexing below needs one row and two columns. A text that
    // escaped its quotes could also change that shape.
    ASSERT_EQ(r.rows.size(), 1u) << sql;
    ASSERT_EQ(r.columns.size(), 2u) << sql;
    EXPECT_EQ(r.columns[0], text);
    EXPECT_EQ(r.rows[0][0], Value(text));
    EXPECT_EQ(r.rows[0][1], Value(text));
  }
}

TEST(SqlBoundary, WiCallableAndTextHelpers) {
  auto wi = wi_sql_callable(LanguageEnum::DUCKDB);
  tarnwick::shared::CallArgs args;
  args.positional.push_back(Value("x\"y"));
  EXPECT_EQ(wi.as_object()->call(args), Value("\"x\"\"y\""));
  // One level is four spaces. The final newline is kept and no indentation follows it.
  EXPECT_EQ(indent("a\nb\n", 1), "    a\n    b\n");
  EXPECT_EQ(indent("a", 2), "        a");
  // Blank space is trimmed at the outer ends only; the two spaces inside the SQL literal must
  // survive.
  EXPECT_EQ(beautify("\n  SELECT 'a  '  \n\n"), "SELECT 'a  '");
}
