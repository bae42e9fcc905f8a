// A text of the output record that is made the first time something reads
// it. Some entries (the query-plan display) cost as much to write as the SQL
// itself and are read by few hosts; the record holds a DeferredText in their
// place, which every reader sees as the string it stands for: it compares
// equal to it, prints and writes to JSON as it, and the Python bindings hand
// the host a plain str.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shared/value.h"

namespace tarnwick::shared {

class DeferredText final : public HostObject {
 public:
  using Producer = std::function<std::string()>;
  explicit DeferredText(Producer producer) : producer_(std::move(producer)) {}

  // The text, made on the first call; the producer is released afterwards.
  // A producer that throws is called again by the next read.
  const std::string &text() const;

  std::string type_name() const override { return "str"; }
  std::string str() const override { return text(); }
  std::string repr() const override;
  const std::string *string_value() const override { return &text(); }

 private:
  // A mutex and a flag rather than std::call_once: a producer that throws
  // must leave the text unmade for the next reader, and call_once's
  // exceptional exit is not dependable under every runtime (it hangs under
  // the thread sanitizer).
  mutable std::mutex mutex_;
  mutable std::atomic<bool> made_{false};
  mutable Producer producer_;
  mutable std::string text_;
};

// A record value standing for the text `producer` makes when it is first read.
Value deferred_text(DeferredText::Producer producer);

}  // namespace tarnwick::shared
