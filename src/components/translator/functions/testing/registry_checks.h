// Checks of the loaded registry as a whole: its listing (the golden that
// changes only when a module is added or reordered on purpose) and its
// agreement with the parser's call table.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::translator::functions::testing {

// One line per record, tab-separated: functions in registry order, then
// operators; name, kind (function or operator), module, aliases (comma-
// separated). The first line is the header.
std::string registry_listing_tsv();

// For every name that both the parser's call table and the registry hold:
// the call table's parameters must be the declaration's positions, in
// order (the call table may stop early, as for a position a rewrite fills).
// One text per disagreement.
std::vector<std::string> call_table_disagreements();

}  // namespace tarnwick::translator::functions::testing
