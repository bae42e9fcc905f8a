// The listener's per-parse working memory, `GlobalListenerState`: the action
// maps of the statements (each stamped with its statement number) and the
// value store, a slot per AntlrSetValueEnum key and, for most keys, a map
// by node hash in the slot.
// Handlers of a parent node read what the handlers of its children
// registered. All writes go through `set_value`, which applies the rules
// that depend on where the walk is (inside SQL text, inside a nested query,
// inside a named sub-query).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "components/parser/antlr/expr_records.h"
#include "components/parser/antlr/models.h"
#include "components/parser/parser_contexts.h"
#include "shared/value.h"

namespace tarnwick::parser {

class GlobalListenerState {
 public:
  // `actions`: null, or a list that receives the actions when it is not
  // empty (the caller's own list); otherwise a new list is used.
  explicit GlobalListenerState(std::shared_ptr<const ParserContexts> parser_rule_contexts,
                               Value actions = Value());
  ~GlobalListenerState();
  GlobalListenerState(const GlobalListenerState &) = delete;
  GlobalListenerState &operator=(const GlobalListenerState &) = delete;

  const std::shared_ptr<const ParserContexts> &parser_rule_contexts() const { return contexts_; }
  void set_parser_rule_contexts(std::shared_ptr<const ParserContexts> c) { contexts_ = std::move(c); }

  // The adapter's operations, bound at construction.
  std::optional<std::string> get_class_name(const Value &node) const { return bound_->get_class_name(node); }
  std::string get_hash(const Value &node) const { return bound_->get_hash(node); }
  std::optional<uint64_t> get_packed_hash(const Value &node) const { return bound_->get_packed_hash(node); }
  std::optional<std::string> get_text(const Value &node, bool escaped = false) const {
    return bound_->get_text(node, escaped);
  }
  std::string raise_if_feature_used_still_id(const std::string &value) const {
    return bound_->raise_if_feature_used_still_id(value);
  }

  void init_values();
  // Appends a copy of `action` (a map) ending with "query_num".
  void add_action(const Value &action, int64_t query_num = 0);
  // The same for an action no one else holds: its map is stamped and kept
  // as it is, not copied (a shared or deferred map is still copied).
  void add_action(Value &&action, int64_t query_num = 0);
  // The action list itself (a list value), not a copy.
  const Value &get_actions() const { return actions_; }
  void set_actions(Value actions);

  void set_value(AntlrSetValueEnum context, Value feature_value,
                 const std::optional<std::string> &feature_hash = std::nullopt);
  // The same under a key's member name; any other text is refused.
  void set_value(std::string_view context, Value feature_value,
                 const std::optional<std::string> &feature_hash = std::nullopt);
  // The builder of one entry in compact form, emptied; write it with
  // set_record. Only one entry is made at a time.
  RecordBuilder &record() {
    builder_.clear();
    return builder_;
  }
  // set_value of the map the builder's entries stand for, held compactly.
  void set_record(AntlrSetValueEnum context, RecordBuilder &entry, const std::string &feature_hash);
  // A node's key as get_hash gives it, read packed where the adapter can
  // (`text` is then empty), else as text: a key that is only stored or
  // looked up is then not written out.
  struct NodeHash {
    std::optional<uint64_t> packed;
    std::string text;
  };
  NodeHash node_hash(const Value &node) const;
  // set_record under such a key: its text is made only for a store that
  // keeps the key as a map.
  void set_record(AntlrSetValueEnum context, RecordBuilder &entry, const NodeHash &feature_hash);
  // The compact entries of this store, which its deferred maps read from.
  const ExprRecords &records() const { return *records_; }
  // The same for making the slots of an entry before it is begun.
  ExprRecords &entry_records() { return *records_; }

