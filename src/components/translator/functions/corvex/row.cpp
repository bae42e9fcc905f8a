// Rows and arrays of rows: construction, EXTEND, CARRY, RELATED, the
// transforms, MERGE, ARRAY_MERGE and UNNEST.
//
// Field names reach the SQL through the identifier writer (wi) or, where a
// dialect takes a name as text, through the literal writer (sql_string).
#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/shared/railroad.h"
#include "components/translator/functions/modules.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "datamodel/translator/sql_utils.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::InferenceModeEnum;
using shared::LanguageEnum;
using shared::Value;

namespace {

// Modes are given one per entry of positions, in the same order, so a new position needs a new
// mode at the same index. FULL marks a position whose argument is taken as one whole, as with base
// in CARRY, which the templates write out as a single expression.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;
// ARRAY marks a position that holds a list whose elements are handled one by one. Where such a
// position has a template, the template loops over the elements and writes each as its own SQL
// expression, as with expressions in ROW_CONSTRUCTOR and MERGE_FN or add in CARRY. The list as a
// whole is not written as one SQL array there.
const EvaluationModeEnum ARRAY = EvaluationModeEnum::DYNAMIC_ARRAY;

// Packs the expected result of a documentation example as a two-element list: the printed text
// first, then the enum value of its type. For instance out("{id: 42, name: Alice}",
// DataTypeEnum::ROW) gives the text followed by the value for ROW. The text is plain display
// output, so strings inside it carry no quotes.
Value out(const char *value, DataTypeEnum type) { return Value(shared::ValueList{Value(value), shared::enum_value(type)}); }

// Trino and BigQuery cast the row to its type, and a field that holds an
// untyped NULL has no type of its own: it is written as the text type that
// an untyped NULL is given everywhere else. An array that holds the row
// casts it again to the element type, which gives that NULL the type of
// its column.
void row_constructor_function() {
  // DuckDB and DataFusion name each field inline, pairing the fields of the inferred row type with
  // the expressions by position: ROW(42 AS id, 'Alice' AS name) becomes STRUCT_PACK(id := 42, name
  // := 'Alice') or NAMED_STRUCT('id', 42, 'name', 'Alice'). Trino and BigQuery list only the
  // values and take the names from the cast, so the type must keep the order of the expressions.
  // The replacements look for UNSPECIFIED after a space, where a field's type follows its name,
  // and after an opening bracket, where it is the inner type of another type.
  dm::register_function({
      .name = "ROW_CONSTRUCTOR",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates =
          {{LanguageEnum::DUCKDB,
            text(R"j(STRUCT_PACK({% for field, expr in zip(gto(identifier).fields, gie(p('expressions'))) %}{{ wi(field.name|lower) }} := {{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}))j")},
           {LanguageEnum::TRINO,
            text(R"j(CAST(ROW({% for expr in gie(p('expressions')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}) AS {{ gt(identifier)|replace(' UNSPECIFIED', ' VARCHAR')|replace('(UNSPECIFIED', '(VARCHAR') }}))j")},
           {LanguageEnum::BIGQUERY,
            text(R"j(CAST(STRUCT({% for expr in gie(p('expressions')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}) AS {{ gt(identifier, include_parameters=False)|replace(' UNSPECIFIED', ' STRING')|replace('<UNSPECIFIED', '<STRING') }}))j")},
           {LanguageEnum::DATAFUSION,
            text(R"j(NAMED_STRUCT({% for field, expr in zip(gto(identifier).fields, gie(p('expressions'))) %}{{ sql_string(field.name|lower, language) }}, {{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}))j")}},
      .positions = {"expressions", "fields"},
      .evaluation_mode = {ARRAY, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Constructs a row structure from a list of expressions with named fields", 0,
                 {{"expressions", "ARRAY<EXPRESSION>", "Array of expressions to use as field values"},
                  {"fields", "ARRAY<FIELD>", "Array of field names for the row structure"}},
                 {"ROW", "A structured row with named fields"},
                 "\n- Rows are ordered collections that can hold values of different types.\n"
                 "- If no field name is provided, fields are named `field_<position>` (like `field_1`, `field_2`, `field_3`, etc.)\n"
                 "- If a field name is provided, that name is used. Names must be unique.\n"
                 "- Number of expressions must match number of fields\n"
                 "- Field names must be unique within the row\n"
                 "- Internal function for row construction\n"
                 "- Used by SQL ROW() constructor syntax\n"),
      .examples = {{dm::example("ROW(1, 'hello', TRUE)", "ROW(1 AS field_1, 'hello' AS field_2, TRUE AS field_3)",
                                out("{field_1: 1, field_2: hello, field_3: true}", DataTypeEnum::ROW), "Basic row construction"),
                    dm::example("ROW(42 AS id, 'Alice' AS name)", "ROW(42 AS id, 'Alice' AS name)",
                                out("{id: 42, name: Alice}", DataTypeEnum::ROW), "Row with named fields")}},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_row_constructor"),
  });
}

// Registers the signatures and documentation of EXTEND without any SQL text of its own, since
// NO_TEMPLATE stands under the general SQL key. The documentation of RELATED describes that
// function as shorthand which expands to EXTEND, so a change to the shape of EXTEND also concerns
// RELATED.
void extend_function() {
  using D = DataTypeEnum;
  // Each signature has seven types for six positions: the arguments in the order of positions,
  // then the return type. The first and last types agree, so a single ROW gives a ROW and an ARRAY
  // of rows gives an ARRAY of rows. Adding or moving a position means changing positions,
  // evaluation_mode and both signatures together, or the types shift onto the wrong arguments.
  dm::register_function({
      .name = "EXTEND",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"base", "features", "as_fields", "binding_fields", "binding_features", "catalog"},
      .evaluation_mode = {FULL, FULL, FULL, FULL, FULL, FULL},
      .signatures = {{D::ROW, D::ARRAYFEATURE, D::ARRAYFIELD, D::ARRAYFIELD, D::ARRAYFEATURE, D::ARRAYFEATURE, D::ROW},
                     {D::ARRAYROW, D::ARRAYFEATURE, D::ARRAYFIELD, D::ARRAYFIELD, D::ARRAYFEATURE, D::ARRAYFEATURE, D::ARRAYROW}},
      .doc = doc("Adds computed feature fields to a base row or array of rows with field bindings", 900,
                 {{"base", "ROW or ARRAY<ROW>", "Base row or array of rows to add fields to"},
                  {"features", "ARRAY<FEATURE>", "Array of features to compute and add as fields"},
                  {"as_fields", "ARRAY<FIELD>", "Array of field names for the new features"},
                  {"binding_fields", "ARRAY<FIELD>", "Array of field names from base to bind to features"},
                  {"binding_features", "ARRAY<FEATURE>", "Array of feature names to bind the fields to"}},
                 {"ROW or ARRAY[ROW]", "Base with additional computed fields"},
                 "\n- Allows adding computed features as new fields to existing rows\n"
                 "- BINDING clause maps base fields to feature inputs\n"
                 "- Features are computed using the bound field values\n"
                 "- Works with both single rows and arrays of rows\n"
                 "- New field names must not conflict with existing fields\n"),
      .examples = std::vector<dm::ExampleItem>{},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_extend"),
  });
}

