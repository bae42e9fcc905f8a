// The integer-indexed dependency graph.
#include "components/translator/dag/graph.h"

namespace tarnwick::translator::dag {

// Keys take the first ids before a list is read, so a listed name resolves to its key even when
// that key comes later in the map. With {a: [b, x], b: [x]}, a is 0, b is 1 and x becomes 2,
// giving start {0, 2, 3} and ids {1, 2, 2}.
IndexedGraph::IndexedGraph(const FeatureDependencyList &map) {
  const size_t n = map.size();
  names_.reserve(n);
  // A repeated key cannot occur in an ordered map: the keys are indexed
  // at once.
  for (const auto &[k, _] : map) names_.push_back(&k);
  // Fixed before list-only names are appended: ids from keys_ up are names that are no key.
  keys_ = static_cast<uint32_t>(names_.size());
  index_.build(NameEntries{names_});
  deps_.start.reserve(keys_ + 1);
  for (const auto &[k, list] : map) {
    NodeIds &out = deps_.ids;
    for (const auto &d : list) {
      // One hash serves both the lookup and, for a new name, the insertion.
      const uint32_t h = shared::KeyIndex::hash_of(d);
      size_t id = index_.find_hashed(h, d, NameEntries{names_});
      if (id == shared::KeyIndex::npos) {
        id = names_.size();
        names_.push_back(&d);
        index_.add_hashed(h, id);
      }
      out.push_back(static_cast<uint32_t>(id));
    }
    deps_.close_list();
  }
  indexed_ = true;
}

IndexedGraph::IndexedGraph(std::vector<const std::string *> names, const std::vector<NodeIds> &deps)
    : names_(std::move(names)) {
  keys_ = static_cast<uint32_t>(names_.size());
  size_t total = 0;
  for (size_t k = 0; k < keys_ && k < deps.size(); ++k) total += deps[k].size();
  deps_.start.reserve(keys_ + 1);
  deps_.ids.reserve(total);
  for (size_t k = 0; k < keys_; ++k) {
    if (k < deps.size()) deps_.ids.insert(deps_.ids.end(), deps[k].begin(), deps[k].end());
    deps_.close_list();
  }
}

IndexedGraph::IndexedGraph(std::vector<const std::string *> names, IdLists deps)
    : names_(std::move(names)), deps_(std::move(deps)) {
  keys_ = static_cast<uint32_t>(names_.size());
  // As many lists as keys: missing ones are empty, extra ones dropped.
  if (deps_.size() > keys_) {
    // Cut start first: its new last element is where the last kept list ends. With one key, start
    // {0, 2, 3} becomes {0, 2} and ids keeps two elements.
    deps_.start.resize(keys_ + 1);
    deps_.ids.resize(deps_.start.back());
  }
  while (deps_.size() < keys_) deps_.close_list();
}

void IndexedGraph::index_names() const {
  if (indexed_) return;
  // The first of repeated names keeps its id, as the keys are distinct.
  static const std::vector<const std::string *> kNone;
  // Built over no names, so that the loop adds them one by one and can skip repeats.
  index_.build(NameEntries{kNone});
  for (uint32_t i = 0; i < names_.size(); ++i) {
    const uint32_t h = shared::KeyIndex::hash_of(*names_[i]);
    if (index_.find_hashed(h, *names_[i], NameEntries{names_}) == shared::KeyIndex::npos) index_.add_hashed(h, i);
  }
  indexed_ = true;
}

size_t IndexedGraph::position(std::string_view name) const {
  index_names();
  return index_.find(name, NameEntries{names_});
}

const uint32_t *IndexedGraph::find(std::string_view name) const {
  const size_t id = position(name);
  if (id == shared::KeyIndex::npos) return nullptr;
  // Filled by the first successful lookup, then left alone, so pointers handed out earlier stay
  // valid until release_names clears the table.
  if (ids_.size() != names_.size()) {
    ids_.resize(names_.size());
    for (uint32_t i = 0; i < ids_.size(); ++i) ids_[i] = i;
  }
  return &ids_[id];
}

const std::string *IndexedGraph::first_unknown() const {
  if (closed()) return nullptr;
  for (uint32_t k = 0; k < keys_; ++k)
    for (uint32_t d : deps_[k])
      if (d >= keys_) return names_[d];
  return nullptr;
}

}  // namespace tarnwick::translator::dag
