// The GROUP BY aggregates: the AGGREGATE marker of an aggregation step, and
// each aggregate X as an operator record AGG_X_OP, which documents the
// keyword form X(...) [FILTER (WHERE c)] [GROUP BY f, ...], registered just
// before the function record AGG_X that the SQL writer renders and the
// pretty-printer prints back. The grouping is never in a template: the SQL
// writer's aggregation layer writes the GROUP BY itself.
#include "components/translator/functions/sql/aggregate.h"

#include <initializer_list>
#include <string>

#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/shared/railroad.h"
#include "datamodel/functions/example.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/metadata.h"
#include "datamodel/translator/sql_utils.h"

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

// Short names for the two evaluation modes used below. A modes list runs parallel to its positions
// list, so the n-th mode belongs to the n-th position and both must change together.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;
const EvaluationModeEnum ARRAY = EvaluationModeEnum::DYNAMIC_ARRAY;
// An aggregate gives the same category to its operator record and its function record, so moving
// one to another category means editing both registrations.
const FunctionCategoryEnum COLLECTION = FunctionCategoryEnum::GROUP_BY__COLLECTION;
const FunctionCategoryEnum NUMERIC = FunctionCategoryEnum::GROUP_BY__NUMERIC;
const FunctionCategoryEnum BOOLEAN = FunctionCategoryEnum::GROUP_BY__BOOLEAN;
const FunctionCategoryEnum COUNTING = FunctionCategoryEnum::GROUP_BY__COUNTING;
const FunctionCategoryEnum STATISTICAL = FunctionCategoryEnum::GROUP_BY__STATISTICAL;

// Joins the items with a newline between them and none after the last: {"- a", "- b"} gives "-
// a\n- b". The separator depends on whether out is still empty, so an empty first item would not
// produce a leading newline. The parentheses matter, because + binds tighter than ?: and would
// otherwise attach the text to the "\n" branch alone.
std::string lines(std::initializer_list<const char *> items) {
  std::string out;
  for (const char *line : items) out += (out.empty() ? "" : "\n") + std::string(line);
  return out;
}

// Builds the expected output of a documentation example as a two-element list: the value as text,
// then its type. The text form is used whatever the type is, so 5 is passed as "5" with BIGINT
// next to it.
Value out(const char *value, DataTypeEnum type) { return Value(ValueList{Value(value), shared::enum_value(type)}); }

// The two documented parameters that every aggregate's keyword form takes
// after its own arguments.
const dm::DocParam kCondition{"condition", "BOOLEAN", "The condition to filter the values before aggregation", true};
// Pushed last by signature(), after kCondition, which keeps the documented order the same as the
// keyword form: own arguments, filter, grouping.
const dm::DocParam kFeature{"feature", "FEATURE", "The features to group by (many features are supported)", true};

// Takes the aggregate's own parameters by value, so appending the shared two never touches the
// caller's list. With numeric_generic the signature also declares T as restricted to the NUMERIC
// family, as AVG and SUM ask for; otherwise generics_types keeps its default and T is just a name
// in the text.
dm::DocSignature signature(std::vector<dm::DocParam> own, dm::DocReturn ret, bool numeric_generic = false) {
  own.push_back(kCondition);
  own.push_back(kFeature);
  dm::DocSignature s{.parameters = std::move(own), .return_type = std::move(ret)};
  if (numeric_generic) s.generics_types = {dm::DocGenericType{.name = "T", .family = dm::DocGenericTypeFamily::NUMERIC}};
  return s;
}

// The signature of a one-argument aggregate: expr, condition, feature.
dm::DocSignature one_argument(const char *type, const char *description, dm::DocReturn ret, bool numeric_generic = false) {
  // The inner braces build a single DocParam named expr. The name matches the "expr" position that
  // one_argument_function registers, so documentation and call use one word for the argument.
  return signature({{"expr", type, description}}, std::move(ret), numeric_generic);
}

// The dependent variable comes first, as in the "expr_y", "expr_x" positions of
// two_variable_function. Order matters for the regression aggregates, where swapping y and x
// changes the result. The return type is DOUBLE whatever T is.
dm::DocSignature two_variables(const char *return_description) {
  return signature({{"expr_y", "T", "The dependent variable (y)"}, {"expr_x", "T", "The independent variable (x)"}},
                   {"DOUBLE", return_description});
}

// Everything that differs between the operator records. It is passed by value to
// register_aggregate_operator, which moves the strings and vectors out, so an instance serves one
// registration.
struct OperatorText {
  // Given without the "AGG_" prefix and the "_OP" suffix, which are added on registration.
  const char *name;  // the aggregate's SQL name, "ANY_VALUE"
  FunctionCategoryEnum category;
  const char *description;
  // Not unique, even within a category: ANY_VALUE and ARRAY_AGG both use 100 under COLLECTION. It
  // is also independent of the registration order.
  int64_t display_order;
  std::string railroad;
  std::vector<dm::DocSignature> signatures;
  std::string notes;
  // May be left out. COUNT_DISTINCT, SUM and the statistical aggregates, for example, register
  // without examples.
  std::optional<std::vector<dm::ExampleItem>> examples = std::nullopt;
};

// Derives both names from the bare one: "COUNT" becomes the record "AGG_COUNT_OP", shown as
// "COUNT() GROUP BY ...". This record holds the descriptive text; the callable side with positions
// and templates comes from register_aggregate_function under the same name without "_OP".
void register_aggregate_operator(OperatorText t) {
  dm::register_operator({
      .name = "AGG_" + std::string(t.name) + "_OP",
      .display_name = std::string(t.name) + "() GROUP BY ...",
      .category = t.category,
      .doc = dm::OperatorDoc::create({.description = t.description,
                                      .display_order = t.display_order,
                                      .railroad_diagram = std::move(t.railroad),
                                      .signatures = std::move(t.signatures),
                                      .notes = std::move(t.notes)}),
      .examples = std::move(t.examples),
  });
}

