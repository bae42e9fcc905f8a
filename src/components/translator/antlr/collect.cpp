// Collection of the defined feature values of a request.
#include "components/translator/antlr/collect.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <forward_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

#include "components/actions/utils.h"
#include "components/parser/antlr/expr_records.h"
#include "components/parser/compact_lists.h"
#include "components/translator/antlr/literal_lists.h"
#include "components/translator/antlr/record_keys.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"

namespace tarnwick::translator::antlr {

namespace {

using shared::CorvexActionType;

const ValueMap &map_arg(const Value &v, const char *what) {
  if (!v.is_map()) throw shared::TypeError(std::string(what) + " must be a dict, not " + shared::host_class_name(v));
  return v.as_map();
}

// Membership as the host's `in` over a list: strings by a hash set, other
// values by equality.
class SelectedNames {
 public:
  // Room for `count` names, made before any is added (the table is not
  // laid out again while it fills).
  void reserve(size_t count) { numbers_ = TextNumbers(count); }
  void add(const Value &v) {
    if (const std::string *s = v.string_like()) {
      if (contains_text(*s)) return;
      texts_.push_back(*s);
      numbers_.number(texts_.back());
      const uint32_t bit = sketch_bit(*s);
      sketch_[bit >> 6] |= uint64_t{1} << (bit & 63);
    } else {
      others_.push_back(v);
    }
  }
  bool contains(const Value *v) const {
    if (!v || (texts_.empty() && others_.empty())) return false;
    if (const std::string *s = v->string_like()) return contains_text(*s);
    for (const Value &o : others_)
      if (o == *v) return true;
    return false;
  }
  bool contains_text(std::string_view s) const {
    const uint32_t bit = sketch_bit(s);
    if ((sketch_[bit >> 6] & (uint64_t{1} << (bit & 63))) == 0) return false;
    return numbers_.find(s) != TextNumbers::npos;
  }

 private:
  // A text is looked up only when some name of its length, first and last
  // character was added: most texts asked about (node keys, the names a
  // statement uses but does not select) are told apart by those alone.
  static uint32_t sketch_bit(std::string_view s) {
    if (s.empty()) return 0;
    const uint32_t first = static_cast<unsigned char>(s.front()), last = static_cast<unsigned char>(s.back());
    return (static_cast<uint32_t>(s.size()) * 131u + first * 31u + last) & (kSketchBits - 1);
  }
  static constexpr uint32_t kSketchBits = 1024;
  uint64_t sketch_[kSketchBits / 64] = {};
  std::deque<std::string> texts_;  // never moved: numbered by their views
  TextNumbers numbers_;
  ValueList others_;
};

inline constexpr size_t kRowRoom = 32;

// Which of a row's places fill which fields, the same for every row of
// one class of keys: found for the first row of its class.
struct RowShape {
  uint32_t present = 0;
  uint16_t layout = 0;  // in RowShapes::layouts
  uint8_t count = 0;
  uint8_t position[kRowRoom];
  uint8_t field[kRowRoom];
};

// The shapes of the rows of the records `of` met, and the layouts of the
// fields made of them (the rows of a request take a few shapes, in turn).
struct RowShapes {
  const parser::ExprRecords *of = nullptr;
  std::vector<int8_t> key_fields;  // key id of `of` -> the field it fills, -1 (none) or unread
  std::vector<uint32_t> shape_at;  // keys class of `of` -> place in shapes, or none
  std::vector<RowShape> shapes;
  // Of any records; never moved (each collected value reads its layout in
  // place).
  std::deque<CollectedFields::Layout> layouts;
};

// The room of the collected fields of one request's defining statements,
// shared by the values of all of them: a statement of a request of many
// takes a few values, and a room of its own would hold the tail of its
// blocks until the request's statements are all extracted. The texts many
// rows hold are made once for the request. Let go once every statement
// holding it settled (or ended).
struct SharedFieldRoom {
  SharedFieldRoom() : pieces(*std::pmr::new_delete_resource()) {}
  SharedFieldRoom(const SharedFieldRoom &) = delete;
  SharedFieldRoom &operator=(const SharedFieldRoom &) = delete;
  void settled_one() {
    if (--unsettled != 0) return;
    pieces.forget();
    shapes = RowShapes();
  }
  // Its blocks are taken from the heap one by one and given back together:
  // a resource that grows its buffers by half each time would hold up to a
  // third of the room unused at the peak of a long request.
  FieldRoom pieces;
  RowShapes shapes;
  size_t unsettled = 0;  // the statements whose fields are in this room
};

// The deferred feature values of a request's defining statements (the
// listener's rows and the items of long literal lists): each reads as its
// record with its statement's properties, number and selection mark set
// over it, as the copy of an ordinary value is changed, and is made when
// first read (the namespace step reads every value), in one pass instead of
// as a copy that is then changed three times. One of these serves all the
// statements of a request: a statement of a request of many adds a few
// words, not a source of its own.
class ExtractedItems final : public shared::ValueMapSource {
 public:
  ExtractedItems(std::shared_ptr<const SelectedNames> selected, std::shared_ptr<SharedFieldRoom> room)
      : selected_(std::move(selected)), field_room_(std::move(room)) {
    ++field_room_->unsettled;
  }

