// The final SELECT of a query, and its array form for a query written inside
// a transform (one array per row, kept, sorted, sliced and mapped).
#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "components/translator/functions/shared/template_globals.h"
#include "components/translator/query/context_functions.h"
#include "components/translator/query/plan_stage.h"
#include "components/translator/query/renderer.h"
#include "components/translator/query_sql/array_forms.h"
#include "components/translator/query_sql/writers.h"
#include <cctype>
#include "datamodel/misc/models.h"
#include "shared/logging.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

// An ORDER BY without keys writes no clause (the record's default is an
// empty list, which is not an empty expression). Trino takes OFFSET before
// LIMIT; the other dialects LIMIT first.
const char *const kFinal = R"j({{ '\n' }}
/*
reference = {{ sql_comment_text(reference|string) }} [final layer={{ last_layer+1 }}]
CteTypeEnum.FINAL
*/

SELECT
{% for feature in query_attributes.select.get_inner_exprs(local_features=local_features) %}{{ jexpr(feature) }}{{ ', ' if not loop.last }}{% endfor %}
FROM {{ cte_prefix }}{{ last_layer }}
{% if query_attributes.order_by.get_inner_exprs(local_features=local_features) %}ORDER BY
{% for ob, obac, obnull in zip(query_attributes.order_by.get_inner_exprs(local_features=local_features), query_attributes.order_by_asc_desc.get_inner_exprs(local_features=local_features), query_attributes.order_by_nulls.get_inner_exprs(local_features=local_features)) %}
{{ jexpr(ob) }}
{{ ' ' + jexpr(obac) if ne(obac) else '' }}
{{ ' NULLS ' + jexpr(obnull) if ne(obnull) else '' }}
{{ ', ' if not loop.last }}
{% endfor %}
{% endif %}
{% if query_attributes.offset.is_not_empty() and not discard_limit_offset and offset_first %}OFFSET {{ jexpr(query_attributes.offset) }}
{% endif %}{% if query_attributes.limit.is_not_empty() and not discard_limit_offset %}LIMIT {{ jexpr(query_attributes.limit) }}{% endif %}
{% if query_attributes.offset.is_not_empty() and not discard_limit_offset and not offset_first %}OFFSET {{ jexpr(query_attributes.offset) }}{% endif %})j";

// Array forms. Every key carries its direction and its null placement
// (given, or nulls first ascending and last descending); the slice keeps
// elements OFFSET+1 to OFFSET+LIMIT. Without keys the elements keep their
// order. The records are keyed by the selected names in lower case, as the
// other transforms key theirs.
const char *const kFinalArrayTrino = R"j({{ '\n' }}SELECT
{% for feature in features_non_affected %}{{ '\n\t' }}{{ wi(feature) }}, {% endfor %}
TRANSFORM(
{% if sliced %}SLICE({% endif %}
{% if order_keys %}ARRAY_SORT({% endif %}
{% if ne(query_attributes.having) %}FILTER(intermediary_array, x -> {{ jexpr(query_attributes.having) }}){% else %}intermediary_array{% endif %}
{% if order_keys %}, (x, y) -> COALESCE({% for key in order_keys %}NULLIF(CASE
WHEN x.{{ key.plain }} IS NULL AND y.{{ key.plain }} IS NULL THEN 0
WHEN x.{{ key.plain }} IS NULL THEN {{ -1 if key.nulls_first else 1 }}
WHEN y.{{ key.plain }} IS NULL THEN {{ 1 if key.nulls_first else -1 }}
WHEN x.{{ key.plain }} < y.{{ key.plain }} THEN {{ 1 if key.descending else -1 }}
WHEN x.{{ key.plain }} > y.{{ key.plain }} THEN {{ -1 if key.descending else 1 }}
ELSE 0
END, 0), {% endfor %}0)){% endif %}
{% if sliced %}, {{ offset }} + 1, {{ limit if limit else '9223372036854775807' }}){% endif %},
x -> CAST(
ROW({% for field in query_attributes.select.get_inner_exprs(local_features=local_features) %}{{ jexpr(field) }}{{ ', ' if not loop.last }}{% endfor %})
AS ROW({% for field in query_attributes.select.get_inner_exprs(local_features=local_features) %}{{ wi(field)|lower }} {{ gt(field) }}{{ ', ' if not loop.last }}{% endfor %})
)
) AS feature_transformed
FROM {{ cte_prefix }}{{ last_layer }})j";

