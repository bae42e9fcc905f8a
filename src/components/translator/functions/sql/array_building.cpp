// Lookup in parallel arrays, the ARRAY_CONCAT and ZIP keyword forms with
// their function twins, and the generators REPEAT and SEQUENCE.
//
// Field names reach these texts from the query (DEDUPLICATE ON, ZIP ... AS,
// row types): they are written with wi as identifiers, or with sql_string
// where DataFusion takes a name as a text, never spliced raw.
#include "components/translator/functions/sql/array_records.h"

namespace tarnwick::translator::functions::sql::array {

namespace {

// Builds one parameter entry for the documentation. The flag stays false unless a caller passes
// true, as the DEDUPLICATE ON field, the ZIP field name and the SEQUENCE step do. It only informs
// the reader: the SQL templates test for a left-out argument themselves, so both places must
// change together.
dm::DocParam param(const char *name, const char *type, const char *description, bool optional = false) {
  return {.name = name, .type = type, .description = description, .optional = optional};
}

// The function twins ARRAY_CONCAT_FN and ZIP_FN carry nothing but this tag. Their description,
// signatures and diagram stand on the matching operator declarations, so a change of user-facing
// wording belongs there.
dm::FunctionDocPtr skip_homepage() { return dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}); }

// This is template text, not SQL: it is pasted into the concat templates before they are handed to
// text. It renders the arguments with a comma after each but the last, so no stray comma closes
// the list. It must not contain the $ARGS mark itself, or the loop in concat_template would never
// end.
const char *const kArgumentList =
    "{% for expr in gie(p('list_of_exprs')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}";

// Expands the $ARGS marks of a template into the loop over the arguments. The deduplicating SQL of
// DuckDB and Trino needs the argument list twice, once for the elements and once for their
// positions or number. Writing both from one text keeps the copies identical, without which an
// element could be paired with a wrong position.
std::string concat_template(const char *lines) {
  std::string out = lines;
  // The search starts again from the beginning after each replacement and ends when no mark is
  // left. The 5 is the length of $ARGS: a mark of another length needs another number here, else
  // part of it would remain or template text behind it would be eaten. A template without a mark
  // comes back unchanged.
  for (size_t at; (at = out.find("$ARGS")) != std::string::npos;) out.replace(at, 5, kArgumentList);
  return out;
}

// The raw string has its own delimiter d because the diagram contains a closing parenthesis
// followed by a quote, which would end a plain raw string early. Choice(0, Skip(), ...) draws the
// bypass as the straight path, which shows the DEDUPLICATE ON clause as optional.
const char *const kConcatRailroad = R"d(
Diagram(
  Sequence(
    Terminal("ARRAY_CONCAT"),
    Terminal("("),
    NonTerminal("array"),
    Terminal(","),
    OneOrMore(NonTerminal("array"), Terminal(",")),
    Choice(0, Skip(),
      Sequence(
        Terminal("DEDUPLICATE ON"),
        NonTerminal("field"),
        Terminal(","),
        OneOrMore(NonTerminal("field"), Terminal(",")),
      )
    ),
    Terminal(")"),
  )
))d";

// The AS choice appears twice, once behind the first array and once inside the repeated part,
// since each array may be named or left unnamed independently of the others.
const char *const kZipRailroad = R"d(
Diagram(
  Sequence(
    Terminal("ZIP"),
    Terminal("("),
    NonTerminal("array"),
    Choice(0, Skip(),
      Sequence(Terminal("AS"), NonTerminal("field_name"))
    ),
    Terminal(","),
    OneOrMore(
      Sequence(
        NonTerminal("array"),
        Choice(0, Skip(),
          Sequence(Terminal("AS"), NonTerminal("field_name"))
        ),
      ),
      Terminal(","),
    ),
    Terminal(")"),
  )
))d";

}  // namespace

