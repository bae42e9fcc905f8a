// Literal values: typed conversion, strict booleans, interval texts and the
// entity tags of type literals.
#include <gtest/gtest.h>

#include <functional>

#include "components/translator/antlr/literals.h"
#include "datamodel/types/type_parser.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

using namespace tarnwick::translator::antlr;
using tarnwick::shared::py_repr;
using D = tarnwick::shared::DataTypeEnum;

namespace {

// Checks how literal text and values become typed values, mostly through tables that pair an input
// with the printed result it must give. Failures are compared as text too: raised runs a call and
// returns "code: message" for a coded error, "host: " and the message for another standard
// exception, and an empty string when nothing is thrown. The coded handler comes first, so a coded
// error keeps its code even if it is also a standard exception.
std::string raised(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const tarnwick::shared::CodedException &e) {
    return e.code() + ": " + e.message();
  } catch (const std::exception &e) {
    return std::string("host: ") + e.what();
  }
  return "";
}

// Writes the slots as numbers parted by single spaces, so a whole interval compares as one string.
// A text that does not parse reads "None", which stays distinct from an interval of nine zeros.
std::string interval(std::string_view text) {
  auto slots = parse_interval_string(text);
  if (!slots) return "None";
  std::string out;
  for (int64_t n : *slots) out += (out.empty() ? "" : " ") + std::to_string(n);
  return out;
}

}  // namespace

// The lookup minds case: "IntegerLiteral" has an equivalent, "integerliteral" has none.
TEST(Literals, EquivalentsTable) {
  EXPECT_EQ(literal_equivalent("IntegerLiteral"), D::BIGINT);
  EXPECT_EQ(literal_equivalent("ArrayConstructor"), D::ARRAYBIGINT);
  EXPECT_EQ(literal_equivalent("FIELD"), D::FIELD);
  EXPECT_EQ(literal_equivalent("integerliteral"), std::nullopt);
}

TEST(Literals, StrictBooleans) {
  for (const char *t : {"TRUE", "True", "tRuE"}) EXPECT_TRUE(is_strict_true_false(Value(t))) << t;
  EXPECT_FALSE(is_strict_true_false(Value("False")));
  EXPECT_TRUE(is_strict_true_false(Value(true)));
  // Case is ignored but spaces are not trimmed, so " true" is refused. The message for "YES" below
  // shows the value in lower case.
  EXPECT_EQ(raised([] { is_strict_true_false(Value(" true")); }),
            "INVALID-BOOLEAN-LITERAL: Invalid boolean literal: value=' true'");
  EXPECT_EQ(raised([] { is_strict_true_false(Value("YES")); }),
            "INVALID-BOOLEAN-LITERAL: Invalid boolean literal: value='yes'");
  // The number 1 does not count as true. Only the prefix is compared, which fixes the kind of
  // error but not its wording.
  EXPECT_EQ(raised([] { is_strict_true_false(Value(1)); }).substr(0, 5), "host:");
}

TEST(Literals, IntervalTexts) {
  struct Case {
    const char *text, *slots;
  };
  // A unit's place picks its slot: years 0, months 1, days 2, hours 3, minutes 4, milliseconds 6,
  // nanoseconds 8. Blank text is a zero interval, not a failure. Outer spaces are dropped, yet a
  // double space inside is refused, as is a unit given twice, with DAY and DAYS counting as the
  // same one. The last case has a number too large for 64 bits.
  const Case cases[] = {
      {"1 DAY", "0 0 1 0 0 0 0 0 0"},
      {"2 hours 30 minutes", "0 0 0 2 30 0 0 0 0"},
      {"3 MILLISECONDS", "0 0 0 0 0 0 3 0 0"},
      {"1 year 2 Month 4 nanosecond", "1 2 0 0 0 0 0 0 4"},
      {"", "0 0 0 0 0 0 0 0 0"},
      {"   ", "0 0 0 0 0 0 0 0 0"},
      {"0 SECOND", "0 0 0 0 0 0 0 0 0"},
      {" 5 DAYS ", "0 0 5 0 0 0 0 0 0"},
      {"1 WEEK", "None"},
      {"1DAY", "None"},
      {"1  DAY", "None"},
      {"1 DAY, 2 HOURS", "None"},
      {"-1 DAY", "None"},
      {"1 DAY 1 DAY", "None"},
      {"1 DAY 2 DAYS", "None"},
      {"DAY", "None"},
      {"99999999999999999999 DAY", "None"},
  };
  for (const Case &c : cases) EXPECT_EQ(interval(c.text), c.slots) << "'" << c.text << "'";
  // The parser only answers that there is no interval; the typed conversion turns that into a
  // coded error naming the text.
  EXPECT_EQ(raised([] { get_value_with_the_right_type(Value("1 WEEK"), D::INTERVAL); }),
            "INVALID-INTERVAL-LITERAL: Invalid interval literal: value='1 WEEK'");
  EXPECT_EQ(py_repr(get_value_with_the_right_type(Value("1 DAY"), D::INTERVAL)), "[0, 0, 1, 0, 0, 0, 0, 0, 0]");
}