// BigQuery keeps the element order through the UNNEST offset and a NULL
// base stays NULL.
void carry_function() {
  // The result row must list the base fields first and the added ones after them. With base fields
  // a and b and one scalar named c, the result is [a, b, c]; slicing from index 2 leaves [c],
  // which is paired with the first expression of add. Trino and BigQuery write a comma after every
  // base field, so add needs at least one expression. Trino copies base fields as x[1], x[2] and
  // names them by the cast. BigQuery tests for NULL first because UNNEST of NULL yields no rows,
  // which would turn a NULL base into an empty array.
  dm::register_function({
      .name = "CARRY",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates =
          {{LanguageEnum::DUCKDB,
            text(R"j(CAST(list_transform({{ jexpr(p('base')) }}, x -> struct_insert(x, {%- set base_field_count = gto(p('base')).get_array_inner_type().get_row_inner_type()|length %}{%- for field, expr in zip(gto(identifier).get_array_inner_type().get_row_inner_type()[base_field_count:], gie(p('add'))) %}{{ wi(field.name) }} := {{ jexpr(expr) }}{{ ', ' if not loop.last }}{%- endfor %})) AS {{ gt(identifier) }}))j")},
           {LanguageEnum::TRINO, text(R"j(CAST(transform({{ jexpr(p('base')) }}, x -> CAST(ROW(
{%- set inner_fields = gto(p('base')).get_array_inner_type().get_row_inner_type() %}
{%- for field in inner_fields %}x[{{ loop.index }}]{{ ', ' }}
{%- endfor %}
{%- for expr in gie(p('add')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}
{%- endfor %}
) AS {{ gto(identifier).get_array_inner_type().serialize(LanguageEnum.TRINO) }})) AS {{ gt(identifier) }}))j")},
           {LanguageEnum::BIGQUERY, text(R"j(IF({{ jexpr(p('base')) }} IS NULL, NULL, ARRAY(SELECT AS STRUCT
{%- set inner_fields = gto(p('base')).get_array_inner_type().get_row_inner_type() %}
{%- for field in inner_fields %} base_row.{{ wi(field.name) }}{{ ', ' }}
{%- endfor %}
{%- for field, expr in zip(gto(identifier).get_array_inner_type().get_row_inner_type()[inner_fields|length:], gie(p('add'))) %}{{ jexpr(expr) }} AS {{ wi(field.name) }}{{ ', ' if not loop.last }}
{%- endfor %}
FROM UNNEST({{ jexpr(p('base')) }}) AS base_row WITH OFFSET AS base_offset ORDER BY base_offset)))j")},
           {LanguageEnum::DATAFUSION, text(R"j(ZIP_MERGE({{ jexpr(p('base')) }}, array_repeat(named_struct(
{%- set base_field_count = gto(p('base')).get_array_inner_type().get_row_inner_type()|length %}
{%- for field, expr in zip(gto(identifier).get_array_inner_type().get_row_inner_type()[base_field_count:], gie(p('add'))) %}
{{ sql_string(field.name, language) }}, {{ jexpr(expr) }}{{ ', ' if not loop.last }}
{%- endfor %}
), array_length({{ jexpr(p('base')) }}))))j")}},
      .positions = {"base", "add", "as_fields"},
      .evaluation_mode = {FULL, ARRAY, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Carries one or more scalar values into each row of an array of rows, adding them as new fields", 850,
                 {{"base", "ARRAY<ROW>", "Array of rows to enrich"},
                  {"add", "ARRAY<EXPRESSION>", "Scalar expressions to carry into each row"},
                  {"as_fields", "ARRAY<FIELD>", "Field names for the carried scalars"}},
                 {"ARRAY<ROW>", "Array of rows with additional scalar fields"},
                 "\n- Adds scalar values as new fields to every row in an array of rows\n"
                 "- Each scalar is broadcast (repeated) across all rows\n"
                 "- Field names come from the AS clause or default to the feature name\n"
                 "- Equivalent to ARRAY_MERGE(ZIP(REPEAT(scalar, ARRAY_LENGTH(base)) AS field), base) but more efficient\n"),
      .examples = std::vector<dm::ExampleItem>{},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_carry"),
  });
}

