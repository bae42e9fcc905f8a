// UNNEST layers: one row per element of an array of rows, the element as
// the layer's only column. DUCKDB and DATAFUSION unnest in the select list;
// TRINO cross-joins the array as a table and packs its columns back into
// one row value. Other dialects have no form of this layer.
#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "components/translator/query_sql/row_layers.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using shared::LanguageEnum;
using shared::Value;

namespace {

const char *const kSelectUnnest = R"j(
{{ cte_prefix }}{{ layer }} AS (
SELECT UNNEST({{ wi(feature_base) }}) AS {{ wi(feature_final) }}
{% if layer > 0 %}FROM {{ cte_prefix }}{{ layer-1 }}{% endif %}
){{- ', \n' if layer!=last_layer else '' -}}
)j";

// The row type is written for the dialect, and its fields are read back
// through the cross join's column list under their quoted names.
const char *const kCrossJoinUnnest = R"j(
{{ cte_prefix }}{{ layer }} AS (
SELECT CAST(ROW({% for field in gto(feature_final).get_row_inner_type() %}{{ wi(field.name) }}{{ ', ' if not loop.last }}{% endfor %}) AS {{ gt(feature_final) }}) AS {{ wi(feature_final) }}
{% if layer > 0 %}FROM {{ cte_prefix }}{{ layer-1 }}{% endif %}
CROSS JOIN UNNEST({{ wi(feature_base) }}) AS t({% for field in gto(feature_final).get_row_inner_type() %}{{ wi(field.name) }}{{ ', ' if not loop.last }}{% endfor %})
){{- ', \n' if layer!=last_layer else '' -}}
)j";

std::string strip(const char *text) {
  std::string s(text);
  const auto first = s.find_first_not_of(" \t\n");
  const auto last = s.find_last_not_of(" \t\n");
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

}  // namespace

std::string query_unnest(const std::string &feature_final, const JinjaParams &params,
                         const datamodel::LocalFeaturesPtr &local_features, LanguageEnum language) {
  // The base is read first: a feature without one fails as the lookup does,
  // whatever the dialect.
  const Value base = registry::get_feature_param(feature_final, "base", *local_features)->get_value();
  const shared::TemplateCompiled *tpl = nullptr;
  static const shared::TemplateCompiled kSelect(strip(kSelectUnnest));
  static const shared::TemplateCompiled kCross(strip(kCrossJoinUnnest));
  switch (language) {
    case LanguageEnum::DUCKDB:
    case LanguageEnum::DATAFUSION: tpl = &kSelect; break;
    case LanguageEnum::TRINO: tpl = &kCross; break;
    default:
      throw shared::ApplicationException(codes::kUnsupportedLanguageForUnnest,
                                         "Unsupported language for UNNEST: " + shared::enum_str(language));
  }
  return tpl->render(params.merged({{"feature_base", base}, {"feature_final", Value(feature_final)}}));
}

}  // namespace tarnwick::translator::query_sql
