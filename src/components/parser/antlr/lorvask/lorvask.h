// The parse-tree listener `Lorvask`: turns one parsed Corvex text into
// value-store entries and action records. A walk calls its hooks by the
// node's class name; the handlers live in a table keyed by that name
// (handler_table.h), filled by one registration function per family of
// handlers, so each family sits in a file of its own.
//
// Handlers register on exit, so a parent reads its children's entries from
// the store; this class holds what all handlers share: the tree adapter,
// the store, the declaration counter, the query-clause state, the statement
// number and the type stack of the standalone type being read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "components/parser/antlr/lorvask/walker.h"
#include "components/parser/antlr/state.h"
#include "components/parser/debugger.h"
#include "shared/enums.h"

namespace tarnwick::parser {

struct CompactRun;
struct CompactLists;

using shared::ChainingOperatorEnum;
using shared::QueryClauseEnum;
using shared::StylisticFormEnum;

// After an element of a list (an array constructor's items, an IN
// predicate's values) that is the first item of a compact list: appends the
// names of the items its stand-in left out, registered when the item was
// left, and marks the run listed.
void append_compact_items(ValueList &elements, const Value &item);

// The default adapter of listeners built without one: the tree adapter of
// the host front end (its nodes answer like the native ones, so node ids,
// texts and class names agree between the two front ends).
std::shared_ptr<const ParserContexts> lorvask_default_contexts();

// The two parse front ends.
enum class ParserLang { NATIVE, HOST };
std::string parser_lang_value(ParserLang lang);

struct LorvaskClassHooks;

class Lorvask : public WalkListener {
 public:
  Lorvask(std::shared_ptr<GlobalListenerState> global_state, std::shared_ptr<TarnwickDebuggerSink> antlr_debugger,
          std::optional<ValueList> antlr_trace = std::nullopt, bool debug_mode = false,
          std::shared_ptr<const ParserContexts> parser_rule_contexts = nullptr);

  // ---- adapter operations, bound at construction ----
  std::optional<std::string> get_class_name(const Value &node) const { return parser_rule_contexts->get_class_name(node); }
  std::string get_hash(const Value &node) const { return parser_rule_contexts->get_hash(node); }
  std::optional<std::string> get_text(const Value &node, bool escaped = false) const {
    return parser_rule_contexts->get_text(node, escaped);
  }
  std::string raise_if_feature_used_still_id(const std::string &text) const {
    return parser_rule_contexts->raise_if_feature_used_still_id(text);
  }

  // ---- walk hooks ----
  void enterEveryRule(const Value &ctx) override;
  bool reads_leaves() const override { return false; }
  bool reads_rule(std::string_view hook_name) const override;
  bool reads_children_of(std::string_view hook_name) const override;
  void enter_rule(std::string_view class_name, const Value &ctx) override;
  void exit_rule(std::string_view class_name, const Value &ctx) override;
  // The handle on a class is its row of hooks (kept for the run).
  const void *rule_handle(std::string_view hook_name) const override;
  // A class whose exit handler names the nodes it does anything for
  // (HandlerTable::on_exit) is read node by node.
  bool reads_rule_in_part(std::string_view hook_name) const override;
  bool reads_numbered_node(const void *handle, const NumberedTree &tree, uint32_t number) const override;
  void enter_handled_rule(std::string_view class_name, const void *handle, const Value &ctx) override;
  void exit_handled_rule(std::string_view class_name, const void *handle, const Value &ctx) override;

  void append_action(const Value &action);
  void append_action(Value &&action);
  // The node's direct children grouped by class name, in order of first appearance.
  std::vector<std::pair<std::string, ValueList>> get_children_by_classname(const Value &node) const;

