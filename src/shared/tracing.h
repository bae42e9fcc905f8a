// Tracing spans: a name, attributes and nesting. Spans cost almost nothing
// unless a recorder is installed; tests install a SpanRecorder to see them.
//
//   shared::trace::Span span("parse_actions");
//   span.set_attribute("statements", n);
//
//   shared::trace::SpanRecorder recorder;   // in a test
//   ... run code ...
//   recorder.spans()  -> name, attributes, parent index, depth, per span
//
// Nesting follows the spans alive on the calling thread: a span started
// while another is alive on the same thread is its child.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/value.h"

namespace tarnwick::shared::trace {

struct SpanRecord {
  std::string name;
  std::vector<std::pair<std::string, Value>> attributes;
  int parent = -1;  // index in SpanRecorder::spans(), -1 for a root span
  int depth = 0;
  bool ended = false;
  bool failed = false;  // ended while an exception was propagating
};

class Span {
 public:
  explicit Span(std::string_view name);
  ~Span();
  Span(const Span &) = delete;
  Span &operator=(const Span &) = delete;
  void set_attribute(std::string_view key, Value value);
  bool recording() const { return index_ >= 0; }

 private:
  int index_ = -1;
  int previous_ = -1;
  int uncaught_ = 0;
};

// While alive, records every span of every thread, in start order.
class SpanRecorder {
 public:
  SpanRecorder();
  ~SpanRecorder();
  SpanRecorder(const SpanRecorder &) = delete;
  SpanRecorder &operator=(const SpanRecorder &) = delete;
  std::vector<SpanRecord> spans() const;
};

}  // namespace tarnwick::shared::trace
