// STANDARD layers (the features first computed in the layer, the columns
// later layers need, the layer's WHERE) and their array form, which maps
// and filters the elements of intermediary_array inside each row.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/query/context_functions.h"
#include "components/translator/query/plan_names.h"
#include "components/translator/query/plan_stage.h"
#include "components/translator/query/renderer.h"
#include "components/translator/query_sql/array_forms.h"
#include "components/translator/query_sql/writers.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using shared::Value;
using shared::ValueMap;

namespace {

const char *const kSharedMacros = R"j({%- macro where(where_for_this_layer) -%}
{% if ne(where_for_this_layer) %}WHERE {% for where in where_for_this_layer.get_inner_exprs(local_features=local_features) %}
    {{ '    ' if layer!=last_layer }}{{ 'AND ' if not loop.first }}{{ jexpr(where, force_display_recursively=True) }}{% endfor %}{% endif -%}
{%- endmacro -%})j";

// The nodes arrive filtered on the display rule (displayed_nodes), so that
// loop.last names the last displayed node and no separator is left dangling.
const char *const kStandard = R"j({{ cte_prefix }}{{ layer }} AS (
SELECT
{% for node in displayed_nodes -%}
{{ '\t' }}{{ jexpr(node, layer, False) }}{% if layer_for_feature_min[node.get_value()]==layer %} AS {{ wi(node.get_value()) }}{% endif %}{{ ', \n' if not loop.last -}}
{% endfor %}
{% if layer > 0 %}FROM {{ cte_prefix }}{{ layer-1 }}{% endif %}
{{ where(where_for_this_layer) }}
){{- ', \n' if layer!=last_layer else '' -}})j";

// The same layer with its column lines written beforehand (see
// column_lines): a long chain carries every earlier feature on every later
// layer, and one template call per carried column made writing the costly
// part of the query. The whitespace control around the loop is kept, so the
// text is the template's to the byte.
const char *const kStandardLines = R"j({{ cte_prefix }}{{ layer }} AS (
SELECT
{% for line in column_lines -%}
{{ line -}}
{% endfor %}
{% if layer > 0 %}FROM {{ cte_prefix }}{{ layer-1 }}{% endif %}
{{ where(where_for_this_layer) }}
){{- ', \n' if layer!=last_layer else '' -}})j";

// Array form, per dialect. Element fields are written through wi, read as
// fields of the element variable x; the WHERE feature is read from the
// mapped element, not computed again. On DuckDB the values of several
// aggregates (an AGGREGATE) are an unnamed structure read by position,
// which a cast to its type would name: an element carrying one is packed
// field by field, every other field cast on its own.
const char *const kStandardArrayTrino = R"j({{ cte_prefix }}{{ layer }} AS (
SELECT
{% for feature_non_affected in features_non_affected %}{{ wi(feature_non_affected) }}, {% endfor %}
FILTER(TRANSFORM(
{{ wi(intermediary_array) }},
x -> CAST(ROW(
{% for node in nodes.get_inner_exprs(local_features=local_features) -%}
{{ jexpr(node, layer, check_explicit_node=False, identifier_wrapper=iwi) }}{{ ', ' if not loop.last -}}
{% endfor %}
) AS ROW(
{% for node in nodes.get_inner_exprs(local_features=local_features) -%}
{{ wi(node.get_value()) }} {{ gt(node.get_value()) }}{{ ', ' if not loop.last -}}
{% endfor %}
))
), x -> {% if ne(where_for_this_layer) %}{% for where in where_for_this_layer.get_inner_exprs(local_features=local_features) %}x.{{ wi(where.get_value()) }}{{ ' AND ' if not loop.last }}{% endfor %}{% else %}TRUE{% endif %}) AS {{ wi(intermediary_array) }}
FROM {% if layer>0 %} {{ cte_prefix }}{{ layer-1 }} {% else %} source_transform {% endif %}
){{- ', \n' if layer!=last_layer else '' -}})j";

