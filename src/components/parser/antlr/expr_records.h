// The listener's expression and token entries in a compact typed form.
//
// A statement registers a handful of entries per expression (the call, its
// operands' tokens and literals, the AS name), each a map of about a dozen
// keys whose names and most of whose values repeat from one entry to the
// next. Held as maps, they cost a kilobyte or more each. Here an entry is a
// row of 8-byte slots: its key names are one shared shape, texts are kept
// once in a table of the walk, integers inline, and lists and maps of plain
// values as slots of their own. The store holds a node's entry as the
// index of its row, and the statement's feature list one deferred map per
// entry (shared::ValueMap::deferred), which reads exactly as the map the
// slots stand for the first time it is read or changed.
//
// A value the entry shares with another holder (a list or map with more
// than one owner) is kept as it is, so that a change made through that
// holder is seen through the entry, as it would be in a map.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/value.h"

namespace tarnwick::parser {

using shared::Value;

// Key names every source knows under these ids, so that the handlers name
// them without a lookup.
enum class RecordKey : uint16_t {
  function, params, value, type, start_line, start_column, stop_line, stop_column, param_positions,
  declaration_order, stylistic_form, chaining_operator, query_clause, stylistic_details, feature_used,
  context, namespace_, origins, from, nested_query_name, as_name, expression, feature_name,
  count_
};

// Where a shape takes a key's value from (see ExprRecords::Shape).
struct ExprRecordsShapeMarks {
  static constexpr uint8_t kInRow = 0, kInShape = 1, kSameAs = 2;
};

class ExprRecords final : public shared::ValueMapSource, private ExprRecordsShapeMarks {
 public:
  struct Slot {
    enum Kind : uint8_t { Null, False, True, Int, Str, Key, List, Map, EmptyMap, Kept, Digits };
    Kind kind = Null;
    uint8_t spare = 0;
    uint16_t n = 0;  // List: item count; Map: shape
    uint32_t a = 0;  // Int: the value; Str: text id; List, Map: first slot; Kept: kept value
    // Key: a node key ("ID_" and eight characters of the hash alphabet),
    // five bits a character, over n and a. Digits: a text of one to nine
    // decimal digits, its length in n and its value in a.
  };
  // The index bit of a deferred map whose entries end with "feature_name"
  // (the entry's key), as the statement's feature list has them.
  static constexpr uint32_t kNamed = 1u << 31;

  ExprRecords();

  uint16_t key_id(std::string_view key);
  const std::string &key_name(uint16_t id) const { return keys_[id]; }
  uint32_t text_id(std::string_view text);
  std::string_view text(uint32_t id) const { return texts_[id]; }
  Slot int_slot(int64_t v) {
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
      return Slot{Slot::Int, 0, 0, static_cast<uint32_t>(static_cast<int32_t>(v))};
    return kept_int_slot(v);
  }
  // The slot text_slot gives for a node key, from the key packed
  // (shared::pack_generated_key).
  static Slot key_slot(uint64_t bits) {
    return Slot{Slot::Key, 0, static_cast<uint16_t>(bits & 0xFFFF), static_cast<uint32_t>(bits >> 16)};
  }
  Slot text_slot(std::string_view text);
  // The same for a text whose characters stay where they are for the whole
  // run (a literal, an enumeration member's name): found by its address.
  Slot static_text_slot(std::string_view text);
  // Any value: plain ones in slots, a list or map held by someone else kept.
  Slot encode(const Value &v);
  // The value itself, shared with its other holders (texts and numbers as
  // encode gives them).
  Slot keep(const Value &v);
  // A list or map slot over slots already made.
  Slot list_slot(const Slot *items, size_t count);
  // nullopt when the shape table is full.
  std::optional<Slot> map_slot(const uint16_t *keys, const Slot *values, size_t count);

  // A new entry of the given keys and values; nullopt when it cannot be held
  // (the caller keeps the map instead). `name` is the entry's store key.
  std::optional<uint32_t> add(const uint16_t *keys, const Slot *values, size_t count, std::string_view name);
  // The same with the name's node key already packed (nullopt: the name is
  // not a node key).
  std::optional<uint32_t> add(const uint16_t *keys, const Slot *values, size_t count, std::string_view name,
                              std::optional<uint64_t> packed_name);
  // The entry's store key.
  std::string name(uint32_t index) const;
  // Whether the entry's store key is `key`.
  bool name_is(uint32_t index, std::string_view key) const;
  uint32_t size() const { return static_cast<uint32_t>(records_.size()); }

  Value decode(const Slot &s) const;
  // The text a Str, Key or Digits slot stands for, read without making its
  // value: a Str's where the table keeps it, a node key or a run of digits
  // spelt into `room` (the text is then room's); nullopt for other kinds.
  std::optional<std::string_view> text_of(const Slot &s, std::string &room) const;
  // Lets go of what only adding needs (the tables that find a text or a
  // shape again), once nothing is added any more: the records live on in
  // the maps made from them, which only read.
  void done_adding();
  void fill(uint32_t index, std::vector<shared::ValueMap::Entry> &out) const override;

