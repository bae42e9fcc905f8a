// Strongly connected components of a graph held as lists end to end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace tarnwick::translator::dag {

// Tarjan's strongly connected components over lists end to end (node v's
// at [start[v], start[v + 1]) of `listed`), each handed to `visit` as its
// members in the order they leave the stack, dependencies first.
template <typename Visit>
void components_dependencies_first(const std::vector<size_t> &start, const std::vector<size_t> &listed,
                                   Visit &&visit) {
  constexpr size_t kUnvisited = static_cast<size_t>(-1);
  const size_t n = start.size() - 1;
  std::vector<size_t> idx(n, kUnvisited), low(n, 0);
  std::vector<char> on_stack(n, 0);
  std::vector<size_t> stack, comp;
  size_t counter = 0;
  // Explicit call stack: node and the position of the next edge to look at.
  std::vector<std::pair<size_t, size_t>> calls;
  for (size_t root = 0; root < n; ++root) {
    if (idx[root] != kUnvisited) continue;
    calls.emplace_back(root, start[root]);
    idx[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = 1;
    while (!calls.empty()) {
      auto &[v, pos] = calls.back();
      if (pos < start[v + 1]) {
        const size_t w = listed[pos++];
        if (idx[w] == kUnvisited) {
          idx[w] = low[w] = counter++;
          stack.push_back(w);
          on_stack[w] = 1;
          calls.emplace_back(w, start[w]);
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], idx[w]);
        }
        continue;
      }
      const size_t done = v;
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      if (low[done] == idx[done]) {
        comp.clear();
        size_t w;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[w] = 0;
          comp.push_back(w);
        } while (w != done);
        visit(static_cast<const std::vector<size_t> &>(comp));
      }
    }
  }
}

}  // namespace tarnwick::translator::dag