const char *const kStandardArrayDuckdb = R"j({{ cte_prefix }}{{ layer }} AS (
SELECT
{% for feature_non_affected in features_non_affected %}{{ wi(feature_non_affected) }}, {% endfor %}
list_filter(list_transform(
{{ wi(intermediary_array) }},
{% if positional_nodes %}x -> struct_pack(
{% for node in nodes.get_inner_exprs(local_features=local_features) -%}
{{ wi(node.get_value()) }} := {% if node.get_value() in positional_nodes %}{{ jexpr(node, layer, check_explicit_node=False, identifier_wrapper=iwi) }}{% else %}CAST({{ jexpr(node, layer, check_explicit_node=False, identifier_wrapper=iwi) }} AS {{ gt(node.get_value()) }}){% endif %}{{ ', ' if not loop.last -}}
{% endfor %}
)
{%- else %}x -> CAST(ROW(
{% for node in nodes.get_inner_exprs(local_features=local_features) -%}
{{ jexpr(node, layer, check_explicit_node=False, identifier_wrapper=iwi) }}{{ ', ' if not loop.last -}}
{% endfor %}
) AS STRUCT(
{% for node in nodes.get_inner_exprs(local_features=local_features) -%}
{{ wi(node.get_value()) }} {{ gt(node.get_value()) }}{{ ', ' if not loop.last -}}
{% endfor %}
)){% endif %}
), x -> {% if ne(where_for_this_layer) %}{% for where in where_for_this_layer.get_inner_exprs(local_features=local_features) %}x.{{ wi(where.get_value()) }}{{ ' AND ' if not loop.last }}{% endfor %}{% else %}TRUE{% endif %}) AS {{ wi(intermediary_array) }}
FROM {% if layer>0 %} {{ cte_prefix }}{{ layer-1 }} {% else %} source_transform {% endif %}
){{- ', \n' if layer!=last_layer else '' -}})j";

Value lf_value(const datamodel::LocalFeaturesPtr &lf) { return Value(std::static_pointer_cast<shared::HostObject>(lf)); }

Value names_value(const Names &names) {
  shared::ValueList out;
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

}  // namespace

bool is_node_displayed(const std::string &node_value, const Names &where_values, const Names &select_values,
                       const Names &next_layer_to_report_values) {
  auto in = [&](const Names &names) { return std::find(names.begin(), names.end(), node_value) != names.end(); };
  if (!in(where_values)) return true;
  if (in(select_values)) return true;
  return in(next_layer_to_report_values);
}

namespace {

// The names of a list of values, as a set (the values that are not names are
// left out, as the display rule ignores them).
std::unordered_set<std::string> name_set(const shared::ValueList &values) {
  std::unordered_set<std::string> out;
  out.reserve(values.size());
  for (const auto &v : values)
    if (const std::string *s = v.string_like()) out.insert(*s);
  return out;
}

// The display rule of a layer's nodes: a name the WHERE reads is shown only
// when it is selected or reported by the next layer. The three name lists
// are read once per layer: per node they would make a deep chain cubic.
class DisplayFilter {
 public:
  DisplayFilter(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features,
                const datamodel::ExprPtr &where) {
    // A layer without a WHERE (most of them) shows every node: no name list
    // is read.
    if (query::inner_exprs_in_place(where).empty()) return;
    where_names_ = name_set(where->get_inner_values(local_features.get()));
    if (where_names_.empty()) return;
    select_names_ = name_set(params.query->query_attributes->select->get_inner_values(local_features.get()));
    const auto &plan = params.query->query_plan();
    const int64_t next = params.layer() + 1;
    if (next >= 0 && next < static_cast<int64_t>(plan.size()))
      next_names_.insert(plan[static_cast<size_t>(next)].fields_or_features_to_report.begin(),
                         plan[static_cast<size_t>(next)].fields_or_features_to_report.end());
  }
  bool operator()(const std::string &name) const {
    return where_names_.empty() || !where_names_.contains(name) || select_names_.contains(name) ||
           next_names_.contains(name);
  }

