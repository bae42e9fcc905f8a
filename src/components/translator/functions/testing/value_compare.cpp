// The value comparator.
#include "components/translator/functions/testing/value_compare.h"

#include <cmath>
#include <cctype>
#include <cstdlib>

#include "shared/pyrepr.h"

namespace tarnwick::translator::functions::testing {

using shared::Value;
using Kind = shared::Value::Kind;

namespace {

// Compares two values recursively and stops at the first difference, which comes back as text,
// while nullopt means a match. compare_values starts compare_at with an empty path, and each
// nested element or field extends that path so the message shows where the mismatch lies. The
// tests run from special to general: nulls, booleans, numbers, dates and timestamps, lists,
// structs, then plain equality. Numbers take one of two routes, canonical text when both are exact
// and a tolerance once either is a float. The first value is the actual one and the second the
// expected one, in messages and in the tolerance alike.
constexpr int64_t kMicrosPerDay = 86'400'000'000;

bool is_exact(const Value &v) { return v.kind() == Kind::Int || v.kind() == Kind::Decimal || v.kind() == Kind::BigInt; }
bool is_number(const Value &v) { return is_exact(v) || v.kind() == Kind::Float; }

std::string exact_text(const Value &v) {
  switch (v.kind()) {
    case Kind::Int: return std::to_string(v.as_int());
    case Kind::Decimal: return v.get<shared::Decimal>().text;
    case Kind::BigInt: return v.get<shared::BigInt>().text;
    default: return "";
  }
}

// A decimal text in one spelling per value: sign, integer digits without
// leading zeros, fraction digits without trailing zeros.
std::string canonical_decimal(const std::string &text) {
  // For example "-007.50" becomes "-7.5", "+.5" becomes "0.5" and "-0.00" becomes "0", so a zero
  // never keeps its sign.
  std::string s = text;
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.erase(0, 1);
  std::string whole = s, fraction;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    whole = s.substr(0, dot);
    fraction = s.substr(dot + 1);
  }
  // For all zeros find_first_not_of gives npos, which min caps at the length, so the whole part is
  // erased and then set to "0".
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (whole.empty()) whole = "0";
  std::string out = whole + (fraction.empty() ? "" : "." + fraction);
  return (negative && out != "0") ? "-" + out : out;
}

// Decimals and big integers go through their text and may round, so this serves only pairs in
// which one side is already a float.
double as_double(const Value &v) {
  if (v.kind() == Kind::Float) return v.as_float();
  if (v.kind() == Kind::Int) return static_cast<double>(v.as_int());
  return std::strtod(exact_text(v).c_str(), nullptr);
}

bool floats_match(double a, double b, std::optional<int64_t> precision) {
  // NaN and infinity are settled first, since the subtractions below would give NaN for two equal
  // infinities.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  // With precision 5 and b = 200 the allowance is 0.00001 * 200 = 0.002; the floor of 1 keeps it
  // at 0.00001 for an expected value near zero.
  if (precision) return std::fabs(a - b) <= std::pow(10.0, -static_cast<double>(*precision)) * std::max(1.0, std::fabs(b));
  if (a == b) return true;
  // The allowance shrinks with the operands and has no floor, so without a precision 1e-20 does
  // not match 0.
  return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string show(const Value &v) { return shared::py_repr(v); }

std::optional<std::string> differ(const std::string &path, const Value &a, const Value &b) {
  return (path.empty() ? "" : path + ": ") + show(a) + " against " + show(b);
}

std::optional<std::string> compare_at(const std::string &path, const Value &a, const Value &b, std::optional<int64_t> precision) {
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null() ? std::nullopt : differ(path, a, b);
  // A boolean is no number here, unlike Python's True == 1.
  if (a.is_bool() != b.is_bool()) return differ(path, a, b);
  if (is_number(a) && is_number(b)) {
    // Comparing exact numbers as text keeps digits that a double would lose: 9007199254740993 and
    // 9007199254740992 stay different, while 5 and 5.00 agree.
    bool same = (is_exact(a) && is_exact(b)) ? canonical_decimal(exact_text(a)) == canonical_decimal(exact_text(b))
                                             : floats_match(as_double(a), as_double(b), precision);
    return same ? std::nullopt : differ(path, a, b);
  }
  auto micros = [](const Value &v) -> std::optional<int64_t> {
    // The day count is widened before multiplying, since even one day in microseconds exceeds 32
    // bits.
    if (v.kind() == Kind::Date) return int64_t{v.get<shared::Date>().days} * kMicrosPerDay;
    if (v.kind() == Kind::Timestamp) return v.get<shared::Timestamp>().micros;
    return std::nullopt;
  };
  // Both sides must be a date or a timestamp; a date against any other kind falls through to the
  // equality at the end.
  if (auto ma = micros(a), mb = micros(b); ma && mb) return *ma == *mb ? std::nullopt : differ(path, a, b);
  if (a.is_list() && b.is_list()) {
    const auto &x = a.as_list(), &y = b.as_list();
    // Sizes must agree before the loop, which indexes y by x's length.
    if (x.size() != y.size())
      return (path.empty() ? "" : path + ": ") + std::to_string(x.size()) + " elements against " + std::to_string(y.size());
    for (size_t i = 0; i < x.size(); ++i)
      if (auto d = compare_at(path + "[" + std::to_string(i) + "]", x[i], y[i], precision)) return d;
    return std::nullopt;
  }
  if (a.is_map() && b.is_map()) {
    const auto &x = a.as_map(), &y = b.as_map();
    if (x.size() != y.size())
      return (path.empty() ? "" : path + ": ") + std::to_string(x.size()) + " fields against " + std::to_string(y.size());
    auto xi = x.begin();
    auto yi = y.begin();
    // The equal sizes checked above let both iterators advance together. Fields pair by position,
    // so {a, b} against {b, a} fails at the first field.
    for (; xi != x.end(); ++xi, ++yi) {
      if (lower(xi->first) != lower(yi->first))
        return (path.empty() ? "" : path + ": ") + "field " + xi->first + " against " + yi->first;
      if (auto d = compare_at(path + "." + xi->first, xi->second, yi->second, precision)) return d;
    }
    return std::nullopt;
  }
  return a == b ? std::nullopt : differ(path, a, b);
}

}  // namespace

std::optional<std::string> compare_values(const Value &actual, const Value &expected, std::optional<int64_t> precision) {
  return compare_at("", actual, expected, precision);
}

}  // namespace tarnwick::translator::functions::testing
