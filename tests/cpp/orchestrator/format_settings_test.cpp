// Format-before-execute settings, the re-run flag and the comparison log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "components/orchestrator/format_settings.h"

namespace tarnwick::orchestrator {
namespace {

// The temporary stream lives until the end of the statement, long enough to copy its buffer. A
// file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string read(const std::filesystem::path &p) {
  std::stringstream s;
  s << std::ifstream(p).rdbuf();
  return s.str();
}

// Walks one shared setting through its states: off by default, switched on, masked by a re-run
// scope, and off again at the end.
TEST(FormatSettings, DefaultsAndRerunFlag) {
  FormatBeforeExecSettings fresh;
  EXPECT_EQ(fresh, FormatBeforeExecSettings(false, 80, false, false, false));
  EXPECT_EQ(format_before_exec(), fresh);

  format_before_exec().set_enabled(true);
  EXPECT_TRUE(format_before_exec_active());
  {
    // The scope masks the setting for the current thread alone. It must end before the check after
    // this block, which expects the road to be open again.
    FormatRerunScope rerun;
    EXPECT_FALSE(format_before_exec_active());
    EXPECT_TRUE(format_before_exec().enabled());  // the host's setting is untouched
    // Another request, on another thread, still takes the road.
    std::thread([] { EXPECT_TRUE(format_before_exec_active()); }).join();
  }
  EXPECT_TRUE(format_before_exec_active());
  // Leaving by exception must clear the flag too, so the scope has to release it in its
  // destructor.
  try {
    FormatRerunScope rerun;
    throw std::runtime_error("re-run failed");
  } catch (const std::runtime_error &) {
  }
  EXPECT_FALSE(in_format_rerun());
  // The setting is visible to other threads and outlives this test, so it is put back to its
  // default here.
  format_before_exec().set_enabled(false);
  EXPECT_FALSE(format_before_exec_active());
}

TEST(FormatSettings, ComparisonLog) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const auto root = std::filesystem::temp_directory_path() / ("tw_fmt_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  const auto dir = root / "logs" / "format_compare";
  // The length adds up as 10 characters of prefix, 8 that vary with the text, and 5 of suffix
  // including the line break.
  const std::string marker = format_compare_marker("select 1\n\n\n");
  EXPECT_EQ(marker.size(), 23u);
  EXPECT_EQ(marker.substr(0, 10), "--* QUERY ");
  EXPECT_EQ(marker.substr(18), " *--\n");
  EXPECT_EQ(format_compare_marker("abc"), "--* QUERY 90015098 *--\n");

  log_format_compare("select 1\n\n\n", "SELECT\n  1\n", dir);
  log_format_compare("select 1\n\n\n", "SELECT 1", dir);
  // Both calls used the same original query, so both entries carry the same marker, and the second
  // is appended to the first. Trailing line breaks are cut and two are written, which turns the
  // three at the end of the input into two.
  EXPECT_EQ(read(dir / "original.txt"), marker + "select 1\n\n" + marker + "select 1\n\n");
  EXPECT_EQ(read(dir / "formatted.txt"), marker + "SELECT\n  1\n\n" + marker + "SELECT 1\n\n");
  EXPECT_EQ(read(dir / "original_formatted.txt"),
            marker + "\n--- ORIGINAL ---\nselect 1\n\n--- FORMATTED ---\nSELECT\n  1\n\n" + marker +
                "\n--- ORIGINAL ---\nselect 1\n\n--- FORMATTED ---\nSELECT 1\n\n");

  // A text of nothing but line breaks is cut to nothing, which leaves the marker and the two
  // closing breaks.
  log_format_compare("\n\n", "x", root / "other");
  EXPECT_EQ(read(root / "other" / "original.txt"), format_compare_marker("\n\n") + "\n\n");

  // A file where the directory should be fails the call.
  std::ofstream(root / "blocked") << "x";
  EXPECT_THROW(log_format_compare("a", "b", root / "blocked" / "dir"), std::exception);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarnwick::orchestrator
