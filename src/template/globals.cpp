// Global functions every template sees: range, dict, namespace and zip.
#include <algorithm>

#include "template/builtins.h"
#include "template/errors.h"
#include "template/objects.h"
#include "template/ops.h"

namespace tarnwick::tmpl {

namespace {

// Lists are built eagerly; this bound keeps a runaway range from eating memory.
constexpr int64_t kMaxRange = 10'000'000;

// Booleans count as 0 or 1. require_defined runs before the type error, so an undefined value gets
// its own check before the generic message.
int64_t int_param(const Value &v, const char *what) {
  if (v.is_int()) return v.as_int();
  if (v.is_bool()) return v.as_bool();
  require_defined(v);
  throw OperationError("'" + python_type_name(v) + "' object cannot be interpreted as an integer");
}

Value g_range(const CallArgs &a) {
  if (!a.keyword.empty()) throw OperationError("range() takes no keyword arguments");
  const auto &p = a.positional;
  if (p.empty() || p.size() > 3)
    throw OperationError("range expected at most 3 arguments, got " + std::to_string(p.size()));
  int64_t start = 0, stop, step = 1;
  if (p.size() == 1) {
    stop = int_param(p[0], "stop");
  } else {
    start = int_param(p[0], "start");
    stop = int_param(p[1], "stop");
    if (p.size() == 3) step = int_param(p[2], "step");
  }
  if (step == 0) throw OperationError("range() arg 3 must not be zero");
  ValueList out;
  // The distance is taken in double because stop - start could overflow int64_t. The result may be
  // fractional: range(0, 10, 3) gives 3.33, and the reserve below makes it 3 + 1 = 4, which fits
  // 0, 3, 6, 9. A range that runs the wrong way is clamped to 0 and yields an empty list.
  double count = step > 0 ? std::max(0.0, (static_cast<double>(stop) - start) / step)
                          : std::max(0.0, (static_cast<double>(start) - stop) / -static_cast<double>(step));
  if (count > kMaxRange) throw OperationError("range too big, maximum is " + std::to_string(kMaxRange));
  out.reserve(static_cast<size_t>(count) + 1);
  for (int64_t i = start; step > 0 ? i < stop : i > stop; i += step) {
    out.emplace_back(i);
    // Stops before i += step could overflow, which is undefined behaviour for signed integers and
    // could occur when stop lies near the int64_t limits.
    if ((step > 0 && i > INT64_MAX - step) || (step < 0 && i < INT64_MIN - step)) break;
  }
  return Value(std::move(out));
}

Value g_dict(const CallArgs &a) {
  ValueMap out;
  if (!a.positional.empty()) {
    if (!a.positional[0].is_map()) throw OperationError("dict() argument must be a mapping");
    out = a.positional[0].as_map();
  }
  // Keywords go in after the mapping's entries, so they are written last when both name the same
  // key.
  for (const auto &[k, v] : a.keyword) out.set(k, v);
  return Value(std::move(out));
}

Value g_namespace(const CallArgs &a) {
  auto ns = std::make_shared<NamespaceObject>();
  // Mappings are applied from left to right and keywords after them, so a later source writes over
  // an earlier one.
  for (const auto &p : a.positional) {
    if (!p.is_map()) throw OperationError("namespace() positional argument must be a mapping");
    for (const auto &[k, v] : p.as_map()) ns->set_attr(k, v);
  }
  for (const auto &[k, v] : a.keyword) ns->set_attr(k, v);
  return Value(std::move(ns));
}

Value g_zip(const CallArgs &a) {
  if (!a.keyword.empty()) throw OperationError("zip() takes no keyword arguments");
  std::vector<Value::ListPtr> inputs;
  // Starts at the maximum so that the first input's size replaces it. The shortest input decides
  // the length: zip([1, 2, 3], [4, 5]) gives [[1, 4], [2, 5]].
  size_t n = SIZE_MAX;
  for (const auto &p : a.positional) {
    inputs.push_back(iterate(p));
    n = std::min(n, inputs.back()->size());
  }
  // With no inputs n would still be SIZE_MAX, and the reserve below would throw.
  if (inputs.empty()) n = 0;
  ValueList out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    ValueList row;
    row.reserve(inputs.size());
    for (const auto &in : inputs) row.push_back((*in)[i]);
    out.emplace_back(std::move(row));
  }
  return Value(std::move(out));
}

}  // namespace

const ValueMap &builtin_globals() {
  // Built once on the first call; later calls return a reference to the same map.
  static const ValueMap globals = {
      {"range", Value(std::make_shared<BuiltinFunction>("range", g_range))},
      {"dict", Value(std::make_shared<BuiltinFunction>("dict", g_dict))},
      {"namespace", Value(std::make_shared<BuiltinFunction>("namespace", g_namespace))},
      {"zip", Value(std::make_shared<BuiltinFunction>("zip", g_zip))},
  };
  return globals;
}

}  // namespace tarnwick::tmpl
