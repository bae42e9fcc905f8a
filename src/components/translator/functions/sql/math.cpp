// The math module: arithmetic operators and mathematical functions, in
// the order SHOW lists them. Templates are raw strings with the delimiter
// j, so line breaks and indentation stay exactly as written.
#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/sql/math.h"

#include <string>
#include <vector>

#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "shared/enums.h"
#include "shared/text_helpers.h"

namespace tarnwick::translator::functions::sql {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;
using shared::Value;
using T = shared::DataTypeEnum;
using Cat = shared::FunctionCategoryEnum;

namespace {

// Fills the function catalogue with the arithmetic operators and mathematical functions. A
// registration joins SQL templates per dialect, type signatures, documentation and examples; the
// notes constants and the functions ending in _examples hold the fixed parts, and small helpers
// build the repeated ones. Functions of the same shape go through a shared routine, such as
// register_trig, register_unary or register_constant, while those with dialect differences are
// written out. The names a template asks for with p('...') are the ones listed in positions, and a
// signature row ends with the result type. register_math_functions is the entry point and sets the
// order.
const shared::EvaluationModeEnum FULL = shared::EvaluationModeEnum::DYNAMIC_FULL;
const shared::InferenceModeEnum STATIC = shared::InferenceModeEnum::STATIC;

// For results compared as they stand, such as BIGINT, BOOLEAN and VARCHAR: the precision stays
// unset. cvx is the expected result as an SQL literal and value the same result as plain text, so
// TO_BASE(255, 16) has 'FF' with quotes in one and FF in the other.
dm::ExampleItem ex(const char *call, const char *cvx, const char *value, T type, const char *note) {
  return dm::Example{call, cvx, dm::ExampleOut{value, type, std::nullopt}, note, {}};
}
// The overload for results with a precision, told apart from the one above by its extra argument.
// The DOUBLE samples with a numeric result pass 5, because engines can differ in the last digits
// of a floating-point value.
dm::ExampleItem ex(const char *call, const char *cvx, const char *value, T type, int64_t precision, const char *note) {
  return dm::Example{call, cvx, dm::ExampleOut{value, type, precision}, note, {}};
}

// One signature (N) -> result for every numeric type N, in subset order.
std::vector<dm::Signature> numeric_unary(T result) {
  // The types come from data_type_subset, so a type added to that subset gives a new row to
  // RADIANS, SQRT, the one-argument trigonometric functions and the IS_ tests at once. With result
  // DOUBLE, the row for BIGINT is {BIGINT, DOUBLE}.
  std::vector<dm::Signature> out;
  for (T n : shared::data_type_subset("numeric")) out.push_back({n, result});
  return out;
}

// Covers the usual case of one documented signature without a label. Functions that need several
// signatures, or no display order, call FunctionDoc::create themselves. see_also defaults to an
// empty list, and POW is the caller here that fills it.
dm::FunctionDocPtr doc(const char *description, int64_t display_order, std::vector<dm::DocParam> params,
                       dm::DocReturn ret, const char *notes, std::vector<std::string> see_also = {}) {
  return dm::FunctionDoc::create({.description = description,
                                  .display_order = display_order,
                                  .signatures = {dm::DocSignature{.parameters = std::move(params), .return_type = ret}},
                                  .notes = notes,
                                  .see_also = std::move(see_also)});
}

// Like binary_op, but with the operand names passed along. POW needs this because its positions
// are expr and power and not expr1 and expr2; left and right have to be spelled as in positions.
Value binary_op_named(const char *symbol, const char *left, const char *right, const char *prec) {
  return dm::formatter_ref("binary_op_named",
                           {Value(symbol), Value(left), Value(right), Value(shared::ValueMap{{"prec", Value(prec)}})});
}

// Notes are written as adjacent literals that the compiler joins into one string. Each item
// therefore needs its own \n at the end, or it would run into the next one, and the leading \n
// puts the first item on a new line.
const char *const kPowNotes =
    "\n"
    "- `POW(x, 0) = 1` for any non-zero x\n"
    "- `POW(0, y) = 0` for positive y\n"
    "- `POW(1, y) = 1` for any y\n"
    "- Returns NULL if either input is NULL\n"
    "- Can result in very large or very small numbers\n"
    "- For negative bases with fractional exponents, result may be complex\n"
    "- Operator form: `base ^ exponent`\n"
    "- Alias: POWER(base, exponent)\n"
    ;

// Whole-number arguments give a BIGINT and no precision; arguments written with an exponent are
// doubles and give a DOUBLE. 2.0 to the power -2.0 is 1 / 4 = 0.25, and 4.0 to the power 0.5 is
// 2.0. The last two rows show that both ^ and ** are accepted as the operator, although the
// registration gives the formatter ^ alone.
std::vector<dm::ExampleItem> pow_examples() {
  return {
      ex("POW(2, 3)", "8", "8", T::BIGINT, "2 to the power of 3"),
      ex("POW(5, 2)", "25", "25", T::BIGINT, "5 squared"),
      ex("POW(10, 0)", "1", "1", T::BIGINT, "Any number to power 0 is 1"),
      ex("POW(2.0e0, -2.0e0)", "0.25e0", "0.25", T::DOUBLE, 5, "Negative exponent"),
      ex("POW(4.0e0, 0.5e0)", "2.0e0", "2.0", T::DOUBLE, 5, "Square root via power"),
      ex("2 ^ 3", "8", "8", T::BIGINT, "Operator form: 2 to the power of 3"),
      ex("2 ** 3", "8", "8", T::BIGINT, "Operator form: 2 to the power of 3"),
  };
}

// The formula means that a full turn of 360 becomes 2π, about 6.2832. DEGREES states the reverse
// formula in its own notes, so a change of wording belongs in both.
const char *const kRadiansNotes =
    "\n"
    "- Conversion formula: `radians = degrees * (π / 180)`\n"
    "- 180 degrees = π radians\n"
    "- 360 degrees = 2π radians\n"
    "- Returns NULL if the input is NULL\n"
    "- Opposite of DEGREES function\n"
    "- Used for trigonometric functions that expect radians\n"
    ;

// The arguments are whole numbers while the results are doubles, since RADIANS gives DOUBLE for
// each numeric type. For 30 the result is 30 * π / 180 = π / 6, or 0.5235987755982988.
std::vector<dm::ExampleItem> radians_examples() {
  return {
      ex("RADIANS(0)", "0.0e0", "0.0", T::DOUBLE, 5, "Zero degrees"),
      ex("RADIANS(30)", "0.5235987755982988e0", "0.5235987755982988", T::DOUBLE, 5, "30 degrees in radians"),
      ex("RADIANS(45)", "0.7853981633974483e0", "0.7853981633974483", T::DOUBLE, 5, "45 degrees in radians"),
      ex("RADIANS(90)", "1.5707963267948966e0", "1.5707963267948966", T::DOUBLE, 5, "90 degrees = π/2"),
      ex("RADIANS(180)", "3.141592653589793e0", "3.141592653589793", T::DOUBLE, 5, "180 degrees = π"),
      ex("RADIANS(360)", "6.283185307179586e0", "6.283185307179586", T::DOUBLE, 5, "360 degrees = 2π"),
  };
}

// The outcome for a negative number depends on the engine because the template is a bare SQRT call
// with no test of its argument. A guard added to the template would make these notes wrong.
const char *const kSqrtNotes =
    "\n"
    "- Only defined for non-negative numbers (number >= 0)\n"
    "- `SQRT(0) = 0`\n"
    "- `SQRT(1) = 1`\n"
    "- `SQRT(x²) = x` for non-negative x\n"
    "- Returns NULL if input is NULL\n"
    "- A negative number raises an error on DuckDB and BigQuery; Trino gives NaN, DataFusion NaN or an error as its version does\n"
    "- Equivalent to `POW(number, 0.5)` for non-negative numbers\n"
    ;

// The squares have exact roots, so their literals are short. The last row has no exact double:
// 1.4142135623730951 is the nearest value to the root of 2.
std::vector<dm::ExampleItem> sqrt_examples() {
  return {
      ex("SQRT(0.0e0)", "0.0e0", "0.0", T::DOUBLE, 5, "Square root of 0"),
      ex("SQRT(1.0e0)", "1.0e0", "1.0", T::DOUBLE, 5, "Square root of 1"),
      ex("SQRT(4.0e0)", "2.0e0", "2.0", T::DOUBLE, 5, "Square root of 4"),
      ex("SQRT(9.0e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Square root of 9"),
      ex("SQRT(16.0e0)", "4.0e0", "4.0", T::DOUBLE, 5, "Square root of 16"),
      ex("SQRT(25.0e0)", "5.0e0", "5.0", T::DOUBLE, 5, "Square root of 25"),
      ex("SQRT(2.0e0)", "1.4142135623730951e0", "1.4142135623730951", T::DOUBLE, 5, "Square root of 2"),
  };
}

// With -1 places the number is rounded to tens: 123.456 is 12.3456 tens, which becomes 12 tens, or
// 120.0. The result is still a DOUBLE, whatever the number of places.
const char *const kRoundNotes =
    "\n"
    "- Uses \"round half up\" strategy (0.5 rounds up to 1)\n"
    "- Negative decimal_places rounds to tens, hundreds, etc.\n"
    "- `ROUND(123.456, 2) = 123.46`\n"
    "- `ROUND(123.456, -1) = 120.0`\n"
    "- Returns NULL if the input is NULL\n"
    ;

std::vector<dm::ExampleItem> round_examples() {
  return {
      ex("ROUND(2.4e0)", "2.0e0", "2.0", T::DOUBLE, 5, "Round down below 0.5"),
      ex("ROUND(2.5e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Round half up"),
      ex("ROUND(2.6e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Round up above 0.5"),
      ex("ROUND(-2.4e0)", "-2.0e0", "-2.0", T::DOUBLE, 5, "Negative number rounds down"),
      ex("ROUND(-2.6e0)", "-3.0e0", "-3.0", T::DOUBLE, 5, "Negative number rounds up"),
      ex("ROUND(123.456e0, 2)", "123.46e0", "123.46", T::DOUBLE, 5, "Round to 2 decimal places"),
  };
}

// The result is an indicator and not a scaled value, so -10.5 and -1.0 both give -1.
const char *const kSignNotes =
    "\n"
    "- Returns -1 for any negative number\n"
    "- Returns 0 for zero (positive or negative zero)\n"
    "- Returns 1 for any positive number\n"
    "- Returns NULL if the input is NULL\n"
    "- Useful for conditional logic based on number sign\n"
    ;

// The arguments are doubles but the expected values are whole numbers of type BIGINT, because the
// templates cast the engine's answer. Without the cast, an engine that returns a double would give
// -1.0 here.
std::vector<dm::ExampleItem> sign_examples() {
  return {
      ex("SIGN(-10.5e0)", "-1", "-1", T::BIGINT, "Negative number returns -1"),
      ex("SIGN(-1.0e0)", "-1", "-1", T::BIGINT, "Another negative"),
      ex("SIGN(0.0e0)", "0", "0", T::BIGINT, "Zero returns 0"),
      ex("SIGN(1.0e0)", "1", "1", T::BIGINT, "Positive returns 1"),
      ex("SIGN(42.7e0)", "1", "1", T::BIGINT, "Another positive"),
  };
}

// Rounding towards zero agrees with FLOOR for positive numbers and with CEIL for negative ones:
// 2.9 becomes 2 and -2.9 becomes -2.
const char *const kTruncateNotes =
    "\n"
    "- Removes the fractional part, rounding towards zero\n"
    "- `TRUNCATE(2.9) = 2`, `TRUNCATE(-2.9) = -2`\n"
    "- Different from FLOOR for negative numbers\n"
    "- `TRUNCATE(-2.9) = -2` vs `FLOOR(-2.9) = -3`\n"
    "- Returns NULL if the input is NULL\n"
    "- Also known as \"truncation\" or \"chopping\"\n"
    ;

// The rows come in pairs of opposite sign to show the symmetry: 2.9 and -2.9 give 2 and -2. A
// plain cast that rounds to the nearest whole number would give 3 and -3 instead.
std::vector<dm::ExampleItem> truncate_examples() {
  return {
      ex("TRUNCATE(2.1e0)", "2", "2", T::BIGINT, "Positive truncates towards zero"),
      ex("TRUNCATE(2.9e0)", "2", "2", T::BIGINT, "Removes decimal part"),
      ex("TRUNCATE(-2.1e0)", "-2", "-2", T::BIGINT, "Negative truncates towards zero"),
      ex("TRUNCATE(-2.9e0)", "-2", "-2", T::BIGINT, "Different from FLOOR"),
      ex("TRUNCATE(3.14159e0)", "3", "3", T::BIGINT, "Pi truncated"),
      ex("TRUNCATE(-3.14159e0)", "-3", "-3", T::BIGINT, "Negative pi truncated"),
  };
}

// The range is a property of cosine, whose values lie between -1 and 1. The template passes the
// argument on unchecked, so what happens outside the range is decided by the engine.
const char *const kAcosNotes =
    "\n"
    "- Input must be in the range [-1, 1]\n"
    "- Returns values in the range [0, π] radians\n"
    "- `ACOS(1) = 0`, `ACOS(-1) = π`, `ACOS(0) = π/2`\n"
    "- Returns NULL if input is NULL\n"
    "- An input outside [-1, 1] raises an error on DuckDB and BigQuery; Trino and DataFusion give NaN\n"
    "- Inverse of COS function: `ACOS(COS(x)) = x` for x in [0, π]\n"
    ;

// The results run backwards as the argument falls, from 0 for 1 up to π for -1. For 0.5 the result
// is π / 3 = 1.0471975511965976, which is 60 degrees.
std::vector<dm::ExampleItem> acos_examples() {
  return {
      ex("ACOS(1.0e0)", "0.0e0", "0.0", T::DOUBLE, 5, "Arccosine of 1"),
      ex("ACOS(0.5e0)", "1.0471975511965976e0", "1.0471975511965976", T::DOUBLE, 5, "Arccosine of 0.5 (60 degrees)"),
      ex("ACOS(0.0e0)", "1.5707963267948966e0", "1.5707963267948966", T::DOUBLE, 5, "Arccosine of 0 (90 degrees)"),
      ex("ACOS(-1.0e0)", "3.141592653589793e0", "3.141592653589793", T::DOUBLE, 5, "Arccosine of -1 (180 degrees)"),
  };
}

// For the same argument, ASIN and ACOS add up to π/2, which explains the different result ranges
// of the two functions.
const char *const kAsinNotes =
    "\n"
    "- Input must be in the range [-1, 1]\n"
    "- Returns values in the range [-π/2, π/2] radians\n"
    "- `ASIN(0) = 0`, `ASIN(1) = π/2`, `ASIN(-1) = -π/2`\n"
    "- Returns NULL if input is NULL\n"
    "- An input outside [-1, 1] raises an error on DuckDB and BigQuery; Trino and DataFusion give NaN\n"
    "- Inverse of SIN function: `ASIN(SIN(x)) = x` for x in [-π/2, π/2]\n"
    ;

std::vector<dm::ExampleItem> asin_examples() {
  return {
      ex("ASIN(1.0e0)", "1.5707963267948966e0", "1.5707963267948966", T::DOUBLE, 5, "Arcsine of 1 (90 degrees)"),
      ex("ASIN(0.5e0)", "0.5235987755982988e0", "0.5235987755982988", T::DOUBLE, 5, "Arcsine of 0.5 (30 degrees)"),
      ex("ASIN(0.0e0)", "0.0e0", "0.0", T::DOUBLE, 5, "Arcsine of 0"),
      ex("ASIN(-0.5e0)", "-0.5235987755982988e0", "-0.5235987755982988", T::DOUBLE, 5, "Arcsine of -0.5 (-30 degrees)"),
  };
}

// π/2 and -π/2 are limits for finite input, hence the round brackets in the range, where ASIN has
// square ones.
const char *const kAtanNotes =
    "\n"
    "- Accepts any real number as input\n"
    "- Returns values in the range (-π/2, π/2) radians\n"
    "- `ATAN(0) = 0`, `ATAN(1) = π/4`, `ATAN(-1) = -π/4`\n"
    "- As input approaches infinity, result approaches π/2\n"
    "- Returns NULL if input is NULL\n"
    "- Inverse of TAN function: `ATAN(TAN(x)) = x` for x in (-π/2, π/2)\n"
    ;

// 1.732050808 is the root of 3 rounded to nine decimals, so its arctangent is not quite π / 3. The
// literal is π / 3 = 1.0471975511965976 and the value is 1.0471975513043785; they agree to nine
// decimals, and the row has a precision of 5.
std::vector<dm::ExampleItem> atan_examples() {
  return {
      ex("ATAN(0.0e0)", "0.0e0", "0.0", T::DOUBLE, 5, "Arctangent of 0"),
      ex("ATAN(1.0e0)", "0.7853981633974483e0", "0.7853981633974483", T::DOUBLE, 5, "Arctangent of 1 (45 degrees)"),
      ex("ATAN(-1.0e0)", "-0.7853981633974483e0", "-0.7853981633974483", T::DOUBLE, 5, "Arctangent of -1"),
      ex("ATAN(1.732050808e0)", "1.0471975511965976e0", "1.0471975513043785", T::DOUBLE, 5, "Arctangent of sqrt(3)"),
  };
}

// The arguments come in the order y, x, so ATAN2(1, 0) is the point straight up on the y-axis and
// gives π/2. Here y/x would be a division by zero, which the two-argument form avoids.
const char *const kAtan2Notes =
    "\n"
    "- Returns the angle from the positive x-axis to point (x, y)\n"
    "- Uses signs of both arguments to determine the correct quadrant\n"
    "- Returns values in the range (-π, π] radians\n"
    "- `ATAN2(0, 1) = 0`, `ATAN2(1, 0) = π/2`, `ATAN2(0, -1) = π`\n"
    "- More accurate than `ATAN(y/x)` for points near axes\n"
    "- Returns NULL if either input is NULL\n"
    ;

// One row for each quadrant. For y = 1 and x = -1 the result is 3π / 4 = 2.356194490192345;
// ATAN(y/x) would see -1 and give -π / 4, the same as for the point in the opposite quadrant.
std::vector<dm::ExampleItem> atan2_examples() {
  return {
      ex("ATAN2(1.0e0, 1.0e0)", "0.7853981633974483e0", "0.7853981633974483", T::DOUBLE, 5, "45 degrees (first quadrant)"),
      ex("ATAN2(1.0e0, -1.0e0)", "2.356194490192345e0", "2.356194490192345", T::DOUBLE, 5, "135 degrees (second quadrant)"),
      ex("ATAN2(-1.0e0, -1.0e0)", "-2.356194490192345e0", "-2.356194490192345", T::DOUBLE, 5, "-135 degrees (third quadrant)"),
      ex("ATAN2(-1.0e0, 1.0e0)", "-0.7853981633974483e0", "-0.7853981633974483", T::DOUBLE, 5, "-45 degrees (fourth quadrant)"),
  };
}

// An angle of 180 taken as degrees has to be converted first, as in COS(RADIANS(180)), which gives
// -1.
const char *const kCosNotes =
    "\n"
    "- Input angle must be in radians (use RADIANS() to convert from degrees)\n"
    "- Returns values in the range [-1, 1]\n"
    "- `COS(0) = 1`, `COS(π/2) = 0`, `COS(π) = -1`\n"
    "- Period of 2π: `COS(x) = COS(x + 2π)`\n"
    "- Even function: `COS(-x) = COS(x)`\n"
    "- Returns NULL if input is NULL\n"
    ;

// π/2 has no exact double, so its cosine comes out as 6.123233995736766e-17 and not 0. The literal
// column uses the exponent form and the value column the same number in plain decimals. The
// negative argument gives the identical result, as cosine is even.
std::vector<dm::ExampleItem> cos_examples() {
  return {
      ex("COS(0e0)", "1e0", "1.0", T::DOUBLE, 5, "Cosine of 0 radians is 1"),
      ex("COS(3.141592653589793e0)", "-1e0", "-1.0", T::DOUBLE, 5, "Cosine of π radians is -1"),
      ex("COS(1.5707963267948966e0)", "6.123233995736766e-17", "0.00000000000000006123233995736766", T::DOUBLE, 5, "Cosine of π/2 radians is ~0"),
      ex("COS(6.283185307179586e0)", "1e0", "1.0", T::DOUBLE, 5, "Cosine of 2π radians is 1"),
      ex("COS(-1.5707963267948966e0)", "6.123233995736766e-17", "0.00000000000000006123233995736766", T::DOUBLE, 5, "Even function: COS(-π/2) = COS(π/2)"),
  };
}

// The minimum is at 0, where both terms are 1 and their half sum is 1.
const char *const kCoshNotes =
    "\n"
    "- Definition: `COSH(x) = (e^x + e^(-x)) / 2`\n"
    "- Always returns values >= 1\n"
    "- `COSH(0) = 1`\n"
    "- Even function: `COSH(-x) = COSH(x)`\n"
    "- Grows exponentially for large |x|\n"
    "- Related to regular cosine but for hyperbolic geometry\n"
    "- Returns NULL if input is NULL\n"
    ;

// For 1 the formula gives (2.71828 + 0.36788) / 2 = 1.54308. The sum does not change when the sign
// of x does, so the row for -1 expects the same value.
std::vector<dm::ExampleItem> cosh_examples() {
  return {
      ex("COSH(0e0)", "1e0", "1.0", T::DOUBLE, 5, "Hyperbolic cosine of 0 is 1"),
      ex("COSH(1e0)", "1.5430806348152437e0", "1.5430806348152437", T::DOUBLE, 5, "Hyperbolic cosine of 1"),
      ex("COSH(-1e0)", "1.5430806348152437e0", "1.5430806348152437", T::DOUBLE, 5, "Even function: COSH(-1) = COSH(1)"),
      ex("COSH(2e0)", "3.7621956910836314e0", "3.7621956910836314", T::DOUBLE, 5, "Hyperbolic cosine of 2"),
  };
}

// The zeros and ones listed are the exact mathematical values; computed from a rounded π, a result
// can differ in the last digits, as the sample for π/6 shows.
const char *const kSinNotes =
    "\n"
    "- Input angle must be in radians (use RADIANS() to convert from degrees)\n"
    "- Returns values in the range [-1, 1]\n"
    "- `SIN(0) = 0`, `SIN(π/2) = 1`, `SIN(π) = 0`, `SIN(3π/2) = -1`\n"
    "- Period of 2π: `SIN(x) = SIN(x + 2π)`\n"
    "- Odd function: `SIN(-x) = -SIN(x)`\n"
    "- Returns NULL if input is NULL\n"
    ;

// π/6 is rounded when stored, so its sine is 0.49999999999999994 and not 0.5. In the row for π/4
// the literal ends in 6 and the value in 5, a difference in the sixteenth decimal and far below
// the precision of 5.
std::vector<dm::ExampleItem> sin_examples() {
  return {
      ex("SIN(0e0)", "0e0", "0.0", T::DOUBLE, 5, "Sine of 0 radians is 0"),
      ex("SIN(1.5707963267948966e0)", "1e0", "1.0", T::DOUBLE, 5, "Sine of π/2 radians is 1"),
      ex("SIN(0.7853981633974483e0)", "0.7071067811865476e0", "0.7071067811865475", T::DOUBLE, 5, "Sine of π/4 radians"),
      ex("SIN(0.5235987755982988e0)", "0.49999999999999994e0", "0.49999999999999994", T::DOUBLE, 5, "Sine of π/6 radians is ~0.5"),
  };
}

// The minus sign between the two terms is what separates this from COSH: at 0 the terms cancel to
// 0, where COSH gives 1.
const char *const kSinhNotes =
    "\n"
    "- Definition: `SINH(x) = (e^x - e^(-x)) / 2`\n"
    "- `SINH(0) = 0`\n"
    "- Odd function: `SINH(-x) = -SINH(x)`\n"
    "- Grows exponentially for large |x|\n"
    "- Related to regular sine but for hyperbolic geometry\n"
    "- Can be positive or negative depending on input sign\n"
    "- Returns NULL if input is NULL\n"
    ;

// For 1 the formula gives (2.71828 - 0.36788) / 2 = 1.17520, and for -1 the two terms swap places,
// which turns the sign. The literal and the value for 2 differ after the fourteenth decimal, which
// the precision of 5 leaves room for.
std::vector<dm::ExampleItem> sinh_examples() {
  return {
      ex("SINH(0e0)", "0e0", "0.0", T::DOUBLE, 5, "Hyperbolic sine of 0 is 0"),
      ex("SINH(1e0)", "1.1752011936438014e0", "1.1752011936438014", T::DOUBLE, 5, "Hyperbolic sine of 1"),
      ex("SINH(-1e0)", "-1.1752011936438014e0", "-1.1752011936438014", T::DOUBLE, 5, "Odd function: SINH(-1) = -SINH(1)"),
      ex("SINH(2e0)", "3.626860407847019e0", "3.6268604078470186", T::DOUBLE, 5, "Hyperbolic sine of 2"),
  };
}

// The period is π and not 2π because sine and cosine both change sign after half a turn, which
// leaves their quotient the same.
const char *const kTanNotes =
    "\n"
    "- Input angle must be in radians (use RADIANS() to convert from degrees)\n"
    "- Definition: `TAN(x) = SIN(x) / COS(x)`\n"
    "- `TAN(0) = 0`, `TAN(π/4) = 1`, `TAN(π) = 0`\n"
    "- Undefined (infinite) at odd multiples of π/2\n"
    "- Period of π: `TAN(x) = TAN(x + π)`\n"
    "- Odd function: `TAN(-x) = -TAN(x)`\n"
    "- Returns NULL if input is NULL\n"
    ;

// The stored π/4 is slightly rounded, so the expected tangent is 0.9999999999999999 and not 1. For
// π/6 the result is 1 divided by the root of 3, or about 0.57735.
std::vector<dm::ExampleItem> tan_examples() {
  return {
      ex("TAN(0e0)", "0e0", "0.0", T::DOUBLE, 5, "Tangent of 0 radians is 0"),
      ex("TAN(0.7853981633974483e0)", "0.9999999999999999e0", "0.9999999999999999", T::DOUBLE, 5, "Tangent of π/4 radians is ~1"),
      ex("TAN(0.5235987755982988e0)", "0.5773502691896256e0", "0.5773502691896256", T::DOUBLE, 5, "Tangent of π/6 radians"),
      ex("TAN(-0.7853981633974483e0)", "-0.9999999999999999e0", "-0.9999999999999999", T::DOUBLE, 5, "Odd function: TAN(-π/4) = -TAN(π/4)"),
  };
}

// The quotient form shows the link to the other two: for 1 it is 1.17520 / 1.54308, or 0.76159,
// the value expected in the samples.
const char *const kTanhNotes =
    "\n"
    "- Definition: `TANH(x) = SINH(x) / COSH(x) = (e^x - e^(-x)) / (e^x + e^(-x))`\n"
    "- Returns values in the range (-1, 1)\n"
    "- `TANH(0) = 0`\n"
    "- Odd function: `TANH(-x) = -TANH(x)`\n"
    "- Approaches 1 as x approaches infinity\n"
    "- Approaches -1 as x approaches negative infinity\n"
    "- S-shaped (sigmoid) function\n"
    "- Returns NULL if input is NULL\n"
    ;

// The row for 5 shows how fast the limit is approached: 0.99990920 is less than one ten-thousandth
// below 1.
std::vector<dm::ExampleItem> tanh_examples() {
  return {
      ex("TANH(0e0)", "0e0", "0.0", T::DOUBLE, 5, "Hyperbolic tangent of 0 is 0"),
      ex("TANH(1e0)", "0.7615941559557649e0", "0.7615941559557649", T::DOUBLE, 5, "Hyperbolic tangent of 1"),
      ex("TANH(-1e0)", "-0.7615941559557649e0", "-0.7615941559557649", T::DOUBLE, 5, "Odd function: TANH(-1) = -TANH(1)"),
      ex("TANH(2e0)", "0.9640275800758169e0", "0.9640275800758169", T::DOUBLE, 5, "Hyperbolic tangent of 2"),
      ex("TANH(5e0)", "0.9999092042625951e0", "0.9999092042625951", T::DOUBLE, 5, "Approaches 1 for large positive values"),
  };
}

// PI takes no argument, so the notes have no NULL rule, unlike those of the functions that take a
// number.
const char *const kPiNotes =
    "\n"
    "- π is the ratio of a circle's circumference to its diameter\n"
    "- π ≈ 3.141592653589793\n"
    "- Used in trigonometric and geometric calculations\n"
    "- `COS(PI()) = -1` and `SIN(PI()) = 0`\n"
    "- Mathematical constant, same value every time\n"
    ;

// One row is enough for a constant. The BigQuery text reaches the value through ACOS, so the
// precision of 5 applies there too.
std::vector<dm::ExampleItem> pi_examples() {
  return {
      ex("PI()", "3.141592653589793e0", "3.141592653589793", T::DOUBLE, 5, "Pi constant"),
  };
}

// The last two rules are those of floating-point arithmetic; the quotient rule presumes a positive
// divisor, as a negative one turns the sign.
const char *const kInfinityNotes =
    "\n"
    "- Represents positive infinity in floating-point arithmetic\n"
    "- Used in mathematical calculations involving limits\n"
    "- Greater than any finite number\n"
    "- Infinity + any finite number = Infinity\n"
    "- Infinity / finite number = Infinity\n"
    ;

// The constant is checked through IS_INFINITE, so the expected result is a plain BOOLEAN and no
// literal for infinity is needed.
std::vector<dm::ExampleItem> infinity_examples() {
  return {
      ex("IS_INFINITE(INFINITY())", "TRUE", "True", T::BOOLEAN, "Positive infinity is infinite"),
  };
}

// Equality is the rule that differs between engines, so portable SQL has to test with IS_NAN and
// not with = or <>.
const char *const kNanNotes =
    "\n"
    "- Represents an undefined or unrepresentable value\n"
    "- Results from invalid operations like SQRT(-1) or 0.0/0.0\n"
    "- On Trino and BigQuery NaN is not equal to any value, including itself; DuckDB and DataFusion find NaN equal "
    "to NaN and greater than any other number\n"
    "- Any arithmetic operation with NaN results in NaN\n"
    "- Used to represent missing or invalid numeric data\n"
    ;

// Checked through IS_NAN because a comparison of NaN with NaN is false on Trino and BigQuery, so
// an expected literal of NaN could not confirm the result there.
std::vector<dm::ExampleItem> nan_examples() {
  return {
      ex("IS_NAN(NAN())", "TRUE", "True", T::BOOLEAN, "NaN value"),
  };
}

// NaN is neither finite nor infinite, so this test is not simply the negation of IS_INFINITE: for
// NaN both are FALSE.
const char *const kIsFiniteNotes =
    "\n"
    "- Returns TRUE for all regular numbers (positive, negative, zero)\n"
    "- Returns FALSE for positive infinity, negative infinity, and NaN\n"
    "- Returns NULL if input is NULL\n"
    "- Useful for filtering out problematic floating-point values\n"
    "- Opposite of IS_INFINITE for infinity cases\n"
    ;

// Infinity and NaN are produced by INFINITY() and NAN(), so these samples also depend on the
// templates of those two constants. 42.5 and 0.0 have no exponent and are therefore decimals and
// not doubles.
std::vector<dm::ExampleItem> is_finite_examples() {
  return {
      ex("IS_FINITE(42.5)", "TRUE", "True", T::BOOLEAN, "Regular number is finite"),
      ex("IS_FINITE(0.0)", "TRUE", "True", T::BOOLEAN, "Zero is finite"),
      ex("IS_FINITE(INFINITY())", "FALSE", "False", T::BOOLEAN, "Infinity is not finite"),
      ex("IS_FINITE(NAN())", "FALSE", "False", T::BOOLEAN, "NaN is not finite"),
  };
}

// The sign of the infinity is not reported; a query that needs it has to compare the number with 0
// as well.
const char *const kIsInfiniteNotes =
    "\n"
    "- Returns TRUE for both positive and negative infinity\n"
    "- Returns FALSE for finite numbers, zero, and NaN\n"
    "- Returns NULL if input is NULL\n"
    "- Useful for detecting overflow conditions\n"
    "- Complement to IS_FINITE for infinity cases\n"
    ;

// The three sample values of this list also occur with the other two tests. 42.5 is TRUE for
// IS_FINITE alone, INFINITY() for IS_INFINITE alone and NAN() for IS_NAN alone.
std::vector<dm::ExampleItem> is_infinite_examples() {
  return {
      ex("IS_INFINITE(42.5)", "FALSE", "False", T::BOOLEAN, "Regular number is not infinite"),
      ex("IS_INFINITE(INFINITY())", "TRUE", "True", T::BOOLEAN, "Positive infinity"),
      ex("IS_INFINITE(NAN())", "FALSE", "False", T::BOOLEAN, "NaN is not infinite"),
  };
}

// A NULL is not a NaN: for NULL the test gives NULL and not FALSE, so a WHERE clause drops such
// rows both with the test and with its negation.
const char *const kIsNanNotes =
    "\n"
    "- Returns TRUE only for NaN values\n"
    "- Returns FALSE for finite numbers, zero, and infinities\n"
    "- Returns NULL if input is NULL\n"
    "- NaN results from invalid operations like SQRT(-1) or 0.0/0.0\n"
    "- On Trino and BigQuery NaN is not equal to anything, including itself; DuckDB and DataFusion find NaN equal "
    "to NaN, so IS_NAN is the one test for it everywhere\n"
    "- Useful for detecting invalid calculation results\n"
    ;

// Infinity is included because it is the other special value, and the test must not report it.
// NAN() is the one row that expects TRUE.
std::vector<dm::ExampleItem> is_nan_examples() {
  return {
      ex("IS_NAN(42.5)", "FALSE", "False", T::BOOLEAN, "Regular number is not NaN"),
      ex("IS_NAN(INFINITY())", "FALSE", "False", T::BOOLEAN, "Infinity is not NaN"),
      ex("IS_NAN(NAN())", "TRUE", "True", T::BOOLEAN, "NaN value"),
      ex("IS_NAN(0.0)", "FALSE", "False", T::BOOLEAN, "Zero is not NaN"),
  };
}

// The result is the number of boundaries at or below the value. A value equal to a boundary
// therefore belongs to the bucket above it: with boundaries 10, 20, 30 and 40, the value 20 gives
// 2.
const char *const kWidthBucketNotes =
    "\n"
    "- Returns bucket number based on where value falls in the bins\n"
    "- Bins are defined by boundary values in ascending order\n"
    "- Returns 0 if value is less than first boundary\n"
    "- Returns array_length (the number of boundaries) if value is at or above the last boundary\n"
    "- Useful for creating histograms and data categorization\n"
    "- Returns NULL if value is NULL\n"
    ;

// For 25 the boundaries 10 and 20 are at or below the value, so the result is 2. For 45 it is all
// four, so the result is 4, and for 5 it is none, so 0.
std::vector<dm::ExampleItem> width_bucket_examples() {
  return {
      ex("WIDTH_BUCKET(5e0, ARRAY[10e0, 20e0, 30e0, 40e0])", "0", "0", T::BIGINT, "Value below first bin"),
      ex("WIDTH_BUCKET(15e0, ARRAY[10e0, 20e0, 30e0, 40e0])", "1", "1", T::BIGINT, "Value in first bucket"),
      ex("WIDTH_BUCKET(25e0, ARRAY[10e0, 20e0, 30e0, 40e0])", "2", "2", T::BIGINT, "Value in second bucket"),
      ex("WIDTH_BUCKET(45e0, ARRAY[10e0, 20e0, 30e0, 40e0])", "4", "4", T::BIGINT, "Value above last bin"),
  };
}

// The range is closed below and open above: min_value is in bucket 1, and max_value is already in
// the overflow bucket. Ten buckets thus have twelve possible results, 0 to 11.
const char *const kWidthBucketRegularNotes =
    "\n"
    "- Creates num_buckets equal-width intervals between min_value and max_value\n"
    "- Returns 0 if value < min_value\n"
    "- Returns (num_buckets + 1) if value >= max_value\n"
    "- Bucket width = (max_value - min_value) / num_buckets\n"
    "- Useful for creating regular histograms\n"
    "- Returns NULL if value is NULL\n"
    ;

// From 0 to 100 with 10 buckets the width is 10. For 15 the quotient is 1.5, rounded down to 1,
// plus 1 makes bucket 2; for 55 it is 5.5, so bucket 6. 105 lies above the range and gives 10 + 1
// = 11.
std::vector<dm::ExampleItem> width_bucket_regular_examples() {
  return {
      ex("WIDTH_BUCKET_REGULAR(-5e0, 0e0, 100e0, 10)", "0", "0", T::BIGINT, "Below range"),
      ex("WIDTH_BUCKET_REGULAR(15e0, 0e0, 100e0, 10)", "2", "2", T::BIGINT, "In bucket 2"),
      ex("WIDTH_BUCKET_REGULAR(55e0, 0e0, 100e0, 10)", "6", "6", T::BIGINT, "In bucket 6"),
      ex("WIDTH_BUCKET_REGULAR(105e0, 0e0, 100e0, 10)", "11", "11", T::BIGINT, "Above range"),
  };
}

// The largest base is 36 because the ten digits and 26 letters give 36 symbols.
const char *const kFromBaseNotes =
    "\n"
    "- Supports bases from 2 (binary) to 36\n"
    "- For bases > 10, uses letters A-Z for digits 10-35\n"
    "- Case-insensitive for letter digits\n"
    "- Returns NULL if number_string is NULL or invalid\n"
    "- Useful for converting binary, octal, hexadecimal numbers\n"
    ;

// FF is 15 * 16 + 15 = 255, and 777 in base 8 is 7 * 64 + 7 * 8 + 7 = 511. CAFE is 12 * 4096 + 10
// * 256 + 15 * 16 + 14 = 51966.
std::vector<dm::ExampleItem> from_base_examples() {
  return {
      ex("FROM_BASE('1010', 2)", "10", "10", T::BIGINT, "Binary to decimal"),
      ex("FROM_BASE('777', 8)", "511", "511", T::BIGINT, "Octal to decimal"),
      ex("FROM_BASE('FF', 16)", "255", "255", T::BIGINT, "Hexadecimal to decimal"),
      ex("FROM_BASE('CAFE', 16)", "51966", "51966", T::BIGINT, "Hex word to decimal"),
  };
}

// Capitals are part of the contract, so a dialect whose own function writes small letters needs a
// conversion in its template, as Trino does.
const char *const kToBaseNotes =
    "\n"
    "- Supports bases from 2 (binary) to 36\n"
    "- For bases > 10, uses letters A-Z for digits 10-35\n"
    "- Returns uppercase letters for bases > 10\n"
    "- Returns NULL if decimal_number is NULL\n"
    "- Useful for converting to binary, octal, hexadecimal\n"
    ;

// The results are strings, so the literals are quoted. 42 is 32 + 8 + 2, which sets the bits
// 101010, and 511 in base 8 is the reverse of the FROM_BASE sample.
std::vector<dm::ExampleItem> to_base_examples() {
  return {
      ex("TO_BASE(10, 2)", "'1010'", "1010", T::VARCHAR, "Decimal to binary"),
      ex("TO_BASE(255, 16)", "'FF'", "FF", T::VARCHAR, "Decimal to hexadecimal"),
      ex("TO_BASE(511, 8)", "'777'", "777", T::VARCHAR, "Decimal to octal"),
      ex("TO_BASE(42, 2)", "'101010'", "101010", T::VARCHAR, "42 in binary"),
  };
}

// ---------------------------------------------------------------------------
// Powers, roots and angle conversion

void register_pow() {
  // The outer CAST to gt(identifier) gives the result the type of the matched signature. Engines
  // commonly compute a power as a double, so without the cast POW(2, 3) could come out as 8.0
  // where the BIGINT row promises 8. The documentation calls the arguments base and exponent,
  // while template, positions and formatter use expr and power; those three have to stay the same.
  // POWER is registered as a second name.
  dm::register_function({
      .name = "POW",
      .category = Cat::MATH__EXPONENTIAL,
      .templates = {{LanguageEnum::SQL,
                     text(R"j(CAST(POW({{ jexpr(p('expr')) }}, {{ jexpr(p('power')) }}) AS {{ gt(identifier) }}))j")}},
      .positions = {"expr", "power"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{T::BIGINT, T::BIGINT, T::BIGINT}, {T::DOUBLE, T::DOUBLE, T::DOUBLE}},
      .doc = doc("Returns the value of a number raised to the power of another number.", 100,
                 {{.name = "base", .type = "T", .description = "The base number"},
                  {.name = "exponent", .type = "T", .description = "The power to raise the base to"}},
                 {"T", "the value of the base raised to the power of the exponent"}, kPowNotes,
                 {"[Operators](/docs/corvex/syntax_reference/all_operators)"}),
      .examples = pow_examples(),
      .has_operator_form = true,
      .formatting_function = binary_op_named("^", "expr", "power", "POW"),
      .aliases = {{"POWER"}},
  });
}

void register_radians() {
  // One SQL text serves the dialects because they share the function name. Display order 200
  // places it after DEGREES, which has 100 in the same category.
  dm::register_function({
      .name = "RADIANS",
      .category = Cat::MATH__ANGLE_CONVERSION,
      .templates = {{LanguageEnum::SQL, text(R"j(RADIANS({{ jexpr(p('expr')) }}))j")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = numeric_unary(T::DOUBLE),
      .doc = doc("Returns the angle in radians for the given angle in degrees.", 200,
                 {{.name = "degrees", .type = "T", .description = "Angle in degrees to convert"}},
                 {"DOUBLE", "Angle in radians"}, kRadiansNotes),
      .examples = radians_examples(),
  });
}

void register_sqrt() {
  // The argument goes to the engine without a range test, so a negative number has the engine's
  // own outcome. A result that is a whole number is still a DOUBLE: SQRT(4.0e0) is 2.0.
  dm::register_function({
      .name = "SQRT",
      .category = Cat::MATH__EXPONENTIAL,
      .templates = {{LanguageEnum::SQL, text(R"j(SQRT({{ jexpr(p('expr')) }}))j")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = numeric_unary(T::DOUBLE),
      .doc = doc("Returns the square root of a number.", 200,
                 {{.name = "number", .type = "T", .description = "Non-negative number to find the square root of"}},
                 {"DOUBLE", "Square root result"}, kSqrtNotes),
      .examples = sqrt_examples(),
  });
}

// ---------------------------------------------------------------------------
// Rounding, truncation and sign

void register_round() {
  // The comma and the second argument are written when ne(p('digits')) holds, so ROUND(2.5e0)
  // becomes a call with one argument and ROUND(123.456e0, 2) one with two. The two signatures
  // mirror this: EMPTY marks the row without digits. Unlike CEIL, FLOOR and TRUNCATE there is no
  // cast to BIGINT, since the result may have decimals.
  dm::register_function({
      .name = "ROUND",
      .category = Cat::MATH__ROUNDING,
      .templates = {{LanguageEnum::SQL,
                     text(R"j(ROUND({{ jexpr(p('expr')) }}{% if ne(p('digits')) %}, {{ jexpr(p('digits')) }}{% endif %}))j")}},
      .positions = {"expr", "digits"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE, T::EMPTY, T::DOUBLE}, {T::DOUBLE, T::BIGINT, T::DOUBLE}},
      .doc = doc("Returns the number rounded to the nearest integer or to a specified number of decimal places.", 100,
                 {{.name = "number", .type = "T", .description = "The number to round"},
                  {.name = "decimal_places",
                   .type = "BIGINT",
                   .description = "Optional number of decimal places (default: 0)",
                   .optional = true}},
                 {"DOUBLE", "Rounded number"}, kRoundNotes),
      .examples = round_examples(),
  });
}

void register_sign() {
  // The cast makes the result a whole number, as SIGN of a double is a double in common engines.
  // BigQuery needs its own entry because its type is called INT64, and DataFusion because its
  // function is called signum.
  dm::register_function({
      .name = "SIGN",
      .category = Cat::MATH__SIGN_AND_ABSOLUTE,
      .templates = {{LanguageEnum::SQL, text(R"j(CAST(SIGN({{ jexpr(p('expr')) }}) AS BIGINT))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(CAST(SIGN({{ jexpr(p('expr')) }}) AS INT64))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(CAST(signum({{ jexpr(p('expr')) }}) AS BIGINT))j")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE, T::BIGINT}},
      .doc = doc("Returns the sign of a number: -1 for negative, 0 for zero, and 1 for positive.", 200,
                 {{.name = "number", .type = "T", .description = "The number to get the sign of"}},
                 {"BIGINT", "Sign indicator (-1, 0, or 1)"}, kSignNotes),
      .examples = sign_examples(),
  });
}

void register_truncate() {
  // Shared by the three dialects that spell the function TRUNC. The order of the two steps
  // matters: TRUNC first makes 2.0 out of 2.9, and the cast then has no fraction left to round,
  // while a cast alone could give 3.
  const char *trunc = R"j(CAST(TRUNC({{ jexpr(p('expr')) }}) AS BIGINT))j";
  // The SQL entry with the long name TRUNCATE remains for the dialects without an entry of their
  // own. The signature is DOUBLE to BIGINT, so a result beyond the range of BIGINT is left to the
  // engine's cast.
  dm::register_function({
      .name = "TRUNCATE",
      .category = Cat::MATH__ROUNDING,
      .templates = {{LanguageEnum::SQL, text(R"j(CAST(TRUNCATE({{ jexpr(p('expr')) }}) AS BIGINT))j")},
                    {LanguageEnum::DUCKDB, text(trunc)},
                    {LanguageEnum::DATAFUSION, text(trunc)},
                    {LanguageEnum::BIGQUERY, text(trunc)}},  // BigQuery has TRUNC only
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE, T::BIGINT}},
      .doc = doc("Returns the integer part of a number by truncating the fractional part.", 200,
                 {{.name = "number", .type = "T", .description = "The number to truncate"}},
                 {"BIGINT", "Integer result after truncation"}, kTruncateNotes),
      .examples = truncate_examples(),
  });
}

// ---------------------------------------------------------------------------
// Histogram buckets. DuckDB has no WIDTH_BUCKET, so both forms are written
// out: the boundary form counts the boundaries at or below the value (0
// below the first, the number of boundaries from the last one on), the
// equal-width form gives 0 below the range, num + 1 from its upper bound on
// and the 1-based bucket in between.

const std::vector<shared::RestrictionEnum> kTrinoOnly = {shared::RestrictionEnum::TRINO};

void register_width_bucket() {
  // list_filter keeps the boundaries at or below the value and len counts them: for 25 and [10,
  // 20, 30, 40] it keeps [10, 20] and gives 2. The test for NULL comes first because a comparison
  // with NULL keeps no boundary, and the count would then be 0, the same as for a value below the
  // first boundary. The boundaries have to be in ascending order for the count to be read as a
  // bucket number.
  dm::register_function({
      .name = "WIDTH_BUCKET",
      .category = Cat::MATH__BUCKETING,
      .templates = {{LanguageEnum::DUCKDB,
                     text(R"j(CASE WHEN {{ jexpr(p('expr')) }} IS NULL THEN NULL ELSE len(list_filter({{ jexpr(p('bins')) }}, t -> t <= {{ jexpr(p('expr')) }})) END)j")},
                    {LanguageEnum::TRINO, dm::NOT_SUPPORTED},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"expr", "bins"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE, T::ARRAYDOUBLE, T::BIGINT}},
      .doc = doc("Returns the bucket number for a value in a histogram with custom bin boundaries.", 200,
                 {{.name = "value", .type = "T", .description = "The value to categorize into a bucket"},
                  {.name = "bins_array", .type = "ARRAY(DOUBLE)", .description = "Array of boundary values defining the bins"}},
                 {"BIGINT", "Bucket number (1-based indexing)"}, kWidthBucketNotes),
      .examples = width_bucket_examples(),
      .restrictions = kTrinoOnly,
  });
}

void register_width_bucket_regular() {
  // The order of the branches protects the division. It is reached when bound1 <= value < bound2,
  // so the width is greater than 0 even if a caller passes equal bounds: such a value has already
  // gone to 0 or num + 1. For 55 in 0 to 100 with 10 buckets it computes floor(55 / 100 * 10) + 1
  // = 6. The value 100 itself takes the third branch and gives 11.
  dm::register_function({
      .name = "WIDTH_BUCKET_REGULAR",
      .category = Cat::MATH__BUCKETING,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(CASE WHEN {{ jexpr(p('expr')) }} IS NULL THEN NULL WHEN {{ jexpr(p('expr')) }} < {{ jexpr(p('bound1')) }} THEN 0 WHEN {{ jexpr(p('expr')) }} >= {{ jexpr(p('bound2')) }} THEN {{ jexpr(p('num')) }} + 1 ELSE CAST(floor(({{ jexpr(p('expr')) }} - {{ jexpr(p('bound1')) }}) / ({{ jexpr(p('bound2')) }} - {{ jexpr(p('bound1')) }}) * {{ jexpr(p('num')) }}) AS BIGINT) + 1 END)j")},
                    {LanguageEnum::TRINO, dm::NOT_SUPPORTED},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"expr", "bound1", "bound2", "num"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE, T::DOUBLE, T::DOUBLE, T::BIGINT, T::BIGINT}},
      .doc = doc("Returns the bucket number for a value in equally-spaced buckets within a range.", 100,
                 {{.name = "value", .type = "T", .description = "The value to categorize into a bucket"},
                  {.name = "min_value", .type = "T", .description = "Minimum value of the range"},
                  {.name = "max_value", .type = "T", .description = "Maximum value of the range"},
                  {.name = "num_buckets", .type = "BIGINT", .description = "Number of equal-width buckets to create"}},
                 {"BIGINT", "Bucket number (1-based indexing)"}, kWidthBucketRegularNotes),
      .examples = width_bucket_regular_examples(),
      .restrictions = kTrinoOnly,
  });
}

