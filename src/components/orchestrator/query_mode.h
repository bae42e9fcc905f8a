// Query-mode detection: says, from the text alone and without parsing,
// whether a host's query is Corvex, SQL meant for the target database, or a
// JDBC client's metadata request. Directive comments ("-- SQL",
// "/* CORVEX */") decide first.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/enums.h"

namespace tarnwick::orchestrator {

using shared::QueryModeEnum;

// Ordered record of a metadata command: "command", then "raw_query" or the
// object names ("table"/"catalog"/"schema") and "like_pattern".
using MetadataCommand = std::vector<std::pair<std::string, std::string>>;

QueryModeEnum infer_query_mode(std::string_view query);

// True when the query starts with "-- KEYWORD..." (after white space) or
// holds a block comment with nothing but the keyword; case is ignored.
bool check_keyword_in_comments(std::string_view query, std::string_view keyword);

std::string remove_all_whitespace(std::string_view input);
bool includes_jdbc_references(std::string_view query);
bool includes_information_schema_references(std::string_view query);
bool uses_from_clause(std::string_view query);
bool uses_tw_catalog(std::string_view query);
MetadataCommand parse_metadata_command(std::string_view query);

}  // namespace tarnwick::orchestrator
