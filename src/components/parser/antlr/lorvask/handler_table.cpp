// The dispatch table and the list of handler families.
#include "components/parser/antlr/lorvask/handler_table.h"

#include <algorithm>
#include <stdexcept>

namespace tarnwick::parser {

namespace {

using RegisterFamily = void (*)(HandlerTable &);

// Every family that fills the table.
constexpr RegisterFamily kFamilies[] = {
    register_identifier_handlers,      register_literal_handlers,      register_operator_handlers,
    register_predicate_handlers,       register_logical_handlers,      register_generic_call_handlers,
    register_constructor_handlers,     register_type_handlers,         register_function_call_handlers,
    register_statement_record_handlers, register_create_handlers,      register_query_handlers,
    register_select_item_handlers,     register_table_source_handlers,
};

}  // namespace

// Enter and exit handlers of a class share one row, created by whichever registration comes first,
// so the order of the families does not matter.
void HandlerTable::on_enter(std::string class_name, LorvaskHandler handler) {
  Row &row = rows_[class_name];
  if (row.enter) throw std::logic_error("enter" + class_name + " registered twice");
  row.enter = handler;
}

// The filter is stored beside its handler; left null, it places no restriction on the nodes.
void HandlerTable::on_exit(std::string class_name, LorvaskHandler handler, LorvaskNodeFilter only_for) {
  Row &row = rows_[class_name];
  if (row.exit) throw std::logic_error("exit" + class_name + " registered twice");
  row.exit = handler;
  row.exit_filter = only_for;
}

// Returns null both for an unknown class and for one with only an exit handler, so the caller must
// test the result before calling it.
LorvaskHandler HandlerTable::enter_handler(std::string_view class_name) const {
  auto it = rows_.find(class_name);
  return it == rows_.end() ? nullptr : it->second.enter;
}

LorvaskHandler HandlerTable::exit_handler(std::string_view class_name) const {
  auto it = rows_.find(class_name);
  return it == rows_.end() ? nullptr : it->second.exit;
}

// Null does not tell a class without an exit handler from a handler without a filter; exit_handler
// settles which it is.
LorvaskNodeFilter HandlerTable::exit_filter(std::string_view class_name) const {
  auto it = rows_.find(class_name);
  return it == rows_.end() ? nullptr : it->second.exit_filter;
}

// Sorted because the map's iteration order is unspecified; the result is then the same whatever
// the hashing.
std::vector<std::string> HandlerTable::hook_names() const {
  std::vector<std::string> names;
  for (const auto &[name, row] : rows_) {
    if (row.enter) names.push_back("enter" + name);
    if (row.exit) names.push_back("exit" + name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Initialisation of the local static runs once even if threads race for it. A duplicate
// registration throws out of the first call, and the table stays unbuilt, so the next call tries
// again.
const HandlerTable &lorvask_handlers() {
  static const HandlerTable table = [] {
    HandlerTable t;
    for (RegisterFamily family : kFamilies) family(t);
    return t;
  }();
  return table;
}

}  // namespace tarnwick::parser
