// Bindings: the table sources that fill named features with the values of
// a literal, an array, the columns of a table or SQL source, or the result
// of an SQL query; keysets, and the internal column read of feature tables.
#include "components/translator/functions/sql/bind.h"

#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/modules.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "datamodel/translator/sql_utils.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;

// Declares the functions that bind values, arrays, table columns and query results to features,
// and hands each declaration to the function registry. A declaration ties SQL templates, keyed by
// language, to the argument names those templates read through p('...'); nothing is rendered here,
// only stored for later. BIND_VALUE, KEYSET and BIND_KEYSET carry no template: a KEYSET names a
// query, and BIND_KEYSET is documented as turning into BIND_SQL or BIND_SQL_OR once its keyset is
// found. Calls can be resolved only after register_bind_functions has run. The BIND_COLUMNS text
// has its own accessor because the expression writer reads it too.
const char *bind_columns_template_text() {
  // Columns and features are paired by position, so both lists must be in the same order: columns
  // id, name with features user_id, user_name give "id as user_id, name as user_name". Only a
  // source_type of exactly 'SQL' embeds the content as a subquery, under the alias _source; any
  // other value sends the content through sql_table as a table name. The raw string begins after
  // "j(", so the second parenthesis belongs to the SQL and makes the whole text a subquery.
  return R"j((
                SELECT {% for column_name, feature in zip(p('columns').get_inner_exprs(local_features=local_features), p('features').get_inner_exprs(local_features=local_features)) %}{{ wi(column_name) }} as {{ wi(feature.get_value()) }}{{ ', ' if not loop.last }}{% endfor %}
                FROM {% if p('source_type').get_value_str() == 'SQL' %}({{ p('source_content').get_value_str() }}) AS _source{% else %}{{ sql_table(p('source_content').get_value_str(), language) }}{% endif %}
            ))j";
}
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::InferenceModeEnum;
using shared::LanguageEnum;

namespace {

// Short names for the evaluation_mode lists below. Such a list holds one entry per name in
// positions, in the same order, so adding or moving a position means changing both lists together.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;
// Given mostly to arguments that are lists whose elements are handled one by one, such as the
// features that the templates loop over.
const EvaluationModeEnum ARRAY = EvaluationModeEnum::DYNAMIC_ARRAY;
using Templates = std::vector<std::pair<LanguageEnum, dm::TemplateEntry>>;

// Builds one documented parameter; the three strings fill the leading fields of DocParam in their
// declared order, name, type and description, so swapping two of them still compiles.
dm::DocParam param(const char *name, const char *type, const char *description, bool optional = false) {
  dm::DocParam p{name, type, description};
  // Set apart from the braces above because only name, type and description are given there; a
  // caller that leaves out the last argument documents a required parameter.
  p.optional = optional;
  return p;
}

// Registers BIND_VALUE, whose result is the bound value itself, so its type follows the argument
// and is inferred for each call instead of being read from a signature table.
void bind_value_function() {
  // NO_TEMPLATE under the SQL key means there is no text to fill in for this function; code that
  // writes SQL has to deal with the value and its feature itself. The features position is left
  // out of the documented parameters, as it is in the other BIND_ functions here.
  dm::register_function({
      .name = "BIND_VALUE",
      .category = FunctionCategoryEnum::CORE__BIND,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"value", "features"},
      .evaluation_mode = {FULL, ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Binds the given value to the given feature.", 100, {param("value", "T", "The value to bind to the feature")},
                 {"T", "The bound value"},
                 "- Associates a scalar value with a feature in the tarnwick\n"
                 "- Used to create feature bindings from single values\n"
                 "- The value can be of any expression type\n"
                 "- Returns the same value that was provided\n"
                 "- Primarily used in feature definition and materialization\n"
                 "- Part of the Tarnwick binding system"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_bind_value"),
  });
}

// UNNEST in Trino spreads an array of rows into one column per field, and the alias list of t1
// then names those columns after the features. An array of (1, 'a') and (2, 'b') with features id,
// name gives two rows with columns id and name. With ordinality the row number arrives as one more
// column at the end, so the feature list must then end with a name for it, because Trino wants an
// alias for each column.
const char *const kBindValuesTrino = R"j((
            SELECT t1.*
            FROM UNNEST({{ jexpr(p('array')) }})
            {{ 'WITH ORDINALITY' if ne(p('ordinality')) and p('ordinality').get_value() is true else '' }}
            AS t1({% for feature in p('features').get_inner_exprs(local_features=local_features) %}{{ wi(feature.get_value()) }}{{ ', ' if not loop.last }}{% endfor %})
        ))j";