TEST(Literals, TypedValues) {
  struct Case {
    Value value;
    D type;
    const char *result;
  };
  // Numbers given as text may have outer spaces, and 3.9 is cut to 3, not rounded to 4. DECIMAL
  // stays text, so "1.50" keeps its last zero, and JSON passes the number 7 through as it is.
  const Case cases[] = {
      {Value("42"), D::BIGINT, "42"},
      {Value(" -7 "), D::BIGINT, "-7"},
      {Value(3.9), D::BIGINT, "3"},
      {Value("9223372036854775807"), D::BIGINT, "9223372036854775807"},
      {Value("2.5"), D::DOUBLE, "2.5"},
      {Value("1e3"), D::DOUBLE, "1000.0"},
      {Value(2), D::DOUBLE, "2.0"},
      {Value(12), D::VARCHAR, "'12'"},
      {Value("true"), D::BOOLEAN, "True"},
      {Value("1.50"), D::DECIMAL, "'1.50'"},
      {Value("2024-01-01 10:00:00"), D::TIMESTAMP, "'2024-01-01 10:00:00'"},
      {Value(7), D::JSON, "7"},
  };
  for (const Case &c : cases) EXPECT_EQ(py_repr(get_value_with_the_right_type(c.value, c.type)), c.result);

  // One above the largest 64-bit integer is a coded error, while text that is no number at all
  // raises a host error in Python's wording.
  EXPECT_EQ(raised([] { get_value_with_the_right_type(Value("9223372036854775808"), D::BIGINT); }),
            "INVALID-VALUE-FOR-LITERAL-TYPE: Invalid value '9223372036854775808' for literal type BIGINT.");
  EXPECT_EQ(raised([] { get_value_with_the_right_type(Value("12x"), D::BIGINT); }),
            "host: invalid literal for int() with base 10: '12x'");
  EXPECT_EQ(raised([] { get_value_with_the_right_type(Value("abc"), D::DOUBLE); }),
            "host: could not convert string to float: 'abc'");
  EXPECT_EQ(raised([] { get_value_with_the_right_type(Value(5), D::TYPE); }),
            "INVALID-VALUE-FOR-LITERAL-TYPE: Invalid value '5' for literal type TYPE.");
  Value parsed = get_value_with_the_right_type(Value("ARRAY<BIGINT>"), D::TYPE);
  ASSERT_TRUE(parsed.object_as<tarnwick::datamodel::Type>());
  // A value that already holds a type comes back as the very same object, not as a new parse of
  // it.
  EXPECT_EQ(get_value_with_the_right_type(parsed, D::TYPE).as_object(), parsed.as_object());
}

TEST(Literals, EntityTagsOfTypeLiterals) {
  using tarnwick::datamodel::deserialize_type;
  auto t = deserialize_type("ROW<a ARRAY<BIGINT#users>, b VARCHAR#Other, c BIGINT>");
  // The tags are replaced inside the given type, down to the array within the row. The tag users
  // finds the key USERS, while Other has no entry and keeps its spelling.
  update_type_entities_with_resolved_names(t, tarnwick::shared::ValueMap{{"USERS", "TW.CORE.USERS"}});
  EXPECT_EQ(t->serialize(tarnwick::shared::LanguageEnum::CORVEX),
            "ROW<a ARRAY<BIGINT#TW.CORE.USERS>, b VARCHAR#Other, c BIGINT>");
  // A null type is accepted and nothing happens.
  update_type_entities_with_resolved_names(nullptr, {});
  auto tagged = deserialize_type("BIGINT#users");
  // A resolved name must be a string; the number 3 raises a type error.
  EXPECT_THROW(update_type_entities_with_resolved_names(tagged, tarnwick::shared::ValueMap{{"USERS", 3}}),
               tarnwick::shared::TypeError);
}
