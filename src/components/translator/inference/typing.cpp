// Typing one feature: checks, the rule chain, then the declared signatures.
#include "components/translator/inference/typing.h"

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules.h"
#include "components/translator/inference/validations.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::inference {

using shared::ApplicationException;

namespace {

// The fallback when no rule claimed the feature. It recovers the output type from the text of the
// matched signature, which carries only a family name, so families that need more detail than a
// name are refused.
RuleResult from_declared_signatures(InferenceContext &ctx) {
  if (ctx.declaration().inference_mode == shared::InferenceModeEnum::DYNAMIC)
    throw ApplicationException(codes::kFunctionInferenceModeDynamicFallthrough,
                               "Function " + ctx.function +
                                   " has inference_mode=DYNAMIC but fell through to static signature matching. All "
                                   "input type combinations must be handled in the custom inference block in "
                                   "inference.");
  // Raises the user error itself when nothing matches, so the text below always comes from a
  // signature that accepted the call.
  const std::string signature = match_declared_signature_or_raise(ctx, call_type_map(ctx));
  // The result family is whatever follows the last dot: "F.VARCHAR.BIGINT" gives "BIGINT". Dots
  // earlier in the text do not matter.
  const std::string output_family = signature.substr(signature.rfind('.') + 1);
  TypePtr type = datamodel::type_family_to_type(output_family);

  // Throws on every call, so the checks below need no return after it. The caller picks the error
  // code, which tells arrays and rows apart.
  auto ambiguous = [&](const char *code) {
    throw ApplicationException(code, "Output type output_type=" + type->repr() + " with signature signature=" +
                                         shared::py_repr_str(signature) + " needs dynamic inference!");
  };
  // An array is accepted only when its family also settles the element type; a missing or unknown
  // element would leave the feature half typed.
  if (type->is_array() || type->is_array_of_rows()) {
    TypePtr element = type->get_array_inner_type();
    if (!element || element->is_unknown()) ambiguous(codes::kOutputTypeAutoInferredAmbiguousArray);
  }
  // Rows are refused without a look at their fields, since a family name cannot say which fields
  // the row has.
  if (type->is_row()) ambiguous(codes::kOutputTypeAutoInferredAmbiguous);
  return {type, signature};
}

// Upper bound for the width, inclusive. The scale has no constant of its own: it is bounded by the
// width of the same type.
constexpr int64_t kMaxDecimalWidth = 38;

// Refuses a DECIMAL that no engine takes, anywhere in the type (as an array
// element or a row field too), located at the feature.
void require_decimals_in_range(InferenceContext &ctx, const TypePtr &type) {
  // Most types are one plain scalar: answered without the stack.
  if (!type || (type->kind() == datamodel::TypeKind::Scalar && !type->is_decimal())) return;
  // An explicit stack replaces recursion, so nesting such as an array of rows of arrays is walked
  // in one loop. The order of the walk affects only which bad DECIMAL is reported when there are
  // several: fields come off the stack last first.
  std::vector<TypePtr> stack{type};
  while (!stack.empty()) {
    TypePtr t = std::move(stack.back());
    stack.pop_back();
    // A row field or an array element may have no type yet. Its null pointer is pushed like the
    // others and dropped here.
    if (!t) continue;
    if (t->is_row()) {
      for (const auto &f : t->get_row_inner_type()) stack.push_back(f->field_type);
    } else if (t->is_array()) {
      stack.push_back(t->get_array_inner_type());
    } else if (t->is_decimal()) {
      // A DECIMAL lacking a width or a scale has nothing to compare and is let through; both must
      // be present before they are dereferenced below.
      const auto *d = dynamic_cast<const datamodel::ScalarType *>(t.get());
      if (!d || !d->width || !d->scale) continue;
      // DECIMAL(38, 38) passes, DECIMAL(39, 2) fails on the width and DECIMAL(10, 12) on the
      // scale. The message prints this inner type, not the row or array around it.
      if (*d->width > kMaxDecimalWidth || *d->scale > *d->width)
        ctx.raise_user_exception(codes::kDecimalOutOfRange,
                                 "The type " + t->serialize(shared::LanguageEnum::CORVEX) + " of " + ctx.feature_name +
                                     " is no valid DECIMAL: its width must be at most " +
                                     std::to_string(kMaxDecimalWidth) + " and its scale at most its width.");
    }
  }
}

// The output type and the types written as arguments (CAST's target).
std::optional<RuleResult> checked(InferenceContext &ctx, std::optional<RuleResult> result) {
  // Passes the result through unchanged, or raises. Both typing paths, rules and declared
  // signatures, go through here.
  if (result) require_decimals_in_range(ctx, result->first);
  // A type written as an argument need not show up in the output type, so it is tested separately.
  // Only parameters that are themselves literals are examined; the literal test is also what makes
  // the static_cast below valid.
  if (ctx.feature)
    for (const auto &[param, e] : ctx.feature->params)
      if (e && e->is_literal())
        if (auto written = static_cast<const datamodel::LiteralExpr &>(*e).value.object_as<datamodel::Type>())
          require_decimals_in_range(ctx, written);
  return result;
}

// Typing with the facts of a walk's table, or read for this feature alone
// (nullptr).
std::optional<RuleResult> type_one(const std::string &feature_name, LocalFeatures &local_features,
                                   const datamodel::FeaturePtr &held, FunctionFactsTable *functions);

}  // namespace