// DuckDB unnests an array of structs into a single struct column t, so the fields are picked out
// one by one. The key is built from loop.index, which starts at 1: the first feature reads
// field_1, the second field_2, and the struct must carry exactly these field names. An array of
// plain values gives one column, so only the first feature is used there.
const char *const kBindValuesDuckdb = R"j((
            {% if gto(p('array')).get_array_inner_type().is_row() %}
                SELECT {% for feature in p('features').get_inner_exprs(local_features=local_features) %}t['field_{{ loop.index }}'] as {{ wi(feature.get_value()) }}{{ ', ' if not loop.last }}{% endfor %} FROM (SELECT UNNEST({{ jexpr(p('array')) }}) as t)
            {% else %}
                SELECT UNNEST({{ jexpr(p('array')) }}) AS {{ wi(p('features').get_inner_exprs(local_features=local_features)[0].get_value()) }}
            {% endif %}
        ))j";

// BigQuery holds no array of arrays: arrays written element by element are
// bound as one struct per element, each holding its array (an element that
// is no array is an untyped NULL, given the element type).
const char *const kBindValuesBigquery = R"j((
            {% set element = gto(p('array')).get_array_inner_type() %}{% set elements = gie(p('array')) %}{% if element.is_row() %}
                SELECT {% for feature in p('features').get_inner_exprs(local_features=local_features) %}field_{{ loop.index }} as {{ wi(feature.get_value()) }}{{ ', ' if not loop.last }}{% endfor %} FROM (SELECT * FROM UNNEST({{ jexpr(p('array')) }}))
            {% elif element.is_array() and elements %}
                SELECT bound.bound_value AS {{ wi(p('features').get_inner_exprs(local_features=local_features)[0].get_value()) }} FROM UNNEST([{% for e in elements %}STRUCT({% if not gto(e).is_array() %}CAST(NULL AS {{ element.serialize(language) }}){% else %}{{ jexpr(e) }}{% endif %} AS bound_value){{ ', ' if not loop.last }}{% endfor %}]) AS bound
            {% else %}
                SELECT * FROM UNNEST({{ jexpr(p('array')) }}) AS {{ wi(p('features').get_inner_exprs(local_features=local_features)[0].get_value()) }}
            {% endif %}
        ))j";

// Row elements need two steps in DataFusion: the inner UNNEST turns the array into one struct per
// row, the outer one spreads the struct's fields into columns. With only one step there would be a
// single struct column for an alias list of several features. Plain values need just the one
// UNNEST.
const char *const kBindValuesDatafusion = R"j((
            SELECT t1.*
            FROM {% if gto(p('array')).get_array_inner_type().is_row() %}
                UNNEST(UNNEST({{ jexpr(p('array')) }}))
            {% else %}
                UNNEST({{ jexpr(p('array')) }})
            {% endif %}
            {{ 'WITH ORDINALITY' if ne(p('ordinality')) and p('ordinality').get_value() is true else '' }}
            AS t1({% for feature in p('features').get_inner_exprs(local_features=local_features) %}{{ wi(feature.get_value()) }}{{ ', ' if not loop.last }}{% endfor %})
        ))j";

