// Every code of the type inference table is raised somewhere in the
// component's sources (a code nobody raises is a stale entry or a lost
// raise), and the table holds each code once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "components/translator/inference/error_codes.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path &p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(InferenceErrorCodes, EachCodeIsRaisedSomewhereAndListedOnce) {
  const fs::path dir =
      fs::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "src" / "components" / "translator" / "inference";
  const std::string table = read(dir / "error_codes.h");
  std::string sources;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().extension() == ".cpp") sources += read(e.path());
  std::regex constant(R"(constexpr const char \*(k[A-Za-z]+) =)");
  size_t count = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), constant), end; it != end; ++it) {
    ++count;
    EXPECT_NE(sources.find("codes::" + (*it)[1].str()), std::string::npos) << (*it)[1].str();
  }
  namespace codes = tarnwick::translator::inference::codes;
  std::set<std::string> listed(std::begin(codes::kAllInferenceCodes), std::end(codes::kAllInferenceCodes));
  EXPECT_EQ(listed.size(), std::size(codes::kAllInferenceCodes));
  EXPECT_EQ(count, listed.size());
}

}  // namespace
