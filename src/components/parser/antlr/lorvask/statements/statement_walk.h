// The walk that drives the statement and table handlers over a parse tree,
// and the parse entry built on it: clean-up, parse, walk, action list.
#pragma once

#include <string_view>

#include "components/parser/antlr/lorvask/statements/statement_listener.h"
#include "components/parser/antlr/models.h"

namespace tarnwick::parser::lorvask {

// Depth first: enter handler, children in order, exit handler. Before a
// node's enter handler, the WHERE condition of a query makes WHERE the
// current clause.
void walk_statements(StatementListener &listener, const Value &root);

// The action list of a Corvex text. Syntax errors and refusals raise a
// located shared::UserException; nothing is returned for a failed text.
AntlrActions parse_statement_actions(std::string_view query);

}  // namespace tarnwick::parser::lorvask
