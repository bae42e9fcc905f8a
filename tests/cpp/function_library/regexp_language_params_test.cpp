// The dialect argument refusals and the first-match replacement that
// TRINO and BIGQUERY receive for REGEX_REPLACE_FIRST.
#include <gtest/gtest.h>

#include <map>

#include "components/translator/functions/language_params.h"
#include "components/translator/functions/sql/regexp.h"
#include "datamodel/translator/sql_utils.h"
#include "datamodel/types/type_parser.h"
#include "db/duckdb_connection.h"

namespace tarnwick::translator::functions {
namespace {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;
using shared::Value;

// Table-driven checks of how regular expression and string calls are adapted to a dialect: which
// arguments are refused, how a replacement is renumbered, and how a pattern is reduced to one
// capturing group. The small builders make the typed argument expressions that the refusal check
// inspects. The two rewrites are first compared as text and then run on DuckDB beside its native
// functions, so a rewrite that looks right but matches differently still fails. An empty optional
// from a rewrite means that the dialect cannot express the request, and the refusal table holds
// matching cases.
dm::ExprPtr text(const char *s) { return std::make_shared<dm::LiteralExpr>(Value(s), dm::deserialize_type("VARCHAR")); }
dm::ExprPtr integer(int64_t i) { return std::make_shared<dm::LiteralExpr>(Value(i), dm::deserialize_type("BIGINT")); }
// An argument whose value is unknown when the SQL is written; the check cannot rewrite it, which
// is why several cases below are refused with a column and accepted with a literal.
dm::ExprPtr column(const char *name) { return std::make_shared<dm::IdentifierExpr>(name, dm::deserialize_type("VARCHAR")); }
dm::ExprPtr empty() { return std::make_shared<dm::EmptyExpr>(dm::deserialize_type("EMPTY")); }

TEST(LanguageParams, RefusesOnlyTheArgumentsADialectCannotTake) {
  struct Case {
    const char *function;
    std::map<std::string, dm::ExprPtr> args;
    LanguageEnum language;
    const char *code;  // nullptr: accepted
    const char *message;
  };
  const LanguageEnum T = LanguageEnum::TRINO, D = LanguageEnum::DUCKDB, B = LanguageEnum::BIGQUERY,
                     F = LanguageEnum::DATAFUSION;
  // Refused and accepted calls stand side by side, so a check that is too strict fails as well as
  // one that is too lax. For BigQuery a group number passes if it is 0 or empty, or if the pattern
  // is a literal that can be reduced to that group: group 2 of (a)(b) passes, group 3 does not. A
  // first-match replacement must be a literal that can be renumbered, so \8 fails for BigQuery and
  // passes for TRINO. LENGTH stands for a function without such limits.
  const std::vector<Case> cases = {
      {"STRPOS", {{"instance", integer(2)}}, D, "STRPOS-INSTANCE-NOT-SUPPORTED", "STRPOS() instance parameter is not supported for LanguageEnum.DUCKDB"},
      {"STRPOS", {{"instance", integer(2)}}, B, "STRPOS-INSTANCE-NOT-SUPPORTED", "STRPOS() instance parameter is not supported for LanguageEnum.BIGQUERY"},
      {"STRPOS", {{"instance", integer(2)}}, F, "STRPOS-INSTANCE-NOT-SUPPORTED", "STRPOS() instance parameter is not supported for LanguageEnum.DATAFUSION"},
      {"STRPOS", {{"instance", integer(2)}}, LanguageEnum::QUERYPLAN, "STRPOS-INSTANCE-NOT-SUPPORTED", "STRPOS() instance parameter is not supported for LanguageEnum.QUERYPLAN"},
      {"STRPOS", {{"instance", integer(2)}}, T, nullptr, nullptr},
      {"STRPOS", {{"instance", empty()}}, D, nullptr, nullptr},
      {"SPLIT", {{"limit", integer(2)}}, D, "SPLIT-LIMIT-NOT-SUPPORTED", "SPLIT() limit parameter is not supported for LanguageEnum.DUCKDB"},
      {"SPLIT", {{"limit", integer(2)}}, B, "SPLIT-LIMIT-NOT-SUPPORTED", "SPLIT() limit parameter is not supported for LanguageEnum.BIGQUERY"},
      {"SPLIT", {{"limit", integer(2)}}, F, "SPLIT-LIMIT-NOT-SUPPORTED", "SPLIT() limit parameter is not supported for LanguageEnum.DATAFUSION"},
      {"SPLIT", {{"limit", integer(2)}}, LanguageEnum::SNOWFLAKE, "SPLIT-LIMIT-NOT-SUPPORTED", "SPLIT() limit parameter is not supported for LanguageEnum.SNOWFLAKE"},
      {"SPLIT", {{"limit", integer(2)}}, T, nullptr, nullptr},
      {"SPLIT", {}, D, nullptr, nullptr},
      {"REGEX_EXTRACT_FIRST", {{"group_num", integer(2)}}, B, "REGEX-GROUP-NOT-SUPPORTED", "REGEX_EXTRACT_FIRST() group_num parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_EXTRACT_ALL", {{"group_num", integer(1)}}, B, "REGEX-GROUP-NOT-SUPPORTED", "REGEX_EXTRACT_ALL() group_num parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_EXTRACT_FIRST", {{"group_num", column("g")}}, B, "REGEX-GROUP-NOT-SUPPORTED", "REGEX_EXTRACT_FIRST() group_num parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_EXTRACT_FIRST", {{"group_num", integer(2)}, {"pattern", text("(a)(b)")}}, B, nullptr, nullptr},
      {"REGEX_EXTRACT_ALL", {{"group_num", integer(3)}, {"pattern", text("(a)(b)")}}, B, "REGEX-GROUP-NOT-SUPPORTED", "REGEX_EXTRACT_ALL() group_num parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_EXTRACT_FIRST", {{"group_num", integer(1)}, {"pattern", text("(a)\\1")}}, B, "REGEX-GROUP-NOT-SUPPORTED", "REGEX_EXTRACT_FIRST() group_num parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_EXTRACT_FIRST", {{"group_num", integer(1)}, {"pattern", column("p")}}, B, "REGEX-GROUP-NOT-SUPPORTED", "REGEX_EXTRACT_FIRST() group_num parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_EXTRACT_FIRST", {{"group_num", integer(0)}}, B, nullptr, nullptr},
      {"REGEX_EXTRACT_FIRST", {{"group_num", empty()}}, B, nullptr, nullptr},
      {"REGEX_EXTRACT_FIRST", {{"group_num", integer(2)}}, D, nullptr, nullptr},
      {"REGEX_REPLACE_FIRST", {{"pattern", text("a")}, {"replacement", column("r")}}, T, "REGEX-REPLACEMENT-NOT-SUPPORTED", "REGEX_REPLACE_FIRST() replacement parameter is not supported for LanguageEnum.TRINO"},
      {"REGEX_REPLACE_FIRST", {{"pattern", text("a")}, {"replacement", column("r")}}, B, "REGEX-REPLACEMENT-NOT-SUPPORTED", "REGEX_REPLACE_FIRST() replacement parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_REPLACE_FIRST", {{"pattern", text("(a)")}, {"replacement", text("\\8")}}, B, "REGEX-REPLACEMENT-NOT-SUPPORTED", "REGEX_REPLACE_FIRST() replacement parameter is not supported for LanguageEnum.BIGQUERY"},
      {"REGEX_REPLACE_FIRST", {{"pattern", text("(a)\\1")}, {"replacement", text("x")}}, T, "REGEX-REPLACEMENT-NOT-SUPPORTED", "REGEX_REPLACE_FIRST() replacement parameter is not supported for LanguageEnum.TRINO"},
      {"REGEX_REPLACE_FIRST", {{"pattern", text("(a)")}, {"replacement", text("\\8")}}, T, nullptr, nullptr},
      {"REGEX_REPLACE_FIRST", {{"pattern", text("(a)")}, {"replacement", text("<\\1>")}}, B, nullptr, nullptr},
      {"REGEX_REPLACE_FIRST", {{"pattern", text("a")}, {"replacement", column("r")}}, D, nullptr, nullptr},
      {"REGEX_REPLACE_ALL", {{"pattern", text("a")}, {"replacement", column("r")}}, T, nullptr, nullptr},
      {"LENGTH", {{"expr", text("a")}}, B, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    // Looks an argument up by position name and lends a pointer that the case's map still owns. A
    // position missing from the map gives nullptr, while empty() gives an expression of type
    // EMPTY; the check has to accept both as not given.
    auto argument = [&](std::string_view position) -> const dm::Expr * {
      auto it = c.args.find(std::string(position));
      return it == c.args.end() ? nullptr : it->second.get();
    };
    auto refusal = check_language_params(c.function, argument, c.language);
    std::string what = std::string(c.function) + " for " + std::string(shared::enum_name(c.language));
    if (!c.code) {
      // The streamed part is evaluated only when the expectation fails, so the refusal is present
      // whenever its message is read.
      EXPECT_FALSE(refusal) << what << " refused: " << refusal->message;
      continue;
    }
    // Stops the test here because the next lines dereference the refusal.
    ASSERT_TRUE(refusal) << what << " accepted";
    EXPECT_EQ(refusal->code, c.code) << what;
    EXPECT_EQ(refusal->message, c.message) << what;
  }
}

// The first-match construction puts two groups in front of the pattern's own: group 1 is the text
// before the match and group 2 the whole match. A reference \0 therefore becomes 2 and \n becomes
// n + 2, and each result starts with group 1 to put the skipped text back.
TEST(RegexFirstReplacement, ShiftsReferencesInEachDialectsSyntax) {
  struct Case {
    const char *replacement;
    // No value means that the replacement cannot be written in that dialect.
    std::optional<std::string> trino, bigquery;
  };
  // In \2/\3/\1 the references become 4, 5 and 3 behind the leading group 1. A literal dollar sign
  // is escaped for TRINO, where it starts a reference, and left alone for BigQuery. A reference in
  // the input is a single digit, so \10 is group 1 followed by the character 0; in "\1 0" the
  // space ends the number and both dialects can write it.
  const std::vector<Case> cases = {
      {"X", "$1X", "\\1X"},
      {"\\2/\\3/\\1", "$1$4/$5/$3", "\\1\\4/\\5/\\3"},
      {"[\\0]", "$1[$2]", "\\1[\\2]"},
      {"$ \\\\", "$1\\$ \\\\", "\\1$ \\\\"},
      {"\\7", "$1$9", "\\1\\9"},
      {"\\8", "$1$10", std::nullopt},       // BigQuery knows \1 to \9 only
      {"1st", std::nullopt, "\\11st"},      // Trino would read $11
      {"\\1 0", "$1$3 0", "\\1\\3 0"},
      {"\\10", std::nullopt, "\\1\\30"},    // Trino would read $30
      {"\\x", std::nullopt, std::nullopt},  // not a reference, not an escaped backslash
      {"trailing\\", std::nullopt, std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(shift_first_match_replacement(c.replacement, LanguageEnum::TRINO), c.trino) << c.replacement;
    EXPECT_EQ(shift_first_match_replacement(c.replacement, LanguageEnum::BIGQUERY), c.bigquery) << c.replacement;
  }
}

// The BigQuery construction runs on DuckDB, whose RE2 and replacement
// syntax BigQuery shares: it must give what DuckDB's own first-match
// regexp_replace gives.
TEST(RegexFirstReplacement, ConstructionReplacesTheFirstMatchOnDuckDB) {
  struct Case {
    const char *input, *pattern, *replacement, *expected;
  };
  // The rows cover what the added prefix could disturb: anchors at either end, an alternation, a
  // pattern that matches the empty string, a newline before the match, and no match at all, where
  // the input must come back unchanged.
  const std::vector<Case> cases = {
      {"abc123def456", "[0-9]+", "NUM", "abcNUMdef456"},
      {"foo bar foo", "foo", "baz", "baz bar foo"},
      {"2024-01-15", "(\\d{4})-(\\d{2})-(\\d{2})", "\\2/\\3/\\1", "01/15/2024"},
      {"no match", "[0-9]+", "X", "no match"},
      {"abab", "^ab", "X", "Xab"},
      {"abab", "ab$", "X", "abX"},
      {"cat dog cat", "dog|cat", "<\\0>", "<cat> dog cat"},
      {"abc", "x*", "-", "-abc"},
      {"line1\nline2 x", "x", "y", "line1\nline2 y"},
      {"a1b2", "([a-z])([0-9])", "\\2\\1", "1ab2"},
      {"price 10", "([0-9]+)", "$\\1", "price $10"},
  };
  db::Connection connection(db::ConnectionOptions{.locked_down = true});
  for (const auto &c : cases) {
    // Renumbered for BigQuery because its \n references are also what DuckDB reads.
    auto shifted = shift_first_match_replacement(c.replacement, LanguageEnum::BIGQUERY);
    ASSERT_TRUE(shifted) << c.replacement;
    auto lit = [](const std::string &s) { return dm::sql_literal_string(s, LanguageEnum::DUCKDB); };
    // The anchored lazy prefix takes as little text as possible, so the group after it lands on
    // the first match. The s flag is confined to the prefix: it lets the prefix cross newlines
    // without changing what a dot means in the tested pattern. The parentheses around the pattern
    // hold an alternation together. For 'cat dog cat' with dog|cat and <\0>, the replacement
    // becomes \1<\2>; the prefix is empty and group 2 is the first cat, giving '<cat> dog cat'.
    std::string sql = "SELECT regexp_replace(" + lit(c.input) + ", '^(?s:(.*?))(' || " + lit(c.pattern) + " || ')', " +
                      lit(*shifted) + "), regexp_replace(" + lit(c.input) + ", " + lit(c.pattern) + ", " +
                      lit(c.replacement) + ")";
    auto result = connection.query(sql);
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(*result.rows[0][0].string_like(), c.expected) << sql;
    // Checks the table itself: if this column fails too, the expected text is wrong rather than
    // the construction.
    EXPECT_EQ(*result.rows[0][1].string_like(), c.expected) << "DuckDB's own first match: " << sql;
  }
}

// BigQuery extracts the one group a pattern holds: the rewritten pattern's
// group 1 (of any group asked for, 0 included) must be what DuckDB, whose
// RE2 BigQuery shares, extracts as that group of the original.
TEST(RegexOneGroup, KeepsOnlyTheChosenGroupCapturing) {
  struct Case {
    const char *pattern;
    int64_t group;
    std::optional<std::string> expected;
  };
  // Groups are counted by their opening parentheses, so in (a(b))c group 2 is the inner one and
  // only the outer becomes (?:. Group 0 wraps the whole pattern and leaves nothing else capturing.
  // A named group that is not chosen loses its name along with its capture. Parentheses that open
  // no group must not be counted: escaped ones, those between \Q and \E, and those inside a class,
  // where a ] in first place is a literal character, as in []()].
  const std::vector<Case> cases = {
      {"[0-9]+", 0, "([0-9]+)"},
      {"(a)(b)", 0, "((?:a)(?:b))"},
      {"(a)(b)", 2, "(?:a)(b)"},
      {"(a(b))c", 2, "(?:a(b))c"},
      {"(?i)(a)", 1, "(?i)(a)"},
      {"(?:x)(y)", 1, "(?:x)(y)"},
      {"(?P<n>a)(b)", 1, "(?P<n>a)(?:b)"},
      {"(?P<n>a)(b)", 2, "(?:a)(b)"},
      {"\\((a)\\)", 1, "\\((a)\\)"},
      {"[(](a)[)]", 1, "[(](a)[)]"},
      {"[]()](a)", 1, "[]()](a)"},
      {"[[:alpha:]](x)", 1, "[[:alpha:]](x)"},
      {"\\Q(x)\\E(y)", 1, "\\Q(x)\\E(y)"},
      {"(a)", 2, std::nullopt},      // no group 2
      {"(a)\\1", 1, std::nullopt},  // a back-reference would point elsewhere
      {"[a", 0, std::nullopt},       // an unterminated class
      {"(a)", -1, std::nullopt},
  };
  // Two optionals are equal if both are empty or both hold the same text, so this one comparison
  // covers refused and rewritten patterns alike.
  for (const auto &c : cases) EXPECT_EQ(pattern_with_one_group(c.pattern, c.group), c.expected) << c.pattern << " " << c.group;

  struct Run {
    const char *input, *pattern;
    int64_t group;
  };
  // Beyond plain groups, the inputs include group 0, escaped parentheses, a case-insensitive flag,
  // a named group that is dropped, and a text without a match, where both forms must agree on the
  // result for no match.
  const std::vector<Run> runs = {
      {"2024-01-15", "(\\d{4})-(\\d{2})-(\\d{2})", 2}, {"2024-01-15", "(\\d{4})-(\\d{2})-(\\d{2})", 0},
      {"a1b2c3", "([a-z])([0-9])", 2},                {"x(y)z", "\\((y)\\)", 1},
      {"AbAB", "(?i)(a)(b)", 2},                      {"k=v;k2=v2", "(?P<key>[a-z0-9]+)=([a-z0-9]+)", 2},
      {"no digits", "([0-9])([0-9])", 1},
  };
  db::Connection connection(db::ConnectionOptions{.locked_down = true});
  auto lit = [](const std::string &s) { return dm::sql_literal_string(s, LanguageEnum::DUCKDB); };
  for (const auto &r : runs) {
    auto one = pattern_with_one_group(r.pattern, r.group);
    ASSERT_TRUE(one) << r.pattern;
    // Group 1 of the rewritten pattern is compared with the requested group of the original, once
    // for the first match and once for all matches. For 'a1b2c3' and group 2 both sides give 1,
    // and then the list 1, 2, 3. IS NOT DISTINCT FROM yields true or false even when a side is
    // NULL, so as_bool below never meets a NULL.
    const std::string sql = "SELECT regexp_extract(" + lit(r.input) + ", " + lit(*one) + ", 1) IS NOT DISTINCT FROM " +
                            "regexp_extract(" + lit(r.input) + ", " + lit(r.pattern) + ", " + std::to_string(r.group) +
                            "), regexp_extract_all(" + lit(r.input) + ", " + lit(*one) + ", 1) IS NOT DISTINCT FROM " +
                            "regexp_extract_all(" + lit(r.input) + ", " + lit(r.pattern) + ", " +
                            std::to_string(r.group) + ")";
    const auto result = connection.query(sql);
    EXPECT_TRUE(result.rows.at(0).at(0).as_bool()) << sql;
    EXPECT_TRUE(result.rows.at(0).at(1).as_bool()) << sql;
  }
}

}  // namespace
}  // namespace tarnwick::translator::functions
