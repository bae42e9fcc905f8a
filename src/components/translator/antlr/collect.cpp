// Collection of the defined feature values of a request.
#include "components/translator/antlr/collect.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "components/actions/utils.h"
#include "components/parser/antlr/expr_records.h"
#include "components/parser/compact_lists.h"
#include "components/translator/antlr/literal_lists.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"

namespace tarnwick::translator::antlr {

namespace {

using shared::CorvexActionType;

const ValueMap &map_arg(const Value &v, const char *what) {
  if (!v.is_map()) throw shared::TypeError(std::string(what) + " must be a dict, not " + shared::host_class_name(v));
  return v.as_map();
}

std::vector<parser::AntlrAction> of_type(const std::vector<parser::AntlrAction> &actions, CorvexActionType type) {
  return actions::select_antlr_actions(actions, ValueMap{{"action_type", shared::enum_value(type)}});
}

// Membership as the host's `in` over a list: strings by a hash set, other
// values by equality.
class SelectedNames {
 public:
  void add(const Value &v) {
    if (const std::string *s = v.string_like()) texts_.insert(*s);
    else others_.push_back(v);
  }
  bool contains(const Value *v) const {
    if (!v) return false;
    if (const std::string *s = v->string_like()) return texts_.contains(*s);
    for (const Value &o : others_)
      if (o == *v) return true;
    return false;
  }
  bool contains_text(const std::string &s) const { return texts_.contains(s); }

 private:
  std::unordered_set<std::string> texts_;
  ValueList others_;
};

// The items of long literal lists among a statement's feature values: each
// reads as its item's record with the statement's properties, number and
// selection mark set over it, as the copy of an ordinary value is changed,
// and is made when first read (the namespace step reads every value), in
// one pass instead of as a copy that is then changed three times.
class ExtractedItems final : public shared::ValueMapSource {
 public:
  ExtractedItems(std::shared_ptr<const SelectedNames> selected, bool single, Value properties, Value query_num)
      : selected_(std::move(selected)), single_(single), properties_(std::move(properties)),
        query_num_(std::move(query_num)) {}
  ~ExtractedItems() override {
    for (const ValueMapSource *source : sources_) source->let_go();
  }

  // Item `own` (a map not made yet) as one of these values: its index here.
  uint32_t add(const ValueMap &own) {
    const ValueMapSource *source = own.deferred_source();
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
      source->hold();
      sources_.push_back(source);
      runs_.push_back(run_shape(source, own.deferred_index()));
    }
    // Items whose entries have the same keys in the same order: those of a
    // long literal list's run, and the listener's entries of one shape.
    const uint32_t at = own.deferred_index();
    std::optional<uint32_t> keys;
    bool plain = false;
    const uint64_t slot = static_cast<uint64_t>(std::find(sources_.begin(), sources_.end(), source) - sources_.begin());
    if (const auto *run = dynamic_cast<const parser::CompactRecords *>(source)) {
      keys = 0;
      // Items of a list are selected only by a single-feature statement or
      // by their own parse id.
      plain = runs_[slot].plain && !single_ && !selected_->contains_text(run->key(at));
    } else if (const auto *records = dynamic_cast<const parser::ExprRecords *>(source)) keys = records->keys_class(at);
    items_.push_back({source, at, keys ? (slot << 32) | *keys : kUnknownKeys, plain});
    return static_cast<uint32_t>(items_.size() - 1);
  }

  // Item `index` when it is an unselected item of a long literal list.
  std::optional<ListItem> list_item(uint32_t index) const {
    const Item &item = items_[index];
    if (!item.plain) return std::nullopt;
    return ListItem{static_cast<const parser::CompactRecords *>(item.source), item.index, &properties_, &query_num_};
  }

  // What the readers of the statement's values ask of a plain list item
  // (whether it is selected, its kind, keys it lacks), told without making
  // its map.
  const Value *peek(uint32_t index, std::string_view key, bool &known) const override {
    static const Value kFalse(false), kFeatureLiteral("FEATURE_LITERAL");
    const Item &item = items_[index];
    known = false;
    if (!item.plain) return nullptr;
    if (key == "to_select") return known = true, &kFalse;
    if (key == "function") return known = true, &kFeatureLiteral;
    if (key == "properties" || key == "query_num" || key == "feature_name") return nullptr;
    const std::vector<std::string> &keys = runs_[item.keys >> 32].keys;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return known = true, nullptr;
    return nullptr;
  }

