// Corvex literals of evaluated constants.
#include "components/meta/literals.h"

#include <cstdlib>

#include "components/meta/error_codes.h"
#include "components/orchestrator/services.h"
#include "datamodel/expr_and_features/expr.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::meta {

namespace {

using datamodel::TypePtr;
using shared::Value;

[[noreturn]] void not_writable(const std::string &why) {
  throw shared::UserException(codes::kLiteralNotWritable, "@literal() cannot write this constant: " + why);
}

// An apostrophe is doubled and every other byte is copied as it is, so it's becomes 'it''s'.
// Working byte by byte is enough for UTF-8 text, because an apostrophe cannot occur inside a
// multi-byte sequence.
std::string quoted(const std::string &text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The interval literal has no sign: a negative part cannot be written.
std::string interval_literal(const shared::Interval &i) {
  // Each part is tested by itself, so one month and minus one day is refused although its other
  // part is positive. The test must come before the split, which would carry the sign into the
  // parts.
  if (i.months < 0 || i.days < 0 || i.micros < 0) not_writable("an interval with a negative part");
  auto literal = std::make_shared<datamodel::LiteralExpr>(interval_literal_parts(i), datamodel::scalar("INTERVAL"));
  return orchestrator::services().display_literal_token(Value(std::move(literal)), shared::LanguageEnum::CORVEX);
}

std::string write(const Value &value, const TypePtr &type, int depth) {
  // The depth starts at 0 and grows by one per array or row level, so a value at exactly the bound
  // is still written. This also bounds the recursion.
  if (depth > shared::kMaxValueDepth)
    not_writable("its value is nested deeper than " + std::to_string(shared::kMaxValueDepth) + " levels");
  // Null is handled before the type is looked at, so a null array or row becomes a bare NULL and
  // never reaches the checks for its items.
  if (value.is_null()) return "NULL";
  const std::string type_text = type ? type->serialize(shared::LanguageEnum::CORVEX) : "";
  if (type && type->is_array()) {
    const TypePtr element = static_cast<const datamodel::ArrayType &>(*type).element_type;
    if (!value.is_list()) not_writable("an array constant without its items: " + shared::py_repr(value));
    // An empty list has no item to show its type, so the cast names it.
    if (value.as_list().empty()) return "CAST(ARRAY[] AS " + type_text + ")";
    std::string out = "ARRAY[";
    for (size_t i = 0; i < value.as_list().size(); ++i)
      out += (i ? ", " : "") + write(value.as_list()[i], element, depth + 1);
    return out + "]";
  }
  if (type && type->is_row()) {
    const auto &fields = static_cast<const datamodel::RowType &>(*type).fields;
    if (!value.is_map()) not_writable("a row constant without its fields: " + shared::py_repr(value));
    std::string out = "ROW(";
    for (size_t i = 0; i < fields.size(); ++i) {
      // The type decides the order and names of the fields, not the map. A field absent from the
      // map is written as NULL and a key unknown to the type is ignored: for fields a and b, a map
      // holding only b gives ROW(NULL AS a, ... AS b).
      const Value *field = value.as_map().find(fields[i]->name);
      out += (i ? ", " : "") + write(field ? *field : Value(), fields[i]->field_type, depth + 1) + " AS " +
             fields[i]->name;
    }
    return out + ")";
  }
  if (value.kind() == Value::Kind::Interval) return interval_literal(value.get<shared::Interval>());
  if (value.kind() == Value::Kind::Decimal || (type && type->is_decimal())) {
    // The digits are taken as text, from the decimal itself or from a string, so no binary
    // floating-point step can change them.
    const std::string number = value.kind() == Value::Kind::Decimal ? value.get<shared::Decimal>().text
                               : value.is_string()                   ? value.as_string()
                                                                     : shared::py_str(value);
    return "CAST(" + number + " AS " + type_text + ")";
  }
  if (value.is_string() && type && type->is_varchar()) return quoted(value.as_string());
  // Other scalars: the literal writer of the query language.
  Value shown = value;
  // These kinds are handed over as their text; the type passed beside it still tells what the text
  // stands for.
  if (value.kind() == Value::Kind::Date || value.kind() == Value::Kind::Timestamp ||
      value.kind() == Value::Kind::Time)
    shown = Value(shared::py_str(value));
  auto literal = std::make_shared<datamodel::LiteralExpr>(shown, type);
  return orchestrator::services().display_literal_token(Value(std::move(literal)), shared::LanguageEnum::CORVEX);
}

}  // namespace

// Integer division truncates toward zero, so -14 months gives -1 year and -2 months. For 14 months
// and 3723004005 microseconds the parts are 1 year, 2 months, 0 days, 1 hour, 2 minutes, 3
// seconds, 4 milliseconds and 5 microseconds. Hours are not carried into days, so 25 hours stay
// 25, and the nanoseconds are 0 because the interval counts no finer than microseconds.
Value interval_literal_parts(const shared::Interval &i) {
  const int64_t months = i.months, micros = i.micros;
  return Value(shared::ValueList{Value(months / 12), Value(months % 12), Value(int64_t{i.days}),
                                 Value(micros / 3600000000), Value(micros / 60000000 % 60),
                                 Value(micros / 1000000 % 60), Value(micros % 1000000 / 1000), Value(micros % 1000),
                                 Value(int64_t{0})});
}

std::string corvex_literal(const Value &value, const TypePtr &type) { return write(value, type, 0); }

}  // namespace tarnwick::meta