// ---------------------------------------------------------------------------
// Trigonometric and hyperbolic functions

struct Trig {
  // Used both as the catalogue name and as the SQL function name in the template, so it has to be
  // a name that the dialects know.
  const char *name;
  Cat category;
  // Counts within the category and not across the table: COS and COSH both have 100.
  int64_t display_order;
  // This and the next four members have the same type, and the table entries are filled by
  // position. Two texts in the wrong order would compile and show up as wrong documentation.
  const char *description;
  // The name shown to readers, such as radians or number. The template asks for expr in each case,
  // so this can be changed without touching the SQL.
  const char *param;
  const char *param_description;
  const char *return_description;
  const char *notes;
  // A pointer to the function that builds the samples; entries give its name without brackets, and
  // register_trig calls it once. It must not be null.
  std::vector<dm::ExampleItem> (*examples)();
};

// Registers a one-argument function whose SQL name is the same in the dialects. For ACOS the
// template becomes ACOS({{ jexpr(p('expr')) }}), and each numeric argument type gives a DOUBLE. A
// function that needs its own text for some dialect does not fit here.
void register_trig(const Trig &f) {
  // A std::string is needed so that + can append the argument part; two character pointers cannot
  // be added. The pointer from c_str() stays valid until the whole register_function call ends.
  std::string name = f.name;
  dm::register_function({
      .name = name,
      .category = f.category,
      .templates = {{LanguageEnum::SQL, text((name + "({{ jexpr(p('expr')) }})").c_str())}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = numeric_unary(T::DOUBLE),
      .doc = doc(f.description, f.display_order, {{.name = f.param, .type = "T", .description = f.param_description}},
                 {"DOUBLE", f.return_description}, f.notes),
      .examples = f.examples(),
  });
}

void register_atan2() {
  // y comes before x in positions, template and documentation alike. If the two were swapped in
  // one of them, the point y = 1, x = -1 would give -π / 4 instead of 3π / 4.
  dm::register_function({
      .name = "ATAN2",
      .category = Cat::MATH__TRIGONOMETRIC,
      .templates = {{LanguageEnum::SQL, text(R"j(ATAN2({{ jexpr(p('y')) }}, {{ jexpr(p('x')) }}))j")}},
      .positions = {"y", "x"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE, T::DOUBLE, T::DOUBLE}},
      .doc = doc("Returns the arctangent of y/x, using the signs to determine the quadrant.", 700,
                 {{.name = "y", .type = "DOUBLE", .description = "The y-coordinate (numerator)"},
                  {.name = "x", .type = "DOUBLE", .description = "The x-coordinate (denominator)"}},
                 {"DOUBLE", "Arctangent in radians (between -π and π)"}, kAtan2Notes),
      .examples = atan2_examples(),
  });
}

