// Construction, walk hooks and the registration routines of the listener.
#include "components/parser/antlr/lorvask/lorvask.h"

#include <algorithm>
#include <array>
#include <typeinfo>
#include <unordered_map>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/compact_lists.h"
#include "components/parser/utils.h"
#include "shared/exceptions.h"
#include "native/ast/node_schema.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser {

namespace {

using K = AntlrSetValueEnum;

// Constructs that open a query clause: entering one saves the current
// clause and sets its own, leaving it (after its own exit handler) restores
// the saved one. WHERE is set by enterEveryRule and undone by the restore
// of the enclosing SELECT ... FOR query.
struct ClauseConstruct {
  std::string_view class_name;
  QueryClauseEnum clause;
};
constexpr std::array<ClauseConstruct, 6> kClauseConstructs = {{
    {"ConstBlock", QueryClauseEnum::CONST},
    {"WithFeatureDefinition", QueryClauseEnum::WITH},
    {"NamedQuery", QueryClauseEnum::WITH},
    {"QuerySpecification", QueryClauseEnum::SELECT},
    {"QueryFeatureDefinitionSpecification", QueryClauseEnum::SELECT},
    {"ForClause", QueryClauseEnum::FOR},
}};

const ClauseConstruct *clause_construct(std::string_view class_name) {
  for (const auto &row : kClauseConstructs)
    if (row.class_name == class_name) return &row;
  return nullptr;
}

// The statement alternatives: entering a top-level one empties the value
// store, leaving it moves the statement number on. A statement nested in
// EXPLAIN or FORMAT shares the number and store of the one around it.
constexpr std::array<std::string_view, 17> kStatementAlternatives = {
    "Select",         "UseNamespaceAsAlias",    "CreateFeatures",  "CreateFeature",
    "DropFeatures",   "DropFeature",            "AlterFeatures",   "AlterFeature",
    "ExplainStatement", "ExplainMultiStatements", "FormatStatement", "FormatMultiStatements",
    "ShowCreateFeatures", "DescribeFeatures",   "ShowEntities",    "StartTransaction",
    "CommitTransaction"};

bool is_statement_alternative(std::string_view class_name) {
  return std::find(kStatementAlternatives.begin(), kStatementAlternatives.end(), class_name) !=
         kStatementAlternatives.end();
}

Value enum_value(std::string_view name) { return Value(std::string(name)); }

// Keys of a literal's entry: function, value, type, the four positions,
// declaration_order, stylistic_form, query_clause, and feature_name and
// feature_comments, set when the entry becomes the statement's feature.
constexpr size_t kLiteralEntryKeys = 12;

// The slot of a node's class name: found by where the name is when its
// characters stay for the run (most entries name a class of the grammar).
ExprRecords::Slot class_slot(ExprRecords &records, const WalkNode &node) {
  const std::string_view key = node.class_key();
  return node.class_key_lasts() ? records.static_text_slot(key) : records.text_slot(key);
}


}  // namespace

std::shared_ptr<const ParserContexts> lorvask_default_contexts() {
  // Host nodes answer the TreeNodeView questions exactly like native ones.
  static const std::shared_ptr<const ParserContexts> adapter = std::make_shared<NativeContexts>();
  return adapter;
}

std::string parser_lang_value(ParserLang lang) { return lang == ParserLang::NATIVE ? "native" : "host"; }

Lorvask::Lorvask(std::shared_ptr<GlobalListenerState> global_state_,
                 std::shared_ptr<TarnwickDebuggerSink> antlr_debugger_, std::optional<ValueList> antlr_trace_,
                 bool debug_mode_, std::shared_ptr<const ParserContexts> parser_rule_contexts_)
    : parser_rule_contexts(parser_rule_contexts_ ? std::move(parser_rule_contexts_) : lorvask_default_contexts()),
      global_state(std::move(global_state_)),
      antlr_debugger(std::move(antlr_debugger_)),
      antlr_trace(antlr_trace_ && !antlr_trace_->empty() ? std::move(*antlr_trace_) : ValueList{}),
      debug_mode(debug_mode_) {
  if (!global_state) throw shared::TypeError("Lorvask needs a GlobalListenerState");
  node_texts_native_ = typeid(*parser_rule_contexts) == typeid(NativeContexts);
  // Room for the rule nesting of an ordinary statement, so the walk does
  // not regrow the stack level by level.
  open_hooks_.reserve(64);
  _query_clause_stack.reserve(8);
}

