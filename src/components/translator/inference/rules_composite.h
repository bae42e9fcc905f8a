// The rules of the chain that type composite values: indexes and positional
// access, unwrapping, merges, CARRY, SCD values, EXTRACT, EXTEND, macro and
// user-function calls, transforms, RELATED, external bindings, the row and
// array constructors, ZIP, the array helpers, TO_BASE and the bindings.
//
// Each rule answers nullopt for a function that is not its own; for its own
// it returns the context's `r` of the computed type or raises a user error
// located at the feature (or at the parameter concerned).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/translator/inference/context.h"

namespace tarnwick::translator::inference {

using Answer = std::optional<RuleResult>;

Answer infer_index_functions(InferenceContext &ctx);
Answer infer_unwrap_flatten(InferenceContext &ctx);
Answer infer_merge_functions(InferenceContext &ctx);
Answer infer_carry(InferenceContext &ctx);
Answer infer_scd(InferenceContext &ctx);
Answer infer_extract(InferenceContext &ctx);
Answer infer_extend(InferenceContext &ctx);
Answer infer_potential_macro_or_udf(InferenceContext &ctx);
Answer infer_transforms(InferenceContext &ctx);
Answer infer_related(InferenceContext &ctx);
Answer infer_external_with_bindings(InferenceContext &ctx);
Answer infer_constructors(InferenceContext &ctx);
Answer infer_zip(InferenceContext &ctx);
Answer infer_array_misc(InferenceContext &ctx);
Answer infer_to_base(InferenceContext &ctx);
Answer infer_bind(InferenceContext &ctx);

// The value type of an SCD type: the type of its one field besides
// time_create, time_update and time_delete. "SCD-TYPE-EXPECTED",
// "SCD-NO-FIELDS", "SCD-TOO-MANY-FIELDS" through the context.
TypePtr get_scd_type(const TypePtr &base_type, const InferenceContext &ctx);

// Zero-based index of the first name equal to `field_name` once both are
// upper-cased (full Unicode mapping); absent names keep their place.
std::optional<size_t> get_field_index_with_name(const std::string &field_name,
                                                const std::vector<std::optional<std::string>> &names);

// Binds the rows above in the rule chain.
void register_composite_inference_rules();

namespace composite {

// A type's CORVEX text for a message ("None" for no type).
std::string corvex_text(const TypePtr &t);
// A type's debugging text ("None" for no type).
std::string debug_text(const TypePtr &t);
// The set as the service table's operations take it, without copying it.
datamodel::LocalFeaturesPtr shared_handle(LocalFeatures &set);
// The element expressions of a list parameter, absent entries left out.
std::vector<datamodel::ExprPtr> inner_exprs(const datamodel::ExprPtr &list, const LocalFeatures &set);
// The names of a row type's fields, in order.
std::vector<std::string> field_names(const TypePtr &row);
// A row field keeping `field`'s type, named `base_name` + "_" + its own name
// when `prefixed`, else its own name.
datamodel::RowFieldPtr get_row_field_object(const std::string &base_name, const datamodel::RowField &field,
                                            bool prefixed);

}  // namespace composite

}  // namespace tarnwick::translator::inference
