// The request parse entry: clean-up, parse, listener run, action list.
//
//   parse_actions(query, opts)  ->  ParseActionsResult (AntlrActions or the
//                                   UserException that ended the parse)
//
// Two front ends feed the one listener. `FrontEnd::Direct` (the default)
// walks the recognizer's own tree; `FrontEnd::Records` rebuilds the tree
// from the native parser's node records, the form a host receives. Both
// walk the same nodes in the same order, so they give the same action lists
// and node counts. Debug parses always take the record path: their output
// record holds the node records.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "components/parser/antlr/models.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::selvane {

enum class FrontEnd { Direct, Records };

// Success holding the action list, or failure holding the very
// UserException that was raised.
class ParseActionsResult {
 public:
  static ParseActionsResult success(AntlrActions actions) { return ParseActionsResult(std::move(actions)); }
  static ParseActionsResult failure(std::exception_ptr user_exception) {
    return ParseActionsResult(std::move(user_exception));
  }
  bool ok() const { return std::holds_alternative<AntlrActions>(value_); }
  explicit operator bool() const { return ok(); }
  // The action list (std::logic_error on a failure).
  const AntlrActions &value() const;
  // The held UserException (std::logic_error on a success).
  const shared::UserException &error() const;
  // The action list, or the held exception raised again.
  const AntlrActions &unwrap() const;

 private:
  explicit ParseActionsResult(AntlrActions a) : value_(std::move(a)) {}
  explicit ParseActionsResult(std::exception_ptr e) : value_(std::move(e)) {}
  std::variant<AntlrActions, std::exception_ptr> value_;
};

// What one parse yields: the action maps, the debug log text and the
// comment records (a list, empty when there are none).
struct ParsedQuery {
  Value actions;
  std::string debug_logs;
  Value comment_tokens;
};

// Catches UserException only; every other failure propagates.
ParseActionsResult parse_actions(std::string_view query, const ParserOpts &opts,
                                 FrontEnd front_end = FrontEnd::Direct);

// The parse itself. Syntax errors raise one UserException
// ("SYNTAX-ERROR/" + native code) after the error, warning and trace
// records are written to the request's output record.
ParsedQuery parse_query(std::string_view query, bool debug_mode = false, FrontEnd front_end = FrontEnd::Direct);

// Walks the listener over a tree (either front end's nodes): in debug mode
// the trace listener first, whose trace becomes the log text; then the
// listener, which registers expressions and appends each statement's action
// records. Returns the store's action list and the log text ("" without debug).
std::pair<Value, std::string> build_actions(bool debug_mode, const Value &tree);

// The one-time load message of the parse bridge, written the first time a
// parse runs (or when the host loads the module).
void log_module_load();
// "Loading native antlr parser module compiled at <build date and time> UTC".
std::string module_load_message();

}  // namespace tarnwick::parser::selvane
