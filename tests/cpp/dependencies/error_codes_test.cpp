// Every code of the dependency-analysis error-code table is raised somewhere
// in its sources (a code nobody raises is a stale entry or a lost raise).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path &p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DependencyErrorCodes, EachCodeIsRaisedSomewhere) {
  const fs::path dir = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "src" / "components" / "translator";
  const std::string table = read(dir / "dependencies_error_codes.h");
  std::string sources;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().extension() == ".cpp") sources += read(e.path());
  std::regex constant(R"(constexpr const char \*(k[A-Za-z]+) =)");
  int count = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), constant), end; it != end; ++it) {
    ++count;
    EXPECT_NE(sources.find("codes::" + (*it)[1].str()), std::string::npos) << (*it)[1].str();
  }
  EXPECT_EQ(count, 7);
}

}  // namespace
