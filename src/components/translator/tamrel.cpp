// Function-call extraction: registered calls by their declared positions,
// other names as potential macro or user-function calls.
#include "components/translator/tamrel.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "shared/alphanum_hash.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::tamrel {

namespace {

using shared::ValueList;
using shared::ValueMap;

// Behaves like a host subscript: a value that is no map raises TypeError and a missing key raises
// KeyError. A key that is present with a null value is returned as it is, so callers must check
// its kind.
const Value &required(const Value &antlr_feature, const char *key) {
  if (!antlr_feature.is_map())
    throw shared::TypeError("'" + shared::host_class_name(antlr_feature) + "' object is not subscriptable");
  const Value *v = antlr_feature.as_map().find(key);
  if (!v) throw shared::KeyError(key);
  return *v;
}

// The reference points into the feature's own map and is good only as long as that map is.
const std::string &function_text(const Value &antlr_feature) {
  const Value &name = required(antlr_feature, "function");
  if (const std::string *s = name.string_like()) return *s;
  throw shared::TypeError("function name must be str, not " + shared::host_class_name(name));
}

// Takes a const value yet hands out a list that can be changed, so whatever a caller writes to it
// shows in the value passed in. Null is not a list and raises.
ValueList &params_list(const Value &params) {
  if (!params.is_list())
    throw shared::TypeError("'" + shared::host_class_name(params) + "' object is not iterable");
  return params.as_list();
}

// Null and the empty list both become the empty expression, so no ArrayExpr without elements is
// made here. `depth` counts the lists around the value and is 0 for a parameter itself.
ExprPtr param_to_expr_depth(const Value &param, const IdsToExprs &ids_to_exprs, int depth) {
  if (param.is_null()) return datamodel::Expression::Empty();
  if (const std::string *text = param.string_like()) {
    // A text that is a known id gives the stored expression object, shared and not copied. Any
    // other text is taken as the name of a feature.
    if (const ExprPtr *stored = ids_to_exprs.find(*text)) return *stored;
    return datamodel::Expression::Identifier(*text);
  }
  if (param.is_list()) {
    const ValueList &items = param.as_list();
    if (items.empty()) return datamodel::Expression::Empty();
    // The recursion is bounded here, before any element is converted. The empty list has already
    // returned, so it passes even at the limit.
    if (depth >= shared::kMaxValueDepth)
      throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Value nesting exceeds " +
                                                                           std::to_string(shared::kMaxValueDepth) +
                                                                           " levels");
    std::vector<ExprPtr> elements;
    elements.reserve(items.size());
    for (const Value &item : items) elements.push_back(param_to_expr_depth(item, ids_to_exprs, depth + 1));
    return std::make_shared<datamodel::ArrayExpr>(std::move(elements));
  }
  throw shared::TypeError("param must be str, list, or None, not " + shared::py_repr_type(param) + ": " +
                          shared::py_repr(param));
}

// param_to_expr_depth of the value the row's slot `param` decodes to, read
// from the row: texts and lists in place, any other kind decoded.
ExprPtr slot_to_expr_depth(const parser::ExprRecords &records, const parser::ExprRecords::Slot &param,
                           const IdsToExprs &ids_to_exprs, int depth) {
  using Slot = parser::ExprRecords::Slot;
  // The cases must give the same result as param_to_expr_depth on the decoded value, including the
  // treatment of empty lists and the depth limit. A change to one function has to be made in the
  // other too.
  switch (param.kind) {
    case Slot::Null: return datamodel::Expression::Empty();
    case Slot::Str: {
      const std::string_view text = records.text(param.a);
      if (const ExprPtr *stored = ids_to_exprs.find(text)) return *stored;
      return datamodel::Expression::Identifier(std::string(text));
    }
    case Slot::Key: {
      // A node key, unpacked as the row's decoding does, where it is read.
      char key[11] = {'I', 'D', '_'};
      // The eight characters after the prefix take five bits each and are filled from the last to
      // the first. If bits is 33, the last two characters are both entry 1 of the alphabet and the
      // other six are entry 0.
      uint64_t bits = (static_cast<uint64_t>(param.a) << 16) | param.n;
      for (size_t i = sizeof key; i-- > 3; bits >>= 5) key[i] = shared::kHashAlphabetUpper[bits & 31];
      // The length is given explicitly because the buffer has no terminating zero.
      const std::string_view text(key, sizeof key);
      if (const ExprPtr *stored = ids_to_exprs.find(text)) return *stored;
      return datamodel::Expression::Identifier(std::string(text));
    }
    case Slot::List: {
      if (param.n == 0) return datamodel::Expression::Empty();
      if (depth >= shared::kMaxValueDepth)
        throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Value nesting exceeds " +
                                                                             std::to_string(shared::kMaxValueDepth) +
                                                                             " levels");
      // Elements are read from the row one at a time, so the list itself is never decoded into a
      // value.
      std::vector<ExprPtr> elements;
      elements.reserve(param.n);
      for (uint32_t i = 0; i < param.n; ++i)
        elements.push_back(slot_to_expr_depth(records, records.list_item(param, i), ids_to_exprs, depth + 1));
      return std::make_shared<datamodel::ArrayExpr>(std::move(elements));
    }
    // The remaining kinds go through the general conversion at the same depth, so they fail with
    // the same error as a decoded value would.
    default: return param_to_expr_depth(records.decode(param), ids_to_exprs, depth);
  }
}

