// The two front ends (the parse tree walked in place, and the native node
// records a host receives) give identical action lists, and identical
// errors, over the whole golden corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "corpus_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

TEST(FrontEnds, SameActionListsOverTheCorpus) {
  size_t compared = 0;
  for (const auto &e : fs::directory_iterator(fs::path(TW_TEST_DATA_DIR) / "corpus")) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    for (const auto &c : ordered_json::parse(in)) {
      const std::string text = c.at("text").get<std::string>();
      EXPECT_EQ(tw_test::result_json(text, tw_test::FrontEnd::Direct).dump(2),
                tw_test::result_json(text, tw_test::FrontEnd::Records).dump(2))
          << text;
      ++compared;
    }
  }
  EXPECT_GT(compared, 50u);
}

}  // namespace
