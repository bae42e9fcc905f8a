// Collection of the feature values a request defines: the features of its
// CREATE FEATURE and CREATE FEATURES statements, each stamped with the
// statement's applicable properties (merged over the request's global
// ones), its statement number and whether a SELECT (or SHOW CREATE
// FEATURES) of the request selects it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "components/parser/antlr/expr_records.h"
#include "components/parser/antlr/models.h"
#include "shared/value.h"

namespace tarnwick::translator::antlr {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// The statement properties a feature carries, in merge order. USE aliases
// ("namespace_used_multiple") travel with them so that the namespace step
// can resolve `_alias.NAME` references.
inline constexpr std::array<std::string_view, 5> kApplicableProperties = {
    "namespace_used", "namespace_in", "mode_overwrite", "mode_temporary", "namespace_used_multiple"};

// Null, or the pair (null, null) that a property written without a value holds.
bool _property_is_null(const Value &property_value);

// For each applicable name: the statement's value when it has one, else the
// global value when it has one, else nothing.
ValueMap _get_applicable_properties(const Value &used_local_properties, const Value &used_global_properties);

// The listener's source of the properties maps deferred over one, cast
// once for a run of maps over the same source (the statements of a request
// mostly share one): each cast otherwise costs a walk of the classes.
class PropertiesSourceCast {
 public:
  const parser::PropertiesSource *of(const ValueMap &properties) {
    const shared::ValueMapSource *source = properties.deferred_source();
    if (source != last_) {
      last_ = source;
      cast_ = dynamic_cast<const parser::PropertiesSource *>(source);
    }
    return cast_;
  }

 private:
  const shared::ValueMapSource *last_ = nullptr;
  const parser::PropertiesSource *cast_ = nullptr;
};

// The entries of an action's properties map, read in place: a map the
// listener has not made yet is asked key by key and stays unmade, as
// AntlrAction::find_property reads it, with its source found once for all
// the keys read.
class PropertiesReader {
 public:
  PropertiesReader(const ValueMap &properties, PropertiesSourceCast &cast)
      : properties_(properties), source_(cast.of(properties)) {}
  const Value *find(std::string_view key) const {
    return source_ ? source_->entry(properties_.deferred_index(), key) : properties_.find(key);
  }

 private:
  const ValueMap &properties_;
  const parser::PropertiesSource *source_;
};

// Room for collected fields, taken a piece at a time from blocks of one
// upstream resource: a piece costs a compare and an add (every value made
// of a field takes one). Pieces are whole words; no piece is given back on
// its own: the blocks go back to the upstream resource together, at forget
// (or the end of this).
//
// It also keeps the values made of the rows' texts, one per text of the
// listener's records: a function, a namespace or a name that many rows
// hold is made once, in this room, and read by all of them.
class FieldRoom {
 public:
  explicit FieldRoom(std::pmr::memory_resource &upstream) : upstream_(&upstream) {}
  FieldRoom(const FieldRoom &) = delete;
  FieldRoom &operator=(const FieldRoom &) = delete;
  ~FieldRoom() { forget(); }
  // `bytes`: a multiple of a word.
  [[gnu::always_inline]] void *take(size_t bytes) {
    if (static_cast<size_t>(end_ - next_) < bytes) [[unlikely]] refill(bytes);
    void *piece = next_;
    next_ += bytes;
    return piece;
  }
  // The value of text `id` of `records`, made here when first asked for;
  // it lives until forget (or this) and is only read.
  const Value &text_value(const parser::ExprRecords &records, uint32_t id);
  // Ends the text values kept here and gives every block back: nothing
  // taken before is read after this.
  void forget();