// Everything that differs between the function records that share the format_aggregation
// pretty-printer. ARRAY_AGG and AGGREGATE do not fit this shape and call dm::register_function
// themselves.
struct FunctionText {
  const char *name;
  FunctionCategoryEnum category;
  // The argument names in positional order. Templates look arguments up by these names, as in
  // p('where') and p('percentile'), so renaming a position means changing the templates that read
  // it.
  std::vector<std::string> positions;
  // One entry for each position, in the same order. Nothing here checks that the two lengths
  // agree.
  std::vector<EvaluationModeEnum> modes;
  // The arguments format_aggregation prints, and those it prints only when given.
  std::vector<std::string> expression_parameters;
  // Names listed here must also appear in positions. Leaving the list empty shortens the
  // formatter's argument list instead of passing an empty one.
  std::vector<std::string> optional_parameters = {};
  std::optional<TemplateMap> templates = std::nullopt;  // generated when absent
  std::optional<std::vector<std::string>> aliases = std::nullopt;
};

// Wraps plain names as a list Value, the form in which formatter_ref receives its arguments.
Value texts(const std::vector<std::string> &items) {
  ValueList out;
  for (const auto &s : items) out.emplace_back(s);
  return Value(std::move(out));
}

// The function record carries nothing but the skip tag, because the user-facing text already sits
// on the operator record; without the tag the aggregate could be documented twice.
dm::FunctionDocPtr skipped_doc() { return dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_DOC_GENERATION}}); }

// Registers "AGG_" + t.name and fills in what these aggregates have in common: dynamic inference,
// the skipped doc, the operator-form flag and the formatter. Templates supplied by the caller
// replace the generated ones entirely; the two sets are not merged.
void register_aggregate_function(FunctionText t) {
  const std::string name = "AGG_" + std::string(t.name);
  // The formatter gets the bare SQL name, since that is what is printed back, while the record and
  // the template generator use the prefixed one. AVG yields ("AVG", ["expr"]); MAX yields ("MAX",
  // ["expr"], ["num_values"]).
  ValueList formatter_args{Value(t.name), texts(t.expression_parameters)};
  // The third formatter argument exists only for aggregates with optional parameters, so the
  // others call format_aggregation with two.
  if (!t.optional_parameters.empty()) formatter_args.push_back(texts(t.optional_parameters));
  // The initializers move from different members of t, and the formatter arguments were copied out
  // beforehand, so no moved-from member is read again. `name` stays a const copy because the
  // template generator needs it after the record's name is set.
  dm::register_function({
      .name = name,
      .category = t.category,
      .templates = t.templates ? std::move(*t.templates) : generate_all_aggregation_templates(name),
      .positions = std::move(t.positions),
      .evaluation_mode = std::move(t.modes),
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = skipped_doc(),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_aggregation", std::move(formatter_args)),
      .aliases = std::move(t.aliases),
  });
}

// A one-argument aggregate: positions expr, group_by, where.
void one_argument_function(const char *name, FunctionCategoryEnum category,
                           std::optional<std::vector<std::string>> aliases = std::nullopt) {
  // Leaves templates unset, so they are generated from the prefixed name. group_by and where are
  // positions but not expression parameters: format_aggregation is told to print only expr as an
  // argument of the call.
  register_aggregate_function({.name = name,
                               .category = category,
                               .positions = {"expr", "group_by", "where"},
                               .modes = {FULL, FULL, FULL},
                               .expression_parameters = {"expr"},
                               .aliases = std::move(aliases)});
}

// The two-argument counterpart of one_argument_function, fixed to the STATISTICAL category.
// Without templates the generated set for all languages is used; regression() passes its own map
// when BigQuery needs a spelled-out formula.
void two_variable_function(const char *name, std::optional<TemplateMap> templates = std::nullopt) {
  // expr_y precedes expr_x both in the positions and in the printed arguments, so a call printed
  // back keeps its meaning when read again.
  register_aggregate_function({.name = name,
                               .category = STATISTICAL,
                               .positions = {"expr_y", "expr_x", "group_by", "where"},
                               .modes = {FULL, FULL, FULL, FULL},
                               .expression_parameters = {"expr_y", "expr_x"},
                               .templates = std::move(templates)});
}

// ---- the marker of an aggregation step -------------------------------------

void aggregate_function() {
  // AGGREGATE has no SQL text of its own, hence NO_TEMPLATE. It only carries the grouping and the
  // aggregated features of a step, both evaluated as arrays. It has no operator record and sets no
  // formatter, unlike the real aggregates below.
  dm::register_function({
      .name = "AGGREGATE",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = {"group_by", "features"},
      .evaluation_mode = {ARRAY, ARRAY},
      .inference_mode = InferenceModeEnum::DYNAMIC,
  });
}

// ---- general aggregates ----------------------------------------------------