// Calls run in alphabetical order, while the numbers passed set another order within a category:
// COS, SIN and TAN have 100 to 300 and the inverse functions 400 to 700.
void register_trigonometric() {
  const Cat TRIG = Cat::MATH__TRIGONOMETRIC, HYP = Cat::MATH__HYPERBOLIC;
  // The stated range from 0 to π is the half turn on which cosine does not repeat a value, so each
  // argument has one answer.
  register_trig({"ACOS", TRIG, 400, "Returns the arccosine (inverse cosine) of a number in radians.", "number",
                 "A number between -1 and 1 (inclusive)", "Arccosine in radians (between 0 and π)", kAcosNotes,
                 acos_examples});
  register_trig({"ASIN", TRIG, 500, "Returns the arcsine (inverse sine) of a number in radians.", "number",
                 "A number between -1 and 1 (inclusive)", "Arcsine in radians (between -π/2 and π/2)", kAsinNotes,
                 asin_examples});
  register_trig({"ATAN", TRIG, 600, "Returns the arctangent (inverse tangent) of a number in radians.", "number",
                 "Any real number", "Arctangent in radians (between -π/2 and π/2)", kAtanNotes, atan_examples});
  // Registered by its own function because register_trig handles one argument; the place after
  // ATAN keeps the alphabetical order.
  register_atan2();
  register_trig({"COS", TRIG, 100, "Returns the cosine of an angle in radians.", "radians", "Angle in radians (DOUBLE)",
                 "Cosine value (between -1 and 1)", kCosNotes, cos_examples});
  // The hyperbolic functions take a plain number and not an angle, so the parameter is called
  // number and the numbering starts again at 100 in their category.
  register_trig({"COSH", HYP, 100, "Returns the hyperbolic cosine of a number.", "number", "Any real number (DOUBLE)",
                 "Hyperbolic cosine result (always >= 1)", kCoshNotes, cosh_examples});
  register_trig({"SIN", TRIG, 200, "Returns the sine of an angle in radians.", "radians", "Angle in radians (DOUBLE)",
                 "Sine value (between -1 and 1)", kSinNotes, sin_examples});
  register_trig({"SINH", HYP, 200, "Returns the hyperbolic sine of a number.", "number", "Any real number (DOUBLE)",
                 "Hyperbolic sine result", kSinhNotes, sinh_examples});
  // Near odd multiples of π/2 the result grows very large; the template has no guard for this.
  register_trig({"TAN", TRIG, 300, "Returns the tangent of an angle in radians.", "radians", "Angle in radians (DOUBLE)",
                 "Tangent value", kTanNotes, tan_examples});
  register_trig({"TANH", HYP, 300, "Returns the hyperbolic tangent of a number.", "number", "Any real number (DOUBLE)",
                 "Hyperbolic tangent result (between -1 and 1)", kTanhNotes, tanh_examples});
}

