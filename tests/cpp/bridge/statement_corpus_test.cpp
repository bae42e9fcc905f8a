// The request parse entry over the statement corpus of the listener tests:
// each front end gives the corpus's action list (or its refusal), so both
// give the same. Syntax errors are worded by the parse entry itself, so
// only their code family is compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "components/parser/selvane/parse_entry.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"

namespace tarnwick::parser::selvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

ordered_json as_json(const ParseActionsResult &r) {
  if (r.ok())
    return {{"actions", ordered_json::parse(shared::to_json(r.value().to_dict_list(), shared::JsonStyle::Compact))}};
  const auto &e = r.error();
  return {{"error",
           {{"code", e.code()},
            {"message", e.message()},
            {"location", ordered_json::parse(shared::to_json(e.location(), shared::JsonStyle::Compact))}}}};
}

bool is_syntax_code(const std::string &code) { return code.rfind("SYNTAX-ERROR", 0) == 0; }

TEST(StatementCorpus, BothFrontEndsGiveTheCorpusResults) {
  const fs::path dir = fs::path(TW_TEST_DATA_DIR) / ".." / "listener_statements" / "corpus";
  size_t cases = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    for (const auto &c : ordered_json::parse(in)) {
      const std::string text = c.at("text").get<std::string>();
      const ordered_json &expected = c.at("result");
      for (FrontEnd fe : {FrontEnd::Direct, FrontEnd::Records}) {
        ordered_json got = as_json(parse_actions(text, ParserOpts{}, fe));
        const char *which = fe == FrontEnd::Direct ? "direct" : "records";
        if (expected.contains("error") && is_syntax_code(expected["error"]["code"].get<std::string>())) {
          ASSERT_TRUE(got.contains("error")) << which << ": " << text;
          EXPECT_TRUE(is_syntax_code(got["error"]["code"].get<std::string>())) << which << ": " << text;
        } else {
          EXPECT_EQ(expected.dump(2), got.dump(2)) << entry.path().filename() << " " << which << ": " << text;
        }
      }
      ++cases;
    }
  }
  EXPECT_GT(cases, 50u);
  shared::reset_context_vars();
}

}  // namespace
}  // namespace tarnwick::parser::selvane
