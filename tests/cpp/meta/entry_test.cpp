// The «*(...)» expansion and the pre-processor's entry with fake
// collaborators: the three stages in order, the "query_meta_transformation"
// record, and the FORMAT test of the request entry.
#include <gtest/gtest.h>

#include "components/meta/asterisk.h"
#include "components/meta/constants_query.h"
#include "components/meta/meta.h"
#include "components/orchestrator/request_entry.h"
#include "meta_support.h"

namespace tarnwick::meta::testing {
namespace {

// Checks the expansion of *(...) alone, then the whole pre-processor with its collaborators
// replaced by fakes, and last the test for a leading FORMAT. The fakes log their calls in one
// list, so the tests can compare which stage asked for what, and in which order. What the
// constants evaluate to is set by each test in evaluation_row before it runs a text. The results
// are read both from the returned pair and from the output record.
TEST(AsteriskPattern, PatternsOutsideQuotedTextAreExpanded) {
  std::vector<std::string> seen;
  // Records what stood between the brackets and marks the place of the replacement, so both can be
  // compared.
  auto transform = [&](const std::string &shown) {
    seen.push_back(shown);
    return "<" + shown + ">";
  };
  struct Case {
    std::string in, out;
    std::vector<std::string> shown;
  };
  // The star must touch the bracket, and of two stars the second one opens the pattern. Single
  // quotes and backticks hide a pattern, double quotes and comments do not. An apostrophe opens
  // quoted text even in a comment, which is why the *(y) after it's stays. A bracket inside a
  // quoted literal does not close the pattern, and one that is never closed is left as it is.
  const std::vector<Case> cases = {
      {"SELECT COUNT(*), a * (b) FROM t", "SELECT COUNT(*), a * (b) FROM t", {}},
      {"a *(b) c **(d)", "a <b> c *<d>", {"b", "d"}},
      {"'*(x)' `*(y)` 'it''s *(z)' \"*(w)\"", "'*(x)' `*(y)` 'it''s *(z)' \"<w>\"", {"w"}},
      {"-- *(x) it's\n*(y)", "-- <x> it's\n*(y)", {"x"}},
      {"*(FEATURES WHERE x IN (1, 2)) ü", "<FEATURES WHERE x IN (1, 2)> ü", {"FEATURES WHERE x IN (1, 2)"}},
      {"*(FEATURES WHERE n = ')') x", "<FEATURES WHERE n = ')'> x", {"FEATURES WHERE n = ')'"}},
      {"*( FEATURES ) *( open", "< FEATURES > *( open", {" FEATURES "}},
      {"'unterminated *(x)", "'unterminated *(x)", {}},
  };
  for (const Case &c : cases) {
    seen.clear();
    EXPECT_EQ(S(replace_asterisk_pattern(T(c.in), transform)), c.out) << c.in;
    EXPECT_EQ(seen, c.shown) << c.in;
  }
}

// Replaces the nested translation, the DuckDB call, the feature name lookup and the keyset lookup,
// so that a test depends on neither an engine nor a registry.
class Entry : public MetaFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first; the fakes are then bound on top of it.
    MetaFixture::SetUp();
    table().safe_query_tw_helper.bind([this](const orchestrator::RequestArgs &args) {
      calls.push_back("nested " + args.query);
      // The SQL: prefix shows up again in the DuckDB log entry, which proves that the translated
      // text was run and not the constants query itself.
      return Value::map({{"query_sql", "SQL:" + args.query}});
    });
    table().get_details_from_response.bind(
        [](const Value &response, const std::optional<std::string> &) { return response; });
    table().query_duckdb.bind([this](const std::string &sql) {
      calls.push_back("duckdb " + sql);
      // Read when the call is made, so a test may set the row after SetUp has bound this fake.
      return Value::list({evaluation_row});
    });
    table().feature_names_from_query.bind([this](const std::string &query) {
      calls.push_back("names " + query);
      return std::vector<std::string>{"F1", "F2"};
    });
    table().definition_rows_by_function.bind([this](const std::string &) {
      calls.push_back("keysets");
      // One keyset K on entity E, whose $1 stands inside quotes.
      return Value::list({Value::map(
          {{"name", "K"},
           {"params", Value::map({{"name", Value::map({{"kind", "LITERAL"}, {"value", "K"}})},
                                  {"entity", Value::map({{"kind", "LITERAL"}, {"value", "E"}})},
                                  {"query", Value::map({{"kind", "LITERAL"}, {"value", "SELECT id WHERE n = '$1'"}})}})},
           {"unnamed_dependencies", Value()}})});
    });
  }
  std::vector<std::string> calls;
  // Stays null in tests that never evaluate a constant.
  Value evaluation_row;
};

