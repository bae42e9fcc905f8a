// Helpers on texts: prefix and multiple replacements, LIKE matching,
// transformations outside quoted parts and duration parsing.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::shared {

// replacement + rest when original starts with string_to_replace (once).
std::string replace_at_start(std::string_view original_str, std::string_view string_to_replace,
                             std::string_view replacement);
// Each member in order replaces every non-overlapping occurrence; an empty
// member inserts replace_by before every character and at the end.
std::string replace_multiple(std::string_view original_str, const std::vector<std::string> &strings_to_replace,
                             std::string_view replace_by);
std::string replace_multiple_at_start(std::string_view original_str,
                                      const std::vector<std::string> &strings_to_replace,
                                      std::string_view replace_by);

// "^" + pattern with "%" -> "(.*)" + "$", as a regular expression over the
// whole content. An invalid pattern raises ValueError. Patterns of plain
// characters, "." and "%" match any length of text; patterns with other
// regular-expression syntax are limited to texts of 4096 bytes (ValueError).
bool is_like(std::string_view pattern, std::string_view content);

// Every character (code point) outside '...' and `...` replaced by
// transform(character); no escapes, an unclosed quote runs to the end.
std::string transform_outside_quotes(std::string_view text,
                                     const std::function<std::string(std::string_view)> &transform);

// "1.5h" -> 5400.0; units ms, s, m, h, d; nullopt when malformed.
std::optional<double> parse_duration(std::string_view s);

// Calls `word` with the text's bytes eight at a time, the last ones
// zero-padded: how a digest reads a text without a call per byte.
template <class Word>
void for_each_text_word(std::string_view s, Word &&word) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    word(w);
  }
  if (i < s.size()) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    word(w);
  }
}

}  // namespace tarnwick::shared