// Ties a feature to a base feature without the caller building a row or picking a field out of
// one. Like EXTEND it has NO_TEMPLATE, and its own documentation gives the expansion: the base
// feature is wrapped in a one-field row, EXTEND adds the joined feature as a second field, and
// that field is then read back by name.
void related_function() {
  // The return type is UNSPECIFIED because the result is the value of the added feature, whose
  // type differs from call to call and cannot be fixed in one signature. The argument order is
  // base, then add, which is the reverse of the written form RELATED(joined_feature VIA
  // base_feature).
  dm::register_function({
      .name = "RELATED",
      .category = FunctionCategoryEnum::CORE__STRUCTURAL,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"base", "add"},
      .evaluation_mode = {FULL, FULL},
      .signatures = {{DataTypeEnum::FEATURE, DataTypeEnum::FEATURE, DataTypeEnum::UNSPECIFIED}},
      .doc = doc("Joins a feature or an aggregation using a key as base", 0,
                 {{"base", "FEATURE", "Base feature to use for binding"}, {"add", "FEATURE", "Feature to add"}},
                 {"T", "The joined feature value"},
                 "\n- RELATED is syntactic sugar for EXTEND with automatic wrap/unwrap\n"
                 "- RELATED(joined_feature VIA base_feature) expands to:\n"
                 "  EXTEND(joined_feature AS joined_field WITH ROW(base_feature AS field_name))[joined_field]\n"
                 "- Avoids the manual ROW construction and field extraction needed with EXTEND\n"
                 "- Will be rewritten to EXTEND/EXTEND during query processing\n"),
      .examples = std::vector<dm::ExampleItem>{},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_related"),
  });
}

// Builds the signatures shared by TRANSFORM, TRANSFORM_C and TRANSFORM_U, so that the three cannot
// drift apart. Each slot lists the types accepted at one position. The by and imports slots have
// two choices each, which describes 2 x 2 = 4 combinations; the method slot doubles that to 8.
// TRANSFORM_L and TRANSFORM_A do not use it, as they are registered with dynamic inference and no
// signatures.
std::vector<dm::Signature> transform_signatures(bool with_method) {
  using D = DataTypeEnum;
  // The slots follow positions exactly: from, raw_query, by, imports. EMPTY is the alternative for
  // an optional clause that was left out, so by and imports still occupy their slots when absent
  // and later arguments keep their index. The array and the query have no EMPTY choice and are
  // therefore required.
  std::vector<std::vector<D>> slots = {{D::ARRAYROW}, {D::QUERY}, {D::FEATURE, D::EMPTY}, {D::ARRAYFEATURE, D::EMPTY}};
  // The method slot has to come after imports and before the return type, because TRANSFORM lists
  // method as its last position. Callers whose positions end at imports must pass false, or their
  // signatures would have one argument more than their positions.
  if (with_method) slots.push_back({D::VARCHAR, D::EMPTY});
  // The last slot is the return type, not an argument, so it is pushed only after the optional
  // method slot. UNNEST uses the same convention with just two slots, one argument and one result.
  slots.push_back({D::ARRAYROW});
  return dm::generate_signatures(slots);
}

// Run over the values 1, 2 and 3, the filter keeps 2 and 3, so sum_value is 5. The examples of
// TRANSFORM, TRANSFORM_C and TRANSFORM_U all state that 5 in both their equivalent expression and
// their printed output, so a change to this query or to the input array must be carried into all
// three.
const char *const kTransformExampleQuery = "USING (SELECT sum(value) FILTER (WHERE value > 1) as sum_value)";

