// The two front ends (the parse tree walked in place, and the native node
// records a host receives) give identical action lists, and identical
// errors, over the whole golden corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "components/parser/antlr/lorvask/walker.h"
#include "components/parser/selvane/direct_parse.h"
#include "corpus_runner.h"
#include "shared/logging.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::vector<std::string> corpus_texts() {
  std::vector<std::string> texts;
  for (const auto &e : fs::directory_iterator(fs::path(TW_TEST_DATA_DIR) / "corpus")) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    for (const auto &c : ordered_json::parse(in)) texts.push_back(c.at("text").get<std::string>());
  }
  return texts;
}

// Touches every node of a tree, so each gets its node object.
void touch_all(const tarnwick::shared::Value &node) {
  std::vector<tarnwick::shared::Value> pending{node};
  while (!pending.empty()) {
    const tarnwick::shared::Value v = std::move(pending.back());
    pending.pop_back();
    if (const auto *n = tarnwick::parser::walk_node(v))
      for (const auto &c : n->children()) pending.push_back(c);
  }
}

TEST(FrontEnds, SameActionListsOverTheCorpus) {
  size_t compared = 0;
  for (const std::string &text : corpus_texts()) {
    EXPECT_EQ(tw_test::result_json(text, tw_test::FrontEnd::Direct).dump(2),
              tw_test::result_json(text, tw_test::FrontEnd::Records).dump(2))
        << text;
    ++compared;
  }
  EXPECT_GT(compared, 50u);
}

// A long text is walked a statement at a time as the parser finishes each:
// its actions and errors are those of the tree walked whole, a syntax error
// or a nesting too deep anywhere winning over a listener error before it.
TEST(FrontEnds, LongTextsWalkedAsTheyAreParsed) {
  std::string body;
  for (int i = 0; i < 4000; ++i)
    body += "SELECT F(A_" + std::to_string(i) + ", 2) - 1 AS X" + std::to_string(i) + (i % 3 ? " -- c\n;" : ";\n");
  const std::string refused = "SELECT 1 AS ID_ABCDEFGH;\n";
  // Past the bound of nesting: its last token only (found by the walk that
  // numbers the tree), and well into the operators (found by the parser).
  auto nested = [](int operators) {
    std::string out = "SELECT ";
    for (int i = 0; i < operators; ++i) out += "NOT ";
    return out + "TRUE AS N;";
  };
  struct Case {
    std::string text;
    std::string error_prefix;  // empty: the text gives actions
  };
  const Case cases[] = {
      {body, ""},
      {refused + body, "FEATURE-NAME-IS-RESERVED"},
      {body + refused, "FEATURE-NAME-IS-RESERVED"},
      {refused + body + "SELECT (;", "SYNTAX-ERROR/"},
      {body + "SELECT (;", "SYNTAX-ERROR/"},
      {refused + body + nested(986), "SYNTAX-ERROR/"},
      {refused + body + nested(2000), "SYNTAX-ERROR/"},
  };
  for (const Case &c : cases) {
    const ordered_json direct = tw_test::result_json(c.text, tw_test::FrontEnd::Direct);
    EXPECT_EQ(direct.dump(), tw_test::result_json(c.text, tw_test::FrontEnd::Records).dump()) << c.text.substr(0, 80);
    if (c.error_prefix.empty()) {
      EXPECT_TRUE(direct.contains("actions"));
    } else {
      ASSERT_TRUE(direct.contains("error")) << c.error_prefix;
      EXPECT_TRUE(direct.at("error").at("code").get<std::string>().starts_with(c.error_prefix))
          << direct.at("error").at("code");
    }
  }
}

