// Boolean quantifiers over arrays (the ALL, ANY and NONE keyword forms and
// their function twins), element-wise negation, and flattening (the
// FLATTEN keyword form and its twin).
#include "components/translator/functions/sql/array_records.h"

#include "components/translator/functions/shared/railroad.h"

namespace tarnwick::translator::functions::sql::array {

namespace {

// Designated initializers leave any other DocParam field at its default. The three arguments share
// one type, so swapping them compiles and shows up only in the generated documentation.
dm::DocParam param(const char *name, const char *type, const char *description) {
  return {.name = name, .type = type, .description = description};
}

// Holds what differs between the ALL, ANY and NONE operator records; quantifier_operator supplies
// the rest. The callers fill it by position, and several neighbouring fields are plain C strings,
// so a reordered field would still compile and put text in the wrong place.
struct Quantifier {
  // Used three times by quantifier_operator: as the stem of the record name (ALL gives ALL_OP), as
  // the display name and in the railroad diagram.
  const char *keyword;  // ALL, ANY, NONE
  const char *description;
  // Becomes the display order. The quantifiers take 100, 200 and 300, and ARRAY_NOT and FLATTEN go
  // on with 400 and 500, so a new entry can fit between two of them without renumbering.
  int64_t order;
  // Only the wording of the return value; its type is fixed to BOOLEAN in quantifier_operator.
  const char *returns;
  const char *notes;
  // Each row reads: the call, the expected result as an SQL expression, the result as plain text,
  // and a caption.
  std::vector<Ex> keyword_examples;
};

// Builds a record of documentation and examples without any SQL template; the templates sit on the
// function twin. The documented parameter is one repeated BOOLEAN, whereas the twin takes a single
// boolean array, so ALL(true, false) corresponds to ALL_FN(ARRAY[true, false]).
dm::OperatorDeclaration quantifier_operator(const Quantifier &q) {
  // The std::string is needed for the name because two C strings cannot be joined with +.
  return {
      .name = std::string(q.keyword) + "_OP",
      .display_name = q.keyword,
      .category = FunctionCategoryEnum::ARRAY__BOOLEAN_OPERATIONS,
      .doc = dm::OperatorDoc::create(
          {.description = q.description,
           .display_order = q.order,
           .railroad_diagram = generate_unbounded_railroad(q.keyword, "value"),
           .signatures = {{.parameters = {param("value", "BOOLEAN", "Boolean value to check")},
                           .return_type = dm::DocReturn{"BOOLEAN", q.returns}}},
           .notes = q.notes}),
      .examples = examples(q.keyword_examples, DataTypeEnum::BOOLEAN),
  };
}

// Builds the function twin of a quantifier from its keyword: "ALL" gives the name ALL_FN, and the
// alias (ARRAY_ALL) is a second name for the same record. The templates are taken by value and
// moved into the declaration. They must all read the position "array", the only one declared here.
dm::FunctionDeclaration quantifier_function(const char *keyword, const char *alias,
                                            std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates,
                                            std::vector<Ex> rows) {
  // The result type is static, since the one signature maps a boolean array to BOOLEAN. The doc
  // holds nothing but the SKIP_HOMEPAGE tag, because the description and notes are written on the
  // operator record. The formatter receives the bare keyword and the position name, not the _FN
  // name.
  return {
      .name = std::string(keyword) + "_FN",
      .category = FunctionCategoryEnum::ARRAY__BOOLEAN_OPERATIONS,
      .templates = std::move(templates),
      .positions = {"array"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::ARRAYBOOLEAN, DataTypeEnum::BOOLEAN}},
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .examples = examples(rows, DataTypeEnum::BOOLEAN),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_variadic_op", {Value(keyword), Value("array")}),
      .aliases = std::vector<std::string>{alias},
  };
}

}  // namespace

// The notes state the NULL and empty-array rules that the templates of all_function carry out, so
// the two have to change together. Skipping NULLs differs from chaining AND: true AND NULL is
// NULL, but ALL over true and NULL is true.
dm::OperatorDeclaration all_operator() {
  return quantifier_operator({"ALL", "Returns TRUE if all elements in the boolean array are true.", 100,
                              "true if all elements are true, false otherwise, NULL for empty arrays",
                              "\n- Returns NULL for empty arrays\n"
                              "- Returns FALSE if any element is false\n"
                              "- NULL elements are skipped; an array of NULLs only gives NULL\n",
                              {{"ALL(true, true, true)", "true", "true", "All true"},
                               {"ALL(true, false, true)", "false", "false", "Contains false"},
                               {"ALL(false, false, false)", "false", "false", "All false"}}});
}

