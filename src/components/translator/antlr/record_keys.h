// Key tests of the passes that read a parsed value's entries in one sweep.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tarnwick::translator::antlr {

// `key` against a literal of the same length (the caller has matched the
// lengths, as its switch on the size does): a compare of known length,
// written inline, where the view's operator== may be left out of line.
template <size_t N>
inline bool key_is(std::string_view key, const char (&literal)[N]) {
  return std::memcmp(key.data(), literal, N - 1) == 0;
}

}  // namespace tarnwick::translator::antlr
