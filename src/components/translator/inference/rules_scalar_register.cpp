// Binds the scalar rule families to their rows of the rule chain.
#include "components/translator/inference/rules.h"
#include "components/translator/inference/rules_scalar.h"

namespace tarnwick::translator::inference {

// Walks a fixed table and passes its rows, in the order written, to register_inference_rule. A row
// ties an inference function to the guard that claims calls for it, so a new scalar rule is not
// registered here until it has a row.
void register_scalar_inference_rules() {
  // The guard and the rule of a row must accept the same function names. The name is a label for
  // the row, not a function name that calls are matched against.
  struct Row {
    const char *name;
    InferenceRule rule;
    RuleGuard guard;
  };
  static const Row kRows[] = {
      {"_infer_source_functions", &infer_source_functions, &claims_source_functions},
      {"_infer_external_sql_view", &infer_external_sql_view, &claims_external_sql_view},
      {"_infer_external_columns", &infer_external_columns, &claims_external_columns},
      {"_infer_source_jdbc", &infer_source_jdbc, &claims_source_jdbc},
      {"_infer_external_http", &infer_external_http, &claims_external_http},
      {"_infer_external_extract_input", &infer_external_extract_input, &claims_external_extract_input},
      {"_infer_eval_const", &infer_eval_const, &claims_eval_const},
      {"_infer_simple_functions", &infer_simple_functions, &claims_simple_functions},
      {"_infer_case_when", &infer_case_when, &claims_case_when},
      {"_infer_if", &infer_if, &claims_if},
      {"_infer_cast", &infer_cast, &claims_cast},
      {"_infer_comparison", &infer_comparison, &claims_comparison},
      {"_infer_aggregate_and_window", &infer_aggregate_and_window, &claims_aggregate_and_window},
      {"_infer_arithmetic", &infer_arithmetic, &claims_arithmetic},
  };
  for (const Row &row : kRows) register_inference_rule(row.name, row.rule, row.guard);
}

}  // namespace tarnwick::translator::inference