// Registers BIND_VALUES with a separate text per language, since the dialects differ in how they
// unnest an array of rows.
void bind_values_function() {
  // There is no generic SQL entry, so a further language needs a text of its own here. The
  // features must come from the same order as the fields of a row element, because the texts match
  // them by position or by a numbered field.
  dm::register_function({
      .name = "BIND_VALUES",
      .category = FunctionCategoryEnum::CORE__BIND,
      .templates = {{LanguageEnum::TRINO, dm::TemplateEntry::Text(kBindValuesTrino)},
                    {LanguageEnum::DUCKDB, dm::TemplateEntry::Text(kBindValuesDuckdb)},
                    {LanguageEnum::BIGQUERY, dm::TemplateEntry::Text(kBindValuesBigquery)},
                    {LanguageEnum::DATAFUSION, dm::TemplateEntry::Text(kBindValuesDatafusion)}},
      .positions = {"array", "features", "ordinality"},
      .evaluation_mode = {FULL, ARRAY, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Binds the given array of values to the given feature or features.", 200,
                 {param("array", "ARRAY<ROW<T>>", "An array of row values to bind as a table"),
                  param("ordinality", "BOOLEAN", "Include row number column", true)},
                 {"TABLE<T>", "A table with the array values unnested into rows and columns"},
                 "- Converts an array into a table structure for feature binding\n"
                 "- Unnests array elements into individual rows\n"
                 "- Can handle both simple arrays and arrays of row structures\n"
                 "- Optional ordinality parameter adds row numbering\n"
                 "- Supports mapping array elements to named features\n"
                 "- Used in feature materialization from array data\n"
                 "- Part of the Tarnwick binding system"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_bind_values"),
  });
}

// Registers the function named BIND_COLUMNS; the C++ name differs, so search for the registered
// name when tracing a call.
void bind_table_function() {
  // The template comes from bind_columns_template_text rather than a local constant, which keeps
  // this declaration and the expression writer on one text. Columns and features are both lists
  // and get the array mode, while the two source arguments are single values.
  dm::register_function({
      .name = "BIND_COLUMNS",
      .category = FunctionCategoryEnum::CORE__BIND,
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text(bind_columns_template_text())}},
      .positions = {"columns", "source_type", "source_content", "features"},
      .evaluation_mode = {ARRAY, FULL, FULL, ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Binds columns from a table to the given features.", 300,
                 {param("columns", "ARRAY<VARCHAR>", "Array of column names to select from the source"),
                  param("source_type", "VARCHAR", "Type of source: TABLE, SQL, CSV, or JSON"),
                  param("source_content", "VARCHAR", "The source content (table name, SQL query, CSV text, or JSON text)")},
                 {"TABLE<T>", "A table with the selected columns bound to features"},
                 "- Binds specific columns from a source to features\n"
                 "- Supports multiple source types: TABLE(name), SQL(query), CSV(data), JSON(data)\n"
                 "- Column names are mapped to feature names in order\n"
                 "- Provides a simpler alternative to BIND_SQL for basic selections\n"
                 "- The number of columns must match the number of features\n"
                 "- Part of the Tarnwick binding system"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_bind_columns"),
  });
}

// Gives one text to three language keys, so that an edit to a query binding reaches all of them at
// once.
Templates same_text(const char *text) {
  // The three entries are built from the same pointer, and the callers pass string literals, which
  // live as long as the program.
  return {{LanguageEnum::SQL, dm::TemplateEntry::Text(text)},
          {LanguageEnum::BIGQUERY, dm::TemplateEntry::Text(text)},
          {LanguageEnum::DATAFUSION, dm::TemplateEntry::Text(text)}};
}

