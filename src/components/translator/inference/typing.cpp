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

RuleResult from_declared_signatures(InferenceContext &ctx) {
  if (datamodel::get_function_inference_mode(ctx.function) == shared::InferenceModeEnum::DYNAMIC)
    throw ApplicationException(codes::kFunctionInferenceModeDynamicFallthrough,
                               "Function " + ctx.function +
                                   " has inference_mode=DYNAMIC but fell through to static signature matching. All "
                                   "input type combinations must be handled in the custom inference block in "
                                   "inference.");
  const std::string signature = match_declared_signature_or_raise(ctx, call_type_map(ctx));
  const std::string output_family = signature.substr(signature.rfind('.') + 1);
  TypePtr type = datamodel::type_family_to_type(output_family);

  auto ambiguous = [&](const char *code) {
    throw ApplicationException(code, "Output type output_type=" + type->repr() + " with signature signature=" +
                                         shared::py_repr_str(signature) + " needs dynamic inference!");
  };
  if (type->is_array() || type->is_array_of_rows()) {
    TypePtr element = type->get_array_inner_type();
    if (!element || element->is_unknown()) ambiguous(codes::kOutputTypeAutoInferredAmbiguousArray);
  }
  if (type->is_row()) ambiguous(codes::kOutputTypeAutoInferredAmbiguous);
  return {type, signature};
}

}  // namespace

std::optional<RuleResult> infer_feature_type_and_signature(const std::string &feature_name,
                                                           LocalFeatures &local_features) {
  if (!local_features.contains(feature_name))
    throw shared::UserException(codes::kFeatureNotFoundInfer,
                                "Feature feature_name=" + shared::py_repr_str(feature_name) +
                                    " not found in available features " +
                                    shared::py_repr_str_list(local_features.available_features_named()));
  std::optional<shared::LanguageEnum> language = local_features.get_language();
  datamodel::FeaturePtr held = local_features.get(feature_name);
  if (!held)
    throw ApplicationException(codes::kFeatureTypeNotType, "Feature feature_name=" +
                                                               shared::py_repr_str(feature_name) +
                                                               " should have a Type, not feature_type=None");
  // A feature without any type reads as one whose type is still unknown.
  if (held->feature_type && !held->feature_type->is_unknown()) return std::nullopt;
  if (!language) throw ApplicationException(codes::kLanguageNotSet, "Language is not set in local_features");

  InferenceContext ctx{feature_name, registry::get_feature_function(feature_name, local_features),
                       registry::get_feature(feature_name, local_features), &local_features, *language};
  if (feature_name == kFakeAggregationMetric) return ctx.r(datamodel::scalar("BIGINT"));

  run_validations(ctx);
  if (std::optional<RuleResult> claimed = run_inference_rules(ctx)) return claimed;
  return from_declared_signatures(ctx);
}

}  // namespace tarnwick::translator::inference
