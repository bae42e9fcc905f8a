// Conditional functions: IF, the searched and the simple CASE, COALESCE.
#include <string>

#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/shared/railroad.h"
#include "components/translator/functions/sql/comparison_logic_time.h"
#include "datamodel/functions/example.h"
#include "datamodel/functions/formatter_ref.h"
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

// Declares the conditional functions: the database evaluates the conditions, while this code
// supplies the Jinja templates that write the SQL, the argument modes, the documentation and the
// examples. IF has a single function entry. The two CASE forms and COALESCE have two each: an
// operator entry that documents the SQL spelling, and a function entry that takes its branches or
// values as arrays and holds the template. register_conditional_functions runs the registrations
// in turn; they share only the mode and category constants and the helper that builds expected
// example results.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;
// For arguments that a template walks element by element, such as the when and then lists. The
// modes of a declaration follow the order of its positions: CASE_WHEN has when, then, else and so
// ARRAY, ARRAY, FULL. Adding or moving a position means changing both lists together.
const EvaluationModeEnum ARRAY = EvaluationModeEnum::DYNAMIC_ARRAY;
const FunctionCategoryEnum CONDITIONAL = FunctionCategoryEnum::CONDITIONAL;

// Builds an example's expected result as a pair, the value's text first and its type second. The
// value is text whatever the type, so the number 1 is passed as "1" and a NULL result as "null";
// the type beside it tells the number 1 from the string 1.
Value out(const char *value, DataTypeEnum type) { return Value(ValueList{Value(value), shared::enum_value(type)}); }

// A NULL condition has to give NULL here, while SQL's own IF treats NULL as not true and would
// take the false branch. The template therefore tests for NULL in an outer IF and makes the real
// choice in an inner one. IF(NULL::BOOLEAN, 1, 2) stops at the outer test and gives NULL, not 2.
void register_if() {
  // The condition is written twice in the SQL, once for the NULL test and once for the choice.
  // When false_value is left out, the inner IF still gets a literal NULL as its third argument:
  // IF(FALSE, 100) becomes IF(FALSE IS NULL, NULL, IF(FALSE, 100, NULL)), which is NULL.
  dm::register_function({
      .name = "IF",
      .category = CONDITIONAL,
      .templates = {{LanguageEnum::SQL,
                     text("IF({{ jexpr(p('condition')) }} IS NULL, NULL, IF({{ jexpr(p('condition')) }}, {{ "
                          "jexpr(p('true_value')) }}{% if ne(p('false_value')) %}, {{ jexpr(p('false_value')) }}{% else "
                          "%}, NULL{% endif %}))")}},
      .positions = {"condition", "true_value", "false_value"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create(
          {.description = "Returns one value if a condition is true, another if false",
           .display_order = 100,
           .signatures = {{.parameters = {{.name = "condition", .type = "BOOLEAN", .description = "Boolean expression to evaluate"},
                                          {.name = "true_value", .type = "T", .description = "Value to return if condition is TRUE"},
                                          {.name = "false_value",
                                           .type = "T",
                                           .description = "Value to return if condition is FALSE (optional, defaults to NULL)",
                                           .optional = true}},
                           .return_type = dm::DocReturn{
                               "T", "true_value if condition is TRUE, false_value if FALSE, NULL if condition is NULL"}}},
           .notes = R"j(
- Condition must evaluate to BOOLEAN
- true_value and false_value must be of compatible types
- If condition is NULL, returns NULL
- If false_value is omitted, returns NULL when condition is FALSE
- Short-circuits evaluation: only evaluates the branch that will be returned
)j"}),
      .examples = {{
          dm::example("IF(TRUE, 1, 2)", "1", out("1", DataTypeEnum::BIGINT), "Condition is TRUE, returns first value"),
          dm::example("IF(FALSE, 1, 2)", "2", out("2", DataTypeEnum::BIGINT), "Condition is FALSE, returns second value"),
          dm::example("IF(NULL::BOOLEAN, 1, 2)", "NULL::BIGINT", out("null", DataTypeEnum::BIGINT),
                      "NULL condition returns NULL"),
          dm::example("IF(5 > 3, 'yes', 'no')", "'yes'", out("yes", DataTypeEnum::VARCHAR), "Expression evaluation TRUE"),
          dm::example("IF(5 < 3, 'yes', 'no')", "'no'", out("no", DataTypeEnum::VARCHAR), "Expression evaluation FALSE"),
          dm::example("IF(TRUE, 100)", "100", out("100", DataTypeEnum::BIGINT), "Omit false_value, Returns TRUE_value when TRUE"),
          dm::example("IF(FALSE, 100)", "NULL::BIGINT", out("null", DataTypeEnum::BIGINT),
                      "Omit false_value, returns NULL when FALSE"),
      }},
  });
}

// Syntax diagram for the documentation of the searched CASE, kept as text in railroad-diagram
// notation and not run as C++. OneOrMore requires at least one WHEN and THEN pair. The 0 in Choice
// makes Skip the default path, so ELSE is drawn as the optional detour.
const char *const kCaseWhenRailroad = R"j(
Diagram(
    Terminal("CASE"),
    OneOrMore(
        Sequence(
            Terminal("WHEN"),
            NonTerminal("condition"),
            Terminal("THEN"),
            NonTerminal("result")
        )
    ),
    Choice(0, Skip(),
        Sequence(Terminal("ELSE"), NonTerminal("default"))
    ),
    Terminal("END")
)
            )j";

// Differs from the searched CASE diagram in the when_base that follows CASE, and in each WHEN
// taking a value to match instead of a condition. The names in NonTerminal are the parameter names
// of the CASE_WHEN_VALUE_OP signature, so renaming one means renaming it in both places.
const char *const kCaseWhenValueRailroad = R"j(
Diagram(
    Terminal("CASE"),
    NonTerminal("when_base"),
    OneOrMore(
        Sequence(
            Terminal("WHEN"),
            NonTerminal("value_to_match"),
            Terminal("THEN"),
            NonTerminal("result")
        )
    ),
    Choice(0, Skip(),
        Sequence(Terminal("ELSE"), NonTerminal("default"))
    ),
    Terminal("END")
)
            )j";

