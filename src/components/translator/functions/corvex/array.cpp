// Array literals, and unique and multi indexes over arrays of rows with
// their key look-ups.
//
// An index is a map from the value of a key field to the 1-based position
// of the row holding it (unique: the last such row) or to every such
// position in ascending order (multi). Rows whose key is NULL are left out
// in every dialect. A look-up of a key the index does not hold gives NULL
// for one element and an empty array for all elements.
#include "components/translator/functions/corvex/array.h"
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

// Registers the array literal and four functions that build and read key indexes, each as a set of
// SQL templates per dialect plus its typing and documentation. An index text numbers the positions
// of the base array, reads the key field at each one, groups by key and folds the groups into a
// map. The look-ups take that map, turn a key into one or several positions and read those from
// the base array, so they must be given the same array, in the same order, that the index was
// built from. INDEX_UNIQUE pairs with ELEMENT_AT_KEY and INDEX_MULTI with ELEMENTS_AT_KEY, because
// the stored value is a single position in one and a list in the other.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;

// The search for UNSPECIFIED uses the CORVEX spelling of the type whatever the target dialect is,
// while the casts themselves use the target's own spelling. Literals are left out of the inner
// cast even if their type is unspecified, since the cast around the whole array types them. With a
// known element type and no expressions, the loop writes nothing and the result is a cast around
// ARRAY[].
const char *const kArrayConstructorSql =
    R"j({% set element = gto(identifier).get_array_inner_type() %}{% if 'UNSPECIFIED' in element.serialize(LanguageEnum.CORVEX) %}ARRAY[{% for expr in gie(p('expressions')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}]{% else %}CAST(ARRAY[{% for expr in gie(p('expressions')) %}{% if not expr.is_literal() and 'UNSPECIFIED' in gto(expr).serialize(LanguageEnum.CORVEX) %}CAST({{ jexpr(expr) }} AS {{ element.serialize(language) }}){% else %}{{ jexpr(expr) }}{% endif %}{{ ', ' if not loop.last }}{% endfor %}] AS {{ gt(identifier) }}){% endif %})j";
// Neither the element type nor the array's own type is consulted here, so nothing is cast: the
// expressions 1 and 2 give make_array(1, 2).
const char *const kArrayConstructorDatafusion =
    R"j(make_array({% for expr in gie(p('expressions')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}))j";

// An element holding an untyped NULL is cast to the element type, which
// gives that NULL the type of its column (the array's own cast would meet
// a list the engine cannot type). An array whose element type still holds
// an untyped place (NULLs alone in a column) has no type to be cast to:
// it is written as it is, and a binding casts its columns afterwards.
void array_constructor_function() {
  // No signature is given: with DYNAMIC inference the result type has to follow from the elements.
  // The single position "expressions" holds the whole list, which the templates walk with gie, so
  // the number of elements is not fixed.
  dm::register_function({
      .name = "ARRAY_CONSTRUCTOR",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates =
          {{LanguageEnum::SQL,
            text(kArrayConstructorSql)},
           {LanguageEnum::DATAFUSION,
            text(kArrayConstructorDatafusion)}},
      .positions = {"expressions"},
      .evaluation_mode = {EvaluationModeEnum::DYNAMIC_ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_array_constructor"),
  });
}

// Keys a, b, a, NULL at positions 1 to 4 give a -> 3 and b -> 2: MAX(idx) keeps the last position
// of each key. The grouping and the NULL filter are both required, because MAP raises an error on
// a duplicate or NULL key. The base expression is written twice, once for its length and once for
// the element, and must give the same array both times. The outer parentheses make the text a
// scalar subquery, usable wherever an expression is.
const char *const kUniqueTrino = R"j((
    SELECT MAP(ARRAY_AGG(key), ARRAY_AGG(val))
    FROM (
        SELECT key, MAX(idx) AS val
        FROM (
            SELECT ELEMENT_AT({{ jexpr(p('base')) }}, idx).{{ jexpr(p('key')) }} AS key, idx
            FROM UNNEST(SEQUENCE(1, CARDINALITY({{ jexpr(p('base')) }}))) AS t(idx)
        )
        WHERE key IS NOT NULL
        GROUP BY key
    )
))j";