  void fill(uint32_t index, std::vector<ValueMap::Entry> &out) const override {
    const Item &item = items_[index];
    // Items of known keys take the room the first of their kind took; the
    // others the room of the largest record met.
    Layout *layout = nullptr;
    if (item.keys != kUnknownKeys) {
      // Items of one kind mostly follow each other.
      if (item.keys != last_keys_) {
        last_layout_ = &layouts_[item.keys];
        last_keys_ = item.keys;
      }
      layout = last_layout_;
    }
    out.reserve(layout && layout->room ? layout->room : room_.load(std::memory_order_relaxed));
    item.source->fill(item.index, out);
    // Where the keys read and set here are among the item's own (npos:
    // not there): found once per kind of keys (maps are filled one at a
    // time, under the lock of ValueMap), else searched.
    size_t at[kOverlaid] = {npos, npos, npos, npos, npos};
    if (layout && layout->room && layout->size == out.size() && layout->holds(out)) {
      std::copy(std::begin(layout->at), std::end(layout->at), at);
    } else {
      // Written out key by key: compares of known length, made inline.
      at[kFeatureUsed] = position(out, "feature_used");
      at[kFeatureName] = position(out, "feature_name");
      at[kProperties] = position(out, "properties");
      at[kQueryNum] = position(out, "query_num");
      at[kToSelect] = position(out, "to_select");
      if (layout) {
        layout->size = out.size();
        std::copy(at, at + kOverlaid, layout->at);
      }
    }
    put_at(out, at[kProperties], "properties", properties_);
    put_at(out, at[kQueryNum], "query_num", query_num_);
    auto read = [&](size_t k) { return at[k] == npos ? nullptr : &out[at[k]].second; };
    const bool to_select =
        single_ || selected_->contains(read(kFeatureUsed)) || selected_->contains(read(kFeatureName));
    put_at(out, at[kToSelect], "to_select", Value(to_select));
    // With the absolute name stamped later: the entries of the next one are
    // made without moving them.
    const size_t room = out.size() + 1;
    if (layout) layout->room = room;
    else if (room > room_.load(std::memory_order_relaxed)) room_.store(room, std::memory_order_relaxed);
  }

 private:
  static constexpr uint64_t kUnknownKeys = ~uint64_t{0};
  struct Item {
    const ValueMapSource *source;
    uint32_t index;
    uint64_t keys;  // its source's place here and the class of its keys, or kUnknownKeys
    bool plain;     // an item of a long literal list, not selected
  };

  static constexpr size_t npos = static_cast<size_t>(-1);
  enum : size_t { kFeatureUsed, kFeatureName, kProperties, kQueryNum, kToSelect, kOverlaid };
  static constexpr std::string_view kOverlaidKeys[kOverlaid] = {"feature_used", "feature_name", "properties",
                                                                "query_num", "to_select"};
  static bool key_is(const std::string &stored, std::string_view key) {
    return stored.size() == key.size() && std::memcmp(stored.data(), key.data(), key.size()) == 0;
  }
  template <size_t N>
  static size_t position(const std::vector<ValueMap::Entry> &entries, const char (&key)[N]) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].first.size() == N - 1 && std::memcmp(entries[i].first.data(), key, N - 1) == 0) return i;
    return npos;
  }
  // In place at `at`, else at the end (as ValueMap::set).
  static void put_at(std::vector<ValueMap::Entry> &entries, size_t at, std::string_view key, Value v) {
    if (at != npos) {
      entries[at].second = std::move(v);
      return;
    }
    entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(std::move(v)));
  }
  // The positions found for one kind of keys.
  struct Layout {
    size_t size = 0;
    size_t room = 0;  // entries of a filled item, and one (0: none filled yet)
    size_t at[kOverlaid] = {};
    bool holds(const std::vector<ValueMap::Entry> &entries) const {
      for (size_t k = 0; k < kOverlaid; ++k)
        if (at[k] != npos && !key_is(entries[at[k]].first, kOverlaidKeys[k])) return false;
      return true;
    }
  };


  std::shared_ptr<const SelectedNames> selected_;
  bool single_;
  Value properties_, query_num_;
  // The keys of a source's records and whether they are plain feature
  // literals (read from one of them; a list's run shares its keys).
  struct RunShape {
    bool plain = false;
    std::vector<std::string> keys;
  };
  static RunShape run_shape(const ValueMapSource *source, uint32_t index) {
    RunShape shape;
    if (!dynamic_cast<const parser::CompactRecords *>(source)) return shape;
    std::vector<ValueMap::Entry> entries;
    source->fill(index, entries);
    shape.plain = true;
    for (const auto &[key, value] : entries) {
      shape.keys.push_back(key);
      if (key == "function") shape.plain = shape.plain && value == Value("FEATURE_LITERAL");
      if (key == "feature_used" || key == "as_name" || key == "expression" || key == "nested_query_name" ||
          key == "to_select" || key == "feature_absolute_name")
        shape.plain = false;
    }
    return shape;
  }

  std::vector<const ValueMapSource *> sources_;  // held while this lives
  std::vector<RunShape> runs_;                   // per source
  std::vector<Item> items_;
  mutable std::atomic<size_t> room_{0};
  mutable std::unordered_map<uint64_t, Layout> layouts_;
  mutable uint64_t last_keys_ = kUnknownKeys;
  mutable Layout *last_layout_ = nullptr;  // of last_keys_ (nodes stay where they are)
};

}  // namespace