// ---------------------------------------------------------------------------
// Constants and special floating-point values

void register_constant(const char *name, std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates,
                       const char *description, int64_t display_order, const char *return_description,
                       const char *notes, std::vector<dm::ExampleItem> examples) {
  // A constant has no arguments, so positions and evaluation_mode are both empty and the signature
  // row holds the result type alone. The templates come from the caller because engines spell
  // constants in quite different ways. Both vectors are taken by value and moved into the
  // registration.
  dm::register_function({
      .name = name,
      .category = Cat::MATH__CONSTANT,
      .templates = std::move(templates),
      .positions = {},
      .evaluation_mode = {},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE}},
      .doc = doc(description, display_order, {}, {"DOUBLE", return_description}, notes),
      .examples = std::move(examples),
  });
}

// ---------------------------------------------------------------------------
// Arithmetic operators

const char *const kOperatorsLink = "[Operators](/docs/corvex/syntax_reference/all_operators)";
// Each row has both operands and the result in one type; a mix such as BIGINT with DOUBLE has no
// row of its own. MULTIPLY, DIVIDE_TYPE and TRY_DIVIDE_TYPE share this list, so a new row affects
// the three. ADD and SUBTRACT repeat these rows because they append temporal ones.
const std::vector<dm::Signature> kSameTypeArithmetic = {{T::BIGINT, T::BIGINT, T::BIGINT},
                                                        {T::FLOAT, T::FLOAT, T::FLOAT},
                                                        {T::DOUBLE, T::DOUBLE, T::DOUBLE},
                                                        {T::DECIMAL, T::DECIMAL, T::DECIMAL}};
