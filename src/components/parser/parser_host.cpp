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
#include "native/ast/parse_limits.h"
#include "native/ast/parse_listeners.h"
#include "native/ast/prediction.h"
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

// Forwards the recognizer's syntax errors to the collecting listener.
class ForwardingErrorListener : public antlr4::BaseErrorListener {
 public:
  explicit ForwardingErrorListener(CustomCorvexErrorListener &target) : target_(target) {}
  void syntaxError(antlr4::Recognizer *, antlr4::Token *offending_symbol, size_t line, size_t column,
                   const std::string &message, std::exception_ptr) override {
    target_.syntax_error(offending_symbol ? Value(offending_symbol->getText()) : Value(),
                         static_cast<int64_t>(line), static_cast<int64_t>(column), message);
  }

 private:
  CustomCorvexErrorListener &target_;
};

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
  tree->input = std::make_unique<antlr4::ANTLRInputStream>(cleaned_query);
  tree->lexer = std::make_unique<native::generated::CorvexLexer>(tree->input.get());
  tree->tokens = std::make_unique<antlr4::CommonTokenStream>(tree->lexer.get());
  tree->parser = std::make_unique<native::CorvexRecognizer>(tree->tokens.get());
  native::WorkMeter meter;
  native::use_thread_caches(*tree->lexer, *tree->parser, &meter);
  ForwardingErrorListener forward(collected);
  const auto &logger = shared::log::get_logger(kLogger);
  if (debug_mode) {
    tree->tokens->fill();
    // String literals can hold credentials (source passwords, HTTP headers):
    // the token log shows their length, never their text.
    for (antlr4::Token *t : tree->tokens->getTokens()) {
      const bool literal = t->getType() == native::generated::CorvexLexer::STRING ||
                           t->getType() == native::generated::CorvexLexer::UNICODE_STRING;
      logger.debug("Token " + std::to_string(t->getType()) + ": " +
                   (literal ? "<string literal, " + std::to_string(t->getText().size()) + " bytes>" : t->getText()));
    }
  } else {
    tree->lexer->removeErrorListeners();
  }
  tree->lexer->addErrorListener(&forward);
  // The whole token stream is read before parsing so that bracket nesting is
  // bounded before prediction can look across it.
  tree->tokens->fill();
  auto &parser = *tree->parser;
  if (!debug_mode) parser.removeErrorListeners();
  antlr4::ParserRuleContext *root = nullptr;
  if (auto too_deep = native::bracket_depth_error(*tree->tokens)) {
    record(collected, *too_deep);
  } else {
    std::optional<native::NestingGuard> guard;
    auto guard_afresh = [&] {
      parser.removeParseListeners();
      guard.emplace(parser, native::max_nesting_depth, &meter);
      parser.addParseListener(&*guard);
    };
    auto *simulator = parser.getInterpreter<antlr4::atn::ParserATNSimulator>();
    try {
      if (!debug_mode) {
        // SLL first (nothing here reads full-context reports); only a text
        // it refuses is parsed again with LL and error recovery.
        guard_afresh();
        simulator->setPredictionMode(antlr4::atn::PredictionMode::SLL);
        parser.setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
        try {
          root = parser.multiStatement();
        } catch (const antlr4::ParseCancellationException &e) {
          root = nullptr;
          meter.rerun_after_sll_failure(native::bail_offending_token(e, *tree->parser));
        }
        if (root == nullptr) {
          tree->tokens->seek(0);
          parser.reset();
          simulator->setPredictionMode(antlr4::atn::PredictionMode::LL);
          parser.setErrorHandler(std::make_shared<antlr4::DefaultErrorStrategy>());
        }
      }
      if (root == nullptr) {
        guard_afresh();
        parser.setTrace(debug_mode);
        parser.addErrorListener(&forward);
        root = parser.multiStatement();
      }
    } catch (native::PredictionTooComplex &e) {
      record(collected, e.error);
      root = nullptr;
    } catch (native::NestingTooDeep &e) {
      record(collected, e.error);
      root = nullptr;
    } catch (const std::exception &e) {
      collected.syntax_error(Value(), 0, 0, "Exception during parsing: " + native::failure_description(e, &parser));
      root = nullptr;
    }
    parser.removeParseListeners();
    if (root) {
      if (auto error = native::tree_limit_error(root, /*records=*/false)) {
        record(collected, *error);
        root = nullptr;
      }
    }
  }
  tree->lexer->removeErrorListeners();
  parser.removeErrorListeners();
  if (root) {
    tree->index(root);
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
