// The direct front end: one parse of a cleaned Corvex text that keeps the
// recognizer's own tree (walked in place, without the copy into node
// records) and reports exactly what the native parse entry reports: its
// syntax-error and warning records, hidden tokens and bounds on input size
// and nesting come from the same listeners and checks.
#pragma once

#include <memory>
#include <string>

#include "components/parser/parser_host_tree.h"
#include "native/ast/records.h"

namespace tarnwick::parser::selvane {

struct DirectParse {
  std::shared_ptr<HostTree> tree;  // null when the parse reported an error
  native::ParseResult result;      // everything but node records
};

DirectParse parse_direct(const std::string &cleaned_query);

}  // namespace tarnwick::parser::selvane