// optional_key returns a reference, so the value for a missing key needs static lifetime. Callers
// test it with is_null(), which treats a missing key and a null one alike.
const Value kAbsent;

const Value &optional_key(const ValueMap &m, const char *key) {
  const Value *v = m.find(key);
  return v ? *v : kAbsent;
}

std::string trim(const std::string &s) {
  // The range [b, e) shrinks from both ends, and a text of blanks only gives an empty string. The
  // cast to unsigned char is needed because std::isspace is undefined for negative char values.
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// int("…") in base 10: blanks around, one sign, digits with single
// underscores between them.
int64_t int_from_text(const std::string &text) {
  auto invalid = [&] { return shared::ValueError("invalid literal for int() with base 10: " + shared::py_repr(Value(text))); };
  std::string s = trim(text);
  size_t i = 0;
  bool negative = false;
  // At most one sign is consumed. A second sign, or a blank after the sign, fails the digit test
  // below, and a sign with nothing after it is rejected on the next line.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) throw invalid();
  unsigned long long magnitude = 0;
  bool last_digit = false;
  // The negative range reaches one further than the positive one, so the limit depends on the
  // sign.
  const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // An underscore needs a digit right before it, and the check after the loop rejects one at the
    // end. "1_000" gives 1000, while "_1", "1__0" and "1_" are invalid.
    if (c == '_') {
      if (!last_digit) throw invalid();
      last_digit = false;
      continue;
    }
    if (c < '0' || c > '9') throw invalid();
    unsigned d = static_cast<unsigned>(c - '0');
    // The test comes before the multiplication so that the magnitude never passes the limit. For
    // 9223372036854775808 the last digit compares 922337203685477580 with 922337203685477579 and
    // raises; with a minus sign the right side is 922337203685477580 and the digit is accepted.
    if (magnitude > (limit - d) / 10) throw IntTooLarge("int too large to convert: " + text);
    magnitude = magnitude * 10 + d;
    last_digit = true;
  }
  if (!last_digit) throw invalid();
  // The negation is done on the unsigned value, where it wraps. Negating a signed value would
  // overflow for the smallest int64, whose magnitude has no positive counterpart.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

int64_t int_from_float(double d) {
  // NaN has to be caught first, since every comparison with it is false and it would pass the
  // range test below.
  if (std::isnan(d)) throw shared::ValueError("cannot convert float NaN to integer");
  if (std::isinf(d)) throw shared::ValueError("cannot convert float infinity to integer");
  // Rounds toward zero, so 2.7 gives 2 and -2.7 gives -2.
  double t = std::trunc(d);
  // Both bounds are powers of two and exact as doubles. The largest int64 is not, so the upper
  // test is ">=" against 2^63; without it the cast below would be undefined for such values.
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
    throw IntTooLarge("int too large to convert: " + shared::py_repr_float(d));
  return static_cast<int64_t>(t);
}

// A call of a name that is no registered function: its arguments by position.
FunctionCallDict udf_call(const std::string &function_name, const Value &params, const IdsToExprs &ids_to_exprs) {
  // The name itself becomes the parameter "function". A call f(a, b) gives "function",
  // "position_0" and "position_1". With no declaration to compare against, nothing is padded and
  // any number of arguments is accepted.
  FunctionCallDict out;
  out.function = kPotentialMacroOrUdf;
  out.params.set("function", datamodel::Expression::Identifier(function_name));
  const ValueList &args = params_list(params);
  for (size_t i = 0; i < args.size(); ++i)
    out.params.set("position_" + std::to_string(i), param_to_expr_depth(args[i], ids_to_exprs, 0));
  return out;
}

}  // namespace

