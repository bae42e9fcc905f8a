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

// The row names, in chain order.
const std::vector<std::string_view> &inference_handler_names();

// Binds the body of the row `name` (replacing an earlier one); nullptr
// empties the row. An unknown name raises ApplicationException
// "INFERENCE-RULE-UNKNOWN". Call at start-up, before requests run.
void register_inference_rule(std::string_view name, InferenceRule rule);
// The body bound to the row, or nullptr.
InferenceRule inference_rule(std::string_view name);

// Offers the context to the rows in order; the first answer, or nullopt.
std::optional<RuleResult> run_inference_rules(InferenceContext &ctx);

// Binds a row for the scope's life and puts the previous body back (tests).
class ScopedInferenceRule {
 public:
  ScopedInferenceRule(std::string_view name, InferenceRule rule);
  ~ScopedInferenceRule();
  ScopedInferenceRule(const ScopedInferenceRule &) = delete;
  ScopedInferenceRule &operator=(const ScopedInferenceRule &) = delete;

 private:
  std::string name_;
  InferenceRule previous_;
};

}  // namespace tarnwick::translator::inference
