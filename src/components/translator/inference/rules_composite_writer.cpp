// EXTEND and the transforms. TRANSFORM_L is typed here from its own field
// features; EXTEND, TRANSFORM_C, TRANSFORM_U and TRANSFORM_A take their
// type from the SQL writer, which knows how it will lay them out.
#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/dependencies_error_codes.h"
#include "components/translator/inference/rules_composite.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using datamodel::ExprPtr;
using datamodel::RowFieldPtr;
using shared::LanguageEnum;

Answer infer_extend(InferenceContext &ctx) {
  if (ctx.function != "EXTEND"sv) return std::nullopt;
  // The features added are named: a value there would be taken for a name.
  const ExprPtr *features = ctx.feature->params.find("features");
  for (const ExprPtr &e : features ? composite::inner_exprs(*features, *ctx.local_features) : std::vector<ExprPtr>{})
    if (!e || !e->is_identifier())
      ctx.raise_user_exception(translator::codes::kArgumentNotAFeature,
                               "EXTEND() in feature " + ctx.feature_name + " adds features, not values");
  return ctx.r(orchestrator::services().compute_extend_output_type(ctx.feature_name,
                                                                   composite::shared_handle(*ctx.local_features)));
}

namespace {

Answer transform_l(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  auto field_set = std::make_shared<LocalFeatures>();
  for (const ExprPtr &e : composite::inner_exprs(ctx.param("fields"), set))
    if (datamodel::FeaturePtr f = e->get_value_feature()) field_set->set(f->name, f);
  // The clauses are the TRANSFORM_L's own, also when one of its fields
  // bears its name.
  auto values = [&](const char *param) {
    std::vector<shared::Value> out;
    for (const ExprPtr &e : composite::inner_exprs(ctx.param(param), set))
      out.push_back(e->get_value());
    return out;
  };
  std::vector<shared::Value> select = values("select");
  std::vector<shared::Value> aliases = values("select_alias");
  std::vector<RowFieldPtr> fields;
  for (size_t i = 0; i < select.size() && i < aliases.size(); ++i) {
    const shared::Value &alias = aliases[i];
    bool aliased = !alias.is_null() && !(alias.is_string() && alias.as_string().empty());
    std::string name = shared::py_str(aliased ? alias : select[i]);
    fields.push_back(datamodel::row_field(datamodel::create_field_name(name, static_cast<int64_t>(i)),
                                          registry::get_feature_type(name, *field_set)));
  }
  return ctx.r(datamodel::array_of(datamodel::row_of(std::move(fields))));
}

}  // namespace

Answer infer_transforms(InferenceContext &ctx) {
  const std::string &f = ctx.function;
  if (f == "TRANSFORM_L"sv) return transform_l(ctx);
  if (f != "TRANSFORM_C"sv && f != "TRANSFORM_U"sv && f != "TRANSFORM_A"sv) return std::nullopt;
  if (f != "TRANSFORM_U"sv && (ctx.language == LanguageEnum::DATAFUSION || ctx.language == LanguageEnum::BIGQUERY)) {
    // A dialect that declares no text for TRANSFORM_C refuses it as it
    // refuses any function it does not have.
    if (f == "TRANSFORM_C"sv) try {
        datamodel::get_function_template_text(f, ctx.language);
      } catch (const shared::UserException &e) {
        ctx.raise_user_exception(e.code(), e.message());
      }
    raise_transform_not_implemented(ctx);
  }
  const orchestrator::EngineServices &services = orchestrator::services();
  datamodel::LocalFeaturesPtr set = composite::shared_handle(*ctx.local_features);
  if (f == "TRANSFORM_C"sv) return ctx.r(services.query_transform_c_return_output_type(ctx.feature_name, set));
  if (f == "TRANSFORM_U"sv) return ctx.r(services.query_transform_u_return_output_type(ctx.feature_name, set));
  return ctx.r(services.query_transform_a_return_output_type(ctx.feature_name, set));
}

}  // namespace tarnwick::translator::inference
