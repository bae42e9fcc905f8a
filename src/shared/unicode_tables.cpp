// Lookups over the generated tables of shared/unicode_tables_data.h and the
// str-like text functions built on them.
#include "shared/unicode_tables.h"

#include <algorithm>
#include <vector>

#include "shared/unicode_tables_data.h"
#include "shared/utf8.h"

namespace tarnwick::shared::unicode {

namespace ut = tarnwick::shared::unicode_tables;

namespace {

// Needs a table sorted by `first` with ranges that don't overlap. upper_bound finds the first
// range starting after `c`, so only the range before it can contain `c`.
template <size_t N>
bool in_ranges(const ut::CodePointRange (&table)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), static_cast<uint32_t>(c),
                             [](uint32_t v, const ut::CodePointRange &r) { return v < r.first; });
  return it != std::begin(table) && c <= std::prev(it)->last;
}

// Needs a table sorted by `from`. nullptr means that the character has no entry and maps to
// itself.
template <size_t N>
const ut::CaseMapping *find_mapping(const ut::CaseMapping (&table)[N], char32_t c) {
  auto it = std::lower_bound(std::begin(table), std::end(table), static_cast<uint32_t>(c),
                             [](const ut::CaseMapping &m, uint32_t v) { return m.from < v; });
  return it != std::end(table) && it->from == c ? &*it : nullptr;
}

// A byte outside any valid sequence is carried as this flag plus the byte:
// it belongs to no class and is written back unchanged.
constexpr char32_t kRawByte = 0x80000000u;

std::vector<char32_t> decode_all(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t len = decode_utf8(s, i, cp);
    if (len == 0) {
      // The flag bit lies far above U+10FFFF, so byte 0xFF becomes 0x800000FF and can't be
      // confused with a decoded character.
      out.push_back(kRawByte | static_cast<unsigned char>(s[i]));
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

void put(std::string &out, char32_t c) {
  if (c & kRawByte)
    out += static_cast<char>(c & 0xFF);
  else
    append_utf8(out, c);
}

template <size_t N>
void put_mapped(std::string &out, const ut::CaseMapping (&table)[N], char32_t c) {
  if (const auto *m = (c & kRawByte) ? nullptr : find_mapping(table, c)) {
    // One character may map to several, as when "ß" is upper-cased to "SS", so the output can hold
    // more characters than the input.
    for (int k = 0; k < m->length; ++k) append_utf8(out, m->to[k]);
  } else {
    put(out, c);
  }
}

// str.lower()'s rule for a capital sigma at `i`: final form when a cased
// letter precedes it and none follows, case-ignorable characters skipped.
bool is_final_sigma(const std::vector<char32_t> &cps, size_t i) {
  size_t j = i;
  char32_t c = 0;
  bool found = false;
  while (j > 0) {
    c = cps[--j];
    if (!is_case_ignorable(c)) {
      found = true;
      break;
    }
  }
  // A sigma with nothing but ignorable characters before it, or standing first, is not final: a
  // lone capital sigma becomes U+03C3.
  if (!found || !is_cased(c)) return false;
  for (size_t k = i + 1; k < cps.size(); ++k) {
    // The first character that is not ignorable decides: a space after the sigma makes it final, a
    // letter does not.
    if (!is_case_ignorable(cps[k])) return !is_cased(cps[k]);
  }
  return true;
}

bool all_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

}  // namespace

std::string_view tables_version() { return ut::kUnicodeVersion; }

bool is_space(char32_t c) {
  // ASCII is answered without a table search. The separators 0x1C to 0x1F count as white space
  // here, which C's isspace does not do in the "C" locale.
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
  return in_ranges(ut::kSpace, c);
}

bool is_alnum(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return in_ranges(ut::kAlnum, c);
}

bool is_word(char32_t c) { return c == '_' || is_alnum(c); }

char ignore_case_ascii(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c < 0x80) return 0;
  for (const auto &f : ut::kIgnoreCaseAscii)
    if (f.from == c) return f.letter;
  return 0;
}

bool matches_ignore_case(char32_t c, char letter) {
  // `letter` is folded first because ignore_case_ascii answers in lower case. For a non-letter
  // that function would return 0, so such characters are compared directly.
  const char folded = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
  if (folded < 'a' || folded > 'z') return c == static_cast<unsigned char>(letter);
  return ignore_case_ascii(c) == folded;
}