// Converts as the host's int() does, for each kind of value. Kinds without a case, null among
// them, leave the switch and raise TypeError at the end.
int64_t host_int(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Int: return v.as_int();
    case Value::Kind::Bool: return v.as_bool() ? 1 : 0;
    case Value::Kind::Float: return int_from_float(v.as_float());
    case Value::Kind::String: return int_from_text(v.as_string());
    // Raises without trying a conversion, and names the number by its stored text.
    case Value::Kind::BigInt: throw IntTooLarge("int too large to convert: " + v.get<shared::BigInt>().text);
    case Value::Kind::Decimal: {
      const std::string &text = v.get<shared::Decimal>().text;
      // The decimal goes through double and is then truncated, so "12.9" gives 12. Both exceptions
      // of std::stod, for unreadable and for out-of-range text, derive from std::logic_error and
      // become a ValueError.
      try {
        return int_from_float(std::stod(text));
      } catch (const std::logic_error &) {
        throw shared::ValueError("invalid literal for int() with base 10: " + shared::py_repr(Value(text)));
      }
    }
    default: break;
  }
  throw shared::TypeError("int() argument must be a string, a bytes-like object or a real number, not '" +
                          shared::host_class_name(v) + "'");
}

Value FunctionCallDict::to_value() const {
  ValueMap p;
  for (const auto &[name, expr] : params) p.set(name, Value(expr));
  ValueMap out;
  out.set("function", Value(function));
  out.set("params", Value(std::move(p)));
  // The key is left out, not set to null, when the call already used the canonical name.
  if (original_function_name) out.set("original_function_name", Value(*original_function_name));
  return Value(std::move(out));
}

std::string _get_canonical_function_name(std::string_view function_name) {
  return datamodel::get_function_registry().get_canonical_function_name(function_name);
}

bool _is_function_registered_or_alias(std::string_view function_name) {
  return datamodel::get_function_registry().is_function_registered_or_alias(function_name);
}

FunctionCallDict extract_function_call(const Value &antlr_feature, const IdsToExprs &ids_to_exprs,
                                       const std::string &feature_name) {
  // "params" is read before "function", so a feature that lacks both raises for "params". Its kind
  // is checked only later, by params_list.
  const Value &params = required(antlr_feature, "params");
  if (_is_function_registered_or_alias(function_text(antlr_feature)))
    return _extract_function(antlr_feature, params, ids_to_exprs, feature_name);
  return _extract_udf(antlr_feature, params, ids_to_exprs);
}

namespace {

// Binds arguments to declared positions for both the direct and the cached path, which differ only
// in where the canonical name and the declaration come from.
FunctionCallDict extract_declared(const Value &antlr_feature, const std::string &function_name, const Value &params,
                                  const IdsToExprs &ids_to_exprs, const std::string &feature_name,
                                  const std::string &canonical_name, const datamodel::FunctionConfigPtr &config) {
  // Read in place from the declaration, so the caller must keep `config` alive for the whole call.
  const std::vector<std::string> &positions = config->positions;
  ValueList &args = params_list(params);  // the caller's list, padded in place
  // The count is checked before padding, so a call with too many arguments leaves the list as it
  // was. Too few are filled up with nulls, which become empty expressions: one argument for three
  // positions gets two nulls, and the caller's list then has three entries.
  if (args.size() > positions.size())
    throw shared::invalid_argument_count(canonical_name, static_cast<int64_t>(positions.size()),
                                         static_cast<int64_t>(args.size()),
                                         datamodel::locations_value(_extract_location(antlr_feature)), feature_name);
  while (args.size() < positions.size()) args.emplace_back();

  FunctionCallDict out;
  out.function = canonical_name;
  for (size_t i = 0; i < positions.size(); ++i) out.params.set(positions[i], _param_to_expr(args[i], ids_to_exprs));
  // The name as written is kept only when it differs from the canonical one, as it does for an
  // alias.
  if (canonical_name != function_name) out.original_function_name = function_name;
  return out;
}

}  // namespace

FunctionCallDict _extract_function(const Value &antlr_feature, const Value &params, const IdsToExprs &ids_to_exprs,
                                   const std::string &feature_name) {
  const std::string &function_name = function_text(antlr_feature);
  const std::string canonical_name = _get_canonical_function_name(function_name);
  // The declaration is kept alive by its holder here: its positions are read in place.
  const datamodel::FunctionConfigPtr config = datamodel::get_function_config(canonical_name);
  return extract_declared(antlr_feature, function_name, params, ids_to_exprs, feature_name, canonical_name, config);
}

// Asks the registry about a name on its first use and answers from memory after that. Unregistered
// names are remembered too, with `canonical` and `config` left at their defaults, so check
// `registered` before reading those. An alias and its canonical name have separate entries.
const FunctionLookups::Answer &FunctionLookups::of(const std::string &function_name) {
  auto [it, fresh] = answers_.try_emplace(function_name);
  if (fresh) {
    Answer &answer = it->second;
    answer.registered = _is_function_registered_or_alias(function_name);
    if (answer.registered) {
      answer.canonical = _get_canonical_function_name(function_name);
      answer.config = datamodel::get_function_config(answer.canonical);
    }
  }
  return it->second;
}

