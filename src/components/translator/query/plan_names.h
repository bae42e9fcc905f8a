// The names of one query's plan as the writer asks about them: each name's
// first layer, whether it is an explicit node, and where the query's
// feature set holds its definition, all found with one look-up of the name.
// A long query asks about every name several times per column it writes;
// three maps asked one after the other made the look-ups a large part of
// writing it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/ordered_map.h"
#include "shared/key_index.h"
#include "shared/value.h"

namespace tarnwick::translator::query {

class PlanNames {
 public:
  static constexpr uint32_t kNoFeature = UINT32_MAX;
  struct Entry {
    std::string_view first;  // the name (a view of the plan's text)
    int64_t layer = 0;
    uint32_t feature = kNoFeature;  // position in the set's features when made
    bool explicit_node = false;
    bool has_layer = true;  // false for an explicit node the layers lack
  };

  // `layers` (the plan's first layer of each name) and `explicit_nodes`
  // must outlive the table, unchanged: `keep` holds what owns them. `explicit_nodes` are the plan's explicit
  // nodes; `set` the query's feature set.
  PlanNames(std::shared_ptr<const void> keep, const datamodel::OrderedMap<int64_t> &layers,
            const std::vector<std::string> &explicit_nodes, const datamodel::LocalFeatures &set);

  // The entry of `name`, or null when the plan has neither a layer for it
  // nor holds it as an explicit node.
  const Entry *find(std::string_view name) const {
    const size_t p = position_of(name);
    return p == shared::KeyIndex::npos ? nullptr : &entries_[p];
  }
  // The definition `set` holds for the entry's name: read at the position
  // it had when the table was made while the set has only grown or replaced
  // definitions in place since, else looked up.
  datamodel::FeaturePtr feature(const Entry &entry, const datamodel::LocalFeatures &set) const {
    if (entry.feature != kNoFeature && &set == set_ && set.features.generation() == generation_)
      return set.items()[entry.feature].second;
    return set.get(entry.first);
  }
  const std::vector<Entry> &entries() const { return entries_; }
  // The distinct layers of the plan, each mapped to `value`.
  template <class V>
  std::map<int64_t, V> layers_to(const V &value) const {
    std::map<int64_t, V> out;
    bool any = false;
    int64_t last = 0;
    for (const Entry &e : entries_) {
      if (!e.has_layer || (any && e.layer == last)) continue;
      any = true;
      last = e.layer;
      out.try_emplace(e.layer, value);
    }
    return out;
  }

  // What the table stands for in a renderer's settings: the layer map
  // (the host value made from the same plan) and the explicit-node list.
  const shared::ValueMap *layer_map = nullptr;
  const std::vector<std::string> *explicit_list = nullptr;

 private:
  // The layers' own index answers for their names; the few explicit nodes
  // without a layer follow them, with an index of their own.
  size_t position_of(std::string_view name) const {
    const size_t p = layers_->index_of(name);
    if (p != shared::KeyIndex::npos || entries_.size() == layers_->size()) return p;
    const size_t q = extra_index_.find(name, extras_);
    return q == shared::KeyIndex::npos ? q : layers_->size() + q;
  }

  // The entries of the layers' names, in their order, then those of the
  // explicit nodes the layers lack.
  struct Extra {
    std::string_view first;
  };
  std::shared_ptr<const void> keep_;
  const datamodel::OrderedMap<int64_t> *layers_;
  std::vector<Entry> entries_;
  std::vector<Extra> extras_;
  shared::KeyIndex extra_index_;
  const datamodel::LocalFeatures *set_ = nullptr;
  uint64_t generation_ = 0;
};

// The plan's first layer of each name as the host value templates read, made
// when first read.
shared::ValueMap deferred_layer_map(std::shared_ptr<const void> keep, const datamodel::OrderedMap<int64_t> &layers);

}  // namespace tarnwick::translator::query
