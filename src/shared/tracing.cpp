// Tracing spans (see tracing.h): a no-op unless a SpanRecorder is alive.
#include "shared/tracing.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace tarnwick::shared::trace {

namespace {

std::atomic<bool> g_recording{false};
std::mutex g_mutex;
std::vector<SpanRecord> g_spans;
// Index in g_spans of the innermost recorded span alive on this thread, -1 when there is none.
thread_local int t_current = -1;

}  // namespace

Span::Span(std::string_view name) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  SpanRecord r;
  r.name = std::string(name);
  r.parent = t_current;
  // The list may have been cleared since t_current was set; an index past its end gives depth 0
  // instead of a read out of bounds.
  r.depth = t_current >= 0 && t_current < static_cast<int>(g_spans.size()) ? g_spans[t_current].depth + 1 : 0;
  g_spans.push_back(std::move(r));
  index_ = static_cast<int>(g_spans.size()) - 1;
  previous_ = t_current;
  t_current = index_;
  // Baseline for the destructor: a span started during unwinding is marked failed only if a
  // further exception is in flight when it ends.
  uncaught_ = std::uncaught_exceptions();
}

Span::~Span() {
  if (index_ < 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (index_ < static_cast<int>(g_spans.size())) {
    g_spans[index_].ended = true;
    g_spans[index_].failed = std::uncaught_exceptions() > uncaught_;
  }
  // Restored even when the record is gone. Spans must therefore end on the thread that started
  // them, in reverse order of their start.
  t_current = previous_;
}

void Span::set_attribute(std::string_view key, Value value) {
  if (index_ < 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (index_ < static_cast<int>(g_spans.size()))
    g_spans[index_].attributes.emplace_back(std::string(key), std::move(value));
}

SpanRecorder::SpanRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_spans.clear();
  g_recording.store(true);
}

SpanRecorder::~SpanRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recording.store(false);
  g_spans.clear();
}

std::vector<SpanRecord> SpanRecorder::spans() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Copied under the lock; spans still open show `ended` as false.
  return g_spans;
}

}  // namespace tarnwick::shared::trace
