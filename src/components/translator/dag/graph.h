// A dependency map with its names as integers, built once and read by every
// step of a planning: ids [0, keys) are the map's keys in map order, the
// ids after them the names that only stand in lists, in order of first
// appearance; each key's list holds the ids of its names, in list order,
// repeats kept. Names point into the map the graph was made from (or into
// the lists given), which must outlive the graph.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datamodel/expr_and_features/feature.h"
#include "shared/key_index.h"

namespace tarnwick::translator::dag {

using datamodel::FeatureDependencyList;
using NodeIds = std::vector<uint32_t>;

// Lists of ids end to end, in one buffer: list i is ids[start[i],
// start[i + 1]). A list is closed once its ids are appended. Without lists
// `start` may be empty (its leading zero is written with the first list):
// a planning makes and moves many lists that stay empty or are replaced,
// and an empty one then holds no storage.
struct IdLists {
  NodeIds start;
  NodeIds ids;
  size_t size() const { return start.empty() ? 0 : start.size() - 1; }
  void close_list() {
    if (start.empty()) [[unlikely]]
      open();
    start.push_back(static_cast<uint32_t>(ids.size()));
  }
  // The leading zero, with room for the end of the first list.
  [[gnu::noinline]] void open() {
    start.reserve(2);
    start.push_back(0);
  }
  std::span<const uint32_t> operator[](size_t i) const {
    return {ids.data() + start[i], ids.data() + start[i + 1]};
  }
};

// A vector taken empty from this thread's spares, with the storage its
// last use left, and given back at the end of its scope: a table that a
// walk makes and drops once per statement is made once per thread. A
// spare is any of them (a walk inside another takes one of its own); one
// grown past kKept elements is not kept.
template <typename T>
class SpareVector {
 public:
  SpareVector() {
    std::vector<std::vector<T>> &spares = spares_of_thread();
    if (spares.empty()) return;
    vector_ = std::move(spares.back());
    spares.pop_back();
  }
  ~SpareVector() {
    if (vector_.capacity() == 0 || vector_.capacity() > kKept) return;
    vector_.clear();
    spares_of_thread().push_back(std::move(vector_));
  }
  SpareVector(const SpareVector &) = delete;
  SpareVector &operator=(const SpareVector &) = delete;
  std::vector<T> &operator*() { return vector_; }

 private:
  static constexpr size_t kKept = size_t{1} << 14;
  static std::vector<std::vector<T>> &spares_of_thread() {
    thread_local std::vector<std::vector<T>> spares;
    return spares;
  }
  std::vector<T> vector_;
};

class IndexedGraph {
 public:
  IndexedGraph() = default;
  explicit IndexedGraph(const FeatureDependencyList &map);
  // Keys already numbered: `names` are the keys, `deps` their lists as ids
  // of `names` (every listed name is a key).
  IndexedGraph(std::vector<const std::string *> names, const std::vector<NodeIds> &deps);
  IndexedGraph(std::vector<const std::string *> names, IdLists deps);

  uint32_t size() const { return static_cast<uint32_t>(names_.size()); }
  uint32_t keys() const { return keys_; }
  bool is_key(uint32_t id) const { return id < keys_; }
  const std::string &name(uint32_t id) const { return *names_[id]; }
  // The list of a key; empty for a name that is no key.
  std::span<const uint32_t> deps(uint32_t id) const {
    return size_t{id} + 1 < deps_.start.size() ? deps_[id] : std::span<const uint32_t>();
  }
  // The keys' lists, moved out: the graph answers names only afterwards
  // (every list reads as empty).
  IdLists release_deps() { return std::exchange(deps_, IdLists{}); }
  // The names by id, moved out with the lists: the graph is left empty.
  std::vector<const std::string *> release_names() {
    deps_ = {};
    keys_ = 0;
    indexed_ = false;
    ids_.clear();
    return std::exchange(names_, {});
  }
  // The id of a name, or nullptr (valid while the graph lives).
  const uint32_t *find(std::string_view name) const;
  // True when every listed name is a key.
  bool closed() const { return size() == keys_; }
  // True when no key lists a name.
  bool edgeless() const { return deps_.ids.empty(); }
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

  std::vector<const std::string *> names_;
  IdLists deps_;
  uint32_t keys_ = 0;
  mutable bool indexed_ = false;
  mutable shared::KeyIndex index_;
  mutable std::vector<uint32_t> ids_;  // ids_[i] == i: what find points at
};

// A set of names by view: open addressing over (view, hash) slots kept at
// most half full, without a node per name. The names must outlive the set
// (views of the lists being read). Each name has the id of its insertion
// order.
class NameSet {
 public:
  explicit NameSet(size_t expected = 0) { reserve(expected); }
  // Nothing expected, no table: the first insert makes it (a planning makes
  // sets that often stay empty).
  void reserve(size_t n) {
    if (n == 0) return;
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    if (capacity > slots_.size()) rehash(capacity);
  }
  // True when `name` was not in the set.
  bool insert(std::string_view name) { return insert_id(name).second; }
  // The name's id, and whether it was not in the set.
  std::pair<uint32_t, bool> insert_id(std::string_view name) {
    if (2 * (count_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    const uint64_t h = shared::key_hash(name);
    Slot &s = slots_[probe(name, h)];
    if (s.used()) return {s.id, false};
    s = Slot{name.data(), h, static_cast<uint32_t>(name.size()), static_cast<uint32_t>(count_)};
    ++count_;
    return {s.id, true};
  }
  bool contains(std::string_view name) const {
    return !slots_.empty() && slots_[probe(name, shared::key_hash(name))].used();
  }
  // The id of a name in the set, or nullptr (valid until the next insert).
  const uint32_t *id_of(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const Slot &s = slots_[probe(name, shared::key_hash(name))];
    return s.used() ? &s.id : nullptr;
  }
  size_t size() const { return count_; }
  // Empty, with its table kept for the next names.
  void clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
  }

 private:
  static constexpr uint32_t kFree = static_cast<uint32_t>(-1);
  // 24 bytes: a name's length and id fit 32 bits each (ids are counted
  // below kFree, and no name read here is 4 GB long).
  struct Slot {
    const char *data = nullptr;
    uint64_t hash = 0;
    uint32_t size = 0;
    uint32_t id = kFree;
    bool used() const { return id != kFree; }
  };
  // The slot holding `name`, or the free slot where it would go.
  size_t probe(std::string_view name, uint64_t h) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = (h ^ (h >> 29)) & mask;; i = (i + 1) & mask) {
      const Slot &s = slots_[i];
      if (!s.used() || (s.hash == h && std::string_view(s.data, s.size) == name)) return i;
    }
  }
  void rehash(size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    const size_t mask = capacity - 1;
    for (const Slot &s : old) {
      if (!s.used()) continue;
      size_t i = (s.hash ^ (s.hash >> 29)) & mask;
      while (slots_[i].used()) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// Depth-first walks over positions [0, n), `within[p]` the positions p
// reaches: each walk visits every position reached from a start list once,
// in order of first visit (a fixed order where a set would leave it open).
// A position's mark holds the walk that last visited it, so walks need no
// clearing between them. `Lists` is a vector of lists or an IdLists.
template <class Lists>
class ReachWalks {
 public:
  explicit ReachWalks(const Lists &within) : within_(within), mark_(within.size(), 0) {}
  template <class Start, class Visit>
  void from(const Start &start, Visit &&visit) {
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
  const Lists &within_;
  std::vector<uint32_t> mark_;
  uint32_t walk_ = 0;
  std::vector<uint32_t> stack_;
};

}  // namespace tarnwick::translator::dag
