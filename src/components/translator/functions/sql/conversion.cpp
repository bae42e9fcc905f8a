// Casts, and the literal, NULL, EMPTY, field-access (EXTRACT) and type
// constructs.
//
// The cast templates are built at registration from shared texts: named
// slots %(name)s receive a function word or a prepared template, and %%
// stands for one %, so the Jinja tag marks of the stored texts read {%%-.
#include <stdexcept>

#include "components/translator/functions/sql/conversion.h"

#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/modules.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::InferenceModeEnum;
using shared::LanguageEnum;
using shared::Value;

namespace {

// Declares the type-related functions, each through its own helper, which
// register_conversion_functions calls in turn. Cast templates pass through two stages: at
// registration fill_slots puts a function word into the plain cast and nests that inside a
// dialect's special cases, and when a query is written the Jinja marks left in the text are
// rendered. CAST and CAST_PG share one template table, while UNSAFE_CAST and TRY_CAST list their
// own per dialect. EXTRACT has one text for three dialects and another for DataFusion. Two
// functions at the end hand the EXTRACT and DuckDB cast texts to other code.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;

// Fills the named slots of a stored text and turns %% into %, once; the
// inserted texts are taken verbatim.
std::string fill_slots(std::string_view format, const std::vector<std::pair<std::string, std::string>> &slots) {
  std::string out;
  // Only the format is scanned, never the output, so a percent sign inside an inserted value is
  // not examined. A finished template holding a {% tag can therefore be used as a slot value
  // without doubling its marks.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // Tested before the slot form, so a doubled mark is settled first: {%%- comes out as {%-. The
    // extra step of i jumps over the second percent sign, which would otherwise be read as the
    // start of a slot.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Whatever follows a single percent sign must be a slot with an opening parenthesis and a
    // closing )s. A Jinja tag stored with one percent sign therefore throws here, or below as an
    // unknown slot, instead of yielding a damaged template.
    size_t close = format.find(")s", i);
    if (i + 1 >= format.size() || format[i + 1] != '(' || close == std::string_view::npos)
      throw std::invalid_argument("stray % in a stored template text");
    // The 2 skips the percent sign and the parenthesis. For %(fn)s at i = 0, close is 4 and the
    // name is the 4 - 0 - 2 = 2 characters from index 2, which is fn.
    std::string name(format.substr(i + 2, close - i - 2));
    bool found = false;
    // A linear search is enough for lists of one to three slots. It does not stop at a match, so a
    // name listed twice would have both values inserted; keep names unique. A listed slot that the
    // text never uses raises no error.
    for (const auto &[n, value] : slots)
      if (n == name) {
        out += value;
        found = true;
      }
    // Throwing keeps an unfilled %(name)s out of the SQL. For the casts registered here, a
    // misspelt slot shows up during registration, before a query is translated.
    if (!found) throw std::invalid_argument("no value for the template slot " + name);
    // Leaves i on the s of the closing )s; the loop's own increment then moves to the character
    // after the slot.
    i = close + 1;
  }
  return out;
}

// DuckDB: a row is rebuilt from its fields, an array of rows from one list
// per field, and the result cast. A NULL row or array stays NULL (the
// rebuilt forms would turn it into a row of NULLs or an empty list), and
// TRY_CAST keeps its meaning for these forms too.
const char *const kDuckdbRowArrayCast = R"j(            {%%- if gto(p('expr')).is_row() -%%}
            CASE WHEN {{ jexpr(p('expr')) }} IS NULL THEN NULL ELSE %(open)srow({%%- for type_source in gto(p('expr')).fields -%%}
                {{ jexpr(p('expr')) }}[{{ sql_string(type_source.name|lower, language) }}]{{ ', ' if not loop.last }}
            {%%- endfor -%%})%(close)s END
            {%%- elif gto(p('expr')).is_array_of_rows() -%%}
            CASE WHEN {{ jexpr(p('expr')) }} IS NULL THEN NULL ELSE %(open)slist_zip({%%- for type_source in gto(p('expr')).get_array_inner_type().get_row_inner_type() -%%}[item.{{ wi(type_source.name|lower) }} FOR item IN {{ jexpr(p('expr')) }}]{{ ', ' if not loop.last }}
            {%%- endfor -%%})%(close)s END
            {%%- else -%%}
                %(fallback)s
            {%%- endif -%%}
        )j";