  // Calls f(key, record, entries) for each node registered under `context`
  // (REGISTER_TOKEN, REGISTER_FEATURE or SELECT_FEATURE), in the order the
  // store lists them:
  // `record` is the node's only entry as a record of records() (entries
  // null), or kNoRecord with `entries` the node's entries (a list, or a
  // bare entry). key.text() is the node key, written out only when asked
  // for (a record carries its own). The store's map of the nodes is not
  // made for it.
  static constexpr uint32_t kNoRecord = static_cast<uint32_t>(-1);
  template <class F>
  void for_each_node(AntlrSetValueEnum context, F &&f) const;

  // The value as set_value would write it where the walk is now (its
  // function resolved, its nested query named), or nullopt when set_value
  // would write nothing; the store is left as it is but for the named
  // sub-query's details, which set_value records on the way.
  std::optional<Value> stored_form(AntlrSetValueEnum context, Value feature_value);
  Value drop_value(AntlrSetValueEnum context, const std::optional<std::string> &feature_hash = std::nullopt);
  Value get_value(AntlrSetValueEnum context, const std::optional<std::string> &feature_hash = std::nullopt,
                  Value default_value = Value()) const;
  Value get_values(AntlrSetValueEnum context, Value default_value = Value()) const;
  // The store's own entry under `context` read in place, or null when the
  // store has none; it stays valid until the store's next write.
  const Value *entry_of(AntlrSetValueEnum context) const;

  std::optional<std::string> display_feature(const Value &node, bool none_if_not_exist = false,
                                             bool value_if_possible = false) const;
  // display_feature's answer, the node's key left packed (`text` unset) when
  // the answer is that key: a caller that keeps it as a slot of an entry
  // does not write it out.
  struct Display {
    std::optional<uint64_t> key;
    std::optional<std::string> text;
  };
  Display display_key(const Value &node, bool none_if_not_exist = false, bool value_if_possible = false) const;
  // With `value`, the token holds that value instead of the node's text
  // (a table name keeps its quotes: see sql_names.h).
  std::string get_hash_and_log(const Value &node, std::string_view type_, bool can_be_none = false,
                               const std::optional<Value> &value = std::nullopt);

  // Whether the store goes with the parse, unread once the walk is over (the
  // request parse): a statement's feature list may then take the store's
  // own entries instead of copies of them, so the store's entries show the
  // keys the list adds. Off by default: a caller that keeps the state reads
  // the entries as they were registered.
  void set_store_dropped_after_walk(bool dropped) { store_dropped_after_walk_ = dropped; }
  bool store_dropped_after_walk() const { return store_dropped_after_walk_; }

  // Whether a nested query's name is set, and the named sub-query's details
  // (null when none are set), read in place.
  bool nested_query_open() const { return !slot(AntlrSetValueEnum::NESTED_QUERY_NAME).is_null(); }
  const Value *named_query_details() const { return top_entry(AntlrSetValueEnum::NAMED_QUERY_DETAILS); }

  // The sub-query properties of a query without tables (empty "tables",
  // "aliases" and "namespace_from"): one map for the walk, which the scope
  // of every such query holds. A write that records a named sub-query's
  // details in it gives the store a copy of its own to record them in.
  const Value &tableless_subquery();

  // The value store as a map, its keys in the order they were first set: a
  // new map each time, holding the store's values (its maps and lists
  // shared, not copied). It stays valid until the next call.
  const Value &values() const;

 private:
  // A store key as given: a node key packed (its text then made when a map
  // needs it), or any text with its packed form when it is a node key.
  struct StoreKey {
    std::string_view text;
    std::optional<uint64_t> packed;
    // The key's text, written to `room` when only its packed form is given.
    std::string_view text_in(std::string &room) const;
  };
  static StoreKey store_key(std::string_view text);
  void set_record(AntlrSetValueEnum context, RecordBuilder &entry, StoreKey key);

