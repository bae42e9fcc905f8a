// Example files: the splitting rules and the collector.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "components/registry/docs/slt.h"
#include "shared/logging.h"
#include "temp_tree.h"

namespace tarnwick::registry::docs {
namespace {

using Samples = std::vector<std::pair<std::string, std::string>>;

// Copies the parser's results into plain pairs so that they can be compared with a literal list.
// Vector equality checks the order of the samples as well as their names and text.
Samples split(std::string_view text) {
  Samples out;
  for (const auto &[name, body] : parse_slt_file(text)) out.emplace_back(name, body);
  return out;
}

// Holds the main splitting cases in one text: a line before the first header, a "# " line straight
// after a header, a "##" line, one blank line inside a sample, two that end it, and a header
// straight after SQL.
constexpr const char *kWorkedExample =
    "-- Text functions\n"
    "# upper_basic\n"
    "# Upper-cases a literal.\n"
    "SELECT UPPER('abc');\n"
    "\n"
    "## NULL stays NULL\n"
    "SELECT UPPER(NULL);\n"
    "\n"
    "\n"
    "# lower_basic\n"
    "SELECT LOWER('ABC');\n"
    "# length_basic\n"
    "SELECT LENGTH('abc');\n";

// A header is "# " at the very start of a line. A second one directly below the first is body
// text, two blank lines in a row end a named sample, and text outside a sample is dropped. A
// repeated name keeps its first position but takes the later body, so a, b, a gives a="3" and then
// b="2".
TEST(SltParse, SplittingRules) {
  struct Case {
    const char *what;
    std::string text;
    Samples samples;
  } cases[] = {
      {"empty file", "", {}},
      {"no header line", "SELECT 1;\n\n", {}},
      {"header run: second header is text", "# a\n# b\n", {{"a", "# b"}}},
      {"header then two blanks", "# a\n\n\n# b\nx", {{"a", ""}, {"b", "x"}}},
      {"header at the end", "# a\nx\n# b", {{"a", "x"}, {"b", ""}}},
      {"one blank between headers", "# a\n\n# b\ny\n", {{"a", ""}, {"b", "y"}}},
      {"not headers", "# a\n##x\n#y\n  # z\n", {{"a", "##x\n#y\n  # z"}}},
      {"names trimmed, inner spaces kept", "#   my name #1.x  \nq", {{"my name #1.x", "q"}}},
      {"repeat keeps first place", "# a\n1\n# b\n2\n# a\n3\n", {{"a", "3"}, {"b", "2"}}},
      {"blank-only lines end a sample", "# a\nx\n \t\n\u3000\nstray SQL;\n# b\ny", {{"a", "x"}, {"b", "y"}}},
      {"indentation of the first line goes", "# a\n    first\n    second\n", {{"a", "first\n    second"}}},
      {"no final line end", "# a\nx", {{"a", "x"}}},
      // An empty name: two blanks neither store nor end it; only a later
      // header stores it, with everything gathered up to there.
      {"empty name stored by a header", "#  \nx\n\n\ny\n# b\nz", {{"", "x\n\ny"}, {"b", "z"}}},
      {"empty name dropped at the end", "# \nx\n\n\ny\n", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(split(c.text), c.samples) << c.what;
}

TEST(SltParse, WorkedExample) {
  // The opening "-- " line belongs to no sample and disappears. "# Upper-cases a literal." follows
  // a header directly, so it stays in the body, and the single blank line before "## NULL" does
  // not end the sample.
  EXPECT_EQ(split(kWorkedExample),
            (Samples{{"upper_basic", "# Upper-cases a literal.\nSELECT UPPER('abc');\n\n## NULL stays NULL\nSELECT UPPER(NULL);"},
                     {"lower_basic", "SELECT LOWER('ABC');"},
                     {"length_basic", "SELECT LENGTH('abc');"}}));
}

TEST(SltCollect, WorkedExampleEntriesAndThousandthSample) {
  testing::TempTree tree;
  tree.write("authored/10-guide/30-text-examples.slt", kWorkedExample);
  std::string many;
  for (int k = 1; k <= 1000; ++k) many += "# s" + std::to_string(k) + "\nSELECT " + std::to_string(k) + ";\n";
  tree.write("authored/many.slt", many);

  std::vector<DocEntry> entries;
  collect_slt_examples(tree.root(), {}, [&](DocEntry &&e) { entries.push_back(std::move(e)); });
  // Three samples from the worked example plus the thousand generated ones.
  ASSERT_EQ(entries.size(), 1003u);

  std::vector<DocEntry> worked, bulk;
  // Separates the samples by file, so the test does not rely on which file is visited first, only
  // on the order within each file.
  for (auto &e : entries) (e.name().starts_with("10-guide/") ? worked : bulk).push_back(e);
  ASSERT_EQ(worked.size(), 3u);
  const char *names[] = {"10-guide/30-text-examples.slt#001.upper_basic", "10-guide/30-text-examples.slt#002.lower_basic",
                         "10-guide/30-text-examples.slt#003.length_basic"};
  const char *ids[] = {"upper_basic", "lower_basic", "length_basic"};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(worked[k].name(), names[k]);
    EXPECT_EQ(worked[k].category(), "CODE_SAMPLE");
    // The order comes from the file's path, 10-guide and 30-text-examples, so samples of one file
    // share it.
    EXPECT_EQ(worked[k].display_order(), (DisplayOrder{10, 30}));
    // The id drops the path and the running number, leaving the header name.
    EXPECT_EQ(extract_id_from_name(worked[k].name(), worked[k].category()), ids[k]);
  }
  EXPECT_EQ(worked[1].content(), "SELECT LOWER('ABC');");
  // Numbers start at 1 and are padded to three digits, so index 8 gives #009. The thousandth
  // simply grows to four digits.
  EXPECT_EQ(bulk[8].name(), "many.slt#009.s9");
  EXPECT_EQ(bulk[999].name(), "many.slt#1000.s1000");
  EXPECT_EQ(bulk[999].content(), "SELECT 1000;");
}

TEST(SltCollect, CrlfFilesSkipsAndBadFiles) {
  testing::TempTree tree;
  // The blank lines here are "\r\n", so they end sample "a" only if line ends are normalised
  // before splitting.
  tree.write("authored/crlf.slt", "# a\r\nSELECT 1;\r\n\r\n\r\n# b\r\nSELECT 2;");
  tree.write("authored/_drafts/hidden.slt", "# h\nx");
  tree.write("generated/guide/outside.slt", "# g\nx");
  tree.write("generated/corvex/syntax_reference/all_functions/text/upper/examples.slt", "# fn\nSELECT 3;");
  // The byte c3 opens a two-byte UTF-8 sequence, and 28 cannot continue it, so the whole file is
  // refused.
  tree.write("authored/bad.slt", "# bad\n\xc3\x28");
  tree.mkdir("authored/folder.slt");

  shared::log::CapturedLogs logs;
  std::vector<DocEntry> entries;
  collect_slt_examples(tree.root(), {}, [&](DocEntry &&e) { entries.push_back(std::move(e)); });

  std::map<std::string, std::string> got;
  for (const auto &e : entries) got[e.name()] = e.content();
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"crlf.slt#001.a", "SELECT 1;"},
                     {"crlf.slt#002.b", "SELECT 2;"},
                     {"corvex/syntax_reference/all_functions/text/upper/examples.slt#001.fn", "SELECT 3;"}}));
  const auto warnings = logs.find("Skipping malformed SLT file");
  // Only the undecodable file and the folder named like an example file warn. The "_drafts" file
  // and the generated one outside the function reference are skipped silently.
  ASSERT_EQ(warnings.size(), 2u);
  std::set<std::string> paths;
  // A set, because the order in which the two bad paths are reported is not part of the check.
  for (const auto &w : warnings) paths.insert(w.fields.at(0).second.as_string());
  EXPECT_EQ(paths, (std::set<std::string>{(tree.root() / "authored/bad.slt").string(),
                                          (tree.root() / "authored/folder.slt").string()}));
}

// An empty root and a root that does not exist both finish without an exception and without
// calling the callback.
TEST(SltCollect, MissingSubtreesYieldNothing) {
  testing::TempTree tree;
  int count = 0;
  collect_slt_examples(tree.root(), {}, [&](DocEntry &&) { ++count; });
  collect_slt_examples(tree.root() / "absent", {}, [&](DocEntry &&) { ++count; });
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace tarnwick::registry::docs