// The ordinary cast, and the fallback inside each dialect's longer text. The only slot is the
// function word; expression and type stay as Jinja marks until the query is written. The last
// parenthesis before the raw string's end belongs to the SQL.
const char *const kSimpleCast = R"j(%(fn)s({{ jexpr(p('expr')) }} AS {{ jexpr(p('as_type')) }}))j";

// On BigQuery a JSON target is written with TO_JSON_STRING instead of a cast. That branch does not
// use the function word, so CAST and SAFE_CAST give the same SQL for JSON and differ only in the
// fallback.
const char *const kBigqueryJsonCast = R"j(            {%%- if gto(p('as_type')).is_json() -%%}
            TO_JSON_STRING({{ jexpr(p('expr')) }})
            {%%- else -%%}
            %(fallback)s
            {%%- endif -%%}
        )j";

// For DataFusion a JSON target is written as a cast to VARCHAR, so the name of the target type
// does not appear in the SQL. The test looks at the target only; the type of the source plays no
// part.
const char *const kDatafusionJsonCast = R"j(            {%%- if gto(p('as_type')).is_json() -%%}
            CAST({{ jexpr(p('expr')) }} AS VARCHAR)
            {%%- else -%%}
            %(fallback)s
            {%%- endif -%%}
        )j";

// Turns a function word into a complete cast template: TRY_CAST gives TRY_CAST(expr AS as_type),
// with both arguments still as Jinja marks. An unusual word is not checked here and lands in the
// SQL as it stands.
std::string simple_cast(const std::string &fn) { return fill_slots(kSimpleCast, {{"fn", fn}}); }

// Rows and arrays of rows are rebuilt field by field, other types use the plain cast. For a row r
// with fields a and b, CAST gives CASE WHEN r IS NULL THEN NULL ELSE row(r['a'], r['b'])::T END.
// For an array of such rows, list_zip joins [item.a FOR item IN r] and [item.b FOR item IN r] back
// into rows before the cast. Field names are lower-cased in both forms.
std::string duckdb_cast(const std::string &fn) {
  // An exact match decides the form of the rebuilt cast: TRY_CAST gets the function form, because
  // the :: operator raises an error on failure. Any other word gets ::.
  const bool try_cast = fn == "TRY_CAST";
  // open and close are two halves of one expression and must be changed together: TRY_CAST( needs
  // the closing parenthesis in close, while the :: form has nothing to open. The fallback arrives
  // with its own slot already filled, since this pass does not look inside it.
  return fill_slots(kDuckdbRowArrayCast,
                    {{"fallback", simple_cast(fn)},
                     {"open", try_cast ? "TRY_CAST(" : ""},
                     {"close", try_cast ? " AS {{ jexpr(p('as_type')) }})" : "::{{ jexpr(p('as_type')) }}"}});
}

// The same function word serves as CAST or as SAFE_CAST, BigQuery's name for a cast that gives
// NULL on failure.
std::string bigquery_cast(const std::string &fn) { return fill_slots(kBigqueryJsonCast, {{"fallback", simple_cast(fn)}}); }
// Used only in the table shared by CAST and CAST_PG; the other two cast functions give DataFusion
// the plain cast.
std::string datafusion_json_or(const std::string &fn) {
  return fill_slots(kDatafusionJsonCast, {{"fallback", simple_cast(fn)}});
}

// The parameter documentation shared by both cast signatures. The names are the same as the
// entries in each cast's positions, so a renamed argument has to be changed here too.
std::vector<dm::DocParam> cast_params() {
  return {{"expr", "T", "The expression to convert"},
          {"as_type", std::string(shared::enum_name(DataTypeEnum::TYPE)), "The target data type"}};
}
dm::DocSignature cast_doc_signature() {
  return {.parameters = cast_params(), .return_type = dm::DocReturn{"U", "The expression converted to the specified type"}};
}
// Takes the same parameters as cast_doc_signature and differs only in its return text, which adds
// the NULL on failure. UNSAFE_CAST and TRY_CAST use this one, CAST the other.
dm::DocSignature cast_doc_signature_nullable() {
  return {.parameters = cast_params(),
          .return_type = dm::DocReturn{"U", "The expression converted to the specified type, or NULL if conversion fails"}};
}