// The same operand pairs, but with DOUBLE as the result: 7 divided by 2 is 3.5 even for BIGINT
// operands. Used by DIVIDE and TRY_DIVIDE, whose templates cast the quotient to DOUBLE to match.
const std::vector<dm::Signature> kDivisionToDouble = {{T::BIGINT, T::BIGINT, T::DOUBLE},
                                                      {T::FLOAT, T::FLOAT, T::DOUBLE},
                                                      {T::DOUBLE, T::DOUBLE, T::DOUBLE},
                                                      {T::DECIMAL, T::DECIMAL, T::DOUBLE}};

// Describes how a two-operand call is printed as an operator. prec names the precedence group: +
// and - pass ADD_SUB, while *, /, // and % pass MUL_DIV. An operator in the wrong group would be
// formatted with the wrong binding strength.
Value binary_op(const char *symbol, const char *prec) {
  return dm::formatter_ref("binary_op", {Value(symbol), Value(shared::ValueMap{{"prec", Value(prec)}})});
}

// Explains the T that appears as parameter type in the documentation of ADD and SUBTRACT; the name
// here has to match the letter used there.
dm::DocGenericType numeric_t() { return dm::DocGenericType{.name = "T", .family = dm::DocGenericTypeFamily::NUMERIC}; }

// Builds the documented signature of a two-operand function. A label of std::nullopt leaves the
// signature without a heading, as DIVIDE_TYPE, TRY_DIVIDE_TYPE and MODULO do. The parameters
// arrive by value and are moved.
dm::DocSignature operands(std::optional<std::string> label, dm::DocParam first, dm::DocParam second, dm::DocReturn ret) {
  return dm::DocSignature{.label = std::move(label), .parameters = {std::move(first), std::move(second)}, .return_type = ret};
}

// The counterpart of doc for arithmetic functions: the signature comes in ready-made, and the link
// to the operators page is added here, so callers do not pass it.
dm::FunctionDocPtr operator_doc(const char *description, int64_t display_order, dm::DocSignature signature,
                                const char *notes) {
  return dm::FunctionDoc::create({.description = description,
                                  .display_order = display_order,
                                  .signatures = {std::move(signature)},
                                  .notes = notes,
                                  .see_also = {kOperatorsLink}});
}

// ADD covers numbers and dates, so its documentation has two signatures, each with its own notes
// and samples, and the registration itself has no examples of its own.
void register_add() {
  const char *sig_notes =
      "\n"
      "- Both arguments must be of the same numeric type\n"
      "- Returns NULL if either operand is NULL\n"
      "- Can be chained: `(1).ADD(2).ADD(3)`\n"
      "- Operator form: `number1 + number2`\n"
      "- Overflow behavior depends on the underlying SQL engine\n"
      "                    ";
  const char *temporal_notes =
      "\n"
      "- For temporal types, supports adding intervals to dates/timestamps\n"
      "- Returns NULL if either operand is NULL\n"
      "- Operator form: `timestamp + interval`\n"
      "                    ";
  // In the decimal sample, 1.0 and 2.0 have two digits with one after the point. The sum gets one
  // more digit for a possible carry, hence DECIMAL(3, 1). The chained call adds from left to
  // right: 1 + 2 = 3, then 3 + 3 = 6.
  dm::DocSignature numeric{
      .label = "Numeric addition",
      .parameters = {{.name = "number1", .type = "T", .description = "First number to add"},
                     {.name = "number2", .type = "T", .description = "Second number to add"}},
      .return_type = dm::DocReturn{"T", "Sum of the two numbers"},
      .generics_types = {numeric_t()},
      .sig_notes = sig_notes,
      .examples = std::vector<dm::ExampleItem>{
          dm::examples_label("Numeric addition"),
          ex("ADD(1, 2)", "3", "3", T::BIGINT, "Basic integer addition"),
          ex("ADD(1.0, 2.0)", "3.0::DECIMAL(3, 1)", "3.0", T::DECIMAL, "Basic decimal addition"),
          ex("ADD(1e0, 2e0)", "3e0", "3.0", T::DOUBLE, 5, "Basic float addition with precision"),
          ex("(1).ADD(2)", "3", "3", T::BIGINT, "Method syntax"),
          ex("(1).ADD(2).ADD(3)", "6", "6", T::BIGINT, "Chained method calls"),
          ex("1 + 2", "3", "3", T::BIGINT, "Operator syntax"),
      }};
  // This signature sets its own category, description and display order, because it belongs to the
  // date functions while ADD as a whole is filed under arithmetic. The second sample adds 2 hours
  // 30 minutes to 12:00 and gets 14:30.
  dm::DocSignature temporal{
      .label = "Temporal addition",
      .parameters = {{.name = "timestamp", .type = "TIMESTAMP", .description = "Timestamp to add to"},
                     {.name = "interval", .type = "INTERVAL", .description = "Interval to add"}},
      .return_type = dm::DocReturn{"TIMESTAMP", "Timestamp after adding the interval"},
      .sig_notes = temporal_notes,
      .category = Cat::DATE_AND_TIME__ARITHMETIC_DATE,
      .description = "Returns the date/timestamp after adding a given interval to the given date/timestamp.",
      .display_order = 100,
      .examples = std::vector<dm::ExampleItem>{
          dm::examples_label("Temporal addition"),
          ex("TIMESTAMP '2021-01-01' + INTERVAL '1 DAY'", "TIMESTAMP '2021-01-02'", "2021-01-02T00:00:00",
             T::TIMESTAMP, "Temporal addition"),
          ex("TIMESTAMP '2025-09-01 12:00:00'.ADD(PARSE_DURATION('2 hours 30 minutes'))",
             "TIMESTAMP '2025-09-01 14:30:00'", "2025-09-01T14:30:00", T::TIMESTAMP,
             "Temporal addition with duration parsing"),
      }};
  // The cast fixes the result to the inferred type, which matters where the engine's own + gives
  // something else, such as another decimal precision. An interval may stand on either side, so
  // TIMESTAMP and DATE each have two rows. A DATE plus an INTERVAL is a TIMESTAMP, since an
  // interval can hold hours. Because the sum stands inside CAST(...), it needs no brackets of its
  // own in a larger expression.
  dm::register_function({
      .name = "ADD",
      .category = Cat::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::SQL,
                     text(R"j(CAST({{ jexpr(p('expr1')) }} + {{ jexpr(p('expr2')) }} AS {{ get_data_type_string(gt(identifier), language) }}))j")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = {{T::BIGINT, T::BIGINT, T::BIGINT},
                     {T::FLOAT, T::FLOAT, T::FLOAT},
                     {T::DOUBLE, T::DOUBLE, T::DOUBLE},
                     {T::DECIMAL, T::DECIMAL, T::DECIMAL},
                     {T::TIMESTAMP, T::INTERVAL, T::TIMESTAMP},
                     {T::INTERVAL, T::TIMESTAMP, T::TIMESTAMP},
                     {T::DATE, T::INTERVAL, T::TIMESTAMP},
                     {T::INTERVAL, T::DATE, T::TIMESTAMP}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the sum of two quantities, numbers, dates/timestamps or intervals.",
           .display_order = 100,
           .signatures = {numeric, temporal},
           .see_also = {kOperatorsLink}}),
      .has_operator_form = true,
      .formatting_function = binary_op("+", "ADD_SUB"),
  });
}

// The documentation has four signatures: one for numbers, a heading entry for the temporal forms,
// and one each for subtracting an interval and for the difference of two points in time.
void register_subtract() {
  // The order of the operands counts, and the samples show it: 10 - 3 is 7, 1 - 7 is -6, and 0 -
  // (-5) is 5. Unlike ADD, this signature sets its category explicitly because the temporal ones
  // beside it set another.
  dm::DocSignature numeric{
      .label = "Numeric subtraction",
      .parameters = {{.name = "number1", .type = "T", .description = "Number to subtract from"},
                     {.name = "number2", .type = "T", .description = "Number to subtract"}},
      .return_type = dm::DocReturn{"T", "the result of the subtraction"},
      .generics_types = {numeric_t()},
      .category = Cat::MATH__ARITHMETIC,
      .notes = "\n"
               "- Both arguments must be of the same numeric type\n"
               "- Returns NULL if either operand is NULL\n"
               "- Order matters: `SUBTRACT(a, b)` ≠ `SUBTRACT(b, a)`\n"
               "- Operator form: `number1 - number2`\n",
      .see_also = std::vector<std::string>{"[Operators1](/docs/corvex/syntax_reference/all_operators)"},
      .examples = std::vector<dm::ExampleItem>{
          ex("SUBTRACT(10, 3)", "7", "7", T::BIGINT, "Basic subtraction"),
          ex("SUBTRACT(5, 5)", "0", "0", T::BIGINT, "Equal numbers"),
          ex("SUBTRACT(1, 7)", "-6", "-6", T::BIGINT, "Negative result"),
          ex("SUBTRACT(0, -5)", "5", "5", T::BIGINT, "Subtracting negative"),
      }};
  // Has no parameters and no return type: it carries the description and notes that the next two
  // signatures share, so it must stay in front of them in the list.
  dm::DocSignature temporal_overview{
      .category = Cat::DATE_AND_TIME__ARITHMETIC_DATE,
      .description = "Returns difference between two dates or date and interval.",
      .notes = "\n"
               "- For temporal types, supports subtracting intervals and calculating differences\n"
               "- Returns NULL if either operand is NULL\n"
               "- Order matters: `SUBTRACT(a, b)` ≠ `SUBTRACT(b, a)`\n"
               "- Operator form: `number1 - number2`\n",
      .see_also = std::vector<std::string>{"[Operators2](/docs/corvex/syntax_reference/all_operators)"}};
  // The result is again a TIMESTAMP, also for a DATE on the left, as the DATE and INTERVAL row of
  // the registration says.
  dm::DocSignature minus_interval{
      .label = "Temporal subtraction",
      .parameters = {{.name = "timestamp", .type = "TIMESTAMP", .description = "Timestamp to subtract from"},
                     {.name = "interval", .type = "INTERVAL", .description = "Interval to subtract"}},
      .return_type = dm::DocReturn{"TIMESTAMP", "Timestamp after subtracting the interval"},
      .generics_types = {dm::DocGenericType{.name = "T",
                                            .family = dm::DocGenericTypeFamily::CUSTOM,
                                            .custom_types = {T::TIMESTAMP, T::INTERVAL}}},
      .category = Cat::DATE_AND_TIME__ARITHMETIC_DATE};
  // Two points in time give an INTERVAL and not a number. The family is CUSTOM with a description
  // in words, where the signature above lists its types.
  dm::DocSignature difference{
      .label = "Temporal difference",
      .parameters = {{.name = "timestamp1", .type = "TIMESTAMP", .description = "Timestamp to subtract from"},
                     {.name = "timestamp2", .type = "TIMESTAMP", .description = "Timestamp to subtract"}},
      .return_type = dm::DocReturn{"INTERVAL", "Interval between the two dates/timestamps"},
      .generics_types = {dm::DocGenericType{
          .name = "T", .family = dm::DocGenericTypeFamily::CUSTOM, .description = "Any timestamp type"}},
      .category = Cat::DATE_AND_TIME__ARITHMETIC_DATE};
  // In DuckDB a date minus a date is a whole number of days, and a number cannot simply be cast to
  // the INTERVAL that the signature promises. The template therefore builds the interval itself:
  // 2021-01-03 minus 2021-01-01 is 2, which becomes INTERVAL (2) DAY. Other operand types use the
  // common cast. The rows are not symmetric as in ADD: an INTERVAL on the left has none, since
  // taking a date away from an interval has no meaning.
  dm::register_function({
      .name = "SUBTRACT",
      .category = Cat::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::SQL,
                     text(R"j(CAST({{ jexpr(p('expr1')) }} - {{ jexpr(p('expr2')) }} AS {{ get_data_type_string(gt(identifier), language) }}))j")},
                    {LanguageEnum::DUCKDB, text(R"j(
            {% if gto(p('expr1')).is_date() and gto(p('expr2')).is_date() %}
                INTERVAL ({{ jexpr(p('expr1')) }} - {{ jexpr(p('expr2')) }}) DAY
            {% else %}
                CAST({{ jexpr(p('expr1')) }} - {{ jexpr(p('expr2')) }} AS {{ get_data_type_string(gt(identifier), language) }})
            {% endif %}
        )j")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = {{T::BIGINT, T::BIGINT, T::BIGINT},
                     {T::FLOAT, T::FLOAT, T::FLOAT},
                     {T::DOUBLE, T::DOUBLE, T::DOUBLE},
                     {T::DECIMAL, T::DECIMAL, T::DECIMAL},
                     {T::TIMESTAMP, T::INTERVAL, T::TIMESTAMP},
                     {T::TIMESTAMP, T::TIMESTAMP, T::INTERVAL},
                     {T::DATE, T::INTERVAL, T::TIMESTAMP},
                     {T::DATE, T::DATE, T::INTERVAL}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the result of the subtraction of the second number from the first.",
           .display_order = 200,
           .signatures = {numeric, temporal_overview, minus_interval, difference}}),
      .has_operator_form = true,
      .formatting_function = binary_op("-", "ADD_SUB"),
  });
}

void register_multiply() {
  // In the decimal sample, 1.5 and 3.0 both have two digits, one after the point. A product adds
  // up the digits and the decimals, so the type is DECIMAL(4, 2), and 4.5 is the value. The cast
  // to the inferred type keeps this the same for the dialects, and the operand order has no effect
  // on the result.
  dm::register_function({
      .name = "MULTIPLY",
      .category = Cat::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::SQL,
                     text(R"j(CAST({{ jexpr(p('expr1')) }} * {{ jexpr(p('expr2')) }} AS {{ get_data_type_string(gt(identifier), language) }}))j")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = kSameTypeArithmetic,
      .doc = operator_doc("Returns the product of two numbers.", 300,
                          operands("Numeric multiplication", {.name = "number1", .type = "T", .description = "First number to multiply"},
                                   {.name = "number2", .type = "T", .description = "Second number to multiply"},
                                   {"T", "Product of the two numbers"}),
                          "\n"
                          "- Both arguments must be of the same numeric type\n"
                          "- Returns NULL if either operand is NULL\n"
                          "- Multiplication is commutative: `a * b = b * a`\n"
                          "- Operator form: `number1 * number2`\n"
                          "- Overflow behavior depends on the underlying SQL engine\n"
                          "- Zero multiplied by any number results in zero\n"),
      .examples = {{
          ex("MULTIPLY(3, 4)", "12", "12", T::BIGINT, "Basic multiplication"),
          ex("MULTIPLY(7, 8)", "56", "56", T::BIGINT, "Another multiplication"),
          ex("MULTIPLY(-5, 2)", "-10", "-10", T::BIGINT, "Negative number"),
          ex("MULTIPLY(0, 100)", "0", "0", T::BIGINT, "Multiply by zero"),
          ex("MULTIPLY(1.5, 3.0)", "4.5::DECIMAL(4, 2)", "4.5", T::DECIMAL, "Decimal multiplication"),
          ex("MULTIPLY(1.5e0, 3.0e0)", "4.5e0", "4.5", T::DOUBLE, 5, "Double multiplication with precision"),
      }},
      .has_operator_form = true,
      .formatting_function = binary_op("*", "MUL_DIV"),
  });
}

