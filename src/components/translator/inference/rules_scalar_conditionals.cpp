// The conditional rules: CASE_WHEN, CASE_WHEN_VALUE and IF check the shape
// of the call, then take the common type of every result branch, the ELSE
// or false branch included when it is given.
#include <string>
#include <vector>

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_scalar_support.h"
#include "datamodel/types/unification.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using namespace scalar;
using datamodel::ExprPtr;

namespace {

// Types a conditional call by collecting its result expressions and unifying their types.
// infer_case_when and infer_if check the call first and raise at the first failure, then pass
// their results, the fallback one last, to unify_branches. That function resolves each type
// against the local features and gives unify_types a callback, so a mismatch is raised as a user
// exception on the calling context.
TypePtr unify_branches(const InferenceContext &ctx, const std::vector<ExprPtr> &branches, const char *code,
                       const std::string &message) {
  std::vector<TypePtr> types;
  types.reserve(branches.size());
  for (const auto &b : branches) types.push_back(registry::get_expr_type(b, *ctx.local_features));
  return datamodel::unify_types(types, code, message, [&ctx](const std::string &c, const std::string &m) {
    ctx.raise_user_exception(c, m);
  });
}

// The results argument counts the THEN expressions without the ELSE, as the caller has not added
// it yet.
void check_case_when_value(const InferenceContext &ctx, const ExprPtr &then, size_t results) {
  ExprPtr when_base = param(ctx, "when_base");
  ExprPtr values_to_match = param(ctx, "values_to_match");
  const std::vector<ExprPtr> values = inner_exprs(values_to_match, ctx);
  // Has to come before the type checks, which read values[0].
  if (values.empty())
    ctx.raise_user_exception(codes::kCaseWhenValueValuesToMatchEmpty,
                             "CASE_WHEN_VALUE() values_to_match must hold at least one value");
  TypePtr base_type = expr_type(when_base, ctx);
  TypePtr values_type = expr_type(values_to_match, ctx);
  // The base is compared with the type of the first value, while the message shows the type of the
  // whole list. No integer promotion is applied before the comparison.
  if (!datamodel::types_equal(base_type, expr_type(values[0], ctx)))
    ctx.raise_user_exception(codes::kCaseWhenValueWhenBaseValuesToMatchTypeMismatch,
                             "CASE_WHEN_VALUE() when_base and values_to_match must have the same type, got " +
                                 corvex(base_type) + " and " + corvex(values_type));
  // A list whose type could not be resolved is refused like one that is not an array; the same
  // holds for then below.
  if (!values_type || !values_type->is_array())
    ctx.raise_user_exception(codes::kCaseWhenValueValuesToMatchNotArray,
                             "CASE_WHEN_VALUE() values_to_match must be an array, got " + corvex(values_type));
  TypePtr then_type = expr_type(then, ctx);
  if (!then_type || !then_type->is_array())
    ctx.raise_user_exception(codes::kCaseWhenValueThenNotArray,
                             "CASE_WHEN_VALUE() then must be an array, got " + corvex(then_type));
  // Each value needs its own result: three values with two results raise.
  if (values.size() != results)
    ctx.raise_user_exception(codes::kCaseWhenValueValuesToMatchThenLengthMismatch,
                             "CASE_WHEN_VALUE() values_to_match and then arrays must have the same length, got " +
                                 std::to_string(values.size()) + " and " + std::to_string(results));
}

}  // namespace

std::optional<RuleResult> infer_case_when(InferenceContext &ctx) {
  if (ctx.function != "CASE_WHEN"sv && ctx.function != "CASE_WHEN_VALUE"sv) return std::nullopt;
  ExprPtr then = param(ctx, "then");
  ExprPtr else_ = param(ctx, "else");
  std::vector<ExprPtr> branches = inner_exprs(then, ctx);
  if (ctx.function == "CASE_WHEN"sv) {
    // Zero conditions and zero results count as equal, so an empty CASE_WHEN gets past this test.
    // It is stopped by the no-branch check further down, unless an ELSE supplies the one branch.
    const size_t conditions = inner_exprs(param(ctx, "when"), ctx).size();
    if (conditions != branches.size())
      ctx.raise_user_exception(codes::kCaseWhenWhenThenLengthMismatch,
                               "CASE_WHEN() when and then arrays must have the same length, got " +
                                   std::to_string(conditions) + " and " + std::to_string(branches.size()));
  } else {
    check_case_when_value(ctx, then, branches.size());
  }
  // Added after the length checks on purpose of their counts: two conditions with two results and
  // an ELSE make three branches, which would no longer equal the two conditions.
  if (!registry::is_empty_expr_universal(else_, *ctx.local_features)) branches.push_back(else_);
  // The common type starts from the first branch: there must be one.
  if (branches.empty()) ctx.raise_user_exception(codes::kCaseWhenNoBranch, "CASE_WHEN() needs at least one result");
  return ctx.r(own(unify_branches(ctx, branches, codes::kCaseWhenMixedTypes,
                                  "CASE WHEN branches must all have the same type")));
}

std::optional<RuleResult> infer_if(InferenceContext &ctx) {
  if (ctx.function != "IF"sv) return std::nullopt;
  ExprPtr condition = param(ctx, "condition");
  ExprPtr true_value = param(ctx, "true_value");
  ExprPtr false_value = param(ctx, "false_value");
  TypePtr condition_type = registry::get_expr_type(condition, *ctx.local_features);
  // A condition whose type is unresolved is refused as well, not taken for a BOOLEAN.
  if (!condition_type || !condition_type->is_boolean())
    ctx.raise_user_exception(codes::kIfConditionNotBoolean, "IF() condition must be a BOOLEAN");
  // true_value goes in unconditionally, so the list holds at least one branch and needs no
  // emptiness check like the one in infer_case_when.
  std::vector<ExprPtr> branches{true_value};
  if (!registry::is_empty_expr_universal(false_value, *ctx.local_features)) branches.push_back(false_value);
  return ctx.r(own(unify_branches(ctx, branches, codes::kIfMixedTypes,
                                  "IF() true_value and false_value must have the same type")));
}


// Writes out the same two names as the test at the top of infer_case_when; a name added to one
// must be added to the other.
bool claims_case_when(std::string_view f, const FunctionFacts &) { return f == "CASE_WHEN"sv || f == "CASE_WHEN_VALUE"sv; }

bool claims_if(std::string_view f, const FunctionFacts &) { return f == "IF"sv; }

}  // namespace tarnwick::translator::inference
