// Comparison functions and operators: ordering comparisons and equality,
// range, NULL and distinctness tests, GREATEST and LEAST, LIKE and IN lists.
#include <string>

#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/shared/railroad.h"
#include "components/translator/functions/sql/comparison_logic_time.h"
#include "datamodel/functions/example.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/metadata.h"
#include "datamodel/translator/sql_utils.h"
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
using shared::ValueMap;

namespace {

// Registers the comparison functions: for each, SQL templates with p('...') placeholders, the
// argument positions, the type rules, the documentation and the formatter for its operator form.
// Functions of one kind go through a shared registrar that takes the SQL keyword or sign, so a
// pair such as BETWEEN and NOT BETWEEN differs only in that word and its texts. Languages get
// their own template where their NULL, infinity or escape rules differ.
// register_comparison_functions runs the groups, and comparison_signatures offers the type table
// to other files.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;
// Used for the positions that hold a list of any length: the arguments of GREATEST and LEAST, and
// the list of IN and NOT IN.
const EvaluationModeEnum ARRAY = EvaluationModeEnum::DYNAMIC_ARRAY;
const char *const kOperatorsLink = "[Operators](/docs/corvex/syntax_reference/all_operators)";

// An expected result as a pair of text and type. A NULL result is passed as the text "NULL", so
// its type still says BOOLEAN.
Value boolean_out(const char *value) { return Value(ValueList{Value(value), shared::enum_value(DataTypeEnum::BOOLEAN)}); }
// The same pair for results of other types, as GREATEST and LEAST return the type of their
// arguments.
Value typed_out(const char *value, DataTypeEnum type) { return Value(ValueList{Value(value), shared::enum_value(type)}); }

// A formatter taking the precedence (and other keywords) as its trailing map.
Value formatter(const char *name, ValueList args, ValueMap keywords) {
  // The map must come last, after the plain arguments. For EQUALS the list becomes "=", followed
  // by a map with has_digits and prec. Since args is a copy, the push does not touch the caller's
  // list.
  args.push_back(Value(std::move(keywords)));
  return dm::formatter_ref(name, std::move(args));
}

// Comparable types, in the order of the "partial_ordering" subset.
std::vector<dm::Signature> comparison_table(int shape) {
  // The shape picks the row layout, with the result type last: 1 is one value, 2 is two values and
  // optional digits, 3 is three values. Any other number matches no test and returns an empty
  // table.
  std::vector<dm::Signature> rows;
  // The value positions in a row share the type t, so a mixed pair such as BIGINT and VARCHAR has
  // no row of its own.
  for (DataTypeEnum t : shared::data_type_subset("partial_ordering")) {
    if (shape == 1) rows.push_back({t, DataTypeEnum::BOOLEAN});
    // Two rows per type: one with a BIGINT digits argument and one with EMPTY, for a call that
    // leaves it out. For BIGINT values these are BIGINT, BIGINT, BIGINT, BOOLEAN and BIGINT,
    // BIGINT, EMPTY, BOOLEAN.
    if (shape == 2)
      for (DataTypeEnum d : {DataTypeEnum::BIGINT, DataTypeEnum::EMPTY}) rows.push_back({t, t, d, DataTypeEnum::BOOLEAN});
    // Three values of one type, the layout of a test against a lower and an upper bound.
    if (shape == 3) rows.push_back({t, t, t, DataTypeEnum::BOOLEAN});
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Ordering comparisons and equality

std::string binary_comparison_template(const std::string &sign) {
  // The sign goes into both branches, and the branch is chosen at rendering by whether digits was
  // given. With digits both sides are cast to that many decimals first: 1.234 < 1.239 is TRUE as
  // it stands, but with digits 1 both sides are 1.2 and the result is FALSE. DECIMAL(18,d) leaves
  // 18 - d places before the point, so with digits 2 a value may have at most 16. The digits land
  // inside a type name, where SQL wants a constant and not a column.
  return "\n            {% if p('digits').is_empty() %}\n                ({{ jexpr(p('expr1')) }} " + sign +
         " {{ jexpr(p('expr2')) }})\n            {% else %}\n                (CAST({{ jexpr(p('expr1')) }} AS "
         "DECIMAL(18,{{ jexpr(p('digits')) }})) " +
         sign +
         " CAST({{ jexpr(p('expr2')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})))\n            {% endif %}\n        ";
}

// Builds the documentation for comparisons of two values with optional digits; EQUALS uses it as
// well as the functions from register_binary_comparison.
dm::FunctionDocPtr comparison_doc(const char *description, int64_t order, const char *returns, const char *notes) {
  // Parameter names match the positions of those declarations, and digits is the only one marked
  // optional.
  return dm::FunctionDoc::create(
      {.description = description,
       .display_order = order,
       .signatures = {{.parameters = {{.name = "expr1", .type = "T", .description = "First value to compare"},
                                      {.name = "expr2", .type = "T", .description = "Second value to compare"},
                                      {.name = "digits",
                                       .type = "BIGINT",
                                       .description = "Optional decimal precision for numeric comparisons",
                                       .optional = true}},
                       .return_type = dm::DocReturn{"BOOLEAN", returns}}},
       .notes = notes,
       .see_also = {kOperatorsLink}});
}

// Registers a comparison whose SQL is the same in the languages it serves, apart from the sign.
// The flag with_table chooses between a fixed table of types and inference for each call.
void register_binary_comparison(const char *name, FunctionCategoryEnum category, const char *sign, const char *description,
                                int64_t order, const char *returns, const char *notes, bool with_table = false) {
  // The declaration is kept in a variable because the type rules are filled in afterwards. The
  // sign serves twice, in the SQL text and as the symbol of the operator form, so the two cannot
  // drift apart.
  dm::FunctionDeclaration d{
      .name = name,
      .category = category,
      .templates = {{LanguageEnum::SQL, text(binary_comparison_template(sign))}},
      .positions = {"expr1", "expr2", "digits"},
      .evaluation_mode = {FULL, FULL, FULL},
      .doc = comparison_doc(description, order, returns, notes),
      .has_operator_form = true,
      .formatting_function = formatter("binary_op", {Value(sign)}, {{"has_digits", Value(true)}, {"prec", Value("PREDICATE")}}),
  };
  // Exactly one of the two is set: shape 2 fits the positions expr1, expr2 and digits, with EMPTY
  // where digits is missing. In that case inference_mode stays at the default of the declaration.
  if (with_table)
    d.signatures = comparison_table(2);
  else
    d.inference_mode = InferenceModeEnum::DYNAMIC;
  // The declaration is moved from here and must not be read afterwards.
  dm::register_function(std::move(d));
}

// DECIMAL can hold neither infinity nor NaN, so the CASE tests for both before the cast and
// answers NULL. The NULL is cast to BOOLEAN so that the branches agree in type. A NULL input makes
// the tests NULL, not TRUE, so it falls through to ELSE, where comparing with NULL gives NULL
// again. Without digits there is no cast, and a plain = is enough.
const char *const kEqualsDuckdb = R"j(
            {% if p('digits').is_empty() %}
                ({{ jexpr(p('expr1')) }} = {{ jexpr(p('expr2')) }})
            {% else %}
                CASE
                    WHEN ISINF({{ jexpr(p('expr1')) }}) OR ISINF({{ jexpr(p('expr2')) }}) THEN NULL::BOOLEAN
                    WHEN ISNAN({{ jexpr(p('expr1')) }}) OR ISNAN({{ jexpr(p('expr2')) }}) THEN NULL::BOOLEAN
                    ELSE (CAST({{ jexpr(p('expr1')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})) = CAST({{ jexpr(p('expr2')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})))
                END
            {% endif %}
        )j";

// For arrays and rows, = in Trino cannot give TRUE once a NULL element is involved; IS NOT
// DISTINCT FROM counts two NULL elements as equal, so ARRAY[1, NULL] equals itself. Only the type
// of expr1 is looked at, which relies on both sides having the same kind of type. With digits the
// values are numbers, and infinity and NaN are answered with NULL before the DECIMAL cast.
const char *const kEqualsTrino = R"j(
{% if p('digits').is_empty() %}
    {% if gto(p('expr1')).is_array() or gto(p('expr1')).is_row() %}
        ({{ jexpr(p('expr1')) }} IS NOT DISTINCT FROM {{ jexpr(p('expr2')) }})
    {% else %}
        ({{ jexpr(p('expr1')) }} = {{ jexpr(p('expr2')) }})
    {% endif %}
{% else %}
    CASE
        WHEN is_infinite({{ jexpr(p('expr1')) }}) OR is_infinite({{ jexpr(p('expr2')) }}) THEN NULL
        WHEN is_nan({{ jexpr(p('expr1')) }}) OR is_nan({{ jexpr(p('expr2')) }}) THEN NULL
        ELSE (CAST({{ jexpr(p('expr1')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})) = CAST({{ jexpr(p('expr2')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})))
    END
{% endif %}
)j";

// NUMERIC has a fixed scale of 9, so the values are rounded to `digits`
// places before they are compared, as in the other dialects.
const char *const kEqualsBigquery = R"j(
{% if p('digits').is_empty() %}
    {% if gto(p('expr1')).is_array() or gto(p('expr1')).is_row() %}
        (TO_JSON_STRING({{ jexpr(p('expr1')) }}) = TO_JSON_STRING({{ jexpr(p('expr2')) }}))
    {% else %}
        ({{ jexpr(p('expr1')) }} = {{ jexpr(p('expr2')) }})
    {% endif %}
{% else %}
    CASE
        WHEN IS_INF({{ jexpr(p('expr1')) }}) OR IS_INF({{ jexpr(p('expr2')) }}) THEN NULL
        WHEN IS_NAN({{ jexpr(p('expr1')) }}) OR IS_NAN({{ jexpr(p('expr2')) }}) THEN NULL
        ELSE (ROUND(CAST({{ jexpr(p('expr1')) }} AS NUMERIC), {{ jexpr(p('digits')) }}) = ROUND(CAST({{ jexpr(p('expr2')) }} AS NUMERIC), {{ jexpr(p('digits')) }}))
    END
{% endif %}
)j";

// Taking abs first lets one comparison catch both infinities, since -Infinity becomes Infinity.
// The casts to DOUBLE let isnan and the infinity test work on integer and decimal arguments too.
// As in the other dialects, these tests stand before the DECIMAL cast, which has no form for such
// values.
const char *const kEqualsDatafusion = R"j(
            {% if p('digits').is_empty() %}
                ({{ jexpr(p('expr1')) }} = {{ jexpr(p('expr2')) }})
            {% else %}
                CASE
                    WHEN abs(CAST({{ jexpr(p('expr1')) }} AS DOUBLE)) = CAST('Infinity' AS DOUBLE) OR abs(CAST({{ jexpr(p('expr2')) }} AS DOUBLE)) = CAST('Infinity' AS DOUBLE) THEN NULL
                    WHEN isnan(CAST({{ jexpr(p('expr1')) }} AS DOUBLE)) OR isnan(CAST({{ jexpr(p('expr2')) }} AS DOUBLE)) THEN NULL
                    ELSE (CAST({{ jexpr(p('expr1')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})) = CAST({{ jexpr(p('expr2')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})))
                END
            {% endif %}
        )j";

// Registers the four ordering comparisons, then EQUALS and NOT_EQUALS. Only EQUALS is declared in
// full, because its text depends on the language.
void register_ordering_and_equality() {
  // The number after the description is the display order within a category: 100 here, 200 for <=,
  // 300 for > and 400 for >=. The calls below are in a different order, which has no bearing on
  // it.
  register_binary_comparison("LESS_THAN", FunctionCategoryEnum::COMPARISON__ORDERING, "<",
                             "Returns TRUE if the first value is strictly less than the second value", 100,
                             "TRUE if expr1 < expr2, FALSE otherwise, NULL if either value is NULL", R"j(
- Both values must be of comparable types
- NULL comparisons always return NULL (three-valued logic)
- For strings, uses lexicographic (dictionary) ordering
- For dates/timestamps, earlier dates are "less than" later dates
- Supports optional decimal precision for numeric comparisons
)j");
  // Digits can turn a strict comparison around: 2.004 > 2.001 is TRUE, but with digits 2 both
  // sides become 2.00 and the result is FALSE.
  register_binary_comparison("GREATER_THAN", FunctionCategoryEnum::COMPARISON__ORDERING, ">",
                             "Returns TRUE if the first value is strictly greater than the second value", 300,
                             "TRUE if expr1 > expr2, FALSE otherwise, NULL if either value is NULL", R"j(
- Both values must be of comparable types
- NULL comparisons always return NULL (three-valued logic)
- For strings, uses lexicographic (dictionary) ordering
- For dates/timestamps, later dates are "greater than" earlier dates
- Supports optional decimal precision for numeric comparisons
)j");
  // Here digits work the other way: 2.001 <= 2 is FALSE, while with digits 2 it compares 2.00 <=
  // 2.00 and is TRUE.
  register_binary_comparison("LESS_THAN_OR_EQUALS", FunctionCategoryEnum::COMPARISON__ORDERING, "<=",
                             "Returns TRUE if the first value is less than or equal to the second value", 200,
                             "TRUE if expr1 <= expr2, FALSE otherwise, NULL if either value is NULL", R"j(
- Both values must be of comparable types
- NULL comparisons always return NULL (three-valued logic)
- Returns TRUE if values are equal OR first is less than second
- For strings, uses lexicographic (dictionary) ordering
- For dates/timestamps, compares chronologically
- Supports optional decimal precision for numeric comparisons
)j");
  // The one comparison registered with the signature table, through the last argument; the other
  // callers leave the flag at false and infer the types for each call.
  register_binary_comparison("GREATER_THAN_OR_EQUALS", FunctionCategoryEnum::COMPARISON__ORDERING, ">=",
                             "Returns TRUE if the first value is greater than or equal to the second value", 400,
                             "TRUE if expr1 >= expr2, FALSE otherwise, NULL if either value is NULL", R"j(
- Both values must be of comparable types
- NULL comparisons always return NULL (three-valued logic)
- Returns TRUE if values are equal OR first is greater than second
- For strings, uses lexicographic (dictionary) ordering
- For dates/timestamps, compares chronologically
- Supports optional decimal precision for numeric comparisons
)j",
                             /*with_table=*/true);
  // Four language texts and no general SQL entry, so a change to the rule for digits, NULL or
  // nested values has to be made in each of the four, and a new language needs its own. The
  // positions and the formatter match those of register_binary_comparison, with = as the symbol.
  dm::register_function({
      .name = "EQUALS",
      .category = FunctionCategoryEnum::COMPARISON__EQUALITY,
      .templates = {{LanguageEnum::DUCKDB, text(kEqualsDuckdb)},
                    {LanguageEnum::TRINO, text(kEqualsTrino)},
                    {LanguageEnum::BIGQUERY, text(kEqualsBigquery)},
                    {LanguageEnum::DATAFUSION, text(kEqualsDatafusion)}},
      .positions = {"expr1", "expr2", "digits"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = comparison_doc("Returns TRUE if the first value equals the second value", 100,
                            "TRUE if expr1 = expr2, FALSE otherwise, NULL if either value is NULL", R"j(
- Both values must be of the same or compatible types
- NULL comparisons always return NULL (three-valued logic)
- For strings, performs case-sensitive exact match
- For numeric types, supports optional decimal precision
- For dates/timestamps, compares exact date and time values
)j"),
      .has_operator_form = true,
      .formatting_function = formatter("binary_op", {Value("=")}, {{"has_digits", Value(true)}, {"prec", Value("PREDICATE")}}),
  });
  // Goes back to the shared text, with != as the sign in both branches. With digits 2, 1.001 !=
  // 1.004 compares 1.00 with 1.00 and is FALSE. The display order starts over in the equality
  // category, so 200 puts it right after EQUALS.
  register_binary_comparison("NOT_EQUALS", FunctionCategoryEnum::COMPARISON__EQUALITY, "!=",
                             "Returns TRUE if the first value does not equal the second value", 200,
                             "TRUE if expr1 != expr2, FALSE otherwise, NULL if either value is NULL", R"j(
- Both values must be of the same or compatible types
- NULL comparisons always return NULL (three-valued logic)
- For strings, performs case-sensitive comparison
- For numeric types, supports optional decimal precision
- Opposite of EQUALS function
)j");
}

// ---------------------------------------------------------------------------
// Range, NULL and distinctness tests

std::string range_template(const std::string &keyword) {
  // With digits all three values are cast, not just the tested one, so that the bounds are
  // compared at the same scale. For 2.004 between 1 and 2 the plain test is FALSE; with digits 2
  // it reads 2.00 BETWEEN 1.00 AND 2.00 and is TRUE. The outer parentheses keep the AND of the
  // range apart from an AND around it. The bounds are not swapped: with lower above upper, BETWEEN
  // finds nothing.
  return "{% if p('digits').is_empty() %}\n                ({{ jexpr(p('expr')) }} " + keyword +
         " {{ jexpr(p('lower')) }} AND {{ jexpr(p('upper')) }})\n            {% else %}\n                (CAST({{ "
         "jexpr(p('expr')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})) " +
         keyword +
         " CAST({{ jexpr(p('lower')) }} AS DECIMAL(18,{{ jexpr(p('digits')) }})) AND CAST({{ jexpr(p('upper')) }} AS "
         "DECIMAL(18,{{ jexpr(p('digits')) }})))\n            {% endif %}\n        ";
}

// Shared by both range tests, so only the sentence about the result differs. Both bounds are
// inclusive, also for NOT BETWEEN, where a value equal to a bound gives FALSE.
dm::DocSignature range_signature(const char *returns) {
  return {.parameters = {{.name = "expr", .type = "T", .description = "Expression to test"},
                         {.name = "lower", .type = "T", .description = "Minimum value of the range (inclusive)"},
                         {.name = "upper", .type = "T", .description = "Maximum value of the range (inclusive)"},
                         {.name = "digits",
                          .type = "BIGINT",
                          .description = "Optional decimal precision for numeric comparisons",
                          .optional = true}},
          .return_type = dm::DocReturn{"BOOLEAN", returns}};
}

// Registers BETWEEN or NOT BETWEEN; the keyword alone decides which of the two the declaration
// means.
void register_range(const char *name, const char *keyword, dm::FunctionDocPtr doc) {
  // The same keyword goes into the SQL text and the formatter. The four positions must keep the
  // names that range_template reads, and evaluation_mode needs one entry for each.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::COMPARISON__ORDERING,
      .templates = {{LanguageEnum::SQL, text(range_template(keyword))}},
      .positions = {"expr", "lower", "upper", "digits"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = std::move(doc),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("between_like", {Value(keyword)}),
  });
}

// Registers IS NULL or IS NOT NULL as a keyword written after the expression.
void register_null_test(const char *name, const char *keyword, const char *description, int64_t order,
                        const char *param_description, const char *returns, const char *notes) {
  // The SQL text reads only expr, giving for example (x IS NULL); the type position serves the
  // type check and the operator form, where it is written after the keyword as in x IS
  // NULL::BIGINT. Dropping it because the text ignores it would break that form.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::COMPARISON__EQUALITY,
      .templates = {{LanguageEnum::SQL, text(std::string("({{ jexpr(p('expr')) }} ") + keyword + ")")}},
      .positions = {"expr", "type"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.description = description,
                                      .display_order = order,
                                      .signatures = {{.parameters = {{.name = "expr", .type = "T", .description = param_description},
                                                                     {.name = "type", .type = "TYPE", .description = "The type of expr"}},
                                                      .return_type = dm::DocReturn{"BOOLEAN", returns}}},
                                      .notes = notes}),
      .has_operator_form = true,
      .formatting_function = formatter("postfix_keyword_typed", {Value(keyword)}, {{"prec", Value("PREDICATE")}}),
  });
}

// The examples of DISPLAYS_AS (`same` TRUE) and NOT_DISPLAYS_AS (FALSE).
std::vector<dm::ExampleItem> distinctness_examples(const char *keyword, bool same) {
  // Here t is the answer for two values that are alike and f the answer for two that differ. For
  // NOT DISPLAYS AS the texts are swapped, so t holds "FALSE".
  const char *t = same ? "TRUE" : "FALSE";
  const char *f = same ? "FALSE" : "TRUE";
  // Puts the operator form together, so call("1", "2") with the keyword DISPLAYS AS gives "1
  // DISPLAYS AS 2".
  auto call = [&](const char *a, const char *b) { return std::string(a) + " " + keyword + " " + b; };
  // One list serves both functions, since each result is written as t or f. The NULL cases are the
  // ones that set these operators apart from = and !=: two NULLs count as alike, and the result is
  // never NULL.
  return {dm::examples_label("Basic comparisons"),
          dm::example(call("1", "1"), t, boolean_out(t), "Same values"),
          dm::example(call("1", "2"), f, boolean_out(f), "Different values"),
          dm::examples_label("NULL handling"),
          dm::example(call("NULL::BIGINT", "NULL::BIGINT"), t, boolean_out(t), "Both NULL"),
          dm::example(call("NULL::BIGINT", "1"), f, boolean_out(f), "NULL vs non-NULL"),
          dm::example(call("1", "NULL::BIGINT"), f, boolean_out(f), "Non-NULL vs NULL"),
          dm::examples_label("Other types"),
          dm::example(call("1e0", "1e0"), t, boolean_out(t), "Same doubles"),
          dm::example(call("NULL::DOUBLE", "NULL::DOUBLE"), t, boolean_out(t), "Both NULL doubles")};
}

// Takes two spellings: keyword is the one used in the operator form and the examples, sql_keyword
// the one written into the SQL. The alias, keyword and sql_keyword arguments stand side by side
// with the same type, so mixing them up still compiles. The flag same affects only the examples,
// and must agree with the keywords.
void register_distinctness(const char *name, const char *alias, const char *keyword, const char *sql_keyword, bool same,
                           dm::FunctionDocPtr doc) {
  // DISPLAYS AS, for instance, is written as (a IS NOT DISTINCT FROM b). There is no digits
  // position, so the values are compared as they are. The alias is a second name for the same
  // declaration.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::COMPARISON__EQUALITY,
      .templates = {{LanguageEnum::SQL,
                     text(std::string("({{ jexpr(p('expr1')) }} ") + sql_keyword + " {{ jexpr(p('expr2')) }})")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = std::move(doc),
      .examples = distinctness_examples(keyword, same),
      .has_operator_form = true,
      .formatting_function = formatter("binary_keyword", {Value(keyword)}, {{"prec", Value("PREDICATE")}}),
      .aliases = {{alias}},
  });
}

// Like the parameters in comparison_doc but without digits, which the distinctness tests do not
// take.
dm::DocSignature pair_signature(const char *returns) {
  return {.parameters = {{.name = "expr1", .type = "T", .description = "First value to compare"},
                         {.name = "expr2", .type = "T", .description = "Second value to compare"}},
          .return_type = dm::DocReturn{"BOOLEAN", returns}};
}

// Registers three pairs, each made of a test and its opposite: ranges, NULL tests and
// distinctness. When changing one of a pair, check the other, as their notes refer to each other.
void register_range_null_and_distinctness() {
  // The name and the keyword are equal here, while the next call needs an underscore in the name
  // and a space in the keyword, which is why both are passed.
  register_range("BETWEEN", "BETWEEN",
                 dm::FunctionDoc::create({.description = "Returns TRUE if a value is within a specified range (inclusive)",
                                          .display_order = 500,
                                          .signatures = {range_signature(
                                              "TRUE if expr is within the range, FALSE otherwise, NULL if any value is NULL")},
                                          .notes = R"j(
- All three values must be of comparable types
- The range is inclusive of both bounds
- NULL comparisons always return NULL (three-valued logic)
- Equivalent to: value >= lower_bound AND value <= upper_bound
- For strings, uses lexicographic (dictionary) ordering
- For dates, compares chronologically
- Supports optional decimal precision for numeric comparisons
)j",
                                          .see_also = {kOperatorsLink}}));
  // The keyword with its space goes into the SQL as it is. A value on a bound is inside the range:
  // 2 NOT BETWEEN 1 AND 2 is FALSE, and 3 NOT BETWEEN 1 AND 2 is TRUE.
  register_range("NOT_BETWEEN", "NOT BETWEEN",
                 dm::FunctionDoc::create(
                     {.description = "Returns TRUE if a value is NOT within a specified range (inclusive).",
                      .display_order = 600,
                      .signatures = {range_signature(
                          "TRUE if expr is not within the range, FALSE otherwise, NULL if any value is NULL")},
                      .notes = R"j(- Returns TRUE if expr < lower OR expr > upper
- Range is inclusive of both bounds
- NULL comparisons return NULL (three-valued logic)
- Opposite of BETWEEN function
- All values must be of comparable types
- For strings, uses lexicographic (dictionary) ordering
- For dates, compares chronologically
- Can use operator syntax: `value NOT BETWEEN lower_bound AND upper_bound`)j"}));
  // The display order goes on from EQUALS and NOT_EQUALS, as the NULL tests share their category.
  register_null_test("IS_NULL", "IS NULL", "Returns TRUE if the expression evaluates to NULL.", 300,
                     "Expression to test for NULL", "TRUE if expr is NULL, FALSE otherwise",
                     R"j(- Only reliable way to test for NULL values
- Using `= NULL` or `!= NULL` always returns NULL, not TRUE/FALSE
- Works with any data type
- Never returns NULL itself - always Returns TRUE or FALSE
- The operator form names the tested type: `expression IS NULL::BIGINT`; without it the call fails with COMPARISON-TYPE-EMPTY)j");
  // Unlike !=, this gives TRUE or FALSE for a NULL input as well, so it can be used directly as a
  // filter condition.
  register_null_test("IS_NOT_NULL", "IS NOT NULL", "Returns TRUE if the expression does NOT evaluate to NULL.", 400,
                     "Expression to test for non-NULL", "TRUE if expr is not NULL, FALSE otherwise",
                     R"j(- Opposite of IS_NULL function
- Only reliable way to test for non-NULL values
- Using `!= NULL` always returns NULL, not TRUE/FALSE
- Works with any data type
- Never returns NULL itself - always Returns TRUE or FALSE
- The operator form names the tested type: `expression IS NOT NULL::BIGINT`; without it the call fails with COMPARISON-TYPE-EMPTY)j");
  // DISTINCT in the SQL corresponds to NOT in the operator form, so same is false and the examples
  // expect FALSE for equal values. 1 against NULL gives TRUE, where 1 != NULL would give NULL.
  register_distinctness(
      "NOT_DISPLAYS_AS", "IS_DISTINCT_FROM", "NOT DISPLAYS AS", "IS DISTINCT FROM", false,
      dm::FunctionDoc::create(
          {.description = "Returns TRUE if two values are distinct, treating NULL values as comparable.",
           .display_order = 600,
           .signatures = {pair_signature("TRUE if values are distinct, FALSE otherwise")},
           .notes = R"j(- Unlike regular inequality (`!=`), this function treats NULL values as comparable
- `NULL NOT_DISPLAYS_AS NULL` Returns FALSE (they are not distinct)
- `value NOT_DISPLAYS_AS NULL` Returns TRUE if value is not NULL
- `NULL NOT_DISPLAYS_AS value` Returns TRUE if value is not NULL
- Both values must be of the same type
- Standard SQL alias: IS_DISTINCT_FROM
- Can be used with operator syntax: `value1 IS DISTINCT FROM value2`)j",
           .see_also = {kOperatorsLink, "[DISPLAYS_AS](/docs/corvex/syntax_reference/all_functions/comparison/displays_as)"}}));
  // The SQL keyword contains NOT although the operator form does not, so the negation sits on the
  // other side than in the call above. Equal values, two NULLs included, give TRUE, hence same is
  // true.
  register_distinctness(
      "DISPLAYS_AS", "IS_NOT_DISTINCT_FROM", "DISPLAYS AS", "IS NOT DISTINCT FROM", true,
      dm::FunctionDoc::create(
          {.description = "Returns TRUE if two values are not distinct, treating NULL values as comparable.",
           .display_order = 500,
           .signatures = {pair_signature("TRUE if values are not distinct, FALSE otherwise")},
           .notes = R"j(- Unlike regular equality (`=`), this function treats NULL values as comparable
- `NULL DISPLAYS_AS NULL` Returns TRUE (they are the same)
- `value DISPLAYS_AS NULL` Returns FALSE if value is not NULL
- `NULL DISPLAYS_AS value` Returns FALSE if value is not NULL
- Both values must be of the same type
- Standard SQL alias: IS_NOT_DISTINCT_FROM
- Opposite of NOT_DISPLAYS_AS function
- Can be used with operator syntax: `value1 IS NOT DISTINCT FROM value2`)j",
           .see_also = {kOperatorsLink,
                        "[NOT_DISPLAYS_AS](/docs/corvex/syntax_reference/all_functions/comparison/not_displays_as)"}}));
}