// What the walk hooks do for one class: its handlers, whether it is a
// statement alternative, and the query clause it opens. Looked up once per
// node, on enter, and kept for the matching exit.
struct LorvaskClassHooks {
  std::string_view name;
  LorvaskHandler enter = nullptr;
  LorvaskHandler exit = nullptr;
  bool statement = false;
  const ClauseConstruct *clause = nullptr;
  // The nodes of a class whose only hook is its exit handler that the
  // handler does anything for; null for all.
  LorvaskNodeFilter exit_only_for = nullptr;
};

namespace {

using ClassHooks = LorvaskClassHooks;

const ClassHooks *class_hooks(std::string_view class_name) {
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static const auto *const table = [] {
    auto *t = new std::unordered_map<std::string, ClassHooks, NameHash, std::equal_to<>>();
    const HandlerTable &handlers = lorvask_handlers();
    auto row = [&](std::string_view name) -> ClassHooks & {
      auto [it, fresh] = t->try_emplace(std::string(name));
      if (fresh) {
        it->second.name = it->first;
        it->second.enter = handlers.enter_handler(name);
        it->second.exit = handlers.exit_handler(name);
        it->second.statement = is_statement_alternative(name);
        it->second.clause = clause_construct(name);
        if (it->second.enter == nullptr && !it->second.statement && it->second.clause == nullptr)
          it->second.exit_only_for = handlers.exit_filter(name);
      }
      return it->second;
    };
    for (const std::string &hook : handlers.hook_names())
      row(std::string_view(hook).substr(hook.starts_with("enter") ? 5 : 4));
    for (std::string_view name : kStatementAlternatives) row(name);
    for (const ClauseConstruct &c : kClauseConstructs) row(c.class_name);
    // Every class of the grammar, hooked or not, so that each node's row
    // names its class.
    for (const native::ClassSchema &c : native::all_class_schemas()) row(c.key);
    row("Terminal");
    row("Error");
    return t;
  }();
  static const ClassHooks kNothing;
  auto it = table->find(class_name);
  return it == table->end() ? &kNothing : &it->second;
}

// The same answer through a small per-thread cache keyed by where the name's
// characters are: a parse's nodes of one class share their class name's
// storage, so most lookups end in one pointer and one name comparison
// instead of hashing the name.
const ClassHooks *class_hooks_cached(std::string_view class_name) {
  struct Slot {
    const char *data = nullptr;
    const ClassHooks *hooks = nullptr;
  };
  constexpr size_t kSlots = 512;
  thread_local Slot slots[kSlots];
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(class_name.data())) * 0x9E3779B97F4A7C15ull;
  Slot &slot = slots[(bits >> 40) & (kSlots - 1)];
  if (slot.data == class_name.data() && slot.hooks != nullptr && slot.hooks->name == class_name) return slot.hooks;
  const ClassHooks *hooks = class_hooks(class_name);
  slot = {class_name.data(), hooks};
  return hooks;
}

}  // namespace

