// Integer and DECIMAL promotion, shared by comparisons, ranges, arithmetic
// and casts: two integers meet at the wider one; an integer meeting a
// DECIMAL becomes the DECIMAL that holds every value of its kind.
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_scalar_support.h"
#include "datamodel/error_codes.h"
#include "datamodel/types/unification.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::inference {

using namespace scalar;

namespace {

// Brings operand types to a form in which they can be compared or combined. The overloads that
// take types do the work; those that take expressions resolve the types from the local features
// and call them. The two-operand form also widens a pair of integers, while the three-operand form
// leaves integers alone unless a DECIMAL is among the types. Types that are null, or neither
// integer nor DECIMAL, pass through unchanged for the caller to judge.
TypePtr as_decimal(const TypePtr &xxxint) {
  const auto [width, scale] = get_decimal_params_from_xxxint_type(xxxint);
  return datamodel::ScalarType::decimal(width, scale);
}

bool is_int(const TypePtr &t) { return t && t->is_xxxint(); }
bool is_dec(const TypePtr &t) { return t && t->is_decimal(); }

}  // namespace

// The scale is 0 and the narrower types take the digits of their largest value: SMALLINT ends at
// 32767, hence 5.
std::pair<int64_t, int64_t> get_decimal_params_from_xxxint_type(const TypePtr &xxxint_type) {
  if (xxxint_type) {
    // BIGINT takes 20 digits, one more than its largest value has.
    if (xxxint_type->is_tinyint()) return {3, 0};
    if (xxxint_type->is_smallint()) return {5, 0};
    if (xxxint_type->is_int()) return {10, 0};
    if (xxxint_type->is_bigint()) return {20, 0};
  }
  // A null type ends here too. This is an ApplicationException, not a user exception, so callers
  // test for an integer first.
  throw shared::ApplicationException(datamodel::codes::kTypeNotXxxint,
                                     "Type expr_type=" + debug(xxxint_type) + " is not a xxxint");
}

std::pair<TypePtr, TypePtr> make_xxxint_compatible_with_xxxint_or_decimal(const TypePtr &t1, const TypePtr &t2) {
  if (is_int(t1) && is_int(t2)) {
    TypePtr common = datamodel::get_xxxint_type_from_xxxint_types(t1, t2);
    // Returning one object twice lets infer_arithmetic see by pointer that the common type is
    // already found.
    return {common, common};
  }
  TypePtr a = t1, b = t2;
  // At most one of these two lines acts, since each needs the other side to be a DECIMAL already.
  // INT with DECIMAL(10, 2) gives DECIMAL(10, 0) and DECIMAL(10, 2).
  if (is_int(a) && is_dec(b)) a = as_decimal(a);
  if (is_int(b) && is_dec(a)) b = as_decimal(b);
  return {a, b};
}

std::pair<TypePtr, TypePtr> make_xxxint_compatible_with_xxxint_or_decimal(
    const datamodel::ExprPtr &expr1, const datamodel::ExprPtr &expr2, const datamodel::LocalFeatures &local_features) {
  return make_xxxint_compatible_with_xxxint_or_decimal(expr1->get_type(&local_features),
                                                       expr2->get_type(&local_features));
}

std::tuple<TypePtr, TypePtr, TypePtr> make_xxxint_compatible_with_xxxint_or_decimal_3(const TypePtr &t1,
                                                                                      const TypePtr &t2,
                                                                                      const TypePtr &t3) {
  if (!is_dec(t1) && !is_dec(t2) && !is_dec(t3)) return {t1, t2, t3};
  // One DECIMAL is enough to promote every integer: BIGINT, DECIMAL(10, 2), VARCHAR become
  // DECIMAL(20, 0), DECIMAL(10, 2), VARCHAR.
  auto promote = [](const TypePtr &t) { return is_int(t) ? as_decimal(t) : t; };
  return {promote(t1), promote(t2), promote(t3)};
}

std::tuple<TypePtr, TypePtr, TypePtr> make_xxxint_compatible_with_xxxint_or_decimal_3(
    const datamodel::ExprPtr &expr1, const datamodel::ExprPtr &expr2, const datamodel::ExprPtr &expr3,
    const datamodel::LocalFeatures &local_features) {
  return make_xxxint_compatible_with_xxxint_or_decimal_3(
      expr1->get_type(&local_features), expr2->get_type(&local_features), expr3->get_type(&local_features));
}

}  // namespace tarnwick::translator::inference