int decimal_value(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1;
  auto it = std::upper_bound(std::begin(ut::kDecimal), std::end(ut::kDecimal), static_cast<uint32_t>(c),
                             [](uint32_t v, const ut::DecimalRun &r) { return v < r.first; });
  if (it == std::begin(ut::kDecimal)) return -1;
  --it;
  // A run holds consecutive digits, so the value follows from the distance to its start: in a run
  // starting at U+0660 with value 0, U+0663 gives 3.
  return c <= it->last ? it->value + static_cast<int>(c - it->first) : -1;
}

bool is_decimal(char32_t c) { return decimal_value(c) >= 0; }
bool is_cased(char32_t c) { return in_ranges(ut::kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(ut::kCaseIgnorable, c); }
bool is_printable(char32_t c) { return !in_ranges(ut::kNonPrintable, c); }

// `i` must be below s.size(). `cp` is meaningful only when the result is not 0, since a refused
// sequence may already have written to it.
size_t decode_utf8(std::string_view s, size_t i, char32_t &cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a truncated sequence at the end of the text
  // is not read past its end.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // `min` is the smallest code point that needs `len` bytes. The bytes C0 80 decode to 0, which is
  // below 0x80, and are refused as overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t len = decode_utf8(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

namespace {

// Lower-cases cps[i] as str.lower() does inside a text.
void put_lower(std::string &out, const std::vector<char32_t> &cps, size_t i) {
  // Capital sigma is the one letter whose lower case depends on its neighbours, which is why this
  // takes the whole text and an index instead of one character.
  if (cps[i] == 0x3A3)
    append_utf8(out, is_final_sigma(cps, i) ? 0x3C2 : 0x3C3);
  else
    put_mapped(out, ut::kLower, cps[i]);
}

// An ASCII text with the letters from..to shifted by `delta`, written in
// place byte for byte (whole query texts come here).
std::string ascii_case_mapped(std::string_view s, char from, char to, int delta) {
  std::string out(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    out[i] = (ch >= from && ch <= to) ? static_cast<char>(ch + delta) : ch;
  }
  return out;
}

}  // namespace

std::string lower(std::string_view s) {
  // ASCII text has no sigma and no mapping that changes its length, so it skips decoding and the
  // tables.
  if (all_ascii(s)) return ascii_case_mapped(s, 'A', 'Z', 32);
  std::string out;
  out.reserve(s.size());
  const auto cps = decode_all(s);
  for (size_t i = 0; i < cps.size(); ++i) put_lower(out, cps, i);
  return out;
}

std::string title(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto cps = decode_all(s);
  bool previous_is_cased = false;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (previous_is_cased)
      put_lower(out, cps, i);
    else
      put_mapped(out, ut::kTitle, cps[i]);
    // Any character that is not cased starts a new word, an apostrophe included: "they're" becomes
    // "They'Re". A raw byte does the same.
    previous_is_cased = !(cps[i] & kRawByte) && is_cased(cps[i]);
  }
  return out;
}

std::string capitalize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto cps = decode_all(s);
  for (size_t i = 0; i < cps.size(); ++i) {
    // The title table is used instead of the upper one because they differ for digraphs: U+01C6
    // becomes U+01C5, not U+01C4.
    if (i == 0)
      put_mapped(out, ut::kTitle, cps[i]);
    else
      put_lower(out, cps, i);
  }
  return out;
}

std::string upper(std::string_view s) {
  if (all_ascii(s)) return ascii_case_mapped(s, 'a', 'z', -32);
  std::string out;
  out.reserve(s.size());
  for (char32_t c : decode_all(s)) put_mapped(out, ut::kUpper, c);
  return out;
}

std::string_view strip(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    size_t len = decode_utf8(s, begin, cp);
    // An invalid byte is not white space, so stripping stops there and the byte is kept.
    if (len == 0 || !is_space(cp)) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t cp;
    size_t len = decode_utf8(s, start, cp);
    // The decoded length must reach exactly to `end`; otherwise the tail is not one whole
    // character and stays. For a trailing U+3000 (E3 80 80), `start` steps back to E3 and the
    // length 3 equals end - start.
    if (len != end - start || !is_space(cp)) break;
    end = start;
  }
  // The result is a view into `s` and is valid only as long as that text is.
  return s.substr(begin, end - begin);
}

}  // namespace tarnwick::shared::unicode