  // ---- registration (expression, literal and identifier entries) ----
  struct FeatureOptions {
    std::optional<std::string> token_hash;
    Value additional_params;  // a map or null
    std::optional<StylisticFormEnum> stylistic_form;
    std::optional<ChainingOperatorEnum> chaining_operator;
    Value stylistic_details;  // a map or null
    ValueList param_contexts;
  };
  static FeatureOptions special_form(StylisticFormEnum form) {
    FeatureOptions options;
    options.stylistic_form = form;
    return options;
  }
  void _register_feature(const Value &ctx, const std::string &function, Value params, FeatureOptions options = {});
  // The same with the parameters given as the list itself: its items go
  // into the entry's slots without a host list around them.
  void _register_feature(const Value &ctx, const std::string &function, ValueList params, FeatureOptions options = {});
  // The same with the parameters given as the slots of the entry's list
  // (ref_slot, ExprRecords::list_slot), made before the entry is begun.
  void _register_feature(const Value &ctx, const std::string &function, const ExprRecords::Slot *params,
                         size_t count, const FeatureOptions &options);
  // The slot of a node's display value, as the entry holds display(node).
  ExprRecords::Slot ref_slot(const Value &node);
  // A call over operand nodes: `params` are the operands' display values
  // and `param_contexts` the operands themselves (any given in `options`
  // are ignored), written into the entry as they are read.
  void _register_operands(const Value &ctx, const std::string &function, std::span<const Value> operands,
                          FeatureOptions options = {});
  void _register_literal(const Value &ctx, Value additional_params = Value());
  void _register_token(const Value &ctx, Value additional_params = Value());
  // The token entry of an identifier, as _register_token with the
  // additional keys {"function": function} and then, when given, "from"
  // (taken: the entry holds it alone; null stands for an empty map).
  // `function` stays where it is for the whole run (a literal).
  // A caller that read the node's text already gives it, as written and as
  // the adapter gives it (`raw` and `text`, both or neither), taken.
  void _register_identifier(const Value &ctx, std::string_view function, Value *from = nullptr,
                            std::string *raw = nullptr, std::string *text = nullptr);
  // Whether the adapter gives a tree node's text as the node holds it, its
  // quotes removed (get_text_native): a handler may then read it once from
  // the node for itself and the entry.
  bool node_texts_native() const { return node_texts_native_; }
  // After a literal: when a compact list's stand-in kept this literal as
  // its first item, registers the items the stand-in left out, as their
  // literal nodes would have (components/parser/compact_lists.h).
  void register_compact_run_after(const Value &ctx);
  void _register_compact_items(CompactRun &run, CompactLists &lists, const std::string &first_key);
  std::optional<std::string> get_feature_full_name(const Value &ctx,
                                                   const std::optional<std::string> &namespace_ = std::nullopt) const;

  // The operator map: canonical function name and precision digits.
  std::pair<std::string, std::optional<int64_t>> get_corresponding_function_new(const Value &ctx) const;
  ChainingOperatorEnum _detect_chaining_operator(const Value &ctx) const;
  void _register_logical(const Value &ctx);

  // The display value of a node (its operand reference), always a text.
  Value display(const Value &node) const;

  // ---- type stack of the standalone type being read ----
  // Kept in the listener rather than in the store, so that types read where
  // the store ignores writes (inside the query of a TRANSFORM) still build.
  ValueList &_get_current_type_stack(const Value &ctx);
  std::optional<ValueList> type_stack;

  // ---- statements and queries (statements/statement_support.cpp) ----
  GlobalListenerState &state() const { return *global_state; }
  Value get(AntlrSetValueEnum key) const { return global_state->get_value(key); }
  // The same read in place (null for none), for a reader done with it
  // before the store's next write.
  const Value &peek(AntlrSetValueEnum key) const {
    static const Value kNone;
    const Value *v = global_state->entry_of(key);
    return v != nullptr ? *v : kNone;
  }
  void set(AntlrSetValueEnum key, Value v, const std::optional<std::string> &hash = std::nullopt) {
    global_state->set_value(key, std::move(v), hash);
  }
  void drop(AntlrSetValueEnum key) { global_state->drop_value(key); }
  // The node's text ("" for none) and the text or null.
  std::string text(const Value &node) const { return get_text(node).value_or(""); }
  Value text_or_null(const Value &node) const;
  // A located user error naming the feature the node belongs to.
  [[noreturn]] void raise_user_exception(const Value &node, const std::string &code, const std::string &message) const;
  // A feature name: refused when it has the exact shape of a node key ("ID_"
  // and a full hash), which the store could not tell from a node.
  std::string checked_feature_name(const Value &node, const std::string &name) const;
  // (node key, value) pairs of a per-node store key, in store order.
  std::vector<std::pair<std::string, Value>> _dict_to_list(AntlrSetValueEnum key) const;
  // The feature entries of everything the statement registered.
  Value create_features() const;

