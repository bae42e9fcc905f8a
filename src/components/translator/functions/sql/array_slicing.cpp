// Slicing and element access: SLICE, SLICE_END (the a[s:e:k] form),
// ELEMENT_AT_POS (a[i]), ELEMENTS_AT_POS (a[i, j]), UNWRAP_ONE and UNWRAP.
//
// Positions are 1-based in every dialect, negative ones count from the
// end, an end position is inclusive and a negative step walks backwards:
// the generic texts compute the same positions as DuckDB's native slicing.
#include "components/translator/functions/sql/array_records.h"

#include "components/translator/functions/sql/array_refusals.h"

namespace tarnwick::translator::functions::sql::array {

namespace {

// Builds one documentation entry for a declaration's parameter list. The optional flag and default
// text describe the parameter and do not make a template behave that way: the slice templates test
// for a missing step with ne() and write '1' themselves. Changing a default therefore means
// changing both places.
dm::DocParam param(const char *name, const char *type, const char *description, bool optional = false,
                   std::optional<std::string> default_value = std::nullopt) {
  // Designated initializers have to follow the order in which DocParam declares its fields, so a
  // reordering there must be repeated here.
  return {.name = name, .type = type, .description = description, .optional = optional, .default_value = default_value};
}

// The generic slice: the start position P, the last position of a forward
// walk and of a backward walk (set by `ends`), then one walk over the
// positions between them. Trino takes its native slice for steps 1 and -1;
// other steps, and BigQuery, pick the positions one by one, in walk order.
std::string generic_slice(const std::string &ends) {
  // The text in ends is spliced in after a, s, n, k and start_pos are set, because it reads n and
  // start_pos and must set both forward_end and backward_end. These variables hold SQL text, so
  // the arithmetic runs in the query. Step 0 is tested first because SEQUENCE and GENERATE_ARRAY
  // reject a zero step. The FILTER and WHERE bounds drop positions outside 1 to n before the
  // subscript, which would fail on them, and ORDER BY o keeps the walk order. A start of 0 takes
  // the ELSE branch and becomes n + 1, so a forward walk from it is empty.
  return R"j({% set a = jexpr(p('array')) %}
{% set s = jexpr(p('start')) %}
{% set n = ('CARDINALITY(' if language == LanguageEnum.TRINO else 'ARRAY_LENGTH(') + a + ')' %}
{% set k = jexpr(p('step')) if ne(p('step')) else '1' %}
{% set start_pos = 'CASE WHEN ' + s + ' > 0 THEN ' + s + ' ELSE GREATEST(1, ' + n + ' + ' + s + ' + 1) END' %}
)j" + ends +
         R"j(CASE
WHEN {{ k }} = 0 THEN ARRAY[]
WHEN {{ k }} > 0 AND {{ start_pos }} > {{ forward_end }} THEN ARRAY[]
WHEN {{ k }} < 0 AND {{ start_pos }} < {{ backward_end }} THEN ARRAY[]
{% if language == LanguageEnum.TRINO %}
WHEN {{ k }} = 1 THEN SLICE({{ a }}, {{ start_pos }}, {{ forward_end }} - ({{ start_pos }}) + 1)
WHEN {{ k }} = -1 THEN REVERSE(SLICE({{ a }}, {{ backward_end }}, GREATEST(0, LEAST({{ start_pos }}, {{ n }}) - {{ backward_end }} + 1)))
ELSE TRANSFORM(FILTER(SEQUENCE({{ start_pos }}, CASE WHEN {{ k }} > 0 THEN {{ forward_end }} ELSE {{ backward_end }} END, {{ k }}), i -> i >= 1 AND i <= {{ n }}), i -> {{ a }}[i])
{% else %}
ELSE ARRAY(SELECT {{ a }}[OFFSET(i - 1)] FROM UNNEST(GENERATE_ARRAY({{ start_pos }}, CASE WHEN {{ k }} > 0 THEN {{ forward_end }} ELSE {{ backward_end }} END, {{ k }})) AS i WITH OFFSET AS o WHERE i >= 1 AND i <= {{ n }} ORDER BY o)
{% endif %}
END)j";
}

