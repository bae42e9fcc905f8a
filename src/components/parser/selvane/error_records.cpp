// Error, warning and hidden-token records as maps.
#include "components/parser/selvane/error_records.h"

#include "datamodel/misc/models.h"

namespace tarnwick::parser::selvane {

using shared::Value;

// Braces in int64_t{...} refuse a narrowing conversion, so a position field changed to a type that
// int64_t can't fully hold stops compiling instead of wrapping.
Value parse_error_to_dict(const native::ParseError &e) {
  return Value::map({
      {"code", Value(e.code)},
      {"message", Value(e.message)},
      {"line", Value(int64_t{e.line})},
      {"column", Value(int64_t{e.column})},
      {"start_index", Value(int64_t{e.start_index})},
      {"stop_index", Value(int64_t{e.stop_index})},
      {"offending_symbol", Value(e.offending_symbol)},
      {"expected_tokens", Value(e.expected_tokens)},
      {"rule_stack", Value(e.rule_stack)},
  });
}

Value hidden_token_to_dict(const native::HiddenToken &t) {
  return Value::map({
      {"type", Value(int64_t{t.type})},
      {"text", Value(t.text)},
      {"line", Value(int64_t{t.line})},
      {"column", Value(int64_t{t.column})},
      {"start_index", Value(int64_t{t.start_index})},
      {"stop_index", Value(int64_t{t.stop_index})},
      {"channel", Value(int64_t{t.channel})},
  });
}

Value parse_error_to_location(const native::ParseError &e) {
  shared::ValueList out;
  if (e.line > 0)
    out.push_back(Value(std::make_shared<datamodel::Location>(int64_t{e.line}, int64_t{e.column})));
  return Value(std::move(out));
}

}  // namespace tarnwick::parser::selvane
