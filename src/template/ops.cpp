// Python semantics of values: what `+`, `==`, `<`, `in`, `len()`, `str()`,
// attribute and item access do in the reference engine's generated code.
#include "template/ops.h"

#include <charconv>
#include <cmath>

#include "shared/pyrepr.h"
#include "template/errors.h"
#include "template/methods.h"

namespace tarnwick::tmpl {

using Kind = Value::Kind;

std::string python_type_name(const Value &v) {
  switch (v.kind()) {
    case Kind::Null: return "NoneType";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Float: return "float";
    case Kind::String: return "str";
    case Kind::List: return "list";
    case Kind::Map: return "dict";
    case Kind::Object: return v.as_object()->type_name();
    case Kind::Date: return "date";
    case Kind::Time: return "time";
    case Kind::Timestamp: return "datetime";
    case Kind::Interval: return "timedelta";
    case Kind::Decimal: return "Decimal";
    // Python has a single integer type, so both integer kinds report the same name.
    case Kind::BigInt: return "int";
    case Kind::Uuid: return "UUID";
    case Kind::Bytes: return "bytes";
  }
  // The switch has no default, so a kind without a case of its own ends up here.
  return "object";
}

void require_defined(const Value &v) {
  // is_undefined() has matched the exact type, which is what makes the static_cast valid.
  if (is_undefined(v)) throw UndefinedUse(static_cast<const UndefinedObject &>(*v.as_object()).message());
}

// An object that carries text follows the text, so an empty one is false. Other objects are true,
// except the undefined value.
bool truthy(const Value &v) {
  if (v.is_object()) {
    if (const std::string *text = v.as_object()->string_value()) return !text->empty();
    return !is_undefined(v);
  }
  return v.truthy();
}

void write_str(std::string &out, const Value &v) {
  switch (v.kind()) {
    case Kind::String: out += v.as_string(); return;
    case Kind::Int: {
      // The longest int64 takes 20 characters, sign included, so to_chars cannot run out of room.
      // It writes no terminator, hence the append by pointer range.
      char buf[24];
      auto res = std::to_chars(buf, buf + sizeof buf, v.as_int());
      out.append(buf, res.ptr);
      return;
    }
    case Kind::Bool: out += v.as_bool() ? "True" : "False"; return;
    case Kind::Null: out += "None"; return;
    case Kind::Float: out += shared::py_repr_float(v.as_float()); return;
    case Kind::Object: out += v.as_object()->str(); return;
    default: out += shared::py_str(v); return;
  }
}

std::string to_str(const Value &v) {
  if (v.is_string()) return v.as_string();
  std::string out;
  write_str(out, v);
  return out;
}

namespace {

// Bools count as numbers, as in Python, so `true + 1` is 2.
bool is_number(const Value &v) { return v.is_int() || v.is_float() || v.is_bool(); }
bool is_integral(const Value &v) { return v.is_int() || v.is_bool(); }
// Valid for values that pass is_integral(). float_of() relies on it too and so needs a value that
// passes is_number().
int64_t int_of(const Value &v) { return v.is_bool() ? (v.as_bool() ? 1 : 0) : v.as_int(); }
double float_of(const Value &v) { return v.is_float() ? v.as_float() : static_cast<double>(int_of(v)); }

// Being noreturn, it can end a case of the switch in binary() without a break and without falling
// into the next case.
[[noreturn]] void unsupported(const char *op, const Value &a, const Value &b) {
  throw OperationError(std::string("unsupported operand type(s) for ") + op + ": '" + python_type_name(a) + "' and '" +
                   python_type_name(b) + "'");
}

// a op b on int64 through one of the __builtin_*_overflow functions.
template <class F>
int64_t checked(F op, int64_t a, int64_t b) {
  // Python integers grow without limit, but these are 64 bits wide. An overflow raises an error
  // instead of wrapping around.
  int64_t r = 0;
  if (op(a, b, &r)) throw OperationError("integer result out of range");
  return r;
}
constexpr auto add_ = [](int64_t a, int64_t b, int64_t *r) { return __builtin_add_overflow(a, b, r); };
constexpr auto sub_ = [](int64_t a, int64_t b, int64_t *r) { return __builtin_sub_overflow(a, b, r); };
constexpr auto mul_ = [](int64_t a, int64_t b, int64_t *r) { return __builtin_mul_overflow(a, b, r); };

// Python's floor division and modulo of integers.
int64_t floor_div(int64_t a, int64_t b) {
  // The caller must have ruled out b == 0. INT64_MIN / -1 does not fit in int64 and is undefined
  // behaviour in C++, so it is refused before the division.
  if (b == -1 && a == INT64_MIN) throw OperationError("integer result out of range");
  int64_t q = a / b;
  // C++ truncates toward zero while Python rounds down. For -7 // 2 the quotient is -3 with a
  // remainder, the signs differ, and the result becomes -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t floor_mod(int64_t a, int64_t b) {
  // The result is 0 for each a, and returning early avoids INT64_MIN % -1, which is undefined
  // behaviour.
  if (b == -1) return 0;
  int64_t r = a % b;
  // The result takes the sign of the divisor: -7 % 3 goes from -1 to 2, and 7 % -3 from 1 to -2.
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}
double float_mod(double a, double b) {
  double r = std::fmod(a, b);
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  // A zero result also takes the divisor's sign, so -4.0 % 2.0 gives 0.0 and not the -0.0 that
  // fmod returns.
  if (r == 0) r = std::copysign(0.0, b);
  return r;
}

// Expects a string or a list, which binary() checks first. A count of zero or less gives an empty
// result of the same kind.
Value repeat(const Value &seq, int64_t times) {
  if (seq.is_string()) {
    std::string out;
    if (times > 0) {
      // The size is estimated in double, so the test itself cannot overflow, and it must come
      // before reserve() asks for the memory.
      if (static_cast<double>(seq.as_string().size()) * times > 1e9) throw OperationError("repeated string is too long");
      out.reserve(seq.as_string().size() * times);
      for (int64_t i = 0; i < times; ++i) out += seq.as_string();
    }
    return Value(std::move(out));
  }
  ValueList out;
  if (times > 0) {
    if (static_cast<double>(seq.as_list().size()) * times > 1e8) throw OperationError("repeated list is too long");
    for (int64_t i = 0; i < times; ++i) out.insert(out.end(), seq.as_list().begin(), seq.as_list().end());
  }
  return Value(std::move(out));
}

// Exponentiation by squaring. For 3 ** 5 the bits of 5 are 101: result becomes 3, base goes to 9
// and then 81, and result ends as 3 * 81 = 243.
Value power(const Value &a, const Value &b) {
  if (is_integral(a) && is_integral(b) && int_of(b) >= 0) {
    int64_t base = int_of(a), exp = int_of(b), result = 1;
    while (exp > 0) {
      if (exp & 1) result = checked(mul_, result, base);
      exp >>= 1;
      // The base is squared only while bits remain. Otherwise 2 ** 62 would raise, because the
      // last step would square 2 ** 32 although the result itself fits.
      if (exp > 0) base = checked(mul_, base, base);
    }
    return Value(result);
  }
  // Floats and negative integer exponents come here, so 2 ** -1 gives 0.5.
  double x = float_of(a), y = float_of(b);
  if (x == 0 && y < 0) throw OperationError("0.0 cannot be raised to a negative power");
  return Value(std::pow(x, y));
}

// -1, 0, 1 for a < b, a == b, a > b; raises for values Python cannot order.
int order(const Value &a, const Value &b, const char *op) {
  // `op` serves only the error message; compare() turns the sign of the result into the answer.
  // Two integers are compared as int64, since a conversion to double would merge large neighbours.
  if (is_number(a) && is_number(b)) {
    if (is_integral(a) && is_integral(b)) {
      int64_t x = int_of(a), y = int_of(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    double x = float_of(a), y = float_of(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const std::string *sa = a.string_like(), *sb = b.string_like();
  if (sa && sb) {
    // Bytes are compared as unsigned, and for valid UTF-8 that order equals the order of the code
    // points, as in Python.
    int c = sa->compare(*sb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if (a.is_list() && b.is_list()) {
    const auto &x = a.as_list(), &y = b.as_list();
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
      // Equal pairs are skipped before any ordering, so [none, 1] < [none, 2] works although none
      // itself cannot be ordered. The first unequal pair decides.
      if (equals(x[i], y[i])) continue;
      return order(x[i], y[i], op);
    }
    // With one list a prefix of the other, the shorter comes first: [1, 2] < [1, 2, 0].
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
  }
  // These two calls come first so that a missing name reports its own message and not a type
  // mismatch.
  require_defined(a);
  require_defined(b);
  throw OperationError(std::string("'") + op + "' not supported between instances of '" + python_type_name(a) +
                   "' and '" + python_type_name(b) + "'");
}

}  // namespace

bool equals(const Value &a, const Value &b) {
  bool ua = is_undefined(a), ub = is_undefined(b);
  // Two undefined values are equal whatever their messages say, and an undefined value equals
  // nothing else. Comparing them this way raises no error.
  if (ua || ub) return ua && ub;
  return a == b;
}

bool compare(CompareOp op, const Value &a, const Value &b) {
  switch (op) {
    case CompareOp::Eq: return equals(a, b);
    case CompareOp::Ne: return !equals(a, b);
    case CompareOp::Lt: return order(a, b, "<") < 0;
    case CompareOp::Le: return order(a, b, "<=") <= 0;
    case CompareOp::Gt: return order(a, b, ">") > 0;
    case CompareOp::Ge: return order(a, b, ">=") >= 0;
    // The operands swap places: `a in b` asks whether b contains a.
    case CompareOp::In: return contains(b, a);
    case CompareOp::NotIn: return !contains(b, a);
  }
  return false;
}

bool contains(const Value &container, const Value &item) {
  if (container.is_object()) {
    // Objects that are strings (enumeration members) search their text.
    if (const std::string *text = container.as_object()->string_value()) return contains(Value(*text), item);
  }
  switch (container.kind()) {
    case Kind::String:
      if (const std::string *needle = item.string_like())
        return container.as_string().find(*needle) != std::string::npos;
      // An undefined left operand raises its own message here, while an undefined container on the
      // right simply holds nothing.
      require_defined(item);
      throw OperationError("'in <string>' requires string as left operand, not " + python_type_name(item));
    case Kind::List:
      for (const auto &v : container.as_list())
        if (equals(v, item)) return true;
      return false;
    // Map keys are strings, so a key of another type is absent rather than an error.
    case Kind::Map: return item.is_string() && container.as_map().contains(item.as_string());
    default:
      if (is_undefined(container)) return false;
      throw OperationError("argument of type '" + python_type_name(container) + "' is not iterable");
  }
}

Value binary(BinaryOp op, const Value &a, const Value &b) {
  // Concat runs before the checks for undefined because `~` joins printed text: 'a' ~ missing
  // gives 'a', whereas 'a' + missing raises.
  if (op == BinaryOp::Concat) return Value(to_str(a) + to_str(b));
  require_defined(a);
  require_defined(b);
  // `nums` is also true when `ints` is, so the cases below test `ints` first to keep integer
  // results exact.
  const bool ints = is_integral(a) && is_integral(b);
  const bool nums = is_number(a) && is_number(b);
  switch (op) {
    case BinaryOp::Add:
      if (ints) return Value(checked(add_, int_of(a), int_of(b)));
      if (nums) return Value(float_of(a) + float_of(b));
      if (a.string_like() && b.string_like()) return Value(*a.string_like() + *b.string_like());
      if (a.is_list() && b.is_list()) {
        // The left list is copied before appending, so neither operand changes.
        ValueList out(a.as_list());
        out.insert(out.end(), b.as_list().begin(), b.as_list().end());
        return Value(std::move(out));
      }
      if (a.is_string() || a.is_list())
        throw OperationError("can only concatenate " + python_type_name(a) + " (not \"" + python_type_name(b) +
                         "\") to " + python_type_name(a));
      unsupported("+", a, b);
    case BinaryOp::Sub:
      if (ints) return Value(checked(sub_, int_of(a), int_of(b)));
      if (nums) return Value(float_of(a) - float_of(b));
      unsupported("-", a, b);
    case BinaryOp::Mul:
      if (ints) return Value(checked(mul_, int_of(a), int_of(b)));
      if (nums) return Value(float_of(a) * float_of(b));
      if ((a.is_string() || a.is_list()) && is_integral(b)) return repeat(a, int_of(b));
      if ((b.is_string() || b.is_list()) && is_integral(a)) return repeat(b, int_of(a));
      unsupported("*", a, b);
    case BinaryOp::Div:
      if (nums) {
        if (float_of(b) == 0) throw OperationError(ints ? "division by zero" : "float division by zero");
        // Two integers also give a float, as in Python 3: 7 / 2 is 3.5.
        return Value(float_of(a) / float_of(b));
      }
      unsupported("/", a, b);
    case BinaryOp::FloorDiv:
      if (ints) {
        if (int_of(b) == 0) throw OperationError("integer division or modulo by zero");
        return Value(floor_div(int_of(a), int_of(b)));
      }
      if (nums) {
        if (float_of(b) == 0) throw OperationError("float floor division by zero");
        return Value(std::floor(float_of(a) / float_of(b)));
      }
      unsupported("//", a, b);
    case BinaryOp::Mod:
      if (ints) {
        if (int_of(b) == 0) throw OperationError("integer modulo by zero");
        return Value(floor_mod(int_of(a), int_of(b)));
      }
      if (nums) {
        if (float_of(b) == 0) throw OperationError("float modulo by zero");
        return Value(float_mod(float_of(a), float_of(b)));
      }
      unsupported("%", a, b);
    case BinaryOp::Pow:
      if (nums) return power(a, b);
      unsupported("** or pow()", a, b);
    // Handled at the top of the function; the case keeps the switch complete.
    case BinaryOp::Concat: break;
  }
  return Value();
}

Value negate(const Value &v) {
  require_defined(v);
  if (is_integral(v)) {
    // Negation is a checked 0 - v, so INT64_MIN raises because its opposite does not fit. A bool
    // becomes an integer: -true is -1.
    return Value(checked(sub_, 0, int_of(v)));
  }
  if (v.is_float()) return Value(-v.as_float());
  throw OperationError("bad operand type for unary -: '" + python_type_name(v) + "'");
}

Value plus(const Value &v) {
  require_defined(v);
  // A bool turns into an integer, so +true is 1.
  if (is_integral(v)) return Value(int_of(v));
  if (v.is_float()) return v;
  throw OperationError("bad operand type for unary +: '" + python_type_name(v) + "'");
}

// Counts the bytes that are not continuation bytes (10xxxxxx). "é" is stored as C3 A9 and counts
// as 1. The text is not validated.
size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The pieces are views into `s`, so its text must outlive them.
std::vector<std::string_view> utf8_chars(std::string_view s) {
  std::vector<std::string_view> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // At least one byte is taken per round, so the loop advances even where the text starts with a
    // stray continuation byte.
    size_t j = i + 1;
    while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

int64_t length(const Value &v) {
  if (v.is_object())
    if (const std::string *text = v.as_object()->string_value()) return static_cast<int64_t>(utf8_length(*text));
  switch (v.kind()) {
    case Kind::String: return static_cast<int64_t>(utf8_length(v.as_string()));
    case Kind::List: return static_cast<int64_t>(v.as_list().size());
    case Kind::Map: return static_cast<int64_t>(v.as_map().size());
    case Kind::Bytes: return static_cast<int64_t>(v.get<shared::Bytes>().data.size());
    default:
      if (is_undefined(v)) return 0;
      throw OperationError("object of type '" + python_type_name(v) + "' has no len()");
  }
}

Value::ListPtr iterate(const Value &v) {
  if (v.is_object())
    if (const std::string *text = v.as_object()->string_value()) return iterate(Value(*text));
  switch (v.kind()) {
    // No new list is built for a list; the pointer from list_ptr() is handed on. The map and
    // string cases build a fresh one.
    case Kind::List: return v.list_ptr();
    case Kind::Map: {
      auto out = std::make_shared<ValueList>();
      out->reserve(v.as_map().size());
      for (const auto &e : v.as_map()) out->emplace_back(e.first);
      return out;
    }
    case Kind::String: {
      auto out = std::make_shared<ValueList>();
      for (auto c : utf8_chars(v.as_string())) out->emplace_back(c);
      return out;
    }
    default:
      if (is_undefined(v)) return std::make_shared<ValueList>();
      throw OperationError("'" + python_type_name(v) + "' object is not iterable");
  }
}

Value get_attribute(const Value &obj, std::string_view name) {
  switch (obj.kind()) {
    case Kind::Object: {
      // Reading a missing attribute yields undefined, but reading on from undefined raises: with
      // `b` missing, `a.b` is fine and `a.b.c` fails.
      require_defined(obj);
      if (auto v = obj.as_object()->get_attr(name)) return *v;
      return undefined_attribute(obj, name);
    }
    case Kind::Map:
      // Methods win over keys here, so `d.items` is the method even if the map has a key "items".
      // `d['items']` reaches the key, since get_item() looks in the other order.
      if (is_method(obj, name)) return bound_method(obj, name);
      if (const Value *v = obj.as_map().find(name)) return *v;
      return undefined_attribute(obj, name);
    case Kind::String:
    case Kind::List:
      if (is_method(obj, name)) return bound_method(obj, name);
      return undefined_attribute(obj, name);
    default: return undefined_attribute(obj, name);
  }
}

namespace {

// Python's index normalisation: negative counts from the end; -1 when out of range.
int64_t normalize_index(int64_t i, size_t size) {
  // With size 3, -1 becomes 2, while -4 becomes -1 and counts as out of range.
  if (i < 0) i += static_cast<int64_t>(size);
  return (i < 0 || i >= static_cast<int64_t>(size)) ? -1 : i;
}

}  // namespace

Value get_item(const Value &obj, const Value &key) {
  // Unlike a missing key, which gives undefined, subscripting an undefined value raises.
  require_defined(obj);
  switch (obj.kind()) {
    case Kind::List:
      if (is_integral(key)) {
        int64_t i = normalize_index(int_of(key), obj.as_list().size());
        if (i >= 0) return obj.as_list()[i];
      }
      break;
    case Kind::String:
      if (is_integral(key)) {
        const std::string &s = obj.as_string();
        // Equal lengths mean one byte per character, so the byte can be indexed directly without
        // splitting the text.
        if (utf8_length(s) == s.size()) {
          int64_t i = normalize_index(int_of(key), s.size());
          if (i >= 0) return Value(std::string(1, s[i]));
        } else {
          auto chars = utf8_chars(s);
          int64_t i = normalize_index(int_of(key), chars.size());
          if (i >= 0) return Value(chars[i]);
        }
      }
      break;
    case Kind::Map:
      if (key.is_string()) {
        if (const Value *v = obj.as_map().find(key.as_string())) return *v;
      }
      break;
    default: break;
  }
  // Reached when no item matched. An integer index out of range skips this step and becomes
  // undefined rather than an error.
  if (key.is_string()) {
    if (obj.is_object()) {
      if (auto v = obj.as_object()->get_attr(key.as_string())) return *v;
    } else if (is_method(obj, key.as_string())) {
      return bound_method(obj, key.as_string());
    }
  }
  return undefined_element(obj, key);
}

Value get_slice(const Value &obj, const Value &start_v, const Value &stop_v, const Value &step_v) {
  require_defined(obj);
  auto bound = [](const Value &v, const char *what) -> std::optional<int64_t> {
    if (v.is_null()) return std::nullopt;
    if (is_integral(v)) return int_of(v);
    require_defined(v);
    throw OperationError(std::string("slice indices must be integers or None or have an __index__ method"));
  };
  std::optional<int64_t> start = bound(start_v, "start"), stop = bound(stop_v, "stop"), step_o = bound(step_v, "step");
  int64_t step = step_o.value_or(1);
  if (step == 0) throw OperationError("slice step cannot be zero");

  // The views point into the string held by `obj`, which outlives them. For a list this stays
  // empty.
  std::vector<std::string_view> chars;
  size_t size;
  if (obj.is_list()) {
    size = obj.as_list().size();
  } else if (obj.is_string()) {
    chars = utf8_chars(obj.as_string());
    size = chars.size();
  } else {
    throw OperationError("'" + python_type_name(obj) + "' object is not subscriptable");
  }
  // CPython's PySlice_AdjustIndices.
  const int64_t n = static_cast<int64_t>(size);
  auto adjust = [&](std::optional<int64_t> v, int64_t dflt) {
    // A default is returned as it is. The default stop of -1 for a negative step means "before the
    // first item" and must not be read as an index from the end.
    if (!v) return dflt;
    int64_t i = *v;
    if (i < 0) {
      i += n;
      // Bounds past either end are clamped, not refused: for five items [-3:10] gives lo 2 and hi
      // 5, which picks 2, 3 and 4.
      if (i < 0) i = step < 0 ? -1 : 0;
    } else if (i >= n) {
      i = step < 0 ? n - 1 : n;
    }
    return i;
  };
  int64_t lo = adjust(start, step < 0 ? n - 1 : 0);
  int64_t hi = adjust(stop, step < 0 ? -1 : n);
  // Collecting the indices first lets lists and strings share the same rules. "abcd"[::-1] has lo
  // 3 and hi -1, so it picks 3, 2, 1, 0 and gives "dcba".
  std::vector<int64_t> picks;
  if (step > 0) {
    for (int64_t i = lo; i < hi; i += step) picks.push_back(i);
  } else {
    for (int64_t i = lo; i > hi; i += step) picks.push_back(i);
  }
  if (obj.is_list()) {
    ValueList out;
    out.reserve(picks.size());
    for (int64_t i : picks) out.push_back(obj.as_list()[i]);
    return Value(std::move(out));
  }
  std::string out;
  for (int64_t i : picks) out += chars[i];
  return Value(std::move(out));
}

}  // namespace tarnwick::tmpl
