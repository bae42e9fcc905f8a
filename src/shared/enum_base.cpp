// Enumeration base: lookups, printed forms and reading printed forms back.
#include "shared/enum_base.h"

#include "shared/error_codes.h"
#include "shared/pyrepr.h"

namespace tarnwick::shared {

namespace {

// Length of the word character (letter, digit, underscore; non-ASCII letters
// and digits included) at s[i], or 0 when there is none. Non-ASCII code
// points count as word characters unless they are in the punctuation,
// symbol and space blocks that the engine may plausibly meet.
size_t word_char_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return (std::isalnum(c) || c == '_') ? 1 : 0;
  size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  uint32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr uint32_t latin1_word[] = {0xAA, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE};
  if (cp < 0xC0) {
    for (uint32_t w : latin1_word)
      if (cp == w) return len;
    return 0;
  }
  if (cp == 0xD7 || cp == 0xF7) return 0;
  if ((cp >= 0x2000 && cp <= 0x2BFF) || (cp >= 0x3000 && cp <= 0x3004) || (cp >= 0x3008 && cp <= 0x3020) ||
      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF0F) || cp == 0xFEFF)
    return 0;
  return len;
}

// Length of the run of word characters starting at i (0 when none).
size_t word_at(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size()) {
    size_t n = word_char_at(s, j);
    if (n == 0) break;
    j += n;
  }
  return j - i;
}

// Matches "<W.W: 'W'>" at the start of s; on success sets the second word.
bool match_debug_form(std::string_view s, std::string_view &member) {
  if (s.empty() || s[0] != '<') return false;
  size_t i = 1, n = word_at(s, i);
  if (n == 0) return false;
  i += n;
  if (i >= s.size() || s[i] != '.') return false;
  ++i;
  n = word_at(s, i);
  if (n == 0) return false;
  member = s.substr(i, n);
  i += n;
  if (s.substr(i, 3) != ": '") return false;
  i += 3;
  n = word_at(s, i);
  if (n == 0) return false;
  i += n;
  return s.substr(i, 2) == "'>";
}

// Matches "W.W" at the start of s; on success sets the second word.
bool match_text_form(std::string_view s, std::string_view &member) {
  size_t n = word_at(s, 0);
  if (n == 0 || n >= s.size() || s[n] != '.') return false;
  size_t m = word_at(s, n + 1);
  if (m == 0) return false;
  member = s.substr(n + 1, m);
  return true;
}

}  // namespace

std::optional<size_t> EnumDescriptor::index_of(std::string_view member_name) const {
  for (size_t i = 0; i < size; ++i)
    if (members[i] == member_name) return i;
  return std::nullopt;
}

size_t EnumDescriptor::index_from_string(std::string_view text) const {
  std::string_view member;
  if (match_debug_form(text, member) || match_text_form(text, member)) {
    if (auto idx = index_of(member)) return *idx;
    throw KeyError(std::string(member));
  }
  if (auto idx = index_of(text)) return *idx;
  throw ApplicationException(codes::STRING_DOES_NOT_MATCH_ANY_KNOWN_ENUM_FORMAT,
                             "String '" + std::string(text) + "' does not match any known enum format.");
}

std::string EnumDescriptor::text_form(size_t index) const {
  return std::string(name) + "." + std::string(members[index]);
}

std::string EnumDescriptor::debug_form(size_t index) const {
  return "<" + text_form(index) + ": " + py_repr_str(members[index]) + ">";
}

std::optional<Value> EnumMember::get_attr(std::string_view attr) const {
  if (attr == "name" || attr == "value") return Value(name_);
  return std::nullopt;
}

Value enum_member_value(const EnumDescriptor &descriptor, size_t index) {
  return Value(std::make_shared<EnumMember>(&descriptor, index));
}

std::vector<Value> enum_member_values(const EnumDescriptor &descriptor) {
  std::vector<Value> out;
  out.reserve(descriptor.size);
  for (size_t i = 0; i < descriptor.size; ++i) out.push_back(enum_member_value(descriptor, i));
  return out;
}

}  // namespace tarnwick::shared
