// Upper-casing of UTF-8 text as the host's str.upper() does it, from the
// shared Unicode tables (multi-character results included). Bytes that are
// not UTF-8 pass unchanged.
#include "components/parser/utils.h"
#include "shared/unicode_tables.h"

namespace tarnwick::parser {

std::string upper_unicode(std::string_view s) {
  // ASCII text (nearly every query) is mapped in one pass over the bytes,
  // which also tells whether any is not ASCII; only such a text goes
  // through the tables.
  std::string out(s.size(), '\0');
  const auto *in = reinterpret_cast<const unsigned char *>(s.data());
  char *o = out.data();
  unsigned char seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = in[i];
    seen |= c;
    o[i] = static_cast<char>(static_cast<unsigned char>(c - 'a') < 26 ? c - 32 : c);
  }
  if (seen < 0x80) return out;
  return shared::unicode::upper(s);
}

}  // namespace tarnwick::parser
