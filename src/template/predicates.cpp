// Built-in tests (`value is name`, `value is not name(args)`).
#include <unordered_map>

#include "template/builtins.h"
#include "template/errors.h"
#include "template/ops.h"

namespace tarnwick::tmpl {

namespace {

using shared::CallArgs;
using shared::Value;

// Fetches the first argument written after the test name; the tested value is not in `a`, since
// the renderer evaluates it separately. The result refers into `a`, so it must not outlive it. A
// missing argument raises OperationError, which eval() turns into an error with a line; extra
// arguments are ignored.
const Value &operand(const CallArgs &a, const char *test) {
  if (a.positional.empty()) throw OperationError(std::string("test '") + test + "' needs an argument");
  return a.positional[0];
}

bool t_none(const Value &v, const CallArgs &) { return v.is_null(); }
bool t_defined(const Value &v, const CallArgs &) { return !is_undefined(v); }
bool t_undefined(const Value &v, const CallArgs &) { return is_undefined(v); }
// Only real booleans pass, so the number 1 is not `true`. The kind check must come first, as it
// guards as_bool().
bool t_true(const Value &v, const CallArgs &) { return v.is_bool() && v.as_bool(); }
bool t_false(const Value &v, const CallArgs &) { return v.is_bool() && !v.as_bool(); }
bool t_boolean(const Value &v, const CallArgs &) { return v.is_bool(); }
bool t_string(const Value &v, const CallArgs &) { return v.string_like() != nullptr; }
// Booleans count as numbers here, yet t_integer and t_float both reject them.
bool t_number(const Value &v, const CallArgs &) {
  return v.is_int() || v.is_float() || v.is_bool() || v.kind() == Value::Kind::Decimal ||
         v.kind() == Value::Kind::BigInt;
}
bool t_integer(const Value &v, const CallArgs &) { return v.is_int() || v.kind() == Value::Kind::BigInt; }
bool t_float(const Value &v, const CallArgs &) { return v.is_float(); }
bool t_mapping(const Value &v, const CallArgs &) { return v.is_map(); }
bool t_sequence(const Value &v, const CallArgs &) { return v.is_string() || v.is_list() || v.is_map(); }
// Takes what t_sequence takes, plus undefined values.
bool t_iterable(const Value &v, const CallArgs &) {
  return v.is_string() || v.is_list() || v.is_map() || is_undefined(v);
}
bool t_callable(const Value &v, const CallArgs &) { return v.is_object() && v.as_object()->is_callable(); }
// Uses the same binary() as a template's own arithmetic: 7 leaves 1 and passes, 8 leaves 0 and
// fails.
bool t_odd(const Value &v, const CallArgs &) {
  return binary(BinaryOp::Mod, v, Value(int64_t{2})) == Value(int64_t{1});
}
bool t_even(const Value &v, const CallArgs &) {
  return binary(BinaryOp::Mod, v, Value(int64_t{2})) == Value(int64_t{0});
}
// The tested value is the dividend: `9 is divisibleby(3)` leaves 0 and holds.
bool t_divisibleby(const Value &v, const CallArgs &a) {
  return binary(BinaryOp::Mod, v, operand(a, "divisibleby")) == Value(int64_t{0});
}
// This and the next five go through the compare() that also serves comparison expressions, so `x
// is lt(3)` agrees with `x < 3`. The tested value is the left operand.
bool t_eq(const Value &v, const CallArgs &a) { return compare(CompareOp::Eq, v, operand(a, "eq")); }
bool t_ne(const Value &v, const CallArgs &a) { return compare(CompareOp::Ne, v, operand(a, "ne")); }
bool t_lt(const Value &v, const CallArgs &a) { return compare(CompareOp::Lt, v, operand(a, "lt")); }
bool t_le(const Value &v, const CallArgs &a) { return compare(CompareOp::Le, v, operand(a, "le")); }
bool t_gt(const Value &v, const CallArgs &a) { return compare(CompareOp::Gt, v, operand(a, "gt")); }
bool t_ge(const Value &v, const CallArgs &a) { return compare(CompareOp::Ge, v, operand(a, "ge")); }
// Operands swap places: the argument is the container and the tested value is what is looked for.
bool t_in(const Value &v, const CallArgs &a) { return contains(operand(a, "in"), v); }
// Identity, not equality: two lists match only if they share one storage, whatever their items.
// Values of different kinds, and numbers or strings even when equal, end up false.
bool t_sameas(const Value &v, const CallArgs &a) {
  const Value &o = operand(a, "sameas");
  if (v.is_object() && o.is_object()) return v.as_object() == o.as_object();
  if (v.is_list() && o.is_list()) return v.list_ptr() == o.list_ptr();
  if (v.is_map() && o.is_map()) return v.map_ptr() == o.map_ptr();
  // None, True and False are singletons.
  return (v.is_null() && o.is_null()) || (v.is_bool() && o.is_bool() && v.as_bool() == o.as_bool());
}
// Looks at ASCII letters only and needs at least one: "abc1" passes, "aBc" and "123" fail. Bytes
// outside ASCII neither pass nor fail the text.
bool t_lower(const Value &v, const CallArgs &) {
  if (!v.is_string()) return false;
  bool cased = false;
  for (char c : v.as_string()) {
    if (c >= 'A' && c <= 'Z') return false;
    cased |= c >= 'a' && c <= 'z';
  }
  return cased;
}
// Mirror of t_lower: "ABC1" passes, "ABc" and "123" fail.
bool t_upper(const Value &v, const CallArgs &) {
  if (!v.is_string()) return false;
  bool cased = false;
  for (char c : v.as_string()) {
    if (c >= 'a' && c <= 'z') return false;
    cased |= c >= 'A' && c <= 'Z';
  }
  return cased;
}

}  // namespace

// Returns nullptr for an unknown name. The renderer calls a node's test without a null check, so
// the name has to be resolved before evaluation. It also applies `is not` itself, so tests give
// only the plain answer.
TestFn find_test(std::string_view name) {
  // Built once, on the first call. The keys are views of string literals, which live as long as
  // the program; a key viewing a temporary string would dangle.
  static const std::unordered_map<std::string_view, TestFn> tests = {
      {"none", t_none},       {"defined", t_defined},   {"undefined", t_undefined},
      {"true", t_true},       {"false", t_false},       {"boolean", t_boolean},
      {"string", t_string},   {"number", t_number},     {"integer", t_integer},
      {"float", t_float},     {"mapping", t_mapping},   {"sequence", t_sequence},
      {"iterable", t_iterable}, {"callable", t_callable}, {"odd", t_odd},
      {"even", t_even},       {"divisibleby", t_divisibleby}, {"eq", t_eq},
      {"equalto", t_eq},      {"==", t_eq},             {"ne", t_ne},
      {"!=", t_ne},           {"lt", t_lt},             {"lessthan", t_lt},
      {"<", t_lt},            {"le", t_le},             {"<=", t_le},
      {"gt", t_gt},           {"greaterthan", t_gt},    {">", t_gt},
      {"ge", t_ge},           {">=", t_ge},             {"in", t_in},
      {"sameas", t_sameas},   {"lower", t_lower},       {"upper", t_upper},
  };
  auto it = tests.find(name);
  return it == tests.end() ? nullptr : it->second;
}

}  // namespace tarnwick::tmpl