// The Trino and BigQuery texts need no test for an empty array: UNNEST yields no rows and the
// aggregate over no rows is NULL. The DuckDB and DataFusion texts test the length explicitly, and
// therefore write the array expression twice.
dm::FunctionDeclaration all_function() {
  // The aliases differ by dialect: Trino names the column through a table alias, t(x), while in
  // BigQuery the alias after UNNEST is the element itself.
  return quantifier_function(
      "ALL", "ARRAY_ALL",
      // Neither Trino nor BigQuery has all(), any() or none() over an array:
      // the aggregate over its elements skips NULLs and gives NULL for none,
      // as DuckDB's list_bool_and and list_bool_or do.
      {{LanguageEnum::SQL, text(R"j((SELECT BOOL_AND(x) FROM UNNEST({{ jexpr(p('array')) }}) AS t(x)))j")},
       {LanguageEnum::BIGQUERY, text(R"j((SELECT LOGICAL_AND(x) FROM UNNEST({{ jexpr(p('array')) }}) AS x))j")},
       {LanguageEnum::DUCKDB,
        text(R"j(CASE WHEN len({{ jexpr(p('array')) }}) = 0 THEN NULL ELSE list_bool_and({{ jexpr(p('array')) }}) END)j")},
       {LanguageEnum::DATAFUSION,
        text(R"j(CASE WHEN array_length({{ jexpr(p('array')) }}) = 0 THEN NULL ELSE array_all({{ jexpr(p('array')) }}) END)j")}},
      {{"ALL_FN(ARRAY[true, true, true])", "true", "true", "All elements are true"},
       {"ALL_FN(ARRAY[true, false, true])", "false", "false", "Contains false element"},
       {"ALL_FN(ARRAY[false, false, false])", "false", "false", "All elements are false"},
       {"ALL_FN(ARRAY[]::BOOLEAN[])", "NULL::BOOLEAN", "NULL", "Empty array returns NULL"}});
}

// One true element decides the result whatever the others are. Because NULLs are skipped, ANY over
// false and NULL is false, where false OR NULL would be NULL.
dm::OperatorDeclaration any_operator() {
  return quantifier_operator({"ANY", "Returns TRUE if any element in the boolean array is true.", 200,
                              "true if at least one element is true, false otherwise",
                              "\n- Returns NULL for empty arrays\n"
                              "- Returns TRUE if at least one element is true\n"
                              "- NULL elements are skipped; an array of NULLs only gives NULL\n",
                              {{"ANY(true, true, true)", "true", "true", "Contains true"},
                               {"ANY(true, false, true)", "true", "true", "At least one true"},
                               {"ANY(false, false, false)", "false", "false", "No true elements"}}});
}

// Has the shape of all_function with OR in place of AND. An empty array therefore gives NULL and
// not false, as the last example fixes; callers who need false must handle the NULL themselves.
dm::FunctionDeclaration any_function() {
  return quantifier_function(
      "ANY", "ARRAY_ANY",
      {{LanguageEnum::SQL, text(R"j((SELECT BOOL_OR(x) FROM UNNEST({{ jexpr(p('array')) }}) AS t(x)))j")},
       {LanguageEnum::BIGQUERY, text(R"j((SELECT LOGICAL_OR(x) FROM UNNEST({{ jexpr(p('array')) }}) AS x))j")},
       {LanguageEnum::DUCKDB,
        text(R"j(CASE WHEN len({{ jexpr(p('array')) }}) = 0 THEN NULL ELSE list_bool_or({{ jexpr(p('array')) }}) END)j")},
       {LanguageEnum::DATAFUSION,
        text(R"j(CASE WHEN array_length({{ jexpr(p('array')) }}) = 0 THEN NULL ELSE array_any({{ jexpr(p('array')) }}) END)j")}},
      {{"ANY_FN(ARRAY[true, true, true])", "true", "true", "Contains true elements"},
       {"ANY_FN(ARRAY[true, false, true])", "true", "true", "At least one true element"},
       {"ANY_FN(ARRAY[false, false, false])", "false", "false", "No true elements"},
       {"ANY_FN(ARRAY[]::BOOLEAN[])", "NULL::BOOLEAN", "NULL", "Empty array returns NULL"}});
}

