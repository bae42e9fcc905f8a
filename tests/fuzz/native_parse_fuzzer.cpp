// libFuzzer target: arbitrary bytes into the native parse entry. A leading
// byte below 0x08 selects the entry rule and the bail-out and trace modes and
// is dropped; other inputs parse as one statement with recovery. Besides the
// sanitizers, the record invariants that the host relies on are checked.
//
// Two prediction roads are fuzzed. Most inputs take the request parses'
// road (SLL first, LL re-run of the statement SLL refused); one in
// `ll_share`, and every trace, takes the LL road with the FULL_CONTEXT /
// AMBIGUITY reports. The road is a function of the input's bytes alone (a
// cheap hash), so a reported input replays the same way, and the mutations
// of an input that found something on one road still visit the other.
// Full-context predictions are not kept by the DFAs; each thread replays the
// ones it has already simulated (same decision, rule stack and lookahead),
// and keeps the expected-token sets of the error records, so that the LL
// re-run of a refused text mostly costs its records.
//
// Prediction runs on an eighth of the production budgets: a deeply nested
// input then ends in PARSE_TOO_COMPLEX within a fraction of a second instead
// of spending the run's time on one parse, and the budget's own stopping
// point is reached far more often.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "native/ast/ast_builder.h"
#include "native/ast/prediction.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr uint32_t ll_share = 8;

// FNV-1a of the bytes: which road an input takes.
bool takes_ll_road(const uint8_t *data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h % ll_share == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const rules[] = {"singleStatement", "multiStatement", "expression",
                                      "singleStatement"};
  std::string input(reinterpret_cast<const char *>(data), size);
  std::string rule = "singleStatement";
  bool recovery = true, trace = false;
  if (!input.empty() && static_cast<unsigned char>(input[0]) < 0x08) {
    unsigned mode = static_cast<unsigned char>(input[0]);
    rule = rules[mode & 3];
    recovery = (mode & 4) == 0;
    trace = mode == 7;
    input.erase(0, 1);
  }
  const bool ll = trace || takes_ll_road(data, size);
  const tarnwick::native::ScopedBudgetDivisor smaller_budgets(8);
  tarnwick::native::ASTBuilder builder;
  tarnwick::native::ParseResult result = ll ? builder.parse(input, rule, trace, recovery)
                                            : builder.parse_sll_first(input, rule, recovery);

  std::unordered_set<std::string> ids;
  for (const auto &node : result.nodes) {
    check(!node.path.empty() && node.path.back() == node.hash);
    check(ids.insert(node.hash).second);
  }
  if (!result.nodes.empty()) check(result.nodes[0].path.size() == 1);
  for (const auto &node : result.nodes) {
    if (!node.parent.empty()) check(ids.count(node.parent) == 1);
    for (const auto &child : node.children_order) check(ids.count(child) == 1);
  }
  for (const auto &token : result.hidden_tokens) check(token.channel != 0);
  return 0;
}
