// Compile and render cost of the template engine on a representative SQL
// layer template (a standard layer: one column per feature, its WHERE
// macro), with 1 to 10,000 features, plus the cached construction of the
// SQL template wrapper and a type template.
#include <benchmark/benchmark.h>

#include "template/template_compiled.h"
#include "template/template.h"

namespace {

using namespace tarnwick;
using shared::CallArgs;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Besides its one parameter, the macro reads layer, last_layer, local_features, ne and jexpr from
// the render context, so each name used here needs an entry in layer_context. The length test in
// the inline condition guards query_plan[layer+1]: on the last stage an empty list takes its
// place.
const std::string kLayerTemplate = R"(
{%- macro where(where_for_this_layer) -%}
{% if ne(where_for_this_layer) %}WHERE {% for where in where_for_this_layer.get_inner_exprs(local_features=local_features) %}
    {{ '    ' if layer!=last_layer }}{{ 'AND ' if not loop.first }}{{ jexpr(where, force_display_recursively=True) }}{% endfor %}{% endif -%}
{%- endmacro -%}
{{ cte_prefix }}{{ layer }} AS (
SELECT
{% for node in nodes.get_inner_exprs(local_features=local_features) -%}
{% if is_node_displayed(node.get_value(), where_for_this_layer.get_inner_values(local_features=local_features), selected, query_plan[layer+1].fields_or_features_to_report if layer+1 < query_plan|length else []) %}
{{ '\t' }}{{ jexpr(node, layer, False) }}{% if layer_for_feature_min[node.get_value()]==layer %} AS {{ wi(node.get_value()) }}{% endif %}{{ ', \n' if not loop.last -}}
{% endif %}
{% endfor %}
{% if layer > 0 %}FROM {{ cte_prefix }}{{ layer-1 }}{% endif %}
{{ where(where_for_this_layer) }}
){{- ', \n' if layer!=last_layer else '' -}}
)";

// A feature node: get_value() gives its name.
class Node : public shared::HostObject {
 public:
  explicit Node(std::string name) : name_(std::move(name)) {}
  std::string type_name() const override { return "IdentifierExpr"; }
  std::string str() const override { return name_; }
  // The template writes node.get_value(), so the attribute lookup has to yield a callable, not the
  // name itself. The lambda captures a copy of the name and so doesn't depend on this node staying
  // alive. Other attribute names give nullopt.
  std::optional<Value> get_attr(std::string_view attr) const override {
    if (attr == "get_value") {
      std::string name = name_;
      return Value::callable("get_value", [name](const CallArgs &) { return Value(name); });
    }
    return std::nullopt;
  }

 private:
  std::string name_;
};

// A list expression: get_inner_exprs()/get_inner_values() give its items.
class ListExpr : public shared::HostObject {
 public:
  ListExpr(ValueList exprs, ValueList values) : exprs_(std::move(exprs)), values_(std::move(values)) {}
  std::string type_name() const override { return "ListExpr"; }
  // Both callables ignore their arguments, which is why the template can pass local_features
  // although the context holds only an empty Value for it.
  std::optional<Value> get_attr(std::string_view attr) const override {
    if (attr == "get_inner_exprs") {
      Value v(exprs_);
      return Value::callable("get_inner_exprs", [v](const CallArgs &) { return v; });
    }
    if (attr == "get_inner_values") {
      Value v(values_);
      return Value::callable("get_inner_values", [v](const CallArgs &) { return v; });
    }
    return std::nullopt;
  }

 private:
  // Parallel lists: values_[i] is the name of the node in exprs_[i]. The constructor doesn't check
  // this; the caller has to build them in step.
  ValueList exprs_, values_;
};

// Builds what kLayerTemplate reads, for layer 2 of a plan with four stages. Since 2 > 0, the layer
// selects FROM CTE_a1b2_1; since 2 differs from last_layer 3, it ends with a comma; and
// query_plan[3] exists. The ne and is_node_displayed doubles return true, so the WHERE clause is
// written and no feature is filtered out.
ValueMap layer_context(int features) {
  ValueList nodes, names;
  ValueMap first_layer;
  for (int i = 0; i < features; ++i) {
    std::string name = "feature_" + std::to_string(i);
    nodes.emplace_back(std::make_shared<Node>(name));
    names.emplace_back(name);
    // Even features get the rendered layer's number and so an alias, odd ones don't: feature_0
    // becomes COALESCE(feature_0, 0) AS "feature_0", feature_1 just COALESCE(feature_1, 0).
    first_layer.set(name, Value(i % 2 == 0 ? 2 : 1));
  }
  // One condition whatever the feature count, so the AND branch isn't taken and the WHERE part
  // stays constant while the column list grows.
  auto where = std::make_shared<ListExpr>(ValueList{Value(std::make_shared<Node>("feature_0"))}, ValueList{Value("feature_0")});
  ValueMap stage{{"fields_or_features_to_report", Value(names)}};
  return ValueMap{
      {"cte_prefix", Value("CTE_a1b2_")},
      {"layer", Value(2)},
      {"last_layer", Value(3)},
      {"local_features", Value()},
      {"nodes", Value(std::make_shared<ListExpr>(nodes, names))},
      {"where_for_this_layer", Value(where)},
      {"selected", Value(names)},
      {"query_plan", Value(ValueList{Value(stage), Value(stage), Value(stage), Value(stage)})},
      {"layer_for_feature_min", Value(first_layer)},
      {"ne", Value::callable("ne", [](const CallArgs &) { return Value(true); })},
      {"is_node_displayed", Value::callable("is_node_displayed", [](const CallArgs &) { return Value(true); })},
      {"wi", Value::callable("wi", [](const CallArgs &a) { return Value("\"" + a.positional[0].as_string() + "\""); })},
      {"jexpr", Value::callable("jexpr", [](const CallArgs &a) {
         // The first positional argument must be a host object, as its str() supplies the name;
         // the layer and the keyword argument are ignored.
         return Value("COALESCE(" + a.positional[0].as_object()->str() + ", 0)");
       })},
  };
}

void BM_CompileLayerTemplate(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(tmpl::compile_uncached(kLayerTemplate));
}
BENCHMARK(BM_CompileLayerTemplate);

void BM_TemplateCompiledCachedConstruction(benchmark::State &state) {
  // Constructed ahead of the loop so that the first construction from this text isn't timed.
  shared::TemplateCompiled warm(kLayerTemplate);
  for (auto _ : state) benchmark::DoNotOptimize(shared::TemplateCompiled(kLayerTemplate));
}
BENCHMARK(BM_TemplateCompiledCachedConstruction);

void BM_RenderLayerTemplate(benchmark::State &state) {
  // Compiling and building the context stay outside the loop, so only rendering is timed, against
  // one context shared by the iterations.
  auto t = tmpl::compile(kLayerTemplate);
  ValueMap ctx = layer_context(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = tmpl::render(*t, ctx);
    // Summed over the iterations, because SetBytesProcessed expects the total for the run, as
    // SetItemsProcessed does.
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RenderLayerTemplate)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000);

void BM_RenderRowTypeTemplate(benchmark::State &state) {
  auto t = tmpl::compile(
      "ROW({% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %})");
  ValueList fields;
  for (int i = 0; i < 5; ++i)
    fields.emplace_back(ValueMap{{"name", Value("Field_" + std::to_string(i))}, {"field_type", Value("DOUBLE")}});
  ValueMap ctx{{"fields", Value(fields)}};
  for (auto _ : state) benchmark::DoNotOptimize(tmpl::render(*t, ctx));
}
BENCHMARK(BM_RenderRowTypeTemplate);

}  // namespace