void any_value() {
  // The example uses three equal values on purpose: the result of ANY_VALUE is not deterministic,
  // and only a group of identical values has one predictable answer, here 1.
  register_aggregate_operator(
      {.name = "ANY_VALUE",
       .category = COLLECTION,
       .description = "Returns an arbitrary value from the group.",
       .display_order = 100,
       .railroad = generate_aggregation_railroad("ANY_VALUE"),
       .signatures = {one_argument("T", "The expression to evaluate",
                                   {"T", "An arbitrary (non-deterministic) value from the group"})},
       .notes = lines({"- Result is non-deterministic: may return different values across runs",
                       "- Useful when you need any value from a group and don't care which one",
                       "- More efficient than MIN() or MAX() when exact value doesn't matter",
                       "- Returns NULL if all values in the group are NULL",
                       "- Can be used with WHERE clause to filter before aggregation",
                       "- Can be used with GROUP BY clause for grouped aggregation"}),
       .examples = {{dm::example("ZIP(ARRAY[1, 1, 1] AS value).TRANSFORM(SELECT ANY_VALUE(value)).UNWRAP_ONE()", "1",
                                 out("1", DataTypeEnum::BIGINT), "Any value from the group")}}});
  // The alias makes AGG_ARBITRARY a second name for AGG_ANY_VALUE. It is written with its prefix
  // because register_aggregate_function passes aliases through unchanged and adds "AGG_" only to
  // the main name.
  one_argument_function("ANY_VALUE", COLLECTION, std::vector<std::string>{"AGG_ARBITRARY"});
}

// ARRAY_AGG has ordering, limit and offset arguments and a result type that depends on its input,
// so it lists its signatures explicitly and builds its function record by hand. Its operator
// record still goes through the common helper.
void array_agg() {
  register_aggregate_operator(
      {.name = "ARRAY_AGG",
       .category = COLLECTION,
       .description = "Returns an array of the values in the group.",
       .display_order = 100,
       .railroad = generate_aggregation_railroad("ARRAY_AGG"),
       .signatures = {one_argument("T", "The expression to aggregate into an array",
                                   {"ARRAY<T>", "Array containing all values from the group"})},
       .notes = lines({"- Collects all values in a group into a single array",
                       "- Supports ORDER BY to control the order of elements in the result array",
                       "- Supports LIMIT to restrict the number of elements",
                       "- Can be combined with WHERE clause to filter values before aggregation",
                       "- NULL values are included in the result array", "- Returns NULL if the group has no values",
                       "- Use with GROUP BY to create arrays per group"}),
       .examples = {{dm::example("ZIP(ARRAY[1, 2, 3, 4, 5] AS value).TRANSFORM(SELECT ARRAY_AGG(value)).UNWRAP_ONE()",
                                 "ARRAY[1, 2, 3, 4, 5]", out("[1, 2, 3, 4, 5]", DataTypeEnum::ARRAYBIGINT),
                                 "Array of values")}}});
  // Collects the list type for every hashable element type. These are the candidate outputs handed
  // to generate_signatures; the predicate below then pairs each with its own element type.
  std::vector<DataTypeEnum> results;
  for (DataTypeEnum t : shared::data_type_subset("hashable")) results.push_back(shared::type_to_typelist(t));
  // The first eight lists follow the positions of the record below one for one, from expr to
  // offset; the ninth, results, holds the outputs. Adding or moving a position means changing this
  // list at the same place. The ordering, limit and offset entries each offer EMPTY beside their
  // concrete type.
  auto signatures = dm::generate_signatures(
      {shared::data_type_subset("hashable"),
       shared::data_type_subset("aggregate"),
       shared::data_type_subset("where"),
       {DataTypeEnum::ARRAYROW, DataTypeEnum::EMPTY},
       {DataTypeEnum::ARRAYVARCHAR, DataTypeEnum::EMPTY},
       {DataTypeEnum::ARRAYVARCHAR, DataTypeEnum::EMPTY},
       {DataTypeEnum::BIGINT, DataTypeEnum::EMPTY},
       {DataTypeEnum::BIGINT, DataTypeEnum::EMPTY},
       results},
      [](const std::vector<DataTypeEnum> &inputs, DataTypeEnum output) {
        // Combining the lists freely would also pair an element type with the array type of
        // another. This keeps a combination only if the output is the list type of the first
        // input, expr: BIGINT with ARRAYBIGINT stays, BIGINT with ARRAYVARCHAR goes. It relies on
        // expr being the first list.
        return output == shared::type_to_typelist(inputs.at(0));
      });
  // The signatures take the place of the dynamic inference the other aggregates request. The three
  // ordering positions are evaluated as arrays, since a call may sort by several keys, each with
  // its own direction and NULL placement. The formatter is a dedicated one and needs no arguments.
  dm::register_function({
      .name = "AGG_ARRAY_AGG",
      .category = COLLECTION,
      .templates = array_agg_templates(),
      .positions = {"expr", "group_by", "where", "order_by", "order_by_asc_desc", "order_by_nulls", "limit", "offset"},
      .evaluation_mode = {FULL, FULL, FULL, ARRAY, ARRAY, ARRAY, FULL, FULL},
      .signatures = std::move(signatures),
      .doc = skipped_doc(),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_aggregation_array_agg"),
  });
}

// The examples show that NULLs drop out of both sum and count: 1, 2, 3, 4 give 10 / 4 = 2.5, and
// 1, NULL, 3, NULL give 4 / 2 = 2.0, not 4 / 4. Their outputs are built by hand because they carry
// a third element, which out() has no place for.
void avg() {
  register_aggregate_operator(
      {.name = "AVG",
       .category = NUMERIC,
       .description = "Returns the average of the values in the group.",
       .display_order = 200,
       .railroad = generate_aggregation_railroad("AVG"),
       .signatures = {one_argument("T", "The numeric expression to average",
                                   {"T", "The arithmetic mean of all non-NULL values"}, true)},
       .notes = lines({"- Calculates the arithmetic mean (sum divided by count)",
                       "- NULL values are excluded from the calculation",
                       "- Returns NULL if all values are NULL or group is empty", "- Result type matches input type",
                       "- Can be used with WHERE clause to filter before aggregation",
                       "- Can be used with GROUP BY clause for grouped aggregation"}),
       .examples = {{dm::example("ZIP(ARRAY[1, 2, 3, 4] AS value).TRANSFORM(SELECT AVG(value)).UNWRAP_ONE()", "2.5e0",
                                 Value(ValueList{Value("2.5"), shared::enum_value(DataTypeEnum::DOUBLE), Value(int64_t{5})}),
                                 "Average of values"),
                     dm::example("ZIP(ARRAY[1, NULL::BIGINT, 3, NULL::BIGINT] AS value).TRANSFORM(SELECT AVG(value)).UNWRAP_ONE()",
                                 "2e0", Value(ValueList{Value("2.0"), shared::enum_value(DataTypeEnum::DOUBLE), Value(int64_t{5})}),
                                 "Average of values excluding NULLs")}}});
  one_argument_function("AVG", NUMERIC);
}

