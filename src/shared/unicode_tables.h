// The engine's one Unicode module: Python's str rules for UTF-8 text, read
// from tables that scripts/gen_unicode_tables.py generates from the
// interpreter itself. Character classes answer as str.isspace(),
// str.isalnum(), str.isdecimal() and the `re` module's \s, \w and \d on str
// patterns do; lower() and upper() are str.lower() (final sigma included)
// and str.upper(), str.title() and str.capitalize() with their
// multi-character results.
//
// Text functions take UTF-8. A byte that does not start a valid sequence is
// treated as one character that belongs to no class and maps to itself, so
// nothing is ever lost or reordered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::shared::unicode {

// Unicode version of the tables (the generating interpreter's).
std::string_view tables_version();

bool is_space(char32_t c);      // str.isspace()
bool is_alnum(char32_t c);      // str.isalnum()
bool is_word(char32_t c);       // re's \w: alnum or "_"
bool is_decimal(char32_t c);    // str.isdecimal(), re's \d
int decimal_value(char32_t c);  // int() of one decimal digit, -1 for others
bool is_cased(char32_t c);
bool is_case_ignorable(char32_t c);
bool is_printable(char32_t c);  // str.isprintable()
// The lower-case ASCII letter that `c` matches under the `re` module's
// IGNORECASE (both ASCII cases, and U+0130, U+0131, U+017F, U+212A), or 0.
char ignore_case_ascii(char32_t c);
// Whether `c` matches the ASCII letter `letter` (either case) under
// IGNORECASE; any other `letter` matches only itself.
bool matches_ignore_case(char32_t c, char letter);

// Decodes the character at byte `i` of `s`. Returns its length in bytes and
// sets `cp`; for a byte that does not begin a valid UTF-8 sequence (bad
// lead, truncated, overlong, surrogate, beyond U+10FFFF) returns 0.
size_t decode_utf8(std::string_view s, size_t i, char32_t &cp);
// Whether all of `s` is valid UTF-8.
bool is_valid_utf8(std::string_view s);

std::string lower(std::string_view s);       // str.lower()
std::string upper(std::string_view s);       // str.upper()
std::string title(std::string_view s);       // str.title()
std::string capitalize(std::string_view s);  // str.capitalize()

// str.strip() with no argument: `s` without leading and trailing white space.
std::string_view strip(std::string_view s);

}  // namespace tarnwick::shared::unicode
