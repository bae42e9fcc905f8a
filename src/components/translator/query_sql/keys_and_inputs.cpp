// KEYS_AND_INPUTS layer: the rows that a binding construct produces, framed
// as one table expression. The binding's own template writes the SQL.
#include "components/translator/query_sql/writers.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

namespace {

const char *const kKeysAndInputs = R"j({{ cte_prefix }}{{ layer }} AS (
{% for node in nodes.get_inner_exprs(local_features=local_features) %}
{% if node.get_value() in stage.fields_or_features_to_compute %}
{{ jexpr(node, force_display_recursively=True) }}
{% else %}
{{ jexpr(node) }}
{% endif %}
{{ ', ' if not loop.last }}
{% endfor %}
){{- ', \n' if layer!=last_layer else '' -}})j";

}  // namespace

std::string query_keys_and_inputs(const JinjaParams &params, const QueryPlanStage &stage,
                                  const datamodel::LocalFeaturesPtr &local_features) {
  static const shared::TemplateCompiled kTemplate(kKeysAndInputs);
  return kTemplate.render(
      query::LayerValues(params, {{"local_features", shared::Value(std::static_pointer_cast<shared::HostObject>(local_features))},
                                  {"stage", query::plan_stage_value(stage)}}));
}

}  // namespace tarnwick::translator::query_sql
