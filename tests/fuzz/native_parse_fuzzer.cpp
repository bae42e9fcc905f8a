// libFuzzer target: arbitrary bytes into the native parse entry. A leading
// byte below 0x08 selects the entry rule and the bail-out and trace modes and
// is dropped (3 parses one statement SLL first, as the request roads do);
// other inputs parse as one statement with recovery. Besides the sanitizers,
// the record invariants that the host relies on are checked.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const rules[] = {"singleStatement", "multiStatement", "expression",
                                      "singleStatement"};
  std::string input(reinterpret_cast<const char *>(data), size);
  std::string rule = "singleStatement";
  bool recovery = true, trace = false, sll_first = false;
  if (!input.empty() && static_cast<unsigned char>(input[0]) < 0x08) {
    unsigned mode = static_cast<unsigned char>(input[0]);
    rule = rules[mode & 3];
    recovery = (mode & 4) == 0;
    trace = mode == 7;
    sll_first = mode == 3;
    input.erase(0, 1);
  }
  const tarnwick::native::ScopedBudgetDivisor smaller_budgets(8);
  tarnwick::native::ASTBuilder builder;
  tarnwick::native::ParseResult result = sll_first ? builder.parse_sll_first(input, rule, recovery)
                                                   : builder.parse(input, rule, trace, recovery);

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
