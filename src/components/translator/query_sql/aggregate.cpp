// AGGREGATE layers (one row per group of the previous layer) and their
// array form (one aggregated array per row, grouped inside the array).
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "components/translator/query/plan_stage.h"
#include "components/translator/query/renderer.h"
#include "components/translator/query_sql/array_forms.h"
#include "components/translator/query_sql/writers.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using datamodel::ExprPtr;
using shared::UserException;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

// Works in two steps: the inner AGGREGATION query computes the groups, and the outer select reads
// its columns back by their quoted names. Each select item is followed by a comma because the
// bracketed aggregates come after the loop. Those brackets join the aggregates into one
// expression, so members a and b give (a, b) under the single name feature_final_expr. With
// neither fields nor non-affected features there is no GROUP BY, and the layer yields one row.
// aggregate_lines_template and aggregate_layer_text both repeat parts of this text, so a change
// here must be made there too.
const char *const kAggregate = R"j(
    {{ cte_prefix }}{{ layer }} AS (
WITH AGGREGATION AS (
SELECT
{% set all_select_items = deduplicate((features_non_affected_exprs or []) + (fields_aggregate or [])) %}
{% for item in all_select_items %}{{ jexpr(item) }}, {% endfor %}
({% for feature_expr in features_to_aggregate %}{{ '\n\t' }}{{ jexpr(feature_expr, force_display_recursively=True) }}{{ ', ' if not loop.last }}{% endfor %}
) AS {{ wi(feature_final_expr) }}
FROM {{ cte_prefix }}{{ layer-1 }}
{% if (fields_aggregate and fields_aggregate|length > 0) or (features_non_affected_exprs and features_non_affected_exprs|length > 0) %}
GROUP BY
{% set all_group_by_items = deduplicate((features_non_affected_exprs or []) + (fields_aggregate or [])) %}
{% for item in all_group_by_items %}{{ jexpr(item) }}{{ ', ' if not loop.last }}{% endfor %}
{% endif %}
)
SELECT
{% set final_features = deduplicate((features_non_affected_exprs or []) + (fields_aggregate or []) + [feature_final_expr]) %}
{% for item in final_features %}{{ wi(item) }}{{ ', ' if not loop.last }}{% endfor %}
FROM AGGREGATION
){{- ', \n' if layer!=last_layer else '' -}})j";

// Array form: the elements of each row grouped by the grouping field (or
// one constant key), each group kept at the position of its first element;
// the stage's own aggregate, as its declaration writes it, over the
// elements x. Without a metric, the distinct grouping values. Several
// aggregates of one grouping (an AGGREGATE) are one metric holding their
// values by position, which the fields over them read by index: on DuckDB
// that metric stays an unnamed structure, which only a cast would name.
const char *const kAggregateArrayDuckdb = R"j(
    {{ cte_prefix }}{{ layer }} AS (
SELECT
{% for feature in features_non_affected %}{{ '\n\t' }}{{ wi(feature) }}, {% endfor %}
{% if no_aggregate_metric_to_compute %}CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE({% endif %}(
SELECT list({% if metric_unnamed %}struct_pack({{ wi(field_aggregate) }} := CAST(g.k AS {{ key_type }}), {{ wi(field_aggregate_name) }} := g.m){% else %}CAST(ROW(g.k{% if not no_aggregate_metric_to_compute %}, g.m{% endif %}) AS STRUCT({{ wi(field_aggregate) }} {{ key_type }}{% if not no_aggregate_metric_to_compute %}, {{ wi(field_aggregate_name) }} {{ metric_type }}{% endif %})){% endif %} ORDER BY g.n)
FROM (
SELECT {{ key_expr }} AS k{% if not no_aggregate_metric_to_compute %}, {{ metric_expr }} AS m{% endif %}, MIN(n) AS n
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)
GROUP BY 1
) AS g
){% if no_aggregate_metric_to_compute %}, []) END{% endif %} AS intermediary_array
FROM {{ cte_prefix }}{{ layer-1 }}
){{- ', \n' if layer!=last_layer else '' -}})j";

