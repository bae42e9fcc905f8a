// Texts made on first read (see deferred_text.h).
#include "shared/deferred_text.h"

#include "shared/pyrepr.h"

namespace tarnwick::shared {

const std::string &DeferredText::text() const {
  std::call_once(once_, [this] {
    text_ = producer_();
    producer_ = nullptr;
  });
  return text_;
}

std::string DeferredText::repr() const { return py_repr_str(text()); }

Value deferred_text(DeferredText::Producer producer) {
  return Value(std::make_shared<DeferredText>(std::move(producer)));
}

}  // namespace tarnwick::shared