// Same steps as the Trino text. generate_series(1, 0) yields no rows in DuckDB, so an empty base
// array leaves both outer aggregates without input.
const char *const kUniqueDuckdb = R"j((
    SELECT map(array_agg(key), array_agg(val))
    FROM (
        SELECT key, MAX(idx) AS val
        FROM (
            SELECT (list_element({{ jexpr(p('base')) }}, idx)).{{ jexpr(p('key')) }} AS key, idx
            FROM generate_series(1, len({{ jexpr(p('base')) }})) AS g(idx)
        )
        WHERE key IS NOT NULL
        GROUP BY key
    )
))j";

// get_field takes the field name as a string, not as an identifier, so the name is written as a
// literal and lowercased first: a key given as Customer_Id is looked up as 'customer_id'. The
// struct's field must therefore be named in lower case. The length is cast to a signed integer
// because array_length returns an unsigned one. The position is already called val in the
// innermost query, hence MAX(val) here.
const char *const kUniqueDatafusion = R"j((
    SELECT map(array_agg(key), array_agg(val))
    FROM (
        SELECT key, MAX(val) AS val
        FROM (
            SELECT get_field(array_element({{ jexpr(p('base')) }}, idx), {{ sql_string(p('key').get_value() | lower, language) }}) AS key, idx AS val
            FROM unnest(generate_series(1, CAST(array_length({{ jexpr(p('base')) }}) AS INT))) AS t(idx)
        )
        WHERE key IS NOT NULL
        GROUP BY key
    )
))j";

// Keys a, b, a, NULL give a -> [1, 3] and b -> [2]. Two orderings matter: the inner one by idx
// keeps positions ascending, and the outer one sorts keys and position lists alike by key. As a
// key occurs once after the grouping, that second order is unambiguous and entry n of one array
// belongs to entry n of the other.
const char *const kMultiTrino = R"j((
    SELECT MAP(ARRAY_AGG(key ORDER BY key), ARRAY_AGG(val ORDER BY key))
    FROM (
        SELECT key, array_agg(idx ORDER BY idx) AS val
        FROM (
            SELECT ELEMENT_AT({{ jexpr(p('base')) }}, idx).{{ jexpr(p('key')) }} AS key, idx
            FROM UNNEST(SEQUENCE(1, CARDINALITY({{ jexpr(p('base')) }}))) AS t(idx)
        )
        WHERE key IS NOT NULL
        GROUP BY key
    )
))j";

// Differs from the unique text in the inner aggregate, which collects the positions instead of
// keeping the highest. Both outer aggregates must keep the same ORDER BY key, or lists would be
// attached to the wrong keys.
const char *const kMultiDuckdb = R"j((
    SELECT map(array_agg(key ORDER BY key), array_agg(val ORDER BY key))
    FROM (
        SELECT key, array_agg(idx ORDER BY idx) AS val
        FROM (
            SELECT (list_element({{ jexpr(p('base')) }}, idx).{{ jexpr(p('key')) }}) AS key, idx
            FROM generate_series(1, len({{ jexpr(p('base')) }})) AS g(idx)
        )
        WHERE key IS NOT NULL
        GROUP BY key
    )
))j";