void Lorvask::enterEveryRule(const Value &ctx) {
  // Only a direct child of a SELECT body (the two grammar rules below) can
  // open its WHERE clause. The walk reads every child of a SELECT body, and
  // calls this before the node's own enter hook: the body is the parent
  // exactly when it is the node entered last and not yet left.
  if (open_hooks_.empty() || open_hooks_.back()->clause == nullptr ||
      open_hooks_.back()->clause->clause != QueryClauseEnum::SELECT)
    return;
  const WalkNode *node = walk_node(ctx);
  if (!node) return;
  const Value parent = node->parent();
  const WalkNode *p = walk_node(parent);
  if (!p) return;
  const std::string_view cls = p->class_key();
  if (cls != "QuerySpecification" && cls != "QueryFeatureDefinitionSpecification") return;
  if (!p->hasattr("where")) return;
  // The label's node is held while it is read: nothing else need hold it.
  const Value where_node = p->label("where");
  const WalkNode *where = walk_node(where_node);
  if (where && where->hash() == node->hash()) _current_query_clause = QueryClauseEnum::WHERE;
}

bool Lorvask::reads_rule(std::string_view hook_name) const {
  const ClassHooks *hooks = class_hooks_cached(hook_name);
  return hooks->enter != nullptr || hooks->exit != nullptr || hooks->statement || hooks->clause != nullptr;
}

// enterEveryRule reads the children of a SELECT body.
bool Lorvask::reads_children_of(std::string_view hook_name) const {
  const ClauseConstruct *construct = clause_construct(hook_name);
  return construct != nullptr && construct->clause == QueryClauseEnum::SELECT;
}

void Lorvask::enter_rule(std::string_view class_name, const Value &ctx) {
  enter_hooks(class_hooks_cached(class_name), ctx);
}

const void *Lorvask::rule_handle(std::string_view hook_name) const { return class_hooks_cached(hook_name); }

bool Lorvask::reads_rule_in_part(std::string_view hook_name) const {
  return class_hooks_cached(hook_name)->exit_only_for != nullptr;
}

bool Lorvask::reads_numbered_node(const void *handle, const NumberedTree &tree, uint32_t number) const {
  const auto *hooks = static_cast<const ClassHooks *>(handle);
  return hooks == nullptr || hooks->exit_only_for == nullptr || hooks->exit_only_for(tree, number);
}

void Lorvask::enter_handled_rule(std::string_view class_name, const void *handle, const Value &ctx) {
  enter_hooks(handle != nullptr ? static_cast<const ClassHooks *>(handle) : class_hooks_cached(class_name), ctx);
}

void Lorvask::enter_hooks(const LorvaskClassHooks *hooks, const Value &ctx) {
  open_hooks_.push_back(hooks);
  if (hooks->statement && statement_depth++ == 0) global_state->init_values();
  if (hooks->clause) {
    _query_clause_stack.push_back(_current_query_clause);
    _current_query_clause = hooks->clause->clause;
  }
  if (hooks->enter) hooks->enter(*this, ctx);
}

void Lorvask::exit_rule(std::string_view class_name, const Value &ctx) {
  // The walk closes nodes in the reverse order it opened them.
  const ClassHooks *hooks = nullptr;
  if (!open_hooks_.empty()) {
    hooks = open_hooks_.back();
    open_hooks_.pop_back();
  }
  if (!hooks || hooks->name != class_name) hooks = class_hooks_cached(class_name);
  exit_hooks(hooks, ctx);
}

// The walk closes nodes in the reverse order it opened them, so the row
// on top of the open ones is the node's own.
void Lorvask::exit_handled_rule(std::string_view class_name, const void *handle, const Value &ctx) {
  if (handle == nullptr) return exit_rule(class_name, ctx);
  if (!open_hooks_.empty()) open_hooks_.pop_back();
  exit_hooks(static_cast<const ClassHooks *>(handle), ctx);
}

void Lorvask::exit_hooks(const LorvaskClassHooks *hooks, const Value &ctx) {
  if (hooks->exit) hooks->exit(*this, ctx);
  if (hooks->clause) {
    if (_query_clause_stack.empty()) {
      _current_query_clause.reset();
    } else {
      _current_query_clause = _query_clause_stack.back();
      _query_clause_stack.pop_back();
    }
  }
  if (hooks->statement && statement_depth > 0 && --statement_depth == 0) ++query_num;
}

