// The comparison rule: harmonised sides, the digits of floating-point
// comparisons, ranges, null tests, display equality and the extremes.
#include "rules_fixture.h"

namespace tw_inference {
namespace {

// Runs the comparison rule on a feature "f" over a fixed list of inputs, one for each type the
// cases use. A case names types only: the helpers turn a type's text into the name of the matching
// input and build the call from it. The tests move from two-sided comparisons and their digits
// parameter to ranges, null tests, display equality and extremes. They differ mainly in how far
// the types may be harmonised before they have to match.
class Comparison : public ScalarRules {};

// The input of a type is named after the type, its punctuation made "_".
std::string nm(std::string type) {
  // DECIMAL(10,2) becomes DECIMAL_10_2_, for instance. The cast to unsigned char is needed because
  // isalnum is undefined for negative values other than EOF.
  for (char &c : type)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return type;
}
// Refers to an input by its type; that type must be in the list of with_inputs for a feature to
// stand behind the name.
dm::ExprPtr in(const std::string &type) { return id(nm(type)); }

std::vector<dm::FeaturePtr> with_inputs(dm::FeaturePtr f) {
  std::vector<dm::FeaturePtr> out{std::move(f)};
  // Two different DECIMALs are listed so that a comparison can have sides of unequal width and
  // scale.
  for (const char *t : {"TINYINT", "SMALLINT", "INT", "BIGINT", "FLOAT", "DOUBLE", "DATE", "TIMESTAMP", "VARCHAR",
                        "DECIMAL(10,2)", "DECIMAL(5,1)", "ARRAY<INT>", "ROW<a INT>"})
    out.push_back(typed(nm(t), t));
  return out;
}

// The digits parameter is passed in each call, as an empty expression unless a case sets it, so
// "not given" here means empty and not absent.
Outcome compare(const std::string &fn, const std::string &left, const std::string &right,
                dm::ExprPtr digits = empty()) {
  return run_rule(&inf::infer_comparison,
                  with_inputs(call(fn, {{"expr1", in(left)}, {"expr2", in(right)}, {"digits", std::move(digits)}})));
}

TEST_F(Comparison, SidesMustMatchAfterHarmonisation) {
  struct Case {
    const char *left;
    const char *right;
    const char *expected;
  };
  // Integers are widened and an integer beside a DECIMAL becomes one, and DECIMALs of different
  // width and scale still match. FLOAT with DOUBLE and DATE with TIMESTAMP are not harmonised,
  // close as they are.
  for (const Case &c : {Case{"INT", "BIGINT", "BOOLEAN"}, Case{"TINYINT", "SMALLINT", "BOOLEAN"},
                        Case{"INT", "DECIMAL(10,2)", "BOOLEAN"}, Case{"DECIMAL(10,2)", "DECIMAL(5,1)", "BOOLEAN"},
                        Case{"ARRAY<INT>", "ARRAY<INT>", "BOOLEAN"}, Case{"ROW<a INT>", "ROW<a INT>", "BOOLEAN"},
                        Case{"FLOAT", "DOUBLE", "COMPARISON-TYPES-NOT-SAME"},
                        Case{"DATE", "TIMESTAMP", "COMPARISON-TYPES-NOT-SAME"},
                        Case{"VARCHAR", "BIGINT", "COMPARISON-TYPES-NOT-SAME"}})
    for (const char *fn : {"EQUALS", "LESS_THAN", "GREATER_THAN_OR_EQUALS"})
      EXPECT_EQ(outcome_text(compare(fn, c.left, c.right)), c.expected) << fn << " " << c.left << " " << c.right;
  EXPECT_EQ(compare("NOT_EQUALS", "VARCHAR", "BIGINT").error.message,
            "Comparison NOT_EQUALS() types must be strictly the same, got left_type=ScalarType('VARCHAR') and "
            "right_type=ScalarType('BIGINT')");
  // The signature ends in the result type BOOLEAN and says nothing of the types compared.
  EXPECT_EQ(compare("EQUALS", "INT", "BIGINT").signature, "EQUALS.custom.BOOLEAN");
  EXPECT_EQ(outcome_text(compare("ADD", "INT", "INT")), "<none>");
}

TEST_F(Comparison, FloatingPointComparisonsStateTheirDigits) {
  struct Case {
    const char *type;
    dm::ExprPtr digits;
    const char *expected;
  };
  // Both ends of the range, 0 and 15, are allowed. The value has to be an integer literal: a
  // BIGINT column is refused because its value is not known when types are inferred, and a text
  // "3" is not converted. For other types, DECIMAL included, any digits given here are an error.
  for (const Case &c : {Case{"DOUBLE", lit(0), "BOOLEAN"}, Case{"DOUBLE", lit(15), "BOOLEAN"},
                        Case{"FLOAT", lit(2), "BOOLEAN"}, Case{"DOUBLE", empty(), "COMPARISON-DIGITS-EMPTY"},
                        Case{"DOUBLE", lit(16), "COMPARISON-DIGITS-OUT-OF-RANGE"},
                        Case{"DOUBLE", lit(-1), "COMPARISON-DIGITS-OUT-OF-RANGE"},
                        Case{"DOUBLE", in("BIGINT"), "COMPARISON-DIGITS-NOT-INTEGER"},
                        Case{"DOUBLE", text("3"), "COMPARISON-DIGITS-NOT-INTEGER"},
                        Case{"BIGINT", lit(2), "COMPARISON-DIGITS-NOT-EMPTY"},
                        Case{"DECIMAL(10,2)", lit(2), "COMPARISON-DIGITS-NOT-EMPTY"}})
    EXPECT_EQ(outcome_text(compare("EQUALS", c.type, c.type, c.digits)), c.expected) << c.type << " " << c.digits->str();

  EXPECT_EQ(compare("EQUALS", "DOUBLE", "DOUBLE").error.message,
            "Digits parameter must be provided for floating point comparisons");
  EXPECT_EQ(compare("EQUALS", "DOUBLE", "DOUBLE", lit(16)).error.message,
            "Digits parameter must be a positive BIGINT between 0 and 15, got 16");
  EXPECT_EQ(compare("EQUALS", "DOUBLE", "DOUBLE", lit(-1)).error.message,
            "Digits parameter must be a positive BIGINT between 0 and 15, got -1");
  // A value out of range is quoted in its message, while an expression that is no integer literal
  // is not.
  EXPECT_EQ(compare("EQUALS", "DOUBLE", "DOUBLE", in("BIGINT")).error.message,
            "Digits parameter must be an integer literal between 0 and 15");
  EXPECT_EQ(compare("EQUALS", "BIGINT", "BIGINT", lit(2)).error.message,
            "Digits parameter must be empty for non-floating point comparisons");
}

// Builds a range test from three type names, with the digits parameter again empty by default.
Outcome between(const std::string &expr, const std::string &lower, const std::string &upper,
                dm::ExprPtr digits = empty()) {
  return run_rule(&inf::infer_comparison, with_inputs(call("BETWEEN", {{"expr", in(expr)},
                                                                       {"lower", in(lower)},
                                                                       {"upper", in(upper)},
                                                                       {"digits", std::move(digits)}})));
}

TEST_F(Comparison, RangesPromoteToDecimalOnlyWhenOneSideIsDecimal) {
  // Three integer types of different widths count as the same.
  EXPECT_EQ(outcome_text(between("INT", "SMALLINT", "BIGINT")), "BOOLEAN");
  EXPECT_EQ(outcome_text(between("INT", "DECIMAL(10,2)", "INT")), "BOOLEAN");
  EXPECT_EQ(outcome_text(between("DOUBLE", "DOUBLE", "DOUBLE", lit(3))), "BOOLEAN");
  // Ranges follow the digits rules of the two-sided comparisons: required for DOUBLE and refused
  // for VARCHAR.
  EXPECT_EQ(outcome_text(between("DOUBLE", "DOUBLE", "DOUBLE")), "COMPARISON-DIGITS-EMPTY");
  EXPECT_EQ(outcome_text(between("VARCHAR", "VARCHAR", "VARCHAR", lit(3))), "COMPARISON-DIGITS-NOT-EMPTY");
  // With no DECIMAL among the three, INT is not promoted and the message still prints it as INT.
  // In the next case the DECIMAL bound has turned it into DECIMAL(10,0) by the time the error is
  // raised.
  Outcome doubles = between("INT", "DOUBLE", "DOUBLE");
  EXPECT_EQ(doubles.error.code, "COMPARISON-TYPES-NOT-SAME");
  EXPECT_EQ(doubles.error.message,
            "Comparison BETWEEN() types must be strictly the same, got expr=INT, lower=DOUBLE, upper=DOUBLE");
  // A DOUBLE among DECIMALs stays DOUBLE.
  EXPECT_EQ(between("INT", "DECIMAL(10,2)", "DOUBLE").error.message,
            "Comparison BETWEEN() types must be strictly the same, got expr=DECIMAL(10,0), lower=DECIMAL(10,2), "
            "upper=DOUBLE");
}

TEST_F(Comparison, NullTestsAndDisplayEqualityDoNotWiden) {
  // The type parameter is an expression of its own, so a case can pass a type literal, a plain
  // value or nothing.
  auto null_test = [](const std::string &expr, dm::ExprPtr type) {
    return run_rule(&inf::infer_comparison, with_inputs(call("IS_NULL", {{"expr", in(expr)}, {"type", std::move(type)}})));
  };
  EXPECT_EQ(outcome_text(null_test("INT", type_lit("INT"))), "BOOLEAN");
  Outcome missing = null_test("INT", empty());
  EXPECT_EQ(missing.error.code, "COMPARISON-TYPE-EMPTY");
  // The message gives the type of the wrong argument, BIGINT for the literal 3, and not its value.
  Outcome not_type = null_test("INT", lit(3));
  EXPECT_EQ(not_type.error.message, "Comparison IS_NULL() type parameter must be a type, got BIGINT");
  // EQUALS accepts INT with BIGINT, but here the stated type must be the expression's own.
  Outcome wider = null_test("INT", type_lit("BIGINT"));
  EXPECT_EQ(wider.error.code, "COMPARISON-TYPE-MISMATCH");
  EXPECT_EQ(wider.error.message,
            "Comparison IS_NULL() type parameter must be the same as the expression type, got INT and BIGINT");

  // No digits parameter is passed, so a call of this function is complete without it.
  auto displays = [](const std::string &a, const std::string &b) {
    return run_rule(&inf::infer_comparison, with_inputs(call("DISPLAYS_AS", {{"expr1", in(a)}, {"expr2", in(b)}})));
  };
  EXPECT_EQ(outcome_text(displays("ROW<a INT>", "ROW<a INT>")), "BOOLEAN");
  // Integer widths are not harmonised for display equality, unlike for EQUALS.
  EXPECT_EQ(displays("INT", "BIGINT").error.message,
            "Comparison DISPLAYS_AS() types must be the same, got INT and BIGINT");
}

TEST_F(Comparison, ExtremesNeedTwoValues) {
  auto greatest = [](std::vector<dm::ExprPtr> values) {
    return run_rule(&inf::infer_comparison, with_inputs(call("GREATEST_FN", {{"exprs", arr(std::move(values))}})));
  };
  EXPECT_EQ(outcome_text(greatest({lit(1), lit(2), lit(3)})), "BIGINT");
  // The list's length is checked, so a single value is refused even though its type is known.
  Outcome one = greatest({lit(1)});
  EXPECT_EQ(one.error.code, "COMPARISON-TOO-FEW-EXPRS");
  EXPECT_EQ(one.error.message, "Comparison GREATEST_FN() requires at least 2 expressions, got 1");
  // An argument that is not an array is treated as too few expressions and gets the same code as a
  // list that is too short.
  EXPECT_EQ(outcome_text(run_rule(&inf::infer_comparison, with_inputs(call("LEAST_FN", {{"exprs", in("INT")}})))),
            "COMPARISON-TOO-FEW-EXPRS");
}

}  // namespace
}  // namespace tw_inference
