// Dependency depths and the explicit nodes that bound in-place expansion.
#include "components/translator/dag/inline_depth.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace tarnwick::translator::dag {

DependencyDepths dependency_depths(const FeatureDependencyList &node_deps,
                                   const std::unordered_set<std::string> &explicit_nodes, size_t max_inline_depth) {
  DependencyDepths out;
  // Per node: finished or still on the walk's stack, the depth it adds when
  // written in place (0 for a column: an explicit node or a cut), and the
  // length of its longest chain of dependencies.
  struct Depth {
    bool done = false;
    size_t inline_depth = 0;
    size_t chain = 0;
  };
  std::unordered_map<std::string_view, Depth> depth;
  depth.reserve(node_deps.size());
  struct Frame {
    const std::string *name;
    const Names *deps;
    size_t next = 0;
    size_t deepest_inline = 0;
    size_t deepest_chain = 0;
  };
  std::vector<Frame> stack;
  auto open = [&](const std::string &name) {
    depth.emplace(name, Depth{});
    stack.push_back({&name, node_deps.find(name)});
  };
  for (const auto &[root, _] : node_deps) {
    if (depth.contains(root)) continue;
    open(root);
    while (!stack.empty()) {
      Frame &top = stack.back();
      if (top.deps && top.next < top.deps->size()) {
        const std::string &d = (*top.deps)[top.next++];
        auto it = depth.find(d);
        if (it == depth.end()) {
          open(d);
        } else if (it->second.done) {
          top.deepest_inline = std::max(top.deepest_inline, it->second.inline_depth);
          top.deepest_chain = std::max(top.deepest_chain, it->second.chain);
        }
        continue;
      }
      Depth mine{true, 0, top.deepest_chain + 1};
      if (!explicit_nodes.contains(*top.name)) {
        mine.inline_depth = top.deepest_inline + 1;
        if (mine.inline_depth >= max_inline_depth) {
          out.cuts.push_back(*top.name);
          mine.inline_depth = 0;
        }
      }
      if (mine.chain > out.longest) {
        out.longest = mine.chain;
        out.deepest = *top.name;
      }
      depth[*top.name] = mine;
      stack.pop_back();
      if (!stack.empty()) {
        stack.back().deepest_inline = std::max(stack.back().deepest_inline, mine.inline_depth);
        stack.back().deepest_chain = std::max(stack.back().deepest_chain, mine.chain);
      }
    }
  }
  return out;
}

}  // namespace tarnwick::translator::dag
