// Record texts made on first read: made once, seen by every reader as the
// string they stand for, and made again after a failed attempt.
#include "shared/deferred_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::shared {
namespace {

// Checks that a deferred text runs its producer at the first read, not when it is built, and then
// answers from the stored result. Equality from either side, JSON, repr and str all count as
// reads, and together they cost one call.
TEST(DeferredText, MadeOnceOnFirstReadAndSeenAsItsString) {
  int calls = 0;
  Value v = deferred_text([&] {
    ++calls;
    return std::string("it's \"x\"\n");
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(v, Value("it's \"x\"\n"));
  EXPECT_EQ(Value("it's \"x\"\n"), v);
  EXPECT_NE(v, Value("other"));
  EXPECT_EQ(to_json(v, JsonStyle::Compact), to_json(Value("it's \"x\"\n"), JsonStyle::Compact));
  EXPECT_EQ(py_repr(v), py_repr(Value("it's \"x\"\n")));
  EXPECT_EQ(py_str(v), "it's \"x\"\n");
  EXPECT_EQ(calls, 1);
}

// The first read throws and stores nothing, the second calls the producer again and keeps "done",
// and the third reuses it: two calls for three reads.
TEST(DeferredText, FailedProducerIsCalledAgainByTheNextRead) {
  int calls = 0;
  auto text = std::make_shared<DeferredText>([&]() -> std::string {
    if (++calls == 1) throw std::runtime_error("not yet");
    return "done";
  });
  EXPECT_THROW(text->text(), std::runtime_error);
  EXPECT_EQ(text->text(), "done");
  EXPECT_EQ(text->text(), "done");
  EXPECT_EQ(calls, 2);
}

TEST(DeferredText, ConcurrentReadersShareOneText) {
  std::atomic<int> calls = 0;
  auto text = std::make_shared<DeferredText>([&] {
    ++calls;
    return std::string(1000, 'a');
  });
  std::vector<std::thread> readers;
  // Eight threads may all arrive before a text exists; one runs the producer and the rest must
  // still get the full 1000 characters.
  for (int i = 0; i < 8; ++i) readers.emplace_back([&] { EXPECT_EQ(text->text().size(), 1000u); });
  for (auto &t : readers) t.join();
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace tarnwick::shared