// Reads the key through get_field with a lowercased name, as the unique text for this engine does.
// Here val is first a single position and, one query further out, the ordered list of them.
const char *const kMultiDatafusion = R"j((
    SELECT map(array_agg(key ORDER BY key), array_agg(val ORDER BY key))
    FROM (
        SELECT key, array_agg(val ORDER BY val) AS val
        FROM (
            SELECT get_field(array_element({{ jexpr(p('base')) }}, idx), {{ sql_string(p('key').get_value() | lower, language) }}) AS key, idx AS val
            FROM unnest(generate_series(1, CAST(array_length({{ jexpr(p('base')) }}) AS INT))) AS t(idx)
        )
        WHERE key IS NOT NULL
        GROUP BY key
    )
))j";

void index_unique_function() {
  // The signature lists the types of the positions in order and then the result: two parameters,
  // three types. The key is a FIELD, the name of a column inside the rows, not a value to compare
  // with.
  dm::register_function({
      .name = "INDEX_UNIQUE",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS__INDEXING,
      .templates = {{LanguageEnum::TRINO, text(kUniqueTrino)},
                    {LanguageEnum::DUCKDB, text(kUniqueDuckdb)},
                    {LanguageEnum::BIGQUERY, dm::NO_TEMPLATE},
                    {LanguageEnum::DATAFUSION, text(kUniqueDatafusion)}},
      .positions = {"base", "key"},
      .evaluation_mode = {FULL, FULL},
      .signatures = {{DataTypeEnum::ARRAYROW, DataTypeEnum::FIELD, DataTypeEnum::INDEX}},
      .doc = doc("Returns an index unique computed from the given array and key.", 100,
                 {{"base", "ARRAY<ROW<T>>", "Array of rows to index"}, {"key", "FIELD", "Field name to use as lookup key"}},
                 {"INDEX", "Map from key values to array positions (1-based)"},
                 "- Creates a unique index mapping key values to array positions\n"
                 "- Each key maps to at most one position (the last occurrence if duplicates exist)\n"
                 "- Returns 1-based array indices\n"
                 "- NULL keys are excluded from the index\n"
                 "- Useful for efficient lookups with ELEMENT_AT_KEY\n"
                 "- If duplicate keys exist, keeps the last occurrence\n"
                 "- Use INDEX_MULTI for keys with multiple values"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_index_function", {Value("INDEX_UNIQUE")}),
  });
}

void index_multi_function() {
  // Shares its formatter with INDEX_UNIQUE; the Value passed along tells the formatter which of
  // the two names it is working for. The result type is also the same INDEX, so the signature does
  // not tell a map of positions from a map of lists.
  dm::register_function({
      .name = "INDEX_MULTI",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS__INDEXING,
      .templates = {{LanguageEnum::TRINO, text(kMultiTrino)},
                    {LanguageEnum::DUCKDB, text(kMultiDuckdb)},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, text(kMultiDatafusion)}},
      .positions = {"base", "key"},
      .evaluation_mode = {FULL, FULL},
      .signatures = {{DataTypeEnum::ARRAYROW, DataTypeEnum::FIELD, DataTypeEnum::INDEX}},
      .doc = doc("Returns an index multi computed from the given array and key.", 200,
                 {{"base", "ARRAY<ROW<T>>", "Array of rows to index"}, {"key", "FIELD", "Field name to use as lookup key"}},
                 {"INDEX", "Map from key values to arrays of positions (1-based)"},
                 "- Creates a multi-valued index mapping key values to arrays of positions\n"
                 "- Each key maps to an array of all positions with that key value\n"
                 "- Returns 1-based array indices sorted by position\n"
                 "- NULL keys are excluded from the index\n"
                 "- Useful for one-to-many lookups with ELEMENTS_AT_KEY\n"
                 "- Preserves all occurrences of duplicate keys\n"
                 "- Use INDEX_UNIQUE for keys with single values"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_index_function", {Value("INDEX_MULTI")}),
  });
}

void element_at_key_function() {
  // With the index a -> 3, b -> 2, key a reads element 3 of the base. Trino's subscript raises an
  // error for a missing key, and TRY turns that into NULL; removing it would make an unknown key
  // fail the query. The templates fetch parameters by name, so base may come first in the SQL
  // although callers pass it last. Inference is dynamic because the result type depends on the
  // base array.
  dm::register_function({
      .name = "ELEMENT_AT_KEY",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS__INDEXING,
      .templates = {{LanguageEnum::TRINO, text(R"j(TRY(element_at({{ jexpr(p('base')) }}, {{ jexpr(p('index')) }}[{{ jexpr(p('key')) }}])))j")},
                    {LanguageEnum::DUCKDB, text(R"j(list_element({{ jexpr(p('base')) }}, {{ jexpr(p('index')) }}[{{ jexpr(p('key')) }}]))j")},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, text(R"j(array_element({{ jexpr(p('base')) }}, {{ jexpr(p('index')) }}[{{ jexpr(p('key')) }}]))j")}},
      .positions = {"index", "key", "base"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns one element at the given key from the given index, array or array of rows.", 300,
                 {{"index", "INDEX", "Index to look up position from"},
                  {"key", "T", "Key to look up in the index"},
                  {"base", "ARRAY<ROW<T>>", "Array or array of rows to extract element from"}},
                 {"ROW<T>", "Single element at the position indicated by index[key]"},
                 "- Uses index to map key to array position\n"
                 "- Looks up key in index to find position\n"
                 "- Returns element at that position from base array\n"
                 "- Returns NULL if key not found in index\n"
                 "- Useful for efficient lookups with pre-computed indexes"),
  });
}