// Writes the example call for one method. With "UNNEST" it gives TRANSFORM(ZIP(ARRAY[1, 2, 3] AS
// value) USING (...) METHOD UNNEST), while an empty string leaves the METHOD clause out and so
// shows the default. The first character of method is read without a check, so the pointer must
// not be null.
std::string transform_call(const char *method) {
  // The first literal is wrapped in std::string because two character pointers cannot be joined
  // with +. The space at its end separates the array from USING.
  std::string call = std::string("TRANSFORM(ZIP(ARRAY[1, 2, 3] AS value) ") + kTransformExampleQuery;
  // The space before METHOD is part of the appended text, so a call without a method ends directly
  // in the closing bracket with no stray blank.
  if (*method) call += std::string(" METHOD ") + method;
  return call + ")";
}

// The recorded SQL of the inner query is embedded unchanged in every
// dialect; its LIMIT and OFFSET are applied by the transform's wrapper.
// BigQuery and DataFusion have none: the inner query is a WITH chain whose
// first table reads the outer row's array, and neither takes an outer
// column inside the WITH of a sub-query. Use the default METHOD (UNNEST)
// there.
void transform_c_function() {
  // The template puts the inner query in brackets so that it can stand as a single expression
  // inside the outer SELECT. Positions are those of TRANSFORM without method, which matches
  // transform_signatures(false). The example is written with METHOD CORRELATED on the public
  // TRANSFORM rather than with this name, and SKIP_DOC_GENERATION is set in the documentation
  // tags; there is no operator form or formatter here, as those belong to TRANSFORM.
  dm::register_function({
      .name = "TRANSFORM_C",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(
(
    {{ qtwh(None, identifier) }}
)
)j")},
                    {LanguageEnum::TRINO, text(R"j(
(
    {{ qtwh(None, identifier) }}
)
        )j")},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"from", "raw_query", "by", "imports"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .signatures = transform_signatures(false),
      .doc = doc("Transforms an array of rows using a correlated subquery", 1000,
                 {{"from", "ARRAY<ROW>", "Array of rows to transform"},
                  {"raw_query", "QUERY", "Raw query representation for correlated subquery"}},
                 {"ARRAY<ROW>", "Transformed array of rows"},
                 "\n- Uses correlated subquery approach for transformation\n"
                 "- Executes subquery for each row in the source\n"
                 "- Can reference outer query fields in subquery\n"
                 "- More powerful than lambda but potentially slower\n"
                 "- Database-dependent implementation\n",
                 {dm::Tag::SKIP_DOC_GENERATION}),
      .examples = {{dm::example(transform_call("CORRELATED"), "ARRAY[ROW(5 AS sum_value)]",
                                out("[{sum_value: 5}]", DataTypeEnum::ARRAYROW), "Correlated subquery transformation")}},
  });
}

// The public entry of the transform family. According to its documentation the METHOD clause
// decides which of TRANSFORM_U, TRANSFORM_C, TRANSFORM_L and TRANSFORM_A replaces it, with UNNEST
// as the default, so it needs no SQL template. It is the one member of the family with an operator
// form and a formatter.
void transform_function() {
  // The first four positions, from, raw_query, by and imports, appear in the same order in all
  // four rewrite targets, and method comes last because none of them has it. Keep that common
  // prefix aligned when a position is added: an argument placed before imports would shift the
  // others in one function but not in its targets.
  dm::register_function({
      .name = "TRANSFORM",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"from", "raw_query", "by", "imports", "method"},
      .evaluation_mode = {FULL, FULL, FULL, FULL, FULL},
      .signatures = transform_signatures(true),
      .doc = doc("Transforms an array of rows using a subquery with optional METHOD", 1000,
                 {{"from", "ARRAY<ROW>", "Array of rows to transform"},
                  {"raw_query", "QUERY", "Raw query representation"},
                  {"by", "FEATURE", "Optional explicit aggregation key feature for grouping results"},
                  {"imports", "ARRAY<FEATURE>", "Optional array of features to import into the transform scope"},
                  {"method", "VARCHAR", "Optional transform method: UNNEST (default), CORRELATED, LAMBDA, ARRAY"}},
                 {"ARRAY<ROW>", "Transformed array of rows"},
                 "\n- User-facing TRANSFORM function, rewritten to TRANSFORM_U/TRANSFORM_C/TRANSFORM_L/TRANSFORM_A\n"
                 "  based on the METHOD clause (default: UNNEST \u2192 TRANSFORM_U)\n"
                 "- Syntax: TRANSFORM(array USING (query) [METHOD UNNEST|CORRELATED|LAMBDA|ARRAY] [KEY feature] [IMPORT features])\n"),
      .examples = {{dm::example(transform_call(""), "ARRAY[ROW(5 AS sum_value)]", out("[{sum_value: 5}]", DataTypeEnum::ARRAYROW),
                                "Default UNNEST transformation")}},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_transform"),
  });
}

