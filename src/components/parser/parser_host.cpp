// The host-side parse driver.
#include "components/parser/parser_host.h"

#include <chrono>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>

#include "antlr4-runtime.h"
#include "components/parser/antlr/error_listener.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/antlr/state.h"
#include "components/parser/debugger.h"
#include "components/parser/utils.h"
#include "native/ast/failure_text.h"
#include "native/ast/error_listener.h"
#include "native/ast/parse_driver.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "shared/tracing.h"

namespace tarnwick::parser {

namespace {

constexpr std::string_view kLogger = "components.parser.parser_host";
using Clock = std::chrono::steady_clock;

void record(CustomCorvexErrorListener &errors, const native::ParseError &e) {
  errors.syntax_error(e.offending_symbol.empty() ? Value() : Value(e.offending_symbol), e.line, e.column, e.message);
}

// Whatever the process prints to standard output during a call lands in
// the buffer; the previous stream is put back however the call ends.
class CaptureStdout {
 public:
  CaptureStdout() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CaptureStdout() { std::cout.rdbuf(previous_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf *previous_;
};


std::string seconds_since(Clock::time_point start) {
  return shared::py_repr_float(std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace

HostParse parse_host_tree(const std::string &cleaned_query, bool debug_mode) {
  HostParse result;
  CustomCorvexErrorListener collected;
  auto tree = std::make_shared<HostTree>();
  if (auto refusal = native::input_refusal(cleaned_query)) {
    collected.syntax_error(Value(), 0, 0, "Exception during parsing: " + *refusal);
    result.errors = collected.get_errors();
    return result;
  }
  native::WorkMeter meter;
  tree->recognition = std::make_unique<native::Recognition>(cleaned_query, meter);
  native::Recognition &r = *tree->recognition;
  if (debug_mode) {
    r.tokens.fill();
    // String literals can hold credentials (source passwords, HTTP headers):
    // the token log shows their length, never their text.
    const auto &logger = shared::log::get_logger(kLogger);
    for (antlr4::Token *t : r.tokens.getTokens()) {
      const bool literal = t->getType() == native::generated::CorvexLexer::STRING ||
                           t->getType() == native::generated::CorvexLexer::UNICODE_STRING;
      logger.debug("Token " + std::to_string(t->getType()) + ": " +
                   (literal ? "<string literal, " + std::to_string(t->getText().size()) + " bytes>" : t->getText()));
    }
  }
  // One listener hears the lexer and the parser, so the records come in the
  // order the errors were met.
  native::CustomCorvexErrorListener heard;
  native::DriveOptions options;
  options.entry = native::entry_rule("multiStatement");
  options.entry_name = "multiStatement";
  // Debug parses run LL throughout with the runtime's trace and console
  // listeners; the others try SLL first.
  options.prediction_warnings = debug_mode;
  options.runtime_trace = debug_mode;
  options.keep_console_listeners = debug_mode;
  options.lexer_listener = &heard;
  options.parser_listener = &heard;
  native::DriveOutcome outcome = native::drive_parse(r, options);
  for (const native::ParseError &e : heard.errors) record(collected, e);
  for (const native::ParseError &e : outcome.errors) record(collected, e);
  if (outcome.root != nullptr) {
    tree->index(outcome.root);
    result.tree = std::move(tree);
  }
  result.errors = collected.get_errors();
  return result;
}

std::pair<std::vector<AntlrAction>, std::string> parse_query(std::string_view query, bool debug_mode) {
  shared::trace::Span span("parse_query_host");
  const auto &logger = shared::log::get_logger(kLogger);
  const std::string cleaned = clean_query(query);
  // The runtime's trace of a debug parse goes to standard output, which is
  // the process's: debug parses capture it one at a time. Other parses
  // print nothing and run side by side.
  static std::mutex debug_output_mutex;
  std::unique_lock<std::mutex> debug_lock(debug_output_mutex, std::defer_lock);
  std::optional<CaptureStdout> capture;
  if (debug_mode) {
    debug_lock.lock();
    capture.emplace();
  }
  std::shared_ptr<TarnwickDebuggerSink> sink;
  std::shared_ptr<GlobalListenerState> store;
  try {
    Clock::time_point start = Clock::now();
    HostParse parsed = parse_host_tree(cleaned, debug_mode);
    if (logger.enabled(spdlog::level::info))
      logger.info("HOST - Time to get the nodes and build the tree: " + seconds_since(start));
    start = Clock::now();
    sink = get_antlr_debugger(debug_mode ? std::optional<std::string>("VAR") : std::nullopt);
    store = std::make_shared<GlobalListenerState>(lorvask_default_contexts());
    if (parsed.tree) {
      Lorvask listener(store, sink, ValueList{}, debug_mode);
      walk(listener, parsed.tree->root(), true);
    }
    if (logger.enabled(spdlog::level::info)) logger.info("HOST - Time to walk the tree: " + seconds_since(start));
    if (!parsed.errors.as_list().empty()) {
      if (logger.enabled(spdlog::level::debug)) logger.debug("Error while parsing corvex", {{"errors", parsed.errors}});
      throw shared::ApplicationException(kErrorWhileParsingCorvex,
                                         "Error while parsing corvex errors=" + shared::py_repr(parsed.errors));
    }
  } catch (const std::exception &e) {
    if (logger.enabled(spdlog::level::debug))
      logger.debug("Exception while parsing corvex", {{"exception", Value(std::string(e.what()))}});
    throw;
  }
  if (capture && !capture->text().empty())
    logger.info("Antlr trace captured when debug_mode=True", {{"trace", Value(capture->text())}});
  std::vector<AntlrAction> actions;
  for (const Value &action : store->get_actions().as_list()) {
    if (!action.is_map()) throw shared::TypeError("action must be a dict");
    actions.push_back(AntlrAction::from_dict(action));
  }
  return {std::move(actions), sink->get_logs()};
}

}  // namespace tarnwick::parser
