// Type errors of record fields, worded like the host's.
#include "datamodel/misc/record.h"

namespace tarnwick::datamodel {

// Supplies the wording of field type errors: a value's kind is mapped to a Python-style type name,
// which the raising function puts into its message.
std::string value_type_name(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "NoneType";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int: return "int";
    case Value::Kind::Float: return "float";
    case Value::Kind::String: return "str";
    case Value::Kind::List: return "list";
    case Value::Kind::Map: return "dict";
    // An object value holding a null pointer is named like a plain null, which also avoids
    // dereferencing it.
    case Value::Kind::Object: return v.as_object() ? v.as_object()->type_name() : "NoneType";
    case Value::Kind::Date: return "date";
    case Value::Kind::Time: return "time";
    case Value::Kind::Timestamp: return "datetime";
    case Value::Kind::Interval: return "timedelta";
    case Value::Kind::Decimal: return "Decimal";
    case Value::Kind::BigInt: return "int";
    case Value::Kind::Uuid: return "UUID";
    case Value::Kind::Bytes: return "bytes";
  }
  return "object";
}

// Never returns, and the from_value converters rely on that by reading the value straight after
// the check. Setting a Location's line to a string gives "field 'line' must be int, got str".
void raise_field_type(const std::string &field, const std::string &expected, const Value &got) {
  throw TypeError("field '" + field + "' must be " + expected + ", got " + value_type_name(got));
}

}  // namespace tarnwick::datamodel
