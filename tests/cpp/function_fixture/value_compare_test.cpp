// The value comparator: a table of (actual, expected, precision, match).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/translator/functions/testing/value_compare.h"

namespace tarnwick::translator::functions::testing {
namespace {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Runs each row of the table through compare_values, which returns no value when the two sides
// match and a text describing the difference when they don't. Only the presence of a difference is
// checked here; the wording is pinned in the second test.
TEST(ValueCompare, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto dec = [](const char *t) { return Value(shared::Decimal{t}); };
  auto big = [](const char *t) { return Value(shared::BigInt{t}); };
  // Fields are kept in the order they are written, and the comparison depends on it: the same two
  // fields with the same values in another order are expected not to match, while a change of case
  // in a field name is.
  auto row = [](std::initializer_list<ValueMap::Entry> fields) { return Value(ValueMap(fields)); };
  struct Row {
    const char *what;
    Value actual, expected;
    // Left empty, floats only need to agree to about 12 digits. A given n acts as a tolerance of
    // 10^-n times the larger of 1 and the value's size. With n = 5, 123456.7891 and 123456.789
    // differ by 0.0001, more than 0.00001 but far less than 0.00001 * 123456, so they match. With
    // n = 6, 3.14159 and 3.1416 differ by 0.00001, more than about 0.000003, so they don't.
    std::optional<int64_t> precision;
    bool match;
  };
  const Row rows[] = {
      {"NULL equals NULL", Value(), Value(), {}, true},
      {"NULL is not 0", Value(), Value(0), {}, false},
      {"0 is not NULL", Value(0), Value(), {}, false},
      {"integer and float", Value(3), Value(3.0), {}, true},
      {"integer and decimal", Value(3), dec("3.000"), {}, true},
      {"decimal spellings", dec("-0.50"), dec("-.5"), {}, true},
      {"decimal differs in last digit", dec("1.0000000000000000001"), dec("1"), {}, false},
      {"big integer and decimal", big("170141183460469231731687303715884105727"),
       dec("170141183460469231731687303715884105727.0"), {}, true},
      {"float to 12 digits", Value(3.0000000000000004), Value(3), {}, true},
      {"float off in 11th digit", Value(3.00000000001), Value(3), {}, false},
      {"precision as tolerance", Value(3.14159), Value(3.1416), int64_t{4}, true},
      {"precision too tight", Value(3.14159), Value(3.1416), int64_t{6}, false},
      {"precision scales with size", Value(123456.7891), Value(123456.789), int64_t{5}, true},
      {"precision floor of 1", Value(0.00001), Value(0.0), int64_t{4}, true},
      {"NaN equals NaN", Value(nan), Value(nan), {}, true},
      {"NaN is not 0", Value(nan), Value(0.0), {}, false},
      {"infinities by sign", Value(inf), Value(inf), {}, true},
      {"opposite infinities", Value(-inf), Value(inf), {}, false},
      {"boolean is not 1", Value(true), Value(1), {}, false},
      {"texts", Value("a"), Value("a"), {}, true},
      {"text is not a number", Value("1"), Value(1), {}, false},
      {"date at midnight", Value(shared::Date{1}), Value(shared::Timestamp{86'400'000'000}), {}, true},
      {"date and later timestamp", Value(shared::Date{1}), Value(shared::Timestamp{86'400'000'001}), {}, false},
      {"timestamp and date", Value(shared::Timestamp{0}), Value(shared::Date{0}), {}, true},
      {"nested lists", Value(ValueList{Value(ValueList{Value(1), Value()}), Value(2.5)}),
       Value(ValueList{Value(ValueList{dec("1"), Value()}), Value(2.5)}), {}, true},
      {"list lengths", Value(ValueList{Value(1)}), Value(ValueList{Value(1), Value(2)}), {}, false},
      {"list element", Value(ValueList{Value(1), Value(3)}), Value(ValueList{Value(1), Value(2)}), {}, false},
      {"struct names without case", row({{"A", Value(1)}, {"b", Value(ValueList{Value(1.5)})}}),
       row({{"a", Value(1)}, {"B", Value(ValueList{Value(1.5)})}}), {}, true},
      {"struct field order", row({{"a", Value(1)}, {"b", Value(2)}}), row({{"b", Value(2)}, {"a", Value(1)}}), {}, false},
      {"struct field value", row({{"a", Value(1)}}), row({{"a", Value(2)}}), {}, false},
      {"precision reaches nested floats", Value(ValueList{row({{"x", Value(1.00001)}})}),
       Value(ValueList{row({{"x", Value(1.0)}})}), int64_t{4}, true},
  };
  for (const auto &r : rows) {
    auto d = compare_values(r.actual, r.expected, r.precision);
    // The label comes first in the failure message, because all rows share this one assertion.
    EXPECT_EQ(!d.has_value(), r.match) << r.what << (d ? ": " + *d : "");
  }
}

TEST(ValueCompare, DifferenceNamesThePath) {
  Value a(ValueList{Value(ValueMap{{"a", Value(1)}, {"b", Value(1.5)}})});
  Value b(ValueList{Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}})});
  // The path is built from the list index and the field name: element 0 differs only in b, and the
  // equal field a is not mentioned. If no difference came back, value_or would supply an empty
  // text and the assertion would fail.
  EXPECT_EQ(compare_values(a, b).value_or(""), "[0].b: 1.5 against 2");
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
