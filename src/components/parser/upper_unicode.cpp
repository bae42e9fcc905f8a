// Upper-casing of UTF-8 text as the host's str.upper() does it, from the
// shared Unicode tables (multi-character results included). Bytes that are
// not UTF-8 pass unchanged.
#include "components/parser/utils.h"
#include "shared/unicode_tables.h"

namespace tarnwick::parser {

std::string upper_unicode(std::string_view s) { return shared::unicode::upper(s); }

}  // namespace tarnwick::parser
