// The statement and table handlers run over either front end's tree. Those
// handlers read nodes through their own node interface (StatementNode);
// this stage wraps the walk nodes of a parse in that interface (one wrapper
// per node for the length of the walk, so node identity holds) and runs
// them, filling the parse's action list.
#pragma once

#include <string>

#include "components/parser/antlr/state.h"

namespace tarnwick::parser::selvane {

// `source`: the cleaned query text the tree was parsed from (the span
// texts of nodes that carry none are cut from it).
void run_statement_handlers(GlobalListenerState &state, const Value &root, const std::string &source);

}  // namespace tarnwick::parser::selvane
