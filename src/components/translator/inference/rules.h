// The rule chain: the fixed, ordered table of the thirty inference rules
// that may claim a feature before its declared signatures are tried. A rule
// tests the function name first and answers nullopt ("not mine") for any
// other; the first rule that answers types the feature, so the order is
// part of the behaviour (a function that two rules could claim is typed by
// the earlier one).
//
// The rows are fixed here; their bodies live with the rule families, which
// bind them by row name from their registration functions (listed once in
// the engine's component list). A row nobody has bound answers "not mine".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/translator/inference/context.h"

namespace tarnwick::translator::inference {

using InferenceRule = std::optional<RuleResult> (*)(InferenceContext &ctx);
// Whether a row may claim features of `function`. A row whose guard says no
// answers "not mine" for every feature of that function, so the chain
// passes over it without asking; a row bound without a guard is asked for
// every feature.
using RuleGuard = bool (*)(std::string_view function, const FunctionFacts &facts);

// The row names, in chain order.
const std::vector<std::string_view> &inference_handler_names();

// Binds the body of the row `name` (replacing an earlier one); nullptr
// empties the row. An unknown name raises ApplicationException
// "INFERENCE-RULE-UNKNOWN". Call at start-up, before requests run.
void register_inference_rule(std::string_view name, InferenceRule rule, RuleGuard guard = nullptr);
// The body bound to the row, or nullptr.
InferenceRule inference_rule(std::string_view name);
// The guard bound with it, or nullptr.
RuleGuard inference_rule_guard(std::string_view name);

// The rows that may claim features of `function` (bit i for row i), as
// the rows are bound now, in `facts.rows` with the stamp of the bindings
// in `facts.rows_bound`.
void note_rows_that_may_claim(std::string_view function, FunctionFacts &facts);

// Offers the context to the rows in order; the first answer, or nullopt.
// Rows whose guard refused the function are passed over when the facts
// name them under the bindings in force.
std::optional<RuleResult> run_inference_rules(InferenceContext &ctx);

// Binds a row (without a guard) for the scope's life and puts the previous
// body and guard back (tests).
class ScopedInferenceRule {
 public:
  ScopedInferenceRule(std::string_view name, InferenceRule rule);
  ~ScopedInferenceRule();
  ScopedInferenceRule(const ScopedInferenceRule &) = delete;
  ScopedInferenceRule &operator=(const ScopedInferenceRule &) = delete;

 private:
  std::string name_;
  InferenceRule previous_;
  RuleGuard previous_guard_;
};

}  // namespace tarnwick::translator::inference