TEST_F(Entry, ThreeStagesInOrderAndTheirRecord) {
  // The keyset argument comes back from the evaluation under its hashed name, so the fake row
  // needs the same name as its key.
  const std::string arg = bind_keyset_arg_name(T("'O''Brien'"));
  evaluation_row = Value::map({{"C", "x"}, {arg, "O'Brien"}, {"C_TYPE", "VARCHAR"}});
  const std::string query = "const c := 'x'\nSELECT @echo(c), *(features) FROM @bind_keyset(k, e, 'O''Brien')";
  auto [text, consts] = replace_metaprogramming_instructions(query, shared::LanguageEnum::DUCKDB);
  // c becomes x, *(features) becomes the two fake names joined by a comma, and O'Brien has its
  // apostrophe doubled again on its way into the keyset's query.
  EXPECT_EQ(text, "SELECT x, F1, F2 FROM BIND_SQL(SELECT id WHERE n = 'O''Brien')");
  // C_TYPE was evaluated but is not handed back.
  EXPECT_EQ(consts, Value::map({{"C", "x"}, {arg, "O'Brien"}}));
  // Names are upper-cased by the cleaning while the quoted 'x' stays as written. The keyset
  // argument comes before the type that the token adds.
  const std::string constants = "WITH C := 'x', " + arg + " := 'O''Brien', C_TYPE := TYPEOF(C) SELECT C, " + arg + ", C_TYPE";
  // All constants share one translation and one DuckDB call. The text inside *(...) is looked up
  // as a SHOW request, and the keysets are read last.
  EXPECT_EQ(calls, (std::vector<std::string>{"nested " + constants, "duckdb SQL:" + constants, "names SHOW FEATURES",
                                             "keysets"}));

  const Value record = output_entry("query_meta_transformation");
  EXPECT_EQ(keys(record), (std::vector<std::string>{"original_query", "cleaned_query", "query_after_const",
                                                    "query_after_asterisk", "query_after_bind_keyset",
                                                    "const_values"}));
  const ValueMap &r = record.as_map();
  EXPECT_EQ(r.at("original_query"), Value(query));
  // The first stage has already evaluated the keyset argument, yet leaves the token as written;
  // its value is used in the third stage.
  EXPECT_EQ(r.at("query_after_const"), Value("SELECT x, *(FEATURES) FROM @BIND_KEYSET(K, E, 'O''Brien')"));
  EXPECT_EQ(r.at("query_after_asterisk"), Value("SELECT x, F1, F2 FROM @BIND_KEYSET(K, E, 'O''Brien')"));
  EXPECT_EQ(r.at("query_after_bind_keyset"), Value(text));
  EXPECT_EQ(r.at("const_values"), consts);
}