// The two examples cover both results: a single FALSE among TRUE values decides the group, and
// only a group without any FALSE gives TRUE. NULLs do not count as FALSE, so a group of TRUE and
// NULL is still TRUE.
void bool_and() {
  register_aggregate_operator(
      {.name = "BOOL_AND",
       .category = BOOLEAN,
       .description = "Returns TRUE if all values in the group are true.",
       .display_order = 200,
       .railroad = generate_aggregation_railroad("BOOL_AND"),
       .signatures = {one_argument("BOOLEAN", "The boolean expression to evaluate",
                                   {"BOOLEAN", "TRUE if all values are TRUE, FALSE otherwise"})},
       .notes = lines({"- Logical AND aggregation across all values in the group", "- Returns FALSE if any value is FALSE",
                       "- Returns TRUE if all values are TRUE", "- NULL values are ignored in the calculation",
                       "- Returns NULL for an empty group, or when every value is NULL",
                       "- Can be used with WHERE clause to filter before aggregation",
                       "- Can be used with GROUP BY clause for grouped aggregation"}),
       .examples = {{dm::example("ZIP(ARRAY[TRUE, FALSE, TRUE] AS value).TRANSFORM(SELECT BOOL_AND(value)).UNWRAP_ONE()",
                                 "FALSE", out("FALSE", DataTypeEnum::BOOLEAN), "AND of values"),
                     dm::example("ZIP(ARRAY[TRUE, TRUE, TRUE] AS value).TRANSFORM(SELECT BOOL_AND(value)).UNWRAP_ONE()",
                                 "TRUE", out("TRUE", DataTypeEnum::BOOLEAN), "AND of values")}}});
  one_argument_function("BOOL_AND", BOOLEAN);
}

// Mirrors bool_and with the roles reversed: one TRUE decides the group. The first example feeds
// the same TRUE, FALSE, TRUE input as BOOL_AND does and gets TRUE where that gets FALSE.
void bool_or() {
  register_aggregate_operator(
      {.name = "BOOL_OR",
       .category = BOOLEAN,
       .description = "Returns TRUE if any value in the group is true.",
       .display_order = 300,
       .railroad = generate_aggregation_railroad("BOOL_OR"),
       .signatures = {one_argument("BOOLEAN", "The boolean expression to evaluate",
                                   {"BOOLEAN", "TRUE if any value is TRUE, FALSE otherwise"})},
       .notes = lines({"- Logical OR aggregation across all values in the group", "- Returns TRUE if any value is TRUE",
                       "- Returns FALSE if all values are FALSE", "- NULL values are ignored in the calculation",
                       "- Returns NULL for an empty group, or when every value is NULL",
                       "- Can be used with WHERE clause to filter before aggregation",
                       "- Can be used with GROUP BY clause for grouped aggregation"}),
       .examples = {{dm::example("ZIP(ARRAY[TRUE, FALSE, TRUE] AS value).TRANSFORM(SELECT BOOL_OR(value)).UNWRAP_ONE()",
                                 "TRUE", out("TRUE", DataTypeEnum::BOOLEAN), "OR of values"),
                     dm::example("ZIP(ARRAY[FALSE, FALSE, FALSE] AS value).TRANSFORM(SELECT BOOL_OR(value)).UNWRAP_ONE()",
                                 "FALSE", out("FALSE", DataTypeEnum::BOOLEAN), "OR of values")}}});
  one_argument_function("BOOL_OR", BOOLEAN);
}

// Unlike AVG or SUM, an empty group gives 0 and not NULL. The second example has five rows of
// which two are NULL, hence 3.
void count() {
  register_aggregate_operator(
      {.name = "COUNT",
       .category = COUNTING,
       .description = "Returns the number of values in the group.",
       .display_order = 100,
       .railroad = generate_aggregation_railroad("COUNT"),
       .signatures = {one_argument("T", "The expression to count", {"BIGINT", "The number of non-NULL values in the group"})},
       .notes = lines({"- Counts non-NULL values in the group", "- NULL values are excluded from the count",
                       "- Returns 0 for empty groups", "- Can be used with WHERE clause to filter before counting",
                       "- Can be used with GROUP BY clause for grouped counts",
                       "- Use COUNT(*) to count all rows including NULLs"}),
       .examples = {{dm::example("ZIP(ARRAY[1, 2, 3, 4, 5] AS value).TRANSFORM(SELECT COUNT(value)).UNWRAP_ONE()", "5",
                                 out("5", DataTypeEnum::BIGINT), "Count of values"),
                     dm::example("ZIP(ARRAY[1, NULL::BIGINT, 3, NULL::BIGINT, 5] AS value).TRANSFORM(SELECT COUNT(value)).UNWRAP_ONE()",
                                 "3", out("3", DataTypeEnum::BIGINT), "Count of values excluding NULLs")}}});
  one_argument_function("COUNT", COUNTING);
}