  // The values added from here on are those of the next statement, with
  // these properties and number, all selected when `single`.
  void begin_statement(bool single, const Value &properties, Value query_num) {
    // Statements that merge the same properties hold one map: kept once.
    const bool same = !properties_.empty() && properties_.back().is_map() && properties.is_map() &&
                      &properties_.back().as_map() == &properties.as_map();
    if (!same) properties_.push_back(properties);
    Statement &statement = statements_.emplace_back();
    statement.single = single;
    statement.properties = &properties_.back();
    statement.query_num = std::move(query_num);
    current_ = &statement;
  }

  // Room for `count` items that are the listener's rows.
  void reserve_rows(size_t count) { items_.reserve(count); }
  ~ExtractedItems() override {
    if (!settled_) {
      std::vector<std::vector<CollectedFields>>().swap(field_chunks_);  // before their room
      field_room_->settled_one();
    }
    for (const RunShape &held : sources_) held.source->let_go();
    if (any_plain_) live_with_lists.fetch_sub(1, std::memory_order_relaxed);
  }

  // How many of these hold list items, process-wide: while none does, no
  // value needs asking.
  static inline std::atomic<size_t> live_with_lists{0};

  // Item `own` (a map not made yet) as one of these values: its index here.
  uint32_t add(const ValueMap &own) {
    const ValueMapSource *source = own.deferred_source();
    // Items of one source mostly follow each other.
    if (last_source_ >= sources_.size() || sources_[last_source_].source != source) {
      // The request's statements share these: past a few sources (many
      // long lists) they are found by key.
      if (sources_.size() < kSearchedSources) {
        last_source_ = static_cast<size_t>(
            std::find_if(sources_.begin(), sources_.end(), [&](const RunShape &s) { return s.source == source; }) -
            sources_.begin());
      } else {
        if (source_places_.empty())
          for (size_t i = 0; i < sources_.size(); ++i) source_places_.emplace(sources_[i].source, i);
        auto found = source_places_.find(source);
        last_source_ = found == source_places_.end() ? sources_.size() : found->second;
      }
      if (last_source_ == sources_.size()) {
        source->hold();
        sources_.push_back(run_shape(source, own.deferred_index()));
        if (!source_places_.empty()) source_places_.emplace(source, last_source_);
      }
    }
    // Items whose entries have the same keys in the same order: those of a
    // long literal list's run, and the listener's entries of one shape.
    const uint32_t at = own.deferred_index();
    std::optional<uint32_t> keys;
    CollectedFields *fields = nullptr;
    bool plain = false;
    const uint64_t slot = last_source_;
    const SourceKind kind = sources_[slot].kind;
    if (kind == SourceKind::kList) {
      const auto *run = static_cast<const parser::CompactRecords *>(source);
      keys = 0;
      // Items of a list are selected only by a single-feature statement or
      // by their own parse id.
      plain = sources_[slot].plain && !current_->single && !selected_->contains_text(run->key(at));
      if (plain && !any_plain_) {
        any_plain_ = true;
        live_with_lists.fetch_add(1, std::memory_order_relaxed);
      }
      return add_list_item(static_cast<uint32_t>(slot), at, plain);
    }
    if (kind == SourceKind::kRows) {
      const auto *records = static_cast<const parser::ExprRecords *>(source);
      keys = records->keys_class(at);
      fields = read_fields(*records, at);
    }
    items_.push_back({source, keys ? (slot << 32) | *keys : kUnknownKeys, fields, current_, at, plain});
    return static_cast<uint32_t>(items_.size() - 1);
  }

  // The fields of item `index`, or null when its row was not read.
  CollectedFields *fields(uint32_t index) const {
    return (index & kListBit) != 0 ? nullptr : items_[index].fields;
  }

  // Whether any item here is an unselected item of a long literal list.
  bool any_plain() const { return any_plain_; }

  // Extraction is done with the fields: from here on only fill reads them,
  // and only the padded parameters and the absolute name. Those two are
  // kept; every other field and the room of all of them are freed.
  void settle() {
    if (settled_) return;
    settled_ = true;
    using F = CollectedFields;
    size_t calls = 0;
    for (const Item &item : items_) calls += item.fields && item.fields->made(F::kParams);
    kept_params_.reserve(calls);
    // Almost every value has its absolute name: kept by place, null where
    // there is none (a null read from the row is the row's own entry, which
    // fill leaves as it is).
    kept_absolute_.reserve(items_.size());
    for (uint32_t i = 0; i < items_.size(); ++i) {
      CollectedFields *f = items_[i].fields;
      const bool absolute = f && f->get(F::kAbsoluteName);
      if (absolute) kept_absolute_.push_back(std::move(f->made_value(F::kAbsoluteName)));
      else kept_absolute_.emplace_back();
      if (!f) continue;
      if (f->made(F::kParams)) kept_params_.emplace_back(i, std::move(f->made_value(F::kParams)));
      items_[i].fields = nullptr;
    }
    std::vector<std::vector<CollectedFields>>().swap(field_chunks_);  // before their room
    field_room_->settled_one();
  }

  // Item `index` when it is an unselected item of a long literal list.
  std::optional<ListItem> list_item(uint32_t index) const {
    if ((index & kListBit) == 0) return std::nullopt;
    const Item item = item_at(index);
    if (!item.plain) return std::nullopt;
    const Statement &statement = *item.statement;
    return ListItem{static_cast<const parser::CompactRecords *>(item.source), item.index, statement.properties,
                    &statement.query_num};
  }

