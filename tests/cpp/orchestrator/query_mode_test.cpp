// Query-mode detection and the metadata-command parser.
#include <gtest/gtest.h>

#include "components/orchestrator/query_mode.h"

namespace tarnwick::orchestrator {
namespace {

using M = QueryModeEnum;

TEST(InferQueryMode, Table) {
  // Neighbouring rows show what takes precedence. A leading comment that starts with sql wins over
  // a later corvex comment, while the same word in a trailing comment has no effect. A trailing
  // block comment has to hold corvex alone: "corvex please" does not count. For SELECT *, a source
  // beginning with tw gives JDBC, even twitter_data, but naming a column instead of the star gives
  // CORVEX.
  const std::vector<std::pair<std::string, M>> cases = {
      {"", M::CORVEX},
      {"   \n\t ", M::CORVEX},
      {"-- sql\nSELECT a FROM t", M::SQL},
      {"SELECT * FROM orders\n-- corvex", M::SQL},
      {"select 1 /* corvex */", M::CORVEX},
      {"select * from t /* corvex please */", M::SQL},
      {"-- SQL\nSELECT f /* CORVEX */", M::SQL},
      {"/* sql */ SELECT f", M::SQL},
      {"--SQLITE\nSELECT f", M::SQL},
      {"SELECT * FROM orders", M::SQL},
      {"select * from tw.sales.orders", M::JDBC},
      {"SELECT * FROM \"tw\".\"sales\".\"orders\"", M::JDBC},
      {"SELECT * FROM twitter_data", M::JDBC},
      {"SELECT f FROM tw.sales.orders", M::CORVEX},
      {"SELECT f FROM orders", M::CORVEX},
      {"SELECT a FROM x JOIN tw.y ON true", M::CORVEX},
      {"SHOW TABLES", M::JDBC},
      {"show schemas from tw", M::JDBC},
      {"SHOW COLUMNS FROM t", M::JDBC},
      {"show catalogs", M::JDBC},
      {"SHOW FEATURES", M::CORVEX},
      {"SHOW FUNCTIONS", M::CORVEX},
      {"SHOW ENTITIES", M::CORVEX},
      {"SHOW JDBC COLUMNS FROM x", M::SQL},
      {"SHOW JDBC COLUMNS FROM tw.x", M::CORVEX},
      {"SELECT name FROM system.jdbc.tables", M::JDBC},
      {"SELECT table_name FROM db.information_schema.tables", M::SQL},
      {"-- SHOW TABLES\nSELECT f", M::CORVEX},
      {"CREATE FEATURE f AS 1", M::CORVEX},
      {"select 1 -- sql", M::CORVEX},
  };
  // The message adds the name of the mode found, so a failing row can be read without looking up
  // enum values.
  for (const auto &[q, expected] : cases)
    EXPECT_EQ(infer_query_mode(q), expected) << q << " -> " << shared::enum_name(infer_query_mode(q));
}

// The keyword must follow the opening of a comment at the very start of the text, with blanks
// allowed before and after the comment sign. Case is ignored, and a block comment that is never
// closed does not count.
TEST(CheckKeywordInComments, Forms) {
  EXPECT_TRUE(check_keyword_in_comments("/*NON-STRICT*/SELECT 1", "NON-STRICT"));
  EXPECT_TRUE(check_keyword_in_comments("/*NON-STRICT*/SELECT 1", "non-strict"));
  EXPECT_TRUE(check_keyword_in_comments("\n\n  --   sql stuff", "SQL"));
  EXPECT_FALSE(check_keyword_in_comments("x -- sql", "SQL"));
  EXPECT_FALSE(check_keyword_in_comments("/* sql", "SQL"));
  // The keyword is taken literally: a dot matches only a dot.
  EXPECT_FALSE(check_keyword_in_comments("-- AxB", "A.B"));
  EXPECT_TRUE(check_keyword_in_comments("-- A.B", "A.B"));
}

TEST(MetadataCommand, Records) {
  using R = MetadataCommand;
  // Keywords are read in either case and the command is reported in upper case, while names and
  // patterns keep their spelling without the surrounding quotes.
  EXPECT_EQ(parse_metadata_command("  show tables from tw.sales like 'ord%'"),
            (R{{"command", "SHOW TABLES"}, {"schema", "tw.sales"}, {"like_pattern", "ord%"}}));
  EXPECT_EQ(parse_metadata_command("SHOW SCHEMAS IN `cat`"), (R{{"command", "SHOW SCHEMAS"}, {"catalog", "cat"}}));
  // With both FROM and IN present, the name after the second one is reported as the table.
  EXPECT_EQ(parse_metadata_command("SHOW COLUMNS FROM a IN b"), (R{{"command", "SHOW COLUMNS"}, {"table", "b"}}));
  // A text that matches no command is returned whole under raw_query. SHOWTABLES lands here as
  // well, because a blank is needed between the words.
  EXPECT_EQ(parse_metadata_command("SHOW"), (R{{"command", "UNKNOWN"}, {"raw_query", "SHOW"}}));
  EXPECT_EQ(parse_metadata_command("SHOWTABLES"), (R{{"command", "UNKNOWN"}, {"raw_query", "SHOWTABLES"}}));
  // This command takes no source, so the FROM part leaves no entry in the record.
  EXPECT_EQ(parse_metadata_command("show features from x"), (R{{"command", "SHOW FEATURES"}}));
}

TEST(QueryModeHelpers, SmallTests) {
  // Backticks are removed along with the blanks.
  EXPECT_EQ(remove_all_whitespace(" a `b`\n c\t"), "abc");
  // The two texts differ only in the case of SELECT and FROM, so this helper depends on the
  // caller's letter case by itself.
  EXPECT_TRUE(includes_jdbc_references("SELECT * FROM \"TW.x\""));
  EXPECT_FALSE(includes_jdbc_references("select * from \"TW.x\""));
  EXPECT_TRUE(includes_information_schema_references("x.information_schema.y"));
  EXPECT_TRUE(uses_from_clause("SELECT a\nFROM b"));
  EXPECT_FALSE(uses_from_clause("SELECT afrom"));
  EXPECT_TRUE(uses_tw_catalog("select a from   tw.b"));
  // The catalog name must be followed directly by the dot, so a longer name with the same
  // beginning is not taken for it.
  EXPECT_FALSE(uses_tw_catalog("select a from twx.b"));
}

}  // namespace
}  // namespace tarnwick::orchestrator