void Lorvask::append_action(const Value &action) { global_state->add_action(action, query_num); }
void Lorvask::append_action(Value &&action) { global_state->add_action(std::move(action), query_num); }

std::vector<std::pair<std::string, ValueList>> Lorvask::get_children_by_classname(const Value &node) const {
  std::vector<std::pair<std::string, ValueList>> groups;
  const WalkNode *n = walk_node(node);
  if (!n) return groups;
  try {
    for (const Value &child : n->children()) {
      const auto cls = get_class_name(child);
      if (!cls) continue;
      auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == *cls; });
      if (it == groups.end()) {
        groups.emplace_back(*cls, ValueList{child});
      } else {
        it->second.push_back(child);
      }
    }
  } catch (const std::exception &e) {
    throw shared::ApplicationException(lorvask_codes::kErrorInGetChildrenByClassname,
                                       "Error in get_children_by_classname for node=" + n->repr() + ": " + e.what());
  }
  return groups;
}

Value Lorvask::display(const Value &node) const {
  std::optional<std::string> shown = global_state->display_feature(node);
  return shown ? Value(std::move(*shown)) : Value();
}

void Lorvask::_register_feature(const Value &ctx, const std::string &function, Value params, FeatureOptions options) {
  ParamsIn in;
  in.value = &params;
  register_feature_entry(ctx, function, in, options, options.param_contexts);
}

void Lorvask::_register_feature(const Value &ctx, const std::string &function, ValueList params,
                                FeatureOptions options) {
  ParamsIn in;
  in.items = &params;
  in.count = params.size();
  register_feature_entry(ctx, function, in, options, options.param_contexts);
}

void Lorvask::_register_feature(const Value &ctx, const std::string &function, const ExprRecords::Slot *params,
                                size_t count, const FeatureOptions &options) {
  ParamsIn in;
  in.slots = params;
  in.count = count;
  register_feature_entry(ctx, function, in, options, options.param_contexts);
}

ExprRecords::Slot Lorvask::ref_slot(const Value &node) {
  const GlobalListenerState::Display shown = global_state->display_key(node);
  return shown.key    ? ExprRecords::key_slot(*shown.key)
         : shown.text ? global_state->entry_records().text_slot(*shown.text)
                      : ExprRecords::Slot{};
}

void Lorvask::_register_operands(const Value &ctx, const std::string &function, std::span<const Value> operands,
                                 FeatureOptions options) {
  // The display values, read before the entry is begun (display reads
  // the store, not the entry being made).
  // A display value that is the operand's key stays packed.
  GlobalListenerState::Display small[4];
  std::vector<GlobalListenerState::Display> many;
  GlobalListenerState::Display *shown = small;
  if (operands.size() > std::size(small)) {
    many.resize(operands.size());
    shown = many.data();
  }
  for (size_t i = 0; i < operands.size(); ++i) shown[i] = global_state->display_key(operands[i]);
  ParamsIn in;
  in.shown = shown;
  in.count = operands.size();
  register_feature_entry(ctx, function, in, options, operands);
}