// The target for METHOD UNNEST, which is also what a call without METHOD gets. It flattens the
// array into table rows, so the rows need a key to be gathered again into one array per outer row.
// That is why by matters more here: the documentation requires it when the dependencies offer no
// clear INPUT key, for instance when the data comes from bound values.
void transform_u_function() {
  // NO_TEMPLATE sets this apart from TRANSFORM_C, which has real templates for DuckDB and Trino,
  // and from TRANSFORM_L and TRANSFORM_A, which are marked NOT_SUPPORTED. The signatures come from
  // transform_signatures(false) because the position list stops at imports.
  dm::register_function({
      .name = "TRANSFORM_U",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"from", "raw_query", "by", "imports"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .signatures = transform_signatures(false),
      .doc = doc("Transforms an array of rows using UNNEST with full SQL query capabilities", 1000,
                 {{"from", "ARRAY<ROW>", "Array of rows to transform"},
                  {"raw_query", "QUERY", "Raw query representation for unnest query"},
                  {"by", "FEATURE", "Optional explicit aggregation key feature for grouping results"},
                  {"imports", "ARRAY<FEATURE>", "Optional array of features to import into the transform scope"}},
                 {"ARRAY<ROW>", "Transformed array of rows"},
                 "\n- Uses UNNEST to flatten array into table rows\n"
                 "- Supports full SQL query operations\n"
                 "- Most flexible transformation approach\n"
                 "- Can join with other data sources\n"
                 "- When data comes from BIND_VALUES or similar (no clear INPUT key in dependencies),\n"
                 "  the BY clause is required to specify the aggregation key explicitly\n",
                 {dm::Tag::SKIP_DOC_GENERATION}),
      .examples = {{dm::example(transform_call("UNNEST"), "ARRAY[ROW(5 AS sum_value)]", out("[{sum_value: 5}]", DataTypeEnum::ARRAYROW),
                                "UNNEST transformation")}},
  });
}

// The targets of TRANSFORM ... METHOD LAMBDA and METHOD ARRAY. The
// transforms writer writes them itself; their templates are never
// expanded.
void transform_l_function() {
  // The first four names are the common prefix of the transform family. The other sixteen carry
  // the inner query taken apart: its select list with aliases, then where, group_by, having, the
  // ordering with direction and NULL placement, limit and offset, and last the fields that the
  // separate stages and the aggregates refer to. Positions are matched by index, so a new name
  // needs its argument at the same place wherever calls to TRANSFORM_L are built.
  std::vector<std::string> positions = {"from", "raw_query", "by", "imports", "fields", "select", "select_alias", "where",
                                        "group_by", "having", "order_by", "order_by_asc_desc", "order_by_nulls", "limit",
                                        "offset", "explicit_fields_for_select", "explicit_fields_for_where_and_groupby",
                                        "explicit_fields_for_having_and_orderby", "fields_for_aggregates",
                                        "fields_for_direct_dependencies_of_aggregates"};
  // Sized from the list above, so all twenty positions get FULL and a new name gets its mode
  // without further change. This has to run before positions is moved from in the registration
  // below; afterwards its size could no longer be relied on, and the modes might not match the
  // positions.
  std::vector<EvaluationModeEnum> modes(positions.size(), FULL);
  // Both vectors are moved into the registration, so neither may be read after this call. There
  // are no signatures, because the result type is inferred dynamically.
  dm::register_function({
      .name = "TRANSFORM_L",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL, dm::NOT_SUPPORTED}},
      .positions = std::move(positions),
      .evaluation_mode = std::move(modes),
      .inference_mode = InferenceModeEnum::DYNAMIC,
  });
}

// Unlike TRANSFORM_L, this target receives the inner query only through raw_query and has no
// separate positions for its clauses. A clause that has to be looked at on its own must therefore
// be found from the query itself.
void transform_a_function() {
  // The category is INTERNAL and no documentation or example is given, as for TRANSFORM_L; users
  // reach it through METHOD ARRAY on TRANSFORM, whose documentation names the method.
  dm::register_function({
      .name = "TRANSFORM_A",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL, dm::NOT_SUPPORTED}},
      .positions = {"from", "raw_query", "by", "imports"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
  });
}

// MERGE is registered in two halves. This one holds what readers see: the display name, the syntax
// diagram, the notes and the examples. MERGE_FN holds the SQL templates, the dynamic inference and
// the formatter. A change in behaviour usually has to be made in both, since nothing here is
// derived from the other entry.
void merge_operator() {
  // The examples fix the field order: col1 and col2 of the first row come before col3 and col4 of
  // the second, and a third row adds col5 at the end. The Trino and BigQuery templates of MERGE_FN
  // rely on that same left-to-right order.
  dm::register_operator({
      .name = "MERGE_OP",
      .display_name = "MERGE",
      .category = FunctionCategoryEnum::ROW,
      .doc = dm::OperatorDoc::create(
          {.description = "Merges multiple row structures into a single row with combined fields",
           .railroad_diagram = generate_unbounded_railroad("MERGE", "row"),
           .signatures = {dm::DocSignature{.parameters = {{"row", "ROW", "Row expression to merge"}},
                                           .return_type = dm::DocReturn{"ROW", "A single row containing all fields from input rows"}}},
           .notes = "\n- Requires at least 2 rows to merge\n"
                    "- All field names must be unique across all rows\n"
                    "- Fields are combined in order from left to right\n"
                    "- Throws error if duplicate field names exist\n"}),
      .examples = {{dm::example("MERGE(ROW(1 AS col1, 'a' AS col2), ROW(1e0 AS col3, TRUE AS col4))",
                                "ROW(1 AS col1, 'a' AS col2, 1e0 AS col3, TRUE AS col4)",
                                out("{col1: 1, col2: a, col3: 1.0, col4: true}", DataTypeEnum::ROW), "Merge two rows with different fields"),
                    dm::example("MERGE(ROW(1 AS col1, 'a' AS col2), ROW(1e0 AS col3, TRUE AS col4), ROW(1 AS col5))",
                                "ROW(1 AS col1, 'a' AS col2, 1e0 AS col3, TRUE AS col4, 1 AS col5)",
                                out("{col1: 1, col2: a, col3: 1.0, col4: true, col5: 1}", DataTypeEnum::ROW), "Merge three rows")}},
  });
}