FunctionCallDict extract_function_call(const Value &antlr_feature, const IdsToExprs &ids_to_exprs,
                                       const std::string &feature_name, FunctionLookups &lookups) {
  // The same order of reading as in the overload without lookups, so both raise the same error for
  // a feature with missing keys.
  const Value &params = required(antlr_feature, "params");
  return extract_function_call(antlr_feature, function_text(antlr_feature), params, ids_to_exprs, feature_name,
                               lookups);
}

FunctionCallDict extract_function_call(const Value &antlr_feature, const std::string &function_name,
                                       const Value &params, const IdsToExprs &ids_to_exprs,
                                       const std::string &feature_name, FunctionLookups &lookups) {
  // The name and the parameters come from the caller, so `antlr_feature` is used only for the
  // location in the error about too many arguments. For an unregistered name it is not read at
  // all.
  const FunctionLookups::Answer &answer = lookups.of(function_name);
  if (answer.registered)
    return extract_declared(antlr_feature, function_name, params, ids_to_exprs, feature_name, answer.canonical,
                            answer.config);
  return udf_call(function_name, params, ids_to_exprs);
}

std::optional<FunctionCallDict> extract_function_call_from_row(const std::string &function_name,
                                                               const parser::ExprRecords &records,
                                                               const parser::ExprRecords::Slot &params,
                                                               const IdsToExprs &ids_to_exprs,
                                                               FunctionLookups &lookups) {
  // nullopt means that the call cannot be built straight from the row, not that the row is
  // invalid; the caller has to go another way. Nothing is raised here for a wrong kind.
  if (params.kind != parser::ExprRecords::Slot::List) return std::nullopt;
  const FunctionLookups::Answer &answer = lookups.of(function_name);
  FunctionCallDict out;
  if (answer.registered) {
    const std::vector<std::string> &positions = answer.config->positions;
    // The count has to match exactly. Fewer arguments would need padding and more would need the
    // error with its location, and neither is done on this path.
    if (params.n != positions.size()) return std::nullopt;
    out.function = answer.canonical;
    // Each list item starts at depth 0, as the arguments do in extract_declared, so the nesting
    // limit is the same on both paths.
    for (uint32_t i = 0; i < params.n; ++i)
      out.params.set(positions[i], slot_to_expr_depth(records, records.list_item(params, i), ids_to_exprs, 0));
    if (answer.canonical != function_name) out.original_function_name = function_name;
    return out;
  }
  // Must give the same shape as udf_call, with the name under "function" and the arguments under
  // "position_0" onward. An empty list leaves only "function".
  out.function = kPotentialMacroOrUdf;
  out.params.set("function", datamodel::Expression::Identifier(function_name));
  for (uint32_t i = 0; i < params.n; ++i)
    out.params.set("position_" + std::to_string(i),
                   slot_to_expr_depth(records, records.list_item(params, i), ids_to_exprs, 0));
  return out;
}

FunctionCallDict _extract_udf(const Value &antlr_feature, const Value &params, const IdsToExprs &ids_to_exprs) {
  return udf_call(function_text(antlr_feature), params, ids_to_exprs);
}

ExprPtr _param_to_expr(const Value &param, const IdsToExprs &ids_to_exprs) {
  // A single parameter starts at depth 0, so the list of arguments around it does not count toward
  // the nesting limit.
  return param_to_expr_depth(param, ids_to_exprs, 0);
}

// Gives no location, one or two: start and stop when they differ, a single one when they coincide.
// From 1:4 to 1:9 gives two locations, and 1:4 for both gives one.
std::vector<datamodel::LocationPtr> _extract_location(const Value &antlr_feature) {
  if (!antlr_feature.is_map())
    throw shared::TypeError("'" + shared::host_class_name(antlr_feature) + "' object has no attribute 'get'");
  const ValueMap &m = antlr_feature.as_map();
  const Value &start_line = optional_key(m, "start_line");
  const Value &start_column = optional_key(m, "start_column");
  const Value &stop_line = optional_key(m, "stop_line");
  const Value &stop_column = optional_key(m, "stop_column");
  // Without a complete start there is no location, even if the stop is known. Columns and lines
  // may be absent or null with the same effect.
  if (start_line.is_null() || start_column.is_null()) return {};
  auto at = [](const Value &line, const Value &column) {
    // The coordinates go through host_int, so numeric text such as "12" is accepted, and a value
    // that cannot be converted raises from here.
    return std::make_shared<datamodel::Location>(host_int(line), host_int(column));
  };
  // The values are compared before conversion. The start is known to be non-null here, so a
  // missing stop cannot equal it and falls through to the next test, which returns no location at
  // all.
  if (start_line == stop_line && start_column == stop_column) return {at(start_line, start_column)};
  if (stop_line.is_null() || stop_column.is_null()) return {};
  return {at(start_line, start_column), at(stop_line, stop_column)};
}

}  // namespace tarnwick::translator::tamrel