void Lorvask::register_feature_entry(const Value &ctx, const std::string &function, const ParamsIn &params,
                                     const FeatureOptions &options, std::span<const Value> param_contexts) {
  // The node's key is read first, as packed as the store can take it.
  const bool given_id = options.token_hash && !options.token_hash->empty();
  const GlobalListenerState::NodeHash node_id =
      given_id ? GlobalListenerState::NodeHash{} : global_state->node_hash(ctx);

  const int64_t declaration_order = _declaration_counter++;

  // The entry in its final key order: function, params, the additional
  // keys, the positions, then the formatting keys (which replace in place
  // an additional key of the same name).
  RecordBuilder &entry = global_state->record();
  ExprRecords &records = entry.records();
  entry.set_text(RecordKey::function, function);
  if (params.value) {
    entry.set_value(RecordKey::params, *params.value);
  } else if (params.slots) {
    entry.set(RecordKey::params, records.list_slot(params.slots, params.count));
  } else if (params.items && params.count > 16) {
    // A long list: encoded as a value of its own would be.
    entry.set_value(RecordKey::params, Value(std::move(*params.items)));
  } else {
    // The list's slots, item by item, as encoding the list would make them.
    ExprRecords::Slot small[16];
    std::vector<ExprRecords::Slot> many;
    ExprRecords::Slot *items = small;
    if (params.count > std::size(small)) {
      many.resize(params.count);
      items = many.data();
    }
    for (size_t i = 0; i < params.count; ++i) {
      if (params.items) {
        items[i] = records.encode((*params.items)[i]);
      } else {
        const GlobalListenerState::Display &shown = params.shown[i];
        items[i] = shown.key    ? ExprRecords::key_slot(*shown.key)
                   : shown.text ? records.text_slot(*shown.text)
                                : ExprRecords::Slot{};
      }
    }
    entry.set(RecordKey::params, records.list_slot(items, params.count));
  }
  entry.merge(options.additional_params);
  set_position_info(entry, ctx);
  if (!param_contexts.empty()) {
    ExprRecords::Slot small[8];
    std::vector<ExprRecords::Slot> many;
    ExprRecords::Slot *positions = small;
    if (param_contexts.size() > std::size(small)) {
      many.resize(param_contexts.size());
      positions = many.data();
    }
    for (size_t i = 0; i < param_contexts.size(); ++i) positions[i] = position_info_slot(records, param_contexts[i]);
    entry.set(RecordKey::param_positions, records.list_slot(positions, param_contexts.size()));
  }
  entry.set_int(RecordKey::declaration_order, declaration_order);
  if (options.stylistic_form) entry.set_static_text(RecordKey::stylistic_form, shared::enum_name(*options.stylistic_form));
  if (options.chaining_operator)
    entry.set_static_text(RecordKey::chaining_operator, shared::enum_name(*options.chaining_operator));
  if (_current_query_clause) entry.set_static_text(RecordKey::query_clause, shared::enum_name(*_current_query_clause));
  if (options.stylistic_details.truthy()) entry.set_value(RecordKey::stylistic_details, options.stylistic_details);
  if (given_id) {
    global_state->set_record(K::REGISTER_FEATURE, entry, *options.token_hash);
  } else {
    global_state->set_record(K::REGISTER_FEATURE, entry, node_id);
  }
}

void Lorvask::_register_literal(const Value &ctx, Value additional_params) {
  const bool nested = global_state->nested_query_open();
  const int64_t declaration_order = _declaration_counter++;

  // The text and class name read in place from a tree node of the native
  // adapter (as get_text and get_class_name give them), else through it.
  const WalkNode *node = node_texts_native_ ? walk_node(ctx) : nullptr;
  std::optional<std::string> text;
  if (node != nullptr) {
    if (std::optional<std::string> raw = node->node_text()) text = remove_quotes(*raw);
  }
  if (!text) text = get_text(ctx);
  const std::optional<std::string> other_cls =
      node != nullptr && !node->class_key().empty() ? std::nullopt : get_class_name(ctx);
  RecordBuilder &entry = global_state->record();
  ExprRecords &records = entry.records();
  entry.set_static_text(RecordKey::function, nested ? "FIELD_LITERAL" : "FEATURE_LITERAL");
  entry.set(RecordKey::value, text ? records.text_slot(*text) : ExprRecords::Slot{});
  entry.set(RecordKey::type, other_cls                                      ? records.text_slot(*other_cls)
                             : node != nullptr && !node->class_key().empty() ? class_slot(records, *node)
                                                                             : ExprRecords::Slot{});
  entry.merge(additional_params);
  set_position_info(entry, ctx);
  entry.set_int(RecordKey::declaration_order, declaration_order);
  entry.set_static_text(RecordKey::stylistic_form, "LITERAL");
  if (_current_query_clause) entry.set_static_text(RecordKey::query_clause, shared::enum_name(*_current_query_clause));
  global_state->set_record(K::REGISTER_TOKEN, entry, global_state->node_hash(ctx));
}

