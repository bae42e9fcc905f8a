// Registration of the composite-value rules in the rule chain, and the
// small helpers they share.
#include "components/translator/inference/rules_composite.h"

#include <exception>

#include "components/translator/inference/rules.h"

namespace tarnwick::translator::inference {

namespace composite {

std::string corvex_text(const TypePtr &t) {
  if (!t) return "None";
  try {
    return t->serialize(shared::LanguageEnum::CORVEX);
  } catch (const std::exception &) {
    return t->type_name();
  }
}

std::string debug_text(const TypePtr &t) {
  if (!t) return "None";
  try {
    return t->repr();
  } catch (const std::exception &) {
    return t->type_name();
  }
}

datamodel::LocalFeaturesPtr shared_handle(LocalFeatures &set) {
  if (auto owner = set.weak_from_this().lock()) return std::static_pointer_cast<LocalFeatures>(owner);
  return datamodel::LocalFeaturesPtr(datamodel::LocalFeaturesPtr(), &set);
}

std::vector<datamodel::ExprPtr> inner_exprs(const datamodel::ExprPtr &list, const LocalFeatures &set) {
  std::vector<datamodel::ExprPtr> out;
  if (!list) return out;
  for (auto &e : list->get_inner_exprs(&set))
    if (e) out.push_back(std::move(e));
  return out;
}

std::vector<std::string> field_names(const TypePtr &row) {
  std::vector<std::string> out;
  if (!row) return out;
  for (const auto &f : row->get_row_inner_type()) out.push_back(f->name);
  return out;
}

datamodel::RowFieldPtr get_row_field_object(const std::string &base_name, const datamodel::RowField &field,
                                            bool prefixed) {
  return datamodel::row_field(prefixed ? base_name + "_" + field.name : field.name, field.field_type);
}

}  // namespace composite

void register_composite_inference_rules() {
  register_inference_rule("_infer_index_functions", &infer_index_functions);
  register_inference_rule("_infer_unwrap_flatten", &infer_unwrap_flatten);
  register_inference_rule("_infer_merge_functions", &infer_merge_functions);
  register_inference_rule("_infer_carry", &infer_carry);
  register_inference_rule("_infer_scd", &infer_scd);
  register_inference_rule("_infer_extract", &infer_extract);
  register_inference_rule("_infer_extend", &infer_extend);
  register_inference_rule("_infer_potential_macro_or_udf", &infer_potential_macro_or_udf);
  register_inference_rule("_infer_transforms", &infer_transforms);
  register_inference_rule("_infer_related", &infer_related);
  register_inference_rule("_infer_external_with_bindings", &infer_external_with_bindings);
  register_inference_rule("_infer_constructors", &infer_constructors);
  register_inference_rule("_infer_zip", &infer_zip);
  register_inference_rule("_infer_array_misc", &infer_array_misc);
  register_inference_rule("_infer_to_base", &infer_to_base);
  register_inference_rule("_infer_bind", &infer_bind);
}

}  // namespace tarnwick::translator::inference
