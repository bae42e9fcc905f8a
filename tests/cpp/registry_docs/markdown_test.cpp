// Page processing and the worker-pool collector.
#include <gtest/gtest.h>

#include <map>

#include "components/registry/docs/display_order.h"
#include "components/registry/docs/markdown.h"
#include "shared/logging.h"
#include "temp_tree.h"

namespace tarnwick::registry::docs {
namespace {

// Runs MarkdownCollector over small temporary trees and checks which pages arrive, how their text,
// category and order are worked out, and how bad pages are reported. The fixture installs a
// one-function order source and clears the order cache around each test. Most tests gather pages
// through collect(), which calls next() until it yields nothing.
class MarkdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the function ADD the order {3, 7}, which its page can take up although its path has no
    // numeric prefix.
    set_registry_order_source_for_tests([] { return OrderSource{.functions = {{"ADD", std::nullopt, {3, 7}}}, .operators = {}}; });
    reset_registry_display_order_cache_for_tests();
  }
  void TearDown() override {
    set_registry_order_source_for_tests(nullptr);
    reset_registry_display_order_cache_for_tests();
  }
  // Results go into a map so that checks do not depend on arrival order. emplace keeps the first
  // of two equal names, so duplicates must be counted another way.
  static std::map<std::string, DocEntry> collect(const std::filesystem::path &root, SkipPatterns skip = {},
                                                 size_t workers = 4) {
    std::map<std::string, DocEntry> out;
    MarkdownCollector collector(root, std::move(skip), workers);
    while (auto e = collector.next()) out.emplace(e->name(), *e);
    return out;
  }
};

TEST_F(MarkdownTest, WorkedExample) {
  testing::TempTree tree;
  tree.write("authored/3-corvex/1-foundations/4-operators.md",
             "---\r\ncategory: reference\r\ntitle: Operators\r\n---\r\n\r\nText<script>x()</script>.\r\n\r\n");
  tree.write("generated/corvex/syntax_reference/all_functions/math/add/+page.md", "# ADD\n");
  // Generated pages outside corvex/syntax_reference/all_functions are left out. The next two fall
  // to a path part starting with "_" and a folder ending in ".skip".
  tree.write("generated/corvex/guide/1-intro.md", "left out");
  tree.write("authored/2-guide/_scratch/1-notes.md", "left out");
  tree.write("authored/old.skip/1-notes.md", "left out");
  tree.write("authored/notes.txt", "not a page");

  const auto pages = collect(tree.root());
  ASSERT_EQ(pages.size(), 2u);
  const DocEntry &ops = pages.at("3-corvex/1-foundations/4-operators.md");
  EXPECT_EQ(ops.category(), "reference");
  // Line ends become plain newlines, the script element goes and the outer blank lines are
  // trimmed, but the front matter stays in the content.
  EXPECT_EQ(ops.content(), "---\ncategory: reference\ntitle: Operators\n---\n\nText.");
  EXPECT_EQ(ops.display_order(), (DisplayOrder{3, 1, 4}));
  const DocEntry &add = pages.at("corvex/syntax_reference/all_functions/math/add/+page.md");
  EXPECT_EQ(add.category(), "DOC_PAGE");
  // The order comes from the function source through the folder name "add", not from numbers in
  // the path.
  EXPECT_EQ(add.display_order(), (DisplayOrder{3, 7}));
}

TEST_F(MarkdownTest, BadPagesWarnOnceEachAndTheRestArrive) {
  testing::TempTree tree;
  for (int k = 0; k < 40; ++k) tree.write("authored/p/" + std::to_string(k) + "-page.md", "page " + std::to_string(k));
  // These bytes encode a lone surrogate, which UTF-8 forbids. The other two bad pages are a folder
  // with a page's name and a prefix too large for 64 bits.
  tree.write("authored/p/broken.md", "bad \xed\xa0\x80 surrogate");
  tree.mkdir("authored/p/folder.md");
  tree.write("authored/p/99999999999999999999-huge.md", "prefix too large");

  shared::log::CapturedLogs logs;
  const auto pages = collect(tree.root(), {}, 4);
  EXPECT_EQ(pages.size(), 40u);
  EXPECT_EQ(pages.at("p/17-page.md").content(), "page 17");
  EXPECT_EQ(pages.at("p/17-page.md").display_order(), DisplayOrder{17});
  const auto warnings = logs.find("Skipping malformed markdown file");
  ASSERT_EQ(warnings.size(), 3u);
  for (const auto &w : warnings) {
    EXPECT_EQ(w.level, spdlog::level::warn);
    EXPECT_EQ(w.fields.at(0).first, "path");
    EXPECT_EQ(w.fields.at(1).first, "error");
  }
}

TEST_F(MarkdownTest, SkipPatternsAndBothSubtrees) {
  testing::TempTree tree;
  tree.write("authored/corvex/syntax_reference/all_functions/a.md", "authored copy");
  tree.write("generated/corvex/syntax_reference/all_functions/a.md", "generated copy");
  tree.write("authored/guide/keep.md", "k");
  // Three files: "guide/" removes keep.md, and the two copies share a name, so the map holds one.
  EXPECT_EQ(collect(tree.root(), {"guide/"}).size(), 1u);
  // An empty pattern matches every path.
  EXPECT_EQ(collect(tree.root(), {""}).size(), 0u);

  // Counts straight from the collector, since the map would hide the second copy.
  size_t copies = 0;
  MarkdownCollector collector(tree.root(), {});
  while (auto e = collector.next()) copies += e->name() == "corvex/syntax_reference/all_functions/a.md";
  EXPECT_EQ(copies, 2u);
}

TEST_F(MarkdownTest, AbandonedCollectorStopsItsPool) {
  testing::TempTree tree;
  // Many fairly large pages make it likely that work is still pending after the first page is
  // taken.
  for (int k = 0; k < 200; ++k) tree.write("authored/" + std::to_string(k) + ".md", std::string(2000, 'x'));
  MarkdownCollector collector(tree.root(), {});
  ASSERT_TRUE(collector.next());
  // Leaving scope with pages in flight must join the workers cleanly.
}

TEST_F(MarkdownTest, EmptyTrees) {
  testing::TempTree tree;
  EXPECT_TRUE(collect(tree.root()).empty());
  tree.write("authored/_only_hidden.md", "x");
  tree.mkdir("generated");
  EXPECT_TRUE(collect(tree.root()).empty());
}

}  // namespace
}  // namespace tarnwick::registry::docs
