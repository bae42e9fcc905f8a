// The comparison rule: which types may be compared with each other. Both
// sides must have the same type, except that integers of different widths
// and integers against DECIMAL values are brought to a common type first;
// floating-point comparisons must state the digits they compare to.
#include <string>
#include <string_view>
#include <unordered_map>

#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_scalar_support.h"

namespace tarnwick::translator::inference {

using namespace scalar;
using datamodel::ExprPtr;

namespace {

// Checks the operands of a comparison and types the call as BOOLEAN, or by its elements for
// GREATEST_FN and LEAST_FN. infer_comparison looks the name up in one table, and the kind found
// there picks the check; a failed check raises a user exception. The ordering and range checks
// promote integers first and then pass the first operand's type to check_digits, while the null
// test and display equality compare types as they are. The helper here is false when either type
// is null, so an unresolved operand does not count as a match.
bool both(const TypePtr &a, const TypePtr &b, bool (datamodel::Type::*pred)() const) {
  return a && b && ((*a).*pred)() && ((*b).*pred)();
}

// Floating-point values compare to a stated number of digits (0 to 15);
// nothing else takes digits.
void check_digits(const InferenceContext &ctx, const TypePtr &left, const ExprPtr &digits) {
  // A null type counts as not floating-point, so digits must then be empty. The left type alone is
  // tested because the callers have already matched it with the other operands.
  if (!(left && (left->is_float() || left->is_double()))) {
    if (!digits->is_empty())
      ctx.raise_user_exception(codes::kComparisonDigitsNotEmpty,
                               "Digits parameter must be empty for non-floating point comparisons");
    return;
  }
  if (digits->is_empty())
    ctx.raise_user_exception(codes::kComparisonDigitsEmpty,
                             "Digits parameter must be provided for floating point comparisons");
  // Only an integer literal has a value to compare with the bounds.
  if (!digits->is_literal() || !digits->get_value().is_int())
    ctx.raise_user_exception(codes::kComparisonDigitsNotInteger,
                             "Digits parameter must be an integer literal between 0 and 15");
  const int64_t value = digits->get_value().as_int();
  // Both bounds are allowed: 0 and 15 pass, 16 raises.
  if (value < 0 || value > 15)
    ctx.raise_user_exception(codes::kComparisonDigitsOutOfRange,
                             "Digits parameter must be a positive BIGINT between 0 and 15, got " +
                                 std::to_string(value));
}

// Types are matched before digits are looked at, so a call with both wrong is reported for its
// types.
void check_ordering(const InferenceContext &ctx) {
  ExprPtr expr1 = param(ctx, "expr1");
  ExprPtr expr2 = param(ctx, "expr2");
  auto [left, right] = make_xxxint_compatible_with_xxxint_or_decimal(expr1, expr2, *ctx.local_features);
  ExprPtr digits = param(ctx, "digits");
  // After promotion two DECIMALs can still differ in width or scale: an INT against DECIMAL(10, 2)
  // arrives as DECIMAL(10, 0) against DECIMAL(10, 2). Being DECIMAL on both sides is therefore
  // enough, where other non-integer types must be equal.
  if (!datamodel::types_equal(left, right) && !both(left, right, &datamodel::Type::is_decimal) &&
      !both(left, right, &datamodel::Type::is_xxxint))
    ctx.raise_user_exception(codes::kComparisonTypesNotSame,
                             "Comparison " + ctx.function + "() types must be strictly the same, got left_type=" +
                                 debug(left) + " and right_type=" + debug(right));
  check_digits(ctx, left, digits);
}

void check_range(const InferenceContext &ctx) {
  ExprPtr expr = param(ctx, "expr");
  ExprPtr lower = param(ctx, "lower");
  ExprPtr upper = param(ctx, "upper");
  ExprPtr digits = param(ctx, "digits");
  // Integers change only when one of the three is a DECIMAL. A SMALLINT between two BIGINTs keeps
  // its type and passes by the is_xxxint test below, whereas INT, DECIMAL(10, 2), INT become three
  // DECIMALs.
  auto [e, l, u] = make_xxxint_compatible_with_xxxint_or_decimal_3(expr, lower, upper, *ctx.local_features);
  // Two overlapping pairs cover the three types. The init-captures give the structured bindings
  // new names, since C++17 does not let a lambda capture a binding directly.
  auto all = [&ee = e, &ll = l, &uu = u](bool (datamodel::Type::*pred)() const) {
    return both(ee, ll, pred) && both(ll, uu, pred);
  };
  if (!all(&datamodel::Type::is_decimal) && !all(&datamodel::Type::is_xxxint) &&
      !(datamodel::types_equal(e, l) && datamodel::types_equal(e, u)))
    ctx.raise_user_exception(codes::kComparisonTypesNotSame,
                             "Comparison " + ctx.function + "() types must be strictly the same, got expr=" +
                                 corvex(e) + ", lower=" + corvex(l) + ", upper=" + corvex(u));
  check_digits(ctx, e, digits);
}

// The call states the type of its operand in a second parameter, and the two must agree. No
// promotion is applied, so an integer operand is not brought to DECIMAL to match the stated type.
void check_null_test(const InferenceContext &ctx) {
  TypePtr tested = param_type(ctx, "expr");
  ExprPtr type = param(ctx, "type");
  if (type->is_empty())
    ctx.raise_user_exception(codes::kComparisonTypeEmpty,
                             "Comparison " + ctx.function + "() type parameter must be provided, got " + type->str());
  TypePtr type_type = expr_type(type, ctx);
  // get_value_type is read below only once the parameter is known to be a type value.
  if (!type_type || !type_type->is_type())
    ctx.raise_user_exception(codes::kComparisonTypeNotType, "Comparison " + ctx.function +
                                                                "() type parameter must be a type, got " +
                                                                corvex(type_type));
  TypePtr held = type->get_value_type();
  if (!datamodel::types_equal(tested, held))
    ctx.raise_user_exception(codes::kComparisonTypeMismatch,
                             "Comparison " + ctx.function +
                                 "() type parameter must be the same as the expression type, got " + corvex(tested) +
                                 " and " + corvex(held));
}

// Unlike the ordering check, this one neither promotes integers nor reads a digits parameter; the
// operand types must match as they stand.
void check_display_equality(const InferenceContext &ctx) {
  TypePtr t1 = param_type(ctx, "expr1");
  TypePtr t2 = param_type(ctx, "expr2");
  if (!datamodel::types_equal(t1, t2))
    ctx.raise_user_exception(codes::kComparisonTypeMismatch, "Comparison " + ctx.function +
                                                                 "() types must be the same, got " + corvex(t1) +
                                                                 " and " + corvex(t2));
}

// Takes the element type from the list's own array type and falls back on the elements when that
// is missing or unknown. The elements are not compared with each other here. If none of them is
// typed either, the null or unknown type from the list is returned.
TypePtr extreme_type(const InferenceContext &ctx) {
  ExprPtr exprs = param(ctx, "exprs");
  const size_t count = inner_exprs(exprs, ctx).size();
  if (count < 2)
    ctx.raise_user_exception(codes::kComparisonTooFewExprs, "Comparison " + ctx.function +
                                                                "() requires at least 2 expressions, got " +
                                                                std::to_string(count));
  TypePtr list = expr_type(exprs, ctx);
  TypePtr element = list ? list->get_array_inner_type() : nullptr;
  if (element && !element->is_unknown()) return element;
  // A list written anew (a macro or VARIANT copy of the call) holds no type
  // of its own: its first typed element gives it.
  for (const ExprPtr &e : inner_exprs(exprs, ctx))
    if (TypePtr t = e ? expr_type(e, ctx) : nullptr; t && !t->is_unknown()) return t;
  return element;
}

}  // namespace

namespace {

// Extreme alone gives a result type of its own; the other kinds are checks that end in BOOLEAN. A
// new kind needs a case in the switch of infer_comparison, which has no default: without one its
// calls would be typed BOOLEAN unchecked.
enum class ComparisonKind { Ordering, Range, NullTest, DisplayEquality, Extreme };

// The functions this rule types, found by one lookup of the name.
const std::unordered_map<std::string_view, ComparisonKind> &comparison_functions() {
  // The keys are views of string literals, which live as long as the program; a key taken from a
  // temporary string would dangle.
  static const std::unordered_map<std::string_view, ComparisonKind> kFunctions = {
      {"LESS_THAN", ComparisonKind::Ordering},
      {"GREATER_THAN", ComparisonKind::Ordering},
      {"LESS_THAN_OR_EQUALS", ComparisonKind::Ordering},
      {"GREATER_THAN_OR_EQUALS", ComparisonKind::Ordering},
      {"EQUALS", ComparisonKind::Ordering},
      {"NOT_EQUALS", ComparisonKind::Ordering},
      {"BETWEEN", ComparisonKind::Range},
      {"NOT_BETWEEN", ComparisonKind::Range},
      {"IS_NULL", ComparisonKind::NullTest},
      {"IS_NOT_NULL", ComparisonKind::NullTest},
      {"DISPLAYS_AS", ComparisonKind::DisplayEquality},
      {"NOT_DISPLAYS_AS", ComparisonKind::DisplayEquality},
      {"GREATEST_FN", ComparisonKind::Extreme},
      {"LEAST_FN", ComparisonKind::Extreme},
  };
  return kFunctions;
}

}  // namespace

std::optional<RuleResult> infer_comparison(InferenceContext &ctx) {
  const auto found = comparison_functions().find(ctx.function);
  if (found == comparison_functions().end()) return std::nullopt;
  switch (found->second) {
    case ComparisonKind::Ordering: check_ordering(ctx); break;
    case ComparisonKind::Range: check_range(ctx); break;
    case ComparisonKind::NullTest: check_null_test(ctx); break;
    case ComparisonKind::DisplayEquality: check_display_equality(ctx); break;
    // Returns directly, past the BOOLEAN that the four checks share.
    case ComparisonKind::Extreme: return ctx.r(own(extreme_type(ctx)));
  }
  return ctx.r(datamodel::scalar("BOOLEAN"));
}


// Reads the same table as infer_comparison, so one new entry is enough for the guard and the rule
// to agree.
bool claims_comparison(std::string_view f, const FunctionFacts &) { return comparison_functions().contains(f); }

}  // namespace tarnwick::translator::inference