 private:
  void refill(size_t bytes);
  void drop_texts();
  std::pmr::memory_resource *upstream_;
  char *next_ = nullptr, *end_ = nullptr;
  // Blocks double up to kLastBlock: a request of many values wastes less
  // than a piece per block, and one of few takes a small first block.
  static constexpr size_t kFirstBlock = 512, kLastBlock = 32768;
  size_t next_block_ = kFirstBlock;
  struct Block {
    void *at;
    size_t size;
  };
  std::vector<Block> blocks_;
  // The text values by id, of the records texts_of_ (those of another set
  // of records are made again, and the others kept until the end).
  const parser::ExprRecords *texts_of_ = nullptr;
  // Ids read close together are kept by place, those far past them by key.
  static constexpr size_t kDenseTexts = 256;
  std::vector<Value *> text_values_;
  std::unordered_map<uint32_t, Value *> sparse_texts_;
  std::vector<Value *> made_texts_;  // all of them, to be ended
};

// What extraction reads of one collected value whose map is not made yet:
// the value's own keys as the listener's row holds them, each made a value
// when first read, then the statement's properties, number and selection
// mark, and the absolute name once it is stamped. Absent keys read as null
// pointers, as a map's find.
class CollectedFields {
 public:
  enum Key : uint8_t {
    kFunction, kFeatureUsed, kAsName, kExpression, kType, kValue, kParams, kNestedQueryName, kNamespace,
    kContext, kFrom, kStylisticDetails, kStylisticForm, kChainingOperator, kDeclarationOrder, kQueryClause,
    kSubqueryProperties, kFeatureName, kStartLine, kStartColumn, kStopLine, kStopColumn, kParamPositions,
    kProperties, kQueryNum, kToSelect, kAbsoluteName, kCount
  };
  using Slot = parser::ExprRecords::Slot;
  // The keys that can be put besides the row's own.
  static constexpr uint32_t kPutKeys = (1u << kFeatureName) | (1u << kAbsoluteName);
  // The keys every row of a statement reads alike: they take no room in a
  // row (the selection mark is a bit of it), and are never put.
  static constexpr uint32_t kStatementKeys = (1u << kProperties) | (1u << kQueryNum) | (1u << kToSelect);
  // What the rows of a statement read from one set of records share; it
  // outlives them. The properties and the number are not the rows' own.
  struct Common {
    const parser::ExprRecords *records;
    FieldRoom *arena;
    const Value *properties;
    const Value *query_num;
  };
  // Where each key of a set of keys is among them, in key order.
  struct Layout {
    uint32_t keys = 0;
    uint8_t count = 0;
    uint8_t at[kCount] = {};
    explicit Layout(uint32_t keys_with_room) : keys(keys_with_room) {
      for (uint32_t bits = keys; bits != 0; bits &= bits - 1) at[std::countr_zero(bits)] = count++;
    }
  };
  // The keys of a row that has `present` have room laid out so.
  static uint32_t room_of(uint32_t present) { return present | kPutKeys; }
  // A row with the keys in `present` (none of kStatementKeys), its slots
  // set afterwards (set_slot), with room for them and for the keys of
  // kPutKeys taken from the arena of `common`, which outlives this as the
  // records do; `layout` is that of room_of(present), and outlives this
  // too (it is read in place). The keys of kStatementKeys read from
  // `common`, the selection mark as set by select (unselected until then).
  // A key's room holds its slot, then the place of its value once made:
  // the value itself is taken from the arena only then (most keys of a
  // row are never read).
  CollectedFields(const Common &common, uint32_t present, const Layout &layout)
      : common_(&common), present_(present | kStatementKeys), room_(layout.keys), at_(layout.at) {
    rooms_ = static_cast<Room *>(common.arena->take(sizeof(Room) * layout.count));
  }
  // The row's slot of `k`, one of the keys present.
  void set_slot(Key k, const Slot &slot) { rooms_[at(k)].slot = slot; }
  // The selection mark ("to_select") reads as `selected`.
  void select(bool selected) { present_ = selected ? present_ | kSelectedBit : present_ & ~kSelectedBit; }
  CollectedFields(CollectedFields &&other) noexcept
      : common_(other.common_), present_(other.present_), made_(other.made_), shared_(other.shared_),
        room_(other.room_), rooms_(other.rooms_), at_(other.at_) {
    other.made_ = 0;  // the values are this one's now
    other.rooms_ = nullptr;
  }
  CollectedFields(const CollectedFields &) = delete;
  CollectedFields &operator=(const CollectedFields &) = delete;
  CollectedFields &operator=(CollectedFields &&) = delete;
  // Only the values made here are there to be destroyed (their room is the
  // arena's).
  ~CollectedFields() {
    for (uint32_t bits = made_ & ~shared_; bits != 0; bits &= bits - 1)
      rooms_[at(std::countr_zero(bits))].v->~Value();
  }

  // Inline while the value is made or absent; made out of line otherwise.
  [[gnu::always_inline]] const Value *get(Key k) const {
    const uint32_t bit = 1u << k;
    if ((kStatementKeys & bit) != 0) return statement_value(k);
    if ((made_ & bit) != 0) return rooms_[at(k)].v;
    if ((present_ & bit) == 0) return nullptr;
    return make(k);
  }
  // Whether the value has key `k` at all.
  bool has(Key k) const { return ((present_ >> k) & 1u) != 0; }
  // The value of `k` when it was made (read or put), else null.
  const Value *made(Key k) const {
    if (((kStatementKeys >> k) & 1u) != 0) return statement_value(k);
    return (made_ >> k) & 1u ? rooms_[at(k)].v : nullptr;
  }
  // The row's slot of `k` while its value is not made, else null.
  const Slot *unmade_slot(Key k) const {
    const uint32_t bit = 1u << k;
    return (present_ & ~kStatementKeys & bit) != 0 && (made_ & bit) == 0 ? &rooms_[at(k)].slot : nullptr;
  }
  const parser::ExprRecords &records() const { return *common_->records; }
  // The value of `k`, made here (not shared), to be moved out (the field
  // reads as moved from).
  Value &made_value(Key k) { return *rooms_[at(k)].v; }
  // `k` is one of the row's keys or of kPutKeys.
  [[gnu::always_inline]] void put(Key k, Value v) {
    const uint32_t bit = 1u << k;
    if ((room_ & bit) == 0) [[unlikely]] no_room();
    if ((made_ & bit) != 0 && (shared_ & bit) == 0) *rooms_[at(k)].v = std::move(v);
    else rooms_[at(k)].v = new_value(std::move(v));
    present_ |= bit;
    made_ |= bit;
    shared_ &= ~bit;
  }
  // `k`, one of kPutKeys that the row does not have, reads as the text
  // `s`: its value made where it is kept (none moved in).
  void put_text(Key k, std::string s) {
    const uint32_t bit = 1u << k;
    if ((room_ & bit) == 0 || (present_ & bit) != 0) [[unlikely]] no_room();
    rooms_[at(k)].v = new (common_->arena->take(sizeof(Value))) Value(std::move(s));
    present_ |= bit;
    made_ |= bit;
  }

