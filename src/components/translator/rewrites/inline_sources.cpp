// The two output forms of inline CSV and JSON data.
#include "components/translator/rewrites/inline_sources.h"

#include <algorithm>

#include "components/translator/rewrites/utils.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::rewrites {

using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;

// Both the rows and the column names reach this template as finished SQL, so it only joins them
// with commas. Rows ('1', 'x') and ('2', 'y') under columns a and b give (VALUES ('1', 'x'), ('2',
// 'y')) AS _source(a, b).
const char *const kTemplateValuesClause =
    "(VALUES {% for row in rows %}({{ row | join(', ') }}){{ ', ' if not loop.last }}{% endfor %}) AS "
    "_source({{ column_names | join(', ') }})";
// The cast names and types the struct fields in one go, which is why no select item has to cast
// again: UNNEST(CAST([STRUCT('1', 'x')] AS ARRAY<STRUCT<a INT64, b STRING>>)).
const char *const kTemplateBigqueryUnnest =
    "UNNEST(CAST([{% for row in rows %}STRUCT({{ row | join(', ') }}){{ ', ' if not loop.last }}{% endfor %}] AS "
    "ARRAY<STRUCT<{% for col, col_type in columns %}{{ col }} {{ col_type }}{{ ', ' if not loop.last }}{% endfor "
    "%}>>))";
// The alias is part of the template because a cast expression does not keep the name of its
// column.
const char *const kTemplateCastItem = "CAST({{ col }} AS {{ col_type }}) AS {{ alias }}";

namespace {

// The output form shared by both readers.
InlineSource output_form(const std::vector<std::vector<std::string>> &rows, const std::vector<std::string> &source_columns,
                         const std::vector<datamodel::TypePtr> &column_types, LanguageEnum language) {
  // Each cell is already a SQL literal from escape_sql_value and the template writes it unchanged,
  // so raw data must not be put in here.
  ValueList row_values;
  for (const auto &row : rows) {
    ValueList cells;
    for (const auto &cell : row) cells.push_back(Value(cell));
    row_values.push_back(Value(std::move(cells)));
  }
  ValueList names;
  // Names are quoted here for the source text only. The select items keep the plain names, since
  // render_select_item quotes them itself and a second quoting would change the name.
  for (const auto &c : source_columns) names.push_back(Value(sql_name(c, language)));
  // Bounds the loops that read names and types side by side, so neither list is read past its end.
  const size_t typed = std::min(source_columns.size(), column_types.size());
  InlineSource out;
  if (language == LanguageEnum::BIGQUERY) {
    ValueList pairs;
    for (size_t k = 0; k < typed; ++k)
      pairs.push_back(Value(ValueList{names[k], Value(column_types[k] ? column_types[k]->serialize(language) : "")}));
    out.source = shared::TemplateCompiled(kTemplateBigqueryUnnest)
                     .render({{"rows", Value(std::move(row_values))}, {"columns", Value(std::move(pairs))}});
    // An empty type and alias make render_select_item write the bare column; the cast has already
    // been done inside the UNNEST.
    for (const auto &c : source_columns) out.items.push_back(SelectItem{c, "", ""});
    return out;
  }
  out.source = shared::TemplateCompiled(kTemplateValuesClause)
                   .render({{"rows", Value(std::move(row_values))}, {"column_names", Value(std::move(names))}});
  // The VALUES cells are text, so the declared type is applied in the select item, and the alias
  // repeats the column to keep its name: CAST(a AS BIGINT) AS a.
  for (size_t k = 0; k < typed; ++k)
    out.items.push_back(
        SelectItem{source_columns[k], column_types[k] ? column_types[k]->serialize(language) : "", source_columns[k]});
  return out;
}

}  // namespace

// A type text takes precedence: the item becomes a cast and always gets an alias, falling back to
// the column name when the alias is empty.
std::string render_select_item(const SelectItem &item, LanguageEnum language) {
  const std::string column = sql_name(item.column, language);
  if (!item.type_text.empty())
    return shared::TemplateCompiled(kTemplateCastItem)
        .render({{"col", Value(column)},
                 {"col_type", Value(item.type_text)},
                 {"alias", Value(sql_name(item.alias.empty() ? item.column : item.alias, language))}});
  // The comparison uses the unquoted names, so an alias equal to the column adds no AS.
  if (item.alias.empty() || item.alias == item.column) return column;
  return column + " AS " + sql_name(item.alias, language);
}

// The reader runs first and throws on faulty data, so output_form sees only rows that passed its
// checks.
InlineSource parse_csv_to_source(const std::string &csv_content, const std::vector<std::string> &source_columns,
                                 const std::vector<datamodel::TypePtr> &column_types, const std::string &feature_name,
                                 const Value &location, LanguageEnum language) {
  return output_form(read_csv_value_rows(csv_content, source_columns, feature_name, location, language), source_columns,
                     column_types, language);
}

// Differs from the CSV form only in the reader; both share output_form, so a change there affects
// both.
InlineSource parse_json_to_source(const std::string &json_content, const std::vector<std::string> &source_columns,
                                  const std::vector<datamodel::TypePtr> &column_types, const std::string &feature_name,
                                  const Value &location, LanguageEnum language) {
  return output_form(read_json_value_rows(json_content, source_columns, feature_name, location, language),
                     source_columns, column_types, language);
}

}  // namespace tarnwick::translator::rewrites