// Expected example result as value text and type. The text is what the value looks like, not SQL:
// the DATE example expects 2024-01-15 without the DATE keyword or quotes.
Value out(const char *value, DataTypeEnum type) { return Value(shared::ValueList{Value(value), shared::enum_value(type)}); }
// Like out, with the integer 5 as a third element. The examples here that expect a DOUBLE use this
// form, the others use out.
Value out5(const char *value, DataTypeEnum type) {
  return Value(shared::ValueList{Value(value), shared::enum_value(type), Value(5)});
}

const char *const kCastDescription =
    "Returns the given expression casted to the given type, or raise an exception if the conversion fails.";

// The SQL entry is the general text; DuckDB, BigQuery and DataFusion have their own because they
// handle rows or JSON specially. The table is built anew on each call, so CAST and CAST_PG each
// get their own copy with identical contents, and a change here reaches both.
std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> cast_templates() {
  return {{LanguageEnum::SQL, text(simple_cast("CAST"))},
          {LanguageEnum::DUCKDB, text(duckdb_cast("CAST"))},
          {LanguageEnum::BIGQUERY, text(bigquery_cast("CAST"))},
          {LanguageEnum::DATAFUSION, text(datafusion_json_or("CAST"))}};
}

// The result type is whatever as_type names, which no fixed signature list could express, hence
// dynamic inference and no signatures. The examples cover both the CAST(x AS T) and the x::T
// spelling.
void cast_function() {
  // The cast functions all use the cast_like formatter and pass it their own name, so that
  // argument has to follow a change of the name field.
  dm::register_function({
      .name = "CAST",
      .category = FunctionCategoryEnum::CORE__TYPES,
      .templates = cast_templates(),
      .positions = {"expr", "as_type"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.description = kCastDescription,
                                      .display_order = 100,
                                      .signatures = {cast_doc_signature()},
                                      .notes = "- Converts a value from one data type to another\n"
                                               "- Supports conversions between numeric types (BIGINT, DECIMAL, DOUBLE)\n"
                                               "- Supports conversions between numeric and string (VARCHAR) types\n"
                                               "- Handles ROW and ARRAY types with special handling\n"
                                               "- May fail if the value cannot be represented in the target type\n"
                                               "- Use TRY_CAST for a cast that returns NULL on failure\n"
                                               "- NULL values remain NULL after casting\n"
                                               "- Precision may be lost when converting between numeric types\n"
                                               "- Follows SQL standard casting rules"}),
      .examples = {{dm::examples_label("With CAST operator"),
                    dm::example("CAST(42 AS DOUBLE)", "42.0e0", out5("42.0", DataTypeEnum::DOUBLE), "Integer to double"),
                    dm::example("CAST(3.14e0 AS BIGINT)", "3", out("3", DataTypeEnum::BIGINT), "Double to integer (truncates)"),
                    dm::example("CAST('123' AS BIGINT)", "123", out("123", DataTypeEnum::BIGINT), "String to integer"),
                    dm::example("CAST(42 AS VARCHAR)", "'42'", out("42", DataTypeEnum::VARCHAR), "Integer to string"),
                    dm::example("CAST(3.14 AS VARCHAR)", "'3.14'", out("3.14", DataTypeEnum::VARCHAR), "Decimal to string"),
                    dm::example("CAST('2024-01-15' AS DATE)", "DATE '2024-01-15'", out("2024-01-15", DataTypeEnum::DATE),
                                "String to date"),
                    dm::examples_label("Postgres style with :: operator"),
                    dm::example("42::DOUBLE", "42.0e0", out5("42.0", DataTypeEnum::DOUBLE), "Integer to double"),
                    dm::example("3.14e0::BIGINT", "3", out("3", DataTypeEnum::BIGINT), "Double to integer (truncates)"),
                    dm::example("'123'::BIGINT", "123", out("123", DataTypeEnum::BIGINT), "String to integer"),
                    dm::example("42::VARCHAR", "'42'", out("42", DataTypeEnum::VARCHAR), "Integer to string"),
                    dm::example("3.14::VARCHAR", "'3.14'", out("3.14", DataTypeEnum::VARCHAR), "Decimal to string"),
                    dm::example("'2024-01-15'::DATE", "DATE '2024-01-15'", out("2024-01-15", DataTypeEnum::DATE),
                                "String to date")}},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("cast_like", {Value("CAST")}),
  });
}

