// Table names of TABLE(...) sources. The token of such a name holds the
// name as written, quotes included (db."Orders"), so that the SQL writer can
// tell a quoted part, which keeps its case and is always quoted, from a bare
// one, which keeps the rules of bare names.
#pragma once

#include <string>

#include "shared/value.h"

namespace tarnwick::parser {

class Lorvask;

// The key of the BATCH_TABLE_LITERAL token of `table_node` (a
// namespaceIdentifier). A name that cannot be an SQL identifier (an empty
// quoted part "", a NUL) is a user error located at the node.
std::string sql_table_key(Lorvask &l, const shared::Value &table_node);

}  // namespace tarnwick::parser