  void fill(uint32_t index, std::vector<ValueMap::Entry> &out) const override {
    const Item item = item_at(index);
    // Items of known keys take the room the first of their kind took; the
    // others the room of the largest record met.
    if (!memo_) memo_ = std::make_unique<FillMemo>();
    FillMemo &memo = *memo_;
    Layout *layout = nullptr;
    if (item.keys != kUnknownKeys) {
      // Items of one kind mostly follow each other.
      if (item.keys != memo.last_keys) {
        memo.last_layout = &memo.layouts[item.keys];
        memo.last_keys = item.keys;
      }
      layout = memo.last_layout;
    }
    out.reserve(layout && layout->room ? layout->room : memo.room.load(std::memory_order_relaxed));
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
    const Statement &statement = *item.statement;
    put_at(out, at[kProperties], "properties", *statement.properties);
    put_at(out, at[kQueryNum], "query_num", statement.query_num);
    auto read = [&](size_t k) { return at[k] == npos ? nullptr : &out[at[k]].second; };
    const bool to_select =
        statement.single || selected_->contains(read(kFeatureUsed)) || selected_->contains(read(kFeatureName));
    put_at(out, at[kToSelect], "to_select", Value(to_select));
    // The parameters as read from the fields (a call's extraction pads
    // that list in place), then the absolute name stamped: from the fields
    // while they are there, else from what was kept of them.
    const Value *params = nullptr, *absolute = nullptr;
    if (item.fields) {
      params = item.fields->made(CollectedFields::kParams);
      absolute = item.fields->get(CollectedFields::kAbsoluteName);
    } else if (settled_ && (index & kListBit) == 0) {
      params = kept(kept_params_, index);
      if (index < kept_absolute_.size() && !kept_absolute_[index].is_null()) absolute = &kept_absolute_[index];
    }
    if (params) put_at(out, position(out, "params"), "params", *params);
    if (absolute) put_at(out, position(out, "feature_absolute_name"), "feature_absolute_name", *absolute);
    // With the absolute name stamped later: the entries of the next one are
    // made without moving them.
    const size_t room = out.size() + 1;
    if (layout) layout->room = room;
    else if (room > memo.room.load(std::memory_order_relaxed)) memo.room.store(room, std::memory_order_relaxed);
  }

 private:
  static constexpr uint64_t kUnknownKeys = ~uint64_t{0};
  struct Statement;
  // Five words: one per value of a statement.
  struct Item {
    const ValueMapSource *source;
    uint64_t keys;  // its source's place here and the class of its keys, or kUnknownKeys
    CollectedFields *fields;  // read from its row, or null
    const Statement *statement;  // in statements_
    uint32_t index;
    bool plain;  // an item of a long literal list, not selected
  };

  // The items of long literal lists are held as runs, not one by one: the
  // items that follow each other in one list, all selected or all not, are
  // one run. Their indexes here carry kListBit over their place among the
  // list items.
  static constexpr uint32_t kListBit = 0x80000000u;
  struct ListRun {
    uint32_t first;   // place of its first item among the list items
    uint32_t record;  // its first item's record in its list
    uint32_t slot;    // its list's place among sources_
    const Statement *statement;
    bool plain;
  };
  uint32_t add_list_item(uint32_t slot, uint32_t record, bool plain) {
    const uint32_t place = list_items_++;  // far below kListBit: the parse bounds a text's length
    const bool extends = !list_runs_.empty() && list_runs_.back().slot == slot && list_runs_.back().plain == plain &&
                         list_runs_.back().statement == current_ &&
                         list_runs_.back().record + (place - list_runs_.back().first) == record;
    if (!extends) list_runs_.push_back({place, record, slot, current_, plain});
    return kListBit | place;
  }
  Item item_at(uint32_t index) const {
    if ((index & kListBit) == 0) return items_[index];
    const uint32_t place = index & ~kListBit;
    auto run = std::upper_bound(list_runs_.begin(), list_runs_.end(), place,
                                [](uint32_t p, const ListRun &r) { return p < r.first; });
    --run;  // the first run starts at place 0
    return Item{sources_[run->slot].source, uint64_t{run->slot} << 32, nullptr, run->statement,
                run->record + (place - run->first), run->plain};
  }

  // Which field a key of the row fills, or -1: none (the statement's
  // properties, number and selection mark are set over the row's).
  static int8_t field_of_key(std::string_view key) {
    using F = CollectedFields;
    switch (key.size()) {
      case 4: return key == "type" ? F::kType : key == "from" ? F::kFrom : -1;
      case 5: return key == "value" ? F::kValue : -1;
      case 6: return key == "params" ? F::kParams : -1;
      case 7: return key == "as_name" ? F::kAsName : key == "context" ? F::kContext : -1;
      case 8: return key == "function" ? F::kFunction : -1;
      case 9: return key == "namespace" ? F::kNamespace : key == "stop_line" ? F::kStopLine : -1;
      case 10: return key == "expression" ? F::kExpression : key == "start_line" ? F::kStartLine : -1;
      case 11: return key == "stop_column" ? F::kStopColumn : -1;
      case 12:
        return key == "feature_used"   ? F::kFeatureUsed
               : key == "feature_name" ? F::kFeatureName
               : key == "query_clause" ? F::kQueryClause
               : key == "start_column" ? F::kStartColumn
                                       : -1;
      case 14: return key == "stylistic_form" ? F::kStylisticForm : -1;
      case 15: return key == "param_positions" ? F::kParamPositions : -1;
      case 17:
        return key == "nested_query_name"   ? F::kNestedQueryName
               : key == "stylistic_details" ? F::kStylisticDetails
               : key == "chaining_operator" ? F::kChainingOperator
               : key == "declaration_order" ? F::kDeclarationOrder
                                            : -1;
      case 19: return key == "subquery_properties" ? F::kSubqueryProperties : -1;
      case 21: return key == "feature_absolute_name" ? F::kAbsoluteName : -1;
      default: return -1;
    }
  }