  // The keys' class of the deferred map `index` (with its kNamed bit): the
  // maps of one class are filled with the same keys in the same order.
  uint32_t keys_class(uint32_t index) const {
    return (static_cast<uint32_t>(records_[index & ~kNamed].shape) << 1) | ((index & kNamed) != 0 ? 1u : 0u);
  }

  // The keys and values of the deferred map `index` as its row holds them,
  // in order, without its own key (name(index), which a map with the kNamed
  // bit ends with as "feature_name"): written to `keys` and `values` when
  // they fit in `room`; returns their count either way.
  size_t read_entry(uint32_t index, uint16_t *keys, Slot *values, size_t room) const;
  // The number of key ids given so far (key_name reads each).
  size_t key_count() const { return keys_.size(); }

  // Readers of slots that take the values they need without making the
  // lists and maps around them: item `i` of a list slot (below its n), and
  // the keys and values of a map slot in order, as read_entry gives a row's.
  const Slot &list_item(const Slot &list, uint32_t i) const { return slot(list.a + i); }
  size_t read_map(const Slot &map, uint16_t *keys, Slot *values, size_t room) const;

 private:
  struct Record {
    uint32_t row;      // first slot of the entry's row
    uint32_t name;     // text id of the key, or npos: the key is "ID_" and `key`
    uint16_t shape;
    uint8_t key[5];    // eight characters of the hash alphabet, five bits each
  };
  static constexpr uint32_t npos = static_cast<uint32_t>(-1);

  // The shape of a map of these keys and values; `sources` receives, per
  // key, where the shape takes its value from (see Shape).
  std::optional<uint16_t> shape_id(const uint16_t *keys, const Slot *values, size_t count, Slot *sources);
  uint64_t shape_hash(const uint16_t *keys, const Slot *sources, size_t count) const;
  bool shape_is(uint16_t id, const uint16_t *keys, const Slot *sources, size_t count) const;
  // Calls f(i, slot) for each value of a map slot, in key order.
  template <class F>
  void for_each_value(const Slot &map, F &&f) const;
  // The keys and values of a map of shape `shape_id` whose row starts at
  // `row`, in order.
  void read_values(uint16_t shape_id, uint32_t row, uint16_t *keys, Slot *values) const;
  void reopen();
  // An integer past the inline slots' range, kept as a value.
  Slot kept_int_slot(int64_t v);
  bool adding_done_ = false;

  struct StaticText {
    const char *data = nullptr;
    size_t size = 0;
    uint32_t id = 0;
  };
  StaticText static_texts_[256];
  // The shape of a position map ({"start_line", "start_column",
  // "stop_line", "stop_column"}, each a number or null) by the pattern of
  // its values (position_pattern), once one was made; kNoShape before.
  static constexpr uint16_t kNoShape = std::numeric_limits<uint16_t>::max();
  uint16_t position_shapes_[64];
  // The shapes used last by their hash, tried before the table.
  struct RecentShape {
    uint64_t hash = 0;
    uint16_t id = std::numeric_limits<uint16_t>::max();
  };
  RecentShape recent_shapes_[64];
  // The shape last given to a map of the same keys in the same order, by a
  // digest of the keys alone: an entry of a kind the walk met before takes
  // it when its values fit where the shape puts them (see fits_shape),
  // without working out where each value goes nor hashing them.
  // Two shapes are kept per digest, the last used first: entries of one
  // set of keys whose shared texts differ (an addition beside a
  // multiplication) take turns.
  // A digest has two places in the table (keys_place), taken by the one
  // of them used less lately: two kinds of entries met in turn whose
  // digests share a place (a literal beside an aggregate) then keep one
  // each instead of putting each other out.
  struct KeysShape {
    uint64_t keys_hash = 0;
    uint16_t ids[2] = {std::numeric_limits<uint16_t>::max(), std::numeric_limits<uint16_t>::max()};
    uint32_t used = 0;  // keys_uses_ when it was last found or set
  };
  KeysShape keys_shapes_[64];
  uint32_t keys_uses_ = 0;
  static uint64_t keys_hash(const uint16_t *keys, size_t count);
  // The place of digest `kh` in keys_shapes_, or, when it has none, the one
  // it is to take (its keys_hash then differs).
  KeysShape &keys_place(uint64_t kh);
  // Whether the values fit shape `id` of these keys: a value the shape holds
  // is the one given, a value the shape takes from an earlier key equals
  // that key's; the values the row holds are then written to `row`, their
  // count returned (-1: they do not fit).
  long fits_shape(uint16_t id, const uint16_t *keys, const Slot *values, size_t count, Slot *row) const;