// Writes exactly the same SQL as CAST; only the name and the formatter argument set it apart, so
// that a call can be formatted back in its own spelling. It is left out of the generated
// documentation and its example list is explicitly empty, since CAST's entry already shows the ::
// form.
void cast_pg_function() {
  dm::register_function({
      .name = "CAST_PG",
      .category = FunctionCategoryEnum::CORE__TYPES,
      .templates = cast_templates(),
      .positions = {"expr", "as_type"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.description = kCastDescription, .tags = {dm::Tag::SKIP_DOC_GENERATION}}),
      .examples = std::vector<dm::ExampleItem>{},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("cast_like", {Value("CAST_PG")}),
  });
}

// The templates hold nothing about entity types: for DuckDB and Trino they are the same texts that
// CAST uses, so the difference in the description has no trace in the SQL. BigQuery gets
// SAFE_CAST, and DataFusion the plain cast without the JSON case. There is no general SQL entry,
// so each dialect is listed by name.
void unsafe_cast_function() {
  dm::register_function({
      .name = "UNSAFE_CAST",
      .category = FunctionCategoryEnum::CORE__TYPES,
      .templates = {{LanguageEnum::DUCKDB, text(duckdb_cast("CAST"))},
                    {LanguageEnum::TRINO, text(simple_cast("CAST"))},
                    {LanguageEnum::BIGQUERY, text(bigquery_cast("SAFE_CAST"))},
                    {LanguageEnum::DATAFUSION, text(simple_cast("CAST"))}},
      .positions = {"expr", "as_type"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the given expression casted to the given type, allowing to change or remove entity type",
           .display_order = 120,
           .signatures = {cast_doc_signature_nullable()},
           .notes = "- Same as CAST but allowing to change or remove entity type"}),
      .examples = {{dm::example("UNSAFE_CAST('123' AS BIGINT)", "123", out("123", DataTypeEnum::BIGINT), "Valid string to integer")}},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("cast_like", {Value("UNSAFE_CAST")}),
  });
}

// Each dialect gets its own word for a cast that yields NULL on failure: TRY_CAST, or SAFE_CAST on
// BigQuery. On DuckDB the word also selects the wrapped form for rebuilt rows, so a field that
// cannot be converted does not raise an error there either. TRY_CAST('abc' AS BIGINT) gives NULL,
// where CAST would fail.
void try_cast_function() {
  dm::register_function({
      .name = "TRY_CAST",
      .category = FunctionCategoryEnum::CORE__TYPES,
      .templates = {{LanguageEnum::DUCKDB, text(duckdb_cast("TRY_CAST"))},
                    {LanguageEnum::TRINO, text(simple_cast("TRY_CAST"))},
                    {LanguageEnum::BIGQUERY, text(bigquery_cast("SAFE_CAST"))},
                    {LanguageEnum::DATAFUSION, text(simple_cast("TRY_CAST"))}},
      .positions = {"expr", "as_type"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.description = "Returns the given expression casted to the given type, or NULL if the cast fails.",
                                      .display_order = 150,
                                      .signatures = {cast_doc_signature_nullable()},
                                      .notes = "- Converts a value from one data type to another\n"
                                               "- Returns NULL instead of raising an error when the conversion fails\n"
                                               "- Supports the same conversions as CAST\n"
                                               "- Safe alternative to CAST when the input may contain invalid values\n"
                                               "- NULL values remain NULL after casting"}),
      .examples = {{dm::example("TRY_CAST('123' AS BIGINT)", "123", out("123", DataTypeEnum::BIGINT), "Valid string to integer"),
                    dm::example("TRY_CAST('abc' AS BIGINT)", "NULL::BIGINT", out("NULL", DataTypeEnum::BIGINT),
                                "Invalid string returns NULL"),
                    dm::example("TRY_CAST(42 AS DOUBLE)", "42.0e0", out5("42.0", DataTypeEnum::DOUBLE), "Integer to double"),
                    dm::example("TRY_CAST('2024-01-15' AS DATE)", "DATE '2024-01-15'", out("2024-01-15", DataTypeEnum::DATE),
                                "Valid string to date"),
                    dm::example("TRY_CAST('not-a-date' AS DATE)", "NULL::DATE", out("NULL", DataTypeEnum::DATE),
                                "Invalid date string returns NULL")}},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("cast_like", {Value("TRY_CAST")}),
  });
}

