// The request parse entry over either front end.
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"
#include "components/parser/selvane/parse_entry.h"

#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "components/parser/antlr/lorvask/debug_listener.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/antlr/lorvask/walker.h"
#include "components/parser/antlr/state.h"
#include "components/parser/comment_tokens.h"
#include "components/parser/compact_lists.h"
#include "components/parser/debugger.h"
#include "components/parser/parser_contexts.h"
#include "components/parser/selvane/direct_parse.h"
#include "components/parser/selvane/error_records.h"
#include "components/parser/selvane/node_dict.h"
#include "components/parser/selvane/tree_node.h"
#include "components/parser/selvane/walker.h"
#include "components/parser/strict_syntax.h"
#include "components/parser/utils.h"
#include "native/ast/ast_builder.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "shared/tracing.h"

namespace tarnwick::parser::selvane {

namespace {

constexpr std::string_view kLogger = "components.parser.selvane";
constexpr const char *kParseError = "PARSE-ERROR";
constexpr const char *kSyntaxErrorPrefix = "SYNTAX-ERROR/";

Value dicts(const std::vector<native::ParseError> &records) {
  shared::ValueList out;
  for (const auto &r : records) out.push_back(parse_error_to_dict(r));
  return Value(std::move(out));
}

Value hidden_dicts(const std::vector<native::HiddenToken> &tokens) {
  shared::ValueList out;
  for (const auto &t : tokens) out.push_back(hidden_token_to_dict(t));
  return Value(std::move(out));
}

// Writes the error output and raises the user error of the first error.
[[noreturn]] void raise_syntax_error(const native::ParseResult &result) {
  shared::add_output_data("native_errors", dicts(result.errors));
  shared::add_output_data("native_warnings", dicts(result.warnings));
  shared::add_output_data("native_trace", Value(result.trace_output));
  const native::ParseError &e = result.errors.front();
  Value location = parse_error_to_location(e);
  shared::ValueMap extensions;
  if (!e.expected_tokens.empty()) extensions.set("expected_tokens", Value(e.expected_tokens));
  if (!e.rule_stack.empty()) extensions.set("rule_stack", Value(e.rule_stack));
  if (!e.offending_symbol.empty()) extensions.set("offending_symbol", Value(e.offending_symbol));
  std::string message = "Syntax error at line " + std::to_string(e.line) + ":" + std::to_string(e.column) + " - " +
                        e.message;
  if (!e.offending_symbol.empty()) message += " (offending symbol: '" + e.offending_symbol + "')";
  const bool has_extensions = !extensions.empty();
  throw shared::UserException(kSyntaxErrorPrefix + e.code, message,
                              location.as_list().empty() ? Value() : location,
                              has_extensions ? Value(std::move(extensions)) : Value());
}

Value comment_records(const std::vector<native::HiddenToken> &hidden) {
  return hidden.empty() ? Value::list() : extract_comment_tokens(hidden);
}

ParsedQuery parse_records(const std::string &cleaned, bool debug_mode) {
  native::ParseResult result;
  {
    shared::trace::Span internal("parse_query_native_internal");
    native::ASTBuilder builder;
    // Only debug output shows the prediction warnings.
    result = debug_mode ? builder.parse(cleaned, "multiStatement", true) : builder.parse_sll_first(cleaned, "multiStatement");
    if (!result.errors.empty()) raise_syntax_error(result);
    internal.set_attribute("num_nodes", Value(static_cast<int64_t>(result.nodes.size())));
    internal.set_attribute("num_warnings", Value(static_cast<int64_t>(result.warnings.size())));
  }
  ParsedQuery out;
  out.comment_tokens = comment_records(result.hidden_tokens);
  Value root;
  Value node_dicts;
  if (debug_mode) {
    shared::ValueList nodes;
    for (const auto &n : result.nodes) nodes.push_back(ast_node_to_dict(n));
    node_dicts = Value(std::move(nodes));
  }
  {
    shared::trace::Span span("build_tree");
    root = build_tree(std::move(result.nodes));
    if (root.is_null()) throw shared::UserException(kParseError, "Failed to build AST tree from native nodes");
  }
  if (debug_mode) {
    // The debug records carry node and token texts; credentials written in
    // source properties are masked before they reach the output record (and
    // so the local debug dump).
    const std::vector<std::string> secrets = secret_texts_of(root);
    shared::add_output_data("native_nodes", mask_secret_texts(node_dicts, secrets));
    shared::add_output_data("native_warnings", mask_secret_texts(dicts(result.warnings), secrets));
    shared::add_output_data("native_trace", Value(mask_secret_texts(result.trace_output, secrets)));
    if (!result.hidden_tokens.empty())
      shared::add_output_data("native_hidden_tokens", hidden_dicts(result.hidden_tokens));
  }
  {
    shared::trace::Span span("build_actions");
    std::tie(out.actions, out.debug_logs) = build_actions(debug_mode, root);
  }
  return out;
}

// The strict-syntax infringements noted so far, to take back those a walk
// noted after it when the walk's result is not the request's.
class InfringementMark {
 public:
  InfringementMark()
      : strict_(get_strict_syntax_collector()), count_(strict_ ? strict_->infringements.size() : 0) {}
  void take_back() const {
    if (strict_ && strict_->infringements.size() > count_)
      strict_->infringements.erase(strict_->infringements.begin() + static_cast<std::ptrdiff_t>(count_),
                                   strict_->infringements.end());
  }