// NONE parts from ALL and ANY on the empty array, where it gives TRUE and not NULL.
dm::OperatorDeclaration none_operator() {
  return quantifier_operator({"NONE", "Returns TRUE if no elements in the boolean array are true.", 300,
                              "true if all elements are false, false otherwise",
                              "\n- Returns TRUE for empty arrays (vacuous truth)\n"
                              "- Returns TRUE if all elements are false\n"
                              "- Equivalent to NOT ANY(array)\n"
                              "- NULL elements are skipped; an array of NULLs only gives NULL\n",
                              {{"NONE(true, true, true)", "false", "false", "Contains true"},
                               {"NONE(true, false, true)", "false", "false", "Contains true"},
                               {"NONE(false, false, false)", "true", "true", "No true elements"}}});
}

// Negates the OR over the elements. The length test in front is what makes an empty array TRUE:
// without it the OR over no elements is NULL, and NOT NULL is still NULL. An array holding only
// NULLs has a length above zero, so it passes the test and ends as NULL. With false and NULL the
// OR is false and the result is true.
dm::FunctionDeclaration none_function() {
  return quantifier_function(
      "NONE", "ARRAY_NONE",
      {{LanguageEnum::SQL,
        text(R"j(IF(CARDINALITY({{ jexpr(p('array')) }}) = 0, TRUE, NOT (SELECT BOOL_OR(x) FROM UNNEST({{ jexpr(p('array')) }}) AS t(x))))j")},
       {LanguageEnum::BIGQUERY,
        text(R"j(IF(ARRAY_LENGTH({{ jexpr(p('array')) }}) = 0, TRUE, NOT (SELECT LOGICAL_OR(x) FROM UNNEST({{ jexpr(p('array')) }}) AS x)))j")},
       {LanguageEnum::DUCKDB,
        text(R"j(CASE WHEN len({{ jexpr(p('array')) }}) = 0 THEN TRUE ELSE (NOT list_bool_or({{ jexpr(p('array')) }})) END)j")}},
      {{"NONE_FN(ARRAY[true, true, true])", "false", "false", "Contains true elements"},
       {"NONE_FN(ARRAY[true, false, true])", "false", "false", "Contains true elements"},
       {"NONE_FN(ARRAY[false, false, false])", "true", "true", "No true elements"},
       {"NONE_FN(ARRAY[]::BOOLEAN[])", "true", "true", "Empty array Returns TRUE"}});
}