const char *const kFinalArrayDuckdb = R"j({{ '\n' }}SELECT
{% for feature in features_non_affected %}{{ '\n\t' }}{{ wi(feature) }}, {% endfor %}
CASE WHEN intermediary_array IS NULL THEN NULL ELSE COALESCE({% if sliced %}list_slice({% endif %}(
SELECT list(CAST(ROW({% for field in query_attributes.select.get_inner_exprs(local_features=local_features) %}{{ jexpr(field) }}{{ ', ' if not loop.last }}{% endfor %}) AS STRUCT({% for field in query_attributes.select.get_inner_exprs(local_features=local_features) %}{{ wi(field)|lower }} {{ gt(field) }}{{ ', ' if not loop.last }}{% endfor %}))
ORDER BY {% for key in order_keys %}{{ key.element }} {{ 'DESC' if key.descending else 'ASC' }} NULLS {{ 'FIRST' if key.nulls_first else 'LAST' }}, {% endfor %}n)
FROM unnest(intermediary_array) WITH ORDINALITY AS t(x, n)
{% if ne(query_attributes.having) %}WHERE {{ jexpr(query_attributes.having) }}{% endif %}
){% if sliced %}, {{ offset }} + 1, {{ offset ~ ' + ' ~ limit if limit else '-1' }}){% endif %}, []) END AS feature_transformed
FROM {{ cte_prefix }}{{ last_layer }})j";

// kFinal with its loop over the selected columns replaced by their text,
// written beforehand (the text is the template's to the byte).
std::string final_lines_template() {
  std::string text = kFinal;
  const std::string_view loop =
      "{% for feature in query_attributes.select.get_inner_exprs(local_features=local_features) %}{{ jexpr(feature) }}"
      "{{ ', ' if not loop.last }}{% endfor %}";
  const size_t at = text.find(loop);
  if (at == std::string::npos) throw std::logic_error("the final SELECT text has no loop over the selected columns");
  text.replace(at, loop.size(), "{{ select_lines }}");
  return text;
}

