// Dependency depths and the explicit nodes that bound in-place expansion.
#include "components/translator/dag/inline_depth.h"

#include <algorithm>
#include <vector>

namespace tarnwick::translator::dag {

DependencyDepths dependency_depths(const IndexedGraph &g, const std::vector<char> &is_explicit,
                                   size_t max_inline_depth) {
  DependencyDepths out;
  // Without edges every key is a chain of one, in place at depth one.
  if (g.edgeless()) {
    for (uint32_t k = 0; k < g.keys(); ++k)
      if (!is_explicit[k] && max_inline_depth <= 1) out.cuts.push_back(g.name(k));
    if (g.keys() > 0) {
      out.longest = 1;
      out.deepest = g.name(0);
    }
    return out;
  }
  // Per node: met, finished or still on the walk's stack, the depth it adds
  // when written in place (0 for a column: an explicit node or a cut), and
  // the length of its longest chain of dependencies.
  struct Depth {
    bool met = false;
    bool done = false;
    size_t inline_depth = 0;
    size_t chain = 0;
  };
  std::vector<Depth> depth(g.size());
  struct Frame {
    uint32_t id;
    size_t next = 0;
    size_t deepest_inline = 0;
    size_t deepest_chain = 0;
  };
  std::vector<Frame> stack;
  auto open = [&](uint32_t id) {
    depth[id].met = true;
    stack.push_back({id});
  };
  for (uint32_t root = 0; root < g.keys(); ++root) {
    if (depth[root].met) continue;
    open(root);
    while (!stack.empty()) {
      Frame &top = stack.back();
      const std::span<const uint32_t> deps = g.deps(top.id);
      if (top.next < deps.size()) {
        const uint32_t d = deps[top.next++];
        if (!depth[d].met) {
          open(d);
        } else if (depth[d].done) {
          top.deepest_inline = std::max(top.deepest_inline, depth[d].inline_depth);
          top.deepest_chain = std::max(top.deepest_chain, depth[d].chain);
        } else {
          out.cyclic = true;
        }
        continue;
      }
      Depth mine{true, true, 0, top.deepest_chain + 1};
      if (!is_explicit[top.id]) {
        mine.inline_depth = top.deepest_inline + 1;
        if (mine.inline_depth >= max_inline_depth) {
          out.cuts.push_back(g.name(top.id));
          mine.inline_depth = 0;
        }
      }
      if (mine.chain > out.longest) {
        out.longest = mine.chain;
        out.deepest = g.name(top.id);
      }
      depth[top.id] = mine;
      stack.pop_back();
      if (!stack.empty()) {
        stack.back().deepest_inline = std::max(stack.back().deepest_inline, mine.inline_depth);
        stack.back().deepest_chain = std::max(stack.back().deepest_chain, mine.chain);
      }
    }
  }
  return out;
}

DependencyDepths dependency_depths(const FeatureDependencyList &node_deps,
                                   const std::unordered_set<std::string> &explicit_nodes, size_t max_inline_depth) {
  IndexedGraph g(node_deps);
  std::vector<char> is_explicit(g.size(), 0);
  for (uint32_t i = 0; i < g.size(); ++i) is_explicit[i] = explicit_nodes.contains(g.name(i));
  return dependency_depths(g, is_explicit, max_inline_depth);
}

}  // namespace tarnwick::translator::dag