  // The fields of the listener's entry `at` with this statement's values
  // set over them, as fill would make its map; null for a row too long to
  // read at once.
  CollectedFields *read_fields(const parser::ExprRecords &records, uint32_t at) {
    uint16_t keys[kRowRoom];
    parser::ExprRecords::Slot values[kRowRoom];
    const size_t count = records.read_entry(at, keys, values, std::size(keys));
    if (count > std::size(keys)) return nullptr;
    const RowShape &shape = row_shape(records, at, keys, count);
    last_layout_at_ = shape.layout;
    // The statement's values are the same for all its rows: read where
    // this holds them. The selection mark is set once the name is there.
    CollectedFields &f = new_fields(common_of(records), shape.present);
    // A key given twice keeps its last slot, as a map's.
    for (size_t i = 0; i < shape.count; ++i)
      f.set_slot(static_cast<CollectedFields::Key>(shape.field[i]), values[shape.position[i]]);
    if ((at & parser::ExprRecords::kNamed) != 0 && !f.has(CollectedFields::kFeatureName))
      f.put_text(CollectedFields::kFeatureName, records.name(at));
    f.select(current_->single || selected_->contains(f.get(CollectedFields::kFeatureUsed)) ||
             selected_->contains(f.get(CollectedFields::kFeatureName)));
    return &f;
  }
  static constexpr int8_t kUnread = -2;

  const RowShape &row_shape(const parser::ExprRecords &records, uint32_t at, const uint16_t *keys, size_t count) {
    RowShapes &shapes = field_room_->shapes;
    if (&records != shapes.of) {
      shapes.of = &records;
      shapes.key_fields.clear();
      shapes.shape_at.clear();
      shapes.shapes.clear();
    }
    std::vector<int8_t> &key_fields = shapes.key_fields;
    std::vector<uint32_t> &shape_at = shapes.shape_at;
    const uint32_t keys_class = records.keys_class(at);
    if (keys_class < shape_at.size() && shape_at[keys_class] != kNoShape) return shapes.shapes[shape_at[keys_class]];
    if (key_fields.size() < records.key_count()) key_fields.resize(records.key_count(), kUnread);
    RowShape shape;
    for (size_t i = 0; i < count; ++i) {
      int8_t &k = key_fields[keys[i]];
      if (k == kUnread) k = field_of_key(records.key_name(keys[i]));
      if (k < 0) continue;
      shape.present |= 1u << k;
      shape.position[shape.count] = static_cast<uint8_t>(i);
      shape.field[shape.count++] = static_cast<uint8_t>(k);
    }
    const uint32_t room = CollectedFields::room_of(shape.present);
    std::deque<CollectedFields::Layout> &layouts = shapes.layouts;
    size_t layout = 0;
    while (layout < layouts.size() && layouts[layout].keys != room) ++layout;
    if (layout == layouts.size()) layouts.emplace_back(room);
    shape.layout = static_cast<uint16_t>(layout);
    if (shape_at.size() <= keys_class) shape_at.resize(keys_class + 1, kNoShape);
    shape_at[keys_class] = static_cast<uint32_t>(shapes.shapes.size());
    return shapes.shapes.emplace_back(shape);
  }
  static constexpr uint32_t kNoShape = ~uint32_t{0};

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


  // What settle kept of the fields: the parameters by item index
  // (ascending), the absolute names by place.
  using Kept = std::vector<std::pair<uint32_t, Value>>;
  static const Value *kept(const Kept &kept, uint32_t index) {
    auto it = std::lower_bound(kept.begin(), kept.end(), index,
                               [](const std::pair<uint32_t, Value> &e, uint32_t i) { return e.first < i; });
    return it != kept.end() && it->first == index ? &it->second : nullptr;
  }
  Kept kept_params_;
  std::vector<Value> kept_absolute_;

