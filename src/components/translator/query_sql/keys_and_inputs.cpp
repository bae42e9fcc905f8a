// KEYS_AND_INPUTS layer: the rows that a binding construct produces, framed
// as one table expression. The binding's own text writes the SQL.
#include <algorithm>
#include <optional>

#include "components/translator/query/renderer.h"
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

// The text of kKeysAndInputs written directly: per node two line breaks,
// its expression (written in full when the layer computes it), two line
// breaks, the separator and a line break. Empty when a value the text reads
// is not the one the writer binds (the template then writes it).
std::optional<std::string> keys_and_inputs_text(const JinjaParams &params, const QueryPlanStage &stage,
                                                const datamodel::LocalFeaturesPtr &local_features) {
  if (!query::direct_forms_enabled()) return std::nullopt;
  const shared::Value *jexpr = params.find("jexpr");
  const shared::Value *prefix = params.find("cte_prefix");
  const shared::Value *layer = params.find("layer");
  const shared::Value *last = params.find("last_layer");
  const shared::Value *nodes_value = params.find("nodes");
  const auto renderer = jexpr ? jexpr->object_as<query::Renderer>() : nullptr;
  const auto nodes = nodes_value ? nodes_value->object_as<datamodel::Expr>() : nullptr;
  if (!renderer || !nodes || !prefix || !prefix->is_string() || !layer || !layer->is_int() || !last || !last->is_int())
    return std::nullopt;
  std::string out = prefix->as_string();
  out += std::to_string(layer->as_int());
  out += " AS (\n";
  try {
    const std::vector<datamodel::ExprPtr> items = nodes->get_inner_exprs(local_features.get());
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i]) return std::nullopt;
      const shared::Value name = items[i]->get_value();
      query::JexprCall call;
      call.force_display_recursively =
          name.is_string() && std::find(stage.fields_or_features_to_compute.begin(),
                                        stage.fields_or_features_to_compute.end(),
                                        name.as_string()) != stage.fields_or_features_to_compute.end();
      out += "\n\n";
      renderer->render_expr_into(out, items[i], call);
      out += "\n\n";
      if (i + 1 < items.size()) out += ", ";
      out += '\n';
    }
  } catch (const std::exception &e) {
    shared::log_render_failure(kKeysAndInputs, e);
  }
  out += "\n)";
  if (layer->as_int() != last->as_int()) out += ", \n";
  return out;
}

}  // namespace

std::string query_keys_and_inputs(const JinjaParams &params, const QueryPlanStage &stage,
                                  const datamodel::LocalFeaturesPtr &local_features) {
  if (std::optional<std::string> text = keys_and_inputs_text(params, stage, local_features)) return std::move(*text);
  static const shared::TemplateCompiled kTemplate(kKeysAndInputs);
  return kTemplate.render(
      query::LayerValues(params, {{"local_features", shared::Value(std::static_pointer_cast<shared::HostObject>(local_features))},
                                  {"stage", query::plan_stage_value(stage)}}));
}

}  // namespace tarnwick::translator::query_sql
