// RELATED (a value brought over from a related entity, with its own type)
// and EXTERNAL_WITH_BINDINGS (a row of the features returned from a catalog
// of definitions, in the order they are asked for).
#include "components/registry/features.h"
#include "components/translator/inference/rules_composite.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using datamodel::ExprPtr;

Answer infer_related(InferenceContext &ctx) {
  if (ctx.function != "RELATED"sv) return std::nullopt;
  const LocalFeatures &set = *ctx.local_features;
  ExprPtr add = ctx.param("add");
  if (add->is_identifier()) return ctx.r(registry::get_feature_type(add->get_value_identifier(), set));
  return ctx.r(add->get_type(&set));
}

Answer infer_external_with_bindings(InferenceContext &ctx) {
  if (ctx.function != "EXTERNAL_WITH_BINDINGS"sv) return std::nullopt;
  const LocalFeatures &set = *ctx.local_features;
  LocalFeatures catalog;
  for (const ExprPtr &e : composite::inner_exprs(ctx.param("catalog"), set))
    if (datamodel::FeaturePtr f = e->get_value_feature()) catalog.set(f->name, f);
  std::vector<datamodel::RowFieldPtr> fields;
  int64_t index = 0;
  for (const ExprPtr &e : composite::inner_exprs(ctx.param("features"), set)) {
    std::string name = e->get_value_feature_name();
    fields.push_back(datamodel::row_field(datamodel::create_field_name(name, index++),
                                          registry::get_feature_type(name, catalog)));
  }
  return ctx.r(datamodel::row_of(std::move(fields)));
}

}  // namespace tarnwick::translator::inference
