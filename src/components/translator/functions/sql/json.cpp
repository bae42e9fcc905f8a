// JSON functions.
#include <string>

#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/sql/comparison_logic_time.h"
#include "datamodel/functions/example.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/metadata.h"
#include "shared/enums.h"

namespace tarnwick::translator::functions::sql {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::InferenceModeEnum;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;

namespace {

// Registers the JSON functions for extracting, formatting and parsing, each with SQL templates per
// dialect, type information, documentation and examples. The anonymous namespace holds the long
// notes and the two templates that need real logic: the DuckDB scalar extraction and the recursive
// BigQuery macro for typed parsing. register_json_functions joins these with the short inline
// templates. Parsing and formatting are a pair, and their texts in a dialect have to agree on how
// a JSON value is held.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;

// An example whose expected Corvex literal is the call itself.
dm::ExampleItem same(const char *call, const char *output, DataTypeEnum type, const char *note) {
  // The concrete result is carried by output and type alone, since the call fills both other
  // places. For the '$.age' sample these are the text 30 and VARCHAR, which records that a number
  // comes out as text.
  return dm::example(call, call, Value(ValueList{Value(output), shared::enum_value(type)}), note);
}

// The notes are raw strings, so quotes and line breaks reach the documentation as typed.
// Continuation lines start at the margin because indentation would become part of the text.
const char *const kExtractNotes = R"j(- Extracts values from JSON documents using JSONPath syntax
- Supports nested field access with dot notation ($.field.subfield)
- Supports array indexing ($.array[0])
- Returns JSON type, preserving structure (objects, arrays, etc.)
- Returns NULL if the path doesn't exist
- Use JSON_EXTRACT_SCALAR for string values
- JSONPath starts with $ representing the root)j";

// A missing path and a path to an object or array both give NULL, so a caller cannot tell the two
// apart from the result. The second rule is the one the DuckDB template has to add with its CASE.
const char *const kExtractScalarNotes = R"j(- Extracts scalar values from JSON as strings
- Converts JSON primitives (strings, numbers, booleans) to VARCHAR
- Supports nested field access with dot notation
- Supports array indexing ($.array[0])
- Returns NULL if the path doesn't exist
- Returns NULL if the value is not a scalar (object or array)
- Use JSON_EXTRACT to preserve JSON structure
- JSONPath starts with $ representing the root)j";

const char *const kFormatNotes = R"j(- Converts JSON values to their string representation
- Preserves JSON structure in the string output
- Objects are formatted as JSON object strings
- Arrays are formatted as JSON array strings
- Primitives are converted to their string representation
- Useful for storing or transmitting JSON as text
- Inverse of JSON_PARSE
- Output is valid JSON format)j";

const char *const kParseNotes = R"j(- Parses JSON string into JSON type
- Accepts valid JSON format strings
- Supports objects, arrays, and primitives
- Returns NULL if the string is not valid JSON
- Inverse of JSON_FORMAT
- Useful for converting stored JSON strings to queryable JSON
- Validates JSON syntax during parsing
- Use JSON_EXTRACT after parsing to access nested values)j";

// The target type is an argument here, so the result type differs from call to call; this is why
// the registration uses DYNAMIC inference and lists no signatures.
const char *const kParseAsNotes = R"j(- Parses JSON string and casts to a specific type in one operation
- Combines JSON_PARSE and CAST functionality
- Useful for extracting typed values from JSON strings
- Supports casting to numeric types (BIGINT, DOUBLE, DECIMAL)
- Supports casting to VARCHAR and other SQL types
- Returns NULL if parsing fails or cast is not possible
- More efficient than separate parse and cast operations
- Type must be a valid SQL data type)j";

// DuckDB's JSON_EXTRACT_STRING gives the JSON text of an object or an
// array; the function's result is NULL for those.
const char *const kExtractScalarDuckdb =
    "CASE WHEN JSON_TYPE({{ jexpr(p('expr')) }}, {{ jexpr(p('json_path')) }}) IN ('OBJECT', 'ARRAY') THEN NULL "
    "ELSE JSON_EXTRACT_STRING({{ jexpr(p('expr')) }}, {{ jexpr(p('json_path')) }}) END";