// SLICE: `length` positions from the start in the step's direction, or to
// the end of the array in that direction.
const char *const kSliceEnds = R"j({% if ne(p('length')) %}
{% set forward_end = 'LEAST(' + n + ', (' + start_pos + ') + (' + jexpr(p('length')) + ') - 1)' %}
{% set backward_end = 'GREATEST(1, (' + start_pos + ') - (' + jexpr(p('length')) + ') + 1)' %}
{% else %}
{% set forward_end = n %}
{% set backward_end = '1' %}
{% endif %}
)j";

// SLICE_END: up to the end position, inclusive; without one (a[s:]), to
// the end of the array in the step's direction.
const char *const kSliceEndEnds = R"j({% if ne(p('end')) %}
{% set e = jexpr(p('end')) %}
{% set end_pos = 'CASE WHEN ' + e + ' > 0 THEN ' + e + ' ELSE ' + n + ' + ' + e + ' + 1 END' %}
{% set forward_end = 'LEAST(' + n + ', ' + end_pos + ')' %}
{% set backward_end = 'GREATEST(1, ' + end_pos + ')' %}
{% else %}
{% set forward_end = n %}
{% set backward_end = '1' %}
{% endif %}
)j";

// Spells out the accepted argument types as a cross product, because an optional argument is
// expressed as two signatures, one with BIGINT and one with EMPTY. With with_length set, a list
// type gets four signatures (length present or not, times step present or not); otherwise it gets
// two, since only the step varies. The slots follow the order of the declarations' positions:
// array, start, length or end, step, and then the GUESS entry.
std::vector<dm::Signature> slice_signatures(bool with_length) {
  // BIGINT comes before EMPTY, so for a given list type the signature with the argument filled in
  // precedes the one without it.
  const DataTypeEnum optional[] = {DataTypeEnum::BIGINT, DataTypeEnum::EMPTY};
  std::vector<dm::Signature> out;
  for (DataTypeEnum l : shared::data_type_subset("list")) {
    // SLICE_END takes this branch: its third slot is the end position and is listed as BIGINT, so
    // the inner loop runs over the step alone. The continue keeps the length variants below from
    // being added for the same list type.
    if (!with_length) {
      for (DataTypeEnum step : optional) out.push_back({l, DataTypeEnum::BIGINT, DataTypeEnum::BIGINT, step, DataTypeEnum::GUESS});
      continue;
    }
    // For one list type this yields length and step, length alone, step alone, then neither.
    for (DataTypeEnum length : optional)
      for (DataTypeEnum step : optional) out.push_back({l, DataTypeEnum::BIGINT, length, step, DataTypeEnum::GUESS});
  }
  return out;
}

// Returns template source, not a field name: the expression is evaluated when the template is
// rendered, against the type of the call's actual argument. It unwraps two levels, array to row
// and row to its first field, so it may be placed only where the template has already established
// that expr is an array of rows.
std::string field_of_array_rows() { return "gto(p('expr')).get_array_inner_type().get_row_inner_type()[0].name"; }
// The one-level counterpart for an expr that is itself a row. The result is a bare expression
// without braces, so that callers can put it inside wi(...) or sql_string(...).
std::string field_of_row() { return "gto(p('expr')).get_row_inner_type()[0].name"; }

}  // namespace