 private:
  const Value *make(Key k) const;
  // The value of `k`, one of kStatementKeys.
  const Value *statement_value(Key k) const {
    if (k == kProperties) return common_->properties;
    if (k == kQueryNum) return common_->query_num;
    return &selection_mark((present_ & kSelectedBit) != 0);
  }
  static const Value &selection_mark(bool selected);
  // A bit of present_ past the keys: the row is selected.
  static constexpr uint32_t kSelectedBit = 1u << 31;
  static_assert(kCount < 31);
  [[noreturn]] static void no_room();
  // The place of key `k` in the room (the keys with room before it).
  size_t at(int k) const { return at_[k]; }
  // A value made, in the arena.
  static_assert(sizeof(Value) % sizeof(void *) == 0 && alignof(Value) <= alignof(void *));
  Value *new_value(Value &&v) const { return new (common_->arena->take(sizeof(Value))) Value(std::move(v)); }
  // A row's slot until its value is made, then where the value is.
  union Room {
    Slot slot;
    Value *v;
  };
  static_assert(sizeof(Room) == sizeof(void *), "a key's room is one word");
  const Common *common_;
  uint32_t present_ = 0;  // with kSelectedBit
  mutable uint32_t made_ = 0;
  mutable uint32_t shared_ = 0;  // made keys whose value is not this one's
  uint32_t room_ = 0;  // the keys with room, in key order
  Room *rooms_ = nullptr;
  const uint8_t *at_;  // of the keys with room: its layout's
};

// The fields of `v` while it is a collected value whose map is still not
// made, else null (the map is read then).
const CollectedFields *collected_fields(const Value &v);

// Keeps the fields of the collected values among `values` (a list) while
// it lives, whatever maps are made meanwhile: a reader that holds pointers
// into them across a pass holds one of these.
class CollectedFieldsHold {
 public:
  explicit CollectedFieldsHold(const Value &values);
  ~CollectedFieldsHold();
  CollectedFieldsHold(const CollectedFieldsHold &) = delete;
  CollectedFieldsHold &operator=(const CollectedFieldsHold &) = delete;

 private:
  std::vector<const shared::ValueMapSource *> held_;
};

// Ends the fields of the collected values among `values` (a list): their
// maps read the same, made from the rows and the two fields that change
// them (the padded parameters, the absolute name), and nothing reads them
// through collected_fields any more. For the end of an extraction, once no
// step reads the fields.
void settle_collected_values(const Value &values);

// Sets "feature_absolute_name" on a collected value: in its fields while
// its map is not made (the map ends with it once made), else on the map.
void set_absolute_name(const Value &v, std::string name);

// An action and the entries of its map that extraction reads ("features",
// "properties", "query_num"; null when absent), found in the one pass over
// the map that reads its type: a statement's actions are each read several
// times, and each key searched for apart cost a pass of its own.
struct PickedAction {
  const parser::AntlrAction *action = nullptr;
  const Value *features = nullptr, *properties = nullptr, *query_num = nullptr;
};

// The actions of the types extraction reads, in order, picked in one pass
// as select_antlr_actions picks each type (by equality of "action_type"):
// pointed at, not copied.
struct ActionsByType {
  std::vector<PickedAction> selects, show_creates, creates_one, creates_many;

  explicit ActionsByType(const std::vector<parser::AntlrAction> &actions);
};

// New mappings, one per feature of the defining statements (CREATE FEATURE
// records first, then CREATE FEATURES records), with "properties",
// "query_num" and "to_select" overlaid; the records are left unchanged.
ValueList get_antlr_features_from_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                const Value &used_global_properties);
// The same, from the actions picked by type.
ValueList get_antlr_features_from_antlr_actions(const ActionsByType &actions, const Value &used_global_properties);

}  // namespace tarnwick::translator::antlr
