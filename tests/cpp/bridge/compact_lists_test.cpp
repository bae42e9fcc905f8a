// Long lists of plain literals: which lists the stand-in compacts, and that a
// text parses to the same actions, errors and strict-syntax records as the
// node-record front end (which reads every item) gives it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/parser/compact_lists.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/strict_syntax.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"

#include "../common/literal_list_texts.h"

namespace tarnwick::parser {
namespace {

using shared::Value;

std::string numbers(int n, const std::string &sep = ",") {
  std::string out;
  // Values cycle from 0 to 12, so numbers(15) ends in 12,0,1. The separator goes before each item
  // but the first, which leaves no trailing one.
  for (int i = 0; i < n; ++i) out += (i ? sep : "") + std::to_string(i % 13);
  return out;
}

using tarnwick::testing::mixed_literals;
using tarnwick::testing::quoted_strings;

// The threshold is 64 items: a list of 64 numbers gives a run and one of 63 gives none.
TEST(CompactListsTest, FindsOnlyListsOfPlainLiteralsLongEnough) {
  struct Case {
    std::string text;
    size_t runs;
  };
  // One item that is not plain rules out the whole list: a name, a sign, an exponent, a doubled
  // quote or a non-ASCII byte. The keyword must be a whole word, so MY_ARRAY and LOOKIN do not
  // count, and the bracket must fit it. A trailing comma is accepted in LIST( but not after IN (
  // or LEAST(. In the nested case the two inner lists count and the outer one does not.
  const std::vector<Case> cases = {
      {"SELECT X := ARRAY[" + numbers(64) + "]", 1},
      {"SELECT X := ARRAY[" + numbers(63) + "]", 0},
      {"SELECT X := LIST (" + numbers(100, " ,\n ") + ",)", 1},
      {"SELECT X := ARRAY[" + mixed_literals(100) + "]", 1},
      {"SELECT X := ARRAY[ARRAY[" + numbers(70) + "], ARRAY[" + quoted_strings(70) + "]]", 2},
      {"SELECT X := MY_ARRAY[" + numbers(100) + "]", 0},
      {"SELECT X := 'ARRAY[" + numbers(100) + "]'", 0},
      {"SELECT X := 1 -- ARRAY[" + numbers(100) + "]\n", 0},
      {"SELECT X := ARRAY[Y," + numbers(100) + "]", 0},
      {"SELECT X := ARRAY[" + numbers(100) + ",-1]", 0},
      {"SELECT X := ARRAY[" + numbers(100) + ",1E5]", 0},
      {"SELECT X := ARRAY[" + quoted_strings(100) + ",'IT''S']", 0},
      {"SELECT X := ARRAY[" + quoted_strings(100) + ",'\xc3\xa9']", 0},
      {"SELECT X := ARRAY[" + numbers(100), 0},
      // The value lists of IN predicates, and keywords in any case.
      {"SELECT X := 3 IN (" + numbers(64) + ")", 1},
      {"SELECT X := 3 not in (" + quoted_strings(80) + "), Y := array[" + numbers(70) + "]", 2},
      {"SELECT X := 3 IN [" + numbers(100) + "]", 0},
      {"SELECT X := 3 IN (" + numbers(100) + ", Y)", 0},
      {"SELECT X := 3 IN (" + numbers(100) + ",)", 0},
      {"SELECT X := 3 IN (SELECT " + numbers(100) + ")", 0},
      {"SELECT X := LOOKIN(" + numbers(100) + ")", 0},
      {"SELECT X := GREATEST(" + numbers(100) + "), Y := concat_ws(" + quoted_strings(70) + ")", 2},
      {"SELECT X := COALESCE[" + numbers(100) + "]", 0},
      {"SELECT X := LEAST(" + numbers(100) + ",)", 0},
  };
  for (const Case &c : cases) {
    const std::optional<CompactLists> lists = find_compact_lists(c.text);
    // No result at all counts as zero runs, so the table need not tell the two apart.
    ASSERT_EQ(lists ? lists->runs.size() : 0u, c.runs) << c.text.substr(0, 60);
    if (!lists) continue;
    // Only blanks replace what the stand-in leaves out: sizes and line
    // breaks stay, so every later token keeps its position.
    ASSERT_EQ(lists->stand_in.size(), c.text.size());
    // Indexing both texts with one i relies on the size check just above.
    for (size_t i = 0; i < c.text.size(); ++i) {
      if (lists->stand_in[i] == c.text[i]) continue;
      ASSERT_EQ(lists->stand_in[i], ' ') << i;
      ASSERT_NE(c.text[i], '\n') << i;
    }
    // rest holds the list without one item, hence the + 1: a list of exactly 64 passes with 63
    // entries in rest.
    for (const CompactRun &run : lists->runs) EXPECT_GE(run.rest.size() + 1, 64u);
  }
}

// What a parse gives, written out: the actions or the error, and the
// strict-syntax records either way.
std::string outcome(const std::string &text, selvane::FrontEnd front_end) {
  // Every outcome starts from reset context variables and a new collector, so the first of two
  // compared parses cannot leave records that show up in the second.
  shared::reset_context_vars();
  init_strict_syntax_collector();
  const selvane::ParseActionsResult r = selvane::parse_actions(text, ParserOpts{}, front_end);
  std::string out;
  if (r.ok()) {
    out = shared::to_json(r.value().to_dict_list());
  } else {
    const shared::UserException &e = r.error();
    // Code, message, location and extensions all go into the text, so a difference in any of them
    // fails the comparison.
    out = e.code() + "\n" + e.message() + "\n" + shared::to_json(e.location()) + "\n" + shared::to_json(e.extensions());
  }
  // The collector is read before the reset below, and after a failed parse as well as a successful
  // one.
  out += "\n" + shared::to_json(get_strict_syntax_collector()->to_dict_list());
  shared::reset_context_vars();
  return out;
}

TEST(CompactListsTest, ParsesAsTheTextAsWritten) {
  // 80 items lie above the threshold, while lists such as ARRAY[1,2] in the same texts stay below
  // it, so both kinds meet in one parse.
  const std::string ints = numbers(80), strs = quoted_strings(80);
  const std::vector<std::string> texts = {
      "SELECT X := ARRAY[" + ints + "]",
      "SELECT ARRAY[" + strs + "] AS X, Y := 'b'",
      "SELECT ARRAY(" + mixed_literals(80) + ")",
      "SELECT X := LIST(" + ints + ",)",
      "SELECT X := ARRAY[\r\n" + numbers(80, ",\r\n\t") + "\n], Y := ARRAY[1,2]",
      "SELECT \"\xc3\xa9\" := '\xc3\xbc', X := ARRAY[ARRAY[" + ints + "], ARRAY[" + strs + "]], Y := '\xc3\xb1'",
      "SELECT X := ARRAY_LENGTH(ARRAY[" + ints + "]) + 1; SELECT Y := ARRAY[" + strs + "][2]",
      "CREATE FEATURES AS SELECT X := CASE WHEN TRUE THEN ARRAY[" + ints + "] END",
      "SELECT X := ROW(ARRAY[" + ints + "] AS A)",
      "SELECT Y FOR X := INPUT(ARRAY(BIGINT)), Y := X.TRANSFORM(SELECT ARRAY[" + ints +
          "] AS Z), X := BIND_VALUE(ARRAY[1])",
      // Errors after, inside and around a long list.
      "SELECT X := ARRAY[" + ints + "] +",
      "SELECT X := ARRAY[" + ints + "] Y Z",
      "SELECT X := ARRAY[" + ints + ",,3]",
      "SELECT X := ARRAY[" + ints + "]; SELECT FROM",
      "SELECT X := ARRAY[" + ints + "], X := ARRAY[" + ints + "]",
      "SELECT X := ROW[ARRAY[" + ints + "] AS A]",
      // IN lists: both forms, in expressions and filters, and their errors.
      "SELECT X := 3 IN (" + ints + "), Y := 'a' NOT IN (" + strs + ")",
      "SELECT X := 3 in (" + mixed_literals(80) + ",)",
      "SELECT X FOR X := INPUT(BIGINT) WHERE X IN (" + ints + ")",
      "SELECT X := POSITION(3 IN (" + ints + "))",
      "SELECT X := 3 IN (" + ints + ") +",
      "SELECT X := 3 IN (" + ints + ",,3)",
      // Calls over an open list of operands.
      "SELECT A := GREATEST(" + ints + "), B := least(" + ints + "), C := COALESCE(" + ints + ")",
      "SELECT A := CONCAT(" + strs + "), B := CONCAT_WS(" + strs + "), C := ALL(" + ints + ")",
      "SELECT A := ANY(" + ints + ") AND NONE(" + ints + ")",
      "SELECT A := LEAST(" + ints + ",)",
      "SELECT A := GREATEST(" + ints + ", ARRAY[" + ints + "])",
  };
  // No expected output is written down: the test proves that the two front ends agree, not what
  // either should return.
  for (const std::string &text : texts)
    EXPECT_EQ(outcome(text, selvane::FrontEnd::Direct), outcome(text, selvane::FrontEnd::Records))
        << text.substr(0, 80);
}

// The items' records in the feature list are deferred maps: whatever reads
// one first, it reads as the record the node-record front end makes.
TEST(CompactListsTest, DeferredItemRecordsReadAsTheFullParsesRecords) {
  const std::string ints = numbers(70), strs = quoted_strings(70);
  const std::vector<std::string> texts = {
      "SELECT X := ARRAY[" + mixed_literals(90) + "]",
      "CREATE FEATURES AS SELECT X := CASE WHEN TRUE THEN ARRAY[" + ints + "] END",
      "SELECT A FOR A := ARRAY[" + ints + "]; SELECT Y := ARRAY[" + strs + "]",
      "SELECT X := 'b' IN (" + strs + ")",
      "SELECT X := GREATEST(" + ints + ")",
      "SELECT X := CONCAT(" + strs + ")",
  };
  using Read = std::function<std::string(const shared::ValueMap &)>;
  // Each entry is a different way to touch a deferred map for the first time: look up one key,
  // take the size and last key, write out the whole, or copy it and change the copy.
  const std::vector<Read> first_reads = {
      [](const shared::ValueMap &m) { return m.at("feature_name").as_string(); },
      [](const shared::ValueMap &m) { return std::to_string(m.size()) + m.entries().back().first; },
      [](const shared::ValueMap &m) { return shared::to_json(Value(m)); },
      [](const shared::ValueMap &m) {
        // Only the copy is changed. The JSON comparison that follows each read would show it if
        // the change reached the original.
        shared::ValueMap copy(m);
        copy.set("value", Value("changed"));
        return shared::to_json(Value(copy));
      },
  };
  for (const std::string &text : texts) {
    shared::reset_context_vars();
    const selvane::ParseActionsResult direct = selvane::parse_actions(text, ParserOpts{}, selvane::FrontEnd::Direct);
    const selvane::ParseActionsResult records =
        selvane::parse_actions(text, ParserOpts{}, selvane::FrontEnd::Records);
    // Both must succeed before value() is called below; the texts in this test are all valid.
    ASSERT_TRUE(direct.ok() && records.ok()) << text.substr(0, 60);
    const Value d = direct.value().to_dict_list(), r = records.value().to_dict_list();
    ASSERT_EQ(d.as_list().size(), r.as_list().size());
    size_t deferred = 0;
    for (size_t a = 0; a < d.as_list().size(); ++a) {
      ASSERT_TRUE(d.as_list()[a].is_map() && r.as_list()[a].is_map());
      const Value *df = d.as_list()[a].as_map().find("features");
      const Value *rf = r.as_list()[a].as_map().find("features");
      // Actions without a feature list have no items to compare and are passed over.
      if (!df || !df->is_list()) continue;
      ASSERT_TRUE(rf && rf->is_list());
      ASSERT_EQ(df->as_list().size(), rf->as_list().size());
      for (size_t i = 0; i < df->as_list().size(); ++i) {
        ASSERT_EQ(df->as_list()[i].is_map(), rf->as_list()[i].is_map()) << i;
        if (!df->as_list()[i].is_map()) continue;
        const shared::ValueMap &dm = df->as_list()[i].as_map(), &rm = rf->as_list()[i].as_map();
        // Maps that are not deferred are skipped, so the count after the loops is needed to show
        // that deferral took place at all.
        if (!dm.deferred_source()) continue;
        ++deferred;
        // The counter is raised before it is used, so the first deferred map gets first_reads[1]
        // and the fourth gets first_reads[0]. Neighbouring items thus start with different reads.
        const Read &read = first_reads[deferred % first_reads.size()];
        // This read has to come before the full JSON below, which would otherwise be the first to
        // touch the map.
        ASSERT_EQ(read(dm), read(rm)) << i;
        ASSERT_EQ(shared::to_json(Value(dm)), shared::to_json(Value(rm))) << i;
        ASSERT_TRUE(df->as_list()[i] == rf->as_list()[i]) << i;
      }
    }
    // A list of 70 items has to give at least 69 deferred maps, one fewer than its items; the 90
    // literals of the first text pass easily.
    EXPECT_GE(deferred, 69u) << text.substr(0, 60);
  }
  shared::reset_context_vars();
}

}  // namespace
}  // namespace tarnwick::parser