// Supplies the SQL for MERGE. DuckDB and DataFusion have a function that joins whole rows, while
// Trino and BigQuery rebuild the row field by field. In those two a NULL input row contributes
// NULL fields and the merged row itself is not NULL. An input expression is also written once for
// each of its fields, so a long expression makes the SQL grow quickly.
void merge_function() {
  // For rows r1(col1, col2) and r2(col3, col4), Trino collects r1[1], r1[2], r2[1], r2[2]; the
  // index starts again at 1 for r2 because it belongs to the inner loop. BigQuery collects r1.col1
  // and so on. The values are cast by position, so the inferred type must list the fields in this
  // order. Parts are appended to one list because an assignment made inside a template loop is
  // lost when the loop ends; the dummy assignment keeps the result of append out of the SQL.
  dm::register_function({
      .name = "MERGE_FN",
      .category = FunctionCategoryEnum::ROW,
      .templates = {{LanguageEnum::DUCKDB,
                     text(R"j(struct_concat({% for expr in gie(p('expressions')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}))j")},
                    {LanguageEnum::TRINO, text(R"j(CAST(ROW(
                {%- set parts = [] %}
                {%- for expr in gie(p('expressions')) %}
                {%- for field in gto(expr).get_row_inner_type() %}
                {%- set _ = parts.append(jexpr(expr) ~ '[' ~ loop.index ~ ']') %}
                {%- endfor %}
                {%- endfor %}
                {{ parts|join(', ') }}
                ) AS {{ gto(identifier).serialize(LanguageEnum.TRINO) }})
            )j")},
                    {LanguageEnum::BIGQUERY, text(R"j(CAST(STRUCT(
                {%- set parts = [] %}
                {%- for expr in gie(p('expressions')) %}
                {%- for field in gto(expr).get_row_inner_type() %}
                {%- set _ = parts.append(jexpr(expr) ~ '.' ~ wi(field.name)) %}
                {%- endfor %}
                {%- endfor %}
                {{ parts|join(', ') }}
                ) AS {{ gto(identifier).serialize(LanguageEnum.BIGQUERY) }})
            )j")},
                    {LanguageEnum::DATAFUSION,
                     text(R"j(struct_merge({% for expr in gie(p('expressions')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}))j")}},
      .positions = {"expressions"},
      .evaluation_mode = {ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_variadic_op", {Value("MERGE"), Value("expressions")}),
  });
}

