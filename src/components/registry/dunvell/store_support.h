// Helpers shared by the store's change operations (not part of its interface).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "components/registry/dunvell/registry_store.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace tarnwick::registry::detail {

// Who changes the registry: the identity's id and project.
struct Changer {
  std::string id;
  std::string project;
};
Changer current_changer();

const shared::log::Logger &store_logger();

// The statuses recorded so far, as a mapping for an error's extensions
// (entries not yet decided, with an empty status, left out).
Value results_value(const ChangeResults &results);

// The value of `key` in a details mapping, or null.
Value detail(const Value &details, const char *key);

// Raises `error` with the currently handled exception attached as its cause.
template <class E>
[[noreturn]] void raise_with_cause(E error) {
  std::throw_with_nested(std::move(error));
}

}  // namespace tarnwick::registry::detail