// A key the index does not hold has no positions: the look-up maps the
// empty list, which gives an empty array of the element type.
void elements_at_key_function() {
  // With a -> [1, 3], key a gives elements 1 and 3 in that order, as the transform keeps the order
  // of the list. Trino uses element_at on the map instead of a subscript, since it returns NULL
  // for a missing key and so lets COALESCE supply the empty list. DataFusion can build a multi
  // index with the text above but has no look-up of all elements here.
  dm::register_function({
      .name = "ELEMENTS_AT_KEY",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS__INDEXING,
      .templates = {{LanguageEnum::TRINO,
                     text(R"j(TRY(TRANSFORM(COALESCE(element_at({{ jexpr(p('index')) }}, {{ jexpr(p('key')) }}), ARRAY[]), x->element_at({{ jexpr(p('base')) }}, x))))j")},
                    {LanguageEnum::DUCKDB, text(R"j(list_transform(
    coalesce({{ jexpr(p('index')) }}[{{ jexpr(p('key')) }}], []),
    x -> list_element({{ jexpr(p('base')) }}, x)
))j")},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"index", "key", "base"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns multiple elements at the given key from the given index, array or array of rows.", 400,
                 {{"index", "INDEX", "Index to look up positions from"},
                  {"key", "T", "Key to look up in the index"},
                  {"base", "ARRAY<ROW<T>>", "Array or array of rows to extract elements from"}},
                 {"ARRAY<ROW<T>>", "Multiple elements at the positions indicated by index[key]"},
                 "- Uses index to map key to multiple array positions\n"
                 "- Looks up key in index to find array of positions\n"
                 "- Returns elements at those positions from base array\n"
                 "- Returns empty array if key not found in index\n"
                 "- Useful for one-to-many lookups with multi-valued indexes"),
  });
}

}  // namespace

// Returns the very texts registered for ARRAY_CONSTRUCTOR, so an edit to either constant changes
// both uses. The pointer refers to a string literal: it stays valid for the whole run and must not
// be freed.
const char *array_constructor_template_text(bool datafusion) {
  return datafusion ? kArrayConstructorDatafusion : kArrayConstructorSql;
}

// The functions called here are local to this source, so a new one takes effect only once it is
// added to this list.
void register_corvex_array_functions() {
  array_constructor_function();
  index_unique_function();
  index_multi_function();
  element_at_key_function();
  elements_at_key_function();
}

}  // namespace tarnwick::translator::functions
