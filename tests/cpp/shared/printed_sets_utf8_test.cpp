// The set and key-collection printed forms, and the strict UTF-8 decoder.
#include <gtest/gtest.h>

#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/utf8.h"

using namespace tarnwick::shared;

// Compares printed collections and strings with the exact text Python's repr gives, then checks
// the decoder on good and bad bytes. The good text runs through one to four byte sequences; the
// bad rows are decoded one by one, and both the exception type and its full message must match.
TEST(PrintedCollections, SetsSortByCodePoint) {
  EXPECT_EQ(py_repr_set({}), "set()");
  // The repeated 'a' prints once. Z (0x5A) sorts before a (0x61), and é (0xE9) comes last.
  EXPECT_EQ(py_repr_set({"b", "a", "Z", "é", "a"}), "{'Z', 'a', 'b', 'é'}");
  EXPECT_EQ(py_repr_set({"it's"}), "{\"it's\"}");
  EXPECT_EQ(py_repr_str_list({"b", "a"}), "['b', 'a']");
  EXPECT_EQ(py_repr_dict_keys({}), "dict_keys([])");
  EXPECT_EQ(py_repr_dict_keys({"x", "y"}), "dict_keys(['x', 'y'])");
}

// Plain ASCII takes a shorter road than other text; both must print as
// Python's repr does, quotes and backslashes included.
TEST(PrintedCollections, StringReprOnBothRoads) {
  // Double quotes are chosen only when the text holds a single quote and no double one; with both
  // present, single quotes stay outside and the inner ones are escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"", "''"},
      {"F12", "'F12'"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"both ' and \"", "'both \\' and \"'"},
      {"back\\slash", "'back\\\\slash'"},
      {" ~", "' ~'"},
      {"tab\there", "'tab\\there'"},
      {"del\x7f", "'del\\x7f'"},
      {"caf\xc3\xa9 'x'", "\"caf\xc3\xa9 'x'\""},
  };
  for (const auto &[text, repr] : cases) EXPECT_EQ(py_repr_str(text), repr) << text;
  EXPECT_EQ(py_repr_str_list({"it's", "a\\b", "caf\xc3\xa9", "t\t"}), "[\"it's\", 'a\\\\b', 'caf\xc3\xa9', 't\\t']");
}

TEST(Utf8Decode, CodePointsWithPositionsAndStrictRefusals) {
  auto d = decode_utf8("aé€😀");
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[1].cp, 0xE9u);
  // Positions count bytes, not characters: a takes one byte and é two, so € starts at 3.
  EXPECT_EQ(d[2].pos, 3u);
  EXPECT_EQ(d[3].cp, 0x1F600u);
  EXPECT_EQ(decode_utf8_code_points("é"), std::u32string(U"é"));

  // Messages as Python's strict decoder words them.
  struct Row {
    std::string bytes, message;
  };
  // A sequence cut short names the bytes that are there, as a range for two (0-1) and as a single
  // byte for one.
  const Row rows[] = {
      {"a\xff", "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte"},
      {"\xc0\xaf", "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte"},      // overlong
      {"\xe0\x80\x80", "'utf-8' codec can't decode byte 0xe0 in position 0: invalid continuation byte"},
      {"\xed\xa0\x80", "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},  // surrogate
      {"\xf4\x90\x80\x80", "'utf-8' codec can't decode byte 0xf4 in position 0: invalid continuation byte"},
      {"\xe2\x82", "'utf-8' codec can't decode bytes in position 0-1: unexpected end of data"},
      {"x\xe2", "'utf-8' codec can't decode byte 0xe2 in position 1: unexpected end of data"},
      {"\x80", "'utf-8' codec can't decode byte 0x80 in position 0: invalid start byte"},
  };
  for (const auto &r : rows) {
    try {
      decode_utf8(r.bytes);
      // Reached only when the bytes are accepted; without it such a row would pass unnoticed.
      ADD_FAILURE() << r.message;
    } catch (const ValueError &e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
}
