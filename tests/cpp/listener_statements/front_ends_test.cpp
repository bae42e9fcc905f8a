// The two front ends (the parse tree walked in place, and the native node
// records a host receives) give identical action lists, and identical
// errors, over the whole golden corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "components/parser/antlr/lorvask/statements/record_statement_tree.h"
#include "corpus_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

ordered_json records_result(const std::string &text) {
  try {
    auto actions = tarnwick::parser::lorvask::parse_statement_actions_from_records(text);
    return ordered_json{{"actions", ordered_json::parse(tarnwick::shared::to_json(
                                        actions.to_dict_list(), tarnwick::shared::JsonStyle::Compact))}};
  } catch (const tarnwick::shared::UserException &e) {
    return ordered_json{{"error",
                         {{"code", e.code()},
                          {"message", e.message()},
                          {"location", ordered_json::parse(tarnwick::shared::to_json(
                                           e.location(), tarnwick::shared::JsonStyle::Compact))}}}};
  }
}

TEST(FrontEnds, SameActionListsOverTheCorpus) {
  size_t compared = 0;
  for (const auto &e : fs::directory_iterator(fs::path(TW_TEST_DATA_DIR) / "corpus")) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    for (const auto &c : ordered_json::parse(in)) {
      const std::string text = c.at("text").get<std::string>();
      EXPECT_EQ(tw_test::result_json(text).dump(2), records_result(text).dump(2)) << text;
      ++compared;
    }
  }
  EXPECT_GT(compared, 50u);
}

}  // namespace