  std::shared_ptr<const SelectedNames> selected_;
  bool settled_ = false;
  bool any_plain_ = false;  // some item is a plain list item
  // What the values of one statement share. Never moved: the rows point
  // at their statement's shared fields.
  struct Statement {
    bool single = false;
    const Value *properties = nullptr;  // in properties_
    Value query_num;
    // What its rows read from its first set of records share (a
    // statement's rows come from one set but in rare requests).
    CollectedFields::Common first_common{};
  };
  std::deque<Statement> statements_;
  std::deque<Value> properties_;  // the statements' properties, each kept once
  Statement *current_ = nullptr;  // the statement whose values are being added
  // A source, the kind of its records and whether they are plain feature
  // literals (read from one of them; a list's run shares its keys).
  // Both kinds of source read here are final: told apart by their type
  // alone, once per source.
  enum class SourceKind : uint8_t { kOther, kList, kRows };
  struct RunShape {
    const ValueMapSource *source = nullptr;
    bool plain = false;
    SourceKind kind = SourceKind::kOther;
  };
  static RunShape run_shape(const ValueMapSource *source, uint32_t index) {
    RunShape shape;
    shape.source = source;
    const std::type_info &type = typeid(*source);
    if (type == typeid(parser::ExprRecords)) shape.kind = SourceKind::kRows;
    if (type != typeid(parser::CompactRecords)) return shape;
    shape.kind = SourceKind::kList;
    std::vector<ValueMap::Entry> entries;
    source->fill(index, entries);
    shape.plain = true;
    for (const auto &[key, value] : entries) {
      if (key == "function") shape.plain = shape.plain && value == Value("FEATURE_LITERAL");
      if (key == "feature_used" || key == "as_name" || key == "expression" || key == "nested_query_name" ||
          key == "to_select" || key == "feature_absolute_name")
        shape.plain = false;
    }
    return shape;
  }

  std::vector<RunShape> sources_;  // each source held while this lives
  size_t last_source_ = 0;                       // the place of the last item's source
  static constexpr size_t kSearchedSources = 16;
  std::unordered_map<const ValueMapSource *, size_t> source_places_;  // made past kSearchedSources
  std::vector<Item> items_;
  std::vector<ListRun> list_runs_;
  uint32_t list_items_ = 0;
  // What fill learns of the items' kinds of keys, made at the first fill
  // (a request that only writes SQL fills none: every statement of a
  // request of many would otherwise hold an empty table).
  struct FillMemo {
    std::atomic<size_t> room{0};  // of the largest record met
    std::unordered_map<uint64_t, Layout> layouts;
    uint64_t last_keys = kUnknownKeys;
    Layout *last_layout = nullptr;  // of last_keys (nodes stay where they are)
  };
  mutable std::unique_ptr<FillMemo> memo_;
  // The fields are made only for the values read through them (not for a
  // long list's plain items), in chunks of room that never move: items
  // point at them.
  // Chunks double up to kFieldChunk: a request of few values takes a
  // small one.
  static constexpr size_t kFirstFieldChunk = 8, kFieldChunk = 128;
  CollectedFields &new_fields(const CollectedFields::Common &common, uint32_t present) {
    if (field_chunks_.empty() || field_chunks_.back().size() == field_chunks_.back().capacity()) {
      const size_t room = field_chunks_.empty() ? kFirstFieldChunk
                                                : std::min(2 * field_chunks_.back().capacity(), kFieldChunk);
      field_chunks_.emplace_back();
      field_chunks_.back().reserve(room);
    }
    return field_chunks_.back().emplace_back(common, present, field_room_->shapes.layouts[last_layout_at_]);
  }
  // What the rows read from `records` share (a statement's rows come from
  // one set of records but in rare requests).
  const CollectedFields::Common &common_of(const parser::ExprRecords &records) {
    Statement &statement = *current_;
    if (statement.first_common.records == &records) return statement.first_common;
    const CollectedFields::Common common{&records, &field_room_->pieces, statement.properties, &statement.query_num};
    if (!statement.first_common.records) return statement.first_common = common;
    for (const CollectedFields::Common &other : other_commons_)
      if (other.records == &records && other.query_num == &statement.query_num) return other;
    return other_commons_.emplace_front(common);
  }
  // Never moved: the rows point at them. The first of a statement is held
  // with it (a statement of a request of many takes no block for it).
  std::forward_list<CollectedFields::Common> other_commons_;
  // The room of the fields' values, shared with the request's other
  // statements: each field takes room for its own keys alone. Outlives the
  // fields (declared before them).
  std::shared_ptr<SharedFieldRoom> field_room_;
  // The layout of the last row read, among those of the shared room.
  size_t last_layout_at_ = 0;
  std::vector<std::vector<CollectedFields>> field_chunks_;
};

// The same value, kind for kind and entry for entry in order (1 and true,
// equal as the host compares them, are not the same here); objects only
// as themselves.
bool same_value(const Value &a, const Value &b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::List: {
      const ValueList &x = a.as_list(), &y = b.as_list();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!same_value(x[i], y[i])) return false;
      return true;
    }
    case Value::Kind::Map: {
      const ValueMap &x = a.as_map(), &y = b.as_map();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      auto at = y.begin();
      for (const auto &[key, value] : x) {
        if (key != at->first || !same_value(value, at->second)) return false;
        ++at;
      }
      return true;
    }
    case Value::Kind::Object: return a.as_object() == b.as_object();
    default: return a == b;
  }
}

// The value each applicable property takes, by its place in
// kApplicableProperties (null: none).
using ApplicableValues = std::array<const Value *, kApplicableProperties.size()>;

// The global values, each where the global map holds it (a null property
// is none).
ApplicableValues global_applicable_values(const ValueMap &global) {
  ApplicableValues out{};
  for (size_t i = 0; i < out.size(); ++i)
    if (const Value *v = global.find(kApplicableProperties[i]); v && !_property_is_null(*v)) out[i] = v;
  return out;
}