// BigQuery casts no JSON value to another type: each scalar is read as the
// text JSON_EXTRACT_SCALAR gives and cast from it, a row is built field by
// field from the paths of its fields, and an array element by element, in
// order. The JSON text is read again for each scalar it holds; the aliases
// of the nested arrays carry their depth.
const char *const kParseAsBigquery = R"j(
{%- macro read(json, path, t, depth) -%}
{%- if t.is_array() -%}
ARRAY(SELECT {{ read('e' ~ depth, '$', t.get_array_inner_type(), depth + 1) }} FROM UNNEST(JSON_EXTRACT_ARRAY({{ json }}, {{ sql_string(path, language) }})) AS e{{ depth }} WITH OFFSET AS o{{ depth }} ORDER BY o{{ depth }})
{%- elif t.is_row() -%}
STRUCT(
{%- for f in t.get_row_inner_type() -%}
{%- set plain = not ('.' in f.name or "'" in f.name or '"' in f.name or '[' in f.name or ']' in f.name or ' ' in f.name or '$' in f.name or '*' in f.name or '\\' in f.name) -%}
{{ read(json, path ~ ('.' ~ f.name if plain else "['" ~ f.name|replace("'", "\\'") ~ "']"), f.field_type, depth) }} AS {{ wi(f.name) }}{{ ', ' if not loop.last }}
{%- endfor -%}
)
{%- elif t.is_json() -%}
PARSE_JSON(JSON_EXTRACT({{ json }}, {{ sql_string(path, language) }}))
{%- elif t.is_varchar() -%}
JSON_EXTRACT_SCALAR({{ json }}, {{ sql_string(path, language) }})
{%- else -%}
CAST(JSON_EXTRACT_SCALAR({{ json }}, {{ sql_string(path, language) }}) AS {{ t.serialize(language) }})
{%- endif -%}
{%- endmacro -%}
{{ read(jexpr(p('expr')), '$', gto(identifier), 0) }})j";

}  // namespace