 private:
  std::shared_ptr<StrictSyntaxCollector> strict_;
  size_t count_;
};

// The store the listener registers into, for one walk.
std::shared_ptr<GlobalListenerState> walk_state(const std::shared_ptr<NativeContexts> &contexts) {
  auto state = std::make_shared<GlobalListenerState>(contexts);
  // Only the actions outlive the walk.
  state->set_store_dropped_after_walk(true);
  return state;
}

// What build_actions gives for a tree without debug output, read a
// top-level statement at a time as the parser finishes each (parse_direct).
// The listener and its store are made once the text turns out long. A
// failure of the listener is held until the parse is over, for a syntax
// error anywhere in the text wins over it; what the walk logs is held as
// well, and logged only once the text is known to parse, as the walk of
// the whole tree would have logged it.
class StatementActions final : public StatementReader {
 public:
  bool begin(HostTree &tree) override {
    sink_ = get_antlr_debugger(std::nullopt);
    auto contexts = std::make_shared<NativeContexts>();
    state_ = walk_state(contexts);
    listener_.emplace(state_, sink_, ValueList{}, false, contexts);
    walk_.emplace(*listener_, tree);
    return walk_->passes_over(0);
  }
  void read_statement(uint32_t number) override {
    try {
      const shared::log::HeldLogs::Holding holding(logs_);
      walk_->walk(number);
    } catch (...) {
      error_ = std::current_exception();
      walk_.reset();
    }
  }
  bool failed() const override { return error_ != nullptr; }
  void abandon() override {
    walk_.reset();
    listener_.reset();
    state_.reset();
    sink_.reset();
    error_ = nullptr;
    logs_.drop();
    mark_.take_back();
  }
  // The action list and the log text, or the listener's failure raised.
  std::pair<Value, std::string> result() {
    logs_.release();
    if (error_) std::rethrow_exception(error_);
    return {state_->get_actions(), sink_->get_logs()};
  }