// The statement's own values over the global ones: its map read in one
// pass (it holds each key once).
ApplicableValues applicable_values(const ValueMap &local, const ApplicableValues &global) {
  ApplicableValues out = global;
  for (const auto &[key, value] : local)
    for (size_t i = 0; i < out.size(); ++i)
      if (std::string_view(key) == kApplicableProperties[i]) {
        if (!_property_is_null(value)) out[i] = &value;
        break;
      }
  return out;
}

// The same for an action's properties map: one the listener has not made
// yet is asked key by key, and stays unmade (a request of many statements
// would hold every one through extraction).
ApplicableValues applicable_values_in_place(const ValueMap &local, const ApplicableValues &global,
                                            PropertiesSourceCast &cast) {
  if (!local.deferred_source()) return applicable_values(local, global);
  const PropertiesReader properties(local, cast);
  ApplicableValues out = global;
  for (size_t i = 0; i < out.size(); ++i)
    if (const Value *v = properties.find(kApplicableProperties[i]); v && !_property_is_null(*v)) out[i] = v;
  return out;
}

// The merge of `chosen`, in the order of kApplicableProperties.
ValueMap applicable_map(const ApplicableValues &chosen) {
  ValueMap out;
  for (size_t i = 0; i < chosen.size(); ++i)
    if (chosen[i]) out.set(std::string(kApplicableProperties[i]), *chosen[i]);
  return out;
}

// Whether the merge of `chosen` would be `merged` (a merge made before),
// entry for entry as same_value compares them, read without making it.
bool merges_to(const ValueMap &merged, const ApplicableValues &chosen) {
  auto at = merged.begin();
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (!chosen[i]) continue;
    if (at == merged.end() || std::string_view(at->first) != kApplicableProperties[i] ||
        !same_value(*chosen[i], at->second))
      return false;
    ++at;
  }
  return at == merged.end();
}

const ExtractedItems *extracted_items(const Value &v) {
  if (!v.is_map()) return nullptr;
  const shared::ValueMapSource *source = v.as_map().deferred_source();
  if (!source || typeid(*source) != typeid(ExtractedItems)) return nullptr;
  return static_cast<const ExtractedItems *>(source);
}

}  // namespace

void FieldRoom::refill(size_t bytes) {
  // Each block twice the last, up to kLastBlock (the room of a request's
  // statements is one, held until they are all extracted). The tail left
  // in a block is less than a piece.
  const size_t size = std::max(bytes, next_block_);
  next_block_ = std::min<size_t>(2 * next_block_, kLastBlock);
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(std::max<size_t>(16, 2 * blocks_.size()));
  void *block = upstream_->allocate(size, alignof(std::max_align_t));
  blocks_.push_back({block, size});  // in the room reserved: does not throw
  next_ = static_cast<char *>(block);
  end_ = next_ + size;
}

void FieldRoom::forget() {
  drop_texts();
  for (const Block &block : blocks_) upstream_->deallocate(block.at, block.size, alignof(std::max_align_t));
  std::vector<Block>().swap(blocks_);
  next_ = end_ = nullptr;
  next_block_ = kFirstBlock;
}

const Value &CollectedFields::selection_mark(bool selected) {
  static const Value kSelected(true), kNotSelected(false);
  return selected ? kSelected : kNotSelected;
}

void CollectedFields::no_room() { throw std::logic_error("no room for a collected field"); }

const Value &FieldRoom::text_value(const parser::ExprRecords &records, uint32_t id) {
  if (&records != texts_of_) {
    texts_of_ = &records;
    text_values_.clear();
    sparse_texts_.clear();
  }
  // Ids are those of the whole request's texts: a statement of a request of
  // many reads a few of them, far apart, and a table as long as the highest
  // id read would cost each statement room for all the earlier ones.
  Value **slot;
  if (id < text_values_.size()) {
    slot = &text_values_[id];
  } else if (id < 4 * made_texts_.size() + kDenseTexts) {
    text_values_.resize(std::max<size_t>(id + 1, 2 * text_values_.size()), nullptr);
    slot = &text_values_[id];
  } else {
    slot = &sparse_texts_[id];
  }
  Value *&v = *slot;
  if (!v) {
    v = new (take(sizeof(Value))) Value(std::string(records.text(id)));
    made_texts_.push_back(v);
  }
  return *v;
}

void FieldRoom::drop_texts() {
  for (Value *v : made_texts_) v->~Value();
  made_texts_.clear();
  text_values_.clear();
  sparse_texts_.clear();
  texts_of_ = nullptr;
}

const Value *CollectedFields::make(Key k) const {
  Room &room = rooms_[at(k)];
  // A text is read where the room keeps it for every row (the parameters
  // and the absolute name are moved out at the end: made for this row).
  if (room.slot.kind == Slot::Str && k != kParams && k != kAbsoluteName) {
    room.v = const_cast<Value *>(&common_->arena->text_value(*common_->records, room.slot.a));  // only read through this
    made_ |= 1u << k;
    shared_ |= 1u << k;
    return room.v;
  }
  // A null or a truth value is read where every row reads it.
  if (room.slot.kind <= Slot::True && k != kParams && k != kAbsoluteName) {
    static const Value kNull, kFalse(false), kTrue(true);
    const Value &constant = room.slot.kind == Slot::Null ? kNull : room.slot.kind == Slot::False ? kFalse : kTrue;
    room.v = const_cast<Value *>(&constant);  // only read through this
    made_ |= 1u << k;
    shared_ |= 1u << k;
    return room.v;
  }
  // Decoded where it is kept (no value moved in).
  room.v = new (common_->arena->take(sizeof(Value))) Value(common_->records->decode(room.slot));
  made_ |= 1u << k;
  return room.v;
}

