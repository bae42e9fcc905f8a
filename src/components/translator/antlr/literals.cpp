// Literal values: typed values, strict booleans, intervals, entity tags.
#include "components/translator/antlr/literals.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "components/translator/error_codes.h"
#include "components/translator/tamrel.h"
#include "datamodel/types/type_parser.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "template/methods.h"

namespace tarnwick::translator::antlr {

namespace {

using D = DataTypeEnum;

// Converts the values of parsed literals to the form their data type takes. literal_equivalent
// gives the data type of a literal class, and get_value_with_the_right_type switches on such a
// type, handing the value to host_float, is_strict_true_false, parse_interval_string or the type
// parser, or keeping it. Malformed input ends in an exception, except in parse_interval_string,
// which returns nullopt and leaves the raising to its caller. Entity tags in type literals are
// handled apart from this, by a walk that changes the type objects in place.
const shared::log::Logger &logger() {
  static const auto &l = shared::log::get_logger("components.translator.antlr");
  return l;
}

// ASCII only and independent of the locale. Unlike std::isspace and its kin, these also accept a
// negative char, which a byte of UTF-8 text can be.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Returns a view into the caller's buffer, so the text must outlive the result. Blank text gives
// an empty view.
std::string_view strip(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The position of a unit is its slot in the nine-number interval value, so reordering the names
// changes the meaning of each result.
constexpr std::array<std::string_view, 9> kIntervalUnits = {"YEAR",   "MONTH",       "DAY",
                                                           "HOUR",   "MINUTE",      "SECOND",
                                                           "MILLISECOND", "MICROSECOND", "NANOSECOND"};

// Expects upper case and accepts one plural S: HOURS is one longer than HOUR and starts with it,
// so it gives slot 3, while HOURSS gives nullopt.
std::optional<size_t> interval_slot(const std::string &unit) {
  for (size_t i = 0; i < kIntervalUnits.size(); ++i) {
    std::string_view name = kIntervalUnits[i];
    if (unit == name) return i;
    if (unit.size() == name.size() + 1 && unit.back() == 'S' && std::string_view(unit).substr(0, name.size()) == name)
      return i;
  }
  return std::nullopt;
}

std::string type_name_of(D type) { return std::string(shared::enum_name(type)); }

}  // namespace

// The array size must equal the number of entries: a larger one would add pairs with an empty
// name, which an empty literal class would then match.
const std::array<std::pair<std::string_view, DataTypeEnum>, 34> LITERAL_EQUIVALENTS = {{
    {"IntegerLiteral", D::BIGINT},        {"DecimalLiteral", D::DECIMAL},     {"DoubleLiteral", D::DOUBLE},
    {"StringLiteral", D::VARCHAR},        {"DateTimeLiteral", D::TIMESTAMP},  {"QueryLiteral", D::QUERY},
    {"CustomIntegerLiteral", D::BIGINT},  {"CustomStringLiteral", D::VARCHAR}, {"BooleanLiteral", D::BOOLEAN},
    {"LimitRowCount", D::BIGINT},         {"CustomLog", D::VARCHAR},          {"Feature", D::FEATURE},
    {"FeatureLiteral", D::FEATURE},       {"FieldLiteral", D::FIELD},         {"TypeLiteral", D::TYPE},
    {"KeywordLiteral", D::KEYWORD},       {"BatchColumnLiteral", D::SQLCOLUMN}, {"BatchTableLiteral", D::SQLTABLE},
    {"ArrayConstructor", D::ARRAYBIGINT}, {"TINYINT", D::TINYINT},            {"SMALLINT", D::SMALLINT},
    {"INT", D::INT},                      {"BIGINT", D::BIGINT},              {"FLOAT", D::FLOAT},
    {"DOUBLE", D::DOUBLE},                {"DECIMAL", D::DECIMAL},            {"DATE", D::DATE},
    {"TIMESTAMP", D::TIMESTAMP},          {"JSON", D::JSON},                  {"INTERVAL", D::INTERVAL},
    {"BITSTRING", D::BITSTRING},          {"TYPE", D::TYPE},                  {"FEATURE", D::FEATURE},
    {"FIELD", D::FIELD},
}};

// Exact, case-sensitive scan: "INT" is found, "int" gives nullopt.
std::optional<DataTypeEnum> literal_equivalent(std::string_view literal_class) {
  for (const auto &[name, type] : LITERAL_EQUIVALENTS)
    if (name == literal_class) return type;
  return std::nullopt;
}

double host_float(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Float: return v.as_float();
    case Value::Kind::Int: return static_cast<double>(v.as_int());
    case Value::Kind::Bool: return v.as_bool() ? 1.0 : 0.0;
    // Wide integers and decimals are held as text, so the double is read from their digits.
    case Value::Kind::BigInt: return std::strtod(v.get<shared::BigInt>().text.c_str(), nullptr);
    case Value::Kind::Decimal: return std::strtod(v.get<shared::Decimal>().text.c_str(), nullptr);
    case Value::Kind::String: {
      const std::string &text = v.as_string();
      std::string s(strip(text));
      // Underscores only between digits, as Python's float() reads them.
      std::string cleaned;
      // strtod would read hexadecimal such as 0x10, which Python's float() refuses, so an x
      // anywhere rejects the text.
      bool bad = s.empty() || s.find_first_of("xX") != std::string::npos;
      for (size_t i = 0; i < s.size() && !bad; ++i) {
        if (s[i] != '_') {
          cleaned += s[i];
          continue;
        }
        // "1_000" is read as 1000, while "_1", "1_" and "1__0" are refused because an underscore
        // lacks a digit on one side.
        bad = i == 0 || i + 1 == s.size() || !is_digit(s[i - 1]) || !is_digit(s[i + 1]);
      }
      char *end = nullptr;
      double d = bad ? 0 : std::strtod(cleaned.c_str(), &end);
      // strtod stops at the first character it can't use, so for "12abc" end falls short of the
      // buffer's end and the text is refused. The message quotes the text before stripping.
      if (bad || end != cleaned.c_str() + cleaned.size())
        throw shared::ValueError("could not convert string to float: " + shared::py_repr(Value(text)));
      return d;
    }
    default: break;
  }
  throw shared::TypeError("float() argument must be a string or a real number, not '" + shared::host_class_name(v) +
                          "'");
}

bool is_strict_true_false(const Value &value) {
  if (value.is_bool()) return value.as_bool();
  const std::string *text = value.string_like();
  if (!text) throw shared::TypeError("value must be str or bool, not " + shared::host_class_name(value));
  // Only the letter case is evened out, without trimming: "TRUE" passes, but "1", "yes" and "
  // true" raise.
  std::string lowered = tmpl::py_lower(*text);
  if (lowered == "true") return true;
  if (lowered == "false") return false;
  throw shared::UserException(codes::INVALID_BOOLEAN_LITERAL,
                              "Invalid boolean literal: value=" + shared::py_repr(Value(lowered)));
}

// Collects number and unit pairs from left to right, skipping what doesn't fit, and finally
// compares the text rebuilt from the pairs with the input. That comparison is what rejects the
// skipped parts.
std::optional<std::array<int64_t, 9>> parse_interval_string(std::string_view interval_string) {
  std::array<int64_t, 9> slots{};
  if (strip(interval_string).empty()) return slots;
  std::array<bool, 9> filled{};
  std::string rebuilt;
  bool any = false;
  const std::string_view s = interval_string;
  size_t i = 0;
  while (i < s.size()) {
    if (!is_digit(s[i])) {
      ++i;
      continue;
    }
    size_t digits_end = i;
    while (digits_end < s.size() && is_digit(s[digits_end])) ++digits_end;
    size_t unit_start = digits_end;
    while (unit_start < s.size() && is_space(s[unit_start])) ++unit_start;
    size_t unit_end = unit_start;
    while (unit_end < s.size() && is_letter(s[unit_end])) ++unit_end;
    // A term needs both whitespace after the digits and at least one letter, so "2HOURS" is no
    // term.
    if (unit_start == digits_end || unit_end == unit_start) {
      i = digits_end;  // a later start inside the same digit run fails the same way
      continue;
    }
    any = true;
    std::string_view digits = s.substr(i, digits_end - i), unit = s.substr(unit_start, unit_end - unit_start);
    std::string upper(unit);
    for (char &c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    auto slot = interval_slot(upper);
    // A unit may appear once, singular and plural counting as the same: "1 HOUR 2 HOURS" gives
    // nullopt instead of a sum.
    if (!slot || filled[*slot]) return std::nullopt;
    try {
      slots[*slot] = tamrel::host_int(Value(std::string(digits)));
    } catch (const shared::ValueError &) {
      return std::nullopt;
    }
    filled[*slot] = true;
    // The unit goes in as written, not upper-cased, so that lower-case input still matches in the
    // final comparison.
    rebuilt.append(digits).append(" ").append(unit).append(" ");
    i = unit_end;
  }
  if (!any) return std::nullopt;
  // For "-2 DAYS" the sign was skipped and the rebuilt text is "2 DAYS", so the input is refused.
  // The same happens with commas, double spaces or tabs between the parts.
  if (strip(rebuilt) != strip(interval_string)) return std::nullopt;
  return slots;
}

Value get_value_with_the_right_type(const Value &value, DataTypeEnum type_) {
  switch (type_) {
    case D::BIGINT:
      try {
        return Value(tamrel::host_int(value));
      } catch (const tamrel::IntTooLarge &) {
        // Only a number that is too large becomes a user error here; other exceptions of host_int
        // pass through to the caller.
        throw shared::UserException(codes::INVALID_VALUE_FOR_LITERAL_TYPE,
                                    "Invalid value '" + shared::py_str(value) + "' for literal type BIGINT.");
      }
    case D::DOUBLE: return Value(host_float(value));
    case D::VARCHAR: return Value(shared::py_str(value));
    case D::BOOLEAN: return Value(is_strict_true_false(value));
    case D::INTERVAL: {
      const std::string *text = value.string_like();
      if (!text) throw shared::TypeError("interval value must be str, not " + shared::host_class_name(value));
      auto slots = parse_interval_string(*text);
      if (!slots)
        throw shared::UserException(codes::INVALID_INTERVAL_LITERAL,
                                    "Invalid interval literal: value=" + shared::py_repr(Value(*text)));
      // The list holds all nine slots in unit order, zeros included: "2 HOURS 30 MINUTES" gives 0,
      // 0, 0, 2, 30, 0, 0, 0, 0.
      shared::ValueList out;
      for (int64_t n : *slots) out.push_back(Value(n));
      return Value(std::move(out));
    }
    case D::TYPE: {
      // A value that is already a type object is returned as it is, so later changes to its entity
      // tags reach the same object.
      if (value.object_as<datamodel::Type>()) return value;
      if (const std::string *text = value.string_like()) {
        logger().debug("Type is passed as a string: value=" + shared::py_repr(Value(*text)) +
                       " for type_.name=" + shared::py_repr(Value(type_name_of(type_))));
        return Value(datamodel::deserialize_type(*text));
      }
      throw shared::UserException(codes::INVALID_VALUE_FOR_LITERAL_TYPE,
                                  "Invalid value '" + shared::py_str(value) + "' for literal type " +
                                      type_name_of(type_) + ".");
    }
    // Types without a case, such as DECIMAL, DATE and TIMESTAMP, get no check or conversion.
    default: return value;
  }
}

void update_type_entities_with_resolved_names(const datamodel::TypePtr &type_obj,
                                              const shared::ValueMap &entity_mapping) {
  resolve_type_entities(type_obj, [&]() -> const shared::ValueMap & { return entity_mapping; });
}

// Renames tags in the type objects themselves, so every holder of the same TypePtr sees the new
// names. If a later tag raises, the earlier renames stay.
void resolve_type_entities(const datamodel::TypePtr &type_obj,
                           const std::function<const shared::ValueMap &()> &entity_mapping) {
  // Iterative: type literals nest as deep as the user writes them.
  std::vector<datamodel::TypePtr> pending{type_obj};
  while (!pending.empty()) {
    datamodel::TypePtr t = std::move(pending.back());
    pending.pop_back();
    if (!t) continue;
    if (t->entity) {
      // The mapping is asked for again at each tag, so a caller whose mapping is costly should
      // keep it after the first call. A tag without an entry stays unchanged.
      if (const Value *resolved = entity_mapping().find(tmpl::py_upper(*t->entity))) {
        const std::string *name = resolved->string_like();
        if (!name) throw shared::TypeError("entity name must be str, not " + shared::host_class_name(*resolved));
        t->entity = *name;
      }
    }
    if (auto array = std::dynamic_pointer_cast<datamodel::ArrayType>(t)) {
      pending.push_back(array->element_type);
    } else if (auto row = std::dynamic_pointer_cast<datamodel::RowType>(t)) {
      // Fields are pushed in reverse because the last one pushed is popped first; this visits them
      // in declared order.
      for (auto it = row->fields.rbegin(); it != row->fields.rend(); ++it)
        if (*it && (*it)->field_type) pending.push_back((*it)->field_type);
    }
  }
}

}  // namespace tarnwick::translator::antlr
