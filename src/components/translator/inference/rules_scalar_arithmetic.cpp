// The arithmetic rule: operators whose result keeps an exact numeric type.
// Two integers give the wider integer; two DECIMALs (an integer meeting a
// DECIMAL counts as its own DECIMAL) give a DECIMAL whose width and scale
// follow from the operands' by a formula per operator. Any other pair of
// operands is not this rule's.
#include <algorithm>
#include <string>

#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_scalar_support.h"
#include "datamodel/types/unification.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using namespace scalar;

namespace {

constexpr int64_t kMaxDecimalWidth = 38;

bool is_arithmetic(const std::string &f) {
  return f == "ADD"sv || f == "SUBTRACT"sv || f == "MULTIPLY"sv || f == "DIVIDE_TYPE"sv || f == "TRY_DIVIDE_TYPE"sv ||
         f == "MODULO"sv;
}

// Width and scale of the result; the scale is never capped, and only
// addition, subtraction and multiplication cap the width.
std::pair<int64_t, int64_t> decimal_result(const std::string &f, int64_t w1, int64_t s1, int64_t w2, int64_t s2) {
  if (f == "ADD"sv || f == "SUBTRACT"sv)
    return {std::min(kMaxDecimalWidth, std::max(s1, s2) + std::max(w1 - s1, w2 - s2) + 1), std::max(s1, s2)};
  if (f == "MULTIPLY"sv) return {std::min(kMaxDecimalWidth, w1 + w2), s1 + s2};
  if (f == "MODULO"sv) return {std::min(w1 - s1, w2 - s2) + std::max(s1, s2), std::max(s1, s2)};
  return {w1, s1};  // DIVIDE_TYPE, TRY_DIVIDE_TYPE
}

}  // namespace

std::optional<RuleResult> infer_arithmetic(InferenceContext &ctx) {
  if (!is_arithmetic(ctx.function)) return std::nullopt;
  auto [t1, t2] =
      make_xxxint_compatible_with_xxxint_or_decimal(param(ctx, "expr1"), param(ctx, "expr2"), *ctx.local_features);
  if (!t1 || !t2) return std::nullopt;
  // Two integers come back as their common type, the one object twice.
  if (t1->is_xxxint() && t2->is_xxxint())
    return ctx.r(shared_type(t1 == t2 ? t1 : datamodel::get_xxxint_type_from_xxxint_types(t1, t2)));
  if (!t1->is_decimal() || !t2->is_decimal()) return std::nullopt;
  const auto &d1 = static_cast<const datamodel::ScalarType &>(*t1);
  const auto &d2 = static_cast<const datamodel::ScalarType &>(*t2);
  const auto [width, scale] =
      decimal_result(ctx.function, d1.width.value_or(0), d1.scale.value_or(0), d2.width.value_or(0), d2.scale.value_or(0));
  return ctx.r(datamodel::ScalarType::decimal(width, scale));
}


bool claims_arithmetic(std::string_view f, const FunctionFacts &) { return is_arithmetic(std::string(f)); }

}  // namespace tarnwick::translator::inference
