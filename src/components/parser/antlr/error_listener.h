// Error listener records of the host-side recognizer: instead of printing,
// syntax errors become records in `errors` and prediction reports
// (ambiguity, full-context attempt, context sensitivity) records in
// `warnings`. The recognizer front end forwards its runtime callbacks here;
// the parse driver fails the parse when `errors` is not empty.
#pragma once

#include <cstdint>
#include <string>

#include "shared/value.h"

namespace tarnwick::parser {

class CustomCorvexErrorListener {
 public:
  // `offending_symbol` is the offending token (null when the lexer reports).
  void syntax_error(shared::Value offending_symbol, int64_t line, int64_t column, const std::string &msg);
  // The alternatives / prediction as the runtime hands them (their text
  // form goes into the message, the value itself into "extensions").
  void report_ambiguity(int64_t start_index, int64_t stop_index, shared::Value ambig_alts);
  void report_attempting_full_context(int64_t start_index, int64_t stop_index, shared::Value conflicting_alts);
  void report_context_sensitivity(int64_t start_index, int64_t stop_index, shared::Value prediction);

  // The lists themselves (shared): records added later show through them.
  const shared::Value &get_errors() const { return errors_; }
  const shared::Value &get_warnings() const { return warnings_; }

 private:
  shared::Value warnings_ = shared::Value::list();
  shared::Value errors_ = shared::Value::list();
};

}  // namespace tarnwick::parser
