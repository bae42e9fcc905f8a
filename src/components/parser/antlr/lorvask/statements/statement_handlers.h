// The statement and table handlers of the listener, one family per file,
// each registered into the listener's dispatch table (handler_table.h),
// and the readers they share.
#pragma once

#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/antlr/lorvask/statements/statement_errors.h"

namespace tarnwick::parser::lorvask {

using shared::QueryClauseEnum;
using shared::StylisticFormEnum;
using K = AntlrSetValueEnum;

// The node behind a handler's argument, or behind a child the grammar
// guarantees; anything else is an internal error, never a null dereference.
const WalkNode &node_ref(const Value &v);

// An empty map value with room for `n` entries, to be filled where it
// stays: a map filled first and then moved into its value is made twice.
Value map_with_room(size_t n);

// A copy of `shape`, the keys a map gets in their order (its values
// placeholders): made with exactly their room, its values then written in
// place by position rather than set key by key.
Value map_of_shape(const shared::ValueMap &shape);

// Tables and aliases of the FROM relations of a query or CREATE FEATURE.
void register_tables_and_aliases(Lorvask &l, const Value &node);

// The option block of EXPLAIN, DESCRIBE, SHOW CREATE and SHOW.
Value extract_explain_options(Lorvask &l, const WalkNode &node);

}  // namespace tarnwick::parser::lorvask
