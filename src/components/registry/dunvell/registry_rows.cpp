// Registry rows to and from session rows.
#include "components/registry/dunvell/registry_rows.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "shared/json_writer.h"

namespace tarnwick::registry {

using nlohmann::ordered_json;
using shared::ValueList;
using shared::ValueMap;

// Converts between session rows and the store's feature structs, and between host values and JSON
// columns. The select lists fix the column order and the readers take cells by index, so a list
// and its reader must change together. Ids and JSON columns are cast to text, which json_column
// parses on the way in; json_param produces the matching text for writes.
const char *const kFeatureSelect =
    "SELECT CAST(id AS VARCHAR), project_id, name, function, CAST(params AS VARCHAR), status, position, "
    "description, CAST(meta AS VARCHAR), created_at, created_by, updated_at, updated_by, "
    "CAST(unnamed_dependencies AS VARCHAR) FROM features";
// The nine columns are cells 0 to 8 of computed_row_from. The id must stay first: the store also
// reads cell 0 directly to match computed rows with their definitions.
const char *const kComputedSelect =
    "SELECT CAST(id AS VARCHAR), project_id, datatype, signature, CAST(dependencies AS VARCHAR), "
    "CAST(restrictions AS VARCHAR), CAST(properties AS VARCHAR), CAST(inputs AS VARCHAR), formula "
    "FROM features_computed";

namespace {

// For struct fields that cannot be unset: null and other non-text cells become empty text. Where
// null must stay distinct from empty text, optional_text is used.
std::string text_or_empty(const Value &v) { return v.is_string() ? v.as_string() : ""; }

std::optional<std::string> optional_text(const Value &v) {
  if (v.is_string()) return v.as_string();
  return std::nullopt;
}

// Iterative conversion of parsed JSON into host values.
Value from_json(const ordered_json &root) {
  // One pending step: a parsed node and the slot its value goes into. Keeping these on a heap
  // stack means deep nesting does not use up the call stack.
  struct Frame {
    const ordered_json *node;
    Value *out;
  };
  Value result;
  std::vector<Frame> stack{{&root, &result}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const ordered_json &j = *f.node;
    switch (j.type()) {
      case ordered_json::value_t::null: *f.out = Value(); break;
      case ordered_json::value_t::boolean: *f.out = Value(j.get<bool>()); break;
      case ordered_json::value_t::number_integer: *f.out = Value(j.get<int64_t>()); break;
      case ordered_json::value_t::number_unsigned: {
        // The parser types every non-negative integer as unsigned, so a plain 5 comes through here
        // too. 9223372036854775807 still fits int64_t; 9223372036854775808 does not and is kept
        // exactly as a BigInt.
        uint64_t u = j.get<uint64_t>();
        *f.out = u <= static_cast<uint64_t>(INT64_MAX) ? Value(static_cast<int64_t>(u))
                                                        : Value(shared::BigInt{std::to_string(u)});
        break;
      }
      case ordered_json::value_t::number_float: *f.out = Value(j.get<double>()); break;
      case ordered_json::value_t::string: *f.out = Value(j.get<std::string>()); break;
      case ordered_json::value_t::array: {
        *f.out = Value(ValueList(j.size()));
        // The list has its full size before addresses are taken, and they are taken from the copy
        // inside the output slot. Growing or moving it afterwards would leave the stacked pointers
        // dangling. Children are popped last first, but each writes to its own slot, so the order
        // holds.
        ValueList &items = f.out->as_list();
        for (size_t i = 0; i < j.size(); ++i) stack.push_back({&j[i], &items[i]});
        break;
      }
      case ordered_json::value_t::object: {
        ValueMap m;
        // Every key is inserted with a null before any pointer into the map is taken, since a
        // later insertion could move the values. This pass also fixes the key order to that of the
        // document.
        for (auto it = j.begin(); it != j.end(); ++it) m.set(it.key(), Value());
        *f.out = Value(std::move(m));
        ValueMap &target = f.out->as_map();
        for (auto it = j.begin(); it != j.end(); ++it) stack.push_back({&it.value(), target.find(it.key())});
        break;
      }
      default: *f.out = Value(); break;
    }
  }
  return result;
}

}  // namespace

// Null becomes SQL NULL, not the JSON text "null".
Value json_param(const Value &value) {
  if (value.is_null()) return Value();
  return Value(shared::to_json(value, shared::JsonStyle::Compact));
}

// Text that is not valid JSON throws the parser's own exception, not a RegistryDatabaseError, so
// handlers for database errors do not see it.
Value json_column(const Value &column) {
  if (!column.is_string()) return column;
  // Stored documents nest no deeper than the writer allows.
  return from_json(ordered_json::parse(column.as_string(), nullptr, true, false));
}

// An object counts only if it reports a string value; an empty object pointer gives none.
std::optional<std::string> text_of(const Value &value) {
  if (value.is_string()) return value.as_string();
  if (value.is_object() && value.as_object())
    if (const std::string *s = value.as_object()->string_value()) return *s;
  return std::nullopt;
}

Value now_timestamp() {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  return Value(shared::Timestamp{static_cast<int64_t>(micros), false});
}

// Cells are read with at(), so a row shorter than the select list throws instead of reading past
// its end.
datamodel::SQLMFeature feature_row_from(const Row &r) {
  datamodel::SQLMFeature f;
  f.id = text_or_empty(r.at(0));
  f.project_id = text_or_empty(r.at(1));
  f.name = text_or_empty(r.at(2));
  f.function = text_or_empty(r.at(3));
  f.params = json_column(r.at(4));
  f.status = text_or_empty(r.at(5));
  // A whole number may arrive as an integer cell: 3 becomes 3.0. Any other cell, null included,
  // leaves the position unset.
  if (r.at(6).is_float()) f.position = r.at(6).as_float();
  else if (r.at(6).is_int()) f.position = static_cast<double>(r.at(6).as_int());
  f.description = optional_text(r.at(7));
  f.meta = json_column(r.at(8));
  f.created_at = r.at(9);
  f.created_by = optional_text(r.at(10));
  f.updated_at = r.at(11);
  f.updated_by = optional_text(r.at(12));
  f.unnamed_dependencies = json_column(r.at(13));
  return f;
}

datamodel::SQLMFeatureComputed computed_row_from(const Row &r) {
  datamodel::SQLMFeatureComputed c;
  c.id = text_or_empty(r.at(0));
  c.project_id = text_or_empty(r.at(1));
  c.datatype = optional_text(r.at(2));
  c.signature = optional_text(r.at(3));
  c.dependencies = json_column(r.at(4));
  c.restrictions = json_column(r.at(5));
  c.properties = json_column(r.at(6));
  c.inputs = json_column(r.at(7));
  c.formula = optional_text(r.at(8));
  return c;
}

}  // namespace tarnwick::registry