// Registers BIND_SQL, which picks the feature columns out of a query the user has written.
void bind_sql_function() {
  // Columns are matched by name here, not by position as in BIND_COLUMNS. For features a, b and a
  // query that returns b, a, c, the text selects t2.a and t2.b: the order in the query does not
  // matter and c is dropped. The t2 prefix ties each name to the query, so a column missing from
  // it cannot quietly resolve to one of an enclosing query.
  dm::register_function({
      .name = "BIND_SQL",
      .category = FunctionCategoryEnum::CORE__BIND,
      .templates = same_text(R"j((
                SELECT {% for feature in p('features').get_inner_exprs(local_features=local_features) %}t2.{{ wi(feature.get_value()) }}{{ ', ' if not loop.last }}{% endfor %}
                FROM ({{ jexpr(p('query')) }})
                AS t2
            ))j"),
      .positions = {"query", "features"},
      .evaluation_mode = {FULL, ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Binds the result of the given SQL query to the given feature or features.", 400,
                 {param("query", "VARCHAR", "A SQL query to execute and bind results from")},
                 {"TABLE<T>", "A table containing the query results bound to features"},
                 "- Executes a SQL query and binds the results to features\n"
                 "- The query results are mapped to the specified feature names\n"
                 "- Enables integration of arbitrary SQL queries into the tarnwick\n"
                 "- Query results must match the schema of target features\n"
                 "- Supports subqueries and complex SQL expressions\n"
                 "- Used for advanced feature materialization scenarios\n"
                 "- Part of the Tarnwick binding system",
                 {dm::Tag::SKIP_DOC_GENERATION}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_bind_sql"),
  });
}

// Registers the variant of BIND_SQL that carries several interchangeable queries for the same
// keys.
void bind_sql_or_function() {
  // The template renders element 0 of queries and reads neither the other elements nor
  // tables_per_query. Choosing another query therefore has to happen before rendering, by changing
  // the call. Entry i of tables_per_query describes entry i of queries, so both lists must be
  // reordered together. Whichever query is used must return columns named as the features.
  dm::register_function({
      .name = "BIND_SQL_OR",
      .category = FunctionCategoryEnum::CORE__BIND,
      .templates = same_text(R"j((
                SELECT {% for feature in p('features').get_inner_exprs(local_features=local_features) %}t2.{{ wi(feature.get_value()) }}{{ ', ' if not loop.last }}{% endfor %}
                FROM ({{ jexpr(p('queries').get_inner_exprs(local_features=local_features)[0]) }})
                AS t2
            ))j"),
      .positions = {"queries", "tables_per_query", "features"},
      .evaluation_mode = {FULL, FULL, ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Binds the result of one of the given SQL queries to the given feature or features. Used for keyset optimization.",
                 500,
                 {param("queries", "ARRAY<VARCHAR>", "Array of SQL queries, any of which can be used to retrieve the keyset"),
                  param("tables_per_query", "ARRAY<VARCHAR>",
                        "Array of comma-separated table names, one string per query indicating which tables that query uses")},
                 {"TABLE<T>", "A table containing the query results bound to features"},
                 "- Offers several alternative SQL queries for binding a keyset\n"
                 "- An optimizer selects one query by the tables the rest of the query already uses\n"
                 "- Prefers a keyset query over a table that is used elsewhere in the query\n"
                 "- Avoids joins between different sources of keys\n"
                 "- Falls back to the first query when no preference applies\n"
                 "- Each tables_per_query entry lists, comma-separated, the tables of the query at the same index\n"
                 "- Part of the Tarnwick keyset optimization system",
                 {dm::Tag::SKIP_DOC_GENERATION}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_bind_sql_or"),
  });
}

