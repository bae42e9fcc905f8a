// Insertion-ordered map from text keys to values. The feature sets,
// parameter lists and dependency maps of the model keep the order in which
// entries were written (it reaches SQL and printed output). Small maps (a
// feature's parameters) are searched linearly and cost one allocation;
// from kIndexThreshold entries on a flat hash index of positions is kept,
// so sets of 10,000 features still find a name in constant time.
//
// Every change that is not an append (erase, clear, assignment) gives the
// map a new, process-unique generation, so an index kept beside the map
// (the case-folded names of a feature set) can tell "only appends since"
// from "rebuild": equal generation and a larger size mean appends only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/key_index.h"

namespace tarnwick::datamodel {

namespace detail {
inline uint64_t next_ordered_map_generation() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace detail

template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;
  static constexpr size_t kIndexThreshold = 16;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> init) {
    for (const auto &e : init) set(e.first, e.second);
  }
  OrderedMap(const OrderedMap &other) : entries_(other.entries_) { index_.copy_from(other.index_); }
  OrderedMap &operator=(const OrderedMap &other) {
    if (this != &other) {
      entries_ = other.entries_;
      index_.copy_from(other.index_);
      generation_ = detail::next_ordered_map_generation();
    }
    return *this;
  }
  OrderedMap(OrderedMap &&other) noexcept : entries_(std::move(other.entries_)), index_(std::move(other.index_)) {
    other.index_.reset();
    other.generation_ = detail::next_ordered_map_generation();
  }
  OrderedMap &operator=(OrderedMap &&other) noexcept {
    if (this != &other) {
      entries_ = std::move(other.entries_);
      index_ = std::move(other.index_);
      other.index_.reset();
      generation_ = detail::next_ordered_map_generation();
      other.generation_ = detail::next_ordered_map_generation();
    }
    return *this;
  }

  bool contains(std::string_view key) const { return position(key) != npos; }
  // The key's place in entries(), or size_t(-1).
  size_t index_of(std::string_view key) const { return position(key); }
  const V *find(std::string_view key) const {
    size_t p = position(key);
    return p == npos ? nullptr : &entries_[p].second;
  }
  V *find(std::string_view key) {
    size_t p = position(key);
    return p == npos ? nullptr : &entries_[p].second;
  }
  // Inserts at the end, or replaces in place keeping the key's position.
  void set(const std::string &key, V value) { put(key, std::move(value)); }
  // The same with a key the map may take.
  void set(std::string &&key, V value) { put(std::move(key), std::move(value)); }
  // Room for n entries in all, for a map whose size is known ahead.
  void reserve(size_t n) { entries_.reserve(n); }
  bool erase(std::string_view key) {
    size_t p = position(key);
    if (p == npos) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(p));
    rebuild_index();
    generation_ = detail::next_ordered_map_generation();
    return true;
  }
  void clear() {
    entries_.clear();
    index_.reset();
    generation_ = detail::next_ordered_map_generation();
  }
  // Changes whenever keys were removed or the map was reassigned.
  uint64_t generation() const { return generation_; }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  const std::vector<Entry> &entries() const { return entries_; }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto &e : entries_) out.push_back(e.first);
    return out;
  }

  bool operator==(const OrderedMap &other) const { return entries_ == other.entries_; }

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // set(): an indexed map hashes the key once, for the search and the
  // new entry's slot alike.
  template <class Key>
  void put(Key &&key, V &&value) {
    if (index_.built()) {
      const uint32_t h = shared::KeyIndex::hash_of(key);
      const size_t p = index_.find_hashed(h, key, entries_);
      if (p != npos) {
        entries_[p].second = std::move(value);
        return;
      }
      entries_.emplace_back(std::forward<Key>(key), std::move(value));
      index_.add_hashed(h, entries_.size() - 1);
      return;
    }
    size_t p = position(key);
    if (p != npos) {
      entries_[p].second = std::move(value);
      return;
    }
    make_room();
    entries_.emplace_back(std::forward<Key>(key), std::move(value));
    added();
  }

  size_t position(std::string_view key) const {
    if (index_.built()) return index_.find(key, entries_);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].first == key) return i;
    return npos;
  }
  // A map written entry by entry (a feature's parameters) starts with room
  // for a few: its first entries then cost one allocation, not one each.
  void make_room() {
    if (entries_.capacity() == 0) entries_.reserve(kFirstRoom);
  }
  void added() {
    if (index_.built()) index_.add(entries_.back().first, entries_.size() - 1);
    else if (entries_.size() >= kIndexThreshold) rebuild_index();
  }
  static constexpr size_t kFirstRoom = 4;

  void rebuild_index() {
    if (entries_.size() < kIndexThreshold) {
      index_.reset();
      return;
    }
    index_.build(entries_);
  }

  std::vector<Entry> entries_;
  shared::KeyIndex index_;
  uint64_t generation_ = detail::next_ordered_map_generation();
};

}  // namespace tarnwick::datamodel