// Reads the record by name for callers that do not hold it. A null record is passed on as it is,
// and type_one finds out which error it stands for.
std::optional<RuleResult> infer_feature_type_and_signature(const std::string &feature_name,
                                                           LocalFeatures &local_features) {
  return infer_feature_type_and_signature(feature_name, local_features, local_features.get(feature_name));
}

std::optional<RuleResult> infer_feature_type_and_signature(const std::string &feature_name,
                                                           LocalFeatures &local_features,
                                                           const datamodel::FeaturePtr &held) {
  return type_one(feature_name, local_features, held, nullptr);
}

// Passes the table by address, which is how type_one tells this case from the one without a table.
// The table must outlive the call, as the context keeps a pointer into it.
std::optional<RuleResult> infer_feature_type_and_signature(const std::string &feature_name,
                                                           LocalFeatures &local_features,
                                                           const datamodel::FeaturePtr &held,
                                                           FunctionFactsTable &functions) {
  return type_one(feature_name, local_features, held, &functions);
}

namespace {

// The order matters: existence first, then the known type, then the language, and only then the
// context that the checks and rules work on. Nothing is validated for a feature that already has
// its type.
std::optional<RuleResult> type_one(const std::string &feature_name, LocalFeatures &local_features,
                                   const datamodel::FeaturePtr &held, FunctionFactsTable *functions) {
  // Two failures share a null record and are told apart here: a name the set lacks is the user's
  // error, while a name present without a record is an internal one, thrown next.
  if (!held && !local_features.contains(feature_name))
    throw shared::UserException(codes::kFeatureNotFoundInfer,
                                "Feature feature_name=" + shared::py_repr_str(feature_name) +
                                    " not found in available features " +
                                    shared::py_repr_str_list(local_features.available_features_named()));
  std::optional<shared::LanguageEnum> language = local_features.get_language();
  if (!held)
    throw ApplicationException(codes::kFeatureTypeNotType, "Feature feature_name=" +
                                                               shared::py_repr_str(feature_name) +
                                                               " should have a Type, not feature_type=None");
  // A feature without any type reads as one whose type is still unknown.
  if (held->feature_type && !held->feature_type->is_unknown()) return std::nullopt;
  // Tested after the early return above, so a feature whose type is known gives nullopt even in a
  // set without a language. The dereference below relies on this test.
  if (!language) throw ApplicationException(codes::kLanguageNotSet, "Language is not set in local_features");

  // The registry looks in the set first: the record held is the one it
  // would give.
  InferenceContext ctx{feature_name, held->function, held, &local_features, *language};
  // Has to be set before the checks run, since they already read the facts of the function.
  if (functions) ctx.facts_ = &functions->of(held->function);
  // The placeholder leaves before the checks, the rules and the signatures, so its function needs
  // no declaration that would accept the call.
  if (feature_name == kFakeAggregationMetric) return ctx.r(datamodel::scalar("BIGINT"));

  // Runs before the rules so that they see arguments that passed the general checks. For a DYNAMIC
  // function that declares signatures, this step has already required one of them to match.
  run_validations(ctx);
  // A rule that claims the feature settles it, and the declared signatures are then not used for
  // its type. They are consulted only when the chain returns nullopt.
  if (std::optional<RuleResult> claimed = run_inference_rules(ctx)) return checked(ctx, std::move(claimed));
  return checked(ctx, from_declared_signatures(ctx));
}

}  // namespace

}  // namespace tarnwick::translator::inference