 private:
  InfringementMark mark_;
  std::shared_ptr<TarnwickDebuggerSink> sink_;
  std::shared_ptr<GlobalListenerState> state_;
  std::optional<Lorvask> listener_;
  std::optional<NumberedWalk> walk_;
  std::exception_ptr error_;
  shared::log::HeldLogs logs_;
};

// The parse of a text whose long lists of literals the recognizer reads in
// compact form; nullopt when it has none, or when the walk over the stand-in
// cannot be trusted to give what the text as written gives (the text is then
// parsed as written, which also gives any error its own records).
std::optional<ParsedQuery> parse_compacted(const std::string &cleaned) {
  std::optional<CompactLists> lists = find_compact_lists(cleaned);
  if (!lists) return std::nullopt;
  const InfringementMark mark;
  auto give_up = [&]() -> std::optional<ParsedQuery> {
    mark.take_back();
    return std::nullopt;
  };
  DirectParse parsed;
  {
    shared::trace::Span internal("parse_query_native_internal");
    parsed = parse_direct(lists->stand_in);
    if (!parsed.result.errors.empty()) return give_up();
    internal.set_attribute("num_nodes", Value(static_cast<int64_t>(parsed.tree->node_count())));
    internal.set_attribute("num_warnings", Value(static_cast<int64_t>(parsed.result.warnings.size())));
  }
  std::vector<std::pair<size_t, size_t>> first_items;
  first_items.reserve(lists->runs.size());
  for (const CompactRun &run : lists->runs) first_items.emplace_back(run.first_char, run.first.length);
  parsed.tree->guard_compact_items(first_items);
  ParsedQuery out;
  // The comments are all the walk's result takes of the hidden tokens, which
  // are let go before it (on a long text they are a large part of what it holds).
  out.comment_tokens = comment_records(parsed.result.hidden_tokens);
  parsed.result = native::ParseResult{};
  try {
    Value root;
    {
      shared::trace::Span span("build_tree");
      root = parsed.tree->root();
    }
    shared::trace::Span span("build_actions");
    ActiveCompactLists active(&*lists);
    std::tie(out.actions, out.debug_logs) = build_actions(false, root);
  } catch (const std::exception &) {
    return give_up();
  }
  if (parsed.tree->compact_gap_read() || !lists->all_met()) return give_up();
  return out;
}

ParsedQuery parse_in_place(const std::string &cleaned) {
  if (std::optional<ParsedQuery> compacted = parse_compacted(cleaned)) return std::move(*compacted);
  StatementActions statements;
  DirectParse parsed;
  {
    shared::trace::Span internal("parse_query_native_internal");
    parsed = parse_direct(cleaned, &statements);
    if (!parsed.result.errors.empty()) raise_syntax_error(parsed.result);
    // The tree numbers the nodes the native records would list, one each.
    internal.set_attribute("num_nodes", Value(static_cast<int64_t>(parsed.tree->node_count())));
    internal.set_attribute("num_warnings", Value(static_cast<int64_t>(parsed.result.warnings.size())));
  }
  ParsedQuery out;
  out.comment_tokens = comment_records(parsed.result.hidden_tokens);
  parsed.result = native::ParseResult{};  // not needed by the walk
  Value root;
  {
    // The tree is the recognizer's own: what is left of building it is the
    // root's node object. The span keeps the trace the same on both fronts.
    shared::trace::Span span("build_tree");
    if (!parsed.statements_read) root = parsed.tree->root();
  }
  {
    shared::trace::Span span("build_actions");
    std::tie(out.actions, out.debug_logs) = parsed.statements_read ? statements.result() : build_actions(false, root);
  }
  return out;
}

}  // namespace

const AntlrActions &ParseActionsResult::value() const {
  if (!ok()) throw std::logic_error("parse failed: no action list");
  return std::get<AntlrActions>(value_);
}

const shared::UserException &ParseActionsResult::error() const {
  if (ok()) throw std::logic_error("parse succeeded: no error");
  try {
    std::rethrow_exception(std::get<std::exception_ptr>(value_));
  } catch (const shared::UserException &e) {
    return e;  // the object lives as long as the exception_ptr that holds it
  }
}

const AntlrActions &ParseActionsResult::unwrap() const {
  if (!ok()) std::rethrow_exception(std::get<std::exception_ptr>(value_));
  return std::get<AntlrActions>(value_);
}

std::string module_load_message() {
  return "Loading native antlr parser module compiled at " __DATE__ " " __TIME__ " UTC";
}

// The bridge is part of the engine library, so there is no shared library
// to find or preload: what remains of loading it is this one message.
void log_module_load() {
  static std::once_flag once;
  std::call_once(once, [] { shared::log::get_logger(kLogger).info(module_load_message()); });
}

std::pair<Value, std::string> build_actions(bool debug_mode, const Value &tree) {
  std::shared_ptr<TarnwickDebuggerSink> sink =
      get_antlr_debugger(debug_mode ? std::optional<std::string>("VAR") : std::nullopt);
  auto contexts = std::make_shared<NativeContexts>();
  std::shared_ptr<GlobalListenerState> state = walk_state(contexts);
  if (debug_mode) {
    DebugListener debug_listener(sink, contexts);
    ParseTreeWalkerNative().walk(debug_listener, tree);
  }
  Lorvask listener(state, sink, ValueList{}, false, contexts);
  ParseTreeWalkerNative().walk(listener, tree);
  Value actions = state->get_actions();
  return {actions, sink->get_logs()};
}

ParsedQuery parse_query(std::string_view query, bool debug_mode, FrontEnd front_end) {
  log_module_load();
  shared::trace::Span span("parse_query_native");
  const std::string cleaned = clean_query(query);
  if (debug_mode || front_end == FrontEnd::Records) return parse_records(cleaned, debug_mode);
  return parse_in_place(cleaned);
}

ParseActionsResult parse_actions(std::string_view query, const ParserOpts &opts, FrontEnd front_end) {
  try {
    ParsedQuery parsed = parse_query(query, opts.debug, front_end);
    std::optional<std::string> logs = opts.debug ? std::optional<std::string>(parsed.debug_logs) : std::nullopt;
    Value comments = parsed.comment_tokens.as_list().empty() ? Value() : parsed.comment_tokens;
    return ParseActionsResult::success(AntlrActions::from_dict_list(parsed.actions, logs, comments));
  } catch (const shared::UserException &) {
    return ParseActionsResult::failure(std::current_exception());
  }
}

}  // namespace tarnwick::parser::selvane