// Keeps the user's parentheses as a node of their own, so the grouping survives into the SQL. If
// the template dropped them, (1 + 2) * 3 could be written as 1 + 2 * 3 and give 7 instead of 9.
// The type is that of the inner expression, hence dynamic inference.
void parenthesized_function() {
  dm::register_function({
      .name = "PARENTHESIZED",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL, text(R"j(({{ jexpr(p('expr')) }}))j")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_parenthesized"),
  });
}

// Adds nothing to the SQL: the template writes the inner value alone. The node exists so that the
// formatter can restore the source spelling. One static signature, VARCHAR to VARCHAR, is enough.
void backtick_constructor_function() {
  dm::register_function({
      .name = "BACKTICK_CONSTRUCTOR",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL, text(R"j({{ jexpr(p('value')) }})j")}},
      .positions = {"value"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR}},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_backtick_constructor"),
  });
}

// Writes each NULL with a type, so the database does not have to guess one. With BIGINT the SQL is
// CAST(NULL AS BIGINT).
void null_function() {
  // Built ahead of the declaration so that optional can be set on it by name; the three braced
  // values are name, type and description.
  dm::DocParam type{"type", std::string(shared::enum_name(DataTypeEnum::TYPE)), "The data type for the NULL value"};
  type.optional = true;
  // Only the branch without a type has to test the language, because there the type name is
  // spelled out in the template and BigQuery calls it STRING, not VARCHAR. The SQL comment in that
  // branch is sent along and marks the NULL as one written without a type.
  dm::register_function({
      .name = "NULL",
      .category = FunctionCategoryEnum::CORE__TYPES,
      .templates = {{LanguageEnum::SQL,
                     text(R"j({% if ne(p('type')) %}CAST(NULL AS {{ jexpr(p('type')) }}){% else %}CAST(NULL AS {{ 'STRING' if language == LanguageEnum.BIGQUERY else 'VARCHAR' }}) /* NULL::UNSPECIFIED is by convention VARCHAR */{% endif %})j")}},
      .positions = {"type"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.description = "Returns a NULL value of the given type.",
                                      .display_order = 200,
                                      .signatures = {{.parameters = {type}, .return_type = dm::DocReturn{"T", "A NULL value of the specified type"}}},
                                      .notes = "- Creates a typed NULL value\n"
                                               "- If no type specified, defaults to VARCHAR\n"
                                               "- Useful for providing explicit NULL values in expressions\n"
                                               "- Type parameter ensures proper type inference in complex queries\n"
                                               "- NULL values propagate through most operations\n"
                                               "- Can be used to initialize optional fields or provide default values"}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_null"),
  });
}

// If an EMPTY reaches the SQL it is written as the string literal 'EMPTY()', quotes included, and
// not as a function call. It takes no arguments, so positions and evaluation modes are left out of
// the declaration.
void empty_function() {
  dm::register_function({
      .name = "EMPTY",
      .category = FunctionCategoryEnum::CORE__TYPES,
      .templates = {{LanguageEnum::SQL, text(R"j('EMPTY()')j")}},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.description = "Returns an EMPTY filling for empty parameters in functions.",
                                      .display_order = 300,
                                      .signatures = {{.parameters = {}, .return_type = dm::DocReturn{"EMPTY", "A special EMPTY constant value"}}},
                                      .notes = "- Represents an empty or absent value\n"
                                               "- Used internally for optional parameters\n"
                                               "- Different from NULL - represents intentional absence\n"
                                               "- Part of the Corvex type system\n"
                                               "- Used in function signatures to indicate optional positions"}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_empty"),
  });
}