// UNNEST of an array of rows spreads each row into its fields on Trino, so the alias must name all
// the element fields, in order, before tw_position; DuckDB binds the whole element to x instead.
// Keys b, a, b at positions 1, 2, 3 give groups b (position 1) and a (position 2), hence the order
// b, a. array_agg over no rows is NULL, so without a metric the CASE keeps a NULL array NULL while
// COALESCE turns an empty one back into an empty array.
const char *const kAggregateArrayTrino = R"j(
    {{ cte_prefix }}{{ layer }} AS (
SELECT
{% for feature in features_non_affected %}{{ '\n\t' }}{{ wi(feature) }}, {% endfor %}
{% if no_aggregate_metric_to_compute %}CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE({% endif %}(
SELECT array_agg(CAST(ROW(g.k{% if not no_aggregate_metric_to_compute %}, g.m{% endif %}) AS ROW({{ wi(field_aggregate) }} {{ key_type }}{% if not no_aggregate_metric_to_compute %}, {{ wi(field_aggregate_name) }} {{ metric_type }}{% endif %})) ORDER BY g.tw_position)
FROM (
SELECT {{ key_expr }} AS k{% if not no_aggregate_metric_to_compute %}, {{ metric_expr }} AS m{% endif %}, MIN(tw_position) AS tw_position
FROM UNNEST(intermediary_array) WITH ORDINALITY AS x({% for field in element_fields %}{{ wi(field) }}, {% endfor %}tw_position)
GROUP BY 1
) AS g
){% if no_aggregate_metric_to_compute %}, ARRAY[]) END{% endif %} AS intermediary_array
FROM {{ cte_prefix }}{{ layer-1 }}
){{- ', \n' if layer!=last_layer else '' -}})j";

// kAggregate with its select and aggregate loops replaced by their text,
// written beforehand (the text is the template's to the byte).
std::string aggregate_lines_template() {
  std::string text = kAggregate;
  // Swaps the first occurrence of a loop for a placeholder. The loop must match kAggregate
  // character for character; editing one without the other raises the logic_error the first time
  // this template is built.
  const auto replace = [&text](std::string_view loop, std::string_view by) {
    const size_t at = text.find(loop);
    if (at == std::string::npos) throw std::logic_error("the aggregation layer text has no such loop");
    text.replace(at, loop.size(), by);
  };
  replace("{% for item in all_select_items %}{{ jexpr(item) }}, {% endfor %}", "{{ select_lines }}");
  // The backslashes are doubled because kAggregate is a raw string: it holds a backslash followed
  // by n, which the template engine reads as an escape, not a real line break.
  replace("{% for feature_expr in features_to_aggregate %}{{ '\\n\\t' }}{{ jexpr(feature_expr, "
          "force_display_recursively=True) }}{{ ', ' if not loop.last }}{% endfor %}",
          "{{ aggregate_lines }}");
  return text;
}

bool has(const Names &items, std::string_view x) { return std::find(items.begin(), items.end(), x) != items.end(); }

Value exprs_value(const std::vector<ExprPtr> &exprs) {
  ValueList out;
  for (const auto &e : exprs) out.push_back(Value(e));
  return Value(std::move(out));
}

Value names_value(const Names &names) {
  ValueList out;
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

// Bound in the template as `deduplicate`. It accepts exactly one positional list, so the template
// replaces null operands with [] before joining them. The callable is built once and shared by
// later calls.
Value deduplicate_callable() {
  static const Value kFn = Value::callable("deduplicate_identifier_expr_preserve_order", [](const shared::CallArgs &a) {
    if (a.positional.size() != 1 || !a.positional[0].is_list())
      throw shared::TypeError("deduplicate_identifier_expr_preserve_order() takes one list");
    return Value(shared::deduplicate_identifier_expr_preserve_order(a.positional[0].as_list()));
  });
  return kFn;
}

// Removes each AGG_ from the name before comparing, so AGG_CORR and CORR give the same answer. The
// search restarts from the beginning after each erase and ends because the text shrinks by four
// characters every time.
bool is_two_argument_statistic(const std::string &function) {
  std::string bare = function;
  for (size_t at; (at = bare.find("AGG_")) != std::string::npos;) bare.erase(at, 4);
  static const Names kTwo = {"CORR", "COVAR_POP", "COVAR_SAMP", "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"};
  return has(kTwo, bare);
}

}  // namespace

