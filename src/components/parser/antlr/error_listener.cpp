// Error listener records of the host-side recognizer.
#include "components/parser/antlr/error_listener.h"

#include "components/parser/errors.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser {

namespace {

shared::Value report(const char *code, std::string message, int64_t line, int64_t column, const char *ext_key,
                     shared::Value ext_value) {
  shared::ValueMap location{{"line", shared::Value(line)}, {"column", shared::Value(column)}};
  return shared::Value(shared::ValueMap{
      {"code", shared::Value(code)},
      {"message", shared::Value(std::move(message))},
      {"location", shared::Value(std::move(location))},
      {"extensions", shared::Value(shared::ValueMap{{ext_key, std::move(ext_value)}})},
  });
}

std::string prediction_message(const char *prefix, int64_t start, int64_t stop, const shared::Value &v) {
  return std::string(prefix) + " at " + std::to_string(start) + "-" + std::to_string(stop) + ": " + shared::py_str(v);
}

}  // namespace

void CustomCorvexErrorListener::syntax_error(shared::Value offending_symbol, int64_t line, int64_t column,
                                             const std::string &msg) {
  errors_.as_list().push_back(
      report(codes::kSyntaxErrorInParsing, msg, line, column, "offendingSymbol", std::move(offending_symbol)));
}

void CustomCorvexErrorListener::report_ambiguity(int64_t start, int64_t stop, shared::Value alts) {
  std::string msg = prediction_message("reportAmbiguity", start, stop, alts);
  warnings_.as_list().push_back(report(codes::kAmbiguityDetected, std::move(msg), start, stop, "ambigAlts", alts));
}

void CustomCorvexErrorListener::report_attempting_full_context(int64_t start, int64_t stop, shared::Value alts) {
  std::string msg = prediction_message("reportAttemptingFullContext", start, stop, alts);
  warnings_.as_list().push_back(
      report(codes::kFullContextAttempt, std::move(msg), start, stop, "conflictingAlts", alts));
}

void CustomCorvexErrorListener::report_context_sensitivity(int64_t start, int64_t stop, shared::Value prediction) {
  std::string msg = prediction_message("reportContextSensitivity", start, stop, prediction);
  warnings_.as_list().push_back(
      report(codes::kContextSensitivity, std::move(msg), start, stop, "prediction", prediction));
}

}  // namespace tarnwick::parser
