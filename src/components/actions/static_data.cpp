// Static result tables.
#include "components/actions/static_data.h"

#include <algorithm>

#include "components/translator/query/renderer.h"
#include "datamodel/translator/sql_utils.h"
#include "datamodel/types/type.h"
#include "datamodel/types/type_parser.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "template/template_compiled.h"

namespace tarnwick::actions {

using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Names are written through wi() in every form: a SHOW's columns come from
// the user's aliases, and a quoted identifier may hold any character.
const char *const kStaticNoColumnTemplate = R"(
            SELECT NULL
        )";

// Keeps the column names while returning no rows: each key becomes an empty text literal and WHERE
// FALSE drops the single source row. The column types settled by the caller are not used here, so
// every column is text.
const char *const kStaticNoRowTemplate = R"(
            SELECT
            {% for key in all_keys %}
            '' AS {{ wi(key) }}{% if not loop.last %},{% endif %}
            {% endfor %}
            FROM (VALUES (NULL)) AS t(KEY) WHERE FALSE
        )";

// Same result as the form above. Only the source differs, because BigQuery has no VALUES table in
// a FROM clause.
const char *const kStaticNoRowBigQueryTemplate = R"(
                SELECT
                {% for key in all_keys %}
                '' AS {{ wi(key) }}{% if not loop.last %},{% endif %}
                {% endfor %}
                FROM (SELECT 1) WHERE FALSE
            )";

// Both branches write every present value as a quoted text. BigQuery gets an array of structs
// whose fields are all STRING, so all_types is read only in the other branch, where each cell is
// cast to its column's type. A key that is missing from a row or holds none becomes NULL, so rows
// may have different keys: with columns a and b typed VARCHAR, the row {a: 1} gives (CAST('1' AS
// VARCHAR), CAST(NULL AS VARCHAR)).
const char *const kStaticRowsTemplate = R"(
            SELECT
                {% for key in all_keys -%}
                {{ wi(key) }}{% if not loop.last %},{% endif %}
                {% endfor %}
            FROM
            {%- if language == LanguageEnum.BIGQUERY %}
            UNNEST(
                CAST([
                    {% for item in data -%}
                    STRUCT(
                        {% for key in all_keys -%}
                            {% if key in item and item[key] is not none -%}
                            '{{ sanitize(item[key], language) }}'
                            {% else %}
                            NULL
                            {% endif %}
                            {%- if not loop.last -%}, {% endif -%}
                        {% endfor %}
                    ){{ ', ' if not loop.last }}
                    {%- endfor %}
                ] AS ARRAY<STRUCT<
                    {%- for key in all_keys -%}
                    {{ wi(key) }} STRING{{ ', ' if not loop.last }}
                    {%- endfor -%}
                >>)
            ) as t
            {% else %}
            (
                VALUES
                {% for item in data -%}
                (
                    {% for key, type in zip(all_keys, all_types) -%}
                        {% if key in item and item[key] is not none -%}
                        CAST('{{ sanitize(item[key], language) }}' AS {{ type }})
                        {%- else -%}
                        CAST(NULL AS {{ type }})
                        {%- endif %}
                        {%- if not loop.last %},{% endif %}
                    {% endfor %}
                ){% if not loop.last %},{% endif %}
                {% endfor %}
            ) AS t (
                {% for key in all_keys -%}
                {{ wi(key) }}{% if not loop.last %},{% endif %}
                {% endfor %}
            )
            {%- endif %}
        )";

namespace {

// sanitize(value, language): the value's text, safe between single quotes.
Value sanitize_callable(LanguageEnum language) {
  // The language is captured here, so the second argument the template passes is not read. A call
  // without a value is handled as null.
  return Value::callable("sanitize", [language](const shared::CallArgs &a) {
    const Value *value = a.get("value", 0);
    return Value(datamodel::sanitize_static_data_in_query(value ? *value : Value(), language));
  });
}

// Matches the whole type text in any letter case, so "json" counts but "JSON[]" does not. The
// unsigned char parameter matters because toupper is undefined for negative char values.
bool is_json_type(const std::string &type) {
  std::string upper = type;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper == "JSON";
}

}  // namespace