namespace {

// The members of an AGGREGATE, checked as aggregate_member_names says, as
// the definitions its items hold (whose names are read in place).
std::vector<datamodel::FeaturePtr> aggregate_members(const std::string &feature_final,
                                                     const datamodel::LocalFeatures &lf) {
  std::vector<datamodel::FeaturePtr> out;
  // The members mostly share their function: each is asked about once.
  const std::string *known_aggregate = nullptr;
  // The definition set is passed on so that the parameter's items can be resolved against it; the
  // members keep the order of these items, which is also the order of their values in the
  // aggregated row.
  const std::vector<ExprPtr> items = registry::get_feature_param(feature_final, "features", lf)->get_inner_exprs(&lf);
  out.reserve(items.size());
  for (const auto &item : items) {
    datamodel::FeaturePtr f = item->get_value_feature();
    if (!f) throw shared::TypeError("the items of AGGREGATE's features must hold features, not " + item->repr());
    // Remembers just the last function accepted: SUM, SUM, AVG asks the lookup twice, while SUM,
    // AVG, SUM asks three times. The result is the same either way.
    if (known_aggregate && *known_aggregate == f->function) {
      out.push_back(std::move(f));
      continue;
    }
    // The address is that of a string inside the definition, not inside the local pointer `f`, so
    // it stays usable after `f` is moved into `out`.
    if (datamodel::is_aggregate_function(f->function)) known_aggregate = &f->function;
    else
      throw UserException(codes::kOnlyAggregateFunctionsAllowed,
                          "Only aggregate functions are allowed in the AGGREGATE function, not field_function=" +
                              shared::py_repr_str(f->function));
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

// Copies the names out in item order, keeping duplicates, and raises the same errors as
// aggregate_members for an item without a feature or with a function that does not aggregate.
Names aggregate_member_names(const std::string &feature_final, const datamodel::LocalFeatures &lf) {
  Names out;
  for (const datamodel::FeaturePtr &f : aggregate_members(feature_final, lf)) out.push_back(f->name);
  return out;
}

namespace {

// The text of kAggregate with its loops written (select_lines,
// aggregate_lines), written directly: the grouped aggregation, then the
// selection of its columns. Empty when a value the text reads is not the
// one the writer binds (the template then writes it).
std::optional<std::string> aggregate_layer_text(const JinjaParams &params,
                                                const std::shared_ptr<query::Renderer> &renderer,
                                                const std::string &feature_final, const Value *non_affected,
                                                const Value *fields, const std::string &select_lines,
                                                const std::string &aggregate_lines, std::string *statement) {
  const Value *prefix = params.find("cte_prefix");
  const Value *layer = params.find("layer");
  const Value *last = params.find("last_layer");
  const Value *wi = params.find("wi");
  // Direct writing quotes names with append_quoted, which equals the template's output only while
  // `wi` is the query's own callable; hence the comparison by object identity. A rebound `wi`, or
  // a prefix, layer or list of another type, sends the caller to the template. Nothing has been
  // written at this point.
  if (!prefix || !prefix->is_string() || !layer || !layer->is_int() || !last || !last->is_int() || !wi ||
      !wi->is_object() || !params.query->wi.is_object() || wi->as_object() != params.query->wi.as_object() ||
      !non_affected || !non_affected->is_list() || !fields || !(fields->is_null() || fields->is_list()))
    return std::nullopt;
  const shared::LanguageEnum language = params.query->language;
  // wi(item) of an identifier or of a literal name; false for anything else.
  const auto quoted = [language](const Value &item, std::string &out) {
    const auto e = item.object_as<datamodel::Expr>();
    if (!e) return false;
    if (e->is_identifier()) {
      query::Renderer::append_quoted(out, e->get_value_identifier(), language);
      return true;
    }
    const Value v = e->get_value();
    if (!e->is_literal() || !v.is_string()) return false;
    query::Renderer::append_quoted(out, v.as_string(), language);
    return true;
  };
  // Same order as in the template: non-affected features, then grouping fields. For [a, b] and [b]
  // the grouping becomes a, b; the list is kept undeduplicated because the outer select extends it
  // further down.
  ValueList items = non_affected->as_list();
  if (fields->is_list()) items.insert(items.end(), fields->as_list().begin(), fields->as_list().end());
  const ValueList grouping = shared::deduplicate_identifier_expr_preserve_order(items);
  // Tests the two input lists just as the template's condition does. Both empty means no GROUP BY
  // clause, since an empty one would not be valid SQL.
  const bool grouped = (fields->is_list() && !fields->as_list().empty()) || !non_affected->as_list().empty();

  const std::string &cte = prefix->as_string();
  const int64_t n = layer->as_int();
  // Written at the end of the statement when the driver gives it.
  std::string own;
  // With `statement` given, the text goes straight there and the returned string is empty. An
  // empty string therefore means "already written", while nullopt means "not written, use the
  // template"; callers must tell the two apart.
  std::string &out = statement ? *statement : own;
  // The length before this layer, to which the statement is cut back if an item of the outer
  // select cannot be quoted.
  const size_t mark = out.size();
  out.reserve(mark + select_lines.size() + aggregate_lines.size() + 512);
  // The line breaks below, including the doubled ones, reproduce what the template leaves behind
  // where its set and if lines stand. They have to stay as they are for both ways of writing to
  // give the same bytes.
  out += "\n    ";
  out += cte;
  out += std::to_string(n);
  out += " AS (\nWITH AGGREGATION AS (\nSELECT\n\n";
  out += select_lines;
  out += "\n(";
  out += aggregate_lines;
  out += "\n) AS ";
  query::Renderer::append_quoted(out, feature_final, language);
  out += "\nFROM ";
  out += cte;
  // A layer reads from the one before it: with prefix c and layer 3 the text opens c3 AS ( and
  // selects FROM c2.
  out += std::to_string(n - 1);
  out += '\n';
  if (grouped) {
    out += "\nGROUP BY\n\n";
    for (size_t i = 0; i < grouping.size(); ++i) {
      // Rendered with the default call, like the select items, so that a grouping expression reads
      // the same in SELECT and in GROUP BY.
      renderer->render_into(out, grouping[i]);
      if (i + 1 < grouping.size()) out += ", ";
    }
    out += '\n';
  }
  out += "\n)\nSELECT\n\n";
  // Added only after `grouping` was computed, so the aggregate itself is selected in the outer
  // query but does not enter the GROUP BY. Continuing the example, the selection is a, b and the
  // final feature.
  items.push_back(Value(datamodel::Expression::Identifier(feature_final)));
  const ValueList selected = shared::deduplicate_identifier_expr_preserve_order(items);
  for (size_t i = 0; i < selected.size(); ++i) {
    if (!quoted(selected[i], out)) {
      // Drops the partial layer, so that the template's text does not follow a half-written copy
      // in the same statement.
      out.resize(mark);
      return std::nullopt;
    }
    if (i + 1 < selected.size()) out += ", ";
  }
  out += "\nFROM AGGREGATION\n)";
  // The separator belongs to the layer before it: layers other than the last end with a comma, the
  // last one with the bare bracket.
  if (n != last->as_int()) out += ", \n";
  return own;
}

}  // namespace

// Validates the grouping, collects the aggregates, then writes the layer in one of three ways: the
// full template, the direct writer, or the template with its two loops already written. The result
// is the layer's text, or an empty string when the direct writer has appended it to `statement`;
// the template paths return their text and leave `statement` alone. Appending the result to the
// statement is therefore right in either case.
std::string query_aggregate(const std::string &feature_final, const datamodel::LocalFeaturesPtr &lf,
                            const JinjaParams &params, const Names &features_non_affected, const Names &options,
                            std::string *statement) {
  const std::string function = registry::get_feature_function(feature_final, *lf);
  const ExprPtr group_by = registry::get_feature_param(feature_final, "group_by", *lf);
  Names grouping;
  // An empty group_by is accepted and leaves `grouping` empty, which means one group over the
  // whole previous layer. A non-empty value that is not an array is refused.
  if (group_by->is_array()) {
    for (const auto &e : group_by->get_inner_exprs(lf.get())) grouping.push_back(e->get_value_feature_name());
  } else if (!group_by->is_empty()) {
    throw UserException(codes::kAggregateGroupByNotArray,
                        "The group by must be an array, not group_by=" + group_by->repr());
  }
  // Features to be returned that are not grouped by, each once: returning a, b, b while grouping
  // by a leaves b.
  Names difference;
  for (const auto &n : features_non_affected)
    if (!has(grouping, n) && !has(difference, n)) difference.push_back(n);
  // With transform_u the extra features are let through; they then join the GROUP BY, because the
  // non-affected features are part of it. Otherwise they are refused, sorted so that the message
  // does not depend on their order in the query.
  if (!difference.empty() && !has(options, "transform_u")) {
    std::sort(difference.begin(), difference.end());
    throw UserException(codes::kAggregateWithReport,
                        "No other features than the aggregated ones or derived from them should be returned in the "
                        "resultset. In this case: " +
                            query::names_list_text(difference) + ".");
  }
  // The aggregates by name: the members of an AGGREGATE (their names read
  // where their definitions hold them), else the feature.
  std::vector<datamodel::FeaturePtr> members;
  // Holds pointers, not copies: into the definitions kept by `members`, or to the `feature_final`
  // argument. `members` is declared outside the branch so that it outlives the last use, which may
  // be in layer_values.
  std::vector<const std::string *> to_aggregate;
  if (function == "AGGREGATE") {
    members = aggregate_members(feature_final, *lf);
    to_aggregate.reserve(members.size());
    for (const datamodel::FeaturePtr &f : members) to_aggregate.push_back(&f->name);
  } else if (datamodel::is_aggregate_function(function)) {
    to_aggregate.push_back(&feature_final);
  }

  const Value non_affected_exprs =
      exprs_value(datamodel::feature_names_to_expr(features_non_affected)->get_inner_exprs(lf.get()));
  // Null rather than an empty list when there is no grouping array; the template's `or []` and the
  // direct writer both accept null.
  const Value fields = group_by->is_array() ? exprs_value(group_by->get_inner_exprs(lf.get())) : Value();
  // Built on demand, because the direct path reads none of these values. It captures by reference,
  // so it must run while the locals above are alive.
  const auto layer_values = [&] {
    std::vector<ExprPtr> exprs;
    exprs.reserve(to_aggregate.size());
    for (const std::string *name : to_aggregate) exprs.push_back(datamodel::Expression::Identifier(*name));
    return query::LayerValues(params, {{"feature_final_expr", Value(datamodel::Expression::Identifier(feature_final))},
                                       {"features_non_affected_exprs", non_affected_exprs},
                                       {"features_to_aggregate", exprs_value(exprs)},
                                       {"fields_aggregate", fields},
                                       {"deduplicate", deduplicate_callable()}});
  };
  const Value *jexpr = params.find("jexpr");
  const auto renderer = jexpr ? jexpr->object_as<query::Renderer>() : nullptr;
  // Without a Renderer bound as `jexpr` the loops cannot be written ahead, so the template calls
  // whatever `jexpr` is. Turning the direct forms off takes the same path, which lets the two
  // outputs be compared.
  if (!renderer || !query::direct_forms_enabled()) {
    static const shared::TemplateCompiled kTemplate(kAggregate);
    return kTemplate.render(layer_values());
  }
  // The layer with its two loops of jexpr calls written beforehand (one
  // aggregate per feature of a long query).
  std::string select_lines, aggregate_lines;
  try {
    ValueList select_items;
    if (non_affected_exprs.is_list()) select_items = non_affected_exprs.as_list();
    if (fields.is_list()) select_items.insert(select_items.end(), fields.as_list().begin(), fields.as_list().end());
    // Deduplicated as in the template, with a comma after the last item too: two items give "x, y,
    // ", and the bracketed aggregates follow.
    for (const Value &item : shared::deduplicate_identifier_expr_preserve_order(select_items)) {
      renderer->render_into(select_lines, item, query::JexprCall{});
      select_lines += std::string_view(", ");
    }
    query::JexprCall full;
    // Mirrors the keyword argument of the template's aggregate loop; the select items above are
    // rendered without it. Setting it in one place alone would make the two paths differ.
    full.force_display_recursively = true;
    aggregate_lines.reserve(to_aggregate.size() * 64);
    for (size_t i = 0; i < to_aggregate.size(); ++i) {
      aggregate_lines += std::string_view("\n\t");
      renderer->render_name_into(aggregate_lines, *to_aggregate[i], full);
      if (i + 1 < to_aggregate.size()) aggregate_lines += std::string_view(", ");
    }
  } catch (const std::exception &e) {
    // A failure in these loops is logged under the text of kAggregate, the template they stand in
    // for.
    shared::log_render_failure(std::string(kAggregate), e);
  }
  // Testing the optional, not the string, matters: an empty string here means the layer is already
  // in `statement`. The lines are passed by const reference, so they are still intact for the
  // template when nullopt comes back.
  if (std::optional<std::string> text =
          aggregate_layer_text(params, renderer, feature_final, &non_affected_exprs, &fields, select_lines, aggregate_lines,
                               statement))
    return std::move(*text);
  // The rest is the template's, compiled when first needed.
  static const shared::TemplateCompiled kLines(aggregate_lines_template());
  query::LayerValues values = layer_values();
  values.set("select_lines", Value(std::move(select_lines)));
  values.set("aggregate_lines", Value(std::move(aggregate_lines)));
  return kLines.render(values);
}

// Works inside each row instead of across rows: it settles the key (name, expression, type), then
// the metric (expression, type), and hands them with the element fields to the template of the
// query's language. Other columns pass through, and the row count does not change.
std::string query_aggregate_array(const std::string &feature_final, const datamodel::LocalFeaturesPtr &lf,
                                  const JinjaParams &params, const Names &features_non_affected) {
  static const shared::TemplateCompiled kTrino(kAggregateArrayTrino);
  static const shared::TemplateCompiled kDuckdb(kAggregateArrayDuckdb);
  const shared::TemplateCompiled &tpl = array_form_template(params.query->language, kTrino, kDuckdb);

  const std::string function = registry::get_feature_function(feature_final, *lf);
  // The aggregates written: the feature itself, or the members of an
  // AGGREGATE, which the aggregation-in-transform rewrite has bound to the
  // query's grouping.
  const Names aggregates =
      function == "AGGREGATE" ? aggregate_member_names(feature_final, *lf) : Names{feature_final};
  std::vector<ExprPtr> items;
  for (const std::string &aggregate : aggregates) {
    const ExprPtr group_by = registry::get_feature_param(aggregate, "group_by", *lf);
    // Overwritten for each aggregate, so the key comes from the last one; this relies on the
    // members sharing one grouping. The limit of one grouping field is still checked for each of
    // them.
    items = group_by->get_inner_exprs(lf.get());
    if (items.size() >= 2)
      throw UserException(codes::kOnlyOneGroupByAllowed, "Only one group by is allowed in the AGGREGATE_ARRAY function.");
    // The aggregated value must be a parameter of the aggregate ("expr_y"
    // for the two-argument statistics); a missing one fails as a lookup does.
    registry::get_feature_param(aggregate, is_two_argument_statistic(registry::get_feature_function(aggregate, *lf))
                                               ? "expr_y"
                                               : "expr",
                                *lf);
  }

  // This feature name asks for the distinct keys alone: the metric's expression and type stay
  // empty, and the template leaves out the parts that would read them.
  const bool no_metric = feature_final == "FAKE_AGGREGATION_METRIC";
  const auto &q = *params.query;
  // Shared by the key and the metric, so that identifiers in both are written by the same rule.
  const Value wrapper = query::identifier_wrapper_for_options({"transform_a"});
  // Used when there is no grouping field: the key is a constant, so all elements of a row fall
  // into one group and the result holds one element. The expression carries SQL quotes, since it
  // is a string literal; the name does not, since the template quotes it as a field.
  std::string key_name = "CONSTANT_KEY", key_expr = "'CONSTANT_KEY'", key_type = "VARCHAR";
  if (items.size() == 1) {
    key_name = items[0]->get_value_feature_name();
    query::JexprCall column;
    // Applies to this one call; the metric below is rendered without a forced node.
    column.forced_explicit_nodes = {key_name};
    column.identifier_wrapper = wrapper;
    key_expr = q.jexpr->render(Value(items[0]), column);
    // `params` must bind `gt` to a callable that returns text. Its answer becomes the key's type
    // in the cast of the result elements.
    const Value *gt = params.find("gt");
    shared::CallArgs a;
    a.positional.push_back(Value(key_name));
    key_type = gt->as_object()->call(a).as_string();
  }
  std::string metric_expr, metric_type;
  if (!no_metric) {
    query::JexprCall full;
    full.force_display_recursively = true;
    full.identifier_wrapper = wrapper;
    // The first member opens the bracket and later ones add a comma, so members rendered as A and
    // B give (A, B). The order is that of the AGGREGATE's items, which matters because the values
    // are read back by position.
    if (function == "AGGREGATE") {
      for (const std::string &aggregate : aggregates)
        metric_expr += (metric_expr.empty() ? "(" : ", ") +
                       q.jexpr->render(Value(datamodel::Expression::Identifier(aggregate)), full);
      metric_expr += ")";
    } else {
      metric_expr = q.jexpr->render(Value(datamodel::Expression::Identifier(feature_final)), full);
    }
    shared::CallArgs a;
    a.positional.push_back(Value(feature_final));
    // The type is asked for the final feature as a whole, so for an AGGREGATE it covers the joined
    // value, not a single member.
    metric_type = params.find("gt")->as_object()->call(a).as_string();
  }
  // The fields of the elements: those the layer that built them wrote.
  Names element_fields;
  // Layer 0 has no previous layer to ask, so its list stays empty. Only the Trino template reads
  // these names.
  if (params.layer() > 0) element_fields = array_element_fields(q, params.layer() - 1, *lf);
  return tpl.render(params.merged({{"features_non_affected", names_value(features_non_affected)},
                                   {"no_aggregate_metric_to_compute", Value(no_metric)},
                                   {"metric_unnamed", Value(function == "AGGREGATE" && q.language == shared::LanguageEnum::DUCKDB)},
                                   {"field_aggregate", Value(key_name)},
                                   {"field_aggregate_name", Value(feature_final)},
                                   {"key_expr", Value(key_expr)},
                                   {"key_type", Value(key_type)},
                                   {"metric_expr", Value(metric_expr)},
                                   {"metric_type", Value(metric_type)},
                                   {"element_fields", names_value(element_fields)}}));
}

}  // namespace tarnwick::translator::query_sql