const CollectedFields *collected_fields(const Value &v) {
  const ExtractedItems *items = extracted_items(v);
  return items ? items->fields(v.as_map().deferred_index()) : nullptr;
}

CollectedFieldsHold::CollectedFieldsHold(const Value &values) {
  if (!values.is_list()) return;
  // Held once per run of values of one statement: a statement met again
  // after another is held again (and let go as often), not searched for.
  for (const Value &v : values.as_list())
    if (const ExtractedItems *items = extracted_items(v))
      if (held_.empty() || held_.back() != items) {
        items->hold();
        held_.push_back(items);
      }
}

CollectedFieldsHold::~CollectedFieldsHold() {
  for (const shared::ValueMapSource *source : held_) source->let_go();
}

void settle_collected_values(const Value &values) {
  if (!values.is_list()) return;
  const ExtractedItems *last = nullptr;
  for (const Value &v : values.as_list())
    if (const ExtractedItems *items = extracted_items(v); items && items != last) {
      // Made with new, never const: only handed out as const.
      const_cast<ExtractedItems *>(items)->settle();
      last = items;
    }
}

void set_absolute_name(const Value &v, std::string name) {
  const ExtractedItems *items = extracted_items(v);
  if (CollectedFields *fields = items ? items->fields(v.as_map().deferred_index()) : nullptr) {
    fields->put(CollectedFields::kAbsoluteName, Value(std::move(name)));
    return;
  }
  v.as_map().set("feature_absolute_name", Value(std::move(name)));
}

bool any_list_items(const Value &values) {
  if (ExtractedItems::live_with_lists.load(std::memory_order_relaxed) == 0 || !values.is_list()) return false;
  const ExtractedItems *last = nullptr;
  for (const Value &v : values.as_list())
    if (const ExtractedItems *items = extracted_items(v); items && items != last) {
      if (items->any_plain()) return true;
      last = items;
    }
  return false;
}

std::optional<ListItem> list_item_of(const Value &value) {
  const ExtractedItems *items = extracted_items(value);
  if (!items || !items->any_plain()) return std::nullopt;
  return items->list_item(value.as_map().deferred_index());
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
  return applicable_map(applicable_values(local, global_applicable_values(global)));
}

ActionsByType::ActionsByType(const std::vector<parser::AntlrAction> &actions) {
  using shared::enum_value;
  static const Value kAbsent;
  const Value types[4] = {enum_value(CorvexActionType::SELECT_FEATURES),
                          enum_value(CorvexActionType::SHOW_CREATE_FEATURES),
                          enum_value(CorvexActionType::CREATE_FEATURE), enum_value(CorvexActionType::CREATE_FEATURES)};
  // A type and a text are equal when their texts are: compared as texts.
  const std::string *texts[4];
  for (size_t i = 0; i < 4; ++i) texts[i] = types[i].string_like();
  std::vector<PickedAction> *lists[4] = {&selects, &show_creates, &creates_one, &creates_many};
  for (const parser::AntlrAction &action : actions) {
    PickedAction picked{&action};
    const Value *t = nullptr;
    for (const auto &[stored_key, value] : action.data().as_map()) {
      // Compared as views: the literal's length is known, no strlen per key.
      const std::string_view key = stored_key;
      switch (key.size()) {
        case 8: if (key_is(key, "features")) picked.features = &value; break;
        case 9: if (key_is(key, "query_num")) picked.query_num = &value; break;
        case 10: if (key_is(key, "properties")) picked.properties = &value; break;
        case 11: if (key_is(key, "action_type")) t = &value; break;
        default: break;
      }
    }
    const Value &type = t ? *t : kAbsent;
    const std::string *text = type.string_like();
    for (size_t i = 0; i < 4; ++i)
      if (text && texts[i] ? *text == *texts[i] : type == types[i]) {
        lists[i]->push_back(picked);
        break;
      }
  }
}

ValueList get_antlr_features_from_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                const Value &used_global_properties) {
  return get_antlr_features_from_antlr_actions(ActionsByType(antlr_actions), used_global_properties);
}