// The argument is itself the condition, so the type is BOOLEAN and not T. In the example value % 2
// = 0 holds for 2 and 4 out of 1 to 5, which gives 2. This is separate from the where argument,
// which removes rows before anything is counted.
void count_if() {
  register_aggregate_operator(
      {.name = "COUNT_IF",
       .category = COUNTING,
       .description = "Returns the number of values in the group that are true.",
       .display_order = 200,
       .railroad = generate_aggregation_railroad("COUNT_IF"),
       .signatures = {one_argument("BOOLEAN", "The boolean condition to evaluate",
                                   {"BIGINT", "The number of TRUE values in the group"})},
       .notes = lines({"- Counts how many values evaluate to TRUE", "- Equivalent to COUNT(CASE WHEN expr THEN 1 END)",
                       "- NULL and FALSE values are not counted", "- Returns 0 if no values are TRUE",
                       "- Can be used with WHERE clause to filter before counting",
                       "- Can be used with GROUP BY clause for grouped counts"}),
       .examples = {{dm::example("ZIP(ARRAY[1,2,3,4,5] AS value).TRANSFORM(SELECT COUNT_IF(value % 2 = 0)).UNWRAP_ONE()",
                                 "2", out("2", DataTypeEnum::BIGINT), "Count of even values")}}});
  one_argument_function("COUNT_IF", COUNTING);
}

void count_distinct() {
  register_aggregate_operator(
      {.name = "COUNT_DISTINCT",
       .category = COUNTING,
       .description = "Returns the number of distinct values in the group.",
       .display_order = 300,
       .railroad = generate_aggregation_railroad("COUNT_DISTINCT"),
       .signatures = {one_argument("T", "The expression to count distinct values of",
                                   {"BIGINT", "The number of distinct non-NULL values"})},
       .notes = lines({"- Counts unique values in the group", "- NULL values are excluded from the count",
                       "- Only counts each distinct value once", "- Returns 0 for empty groups",
                       "- Can be used with WHERE clause to filter before counting",
                       "- Can be used with GROUP BY clause for grouped counts"})});
  // Written COUNT(DISTINCT x) by the generator.
  one_argument_function("COUNT_DISTINCT", COUNTING);
}

// ---- extreme values ----------------------------------------------------------

void extreme(const char *name, const char *largest_or_smallest, const char *description, const char *maximum_or_minimum) {
  // The wording is assembled so that MAX and MIN share one body: "maximum" yields "The expression
  // to find the maximum value of" and "The maximum value". The strings are kept in locals because
  // both signatures use the expression text.
  const std::string expr_description = std::string("The expression to find the ") + maximum_or_minimum + " value of";
  const std::string return_description = std::string("The ") + maximum_or_minimum + " value";
  // Two documented forms with different result types: without num_values a single T, with it an
  // ARRAY<T>. Both go through signature(), so the filter and grouping parameters follow in each.
  register_aggregate_operator(
      {.name = name,
       .category = NUMERIC,
       .description = description,
       .display_order = 300,
       .railroad = generate_aggregation_railroad(name),
       .signatures = {signature({{"expr", "T", expr_description}}, {"T", return_description}),
                      signature({{"expr", "T", expr_description}, {"num_values", "BIGINT", "Number N of values to return"}},
                                {"ARRAY<T>", "Array of the N " + std::string(largest_or_smallest) + " values"})},
       .notes = "- Returns the " + std::string(largest_or_smallest) +
                " value in the group\n"
                "- Works with numeric, string, and date types\n"
                "- NULL values are excluded from the calculation\n"
                "- Returns NULL if all values are NULL or group is empty\n"
                "- With num_values parameter, returns an array of the N " +
                largest_or_smallest +
                " values\n"
                "- Can be used with WHERE clause to filter before aggregation\n"
                "- Can be used with GROUP BY clause for grouped aggregation"});
  // num_values stands last in the positions although the documented form writes it straight after
  // expr. Being an optional parameter, it is printed only when given, so MAX(x) does not come back
  // with a second argument.
  register_aggregate_function({.name = name,
                               .category = NUMERIC,
                               .positions = {"expr", "group_by", "where", "num_values"},
                               .modes = {FULL, FULL, FULL, FULL},
                               .expression_parameters = {"expr"},
                               .optional_parameters = {"num_values"}});
}

// MAX_BY and MIN_BY: `maximize` is "maximize" or "minimize", `largest`
// "largest" or "smallest", `top` "top" or "bottom", `highest` "highest" or
// "lowest".
struct ByKeyText {
  // The words are inserted in the middle of fixed sentences, so they have to fit grammatically.
  const char *name;
  const char *description;
  int64_t display_order;
  // All five are plain strings filled by position, so swapping two of them still compiles and only
  // shows up as wrong text.
  const char *maximize, *maximum, *largest, *top, *highest;
};