// What the walk of a text's statements logs while the text is still being
// parsed is seen only once the whole text parses, as when the tree is
// walked whole after the parse.
TEST(FrontEnds, LongTextsLogWhatTheWalkLogsOnlyWhenTheyParse) {
  const std::string unknown =
      "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING "
      "(SELECT SUM(v) AS s) KEY K) SELECT K, T;\n";
  std::string body;
  for (int i = 0; i < 1000; ++i)
    body += "SELECT F(A_" + std::to_string(i) + ", 2) - 1 AS X" + std::to_string(i) + ";\n";
  auto walk_warnings = [](const std::string &text, tw_test::FrontEnd front_end) {
    const tarnwick::shared::log::CapturedLogs logs;
    tw_test::result_json(text, front_end);
    size_t n = 0;
    for (const auto &r : logs.records()) n += r.event.starts_with("DISPLAY-FEATURE-UNKNOWN") ? 1 : 0;
    return n;
  };
  const struct {
    std::string text;
    size_t warnings;
  } cases[] = {{unknown + body, 1}, {unknown + body + unknown, 2}, {unknown + body + "SELECT (;", 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(walk_warnings(c.text, tw_test::FrontEnd::Direct), c.warnings) << c.text.substr(c.text.size() - 40);
    EXPECT_EQ(walk_warnings(c.text, tw_test::FrontEnd::Records), c.warnings) << c.text.substr(c.text.size() - 40);
  }
}

// A list reads its items' keys once every item is parsed, when the items'
// node objects are gone and far more keys have been made since than a
// thread keeps: the keys the direct tree kept, shared down chains of nodes
// over the same tokens, are those the records give. The items take the
// shapes whose node chains differ (wrapped, signed, nested, computed).
TEST(FrontEnds, LongListsReadTheKeysOfTheirItems) {
  std::string items;
  for (int i = 0; i < 4500; ++i) {
    if (i > 0) items += ", ";
    switch (i % 6) {
      case 0: items += std::to_string(i); break;
      case 1: items += "(" + std::to_string(i) + ")"; break;
      case 2: items += "'s" + std::to_string(i) + "'"; break;
      case 3: items += "ARRAY[" + std::to_string(i) + ", (" + std::to_string(i) + ")]"; break;
      case 4: items += std::to_string(i) + " + 1"; break;
      default: items += "-" + std::to_string(i); break;
    }
  }
  const std::string text = "SELECT x := ARRAY[" + items + "]";
  const ordered_json direct = tw_test::result_json(text, tw_test::FrontEnd::Direct);
  EXPECT_EQ(direct.dump(), tw_test::result_json(text, tw_test::FrontEnd::Records).dump());
  // The list's entry names an existing feature for every item.
  size_t checked = 0;
  for (const auto &action : direct.at("actions")) {
    if (action.at("action_type") != "CREATE_FEATURES") continue;
    std::set<std::string> names;
    for (const auto &f : action.at("features")) names.insert(f.at("feature_name").get<std::string>());
    for (const auto &f : action.at("features")) {
      if (f.at("function") != "ARRAY_CONSTRUCTOR" || f.at("params").at(0).size() != 4500) continue;
      for (const auto &id : f.at("params").at(0)) EXPECT_TRUE(names.count(id.get<std::string>())) << id;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 1u);
}

// Threads parse with caches and node storage of their own; results do not
// depend on which thread parses, and trees made on a thread that has ended
// are released safely on another.
TEST(FrontEnds, ThreadsGiveTheResultsOfOneThread) {
  const std::vector<std::string> texts = corpus_texts();
  std::vector<std::string> expected;
  for (const std::string &t : texts) expected.push_back(tw_test::result_json(t).dump());

  std::vector<std::vector<std::string>> got(2, std::vector<std::string>(texts.size()));
  std::vector<std::vector<tarnwick::parser::selvane::DirectParse>> kept(2);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < 2; ++k) {
    threads.emplace_back([&, k] {
      for (size_t round = 0; round < 2; ++round) {
        for (size_t j = 0; j < texts.size(); ++j) {
          const size_t i = k == 0 ? j : texts.size() - 1 - j;  // opposite orders
          got[k][i] = tw_test::result_json(texts[i]).dump();
        }
      }
      for (size_t i = k; i < texts.size(); i += 7) {
        tarnwick::parser::selvane::DirectParse parsed = tarnwick::parser::selvane::parse_direct(texts[i]);
        if (parsed.tree) touch_all(parsed.tree->root());
        kept[k].push_back(std::move(parsed));
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (size_t k = 0; k < 2; ++k)
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[k][i], expected[i]) << texts[i];
  kept.clear();  // released here, after the threads that made them ended
  EXPECT_EQ(tw_test::result_json(texts.front()).dump(), expected.front());
}

}  // namespace