 private:
  std::unordered_set<std::string> where_names_, select_names_, next_names_;
};

// The layer's nodes that become columns, in order.
shared::ValueList displayed_nodes(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features,
                      const datamodel::ExprPtr &where) {
  shared::ValueList out;
  const Value *nodes_value = params.find("nodes");
  const auto nodes = nodes_value ? nodes_value->object_as<datamodel::Expr>() : nullptr;
  if (!nodes) throw shared::TypeError("the layer's nodes are not an expression");
  const std::vector<datamodel::ExprPtr> nodes_list = nodes->get_inner_exprs(local_features.get());
  if (nodes_list.empty()) return out;
  const DisplayFilter shown(params, local_features, where);
  out.reserve(nodes_list.size());
  for (const auto &node : nodes_list) {
    const Value v = node->get_value();
    const std::string *name = v.string_like();
    if (!name || shown(*name)) out.emplace_back(node);
  }
  return out;
}

// What the writer binds for the column lines: the query's renderer, a
// callable wi and the layer map; nothing where the context is another.
struct BoundColumns {
  std::shared_ptr<query::Renderer> renderer;
  const Value *wi;
  const Value *layers;
};
std::optional<BoundColumns> bound_columns(const JinjaParams &params) {
  const Value *jexpr = params.find("jexpr");
  const Value *wi = params.find("wi");
  const Value *layers = params.find("layer_for_feature_min");
  auto renderer = jexpr ? jexpr->object_as<query::Renderer>() : nullptr;
  if (!renderer || !wi || !wi->is_object() || !wi->as_object() || !wi->as_object()->is_callable() || !layers ||
      !layers->is_map())
    return std::nullopt;
  return BoundColumns{std::move(renderer), wi, layers};
}

// The column lines of the loop of kStandard, joined: per node a tab, its
// expression, " AS " and its name where the node is first computed on this
// layer, and ", \n" between nodes. Empty when the context is not the one
// the writer binds (another jexpr, a name with a layer that is not an
// integer, a node without a name), so that the template does the work.
std::optional<std::string> column_lines(const JinjaParams &params, const shared::ValueList &nodes) {
  const std::optional<BoundColumns> bound = bound_columns(params);
  if (!bound) return std::nullopt;
  const auto &[renderer, wi, layers] = *bound;
  const shared::ValueMap &layer_of = layers->as_map();
  const int64_t layer = params.layer();
  // The query's own wi quotes a name in the query's language.
  const bool plain_wi = params.query->wi.is_object() && wi->as_object() == params.query->wi.as_object();
  query::JexprCall call;
  call.layer = layer;
  call.check_explicit_node = false;
  std::string out;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto node = nodes[i].object_as<datamodel::Expr>();
    if (!node) return std::nullopt;
    const Value name = node->get_value();
    if (!name.is_string()) return std::nullopt;
    const Value *min_layer = layer_of.find(name.as_string());
    if (min_layer && !min_layer->is_int()) return std::nullopt;
    out += '\t';
    renderer->render_expr_into(out, node, call);
    if (min_layer && min_layer->as_int() == layer) {
      out += " AS ";
      if (plain_wi) {
        query::Renderer::append_quoted(out, name.as_string(), params.query->language);
      } else {
        shared::CallArgs args;
        args.positional.push_back(name);
        const Value wrapped = wi->as_object()->call(args);
        if (!wrapped.is_string()) return std::nullopt;
        out += wrapped.as_string();
      }
    }
    if (i + 1 < nodes.size()) out += ", \n";
  }
  return out;
}

// The layer's names that become columns, in order, read from the stage
// (when "nodes" holds its names): displayed_nodes without an expression per
// name. Each is handed over with the plan index's entry of the name when the
// driver kept the stage's; the walk makes no list of them.
class DisplayedNames {
 public:
  DisplayedNames(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features,
                 const datamodel::ExprPtr &where)
      : stage_(*params.stage), known_(params.query->entries_of(params.stage)), shown_(params, local_features, where) {
    if (known_ && known_->size() != count()) known_ = nullptr;
  }
  // The stage's names, those not displayed included.
  size_t count() const {
    return stage_.fields_or_features_to_compute.size() + stage_.fields_or_features_to_report.size();
  }
  // Whether the entries are given (else `each` is handed null ones).
  bool entries_known() const { return known_ != nullptr; }
  // each(name, entry) for every displayed name, in order, until it answers
  // false (which is returned).
  template <class Each>
  bool walk(Each each) const {
    size_t at = 0;
    for (const Names *names : {&stage_.fields_or_features_to_compute, &stage_.fields_or_features_to_report})
      for (const std::string &name : *names) {
        const size_t k = at++;
        if (shown_(name) && !each(name, known_ ? (*known_)[k] : nullptr)) return false;
      }
    return true;
  }

 private:
  const QueryPlanStage &stage_;
  const std::vector<const query::PlanNames::Entry *> *known_;
  const DisplayFilter shown_;
};