// Registers an aggregate that picks expr from the row where a second expression, the key, is
// extreme. With rows (name, score) of (a, 3) and (b, 7), MAX_BY(name, score) gives b and
// MIN_BY(name, score) gives a.
void extreme_by_key(const ByKeyText &t) {
  // V and K are separate type names because the returned value and the key it is chosen by need
  // not have the same type; the result follows V.
  const dm::DocParam expr{"expr", "V", "The value expression to return"};
  // expr_min_max is also the position name in the function record, and the notes refer to it, so
  // all of these have to be renamed together.
  const dm::DocParam key{"expr_min_max", "K", std::string("The expression to ") + t.maximize};
  register_aggregate_operator(
      {.name = t.name,
       .category = COLLECTION,
       .description = t.description,
       .display_order = t.display_order,
       .railroad = generate_aggregation_railroad(t.name),
       .signatures = {signature({expr, key}, {"V", std::string("The value of expr where expr_min_max is ") + t.maximum}),
                      dm::DocSignature{.parameters = {expr, key, {"num_values", "BIGINT", "Number N of values to return"}},
                                       .return_type = dm::DocReturn{"ARRAY<V>", std::string("Array of the N ") + t.largest +
                                                                                    " values"}}},
       .notes = "- Returns the value of expr at the row where expr_min_max is " + std::string(t.largest) +
                "\n- Useful for finding associated values at extremes (e.g., name of " + t.highest +
                " scorer)\n"
                "- NULL values in expr_min_max are excluded\n"
                "- Returns NULL if all values are NULL or group is empty\n"
                "- With num_values parameter, returns array of " +
                t.top +
                " N associated values\n"
                "- Can be used with WHERE clause to filter before aggregation\n"
                "- Can be used with GROUP BY clause for grouped aggregation"});
  // num_values is optional: without it the call returns one value and
  // prints back without a trailing argument.
  register_aggregate_function({.name = t.name,
                               .category = COLLECTION,
                               .positions = {"expr", "group_by", "where", "expr_min_max", "num_values"},
                               .modes = {FULL, ARRAY, FULL, FULL, FULL},
                               .expression_parameters = {"expr", "expr_min_max"},
                               .optional_parameters = {"num_values"}});
}

// ---- SUM and APPROX_DISTINCT -------------------------------------------------

void sum() {
  // Passing true declares T as numeric, so the documented signature does not promise sums of
  // strings or dates, which MAX and MIN do accept.
  register_aggregate_operator(
      {.name = "SUM",
       .category = NUMERIC,
       .description = "Returns the sum of the values in the group.",
       .display_order = 100,
       .railroad = generate_aggregation_railroad("SUM"),
       .signatures = {one_argument("T", "The numeric expression to sum", {"T", "The sum of all non-NULL values"}, true)},
       .notes = lines({"- Adds all numeric values in the group", "- NULL values are excluded from the calculation",
                       "- Returns NULL if all values are NULL or group is empty", "- Result type matches input type",
                       "- Can overflow for large sums depending on the database engine",
                       "- Can be used with WHERE clause to filter before aggregation",
                       "- Can be used with GROUP BY clause for grouped aggregation\n"})});
  one_argument_function("SUM", NUMERIC);
}

// The parameter and return descriptions are shared by two signatures, with and without precision.
// Unlike num_values for MAX, the extra argument does not change the result type: both forms return
// BIGINT.
void approx_distinct() {
  const dm::DocParam expr{"expr", "T", "The expression to count distinct values of"};
  const dm::DocReturn ret{"BIGINT", "Approximate count of distinct values"};
  register_aggregate_operator(
      {.name = "APPROX_DISTINCT",
       .category = COUNTING,
       .description = "Returns the approximate number of distinct values in the group.",
       .display_order = 400,
       .railroad = generate_aggregation_railroad("APPROX_DISTINCT"),
       .signatures = {signature({expr}, ret),
                      dm::DocSignature{.parameters = {expr, {"precision", "DOUBLE", "Precision parameter for accuracy control"}},
                                       .return_type = ret}},
       .notes = lines({"- Uses HyperLogLog algorithm for efficient approximate counting",
                       "- Much faster than COUNT(DISTINCT) for large datasets",
                       "- Provides probabilistic estimate with controllable error rate",
                       "- NULL values are excluded from the count",
                       "- Precision parameter controls accuracy vs memory tradeoff",
                       "- Typical accuracy: within 2-3% of exact count", "- Returns 0 for empty groups",
                       "- Can be used with WHERE clause to filter before aggregation",
                       "- Can be used with GROUP BY clause for grouped aggregation"})});
  // precision is a regular position evaluated like the others, but as an optional parameter it is
  // printed back only when the call had one.
  register_aggregate_function({.name = "APPROX_DISTINCT",
                               .category = COUNTING,
                               .positions = {"expr", "group_by", "where", "precision"},
                               .modes = {FULL, FULL, FULL, FULL},
                               .expression_parameters = {"expr"},
                               .optional_parameters = {"precision"}});
}

// ---- statistics ----------------------------------------------------------------

struct SpreadText {
  // Bare SQL name, used for the operator text, the railroad diagram and the function record alike.
  const char *name;
  int64_t display_order;
  const char *description, *expr_description, *return_description;
  // The first and third line of the notes. The second, about NULL values, is the same for each of
  // these aggregates and is supplied by spread().
  const char *notes_1, *notes_3;
};

// Registers a one-argument statistic. The input is documented as T but the result as DOUBLE, since
// a deviation or variance of integers is in general not an integer.
void spread(const SpreadText &t) {
  register_aggregate_operator({.name = t.name,
                               .category = STATISTICAL,
                               .description = t.description,
                               .display_order = t.display_order,
                               .railroad = generate_aggregation_railroad(t.name),
                               .signatures = {one_argument("T", t.expr_description, {"DOUBLE", t.return_description})},
                               .notes = lines({t.notes_1, "- NULL values are excluded from the calculation", t.notes_3})});
  one_argument_function(t.name, STATISTICAL);
}

struct RegressionText {
  const char *name;
  int64_t display_order;
  const char *description, *return_description;
  // A finished string, since the number of note lines differs between these aggregates; callers
  // assemble it with lines().
  std::string notes;
};

