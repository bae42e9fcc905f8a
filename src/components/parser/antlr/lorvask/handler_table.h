// The listener's dispatch table: for each node class name, the handler run
// when the walk enters a node of that class and the one run when it leaves
// it. Each family of handlers has one registration function that adds its
// rows; handler_table.cpp lists the families, so a new family (function
// calls, statements) is one new file and one line there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shared/value.h"

namespace tarnwick::parser {

class Lorvask;
class NumberedTree;

using LorvaskHandler = void (*)(Lorvask &listener, const shared::Value &ctx);
// Whether an exit handler does anything for the node numbered `number`,
// told from its numbered tree: a handler that passes over most nodes of its
// class says which, so that a walk makes no node object for the others.
using LorvaskNodeFilter = bool (*)(const NumberedTree &tree, uint32_t number);

class HandlerTable {
 public:
  // Each class name takes at most one enter and one exit handler; a second
  // registration is a programming error (std::logic_error).
  void on_enter(std::string class_name, LorvaskHandler handler);
  // `only_for`, when given, names the nodes the exit handler does
  // anything for (the handler checks the same for itself where the tree is
  // not numbered).
  void on_exit(std::string class_name, LorvaskHandler handler, LorvaskNodeFilter only_for = nullptr);
  LorvaskHandler enter_handler(std::string_view class_name) const;
  LorvaskHandler exit_handler(std::string_view class_name) const;
  LorvaskNodeFilter exit_filter(std::string_view class_name) const;
  // Every registered hook name ("enterStandaloneType", "exitAnd", ...).
  std::vector<std::string> hook_names() const;

 private:
  struct Row {
    LorvaskHandler enter = nullptr;
    LorvaskHandler exit = nullptr;
    LorvaskNodeFilter exit_filter = nullptr;
  };
  // Looked up by the walk at every node: by view, without building a string.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Row, NameHash, std::equal_to<>> rows_;
};

// The process-wide table, built once on first use.
const HandlerTable &lorvask_handlers();

// The families of handlers.
void register_identifier_handlers(HandlerTable &table);
void register_literal_handlers(HandlerTable &table);
void register_operator_handlers(HandlerTable &table);
void register_predicate_handlers(HandlerTable &table);
void register_logical_handlers(HandlerTable &table);
void register_generic_call_handlers(HandlerTable &table);
void register_constructor_handlers(HandlerTable &table);
void register_type_handlers(HandlerTable &table);
// The built-in call syntaxes (EXTEND, CARRY, aggregates, windows, TRANSFORM, ...).
void register_function_call_handlers(HandlerTable &table);
// Statements, queries, SELECT items and table sources.
void register_statement_record_handlers(HandlerTable &table);
void register_create_handlers(HandlerTable &table);
void register_query_handlers(HandlerTable &table);
void register_select_item_handlers(HandlerTable &table);
void register_table_source_handlers(HandlerTable &table);

}  // namespace tarnwick::parser
