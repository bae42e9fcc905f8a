// Typing one feature: a feature whose type is already known is left alone;
// any other gets an inference context, passes the pre-typing checks, and is
// typed by the first rule of the chain that claims it, or else by the first
// declared signature of its function that accepts its argument types.
#pragma once

#include <optional>
#include <string>

#include "components/translator/inference/context.h"

namespace tarnwick::translator::inference {

// The name of the placeholder aggregate that the in-transform aggregation
// adds; it is typed BIGINT without any check.
inline constexpr const char *kFakeAggregationMetric = "FAKE_AGGREGATION_METRIC";

// (type, signature text) for a feature whose type is still unknown (or
// absent), nullopt for one whose type is known. Nothing is written on the
// feature: the driver stores the result.
//
// UserException "FEATURE-NOT-FOUND-INFER" when the set lacks the name;
// ApplicationException "FEATURE-TYPE-NOT-TYPE" when the set holds the name
// without a feature record, "LANGUAGE-NOT-SET" when the set has no target
// language, "FUNCTION-INFERENCE-MODE-DYNAMIC-FALLTHROUGH" when no rule
// claims a DYNAMIC function, "OUTPUT-TYPE-AUTO-INFERRED-AMBIGUOUS(-ARRAY)"
// when a declared signature gives a row or an array of unknown elements;
// UserException "FUNCTION-SIGNATURE-UNKNOWN" when no signature accepts the
// call. Errors of the checks, the rules and the lookups pass through.
std::optional<RuleResult> infer_feature_type_and_signature(const std::string &feature_name,
                                                           LocalFeatures &local_features);
// The same, given the record the set holds under the name (nullptr when it
// holds none), as a caller that has just read it passes it.
std::optional<RuleResult> infer_feature_type_and_signature(const std::string &feature_name,
                                                           LocalFeatures &local_features,
                                                           const datamodel::FeaturePtr &held);
// The same, reading the function's facts from a walk's table.
std::optional<RuleResult> infer_feature_type_and_signature(const std::string &feature_name,
                                                           LocalFeatures &local_features,
                                                           const datamodel::FeaturePtr &held,
                                                           FunctionFactsTable &functions);

}  // namespace tarnwick::translator::inference
