// Time-limited cache: hits, expiry, sweeping, keys, errors and isolation of
// handed-out values.
#include "shared/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarnwick::shared {
namespace {

// The cache is one instance for the whole process, so each test clears it before and after. Time
// comes from clock_, which a test moves by hand, so expiry needs no waiting.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TtlCache::instance().clear();
    TtlCache::instance().set_clock([this] { return clock_; });
  }
  void TearDown() override {
    // The clock function holds a pointer to this fixture, and the cache outlives it. It has to be
    // removed before the fixture is destroyed.
    TtlCache::instance().set_clock(nullptr);
    TtlCache::instance().clear();
  }
  double clock_ = 1000.0;
};

TEST_F(CacheTest, ServesWithinTtlAndRecomputesAfter) {
  int calls = 0;
  auto f = cached_function("f", [&](const CallArgs &) { return Value(++calls); }, 10);
  EXPECT_EQ(f({}), Value(1));
  clock_ += 9.5;
  EXPECT_EQ(f({}), Value(1));
  clock_ += 0.5;  // age exactly ttl: no longer served
  EXPECT_EQ(f({}), Value(2));
  EXPECT_EQ(TtlCache::instance().size(), 1u);
  clock_ -= 100;  // the wall clock stepping back makes entries look younger
  EXPECT_EQ(f({}), Value(2));
}

TEST_F(CacheTest, ZeroTtlNeverServes) {
  int calls = 0;
  // An entry is served only while its age is below the limit. Even with the clock standing still
  // the age is 0, which is not below 0, so both calls compute.
  auto f = cached_function("z", [&](const CallArgs &) { return Value(++calls); }, 0);
  f({});
  f({});
  EXPECT_EQ(calls, 2);
}

TEST_F(CacheTest, KeysByArgumentsAndName) {
  int calls = 0;
  auto f = cached_function("k", [&](const CallArgs &) { return Value(++calls); }, 100);
  // Gives -1 if it is ever run, so the 1 expected from g below can only come from the entry that f
  // stored.
  auto g = cached_function("k", [&](const CallArgs &) { return Value(-1); }, 100);
  CallArgs by_position{{1}, {}};
  CallArgs by_name{{}, {{"x", 1}}};
  CallArgs two_names{{}, {{"a", 1}, {"b", 2}}}, two_names_swapped{{}, {{"b", 2}, {"a", 1}}};
  EXPECT_EQ(f(by_position), Value(1));
  EXPECT_EQ(f(by_name), Value(2));
  EXPECT_EQ(f(two_names), Value(3));
  EXPECT_EQ(f(two_names_swapped), Value(3));
  EXPECT_EQ(g(by_position), Value(1));  // same name, same arguments: shared entry
}

TEST_F(CacheTest, SweepUsesTheCallersTtl) {
  auto long_lived = cached_function("long", [](const CallArgs &) { return Value(1); }, 1000);
  auto short_lived = cached_function("short", [](const CallArgs &) { return Value(2); }, 5);
  long_lived({});
  clock_ += 10;
  short_lived({});  // sweeps the 10-second-old entry of the other function
  EXPECT_EQ(TtlCache::instance().size(), 1u);
}

TEST_F(CacheTest, ErrorsAreNotCachedAndKeepOldEntries) {
  int calls = 0;
  bool fail = false;
  auto f = cached_function("e", [&](const CallArgs &) -> Value {
    ++calls;
    if (fail) throw std::runtime_error("boom");
    return Value(calls);
  }, 10);
  f({});
  clock_ += 20;
  fail = true;
  EXPECT_THROW(f({}), std::runtime_error);
  EXPECT_THROW(f({}), std::runtime_error);
  // One success and two failures: the second failing call ran the function again, so the first
  // error was not stored.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(TtlCache::instance().size(), 1u);  // the stale entry stays
}

TEST_F(CacheTest, HandedOutValuesCannotChangeTheCache) {
  auto f = cached_function("m", [](const CallArgs &) { return Value::list({1}); }, 100);
  Value first = f({});
  // Changes the list returned by the miss, and below the one returned by a hit. Both must be
  // separate from the stored value.
  first.as_list().push_back(2);
  Value second = f({});
  second.as_list().push_back(3);
  EXPECT_EQ(f({}), Value::list({1}));
}

TEST_F(CacheTest, ConcurrentCallers) {
  std::atomic<int> calls{0};
  auto f = cached_function("c", [&](const CallArgs &a) { ++calls; return a.positional[0]; }, 100);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) EXPECT_EQ(f(CallArgs{{i % 10}, {}}), Value(i % 10));
    });
  for (auto &th : threads) th.join();
  // Only a lower bound holds: threads that miss the same key together may each compute it. The
  // number of entries is exact, one for each of the ten arguments.
  EXPECT_GE(calls.load(), 10);
  EXPECT_EQ(TtlCache::instance().size(), 10u);
}

}  // namespace
}  // namespace tarnwick::shared
