// Every code of the query writer's section of the translator's error list
// is raised somewhere in the driver or its layer writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Takes the part of error_codes.h that starts at the query writer's heading, collects the
// constants declared there, and searches the joined text of the query and query_sql folders for
// codes:: followed by each name. The check works on source text alone and raises no error itself.
std::string read(const fs::path &p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(QueryWriterErrorCodes, EachCodeIsRaisedSomewhere) {
  const fs::path dir = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "src" / "components" / "translator";
  const std::string list = read(dir / "error_codes.h");
  const size_t begin = list.find("// SQL writer driver and its layer writers");
  ASSERT_NE(begin, std::string::npos);
  const std::string table = list.substr(begin);
  std::string sources;
  for (const char *folder : {"query", "query_sql"})
    for (const auto &e : fs::directory_iterator(dir / folder))
      if (e.path().extension() == ".cpp" || e.path().extension() == ".h") sources += read(e.path());
  std::regex constant(R"re(constexpr const char \*(k[A-Za-z]+) =\s*"([A-Z-]+)")re");
  int count = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), constant), end; it != end; ++it) {
    ++count;
    EXPECT_NE(sources.find("codes::" + (*it)[1].str()), std::string::npos) << (*it)[2].str();
  }
  // Without a floor, a pattern that matches no declaration would check nothing and still pass.
  EXPECT_GE(count, 20);
}

}  // namespace
