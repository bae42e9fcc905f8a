// Items of long literal lists among a request's feature values, read
// without making their maps.
//
// A list of many plain literals reaches extraction as one deferred map per
// item over the run's table of records. The values the host sees keep them
// so; the namespace step and the feature construction read what they need
// of such an item (its parse id, its value and literal class) through one
// scratch record, and leave the item's own map unmade. An item that a
// statement selects is read as any other value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "components/parser/compact_lists.h"
#include "shared/value.h"

namespace tarnwick::translator::antlr {

struct ListItem {
  const parser::CompactRecords *records;
  uint32_t index;
  // The statement's applicable properties and number, as the item reads them.
  const shared::Value *properties;
  const shared::Value *query_num;
};

// The item `value` stands for when it is an unmade, unselected item of a
// long literal list (as collected by get_antlr_features_from_antlr_actions);
// else nullopt.
std::optional<ListItem> list_item_of(const shared::Value &value);

// Whether `values` (a list of collected values) holds any such item: asked
// once per pass, so that a request without long lists checks no value.
bool any_list_items(const shared::Value &values);

// Reads items' entries into one record that is written over per read.
class ListItemReader {
 public:
  // The entries of `item`, valid until the next read.
  void read(const ListItem &item) {
    item.records->fill(item.index, entries_);
    if (item.records == source_) return;
    source_ = item.records;
    value_at_ = type_at_ = style_at_ = npos;
    plain_ = true;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const std::string_view key = entries_[i].first;
      if (key == "value") value_at_ = i;
      else if (key == "type") type_at_ = i;
      else if (key == "stylistic_details") style_at_ = i;
      else if (key == "function") plain_ = plain_ && entries_[i].second == shared::Value("FEATURE_LITERAL");
      else if (key == "feature_used" || key == "as_name" || key == "expression" || key == "nested_query_name")
        plain_ = false;
    }
  }
  // Whether the items of `item`'s run are feature literals read as such
  // (no name, expression or nested query of their own): found once per run.
  bool plain_literal(const ListItem &item) {
    if (item.records != source_) read(item);
    return plain_;
  }
  // Lets the record go: the next read fills it again.
  void release() {
    std::vector<shared::ValueMap::Entry>().swap(entries_);
    source_ = nullptr;
  }
  // Entries of the item last read ("value", "type", "stylistic_details"),
  // or null.
  const shared::Value *value() const { return at(value_at_); }
  const shared::Value *type() const { return at(type_at_); }
  const shared::Value *stylistic_details() const { return at(style_at_); }

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);
  const shared::Value *at(size_t i) const { return i < entries_.size() ? &entries_[i].second : nullptr; }
  // The items of one run share their keys: found once per run.
  const parser::CompactRecords *source_ = nullptr;
  size_t value_at_ = npos, type_at_ = npos, style_at_ = npos;
  bool plain_ = false;
  std::vector<shared::ValueMap::Entry> entries_;
};

}  // namespace tarnwick::translator::antlr