Value names_value(const Names &names) {
  ValueList out;
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

bool has(const Names &items, std::string_view x) { return std::find(items.begin(), items.end(), x) != items.end(); }

std::string upper(std::string s) {
  for (auto &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The ordering keys of the array form: the key read from the element x
// (`element`), its bare quoted name (`plain`), its direction and where its
// nulls go.
Value order_keys(const JinjaParams &params) {
  const auto &q = *params.query;
  const auto *lf = q.local_features.get();
  const auto keys = q.query_attributes->order_by->get_inner_exprs(lf);
  const auto dirs = q.query_attributes->order_by_asc_desc->get_inner_exprs(lf);
  const auto nulls = q.query_attributes->order_by_nulls->get_inner_exprs(lf);
  static const Value kIdentity = Value::callable("<lambda>", [](const shared::CallArgs &a) { return a.positional.at(0); });
  ValueList out;
  for (size_t i = 0; i < std::min({keys.size(), dirs.size(), nulls.size()}); ++i) {
    query::JexprCall plain;
    plain.identifier_wrapper = kIdentity;
    const bool descending = dirs[i]->is_not_empty() && upper(q.jexpr->render(Value(dirs[i]))) == "DESC";
    bool nulls_first = !descending;
    if (nulls[i]->is_not_empty()) nulls_first = upper(q.jexpr->render(Value(nulls[i]))) == "FIRST";
    ValueMap key;
    key.set("element", Value(q.jexpr->render(Value(keys[i]))));
    key.set("plain", Value(q.jexpr->render(Value(keys[i]), plain)));
    key.set("descending", Value(descending));
    key.set("nulls_first", Value(nulls_first));
    out.push_back(Value(std::move(key)));
  }
  return Value(std::move(out));
}

}  // namespace

std::string query_final(const JinjaParams &params, const Names &options, const std::optional<std::string> &reference,
                        std::string *statement, const std::string *reference_comment) {
  // A nested query of a TRANSFORM_U layer or of a TRANSFORM_C leaves LIMIT
  // and OFFSET to the statement that packs its rows.
  const bool discard = has(options, "transform_u") || has(options, "transform_c");
  // The template's own entries, made only for a text a template writes; the
  // layer's entries read below are not among them.
  const auto template_values = [&] {
    return query::LayerValues(params, {{"reference", reference ? Value(*reference) : Value()},
                                       {"discard_limit_offset", Value(discard)},
                                       {"offset_first", Value(params.query->language == shared::LanguageEnum::TRINO)}});
  };
  const Value *jexpr = params.find("jexpr");
  const auto renderer = jexpr ? jexpr->object_as<query::Renderer>() : nullptr;
  const Value *lf_value = params.find("local_features");
  const auto lf = lf_value ? lf_value->object_as<datamodel::LocalFeatures>() : nullptr;
  const auto &qa = params.query->query_attributes;
  if (!renderer || !lf || !qa || !query::direct_forms_enabled()) {
    static const shared::TemplateCompiled kTemplate(kFinal);
    return kTemplate.render(template_values());
  }
  // Without ORDER BY, LIMIT and OFFSET the rest of the text is fixed: it is
  // written directly, at the end of the statement when the driver gives it.
  const Value *prefix = params.find("cte_prefix");
  const Value *last = params.find("last_layer");
  const bool fixed = prefix && prefix->is_string() && last && last->is_int() && qa->order_by && qa->limit &&
                     qa->offset && query::inner_exprs_in_place(qa->order_by).empty() &&
                     (discard || (qa->limit->is_empty() && qa->offset->is_empty()));
  std::string own;
  std::string &out = fixed && statement ? *statement : own;
  const size_t mark = out.size();
  if (fixed) {
    out += std::string_view("\n\n/*\nreference = ");
    if (reference_comment) out += *reference_comment;
    else out += functions::sql_comment_text(reference ? *reference : "None");
    out += std::string_view(" [final layer=");
    out += std::to_string(last->as_int() + 1);
    out += std::string_view("]\nCteTypeEnum.FINAL\n*/\n\nSELECT\n");
  }
  // The lines go straight after the head when the rest is fixed.
  std::string lines_own;
  std::string &select_lines = fixed ? out : lines_own;
  const size_t lines_at = select_lines.size();
  try {
    // Read in place: rendering changes no query record.
    const std::vector<datamodel::ExprPtr> &selected = query::inner_exprs_in_place(qa->select);
    select_lines.reserve(lines_at + selected.size() * 24);
    const query::JexprCall plain;
    for (size_t i = 0; i < selected.size(); ++i) {
      if (selected[i]) renderer->render_expr_into(select_lines, selected[i], plain);
      else renderer->render_into(select_lines, Value(selected[i]), plain);
      if (i + 1 < selected.size()) select_lines += std::string_view(", ");
      // The first column tells the width of the others (up to a bound, for
      // a wide first column): the lines of a long query are written without
      // being copied as they grow.
      if (i == 0)
        select_lines.reserve(lines_at + std::min<size_t>(select_lines.size() - lines_at + 8, 256) * selected.size());
    }
  } catch (const std::exception &e) {
    out.resize(mark);
    shared::log_render_failure(std::string(kFinal), e);
  }
  if (fixed) {
    out += std::string_view("\nFROM ");
    out += prefix->as_string();
    out += std::to_string(last->as_int());
    out += std::string_view("\n\n\n");
    return own;
  }
  // The selected columns written beforehand (one per feature of a long
  // query); the rest is the template's, compiled when first needed.
  static const shared::TemplateCompiled kLines(final_lines_template());
  query::LayerValues values = template_values();
  values.set("select_lines", Value(std::move(select_lines)));
  return kLines.render(values);
}

std::string query_final_array(const JinjaParams &params, const Names &features_non_affected) {
  static const shared::TemplateCompiled kTrino(kFinalArrayTrino);
  static const shared::TemplateCompiled kDuckdb(kFinalArrayDuckdb);
  const shared::TemplateCompiled &tpl = array_form_template(params.query->language, kTrino, kDuckdb);
  const auto &qa = *params.query->query_attributes;
  const std::string limit = qa.limit->is_not_empty() ? params.query->jexpr->render(Value(qa.limit)) : "";
  const std::string offset = qa.offset->is_not_empty() ? params.query->jexpr->render(Value(qa.offset)) : "0";
  return tpl.render(params.merged({{"features_non_affected", names_value(features_non_affected)},
                                   {"order_keys", order_keys(params)},
                                   {"sliced", Value(qa.limit->is_not_empty() || qa.offset->is_not_empty())},
                                   {"limit", Value(limit)},
                                   {"offset", Value(offset)}}));
}

}  // namespace tarnwick::translator::query_sql
