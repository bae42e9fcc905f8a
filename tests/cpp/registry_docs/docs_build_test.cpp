// The docs build: the repository's own documentation set round-trips
// through the packaged file, reference pages come from the declarations, and
// example files that break the id rule are refused by name.
#include <gtest/gtest.h>

#include "components/registry/docs/display_order.h"
#include "components/registry/docs/docs_build.h"
#include "components/registry/docs/error_codes.h"
#include "datamodel/functions/metadata.h"
#include "datamodel/functions/registry.h"
#include "shared/exceptions.h"
#include "temp_tree.h"

namespace tarnwick::registry::docs {
namespace {

// Runs build_docs_data on the repository's website and on small temporary trees, and checks the
// resulting map, its lookups and its refusals. A build also uses state shared by the process: the
// function registry, the display order cache, the published docs and the path of the packaged
// file. The fixture clears the cache before each test and resets all but the registry afterwards;
// the test that declares a function removes it itself.
class DocsBuildTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_registry_display_order_cache_for_tests(); }
  void TearDown() override {
    set_bundled_docs_path_for_tests(std::nullopt);
    reset_registry_display_order_cache_for_tests();
    publish_docs({});
  }
};

TEST_F(DocsBuildTest, RepositoryDocsRoundTripThroughThePackagedFile) {
  const DocsMap built = build_docs_data(std::filesystem::path(TW_SOURCE_DIR) / "docs/website");
  // An empty build would let the citation loop and the round trip below pass without checking a
  // thing.
  ASSERT_GT(built.size(), 0u);
  // Every sample that a page cites exists under that id.
  publish_docs(built);
  const DocsMap by_id = get_docs_dict();
  for (const auto &[name, m] : built) {
    for (size_t at = m->content.find("@cvx-playground("); at != std::string::npos;
         at = m->content.find("@cvx-playground(", at + 1)) {
      const size_t close = m->content.find(')', at);
      // 16 is the length of the opening marker with its bracket, so @cvx-playground(upper_basic)
      // yields upper_basic.
      const std::string id = m->content.substr(at + 16, close - at - 16);
      EXPECT_TRUE(by_id.contains(id)) << name << " cites " << id;
    }
  }

  testing::TempTree tree;
  const auto file = tree.root() / "data/docs_data.json.gz";
  write_docs_data_file(file, built);
  set_bundled_docs_path_for_tests(file);
  // Emptying the published set first makes sure that the counts below come from the file and not
  // from the earlier publish.
  publish_docs({});
  EXPECT_EQ(initialize_docs_dict(), built.size());
  EXPECT_EQ(get_docs_as_list().size(), built.size());
}

TEST_F(DocsBuildTest, ReferencePagesFromDeclarations) {
  auto &registry = datamodel::get_global_function_registry();
  auto fn = std::make_shared<datamodel::FunctionConfig>();
  fn->name = "DOCS_BUILD_TEST_FN";
  fn->category = shared::FunctionCategoryEnum::STRING__CASE_CONVERSION;
  datamodel::FunctionDoc::Args args;
  args.description = "Upper-cases a text.";
  args.display_order = 4;
  datamodel::DocSignature sig;
  sig.parameters = {datamodel::DocParam{.name = "text", .type = "VARCHAR", .description = "the text"}};
  sig.return_type = datamodel::DocReturn{.type = "VARCHAR", .description = ""};
  args.signatures = {sig};
  fn->doc = datamodel::FunctionDoc::create(args);
  registry.add(fn);

  testing::TempTree tree;
  tree.write("authored/1-a.md", "A");
  // Scanned by the page workers, which so make the first registry lookup.
  for (int k = 0; k < 8; ++k)
    tree.write("generated/corvex/syntax_reference/all_functions/string/docs_build_test_fn/note" + std::to_string(k) + ".md",
               "note");
  // The declaration has to stay registered for the whole build, as both the page text and the
  // display orders are taken from it.
  const DocsMap built = build_docs_data(tree.root());
  registry.remove("DOCS_BUILD_TEST_FN");

  // No such file was written to the tree: the page is made from the declaration. Names leave out
  // the leading authored or generated folder.
  const std::string name = "corvex/syntax_reference/all_functions/string/docs_build_test_fn/+page.md";
  const DocMappingPtr *page = built.find(name);
  ASSERT_TRUE(page);
  EXPECT_NE((*page)->content.find("- `DOCS_BUILD_TEST_FN(text VARCHAR) -> VARCHAR`"), std::string::npos);
  EXPECT_NE((*page)->content.find("Upper-cases a text."), std::string::npos);
  // Guards the index below; the second number is the doc's display order of 4, after the category
  // position.
  ASSERT_EQ((*page)->display_order.size(), 2u);
  EXPECT_EQ((*page)->display_order[1], 4);
  const DocMappingPtr *note =
      built.find("corvex/syntax_reference/all_functions/string/docs_build_test_fn/note5.md");
  ASSERT_TRUE(note);
  // A note in the function's folder takes the same order as the page, since the folder name is
  // what gets looked up.
  EXPECT_EQ((*note)->display_order, (*page)->display_order);
}

TEST_F(DocsBuildTest, RefusesFilesBreakingTheIdRule) {
  testing::TempTree tree;
  // The # in this sample's title is allowed: an id is cut at the first # of the full name, which
  // still follows the path.
  tree.write("authored/ok.slt", "# fine\nx\n# odd.slt#name\ny");
  tree.write("authored/odd#dir/ex.slt", "# s\nx");
  std::string many;
  // Samples are numbered with three digits, so 999 is the last that fits. The thousandth would
  // need four, and the id cut would leave a stray dot in front.
  for (int k = 0; k < 1000; ++k) many += "# s" + std::to_string(k) + "\nx\n";
  tree.write("authored/many.slt", many);
  try {
    build_docs_data(tree.root());
    FAIL() << "expected a refusal";
  } catch (const shared::UserException &e) {
    EXPECT_EQ(e.code(), codes::kDocsSampleIdInvalid);
    // One exception reports both refused files, so the build does not stop at the first.
    EXPECT_NE(e.message().find("odd#dir/ex.slt: the path holds"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("many.slt: more than 999 samples"), std::string::npos) << e.message();
    EXPECT_EQ(e.message().find("ok.slt"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnwick::registry::docs