// Settles two parallel lists, column names and column types, then picks a template by what is
// empty: no columns, columns without rows, or columns with rows. Columns are tested first, because
// the other templates would write a SELECT list with nothing in it.
std::string generate_query_sql_to_return_static_data(const Value &data, const Value &fixed_columns,
                                                     LanguageEnum language) {
  if (!data.is_list()) throw shared::TypeError("data must be a list of rows");
  if (!fixed_columns.is_null() && !fixed_columns.is_list())
    throw shared::TypeError("fixed_columns must be a list of (name, type) pairs or None");

  ValueList keys;
  ValueList types;
  if (fixed_columns.is_list()) {
    for (const Value &column : fixed_columns.as_list()) {
      if (!column.is_list() || column.as_list().size() != 2 || !column.as_list()[0].is_string() ||
          !column.as_list()[1].is_string())
        throw shared::TypeError("every fixed column must be a pair of two texts");
      keys.push_back(column.as_list()[0]);
      // The type text is parsed and written again in the target language, so callers can use one
      // notation for every dialect.
      types.push_back(Value(datamodel::deserialize_type(column.as_list()[1].as_string())->serialize(language)));
    }
  } else {
    // Without fixed columns the result has the union of all rows' keys in the order they are first
    // met: keys met as a, b, b, c give the columns a, b, c.
    for (const Value &row : data.as_list()) {
      if (!row.is_map()) throw shared::TypeError("every row must be a dict when no columns are fixed");
      for (const auto &entry : row.as_map()) keys.push_back(Value(entry.first));
    }
    keys = shared::deduplicate_preserve_order(keys);
    // Sized after the duplicates are gone, since the template pairs names and types by position.
    types.assign(keys.size(), Value("VARCHAR"));
  }
  // DataFusion has no JSON column type, so such columns are declared as text. The test runs on the
  // serialized type, after the dialect's spelling is settled.
  if (language == LanguageEnum::DATAFUSION)
    for (Value &t : types)
      if (is_json_type(t.as_string())) t = Value("VARCHAR");

  // Reached with an empty list of fixed columns, with no rows and no fixed columns, or when every
  // row is an empty map. Unlike the no-row forms, this statement returns one row holding NULL.
  if (keys.empty()) {
    static const shared::TemplateCompiled kNoColumn(kStaticNoColumnTemplate);
    return kNoColumn.render(ValueMap{});
  }
  ValueMap values;
  values.set("all_keys", Value(keys));
  values.set("wi", datamodel::wi_sql_callable(language));
  if (data.as_list().empty()) {
    static const shared::TemplateCompiled kNoRow(kStaticNoRowTemplate);
    static const shared::TemplateCompiled kNoRowBigQuery(kStaticNoRowBigQueryTemplate);
    return (language == LanguageEnum::BIGQUERY ? kNoRowBigQuery : kNoRow).render(values);
  }
  // Function-local statics compile each template once, on first use; later calls only render it.
  static const shared::TemplateCompiled kRows(kStaticRowsTemplate);
  values.set("data", data);
  values.set("all_types", Value(std::move(types)));
  values.set("zip", translator::query::zip_callable());
  values.set("sanitize", sanitize_callable(language));
  values.set("language", shared::enum_value(language));
  values.set("LanguageEnum", translator::query::language_enum_object());
  return kRows.render(values);
}

namespace {

// Reads one of the options as pairs. An absent key and a null value both give an empty list, while
// a malformed entry raises TypeError with the option's name in the message.
std::vector<ColumnSpec> column_specs(const Value &options, const char *key) {
  std::vector<ColumnSpec> out;
  const Value *list = options.as_map().find(key);
  if (!list || list->is_null()) return out;
  if (!list->is_list()) throw shared::TypeError(std::string(key) + " must be a list of (column, alias) pairs");
  for (const Value &pair : list->as_list()) {
    if (!pair.is_list() || pair.as_list().size() != 2 || !pair.as_list()[0].is_string() ||
        !(pair.as_list()[1].is_string() || pair.as_list()[1].is_null()))
      throw shared::TypeError(std::string(key) + " must be a list of (column, alias) pairs");
    const Value &alias = pair.as_list()[1];
    out.emplace_back(pair.as_list()[0].as_string(),
                     alias.is_null() ? std::nullopt : std::optional<std::string>(alias.as_string()));
  }
  return out;
}

}  // namespace

// Splits the selection in two: what must be computed, and what the user sees. With base A and B,
// INCLUDE C, EXCLUDE B and a dependency on B, the computed columns are A, B, C and the displayed
// ones A, C.
ColumnsToDisplay compute_columns_to_display(const Value &options, const std::vector<std::string> &base_columns_names,
                                            const std::vector<std::string> &dependency_columns_names) {
  if (!options.is_map()) throw shared::TypeError("options must be a dict");
  std::vector<ColumnSpec> base;
  for (const std::string &n : base_columns_names) base.emplace_back(n, std::nullopt);
  // COLUMNS replaces the default columns rather than adding to them; INCLUDE is still appended
  // afterwards.
  if (options.as_map().contains("COLUMNS")) base = column_specs(options, "COLUMNS");
  const std::vector<ColumnSpec> include = column_specs(options, "INCLUDE");
  std::vector<std::string> excluded;
  // Exclusion goes by the column text alone, so an alias given in EXCLUDE has no effect.
  for (const ColumnSpec &c : column_specs(options, "EXCLUDE")) excluded.push_back(c.first);
  auto contains = [](const std::vector<std::string> &names, const std::string &n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };

  ColumnsToDisplay out;
  std::vector<ColumnSpec> all = base;
  all.insert(all.end(), include.begin(), include.end());
  for (const std::string &n : dependency_columns_names) all.emplace_back(n, std::nullopt);
  for (const ColumnSpec &c : all) {
    // A dependency stays computed even when excluded, because other columns may need it; it is
    // only kept out of the displayed list.
    if (contains(excluded, c.first) && !contains(dependency_columns_names, c.first)) continue;
    // Compares name and alias together, so the same column under two aliases is computed twice.
    // The first occurrence fixes the position.
    if (std::find(out.columns_computed.begin(), out.columns_computed.end(), c) != out.columns_computed.end()) continue;
    out.columns_computed.push_back(c);
  }
  // Dependencies are not added here, so one shows up only if base or INCLUDE names it too.
  // Repeated columns are kept, unlike in the computed list.
  for (const ColumnSpec &c : base)
    if (!contains(excluded, c.first)) out.columns_displayed.push_back(c);
  for (const ColumnSpec &c : include)
    if (!contains(excluded, c.first)) out.columns_displayed.push_back(c);
  return out;
}

}  // namespace tarnwick::actions