// Works element by element, so unlike the quantifiers it keeps NULLs: NOT NULL is NULL, and the
// result has as many elements as the input. It has no operator twin, which is why its full
// documentation is written here.
dm::FunctionDeclaration array_not_function() {
  // BigQuery's UNNEST promises no row order, so that text carries each element's offset and sorts
  // by it; without the ORDER BY the negated values could come back in another order.
  return {
      .name = "ARRAY_NOT",
      .category = FunctionCategoryEnum::ARRAY__BOOLEAN_OPERATIONS,
      // Trino and BigQuery have no ARRAY_NOT.
      .templates = {{LanguageEnum::SQL, text(R"j(ARRAY_NOT({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::TRINO, text(R"j(TRANSFORM({{ jexpr(p('array')) }}, x -> NOT x))j")},
                    {LanguageEnum::BIGQUERY,
                     text(R"j(ARRAY(SELECT NOT x FROM UNNEST({{ jexpr(p('array')) }}) AS x WITH OFFSET AS o ORDER BY o))j")},
                    {LanguageEnum::DUCKDB, text(R"j([NOT x for x in {{ jexpr(p('array')) }}])j")}},
      .positions = {"array"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::ARRAYBOOLEAN, DataTypeEnum::ARRAYBOOLEAN}},
      .doc = doc("Returns an array with inverted boolean values (logical NOT applied to each element).", 400,
                 {param("array", "ARRAY<BOOLEAN>", "Array of boolean values to invert")},
                 {"ARRAY<BOOLEAN>", "Array with each element inverted"},
                 "\n- Applies logical NOT to each element\n"
                 "- true becomes false, false becomes true\n"
                 "- Preserves array structure and order\n"
                 "- NULL values remain NULL\n"),
      .examples = examples({{"ARRAY_NOT(ARRAY[true, false, true])", "ARRAY[false, true, false]", "[false, true, false]",
                             "Invert boolean values"},
                            {"ARRAY_NOT(ARRAY[false, false, false])", "ARRAY[true, true, true]", "[true, true, true]",
                             "All false becomes all true"},
                            {"ARRAY_NOT(ARRAY[true, true, true])", "ARRAY[false, false, false]", "[false, false, false]",
                             "All true becomes all false"},
                            {"ARRAY_NOT(ARRAY[]::BOOLEAN[])", "ARRAY[]::BOOLEAN[]", "[]", "Empty array"}},
                           DataTypeEnum::ARRAYBOOLEAN),
  };
}

// Written out in full because quantifier_operator fixes both parameter and result to BOOLEAN,
// while here they depend on the element type. The keyword form takes the inner arrays as separate
// arguments: FLATTEN(a, b) corresponds to FLATTEN_FN(ARRAY[a, b]).
dm::OperatorDeclaration flatten_operator() {
  // Each example names its own result type, as numbers give ARRAYBIGINT and strings ARRAYVARCHAR.
  // An empty inner array simply adds no elements: an empty array, [1, 2] and another empty array
  // give [1, 2].
  return {
      .name = "FLATTEN_OP",
      .display_name = "FLATTEN",
      .category = FunctionCategoryEnum::ARRAY__FILTERING_AND_TRANSFORMATION,
      .doc = dm::OperatorDoc::create(
          {.description = "Flattens a nested array structure into a single-level array.",
           .display_order = 500,
           .railroad_diagram = generate_unbounded_railroad("FLATTEN", "array"),
           .signatures = {{.parameters = {param("array", "ARRAY<ARRAY<T>>", "Nested array (array of arrays) to flatten")},
                           .return_type = dm::DocReturn{"ARRAY<T>", "Single-level array with all nested elements"}}},
           .notes = "\n- Flattens one level of nesting\n"
                    "- Preserves element order\n"
                    "- Works with any array element type\n"
                    "- Empty nested arrays are removed from result\n"}),
      .examples = std::vector<dm::ExampleItem>{
          typed_example({"FLATTEN(ARRAY[1, 2, 3], ARRAY[4, 5, 6])", "ARRAY[1, 2, 3, 4, 5, 6]", "[1, 2, 3, 4, 5, 6]",
                         "Flatten numeric arrays"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"FLATTEN(ARRAY['A', 'B'], ARRAY['C'], ARRAY['D', 'E'])", "ARRAY['A', 'B', 'C', 'D', 'E']",
                         "[A, B, C, D, E]", "Flatten string arrays"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"FLATTEN(ARRAY[]::BIGINT[], ARRAY[1, 2], ARRAY[]::BIGINT[])", "ARRAY[1, 2]", "[1, 2]",
                         "Empty arrays ignored"},
                        DataTypeEnum::ARRAYBIGINT),
      },
  };
}

// No signature is listed and inference is DYNAMIC, since the result type follows the input: an
// array of BIGINT arrays gives a BIGINT array, an array of VARCHAR arrays a VARCHAR array.
dm::FunctionDeclaration flatten_function() {
  // In the last example the outer array is empty, so no element can show the type; the cast to
  // ARRAY(BIGINT)[] supplies it, and the expected result is an empty array that is still typed
  // BIGINT[].
  return {
      .name = "FLATTEN_FN",
      .category = FunctionCategoryEnum::ARRAY__FILTERING_AND_TRANSFORMATION,
      // BigQuery has neither FLATTEN nor arrays of arrays.
      .templates = {{LanguageEnum::SQL, text(R"j(FLATTEN({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED}},
      .positions = {"array"},
      .evaluation_mode = {FULL},
      .inference_mode = DYNAMIC,
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .examples = std::vector<dm::ExampleItem>{
          typed_example({"FLATTEN_FN(ARRAY[ARRAY[1, 2, 3], ARRAY[4, 5, 6]])", "ARRAY[1, 2, 3, 4, 5, 6]", "[1, 2, 3, 4, 5, 6]",
                         "Flatten numeric arrays"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"FLATTEN_FN(ARRAY[ARRAY['A', 'B'], ARRAY['C'], ARRAY['D', 'E']])", "ARRAY['A', 'B', 'C', 'D', 'E']",
                         "[A, B, C, D, E]", "Flatten string arrays"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"FLATTEN_FN(ARRAY[ARRAY[]::BIGINT[], ARRAY[1, 2], ARRAY[]::BIGINT[]])", "ARRAY[1, 2]", "[1, 2]",
                         "Empty arrays ignored"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"FLATTEN_FN(ARRAY[]::ARRAY(BIGINT)[])", "ARRAY[]::BIGINT[]", "[]", "Empty input array"},
                        DataTypeEnum::ARRAYBIGINT),
      },
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_variadic_op", {Value("FLATTEN"), Value("array")}),
  };
}

}  // namespace tarnwick::translator::functions::sql::array
