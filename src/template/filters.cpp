// Built-in filters (`value | name(args)`), following the reference engine's
// definitions with autoescaping off.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "template/builtins.h"
#include "template/errors.h"
#include "template/methods.h"
#include "template/ops.h"

namespace tarnwick::tmpl {

namespace {

using shared::CallArgs;
using shared::Value;
using shared::ValueList;

// The argument given by keyword `name` or at `index` (after the input), else `dflt`.
Value arg(const CallArgs &a, std::string_view name, size_t index, Value dflt = Value()) {
  // An argument passed explicitly as none is still returned as null; `dflt` stands in only when
  // the argument is absent.
  if (const Value *v = a.get(name, index)) return *v;
  return dflt;
}

Value f_length(const Value &v, const CallArgs &) { return Value(length(v)); }
Value f_lower(const Value &v, const CallArgs &) { return Value(py_lower(to_str(v))); }
Value f_upper(const Value &v, const CallArgs &) { return Value(py_upper(to_str(v))); }
Value f_capitalize(const Value &v, const CallArgs &) { return Value(py_capitalize(to_str(v))); }
Value f_title(const Value &v, const CallArgs &) { return Value(py_title(to_str(v))); }
Value f_string(const Value &v, const CallArgs &) { return Value(to_str(v)); }

// Appends every item to one string, with the separator before each item but the first, so an empty
// input gives an empty string. With `attribute`, each item is replaced by what it holds under that
// name, or under that index when the attribute isn't a string.
Value f_join(const Value &v, const CallArgs &a) {
  Value sep = arg(a, "d", 0, Value(""));
  Value attribute = arg(a, "attribute", 1);
  auto items = iterate(v);
  std::string out;
  std::string sep_text = to_str(sep);
  for (size_t i = 0; i < items->size(); ++i) {
    if (i) out += sep_text;
    const Value &item = (*items)[i];
    if (attribute.is_null()) {
      write_str(out, item);
    } else {
      write_str(out, attribute.is_string() ? get_attribute(item, attribute.as_string()) : get_item(item, attribute));
    }
  }
  return Value(std::move(out));
}

Value f_replace(const Value &v, const CallArgs &a) {
  Value count = arg(a, "count", 2);
  // Stays -1 unless `count` is an int; a float or a string given as count is ignored.
  int64_t n = -1;
  if (count.is_int()) n = count.as_int();
  return Value(py_replace(to_str(v), to_str(arg(a, "old", 0)), to_str(arg(a, "new", 1)), n));
}

Value f_trim(const Value &v, const CallArgs &a) {
  return Value(py_strip(to_str(v), arg(a, "chars", 0), true, true));
}

Value f_default(const Value &v, const CallArgs &a) {
  bool boolean = truthy(arg(a, "boolean", 1, Value(false)));
  // A none input passes through unchanged, since only undefined values are replaced by default.
  // With `boolean` true, falsy values such as 0 or an empty string are replaced too.
  if (is_undefined(v) || (boolean && !truthy(v))) return arg(a, "default_value", 0, Value(""));
  return v;
}

Value f_sum(const Value &v, const CallArgs &a) {
  Value attribute = arg(a, "attribute", 0);
  // The sum begins here, so items 1 and 2 with start=10 give 13, and an empty input gives `start`
  // itself.
  Value total = arg(a, "start", 1, Value(int64_t{0}));
  auto items = iterate(v);
  for (const auto &item : *items) {
    Value x = attribute.is_null() ? item
              : attribute.is_string() ? get_attribute(item, attribute.as_string())
                                      : get_item(item, attribute);
    total = binary(BinaryOp::Add, total, x);
  }
  return total;
}

// Copies the item vector, so adding to or removing from the result leaves the input list alone;
// nested lists and maps stay shared.
Value f_list(const Value &v, const CallArgs &) { return Value(ValueList(*iterate(v))); }

Value f_first(const Value &v, const CallArgs &) {
  auto items = iterate(v);
  // Empty input gives an undefined value instead of throwing, so a following `default` filter can
  // still replace it.
  if (items->empty()) return Value(std::make_shared<UndefinedObject>("No first item, sequence was empty."));
  return items->front();
}

Value f_last(const Value &v, const CallArgs &) {
  auto items = iterate(v);
  if (items->empty()) return Value(std::make_shared<UndefinedObject>("No last item, sequence was empty."));
  return items->back();
}

Value f_reverse(const Value &v, const CallArgs &) {
  if (v.is_string()) {
    // Reversed by character rather than by byte, which keeps multi-byte UTF-8 sequences intact.
    auto chars = utf8_chars(v.as_string());
    std::string out;
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
    return Value(std::move(out));
  }
  ValueList out(*iterate(v));
  std::reverse(out.begin(), out.end());
  return Value(std::move(out));
}

Value f_int(const Value &v, const CallArgs &a) {
  Value dflt = arg(a, "default", 0, Value(int64_t{0}));
  if (v.is_int()) return v;
  if (v.is_bool()) return Value(int64_t{v.as_bool()});
  // The cast truncates toward zero: 2.7 gives 2 and -2.7 gives -2. NaN and infinities give the
  // default.
  if (v.is_float()) return std::isfinite(v.as_float()) ? Value(static_cast<int64_t>(v.as_float())) : dflt;
  if (v.is_string()) {
    const std::string s = py_strip(v.as_string(), Value(), true, true);
    char *end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a stale value would make a good
    // number look out of range.
    errno = 0;
    long long i = std::strtoll(s.c_str(), &end, 10);
    // The whole text must be consumed, so "12abc" is refused. The emptiness test is needed because
    // strtoll on "" stops at the end of the text and would pass as 0.
    if (!s.empty() && end == s.c_str() + s.size() && errno == 0) return Value(static_cast<int64_t>(i));
    // Second try for text that isn't a plain integer: "3.9" stops strtoll at the point, is read
    // here as 3.9 and gives 3.
    double d = std::strtod(s.c_str(), &end);
    if (!s.empty() && end == s.c_str() + s.size() && std::isfinite(d)) return Value(static_cast<int64_t>(d));
  }
  return dflt;
}

Value f_float(const Value &v, const CallArgs &a) {
  Value dflt = arg(a, "default", 0, Value(0.0));
  if (v.is_float()) return v;
  if (v.is_int()) return Value(static_cast<double>(v.as_int()));
  if (v.is_bool()) return Value(v.as_bool() ? 1.0 : 0.0);
  if (v.is_string()) {
    const std::string s = py_strip(v.as_string(), Value(), true, true);
    char *end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // Unlike f_int there is no finiteness test, so "inf" and "nan" come back as floats.
    if (!s.empty() && end == s.c_str() + s.size()) return Value(d);
  }
  return dflt;
}

Value f_abs(const Value &v, const CallArgs &) {
  if (v.is_int()) return v.as_int() < 0 ? negate(v) : v;
  if (v.is_bool()) return Value(int64_t{v.as_bool()});
  if (v.is_float()) return Value(std::fabs(v.as_float()));
  // Comes before the throw so that an undefined input is reported as undefined, not as a wrong
  // type.
  require_defined(v);
  throw OperationError("bad operand type for abs(): '" + python_type_name(v) + "'");
}

// map(attribute='x', default=...) or map('filter', args...).
Value f_map(const Value &v, const CallArgs &a) {
  auto items = iterate(v);
  ValueList out;
  out.reserve(items->size());
  if (a.positional.empty()) {
    // Reached only without positional arguments, so index 99 can never match and both options are
    // read by keyword alone.
    Value attribute = arg(a, "attribute", 99);
    Value dflt = arg(a, "default", 99);
    for (const auto &item : *items) {
      Value x = attribute.is_string() ? get_attribute(item, attribute.as_string()) : get_item(item, attribute);
      // A null `dflt` counts as not given, and the undefined value then stays in the list.
      out.push_back(is_undefined(x) && !dflt.is_null() ? dflt : x);
    }
    return Value(std::move(out));
  }
  const Value &name = a.positional[0];
  FilterFn filter = name.is_string() ? find_filter(name.as_string()) : nullptr;
  if (!filter) throw OperationError("No filter named " + to_str(name) + ".");
  CallArgs rest;
  // Drops the filter's name so that the remaining arguments start at index 0, where the called
  // filter expects them: map('replace', 'a', 'b') calls f_replace with old 'a' and new 'b'.
  rest.positional.assign(a.positional.begin() + 1, a.positional.end());
  rest.keyword = a.keyword;
  for (const auto &item : *items) out.push_back(filter(item, rest));
  return Value(std::move(out));
}

}  // namespace

FilterFn find_filter(std::string_view name) {
  // Built once, on the first call; the keys are views of string literals, which live as long as
  // the program. f_map looks names up here as well, so a new entry also becomes usable through
  // map('name').
  static const std::unordered_map<std::string_view, FilterFn> filters = {
      {"length", f_length}, {"count", f_length},     {"lower", f_lower},     {"upper", f_upper},
      {"join", f_join},     {"replace", f_replace},  {"trim", f_trim},       {"string", f_string},
      {"sum", f_sum},       {"default", f_default},  {"d", f_default},       {"list", f_list},
      {"first", f_first},   {"last", f_last},        {"reverse", f_reverse}, {"int", f_int},
      {"float", f_float},   {"abs", f_abs},          {"title", f_title},     {"capitalize", f_capitalize},
      {"map", f_map},
  };
  auto it = filters.find(name);
  return it == filters.end() ? nullptr : it->second;
}

}  // namespace tarnwick::tmpl
