// A native node record as a plain map of its public fields, in name order
// (the debug output of a parse lists its node records this way).
#pragma once

#include "native/ast/records.h"
#include "shared/value.h"

namespace tarnwick::parser::selvane {

shared::Value ast_node_to_dict(const native::ASTNode &node);

}  // namespace tarnwick::parser::selvane
