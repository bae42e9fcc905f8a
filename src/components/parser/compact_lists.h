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
// The stand-in is only trusted when the walk went as it would over the full
// text: every run's first item and constructor were met, no text spanning a
// blanked part was read, no error was raised. Otherwise the text is parsed
// again as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

struct CompactRun {
  CompactItem first;               // the item the recognizer reads
  uint32_t first_char = 0;         // its offset in characters
  std::vector<CompactItem> rest;   // the items blanked in the stand-in
  bool literal_met = false;        // the listener registered `rest`
  bool list_met = false;           // a constructor listed them
  shared::ValueList names;         // the keys `rest` was registered under
};

struct CompactLists {
  const std::string *source = nullptr;  // the cleaned text, which outlives this
  std::string stand_in;
  std::vector<CompactRun> runs;         // in text order

  // The run whose first item starts at (line, column), or null.
  CompactRun *run_at(int64_t line, int64_t column);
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
