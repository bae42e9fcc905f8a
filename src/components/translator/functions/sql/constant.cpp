// RANDOM (alias RAND): a random number, written as RANDOM with whichever
// bounds the call gives, in every dialect. The type checker admits it only
// where constants are evaluated.
#include "components/translator/functions/modules.h"
#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::LanguageEnum;

// Registers a single declaration whose one SQL template tests each bound on its own. With no
// bounds the text is RANDOM(), with 1 and 10 it is RANDOM(1, 10); the comma sits inside the test
// of the second bound, so a first bound alone gives RANDOM(1) without a trailing comma. The minus
// signs in the Jinja tags strip the line breaks and indentation around them, which keeps the call
// on one line. Inference is static, and the only signature row holds DOUBLE, the result type. The
// alias shares this whole declaration instead of having its own.
void register_constant_functions() {
  dm::register_function({
      .name = "RANDOM",
      .category = shared::FunctionCategoryEnum::METAPROGRAMMING__NON_DETERMINISTIC,
      .templates = {{LanguageEnum::SQL, text("RANDOM(\n"
                                             "            {%- if ne(p('bound1')) %}{{ jexpr(p('bound1')) }}{% endif -%}\n"
                                             "            {%- if ne(p('bound2')) %}, {{ jexpr(p('bound2')) }}{% endif -%}\n"
                                             "        )")}},
      .positions = {"bound1", "bound2"},
      .evaluation_mode = {EvaluationModeEnum::DYNAMIC_FULL, EvaluationModeEnum::DYNAMIC_FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::DOUBLE}},
      .doc = doc("Returns a random number in the range 0.0 <= x < 1.0", 100, {},
                 {"DOUBLE", "Random number in range [0.0, 1.0)"},
                 "- Non-deterministic function - returns different values each call\n"
                 "- Returns uniformly distributed random numbers\n"
                 "- Range is [0.0, 1.0) - includes 0.0 but excludes 1.0\n"
                 "- Useful for sampling, simulations, and randomization\n"
                 "- Can be aliased as RAND()\n"
                 "- Warning: Results may vary between query executions\n"
                 "- Use with caution in cached or materialized queries"),
      .aliases = std::vector<std::string>{"RAND"},
  });
}

}  // namespace tarnwick::translator::functions