  std::deque<std::string> keys_;
  std::unordered_map<std::string_view, uint16_t> key_ids_;
  // Texts as views of characters kept in chunks that never move.
  std::vector<std::string_view> texts_;
  std::vector<std::unique_ptr<char[]>> text_chunks_;
  char *chunk_at_ = nullptr;
  size_t chunk_left_ = 0;
  size_t chunk_size_ = 0;
  std::unordered_map<std::string_view, uint32_t> text_ids_;
  // The texts met lately (names, functions, namespaces recur from entry to
  // entry), by a digest of their length and end characters, tried before
  // the table: 0 for an empty slot, else the text's id plus one.
  uint32_t recent_texts_[256] = {};
  // Shapes as runs of key ids in shape_keys_, and beside each key in
  // shape_sources_ where its value is: in the map's own row of slots
  // (spare 0), the same for every map of the shape (spare 1: the slot
  // itself: null, a boolean, an empty map, or a text such as a function
  // name or a clause), or equal to the
  // value of an earlier key (spare 2: its index in n; a stop position on
  // the line or at the column where the node starts). A map's row holds
  // only the first kind.
  struct Shape {
    uint32_t first;
    uint16_t count;
    uint16_t row;  // values in the row
  };
  std::vector<Slot> shape_sources_;
  std::vector<Shape> shapes_;
  std::vector<uint16_t> shape_keys_;
  std::unordered_map<uint64_t, std::vector<uint16_t>> shapes_by_hash_;
  // Slots in blocks of kBlock, so that they are never moved nor held
  // twice while they grow; the slots of one list or map are in one block.
  static constexpr uint32_t kBlockBits = 12, kBlock = 1u << kBlockBits;
  std::optional<uint32_t> place(const Slot *values, size_t count);
  const Slot &slot(uint32_t at) const { return blocks_[at >> kBlockBits][at & (kBlock - 1)]; }
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  uint32_t used_ = 0;
  std::deque<Value> kept_;
  std::deque<Record> records_;
};

// The keys and values of one entry being made, in order; a key set again
// keeps its place, as ValueMap::set does.
class RecordBuilder {
 public:
  explicit RecordBuilder(ExprRecords &records) : records_(&records) {}
  RecordBuilder(const RecordBuilder &) = delete;
  RecordBuilder &operator=(const RecordBuilder &) = delete;
  ExprRecords &records() const { return *records_; }

  void clear() {
    size_ = 0;
    present_ = 0;
  }
  void set(uint16_t key, ExprRecords::Slot v) {
    // Most keys are set once, in order, into room the builder has: appended.
    if (key < 64 && (present_ & (uint64_t{1} << key)) == 0 && size_ < room_) {
      present_ |= uint64_t{1} << key;
      keys_[size_] = key;
      values_[size_] = v;
      ++size_;
      return;
    }
    set_again(key, v);
  }
  void set(RecordKey key, ExprRecords::Slot v) { set(static_cast<uint16_t>(key), v); }
  void set_text(RecordKey key, std::string_view text) { set(key, records_->text_slot(text)); }
  void set_static_text(RecordKey key, std::string_view text) { set(key, records_->static_text_slot(text)); }
  void set_int(RecordKey key, int64_t v) { set(key, records_->int_slot(v)); }
  void set_opt_int(RecordKey key, const std::optional<int64_t> &v) {
    set(key, v ? records_->int_slot(*v) : ExprRecords::Slot{});
  }
  void set_value(RecordKey key, const Value &v) { set(key, records_->encode(v)); }
  void set_value(std::string_view key, const Value &v) { set(records_->key_id(key), records_->encode(v)); }
  // Each entry of `map` (a map value; anything else adds nothing), in order.
  void merge(const Value &map);
  const ExprRecords::Slot *find(RecordKey key) const;

  size_t size() const { return size_; }
  const uint16_t *keys() const { return keys_; }
  const ExprRecords::Slot *values() const { return values_; }

  // The map these entries stand for.
  shared::ValueMap to_map() const;

 private:
  // A key set before, one past the present bits, or one past the room.
  void set_again(uint16_t key, ExprRecords::Slot v);
  ExprRecords *records_;
  // The entries in the builder's own arrays, or past those in the spill
  // vectors (an entry of many keys), `room_` of them available.
  static constexpr size_t kInline = 32;
  uint16_t inline_keys_[kInline];
  ExprRecords::Slot inline_values_[kInline];
  std::vector<uint16_t> spill_keys_;
  std::vector<ExprRecords::Slot> spill_values_;
  uint16_t *keys_ = inline_keys_;
  ExprRecords::Slot *values_ = inline_values_;
  size_t size_ = 0;
  size_t room_ = kInline;
  // Bit k: key id k (below 64) is among keys_.
  uint64_t present_ = 0;
};

}  // namespace tarnwick::parser
