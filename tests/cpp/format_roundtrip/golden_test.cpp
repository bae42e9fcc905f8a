// Golden FORMAT texts: one representative statement per printed shape, each
// with its width and the expected layout, one line per list entry. Each
// expected text was read against the layout rules by hand; rewrite them only
// on purpose (TW_UPDATE_GOLDEN=1), and read the difference.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "format_support.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tarnwick::format::roundtrip {
namespace {

std::filesystem::path golden_path() { return std::filesystem::path(TW_TEST_DATA_DIR) / "golden" / "format.json"; }

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

TEST(FormatGolden, EveryShapeFormatsAsWritten) {
  load_engine_once();
  std::ifstream in(golden_path());
  ASSERT_TRUE(in) << golden_path();
  nlohmann::ordered_json rows = nlohmann::ordered_json::parse(in);
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  for (auto &row : rows) {
    shared::reset_context_vars();
    const std::string name = row.at("name");
    const std::string text = row.at("text");
    FormatFlags flags;
    flags.width = row.value("width", 80);
    flags.fix = row.value("fix", false);
    std::vector<std::string> got;
    try {
      std::optional<std::string> out = format_query(text, flags);
      got = out ? lines_of(*out) : std::vector<std::string>{"<left alone>"};
    } catch (const shared::CodedException &e) {
      got = {"<error " + e.code() + ">"};
    }
    if (update) {
      row["formatted"] = got;
      continue;
    }
    EXPECT_EQ(got, row.at("formatted").get<std::vector<std::string>>()) << name;
  }
  shared::reset_context_vars();
  if (update) std::ofstream(golden_path()) << rows.dump(2) << "\n";
}

}  // namespace
}  // namespace tarnwick::format::roundtrip
