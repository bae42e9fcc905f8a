// Feature and function lookup: which feature a name denotes in the
// statement at hand (the local feature set first, then the registry store
// of the request), the typed accessors built on that, the type and shape of
// an expression, and ranked suggestions when a called function does not
// exist. Nothing here keeps state between calls; the local set is only read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/registry/features_error_codes.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/value.h"

namespace tarnwick::registry {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using datamodel::TypePtr;
using ParamName = std::string;

// ---- lookup ----

// The local feature of exactly `feature_name`, or nullptr. A local name that
// differs only in (ASCII) letter case raises ApplicationException
// "FEATURE-NOT-STRICTLY-FOUND-IN-LOCAL-FEATURES". No name checks.
FeaturePtr get_feature_from_local_features(std::string_view feature_name, const LocalFeatures &local_features);
// The feature the request's registry store holds under `feature_name`, or
// nullptr (also when the request has no store). Store errors pass through.
FeaturePtr get_feature_from_registry(std::string_view feature_name);
// Name checks ("INVALID-FEATURE-NAME-NOT-STRING", "-EMPTY", "-NOT-VALID"),
// then the local set, then the registry; nullptr when found nowhere.
FeaturePtr get_feature_or_none(const shared::Value &feature_name, const LocalFeatures &local_features);
FeaturePtr get_feature_or_none(std::string_view feature_name, const LocalFeatures &local_features);
// Exact local membership, else the store's own answer; no name checks.
bool is_feature(std::string_view feature_name, const LocalFeatures &local_features);
// As get_feature_or_none, but a miss raises UserException "FUNCTION-NOT-FOUND"
// (the name is the callee of an unknown call) or "FEATURE-NOT-FOUND".
// Returns the very feature held, never a copy.
FeaturePtr get_feature(const shared::Value &feature_name, const LocalFeatures &local_features);
FeaturePtr get_feature(std::string_view feature_name, const LocalFeatures &local_features);
inline FeaturePtr get_feature(const std::string &feature_name, const LocalFeatures &local_features) {
  return get_feature(std::string_view(feature_name), local_features);
}
inline FeaturePtr get_feature(const char *feature_name, const LocalFeatures &local_features) {
  return get_feature(std::string_view(feature_name), local_features);
}
inline FeaturePtr get_feature_or_none(const std::string &feature_name, const LocalFeatures &local_features) {
  return get_feature_or_none(std::string_view(feature_name), local_features);
}
inline FeaturePtr get_feature_or_none(const char *feature_name, const LocalFeatures &local_features) {
  return get_feature_or_none(std::string_view(feature_name), local_features);
}

// ---- accessors (each fails as get_feature fails) ----

std::string get_feature_function(std::string_view feature_name, const LocalFeatures &local_features);
// The feature's own parameter expression; ApplicationException "PARAM-NOT-FOUND".
ExprPtr get_feature_param(std::string_view feature_name, std::string_view param_name,
                          const LocalFeatures &local_features);
TypePtr get_feature_param_type(std::string_view feature_name, std::string_view param_name,
                               const LocalFeatures &local_features);
// The feature's type, shared with the feature (nullptr when it has none):
// read it, or clone() it before changing it.
TypePtr get_feature_type(std::string_view feature_name, const LocalFeatures &local_features);

// ---- expression type and shape ----

// The type of `expr`: an identifier takes the (copied) type of the local
// feature it names, or UnknownType when the set has none of that name; an
// array is typed from its elements (one kind of element widened, several
// kinds an array of UnknownType, none the empty type). Nesting deeper than
// shared::kMaxValueDepth raises ApplicationException "VALUE-TOO-DEEP".
TypePtr get_expr_type(const ExprPtr &expr, const LocalFeatures &local_features);
// The key under which element types count as one kind: "DECIMAL", "XXXINT",
// or the type's outer CORVEX text.
std::string shallow_normalize(const datamodel::Type &t);
// The elements of an array, or of the ARRAY_CONSTRUCTOR feature an
// identifier names; empty for an empty expression or one of unknown type.
// A null `local_features` counts as an empty set.
std::vector<ExprPtr> get_inner_exprs_universal(const shared::Value &expr, const LocalFeatures *local_features);
std::vector<ExprPtr> get_inner_exprs_universal(const ExprPtr &expr, const LocalFeatures *local_features);
bool is_empty_expr_universal(const ExprPtr &expr, const LocalFeatures &local_features);
bool expr_has_array_shape_or_empty(const shared::Value &expr, const LocalFeatures &local_features);
bool expr_has_array_shape_or_empty(const ExprPtr &expr, const LocalFeatures &local_features);

// ---- function-name suggestions ----

inline constexpr double kMinSimilarityThreshold = 0.75;
inline constexpr double kBackupThreshold = 0.65;

// (true, callee) when a call of `feature_name` that names no declared
// function is written in the statement, else (false, nullopt).
std::pair<bool, std::optional<std::string>> is_potential_function_call_error(std::string_view feature_name,
                                                                             const LocalFeatures &local_features);
// Declared functions, their aliases and the local UDF and MACRO names,
// once each, in code-point order.
std::vector<std::string> get_all_available_function_names(const LocalFeatures &local_features);
double calculate_function_similarity_score(std::string_view attempted_name, std::string_view candidate_name);
std::vector<std::string> suggest_similar_function_names(std::string_view attempted_name,
                                                        const LocalFeatures &local_features,
                                                        int64_t max_suggestions = 5);
std::vector<std::string> suggest_similar_types();

// Python's difflib.SequenceMatcher(None, a, b).ratio() over code points.
double sequence_matcher_ratio(std::u32string_view a, std::u32string_view b);

// Registers the hub operation LocalFeatures.load_features: each name the
// set lacks (exact) is read from the registry store and added when found;
// names found nowhere are left for the lookup that needs them.
// The request entry also binds its slot `get_feature_function` to
// registry::get_feature_function from the same line of the component list.
void register_feature_lookup_component();

}  // namespace tarnwick::registry