// A zero divisor behaves as the target engine does: DuckDB's texts raise
// "Division by zero", Trino's double division gives Infinity or NaN.
void register_divide() {
  // Both operands become doubles before the division, so 7 / 2 is 3.5 and not a truncated 3.
  // DuckDB's text compares the converted divisor with 0, which catches a whole, decimal or
  // floating zero in one test. If the divisor is NULL the comparison is not true, the ELSE branch
  // runs, and the quotient is NULL as documented. The divisor appears twice in that text, so a
  // long expression is repeated.
  dm::register_function({
      .name = "DIVIDE",
      .category = Cat::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(CASE WHEN CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}) = 0 THEN error('Division by zero') ELSE CAST(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}) AS {{ get_data_type_string('DOUBLE', language) }}) END)j")},
                    {LanguageEnum::SQL, text(R"j(CAST(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}) AS {{ get_data_type_string('DOUBLE', language) }}))j")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = kDivisionToDouble,
      .doc = operator_doc("Returns the result of the division of the first number by the second as a double.", 400,
                          operands("Numeric division", {.name = "dividend", .type = "T", .description = "Number to be divided"},
                                   {.name = "divisor", .type = "T", .description = "Number to divide by"},
                                   {"DOUBLE", "Result of the division as a double"}),
                          "\n"
                          "- Both arguments are cast to DOUBLE before division\n"
                          "- Returns NULL if either operand is NULL\n"
                          "- Division by zero raises an error on DuckDB; elsewhere it behaves as the engine does (Trino gives Infinity or NaN)\n"
                          "- For integer division that preserves type, use DIVIDE_TYPE\n"
                          "- For safe division that returns NULL on divide-by-zero, use TRY_DIVIDE\n"
                          "- Operator form: `dividend / divisor`\n"
                          "- Result is always a floating-point number, even for integer inputs\n"),
      .examples = {{
          ex("DIVIDE(10e0, 3e0)", "3.3333333333333335e0", "3.3333333333333335", T::DOUBLE, 5, "Division with remainder"),
          ex("DIVIDE(15e0, 5e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Exact division"),
          ex("DIVIDE(7e0, 2e0)", "3.5e0", "3.5", T::DOUBLE, 5, "Half result"),
          ex("DIVIDE(-8e0, 4e0)", "-2.0e0", "-2.0", T::DOUBLE, 5, "Negative division"),
          ex("DIVIDE(22e0, 7e0)", "3.142857142857143e0", "3.142857142857143", T::DOUBLE, 5, "Pi approximation"),
      }},
      .has_operator_form = true,
      .formatting_function = binary_op("/", "MUL_DIV"),
  });
}

void register_divide_type() {
  // The quotient is computed as a double and then brought back to the operand type. A decimal is
  // rounded to its scale first; other types are cast, and DuckDB's cast rounds, so 7 / 2 = 3.5
  // becomes 4 and -9 / 4 = -2.25 becomes -2. DataFusion's cast cuts the fraction off, so its text
  // has a ROUND before it to get the same 4. Where the decimal type is written without parameters,
  // the scale has still been applied by ROUND.
  dm::register_function({
      .name = "DIVIDE_TYPE",
      .category = Cat::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(
        {% if gto(identifier).is_decimal() %}
            CASE WHEN CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}) = 0 THEN error('Division by zero')
            ELSE CAST(ROUND(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}), {{ gto(identifier).scale }}) AS {{ gt(identifier, include_parameters=True) }}) END
        {% else %}
            CASE WHEN CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}) = 0 THEN error('Division by zero')
            ELSE CAST((CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }})) AS {{ gt(identifier) }}) END
        {% endif %}
        )j")},
                    {LanguageEnum::SQL, text(R"j(
        {% if gto(identifier).is_decimal() %}
            CAST(ROUND(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}), {{ gto(identifier).scale }}) AS {{ gt(identifier, include_parameters=False if language==LanguageEnum.BIGQUERY else True) }})
        {% else %}
            CAST((CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }})) AS {{ gt(identifier) }})
        {% endif %}
        )j")},
                    {LanguageEnum::DATAFUSION, text(R"j(
        {% if gto(identifier).is_decimal() %}
            CAST(ROUND(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}), {{ gto(identifier).scale }}) AS {{ gt(identifier, include_parameters=False) }})
        {% else %}
            CAST(ROUND(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }})) AS {{ gt(identifier) }})
        {% endif %}
        )j")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = kSameTypeArithmetic,
      .doc = operator_doc("Same as DIVIDE, but preserving the type of the first argument.", 500,
                          operands(std::nullopt, {.name = "dividend", .type = "T", .description = "Number to be divided"},
                                   {.name = "divisor", .type = "T", .description = "Number to divide by (modulus)"},
                                   {"T", "the result of the division"}),
                          "\n"
                          "- Unlike DIVIDE, preserves the original data type of the dividend\n"
                          "- For DECIMAL types, rounds to the specified scale\n"
                          "- For integer types, performs integer division (truncated result)\n"
                          "- Returns NULL if either operand is NULL\n"
                          "- Division by zero raises an error on DuckDB; elsewhere it behaves as the engine does (Trino gives Infinity or NaN)\n"
                          "- Operator form: `dividend // divisor`\n"),
      .examples = {{
          ex("DIVIDE_TYPE(10, 3)", "3", "3", T::BIGINT, "Integer division"),
          ex("DIVIDE_TYPE(15, 5)", "3", "3", T::BIGINT, "Exact division"),
          ex("DIVIDE_TYPE(7, 2)", "4", "4", T::BIGINT, "3.5 rounds to 4. Can be misleading."),
          ex("DIVIDE_TYPE(-9, 4)", "-2", "-2", T::BIGINT, "Negative division"),
      }},
      .has_operator_form = true,
      .formatting_function = binary_op("//", "MUL_DIV"),
  });
}

void register_try_divide() {
  // NULLIF turns a divisor of zero into NULL, and a division by NULL is NULL, so no CASE is
  // needed: 42 / 0 gives NULL::DOUBLE. The operand is cast before NULLIF so that the comparison is
  // between doubles. BigQuery has SAFE_DIVIDE for the same purpose. There is no operator form; the
  // function has to be called by name.
  dm::register_function({
      .name = "TRY_DIVIDE",
      .category = Cat::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::SQL, text(R"j(CAST(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / NULLIF(CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}), 0.0) AS {{ get_data_type_string('DOUBLE', language) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(SAFE_DIVIDE(CAST({{ jexpr(p('expr1')) }} AS FLOAT64), CAST({{ jexpr(p('expr2')) }} AS FLOAT64)))j")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = kDivisionToDouble,
      .doc = operator_doc("Same as DIVIDE, but returns NULL if the divisor is zero.", 450,
                          operands("Safe numeric division", {.name = "dividend", .type = "T", .description = "Number to be divided"},
                                   {.name = "divisor", .type = "T", .description = "Number to divide by"},
                                   {"DOUBLE", "Result of the division as a double, or NULL if divisor is zero"}),
                          "\n"
                          "- Both arguments are cast to DOUBLE before division\n"
                          "- Returns NULL if either operand is NULL\n"
                          "- Returns NULL if the divisor is zero (instead of raising an error)\n"
                          "- Result is always a floating-point number, even for integer inputs\n"
                          "- Safe alternative to DIVIDE when the divisor may be zero\n"),
      .examples = {{
          ex("TRY_DIVIDE(10e0, 3e0)", "3.3333333333333335e0", "3.3333333333333335", T::DOUBLE, 5, "Division with remainder"),
          ex("TRY_DIVIDE(15e0, 5e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Exact division"),
          ex("TRY_DIVIDE(42e0, 0e0)", "NULL::DOUBLE", "NULL", T::DOUBLE, "Division by zero returns NULL"),
          ex("TRY_DIVIDE(-8e0, 4e0)", "-2.0e0", "-2.0", T::DOUBLE, 5, "Negative division"),
      }},
  });
}

void register_try_divide_type() {
  // Joins the two ideas above: the divisor goes through NULLIF or SAFE_DIVIDE as in TRY_DIVIDE,
  // and the quotient returns to the operand type as in DIVIDE_TYPE. ROUND and CAST both pass a
  // NULL on, so the zero case needs no branch and yields NULL of the operand type, as in
  // TRY_DIVIDE_TYPE(42, 0). DataFusion again rounds before its cast; dropping that ROUND would
  // make its whole-number results differ from the others.
  dm::register_function({
      .name = "TRY_DIVIDE_TYPE",
      .category = Cat::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::SQL, text(R"j(
        {% if gto(identifier).is_decimal() %}
            CAST(ROUND(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / NULLIF(CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}), 0.0), {{ gto(identifier).scale }}) AS {{ gt(identifier, include_parameters=False if language==LanguageEnum.BIGQUERY else True) }})
        {% else %}
            CAST((CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / NULLIF(CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}), 0.0)) AS {{ gt(identifier) }})
        {% endif %}
        )j")},
                    {LanguageEnum::BIGQUERY, text(R"j(
        {% if gto(identifier).is_decimal() %}
            CAST(ROUND(SAFE_DIVIDE(CAST({{ jexpr(p('expr1')) }} AS FLOAT64), CAST({{ jexpr(p('expr2')) }} AS FLOAT64)), {{ gto(identifier).scale }}) AS {{ gt(identifier, include_parameters=False) }})
        {% else %}
            CAST(SAFE_DIVIDE(CAST({{ jexpr(p('expr1')) }} AS FLOAT64), CAST({{ jexpr(p('expr2')) }} AS FLOAT64)) AS {{ gt(identifier) }})
        {% endif %}
        )j")},
                    {LanguageEnum::DATAFUSION, text(R"j(
        {% if gto(identifier).is_decimal() %}
            CAST(ROUND(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / NULLIF(CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}), 0.0), {{ gto(identifier).scale }}) AS {{ gt(identifier, include_parameters=False) }})
        {% else %}
            CAST(ROUND(CAST({{ jexpr(p('expr1')) }} AS {{ get_data_type_string('DOUBLE', language) }}) / NULLIF(CAST({{ jexpr(p('expr2')) }} AS {{ get_data_type_string('DOUBLE', language) }}), 0.0)) AS {{ gt(identifier) }})
        {% endif %}
        )j")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = kSameTypeArithmetic,
      .doc = operator_doc("Same as DIVIDE_TYPE, but returns NULL if the divisor is zero.", 550,
                          operands(std::nullopt, {.name = "dividend", .type = "T", .description = "Number to be divided"},
                                   {.name = "divisor", .type = "T", .description = "Number to divide by"},
                                   {"T", "Result of the division preserving the dividend type, or NULL if divisor is zero"}),
                          "\n"
                          "- Unlike TRY_DIVIDE, preserves the original data type of the dividend\n"
                          "- For DECIMAL types, rounds to the specified scale\n"
                          "- For integer types, performs integer division (truncated result)\n"
                          "- Returns NULL if either operand is NULL\n"
                          "- Returns NULL if the divisor is zero (instead of raising an error)\n"
                          "- Safe alternative to DIVIDE_TYPE when the divisor may be zero\n"),
      .examples = {{
          ex("TRY_DIVIDE_TYPE(10, 3)", "3", "3", T::BIGINT, "Integer division"),
          ex("TRY_DIVIDE_TYPE(15, 5)", "3", "3", T::BIGINT, "Exact division"),
          ex("TRY_DIVIDE_TYPE(42, 0)", "NULL::BIGINT", "NULL", T::BIGINT, "Division by zero returns NULL"),
          ex("TRY_DIVIDE_TYPE(-9, 4)", "-2", "-2", T::BIGINT, "Negative division"),
      }},
  });
}

// A zero divisor is an error everywhere: Trino, BigQuery and DataFusion
// raise it themselves, DuckDB's MOD would give NULL. DataFusion has no MOD
// function, only the operator.
void register_modulo() {
  // Shared by the common entry and the one for BigQuery.
  const char *mod = R"j(MOD({{ jexpr(p('expr1')) }}, {{ jexpr(p('expr2')) }}))j";
  // The sign follows the dividend: -10 is 3 * -3 - 1, so the remainder is -1 and not 2. In
  // DuckDB's text a NULL divisor fails the test for 0 and reaches MOD, which gives NULL. The
  // DataFusion text is an operator and not a call, so it has its own brackets to hold together
  // inside a larger expression. The signatures leave out FLOAT and DOUBLE. MOD is registered as a
  // second name.
  dm::register_function({
      .name = "MODULO",
      .category = Cat::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::SQL, text(mod)},
                    {LanguageEnum::BIGQUERY, text(mod)},
                    {LanguageEnum::DUCKDB, text(R"j(CASE WHEN {{ jexpr(p('expr2')) }} = 0 THEN error('Division by zero') ELSE MOD({{ jexpr(p('expr1')) }}, {{ jexpr(p('expr2')) }}) END)j")},
                    {LanguageEnum::DATAFUSION, text(R"j(({{ jexpr(p('expr1')) }} % {{ jexpr(p('expr2')) }}))j")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = {{T::BIGINT, T::BIGINT, T::BIGINT}, {T::DECIMAL, T::DECIMAL, T::DECIMAL}},
      .doc = operator_doc("Returns the remainder after dividing the first number by the second (modulo operation).", 600,
                          operands(std::nullopt, {.name = "dividend", .type = "T", .description = "Number to be divided"},
                                   {.name = "divisor", .type = "T", .description = "Number to divide by (modulus)"},
                                   {"T", "the remainder of the division"}),
                          "\n"
                          "- Returns the remainder of integer division\n"
                          "- Sign of result matches the sign of the dividend\n"
                          "- Returns NULL if either operand is NULL\n"
                          "- Operator form: `dividend % divisor`\n"
                          "- A zero divisor raises an error (\"Division by zero\") in every dialect\n"
                          "- Useful for cycling through values, checking even/odd, etc.\n"),
      .examples = {{
          ex("MODULO(10, 3)", "1", "1", T::BIGINT, "Basic modulo"),
          ex("MODULO(15, 4)", "3", "3", T::BIGINT, "Another remainder"),
          ex("MODULO(7, 7)", "0", "0", T::BIGINT, "No remainder"),
          ex("MODULO(-10, 3)", "-1", "-1", T::BIGINT, "Negative dividend"),
          ex("MODULO(8, 2)", "0", "0", T::BIGINT, "Even number check"),
      }},
      .has_operator_form = true,
      .formatting_function = binary_op("%", "MUL_DIV"),
      .aliases = {{"MOD"}},
  });
}

