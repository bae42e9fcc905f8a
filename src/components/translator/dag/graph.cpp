// The integer-indexed dependency graph.
#include "components/translator/dag/graph.h"

namespace tarnwick::translator::dag {

const NodeIds IndexedGraph::kNoDeps;

IndexedGraph::IndexedGraph(const FeatureDependencyList &map) {
  const size_t n = map.size();
  names_.reserve(n);
  index_.reserve(n);
  for (const auto &[k, _] : map) {
    // A repeated key cannot occur in an ordered map.
    index_.emplace(k, static_cast<uint32_t>(names_.size()));
    names_.push_back(&k);
  }
  keys_ = static_cast<uint32_t>(names_.size());
  deps_.resize(keys_);
  uint32_t i = 0;
  for (const auto &[k, list] : map) {
    NodeIds &out = deps_[i++];
    out.reserve(list.size());
    for (const auto &d : list) {
      auto [it, fresh] = index_.try_emplace(d, static_cast<uint32_t>(names_.size()));
      if (fresh) names_.push_back(&d);
      out.push_back(it->second);
    }
  }
  indexed_ = true;
}

IndexedGraph::IndexedGraph(std::vector<const std::string *> names, std::vector<NodeIds> deps)
    : names_(std::move(names)), deps_(std::move(deps)) {
  keys_ = static_cast<uint32_t>(names_.size());
  deps_.resize(keys_);
}

void IndexedGraph::index_names() const {
  if (indexed_) return;
  index_.reserve(names_.size());
  for (uint32_t i = 0; i < names_.size(); ++i) index_.try_emplace(*names_[i], i);
  indexed_ = true;
}

const uint32_t *IndexedGraph::find(std::string_view name) const {
  index_names();
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &it->second;
}

const std::string *IndexedGraph::first_unknown() const {
  if (closed()) return nullptr;
  for (uint32_t k = 0; k < keys_; ++k)
    for (uint32_t d : deps_[k])
      if (d >= keys_) return names_[d];
  return nullptr;
}

}  // namespace tarnwick::translator::dag
