// Direct transcriptions of the planning rules, kept as oracles for the
// faster forms: the path-by-path explicit-dependency search, the
// pass-by-pass isolation, the layer-by-layer plan and the nested-loop
// consumer check of the validator.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "components/translator/dag/layers.h"

namespace layers_oracle {

namespace dag = tarnwick::translator::dag;
using Names = std::vector<std::string>;
using Deps = tarnwick::datamodel::FeatureDependencyList;

// Each branch carries its own copy of the visited set.
inline std::set<std::string> explicit_dependencies(const std::string &node, const Deps &d,
                                                   const std::set<std::string> &explicit_set,
                                                   std::set<std::string> visited) {
  std::set<std::string> out;
  if (visited.contains(node)) return out;
  visited.insert(node);
  if (const Names *deps = d.find(node))
    for (const auto &dep : *deps) {
      if (explicit_set.contains(dep)) {
        out.insert(dep);
      } else {
        auto sub = explicit_dependencies(dep, d, explicit_set, visited);
        out.insert(sub.begin(), sub.end());
      }
    }
  return out;
}

inline std::vector<std::pair<std::string, std::set<std::string>>> filter(const Deps &d, const Names &explicit_nodes) {
  std::set<std::string> explicit_set(explicit_nodes.begin(), explicit_nodes.end());
  std::vector<std::pair<std::string, std::set<std::string>>> out;
  std::set<std::string> done;
  for (const auto &n : explicit_nodes) {
    if (!done.insert(n).second) continue;
    out.emplace_back(n, d.contains(n) ? explicit_dependencies(n, d, explicit_set, {}) : std::set<std::string>{});
  }
  return out;
}

// One edge per pass, the whole layering recomputed each time.
inline Deps isolation_pass_by_pass(const Deps &node_deps, const Names &isolated) {
  if (isolated.empty()) return {};
  Deps artificial;
  for (const auto &[k, _] : node_deps) artificial.set(k, {});
  std::set<std::string> iso(isolated.begin(), isolated.end());
  for (;;) {
    dag::LayerMap layers = dag::get_topological_layers(dag::compute_total_deps(node_deps, artificial));
    std::vector<Names> groups;
    for (const auto &[n, l] : layers) {
      if (static_cast<size_t>(l) >= groups.size()) groups.resize(l + 1);
      groups[l].push_back(n);
    }
    bool added = false;
    for (const auto &g : groups) {
      Names isolated_part, others;
      for (const auto &n : g) (iso.contains(n) ? isolated_part : others).push_back(n);
      std::string mover, follower;
      if (!isolated_part.empty() && !others.empty()) {
        mover = isolated_part[0];
        follower = others[0];
      } else if (isolated_part.size() >= 2) {
        mover = isolated_part[0];
        follower = isolated_part[1];
      } else {
        continue;
      }
      Names &list = *artificial.find(follower);
      if (std::find(list.begin(), list.end(), mover) != list.end()) continue;
      list.push_back(mover);
      added = true;
      break;
    }
    if (!added) return artificial;
  }
}

inline dag::LayerPlan plan(const dag::LayerMap &min_layers, const dag::LayerMap &max_final) {
  dag::LayerPlan p;
  if (min_layers.empty()) return p;
  int64_t last = 0;
  for (const auto &[_, l] : min_layers) last = std::max(last, l);
  for (int64_t L = 0; L <= last; ++L) {
    dag::LayerPlanEntry e;
    for (const auto &[n, l] : min_layers) {
      if (l == L) e.computed.push_back(n);
      else if (l < L && *max_final.find(n) >= L) e.reported.push_back(n);
    }
    std::sort(e.computed.begin(), e.computed.end());
    std::sort(e.reported.begin(), e.reported.end());
    p[L] = e;
  }
  return p;
}

// Check 7 of the validator as a scan of the later layers.
inline Names never_consumed(const dag::LayerPlan &p, const Deps &deps, const Names &finals) {
  Names out;
  std::set<std::string> f(finals.begin(), finals.end());
  for (const auto &[L, e] : p) {
    std::set<std::string> R(e.reported.begin(), e.reported.end());
    for (const auto &n : R) {
      if (f.contains(n)) continue;
      bool consumed = false;
      for (auto it = p.upper_bound(L); it != p.end() && !consumed; ++it)
        for (const auto &c : it->second.computed)
          if (const Names *l = deps.find(c); l && std::find(l->begin(), l->end(), n) != l->end()) consumed = true;
      if (!consumed) out.push_back("Layer " + std::to_string(L) + ": node '" + n + "' reported but never consumed");
    }
  }
  return out;
}

}  // namespace layers_oracle