// Declares SLICE. The examples are collected first because they are grouped under labels, which a
// single flat initializer could not express as simply; the finished list is then moved into the
// declaration, so items must not be read after the return expression takes it.
dm::FunctionDeclaration slice_function() {
  std::vector<dm::ExampleItem> items;
  // Appends a label and then its rows to items, which it captures by reference, so the order of
  // the calls below is the order of the groups in the declaration.
  auto group = [&](const char *label, std::vector<Ex> rows) {
    items.emplace_back(dm::examples_label(label));
    // The rows share the result type ARRAYBIGINT. An example over strings or nested arrays would
    // need its own typed_example call with another type.
    for (const auto &r : rows) items.emplace_back(typed_example(r, DataTypeEnum::ARRAYBIGINT));
  };
  // In the generic text, the last row has start 4 and length 5, so forward_end is LEAST(6, 4 + 5 -
  // 1) = 6 and Trino gets SLICE(a, 4, 6 - 4 + 1), three elements. Capping at the array length is
  // what turns an overlong request into a shorter result.
  group("Basic Slicing",
        {{"SLICE(ARRAY[1,2,3,4,5,6], 4)", "ARRAY[4,5,6]", "[4, 5, 6]", "Basic positive start, no length (slice to end)"},
         {"SLICE(ARRAY[1,2,3,4,5,6], 2, 3)", "ARRAY[2,3,4]", "[2, 3, 4]", "Basic positive start and length"},
         {"SLICE(ARRAY[1,2,3,4,5,6], 1, 4)", "ARRAY[1,2,3,4]", "[1, 2, 3, 4]", "Start from beginning, positive length"},
         {"SLICE(ARRAY[1,2,3,4,5,6], 4, 5)", "ARRAY[4,5,6]", "[4, 5, 6]", "Positive start, length extends past end"}});
  // A negative start is made absolute before the length is applied. For -4 with length 2 on six
  // elements, start_pos is 6 - 4 + 1 = 3 and forward_end is 3 + 2 - 1 = 4, which gives positions 3
  // and 4. In the generic text a start before the first element, such as -9, is raised to 1 by
  // GREATEST.
  group("Negative Indices",
        {{"SLICE(ARRAY[1,2,3,4,5,6], -3)", "ARRAY[4,5,6]", "[4, 5, 6]", "Negative start, no length (slice to end)"},
         {"SLICE(ARRAY[1,2,3,4,5,6], -4, 2)", "ARRAY[3,4]", "[3, 4]", "Negative start, positive length"}});
  // The length counts the positions spanned, not the elements returned. With start 2, length 4 and
  // step 2 the span is positions 2 to 5, and the walk takes 2 and 4, so two elements come back.
  // With start 1, length 6 and step 3 it takes 1 and 4.
  group("Step Parameter",
        {{"SLICE(ARRAY[1,2,3,4,5,6], 3, 3, 1)", "ARRAY[3,4,5]", "[3, 4, 5]", "Step of 1 (same as no step)"},
         {"SLICE(ARRAY[1,2,3,4,5,6], 1, 6, 2)", "ARRAY[1,3,5]", "[1, 3, 5]", "Step of 2, every other element"},
         {"SLICE(ARRAY[1,2,3,4,5,6], 2, 4, 2)", "ARRAY[2,4]", "[2, 4]", "Step of 2, starting from position 2"},
         {"SLICE(ARRAY[1,2,3,4,5,6], 1, 6, 3)", "ARRAY[1,4]", "[1, 4]", "Step of 3, every third element"}});
  // Walking backwards, the length reaches down from the start. For 6, 3, -1, backward_end is
  // GREATEST(1, 6 - 3 + 1) = 4; Trino cuts SLICE(a, 4, 3), which is 4, 5, 6, and reverses it to 6,
  // 5, 4. The inner LEAST and GREATEST in that branch matter when the start lies past the end:
  // they limit the cut to existing elements and keep the count from going negative, which Trino's
  // SLICE rejects.
  group("Negative Step",
        {{"SLICE(ARRAY[1,2,3,4,5,6], 6, 3, -1)", "ARRAY[6,5,4]", "[6, 5, 4]", "Negative step=-1, length=3 from position 6"},
         {"SLICE(ARRAY[1,2,3,4,5,6], 4, 4, -1)", "ARRAY[4,3,2,1]", "[4, 3, 2, 1]", "Negative step=-1, length=4 from position 4"},
         {"SLICE(ARRAY[1,2,3,4,5,6], -1, 3, -1)", "ARRAY[6,5,4]", "[6, 5, 4]", "Negative start with negative step"},
         {"SLICE(ARRAY[1,2,3,4,5,6], 6, 6, -1)", "ARRAY[6,5,4,3,2,1]", "[6, 5, 4, 3, 2, 1]", "Full reverse with negative step"}});
  // DuckDB gets its own text because its brackets can express start, end and step directly; the
  // length is converted to an inclusive end, added or subtracted according to the step's sign.
  // Start 4 with length 5 becomes the range 4 to 8, and DuckDB itself stops at the last element.
  // The SQL entry carries the generic text, which branches on the language internally. The names
  // in positions are the keys the templates pass to p(), and their order has to match the slots
  // built by slice_signatures(true) and the four evaluation modes.
  return {
      .name = "SLICE",
      .category = FunctionCategoryEnum::ARRAY__ELEMENT_ACCESS,
      // DuckDB reads "::" as a cast inside brackets: an open end is "-".
      .templates = {{LanguageEnum::DUCKDB, text(R"j({% set step_value = jexpr(p('step')) if ne(p('step')) else '1' %}
{% set start_pos = 'CASE WHEN ' + jexpr(p('start')) + ' > 0 THEN ' + jexpr(p('start')) + ' ELSE ARRAY_LENGTH(' + jexpr(p('array')) + ') + ' + jexpr(p('start')) + ' + 1 END' %}
{% if ne(p('length')) %}
{% set length_value = jexpr(p('length')) %}
{% if ne(p('step')) %}
{% set end_calc = 'CASE WHEN ' + step_value + ' > 0 THEN (' + start_pos + ') + ' + length_value + ' - 1 ELSE (' + start_pos + ') - ' + length_value + ' + 1 END' %}
{{ jexpr(p('array')) }}[{{ start_pos }}:{{ end_calc }}:{{ step_value }}]
{% else %}
{{ jexpr(p('array')) }}[{{ start_pos }}:({{ start_pos }}) + {{ length_value }} - 1]
{% endif %}
{% else %}
{% if ne(p('step')) %}
{{ jexpr(p('array')) }}[{{ start_pos }}:-:{{ step_value }}]
{% else %}
{{ jexpr(p('array')) }}[{{ start_pos }}:]
{% endif %}
{% endif %})j")},
                    {LanguageEnum::SQL, text(generic_slice(kSliceEnds))},
                    {LanguageEnum::DATAFUSION,
                     text(R"j(SLICE({{ jexpr(p('array')) }}, {{ jexpr(p('start')) }}{% if ne(p('length')) %}, {{ jexpr(p('length')) }}{% endif %}{% if ne(p('step')) %}, {{ jexpr(p('step')) }}{% endif %}))j")}},
      .positions = {"array", "start", "length", "step"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .inference_mode = DYNAMIC,
      .signatures = slice_signatures(true),
      .doc = doc("Returns a slice of an array using start:length:step semantics.", 300,
                 {param("array", "ARRAY<T>", "The input array to slice"),
                  param("start", "BIGINT", "Starting position (1-based indexing, negative for end-relative)"),
                  param("length", "BIGINT", "Number of elements to extract", true),
                  param("step", "BIGINT", "Step size for element selection", true, "1")},
                 {"ARRAY<T>", "A new array containing the specified slice of elements"},
                 "- Uses 1-based indexing (SQL standard)\n"
                 "- Negative start values count from the end of the array\n"
                 "- Optional length parameter specifies how many elements to extract\n"
                 "- Optional step parameter allows extracting every nth element\n"
                 "- Step can be negative for reverse traversal\n"
                 "- Returns empty array if start is out of bounds"),
      .examples = std::move(items),
      .aliases = std::vector<std::string>{"ARRAY_SLICE", "LIST_SLICE"},
  };
}

// Declares SLICE_END, which shares the generic walk with SLICE and differs in how the last
// position is found: it is given, not computed from a length. For start -3 and end -1 on six
// elements, the start becomes 6 - 3 + 1 = 4 and the end 6 - 1 + 1 = 6, giving positions 4, 5 and
// 6. Equal start and end give one element, because the end is inclusive.
dm::FunctionDeclaration slice_end_function() {
  // In the DuckDB text a missing end leaves end_pos as an empty string, which the template treats
  // as false: the form with a step then writes '-' in its place, and the form without a step
  // leaves nothing after the colon. DataFusion instead receives a literal NULL for a missing end,
  // so that a following step stays in the fourth slot.
  return {
      .name = "SLICE_END",
      .category = FunctionCategoryEnum::ARRAY__ELEMENT_ACCESS,
      .templates = {{LanguageEnum::DUCKDB, text(R"j({% set step_value = jexpr(p('step')) if ne(p('step')) else '1' %}
{% set start_pos = 'CASE WHEN ' + jexpr(p('start')) + ' > 0 THEN ' + jexpr(p('start')) + ' ELSE ARRAY_LENGTH(' + jexpr(p('array')) + ') + ' + jexpr(p('start')) + ' + 1 END' %}
{% if ne(p('end')) %}
{% set end_pos = 'CASE WHEN ' + jexpr(p('end')) + ' > 0 THEN ' + jexpr(p('end')) + ' ELSE ARRAY_LENGTH(' + jexpr(p('array')) + ') + ' + jexpr(p('end')) + ' + 1 END' %}
{% else %}
{% set end_pos = '' %}
{% endif %}
{% if ne(p('step')) %}
{{ jexpr(p('array')) }}[{{ start_pos }}:{{ end_pos if end_pos else '-' }}:{{ step_value }}]
{% else %}
{{ jexpr(p('array')) }}[{{ start_pos }}:{{ end_pos }}]
{% endif %})j")},
                    {LanguageEnum::SQL, text(generic_slice(kSliceEndEnds))},
                    {LanguageEnum::DATAFUSION,
                     text(R"j(SLICE_END({{ jexpr(p('array')) }}, {{ jexpr(p('start')) }}, {% if ne(p('end')) %}{{ jexpr(p('end')) }}{% else %}NULL{% endif %}{% if ne(p('step')) %}, {{ jexpr(p('step')) }}{% endif %}))j")}},
      .positions = {"array", "start", "end", "step"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .inference_mode = DYNAMIC,
      .signatures = slice_signatures(false),
      .doc = doc("Returns the elements at multiple specified positions in an array.", 400,
                 {param("array", "ARRAY<T>", "The array to slice"),
                  param("start", "BIGINT", "Starting position (1-based, negative counts from end)"),
                  param("end", "BIGINT", "Ending index (inclusive, negative counts from end)"),
                  param("step", "BIGINT", "Optional step value (default: 1, can be negative)", true)},
                 {"ARRAY<T>", "Sliced portion of the array"},
                 "- Uses Python-like slicing with inclusive end index\n"
                 "- Supports negative indices for counting from the end\n"
                 "- Optional step parameter for skipping elements\n"
                 "- Negative step creates reversed slices\n"
                 "- Returns empty array if indices are out of range"),
      .examples = examples({{"SLICE_END(ARRAY[1,2,3,4,5,6], 1, 3)", "ARRAY[1,2,3]", "[1, 2, 3]", "SQL-like [1:3] (inclusive)"},
                            {"SLICE_END(ARRAY[1,2,3,4,5,6], 2, 4)", "ARRAY[2,3,4]", "[2, 3, 4]", "SQL-like [2:4] (inclusive)"},
                            {"SLICE_END(ARRAY[1,2,3,4,5,6], 3, 6)", "ARRAY[3,4,5,6]", "[3, 4, 5, 6]", "SQL-like [3:6] (inclusive)"},
                            {"SLICE_END(ARRAY[1,2,3,4,5,6], 1, 6)", "ARRAY[1,2,3,4,5,6]", "[1, 2, 3, 4, 5, 6]", "Entire array [1:6]"},
                            {"SLICE_END(ARRAY[1,2,3,4,5,6], -2, 6)", "ARRAY[5,6]", "[5, 6]", "Negative start [-2:6]"},
                            {"SLICE_END(ARRAY[1,2,3,4,5,6], 1, -1)", "ARRAY[1,2,3,4,5,6]", "[1, 2, 3, 4, 5, 6]",
                             "Negative end [1:-1] (inclusive)"},
                            {"SLICE_END(ARRAY[1,2,3,4,5,6], -3, -1)", "ARRAY[4,5,6]", "[4, 5, 6]", "Both negative [-3:-1] (inclusive)"},
                            {"SLICE_END(ARRAY[1,2,3,4,5,6], 3, 3)", "ARRAY[3]", "[3]", "Same start and end (single element)"}},
                           DataTypeEnum::ARRAYBIGINT),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_slice_end"),
  };
}

// Declares ELEMENT_AT_POS. DuckDB, Trino and DataFusion have a function that takes a 1-based
// position and counts negative ones from the end, so the arguments pass through unchanged;
// BigQuery needs the position converted.
dm::FunctionDeclaration element_at_pos_function() {
  // BigQuery offsets start at 0, so position 1 maps to offset 0, while -1 on six elements maps to
  // 6 - 1 = 5, the last one. SAFE_OFFSET gives NULL for an offset outside the array: 7 maps to 6
  // and -7 to -1, and both yield NULL. The templates read the array as p('list'), the name in
  // positions; the doc entry calls it array, so the doc name cannot be used as a template key.
  return {
      .name = "ELEMENT_AT_POS",
      .category = FunctionCategoryEnum::ARRAY__ELEMENT_ACCESS,
      .templates =
          {{LanguageEnum::DUCKDB, text(R"j(LIST_ELEMENT({{ jexpr(p('list')) }}, {{ jexpr(p('position')) }}))j")},
           {LanguageEnum::TRINO, text(R"j(ELEMENT_AT({{ jexpr(p('list')) }}, {{ jexpr(p('position')) }}))j")},
           {LanguageEnum::BIGQUERY,
            text(R"j({{ jexpr(p('list')) }}[SAFE_OFFSET(CASE WHEN {{ jexpr(p('position')) }} < 0 THEN ARRAY_LENGTH({{ jexpr(p('list')) }}) + {{ jexpr(p('position')) }} ELSE {{ jexpr(p('position')) }} - 1 END)])j")},
           {LanguageEnum::DATAFUSION, text(R"j(ARRAY_ELEMENT({{ jexpr(p('list')) }}, {{ jexpr(p('position')) }}))j")}},
      .positions = {"list", "position"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = DYNAMIC,
      .doc = doc("Returns the element at the specified position in an array.", 100,
                 {param("array", "ARRAY<T>", "The array to access"),
                  param("position", "BIGINT", "1-based position (negative values count from end)")},
                 {"T", "The element at the specified position"},
                 "\n- Uses 1-based indexing (first element is at position 1)\n"
                 "- Negative positions count from the end (-1 is last element)\n"
                 "- Returns NULL if position is out of bounds\n"
                 "- Returns NULL if array is NULL\n"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_element_at_pos"),
  };
}

// BigQuery reads every position through SAFE_OFFSET with the mapping of
// ELEMENT_AT_POS, so that an out-of-range position gives NULL in its place
// and a negative one counts from the end. DataFusion has no form for a
// positions value that is not written out; the call is refused there
// before any SQL is written (check_language_params), and the template
// refuses too should it be reached.
dm::FunctionDeclaration elements_at_pos_function() {
  // Each template asks is_array() whether the positions are written out in the call. If so, it
  // renders them one by one, with loop.last suppressing the final comma; if not, it treats the
  // argument as an array value to iterate at run time. For positions 1 and -1 on six elements,
  // BigQuery's written-out form reads offsets 0 and 5. Its run-time form needs ORDER BY ord, since
  // UNNEST alone promises no order. In the DataFusion text the refusal code and message are pasted
  // between single quotes, so an unescaped quote in either would break the template.
  return {
      .name = "ELEMENTS_AT_POS",
      .category = FunctionCategoryEnum::ARRAY__ELEMENT_ACCESS,
      .templates = {{LanguageEnum::DUCKDB, text(R"j([
{{ jexpr(p('list')) }}[i]
for i in
{% if p('positions').is_array() %}
[{% for pos in gie(p('positions')) %}{{ jexpr(pos) }}{{ ', ' if not loop.last }}{% endfor %}]
{% else %}
{{ jexpr(p('positions')) }}
{% endif %}
])j")},
                    {LanguageEnum::TRINO, text(R"j(transform(
{% if p('positions').is_array() %}
ARRAY[{% for pos in gie(p('positions')) %}{{ jexpr(pos) }}{{ ', ' if not loop.last }}{% endfor %}]
{% else %}
{{ jexpr(p('positions')) }}
{% endif %},
i -> element_at({{ jexpr(p('list')) }}, i)))j")},
                    {LanguageEnum::BIGQUERY, text(R"j({% if p('positions').is_array() %}
[{% for pos in gie(p('positions')) %}{{ jexpr(p('list')) }}[SAFE_OFFSET(CASE WHEN {{ jexpr(pos) }} < 0 THEN ARRAY_LENGTH({{ jexpr(p('list')) }}) + {{ jexpr(pos) }} ELSE {{ jexpr(pos) }} - 1 END)]{{ ', ' if not loop.last }}{% endfor %}]
{% else %}
ARRAY(SELECT {{ jexpr(p('list')) }}[SAFE_OFFSET(CASE WHEN pos < 0 THEN ARRAY_LENGTH({{ jexpr(p('list')) }}) + pos ELSE pos - 1 END)] FROM UNNEST({{ jexpr(p('positions')) }}) AS pos WITH OFFSET AS ord ORDER BY ord)
{% endif %})j")},
                    {LanguageEnum::DATAFUSION, text(std::string(R"j(make_array(
{% if p('positions').is_array() %}
{% for pos in gie(p('positions')) %}array_element({{ jexpr(p('list')) }}, {{ jexpr(pos) }}){{ ', ' if not loop.last }}{% endfor %}
{% else %}
{{ user_error(')j") + kDynamicPositionsCode + "', '" + kDynamicPositionsMessage + R"j(') }}
{% endif %}))j")}},
      .positions = {"list", "positions"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = DYNAMIC,
      .doc = doc("Returns the elements at multiple specified positions in an array.", 200,
                 {param("array", "ARRAY<T>", "The array to access"),
                  param("positions", "ARRAY<BIGINT>", "Array of 1-based positions to extract")},
                 {"ARRAY<T>", "Array containing elements at the specified positions"},
                 "\n- Uses 1-based indexing for positions\n"
                 "- Negative positions count from the end\n"
                 "- Out of bounds positions return NULL for that element\n"
                 "- Preserves the order of positions array\n"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_elements_at_pos"),
  };
}

// Field names come from the query's types: written as identifiers (wi),
// and as string literals (sql_string) where a dialect addresses a field by
// a text.
dm::FunctionDeclaration one_function() {
  // Both names hold template expressions that are joined into the texts below, so the field name
  // is looked up at rendering time and not when the declaration is built.
  const std::string rows = field_of_array_rows(), row = field_of_row();
  // The array test selects the path: for an array of rows the template takes the first element and
  // then its first field, and for a plain row it reads the field directly. With ARRAY(ROW('a'),
  // ROW('b')) the first path yields 'a'. BigQuery has its own entry because its subscript is
  // written as ORDINAL(1), the 1-based form that matches [1] elsewhere. DataFusion addresses the
  // field by a string subscript, hence sql_string with the language in place of wi.
  return {
      .name = "UNWRAP_ONE",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::SQL, text("{% if gto(p('expr')).is_array_of_rows() %}{{ jexpr(p('expr')) }}[1].{{ wi(" + rows +
                                             ") }}{% elif gto(p('expr')).is_row() %}{{ jexpr(p('expr')) }}.{{ wi(" + row +
                                             ") }}{% endif %}")},
                    {LanguageEnum::BIGQUERY,
                     text("{% if gto(p('expr')).is_array_of_rows() %}{{ jexpr(p('expr')) }}[ORDINAL(1)].{{ wi(" + rows +
                          ") }}{% elif gto(p('expr')).is_row() %}{{ jexpr(p('expr')) }}.{{ wi(" + row + ") }}{% endif %}")},
                    {LanguageEnum::DATAFUSION,
                     text("{% if gto(p('expr')).is_array_of_rows() %}{{ jexpr(p('expr')) }}[1][{{ sql_string(" + rows +
                          ", language) }}]{% else %}{{ jexpr(p('expr')) }}[{{ sql_string(" + row +
                          ", language) }}]{% endif %}")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = DYNAMIC,
      .doc = doc("Returns the value of the first field of the first element in an array of single-field rows.", 400,
                 {param("array", "ARRAY<ROW<T>>", "Array of single-field rows")},
                 {"T", "Value of the first field from the first element"},
                 "\n- Extracts the first field value from the first row in an array\n"
                 "- Only works with arrays of rows that have exactly one field\n"
                 "- Throws error if row has multiple fields\n"
                 "- Useful for unwrapping aggregation results\n"),
      .examples = std::vector<dm::ExampleItem>{
          typed_example({"UNWRAP_ONE(ARRAY(ROW(1), ROW(2), ROW(3)))", "1", "1", "Extract first field from first row"},
                        DataTypeEnum::BIGINT),
          typed_example({"UNWRAP_ONE(ARRAY(ROW('a'), ROW('b')))", "'a'", "a", "Extract string from first row"},
                        DataTypeEnum::VARCHAR),
          typed_example({"UNWRAP_ONE(ARRAY(ROW(ARRAY(1, 2, 3))))", "ARRAY(1, 2, 3)", "[1, 2, 3]", "Extract array from first row"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY(ROW('a')).UNWRAP_ONE()", "'a'", "a", "Method syntax for unwrapping"}, DataTypeEnum::VARCHAR),
      },
  };
}

// Declares UNWRAP, which keeps the whole array where UNWRAP_ONE takes its first element:
// ARRAY(ROW(1), ROW(2), ROW(3)) becomes ARRAY(1, 2, 3). For an argument that is a plain row it
// renders the same field access as UNWRAP_ONE, so the result is then the field's value and not an
// array.
dm::FunctionDeclaration col_function() {
  const std::string rows = field_of_array_rows(), row = field_of_row();
  // Wraps a dialect's array expression in the type test shared by the three supported dialects, so
  // that they differ only in how they map over the array. It captures row by reference, which
  // holds because it is called only while this function runs.
  auto unwrap = [&](const std::string &array_of_rows) {
    // The rows expression sits inside array_of_rows, in the first branch, and row in the second.
    // Swapping them would ask a plain row for its array element type, or an array for its row
    // fields.
    return text("{% if gto(p('expr')).is_array_of_rows() %}" + array_of_rows +
                "{% elif gto(p('expr')).is_row() %}{{ jexpr(p('expr')) }}.{{ wi(" + row + ") }}{% endif %}");
  };
  // DuckDB and Trino map with a lambda over the rows, while BigQuery rebuilds the array from a
  // subquery over UNNEST, where e is the row alias. DataFusion is marked NOT_SUPPORTED explicitly,
  // although it does have a form for UNWRAP_ONE. The nested example shows that only the row layer
  // is removed: ARRAY(ROW(ARRAY(1, 2, 3))) keeps its inner array and becomes ARRAY(ARRAY(1, 2,
  // 3)).
  return {
      .name = "UNWRAP",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::DUCKDB, unwrap("LIST_TRANSFORM({{ jexpr(p('expr')) }}, x -> x.{{ wi(" + rows + ") }})")},
                    {LanguageEnum::TRINO, unwrap("TRANSFORM({{ jexpr(p('expr')) }}, x -> x.{{ wi(" + rows + ") }})")},
                    {LanguageEnum::BIGQUERY,
                     unwrap("ARRAY(SELECT e.{{ wi(" + rows + ") }} FROM UNNEST({{ jexpr(p('expr')) }}) AS e)")},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = DYNAMIC,
      .doc = doc("Returns the first field values from an array of single-field rows as a simple array.", 300,
                 {param("array", "ARRAY<ROW<T>>", "Array of single-field rows")}, {"ARRAY<T>", "Simple array of field values"},
                 "\n- Extracts the first field from each row in the array\n"
                 "- Only works with arrays of rows that have exactly one field\n"
                 "- Throws error if rows have multiple fields\n"
                 "- Useful for converting aggregation results to simple arrays\n"),
      .examples = std::vector<dm::ExampleItem>{
          typed_example({"UNWRAP(ARRAY(ROW(1), ROW(2), ROW(3)))", "ARRAY(1, 2, 3)", "[1, 2, 3]",
                         "Extract field values from array of rows"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"UNWRAP(ARRAY(ROW(ARRAY(1, 2, 3))))", "ARRAY(ARRAY(1, 2, 3))", "[[1, 2, 3]]", "Extract array field values"},
                        DataTypeEnum::ARRAYARRAYGENERIC),
          typed_example({"ARRAY(ROW('a'), ROW('b')).UNWRAP()", "ARRAY('a', 'b')", "[a, b]", "Method syntax for unwrapping"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY(ROW('a')).UNWRAP()", "ARRAY('a')", "[a]", "Single element unwrap"}, DataTypeEnum::ARRAYVARCHAR),
      },
  };
}

}  // namespace tarnwick::translator::functions::sql::array
