// A stamp of the function declarations in force on this thread, for the
// memos that keep what a declaration answers: the process registry's stamp
// with the request's own registry's. Each request makes its own registry
// and most leave it empty; an empty one adds nothing, so that the memos
// outlive such requests.
#pragma once

#include <cstdint>

#include "datamodel/functions/registry.h"

namespace tarnwick::translator::query {

struct DeclarationsStamp {
  uint64_t global = 0, local = 0;
  bool operator==(const DeclarationsStamp &) const = default;
};

inline DeclarationsStamp declarations_in_force() {
  const datamodel::LocalFunctionRegistry &local = datamodel::get_local_function_registry();
  return {datamodel::get_global_function_registry().change_stamp(),
          local.functions().empty() ? 0 : local.change_stamp()};
}

}  // namespace tarnwick::translator::query
