// Array length, joining and search. CONTAINS_SEQUENCE compares elements
// window by window: joining the arrays into text and searching it would
// find [2, 3] in [12, 3].
#include "components/translator/functions/sql/array_records.h"

namespace tarnwick::translator::functions::sql::array {

namespace {

// Builds the documentation record of one parameter. The optional flag defaults to false, so an
// ordinary parameter is written with three arguments; null_replacement of ARRAY_JOIN is the one
// call here that passes true. The unnamed namespace keeps the helper local to this file, so
// another file of the module can define its own param with a different argument list and not clash
// at link time.
dm::DocParam param(const char *name, const char *type, const char *description, bool optional = false) {
  // Designated initialisers have to follow the order in which the members are declared, so a field
  // added to the record must be slotted in at its own place here.
  return {.name = name, .type = type, .description = description, .optional = optional};
}

// Signatures for a test over two arrays, shared by CONTAINS_SEQUENCE and ARRAYS_OVERLAP: a change
// here reaches both. The members of "list" are array types already, so l is used as it stands and
// not passed through list_of, as ARRAY_POSITION does with its element types.
std::vector<dm::Signature> list_pair_to_boolean() {
  // Both parameters carry the same l, so arrays of two different types get no signature here. For
  // l = ARRAYBIGINT the lambda gives {ARRAYBIGINT, ARRAYBIGINT, BOOLEAN}, with the result last.
  return per_member("list", [](DataTypeEnum l) { return dm::Signature{l, l, DataTypeEnum::BOOLEAN}; });
}

}  // namespace

// DataFusion's ARRAY_LENGTH gets a second argument, dimension 1, which is the outermost level.
// ARRAY[ARRAY[1, 2], ARRAY[3]] therefore counts as 2, its inner arrays, and not as 3, its numbers.
// The documented examples call the function as CARDINALITY, so they depend on the alias set at the
// end of the record.
dm::FunctionDeclaration cardinality_function() {
  // A parameter is tied together by its name: positions, the p(...) calls in the templates and the
  // documentation have to use the same word, and evaluation_mode holds one entry for each
  // position. The other factories in this file keep the same rule, so renaming or adding a
  // parameter means changing all of these places.
  return {
      .name = "ARRAY_LENGTH",
      .category = FunctionCategoryEnum::ARRAY__AGGREGATION_AND_STATISTICS,
      .templates = {{LanguageEnum::SQL, text(R"j(ARRAY_LENGTH({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(ARRAY_LENGTH({{ jexpr(p('array')) }}, 1))j")}},
      .positions = {"array"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      // An array of arrays has the family ARRAY, which no member of "list"
      // names: it is counted as well.
      .signatures =
          [] {
            // The lambda is called on the spot, which lets the initialiser hold a list that still
            // needs a push_back after it is generated. The result place offers BIGINT alone, so a
            // count is a BIGINT whatever the element type.
            auto s = dm::generate_signatures({shared::data_type_subset("list"), {DataTypeEnum::BIGINT}});
            s.push_back({DataTypeEnum::ARRAY, DataTypeEnum::BIGINT});
            return s;
          }(),
      .doc = doc("Returns the number of elements in an array.", 100,
                 {param("array", "ARRAY<T>", "The input array to count elements from")},
                 {"BIGINT", "The number of elements in the array"},
                 "- Counts all elements including duplicates and NULL values\n"
                 "- Returns 0 for empty arrays\n"
                 "- Also available as CARDINALITY alias\n"
                 "- Useful for data validation and conditional logic"),
      .examples = examples({{"CARDINALITY(ARRAY[1, NULL::BIGINT, 2, NULL::BIGINT])", "4", "4", "NULL elements are counted"},
                            {"CARDINALITY(ARRAY[1, 1, 2, 2, 3])", "5", "5", "Duplicates are counted"},
                            {"CARDINALITY(ARRAY[]::BIGINT[])", "0", "0", "Empty array"},
                            {"CARDINALITY(ARRAY['a', 'b', 'c'])", "3", "3", "String array"},
                            {"CARDINALITY(ARRAY[ARRAY[1, 2], ARRAY[3]])", "2", "2", "Nested arrays count as one element each"},
                            {"CARDINALITY(NULL::ARRAY(BIGINT))", "NULL::BIGINT", "null", "NULL array"}},
                           DataTypeEnum::BIGINT),
      .aliases = std::vector<std::string>{"CARDINALITY"},
  };
}

// DuckDB's ARRAY_TO_STRING is given only the array and the delimiter, so a replacement is written
// into the elements first: with 'empty', ['A', NULL, 'C'] becomes ['A', 'empty', 'C'] and joins to
// 'A,empty,C'. The other dialects pass the replacement on as a third argument. Without one the
// NULL stays in the array and the join skips it, giving 'A,C'. The outer COALESCE in DuckDB, Trino
// and DataFusion turns a NULL result into an empty string.
dm::FunctionDeclaration array_join_function() {
  // That null_replacement may be left out is stated in three places that must agree: EMPTY beside
  // VARCHAR in the third signature list, the true flag in its documentation, and the ne(...) test
  // in each template. In Trino, BigQuery and DataFusion the comma sits inside that test, so a call
  // with two arguments does not end in a stray comma.
  return {
      .name = "ARRAY_JOIN",
      .category = FunctionCategoryEnum::ARRAY__STRING_CONVERSION,
      .templates =
          {{LanguageEnum::DUCKDB,
            text(R"j(COALESCE(ARRAY_TO_STRING({% if ne(p('null_replacement')) %}[COALESCE(x, {{ jexpr(p('null_replacement')) }}) for x in {{ jexpr(p('array')) }}]{% else %}{{ jexpr(p('array')) }}{% endif %}, {{ jexpr(p('delimiter')) }}), ''))j")},
           {LanguageEnum::TRINO,
            text(R"j(COALESCE(array_join({{ jexpr(p('array')) }}, {{ jexpr(p('delimiter')) }}{% if ne(p('null_replacement')) %}, {{ jexpr(p('null_replacement')) }}{% endif %}), ''))j")},
           {LanguageEnum::BIGQUERY,
            text(R"j(ARRAY_TO_STRING({{ jexpr(p('array')) }}, {{ jexpr(p('delimiter')) }}{% if ne(p('null_replacement')) %}, {{ jexpr(p('null_replacement')) }}{% endif %}))j")},
           {LanguageEnum::DATAFUSION,
            text(R"j(COALESCE(array_to_string({{ jexpr(p('array')) }}, {{ jexpr(p('delimiter')) }}{% if ne(p('null_replacement')) %}, {{ jexpr(p('null_replacement')) }}{% endif %}), ''))j")}},
      .positions = {"array", "delimiter", "null_replacement"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = dm::generate_signatures({{DataTypeEnum::ARRAYVARCHAR},
                                             {DataTypeEnum::VARCHAR},
                                             {DataTypeEnum::VARCHAR, DataTypeEnum::EMPTY},
                                             {DataTypeEnum::VARCHAR}}),
      .doc = doc("Joins the elements of an array into a single string using a specified delimiter.", 0,
                 {param("array", "ARRAY<T>", "Array of strings to join together"),
                  param("delimiter", "VARCHAR", "String to insert between array elements"),
                  param("null_replacement", "VARCHAR", "Optional replacement string for NULL values", true)},
                 {"VARCHAR", "A single string with array elements joined by the delimiter"},
                 "- Joins array elements into a single string using the specified delimiter\n"
                 "- NULL values are omitted unless a replacement string is provided\n"
                 "- Empty arrays return an empty string\n"
                 "- Single element arrays return just that element (no delimiter)\n"
                 "- Useful for creating CSV-like output or human-readable lists"),
      .examples = examples({{"ARRAY_JOIN(ARRAY['A', NULL::VARCHAR, 'C'], ',')", "'A,C'", "A,C", "NULL elements are skipped"},
                            {"ARRAY_JOIN(ARRAY['A', NULL::VARCHAR, 'C'], ',', 'empty')", "'A,empty,C'", "A,empty,C",
                             "NULL elements replaced"},
                            {"ARRAY_JOIN(ARRAY[]::VARCHAR[], ',')", "''", "(empty)", "Empty array gives an empty string"},
                            {"ARRAY_JOIN(ARRAY['one'], ',')", "'one'", "one", "Single element, no delimiter"},
                            {"ARRAY_JOIN(ARRAY['hello', 'world'], '')", "'helloworld'", "helloworld", "Empty delimiter"},
                            {"ARRAY_JOIN(ARRAY['a', 'b', 'c'], ', ')", "'a, b, c'", "a, b, c", "Multi-character delimiter"},
                            {"ARRAY_JOIN(ARRAY[NULL::VARCHAR, NULL::VARCHAR], '-')", "''", "(empty)",
                             "Only NULL elements give an empty string"}},
                           DataTypeEnum::VARCHAR),
  };
}

// BigQuery searches with a sub-query. WITH OFFSET numbers the elements from 0, so 1 is added: 'c'
// in ['a', 'b', 'c'] has offset 2 and comes out as 3. When no row matches, a scalar sub-query
// yields NULL, the documented answer for a missing element. LIMIT 1 is needed because a scalar
// sub-query with more than one row is an error, as 2 in [1, 2, 2, 3] would otherwise show.
dm::FunctionDeclaration array_position_function() {
  // The array type is derived from the element type with list_of, so the two parameters agree in
  // every signature: for BIGINT they are an array of BIGINT and a BIGINT. The result stays BIGINT
  // for strings and dates too, because it is a position and not an element.
  dm::FunctionDeclaration d = {
      .name = "ARRAY_POSITION",
      .category = FunctionCategoryEnum::ARRAY__SEARCH_AND_LOOKUP,
      .templates =
          {{LanguageEnum::SQL, text(R"j(ARRAY_POSITION({{ jexpr(p('array')) }}, {{ jexpr(p('element')) }}))j")},
           {LanguageEnum::DUCKDB, text(R"j(LIST_POSITION({{ jexpr(p('array')) }}, {{ jexpr(p('element')) }}))j")},
           {LanguageEnum::BIGQUERY,
            text(R"j((SELECT OFFSET+1 FROM UNNEST({{ jexpr(p('array')) }}) x WITH OFFSET WHERE x = {{ jexpr(p('element')) }} LIMIT 1))j")}},
      .positions = {"array", "element"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = per_member("scalar", [](DataTypeEnum t) { return dm::Signature{list_of(t), t, DataTypeEnum::BIGINT}; }),
      .doc = doc("Returns the 1-based position of the first occurrence of an element in an array.", 300,
                 {param("array", "ARRAY<T>", "The array to search in"), param("element", "T", "The element to find in the array")},
                 {"BIGINT", "The 1-based position of the first occurrence, or NULL if not found"},
                 "- Returns 1-based index (SQL standard)\n"
                 "- Finds only the first occurrence of the element\n"
                 "- Returns NULL if element is not found in the array\n"
                 "- Performs exact match comparison (case-sensitive for strings)\n"
                 "- Can find NULL values in arrays"),
      .examples = examples({{"ARRAY_POSITION(ARRAY[1, 2, 3], 5)", "NULL::BIGINT", "null", "Element not found"},
                            {"ARRAY_POSITION(ARRAY[]::BIGINT[], 1)", "NULL::BIGINT", "null", "Empty array"},
                            {"ARRAY_POSITION(ARRAY[1, 2, 2, 3], 2)", "2", "2", "First occurrence wins"},
                            {"ARRAY_POSITION(ARRAY['apple', 'banana', 'apple'], 'apple')", "1", "1", "First of repeated strings"},
                            {"ARRAY_POSITION(ARRAY[1, NULL::BIGINT, 3], NULL::BIGINT)", "2", "2", "Finds a NULL element"},
                            {"ARRAY_POSITION(ARRAY['a', 'b', 'c'], 'c')", "3", "3", "Last element"},
                            {"ARRAY_POSITION(ARRAY['Hello'], 'hello')", "NULL::BIGINT", "null", "Case-sensitive match"}},
                           DataTypeEnum::BIGINT),
  };
  return d;
}

// BigQuery takes the operands the other way round, element first and array inside UNNEST, while
// the other three texts name the array first. Its SELECT has no FROM and so returns exactly one
// row, which lets the bracketed query stand wherever a value can.
dm::FunctionDeclaration contains_function() {
  std::vector<dm::Signature> signatures;
  // These element types are listed by hand, where ARRAY_POSITION takes its own from the "scalar"
  // subset. A type added to that subset does not reach CONTAINS until it is added here.
  for (DataTypeEnum t : {DataTypeEnum::BIGINT, DataTypeEnum::VARCHAR, DataTypeEnum::DATE, DataTypeEnum::TIMESTAMP})
    signatures.push_back({list_of(t), t, DataTypeEnum::BOOLEAN});
  return {
      .name = "CONTAINS",
      .category = FunctionCategoryEnum::ARRAY__SEARCH_AND_LOOKUP,
      .templates =
          {{LanguageEnum::DUCKDB, text(R"j(LIST_CONTAINS({{ jexpr(p('array')) }}, {{ jexpr(p('element')) }}))j")},
           {LanguageEnum::TRINO, text(R"j(CONTAINS({{ jexpr(p('array')) }}, {{ jexpr(p('element')) }}))j")},
           {LanguageEnum::BIGQUERY, text(R"j((SELECT {{ jexpr(p('element')) }} IN UNNEST({{ jexpr(p('array')) }})))j")},
           {LanguageEnum::DATAFUSION, text(R"j(ARRAY_CONTAINS({{ jexpr(p('array')) }}, {{ jexpr(p('element')) }}))j")}},
      .positions = {"array", "element"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = std::move(signatures),
      .doc = doc("Returns TRUE if the array contains the specified element.", 100,
                 {param("array", "ARRAY<T>", "The array to search in"),
                  param("element", "T", "The element to check for existence")},
                 {"BOOLEAN", "TRUE if the element exists in the array, FALSE otherwise"},
                 "- Returns boolean value indicating element presence\n"
                 "- Uses exact match comparison (case-sensitive for strings)\n"
                 "- Returns NULL if checking for NULL element\n"
                 "- Empty arrays always return FALSE\n"
                 "- More efficient than ARRAY_POSITION for simple existence checks"),
      .examples = examples({{"CONTAINS(ARRAY[1, NULL::BIGINT, 3], NULL::BIGINT)", "NULL::BOOLEAN", "null",
                             "Membership of NULL is unknown"},
                            {"CONTAINS(ARRAY[]::BIGINT[], 1)", "false", "false", "Empty array"},
                            {"CONTAINS(ARRAY[1, 2, 2, 3], 2)", "true", "true", "Element present"},
                            {"CONTAINS(ARRAY['Hello', 'World'], 'hello')", "false", "false", "Case-sensitive"},
                            {"CONTAINS(ARRAY[1, 2, 3], 4)", "false", "false", "Element absent"},
                            {"CONTAINS(ARRAY['a', 'b'], 'b')", "true", "true", "String element present"},
                            {"CONTAINS(ARRAY[DATE '2024-01-01', DATE '2024-06-30'], DATE '2024-06-30')", "true", "true",
                             "Date element present"},
                            {"CONTAINS(ARRAY[1, NULL::BIGINT], 1)", "true", "true", "Found beside a NULL element"}},
                           DataTypeEnum::BOOLEAN),
  };
}

// An empty sequence is contained in every array; NULL elements never
// match (element equality).
dm::FunctionDeclaration contains_sequence_function() {
  // DuckDB compares windows as long as the sequence. For [1, 2, 3, 4] and [2, 3], range(1, 4)
  // gives starts 1 to 3, as its end is exclusive (hence + 2); at i = 2 the slice [2:3] includes
  // both ends (hence - 1) and matches. A sequence longer than the array leaves no window, and
  // COALESCE turns the NULL into FALSE. BigQuery counts starts w from 0 and looks for one where no
  // element differs; its COALESCE makes a comparison with NULL count as a difference. The length
  // test answers TRUE for an empty sequence.
  return {
      .name = "CONTAINS_SEQUENCE",
      .category = FunctionCategoryEnum::ARRAY__SEARCH_AND_LOOKUP,
      .templates =
          {{LanguageEnum::DUCKDB,
            text(R"j(({% set a = jexpr(p('array')) %}{% set s = jexpr(p('sequence')) %}len({{ s }}) = 0 OR COALESCE(list_bool_or([{{ a }}[i:i+len({{ s }})-1] = {{ s }} for i in range(1, len({{ a }})-len({{ s }})+2)]), FALSE)))j")},
           {LanguageEnum::TRINO, text(R"j(CONTAINS_SEQUENCE({{ jexpr(p('array')) }}, {{ jexpr(p('sequence')) }}))j")},
           {LanguageEnum::BIGQUERY, text(R"j((ARRAY_LENGTH({{ jexpr(p('sequence')) }}) = 0 OR EXISTS(
SELECT 1 FROM UNNEST(GENERATE_ARRAY(0, ARRAY_LENGTH({{ jexpr(p('array')) }}) - ARRAY_LENGTH({{ jexpr(p('sequence')) }}))) AS w
WHERE NOT EXISTS(
SELECT 1 FROM UNNEST({{ jexpr(p('sequence')) }}) AS x WITH OFFSET AS j
WHERE NOT COALESCE({{ jexpr(p('array')) }}[SAFE_OFFSET(w + j)] = x, FALSE)))))j")},
           {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"array", "sequence"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = list_pair_to_boolean(),
      .doc = doc("Returns TRUE if the array contains the specified sequence as a contiguous subsequence.", 200,
                 {param("array", "ARRAY<T>", "The array to search within"),
                  param("sequence", "ARRAY<T>", "The contiguous sequence to find")},
                 {"BOOLEAN", "TRUE if sequence appears contiguously in array, FALSE otherwise"},
                 "- Checks for contiguous subsequence match\n"
                 "- Elements must appear in order without gaps\n"
                 "- Returns FALSE if sequence is not found\n"
                 "- Returns TRUE for empty sequence\n"
                 "- Uses element equality comparison"),
  };
}

// The answer does not depend on which array comes first, and it is a plain BOOLEAN: no array of
// common elements is returned, so nothing has to be sorted or de-duplicated as in ARRAY_INTERSECT.
// The signatures still demand the same array type on both sides.
dm::FunctionDeclaration arrays_overlap_function() {
  return {
      .name = "ARRAYS_OVERLAP",
      .category = FunctionCategoryEnum::ARRAY__SET_OPERATIONS,
      .templates = {{LanguageEnum::SQL, text(R"j(ARRAYS_OVERLAP({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))j")},
                    {LanguageEnum::DUCKDB, text(R"j(list_has_any({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))j")}},
      .positions = {"array1", "array2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = list_pair_to_boolean(),
      .doc = doc("Returns TRUE if any elements are common between the two arrays.", 400,
                 {param("array1", "ARRAY<T>", "First array to check"), param("array2", "ARRAY<T>", "Second array to check")},
                 {"BOOLEAN", "TRUE if arrays share at least one element, FALSE otherwise"},
                 "\n- Returns TRUE if arrays have any common elements\n"
                 "- Returns FALSE if arrays have no common elements\n"
                 "- Empty arrays return false\n"
                 "- Uses element equality comparison\n"),
  };
}

}  // namespace tarnwick::translator::functions::sql::array