ValueList get_antlr_features_from_antlr_actions(const ActionsByType &by_type, const Value &used_global_properties) {
  const ValueMap &global = map_arg(used_global_properties, "used_global_properties");
  // The global values the statements fall back on, read once.
  const ApplicableValues global_values = global_applicable_values(global);
  // An action's entry, or `absent` (each read in place: not copied).
  auto entry_of = [](const Value *entry, const Value &absent) -> const Value & { return entry ? *entry : absent; };
  static const Value kNoFeatures = Value::list(), kNoProperties = Value::map(), kNull;
  auto selected_names = std::make_shared<SelectedNames>();
  SelectedNames &selected = *selected_names;
  size_t selected_count = 0;
  for (const auto *of : {&by_type.selects, &by_type.show_creates})
    for (const PickedAction &action : *of)
      if (action.features && action.features->is_list()) selected_count += action.features->as_list().size();
  selected.reserve(selected_count);
  for (const auto *of : {&by_type.selects, &by_type.show_creates})
    for (const PickedAction &action : *of) {
      const Value &features = entry_of(action.features, kNoFeatures);
      if (!features.is_list())
        throw shared::TypeError("'" + shared::host_class_name(features) + "' object is not iterable");
      for (const Value &name : features.as_list()) selected.add(name);
    }

  // CREATE FEATURE's actions (single-feature statements) first, then
  // CREATE FEATURES'.
  std::vector<PickedAction> defining;
  defining.reserve(by_type.creates_one.size() + by_type.creates_many.size());
  defining = by_type.creates_one;
  const size_t singles = defining.size();
  defining.insert(defining.end(), by_type.creates_many.begin(), by_type.creates_many.end());

  // The values of all the statements, and how many of them are the
  // listener's rows: room for them is made once.
  size_t values_count = 0, rows_count = 0;
  const shared::ValueMapSource *last_source = nullptr;  // values of one source mostly follow each other
  bool last_is_rows = false;
  for (const PickedAction &action : defining) {
    const Value &features = entry_of(action.features, kNoFeatures);
    if (!features.is_list()) continue;  // refused below
    values_count += features.as_list().size();
    for (const Value &entry : features.as_list())
      if (const shared::ValueMapSource *source = entry.is_map() ? entry.as_map().deferred_source() : nullptr) {
        if (source != last_source) {
          last_source = source;
          last_is_rows = typeid(*source) == typeid(parser::ExprRecords);
        }
        rows_count += last_is_rows ? 1 : 0;
      }
  }
  ValueList result;
  result.reserve(values_count);
  // Made for the first deferred value, and shared by the statements after.
  ExtractedItems *items = nullptr;
  struct Release {
    ExtractedItems *&held;
    ~Release() {
      if (held) held->let_go();
    }
  } release{items};
  // The maps of the deferred values, made in blocks that each value's
  // pointer shares (a map of its own on the heap per value would cost an
  // allocation and a count block each); never grown past their room.
  std::shared_ptr<std::vector<ValueMap>> item_maps;
  PropertiesSourceCast properties_cast;
  Value last_applicable;  // the merge of the statement before, shared by the next ones that merge the same
  ApplicableValues last_chosen{};  // what it merged
  for (size_t statement = 0; statement < defining.size(); ++statement) {
    const PickedAction &action = defining[statement];
    const bool single = statement < singles;
    const Value &properties = entry_of(action.properties, kNoProperties);
    Value query_num = entry_of(action.query_num, kNull);
    const Value &features = entry_of(action.features, kNoFeatures);
    if (!features.is_list())
      throw shared::TypeError("'" + shared::host_class_name(features) + "' object is not iterable");
    // The merge is the same for every value of the statement: made once and
    // shared by them all (it is only read after this, never changed in
    // place), so a statement of many values holds it once.
    // Statements that merge the same (most of a request's) share it too:
    // compared before it is made, by the values' places first (most
    // statements merge the global values alone, or none).
    const ApplicableValues chosen =
        applicable_values_in_place(map_arg(properties, "used_local_properties"), global_values, properties_cast);
    Value applicable;
    if (last_applicable.is_map() && (chosen == last_chosen || merges_to(last_applicable.as_map(), chosen)))
      applicable = last_applicable;
    else
      last_applicable = applicable = Value(applicable_map(chosen));
    last_chosen = chosen;
    bool begun = false;  // the statement's first deferred value was added
    for (const Value &entry : features.as_list()) {
      const ValueMap &own = map_arg(entry, "feature value");
      if (own.deferred_source()) {
        // One of the listener's rows or an item of a long literal list:
        // its source keeps it unmade.
        if (!items) {
          items = new ExtractedItems(selected_names, std::make_shared<SharedFieldRoom>());
          items->hold();
          items->reserve_rows(rows_count);
        }
        if (!begun) {
          begun = true;
          items->begin_statement(single, applicable, query_num);
        }
        if (!item_maps || item_maps->size() == item_maps->capacity()) {
          // Room for the statement's deferred values, or for those of the
          // next statements too: blocks of a few, doubling up to kItemMaps.
          const ValueList &entries = features.as_list();
          size_t deferred_count = 0;
          for (size_t i = static_cast<size_t>(&entry - entries.data()); i < entries.size(); ++i)
            deferred_count += entries[i].is_map() && entries[i].as_map().deferred_source() ? 1 : 0;
          constexpr size_t kFirstItemMaps = 4, kItemMaps = 256;
          const size_t room = item_maps ? std::min(2 * item_maps->capacity(), kItemMaps) : kFirstItemMaps;
          item_maps = std::make_shared<std::vector<ValueMap>>();
          item_maps->reserve(std::max(deferred_count, room));
        }
        const uint32_t index = items->add(own);
        if (item_maps->size() < item_maps->capacity()) {
          ValueMap &map = item_maps->emplace_back(ValueMap::deferred(*items, index));
          result.push_back(Value(Value::MapPtr(item_maps, &map)));
        } else {
          result.push_back(Value(ValueMap::deferred(*items, index)));
        }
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
