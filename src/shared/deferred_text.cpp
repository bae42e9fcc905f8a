// Texts made on first read (see deferred_text.h).
#include "shared/deferred_text.h"

#include "shared/pyrepr.h"

namespace tarnwick::shared {

const std::string &DeferredText::text() const {
  // Pairs with the release store below: a reader that sees true also sees the finished text_,
  // without taking the lock.
  if (made_.load(std::memory_order_acquire)) return text_;
  std::lock_guard lock(mutex_);
  // Another thread may have made the text while this one waited for the lock.
  if (!made_.load(std::memory_order_relaxed)) {
    text_ = producer_();
    producer_ = nullptr;
    made_.store(true, std::memory_order_release);
  }
  return text_;
}

std::string DeferredText::repr() const { return py_repr_str(text()); }

Value deferred_text(DeferredText::Producer producer) {
  return Value(std::make_shared<DeferredText>(std::move(producer)));
}

}  // namespace tarnwick::shared
