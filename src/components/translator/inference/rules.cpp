// The rule chain's rows and their bodies.
#include "components/translator/inference/rules.h"

#include <array>
#include <atomic>

#include "components/translator/inference/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::inference {

namespace {

constexpr size_t kRuleCount = 30;

constexpr std::array<std::string_view, kRuleCount> kRowNames = {
    "_infer_source_functions",
    "_infer_external_sql_view",
    "_infer_external_columns",
    "_infer_source_jdbc",
    "_infer_external_http",
    "_infer_external_extract_input",
    "_infer_eval_const",
    "_infer_simple_functions",
    "_infer_case_when",
    "_infer_if",
    "_infer_cast",
    "_infer_comparison",
    "_infer_index_functions",
    "_infer_unwrap_flatten",
    "_infer_merge_functions",
    "_infer_carry",
    "_infer_scd",
    "_infer_extract",
    "_infer_extend",
    "_infer_potential_macro_or_udf",
    "_infer_transforms",
    "_infer_aggregate_and_window",
    "_infer_related",
    "_infer_external_with_bindings",
    "_infer_constructors",
    "_infer_zip",
    "_infer_array_misc",
    "_infer_to_base",
    "_infer_bind",
    "_infer_arithmetic",
};

// Bound at start-up and read by every typing; atomics keep a late binding
// (a test's scoped rule) well-defined without a lock on the hot path.
std::array<std::atomic<InferenceRule>, kRuleCount> &bodies() {
  static std::array<std::atomic<InferenceRule>, kRuleCount> kBodies{};
  return kBodies;
}

size_t row_index(std::string_view name) {
  for (size_t i = 0; i < kRuleCount; ++i)
    if (kRowNames[i] == name) return i;
  throw shared::ApplicationException(codes::kInferenceRuleUnknown,
                                     "The inference rule chain has no row named " + shared::py_repr_str(name));
}

}  // namespace

const std::vector<std::string_view> &inference_handler_names() {
  static const std::vector<std::string_view> kNames(kRowNames.begin(), kRowNames.end());
  return kNames;
}

void register_inference_rule(std::string_view name, InferenceRule rule) {
  bodies()[row_index(name)].store(rule, std::memory_order_release);
}

InferenceRule inference_rule(std::string_view name) {
  return bodies()[row_index(name)].load(std::memory_order_acquire);
}

std::optional<RuleResult> run_inference_rules(InferenceContext &ctx) {
  for (auto &body : bodies()) {
    InferenceRule rule = body.load(std::memory_order_acquire);
    if (!rule) continue;
    if (std::optional<RuleResult> result = rule(ctx)) return result;
  }
  return std::nullopt;
}

ScopedInferenceRule::ScopedInferenceRule(std::string_view name, InferenceRule rule)
    : name_(name), previous_(inference_rule(name)) {
  register_inference_rule(name_, rule);
}

ScopedInferenceRule::~ScopedInferenceRule() { register_inference_rule(name_, previous_); }

}  // namespace tarnwick::translator::inference