// Field and position access for Trino, DuckDB and BigQuery; the text
// branches on `language` itself. A position on a unique or multi index is
// a look-up of the index's value at that key. Element order of an array of
// rows is kept on BigQuery by the UNNEST offset. A base the text does not
// handle is refused when the SQL is written, naming its type.
const char *const kExtractText = R"j(
        {% macro extract_individual(p_base, position, field, as_field) %}
            {% if position is not none and position.get_value() is not none %}
                {% if p_base == 'x' %}
                    x[{{ jexpr(position) }}]
                {% elif gto(p('base')).is_row() %}
                    {{ jexpr(p_base) }}[{{ jexpr(position) }}]
                {% elif gto(p('base')).is_index_unique() or gto(p('base')).is_index_multi() %}
                    {% if language == LanguageEnum.DUCKDB %}
                        {{ jexpr(p_base) }}[{{ jexpr(position) }}]
                    {% elif language == LanguageEnum.TRINO %}
                        element_at({{ jexpr(p_base) }}, {{ jexpr(position) }})
                    {% else %}
                        {{ user_error('EXTRACT-BASE-NOT-SUPPORTED', 'Feature ' ~ identifier ~ ': EXTRACT cannot read an index of type ' ~ gtf(p_base) ~ ' in a dialect without indexes') }}
                    {% endif %}
                {% else %}
                    {{ user_error('EXTRACT-BASE-NOT-SUPPORTED', 'Feature ' ~ identifier ~ ': EXTRACT cannot read a position of a base of type ' ~ gtf(p_base)) }}
                {% endif %}
            {% endif %}
            {% if field is not none and field.get_value() is not none %}
                {% if p_base == 'x' %}
                    x.{{ jexpr(field) }}
                {% else %}
                    {{ jexpr(p_base) }}.{{ jexpr(field) }}
                {% endif %}
            {% endif %}
        {% endmacro %}
        CAST(
        {% if p('positions').is_array() %}

            {% if gto(p('base')).is_array_of_rows() %}

                {% if language == LanguageEnum.DUCKDB %}
                    LIST_TRANSFORM({{ jexpr(p('base')) }}, x ->
                        ROW({% for position, field, as_field in zip(gie(p('positions')), gie(p('fields')), gie(p('as_fields'))) %}
                            {{ extract_individual('x', position, field, as_field) }}{{ ', ' if not loop.last }}
                        {% endfor %})
                    )
                {% elif language == LanguageEnum.TRINO %}
                    TRANSFORM({{ jexpr(p('base')) }}, x ->
                        ROW({% for position, field, as_field in zip(gie(p('positions')), gie(p('fields')), gie(p('as_fields'))) %}
                            {{ extract_individual('x', position, field, as_field) }}{{ ', ' if not loop.last }}
                        {% endfor %})
                    )
                {% elif language == LanguageEnum.BIGQUERY %}
                ARRAY(
                    SELECT AS STRUCT
                        {% for position, field, as_field in zip(gie(p('positions')), gie(p('fields')), gie(p('as_fields'))) %}
                            {{ extract_individual('x', position, field, as_field) }}{{ ', ' if not loop.last }}
                        {% endfor %}
                        FROM UNNEST({{ jexpr(p('base')) }}) x WITH OFFSET o ORDER BY o
                    )
                {% endif %}

            {% elif gto(p('base')).is_row() %}

                {{ 'STRUCT' if language == LanguageEnum.BIGQUERY else 'ROW' }}({% for position, field, as_field in zip(gie(p('positions')), gie(p('fields')), gie(p('as_fields'))) %}
                    {{ extract_individual(p('base'), position, field, as_field) }}{{ ', ' if not loop.last }}
                {% endfor %})

            {% else %}
                {{ user_error('EXTRACT-BASE-NOT-SUPPORTED', 'Feature ' ~ identifier ~ ': EXTRACT of several fields cannot read a base of type ' ~ gtf(p('base'))) }}
            {% endif %}

        {% else %}

            {% if gto(p('base')).is_array_of_rows() %}
                {% if language == LanguageEnum.BIGQUERY %}
                ARRAY(SELECT {{ extract_individual('x' , p('positions'), p('fields'), None) }} FROM UNNEST({{ jexpr(p('base')) }}) x WITH OFFSET o ORDER BY o)
                {% else %}
                {{ 'TRANSFORM' if language == LanguageEnum.TRINO else 'LIST_TRANSFORM' }}({{ jexpr(p('base')) }}, x -> {{ extract_individual('x' , p('positions'), p('fields'), None) }})
                {% endif %}

            {% elif gto(p('base')).is_row() or gto(p('base')).is_index_unique() or gto(p('base')).is_index_multi() %}
                {{ extract_individual(p('base'), p('positions'), p('fields'), None) }}

            {% else %}
                {{ user_error('EXTRACT-BASE-NOT-SUPPORTED', 'Feature ' ~ identifier ~ ': EXTRACT cannot read a base of type ' ~ gtf(p('base'))) }}
            {% endif %}

        {% endif %}
        as {{ gt(identifier) }})
    )j";

// The same text for every language: it branches on the render variable.
std::string extract_template(LanguageEnum = LanguageEnum::CORVEX) { return kExtractText; }

