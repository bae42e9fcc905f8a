// Letter case and whitespace stripping of UTF-8 text, as Python's str does
// it for the scripts that SQL names and messages use.
#include <cstdint>
#include <string>

#include "shared/unicode_tables.h"
#include "shared/utf8.h"

#include "template/errors.h"
#include "template/methods.h"
#include "template/ops.h"

namespace tarnwick::tmpl {

namespace {

// Reads the code point at `i` and moves `i` past it; `i` must be inside the text.
uint32_t decode(std::string_view s, size_t &i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The leading bits of the first byte give the length. A stray continuation byte matches none of
  // the patterns and is taken as one character.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text is read as a single byte, which keeps the loop below
  // within bounds.
  if (i + len > s.size()) len = 1;
  // The mask drops the length bits: for C3 89, 0xC3 & 0x1F is 3, and 3 * 64 + 9 gives 0xC9.
  uint32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

void encode(std::string &out, uint32_t cp) { shared::append_utf8(out, cp); }

uint32_t to_lower(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  // 0xD7 is the multiplication sign, which sits among the letters but has no case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
  // Capitals are odd in this range and even in the ranges on either side, so 0x139 becomes 0x13A.
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  // 0x3A2 is unassigned; shifting it would produce the final sigma, 0x3C2.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // These Cyrillic capitals lie 80 below their small letters, not 32: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

uint32_t to_upper(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0xB5) return c;
  // The micro sign's capital is the Greek capital mu, outside the Latin ranges.
  if (c == 0xB5) return 0x39C;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x101 && c <= 0x137 && c % 2 == 1) return c - 1;
  if (c >= 0x13A && c <= 0x148 && c % 2 == 0) return c - 1;
  if (c >= 0x14B && c <= 0x177 && c % 2 == 1) return c - 1;
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  // Final sigma shares its capital with the ordinary sigma, so lowering the result gives 0x3C3,
  // not 0x3C2.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// Sharp s (0xDF) is named because neither mapping changes it, though it is a letter with case.
bool is_cased(uint32_t c) { return to_lower(c) != c || to_upper(c) != c || c == 0xDF; }

bool is_py_space(uint32_t c) { return shared::unicode::is_space(c); }

template <class F>
std::string map_chars(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      encode(out, f(c));
      ++i;
    } else {
      encode(out, f(decode(s, i)));
    }
  }
  return out;
}

// The text with its ASCII letters in `from`..`from + 25` shifted by
// `shift`; false when the text holds a byte that is not ASCII.
bool shift_ascii_letters(std::string_view s, char from, int shift, std::string &out) {
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // `out` is then only partly filled, so the caller must discard it and convert the whole text
    // again.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    out[i] = c >= from && c <= from + 25 ? static_cast<char>(c + shift) : c;
  }
  return true;
}

}  // namespace

// Names and type names are mostly ASCII, whose letters alone change case.
std::string py_lower(std::string_view s) {
  std::string out;
  if (shift_ascii_letters(s, 'A', 32, out)) return out;
  return map_chars(s, to_lower);
}

std::string py_upper(std::string_view s) {
  std::string out;
  if (shift_ascii_letters(s, 'a', -32, out)) return out;
  // to_upper leaves sharp s as it is, so its two bytes are still there for the loop below to
  // expand: "straße" becomes "STRASSE".
  out = map_chars(s, to_upper);
  // German sharp s has no single upper-case letter.
  for (size_t p; (p = out.find("\xC3\x9F")) != std::string::npos;) out.replace(p, 2, "SS");
  return out;
}

std::string py_capitalize(std::string_view s) {
  std::string out;
  bool first = true;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = decode(s, i);
    encode(out, first ? to_upper(c) : to_lower(c));
    first = false;
  }
  return out;
}

std::string py_title(std::string_view s) {
  std::string out;
  bool prev_cased = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = decode(s, i);
    encode(out, prev_cased ? to_lower(c) : to_upper(c));
    // Any character without case starts a new word, digits and apostrophes included: "o'neil x2y"
    // becomes "O'Neil X2Y".
    prev_cased = is_cased(c);
  }
  return out;
}

std::string py_strip(std::string_view s, const Value &chars, bool left, bool right) {
  std::vector<std::string_view> set;
  if (!chars.is_null()) {
    if (!chars.is_string()) throw OperationError("strip arg must be None or str");
    // `chars` is a set of characters, not a prefix or suffix: stripping "xy" from "yxabcx" leaves
    // "abc". Whole UTF-8 characters are compared, so none is split.
    set = utf8_chars(chars.as_string());
  }
  auto strippable = [&](std::string_view ch) {
    if (chars.is_null()) {
      size_t i = 0;
      return is_py_space(decode(ch, i));
    }
    for (auto c : set)
      if (c == ch) return true;
    return false;
  };
  auto items = utf8_chars(s);
  size_t lo = 0, hi = items.size();
  if (left)
    while (lo < hi && strippable(items[lo])) ++lo;
  if (right)
    while (hi > lo && strippable(items[hi - 1])) --hi;
  // With nothing left, items[lo] and items[hi - 1] may not exist.
  if (lo == hi) return "";
  // The items are views into `s`, so the kept range is copied in one piece.
  const char *begin = items[lo].data();
  const char *end = items[hi - 1].data() + items[hi - 1].size();
  return std::string(begin, end);
}

std::string py_replace(std::string_view s, std::string_view old, std::string_view repl, int64_t count) {
  std::string out;
  // A negative count means no limit.
  if (count < 0) count = INT64_MAX;
  if (old.empty()) {
    // Python inserts the replacement around every character.
    auto chars = utf8_chars(s);
    int64_t done = 0;
    // Runs one step past the last character for the slot at the end: "ab" with "-" gives "-a-b-",
    // or "-a-b" when count is 2.
    for (size_t i = 0; i <= chars.size(); ++i) {
      if (done < count) {
        out += repl;
        ++done;
      }
      if (i < chars.size()) out += chars[i];
    }
    return out;
  }
  size_t pos = 0;
  int64_t done = 0;
  while (done < count) {
    // An empty `old` would match at `pos` without advancing, which is why it is handled above.
    size_t hit = s.find(old, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out += repl;
    // The search resumes after the match, so matches do not overlap and inserted text is not
    // searched: replacing "aa" by "b" in "aaa" gives "ba".
    pos = hit + old.size();
    ++done;
  }
  out.append(s.substr(pos));
  return out;
}

}  // namespace tarnwick::tmpl
