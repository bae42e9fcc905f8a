// Nesting bound of the reference stack.
#include "shared/reference_depth.h"

#include <algorithm>
#include <string>

#include "shared/context_vars.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"

namespace tarnwick::shared {

size_t reference_parts(std::string_view reference) {
  return static_cast<size_t>(std::count(reference.begin(), reference.end(), '.')) + 1;
}

void check_reference_depth(std::optional<std::string_view> pushing) {
  size_t parts = pushing ? reference_parts(*pushing) : 0;
  if (ReferenceStack stack = get_output_data_stack())
    for (const std::string &name : *stack) parts += reference_parts(name);
  if (parts > MAX_REFERENCE_RECURSION)
    throw ApplicationException(codes::EXCEEDED_MAX_REFERENCE_RECURSION,
                               "Reference cannot exceed " + std::to_string(MAX_REFERENCE_RECURSION) +
                                   " levels of recursion");
}

}  // namespace tarnwick::shared
