// Arrays of numbers as vectors (distance, dot product, cosine similarity,
// normalisation) and the reductions of one array to a value or to a
// frequency table. NULL elements take no part in a sum or a mean, and an
// empty or all-NULL array gives NULL, in every dialect.
#include "components/translator/functions/sql/array_records.h"

namespace tarnwick::translator::functions::sql::array {

namespace {

// A local helper in the unnamed namespace, so it does not clash with the one of the same name used
// for building arrays. It takes no optional flag since the functions declared here require all
// their arguments.
dm::DocParam param(const char *name, const char *type, const char *description) {
  return {.name = name, .type = type, .description = description};
}

// Common frame of the functions that take two vectors and give one number. Callers supply the
// templates and the wording; the argument names are fixed here, so each template must read
// p('array1') and p('array2'). Equal length is a precondition: in the Trino texts ZIP pads the
// shorter array with NULL, which turns the sum NULL, while the BigQuery join on the offsets drops
// the surplus elements.
dm::FunctionDeclaration two_vectors(const char *name, std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates,
                                    const char *description, int64_t order, const char *returns, const char *notes,
                                    std::optional<std::vector<dm::ExampleItem>> items) {
  // The single signature is ARRAY<DOUBLE> twice, then DOUBLE for the result, so there is no row
  // for other element types. The templates and examples are taken by value and moved on; passing
  // nullopt for the examples leaves the declaration without any.
  return {
      .name = name,
      .category = FunctionCategoryEnum::ARRAY__VECTOR_OPERATIONS,
      .templates = std::move(templates),
      .positions = {"array1", "array2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::ARRAYDOUBLE, DataTypeEnum::ARRAYDOUBLE, DataTypeEnum::DOUBLE}},
      .doc = doc(description, order,
                 {param("array1", "ARRAY<DOUBLE>", "First vector (array of doubles)"),
                  param("array2", "ARRAY<DOUBLE>", "Second vector (array of doubles)")},
                 {"DOUBLE", returns}, notes),
      .examples = std::move(items),
  };
}

// A result of a float example: the value, DOUBLE, compared to 5 places.
dm::Example float_example(const char *call, const char *cvx, Value result, const char *note) {
  // The three items are positional, so their order must be kept. The tolerance is needed because
  // the dialects may add floating-point numbers in different ways and differ in the last digits.
  // It is written as int64_t to settle which kind of Value is built.
  return dm::example(call, cvx, Value(shared::ValueList{std::move(result), shared::enum_value(DataTypeEnum::DOUBLE), Value(int64_t{5})}),
                     note);
}

// Common frame of the functions that take one array. Unlike two_vectors it gets its signatures
// from the caller, because the result may be the element type, as for ARRAY_MAX, or a fixed type,
// as for ARRAY_AVG. Templates must read the argument as p('array').
dm::FunctionDeclaration reduction(const char *name, std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates,
                                  std::vector<dm::Signature> signatures, const char *description, int64_t order,
                                  const char *parameter, dm::DocReturn returns, const char *notes) {
  // The inference mode is set to STATIC for each caller. A function whose result cannot be read
  // from a signature has to override the field on the returned declaration, as
  // array_histogram_function does.
  return {
      .name = name,
      .category = FunctionCategoryEnum::ARRAY__AGGREGATION_AND_STATISTICS,
      .templates = std::move(templates),
      .positions = {"array"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = std::move(signatures),
      .doc = doc(description, order, {param("array", "ARRAY<T>", parameter)}, std::move(returns), notes),
  };
}

// Makes one signature per member of the named type subset, from a list of that type to the result.
// With nullopt the result is the element type itself, so a list of BIGINT gives BIGINT; with
// DOUBLE a list of BIGINT gives DOUBLE.
std::vector<dm::Signature> element_to(const char *subset, std::optional<DataTypeEnum> result) {
  // The lambda holds result by reference, which is fine as long as per_member calls it before
  // returning; it must not be kept for later use.
  return per_member(subset, [&](DataTypeEnum t) { return dm::Signature{list_of(t), result.value_or(t)}; });
}

}  // namespace

// Trino and BigQuery spell the formula out, while DuckDB and DataFusion call a built-in. For (0,
// 0) and (3, 4) the squares are 9 and 16, the sum 25 and the distance 5.
dm::FunctionDeclaration euclidean_distance_function() {
  // In Trino ZIP gives rows without field names, so the pair is read by position as x[1] and x[2].
  // The fold starts from DOUBLE '0.0' because a bare 0.0 is a DECIMAL in Trino and the running
  // state has to keep the type of the sum. BigQuery pairs the elements by joining on equal
  // offsets.
  return two_vectors(
      "EUCLIDEAN_DISTANCE",
      {{LanguageEnum::DUCKDB, text(R"j(LIST_DISTANCE({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))j")},
       {LanguageEnum::TRINO,
        text(R"j(SQRT(REDUCE(TRANSFORM(ZIP({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}), x -> POWER(x[1] - x[2], 2)), DOUBLE '0.0', (s, x) -> s + x, s -> s)))j")},
       {LanguageEnum::BIGQUERY,
        text(R"j((SELECT SQRT(SUM(POWER(a1 - a2, 2))) FROM UNNEST({{ jexpr(p('array1')) }}) AS a1 WITH OFFSET o1 JOIN UNNEST({{ jexpr(p('array2')) }}) AS a2 WITH OFFSET o2 ON o1 = o2))j")},
       {LanguageEnum::DATAFUSION, text(R"j(ARRAY_DISTANCE({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))j")}},
      "Calculates the Euclidean distance between two arrays.", 300, "Euclidean distance between the two vectors",
      "\n- Computes L2 distance between two vectors\n"
      "- Formula: sqrt(sum((x[i] - y[i])^2))\n"
      "- Arrays must be same length\n"
      "- Used in ML, clustering, and similarity calculations\n",
      std::nullopt);
}

// The same pairing as in EUCLIDEAN_DISTANCE, with a product in place of the squared difference and
// no root at the end.
dm::FunctionDeclaration dot_product_function() {
  // DataFusion is marked NOT_SUPPORTED explicitly instead of being left out of the list. The
  // expected results are handed over as quoted numbers here, whereas COSINE_SIMILARITY passes
  // doubles; both go through float_example and so share its tolerance.
  return two_vectors(
      "DOT_PRODUCT",
      {{LanguageEnum::DUCKDB, text(R"j(LIST_DOT_PRODUCT({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))j")},
       {LanguageEnum::TRINO,
        text(R"j(REDUCE(TRANSFORM(ZIP({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}), x -> x[1] * x[2]), DOUBLE '0.0', (s, x) -> s + x, s -> s))j")},
       {LanguageEnum::BIGQUERY,
        text(R"j((SELECT SUM(a1 * a2) FROM UNNEST({{ jexpr(p('array1')) }}) AS a1 WITH OFFSET o1 JOIN UNNEST({{ jexpr(p('array2')) }}) AS a2 WITH OFFSET o2 ON o1 = o2))j")},
       {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      "Calculates the dot product of two arrays.", 200, "Dot product of the two vectors",
      "\n- Computes sum of element-wise products\n"
      "- Formula: sum(x[i] * y[i])\n"
      "- Arrays must be same length\n"
      "- Used in linear algebra and vector operations\n",
      std::vector<dm::ExampleItem>{
          float_example("DOT_PRODUCT(ARRAY(1.0e0, 2.0e0, 3.0e0), ARRAY(4.0e0, 5.0e0, 6.0e0))", "32.0e0", Value("32.0"),
                        "Basic dot product: 1*4 + 2*5 + 3*6"),
          float_example("DOT_PRODUCT(ARRAY(1.0e0, 0.0e0, 0.0e0), ARRAY(0.0e0, 1.0e0, 0.0e0))", "0.0e0", Value("0.0"),
                        "Orthogonal vectors"),
          float_example("DOT_PRODUCT(ARRAY(2.0e0, 3.0e0), ARRAY(2.0e0, 3.0e0))", "13.0e0", Value("13.0"),
                        "Vector with itself: squared magnitude"),
      });
}

// Divides the dot product by the product of the two vector lengths. For (3, 4) and (4, 3) that is
// 24 / (5 * 5) = 0.96.
dm::FunctionDeclaration cosine_similarity_function() {
  // Trino needs three folds, one for the dot product and one for each length, so each array
  // expression is written twice. The outer parentheses keep the quotient together when the text is
  // placed inside a larger expression. BigQuery gets all three sums from one pass over the joined
  // pairs.
  return two_vectors(
      "COSINE_SIMILARITY",
      {{LanguageEnum::DUCKDB, text(R"j(list_cosine_similarity({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}))j")},
       {LanguageEnum::TRINO,
        text(R"j((REDUCE(TRANSFORM(ZIP({{ jexpr(p('array1')) }}, {{ jexpr(p('array2')) }}), x -> x[1] * x[2]), DOUBLE '0.0', (s, x) -> s + x, s -> s) / (SQRT(REDUCE(TRANSFORM({{ jexpr(p('array1')) }}, x -> POWER(x, 2)), DOUBLE '0.0', (s, x) -> s + x, s -> s)) * SQRT(REDUCE(TRANSFORM({{ jexpr(p('array2')) }}, x -> POWER(x, 2)), DOUBLE '0.0', (s, x) -> s + x, s -> s)))))j")},
       {LanguageEnum::BIGQUERY,
        text(R"j((SELECT SUM(a1 * a2) / (SQRT(SUM(POWER(a1, 2))) * SQRT(SUM(POWER(a2, 2)))) FROM UNNEST({{ jexpr(p('array1')) }}) AS a1 WITH OFFSET o1 JOIN UNNEST({{ jexpr(p('array2')) }}) AS a2 WITH OFFSET o2 ON o1 = o2))j")},
       {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      "Calculates the cosine similarity between two arrays.", 100, "Cosine similarity between -1 and 1",
      "\n- Measures angle between two vectors\n"
      "- Formula: dot(x,y) / (||x|| * ||y||)\n"
      "- Returns value between -1 (opposite) and 1 (same direction)\n"
      "- Arrays must be same length\n"
      "- Used in text similarity and recommendation systems\n",
      std::vector<dm::ExampleItem>{
          float_example("COSINE_SIMILARITY(ARRAY(1.0e0, 0.0e0), ARRAY(1.0e0, 0.0e0))", "1.0e0", Value(1.0), "Identical vectors"),
          float_example("COSINE_SIMILARITY(ARRAY(1.0e0, 0.0e0), ARRAY(0.0e0, 1.0e0))", "0.0e0", Value(0.0), "Orthogonal vectors"),
          float_example("COSINE_SIMILARITY(ARRAY(1.0e0, 0.0e0), ARRAY(-1.0e0, 0.0e0))", "-1.0e0", Value(-1.0), "Opposite vectors"),
      });
}

// Divides by the sum of the elements and not by the vector's Euclidean length: [3, 4] gives 3/7
// and 4/7, not 0.6 and 0.8. For [1, 1, 2] the sum is 4 and the result [0.25, 0.25, 0.5].
dm::FunctionDeclaration normalize_function() {
  // The casts to double in DuckDB and Trino come before the division; in Trino a quotient of two
  // integers would otherwise be cut to a whole number, turning 1/4 into 0. The argument's
  // expression is written twice in each supported dialect, once for the elements and once for the
  // sum.
  return {
      .name = "NORMALIZE",
      .category = FunctionCategoryEnum::ARRAY__VECTOR_OPERATIONS,
      .templates =
          {{LanguageEnum::DUCKDB, text(R"j(array_apply({{ jexpr(p('array')) }}, x -> x::double / list_sum({{ jexpr(p('array')) }})))j")},
           {LanguageEnum::TRINO,
            text(R"j(transform({{ jexpr(p('array')) }}, x -> CAST(x AS DOUBLE) / reduce({{ jexpr(p('array')) }}, 0, (s, x) -> s + x, s -> s)))j")},
           {LanguageEnum::BIGQUERY, text(R"j(ARRAY(
SELECT element / (SELECT SUM(e) FROM UNNEST({{ jexpr(p('array')) }}) AS e)
FROM UNNEST({{ jexpr(p('array')) }}) AS element
))j")},
           {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"array"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = element_to("numeric", DataTypeEnum::ARRAYDOUBLE),
      .doc = doc("Normalizes a numeric array by dividing each element by the sum of all elements.", 400,
                 {param("array", "ARRAY<DOUBLE>", "Array of numeric values to normalize")},
                 {"ARRAY<DOUBLE>", "Normalized array where elements sum to 1"},
                 "\n- Divides each element by sum of all elements\n"
                 "- Result sums to 1.0 (probability distribution)\n"
                 "- Useful for creating probability vectors\n"
                 "- Returns array of doubles\n"),
  };
}

// Passing nullopt to element_to makes the result type equal to the element type, for each type in
// the partial_ordering subset.
dm::FunctionDeclaration array_max_function() {
  // BigQuery has to unnest the array and aggregate in a scalar subquery, whose parentheses are
  // part of the syntax. MAX without GROUP BY still returns one row over no input, so an empty
  // array gives NULL and not an absent value.
  return reduction("ARRAY_MAX",
                   {{LanguageEnum::SQL, text(R"j(ARRAY_MAX({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::TRINO, text(R"j(ARRAY_MAX({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::DUCKDB, text(R"j(LIST_MAX({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j((SELECT MAX(x) FROM UNNEST({{ jexpr(p('array')) }}) AS x))j")}},
                   element_to("partial_ordering", std::nullopt), "Returns the largest value in an array using natural ordering.",
                   500, "The array to find the maximum value from",
                   {"T", "The largest value in the array, or NULL for empty arrays"},
                   "- Returns the maximum element using natural ordering\n"
                   "- Ignores NULL values when determining the maximum\n"
                   "- Returns NULL if array is empty or contains only NULL values\n"
                   "- Works with numbers, strings, dates, or any comparable type\n"
                   "- Uses lexicographic ordering for strings");
}

// The mirror image of ARRAY_MAX, with the same dialects and type subset; a change to the templates
// or signatures of one normally belongs in the other too.
dm::FunctionDeclaration array_min_function() {
  return reduction("ARRAY_MIN",
                   {{LanguageEnum::SQL, text(R"j(ARRAY_MIN({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::TRINO, text(R"j(ARRAY_MIN({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::DUCKDB, text(R"j(LIST_MIN({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j((SELECT MIN(x) FROM UNNEST({{ jexpr(p('array')) }}) AS x))j")}},
                   element_to("partial_ordering", std::nullopt), "Returns the smallest value in an array using natural ordering.",
                   400, "The array to find the minimum value from",
                   {"T", "The smallest value in the array, or NULL for empty arrays"},
                   "- Returns the minimum element using natural ordering\n"
                   "- Ignores NULL values when determining the minimum\n"
                   "- Returns NULL if array is empty or contains only NULL values\n"
                   "- Works with numbers, strings, dates, or any comparable type\n"
                   "- Uses lexicographic ordering for strings");
}

// Trino folds from a NULL of the result type and skips NULL elements, so
// an empty or all-NULL array sums to NULL as in the other dialects.
dm::FunctionDeclaration array_sum_function() {
  // For [1, NULL, 2] the Trino state goes from NULL to 0 + 1 = 1, stays 1 at the NULL and ends at
  // 3; COALESCE matters only at the first non-NULL element. The cast at each step keeps the state
  // in the type it started with, as reduce requires. DuckDB's LIST_SUM widens integers, so the
  // result is cast back to the type of the call, and a sum too large for that type makes the cast
  // fail.
  return reduction(
      "ARRAY_SUM",
      {{LanguageEnum::SQL, text(R"j(ARRAY_SUM({{ jexpr(p('array')) }}))j")},
       {LanguageEnum::TRINO,
        text(R"j(reduce({{ jexpr(p('array')) }}, CAST(NULL AS {{ gt(identifier) }}), (s, x) -> IF(x IS NULL, s, CAST(COALESCE(s, 0) + x AS {{ gt(identifier) }})), s -> s))j")},
       {LanguageEnum::DUCKDB, text(R"j(CAST(LIST_SUM({{ jexpr(p('array')) }}) AS {{ gt(identifier) }}))j")},
       {LanguageEnum::BIGQUERY, text(R"j((SELECT SUM(x) FROM UNNEST({{ jexpr(p('array')) }}) AS x))j")}},
      element_to("numeric", std::nullopt), "Returns the sum of all numeric elements in an array.", 200,
      "The numeric array to sum", {"T", "The sum of all numeric elements in the array"},
      "- Adds all numeric values in the array\n"
      "- Ignores NULL values (treats them as 0)\n"
      "- Returns NULL for empty arrays\n"
      "- Handles negative values correctly\n"
      "- May overflow for very large sums\n"
      "- Only works with numeric arrays");
}

// Trino counts only the non-NULL elements.
dm::FunctionDeclaration array_avg_function() {
  // Trino folds a pair of running sum and count. For [2, NULL, 4] it goes from (0, 0) to (2, 1),
  // stays there at the NULL, and reaches (6, 2), which gives 3. The cast to a named ROW at each
  // step is what lets the lambdas read s.sum and s.count. The test for a count of 0 makes the
  // result NULL where the division would be 0 by 0.
  return reduction("ARRAY_AVG",
                   {{LanguageEnum::SQL, text(R"j(ARRAY_AVG({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::TRINO, text(R"j(reduce(
{{ jexpr(p('array')) }},
CAST(ROW(0.0, 0) AS ROW(sum DOUBLE, count INTEGER)),
(s, x) -> IF(x IS NULL, s, CAST(ROW(x + s.sum, s.count + 1) AS ROW(sum DOUBLE, count INTEGER))),
s -> IF(s.count = 0, NULL, s.sum / s.count)
))j")},
                    {LanguageEnum::DUCKDB, text(R"j(LIST_AVG({{ jexpr(p('array')) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j((SELECT AVG(x) FROM UNNEST({{ jexpr(p('array')) }}) AS x))j")}},
                   element_to("numeric", DataTypeEnum::DOUBLE),
                   "Returns the arithmetic mean (average) of all numeric elements in an array.", 300,
                   "The numeric array to calculate the average of", {"DOUBLE", "The arithmetic mean as a DOUBLE value"},
                   "- Calculates sum divided by count of non-NULL values\n"
                   "- Ignores NULL values in the calculation\n"
                   "- Always returns DOUBLE regardless of input type\n"
                   "- Returns NULL for empty arrays or arrays with only NULL values\n"
                   "- Uses floating-point arithmetic for precision");
}

// Counts equal values and lists them by value: ['b', 'a', 'b'] gives a with 1, then b with 2. The
// sorting is written out in each supported dialect, since neither a map nor a grouping promises an
// order.
dm::FunctionDeclaration array_histogram_function() {
  // Trino's map entries are rows without field names, so they are cast to the row type of the call
  // before sorting; only then can the comparison read x.value. It has to return -1, 0 or 1. The
  // empty braces after the templates are the signature list.
  dm::FunctionDeclaration d = reduction(
      "ARRAY_HISTOGRAM",
      {{LanguageEnum::DUCKDB,
        text(R"j((SELECT ARRAY_AGG(struct_pack(value := t.m.key, count := t.m.value) ORDER BY t.m.key) FROM UNNEST(MAP_ENTRIES(LIST_HISTOGRAM({{ jexpr(p('array')) }}))) as t(m)))j")},
       {LanguageEnum::TRINO,
        text(R"j(array_sort(CAST(MAP_ENTRIES(array_histogram({{ jexpr(p('array')) }})) AS {{ gt(identifier) }}), (x, y) -> CASE WHEN x.value < y.value THEN -1 WHEN x.value > y.value THEN 1 ELSE 0 END))j")},
       {LanguageEnum::BIGQUERY, text(R"j(ARRAY(
SELECT STRUCT(value, COUNT(*) as count)
FROM UNNEST({{ jexpr(p('array')) }}) value
GROUP BY value
ORDER BY value
))j")},
       {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      {}, "Returns a **frequency histogram** of values in an array as an array of value-count pairs.", 600,
      "The array to create histogram from", {"ARRAY<ROW(value: T, count: BIGINT)>", "Array of value-count pairs sorted by value"},
      "- Counts frequency of each distinct value in the array\n"
      "- Returns array of ROW structures with value and count fields\n"
      "- Results are sorted by value in ascending order\n"
      "- NULL values are counted separately\n"
      "- Empty arrays return empty result\n"
      "- Useful for analyzing value distributions");
  // Replaces the STATIC set by reduction. The result is an array of rows whose value field has the
  // element type of the argument, and with no signatures given there is no table to read it from.
  d.inference_mode = DYNAMIC;
  return d;
}

}  // namespace tarnwick::translator::functions::sql::array
