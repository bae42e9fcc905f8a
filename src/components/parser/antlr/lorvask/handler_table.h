// The listener's dispatch table: for each node class name, the handler run
// when the walk enters a node of that class and the one run when it leaves
// it. Each family of handlers has one registration function that adds its
// rows; handler_table.cpp lists the families, so a new family (function
// calls, statements) is one new file and one line there.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "shared/value.h"

namespace tarnwick::parser {

class Lorvask;

using LorvaskHandler = void (*)(Lorvask &listener, const shared::Value &ctx);

class HandlerTable {
 public:
  // Each class name takes at most one enter and one exit handler; a second
  // registration is a programming error (std::logic_error).
  void on_enter(std::string class_name, LorvaskHandler handler);
  void on_exit(std::string class_name, LorvaskHandler handler);
  LorvaskHandler enter_handler(std::string_view class_name) const;
  LorvaskHandler exit_handler(std::string_view class_name) const;
  // Every registered hook name ("enterStandaloneType", "exitAnd", ...).
  std::vector<std::string> hook_names() const;

 private:
  struct Row {
    LorvaskHandler enter = nullptr;
    LorvaskHandler exit = nullptr;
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
