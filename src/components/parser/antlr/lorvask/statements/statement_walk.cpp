// Depth-first walk over statement nodes and the text-to-actions entry.
#include "components/parser/antlr/lorvask/statements/statement_walk.h"

#include "components/parser/antlr/lorvask/statements/antlr_statement_tree.h"
#include "components/parser/antlr/lorvask/statements/handler_table.h"
#include "components/parser/utils.h"

namespace tarnwick::parser::lorvask {

namespace {

// Turns query text into an action list by a recursive walk that drives a table of enter and exit
// handlers over a statement tree. The tree is built from the cleaned text, each rule node's
// handlers are looked up by its class name, and what they gathered is read from the listener state
// once the walk is done.
void mark_where_clause(StatementListener &l, const StatementNode &node) {
  const StatementNode *parent = as_node(node.parent());
  if (parent == nullptr) return;
  const auto cls = parent->class_name();
  if (cls != "QuerySpecification" && cls != "QueryFeatureDefinitionSpecification") return;
  const Value where = first_child(*parent, "where");
  // Matched by address: only the very node under the "where" label switches the clause, not a
  // sibling of the same class.
  if (!where.is_null() && as_node(where) == &node) l.set_clause(QueryClauseEnum::WHERE);
}

// The tree's depth is bounded when it is built, so recursion here is too.
void walk_node(StatementListener &l, const HandlerTable &table, const Value &v) {
  const StatementNode *node = as_node(v);
  if (node == nullptr || node->node_kind() != TreeNodeView::Kind::Rule) return;
  mark_where_clause(l, *node);
  const auto it = table.find(node->class_name().value_or(""));
  // A class without handlers still has its children walked.
  if (it != table.end() && it->second.enter) it->second.enter(l, v);
  for (const auto &child : node->all_children()) walk_node(l, table, child);
  if (it != table.end() && it->second.exit) it->second.exit(l, v);
}

}  // namespace

void walk_statements(StatementListener &listener, const Value &root) {
  walk_node(listener, statement_handlers(), root);
}

AntlrActions parse_statement_actions(std::string_view query) {
  AntlrStatementTree tree(clean_query(query));
  // A fresh state per call, so no action carries over between texts.
  GlobalListenerState state(std::make_shared<NativeContexts>());
  StatementListener listener(state);
  walk_statements(listener, tree.root());
  return AntlrActions::from_dict_list(state.get_actions());
}

}  // namespace tarnwick::parser::lorvask