  // Regions whose contents are not recorded (the query of a TRANSFORM call,
  // a *(...) item). They nest: the store flag is set by the outermost enter
  // and dropped by the matching exit. Each returns true for the outermost.
  bool enter_unrecorded_region(const char *marker);
  bool exit_unrecorded_region();

  // Statement framing: top-level statements are numbered from 0 and each
  // starts with an empty value store; a statement nested in EXPLAIN or
  // FORMAT belongs to the statement that wraps it.
  int statement_depth = 0;
  // Saved values of the enclosing query scopes, innermost last.
  struct QueryScope {
    Value subquery;        // QUERY_PROPERTIES_SUBQUERY of the enclosing query
    Value namespace_from;  // NAMESPACE_FROM of the enclosing query
  };
  std::vector<QueryScope> query_scopes;
  std::vector<Value> for_clause_saved_names;
  // The items of the SELECT bodies being read, innermost last, as their
  // own exit read them: the body's node number, the key of the item's
  // expression and its AS name (null for none). The body's exit takes them
  // instead of reading each item again.
  struct SelectedItem {
    uint32_t body;
    std::string expression;
    Value as_name;
  };
  std::vector<std::vector<SelectedItem>> select_items;
  // The room of the list a body's exit took last, which the next body
  // opened takes over.
  std::vector<SelectedItem> spare_select_items;
  int unrecorded_depth = 0;

  // ---- state ----
  std::shared_ptr<const ParserContexts> parser_rule_contexts;
  std::shared_ptr<GlobalListenerState> global_state;
  std::shared_ptr<TarnwickDebuggerSink> antlr_debugger;
  ValueList antlr_trace;
  bool debug_mode = false;
  int64_t _declaration_counter = 0;
  std::optional<QueryClauseEnum> _current_query_clause;
  std::vector<std::optional<QueryClauseEnum>> _query_clause_stack;
  int64_t query_num = 0;
  // The scope values the walk's SELECT statements were recorded with, from
  // which their properties maps are made when first read (handlers_records).
  std::shared_ptr<shared::ValueMapSource> statement_scopes;
  // The ordering of the queries without ORDER BY, LIMIT or OFFSET: one
  // empty map for the walk, which no reader writes to (handlers_query).
  Value no_ordering;

 private:
  // The parameters of an entry being made: a value, the items of a list,
  // display texts (null for none), or slots, `count` of them.
  struct ParamsIn {
    const Value *value = nullptr;
    ValueList *items = nullptr;
    const GlobalListenerState::Display *shown = nullptr;
    const ExprRecords::Slot *slots = nullptr;
    size_t count = 0;
  };
  void register_feature_entry(const Value &ctx, const std::string &function, const ParamsIn &params,
                              const FeatureOptions &options, std::span<const Value> param_contexts);
  void register_token_entry(const Value &ctx, const Value &additional_params, std::string_view function_given,
                            Value *from, std::string *raw_given = nullptr, std::string *text_given = nullptr);
  bool node_texts_native_ = false;
  // The hooks of the nodes the walk has entered and not yet left.
  std::vector<const LorvaskClassHooks *> open_hooks_;
  // What entering and leaving a node of a class whose hooks are known do.
  void enter_hooks(const LorvaskClassHooks *hooks, const Value &ctx);
  void exit_hooks(const LorvaskClassHooks *hooks, const Value &ctx);
};

}  // namespace tarnwick::parser
