// Set operations over two arrays, and the functions that reorder or thin
// out one array. Results the documentation calls sorted are sorted inside
// the text; "unique" results are de-duplicated before the sort in every
// dialect (BigQuery's sub-queries and DuckDB's comprehension keep
// repeats otherwise).
#include "components/translator/functions/sql/array_records.h"

namespace tarnwick::translator::functions::sql::array {

namespace {

// Leaves the optional field of the record at its default, as the functions built here document
// required parameters only. A function with an optional parameter would need the flag added, as
// the helper of the same name in array_search.cpp has it.
dm::DocParam param(const char *name, const char *type, const char *description) {
  return {.name = name, .type = type, .description = description};
}

// Signatures for two arrays of one type with a result of that type. set_operation uses them for
// ARRAY_INTERSECT, ARRAY_UNION and ARRAY_EXCEPT alike, so a type added to the subset reaches all
// three. Arrays of two different element types get no signature here.
std::vector<dm::Signature> same_array_twice() {
  // The members of this subset are element types, so list_of has to turn each one into its array
  // type. The first two entries are the parameters and the third is the result: for BIGINT all
  // three are the array type of BIGINT.
  return per_member("partial_ordering", [](DataTypeEnum t) { return dm::Signature{list_of(t), list_of(t), list_of(t)}; });
}

// The counterpart for one array, used by ARRAY_SORT and ARRAY_DISTINCT: the parameter type is also
// the result type. Both functions compare elements with each other, which is why they draw on the
// same subset as the set operations.
std::vector<dm::Signature> same_array_once() {
  return per_member("partial_ordering", [](DataTypeEnum t) { return dm::Signature{list_of(t), list_of(t)}; });
}

// Holds what the three set operations have in common: category, parameter names, evaluation and
// signatures. A caller supplies the templates, the wording and the examples. The order values keep
// the functions apart within their category: ARRAY_UNION passes 100, ARRAY_INTERSECT 200 and
// ARRAY_EXCEPT 300, and ARRAYS_OVERLAP, which shares the category, uses 400.
dm::FunctionDeclaration set_operation(const char *name, std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates,
                                      const char *description, int64_t order, const char *first, const char *second,
                                      const char *returns, const char *notes, std::vector<dm::ExampleItem> items) {
  // The templates passed in must ask for p('array1') and p('array2'), because these are the names
  // fixed in positions. The vectors arrive by value and are moved into the record, so they must
  // not be read again in this function.
  return {
      .name = name,
      .category = FunctionCategoryEnum::ARRAY__SET_OPERATIONS,
      .templates = std::move(templates),
      .positions = {"array1", "array2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = same_array_twice(),
      .doc = doc(description, order, {param("array1", "ARRAY<T>", first), param("array2", "ARRAY<T>", second)},
                 {"ARRAY<T>", returns}, notes),
      .examples = std::move(items),
  };
}

// The same idea for functions of a single array, with the signatures left to the caller because
// ARRAY_REVERSE needs other types than ARRAY_SORT and ARRAY_DISTINCT. There is no argument for an
// alias or a second parameter: ARRAY_DISTINCT sets its alias on the returned record, and
// ARRAY_REMOVE, which also takes an element, fills in a record of its own.
dm::FunctionDeclaration one_array(const char *name, std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates,
                                  std::vector<dm::Signature> signatures, const char *description, int64_t order,
                                  const char *parameter, const char *returns, const char *notes,
                                  std::vector<dm::ExampleItem> items) {
  // One position and one evaluation mode belong together here; a template that used any name but
  // p('array') would ask for a parameter the record does not list.
  return {
      .name = name,
      .category = FunctionCategoryEnum::ARRAY__FILTERING_AND_TRANSFORMATION,
      .templates = std::move(templates),
      .positions = {"array"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = std::move(signatures),
      .doc = doc(description, order, {param("array", "ARRAY<T>", parameter)}, {"ARRAY<T>", returns}, notes),
      .examples = std::move(items),
  };
}

}  // namespace

// A NULL array counts as empty: DuckDB's LIST_INTERSECT gives NULL when its
// first argument is NULL, and so do Trino's set functions for either, so
// both are coalesced to an empty list first.
dm::FunctionDeclaration array_intersect_function() {
  // The CAST gives the empty list a type, since a bare ARRAY[] or [] has no element type of its
  // own. BigQuery needs no COALESCE: UNNEST of a NULL array yields no rows, and ARRAY(...) over no
  // rows is an empty array. Trino and DuckDB sort outside the intersection, because the set
  // function promises no sorted order: [5, 3, 1, 4] and [4, 5, 1] share 5, 1 and 4, and only the
  // sort makes that [1, 4, 5].
  return set_operation(
      "ARRAY_INTERSECT",
      {{LanguageEnum::TRINO,
        text(R"j(array_sort(ARRAY_INTERSECT(COALESCE({{ jexpr(p('array1')) }}, CAST(ARRAY[] AS {{ gt(identifier) }})), COALESCE({{ jexpr(p('array2')) }}, CAST(ARRAY[] AS {{ gt(identifier) }})))))j")},
       {LanguageEnum::DUCKDB,
        text(R"j(list_sort(LIST_INTERSECT(COALESCE({{ jexpr(p('array1')) }}, CAST([] AS {{ gt(identifier) }})), COALESCE({{ jexpr(p('array2')) }}, CAST([] AS {{ gt(identifier) }})))))j")},
       {LanguageEnum::BIGQUERY,
        text(R"j(ARRAY(SELECT DISTINCT x FROM UNNEST({{ jexpr(p('array1')) }}) x WHERE x IN UNNEST({{ jexpr(p('array2')) }}) ORDER BY x NULLS LAST))j")},
       {LanguageEnum::DATAFUSION, text(R"j(ARRAY_INTERSECT({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))j")}},
      "Returns the intersection of two arrays using set semantics.", 200, "The first input array", "The second input array",
      "An array containing the distinct elements that appear in both input arrays",
      "- Uses set semantics: duplicates in input arrays are removed\n"
      "- Returns only unique elements that exist in both arrays\n"
      "- Result is sorted lexicographically\n"
      "- Returns empty array if no common elements exist\n"
      "- Null arrays are treated as empty arrays",
      {
          typed_example({"ARRAY_INTERSECT(ARRAY['A', 'B', 'B', 'B', 'C'], ARRAY['B', 'B'])", "ARRAY['B']", "[B]",
                         "Duplicates are removed"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_INTERSECT(ARRAY[1, 1, 2, 2, 2], ARRAY[1, 2, 2, 3])", "ARRAY[1, 2]", "[1, 2]",
                         "Each common element once"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_INTERSECT(ARRAY[1, 2], ARRAY[3, 4])", "ARRAY[]::BIGINT[]", "[]", "No common elements"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_INTERSECT(ARRAY['A', 'B'], NULL::ARRAY(VARCHAR))", "ARRAY[]::VARCHAR[]", "[]", "Null handling"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_INTERSECT(ARRAY[]::VARCHAR[], ARRAY['A', 'B'])", "ARRAY[]::VARCHAR[]", "[]", "Empty first array"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_INTERSECT(NULL::ARRAY(BIGINT), ARRAY[1, 2])", "ARRAY[]::BIGINT[]", "[]",
                         "A NULL first array is empty too"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_INTERSECT(ARRAY[5, 3, 1, 4], ARRAY[4, 5, 1])", "ARRAY[1, 4, 5]", "[1, 4, 5]",
                         "Result is sorted"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_INTERSECT(ARRAY['a', 'B'], ARRAY['A', 'b'])", "ARRAY[]::VARCHAR[]", "[]",
                         "Comparison is case-sensitive"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_INTERSECT(ARRAY[1.5e0, 2.5e0], ARRAY[2.5e0, 3.5e0])", "ARRAY[2.5e0]", "[2.5]",
                         "Double elements"},
                        DataTypeEnum::ARRAYDOUBLE),
      });
}

// Each text merges first and sorts last. In DuckDB, [10, 2] and [2, 1] are concatenated to [10, 2,
// 2, 1], LIST_DISTINCT drops the second 2, and list_sort gives [1, 2, 10]. Concatenation keeps
// repeats within and across the arrays, so the distinct step cannot be left out; ARRAY_UNION in
// Trino and DataFusion removes them by itself.
dm::FunctionDeclaration array_union_function() {
  // BigQuery's ARRAY_CONCAT gives NULL as soon as one argument is NULL, so each array passes
  // through IFNULL first. Without it, NULL and [1, 2] would concatenate to NULL, UNNEST would
  // yield no rows, and the result would be [] in place of [1, 2]. In Trino the COALESCE does this
  // work for ARRAY_UNION.
  return set_operation(
      "ARRAY_UNION",
      {{LanguageEnum::TRINO,
        text(R"j(array_sort(ARRAY_UNION(COALESCE({{ jexpr(p('array1')) }}, CAST(ARRAY[] AS {{ gt(identifier) }})), COALESCE({{ jexpr(p('array2')) }}, CAST(ARRAY[] AS {{ gt(identifier) }})))))j")},
       {LanguageEnum::DUCKDB,
        text(R"j(list_sort(LIST_DISTINCT(LIST_CONCAT({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))))j")},
       {LanguageEnum::BIGQUERY,
        text(R"j(ARRAY(SELECT DISTINCT x FROM UNNEST(ARRAY_CONCAT(IFNULL({{ jexpr(p('array1')) }}, []), IFNULL({{ jexpr(p('array2')) }}, []))) x ORDER BY x NULLS LAST))j")},
       {LanguageEnum::DATAFUSION, text(R"j(ARRAY_SORT(ARRAY_UNION({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }})))j")}},
      "Returns the union of two arrays, eliminating duplicate elements.", 100, "The first input array",
      "The second input array", "An array containing all unique elements from both input arrays",
      "- Combines all unique elements from both arrays\n"
      "- Eliminates duplicate elements using set semantics\n"
      "- Result is sorted lexicographically\n"
      "- Works with arrays of any comparable type\n"
      "- Empty arrays are handled gracefully",
      {
          typed_example({"ARRAY_UNION(ARRAY['Z', 'A'], ARRAY['B', 'Y'])", "ARRAY['A', 'B', 'Y', 'Z']", "[A, B, Y, Z]",
                         "Result is sorted lexicographically"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_UNION(ARRAY[1, 1, 2], ARRAY[2, 2, 3])", "ARRAY[1, 2, 3]", "[1, 2, 3]",
                         "Duplicates within and across arrays removed"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_UNION(ARRAY[]::BIGINT[], ARRAY[1, 2])", "ARRAY[1, 2]", "[1, 2]", "Empty first array"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_UNION(ARRAY[3, 1], ARRAY[]::BIGINT[])", "ARRAY[1, 3]", "[1, 3]", "Empty second array"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_UNION(ARRAY[]::VARCHAR[], ARRAY[]::VARCHAR[])", "ARRAY[]::VARCHAR[]", "[]", "Both empty"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_UNION(ARRAY['b', 'B'], ARRAY['a'])", "ARRAY['B', 'a', 'b']", "[B, a, b]",
                         "Case-sensitive, upper case first"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_UNION(ARRAY[10, 2], ARRAY[2, 1])", "ARRAY[1, 2, 10]", "[1, 2, 10]",
                         "Numbers sort as numbers"},
                        DataTypeEnum::ARRAYBIGINT),
      });
}

// The order of the arguments matters here, unlike in the other two set operations: array1 is
// reduced and array2 is only looked up. DuckDB's comprehension keeps the elements of array1 that
// array2 lacks, repeats included, so [1, 1, 3] less [2] is still [1, 1, 3]; list_distinct makes it
// [1, 3] and list_sort puts it in order.
dm::FunctionDeclaration array_except_function() {
  // Membership decides, not the number of copies: an element found in array2 loses all its
  // occurrences. [1, 1, 2, 2, 2] less [1, 2, 2] is therefore [] and not [2]. BigQuery gets the
  // same meaning by testing each element with NOT IN UNNEST, and DISTINCT then collapses the
  // repeats among those that remain.
  return set_operation(
      "ARRAY_EXCEPT",
      {{LanguageEnum::SQL, text(R"j(ARRAY_EXCEPT({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))j")},
       {LanguageEnum::TRINO, text(R"j(array_sort(ARRAY_EXCEPT({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }})))j")},
       {LanguageEnum::DUCKDB,
        text(R"j(list_sort(list_distinct([x for x in {{ jexpr(p('array1')) }} if NOT list_contains({{ jexpr(p('array2')) }}, x)])))j")},
       {LanguageEnum::BIGQUERY,
        text(R"j(ARRAY(SELECT DISTINCT x FROM UNNEST({{ jexpr(p('array1')) }}) x WHERE x NOT IN UNNEST({{ jexpr(p('array2')) }}) ORDER BY x NULLS LAST))j")}},
      "Returns the difference of two arrays using set semantics.", 300,
      "The source array from which elements will be removed", "The array containing elements to be removed from array1",
      "An array containing elements from array1 that do not appear in array2",
      "- Uses set semantics: removes ALL occurrences of matching elements\n"
      "- Performs set subtraction (array1 - array2)\n"
      "- Result contains only unique elements from array1 not found in array2\n"
      "- Result is sorted lexicographically\n"
      "- Empty arrays are handled gracefully",
      {
          typed_example({"ARRAY_EXCEPT(ARRAY['A', 'B', 'B', 'B', 'C'], ARRAY['B'])", "ARRAY['A', 'C']", "[A, C]",
                         "Every occurrence is removed"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_EXCEPT(ARRAY[1, 1, 2, 2, 2], ARRAY[1, 2, 2])", "ARRAY[]::BIGINT[]", "[]",
                         "Nothing is left"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_EXCEPT(ARRAY['A', 'B'], ARRAY['A', 'B'])", "ARRAY[]::VARCHAR[]", "[]", "Identical arrays"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_EXCEPT(ARRAY[1, 2, 3], ARRAY[4, 5])", "ARRAY[1, 2, 3]", "[1, 2, 3]", "Nothing to remove"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_EXCEPT(ARRAY[]::BIGINT[], ARRAY[1, 2])", "ARRAY[]::BIGINT[]", "[]", "Empty source array"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_EXCEPT(ARRAY[1, 1, 3], ARRAY[2])", "ARRAY[1, 3]", "[1, 3]",
                         "Repeated elements are kept once"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_EXCEPT(ARRAY[3, 1, 2], ARRAY[]::BIGINT[])", "ARRAY[1, 2, 3]", "[1, 2, 3]",
                         "Empty second array: the first, sorted"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_EXCEPT(ARRAY['x', 'y', 'x'], ARRAY['y'])", "ARRAY['x']", "[x]", "Unique result"},
                        DataTypeEnum::ARRAYVARCHAR),
      });
}

// Only places change, so repeats and NULL elements survive: [1, NULL, 3] becomes [3, NULL, 1]. No
// text may add a sort, or [3, 1, 2] would come back as [1, 2, 3] where [2, 1, 3] is documented.
// The dialects differ in the name of the function alone.
dm::FunctionDeclaration array_reverse_function() {
  // The members of "list" are array types already, so l serves as parameter and result without
  // list_of. No ordering of the elements is asked for, since reversing never compares them.
  return one_array(
      "ARRAY_REVERSE",
      {{LanguageEnum::SQL, text(R"j(REVERSE({{ jexpr(p('array')) }}))j")},
       {LanguageEnum::DUCKDB, text(R"j(list_reverse({{ jexpr(p('array')) }}))j")},
       {LanguageEnum::DATAFUSION, text(R"j(ARRAY_REVERSE({{ jexpr(p('array')) }}))j")},
       {LanguageEnum::BIGQUERY, text(R"j(ARRAY_REVERSE({{ jexpr(p('array')) }}))j")}},
      per_member("list", [](DataTypeEnum l) { return dm::Signature{l, l}; }), "Returns the reverse of an array.", 200,
      "The input array to reverse", "An array with elements in reverse order",
      "- Reverses the order of elements in the input array\n"
      "- Returns a new array where the first element becomes the last\n"
      "- The original array is not modified\n"
      "- Works with any array type (numbers, strings, etc.)",
      {
          typed_example({"ARRAY_REVERSE(ARRAY[1, 1, 2, 2])", "ARRAY[2, 2, 1, 1]", "[2, 2, 1, 1]", "Duplicates are kept"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_REVERSE(ARRAY[42])", "ARRAY[42]", "[42]", "Single element"}, DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_REVERSE(ARRAY[]::BIGINT[])", "ARRAY[]::BIGINT[]", "[]", "Empty array"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_REVERSE(ARRAY['a', 'b', 'c'])", "ARRAY['c', 'b', 'a']", "[c, b, a]", "Strings"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_REVERSE(ARRAY[1, NULL::BIGINT, 3])", "ARRAY[3, NULL::BIGINT, 1]", "[3, null, 1]",
                         "NULL elements keep their place"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_REVERSE(ARRAY[3, 1, 2])", "ARRAY[2, 1, 3]", "[2, 1, 3]", "Reversed, not sorted"},
                        DataTypeEnum::ARRAYBIGINT),
      });
}

// NULL elements have to end up last: [2, NULL, 1, NULL, 3] becomes [1, 2, 3, NULL, NULL]. BigQuery
// puts NULLs first in an ascending order unless told otherwise, so its text says NULLS LAST, and
// DataFusion gets the direction and the NULL placement as arguments. The Trino and DuckDB texts
// leave both to the defaults of their sort functions.
dm::FunctionDeclaration array_sort_function() {
  // BigQuery has the array unnested into rows, ordered and gathered again by ARRAY(...), which
  // keeps the order of the sub-query. There is no DISTINCT, unlike in ARRAY_DISTINCT, so [3, 1, 4,
  // 1, 5] keeps both ones.
  return one_array(
      "ARRAY_SORT",
      {{LanguageEnum::TRINO, text(R"j(ARRAY_SORT({{ jexpr(p('array')) }}))j")},
       {LanguageEnum::DUCKDB, text(R"j(LIST_SORT({{ jexpr(p('array')) }}))j")},
       {LanguageEnum::BIGQUERY, text(R"j(ARRAY(SELECT x FROM UNNEST({{ jexpr(p('array')) }}) x ORDER BY x NULLS LAST))j")},
       {LanguageEnum::DATAFUSION, text(R"j(array_sort({{ jexpr(p('array')) }}, 'ASC', 'NULLS LAST'))j")}},
      same_array_once(), "Returns the sorted version of an array.", 100, "The input array to sort",
      "A new array with all elements sorted in ascending order",
      "- Sorts elements in ascending natural order\n"
      "- Numbers: numerical order (1, 2, 3...)\n"
      "- Strings: lexicographical order (A, B, C...)\n"
      "- Dates: chronological order (earliest to latest)\n"
      "- NULL values are placed at the end of the sorted array\n"
      "- Preserves duplicate values in the sorted output",
      {
          typed_example({"ARRAY_SORT(ARRAY[3, 1, 4, 1, 5])", "ARRAY[1, 1, 3, 4, 5]", "[1, 1, 3, 4, 5]", "Duplicates are kept"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_SORT(ARRAY[10, 2, 30, 4])", "ARRAY[2, 4, 10, 30]", "[2, 4, 10, 30]",
                         "Numbers sort as numbers"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_SORT(ARRAY['Z', 'a', 'B'])", "ARRAY['B', 'Z', 'a']", "[B, Z, a]",
                         "Case-sensitive, upper case first"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_SORT(ARRAY[2, NULL::BIGINT, 1, NULL::BIGINT, 3])", "ARRAY[1, 2, 3, NULL::BIGINT, NULL::BIGINT]",
                         "[1, 2, 3, null, null]", "NULL values at end"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_SORT(ARRAY[]::BIGINT[])", "ARRAY[]::BIGINT[]", "[]", "Empty array"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_SORT(ARRAY[DATE '2024-03-01', DATE '2023-12-31'])",
                         "ARRAY[DATE '2023-12-31', DATE '2024-03-01']", "[2023-12-31, 2024-03-01]", "Dates in time order"},
                        DataTypeEnum::ARRAYDATE),
          typed_example({"ARRAY_SORT(ARRAY[2.5e0, -1.0e0, 0.0e0])", "ARRAY[-1.0e0, 0.0e0, 2.5e0]", "[-1.0, 0.0, 2.5]",
                         "Negative numbers first"},
                        DataTypeEnum::ARRAYDOUBLE),
      });
}

// A comparison with NULL is never true, so a filter on x <> element alone would drop everything
// for a NULL element. The Trino and BigQuery texts therefore accept any non-NULL x when the
// element IS NULL: [1, NULL, 2, NULL] without NULL is [1, 2]. DuckDB makes the same choice with
// CASE, and in its ELSE branch a NULL x is dropped because x != element is not true. For element
// 2, [1, 2, 2, 3, 2] leaves [1, 3].
dm::FunctionDeclaration array_remove_function() {
  // Written out in full because one_array knows a single parameter. The signature takes the
  // element type t between two uses of list_of(t), so the element always fits the array and the
  // result has the array's type. The record shares its category with ARRAY_SORT, ARRAY_REVERSE and
  // ARRAY_DISTINCT, whose order values are 100, 200 and 300; this one uses 400.
  dm::FunctionDeclaration d = {
      .name = "ARRAY_REMOVE",
      .category = FunctionCategoryEnum::ARRAY__FILTERING_AND_TRANSFORMATION,
      .templates =
          // NULL elements go too, and a NULL element removes them all: Trino's
          // ARRAY_REMOVE keeps NULLs and gives NULL for a NULL element.
          {{LanguageEnum::DATAFUSION, text(R"j(ARRAY_SORT(ARRAY_REMOVE_ALL({{ jexpr(p('array')) }}, {{ jexpr(p('element')) }})))j")},
           {LanguageEnum::TRINO, text(R"j(ARRAY_SORT(FILTER({{ jexpr(p('array')) }}, x -> x IS NOT NULL AND ({{ jexpr(p('element')) }} IS NULL OR x <> {{ jexpr(p('element')) }}))))j")},
           {LanguageEnum::DUCKDB,
            text(R"j(LIST_SORT(CASE WHEN {{ jexpr(p('element')) }} IS NULL THEN list_filter({{ jexpr(p('array')) }}, x -> x IS NOT NULL) ELSE list_filter({{ jexpr(p('array')) }}, x -> x != {{ jexpr(p('element')) }}) END))j")},
           {LanguageEnum::BIGQUERY,
            text(R"j(ARRAY(SELECT x FROM UNNEST({{ jexpr(p('array')) }}) x WHERE x IS NOT NULL AND ({{ jexpr(p('element')) }} IS NULL OR x != {{ jexpr(p('element')) }}) ORDER BY x NULLS LAST))j")}},
      .positions = {"array", "element"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = per_member("scalar", [](DataTypeEnum t) { return dm::Signature{list_of(t), t, list_of(t)}; }),
      .doc = doc("Returns an array with all occurrences of the specified element removed.", 400,
                 {param("array", "ARRAY<T>", "The input array from which to remove elements"),
                  param("element", "T", "The element to remove from the array")},
                 {"ARRAY<T>", "A new array with all occurrences of the specified element removed"},
                 "- Removes ALL occurrences of the specified element\n"
                 "- Returns the remaining elements sorted\n"
                 "- NULL elements are removed as well\n"
                 "- Returns empty array if all elements are removed\n"
                 "- Can be used to remove NULL values from arrays"),
      .examples = examples({{"ARRAY_REMOVE(ARRAY[1, 2, 2, 3, 2], 2)", "ARRAY[1, 3]", "[1, 3]", "Every occurrence is removed"},
                            {"ARRAY_REMOVE(ARRAY[5, 5, 5], 5)", "ARRAY[]::BIGINT[]", "[]", "All elements removed"},
                            {"ARRAY_REMOVE(ARRAY[1, 2, 3], 4)", "ARRAY[1, 2, 3]", "[1, 2, 3]", "Element not present"},
                            {"ARRAY_REMOVE(ARRAY[]::BIGINT[], 1)", "ARRAY[]::BIGINT[]", "[]", "Empty array"},
                            {"ARRAY_REMOVE(ARRAY[1, NULL::BIGINT, 2, NULL::BIGINT], NULL::BIGINT)", "ARRAY[1, 2]", "[1, 2]",
                             "Remove NULL values"},
                            {"ARRAY_REMOVE(ARRAY[3, 1, 2, 1], 1)", "ARRAY[2, 3]", "[2, 3]", "The rest comes back sorted"}},
                           DataTypeEnum::ARRAYBIGINT),
  };
  // examples() stamps one type on all its rows, ARRAYBIGINT above, so the string example is made
  // by itself with ARRAYVARCHAR and appended. The -> needs the examples to be set already, which
  // the initialiser has done. Its result also shows the sort: removing 'b' from ['b', 'a', 'B']
  // leaves 'a' and 'B', and upper case comes first.
  d.examples->push_back(typed_example({"ARRAY_REMOVE(ARRAY['b', 'a', 'B'], 'b')", "ARRAY['B', 'a']", "[B, a]",
                                       "Comparison is case-sensitive"},
                                      DataTypeEnum::ARRAYVARCHAR));
  return d;
}

// The distinct step runs inside the sort in Trino and DuckDB: [3, 1, 3, 2] is reduced to 1, 2 and
// 3 in some order and then sorted to [1, 2, 3]. BigQuery does both in one sub-query, with DISTINCT
// and ORDER BY. Strings are compared by case, so 'b' and 'B' both stay.
dm::FunctionDeclaration array_distinct_function() {
  // Kept in a variable and not returned at once, because the record still lacks its alias.
  auto d = one_array(
      "ARRAY_DISTINCT",
      {{LanguageEnum::TRINO, text(R"j(ARRAY_SORT(ARRAY_DISTINCT({{ jexpr(p('array')) }})))j")},
       {LanguageEnum::DUCKDB, text(R"j(LIST_SORT(LIST_DISTINCT({{ jexpr(p('array')) }})))j")},
       {LanguageEnum::BIGQUERY, text(R"j(ARRAY(SELECT DISTINCT x FROM UNNEST({{ jexpr(p('array')) }}) x ORDER BY x NULLS LAST))j")},
       {LanguageEnum::DATAFUSION, text(R"j(ARRAY_DISTINCT({{ jexpr(p('array')) }}))j")}},
      same_array_once(), "Returns an array with distinct elements, sorted in ascending order.", 300,
      "The input array containing possible duplicate elements", "An array with distinct elements sorted in ascending order",
      "- Removes all duplicate elements and sorts the result\n"
      "- Returns sorted distinct elements\n"
      "- Eliminates all duplicates using set semantics\n"
      "- Handles NULL values consistently\n"
      "- Empty arrays remain empty",
      {
          typed_example({"ARRAY_DISTINCT(ARRAY['A', 'B', 'A', 'C', 'B'])", "ARRAY['A', 'B', 'C']", "[A, B, C]",
                         "Duplicates removed"},
                        DataTypeEnum::ARRAYVARCHAR),
          typed_example({"ARRAY_DISTINCT(ARRAY[5, 5, 5])", "ARRAY[5]", "[5]", "All the same"}, DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_DISTINCT(ARRAY[]::BIGINT[])", "ARRAY[]::BIGINT[]", "[]", "Empty array"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_DISTINCT(ARRAY[3, 1, 3, 2])", "ARRAY[1, 2, 3]", "[1, 2, 3]", "Sorted result"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_UNIQUE(ARRAY[2, 2, 1])", "ARRAY[1, 2]", "[1, 2]", "Using alias ARRAY_UNIQUE"},
                        DataTypeEnum::ARRAYBIGINT),
          typed_example({"ARRAY_DISTINCT(ARRAY['b', 'B', 'b'])", "ARRAY['B', 'b']", "[B, b]", "Case-sensitive"},
                        DataTypeEnum::ARRAYVARCHAR),
      });
  // One of the examples above is written as ARRAY_UNIQUE(...), so the alias and that example have
  // to be changed together.
  d.aliases = std::vector<std::string>{"ARRAY_UNIQUE"};
  return d;
}

}  // namespace tarnwick::translator::functions::sql::array