// Registers KEYSET, a definition that is looked up by name and entity, not a source that is
// rendered in place.
void keyset_function() {
  // Static inference goes with an explicit signature table. Its first four lists follow the four
  // positions and the last one is the result type; EMPTY beside ARRAYVARCHAR is what lets a call
  // leave out tables. A new position needs a new list before the final TABLE.
  dm::register_function({
      .name = "KEYSET",
      .category = FunctionCategoryEnum::METADATA,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"name", "entity", "query", "tables"},
      .evaluation_mode = {FULL, FULL, FULL, ARRAY},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = dm::generate_signatures({{DataTypeEnum::VARCHAR},
                                             {DataTypeEnum::ENTITY},
                                             {DataTypeEnum::VARCHAR},
                                             {DataTypeEnum::ARRAYVARCHAR, DataTypeEnum::EMPTY},
                                             {DataTypeEnum::TABLE}}),
      .doc = doc("Returns a reference to a keyset.", 100,
                 {param("name", "VARCHAR", "The name identifier for this keyset"),
                  param("entity", "ENTITY", "The entity type this keyset represents"),
                  param("query", "VARCHAR", "SQL query defining how to retrieve the keyset"),
                  param("tables", "ARRAY<VARCHAR>", "Array of table names referenced in the query (optional)", true)},
                 {"TABLE", "A table representing the defined keyset"},
                 "- Creates a named keyset definition for entity keys\n"
                 "- Keysets define collections of entity identifiers for batch processing\n"
                 "- The query parameter specifies how to retrieve entity keys\n"
                 "- Used as a reusable reference for batch feature computation\n"
                 "- Enables efficient materialization of features for multiple entities\n"
                 "- Part of the Tarnwick keyset and binding system"),
  });
}

// Registers BIND_KEYSET, the lookup side of KEYSET: name and entity select the definitions, and
// extra_args supply the numbered placeholders of their queries.
void bind_keyset_function() {
  // Having no template, a call must be replaced by one of the query bindings before SQL is
  // written, as there is no text to render for it. The features are passed along as a list, just
  // as those bindings expect them.
  dm::register_function({
      .name = "BIND_KEYSET",
      .category = FunctionCategoryEnum::CORE__BIND,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"name", "entity", "extra_args", "features"},
      .evaluation_mode = {FULL, FULL, ARRAY, ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Binds entity keys from a named keyset defined in the registry.", 600,
                 {param("name", "VARCHAR", "The keyset name identifier (e.g., 'ALL', 'BY_DATE')"),
                  param("entity", "ENTITY", "The entity type to look up keysets for"),
                  param("extra_args", "ARRAY<T>", "Additional arguments for placeholder substitution ($1, $2, ...)", true)},
                 {"TABLE<T>", "A table containing the keyset keys bound to features"},
                 "- Metaprogramming construct: @BIND_KEYSET(name, entity, args...)\n"
                 "- Resolved at compile time by looking up KEYSET features in the registry\n"
                 "- Single match generates BIND_SQL; multiple matches generate BIND_SQL_OR\n"
                 "- Extra arguments are substituted into $1, $2, ... placeholders in keyset queries\n"
                 "- Part of the Tarnwick keyset and binding system",
                 {dm::Tag::SKIP_DOC_GENERATION}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_bind_keyset"),
  });
}

// Registers the internal read of one feature column, which has neither a doc entry nor an operator
// form.
void extract_from_table_function() {
  // The text uses the feature argument twice: its value is written as the column name, and gt
  // looks up the type to cast to by that same value. The table, type and source arguments never
  // reach the text. The parenthesis before the closing ")j" belongs to CAST.
  dm::register_function({
      .name = "EXTRACT_FROM_TABLE",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL,
                     dm::TemplateEntry::Text(R"j(CAST({{ wi(p('feature').get_value()) }} AS {{ gt(p('feature').get_value()) }}))j")}},
      .positions = {"table", "feature", "type", "source"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
  });
}

}  // namespace

// The registrars above sit in an unnamed namespace, so other files can reach them only through
// this function.
void register_bind_functions() {
  // A new binding has to be added to this list as well; defining its registrar alone leaves it out
  // of the registry.
  bind_value_function();
  bind_values_function();
  bind_table_function();
  bind_sql_function();
  bind_sql_or_function();
  keyset_function();
  bind_keyset_function();
  extract_from_table_function();
}

}  // namespace tarnwick::translator::functions