// DataFusion reads fields through its EXTRACT_FIELD function; a position on
// an index is a look-up of the key. A position on a row (the writer's
// unnamed rows, as an aggregation step makes them) names DataFusion's field
// of that place in an unnamed struct: c0 for the first.
const char *const kExtractDatafusion = R"j({% macro field_name(field, position) %}{% if field is not none and field.get_value() is not none %}{{ jexpr(field)|lower }}{% elif position is not none and position.get_value() is not none %}c{{ position.get_value() - 1 }}{% else %}{{ user_error('EXTRACT-BASE-NOT-SUPPORTED', 'Feature ' ~ identifier ~ ': EXTRACT names neither a field nor a position') }}{% endif %}{% endmacro %}{% if gto(p('base')).is_index_unique() or gto(p('base')).is_index_multi() %}{% if p('positions').is_array() or not (ne(p('positions')) and p('positions').get_value() is not none) %}{{ user_error('EXTRACT-BASE-NOT-SUPPORTED', 'Feature ' ~ identifier ~ ': EXTRACT reads an index of type ' ~ gtf(p('base')) ~ ' by one key only') }}{% endif %}{{ jexpr(p('base')) }}[{{ jexpr(p('positions')) }}]{% else %}EXTRACT_FIELD({{ jexpr(p('base')) }},
        {% if p('fields').is_array() %}
            STRUCT({% for field, position in zip(gie(p('fields')), gie(p('positions'))) %}'_' AS {{ field_name(field, position) }}{{ ', ' if not loop.last }}{% endfor %})
        {% else %}
            STRUCT('_' AS {{ field_name(p('fields'), p('positions')) }})
        {% endif %}
        {% if ne(p('as_fields')) %},
            {% if p('as_fields').is_array() %}
                STRUCT({% for field, as_field in zip(gie(p('fields')), gie(p('as_fields'))) %}
                    '_' AS {% if as_field.is_not_empty() %}{{ jexpr(as_field)|lower }}{% else %}{{ jexpr(field)|lower }}{% endif %}
                    {{ ', ' if not loop.last }}
                {% endfor %})
            {% else %}
                STRUCT('_' AS {{ jexpr(p('as_fields'))|lower }})
            {% endif %}
        {%endif %}
        ){% endif %})j";

// Reads one or several fields from a row or from each element of an array of rows. The shared text
// chooses the several-fields form when positions is an array, the DataFusion text when fields is
// one, so a caller has to make both arrays together, with entries that line up. In the shared text
// a position and a field are tested separately and each would be written, so each pair needs
// exactly one of them set; DataFusion's text prefers the field.
void extract_function() {
  // The fourth braced value marks a parameter as optional. The order is that of positions in the
  // declaration: base, positions, fields, as_fields.
  std::vector<dm::DocParam> row_params = {
      {"base", "ROW<T>", "Row or array of rows to extract from"},
      {"positions", std::string(shared::enum_name(DataTypeEnum::BIGINT)), "Position(s) to extract (unused for field-only extraction)", true},
      {"fields", std::string(shared::enum_name(DataTypeEnum::FIELD)), "Field name(s) to extract"},
      {"as_fields", std::string(shared::enum_name(DataTypeEnum::FIELD)), "Optional renamed field name(s) in result", true}};
  // Copies the row parameters and replaces only the first, so the other three descriptions stay
  // the same in both signatures. This relies on base being at index 0.
  std::vector<dm::DocParam> array_params = row_params;
  array_params[0] = {"base", "ARRAY<ROW<T>>", "Array of rows to extract from"};
  // For one field name of an array of rows, DuckDB gets LIST_TRANSFORM(base, x -> x.name) and
  // Trino the same with TRANSFORM, while BigQuery selects x.name from UNNEST ordered by offset; a
  // CAST around the whole sets the result type. DataFusion calls EXTRACT_FIELD instead, with names
  // in lower case. Positions count from 1 and its unnamed fields from 0, so position 3 reads c2.
  dm::register_function({
      .name = "EXTRACT",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::DUCKDB, text(extract_template(LanguageEnum::DUCKDB))},
                    {LanguageEnum::TRINO, text(extract_template(LanguageEnum::TRINO))},
                    {LanguageEnum::BIGQUERY, text(extract_template(LanguageEnum::BIGQUERY))},
                    {LanguageEnum::DATAFUSION, text(kExtractDatafusion)}},
      .positions = {"base", "positions", "fields", "as_fields"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the extracted fields from the given expression.",
           .display_order = 100,
           .signatures = {{.parameters = row_params,
                           .return_type = dm::DocReturn{"U or ROW<V>", "Extracted field(s) as scalar (1 field) or ROW (multiple fields)"}},
                          {.parameters = array_params,
                           .return_type = dm::DocReturn{"ARRAY<U> or ARRAY<ROW<V>>",
                                                        "Extracted field(s) as `ARRAY<U>` (1 field) or `ARRAY<ROW<V>>` (multiple fields)"}}},
           .notes = "- Extracts one or more fields from ROW or ARRAY of rows\n"
                    "- Single field extraction returns scalar value\n"
                    "- Multiple field extraction returns ROW with selected fields\n"
                    "- For arrays of rows, transforms each element preserving array structure\n"
                    "- Can rename fields using as_fields parameter\n"
                    "- Supports both operator syntax (base[field]) and function syntax\n"
                    "- NULL handling: NULL rows return NULL fields"}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_extract"),
  });
}