// column_lines of named nodes, appended to `out` (false, with `out` as it
// may be, where column_lines gives nothing): the layers read from the
// plan's index of its names when the layer map is the one it stands for
// (the index's entry of each name found already when `names` knows them).
bool column_lines_into(std::string &out, const JinjaParams &params, const DisplayedNames &names) {
  const std::optional<BoundColumns> bound = bound_columns(params);
  if (!bound) return false;
  // Named, not bound: the walk's lambda below reads them.
  const std::shared_ptr<query::Renderer> &renderer = bound->renderer;
  const Value *wi = bound->wi;
  const Value *layers = bound->layers;
  const query::PlanNames *index = params.query->plan_names.get();
  if (index && index->layer_map != &layers->as_map()) index = nullptr;
  const shared::ValueMap &layer_of = layers->as_map();
  const int64_t layer = params.layer();
  const bool plain_wi = params.query->wi.is_object() && wi->as_object() == params.query->wi.as_object();
  query::JexprCall call;
  call.layer = layer;
  call.check_explicit_node = false;
  // About the width of a column line of a plain expression: a layer of
  // thousands of columns is written without being copied as it grows.
  out.reserve(out.size() + 128 * names.count());
  bool first = true;
  return names.walk([&](const std::string &name, const query::PlanNames::Entry *entry) {
    if (!first) out += std::string_view(", \n");
    first = false;
    bool computed_here = false;
    if (index) {
      if (!names.entries_known()) entry = index->find(name);
      computed_here = entry && entry->has_layer && entry->layer == layer;
    } else {
      const Value *min_layer = layer_of.find(name);
      if (min_layer && !min_layer->is_int()) return false;
      computed_here = min_layer && min_layer->as_int() == layer;
    }
    out += '\t';
    if (index) renderer->render_name_into(out, name, index, entry, call);
    else renderer->render_name_into(out, name, call);
    if (computed_here) {
      out += std::string_view(" AS ");
      if (plain_wi) {
        query::Renderer::append_quoted(out, name, params.query->language);
      } else {
        shared::CallArgs args;
        args.positional.push_back(Value(name));
        const Value wrapped = wi->as_object()->call(args);
        if (!wrapped.is_string()) return false;
        out += wrapped.as_string();
      }
    }
    return true;
  });
}

// The text of kStandardLines for a layer without a WHERE, written
// directly: the layer, its column lines, the layer it reads and the
// separator. Empty when a value the text reads is not the one the writer
// binds (the template then writes it).
// What kStandardLines reads for a layer without a WHERE, when they are
// the values the writer binds; else nothing (the template then writes it).
struct StandardFrame {
  const std::string *prefix;
  int64_t layer, last_layer;
};
std::optional<StandardFrame> standard_frame(const JinjaParams &params, const datamodel::Expr &where) {
  if (!query::direct_forms_enabled()) return std::nullopt;
  const Value *prefix = params.find("cte_prefix");
  const Value *layer = params.find("layer");
  const Value *last = params.find("last_layer");
  const Value *ne = params.find("ne");
  if (!prefix || !prefix->is_string() || !layer || !layer->is_int() || !last || !last->is_int() || !ne ||
      !ne->is_object() || ne->as_object() != query::ne_callable().as_object() || query::ne(where))
    return std::nullopt;
  return StandardFrame{&prefix->as_string(), layer->as_int(), last->as_int()};
}

void standard_head(std::string &out, const StandardFrame &f) {
  out += *f.prefix;
  out += std::to_string(f.layer);
  out += std::string_view(" AS (\nSELECT\n");
}

void standard_tail(std::string &out, const StandardFrame &f) {
  out += '\n';
  if (f.layer > 0) {
    out += std::string_view("FROM ");
    out += *f.prefix;
    out += std::to_string(f.layer - 1);
  }
  out += std::string_view("\n\n)");
  if (f.layer != f.last_layer) out += std::string_view(", \n");
}

std::optional<std::string> standard_layer_text(const JinjaParams &params, const datamodel::Expr &where,
                                               const std::string &lines, bool no_lines) {
  const std::optional<StandardFrame> frame = standard_frame(params, where);
  if (!frame) return std::nullopt;
  std::string out;
  standard_head(out, *frame);
  if (!no_lines) out += lines;
  standard_tail(out, *frame);
  return out;
}

// kStandardLines over the layer's column lines, joined in `lines` (empty:
// no node is displayed, and no line is written). Compiled when a layer first
// needs it: most statements write their layers directly.
std::string render_standard_lines(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features,
                                  const datamodel::ExprPtr &where, std::string lines) {
  static const shared::TemplateCompiled kLinesTemplate(std::string(kSharedMacros) + kStandardLines);
  shared::ValueList column_lines_value;
  if (!lines.empty()) column_lines_value.emplace_back(std::move(lines));
  return kLinesTemplate.render(query::LayerValues(params, {{"local_features", lf_value(local_features)},
                                                           {"where_for_this_layer", Value(where)},
                                                           {"column_lines", Value(std::move(column_lines_value))}}));
}

}  // namespace

