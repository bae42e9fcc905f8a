// Full Unicode upper-casing of UTF-8 text, as the host's str.upper() does:
// simple mappings from the C library's UTF-8 locale, plus the letters whose
// upper case is several characters. Bytes that are not UTF-8 pass unchanged.
#include <cwctype>
#include "shared/utf8.h"
#include <locale.h>

#include "components/parser/utils.h"

namespace tarnwick::parser {

namespace {


// Decodes one code point at `i`; returns its length, or 0 for an invalid byte.
size_t decode_utf8(std::string_view s, size_t i, char32_t &cp) {
  const unsigned char c = s[i];
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char cc = s[i + k];
    if ((cc >> 6) != 0x2) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  return len;
}

void encode_utf8(char32_t cp, std::string &out) { shared::append_utf8(out, static_cast<uint32_t>(cp)); }

// Letters whose upper case is more than one character.
struct SpecialUpper {
  char32_t from;
  const char *to;
};
constexpr SpecialUpper kSpecialUpper[] = {
    {0x00DF, "SS"}, {0x0149, "\xCA\xBCN"}, {0x0587, "\xD4\xB5\xD5\x92"}, {0xFB00, "FF"}, {0xFB01, "FI"},
    {0xFB02, "FL"}, {0xFB03, "FFI"}, {0xFB04, "FFL"}, {0xFB05, "ST"}, {0xFB06, "ST"},
};

locale_t utf8_locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::string upper_unicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  locale_t loc = utf8_locale();
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = decode_utf8(s, i, cp);
    if (len == 0) {  // not UTF-8: keep the byte
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    bool special = false;
    for (const auto &su : kSpecialUpper) {
      if (su.from == cp) {
        out += su.to;
        special = true;
        break;
      }
    }
    if (!special) {
      const char32_t up = loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc)) : cp;
      encode_utf8(up, out);
    }
    i += len;
  }
  return out;
}

}  // namespace tarnwick::parser