// The answer is known when the SQL is written, so the template writes only a string constant and
// never the expression itself. For a BIGINT argument the SQL is just 'BIGINT', and the database
// does not evaluate the argument.
void typeof_function() {
  dm::register_function({
      .name = "TYPEOF",
      .category = FunctionCategoryEnum::METADATA,
      // The type text holds field names, so it goes through the literal writer.
      .templates = {{LanguageEnum::SQL, text(R"j({{ sql_string(gtf(p('expr')), language) }})j")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.description = "Returns the type of the given expression in Corvex.",
                                      .display_order = 300,
                                      .signatures = {{.parameters = {{"expr", "T", "The expression to get the type of"}},
                                                      .return_type = dm::DocReturn{"VARCHAR", "A string representing the Corvex type name"}}},
                                      .notes = "- Returns the Corvex type name as a string\n"
                                               "- Useful for dynamic type checking and debugging\n"
                                               "- Type is determined at compile time\n"
                                               "- Returns Corvex-specific type names (e.g., BIGINT, VARCHAR, ARRAY)\n"
                                               "- Can be used in conditional logic based on types\n"
                                               "- Helps with understanding type inference results"}),
  });
}

// Here the database answers, so unlike in TYPEOF the expression is part of the SQL. Trino's typeof
// returns lower-case names such as bigint; UPPER brings them in line with DuckDB's BIGINT.
void sqltypeof_function() {
  dm::register_function({
      .name = "SQLTYPEOF",
      .category = FunctionCategoryEnum::METADATA,
      .templates = {{LanguageEnum::SQL, text(R"j(TYPEOF({{ jexpr(p('expr')) }}))j")},
                    {LanguageEnum::TRINO, text(R"j(UPPER(TYPEOF({{ jexpr(p('expr')) }})))j")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the type of the given expression in the target database.",
           .display_order = 400,
           .signatures = {{.parameters = {{"expr", "T", "The expression to get the SQL type of"}},
                           .return_type = dm::DocReturn{"VARCHAR", "A string representing the database-specific SQL type"}}},
           .notes = "- Returns the target database's type name as a string\n"
                    "- Type name varies by database engine (Trino, DuckDB, etc.)\n"
                    "- Useful for debugging type translations\n"
                    "- Shows how Corvex types map to SQL types\n"
                    "- Type is determined at query translation time\n"
                    "- Can differ from TYPEOF which shows Corvex types"}),
  });
}

}  // namespace

// The helpers above are private to this file, so a new one takes effect only once it is called
// here. The calls do not depend on one another: each builds its templates afresh and reads nothing
// that an earlier one registered.
void register_conversion_functions() {
  cast_function();
  cast_pg_function();
  unsafe_cast_function();
  try_cast_function();
  parenthesized_function();
  backtick_constructor_function();
  null_function();
  empty_function();
  extract_function();
  typeof_function();
  sqltypeof_function();
}

// Returns a pointer to the string literal, which lives as long as the program and must not be
// freed. The text still holds its Jinja marks and tests the language itself, so the caller has to
// render it with that variable set.
const char *extract_template_text() { return kExtractText; }

// Gives other code the same text that the DuckDB casts register, as a new string on each call.
// Pass CAST or TRY_CAST: the word goes into the fallback as it stands, and only TRY_CAST selects
// the NULL-on-failure form for rows and arrays of rows.
std::string duckdb_cast_template_text(const std::string &fn) { return duckdb_cast(fn); }

}  // namespace tarnwick::translator::functions