std::string query_standard(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features,
                           std::string *statement) {
  const datamodel::ExprPtr where = params.where_for_this_layer();
  if (params.nodes_are_stage_names()) {
    const DisplayedNames names(params, local_features, where);
    // The layer's text with its columns written in place.
    if (const std::optional<StandardFrame> frame = standard_frame(params, *where)) {
      // Written at the end of the statement when the driver gives it.
      std::string own;
      std::string &out = statement ? *statement : own;
      const size_t mark = out.size();
      out.reserve(mark + 64 + 48 * names.count());
      standard_head(out, *frame);
      if (column_lines_into(out, params, names)) {
        standard_tail(out, *frame);
        return own;
      }
      out.resize(mark);
    } else if (std::string lines; column_lines_into(lines, params, names)) {
      return render_standard_lines(params, local_features, where, std::move(lines));
    }
  }
  shared::ValueList nodes = displayed_nodes(params, local_features, where);
  if (std::optional<std::string> lines = column_lines(params, nodes)) {
    if (std::optional<std::string> text = standard_layer_text(params, *where, *lines, nodes.empty())) return std::move(*text);
    return render_standard_lines(params, local_features, where, std::move(*lines));
  }
  static const shared::TemplateCompiled kTemplate(std::string(kSharedMacros) + kStandard);
  return kTemplate.render(query::LayerValues(params, {{"local_features", lf_value(local_features)},
                                                      {"where_for_this_layer", Value(where)},
                                                      {"displayed_nodes", Value(std::move(nodes))}}));
}

namespace {

// The grouping fields of an array aggregate: those of the aggregate, or of
// the members of an AGGREGATE.
Names array_grouping(const std::string &feature, const datamodel::LocalFeatures &lf) {
  const Names aggregates =
      registry::get_feature_function(feature, lf) == "AGGREGATE" ? aggregate_member_names(feature, lf) : Names{feature};
  Names out;
  for (const std::string &aggregate : aggregates) {
    const datamodel::ExprPtr *group_by = registry::get_feature(aggregate, lf)->params.find("group_by");
    if (!group_by || !*group_by) continue;
    for (const auto &e : (*group_by)->get_inner_exprs(&lf))
      if (std::find(out.begin(), out.end(), e->get_value_feature_name()) == out.end())
        out.push_back(e->get_value_feature_name());
  }
  return out;
}

}  // namespace

Names array_element_fields(const query::QueryRenderState &query, int64_t layer,
                           const datamodel::LocalFeatures &local_features) {
  Names held;
  for (int64_t l = 0; l <= layer && static_cast<size_t>(l) < query.query_plan().size(); ++l) {
    const QueryPlanStage &stage = query.query_plan()[static_cast<size_t>(l)];
    Names next = stage.fields_or_features_to_compute;
    const bool aggregate = stage.cte_type == shared::CteTypeEnum::AGGREGATE_ARRAY;
    const Names grouping = aggregate && !next.empty() ? array_grouping(next.front(), local_features) : Names{};
    for (const std::string &name : stage.fields_or_features_to_report) {
      const bool kept = l == 0 || (aggregate ? std::find(grouping.begin(), grouping.end(), name) != grouping.end()
                                             : std::find(held.begin(), held.end(), name) != held.end());
      if (kept) next.push_back(name);
    }
    held = std::move(next);
  }
  return held;
}

std::string query_standard_array(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features,
                                 const Names &features_non_affected) {
  static const shared::TemplateCompiled kTrino(kStandardArrayTrino);
  static const shared::TemplateCompiled kDuckdb(kStandardArrayDuckdb);
  const shared::TemplateCompiled &tpl = array_form_template(params.query->language, kTrino, kDuckdb);
  shared::ValueList positional;
  if (params.query->language == shared::LanguageEnum::DUCKDB)
    for (const auto &name : params.stage->fields_or_features_to_compute)
      if (registry::get_feature_function(name, *local_features) == "AGGREGATE") positional.emplace_back(name);
  if (params.query->language == shared::LanguageEnum::DUCKDB)
    for (const auto &name : params.stage->fields_or_features_to_report)
      if (registry::get_feature_function(name, *local_features) == "AGGREGATE") positional.emplace_back(name);
  const Names written = array_element_fields(*params.query, params.layer(), *local_features);
  return tpl.render(params.merged({{"local_features", lf_value(local_features)},
                                   {"nodes", Value(datamodel::feature_names_to_expr(written))},
                                   {"positional_nodes", Value(std::move(positional))},
                                   {"where_for_this_layer", Value(params.where_for_this_layer())},
                                   {"features_non_affected", names_value(features_non_affected)},
                                   {"intermediary_array", Value("intermediary_array")},
                                   {"iwi", query::identifier_wrapper_for_options({"transform_a"})}}));
}

}  // namespace tarnwick::translator::query_sql
