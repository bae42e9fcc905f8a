// Scanning helpers shared by the text helpers of the parse front end.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace tarnwick::parser::scan {

// Word characters as a Unicode-aware pattern engine sees them; bytes of
// non-ASCII characters count as word characters (nearly all are letters).
// The ASCII letters and digits are read directly (every locale the hosts run
// in classes them so), without a call into the C library per byte.
inline bool is_word_byte(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || static_cast<unsigned char>(c - '0') < 10 || c == '_' ||
         c >= 0x80;
}
inline bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool starts_with_ci(std::string_view s, size_t i, std::string_view word);
// Position past the stretch quoted by s[i] (see preserved_text.cpp), or npos.
size_t scan_quoted(std::string_view s, size_t i, char q);
// Parenthesis clean-up of text whose quoted stretches are set aside.
std::string remove_parentheses_core(const std::string &s);

}  // namespace tarnwick::parser::scan
