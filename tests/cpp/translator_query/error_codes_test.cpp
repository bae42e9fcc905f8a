// Every code of the query module's error-code list is raised somewhere in
// its sources (a code nobody raises is a stale entry or a lost raise).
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

TEST(QueryErrorCodes, EachCodeIsRaisedSomewhere) {
  const fs::path dir = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "src" / "components" / "translator";
  // The query module's section of the translator's list: from its heading
  // to the heading of the section that follows it.
  const std::string list = read(dir / "error_codes.h");
  const size_t begin = list.find("// SQL writer query module");
  ASSERT_NE(begin, std::string::npos);
  size_t end = list.find("// Dialect argument refusals", begin);
  if (end == std::string::npos) end = list.size();
  const std::string table = list.substr(begin, end - begin);
  std::string sources;
  for (const auto &e : fs::directory_iterator(dir / "query"))
    if (e.path().extension() == ".cpp") sources += read(e.path());
  std::regex constant(R"re(constexpr const char \*(k[A-Za-z]+) = "([A-Z-]+)")re");
  int count = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), constant), end; it != end; ++it) {
    ++count;
    EXPECT_NE(sources.find("codes::" + (*it)[1].str()), std::string::npos) << (*it)[2].str();
  }
  EXPECT_EQ(count, 18);
}

}  // namespace
