// Rewrite summaries for the local debug dump: the snapshots of the local
// feature set that a request reported (entries whose name contains
// "local_features"), in reporting order, each compared with the one before,
// rendered as a plain-text report and as a JSON-ready structure.
//
// The local feature set belongs to the data model; this module reaches it
// through LocalFeaturesHooks, which the data model (or the Python bindings)
// install. Without hooks no entry counts as a snapshot.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::shared {

struct LocalFeaturesHooks {
  // Whether an output value is a local feature set.
  std::function<bool(const Value &)> is_local_features;
  // Readable form: {feature name: {"function", "feature_type", "params"}}.
  std::function<Value(const Value &)> to_readable;
  // {"has_changes", "added", "removed", "modified"} of (previous, current).
  std::function<Value(const Value &, const Value &)> compare;
  // Declared parameter names of a function, in order.
  std::function<Value(std::string_view)> function_positions;
};

void set_local_features_hooks(LocalFeaturesHooks hooks);
bool local_features_hooks_installed();

bool is_local_features_output(std::string_view output_name);

struct SummarySteps {
  ValueList steps;
  std::optional<int64_t> last_number;  // order number of the last snapshot
};

// Picks the snapshots of one namespace (sorted by their order numbers from
// index_mapping, "000" when missing) and builds the step records; fewer than
// two snapshots give no steps.
SummarySteps process_local_features_for_summary(const ValueMap &outputs, const ValueMap &index_mapping,
                                                std::string_view ns);

std::string generate_rewrite_summary_txt(const ValueList &steps);
Value generate_rewrite_summary_json(const ValueList &steps);

std::vector<std::string> format_feature_for_txt(std::string_view feature_name, const Value &feature_info,
                                                std::string_view prefix = "");
// Nesting deeper than kMaxExprDepth raises ApplicationException "VALUE-TOO-DEEP".
inline constexpr int kMaxExprDepth = 200;
std::string format_expr_for_txt(const Value &expr_readable, int indent = 0);
std::vector<std::string> get_param_order_for_function(std::string_view function_name,
                                                      const std::vector<std::string> &param_names);

}  // namespace tarnwick::shared
