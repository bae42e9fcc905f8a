// The listener state that the statement and table handlers work on: the
// parse's value store and action list, the statement number, the query
// clause stack, and the scope stacks that let nested queries, FOR clauses
// and unrecorded regions restore what encloses them. The registration and
// error routines follow the listener core's contracts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/parser/antlr/lorvask/statements/statement_node.h"
#include "components/parser/antlr/state.h"
#include "shared/enums.h"

namespace tarnwick::parser::lorvask {

using shared::QueryClauseEnum;
using shared::StylisticFormEnum;
using K = AntlrSetValueEnum;

class StatementListener {
 public:
  explicit StatementListener(GlobalListenerState &state) : state_(state) {}
  virtual ~StatementListener() = default;

  GlobalListenerState &state() { return state_; }

  // Statement framing: top-level statements are numbered from 0 and each
  // starts with an empty value store; a statement nested in EXPLAIN or
  // FORMAT belongs to the statement that wraps it.
  int64_t query_num = 0;
  int statement_depth = 0;

  // Query clauses: open pushes the current one, close pops (null when empty).
  void open_clause(QueryClauseEnum clause);
  void close_clause();
  void set_clause(QueryClauseEnum clause) { current_clause_ = clause; }
  std::optional<QueryClauseEnum> current_clause() const { return current_clause_; }

  // Regions whose contents are not recorded (the query of a TRANSFORM call,
  // a *(...) item). They nest: the store flag is set by the outermost enter
  // and dropped by the matching exit. Returns true for the outermost region.
  bool enter_unrecorded_region(const char *marker);
  bool exit_unrecorded_region();
  bool in_unrecorded_region() const { return unrecorded_depth_ > 0; }

  // Saved values of the enclosing scopes, innermost last.
  struct QueryScope {
    Value subquery;        // QUERY_PROPERTIES_SUBQUERY of the enclosing query
    Value namespace_from;  // NAMESPACE_FROM of the enclosing query
    Value properties;      // QUERY_PROPERTIES_QS keys before this query began
  };
  std::vector<QueryScope> query_scopes;
  std::vector<Value> for_clause_saved_names;

  // Adapters and store shortcuts.
  std::string hash(const Value &node) const { return state_.get_hash(node); }
  std::string text(const Value &node) const { return state_.get_text(node).value_or(""); }
  Value text_or_null(const Value &node) const;
  Value get(K key) const { return state_.get_value(key); }
  void set(K key, Value v, const std::optional<std::string> &h = std::nullopt) { state_.set_value(key, std::move(v), h); }
  void drop(K key) { state_.drop_value(key); }

  // The node's position map ("start_line", "start_column", "stop_line",
  // "stop_column"), each entry present when the node has that token.
  static Value position_info(const Value &node);

  // Registers one expression node under REGISTER_FEATURE at the node's hash.
  void register_feature(const Value &node, std::string function, Value params,
                        std::optional<StylisticFormEnum> form = std::nullopt);
  // Appends a record, stamped with the statement number last.
  void append_action(const Value &action);
  [[noreturn]] void raise_user_exception(const Value &node, const std::string &code, const std::string &message) const;

  // A feature name: refused when it has the exact shape of a node key
  // ("ID_" and a full hash), which the store could not tell from a node.
  std::string checked_feature_name(const Value &node, const std::string &name) const;

  // (hash, value) pairs of a per-node key, in store order.
  std::vector<std::pair<std::string, Value>> dict_to_list(K key) const;
  // The feature definitions registered so far in the statement.
  Value create_features() const;

 private:
  GlobalListenerState &state_;
  std::optional<QueryClauseEnum> current_clause_;
  std::vector<std::optional<QueryClauseEnum>> clause_stack_;
  int unrecorded_depth_ = 0;
  int64_t declaration_counter_ = 0;
};

}  // namespace tarnwick::parser::lorvask