// The dialects share one plan: find the position of the key in keys, then read values at that
// position. For 'b' in ('a', 'b', 'c') the position is 2 where arrays count from one. BigQuery's
// WITH OFFSET counts from zero and gives 1, so the value is read back through OFFSET and not
// ORDINAL. Both reach 20 in (10, 20, 30).
dm::FunctionDeclaration array_lookup_function() {
  // Filled before the declaration because the list is computed by two loops and cannot be written
  // as an initializer in place.
  std::vector<dm::Signature> signatures;
  // Key and value types vary independently, so the table is the product of the scalar types with
  // themselves: n types give n * n rows. A row holds the lookup key, keys and values in the order
  // of .positions, then the result. Using k twice ties the key to the elements of keys, and using
  // v twice ties the result to the elements of values. Numeric keys with text values therefore
  // give text.
  for (DataTypeEnum k : shared::data_type_subset("scalar"))
    for (DataTypeEnum v : shared::data_type_subset("scalar")) signatures.push_back({k, list_of(k), list_of(v), v});
  // The names inside p('...') must match .positions. A key that is absent gives NULL in DuckDB and
  // DataFusion because no element is read, and in BigQuery because the inner query yields no row,
  // which makes the scalar subquery NULL. DataFusion returns the position as an unsigned number,
  // hence the cast before it serves as an index. The signatures are moved in here, so the local
  // list must not be read afterwards.
  dm::FunctionDeclaration d = {
      .name = "ARRAY_LOOKUP",
      .category = FunctionCategoryEnum::ARRAY__SEARCH_AND_LOOKUP,
      .templates =
          {{LanguageEnum::DUCKDB,
            text(R"j(LIST_ELEMENT({{ jexpr(p('values')) }}, LIST_POSITION({{ jexpr(p('keys')) }}, {{ jexpr(p('lookup_key')) }})))j")},
           {LanguageEnum::TRINO,
            text(R"j({{ jexpr(p('values')) }}[ARRAY_POSITION({{ jexpr(p('keys')) }}, {{ jexpr(p('lookup_key')) }})])j")},
           {LanguageEnum::BIGQUERY, text(R"j((SELECT {{ jexpr(p('values')) }}[OFFSET(idx)]
FROM (
SELECT idx
FROM UNNEST({{ jexpr(p('keys')) }}) key WITH OFFSET idx
WHERE key = {{ jexpr(p('lookup_key')) }}
LIMIT 1
)
))j")},
           {LanguageEnum::DATAFUSION,
            text(R"j(array_element({{ jexpr(p('values')) }}, CAST(array_position({{ jexpr(p('keys')) }}, {{ jexpr(p('lookup_key')) }}) AS INT)))j")}},
      .positions = {"lookup_key", "keys", "values"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = std::move(signatures),
      .doc = doc("Returns the value corresponding to a lookup key using parallel key-value arrays.", 400,
                 {param("lookup_key", "T", "The key to search for"), param("keys", "ARRAY<T>", "Array of keys"),
                  param("values", "ARRAY<U>", "Array of values (parallel to keys)")},
                 {"U", "The value at the same position as the key"},
                 "\n- Uses two parallel arrays: one for keys, one for values\n"
                 "- Returns the value at the same index where the key is found\n"
                 "- Returns NULL if key is not found\n"
                 "- Only returns the first match if key appears multiple times\n"
                 "- Arrays must be same length\n"),
      .examples = std::vector<dm::ExampleItem>{
          typed_example({"ARRAY_LOOKUP('b', ARRAY('a', 'b', 'c'), ARRAY(10, 20, 30))", "20", "20", "Key found"},
                        DataTypeEnum::BIGINT),
          typed_example({"ARRAY_LOOKUP('x', ARRAY('a', 'b', 'c'), ARRAY(10, 20, 30))", "NULL::BIGINT", "null", "Key not found"},
                        DataTypeEnum::BIGINT),
          typed_example({"ARRAY_LOOKUP(2, ARRAY(1, 2, 3), ARRAY('first', 'second', 'third'))", "'second'", "second",
                         "Numeric keys, text values"},
                        DataTypeEnum::VARCHAR),
          typed_example({"ARRAY_LOOKUP('a', ARRAY('a', 'a', 'b'), ARRAY(1, 2, 3))", "1", "1", "First match wins"},
                        DataTypeEnum::BIGINT),
      },
  };
  return d;
}

// Describes the keyword form, shown to readers as ARRAY_CONCAT through display_name, while the
// distinct internal name keeps it apart from ARRAY_CONCAT_FN. It holds no SQL: the templates are
// in the function twin, which sets has_operator_form. A change to the clause has to be made in the
// twin's templates as well as in the notes and the diagram here.
dm::OperatorDeclaration array_concat_operator() {
  return {
      .name = "ARRAY_CONCAT_OP",
      .display_name = "ARRAY_CONCAT",
      .category = FunctionCategoryEnum::ARRAY__ARRAY_COMBINATION,
      .doc = dm::OperatorDoc::create(
          {.description = "Concatenates multiple arrays into a single combined array with optional deduplication.",
           .railroad_diagram = kConcatRailroad,
           .signatures = {{.parameters = {param("array", "ARRAY<T>", "Array to concatenate"),
                                          param("field", "FIELD", "Optional fields to deduplicate on", true)},
                           .return_type = dm::DocReturn{"ARRAY<T>", "Combined array with all elements"}}},
           .notes = "\n- Combines multiple arrays into one\n"
                    "- Preserves order of elements\n"
                    "- Optional DEDUPLICATE ON clause removes duplicates based on specified fields\n"
                    "- Empty arrays are handled gracefully\n"}),
  };
}

// With DEDUPLICATE ON, one element per key: the last occurrence, at the
// place of the first.
dm::FunctionDeclaration array_concat_function() {
  // Without deduplicated_on the arrays are just joined. With it, take [(a,1), (b,2), (a,3)] keyed
  // on the first field: group a has positions 1 and 3, so its last match is (a,3) and its first
  // position 1, and the result is [(a,3), (b,2)]. In DuckDB and Trino GROUP BY 1 means the first
  // selected column, so the key ROW must stay first. BigQuery finds the last match by sorting
  // positions downwards and keeping one. DataFusion hands the field names to ARRAY_DEDUPE as
  // lower-case text. EMPTY in the signatures admits calls without the clause.
  return {
      .name = "ARRAY_CONCAT_FN",
      .category = FunctionCategoryEnum::ARRAY__ARRAY_COMBINATION,
      .templates = {{LanguageEnum::DUCKDB, text(concat_template(R"j({% if p('deduplicated_on').is_not_empty() %}
(
SELECT ARRAY_AGG(all_matches[-1] order by first_position)
FROM (
SELECT
ROW({% for dedup in gie(p('deduplicated_on')) %}x.{{ wi(dedup.get_value_str()) }}{{ ', ' if not loop.last }}{% endfor %}),
ARRAY_AGG(x order by position) as all_matches, MIN(ROW(position)) as first_position
FROM (
SELECT
UNNEST(flatten([$ARGS])) as x,
generate_subscripts(flatten([$ARGS]), 1) as position
)
GROUP BY 1
)
)
{% else %}
flatten([$ARGS])
{% endif %})j"))},
                    {LanguageEnum::TRINO, text(concat_template(R"j({% if p('deduplicated_on').is_not_empty() %}
(
SELECT ARRAY_AGG(all_matches[cardinality(all_matches)] ORDER BY first_position)
FROM (
SELECT
ROW({% for dedup in gie(p('deduplicated_on')) %}x.{{ wi(dedup.get_value_str()) }}{{ ', ' if not loop.last }}{% endfor %}),
ARRAY_AGG(x ORDER BY position) AS all_matches, MIN(position) AS first_position
FROM (
SELECT
element_at(combined, idx) AS x, idx AS position
FROM UNNEST(sequence(1, cardinality(concat($ARGS)))) AS t(idx)
CROSS JOIN (SELECT concat($ARGS) AS combined) AS c
)
GROUP BY 1
)
)
{% else %}
concat($ARGS)
{% endif %})j"))},
                    {LanguageEnum::BIGQUERY, text(concat_template(R"j({% if p('deduplicated_on').is_not_empty() %}
(
SELECT ARRAY_AGG(last_match ORDER BY first_position)
FROM (
SELECT
ARRAY_AGG(x ORDER BY position DESC LIMIT 1)[ORDINAL(1)] AS last_match,
MIN(position) AS first_position
FROM (
SELECT
x, position
FROM UNNEST(ARRAY_CONCAT($ARGS)) AS x WITH OFFSET AS position
)
GROUP BY {% for dedup in gie(p('deduplicated_on')) %}x.{{ wi(dedup.get_value_str()) }}{{ ', ' if not loop.last }}{% endfor %}
)
)
{% else %}
ARRAY_CONCAT($ARGS)
{% endif %})j"))},
                    {LanguageEnum::DATAFUSION, text(concat_template(R"j({% if p('deduplicated_on').is_not_empty() %}
ARRAY_DEDUPE(
ARRAY_CONCAT($ARGS),
[{% for dedup in gie(p('deduplicated_on')) %}{{ sql_string(dedup.get_value_str()|lower, language) }}{{ ', ' if not loop.last }}{% endfor %}]
)
{% else %}
ARRAY_CONCAT($ARGS)
{% endif %})j"))}},
      .positions = {"list_of_exprs", "deduplicated_on"},
      .evaluation_mode = {LISTED, LISTED},
      .signatures = dm::generate_signatures({{DataTypeEnum::ARRAYUNSPECIFIED},
                                             {DataTypeEnum::ARRAYFIELD, DataTypeEnum::EMPTY},
                                             {DataTypeEnum::UNSPECIFIED}}),
      .doc = skip_homepage(),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_array_concat_fn"),
  };
}

// The user-facing half of ZIP, paired with ZIP_FN in the same way as the two ARRAY_CONCAT
// declarations. The examples are kept here since the twin's documentation is only a tag.
dm::OperatorDeclaration zip_operator() {
  // In the padding example the lengths are 3 and 2, so the third row has no second element. The
  // expected text writes NULL::VARCHAR there, which gives the padded field the same type as 'a'
  // and 'b' in the rows before it.
  return {
      .name = "ZIP_OP",
      .display_name = "ZIP",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .doc = dm::OperatorDoc::create(
          {.description = "Combines multiple arrays into a single array of structured rows with named fields.",
           .display_order = 600,
           .railroad_diagram = kZipRailroad,
           .signatures = {{.parameters = {param("array", "ARRAY<T>", "Array to zip"),
                                          param("field_name", "FIELD", "Optional field name for the resulting row column", true)},
                           .return_type = dm::DocReturn{"ARRAY<ROW<...>>", "Array of rows with fields from each input array"}}},
           .notes = "\n- Combines arrays element-by-element into rows\n"
                    "- Uses longest array length, pads shorter arrays with NULL\n"
                    "- Can specify custom field names with AS clause\n"
                    "- Default field names are field_1, field_2, etc.\n"
                    "- Generic type: (Array(T1), Array(T2), ...) \u2192 Array(Row(field_1: T1, field_2: T2, ...))\n"}),
      .examples = examples({{"ZIP(ARRAY[1, 2, 3])", "ARRAY[ROW(1), ROW(2), ROW(3)]", "[{field_1: 1}, {field_1: 2}, {field_1: 3}]",
                             "One array gives one-field rows"},
                            {"ZIP(ARRAY[1, 2, 3], ARRAY['a', 'b', 'c'])", "ARRAY[ROW(1, 'a'), ROW(2, 'b'), ROW(3, 'c')]",
                             "[{field_1: 1, field_2: a}, {field_1: 2, field_2: b}, {field_1: 3, field_2: c}]",
                             "Two arrays of the same length"},
                            {"ZIP(ARRAY[1, 2, 3], ARRAY['a', 'b'])", "ARRAY(ROW(1, 'a'), ROW(2, 'b'), ROW(3, NULL::VARCHAR))",
                             "[{field_1: 1, field_2: a}, {field_1: 2, field_2: b}, {field_1: 3, field_2: null}]",
                             "Shorter arrays are padded with NULL"}},
                           DataTypeEnum::ARRAYROW),
  };
}

// Every dialect makes the same items of a row: a scalar argument is
// repeated in every row, a row argument is spread into its fields, an
// array of rows into the fields of its i-th element, an array gives its
// i-th element. The rows are cast to the type inference gave the call.
dm::FunctionDeclaration zip_function() {
  // The longest array sets the row count; scalars and rows count as 0 and never lengthen it.
  // Trino's SEQUENCE(1, 0) would run downwards and give two values, so it starts at 0 and filters
  // the 0 out, leaving nothing for empty arrays. BigQuery left-joins each array by offset: lengths
  // 3 and 2 give pos 0, 1, 2, with NULL for the second array at 2. Its n is saved before the field
  // loop, where loop.index would count fields. Arrays of rows are tested before other arrays so
  // their fields are spread. DataFusion fills unnamed fields with field_1, field_2 and so on, by
  // position.
  return {
      .name = "ZIP_FN",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::TRINO, text(R"j(CAST(
TRANSFORM(
FILTER(SEQUENCE(0, GREATEST(
{%- for array in gie(p('arrays')) -%}
{% if gto(array).is_array() %}CARDINALITY({{ jexpr(array) }}){% else %}0{% endif %}
{%- if not loop.last -%}, {% endif -%}
{%- endfor -%}
)), i -> i > 0),
i -> ROW(
{%- set parts = [] -%}
{%- for array in gie(p('arrays')) -%}
{%- set t = gto(array) -%}
{%- if t.is_scalar() -%}
{%- set _ = parts.append(jexpr(array)) -%}
{%- elif t.is_row() -%}
{%- for f in t.get_row_inner_type() -%}
{%- set _ = parts.append('TRY(' + jexpr(array) + '.' + wi(f.name) + ')') -%}
{%- endfor -%}
{%- elif t.is_array_of_rows() -%}
{%- for f in t.get_array_inner_type().get_row_inner_type() -%}
{%- set _ = parts.append('IF(element_at(' + jexpr(array) + ', i) IS NULL, NULL, TRY(element_at(' + jexpr(array) + ', i).' + wi(f.name) + '))') -%}
{%- endfor -%}
{%- elif t.is_array() -%}
{%- set _ = parts.append('element_at(' + jexpr(array) + ', i)') -%}
{%- endif -%}
{%- endfor -%}
{{ parts|join(', ') }}
)
)
as {{ gt(identifier) }}))j")},
                    {LanguageEnum::DUCKDB, text(R"j(CAST(
LIST_TRANSFORM(
GENERATE_SERIES(1, GREATEST(
{%- for array in gie(p('arrays')) -%}
{% if gto(array).is_array() %}ARRAY_LENGTH({{ jexpr(array) }}){% else %}0{% endif %}
{%- if not loop.last -%}, {% endif -%}
{%- endfor -%}
)),
i -> ROW(
{%- set parts = [] -%}
{%- for array in gie(p('arrays')) -%}
{%- set t = gto(array) -%}
{%- if t.is_scalar() -%}
{%- set _ = parts.append(jexpr(array)) -%}
{%- elif t.is_row() -%}
{%- for f in t.get_row_inner_type() -%}
{%- set _ = parts.append('(' + jexpr(array) + ').' + wi(f.name)) -%}
{%- endfor -%}
{%- elif t.is_array_of_rows() -%}
{%- for f in t.get_array_inner_type().get_row_inner_type() -%}
{%- set _ = parts.append('(list_element(' + jexpr(array) + ', i)).' + wi(f.name)) -%}
{%- endfor -%}
{%- elif t.is_array() -%}
{%- set _ = parts.append('list_element(' + jexpr(array) + ', i)') -%}
{%- endif -%}
{%- endfor -%}
{{ parts|join(', ') }}
)
)
as {{ gt(identifier) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(CAST(
ARRAY(
SELECT STRUCT(
{%- set parts = [] -%}
{%- for array in gie(p('arrays')) -%}
{%- set t = gto(array) -%}
{%- set n = loop.index|string -%}
{%- if t.is_scalar() -%}
{%- set _ = parts.append(jexpr(array) + ' as field' + n) -%}
{%- elif t.is_row() -%}
{%- for f in t.get_row_inner_type() -%}
{%- set _ = parts.append(jexpr(array) + '.' + wi(f.name) + ' as ' + wi(f.name)) -%}
{%- endfor -%}
{%- elif t.is_array_of_rows() -%}
{%- for f in t.get_array_inner_type().get_row_inner_type() -%}
{%- set _ = parts.append('IF(arr' + n + ' IS NULL, NULL, arr' + n + '.' + wi(f.name) + ') as ' + wi(f.name)) -%}
{%- endfor -%}
{%- elif t.is_array() -%}
{%- set _ = parts.append('arr' + n + ' as field' + n) -%}
{%- endif -%}
{%- endfor %}
{{ parts|join(',\n    ') }}
)
FROM UNNEST(GENERATE_ARRAY(0,
GREATEST(
{%- for array in gie(p('arrays')) -%}
{% if gto(array).is_array() %}ARRAY_LENGTH({{ jexpr(array) }}){% else %}0{% endif %}
{%- if not loop.last -%}, {% endif -%}
{%- endfor -%}
) - 1
)) AS pos
{% for array in gie(p('arrays')) -%}
{% if gto(array).is_array() -%}
LEFT JOIN UNNEST({{ jexpr(array) }}) AS arr{{ loop.index }}
WITH OFFSET AS offset{{ loop.index }}
ON pos = offset{{ loop.index }}
{% endif -%}
{% endfor -%}
ORDER BY pos
) AS {{ gt(identifier) }}))j")},
                    {LanguageEnum::DATAFUSION, text(R"j({% set field_names = [] %}
{% if p('fields').is_not_empty() %}
{% for field in gie(p('fields')) %}
{% if field and not field.is_empty() %}
{% set _ = field_names.append(field.get_value_str()) %}
{% else %}
{% set _ = field_names.append('field_' + (loop.index)|string) %}
{% endif %}
{% endfor %}
{% else %}
{% for i in range(gie(p('arrays'))|length) %}
{% set _ = field_names.append('field_' + (loop.index)|string) %}
{% endfor %}
{% endif %}
ZIP_MERGE({% for field, array in zip(field_names, gie(p('arrays'))) %}ARRAY_TO_STRUCTS({{ jexpr(array) }}, {{ sql_string(field|lower, language) }}){{ ', ' if not loop.last }}{% endfor %}))j")}},
      .positions = {"arrays", "fields"},
      .evaluation_mode = {LISTED, LISTED},
      .signatures = dm::generate_signatures({{DataTypeEnum::ARRAYARRAYUNSPECIFIED},
                                             {DataTypeEnum::ARRAYFIELD, DataTypeEnum::EMPTY},
                                             {DataTypeEnum::ARRAYROW}}),
      .doc = skip_homepage(),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_zip_fn"),
  };
}

// Each dialect repeats the element's expression count times, and a count of 0 gives an empty
// array. DuckDB's range(3) runs over 0, 1, 2 and BigQuery's GENERATE_ARRAY(1, 3) over 1, 2, 3: the
// bounds differ but both make three elements, and the running number itself is not used.
dm::FunctionDeclaration repeat_function() {
  // Trino's REPEAT takes an INTEGER count while the signature admits BIGINT, hence the cast in
  // that template alone. The signatures hold one row per scalar type, with the same type for the
  // element and for the members of the result.
  return {
      .name = "REPEAT",
      .category = FunctionCategoryEnum::ARRAY__ARRAY_GENERATION,
      .templates =
          {{LanguageEnum::TRINO, text(R"j(REPEAT({{ jexpr(p('element')) }}, CAST({{ jexpr(p('count')) }} AS INT)))j")},
           {LanguageEnum::DUCKDB, text(R"j([{{ jexpr(p('element')) }} for x in range({{ jexpr(p('count')) }})])j")},
           {LanguageEnum::BIGQUERY,
            text(R"j(ARRAY(SELECT {{ jexpr(p('element')) }} FROM UNNEST(GENERATE_ARRAY(1, {{ jexpr(p('count')) }}))))j")},
           {LanguageEnum::DATAFUSION, text(R"j(ARRAY_REPEAT({{ jexpr(p('element')) }}, {{ jexpr(p('count')) }}))j")}},
      .positions = {"element", "count"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = per_member("scalar", [](DataTypeEnum t) { return dm::Signature{t, DataTypeEnum::BIGINT, list_of(t)}; }),
      .doc = doc("Creates an array by repeating an element a specified number of times.", 0,
                 {param("element", "T", "The element to repeat"), param("count", "BIGINT", "Number of times to repeat the element")},
                 {"ARRAY<T>", "Array with the element repeated count times"},
                 "\n- Creates array with same element repeated multiple times\n"
                 "- Count must be non-negative\n"
                 "- Returns empty array if count is 0\n"
                 "- Useful for generating test data or default values\n"
                 "- Generic type: (T, BIGINT) \u2192 Array(T)\n"),
  };
}

// The Trino text first treats start = stop apart: the step count would be 0 there, and the later
// division by its square root would fail. Its step falls back to 1 in the template because the
// arithmetic needs a number, whereas the other dialects simply leave the argument out. There are
// no signatures, in line with the DYNAMIC inference mode.
dm::FunctionDeclaration sequence_function() {
  // DuckDB and DataFusion share this text. The comma is written together with the step, so that a
  // call without a step leaves no empty third argument. GENERATE_SERIES includes stop, unlike
  // RANGE: 1 to 10 by 3 gives 1, 4, 7, 10.
  const char *series =
      R"j(GENERATE_SERIES({{ jexpr(p('start')) }}, {{ jexpr(p('stop')) }}{% if ne(p('step')) %}, {{ jexpr(p('step')) }}{% endif %}))j";
  // In Trino number() is the step count rounded up; the factor 1.0 prevents integer division. For
  // 1 to 10 by 3 it is 3 and its rounded root 2, so i and j run over 0, 1 and i*2+j gives 0 to 3,
  // hence 1, 4, 7, 10. A square count such as 4 yields only 0 to 3, so ARRAY_UNION adds the last
  // index and drops it where already present. Rounding up can pass stop: 1 to 5 by 3 makes 1, 4,
  // 7, and the filter removes 7. The CASE swaps the bounds for descending sequences.
  return {
      .name = "SEQUENCE",
      .category = FunctionCategoryEnum::ARRAY__ARRAY_GENERATION,
      // Trino's SEQUENCE makes at most 10000 values: the sequence is built
      // from two of about the square root of its length.
      .templates = {{LanguageEnum::DUCKDB, text(series)},
                    {LanguageEnum::DATAFUSION, text(series)},
                    {LanguageEnum::TRINO, text(R"j({% set start = jexpr(p('start')) %}
{% set stop = jexpr(p('stop')) %}
{% set step = jexpr(p('step')) if ne(p('step')) else 1 %}
{% macro number() %}
CAST(CEIL(({{ stop }}-{{ start }})*1.0/{{ step }}) AS BIGINT)
{% endmacro %}
if ({{ start }}={{ stop }}, ARRAY[{{ start }}],
FILTER(
TRANSFORM(
ARRAY_UNION(
FLATTEN(
TRANSFORM(
SEQUENCE(0, CAST(CEIL({{ number() }}/CEIL(SQRT({{ number() }}))) AS BIGINT)-1),
i -> TRANSFORM(
SEQUENCE(0, CAST(CEIL(SQRT({{ number() }})) AS BIGINT)-1),
j -> i*CAST(CEIL(SQRT({{ number() }})) AS BIGINT) + j
)
)
), ARRAY[{{ number() }}]
)
, x -> {{ start }} + x * {{ step }})
, x->CASE WHEN {{ stop }} < {{ start }} THEN x>={{ stop }} and x<={{ start }} ELSE x>={{ start }} and x<={{ stop }} END)
))j")},
                    {LanguageEnum::BIGQUERY,
                     text(R"j(GENERATE_ARRAY({{ jexpr(p('start')) }}, {{ jexpr(p('stop')) }}{% if ne(p('step')) %}, {{ jexpr(p('step')) }}{% endif %}))j")}},
      .positions = {"start", "stop", "step"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = DYNAMIC,
      .doc = doc("Generates an array containing a sequence of numbers from start to stop with optional step.", 0,
                 {param("start", "BIGINT", "Starting value (inclusive)"), param("stop", "BIGINT", "Ending value (inclusive)"),
                  param("step", "BIGINT", "Optional step value (default: 1)", true)},
                 {"ARRAY<BIGINT>", "Array of numbers in the sequence"},
                 "\n- Generates sequence from start to stop inclusive\n"
                 "- Default step is 1\n"
                 "- Can use negative step for descending sequences\n"
                 "- Both start and stop are included in result\n"),
  };
}

}  // namespace tarnwick::translator::functions::sql::array
