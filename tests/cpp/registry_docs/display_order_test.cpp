// Display orders of function reference entries from the declarations.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "components/registry/docs/display_order.h"
#include "datamodel/functions/metadata.h"
#include "datamodel/functions/ordering.h"
#include "datamodel/functions/registry.h"
#include "shared/logging.h"

namespace tarnwick::registry::docs {
namespace {

// Checks how a documentation path gets its display order, a pair of category position and order
// within the docs. The orders come from a process-wide cache that the first lookup builds from an
// order source, so the fixture drops the cache around each test. One test declares functions in
// the real registry; the others put their own source in place before the first lookup. The build
// counter shows that later lookups, failed builds and competing threads do not cause a second
// build.
constexpr const char *kAddPage = "corvex/syntax_reference/all_functions/math/add/+page.md";

class DisplayOrderTest : public ::testing::Test {
 protected:
  // Tests that expect exactly one build rely on starting without a cache and with the counter at
  // zero.
  void SetUp() override { reset_registry_display_order_cache_for_tests(); }
  void TearDown() override {
    // The test source goes first and the cache built from it second, so a later lookup cannot pick
    // up either.
    set_registry_order_source_for_tests(nullptr);
    reset_registry_display_order_cache_for_tests();
  }
  static void use_fake(OrderSource source) {
    // The lambda holds its own copy of the source, so it stays valid after the caller's temporary
    // is gone, and each call returns a fresh copy.
    set_registry_order_source_for_tests([source] { return source; });
  }
};

TEST_F(DisplayOrderTest, DeclaredFunctionGivesCategoryPositionAndDocOrder) {
  // The real registries: a declaration ADD_DOCS_TEST with the category at
  // position 3 of the category list and a documentation order of 7.
  auto &registry = datamodel::get_global_function_registry();
  auto fn = std::make_shared<datamodel::FunctionConfig>();
  fn->name = "ADD_DOCS_TEST";
  fn->category = datamodel::get_display_order().at(3);
  datamodel::FunctionDoc::Args args;
  args.display_order = 7;
  fn->doc = datamodel::FunctionDoc::create(args);
  registry.add(fn);
  // Declared without a doc, so its category still gives the first number and the second falls back
  // to 0.
  auto bare = std::make_shared<datamodel::FunctionConfig>();
  bare->name = "BARE_DOCS_TEST";
  bare->category = datamodel::get_display_order().at(5);
  registry.add(bare);

  // The first lookup builds the cache from the registry, so both declarations must already be in
  // it here. The folder above the function, math or x, plays no part in the match.
  const auto add = resolve_display_order_for_all_functions(
      "corvex/syntax_reference/all_functions/math/add_docs_test/+page.md", {});
  const auto plain = resolve_display_order_for_all_functions(
      "corvex/syntax_reference/all_functions/x/bare_docs_test/ex.slt#001.a", {});
  // The registry is global to the process; entries left behind would show up in other tests.
  registry.remove("ADD_DOCS_TEST");
  registry.remove("BARE_DOCS_TEST");
  EXPECT_EQ(add, (DisplayOrder{3, 7}));
  EXPECT_EQ(plain, (DisplayOrder{5, 0}));
}

TEST_F(DisplayOrderTest, ResolveRules) {
  // Keys are lower-cased names, and an operator is also found by its display name: ADD_OP answers
  // to add_op and to +. MUL_OP has an empty display name, and that of SUB_OP lower-cases to the
  // same key as its name.
  use_fake({.functions = {{"ADD", std::nullopt, {3, 7}}, {"Mixed", std::nullopt, {1, 1}}},
            .operators = {{"ADD_OP", "+", {4, 2}}, {"MUL_OP", "", {5, 5}}, {"SUB_OP", "SUB_op", {6, 6}}}});
  struct Case {
    const char *path;
    DisplayOrder given, expected;
  } cases[] = {
      {kAddPage, {}, {3, 7}},
      {kAddPage, {9}, {9}},  // a path order wins
      {"corvex/syntax_reference/all_functions/math/ADD/+page.md", {}, {}},  // keys are lower case
      {"corvex/syntax_reference/all_functions/math/mixed/+page.md", {}, {1, 1}},
      {"corvex/syntax_reference/all_functions/op/add_op/+page.md", {}, {4, 2}},
      {"corvex/syntax_reference/all_functions/op/+/+page.md", {}, {4, 2}},  // by display name
      {"corvex/syntax_reference/all_functions/op/mul_op/+page.md", {}, {5, 5}},
      {"corvex/syntax_reference/all_functions/op/sub_op/x.md", {}, {6, 6}},
      {"corvex/syntax_reference/all_functions/", {}, {}},
      {"corvex/syntax_reference/all_functions/math", {}, {}},
      {"corvex/syntax_reference/all_functions/math/add", {}, {3, 7}},  // the function folder itself
      {"corvex/syntax_reference/all_functions//math/./add/+page.md", {}, {3, 7}},
      {"guide/all_functions/math/add/+page.md", {}, {}},  // outside the reference subtree
      {"guide/all_functions/math/add/+page.md", {2}, {2}},
      {"", {}, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(resolve_display_order_for_all_functions(c.path, c.given), c.expected) << c.path;
  // The whole table, hits and misses alike, is served by one build.
  EXPECT_EQ(registry_display_order_cache_builds(), 1);
}

TEST_F(DisplayOrderTest, LowerCasingIsPythons) {
  // U+0130 lower-cases to two code points, i and U+0307, and a capital sigma at the end of a word
  // becomes U+03C2 instead of U+03C3. A mapping of one character to one, blind to its neighbours,
  // would miss both keys.
  use_fake({.functions = {{"STRASSE\u0130", std::nullopt, {1, 2}}, {"\u03a3\u039f\u03a3", std::nullopt, {3, 4}}}, .operators = {}});
  EXPECT_EQ(get_registry_display_order("strassei\u0307"), (RegistryOrder{1, 2}));
  EXPECT_EQ(get_registry_display_order("\u03c3\u03bf\u03c2"), (RegistryOrder{3, 4}));  // final sigma
}

TEST_F(DisplayOrderTest, FailedBuildWarnsOnceAndLeavesAnEmptyCache) {
  set_registry_order_source_for_tests([]() -> OrderSource { throw std::runtime_error("registry unavailable"); });
  // Capturing has to start before the first lookup, the only one that logs the warning.
  shared::log::CapturedLogs logs;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(resolve_display_order_for_all_functions(kAddPage, {}), DisplayOrder{});
  EXPECT_FALSE(get_registry_display_order("add"));
  const auto warnings = logs.find("Could not build registry display order cache");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].fields.at(0).first, "error");
  EXPECT_EQ(warnings[0].fields.at(0).second.as_string(), "registry unavailable");
  // The failed attempt counts as the one build; its empty cache answers the later lookups without
  // asking the source again.
  EXPECT_EQ(registry_display_order_cache_builds(), 1);
}

TEST_F(DisplayOrderTest, ManyFirstLookupsBuildOneCompleteCache) {
  OrderSource big;
  for (int k = 0; k < 5000; ++k) big.functions.push_back({"F" + std::to_string(k), std::nullopt, {k, k}});
  use_fake(big);
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while earlier threads are already
    // running.
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      // Each thread starts at its own offset and steps by 97, so thread 0 asks for f0, f97, f194
      // and thread 1 for f1, f98, f195. A lookup served from a half-filled cache would come back
      // without its order and be counted in wrong.
      for (int k = t; k < 5000; k += 97) {
        if (get_registry_display_order("f" + std::to_string(k)) != RegistryOrder{k, k}) ++wrong;
      }
    });
  }
  go = true;
  for (auto &t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(registry_display_order_cache_builds(), 1);
}

}  // namespace
}  // namespace tarnwick::registry::docs
