// The statement and table handlers, keyed by the node's class name as the
// walker names it (a labelled alternative's label, else the rule's name).
// Each family of handlers adds its rows from its own file.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "components/parser/antlr/lorvask/statements/statement_listener.h"

namespace tarnwick::parser::lorvask {

using Handler = std::function<void(StatementListener &, const Value &node)>;

struct HandlerPair {
  Handler enter;
  Handler exit;
};

using HandlerTable = std::map<std::string, HandlerPair, std::less<>>;

// Every statement and table handler (built once).
const HandlerTable &statement_handlers();

// The families, one per file.
void add_statement_record_handlers(HandlerTable &table);
void add_create_handlers(HandlerTable &table);
void add_query_handlers(HandlerTable &table);
void add_select_item_handlers(HandlerTable &table);
void add_table_source_handlers(HandlerTable &table);

// Tables and aliases of the FROM relations of a query or CREATE FEATURE.
void register_tables_and_aliases(StatementListener &l, const Value &node);

// Shared readers.
Value extract_explain_options(StatementListener &l, const StatementNode &node);

}  // namespace tarnwick::parser::lorvask
