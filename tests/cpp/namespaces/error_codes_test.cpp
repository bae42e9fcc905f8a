// Every code of the translator's error-code table is raised somewhere in
// the translator sources or their bindings (a code nobody raises is a stale
// entry or a lost raise).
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

TEST(TranslatorErrorCodes, EachCodeIsRaisedSomewhere) {
  const fs::path root = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "..";
  const fs::path translator = root / "src" / "components" / "translator";
  const std::string table = read(translator / "error_codes.h");
  std::string sources;
  for (const auto &e : fs::recursive_directory_iterator(translator))
    if (e.path().extension() == ".cpp") sources += read(e.path());
  for (const auto &e : fs::directory_iterator(root / "python" / "bindings"))
    if (e.path().extension() == ".cpp") sources += read(e.path());
  std::regex constant(R"(constexpr const char \*([A-Za-z_]+) =)");
  int count = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), constant), end; it != end; ++it) {
    ++count;
    EXPECT_NE(sources.find("codes::" + (*it)[1].str()), std::string::npos) << (*it)[1].str();
  }
  EXPECT_GE(count, 6);
}

}  // namespace
