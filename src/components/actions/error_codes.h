// Codes raised by the statement actions and their shared helpers.
#pragma once

#include <array>
#include <string_view>

namespace tarnwick::actions::codes {

inline constexpr const char *kFormatFeaturesNoFeatures = "FORMAT-FEATURES-NO-FEATURES";
inline constexpr const char *kFormatMissingQueryClause = "FORMAT-MISSING-QUERY-CLAUSE";

inline constexpr std::array<std::string_view, 2> kAll = {kFormatFeaturesNoFeatures, kFormatMissingQueryClause};

}  // namespace tarnwick::actions::codes
