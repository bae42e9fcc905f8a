// What the Python comparisons cannot reach: bytes that are not UTF-8, and
// the decoder's refusals. (Agreement with str over every code point is
// checked by tests/python/test_shared_unicode.py.)
#include <gtest/gtest.h>

#include "shared/unicode_tables.h"

namespace tarnwick::shared::unicode {
namespace {

TEST(UnicodeTables, InvalidBytesPassThroughUnchanged) {
  const std::string text = "A\xff\xce\xa3\xc3" "b\xed\xa0\x80\xce\xa3";
  EXPECT_EQ(upper(text), "A\xff\xce\xa3\xc3" "B\xed\xa0\x80\xce\xa3");
  // A stray byte is neither cased nor case-ignorable, so a capital sigma
  // right after one takes the medial form.
  EXPECT_EQ(lower(text), "a\xff\xcf\x83\xc3" "b\xed\xa0\x80\xcf\x83");
  EXPECT_EQ(strip(" \xff "), "\xff");
  EXPECT_EQ(strip("\xe3\x80"), "\xe3\x80");  // a truncated ideographic space is kept
}

TEST(UnicodeTables, DecoderRefusals) {
  struct Case {
    std::string bytes;
    size_t length;
  } cases[] = {
      {"a", 1},
      {"\xc3\xa4", 2},
      {"\xe2\x80\xa8", 3},
      {"\xf0\x9f\x98\x80", 4},
      {"\xc0\x80", 0},          // overlong
      {"\xe0\x80\x80", 0},      // overlong
      {"\xed\xa0\x80", 0},      // surrogate
      {"\xf4\x90\x80\x80", 0},  // beyond U+10FFFF
      {"\xe2\x80", 0},          // truncated
      {"\x80", 0},              // continuation byte first
      {"\xf8\x88\x80\x80\x80", 0},
  };
  for (const auto &c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(decode_utf8(c.bytes, 0, cp), c.length) << testing::PrintToString(c.bytes);
  }
  EXPECT_TRUE(is_valid_utf8("plain ü \xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("x\xc3"));
}

}  // namespace
}  // namespace tarnwick::shared::unicode

// The parser's upper-casing (query-mode keywords, preserved text) is
// str.upper() from the same tables, whatever the machine's C library says.
#include "components/parser/utils.h"

namespace tarnwick::parser {
namespace {

TEST(UpperUnicode, AgreesWithPythonOnMultiCharacterLetters) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"ǰ", "J\xcc\x8c"},
      {"ﬓ ﬔ ﬕ ﬖ ﬗ", "ՄՆ ՄԵ ՄԻ ՎՆ ՄԽ"},
      {"ΐ", "\xce\x99\xcc\x88\xcc\x81"},
      {"ß ﬁ ŉ", "SS FI \xca\xbcN"},
      {"select ÿ", "SELECT Ÿ"},
  };
  for (const auto &c : cases) EXPECT_EQ(upper_unicode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tarnwick::parser
