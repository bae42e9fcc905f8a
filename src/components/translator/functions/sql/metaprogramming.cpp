// The two compile-time constructs as they appear in a parsed query:
// "@literal(expr)" and one "name := value" definition of a CONST block. The
// pre-processor evaluates both before parsing; these records exist so that
// the pretty-printer can print the calls back. They have no SQL.
#include "components/translator/functions/modules.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::LanguageEnum;

// Neither record declares typed signatures. Inference is DYNAMIC, and the documentation uses one
// type name, T, for both the argument and the result, so the construct has the type of its
// expression. The names in positions and the entries in evaluation_mode must stay the same in
// number and order.
void register_metaprogramming_functions() {
  const auto FULL = EvaluationModeEnum::DYNAMIC_FULL;
  // One position, hence one FULL entry. The operator form is printed by the formatter registered
  // under the string "format_at_literal", so renaming that formatter means changing this text as
  // well.
  dm::register_function({
      .name = "AT_LITERAL",
      .category = FunctionCategoryEnum::METAPROGRAMMING,
      .templates = {{LanguageEnum::SQL, dm::NOT_SUPPORTED}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = shared::InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create(
          {.description = "Evaluates an expression at compile time and injects the result as a literal.",
           .display_order = 100,
           .tags = {dm::Tag::SKIP_DOC_GENERATION},
           .signatures = {{.parameters = {{.name = "expr", .type = "T", .description = "The expression to evaluate at compile time"}},
                           .return_type = dm::DocReturn{"T", "The compile-time evaluated literal value"}}}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_at_literal"),
  });
  // A definition has two positions, the constant's name and its value, and so two FULL entries.
  // The name is documented as VARCHAR, while the value has the free type T, which is also the
  // result type. display_order 50 places it ahead of AT_LITERAL at 100, though both carry the tag
  // SKIP_DOC_GENERATION.
  dm::register_function({
      .name = "CONST_DEFINITION",
      .category = FunctionCategoryEnum::METAPROGRAMMING,
      .templates = {{LanguageEnum::SQL, dm::NOT_SUPPORTED}},
      .positions = {"name", "value"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create(
          {.description = "Defines a compile-time constant in a CONST block.",
           .display_order = 50,
           .tags = {dm::Tag::SKIP_DOC_GENERATION},
           .signatures = {{.parameters = {{.name = "name", .type = "VARCHAR", .description = "The constant name"},
                                          {.name = "value", .type = "T", .description = "The constant value expression"}},
                           .return_type = dm::DocReturn{"T", "The constant value"}}}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_const_definition"),
  });
}

}  // namespace tarnwick::translator::functions
