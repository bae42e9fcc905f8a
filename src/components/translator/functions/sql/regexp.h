// What the regexp module shares with the dialect argument checks.
#pragma once

#include <optional>
#include <string>

#include "shared/enums.h"

namespace tarnwick::translator::functions {

// The replacement of REGEX_REPLACE_FIRST for a dialect that has no
// first-match form (TRINO, BIGQUERY). There the pattern is rewritten as
// '^(?s:(.*?))(' || pattern || ')': group 1 is the text before the first
// match, group 2 the match. The result is the replacement for that
// pattern: a reference to group 1, then `replacement` (references written
// \0 to \9, "\\" a backslash) with each reference n moved to n + 2 and the
// whole match to group 2, in the dialect's syntax. Nothing when it cannot
// be written: a backslash before anything but a digit or a backslash, a
// reference beyond \9 on BIGQUERY, a reference followed by a digit on TRINO
// (which would read the two as one group number).
std::optional<std::string> shift_first_match_replacement(const std::string &replacement, shared::LanguageEnum language);

// Whether a pattern holds a back-reference (\1 to \9) of its own.
bool pattern_has_back_reference(const std::string &pattern);

}  // namespace tarnwick::translator::functions
