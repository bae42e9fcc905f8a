// The bound on request nesting. Every nested request and every nested
// translation pushes one name on the reference stack; the namespace they
// write into (the stack joined with ".") may have at most
// MAX_REFERENCE_RECURSION dot-separated parts. The bound is checked before
// any work, so a text that asks for endless nesting ends with an error
// instead of exhausting the stack.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwick::shared {

inline constexpr size_t MAX_REFERENCE_RECURSION = 10;

// Number of "."-separated parts of `reference` (a name without "." is one).
size_t reference_parts(std::string_view reference);

// Raises ApplicationException "EXCEEDED-MAX-REFERENCE-RECURSION" when the
// current reference stack, followed by `pushing` when given, would have more
// than MAX_REFERENCE_RECURSION parts. Changes nothing.
void check_reference_depth(std::optional<std::string_view> pushing = std::nullopt);

}  // namespace tarnwick::shared