// Words outside quotes are upper-cased, the comment included, and blank lines outside quotes
// collapse, while the line breaks inside 'x' survive. With nothing to evaluate or look up, no fake
// is called.
TEST_F(Entry, TextWithoutMetaprogrammingIsOnlyCleaned) {
  auto [text, consts] =
      replace_metaprogramming_instructions("  select a,\n\n\n  'x\n\n' from t -- c\n", shared::LanguageEnum::DUCKDB);
  EXPECT_EQ(text, "SELECT A,\n  'x\n\n' FROM T -- C");
  EXPECT_EQ(consts, Value::map());
  EXPECT_TRUE(calls.empty());
  const ValueMap &r = output_entry("query_meta_transformation").as_map();
  EXPECT_EQ(r.at("query_after_asterisk"), r.at("query_after_const"));
  EXPECT_EQ(r.at("query_after_bind_keyset"), r.at("query_after_const"));
  EXPECT_EQ(output_entry("metaprogramming_debug"), Value::map({{"no_query", "No constants or tokens to process"}}));
}

// The control character \x1c counts as white space at the end of a text, and a line holding just a
// blank counts as a blank line.
TEST_F(Entry, PlainTextsAreRecordedAsCleaned) {
  // With no marker at all, and with the changes every text goes through
  // (a blank line, white space at an end), or a word that merely starts
  // like CONST.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select a, 'x' from t", "SELECT A, 'x' FROM T"},
      {"select a\x1c", "SELECT A"},
      {"select a\n \nfrom t", "SELECT A\nFROM T"},
      {"select constant_x from t", "SELECT CONSTANT_X FROM T"},
  };
  for (const auto &[query, cleaned] : cases) {
    // Names the base class so that the fakes of this fixture are not bound again for each case.
    MetaFixture::SetUp();  // a fresh output record
    auto [text, consts] = replace_metaprogramming_instructions(query, shared::LanguageEnum::DUCKDB);
    EXPECT_EQ(text, cleaned) << query;
    EXPECT_EQ(consts, Value::map());
    const Value record = output_entry("query_meta_transformation");
    EXPECT_EQ(keys(record), (std::vector<std::string>{"original_query", "cleaned_query", "query_after_const",
                                                      "query_after_asterisk", "query_after_bind_keyset",
                                                      "const_values"}));
    const ValueMap &r = record.as_map();
    EXPECT_EQ(r.at("original_query"), Value(query));
    for (const char *stage : {"query_after_const", "query_after_asterisk", "query_after_bind_keyset"})
      EXPECT_EQ(r.at(stage), Value(cleaned)) << query << " " << stage;
    EXPECT_EQ(r.at("const_values"), Value::map());
    EXPECT_EQ(output_entry("metaprogramming_debug"), Value::map({{"no_query", "No constants or tokens to process"}}));
  }
  // The log is not cleared between the cases, so this one check covers them all.
  EXPECT_TRUE(calls.empty());
}

TEST_F(Entry, AFailedStageLeavesNoRecord) {
  // The row has X but the text asks for Y, so the first stage fails. Neither record may then
  // exist, not even with the stages filled in so far.
  evaluation_row = Value::map({{"X", 1}});
  auto [code, message] = coded_error<shared::UserException>(
      [&] { replace_metaprogramming_instructions("SELECT @echo(y)", shared::LanguageEnum::DUCKDB); });
  EXPECT_EQ(code, "META-UNDEFINED-CONSTANT");
  EXPECT_TRUE(output_entry("query_meta_transformation").is_null());
  EXPECT_TRUE(output_entry("metaprogramming_debug").is_null());
}

// Leading white space is skipped, the ideographic space U+3000 included, and case does not matter.
// FORMAT must end as a word: a bracket ends it, while T or é continues it.
TEST(FormatKeyword, PythonClassesOnCodePoints) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"  format SELECT a", true}, {"FORMAT", true},           {"FORMATTED SELECT", false},
      {"\u3000FORMAT x", true},    {"FORMAT\u00e9 x", false},  {"x FORMAT", false},
      {"FORMAT(x)", true},
  };
  for (const auto &[q, expected] : cases) EXPECT_EQ(orchestrator::starts_with_format(q), expected) << q;
}

}  // namespace
}  // namespace tarnwick::meta::testing
