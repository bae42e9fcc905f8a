// The plan's names as one index, and the plan's layer map as a host value.
#include "components/translator/query/plan_names.h"

namespace tarnwick::translator::query {

PlanNames::PlanNames(std::shared_ptr<const void> keep, const datamodel::OrderedMap<int64_t> &layers,
                     const std::vector<std::string> &explicit_nodes, const datamodel::LocalFeatures &set)
    : keep_(std::move(keep)), layers_(&layers), set_(&set), generation_(set.features.generation()) {
  entries_.reserve(layers.size());
  for (const auto &[name, layer] : layers) entries_.push_back(Entry{name, layer, kNoFeature, false});
  for (const std::string &name : explicit_nodes) {
    if (const size_t p = position_of(name); p != shared::KeyIndex::npos) {
      entries_[p].explicit_node = true;
      continue;
    }
    if (!extra_index_.built()) extra_index_.build(extras_);
    entries_.push_back(Entry{name, 0, kNoFeature, true, false});
    extras_.push_back(Extra{name});
    extra_index_.add(name, extras_.size() - 1);
  }
  // Each entry's place in the set, asked of the set's own index: one
  // look-up per name of the plan, however many more names the set holds.
  const size_t held = set.items().size();
  for (Entry &e : entries_)
    if (const size_t i = set.features.index_of(e.first); i < held) e.feature = static_cast<uint32_t>(i);
}

namespace {

// The layer map's entries, made from the plan on first read.
class LayerMapSource final : public shared::ValueMapSource {
 public:
  LayerMapSource(std::shared_ptr<const void> keep, const datamodel::OrderedMap<int64_t> &layers)
      : keep_(std::move(keep)), layers_(layers) {}
  void fill(uint32_t, std::vector<shared::ValueMap::Entry> &out) const override {
    out.clear();
    out.reserve(layers_.size());
    for (const auto &[name, layer] : layers_) out.emplace_back(name, shared::Value(layer));
  }

 private:
  std::shared_ptr<const void> keep_;
  const datamodel::OrderedMap<int64_t> &layers_;
};

}  // namespace

shared::ValueMap deferred_layer_map(std::shared_ptr<const void> keep, const datamodel::OrderedMap<int64_t> &layers) {
  auto *source = new LayerMapSource(std::move(keep), layers);
  source->hold();
  shared::ValueMap out = shared::ValueMap::deferred(*source, 0);
  source->let_go();
  return out;
}

}  // namespace tarnwick::translator::query