// Makes two linked entries for the searched CASE. The operator entry documents conditions and
// results as the user writes them, in pairs; the function entry takes the same pairs as two
// parallel arrays and writes the SQL.
void register_case_when() {
  // Carries documentation only and has no template. linked_functions ties it by name to the
  // CASE_WHEN function registered below, so the two names have to change together.
  dm::register_operator({
      .name = "CASE_WHEN_OP",
      .display_name = "CASE WHEN",
      .category = CONDITIONAL,
      .doc = dm::OperatorDoc::create(
          {.description = "Returns the result of the first condition that evaluates to true",
           .display_order = 200,
           .railroad_diagram = kCaseWhenRailroad,
           .signatures = {{.parameters = {{.name = "condition", .type = "BOOLEAN", .description = "Boolean conditions to evaluate in order"},
                                          {.name = "result", .type = "T", .description = "Value to return, corresponding to each when condition"},
                                          {.name = "default",
                                           .type = "T",
                                           .description = "Value to return if no condition is true (optional)",
                                           .optional = true}},
                           .return_type = dm::DocReturn{"T", "the value corresponding to the first true condition, or else value if none match"}}},
           .notes = R"j(
- Evaluates conditions in order and returns the first matching result
- If no condition matches and else is not provided, returns NULL
- Short-circuits: stops evaluating once a condition is true
- All then values and else value must be of compatible types
)j"}),
      .linked_functions = {{"CASE_WHEN"}},
  });
  // The template pairs when and then by place and writes one WHEN clause for each pair, in array
  // order; the order matters because the first true condition wins. ARRAY[FALSE, TRUE, FALSE] with
  // ARRAY[1, 2, 3] and 999 becomes CASE WHEN FALSE THEN 1 WHEN TRUE THEN 2 WHEN FALSE THEN 3 ELSE
  // 999 END, which is 2. Without an else the clause is dropped and SQL's CASE itself gives NULL.
  // Unlike in IF, a NULL condition just counts as not true and the next one is tried.
  dm::register_function({
      .name = "CASE_WHEN",
      .category = CONDITIONAL,
      .templates = {{LanguageEnum::SQL, text(R"j(
            CASE
                {% for when, then in zip(gie(p('when')), gie(p('then'))) %}WHEN {{ jexpr(when) }} THEN {{ jexpr(then) }} {% endfor %}
                {% if ne(p('else')) %}ELSE {{ jexpr(p('else')) }}{% endif %}
            END
        )j")}},
      .positions = {"when", "then", "else"},
      .evaluation_mode = {ARRAY, ARRAY, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the result of the first condition that evaluates to true",
           .display_order = 200,
           .tags = {dm::Tag::SKIP_HOMEPAGE},
           .signatures = {{.parameters = {{.name = "when", .type = "ARRAY<BOOLEAN>", .description = "Array of boolean conditions to evaluate in order"},
                                          {.name = "then", .type = "ARRAY<T>", .description = "Array of values to return, corresponding to each when condition"},
                                          {.name = "else",
                                           .type = "T",
                                           .description = "Value to return if no condition is true (optional)",
                                           .optional = true}},
                           .return_type = dm::DocReturn{"T", "the value corresponding to the first true condition, or else value if none match"}}},
           .notes = R"j(
- Evaluates conditions in order and returns the first matching result
- when and then arrays must have the same length
- If no condition matches and else is not provided, returns NULL
- Short-circuits: stops evaluating once a condition is true
- All then values and else value must be of compatible types
)j"}),
      .examples = {{
          dm::example("CASE_WHEN(ARRAY[FALSE, TRUE, FALSE], ARRAY[1, 2, 3], 999)", "2", out("2", DataTypeEnum::BIGINT),
                      "Second condition matches"),
          dm::example("CASE_WHEN(ARRAY[FALSE, FALSE], ARRAY[1, 2], 999)", "999", out("999", DataTypeEnum::BIGINT),
                      "No condition matches, returns else value"),
          dm::example("CASE_WHEN(ARRAY[TRUE, TRUE], ARRAY[1, 2], 999)", "1", out("1", DataTypeEnum::BIGINT),
                      "First condition matches (short-circuits)"),
          dm::example("CASE_WHEN(ARRAY[FALSE, FALSE], ARRAY[1, 2])", "NULL::BIGINT", out("null", DataTypeEnum::BIGINT),
                      "No match, no else, returns NULL"),
      }},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_case_when"),
  });
}

// Registers the simple CASE in the same two-entry shape as the searched one. The signatures use
// two type letters, because the compared values (T) and the returned values (U) are unrelated:
// matching 'cat' against strings can return the number 2.
void register_case_when_value() {
  // Equality is SQL's, so a NULL when_base matches no WHEN value, not even a NULL one, and falls
  // through to the default. A test for NULL needs the searched CASE with IS NULL.
  dm::register_operator({
      .name = "CASE_WHEN_VALUE_OP",
      .display_name = "CASE WHEN VALUE",
      .category = CONDITIONAL,
      .doc = dm::OperatorDoc::create(
          {.description = "Returns the result corresponding to the first matching value in a simple case expression",
           .display_order = 300,
           .railroad_diagram = kCaseWhenValueRailroad,
           .signatures = {{.parameters = {{.name = "when_base", .type = "T", .description = "Expression to compare against values"},
                                          {.name = "value_to_match", .type = "T", .description = "Values to match against when_base (one per WHEN clause)"},
                                          {.name = "result", .type = "U", .description = "Value to return, corresponding to each matching value"},
                                          {.name = "default", .type = "U", .description = "Value to return if no value matches"}},
                           .return_type = dm::DocReturn{"U", "the value corresponding to the first match, or else value if none match"}}},
           .notes = R"j(
- Compares when_base against each value in WHEN clauses using equality
- Returns the corresponding result for the first match
- More concise than CASE WHEN for simple equality comparisons
- All result values and default value must be of compatible types
)j"}),
      .linked_functions = {{"CASE_WHEN_VALUE"}},
  });
  // ELSE only when one is given: a simple CASE written without ELSE
  // reaches here with a null ELSE.
  dm::register_function({
      .name = "CASE_WHEN_VALUE",
      .category = CONDITIONAL,
      .templates = {{LanguageEnum::SQL, text(R"j(
            CASE {{ jexpr(p('when_base')) }}
                {% for value_to_match, then in zip(gie(p('values_to_match')), gie(p('then'))) %}
                WHEN {{ jexpr(value_to_match) }} THEN {{ jexpr(then) }}
                {% endfor %}
                {% if ne(p('else')) %}ELSE {{ jexpr(p('else')) }}{% endif %}
            END
        )j")}},
      .positions = {"when_base", "values_to_match", "then", "else"},
      .evaluation_mode = {FULL, ARRAY, ARRAY, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the result corresponding to the first matching value in a simple case expression",
           .display_order = 300,
           .tags = {dm::Tag::SKIP_HOMEPAGE},
           .signatures = {{.parameters = {{.name = "when_base", .type = "T", .description = "Expression to compare against values"},
                                          {.name = "values_to_match", .type = "ARRAY<T>", .description = "Array of values to match against when_base"},
                                          {.name = "then", .type = "ARRAY<U>", .description = "Array of values to return, corresponding to each match value"},
                                          {.name = "else", .type = "U", .description = "Value to return if no value matches"}},
                           .return_type = dm::DocReturn{"U", "the value corresponding to the first match, or else value if none match"}}},
           .notes = R"j(
- Compares when_base against each value in values_to_match using equality
- Returns the corresponding then value for the first match
- values_to_match and then arrays must have the same length
- All then values and else value must be of compatible types
- More concise than CASE_WHEN for simple equality comparisons
)j"}),
      .examples = {{
          dm::example("CASE_WHEN_VALUE(2, ARRAY[1, 2, 3], ARRAY['a', 'b', 'c'], 'z')", "'b'", out("b", DataTypeEnum::VARCHAR),
                      "Value 2 matches position 2, returns 'b'"),
          dm::example("CASE_WHEN_VALUE(5, ARRAY[1, 2, 3], ARRAY['a', 'b', 'c'], 'z')", "'z'", out("z", DataTypeEnum::VARCHAR),
                      "Value 5 not in array, returns else value"),
          dm::example("CASE_WHEN_VALUE('cat', ARRAY['dog', 'cat', 'bird'], ARRAY[1, 2, 3], 999)", "2",
                      out("2", DataTypeEnum::BIGINT), "String matching"),
      }},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_case_when_value"),
  });
}

// Differs from the CASE forms in that its function entry, COALESCE_FN, has another name than the
// SQL word, takes one array, and has its result type looked up in declared signatures instead of
// being inferred from the call.
void register_coalesce() {
  // The examples with the plain COALESCE spelling sit on this entry; the function entry has just
  // one, in array syntax. The diagram is generated instead of stored because the syntax is a
  // single repeated value.
  dm::register_operator({
      .name = "COALESCE_OP",
      .display_name = "COALESCE",
      .category = CONDITIONAL,
      .doc = dm::OperatorDoc::create(
          {.description = "Returns the first non-NULL value from a list of values",
           .display_order = 400,
           .railroad_diagram = generate_unbounded_railroad("COALESCE", "value"),
           .signatures = {{.parameters = {{.name = "value", .type = "T", .description = "Value to evaluate"}},
                           .return_type = dm::DocReturn{"T", "the first non-NULL value, or NULL if all values are NULL"}}},
           .notes = R"j(
- Evaluates values in order from left to right
- Returns immediately upon finding the first non-NULL value
- Returns NULL only if all values are NULL
- All values must be of the same or compatible types
- Commonly used to provide default values for NULL columns
)j"}),
      .examples = {{
          dm::examples_label("Basic usage"),
          dm::example("COALESCE(1, 2, 3)", "1", out("1", DataTypeEnum::BIGINT), "First value is non-NULL"),
          dm::example("COALESCE(NULL::BIGINT, 2, 3)", "2", out("2", DataTypeEnum::BIGINT), "Skip NULL, return second value"),
          dm::example("COALESCE(NULL::BIGINT, NULL::BIGINT, 42)", "42", out("42", DataTypeEnum::BIGINT), "Skip multiple NULLs"),
          dm::examples_label("Other types"),
          dm::example("COALESCE(NULL::VARCHAR, 'default')", "'default'", out("default", DataTypeEnum::VARCHAR),
                      "Provide default for NULL string"),
      }},
  });
  // Static inference needs a signature for each type it may meet, so the table is built from the
  // scalar subset instead of being written out by hand. A type outside that subset gets no row
  // here.
  std::vector<dm::Signature> rows;
  // Each row reads as argument type, then result type: for BIGINT it is a list of BIGINT giving
  // BIGINT. This is what ties the result to the element type.
  for (DataTypeEnum t : shared::data_type_subset("scalar")) rows.push_back({shared::type_to_typelist(t), t});
  // The loop writes a comma after each value but the last, so ARRAY[a, b, c] becomes COALESCE(a,
  // b, c) with none trailing. The formatter gets the SQL word to show and the name of the position
  // that holds the values; the latter must stay equal to the entry in positions. rows is moved
  // into the declaration and is not to be read afterwards.
  dm::register_function({
      .name = "COALESCE_FN",
      .category = CONDITIONAL,
      .templates = {{LanguageEnum::SQL,
                     text("COALESCE({% for value in gie(p('values')) %}{{ jexpr(value) }}{{ ', ' if not loop.last }}{% endfor %})")}},
      .positions = {"values"},
      .evaluation_mode = {ARRAY},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = std::move(rows),
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .examples = {{dm::example("COALESCE_FN(ARRAY[NULL::BIGINT, 3])", "3", out("3", DataTypeEnum::BIGINT),
                                "Array syntax, skip NULL, return 3")}},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_variadic_op", {Value("COALESCE"), Value("values")}),
  });
}

}  // namespace

// The one function here visible outside the file, so a new register helper has no effect until it
// is called from this list. None of the calls reads what an earlier one registered.
void register_conditional_functions() {
  register_if();
  register_case_when();
  register_case_when_value();
  register_coalesce();
}

}  // namespace tarnwick::translator::functions::sql
