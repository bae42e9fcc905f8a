// Golden corpus of statement families: each corpus file holds Corvex texts
// with the action list (or the located error) each must give. Any
// difference fails. To accept new results on purpose, run ./regenerate.sh,
// which reruns this program with TW_REGENERATE_GOLDEN=1 and rewrites the
// expectations; review the diff before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "corpus_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(fs::path(TW_TEST_DATA_DIR) / "corpus")) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class GoldenCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(GoldenCorpus, ActionListsMatch) {
  const fs::path path = GetParam();
  std::ifstream in(path);
  ordered_json cases = ordered_json::parse(in);
  const bool regenerate = std::getenv("TW_REGENERATE_GOLDEN") != nullptr;
  for (auto &c : cases) {
    const std::string text = c.at("text").get<std::string>();
    const ordered_json actual = tw_test::result_json(text);
    if (regenerate) {
      c["result"] = actual;
    } else {
      ASSERT_TRUE(c.contains("result")) << path << ": no expectation for " << text;
      EXPECT_EQ(c["result"].dump(2), actual.dump(2)) << path.filename() << ": " << text;
    }
  }
  if (regenerate) std::ofstream(path) << cases.dump(2) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Families, GoldenCorpus, ::testing::ValuesIn(corpus_files()),
                         [](const auto &info) { return info.param.stem().string(); });

}  // namespace
