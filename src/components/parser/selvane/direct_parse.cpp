// The direct parse: same recognizer set-up and bounds as the native parse
// entry, from the multi-statement rule, with error recovery on.
#include "components/parser/selvane/direct_parse.h"

#include <optional>

#include "antlr4-runtime.h"
#include "native/ast/error_listener.h"
#include "native/ast/failure_text.h"
#include "native/ast/parse_limits.h"
#include "native/ast/parse_listeners.h"
#include "native/ast/prediction.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::parser::selvane {

namespace {

int32_t to_int32(size_t value) { return static_cast<int32_t>(static_cast<int64_t>(value)); }

native::ParseError parse_exception(const std::string &description) {
  native::ParseError error;
  error.code = native::codes::parse_exception;
  error.message = "Exception during parsing: " + description;
  return error;
}

void collect_hidden_tokens(antlr4::CommonTokenStream &tokens, std::vector<native::HiddenToken> &out) {
  tokens.fill();
  for (antlr4::Token *token : tokens.getTokens()) {
    if (token == nullptr || token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) continue;
    out.push_back({to_int32(token->getType()), token->getText(), to_int32(token->getLine()),
                   to_int32(token->getCharPositionInLine()), to_int32(token->getStartIndex()),
                   to_int32(token->getStopIndex()), to_int32(token->getChannel())});
  }
}


}  // namespace

DirectParse parse_direct(const std::string &cleaned_query) {
  DirectParse out;
  native::ParseResult &result = out.result;
  if (std::optional<std::string> refusal = native::input_refusal(cleaned_query)) {
    result.errors.push_back(parse_exception(*refusal));
    return out;
  }
  auto tree = std::make_shared<HostTree>();
  tree->input = std::make_unique<antlr4::ANTLRInputStream>(cleaned_query);
  tree->lexer = std::make_unique<native::generated::CorvexLexer>(tree->input.get());
  tree->tokens = std::make_unique<antlr4::CommonTokenStream>(tree->lexer.get());
  tree->parser = std::make_unique<native::CorvexRecognizer>(tree->tokens.get());
  native::WorkMeter meter;
  native::use_thread_caches(*tree->lexer, *tree->parser, &meter);
  // Lexing everything first bounds bracket nesting before prediction can
  // look ahead across it.
  tree->tokens->fill();
  std::optional<native::ParseError> refused = native::bracket_depth_error(*tree->tokens);
  auto &parser = *tree->parser;
  native::CustomCorvexErrorListener listener;
  parser.removeErrorListeners();
  antlr4::ParserRuleContext *root = nullptr;
  std::vector<native::ParseError> errors;
  auto *simulator = parser.getInterpreter<antlr4::atn::ParserATNSimulator>();
  std::optional<native::NestingGuard> guard;
  auto guard_afresh = [&] {
    parser.removeParseListeners();
    guard.emplace(parser, native::max_nesting_depth, &meter);
    parser.addParseListener(&*guard);
  };
  try {
    if (refused) {
      errors.push_back(std::move(*refused));
    } else {
      // First stage: SLL, bailing out at the first error, reporting nothing.
      guard_afresh();
      simulator->setPredictionMode(antlr4::atn::PredictionMode::SLL);
      parser.setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
      try {
        root = parser.multiStatement();
      } catch (const antlr4::ParseCancellationException &e) {
        root = nullptr;
        meter.rerun_after_sll_failure(native::bail_offending_token(e, parser));
      }
      if (root == nullptr) {
        // Second stage: full LL with recovery and the error listener.
        tree->tokens->seek(0);
        parser.reset();
        guard_afresh();
        simulator->setPredictionMode(antlr4::atn::PredictionMode::LL);
        parser.setErrorHandler(std::make_shared<antlr4::DefaultErrorStrategy>());
        parser.addErrorListener(&listener);
        root = parser.multiStatement();
      }
    }
  } catch (native::PredictionTooComplex &e) {
    errors.push_back(std::move(e.error));
    root = nullptr;
  } catch (native::NestingTooDeep &e) {
    errors.push_back(std::move(e.error));
    root = nullptr;
  } catch (const std::exception &e) {
    errors.push_back(parse_exception(native::failure_description(e, &parser)));
    root = nullptr;
  }
  parser.removeParseListeners();
  parser.removeErrorListeners();
  if (std::optional<native::ParseError> error = native::tree_limit_error(root, /*records=*/false)) {
    errors.push_back(std::move(*error));
    root = nullptr;
  }
  collect_hidden_tokens(*tree->tokens, result.hidden_tokens);
  result.warnings = std::move(listener.warnings);
  for (native::ParseError &e : listener.errors) errors.push_back(std::move(e));
  result.errors = std::move(errors);
  if (root != nullptr && result.errors.empty()) {
    tree->index(root);
    out.tree = std::move(tree);
  }
  return out;
}

}  // namespace tarnwick::parser::selvane
