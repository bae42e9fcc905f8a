// The per-thread block allocator: released blocks are reused, up to the
// number kept, also when they were released on another thread.
#include "shared/block_allocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace tarnwick::shared {
namespace {

// One type per test, so that each starts with an empty free list.
template <int>
struct Probe {
  std::string text = "a text too long to be held inside the string itself";
};

template <class T>
std::shared_ptr<T> made() {
  return std::allocate_shared<T>(BlockAllocator<T, 2>());
}

TEST(BlockAllocator, ReusesTheBlocksItKeepsLastReleasedFirst) {
  using P = Probe<0>;
  auto a = made<P>(), b = made<P>(), c = made<P>();
  const void *at_a = a.get(), *at_b = b.get();
  // Two are kept; the third goes back to operator delete.
  a.reset();
  b.reset();
  c.reset();
  auto x = made<P>(), y = made<P>();
  EXPECT_EQ(x.get(), at_b);
  EXPECT_EQ(y.get(), at_a);
  EXPECT_EQ(x->text, P().text);
}

TEST(BlockAllocator, ABlockReleasedOnAnotherThreadJoinsThatThreadsList) {
  using P = Probe<1>;
  auto here = made<P>();
  const void *at = here.get();
  const void *reused = nullptr;
  std::thread([&] {
    here.reset();
    auto again = made<P>();
    reused = again.get();
  }).join();
  // The block was reused there, and freed with that thread's list.
  EXPECT_EQ(reused, at);
}

}  // namespace
}  // namespace tarnwick::shared
