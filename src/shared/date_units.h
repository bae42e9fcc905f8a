// The time units that Corvex accepts where a date part is named (EXTRACT,
// DATE_TRUNC, DATE_ADD, DATE_DIFF): singular, plural and long forms, each
// brought to one canonical upper-case name.
#pragma once

#include <optional>
#include <string_view>

namespace tarnwick::shared {

// The canonical name of `written` (compared case-insensitively), or
// nullopt for a text that names no unit.
std::optional<std::string_view> canonical_date_unit(std::string_view written);

}  // namespace tarnwick::shared
