// Host-side parse driver: cleans a Corvex text, parses it with the
// recognizer and walks the listener directly over the recognizer's tree,
// returning the action records of the statements. Syntax errors do not stop
// the parse or the walk; they fail the call afterwards
// ("ERROR-WHILE-PARSING-CORVEX"). Inputs too large or nested too deeply are
// refused before the walk, with the same error.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/parser/antlr/models.h"
#include "components/parser/parser_host_tree.h"

namespace tarnwick::parser {

inline constexpr const char *kErrorWhileParsingCorvex = "ERROR-WHILE-PARSING-CORVEX";

struct HostParse {
  std::shared_ptr<HostTree> tree;  // null when the parse was refused
  Value errors = Value::list();    // the syntax-error records, in report order
};

// Parses an already cleaned text from the multi-statement rule, SLL first
// unless in debug mode, within the prediction work budget. Safe to call
// from several threads at once (each uses its own prediction caches).
HostParse parse_host_tree(const std::string &cleaned_query, bool debug_mode = false);

// The action records of the statements, and the debug log text (empty:
// the listener writes nothing to its sink).
std::pair<std::vector<AntlrAction>, std::string> parse_query(std::string_view query, bool debug_mode = false);

}  // namespace tarnwick::parser
