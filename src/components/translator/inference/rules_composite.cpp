// Registration of the composite-value rules in the rule chain, and the
// small helpers they share.
#include "components/translator/inference/rules_composite.h"

#include <exception>
#include <string_view>

#include "components/translator/inference/rules.h"

namespace tarnwick::translator::inference {

namespace composite {

// Binds the composite-value rule bodies to the chain and provides helpers for type texts,
// feature-set handles and row fields. register_composite_inference_rules pairs every body with a
// guard that compares the function name with a fixed list. Those guards decide the bits in a
// function's mask, so a name missing from a guard keeps its rule from being asked while that mask
// is in force. The text helpers answer "None" for a null type and use type_name() when the fuller
// rendering throws, so a message can still be built.
std::string corvex_text(const TypePtr &t) {
  if (!t) return "None";
  try {
    return t->serialize(shared::LanguageEnum::CORVEX);
  } catch (const std::exception &) {
    return t->type_name();
  }
}

// Only standard exceptions from repr() lead to the fallback; a failure in type_name() itself
// reaches the caller.
std::string debug_text(const TypePtr &t) {
  if (!t) return "None";
  try {
    return t->repr();
  } catch (const std::exception &) {
    return t->type_name();
  }
}

datamodel::LocalFeaturesPtr shared_handle(LocalFeatures &set) {
  // lock() gives null when no shared_ptr owns the set, for example when it lives on the stack.
  // Otherwise the returned handle shares ownership and keeps the set alive.
  if (auto owner = set.weak_from_this().lock()) return std::static_pointer_cast<LocalFeatures>(owner);
  // Aliasing an empty owner gives a non-null pointer that owns nothing and never deletes the set,
  // so the handle is valid only as long as the caller's set is.
  return datamodel::LocalFeaturesPtr(datamodel::LocalFeaturesPtr(), &set);
}

std::vector<datamodel::ExprPtr> inner_exprs(const datamodel::ExprPtr &list, const LocalFeatures &set) {
  std::vector<datamodel::ExprPtr> out;
  if (!list) return out;
  for (auto &e : list->get_inner_exprs(&set))
    if (e) out.push_back(std::move(e));
  return out;
}

// A null row gives no names, the same result as a row without fields.
std::vector<std::string> field_names(const TypePtr &row) {
  std::vector<std::string> out;
  if (!row) return out;
  for (const auto &f : row->get_row_inner_type()) out.push_back(f->name);
  return out;
}

datamodel::RowFieldPtr get_row_field_object(const std::string &base_name, const datamodel::RowField &field,
                                            bool prefixed) {
  // With base name "t" and field "id", the new field is "t_id" when prefixed and "id" otherwise.
  return datamodel::row_field(prefixed ? base_name + "_" + field.name : field.name, field.field_type);
}

}  // namespace composite

namespace {

// The rows' guards, from the names each rule's body claims.
template <size_t N>
bool named_in(std::string_view f, const std::string_view (&names)[N]) {
  for (std::string_view n : names)
    if (f == n) return true;
  return false;
}

// Like the other guards here, this one ignores the facts and depends on the name alone. When a
// rule's body starts to answer for another function, its name must be added to the guard as well.
bool claims_index(std::string_view f, const FunctionFacts &) {
  static constexpr std::string_view kNames[] = {"INDEX_UNIQUE",    "INDEX_MULTI",     "ELEMENT_AT_KEY", "ELEMENTS_AT_KEY",
                                                "ELEMENT_AT_POS", "ELEMENTS_AT_POS", "SLICE",          "SLICE_END"};
  return named_in(f, kNames);
}
bool claims_unwrap_flatten(std::string_view f, const FunctionFacts &) {
  static constexpr std::string_view kNames[] = {"UNWRAP_ONE", "UNWRAP", "FLATTEN_FN", "UNNEST"};
  return named_in(f, kNames);
}
bool claims_merge(std::string_view f, const FunctionFacts &) {
  static constexpr std::string_view kNames[] = {"MERGE_FN", "ARRAY_MERGE_FN", "ARRAY_MERGE_JOIN_FN"};
  return named_in(f, kNames);
}
bool claims_carry(std::string_view f, const FunctionFacts &) { return f == "CARRY"; }
bool claims_scd(std::string_view f, const FunctionFacts &) { return f == "SCD_AT_TIME" || f == "ACCUMULATION_AT_TIME"; }
bool claims_extract(std::string_view f, const FunctionFacts &) { return f == "EXTRACT"; }
bool claims_extend(std::string_view f, const FunctionFacts &) { return f == "EXTEND"; }
bool claims_macro_or_udf(std::string_view f, const FunctionFacts &) { return f == "POTENTIAL_MACRO_OR_UDF"; }
bool claims_transforms(std::string_view f, const FunctionFacts &) {
  static constexpr std::string_view kNames[] = {"TRANSFORM_L", "TRANSFORM_C", "TRANSFORM_U", "TRANSFORM_A"};
  return named_in(f, kNames);
}
bool claims_related(std::string_view f, const FunctionFacts &) { return f == "RELATED"; }
bool claims_with_bindings(std::string_view f, const FunctionFacts &) { return f == "EXTERNAL_WITH_BINDINGS"; }
bool claims_constructors(std::string_view f, const FunctionFacts &) {
  return f == "ROW_CONSTRUCTOR" || f == "ARRAY_CONSTRUCTOR";
}
bool claims_zip(std::string_view f, const FunctionFacts &) { return f == "ZIP_FN"; }
bool claims_array_misc(std::string_view f, const FunctionFacts &) {
  return f == "ARRAY_CONCAT_FN" || f == "ARRAY_HISTOGRAM";
}
bool claims_to_base(std::string_view f, const FunctionFacts &) { return f == "TO_BASE"; }
bool claims_bind(std::string_view f, const FunctionFacts &) {
  static constexpr std::string_view kNames[] = {"BIND_SQL", "BIND_SQL_OR", "BIND_VALUES", "BIND_COLUMNS"};
  return named_in(f, kNames);
}

}  // namespace

// Names must match the chain's row table exactly; a misspelt one throws and leaves the rows after
// it unbound. The order of these calls does not affect priority, which comes from the table.
// Running this again binds the same pairs but raises the binding counter, so masks noted before
// are no longer used.
void register_composite_inference_rules() {
  register_inference_rule("_infer_index_functions", &infer_index_functions, &claims_index);
  register_inference_rule("_infer_unwrap_flatten", &infer_unwrap_flatten, &claims_unwrap_flatten);
  register_inference_rule("_infer_merge_functions", &infer_merge_functions, &claims_merge);
  register_inference_rule("_infer_carry", &infer_carry, &claims_carry);
  register_inference_rule("_infer_scd", &infer_scd, &claims_scd);
  register_inference_rule("_infer_extract", &infer_extract, &claims_extract);
  register_inference_rule("_infer_extend", &infer_extend, &claims_extend);
  register_inference_rule("_infer_potential_macro_or_udf", &infer_potential_macro_or_udf, &claims_macro_or_udf);
  register_inference_rule("_infer_transforms", &infer_transforms, &claims_transforms);
  register_inference_rule("_infer_related", &infer_related, &claims_related);
  register_inference_rule("_infer_external_with_bindings", &infer_external_with_bindings, &claims_with_bindings);
  register_inference_rule("_infer_constructors", &infer_constructors, &claims_constructors);
  register_inference_rule("_infer_zip", &infer_zip, &claims_zip);
  register_inference_rule("_infer_array_misc", &infer_array_misc, &claims_array_misc);
  register_inference_rule("_infer_to_base", &infer_to_base, &claims_to_base);
  register_inference_rule("_infer_bind", &infer_bind, &claims_bind);
}

}  // namespace tarnwick::translator::inference