// The calls below do not follow the display order: JSON_PARSE has 100, JSON_PARSE_AS 200,
// JSON_EXTRACT 300, JSON_EXTRACT_SCALAR 400 and JSON_FORMAT 500. A new function needs a number
// chosen against these values and not against its place in the code.
void register_json_functions() {
  // Used by JSON_EXTRACT alone. JSON_EXTRACT_SCALAR writes its own list because its sample path is
  // '$.field' and not the nested one.
  const std::vector<dm::DocParam> extract_params = {
      {.name = "expr", .type = "JSON", .description = "The JSON expression to extract from"},
      {.name = "json_path", .type = "VARCHAR", .description = "The JSON path to extract (e.g., '$.field.subfield')"}};
  // The result stays JSON, which shows in the samples: '$.name' gives "Alice" with its quotes,
  // where JSON_EXTRACT_SCALAR gives Alice without them. The array sample expects {"name":"Bob"}
  // with no blank after the colon, although the input has one. The SQL entry carries the common
  // text, and DataFusion has an entry of its own with the lowercase name.
  dm::register_function({
      .name = "JSON_EXTRACT",
      .category = FunctionCategoryEnum::JSON,
      .templates = {{LanguageEnum::SQL, text("JSON_EXTRACT({{ jexpr(p('expr')) }}, {{ jexpr(p('json_path')) }})")},
                    {LanguageEnum::DATAFUSION, text("json_extract({{ jexpr(p('expr')) }}, {{ jexpr(p('json_path')) }})")}},
      .positions = {"expr", "json_path"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::JSON, DataTypeEnum::JSON}},
      .doc = doc("Returns the value of the given JSON path in the given JSON expression.", 300, extract_params,
                 {"JSON", "The JSON value at the specified path"}, kExtractNotes),
      .examples = {{
          same(R"j(JSON_EXTRACT(JSON_PARSE('{"name": "Alice", "age": 30}'), '$.name'))j", R"j("Alice")j", DataTypeEnum::JSON,
               "Extract field from JSON object"),
          same(R"j(JSON_EXTRACT(JSON_PARSE('{"users": [{"name": "Bob"}, {"name": "Charlie"}]}'), '$.users[0]'))j",
               R"j({"name":"Bob"})j", DataTypeEnum::JSON, "Extract array element"),
          same(R"j(JSON_EXTRACT(JSON_PARSE('{"data": {"value": 42}}'), '$.data.value'))j", "42", DataTypeEnum::JSON,
               "Extract nested field"),
      }},
  });
  // DuckDB's text first asks JSON_TYPE what the path leads to. For '$' on {"age": 30} that is
  // OBJECT and the result is NULL; for '$.age' it is a number type, so the ELSE branch returns the
  // text 30. If the path does not exist, JSON_TYPE gives NULL, the IN test is not true, and
  // JSON_EXTRACT_STRING in the ELSE branch gives NULL as well. Both arguments are written twice in
  // that text, so the expression is repeated in the final SQL.
  dm::register_function({
      .name = "JSON_EXTRACT_SCALAR",
      .category = FunctionCategoryEnum::JSON,
      .templates = {{LanguageEnum::SQL, text("JSON_EXTRACT_SCALAR({{ jexpr(p('expr')) }}, {{ jexpr(p('json_path')) }})")},
                    {LanguageEnum::DUCKDB, text(kExtractScalarDuckdb)},
                    {LanguageEnum::DATAFUSION, text("json_extract_scalar({{ jexpr(p('expr')) }}, {{ jexpr(p('json_path')) }})")}},
      .positions = {"expr", "json_path"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::JSON, DataTypeEnum::VARCHAR}},
      .doc = doc("Returns the scalar value of the given JSON path in the given JSON expression.", 400,
                 {{.name = "expr", .type = "JSON", .description = "The JSON expression to extract from"},
                  {.name = "json_path", .type = "VARCHAR", .description = "The JSON path to extract (e.g., '$.field')"}},
                 {"VARCHAR", "The scalar value as VARCHAR at the specified path"}, kExtractScalarNotes),
      .examples = {{
          same(R"j(JSON_EXTRACT_SCALAR(JSON_PARSE('{"name": "Alice", "age": 30}'), '$.name'))j", "Alice",
               DataTypeEnum::VARCHAR, "Extract string value"),
          same(R"j(JSON_EXTRACT_SCALAR(JSON_PARSE('{"name": "Alice", "age": 30}'), '$.age'))j", "30", DataTypeEnum::VARCHAR,
               "Extract number as string"),
          same(R"j(JSON_EXTRACT_SCALAR(JSON_PARSE('{"active": true}'), '$.active'))j", "true", DataTypeEnum::VARCHAR,
               "Extract boolean as string"),
      }},
  });
  // DataFusion's text is the argument itself, because JSON_PARSE leaves the value as text there;
  // changing one of the two without the other would break the round trip. DuckDB casts to VARCHAR,
  // and its JSON type keeps the text it was given, so the object sample still has the blanks of
  // its input. A JSON string keeps its quotes: "hello" comes out with them.
  dm::register_function({
      .name = "JSON_FORMAT",
      .category = FunctionCategoryEnum::JSON,
      .templates = {{LanguageEnum::DUCKDB, text("{{ jexpr(p('expr')) }}::VARCHAR")},
                    {LanguageEnum::TRINO, text("JSON_FORMAT({{ jexpr(p('expr')) }})")},
                    {LanguageEnum::BIGQUERY, text("TO_JSON_STRING({{ jexpr(p('expr')) }})")},
                    {LanguageEnum::DATAFUSION, text("{{ jexpr(p('expr')) }}")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::JSON, DataTypeEnum::VARCHAR}},
      .doc = doc("Returns the given JSON expression as a string.", 500,
                 {{.name = "expr", .type = "JSON", .description = "The JSON expression to convert to string"}},
                 {"VARCHAR", "A VARCHAR representation of the JSON value"}, kFormatNotes),
      .examples = {{
          same(R"j(JSON_FORMAT(JSON_PARSE('{"name": "Alice", "age": 30}')))j", R"j({"name": "Alice", "age": 30})j",
               DataTypeEnum::VARCHAR, "Convert JSON object to string"),
          same("JSON_FORMAT(JSON_PARSE('[1, 2, 3]'))", "[1, 2, 3]", DataTypeEnum::VARCHAR, "Convert JSON array to string"),
          same(R"j(JSON_FORMAT(JSON_PARSE('"hello"')))j", R"j("hello")j", DataTypeEnum::VARCHAR,
               "Convert JSON string to string"),
      }},
  });
  // The counterpart of JSON_FORMAT, with the types turned round: VARCHAR in, JSON out. DataFusion
  // again passes the argument through unchanged, so the value is plain text to whatever uses it
  // next. The other dialects convert it to their own JSON type.
  dm::register_function({
      .name = "JSON_PARSE",
      .category = FunctionCategoryEnum::JSON,
      .templates = {{LanguageEnum::DUCKDB, text("{{ jexpr(p('expr')) }}::JSON")},
                    {LanguageEnum::TRINO, text("JSON_PARSE({{ jexpr(p('expr')) }})")},
                    {LanguageEnum::BIGQUERY, text("PARSE_JSON({{ jexpr(p('expr')) }})")},
                    {LanguageEnum::DATAFUSION, text("{{ jexpr(p('expr')) }}")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::JSON}},
      .doc = doc("Returns the given string as a JSON expression.", 100,
                 {{.name = "expr", .type = "VARCHAR", .description = "The JSON string to parse"}},
                 {"JSON", "A JSON value parsed from the string"}, kParseNotes),
      .examples = {{
          same(R"j(JSON_PARSE('{"name": "Alice", "age": 30}'))j", R"j({"name": "Alice", "age": 30})j", DataTypeEnum::JSON,
               "Parse JSON object string"),
          same("JSON_PARSE('[1, 2, 3, 4, 5]')", "[1, 2, 3, 4, 5]", DataTypeEnum::JSON, "Parse JSON array string"),
          same("JSON_PARSE('42')", "42", DataTypeEnum::JSON, "Parse JSON number"),
      }},
  });
  // Builds the output for samples whose expected literal differs from the call; the DOUBLE sample
  // writes its list out because it needs a third element, 5. In the BigQuery macro, reading
  // ROW(name VARCHAR, age BIGINT) starts at path '$' and recurses to '$.name', read as text, and
  // '$.age', read as text and cast. A field name with a dot, quote, bracket, blank or similar
  // character takes the bracketed path form. An array element restarts at '$' under an alias with
  // the depth, e0 for the outer array and e1 for one inside it, so inner aliases do not hide outer
  // ones.
  auto out = [](const char *value, DataTypeEnum type) { return Value(ValueList{Value(value), shared::enum_value(type)}); };
  // Trino's parser is JSON_PARSE (as in JSON_PARSE's own Trino text).
  dm::register_function({
      .name = "JSON_PARSE_AS",
      .category = FunctionCategoryEnum::JSON,
      .templates = {{LanguageEnum::DUCKDB, text("CAST(JSON_EXTRACT_STRING(JSON({{ jexpr(p('expr')) }}), '$') AS {{ gt(identifier) }})")},
                    {LanguageEnum::TRINO, text("CAST(JSON_PARSE({{ jexpr(p('expr')) }}) AS {{ gt(identifier) }})")},
                    {LanguageEnum::BIGQUERY, text(kParseAsBigquery)},
                    {LanguageEnum::DATAFUSION, text("JSON_PARSE_AS({{ jexpr(p('expr')) }}, '{{ gta(identifier) }}')")}},
      .positions = {"expr", "as_type"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns the value of a JSON expression represented as a string in the given type.", 200,
                 {{.name = "expr", .type = "VARCHAR", .description = "The JSON string to parse"},
                  {.name = "as_type", .type = "TYPE", .description = "The target data type to cast the parsed value to"}},
                 {"T", "The parsed JSON value cast to the specified type"}, kParseAsNotes),
      .examples = {{
          dm::example("JSON_PARSE_AS('42', TYPE 'BIGINT')", "42", out("42", DataTypeEnum::BIGINT), "Parse and cast to BIGINT"),
          dm::example("JSON_PARSE_AS('3.14', TYPE 'DOUBLE')", "3.14e0",
                      Value(ValueList{Value("3.14"), shared::enum_value(DataTypeEnum::DOUBLE), Value(5)}),
                      "Parse and cast to DOUBLE"),
          dm::example(R"j(JSON_PARSE_AS('"hello"', TYPE 'VARCHAR'))j", "'hello'", out("hello", DataTypeEnum::VARCHAR),
                      "Parse and cast to VARCHAR"),
          dm::example("JSON_PARSE_AS('[1, 2, 3]', TYPE 'ARRAY(BIGINT)')", "ARRAY[1, 2, 3]",
                      out("[1, 2, 3]", DataTypeEnum::ARRAYBIGINT), "Parse and cast to ARRAY of BIGINT"),
          dm::example(R"j(JSON_PARSE_AS('{"name": "Alice", "age": 30}', TYPE 'ROW(name VARCHAR, age BIGINT)'))j",
                      "ROW('Alice' as name, 30 as age)", out("{name: Alice, age: 30}", DataTypeEnum::ROW),
                      "Parse and cast to ROW"),
          dm::example(
              R"j(JSON_PARSE_AS('[{"name": "Alice", "age": 30}, {"name": "Bob", "age": 20}]', TYPE 'ARRAY(ROW(name VARCHAR, age BIGINT))'))j",
              "ARRAY[ROW('Alice', 30), ROW('Bob', 20)]::ARRAY(ROW(name VARCHAR, age BIGINT))",
              out("[{name: Alice, age: 30}, {name: Bob, age: 20}]", DataTypeEnum::ARRAYROW), "Parse and cast to ARRAY of ROWS"),
      }},
  });
}

}  // namespace tarnwick::translator::functions::sql
