// Literal display. Each literal kind is one row of the rule list below,
// tested in order; the fixed shapes are template texts compiled once.
//
// Where a dialect would read the written text as another value, the writer
// does not emit it: interval seconds are always written positionally,
// DuckDB times out of the H:M:S range are written with unit words, and a
// kind without a rendering is refused when the SQL is written.
#include "components/translator/query/literal_display.h"

#include <cmath>
#include <cstdlib>

#include "components/translator/error_codes.h"
#include "components/translator/query/renderer.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query {

using datamodel::Expr;
using datamodel::Type;
using shared::ApplicationException;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueMap;

namespace {

const shared::TemplateCompiled &tmpl(const char *text) {
  // One wrapper per fixed text, compiled on first use.
  thread_local std::vector<std::pair<const char *, std::unique_ptr<shared::TemplateCompiled>>> cache;
  for (auto &[k, v] : cache)
    if (k == text) return *v;
  cache.emplace_back(text, std::make_unique<shared::TemplateCompiled>(text));
  return *cache.back().second;
}

// The two shapes most literals take print the value as it is, or inside
// single quotes: written directly, as the template would write them.
constexpr const char *kPlain = "{{value_to_display}}";
constexpr const char *kQuoted = "'{{value_to_display}}'";

std::string render1(const char *text, const std::string &value) {
  if (text == kPlain) return value;
  if (text == kQuoted) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    out += value;
    out += '\'';
    return out;
  }
  // The other texts of one value between plain texts ("DATE '{{value_to_display}}'")
  // are written as they print: the value in place of its tag.
  if (direct_forms_enabled()) {
    const std::string_view whole(text);
    constexpr std::string_view kTag = "{{value_to_display}}";
    const size_t at = whole.find(kTag);
    const std::string_view head = whole.substr(0, at == std::string_view::npos ? 0 : at);
    const std::string_view tail = at == std::string_view::npos ? std::string_view() : whole.substr(at + kTag.size());
    const auto plain = [](std::string_view t) { return t.find_first_of("{}%#\n") == std::string_view::npos; };
    if (at != std::string_view::npos && plain(head) && plain(tail)) {
      std::string out;
      out.reserve(head.size() + value.size() + tail.size());
      out += head;
      out += value;
      out += tail;
      return out;
    }
  }
  return tmpl(text).render(ValueMap{{"value_to_display", Value(value)}});
}

// An optional number as a template prints it.
std::string printed(const std::optional<int64_t> &n) { return n ? std::to_string(*n) : "None"; }

[[noreturn]] void refuse(const char *code, const Value &node, const std::string &tail) {
  throw ApplicationException(code, "node=" + shared::py_repr(node) + tail);
}

std::string need_text(const Value &v, const char *what) {
  if (!v.is_string()) throw shared::TypeError(std::string(what) + " must be str, not " + shared::py_repr(v));
  return v.as_string();
}

// The body of a single-quoted literal of `language` (the quotes are the template's).
std::string literal_body(const std::string &text, LanguageEnum language) {
  return datamodel::sanitize_static_data_in_query(Value(text), language);
}

// A text literal's stored form keeps the source's quote doubling, whatever
// quotes the source used ('it''s' and `it's` are both stored as it''s):
// read it back to the value.
std::string stored_text_value(const std::string &stored) { return datamodel::text_literal_value(stored); }

// ---- intervals ----

// An interval literal's parts, years down to nanoseconds: feature
// construction stores the nine numbers it read from the literal's text;
// a text ("1 DAY 2 HOURS") is read here.
std::vector<int64_t> interval_numbers(const Value &value) {
  if (!value.is_list()) return datamodel::deserialize_interval(need_text(value, "interval value"));
  std::vector<int64_t> out;
  for (const Value &part : value.as_list()) {
    if (!part.is_int()) throw shared::TypeError("an interval part must be int, not " + shared::py_repr(part));
    out.push_back(part.as_int());
  }
  return out;
}