// ---------------------------------------------------------------------------
// Elementary functions

// A one-argument function of the same name in SQL over any numeric type;
// `result` EMPTY gives each row its argument's own type (ABS).
void register_unary(const char *name, Cat category, T result, int64_t display_order, const char *description,
                    dm::DocParam param, dm::DocReturn ret, const char *notes, std::vector<dm::ExampleItem> examples) {
  // Built by hand and not with numeric_unary because the result may follow the argument.
  std::vector<dm::Signature> signatures;
  // EMPTY is a marker here and does not end up in a row: for ABS the DECIMAL row is {DECIMAL,
  // DECIMAL}, while EXP, which passes DOUBLE, has {DECIMAL, DOUBLE}.
  for (T n : shared::data_type_subset("numeric")) signatures.push_back({n, result == T::EMPTY ? n : result});
  dm::register_function({
      .name = name,
      .category = category,
      .templates = {{LanguageEnum::SQL, text((std::string(name) + "({{ jexpr(p('expr')) }})").c_str())}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = std::move(signatures),
      .doc = doc(description, display_order, {std::move(param)}, ret, notes),
      .examples = std::move(examples),
  });
}

// DOUBLE to BIGINT rounding.
void register_rounding(const char *name, int64_t display_order, const char *description, const char *param_description,
                       const char *return_description, const char *notes, std::vector<dm::ExampleItem> examples) {
  // The cast is needed because CEIL and FLOOR of a double give a double: CEIL(2.1e0) is 3.0 before
  // the cast and 3 after it. TRUNCATE is not registered through this routine, since some dialects
  // spell it TRUNC, and neither is ROUND, which keeps its DOUBLE result.
  dm::register_function({
      .name = name,
      .category = Cat::MATH__ROUNDING,
      .templates = {{LanguageEnum::SQL, text(("CAST(" + std::string(name) + "({{ jexpr(p('expr')) }}) AS BIGINT)").c_str())}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE, T::BIGINT}},
      .doc = doc(description, display_order, {{.name = "number", .type = "T", .description = param_description}},
                 {"BIGINT", return_description}, notes),
      .examples = std::move(examples),
  });
}

// A BIGINT looks the same as a literal and as plain text, so one string fills both places.
dm::ExampleItem whole(const char *call, const char *value, const char *note) { return ex(call, value, value, T::BIGINT, note); }

