// The rule chain's rows and their bodies.
#include "components/translator/inference/rules.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "components/translator/inference/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::inference {

namespace {

// Keeps the rule chain as parallel tables of row names, bodies and guards, all indexed by row
// number. Rule families bind rows by name; note_rows_that_may_claim then condenses the guards'
// answers for a function into a bit mask, and run_inference_rules uses that mask to choose which
// bodies to ask, in order. A binding counter links the two steps: each registration raises it, so
// a mask noted earlier is no longer used.
constexpr size_t kRuleCount = 30;

// A name's place here is its slot in the body and guard tables and its bit in the mask, and it
// sets the rule's priority.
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
  // Value-initialised, so every row starts as a null pointer, which the chain reads as unbound.
  static std::array<std::atomic<InferenceRule>, kRuleCount> kBodies{};
  return kBodies;
}

std::array<std::atomic<RuleGuard>, kRuleCount> &guards() {
  static std::array<std::atomic<RuleGuard>, kRuleCount> kGuards{};
  return kGuards;
}

// Counts the bindings: rows noted under an older count are all asked.
std::atomic<uint32_t> &bindings() {
  static std::atomic<uint32_t> kBindings{0};
  return kBindings;
}

static_assert(kRuleCount <= 32, "the rows that may claim a function are one 32-bit mask");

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

void register_inference_rule(std::string_view name, InferenceRule rule, RuleGuard guard) {
  const size_t row = row_index(name);
  bodies()[row].store(rule, std::memory_order_release);
  guards()[row].store(guard, std::memory_order_release);
  // Raised after both stores, so a reader that sees the new count also sees the new body and
  // guard.
  bindings().fetch_add(1, std::memory_order_acq_rel);
}

void note_rows_that_may_claim(std::string_view function, FunctionFacts &facts) {
  // The stamp is read first: a binding made meanwhile leaves the rows
  // under an older stamp, all asked.
  facts.rows_bound = bindings().load(std::memory_order_acquire);
  uint32_t rows = 0;
  for (size_t i = 0; i < kRuleCount; ++i) {
    RuleGuard guard = guards()[i].load(std::memory_order_acquire);
    // A row without a guard always sets its bit, even if it has no body yet. If only rows 0 and 3
    // may claim the function, the mask is 1 + 8 = 9.
    if (!guard || guard(function, facts)) rows |= uint32_t{1} << i;
  }
  facts.rows = rows;
}

InferenceRule inference_rule(std::string_view name) {
  return bodies()[row_index(name)].load(std::memory_order_acquire);
}

std::optional<RuleResult> run_inference_rules(InferenceContext &ctx) {
  const FunctionFacts &facts = ctx.facts();
  // A mask stamped 16 while the counter stands at 17 is ignored, and all bits are set so that no
  // newly bound rule is missed.
  const uint32_t rows =
      facts.rows_bound == bindings().load(std::memory_order_acquire) ? facts.rows : ~uint32_t{0};
  for (size_t i = 0; i < kRuleCount; ++i) {
    if (!(rows >> i & 1u)) continue;
    InferenceRule rule = bodies()[i].load(std::memory_order_acquire);
    if (!rule) continue;
    // The first answer ends the chain; an exception from a rule also ends it and reaches the
    // caller.
    if (std::optional<RuleResult> result = rule(ctx)) return result;
  }
  return std::nullopt;
}

RuleGuard inference_rule_guard(std::string_view name) {
  return guards()[row_index(name)].load(std::memory_order_acquire);
}

// The old body and guard are read before the row is rebound. An unknown name throws during that
// reading, with nothing changed.
ScopedInferenceRule::ScopedInferenceRule(std::string_view name, InferenceRule rule)
    : name_(name), previous_(inference_rule(name)), previous_guard_(inference_rule_guard(name)) {
  register_inference_rule(name_, rule);
}

// Restoring counts as a binding too, so masks noted inside the scope go stale. Nested scopes on
// one row must end in reverse order.
ScopedInferenceRule::~ScopedInferenceRule() { register_inference_rule(name_, previous_, previous_guard_); }

}  // namespace tarnwick::translator::inference
