// Local debug dump: switch, layout, numbering, contents and the safety of
// file names made from namespaces and entry names.
#include "shared/debug_dump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "shared/context_vars.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "shared/rewrite_summary.h"

namespace tarnwick::shared {
namespace {

namespace fs = std::filesystem;

// Fills the output record through add_output_data inside ReferenceScope namespaces, writes it out,
// then reads the resulting tree back through files() as a map from path to content. The record and
// its numbering live in context variables that outlast a test, so the fixture resets them before
// and after, and numbers start at 1 each time. The dump goes to base_, a temporary directory of
// the test's own, except where the environment switch with its fixed location is under test.
class DebugDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_context_vars();
    // Process id plus test name keeps test processes running in parallel from deleting each
    // other's dumps. A directory left by an earlier run under the same id is removed below, since
    // files() would count its contents.
    base_ = fs::temp_directory_path() / ("tw_dump_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
  }
  void TearDown() override {
    reset_context_vars();
    fs::remove_all(base_);
  }
  // Every file under the dump, relative to the base, with its content.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    if (!fs::exists(base_)) return out;
    for (const auto &e : fs::recursive_directory_iterator(base_)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path());
      std::stringstream ss;
      ss << in.rdbuf();
      std::string rel = fs::relative(e.path(), base_).string();
      // "request_<time>/001-004.a/002.note.txt" becomes "001-004.a/002.note.txt", so expectations
      // don't depend on the clock. Two dumps in one test would fall on the same keys and the later
      // one read would win.
      out[rel.substr(rel.find('/') + 1)] = ss.str();  // drop the request_<time> directory
    }
    return out;
  }
  fs::path base_;
};

TEST_F(DebugDumpTest, LayoutNumbersAndContents) {
  {
    // Namespace "a" is opened twice, with "b" in between. Numbers run across namespaces, so "a"
    // holds 1, 2 and 4, and its directory is named for its lowest and highest number, 001-004,
    // although 3 belongs to "b".
    ReferenceScope a("a");
    // The text holds a backslash followed by "n", not a line break; the .sql file is expected to
    // have a real one.
    add_output_data("query_sql", "SELECT 1\\nFROM t");  // 1
    add_output_data("note", Value());                    // 2
  }
  {
    ReferenceScope b("b");
    add_output_data("rows", Value::list({1, Value::map({{"k", "\xc3\xa9"}})}));  // 3
  }
  {
    ReferenceScope a("a");
    add_output_data("flag", true);  // 4
  }
  // Writing straight into the record bypasses add_output_data, so this entry gets no number. It is
  // still dumped, under 000, and leaves the directory's 001-004 range alone.
  get_output_record()->at("a").as_map().set("unnumbered", 5);
  write_output_to_files(base_);
  auto f = files();
  EXPECT_EQ(f.at("001-004.a/001.query_sql.sql"), "SELECT 1\nFROM t");
  EXPECT_EQ(f.at("001-004.a/002.note.txt"), "None");
  EXPECT_EQ(f.at("001-004.a/004.flag.txt"), "True");
  EXPECT_EQ(f.at("001-004.a/000.unnumbered.txt"), "5");
  EXPECT_EQ(f.at("003-003.b/003.rows.json"),
            "[\n    \"<class 'int'>1\",\n    {\n        \"k\": \"<class 'str'>\\u00e9\"\n    }\n]");
  EXPECT_EQ(f.size(), 5u);
}

TEST_F(DebugDumpTest, NothingWithoutNumberingOrEntries) {
  write_output_to_files(base_);
  EXPECT_FALSE(fs::exists(base_));
  get_output_record()->set("ns", Value::map({{"x", 1}}));  // entries but no numbering
  write_output_to_files(base_);
  EXPECT_FALSE(fs::exists(base_));
}

TEST_F(DebugDumpTest, SwitchNeedsEnvLocalAndDebugFlag) {
  add_output_data("x", 1);
  // This location is shared with real runs, so the absence check at the end only means something
  // if the directory was absent at the start.
  const bool existed = fs::exists(kDebugDumpBase);
  ::setenv("ENV", "LOCAL", 1);
  write_output_to_files_if_local(true);  // upper case does not count
  ::setenv("ENV", "local", 1);
  write_output_to_files_if_local(false);
  ::unsetenv("ENV");
  write_output_to_files_if_local(true);
  if (!existed) EXPECT_FALSE(fs::exists(kDebugDumpBase));
}

TEST_F(DebugDumpTest, NamesCannotEscapeTheDumpDirectory) {
  {
    ReferenceScope evil("../../escape");
    add_output_data("../../../../tmp/owned", "x");
    add_output_data("..", "y");
    // 400 characters is more than common file systems accept for one name, so without shortening
    // this entry could not be written.
    add_output_data(std::string(400, 'n'), "z");
  }
  write_output_to_files(base_);
  for (const auto &e : fs::recursive_directory_iterator(base_)) {
    std::string rel = fs::relative(e.path(), base_).string();
    // rfind with position 0 tests for a prefix: each canonical path has to begin with the
    // canonical base.
    EXPECT_EQ(fs::weakly_canonical(e.path()).string().rfind(fs::weakly_canonical(base_).string(), 0), 0u) << rel;
  }
  auto f = files();
  // Three entries give three files, so cleaning the names neither drops an entry nor merges two of
  // them.
  EXPECT_EQ(f.size(), 3u);
  EXPECT_EQ(safe_file_component(".."), "_..");
  EXPECT_EQ(safe_file_component("a/b\\c"), "a_b_c");
  EXPECT_LE(safe_file_component(std::string(400, 'n')).size(), 200u);
}

TEST_F(DebugDumpTest, FailingSummaryIsLoggedAndSkipped) {
  struct Snap : HostObject {
    std::string type_name() const override { return "LocalFeatures"; }
  };
  LocalFeaturesHooks h;
  h.is_local_features = [](const Value &v) { return static_cast<bool>(v.object_as<Snap>()); };
  // The throw stands for a snapshot that can't be rendered. Namespace "a" has both a base and an
  // after snapshot, yet one warning is expected for the pair.
  h.to_readable = [](const Value &) -> Value { throw std::runtime_error("cannot read"); };
  h.compare = [](const Value &, const Value &) { return Value::map(); };
  set_local_features_hooks(h);
  {
    ReferenceScope a("a");
    add_output_data("local_features_base", Value(std::make_shared<Snap>()));
    add_output_data("local_features_after", Value(std::make_shared<Snap>()));
  }
  {
    ReferenceScope b("b");
    add_output_data("x", 1);
  }
  log::CapturedLogs logs;
  write_output_to_files(base_);
  // The hooks are global, so they are cleared before the assertions; ASSERT_EQ returns early on
  // failure and would otherwise leave them set for later tests.
  set_local_features_hooks({});
  auto warnings = logs.find("Failed to generate local_features summary");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].fields[1], (log::Field{"namespace", "a"}));
  EXPECT_EQ(files().count("003-003.b/003.x.txt"), 1u);  // the dump went on
}

}  // namespace
}  // namespace tarnwick::shared
