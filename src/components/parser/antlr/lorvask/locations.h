// Where a node stands in the query text, and the two ways a handler reports
// against a node: a located user error that ends the parse
// (raise_user_exception) and a strict-syntax infringement that is recorded
// while the walk goes on (raise_syntax_infringement). Both name the feature
// whose SELECT item encloses the node.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "components/parser/antlr/expr_records.h"
#include "shared/value.h"

namespace tarnwick::parser {

class Lorvask;
class RecordBuilder;
using shared::Value;

// {"start_line", "start_column", "stop_line", "stop_column"}: integers or null.
Value get_position_info(const Value &ctx);
// Sets the same four entries on `target`, in that order, as merging the map
// above into it would.
void set_position_info(shared::ValueMap &target, const Value &ctx);
void set_position_info(RecordBuilder &target, const Value &ctx);
// The map of get_position_info as a slot of `records`.
ExprRecords::Slot position_info_slot(ExprRecords &records, const Value &ctx);
// A list of zero, one or two Location records.
Value get_error_locations(const Value &ctx);
// The same, through the data model's conversion of the four numbers.
Value get_error_locations_2(const Value &ctx);
[[noreturn]] void raise_user_exception(const Value &ctx, const std::string &code, const std::string &message);
// The AS name of the nearest enclosing SELECT item, as written.
std::optional<std::string> _find_feature_name(const Value &ctx);
void raise_syntax_infringement(const Value &ctx, const std::string &code, const std::string &message);

// Position of one ALTER FEATURES property: ("HIDE"), ("FIRST"), ("LAST"),
// ("AFTER", name), ("BEFORE", name), ("ABSOLUTE", digits), or nothing.
struct PositionSpec {
  std::string keyword;
  std::optional<std::string> argument;
  bool operator==(const PositionSpec &) const = default;
};
std::optional<PositionSpec> _extract_position(const Lorvask &listener, const Value &item);

// Digits as written, as an integer; a number beyond 64 bits is a located
// user error rather than undefined behaviour.
int64_t parse_digits(const Value &ctx, std::string_view digits);

}  // namespace tarnwick::parser