// ---------------------------------------------------------------------------
// GREATEST and LEAST

std::string extremum_list() {
  // Returns template text, not a finished list: the loop runs at rendering over the arguments of
  // the call. Arguments a, b, c become "a, b, c", with no comma after the last.
  return "{% for expr in gie(p('exprs')) %}{{ jexpr(expr) }}{{ ', ' if not loop.last }}{% endfor %}";
}

// DuckDB and DataFusion ignore NULL arguments; the documented result is
// NULL as soon as one argument is NULL.
void register_extremum_function(const std::string &keyword) {
  // The list is a piece of template that is pasted in several places below, so the arguments are
  // rendered more than once in the DuckDB and DataFusion texts.
  const std::string list = extremum_list();
  // The end of the CASE that DuckDB and DataFusion share: by then no argument is NULL, and the
  // built-in function can pick the value. It must follow a complete WHEN ... THEN NULL.
  const std::string tail = "\n                ELSE " + keyword + "(" + list + ")\n            END\n        ";
  // The general text calls the built-in function directly and relies on it to return NULL for a
  // NULL argument. DuckDB maps the arguments to IS NULL flags: for 1, NULL, 3 these are false,
  // true, false, so list_bool_or is true and the result is NULL. DataFusion chains the same tests
  // with OR. The suffix _FN keeps this name apart from the operator, registered with _OP, which
  // carries the description and the examples.
  dm::register_function({
      .name = keyword + "_FN",
      .category = FunctionCategoryEnum::COMPARISON__ORDERING,
      .templates = {{LanguageEnum::SQL, text(keyword + "(" + list + ")")},
                    {LanguageEnum::DUCKDB, text("\n            CASE\n                WHEN list_bool_or(list_apply(ARRAY[" + list +
                                                "], x -> x IS NULL)) THEN NULL" + tail)},
                    {LanguageEnum::DATAFUSION,
                     text("\n            CASE\n                WHEN {% for expr in gie(p('exprs')) %}{{ jexpr(expr) }} IS "
                          "NULL{{ ' OR ' if not loop.last }}{% endfor %} THEN NULL" +
                          tail)}},
      .positions = {"exprs"},
      .evaluation_mode = {ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_variadic_op", {Value(keyword), Value("exprs")}),
  });
}

// Documents a single expr that stands for any number of arguments; the result has the type of the
// arguments.
dm::DocSignature extremum_signature(const char *returns) {
  return {.parameters = {{.name = "expr", .type = "T", .description = "Expression to compare"}},
          .return_type = dm::DocReturn{"T", returns}};
}

// Registers each of the two twice: an operator entry with the documentation, then a function entry
// with the SQL.
void register_greatest_and_least() {
  // display_name is the word users write, while name carries _OP so that it does not clash with
  // the function entry. The result for 'a' and 'A' is 'a', because lower-case letters have the
  // higher character codes, 97 against 65. One example has a NULL argument and expects NULL, which
  // is the case that the CASE texts exist for.
  dm::register_operator({
      .name = "GREATEST_OP",
      .display_name = "GREATEST",
      .category = FunctionCategoryEnum::COMPARISON__ORDERING,
      .doc = dm::OperatorDoc::create({.description = "Returns the greatest (maximum) value from a list of arguments.",
                                      .display_order = 800,
                                      .railroad_diagram = generate_unbounded_railroad("GREATEST", "expr"),
                                      .signatures = {extremum_signature("The greatest value")},
                                      .notes = R"j(- All arguments must be of the same or compatible types
- If any argument is NULL, the result is NULL
- For strings, uses lexicographic (dictionary) ordering
- For dates/timestamps, returns the latest date/time
- Can accept any number of arguments (not just two)
- Equivalent to finding the maximum value across multiple columns
- Opposite of LEAST function)j"}),
      .examples = {{dm::examples_label("Numeric values"),
                    dm::example("GREATEST(1, 5, 3)", "5", typed_out("5", DataTypeEnum::BIGINT), "Numeric maximum"),
                    dm::example("GREATEST(1, 1, 1)", "1", typed_out("1", DataTypeEnum::BIGINT), "All same values"),
                    dm::example("GREATEST(-5, -1, -10)", "-1", typed_out("-1", DataTypeEnum::BIGINT), "Negative numbers"),
                    dm::example("GREATEST(NULL::BIGINT, 5, 3)", "NULL::BIGINT", typed_out("NULL", DataTypeEnum::BIGINT),
                                "NULL input"),
                    dm::examples_label("Other types"),
                    dm::example("GREATEST('apple', 'banana', 'cherry')", "'cherry'",
                                typed_out("cherry", DataTypeEnum::VARCHAR), "String maximum"),
                    dm::example("GREATEST('a', 'A')", "'a'", typed_out("a", DataTypeEnum::VARCHAR), "Case sensitive"),
                    dm::example("GREATEST(1.5, 2.3, 1.1)", "2.3", typed_out("2.3", DataTypeEnum::DECIMAL),
                                "Decimal numbers")}},
  });
  // Adds the SQL side under the name GREATEST_FN; the same word is the function called in the SQL
  // and the one given to the formatter.
  register_extremum_function("GREATEST");
  // Mirrors the entry above with the minimum. Its syntax diagram is written out here, while
  // GREATEST has its diagram generated, so a change to one does not carry over to the other. The
  // display order 700 puts it before GREATEST with 800.
  dm::register_operator({
      .name = "LEAST_OP",
      .display_name = "LEAST",
      .category = FunctionCategoryEnum::COMPARISON__ORDERING,
      .doc = dm::OperatorDoc::create({.description = "Returns the least (minimum) value from a list of arguments.",
                                      .display_order = 700,
                                      .railroad_diagram = R"j(
Diagram(
  Sequence(
    Terminal("LEAST"),
    Terminal("("),
    Sequence(
      NonTerminal("expr"),
      Terminal(","),
    ),
    Terminal(")"),
  )
))j",
                                      .signatures = {extremum_signature("The least value")},
                                      .notes = R"j(- All arguments must be of the same or compatible types
- If any argument is NULL, the result is NULL
- For strings, uses lexicographic (dictionary) ordering
- For dates/timestamps, returns the earliest date/time
- Can accept any number of arguments (not just two)
- Equivalent to finding the minimum value across multiple columns
- Opposite of GREATEST function)j"}),
      .examples = {{dm::examples_label("Numeric values"),
                    dm::example("LEAST(1, 5, 3)", "1", typed_out("1", DataTypeEnum::BIGINT), "Numeric minimum"),
                    dm::example("LEAST(1, 1, 1)", "1", typed_out("1", DataTypeEnum::BIGINT), "All same values"),
                    dm::example("LEAST(-5, -1, -10)", "-10", typed_out("-10", DataTypeEnum::BIGINT), "Negative numbers"),
                    dm::example("LEAST(NULL::BIGINT, 5, 3)", "NULL::BIGINT", typed_out("NULL", DataTypeEnum::BIGINT),
                                "NULL input"),
                    dm::examples_label("Other types"),
                    dm::example("LEAST('apple', 'banana', 'cherry')", "'apple'", typed_out("apple", DataTypeEnum::VARCHAR),
                                "String minimum"),
                    dm::example("LEAST('a', 'A')", "'A'", typed_out("A", DataTypeEnum::VARCHAR), "Case sensitive (A < a)"),
                    dm::example("LEAST(1.5, 2.3, 1.1)", "1.1", typed_out("1.1", DataTypeEnum::DECIMAL),
                                "Decimal numbers")}},
  });
  // Adds LEAST_FN. The NULL rule is the same as for GREATEST: LEAST(NULL, 5, 3) is NULL and not 3.
  register_extremum_function("LEAST");
}

// ---------------------------------------------------------------------------
// Pattern matching

// One ESCAPE clause for LIKE and NOT LIKE, so that NOT LIKE is exactly the
// negation of LIKE: the given escape's SQL (a string literal keeps its
// quotes), else the backslash.
std::string like_template(const std::string &keyword) {
  // The backslash is doubled for C++ only, so the SQL reads ESCAPE '\'. Naming it explicitly
  // matters because standard SQL has no escape character unless one is given: the pattern 100\%
  // then matches the text 100% and nothing longer.
  return "({{ jexpr(p('expr1')) }} " + keyword +
         " {{ jexpr(p('expr2')) }} ESCAPE {% if ne(p('escape')) %}{{ jexpr(p('escape')) }}{% else %}'\\'{% endif %})";
}

// BigQuery's LIKE has no ESCAPE clause and always reads a backslash as the
// escape character: a call with any other escape is refused.
std::string like_template_bigquery(const std::string &keyword) {
  // Four backslashes in C++ are two in the template and one in the string that is compared. A call
  // without an escape passes, and so does a literal backslash, as both mean what BigQuery does by
  // itself. An escape that is not a literal is refused whatever its value, since that value is
  // unknown at rendering. The check stands before the LIKE text, so the error is raised instead of
  // writing a pattern that would be read differently.
  return "{% if ne(p('escape')) and not (p('escape').is_literal() and p('escape').get_value() == '\\\\') %}"
         "{{ user_error('LIKE-ESCAPE-NOT-SUPPORTED', 'Feature ' ~ identifier ~ ': BIGQUERY supports no escape character "
         "other than a backslash in " +
         keyword + "') }}{% endif %}({{ jexpr(p('expr1')) }} " + keyword + " {{ jexpr(p('expr2')) }})";
}

// The documented names string and pattern stand for the positions expr1 and expr2; the templates
// and the formatter use the latter, so renaming one side does not rename the other.
dm::FunctionDocPtr like_doc(const char *description, const char *returns, const char *notes) {
  return dm::FunctionDoc::create(
      {.description = description,
       .signatures = {{.parameters = {{.name = "string", .type = "VARCHAR", .description = "String expression to test"},
                                      {.name = "pattern",
                                       .type = "VARCHAR",
                                       .description = "Pattern string with wildcards (% for any characters, _ for single character)"},
                                      {.name = "escape",
                                       .type = "VARCHAR",
                                       .description = "Optional escape character to treat wildcards literally",
                                       .optional = true}},
                       .return_type = dm::DocReturn{"BOOLEAN", returns}}},
       .notes = notes,
       .see_also = {kOperatorsLink}});
}

// Registers LIKE or NOT LIKE from one keyword. The documentation and the examples are taken by
// value and moved on into the declaration.
void register_like(const char *name, const std::string &keyword, dm::FunctionDocPtr doc, std::vector<dm::ExampleItem> examples) {
  // BigQuery has its own text because of the escape rule; the general one adds an ESCAPE clause.
  // In the signature lists the third holds VARCHAR or EMPTY, so the escape may be left out, and
  // the last is the result. Other types have no signature here.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::COMPARISON__PATTERN_MATCHING,
      .templates = {{LanguageEnum::SQL, text(like_template(keyword))},
                    {LanguageEnum::BIGQUERY, text(like_template_bigquery(keyword))}},
      .positions = {"expr1", "expr2", "escape"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = dm::generate_signatures({{DataTypeEnum::VARCHAR},
                                             {DataTypeEnum::VARCHAR},
                                             {DataTypeEnum::VARCHAR, DataTypeEnum::EMPTY},
                                             {DataTypeEnum::BOOLEAN}}),
      .doc = std::move(doc),
      .examples = std::move(examples),
      .has_operator_form = true,
      .formatting_function = formatter("binary_keyword", {Value(keyword)}, {{"prec", Value("PREDICATE")}}),
  });
}

void register_pattern_matching() {
  // A result of TRUE or FALSE reads the same in the text shown and in the typed value, so one
  // argument fills both.
  auto b = [](const char *call, const char *value, const char *note) { return dm::example(call, value, boolean_out(value), note); };
  // For NULL the two differ: the text shown is NULL::BOOLEAN, while the typed value holds plain
  // NULL, with the type beside it.
  auto null = [](const char *call, const char *note) {
    return dm::example(call, "NULL::BOOLEAN", boolean_out("NULL"), note);
  };
  // The last example needs a raw string so that its single backslash reaches the pattern
  // unchanged. Escaped, the percent sign stands for itself and matches the final character of
  // '100%'.
  register_like("LIKE", "LIKE",
                like_doc("Returns TRUE if a string matches a specified pattern with wildcards.",
                         "TRUE if string matches pattern, FALSE otherwise", R"j(- Uses SQL wildcard pattern matching
- `%` matches zero or more characters
- `_` matches exactly one character
- Case-sensitive matching
- NULL inputs return NULL
- Use ESCAPE clause to treat wildcard characters literally
- Common escape character is backslash (\)
- Can be used with operator syntax: `string LIKE pattern`)j"),
                {dm::examples_label("Basic pattern matching"), b("'hello' LIKE 'h%'", "TRUE", "Starts with 'h'"),
                 b("'hello' LIKE '%o'", "TRUE", "Ends with 'o'"), b("'hello' LIKE '%ll%'", "TRUE", "Contains 'll'"),
                 b("'hello' LIKE 'h_llo'", "TRUE", "Single character wildcard"), b("'hello' LIKE 'world'", "FALSE", "No match"),
                 b("'hello' LIKE 'HELLO'", "FALSE", "Case sensitive"), dm::examples_label("NULL handling"),
                 null("NULL::VARCHAR LIKE 'pattern'", "NULL string"), null("'text' LIKE NULL::VARCHAR", "NULL pattern"),
                 dm::examples_label("Advanced patterns"), b("'file.txt' LIKE '%.txt'", "TRUE", "File extension"),
                 b(R"j('100%' LIKE '100\%')j", "TRUE", "Escaped percent")});
  // Expects the opposite of LIKE for non-NULL input, but a NULL string or pattern still gives
  // NULL, because negating NULL leaves NULL.
  register_like("NOT_LIKE", "NOT LIKE",
                like_doc("Returns TRUE if a string does NOT match a specified pattern with wildcards.",
                         "TRUE if string does not match pattern, FALSE otherwise", R"j(- Opposite of LIKE function
- Uses SQL wildcard pattern matching
- `%` matches zero or more characters
- `_` matches exactly one character
- Case-sensitive matching
- NULL inputs return NULL
- Use ESCAPE clause to treat wildcard characters literally
- Can be used with operator syntax: `string NOT LIKE pattern`)j"),
                {dm::examples_label("Basic pattern matching"), b("'hello' NOT LIKE 'world'", "TRUE", "No match"),
                 b("'hello' NOT LIKE 'h%'", "FALSE", "Does start with 'h'"),
                 b("'hello' NOT LIKE '%o'", "FALSE", "Does end with 'o'"),
                 b("'hello' NOT LIKE '%ll%'", "FALSE", "Does contain 'll'"),
                 b("'hello' NOT LIKE 'h_llo'", "FALSE", "Does match pattern"),
                 b("'hello' NOT LIKE 'HELLO'", "TRUE", "Case sensitive"), dm::examples_label("NULL handling"),
                 null("NULL::VARCHAR NOT LIKE 'pattern'", "NULL string"), null("'text' NOT LIKE NULL::VARCHAR", "NULL pattern"),
                 dm::examples_label("File extension filtering"),
                 b("'document.pdf' NOT LIKE '%.txt'", "TRUE", "Not a text file"),
                 b("'data.csv' NOT LIKE '%.txt'", "TRUE", "Not a text file")});
}

// ---------------------------------------------------------------------------
// List membership

void register_in_list(const char *name, const std::string &keyword, const char *description, const char *returns,
                      const char *notes, std::vector<dm::ExampleItem> examples) {
  // The elements are written out between the parentheses, so 5 with 1, 2 becomes (5 IN (1, 2)).
  // The list needs at least one element, as standard SQL has no empty IN (). The signatures pair
  // each type with the array of the same type, so supporting another element type means adding a
  // row. list_of_exprs gets the array mode because the template goes through its elements.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::COMPARISON__SET_OPERATIONS,
      .templates = {{LanguageEnum::SQL, text("({{ jexpr(p('expr')) }} " + keyword +
                                             " ({% for expr in gie(p('list_of_exprs')) %}{{ jexpr(expr) }}{{ ', ' if not "
                                             "loop.last }}{% endfor %}))")}},
      .positions = {"expr", "list_of_exprs"},
      .evaluation_mode = {FULL, ARRAY},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::BIGINT, DataTypeEnum::ARRAYBIGINT, DataTypeEnum::BOOLEAN},
                     {DataTypeEnum::VARCHAR, DataTypeEnum::ARRAYVARCHAR, DataTypeEnum::BOOLEAN},
                     {DataTypeEnum::BOOLEAN, DataTypeEnum::ARRAYBOOLEAN, DataTypeEnum::BOOLEAN},
                     {DataTypeEnum::DATE, DataTypeEnum::ARRAYDATE, DataTypeEnum::BOOLEAN},
                     {DataTypeEnum::TIMESTAMP, DataTypeEnum::ARRAYTIMESTAMP, DataTypeEnum::BOOLEAN}},
      .doc = dm::FunctionDoc::create(
          {.description = description,
           .signatures = {{.parameters = {{.name = "expr", .type = "T", .description = "Expression to search for"},
                                          {.name = "list_of_exprs",
                                           .type = "ARRAY<T>",
                                           .description = "Array or list of values to search in"}},
                           .return_type = dm::DocReturn{"BOOLEAN", returns}}},
           .notes = notes,
           .see_also = {kOperatorsLink}}),
      .examples = std::move(examples),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("in_list_like", {Value(keyword)}),
  });
}

