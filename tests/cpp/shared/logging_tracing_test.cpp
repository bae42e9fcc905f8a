// Structured logging fields and tracing spans (recorded only while a
// recorder lives).
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "shared/logging.h"
#include "shared/tracing.h"

namespace tarnwick::shared {
namespace {

// Checks that a logger is one object per module name and that a capture holds an event's module,
// level and fields in order. The tracing tests then read the recorder's flat list, where spans
// stand in the order they were opened and name their parent by its index in that list.
TEST(Logging, OneLoggerPerModuleAndCapturedFields) {
  const log::Logger &a = log::get_logger("test.module");
  EXPECT_EQ(&a, &log::get_logger("test.module"));
  log::CapturedLogs logs;
  a.debug("event happened", {{"count", 3}, {"names", Value::list({"x"})}});
  auto found = logs.find("event happened");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].module, "test.module");
  EXPECT_EQ(found[0].level, spdlog::level::debug);
  EXPECT_EQ(found[0].fields[1].second, Value::list({"x"}));
}

TEST(Tracing, SpansDoNothingWithoutARecorder) {
  trace::Span span("unrecorded");
  EXPECT_FALSE(span.recording());
  span.set_attribute("k", 1);  // harmless
}

TEST(Tracing, RecordsNamesAttributesNestingAndFailures) {
  trace::SpanRecorder recorder;
  {
    trace::Span outer("parse");
    outer.set_attribute("statements", 2);
    {
      trace::Span inner("listener");
    }
    // The throw destroys the span by unwinding before the handler runs, and that alone marks it
    // failed; no call here reports the error.
    try {
      trace::Span failing("rewrite");
      throw std::runtime_error("x");
    } catch (const std::runtime_error &) {
    }
  }
  // Joining first means the other thread's span has ended before the list is read.
  std::thread([] { trace::Span other("other-thread"); }).join();
  auto spans = recorder.spans();
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0].name, "parse");
  EXPECT_EQ(spans[0].attributes, (std::vector<std::pair<std::string, Value>>{{"statements", 2}}));
  EXPECT_EQ(spans[1].parent, 0);
  EXPECT_EQ(spans[1].depth, 1);
  EXPECT_TRUE(spans[2].failed);
  EXPECT_FALSE(spans[1].failed);
  EXPECT_EQ(spans[3].parent, -1);  // another thread starts its own tree
  for (const auto &s : spans) EXPECT_TRUE(s.ended);
}

}  // namespace
}  // namespace tarnwick::shared
