// Codes raised by the printer's fallback lookups (format_lookups.h). They
// are the lookup's own codes, so a real lookup raises the same texts. The
// printer itself reports faults in its input as std::invalid_argument
// without a code.
#pragma once

#include <array>
#include <string_view>

namespace tarnwick::format::codes {

inline constexpr const char *kFeatureNotFound = "FEATURE-NOT-FOUND";
inline constexpr const char *kParamNotFound = "PARAM-NOT-FOUND";
inline constexpr const char *kItemNotExpr = "ITEM-NOT-EXPR";
inline constexpr const char *kGetInnerExprsIdentifierFunction = "GET-INNER-EXPRS-IDENTIFIER-FUNCTION";
inline constexpr const char *kGetInnerExprsNotArrayOrIdentifier = "GET-INNER-EXPRS-NOT-ARRAY-OR-IDENTIFIER";

inline constexpr std::array<std::string_view, 5> kAll = {kFeatureNotFound, kParamNotFound, kItemNotExpr,
                                                         kGetInnerExprsIdentifierFunction,
                                                         kGetInnerExprsNotArrayOrIdentifier};

}  // namespace tarnwick::format::codes
