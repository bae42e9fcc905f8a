// Logical operators. Every template parenthesises its own result, so the
// SQL never depends on the target's precedence of AND, OR and NOT.
#include "components/translator/functions/sql/comparison_logic_time.h"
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
using shared::ValueMap;

namespace {

// Registers the boolean operators AND, OR and NOT with their SQL text, documentation and
// formatting rule. AND and OR differ in the keyword and the texts, so they share register_binary;
// NOT takes one operand and is registered directly. logical_doc builds the documentation for the
// three of them. The operator word also serves as the precedence key given to the formatter, so
// name, template and formatter must change together.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;
const DataTypeEnum BOOL = DataTypeEnum::BOOLEAN;

// Fixes what the three operators have in common: a BOOLEAN result, one documented signature and
// the link to the operators page. parameters is taken by value and moved on, so callers can pass a
// braced list.
dm::FunctionDocPtr logical_doc(const char *description, int64_t order, std::vector<dm::DocParam> parameters,
                               const char *returns, const char *notes) {
  return dm::FunctionDoc::create({.description = description,
                                  .display_order = order,
                                  .signatures = {{.parameters = std::move(parameters), .return_type = dm::DocReturn{"BOOLEAN", returns}}},
                                  .notes = notes,
                                  .see_also = {"[Operators](/docs/corvex/syntax_reference/all_operators)"}});
}

// The name is pasted between the operands, so it must be the SQL keyword itself: AND gives ({{
// jexpr(p('expr1')) }} AND {{ jexpr(p('expr2')) }}). The same word goes to the formatter twice, as
// the keyword to print and as the value of prec.
void register_binary(const char *name, const char *description, int64_t order, const char *returns, const char *notes) {
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::LOGICAL,
      .templates = {{LanguageEnum::SQL,
                     dm::TemplateEntry::Text(std::string("({{ jexpr(p('expr1')) }} ") + name + " {{ jexpr(p('expr2')) }})")}},
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{BOOL, BOOL, BOOL}},
      .doc = logical_doc(description, order,
                         {{.name = "expr1", .type = "BOOLEAN", .description = "First boolean expression"},
                          {.name = "expr2", .type = "BOOLEAN", .description = "Second boolean expression"}},
                         returns, notes),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("binary_keyword", {Value(name), Value(ValueMap{{"prec", Value(name)}})}),
  });
}

}  // namespace

// Display orders go up in steps of 100, which leaves room to place another operator between two of
// these.
void register_logical_functions() {
  // NULL stands for an unknown value, and one FALSE settles an AND whatever the other side is:
  // FALSE AND NULL is FALSE, while TRUE AND NULL is NULL.
  register_binary("AND", "Returns TRUE if both arguments are true.", 100, "TRUE if both expressions are TRUE, FALSE otherwise",
                  R"j(- Logical AND operator for boolean expressions
- Returns TRUE only when both operands are TRUE
- Returns FALSE if either operand is FALSE
- NULL handling: Returns NULL if either operand is NULL and the other is TRUE
- Short-circuit evaluation may apply (expr2 not evaluated if expr1 is FALSE)
- Can be chained: expr1 AND expr2 AND expr3
- Commonly used in WHERE clauses and conditional logic)j");
  // The mirror image of AND: one TRUE settles the result, so TRUE OR NULL is TRUE and FALSE OR
  // NULL is NULL.
  register_binary("OR", "Returns TRUE if at least one argument is true.", 200,
                  "TRUE if at least one expression is TRUE, FALSE otherwise",
                  R"j(- Logical OR operator for boolean expressions
- Returns TRUE if either or both operands are TRUE
- Returns FALSE only when both operands are FALSE
- NULL handling: Returns NULL if both operands are NULL, or one is NULL and the other is FALSE
- Short-circuit evaluation may apply (expr2 not evaluated if expr1 is TRUE)
- Can be chained: expr1 OR expr2 OR expr3
- Commonly used in WHERE clauses for alternative conditions)j");
  // The formatter is unary_prefix because the keyword stands before its one operand. The signature
  // has two BOOLEAN entries, the operand and the result.
  dm::register_function({
      .name = "NOT",
      .category = FunctionCategoryEnum::LOGICAL,
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text("(NOT {{ jexpr(p('expr1')) }})")}},
      .positions = {"expr1"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{BOOL, BOOL}},
      .doc = logical_doc("Returns TRUE if the argument is false.", 300,
                         {{.name = "expr1", .type = "BOOLEAN", .description = "Boolean expression to negate"}},
                         "TRUE if the expression is FALSE, FALSE if the expression is TRUE",
                         R"j(- Logical NOT operator for boolean expressions
- Negates the boolean value of the expression
- Returns TRUE if the operand is FALSE
- Returns FALSE if the operand is TRUE
- NULL handling: Returns NULL if the operand is NULL
- Can be combined with other logical operators
- Commonly used to invert conditions in WHERE clauses
- Syntax: NOT expr or !expr (in some contexts))j"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("unary_prefix", {Value("NOT"), Value(ValueMap{{"prec", Value("NOT")}})}),
  });
}

}  // namespace tarnwick::translator::functions::sql