std::optional<ListItem> list_item_of(const Value &value) {
  if (!value.is_map()) return std::nullopt;
  const ValueMap &map = value.as_map();
  const shared::ValueMapSource *source = map.deferred_source();
  if (!source) return std::nullopt;
  // Most values are read here: the class is compared, not searched.
  if (typeid(*source) != typeid(ExtractedItems)) return std::nullopt;
  return static_cast<const ExtractedItems *>(source)->list_item(map.deferred_index());
}

bool _property_is_null(const Value &property_value) {
  if (property_value.is_null()) return true;
  if (!property_value.is_list()) return false;
  const ValueList &items = property_value.as_list();
  return items.size() == 2 && items[0].is_null() && items[1].is_null();
}

ValueMap _get_applicable_properties(const Value &used_local_properties, const Value &used_global_properties) {
  const ValueMap &local = map_arg(used_local_properties, "used_local_properties");
  const ValueMap &global = map_arg(used_global_properties, "used_global_properties");
  ValueMap out;
  for (std::string_view name : kApplicableProperties) {
    const Value *own = local.find(name);
    if (own && !_property_is_null(*own)) {
      out.set(std::string(name), *own);
      continue;
    }
    const Value *fallback = global.find(name);
    if (fallback && !_property_is_null(*fallback)) out.set(std::string(name), *fallback);
  }
  return out;
}

ValueList get_antlr_features_from_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                const Value &used_global_properties) {
  map_arg(used_global_properties, "used_global_properties");
  auto selected_names = std::make_shared<SelectedNames>();
  SelectedNames &selected = *selected_names;
  for (CorvexActionType type : {CorvexActionType::SELECT_FEATURES, CorvexActionType::SHOW_CREATE_FEATURES})
    for (const parser::AntlrAction &action : of_type(antlr_actions, type)) {
      Value features = action.get("features", Value::list());
      if (!features.is_list())
        throw shared::TypeError("'" + shared::host_class_name(features) + "' object is not iterable");
      for (const Value &name : features.as_list()) selected.add(name);
    }

  std::vector<parser::AntlrAction> defining = of_type(antlr_actions, CorvexActionType::CREATE_FEATURE);
  for (auto &action : of_type(antlr_actions, CorvexActionType::CREATE_FEATURES)) defining.push_back(action);

  ValueList result;
  for (const parser::AntlrAction &action : defining) {
    const bool single = action.get("action_type") == shared::enum_value(CorvexActionType::CREATE_FEATURE);
    Value properties = action.get("properties", Value::map());
    Value query_num = action.get("query_num");
    Value features = action.get("features", Value::list());
    if (!features.is_list())
      throw shared::TypeError("'" + shared::host_class_name(features) + "' object is not iterable");
    // The merge is the same for every value of the statement: made once and
    // shared by them all (it is only read after this, never changed in
    // place), so a statement of many values holds it once.
    const Value applicable(_get_applicable_properties(properties, used_global_properties));
    result.reserve(result.size() + features.as_list().size());
    ExtractedItems *items = nullptr;  // made for the statement's first such item
    struct Release {
      ExtractedItems *&held;
      ~Release() {
        if (held) held->let_go();
      }
    } release{items};
    for (const Value &entry : features.as_list()) {
      const ValueMap &own = map_arg(entry, "feature value");
      if (own.deferred_source()) {
        // An item of a long literal list: the statement's own list keeps
        // it unmade.
        if (!items) {
          items = new ExtractedItems(selected_names, single, applicable, query_num);
          items->hold();
        }
        result.push_back(Value(ValueMap::deferred(*items, items->add(own))));
        continue;
      }
      ValueMap value;
      value.reserve(own.size() + 4);  // and the absolute name stamped later
      value = own;                    // keeps the room reserved
      value.set("properties", applicable);
      value.set("query_num", query_num);
      bool to_select = single || selected.contains(value.find("feature_used")) ||
                       selected.contains(value.find("feature_name"));
      value.set("to_select", Value(to_select));
      result.push_back(Value(std::move(value)));
    }
  }
  return result;
}

}  // namespace tarnwick::translator::antlr
