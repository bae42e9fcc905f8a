// Assembles the handler table and wraps every statement alternative in the
// statement framing: a top-level statement starts with an empty value store
// and, when it ends, the statement number moves on. A statement nested in
// EXPLAIN or FORMAT shares the number and store of the statement around it.
#include "components/parser/antlr/lorvask/statements/handler_table.h"

#include <array>

namespace tarnwick::parser::lorvask {

namespace {

constexpr std::array<const char *, 17> kStatementAlternatives = {
    "Select",         "UseNamespaceAsAlias",    "CreateFeatures",  "CreateFeature",
    "DropFeatures",   "DropFeature",            "AlterFeatures",   "AlterFeature",
    "ExplainStatement", "ExplainMultiStatements", "FormatStatement", "FormatMultiStatements",
    "ShowCreateFeatures", "DescribeFeatures",   "ShowEntities",    "StartTransaction",
    "CommitTransaction"};

void begin_statement(StatementListener &l) {
  if (l.statement_depth++ == 0) l.state().init_values();
}

void end_statement(StatementListener &l) {
  if (l.statement_depth > 0 && --l.statement_depth == 0) ++l.query_num;
}

HandlerTable build() {
  HandlerTable table;
  add_statement_record_handlers(table);
  add_create_handlers(table);
  add_query_handlers(table);
  add_select_item_handlers(table);
  add_table_source_handlers(table);
  table["MultiStatement"].enter = [](StatementListener &l, const Value &) {
    l.query_num = 0;
    l.statement_depth = 0;
  };
  for (const char *name : kStatementAlternatives) {
    HandlerPair &row = table[name];
    Handler enter = row.enter, exit = row.exit;
    row.enter = [enter](StatementListener &l, const Value &node) {
      begin_statement(l);
      if (enter) enter(l, node);
    };
    row.exit = [exit](StatementListener &l, const Value &node) {
      if (exit) exit(l, node);
      end_statement(l);
    };
  }
  return table;
}

}  // namespace

const HandlerTable &statement_handlers() {
  static const HandlerTable table = build();
  return table;
}

}  // namespace tarnwick::parser::lorvask