// Registers IN and NOT IN with matching examples; the two helpers below build the expected results
// as in register_pattern_matching.
void register_list_membership() {
  auto b = [](const char *call, const char *value, const char *note) { return dm::example(call, value, boolean_out(value), note); };
  auto null = [](const char *call, const char *note) {
    return dm::example(call, "NULL::BOOLEAN", boolean_out("NULL"), note);
  };
  // A NULL element matters only when nothing matches: 1 IN (1, NULL) is TRUE, but 2 IN (1, NULL)
  // is FALSE OR NULL, which is NULL.
  register_in_list("IN_LIST", "IN", "Returns TRUE if a value exists in a list of values.",
                   "TRUE if value is found in the list, FALSE otherwise", R"j(- Value and list elements must be of compatible types
- Returns TRUE if any element in the list matches the value
- Returns FALSE if the value is not found in the list
- NULL handling: if value is NULL, returns NULL; if any list element is NULL and value doesn't match other elements, returns NULL
- Equivalent to multiple OR conditions with equality checks
- More concise than: `value = val1 OR value = val2 OR ...`
- Can be used with operator syntax: `value IN (val1, val2, ...)`)j",
                   {dm::examples_label("Numeric values"), b("5 IN (1, 2, 3, 4, 5)", "TRUE", "Number in list"),
                    b("6 IN (1, 2, 3, 4, 5)", "FALSE", "Number not in list"), null("NULL::BIGINT IN (1, 2, 3)", "NULL value"),
                    dm::examples_label("String values"),
                    b("'apple' IN ('apple', 'banana', 'cherry')", "TRUE", "String in list"),
                    b("'grape' IN ('apple', 'banana', 'cherry')", "FALSE", "String not in list"),
                    null("NULL::VARCHAR IN ('a', 'b', 'c')", "NULL string"), dm::examples_label("Other types"),
                    b("TRUE IN (TRUE, FALSE)", "TRUE", "Boolean in list"),
                    b("DATE '2024-01-01' IN (DATE '2024-01-01', DATE '2024-12-31')", "TRUE", "Date in list")});
  // A NULL in the list keeps NOT IN from ever being TRUE: 2 NOT IN (1, NULL) is TRUE AND NULL,
  // which is NULL, so a filter drops the row. With a match, as in 1 NOT IN (1, NULL), the result
  // is FALSE.
  register_in_list("NOT_IN_LIST", "NOT IN", "Returns TRUE if a value does NOT exist in a list of values.",
                   "TRUE if value is not found in the list, FALSE otherwise", R"j(- Value and list elements must be of compatible types
- Returns TRUE if the value does not match any element in the list
- Returns FALSE if the value is found in the list
- NULL handling: if value is NULL, returns NULL; if any list element is NULL and value doesn't match other elements, returns NULL
- Equivalent to multiple AND conditions with inequality checks
- Opposite of IN_LIST function
- More concise than: `value != val1 AND value != val2 AND ...`
- Can be used with operator syntax: `value NOT IN (val1, val2, ...)`)j",
                   {dm::examples_label("Numeric values"), b("6 NOT IN (1, 2, 3, 4, 5)", "TRUE", "Number not in list"),
                    b("5 NOT IN (1, 2, 3, 4, 5)", "FALSE", "Number in list"),
                    null("NULL::BIGINT NOT IN (1, 2, 3)", "NULL value"), dm::examples_label("String values"),
                    b("'grape' NOT IN ('apple', 'banana', 'cherry')", "TRUE", "String not in list"),
                    b("'apple' NOT IN ('apple', 'banana', 'cherry')", "FALSE", "String in list"),
                    null("NULL::VARCHAR NOT IN ('a', 'b', 'c')", "NULL string"), dm::examples_label("Other types"),
                    b("FALSE NOT IN (TRUE)", "TRUE", "Boolean not in list"),
                    b("DATE '2024-06-15' NOT IN (DATE '2024-01-01', DATE '2024-12-31')", "TRUE", "Date not in list")});
}

}  // namespace

// Gives other files access to the table in the unnamed namespace. The argument is the shape, 1 to
// 3, and the rows are built anew on each call, so the caller owns them.
std::vector<dm::Signature> comparison_signatures(int table) { return comparison_table(table); }

// The way in for the registrars above, which are local to the file.
void register_comparison_functions() {
  // A further group needs a call here, or its functions are never registered. Each call registers
  // its functions anew, so this is meant to run once at start.
  register_ordering_and_equality();
  register_range_null_and_distinctness();
  register_greatest_and_least();
  register_pattern_matching();
  register_list_membership();
}

}  // namespace tarnwick::translator::functions::sql
