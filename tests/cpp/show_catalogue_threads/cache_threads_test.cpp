// Many requests asking for the SHOW catalogues at once, while the cache
// entries expire under them (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "components/actions/show_rows.h"
#include "datamodel/functions/registry.h"
#include "shared/cache.h"

namespace {

using namespace tarnwick;
namespace dm = tarnwick::datamodel;

TEST(ShowCatalogueThreads, CachedBuildersFromManyThreads) {
  // One signature and one example, so each of the three catalogues has exactly one row to count.
  dm::register_function({.name = "T_F",
                         .category = shared::FunctionCategoryEnum::MATH__ARITHMETIC,
                         .signatures = {{shared::DataTypeEnum::BIGINT}},
                         .doc = dm::FunctionDoc::create({.description = "t"}),
                         .examples = std::vector<dm::ExampleItem>{dm::example("T_F()", "1", shared::Value("1"), "")}});
  auto &cache = shared::TtlCache::instance();
  std::atomic<int64_t> now{1000};
  // The clock reads a local variable, so it must be removed before this function returns, and only
  // after the threads are joined.
  cache.set_clock([&now] { return static_cast<double>(now.load()); });
  std::vector<std::thread> threads;
  std::atomic<int> sizes_seen{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 30; ++k) {
        // Only the first thread moves the time, from 1000 to 4000 over its 30 rounds.
        if (i == 0) now += 100;  // entries expire while others read
        // Each comparison adds 1 when the catalogue is complete, so a partly built or empty list
        // shows up as a total below 720.
        sizes_seen += actions::cached_show_functions().as_list().size() == 1;
        sizes_seen += actions::cached_show_function_signatures().as_list().size() == 1;
        sizes_seen += actions::cached_show_function_tests().as_list().size() == 1;
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(sizes_seen.load(), 8 * 30 * 3);
  cache.set_clock(nullptr);
  cache.clear();
  dm::get_global_function_registry().remove("T_F");
}

}  // namespace