IntervalParts interval_parts(const Value &value) {
  std::vector<int64_t> raw = interval_numbers(value);
  if (raw.size() > 9) throw shared::TypeError("an interval has at most nine parts");
  raw.resize(9, 0);
  return {raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7], raw[8]};
}

double total_seconds_double(const IntervalParts &p) {
  return static_cast<double>(p.seconds) + static_cast<double>(p.milliseconds) / 1000.0 +
         static_cast<double>(p.microseconds) / 1000000.0 + static_cast<double>(p.nanoseconds) / 1000000000.0;
}

__int128 total_nanoseconds(const IntervalParts &p) {
  return static_cast<__int128>(p.seconds) * 1000000000 + static_cast<__int128>(p.milliseconds) * 1000000 +
         static_cast<__int128>(p.microseconds) * 1000 + p.nanoseconds;
}

// The exact seconds as positional decimal text, at least one fraction digit.
std::string exact_seconds_text(const IntervalParts &p) {
  __int128 ns = total_nanoseconds(p);
  bool neg = ns < 0;
  if (neg) ns = -ns;
  __int128 whole = ns / 1000000000;
  int64_t frac = static_cast<int64_t>(ns % 1000000000);
  std::string w;
  do {
    w.insert(w.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
    whole /= 10;
  } while (whole > 0);
  std::string f = std::to_string(frac);
  f.insert(0, 9 - f.size(), '0');
  while (f.size() > 1 && f.back() == '0') f.pop_back();
  return (neg ? "-" : "") + w + "." + f;
}

// The seconds value a template writes: the double as Python prints it when
// that text is positional, otherwise the exact positional text (exponent
// forms such as 1e-05 are misread by the databases).
Value total_seconds_value(const IntervalParts &p) {
  double d = total_seconds_double(p);
  std::string r = shared::py_repr_float(d);
  if (r.find('e') == std::string::npos && std::isfinite(d)) return Value(d);
  return Value(exact_seconds_text(p));
}

std::string seconds_text(const Value &v) { return shared::py_str(v); }

ValueMap interval_values(const IntervalParts &p) {
  return ValueMap{{"years", Value(p.years)},     {"months", Value(p.months)},
                  {"days", Value(p.days)},       {"hours", Value(p.hours)},
                  {"minutes", Value(p.minutes)}, {"seconds", Value(p.seconds)},
                  {"milliseconds", Value(p.milliseconds)}, {"microseconds", Value(p.microseconds)},
                  {"nanoseconds", Value(p.nanoseconds)},   {"total_seconds", total_seconds_value(p)}};
}

bool seconds_nonzero(const IntervalParts &p) {
  return p.seconds != 0 || p.milliseconds != 0 || p.microseconds != 0 || p.nanoseconds != 0;
}

const char *kDuckdbInterval =
    "INTERVAL '{{ years }} years {{ months }} months {{ days }} days {{ hours }}:{{ minutes }}:{{ total_seconds }}'";
const char *kDuckdbIntervalWords =
    "INTERVAL '{{ years }} years {{ months }} months {{ days }} days {{ hours }} hours {{ minutes }} minutes "
    "{{ total_seconds }} seconds'";
const char *kUnitsInterval =
    "INTERVAL '{% for n_unit in n_units %}{{ n_unit }}{{ ' ' if not loop.last }}{% endfor %}'";

std::string interval_duckdb(const IntervalParts &p) {
  ValueMap values = interval_values(p);
  // DuckDB reads H:M:S only for 0 <= M < 60 and 0 <= S < 60 and negates the
  // whole time for a negative hour; other values take the unit words.
  __int128 ns = total_nanoseconds(p);
  bool seconds_ok = ns >= 0 && ns < static_cast<__int128>(60) * 1000000000;
  bool positional = p.hours >= 0 && p.minutes >= 0 && p.minutes < 60 && seconds_ok;
  return tmpl(positional ? kDuckdbInterval : kDuckdbIntervalWords).render(values);
}

std::string interval_bigquery(const IntervalParts &p) {
  Value ts = total_seconds_value(p);
  std::vector<std::string> pieces;
  auto add = [&](int64_t n, const char *unit) {
    if (n != 0) pieces.push_back("INTERVAL " + std::to_string(n) + " " + unit);
  };
  add(p.years, "YEAR");
  add(p.months, "MONTH");
  add(p.days, "DAY");
  add(p.hours, "HOUR");
  add(p.minutes, "MINUTE");
  if (seconds_nonzero(p) && total_seconds_double(p) != 0) pieces.push_back("INTERVAL '" + seconds_text(ts) + "' SECOND");
  if (pieces.empty()) return "(INTERVAL 0 SECOND)";
  std::string out = "(";
  for (size_t i = 0; i < pieces.size(); ++i) out += (i ? " + " : "") + pieces[i];
  return out + ")";
}

std::string interval_units(const Value &node, const Value &value, LanguageEnum language) {
  static const char *kUnits[] = {"YEARS",   "MONTHS",  "DAYS",         "HOURS",        "MINUTES",
                                 "SECONDS", "MILLISECONDS", "MICROSECONDS", "NANOSECONDS"};
  std::vector<int64_t> raw = interval_numbers(value);
  shared::ValueList n_units;
  for (size_t i = 0; i < raw.size() && i < 9; ++i) {
    if (raw[i] == 0) continue;
    // The query language's interval text has no sign: a negative part
    // cannot be written back as the same value.
    if (raw[i] < 0 && language == LanguageEnum::CORVEX)
      refuse(codes::kDisplayLiteralTokenUnsupported, node,
             " is an interval with a negative part, which the query language's interval text cannot write");
    n_units.push_back(Value(std::to_string(raw[i]) + " " + kUnits[i]));
  }
  if (n_units.empty()) n_units.push_back(Value("0 SECONDS"));
  return tmpl(kUnitsInterval).render(ValueMap{{"n_units", Value(std::move(n_units))}});
}

std::string display_interval(const Value &node, const Value &value, LanguageEnum language) {
  switch (language) {
    case LanguageEnum::DUCKDB: return interval_duckdb(interval_parts(value));
    case LanguageEnum::BIGQUERY: return interval_bigquery(interval_parts(value));
    case LanguageEnum::TRINO: return tmpl(trino_interval_template().c_str()).render(trino_interval_values(interval_parts(value)));
    default: return interval_units(node, value, language);
  }
}

// ---- the rules ----

std::string display(const Value &node_value, LanguageEnum language, int depth);

std::string display_items(const Value &node_value, const Value &items, LanguageEnum language, int depth,
                          const char *open, const char *close) {
  (void)node_value;
  if (!items.is_list()) throw shared::TypeError("literal items must be a list, not " + shared::py_repr(items));
  std::string out = open;
  bool first = true;
  for (const Value &item : items.as_list()) {
    if (!first) out += ", ";
    first = false;
    out += display(item, language, depth + 1);
  }
  return out + close;
}

std::string display(const Value &node_value, LanguageEnum language, int depth) {
  auto node_ptr = node_value.object_as<Expr>();
  if (!node_ptr) return shared::py_str(node_value);  // rule 1
  if (depth > shared::kMaxValueDepth)
    throw ApplicationException(shared::codes::VALUE_TOO_DEEP, "literal nested deeper than " +
                                                                         std::to_string(shared::kMaxValueDepth));
  const Expr &node = *node_ptr;
  if (node.is_empty()) return "NULL";
  if (!node.is_literal()) refuse(codes::kDisplayLiteralTokenNotLiteral, node_value, " is not a literal!");
  datamodel::TypePtr type_ptr = node.get_type();
  const Value value = node.get_value();
  // The most common literal, a BIGINT number, as the rules below write it.
  if (type_ptr && value.is_int() && type_ptr->is_bigint()) return std::to_string(value.as_int());
  const bool bq = language == LanguageEnum::BIGQUERY;
  if (type_ptr && type_ptr->is_array()) return display_items(node_value, value, language, depth, bq ? "[" : "ARRAY[", "]");
  if (type_ptr && type_ptr->is_row()) return display_items(node_value, value, language, depth, bq ? "STRUCT(" : "ROW(", ")");
  if (!type_ptr || !type_ptr->is_scalar_extended())
    refuse(codes::kDisplayLiteralTokenNotScalarLiteral, node_value, " is not a scalar literal!");
  const Type &type = *type_ptr;

  if (type.is_varchar()) {
    std::string text = stored_text_value(need_text(value, "text literal value"));
    return render1(kQuoted, literal_body(text, language));
  }
  if (type.is_xxxint() || type.is_xxxfloat()) {
    std::string plain = shared::py_str(value);
    if (type.is_bigint() || bq) return render1(kPlain, plain);
    const auto &scalar = static_cast<const datamodel::ScalarType &>(type);
    // "{{ data_type }} '{{value_to_display}}'", written directly.
    return scalar.name + " '" + plain + "'";
  }
  if (type.is_decimal()) {
    // The value keeps its written scale: a text or an exact decimal, never a double.
    std::string plain = shared::py_str(value);
    if (language == LanguageEnum::CORVEX) return render1(kPlain, plain);
    const auto &scalar = static_cast<const datamodel::ScalarType &>(type);
    if (direct_forms_enabled()) {
      // CAST(ROUND(value, scale) AS NUMERIC) or AS DECIMAL(width, scale).
      const std::string scale = printed(scalar.scale);
      std::string out = "CAST(ROUND(" + plain + ", " + scale + ") AS ";
      if (bq) return out + "NUMERIC)";
      return out + "DECIMAL(" + printed(scalar.width) + ", " + scale + "))";
    }
    ValueMap v{{"value_to_display", Value(plain)},
               {"scale", scalar.scale ? Value(*scalar.scale) : Value()},
               {"width", scalar.width ? Value(*scalar.width) : Value()}};
    if (bq) return tmpl("CAST(ROUND({{value_to_display}}, {{scale}}) AS NUMERIC)").render(v);
    return tmpl("CAST(ROUND({{value_to_display}}, {{scale}}) AS DECIMAL({{width}}, {{scale}}))").render(v);
  }
  if (type.is_query()) return render1(kPlain, shared::py_str(value));
  if (type.is_keyword()) return node.get_value_str();
  if (type.is_type()) {
    datamodel::TypePtr held = node.get_value_type();
    std::string text = held->serialize(language);
    if (language == LanguageEnum::CORVEX) return tmpl("TYPE '{{data_type}}'").render(ValueMap{{"data_type", Value(text)}});
    return text;
  }
  if (type.is_feature() || type.is_field()) {
    std::string name = datamodel::corvex_identifier_to_flexible_sql(need_text(value, "feature name"), language);
    if (language != LanguageEnum::CORVEX) return name;
    return tmpl(type.is_feature() ? "FEATURE '{{object_name}}'" : "FIELD '{{object_name}}'")
        .render(ValueMap{{"object_name", Value(name)}});
  }
  if (type.is_boolean()) {
    std::string word;
    if (value.is_string()) {
      std::string up = value.as_string();
      for (char &c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      word = up == "TRUE" ? "TRUE" : "FALSE";
    } else if (value.is_bool()) {
      word = node.get_value_bool() ? "TRUE" : "FALSE";
    } else {
      refuse(codes::kDisplayLiteralTokenNotBooleanLiteral, node_value, " is not a valid boolean literal!");
    }
    return render1(kPlain, word);
  }
  if (type.is_date()) return render1("DATE '{{value_to_display}}'", literal_body(shared::py_str(value), language));
  if (type.is_timestamp())
    return render1("TIMESTAMP '{{value_to_display}}'", literal_body(shared::py_str(value), language));
  if (type.is_interval()) return display_interval(node_value, value, language);
  if (type.is_json()) {
    std::string text = shared::py_str(value);
    if (bq) {
      // BigQuery's JSON text is written on one line.
      for (char &c : text)
        if (c == '\n' || c == '\t') c = ' ';
      return render1("PARSE_JSON('{{value_to_display}}')", literal_body(text, language));
    }
    std::string body = literal_body(text, language);
    if (language == LanguageEnum::DATAFUSION) return render1(kQuoted, body);
    return render1("JSON '{{value_to_display}}'", body);
  }
  if (value.is_string() && value.as_string() == "NULL") return "NULL";
  if (type.is_scalar()) {
    const auto &scalar = static_cast<const datamodel::ScalarType &>(type);
    if (scalar.name == "SQLCOLUMN" || scalar.name == "SQLTABLE")
      return render1(kQuoted, literal_body(need_text(value, "SQL name"), language));
  }
  // A marker written into the SQL would begin a line comment and could let
  // the statement run without the literal: refuse here instead.
  refuse(codes::kDisplayLiteralTokenUnsupported, node_value,
         " has a literal kind without a rendering: type=" + type.str() + " in language=" +
             shared::enum_str(language));
}

}  // namespace

const std::string &trino_interval_template() {
  static const std::string kText = std::string("(\n") +
                                   "                {% if years != 0 or months != 0 %}\n"
                                   "                INTERVAL '{{ years }}-{{ months }}' YEAR TO MONTH\n"
                                   "                {% endif %}\n"
                                   "                {% if years != 0 or months != 0 %}{% if days != 0 or hours != 0 or minutes != 0 or total_seconds != 0 %} + {% endif %}{% endif %}\n"
                                   "                {% if days != 0 or hours != 0 or minutes != 0 or total_seconds != 0 %}\n"
                                   "                INTERVAL '{{ days }} {{ hours }}:{{ minutes }}:{{ total_seconds }}' DAY TO SECOND\n"
                                   "                {% endif %}\n"
                                   "                {% if years == 0 and months == 0 and days == 0 and hours == 0 and minutes == 0 and total_seconds == 0 %}\n"
                                   "                INTERVAL '0' DAY\n"
                                   "                {% endif %}\n"
                                   "            )";
  return kText;
}

ValueMap trino_interval_values(const IntervalParts &parts) { return interval_values(parts); }

std::string display_literal_token(const Value &node, LanguageEnum language) { return display(node, language, 0); }

namespace {

std::optional<double> to_double(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Bool: return v.as_bool() ? 1.0 : 0.0;
    case Value::Kind::Int: return static_cast<double>(v.as_int());
    case Value::Kind::Float: return v.as_float();
    case Value::Kind::Decimal:
    case Value::Kind::BigInt:
    case Value::Kind::String: {
      std::string s = shared::py_str(v);
      size_t b = s.find_first_not_of(" \t\n\r\f\v");
      size_t e = s.find_last_not_of(" \t\n\r\f\v");
      if (b == std::string::npos) return std::nullopt;
      s = s.substr(b, e - b + 1);
      std::string body = (s[0] == '+' || s[0] == '-') ? s.substr(1) : s;
      std::string low;
      for (char c : body) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      double sign = s[0] == '-' ? -1.0 : 1.0;
      if (low == "nan") return std::nan("");
      if (low == "inf" || low == "infinity") return sign * INFINITY;
      // Digits, one point, an optional exponent: the forms float() reads.
      size_t i = 0, digits = 0;
      while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
      if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
      }
      if (digits == 0) return std::nullopt;
      if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        size_t start = i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i;
        if (i == start) return std::nullopt;
      }
      if (i != body.size()) return std::nullopt;
      return std::strtod(s.c_str(), nullptr);
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::string _format_double_corvex(const Value &value) {
  std::optional<double> d = to_double(value);
  if (!d) return shared::py_str(value);
  if (std::isnan(*d)) return "'NaN'::DOUBLE";
  if (std::isinf(*d)) return *d > 0 ? "'Infinity'::DOUBLE" : "'-Infinity'::DOUBLE";
  std::string s = shared::py_repr_float(*d);
  if (s.find('e') != std::string::npos || s.find('E') != std::string::npos) return s;
  double whole = std::trunc(*d);
  if (*d == whole) {
    // Positional doubles stay below 1e16, so the whole part fits an int64.
    return std::to_string(static_cast<int64_t>(whole)) + "e0";
  }
  return s + "e0";
}

}  // namespace tarnwick::translator::query