  // The entries of the two keys every registration writes, and of the
  // statement's selected items, by node, held as rows while nothing reads
  // the store's map of them (their room kept from statement to statement,
  // where a map of its own per statement would be made and destroyed): a
  // row per node, its only entry as the index of its record (the record
  // carries the node key) or its entries as a value, found by the node key
  // packed in an integer. The store holds null under the key meanwhile, keeping the
  // key's place, and a map made from the rows when the store's own entry
  // is read (settle_nodes); the key's writes go to that map from then on.
  struct NodeRows {
    struct Row {
      uint64_t key;     // packed node key, or kNamedKey | index in names
      uint32_t record;  // kNoRecord when the entries are in values
      uint32_t value;   // index in values, kNoRecord for none; kErased
    };
    static constexpr uint64_t kNamedKey = uint64_t{1} << 63;
    static constexpr uint32_t kErased = kNoRecord - 1;
    std::vector<Row> rows;
    std::vector<Value> values;
    // Open addressing over the packed keys: row index plus one, 0 empty.
    std::vector<uint32_t> table;
    // Keys other than node keys, by text.
    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> named_rows;
    size_t erased = 0;
    bool live = false;

    // The row of `key` (kNoRecord: none). With `place`, a key it does not
    // find gets there the table place a new row of it takes (kNoPlace: to
    // be looked for), so that adding it right after probes the table once.
    static constexpr size_t kNoPlace = static_cast<size_t>(-1);
    uint32_t find(std::string_view key, std::optional<uint64_t> packed, size_t *place = nullptr) const;
    uint32_t add(std::string_view key, std::optional<uint64_t> packed, uint32_t record, Value entries,
                 size_t place = kNoPlace);
    void erase(uint32_t row, std::string_view key, std::optional<uint64_t> packed);
    void clear();
    // The node key of row `at`, written over `out`.
    void key_of(const Row &r, std::string &out) const;

   private:
    size_t slot_of(uint64_t packed) const {
      return static_cast<size_t>((packed * 0x9E3779B97F4A7C15ull) >> 32) & (table.size() - 1);
    }
    void grow();
  };
  // The rows of `context`, or null for keys kept as maps.
  NodeRows *node_rows(AntlrSetValueEnum context) const {
    return context == AntlrSetValueEnum::REGISTER_TOKEN     ? &token_rows_
           : context == AntlrSetValueEnum::REGISTER_FEATURE ? &feature_rows_
           : context == AntlrSetValueEnum::SELECT_FEATURE   ? &selected_rows_
                                                            : nullptr;
  }
  // The entries of row `at` as a value the row then holds (a record made a
  // map, a list around it unless single entries are bare).
  Value &row_entries(NodeRows &rows, uint32_t at) const;
  // The store's maps made from the rows, for a reader of the store itself.
  void settle_nodes() const;
  void settle_nodes(NodeRows &rows, AntlrSetValueEnum key) const;
  // A registration of a node's entry under a key held as rows (`rows`, the
  // key's node_rows): false when the key is kept as a map (its rows
  // settled) or not held as rows.
  bool add_to_rows(NodeRows *rows, AntlrSetValueEnum context, const RecordBuilder *record, Value *feature_value,
                   StoreKey key);
  mutable NodeRows token_rows_, feature_rows_, selected_rows_;
  // A node key of for_each_node, written out when first read.
  class NodeKey {
   public:
    NodeKey(const NodeRows &rows, const NodeRows::Row &row) : rows_(&rows), row_(&row) {}
    explicit NodeKey(const std::string &text) : made_(&text) {}
    const std::string &text() const {
      if (made_ == nullptr) {
        rows_->key_of(*row_, written_);
        made_ = &written_;
      }
      return *made_;
    }

   private:
    const NodeRows *rows_ = nullptr;
    const NodeRows::Row *row_ = nullptr;
    mutable std::string written_;
    mutable const std::string *made_ = nullptr;
  };

  // The value kept for a node under `context`, or null; no copy made.
  const Value *find_value(AntlrSetValueEnum context, std::string_view feature_hash) const;