// The documentation half of ARRAY_MERGE, paired with ARRAY_MERGE_FN in the same way as MERGE_OP
// with MERGE_FN. The syntax diagram is written by hand because the optional JOIN ON part does not
// fit the simple repeated-argument diagram that MERGE generates.
void array_merge_operator() {
  // Built as a named variable, unlike the other parameters, so that its optional flag can be set
  // before it is copied into the signature.
  dm::DocParam field{"field", "FIELD", "Optional fields to join on"};
  field.optional = true;
  // Position decides which rows belong together, and the longest array sets the length. In the
  // first example the lengths are 2 and 1, so there are two result rows, and the second has NULL
  // in col3 and col4. The equivalent expression casts those NULLs to DOUBLE and BOOLEAN so that
  // both rows have the same type.
  dm::register_operator({
      .name = "ARRAY_MERGE_OP",
      .display_name = "ARRAY_MERGE",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .doc = dm::OperatorDoc::create(
          {.description = "Merges multiple arrays of rows element-wise into a single array of combined rows, with optional join on common fields.",
           .display_order = 700,
           .railroad_diagram = R"j(
Diagram(
  Sequence(
    Terminal("ARRAY_MERGE"),
    Terminal("("),
    NonTerminal("array_of_rows"),
    Terminal(","),
    OneOrMore(NonTerminal("array_of_rows"), Terminal(",")),
    Choice(0, Skip(),
      Sequence(
        Terminal("JOIN ON"),
        NonTerminal("field"),
        Terminal(","),
        OneOrMore(NonTerminal("field"), Terminal(",")),
      )
    ),
    Terminal(")"),
  )
))j",
           .signatures = {dm::DocSignature{
               .parameters = {{"array_of_rows", "ARRAY<ROW>", "Array of rows to merge"}, field},
               .return_type = dm::DocReturn{"ARRAY<ROW>", "Array of rows where each row contains merged fields from corresponding positions"}}},
           .notes = "\n- Requires at least 2 arrays of rows to merge\n"
                    "- Merges rows element-wise by position (first with first, second with second, etc.)\n"
                    "- If arrays have different lengths, shorter arrays are padded with NULL values\n"
                    "- All field names must be unique across all rows\n"
                    "- Result array length equals the longest input array\n"
                    "- Optional JOIN ON clause merges rows by joining on one or many common fields\n"}),
      .examples = {{dm::example("ARRAY_MERGE(ARRAY[ROW(1 AS col1, 'a' AS col2), ROW(2 AS col1, 'b' AS col2)], ARRAY[ROW(1e0 AS col3, TRUE AS col4)])",
                                "ARRAY[ROW(1 AS col1, 'a' AS col2, 1e0 AS col3, TRUE AS col4), ROW(2 AS col1, 'b' AS col2, NULL::DOUBLE as col3, NULL::BOOLEAN as col4)]",
                                out("[{col1: 1, col2: a, col3: 1.0, col4: true}, {col1: 2, col2: b, col3: NULL, col4: NULL}]", DataTypeEnum::ARRAYROW),
                                "Merge two arrays, second array is shorter and padded with NULLs"),
                    dm::example("ARRAY_MERGE(ARRAY[ROW(1 AS col1, 'a' AS col2), ROW(2 AS col1, 'b' AS col2)], ARRAY[ROW(1e0 AS col3, TRUE AS col4)], ARRAY[ROW(1 AS col5)])",
                                "ARRAY[ROW(1 AS col1, 'a' AS col2, 1e0 AS col3, TRUE AS col4, 1 AS col5), ROW(2 AS col1, 'b' AS col2, NULL::DOUBLE as col3, NULL::BOOLEAN as col4, NULL::BIGINT as col5)]",
                                out("[{col1: 1, col2: a, col3: 1.0, col4: true, col5: 1}, {col1: 2, col2: b, col3: NULL, col4: NULL, col5: NULL}]",
                                    DataTypeEnum::ARRAYROW),
                                "Merge three arrays with different lengths")}},
  });
}

