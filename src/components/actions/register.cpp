// The statement actions' slots.
#include "components/actions/register.h"

#include "components/actions/describe.h"
#include "components/actions/format_features.h"
#include "components/actions/prepare_prepared_statement.h"
#include "components/actions/select_features.h"
#include "components/actions/show_create_features.h"
#include "components/actions/static_data.h"
#include "components/actions/utils.h"
#include "components/orchestrator/services.h"

namespace tarnwick::actions {

// Fills the service table's slots with the statement actions and their helpers, so that callers
// reach them through the table instead of including their headers. Each bind sets a different
// slot.
void register_statement_actions_component() {
  // Must stay a reference: bindings made on a copy would not reach the table.
  orchestrator::EngineServices &t = orchestrator::registration_table();
  t.use_global_properties.bind(&use_global_properties);
  t.feature_expressions_to_feature_names.bind(&feature_expressions_to_feature_names);
  t.feature_names_from_query.bind(&feature_names_from_query);
  // show_create_features calls this one through orchestrator::services(), so it relies on the slot
  // being bound before it runs.
  t.generate_query_sql_to_return_static_data.bind(&generate_query_sql_to_return_static_data);
  t.format_features.bind(&format_features);
  // Forwards its six arguments unchanged and in the same order.
  t.get_formatted_query.bind([](const parser::AntlrActions &actions, const orchestrator::FeatureDetailsPtr &details,
                                int64_t width, bool escaped, const std::vector<std::string> &options, bool fix) {
    return get_formatted_query(actions, details, width, escaped, options, fix);
  });
  t.select_features.bind(&select_features);
  t.prepare_prepared_statement.bind(&prepare_prepared_statement);
  t.describe.bind(&describe);
  t.show_create_features.bind(&show_create_features);
}

}  // namespace tarnwick::actions
