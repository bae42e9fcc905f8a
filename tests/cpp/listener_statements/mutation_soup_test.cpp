// Texts one to three token edits away from the golden corpus: each parse
// ends in an action list or a located user error (never another exception
// or a crash), and the two front ends agree on every one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "corpus_runner.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> words_of(std::string text) {
  for (const char *sep : {"(", ")", ","}) {
    for (size_t at = 0; (at = text.find(sep, at)) != std::string::npos; at += 3) text.replace(at, 1, std::string(" ") + sep + " ");
  }
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(MutationSoup, EveryTextEndsInActionsOrAUserErrorAlikeOnBothFrontEnds) {
  std::vector<std::vector<std::string>> texts;
  std::set<std::string> vocabulary;
  for (const auto &e : fs::directory_iterator(fs::path(TW_TEST_DATA_DIR) / "corpus")) {
    std::ifstream in(e.path());
    for (const auto &c : nlohmann::json::parse(in)) {
      texts.push_back(words_of(c.at("text").get<std::string>()));
      vocabulary.insert(texts.back().begin(), texts.back().end());
    }
  }
  const std::vector<std::string> words(vocabulary.begin(), vocabulary.end());
  uint64_t state = 20261217;
  auto next = [&](size_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>(state >> 33) % bound;
  };
  size_t parsed = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<std::string> t = texts[next(texts.size())];
    for (size_t edits = 1 + next(3); edits-- > 0;) {
      const size_t op = next(3);
      if (op == 0 && !t.empty()) {
        t[next(t.size())] = words[next(words.size())];
      } else if (op == 1) {
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(next(t.size() + 1)), words[next(words.size())]);
      } else if (!t.empty()) {
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(next(t.size())));
      }
    }
    std::string text;
    for (const auto &w : t) text += (text.empty() ? "" : " ") + w;
    nlohmann::ordered_json direct, records;
    ASSERT_NO_THROW(direct = tw_test::result_json(text, tw_test::FrontEnd::Direct)) << text;
    ASSERT_NO_THROW(records = tw_test::result_json(text, tw_test::FrontEnd::Records)) << text;
    ASSERT_EQ(direct.dump(), records.dump()) << text;
    parsed += direct.contains("actions");
  }
  EXPECT_GT(parsed, 20u);  // the edits leave a fair share of texts valid
}

}  // namespace