  // Whether a write under `context` is made where the walk is now, with the
  // named sub-query's details recorded on the way; `nested` is then the
  // nested query's name entry, or null.
  bool admits(AntlrSetValueEnum context, const Value *&nested);
  void store_record(AntlrSetValueEnum context, const RecordBuilder &entry, StoreKey key);
  // Under a key that keeps a list of entries per node, a store that goes
  // with the parse holds a node's only entry bare, without the one-item
  // list around it; readers of one node's entries still get the list
  // (as_entry_list), and the readers of the whole per-node map during the
  // walk (the statement's feature list) take either form.
  bool single_entries_bare(AntlrSetValueEnum context) const;
  // `feature_value` added to a node's entries (bare or a list) unless equal
  // to one of them.
  static void add_second_entry(Value &entries, Value feature_value);
  Value as_entry_list(AntlrSetValueEnum context, const Value &stored) const;
  shared::ValueMap *per_node_map(AntlrSetValueEnum key, bool create);

  // The per-node map under `key`, or null (nothing made); throws for an
  // entry that is not a map.
  shared::ValueMap *existing_per_node_map(AntlrSetValueEnum key,
                                          std::string_view not_map = "is not a per-node map") const;

  // The store: a slot per key, a bit per key the store has (a key it has
  // may hold null), and the keys in the order they were first set, which is
  // the order the store lists them in as a map. A key the store does not
  // have holds null.
  static uint32_t bit(AntlrSetValueEnum key) { return uint32_t{1} << static_cast<unsigned>(key); }
  bool has(AntlrSetValueEnum key) const { return (held_ & bit(key)) != 0; }
  const Value &slot(AntlrSetValueEnum key) const { return slots_[static_cast<size_t>(key)]; }
  Value &slot(AntlrSetValueEnum key) { return slots_[static_cast<size_t>(key)]; }
  // The store's own entry under `key`, or null when the store has none.
  const Value *top_entry(AntlrSetValueEnum key) const { return has(key) ? &slot(key) : nullptr; }
  // `value` written under `key`: a key the store has keeps its place.
  void put(AntlrSetValueEnum key, Value value);
  // The key taken out of the store, its value left to the caller.
  Value take(AntlrSetValueEnum key);
  static_assert(kAntlrSetValueCount <= 32, "a bit per key");
  // Mutable: a reader of a key held as rows settles them into its slot.
  mutable std::array<Value, kAntlrSetValueCount> slots_;
  uint32_t held_ = 0;
  std::array<AntlrSetValueEnum, kAntlrSetValueCount> order_{};
  size_t held_count_ = 0;
  // The map values() last made.
  mutable Value view_;
  // The map tableless_subquery() gives, made on first use.
  Value tableless_subquery_;

  std::shared_ptr<const ParserContexts> contexts_;
  std::shared_ptr<const ParserContexts> bound_;
  // Whether bound_ is the native adapter, whose keys node_hash reads
  // without the adapter's indirection.
  bool bound_native_ = false;
  Value actions_;
  bool store_dropped_after_walk_ = false;
  struct RecordsRelease {
    void operator()(ExprRecords *r) const {
      r->done_adding();
      r->let_go();
    }
  };
  std::unique_ptr<ExprRecords, RecordsRelease> records_;
  RecordBuilder builder_;
};

template <class F>
void GlobalListenerState::for_each_node(AntlrSetValueEnum context, F &&f) const {
  NodeRows *rows = node_rows(context);
  if (rows != nullptr && rows->live) {
    for (const NodeRows::Row &r : rows->rows) {
      if (r.value == NodeRows::kErased) continue;
      const NodeKey key(*rows, r);
      if (r.value == kNoRecord) {
        f(key, r.record, static_cast<const Value *>(nullptr));
      } else {
        f(key, kNoRecord, &rows->values[r.value]);
      }
    }
    return;
  }
  const Value *per_node = top_entry(context);
  if (per_node == nullptr || !per_node->is_map()) return;
  for (const auto &[h, values] : per_node->as_map()) f(NodeKey(h), kNoRecord, &values);
}

}  // namespace tarnwick::parser