void Lorvask::_register_compact_items(CompactRun &run, CompactLists &lists, const std::string &first_key) {
  const bool nested = global_state->nested_query_open();
  // The entry _register_literal makes for the first item's literal node,
  // key for key (a literal is one token, so it starts and stops there), as
  // the store would take it: every item's entry has its keys and all but
  // the values the records give per item.
  const CompactItem &item = run.rest.front();
  const Value line(static_cast<int64_t>(item.line)), column(static_cast<int64_t>(item.column));
  shared::ValueMap entry;
  entry.reserve(kLiteralEntryKeys);
  entry.set("function", Value(nested ? "FIELD_LITERAL" : "FEATURE_LITERAL"));
  entry.set("value", Value(remove_quotes(lists.text_of(item))));
  entry.set("type", Value(compact_class_name(item.kind)));
  entry.set("start_line", line);
  entry.set("start_column", column);
  entry.set("stop_line", line);
  entry.set("stop_column", column);
  entry.set("declaration_order", Value(_declaration_counter));
  entry.set("stylistic_form", Value("LITERAL"));
  if (_current_query_clause) entry.set("query_clause", enum_value(shared::enum_name(*_current_query_clause)));
  const std::optional<Value> stored = global_state->stored_form(K::REGISTER_TOKEN, Value(std::move(entry)));
  auto *records = new CompactRecords(stored && stored->is_map() ? stored->as_map() : shared::ValueMap{},
                                     *lists.source, run.rest, _declaration_counter);
  records->hold();
  CompactRecordsRef held(records);
  _declaration_counter += static_cast<int64_t>(run.rest.size());
  run.names.reserve(run.rest.size());
  for (uint32_t i = 0; i < records->size(); ++i) run.names.push_back(Value(records->key(i)));
  if (stored && stored->is_map()) {
    run.records = std::move(held);
    lists.by_first_key.emplace(first_key, static_cast<size_t>(&run - lists.runs.data()));
  }
  std::vector<CompactItem>().swap(run.rest);  // its room too
  run.literal_met = true;
}

void Lorvask::register_compact_run_after(const Value &ctx) {
  CompactLists *lists = active_compact_lists();
  if (!lists) return;
  const WalkNode *node = walk_node(ctx);
  if (!node) return;
  const auto start = node->start_position(), stop = node->stop_position();
  if (!start || !stop || start->line != stop->line || start->column != stop->column) return;
  CompactRun *run = lists->run_at(start->line, start->column);
  if (!run || run->literal_met) return;
  _register_compact_items(*run, *lists, get_hash(ctx));
}

void Lorvask::_register_token(const Value &ctx, Value additional_params) {
  register_token_entry(ctx, additional_params, {}, nullptr);
}

void Lorvask::_register_identifier(const Value &ctx, std::string_view function, Value *from, std::string *raw,
                                   std::string *text) {
  register_token_entry(ctx, Value(), function, from, raw, text);
}

