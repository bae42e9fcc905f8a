// The EXTEND, UNNEST and array merge join writers in the writer table.
#include "components/orchestrator/services.h"
#include "components/translator/query_sql/row_layers.h"
#include "shared/context_vars.h"

namespace tarnwick::translator::query_sql {

using query::LayerCall;
using shared::CteTypeEnum;

namespace {

const std::string &first_to_compute(const LayerCall &c) { return c.stage.fields_or_features_to_compute.at(0); }

// The writers read the request's base set merged with the query's own.
datamodel::LocalFeaturesPtr with_request_base(const datamodel::LocalFeaturesPtr &lf) {
  if (auto base = shared::get_local_features_base().object_as<datamodel::LocalFeatures>()) {
    auto merged = base->union_with(*lf);
    if (auto language = lf->get_language()) merged->set_language(*language);
    return merged;
  }
  return lf;
}

}  // namespace

void register_row_layer_writers() {
  const query::LayerWriter extend = [](const LayerCall &c) {
    return query_extend(first_to_compute(c), with_request_base(c.local_features), c.params,
                        c.stage.fields_or_features_to_report, c.language);
  };
  query::register_layer_writer(CteTypeEnum::EXTEND_ROW, extend);
  query::register_layer_writer(CteTypeEnum::EXTEND_ARRAY_OF_ROWS, extend);
  query::register_layer_writer(CteTypeEnum::UNNEST, [](const LayerCall &c) {
    return query_unnest(first_to_compute(c), c.params, c.local_features, c.language);
  });
  query::register_layer_writer(CteTypeEnum::ARRAY_MERGE_JOIN, [](const LayerCall &c) {
    Names carried = c.features_non_affected;
    carried.insert(carried.end(), c.stage.fields_or_features_to_report.begin(), c.stage.fields_or_features_to_report.end());
    return query_array_merge_join(first_to_compute(c), c.params, c.local_features, carried, c.language);
  });
  // Type inference asks the EXTEND writer for the row an EXTEND produces.
  orchestrator::registration_table().compute_extend_output_type.bind(
      [](const std::string &feature_final, const datamodel::LocalFeaturesPtr &local_features) {
        return compute_extend_output_type(feature_final, *local_features);
      });
}

}  // namespace tarnwick::translator::query_sql