// Registers ABS to LOG in alphabetical order, through the shared routines where the shape allows
// it; LOG is written out because its argument order and its text depend on the dialect.
void register_elementary() {
  // Passing EMPTY makes the result follow the argument: ABS(-10) is a BIGINT and ABS(-3.7e0) a
  // DOUBLE, as the samples show.
  register_unary("ABS", Cat::MATH__SIGN_AND_ABSOLUTE, T::EMPTY, 100, "Returns the absolute value of a number.",
                 {.name = "number", .type = "T", .description = "The number to get the absolute value of"},
                 {"T", "The absolute (non-negative) value"},
                 "- Removes the sign from a number, making it positive\n"
                 "- Returns NULL if the input is NULL\n"
                 "- `ABS(0) = 0`\n"
                 "- `ABS(positive) = positive`\n"
                 "- `ABS(negative) = positive`",
                 {ex("ABS(-10)", "10", "10", T::BIGINT, "Negative integer"),
                  ex("ABS(5)", "5", "5", T::BIGINT, "Positive integer"),
                  ex("ABS(0)", "0", "0", T::BIGINT, "Zero"),
                  ex("ABS(-3.7e0)", "3.7e0", "3.7", T::DOUBLE, 5, "Negative decimal")});
  // A cube root exists for negative numbers, so -8 gives -2. POW with a fractional exponent is no
  // replacement, since engines give NaN or an error for a negative base.
  register_unary("CBRT", Cat::MATH__EXPONENTIAL, T::DOUBLE, 300, "Returns the cube root of a number.",
                 {.name = "number", .type = "T", .description = "The number to find the cube root of"},
                 {"DOUBLE", "The cube root of the input"},
                 "- The cube root of a negative number is negative\n"
                 "- `CBRT(x³) = x` for any real number x\n"
                 "- Returns NULL if the input is NULL\n"
                 "- More numerically stable than `POW(x, 1.0/3.0)` for negative numbers",
                 {ex("CBRT(8.0e0)", "2.0e0", "2.0", T::DOUBLE, 5, "Positive cube root"),
                  ex("CBRT(27.0e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Perfect cube"),
                  ex("CBRT(-8.0e0)", "-2.0e0", "-2.0", T::DOUBLE, 5, "Negative cube root"),
                  ex("CBRT(1.0e0)", "1.0e0", "1.0", T::DOUBLE, 5, "Cube root of one"),
                  ex("CBRT(0.0e0)", "0.0e0", "0.0", T::DOUBLE, 5, "Cube root of zero")});
  // Towards positive infinity means that a negative number loses its fraction: -2.9 becomes -2,
  // while 2.1 becomes 3. A number that is already whole stays as it is.
  register_rounding("CEIL", 400, "Returns the number rounded up to the nearest integer (ceiling function).",
                    "The number to round up", "Integer result of rounding up",
                    "\n"
                    "- Always rounds towards positive infinity\n"
                    "- `CEIL(2.1) = 3`, `CEIL(2.9) = 3`\n"
                    "- `CEIL(-2.1) = -2`, `CEIL(-2.9) = -2`\n"
                    "- Returns NULL if the input is NULL\n"
                    "- For exact integers, returns the same value\n",
                    {whole("CEIL(2.1e0)", "3", "Positive decimal rounds up"),
                     whole("CEIL(2.9e0)", "3", "Another positive decimal"),
                     whole("CEIL(-2.1e0)", "-2", "Negative rounds toward zero"),
                     whole("CEIL(-2.9e0)", "-2", "Negative closer to integer"),
                     whole("CEIL(5.0e0)", "5", "Exact integer unchanged"),
                     whole("CEIL(0.0e0)", "0", "Zero unchanged"),
                     whole("CEIL(3.14159e0)", "4", "Pi rounds up to 4"),
                     whole("CEIL(-3.14159e0)", "-3", "Negative pi rounds to -3")});
  // The reverse of RADIANS: π/2 * 180 / π is 90. The sign is kept, so -π/2 gives -90.
  register_unary("DEGREES", Cat::MATH__ANGLE_CONVERSION, T::DOUBLE, 100,
                 "Returns the angle in degrees for the given angle in radians.",
                 {.name = "radians", .type = "T", .description = "Angle in radians to convert"},
                 {"DOUBLE", "Angle in degrees"},
                 "\n"
                 "- Conversion formula: `degrees = radians * (180 / π)`\n"
                 "- π radians = 180 degrees\n"
                 "- 2π radians = 360 degrees\n"
                 "- Returns NULL if the input is NULL\n"
                 "- Opposite of RADIANS function\n",
                 {ex("DEGREES(0.0e0)", "0.0e0", "0.0", T::DOUBLE, 5, "Zero radians"),
                  ex("DEGREES(1.5707963267948966e0)", "90.0e0", "90.0", T::DOUBLE, 5, "π/2 radians = 90 degrees"),
                  ex("DEGREES(3.141592653589793e0)", "180.0e0", "180.0", T::DOUBLE, 5, "π radians = 180 degrees"),
                  ex("DEGREES(6.283185307179586e0)", "360.0e0", "360.0", T::DOUBLE, 5, "2π radians = 360 degrees"),
                  ex("DEGREES(-1.5707963267948966e0)", "-90.0e0", "-90.0", T::DOUBLE, 5, "Negative π/2 = -90 degrees")});
  // EXP(1) is used as the one text because it needs no constant function in the engine. LOG
  // compares its base with the same EXP(1) in the DataFusion text, so a base written as E() takes
  // the branch with ln there.
  register_constant("E", {{LanguageEnum::SQL, text("EXP(1)")}}, "Returns the mathematical constant e (Euler's number).",
                    100, "The value of e (approximately 2.718281828459045)",
                    "\n"
                    "- e is the base of natural logarithms\n"
                    "- e ≈ 2.718281828459045\n"
                    "- Used in exponential and logarithmic calculations\n"
                    "- `LN(E()) = 1` and `EXP(1) = E()`\n"
                    "- Mathematical constant, same value every time\n",
                    {ex("E()", "2.718281828459045e0", "2.718281828459045", T::DOUBLE, 5, "Euler's number constant")});
  // A negative exponent gives the reciprocal: EXP(-1) is 1 / 2.71828 = 0.36788. The result is
  // greater than 0 in theory, but a strongly negative exponent can underflow to 0.
  register_unary("EXP", Cat::MATH__EXPONENTIAL, T::DOUBLE, 400,
                 "Returns e raised to the power of the given number (exponential function).",
                 {.name = "exponent", .type = "T", .description = "The power to raise e to"},
                 {"DOUBLE", "Result of e^exponent"},
                 "\n"
                 "- e^x is the natural exponential function\n"
                 "- `EXP(0) = 1`\n"
                 "- `EXP(1) = e ≈ 2.718281828459045`\n"
                 "- Returns NULL if the input is NULL\n"
                 "- Inverse of the natural logarithm: `EXP(LN(x)) = x`\n"
                 "- Can result in very large numbers for large exponents\n",
                 {ex("EXP(0.0e0)", "1.0e0", "1.0", T::DOUBLE, 5, "e^0 equals 1"),
                  ex("EXP(1.0e0)", "2.718281828459045e0", "2.718281828459045", T::DOUBLE, 5, "e^1 equals e"),
                  ex("EXP(2.0e0)", "7.38905609893065e0", "7.38905609893065", T::DOUBLE, 5, "e squared"),
                  ex("EXP(-1.0e0)", "0.36787944117144233e0", "0.36787944117144233", T::DOUBLE, 5, "Negative exponent"),
                  ex("EXP(0.5e0)", "1.6487212707001282e0", "1.6487212707001282", T::DOUBLE, 5, "Square root of e")});
  // Rounds down also below zero, so -2.1 becomes -3, where TRUNCATE gives -2. For a number with a
  // fraction the result is one less than that of CEIL.
  register_rounding("FLOOR", 300, "Rounds a number down to the nearest integer (floor function).",
                    "The number to round down", "Integer result of rounding down",
                    "\n"
                    "- Always rounds towards negative infinity\n"
                    "- `FLOOR(2.1) = 2`, `FLOOR(2.9) = 2`\n"
                    "- `FLOOR(-2.1) = -3`, `FLOOR(-2.9) = -3`\n"
                    "- Returns NULL if the input is NULL\n"
                    "- For exact integers, returns the same value\n"
                    "- Opposite behavior of CEIL function\n",
                    {whole("FLOOR(2.1e0)", "2", "Positive decimal rounds down"),
                     whole("FLOOR(2.9e0)", "2", "Another positive decimal"),
                     whole("FLOOR(-2.1e0)", "-3", "Negative rounds away from zero"),
                     whole("FLOOR(-2.9e0)", "-3", "Negative closer to integer"),
                     whole("FLOOR(5.0e0)", "5", "Exact integer unchanged"),
                     whole("FLOOR(0.0e0)", "0", "Zero unchanged"),
                     whole("FLOOR(3.14159e0)", "3", "Pi rounds down to 3"),
                     whole("FLOOR(-3.14159e0)", "-4", "Negative pi rounds to -4"),
                     whole("FLOOR(2.4e0)", "2", "From tests"),
                     whole("FLOOR(-2.4e0)", "-3", "Negative from tests")});
  // Numbers between 0 and 1 have a negative logarithm: LN(0.5) is -0.6931. The template does not
  // test the argument, so zero and negative numbers are left to the engine, as the notes describe.
  register_unary("LN", Cat::MATH__EXPONENTIAL, T::DOUBLE, 500, "Returns the natural logarithm (base e) of a number.",
                 {.name = "number", .type = "T", .description = "Positive number to find the natural log of"},
                 {"DOUBLE", "Natural logarithm result"},
                 "\n"
                 "- Only defined for positive numbers (number > 0)\n"
                 "- `LN(1) = 0`\n"
                 "- `LN(e) = 1` where e ≈ 2.718281828459045\n"
                 "- Returns NULL if input is NULL\n"
                 "- Zero or a negative number raises an error on DuckDB and BigQuery; Trino gives -Infinity for 0 and NaN "
                 "for a negative number, DataFusion the same or an error as its version does\n"
                 "- Inverse of EXP function: `LN(EXP(x)) = x`\n",
                 {ex("LN(1.0e0)", "0.0e0", "0.0", T::DOUBLE, 5, "Natural log of 1 is 0"),
                  ex("LN(2.718281828459045e0)", "1.0e0", "1.0", T::DOUBLE, 5, "Natural log of e is 1"),
                  ex("LN(10.0e0)", "2.302585092994046e0", "2.302585092994046", T::DOUBLE, 5, "Natural log of 10"),
                  ex("LN(0.5e0)", "-0.6931471805599453e0", "-0.6931471805599453", T::DOUBLE, 5, "Natural log less than 1"),
                  ex("LN(100.0e0)", "4.605170185988092e0", "4.605170185988092", T::DOUBLE, 5, "Natural log of 100")});
  // The first argument is the base, and BigQuery's text swaps the two: without the swap, LOG(10,
  // 100) would be read as the logarithm of 10 to base 100 and give 0.5 instead of 2. DataFusion's
  // text picks log10, log2 or ln for the usual bases, since a quotient of two logarithms can miss
  // a whole result by a rounding error: LN(1000) / LN(10) gives 2.9999999999999996 in doubles. Any
  // other base uses the quotient, as for LOG(3, 27).
  dm::register_function({
      .name = "LOG",
      .category = Cat::MATH__EXPONENTIAL,
      // BigQuery's LOG(X, Y) is the logarithm of X to base Y.
      .templates = {{LanguageEnum::SQL, text(R"j(LOG({{ jexpr(p('base')) }}, {{ jexpr(p('expr')) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(LOG({{ jexpr(p('expr')) }}, {{ jexpr(p('base')) }}))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(
            CASE
                WHEN {{ jexpr(p('base')) }} = 10 THEN log10({{ jexpr(p('expr')) }})
                WHEN {{ jexpr(p('base')) }} = 2 THEN log2({{ jexpr(p('expr')) }})
                WHEN {{ jexpr(p('base')) }} = EXP(1) THEN ln({{ jexpr(p('expr')) }})
                ELSE LN({{ jexpr(p('expr')) }}) / LN({{ jexpr(p('base')) }})
            END
            )j")}},
      .positions = {"base", "expr"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{T::DOUBLE, T::DOUBLE, T::DOUBLE}},
      .doc = doc("Returns the logarithm of a number to a specified base.", 600,
                 {{.name = "base", .type = "T", .description = "The base of the logarithm (must be positive and ≠ 1)"},
                  {.name = "number", .type = "T", .description = "Positive number to find the log of"}},
                 {"DOUBLE", "Logarithm result"},
                 "\n"
                 "- Both base and number must be positive\n"
                 "- Base cannot be 1\n"
                 "- `LOG(base, 1) = 0` for any valid base\n"
                 "- `LOG(base, base) = 1` for any valid base\n"
                 "- Returns NULL if any input is NULL\n"
                 "- Common bases: 10 (common log), 2 (binary log), e (natural log)\n"),
      .examples = {{
          ex("LOG(10e0, 100e0)", "2.0e0", "2.0", T::DOUBLE, 5, "Log base 10 of 100"),
          ex("LOG(10e0, 1000e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Log base 10 of 1000"),
          ex("LOG(2e0, 8e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Log base 2 of 8"),
          ex("LOG(2e0, 16e0)", "4.0e0", "4.0", T::DOUBLE, 5, "Log base 2 of 16"),
          ex("LOG(3e0, 27e0)", "3.0e0", "3.0", T::DOUBLE, 5, "Log base 3 of 27"),
          ex("LOG(10e0, 1e0)", "0.0e0", "0.0", T::DOUBLE, 5, "Log of 1 is always 0"),
      }},
  });
}

void register_pi() {
  // BigQuery has no PI function, so its text uses the fact that the arccosine of -1 is π.
  register_constant("PI", {{LanguageEnum::SQL, text("PI()")}, {LanguageEnum::BIGQUERY, text("ACOS(-1)")}},
                    "Returns the mathematical constant π (pi).", 200,
                    "The value of π (approximately 3.141592653589793)", kPiNotes, pi_examples());
}

// `bigquery` is the BigQuery text over the value as FLOAT64, `datafusion`
// DataFusion's over the value as DOUBLE, each written `x`: BigQuery has
// IS_INF and IS_NAN only, over FLOAT64, and DataFusion isnan only, so its
// infinities are the ones whose absolute value is infinity (NaN, which
// DataFusion orders above infinity, is not).
void register_test(const char *name, const char *duckdb_name, const char *bigquery, const char *datafusion,
                   const char *description, const char *param_description, const char *return_description,
                   const char *notes, std::vector<dm::ExampleItem> examples) {
  // The common text uses the catalogue name as the SQL function, and the next line uses DuckDB's
  // own spelling, such as isfinite for IS_FINITE.
  std::string sql = std::string(name) + "({{ jexpr(p('expr')) }})";
  std::string lower = std::string(duckdb_name) + "({{ jexpr(p('expr')) }})";
  // The letter x is replaced wherever it stands, so IS_INF(x) becomes a test of the argument cast
  // to FLOAT64. A text passed in must therefore not contain a small x in a function name or
  // keyword, or that would be replaced too.
  std::string as_float = shared::replace_multiple(bigquery, {"x"}, "CAST({{ jexpr(p('expr')) }} AS FLOAT64)");
  // The same step for DataFusion. The cast lets decimals and whole numbers be compared with a
  // floating-point infinity.
  std::string as_double = shared::replace_multiple(datafusion, {"x"}, "CAST({{ jexpr(p('expr')) }} AS DOUBLE)");
  // The documentation is created directly and not with doc, which requires a display order that
  // these tests do not have. numeric_unary(T::BOOLEAN) makes a row for each numeric type with a
  // BOOLEAN result.
  dm::register_function({
      .name = name,
      .category = Cat::MATH__VALIDATION_MATH,
      .templates = {{LanguageEnum::SQL, text(sql.c_str())},
                    {LanguageEnum::DUCKDB, text(lower.c_str())},
                    {LanguageEnum::DATAFUSION, text(as_double)},
                    {LanguageEnum::BIGQUERY, text(as_float)}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = numeric_unary(T::BOOLEAN),
      .doc = dm::FunctionDoc::create(
          {.description = description,
           .signatures = {dm::DocSignature{.parameters = {{.name = "number", .type = "T", .description = param_description}},
                                           .return_type = dm::DocReturn{"BOOLEAN", return_description}}},
           .notes = notes}),
      .examples = std::move(examples),
  });
}

// Registers the two special constants and the three tests together, since the samples of one use
// the other: IS_NAN is tested with NAN(), and NAN with IS_NAN.
void register_special_values() {
  // Apart from the common INFINITY() call, the dialects get the value by casting a string, and the
  // accepted spelling and type name differ: BigQuery takes 'inf' with FLOAT64, DataFusion
  // 'Infinity' with DOUBLE.
  register_constant("INFINITY",
                    {{LanguageEnum::SQL, text("INFINITY()")},
                     {LanguageEnum::DUCKDB, text("'infinity'::DOUBLE")},
                     {LanguageEnum::DATAFUSION, text("CAST('Infinity' AS DOUBLE)")},
                     {LanguageEnum::BIGQUERY, text("CAST('inf' AS FLOAT64)")}},
                    "Returns the floating-point representation of positive infinity.", 300, "Positive infinity",
                    kInfinityNotes, infinity_examples());
  // NaN has to be excluded separately from infinity: on DataFusion abs(NaN) is not equal to
  // infinity, so without isnan(x) the negated test would call NaN finite.
  register_test("IS_FINITE", "isfinite", "NOT (IS_INF(x) OR IS_NAN(x))",
                "NOT (isnan(x) OR abs(x) = CAST('Infinity' AS DOUBLE))", "Returns TRUE if a number is finite (not infinite and not NaN).",
                "The number to check", "TRUE if finite, FALSE if infinite or NaN", kIsFiniteNotes,
                is_finite_examples());
  // abs folds negative infinity onto the positive one, so a single comparison covers both. The
  // outer brackets keep the comparison together when it is placed inside a larger expression.
  register_test("IS_INFINITE", "isinf", "IS_INF(x)", "(abs(x) = CAST('Infinity' AS DOUBLE))", "Returns TRUE if a number is infinite (positive or negative infinity).",
                "The number to check", "TRUE if infinite, FALSE otherwise", kIsInfiniteNotes, is_infinite_examples());
  // BigQuery and DataFusion have this test built in, so their texts are plain calls around the
  // cast argument.
  register_test("IS_NAN", "isnan", "IS_NAN(x)", "isnan(x)", "Returns TRUE if a value is NaN (Not a Number).", "The value to check",
                "TRUE if NaN, FALSE otherwise", kIsNanNotes, is_nan_examples());
  // On BigQuery a plain 0/0 raises an error, so the value comes from IEEE_DIVIDE, which follows
  // the floating-point rules and gives NaN.
  register_constant("NAN",
                    {{LanguageEnum::SQL, text("NAN()")},
                     {LanguageEnum::DUCKDB, text("'NaN'::DOUBLE")},
                     {LanguageEnum::DATAFUSION, text("CAST('NaN' AS DOUBLE)")},
                     {LanguageEnum::BIGQUERY, text("CAST(IEEE_DIVIDE(0,0) AS FLOAT64)")}},
                    "Returns the floating-point representation of NaN (Not a Number).", 400, "NaN (Not a Number)",
                    kNanNotes, nan_examples());
}

// ---------------------------------------------------------------------------
// Base conversion

void register_from_base() {
  // The number arrives as text because a base above 10 uses letters. The base is the second
  // argument in the template and in positions, and the result is a BIGINT, which limits how long
  // the text can be: FF in base 16 is 255.
  dm::register_function({
      .name = "FROM_BASE",
      .category = Cat::MATH__BASE_CONVERSION,
      .templates = {{LanguageEnum::SQL, text(R"j(FROM_BASE({{ jexpr(p('expr')) }}, {{ jexpr(p('base')) }}))j")}},
      .positions = {"expr", "base"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{T::VARCHAR, T::BIGINT, T::BIGINT}},
      .doc = doc("Returns the decimal (base 10) equivalent of a number from a specified base.", 100,
                 {{.name = "number_string", .type = "VARCHAR", .description = "String representation of the number in the source base"},
                  {.name = "base", .type = "BIGINT", .description = "The base to convert from (2-36)"}},
                 {"BIGINT", "The decimal (base 10) equivalent"}, kFromBaseNotes),
      .examples = from_base_examples(),
      .restrictions = kTrinoOnly,
  });
}

// BigQuery has no TO_BASE: bases 16 and 8 through FORMAT, base 2 bit by bit,
// and every other base from 3 to 36 digit by digit with exact integer
// division of the magnitude by the powers of the base (BIGNUMERIC, never a
// FLOAT64 power); a base outside 2 to 36 is an error, as elsewhere.
const char *const kToBaseBigQuery = R"j(CASE {{ jexpr(p('base')) }}
            WHEN 16 THEN UPPER(FORMAT('%x', {{ jexpr(p('expr')) }}))
            WHEN 8 THEN FORMAT('%o', {{ jexpr(p('expr')) }})
            WHEN 2 THEN (SELECT STRING_AGG(CAST(MOD(CAST(FLOOR({{ jexpr(p('expr')) }} / POW(2, n)) AS INT64), 2) AS STRING), '' ORDER BY n DESC) FROM UNNEST(GENERATE_ARRAY(0, 63)) AS n WHERE POW(2, n) <= {{ jexpr(p('expr')) }} OR n = 0)
            ELSE CASE
                WHEN {{ jexpr(p('base')) }} IS NULL OR {{ jexpr(p('expr')) }} IS NULL THEN NULL
                WHEN {{ jexpr(p('base')) }} BETWEEN 3 AND 36 THEN (SELECT CONCAT(IF({{ jexpr(p('expr')) }} < 0, '-', ''), STRING_AGG(SUBSTR('0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ', CAST(MOD(DIV(ABS(CAST({{ jexpr(p('expr')) }} AS BIGNUMERIC)), w), {{ jexpr(p('base')) }}) AS INT64) + 1, 1), '' ORDER BY n DESC)) FROM UNNEST(GENERATE_ARRAY(0, 63)) AS n, UNNEST([SAFE.POW(CAST({{ jexpr(p('base')) }} AS BIGNUMERIC), n)]) AS w WHERE w <= ABS(CAST({{ jexpr(p('expr')) }} AS BIGNUMERIC)) OR n = 0)
                ELSE ERROR(CONCAT('TO_BASE: base must be between 2 and 36, got ', CAST({{ jexpr(p('base')) }} AS STRING)))
            END
            END)j";

void register_to_base() {
  // The common call without a change of case. DuckDB, which has no entry of its own below, writes
  // capitals already, so TO_BASE(255, 16) is FF.
  const char *generic = R"j(TO_BASE({{ jexpr(p('expr')) }}, {{ jexpr(p('base')) }}))j";
  // Trino writes small letters, so UPPER makes ff into FF. BigQuery's text for base 2 takes n from
  // 63 down to 0: for 10 the powers up to 8 qualify, and the bits 1, 0, 1, 0 are joined. The extra
  // OR n = 0 keeps one digit for the number 0. In bases 3 to 36 other than 8 and 16, 100 in base
  // 36 is 2 * 36 + 28, so the digits at places 3 and 29 of the symbol list give 2S. A power too
  // large for BIGNUMERIC becomes NULL through SAFE.POW, and its row drops out.
  dm::register_function({
      .name = "TO_BASE",
      .category = Cat::MATH__BASE_CONVERSION,
      .templates = {{LanguageEnum::SQL, text(generic)},
                    {LanguageEnum::TRINO, text(R"j(UPPER(TO_BASE({{ jexpr(p('expr')) }}, {{ jexpr(p('base')) }})))j")},
                    {LanguageEnum::BIGQUERY, text(kToBaseBigQuery)},
                    {LanguageEnum::DATAFUSION, text(generic)}},
      .positions = {"expr", "base"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::PARTIAL,
      .signatures = {{T::BIGINT, T::BIGINT, T::VARCHAR}},
      .doc = doc("Returns the string representation of a decimal number in a specified base.", 200,
                 {{.name = "decimal_number", .type = "BIGINT", .description = "The decimal (base 10) number to convert"},
                  {.name = "base", .type = "BIGINT", .description = "The target base (2-36)"}},
                 {"VARCHAR", "String representation in the target base"}, kToBaseNotes),
      .examples = to_base_examples(),
  });
}

}  // namespace

// The order of these calls is what counts for the listing, not the order of the definitions above.
// The arithmetic operators come first, then the one- and two-argument functions from ABS to
// WIDTH_BUCKET_REGULAR in alphabetical order, then the trigonometric functions, the special values
// and base conversion. A function that is defined but not called here is not registered.
void register_math_functions() {
  register_add();
  register_subtract();
  register_multiply();
  register_divide();
  register_divide_type();
  register_try_divide();
  register_try_divide_type();
  register_modulo();
  // Registers nine functions, ABS to LOG, so PI and POW follow directly in the alphabet.
  register_elementary();
  register_pi();
  register_pow();
  register_radians();
  register_round();
  register_sign();
  register_sqrt();
  register_truncate();
  register_width_bucket();
  register_width_bucket_regular();
  register_trigonometric();
  // Has INFINITY and NAN together with their tests, which is why these two constants are not
  // registered next to E and PI.
  register_special_values();
  register_from_base();
  register_to_base();
}

}  // namespace tarnwick::translator::functions::sql
