// Long lists of plain literals: which lists the stand-in compacts, and that a
// text parses to the same actions, errors and strict-syntax records as the
// node-record front end (which reads every item) gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/parser/compact_lists.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/strict_syntax.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"

namespace tarnwick::parser {
namespace {

using shared::Value;

std::string numbers(int n, const std::string &sep = ",") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? sep : "") + std::to_string(i % 13);
  return out;
}

std::string strings(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ",'v" : "'v") + std::to_string(i) + "'";
  return out;
}

std::string mixed(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    out += (i ? "," : "") + (i % 3 == 0 ? k : i % 3 == 1 ? "'s" + k + "'" : k + ".5");
  }
  return out;
}

TEST(CompactListsTest, FindsOnlyListsOfPlainLiteralsLongEnough) {
  struct Case {
    std::string text;
    size_t runs;
  };
  const std::vector<Case> cases = {
      {"SELECT X := ARRAY[" + numbers(64) + "]", 1},
      {"SELECT X := ARRAY[" + numbers(63) + "]", 0},
      {"SELECT X := LIST (" + numbers(100, " ,\n ") + ",)", 1},
      {"SELECT X := ARRAY[" + mixed(100) + "]", 1},
      {"SELECT X := ARRAY[ARRAY[" + numbers(70) + "], ARRAY[" + strings(70) + "]]", 2},
      {"SELECT X := MY_ARRAY[" + numbers(100) + "]", 0},
      {"SELECT X := 'ARRAY[" + numbers(100) + "]'", 0},
      {"SELECT X := 1 -- ARRAY[" + numbers(100) + "]\n", 0},
      {"SELECT X := ARRAY[Y," + numbers(100) + "]", 0},
      {"SELECT X := ARRAY[" + numbers(100) + ",-1]", 0},
      {"SELECT X := ARRAY[" + numbers(100) + ",1E5]", 0},
      {"SELECT X := ARRAY[" + strings(100) + ",'IT''S']", 0},
      {"SELECT X := ARRAY[" + strings(100) + ",'\xc3\xa9']", 0},
      {"SELECT X := ARRAY[" + numbers(100), 0},
  };
  for (const Case &c : cases) {
    const std::optional<CompactLists> lists = find_compact_lists(c.text);
    ASSERT_EQ(lists ? lists->runs.size() : 0u, c.runs) << c.text.substr(0, 60);
    if (!lists) continue;
    // Only blanks replace what the stand-in leaves out: sizes and line
    // breaks stay, so every later token keeps its position.
    ASSERT_EQ(lists->stand_in.size(), c.text.size());
    for (size_t i = 0; i < c.text.size(); ++i) {
      if (lists->stand_in[i] == c.text[i]) continue;
      ASSERT_EQ(lists->stand_in[i], ' ') << i;
      ASSERT_NE(c.text[i], '\n') << i;
    }
    for (const CompactRun &run : lists->runs) EXPECT_GE(run.rest.size() + 1, 64u);
  }
}

// What a parse gives, written out: the actions or the error, and the
// strict-syntax records either way.
std::string outcome(const std::string &text, selvane::FrontEnd front_end) {
  shared::reset_context_vars();
  init_strict_syntax_collector();
  const selvane::ParseActionsResult r = selvane::parse_actions(text, ParserOpts{}, front_end);
  std::string out;
  if (r.ok()) {
    out = shared::to_json(r.value().to_dict_list());
  } else {
    const shared::UserException &e = r.error();
    out = e.code() + "\n" + e.message() + "\n" + shared::to_json(e.location()) + "\n" + shared::to_json(e.extensions());
  }
  out += "\n" + shared::to_json(get_strict_syntax_collector()->to_dict_list());
  shared::reset_context_vars();
  return out;
}

TEST(CompactListsTest, ParsesAsTheTextAsWritten) {
  const std::string ints = numbers(80), strs = strings(80);
  const std::vector<std::string> texts = {
      "SELECT X := ARRAY[" + ints + "]",
      "SELECT ARRAY[" + strs + "] AS X, Y := 'b'",
      "SELECT ARRAY(" + mixed(80) + ")",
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
  };
  for (const std::string &text : texts)
    EXPECT_EQ(outcome(text, selvane::FrontEnd::Direct), outcome(text, selvane::FrontEnd::Records))
        << text.substr(0, 80);
}

}  // namespace
}  // namespace tarnwick::parser