void Lorvask::register_token_entry(const Value &ctx, const Value &additional_params, std::string_view function_given,
                                   Value *from, std::string *raw_given, std::string *text_given) {
  const bool given = additional_params.is_map() && !additional_params.as_map().empty();
  // The node's class name, read in place from a tree node.
  const WalkNode *node = walk_node(ctx);
  const std::optional<std::string> other_cls = node ? std::nullopt : get_class_name(ctx);
  const std::optional<std::string_view> cls =
      node ? std::optional<std::string_view>(node->class_key()) : std::optional<std::string_view>(other_cls);
  // The node's text is read once: as written (a quoted name keeps its
  // quotes there) and without its quotes, as the adapter gives it.
  std::optional<std::string> raw, text;
  if (raw_given != nullptr && text_given != nullptr && node != nullptr) {
    raw = std::move(*raw_given);
    text = std::move(*text_given);
  } else {
    raw = node ? node->node_text() : std::nullopt;
    text = raw ? std::optional<std::string>(remove_quotes(*raw)) : get_text(ctx);
  }
  if (!text) return;
  const bool nested = global_state->nested_query_open();
  const bool quoted = raw && !raw->empty() && raw->front() == '"' && raw->back() == '"';
  static const Value kNone;
  const Value *named_details = global_state->named_query_details();
  const Value &named = named_details ? *named_details : kNone;
  const bool has_namespace = named.truthy();
  RecordBuilder &entry = global_state->record();
  ExprRecords &records = entry.records();
  // An identifier's kind names its function at once; a bare token's
  // function follows from whether a nested query is open (a "function" of
  // the additional keys replaces it in place).
  entry.set_static_text(RecordKey::function, !function_given.empty() ? function_given
                                             : nested                ? "FIELD_IDENTIFIER"
                                                                     : "FEATURE_IDENTIFIER");
  // Refused when it has a node key's shape (checked_feature_name), taken
  // as it is otherwise.
  if (has_node_key_shape(*text)) checked_feature_name(ctx, *text);
  entry.set_text(RecordKey::feature_used, *text);
  entry.set_static_text(RecordKey::context, "REGISTER_TOKEN");
  if (has_namespace) {
    entry.set_text(RecordKey::namespace_, named.is_string() ? named.as_string() : shared::py_str(named));
  } else {
    entry.set_static_text(RecordKey::namespace_, "MAIN");
  }
  // The additional keys (a function of the identifier's kind and the
  // tables in scope, or a map of them), then "origins" and, for a quoted
  // name, the "quoted" mark among the stylistic details (both set on the
  // additional keys, so a key given there keeps its place).
  const Value *details = given ? additional_params.as_map().find("stylistic_details") : nullptr;
  if (given) {
    for (const auto &[k, v] : additional_params.as_map()) {
      const uint16_t key = records.key_id(k);
      if (quoted && &v == details && v.is_map()) {
        // A stylistic details map of the caller's takes the mark itself.
        v.as_map().set("quoted", Value(true));
      }
      entry.set(key, records.encode(v));
    }
  }
  if (from) {
    // A null `from` stands for an empty map.
    entry.set(RecordKey::from, from->is_null() ? ExprRecords::Slot{ExprRecords::Slot::EmptyMap, 0, 0, 0}
                                               : records.encode(*from));
    *from = Value();
  }
  entry.set(RecordKey::origins, node ? class_slot(records, *node) : cls ? records.text_slot(*cls) : ExprRecords::Slot{});
  if (quoted && (!details || !details->is_map())) {
    const uint16_t quoted_key = records.key_id("quoted");
    const ExprRecords::Slot yes{ExprRecords::Slot::True, 0, 0, 0};
    if (std::optional<ExprRecords::Slot> mark = records.map_slot(&quoted_key, &yes, 1)) {
      entry.set(RecordKey::stylistic_details, *mark);
    } else {
      entry.set(RecordKey::stylistic_details, records.encode(Value(shared::ValueMap{{"quoted", Value(true)}})));
    }
  }
  set_position_info(entry, ctx);
  global_state->set_record(K::REGISTER_TOKEN, entry, global_state->node_hash(ctx));
}

std::optional<std::string> Lorvask::get_feature_full_name(const Value &ctx,
                                                          const std::optional<std::string> &namespace_) const {
  const auto text = get_text(ctx);
  if (!namespace_ || namespace_->starts_with("_")) return text;
  if (!text) return std::nullopt;
  return *namespace_ + "." + *text;
}

ValueList &Lorvask::_get_current_type_stack(const Value &ctx) {
  if (!type_stack) {
    const auto cls = get_class_name(ctx);
    const auto text = get_text(ctx);
    raise_user_exception(ctx, lorvask_codes::kTypeStackIsNone,
                         "Type stack is None for " + cls.value_or("None") + ": " + text.value_or("None"));
  }
  return *type_stack;
}

}  // namespace tarnwick::parser