// Registers a statistic over (y, x) pairs. bigquery_formula chooses where the BigQuery template
// comes from: false uses the generated templates for all languages, true replaces the BigQuery one
// with a written-out formula.
void regression(const RegressionText &t, bool bigquery_formula) {
  register_aggregate_operator({.name = t.name,
                               .category = STATISTICAL,
                               .description = t.description,
                               .display_order = t.display_order,
                               .railroad = generate_aggregation_railroad_two_args(t.name),
                               .signatures = {two_variables(t.return_description)},
                               .notes = t.notes});
  // The template generators want the prefixed name, while two_variable_function wants the bare one
  // and adds the prefix itself; passing `name` there would register "AGG_AGG_...".
  const std::string name = "AGG_" + std::string(t.name);
  // CORR, COVAR_POP and COVAR_SAMP end here: they exist under these names on BigQuery too, so no
  // separate formula is needed.
  if (!bigquery_formula) return two_variable_function(t.name);
  // Once a map is passed, register_aggregate_function generates nothing more, so it must hold an
  // entry for each language that is to be supported: three from the loop and BigQuery after it.
  TemplateMap templates;
  for (LanguageEnum l : {LanguageEnum::TRINO, LanguageEnum::DUCKDB, LanguageEnum::DATAFUSION})
    templates.emplace_back(l, dm::TemplateEntry::Text(generate_aggregation_templates(name, l)));
  // BigQuery has no built-in REGR_ aggregates, so the value is computed from simpler ones.
  templates.emplace_back(LanguageEnum::BIGQUERY, dm::TemplateEntry::Text(regression_template_bigquery(name)));
  two_variable_function(t.name, std::move(templates));
}

// A pair counts only if both sides are present: of (1, 2), (NULL, 3), (4, NULL) just the first is
// used.
const char *const kPairsExcluded = "- NULL values in either expression are excluded from the calculation";
// Counts the pairs left after the exclusion above, not the rows of the group.
const char *const kFewerThanTwoPairs = "- Returns NULL if fewer than 2 non-NULL pairs exist";

// Registers four one-variable statistics, then six over pairs. The display orders run on in steps
// of 100 from 100 to 1000, and APPROX_PERCENTILE takes the next, 1100.
void statistics() {
  spread({"STDDEV_POP", 100, "Returns the population standard deviation of the values in the group.",
          "The numeric expression to compute standard deviation of", "The population standard deviation",
          "- Computes the population standard deviation (divides by N)",
          "- Returns NULL if all values are NULL or group is empty"});
  // For 1 and 3 the mean is 2 and the squared deviations add up to 2. The population form divides
  // by 2 and gives a deviation of 1; this one divides by 1 and gives about 1.414.
  spread({"STDDEV_SAMP", 200, "Returns the sample standard deviation of the values in the group.",
          "The numeric expression to compute standard deviation of", "The sample standard deviation",
          "- Computes the sample standard deviation (divides by N-1, Bessel's correction)",
          "- Returns NULL if all values are NULL or group has fewer than 2 values"});
  spread({"VAR_POP", 300, "Returns the population variance of the values in the group.",
          "The numeric expression to compute variance of", "The population variance",
          "- Computes the population variance (divides by N)", "- Returns NULL if all values are NULL or group is empty"});
  // With a single value N-1 is 0, so there is no sample variance; this is why the last note asks
  // for two values while VAR_POP is content with one.
  spread({"VAR_SAMP", 400, "Returns the sample variance of the values in the group.",
          "The numeric expression to compute variance of", "The sample variance",
          "- Computes the sample variance (divides by N-1, Bessel's correction)",
          "- Returns NULL if all values are NULL or group has fewer than 2 values"});
  regression({"CORR", 500, "Returns the Pearson correlation coefficient between two expressions.",
              "The Pearson correlation coefficient between -1 and 1",
              lines({"- Returns a value between -1 (perfect negative correlation) and 1 (perfect positive correlation)",
                     kPairsExcluded, kFewerThanTwoPairs})},
             false);
  regression({"COVAR_POP", 600, "Returns the population covariance between two expressions.", "The population covariance",
              lines({"- Computes the population covariance (divides by N)", kPairsExcluded, kFewerThanTwoPairs})},
             false);
  // For the (y, x) pairs (1, 1) and (3, 2) the products of the deviations add up to 1: COVAR_POP
  // is 1 / 2 = 0.5 and COVAR_SAMP is 1 / 1 = 1.
  regression({"COVAR_SAMP", 700, "Returns the sample covariance between two expressions.", "The sample covariance",
              lines({"- Computes the sample covariance (divides by N-1, Bessel's correction)", kPairsExcluded,
                     kFewerThanTwoPairs})},
             false);
  // If all x are equal, the fitted line would be vertical and the slope a division by zero. Slope
  // and intercept share this note because the intercept is computed from the slope.
  const char *const zero_variance = "- Returns NULL if VAR_POP(x) is zero or fewer than 2 non-NULL pairs exist";
  // For the pairs y = 1, 3 and x = 1, 2 the covariance is 0.5 and VAR_POP(x) is 0.25, so the slope
  // is 2. With y and x swapped it would be 0.5 / 1 = 0.5, which shows why the argument order
  // counts.
  regression({"REGR_SLOPE", 800, "Returns the slope of the linear regression line fitted to (x, y) pairs.",
              "The slope of the regression line",
              lines({"- Equivalent to COVAR_POP(y, x) / VAR_POP(x)", kPairsExcluded, zero_variance})},
             true);
  // Continuing with the same pairs, AVG(y) is 2 and AVG(x) is 1.5, so the intercept is 2 - 2 * 1.5
  // = -1, and the line y = 2x - 1 passes through both points.
  regression({"REGR_INTERCEPT", 900, "Returns the y-intercept of the linear regression line fitted to (x, y) pairs.",
              "The y-intercept of the regression line",
              lines({"- Equivalent to AVG(y) - REGR_SLOPE(y, x) * AVG(x)", kPairsExcluded, zero_variance})},
             true);
  regression({"REGR_R2", 1000, "Returns the coefficient of determination (R²) of the linear regression.",
              "The R² value between 0 and 1",
              lines({"- Equivalent to POWER(CORR(y, x), 2)", "- Returns a value between 0 (no fit) and 1 (perfect fit)",
                     kPairsExcluded, kFewerThanTwoPairs})},
             true);
}

