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

// `pattern` (RE2 syntax) with one capturing group only, for BigQuery, whose
// extraction functions give the text of the one group a pattern holds and
// refuse a pattern of more groups: group `group` stays capturing and every
// other group is made non-capturing; group 0, the whole match, makes them
// all non-capturing and wraps the pattern in one group. Nothing when the
// pattern has fewer groups than `group`, a negative `group`, a
// back-reference (whose numbers would move), or an unterminated class or
// quotation.
std::optional<std::string> pattern_with_one_group(const std::string &pattern, long long group);

// Whether a pattern holds a back-reference (\1 to \9) of its own.
bool pattern_has_back_reference(const std::string &pattern);

}  // namespace tarnwick::translator::functions
