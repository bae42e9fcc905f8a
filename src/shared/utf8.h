// UTF-8 encoding of one code point, and the strict decoder that every
// component uses to count or compare characters, shared by the text scanners.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "shared/exceptions.h"

namespace tarnwick::shared {

// Appends `cp` (at most U+10FFFF) to `out` in UTF-8.
inline void append_utf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One decoded character: its code point and the byte offset where it starts.
struct CodePointAt {
  uint32_t cp;
  size_t pos;
};

// Decodes `text` strictly, as Python's bytes.decode("utf-8") does: overlong
// forms, surrogates, values past U+10FFFF, stray continuation bytes and
// truncated sequences are refused with ValueError naming the byte offset,
// worded as Python words it ("'utf-8' codec can't decode byte 0xff in
// position 3: invalid start byte").
inline std::vector<CodePointAt> decode_utf8(std::string_view text) {
  std::vector<CodePointAt> out;
  out.reserve(text.size());
  auto fail = [&](size_t start, size_t end, const char *reason) {
    char buf[160];
    if (end - start > 1)
      std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode bytes in position %zu-%zu: %s", start, end - 1, reason);
    else
      std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                    static_cast<unsigned>(static_cast<unsigned char>(text[start])), start, reason);
    throw ValueError(buf);
  };
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back({c, i});
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      fail(i, i + 1, "invalid start byte");
    }
    for (size_t k = 1; k < len; ++k) {
      if (i + k >= text.size()) fail(i, text.size(), "unexpected end of data");
      const auto cc = static_cast<unsigned char>(text[i + k]);
      const unsigned char klo = k == 1 ? lo : 0x80, khi = k == 1 ? hi : 0xBF;
      if (cc < klo || cc > khi) fail(i, i + 1, "invalid continuation byte");
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back({cp, i});
    i += len;
  }
  return out;
}

// The code points of `text` alone (same refusals as decode_utf8).
inline std::u32string decode_utf8_code_points(std::string_view text) {
  std::u32string out;
  for (const auto &c : decode_utf8(text)) out.push_back(static_cast<char32_t>(c.cp));
  return out;
}

}  // namespace tarnwick::shared
