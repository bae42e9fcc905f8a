// SHOW DOCS rows from a small documentation tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "components/actions/show_rows.h"
#include "components/registry/docs/registry.h"

namespace {

using namespace tarnwick;
using shared::Value;
using shared::ValueList;

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so it closes at the end of the statement and the text is on disk before the loader
// reads the tree.
void write(const std::filesystem::path &root, const std::string &rel, const std::string &text) {
  std::filesystem::create_directories((root / rel).parent_path());
  std::ofstream(root / rel) << text;
}

TEST(ShowDocsRows, EntriesWithTheirOrderOrTheResolvers) {
  // The process id keeps the trees of test processes running at the same time apart.
  const auto root = std::filesystem::temp_directory_path() / ("tw_show_docs_" + std::to_string(::getpid()));
  write(root, "authored/10-guide/1-intro.md", "---\ncategory: guide\n---\ntitle: Intro\n");
  write(root, "authored/misc/page.md", "no order here\n");
  ASSERT_EQ(registry::docs::load_documentation_to_dict(root), 2u);

  std::vector<std::string> asked;
  // The resolver captures "asked" by reference, so it has to be unset again before this test
  // returns.
  actions::set_docs_order_resolver([&asked](const std::string &name, const std::vector<int64_t> &order) {
    asked.push_back(name);
    // The page gets a made-up order of 4, 2, while any other name gets back the order it came
    // with.
    return name.find("page") != std::string::npos ? std::vector<int64_t>{4, 2} : order;
  });
  ValueList rows = actions::generate_dict_for_show_docs();
  actions::set_docs_order_resolver(nullptr);
  std::filesystem::remove_all(root);

  ASSERT_EQ(rows.size(), 2u);
  // The order of the two rows is not under test, so the intro row is found by its ID.
  const bool intro_first = rows[0].as_map().at("ID") == Value("10-guide/1-intro.md");
  const auto &intro = rows[intro_first ? 0 : 1].as_map();
  const auto &page = rows[intro_first ? 1 : 0].as_map();
  EXPECT_EQ(intro.at("ID"), Value("10-guide/1-intro.md"));
  EXPECT_EQ(intro.at("CATEGORY"), Value("guide"));
  // The numbers come from the path: "10-guide" gives 10 and "1-intro.md" gives 1.
  EXPECT_EQ(intro.at("DISPLAY_ORDER"), Value(ValueList{Value(10), Value(1)}));
  EXPECT_EQ(page.at("DISPLAY_ORDER"), Value(ValueList{Value(4), Value(2)}));
  // Only the entry without an order of its own was resolved.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("page.md"), std::string::npos);
  std::vector<std::string> keys;
  for (const auto &[k, v] : intro) keys.push_back(k);
  // This compares a sequence, so the order of the columns counts as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"ID", "NAME", "CATEGORY", "CONTENT", "DISPLAY_ORDER"}));
}

}  // namespace
