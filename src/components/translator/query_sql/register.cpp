// The main-road writers in the writer table, each adapted to a layer call.
#include "components/translator/query_sql/writers.h"

namespace tarnwick::translator::query_sql {

using query::LayerCall;
using shared::CteTypeEnum;

namespace {

// Throws std::out_of_range when the stage computes nothing, so a layer without a computed name
// fails here before its writer runs. The reference points into the call's stage and must not
// outlive it.
const std::string &first_to_compute(const LayerCall &c) { return c.stage.fields_or_features_to_compute.at(0); }

}  // namespace

void register_main_road_writers() {
  query::register_layer_writer(CteTypeEnum::KEYS_AND_INPUTS, [](const LayerCall &c) {
    return query_keys_and_inputs(c.params, c.stage, c.local_features);
  });
  // No stage is passed on its own: the writer looks for its EXTERNAL_WITH_BINDINGS feature among
  // the computed names of params.stage, and raises an exception if that is null or holds none.
  query::register_layer_writer(CteTypeEnum::SOURCE,
                               [](const LayerCall &c) { return query_source(c.params, c.local_features); });
  query::register_layer_writer(CteTypeEnum::SOURCE_ARRAY, [](const LayerCall &c) { return query_source_array(c.params); });
  // With a non-null statement the writer may append the layer there and return an empty string, so
  // an empty result does not mean that nothing was written.
  query::register_layer_writer(CteTypeEnum::STANDARD,
                               [](const LayerCall &c) { return query_standard(c.params, c.local_features, c.statement); });
  query::register_layer_writer(CteTypeEnum::STANDARD_ARRAY, [](const LayerCall &c) {
    return query_standard_array(c.params, c.local_features, c.features_non_affected);
  });
  query::register_layer_writer(CteTypeEnum::AGGREGATE, [](const LayerCall &c) {
    return query_aggregate(first_to_compute(c), c.local_features, c.params, c.stage.fields_or_features_to_report,
                           c.options, c.statement);
  });
  // With computed names {a, b}, only a is passed as the feature argument.
  query::register_layer_writer(CteTypeEnum::AGGREGATE_ARRAY, [](const LayerCall &c) {
    return query_aggregate_array(first_to_compute(c), c.local_features, c.params, c.features_non_affected);
  });
  query::register_layer_writer(CteTypeEnum::FINAL,
                               [](const LayerCall &c) { return query_final(c.params, c.options, c.reference, c.statement, c.reference_comment); });
  // The statement is not handed over here, unlike for FINAL; the text comes back as the return
  // value.
  query::register_layer_writer(CteTypeEnum::FINAL_ARRAY,
                               [](const LayerCall &c) { return query_final_array(c.params, c.features_non_affected); });
}

}  // namespace tarnwick::translator::query_sql
