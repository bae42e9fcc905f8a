// Long lists of plain literals, parsed in a compact form.
//
// An array written as hundreds of thousands of numbers or strings would cost
// the recognizer a token, a few tree nodes and a walk per item, for items
// whose records follow from their text alone. Before the parse, a list whose
// items are all plain literals (digits, digits with a point, quoted strings
// without quotes inside) and that has enough of them is found in the cleaned
// text; the recognizer reads a stand-in where everything after the first
// item, up to the closing bracket, is blank (line breaks kept), so every
// later token keeps its line, column and offset. The listener registers the
// other items from this table when it leaves the first item's literal, and
// the constructor lists them after it.
//
// The items' records are not held as maps: the store keeps none of them,
// and the statement's feature list gets, after the first item's record, one
// deferred map per item (shared::ValueMap::deferred) over the run's
// records, which reads as the map the store would have held.
//
// The stand-in is only trusted when the walk went as it would over the full
// text: every run's first item and constructor were met, no text spanning a
// blanked part was read, no error was raised. Otherwise the text is parsed
// again as written.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/value.h"

namespace tarnwick::parser {

enum class CompactKind : uint8_t { Integer, Decimal, String };

struct CompactItem {
  uint32_t offset = 0;  // of the token in the cleaned text, in bytes
  uint32_t length = 0;
  uint32_t line = 0;    // of the token, as the recognizer counts
  uint32_t column = 0;
  CompactKind kind = CompactKind::Integer;
};

// The records of a run's blanked items as the listener's store would hold
// them: the record of the first of them as the store wrote it (its shape:
// keys in order and the values all items share), and per item the values
// that differ (value, type, positions, declaration order) and its key,
// which the record ends with as "feature_name".
class CompactRecords final : public shared::ValueMapSource {
 public:
  // `shape`: the stored record of `items[0]`; `text`: the cleaned text the
  // items' offsets are in (the run's span is copied); `first_order`: the
  // declaration order of `items[0]`, the others' following on.
  CompactRecords(const shared::ValueMap &shape, std::string_view text, const std::vector<CompactItem> &items,
                 int64_t first_order);
  // The key item `index` is registered under ("ID_" and eight characters).
  std::string key(uint32_t index) const;
  uint32_t size() const { return static_cast<uint32_t>(items_.size()); }
  void fill(uint32_t index, std::vector<shared::ValueMap::Entry> &out) const override;

  // The entries of record `index` as fill writes them, read without copying
  // the ones every record shares: `out` receives a view of each entry (key
  // and value) in fill's order, whose values are the shared ones or the
  // record's own, made into `own`; both stay valid while `own` is kept.
  using EntryView = std::pair<std::string_view, const shared::Value *>;
  using OwnValues = std::array<shared::Value, 8>;
  void view(uint32_t index, OwnValues &own, std::vector<EntryView> &out) const;

 private:
  // Calls put(at, value) with each value of record `index` that is its own
  // (the others are the shape's), `at` its place in the shape (npos when
  // the shape lacks the key; shape_.size() for the record's own key): a
  // value made for the call as an rvalue, one every record shares as a
  // const lvalue that outlives the records.
  template <class Put>
  void own_values(uint32_t index, Put &&put) const;

  struct Item {
    uint32_t offset;  // in text_
    uint32_t length;
    uint32_t line;
    uint32_t column;
    char key[8];  // after "ID_"
    CompactKind kind;
  };
  std::vector<shared::ValueMap::Entry> shape_;
  // Where the varying values are in shape_ (npos when it lacks the key).
  size_t value_at_, type_at_, start_line_at_, start_column_at_, stop_line_at_, stop_column_at_, order_at_;
  // Per place of shape_: whether own_values writes it.
  std::vector<bool> own_place_;
  int64_t first_order_;
  std::string text_;
  std::vector<Item> items_;
};

struct CompactRecordsRelease {
  void operator()(const CompactRecords *r) const { r->let_go(); }
};
using CompactRecordsRef = std::unique_ptr<const CompactRecords, CompactRecordsRelease>;

struct CompactRun {
  CompactItem first;               // the item the recognizer reads
  uint32_t first_char = 0;         // its offset in characters
  std::vector<CompactItem> rest;   // the items blanked in the stand-in
  bool literal_met = false;        // the listener registered `rest`
  bool list_met = false;           // a constructor listed them
  shared::ValueList names;         // the keys `rest` was registered under
  // The records of `rest`, which follow the first item's own in the store's
  // order (null when the store took none: inside SQL text).
  CompactRecordsRef records;
};

struct CompactLists {
  const std::string *source = nullptr;  // the cleaned text, which outlives this
  std::string stand_in;
  std::vector<CompactRun> runs;         // in text order
  // The registered runs by the key of their first item's record.
  std::unordered_map<std::string, size_t> by_first_key;

  // The run whose first item starts at (line, column), or null.
  CompactRun *run_at(int64_t line, int64_t column);
  // The registered run whose first item's record has key `key`, or null.
  const CompactRun *run_after_key(std::string_view key) const;
  // Whether every run was registered and listed.
  bool all_met() const;
  std::string_view text_of(const CompactItem &item) const {
    return std::string_view(*source).substr(item.offset, item.length);
  }
};

// The long lists of `cleaned`, or nullopt when it has none worth compacting.
std::optional<CompactLists> find_compact_lists(const std::string &cleaned);

// The compact lists of the walk under way on this thread (null outside one).
CompactLists *active_compact_lists();

class ActiveCompactLists {
 public:
  explicit ActiveCompactLists(CompactLists *lists);
  ~ActiveCompactLists();
  ActiveCompactLists(const ActiveCompactLists &) = delete;
  ActiveCompactLists &operator=(const ActiveCompactLists &) = delete;

 private:
  CompactLists *previous_;
};

// The class name of an item's literal node.
const char *compact_class_name(CompactKind kind);

}  // namespace tarnwick::parser