// Trino: sequence(1, 0) counts down, so arrays that are all empty give the
// empty array explicitly.
void array_merge_function() {
  // For lengths 2 and 1 the index runs to GREATEST(2, 1) = 2, and reading past the shorter array
  // gives NULL. DuckDB needs no empty case, since its series from 1 to 0 is empty. A non-array
  // argument counts as length 0 and adds no fields. BigQuery offsets start at 0, hence the range
  // up to the length minus 1; the LEFT JOIN supplies the NULLs and ORDER BY keeps the order. Its
  // aliases a0, a1 are numbered in two loops that must skip the same arguments, with the counter
  // in a namespace so that it survives each pass.
  dm::register_function({
      .name = "ARRAY_MERGE_FN",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(
                CAST(
                LIST_TRANSFORM(
                    GENERATE_SERIES(1, GREATEST(
                        {%- for array in gie(p('expressions')) -%}
                            {% if gto(array).is_array() %}ARRAY_LENGTH({{ jexpr(array) }}){% else %}0{% endif %}
                            {%- if not loop.last -%}, {% endif -%}
                        {%- endfor -%}
                    )),
                    i -> ROW(
                        {%- set parts = [] -%}
                        {%- for array in gie(p('expressions')) -%}
                            {%- if gto(array).is_array_of_rows() -%}
                                {%- set row_parts = [] -%}
                                {%- for row_field in gto(array).get_array_inner_type().get_row_inner_type() -%}
                                    {%- set _ = row_parts.append("list_element(" ~ jexpr(array) ~ ", i)." ~ wi(row_field.name)) -%}
                                {%- endfor -%}
                                {%- set _ = parts.append(row_parts|join(", ")) -%}
                            {%- endif -%}
                        {%- endfor -%}
                        {{ parts|join(", ") }}
                    )
                )
                as {{ gt(identifier) }})
            )j")},
                    {LanguageEnum::TRINO, text(R"j(
                CAST(
                IF(GREATEST(
                        {%- for array in gie(p('expressions')) -%}
                            {% if gto(array).is_array() %}cardinality({{ jexpr(array) }}){% else %}0{% endif %}
                            {%- if not loop.last -%}, {% endif -%}
                        {%- endfor -%}
                    ) = 0, ARRAY[],
                transform(
                    sequence(1, GREATEST(
                        {%- for array in gie(p('expressions')) -%}
                            {% if gto(array).is_array() %}cardinality({{ jexpr(array) }}){% else %}0{% endif %}
                            {%- if not loop.last -%}, {% endif -%}
                        {%- endfor -%}
                    )),
                    i -> ROW(
                        {%- set parts = [] -%}
                        {%- for array in gie(p('expressions')) -%}
                            {%- if gto(array).is_array_of_rows() -%}
                                {%- for row_field in gto(array).get_array_inner_type().get_row_inner_type() -%}
                                    {%- set _ = parts.append("CASE WHEN i <= cardinality(" ~ jexpr(array) ~ ") THEN element_at(" ~ jexpr(array) ~ ", i)." ~ wi(row_field.name) ~ " ELSE NULL END") -%}
                                {%- endfor -%}
                            {%- endif -%}
                        {%- endfor -%}
                        {{ parts|join(", ") }}
                    )
                ))
                AS {{ gt(identifier) }})
            )j")},
                    {LanguageEnum::BIGQUERY, text(R"j(
                ARRAY(SELECT AS STRUCT
                {%- set parts = [] %}
                {%- set idx = namespace(val=0) %}
                {%- for array in gie(p('expressions')) %}
                {%- if gto(array).is_array_of_rows() %}
                {%- for row_field in gto(array).get_array_inner_type().get_row_inner_type() %}
                {%- set _ = parts.append('a' ~ idx.val ~ '.' ~ wi(row_field.name)) %}
                {%- endfor %}
                {%- set idx.val = idx.val + 1 %}
                {%- endif %}
                {%- endfor %}
                {{ parts|join(', ') }}
                FROM UNNEST(GENERATE_ARRAY(0, GREATEST(
                {%- for array in gie(p('expressions')) %}
                {%- if gto(array).is_array() %}ARRAY_LENGTH({{ jexpr(array) }}){% else %}0{% endif %}
                {%- if not loop.last %}, {% endif %}
                {%- endfor %}
                ) - 1)) AS i
                {%- set idx = namespace(val=0) %}
                {%- for array in gie(p('expressions')) %}
                {%- if gto(array).is_array_of_rows() %}
                LEFT JOIN (SELECT *, o AS o{{ idx.val }} FROM UNNEST({{ jexpr(array) }}) WITH OFFSET AS o) AS a{{ idx.val }} ON i = a{{ idx.val }}.o{{ idx.val }}
                {%- set idx.val = idx.val + 1 %}
                {%- endif %}
                {%- endfor %}
                ORDER BY i)
            )j")},
                    {LanguageEnum::DATAFUSION, text(R"j(
                ZIP_MERGE({%- for array in gie(p('expressions')) -%}
                    {% if gto(array).is_array() %}{{ jexpr(array) }}{% endif %}
                    {%- if not loop.last -%}, {% endif -%}
                {%- endfor -%})
            )j")}},
      .positions = {"expressions"},
      .evaluation_mode = {ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_variadic_op", {Value("ARRAY_MERGE"), Value("expressions")}),
  });
}

// The variant of ARRAY_MERGE with a second position, joined, next to the list of arrays. It has no
// SQL template, so unlike ARRAY_MERGE_FN it cannot be written out by expanding text per dialect.
void array_merge_join_function() {
  // The modes differ on purpose: expressions is handled element by element, while joined is taken
  // as one argument. It also has its own formatter, because format_variadic_op, used by the two
  // plain merges, is told of a single list position and has no place for joined.
  dm::register_function({
      .name = "ARRAY_MERGE_JOIN_FN",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"expressions", "joined"},
      .evaluation_mode = {ARRAY, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_array_merge_join_fn"),
  });
}

// Turns one array value into many rows, so its declared result is ROW, the type of a single output
// row, and not an array. The two slots given to generate_signatures are the argument and that
// result.
void unnest_function() {
  // The template is a marker and not valid SQL in any dialect. It has to be replaced by a real
  // table expression before the query is run; a marker left in the text makes the database reject
  // the statement. There is no operator form or formatter here.
  dm::register_function({
      .name = "UNNEST",
      .category = FunctionCategoryEnum::CORE__STRUCTURAL,
      .templates = {{LanguageEnum::SQL, text("[*** UNNEST ***]")}},
      .positions = {"base"},
      .evaluation_mode = {FULL},
      .signatures = dm::generate_signatures({{DataTypeEnum::ARRAYROW}, {DataTypeEnum::ROW}}),
      .doc = doc("Unnests an array of rows into a table of rows", 0, {{"base", "ARRAY<ROW>", "Array of rows to unnest"}},
                 {"ROW", "Unnested row"},
                 "\n- Unnests an array of rows into a table of rows\n"
                 "- Each row in the input array becomes a row in the output table\n"
                 "- The output table has the same number of rows and columns as the input array\n"
                 "- The output table has the same column names and types as the input array\n"),
  });
}

}  // namespace

// The functions above have internal linkage, so this is the only way for other code to register
// them. A new function must be added to this list as well; without its call here it would compile
// and yet never be registered. No call passes a result to the next, but both halves of MERGE and
// of ARRAY_MERGE, and TRANSFORM together with its four targets, belong in the list as groups.
void register_row_functions() {
  row_constructor_function();
  extend_function();
  carry_function();
  related_function();
  transform_c_function();
  transform_function();
  transform_u_function();
  transform_l_function();
  transform_a_function();
  merge_operator();
  merge_function();
  array_merge_operator();
  array_merge_function();
  array_merge_join_function();
  unnest_function();
}

}  // namespace tarnwick::translator::functions
