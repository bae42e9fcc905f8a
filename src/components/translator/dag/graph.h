// A dependency map with its names as integers, built once and read by every
// step of a planning: ids [0, keys) are the map's keys in map order, the
// ids after them the names that only stand in lists, in order of first
// appearance; each key's list holds the ids of its names, in list order,
// repeats kept. Names point into the map the graph was made from (or into
// the lists given), which must outlive the graph.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datamodel/expr_and_features/feature.h"
#include "shared/key_index.h"

namespace tarnwick::translator::dag {

using datamodel::FeatureDependencyList;
using NodeIds = std::vector<uint32_t>;

class IndexedGraph {
 public:
  IndexedGraph() = default;
  explicit IndexedGraph(const FeatureDependencyList &map);
  // Keys already numbered: `names` are the keys, `deps` their lists as ids
  // of `names` (every listed name is a key).
  IndexedGraph(std::vector<const std::string *> names, std::vector<NodeIds> deps);

  uint32_t size() const { return static_cast<uint32_t>(names_.size()); }
  uint32_t keys() const { return keys_; }
  bool is_key(uint32_t id) const { return id < keys_; }
  const std::string &name(uint32_t id) const { return *names_[id]; }
  // The list of a key; empty for a name that is no key.
  const NodeIds &deps(uint32_t id) const { return id < keys_ ? deps_[id] : kNoDeps; }
  // The id of a name, or nullptr (valid while the graph lives).
  const uint32_t *find(std::string_view name) const;
  // True when every listed name is a key.
  bool closed() const { return size() == keys_; }
  // The first listed name that is no key (keys in order, lists in order).
  const std::string *first_unknown() const;

 private:
  // The names as the position index reads them: entry i's `first` is name i.
  struct NameEntries {
    const std::vector<const std::string *> &names;
    struct Entry {
      const std::string &first;
    };
    Entry operator[](size_t i) const { return {*names[i]}; }
    size_t size() const { return names.size(); }
  };
  void index_names() const;
  // The id of a name, or KeyIndex::npos.
  size_t position(std::string_view name) const;

  static const NodeIds kNoDeps;
  std::vector<const std::string *> names_;
  std::vector<NodeIds> deps_;
  uint32_t keys_ = 0;
  mutable bool indexed_ = false;
  mutable shared::KeyIndex index_;
  mutable std::vector<uint32_t> ids_;  // ids_[i] == i: what find points at
};

// Depth-first walks over positions [0, n), `within[p]` the positions p
// reaches: each walk visits every position reached from a start list once,
// in order of first visit (a fixed order where a set would leave it open).
// A position's mark holds the walk that last visited it, so walks need no
// clearing between them.
class ReachWalks {
 public:
  explicit ReachWalks(const std::vector<std::vector<uint32_t>> &within) : within_(within), mark_(within.size(), 0) {}
  template <class Visit>
  void from(const std::vector<uint32_t> &start, Visit &&visit) {
    ++walk_;
    stack_.assign(start.begin(), start.end());
    while (!stack_.empty()) {
      const uint32_t p = stack_.back();
      stack_.pop_back();
      if (mark_[p] == walk_) continue;
      mark_[p] = walk_;
      visit(p);
      for (uint32_t next : within_[p])
        if (mark_[next] != walk_) stack_.push_back(next);
    }
  }

 private:
  const std::vector<std::vector<uint32_t>> &within_;
  std::vector<uint32_t> mark_;
  uint32_t walk_ = 0;
  std::vector<uint32_t> stack_;
};

}  // namespace tarnwick::translator::dag