// ---- APPROX_PERCENTILE -------------------------------------------------------

TemplateMap approx_percentile_templates() {
  // Renders to nothing when no condition was given. The trailing space belongs to the clause, so
  // the text after it fits in both cases.
  const std::string filter = "{% if ne(p('where')) %}FILTER (WHERE {{ jexpr(p('where')) }}) {% endif %}";
  // The argument list for DuckDB and Trino, where the condition stays in a separate FILTER clause
  // and so does not touch expr.
  const std::string value_and_percentile = "{{ jexpr(p('expr')) }}, CAST({{ jexpr(p('percentile')) }} AS FLOAT)";
  // Supplies the target type and the closing parenthesis of the outer CAST( that each template
  // opens; a template that leaves it off is unbalanced.
  const std::string cast = " AS {{ gt(identifier) }})";
  // DuckDB and Trino filter with a clause. DataFusion and BigQuery instead wrap expr in
  // IF(condition, expr, NULL), so rejected rows turn into NULLs. On BigQuery,
  // APPROX_QUANTILES(..., 100) returns 101 boundaries with offsets 0 to 100, and percentile * 100
  // picks one: 0.5 takes offset 50. The cast to INT64 rounds, so the resolution is whole percents
  // and 0.999 takes offset 100, the maximum.
  return {
      {LanguageEnum::DUCKDB, text("CAST(APPROX_QUANTILE(" + value_and_percentile + ") " + filter + cast)},
      {LanguageEnum::TRINO, text("CAST(APPROX_PERCENTILE(" + value_and_percentile + ") " + filter + cast)},
      {LanguageEnum::DATAFUSION,
       text("CAST(APPROX_PERCENTILE_CONT({% if ne(p('where')) %}IF({{ jexpr(p('where')) }}, {{ jexpr(p('expr')) }}, "
            "NULL){% else %}{{ jexpr(p('expr')) }}{% endif %}, {{ jexpr(p('percentile')) }})" + cast)},
      // No FILTER clause on BigQuery: APPROX_QUANTILES skips the NULLs the
      // condition makes; a group without values gives NULL, not an error.
      {LanguageEnum::BIGQUERY,
       text("CAST(APPROX_QUANTILES({% if ne(p('where')) %}IF({{ jexpr(p('where')) }}, {{ jexpr(p('expr')) }}, "
            "NULL){% else %}{{ jexpr(p('expr')) }}{% endif %}, 100)[SAFE_OFFSET(CAST({{ jexpr(p('percentile')) }} * 100 "
            "AS INT64))]" + cast)},
  };
}

// Uses its own railroad diagram and hand-written templates, because the function name and the way
// to pass the percentile differ between the engines.
void approx_percentile() {
  register_aggregate_operator(
      {.name = "APPROX_PERCENTILE",
       .category = STATISTICAL,
       .description = "Returns the approximate value at the given percentile.",
       .display_order = 1100,
       .railroad = generate_aggregation_railroad_approx_percentile(),
       .signatures = {signature({{"expr", "T", "The numeric expression to compute the percentile of"},
                                 {"percentile", "DOUBLE", "The percentile to compute (between 0 and 1)"}},
                                {"T", "The approximate value at the given percentile"})},
       .notes = lines({"- Uses approximate algorithms for efficient computation on large datasets",
                       "- Percentile must be between 0.0 and 1.0 (e.g. 0.5 for median)",
                       "- NULL values are excluded from the calculation",
                       "- Returns NULL if all values are NULL or group is empty"})});
  // percentile is required, so it stands among the expression parameters and directly after expr,
  // not at the end like num_values or precision. The names here are the ones the templates read
  // through p().
  register_aggregate_function({.name = "APPROX_PERCENTILE",
                               .category = STATISTICAL,
                               .positions = {"expr", "percentile", "group_by", "where"},
                               .modes = {FULL, FULL, FULL, FULL},
                               .expression_parameters = {"expr", "percentile"},
                               .templates = approx_percentile_templates()});
}

}  // namespace

// The entry point: each call below, except the AGGREGATE marker, registers its operator records
// and function records in pairs. A new aggregate takes effect only when it is called from here or
// from one of these helpers.
void register_aggregate_functions() {
  aggregate_function();
  any_value();
  array_agg();
  avg();
  bool_and();
  bool_or();
  count();
  count_if();
  count_distinct();
  // The second and fourth arguments are both words for the same extreme and are plain strings, so
  // exchanging them compiles but garbles the text: "largest" goes with the N values, "maximum"
  // with the single one.
  extreme("MAX", "largest", "Returns the maximum value in the group.", "maximum");
  extreme("MIN", "smallest", "Returns the minimum value in the group.", "minimum");
  // The words follow the field order of ByKeyText: maximize, maximum, largest, top, highest.
  extreme_by_key({"MAX_BY", "Returns the maximum value in the group by the given expression.", 400, "maximize", "maximum",
                  "largest", "top", "highest"});
  // Registered after MAX_BY but with the lower display order, 300 against 400.
  extreme_by_key({"MIN_BY", "Returns the minimum value in the group by the given expression.", 300, "minimize", "minimum",
                  "smallest", "bottom", "lowest"});
  sum();
  approx_distinct();
  statistics();
  approx_percentile();
}

}  // namespace tarnwick::translator::functions::sql
