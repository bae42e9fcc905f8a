// The search for long lists of plain literals and their stand-in text.
#include "components/parser/compact_lists.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "components/parser/parser_contexts.h"
#include "components/parser/utils.h"

namespace tarnwick::parser {

namespace {

// Fewer items than this are parsed as written: the stand-in only pays for
// itself on long lists.
constexpr size_t kMinItems = 64;

thread_local CompactLists *active = nullptr;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '@'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A position in the text as the recognizer counts it: lines from 1, columns
// and offsets in characters (UTF-8 continuation bytes count for nothing).
struct Cursor {
  size_t at = 0;
  uint32_t line = 1, column = 0, chars = 0;

  void step(const std::string &s) {
    const auto c = static_cast<unsigned char>(s[at++]);
    if ((c & 0xC0) == 0x80) return;
    ++chars;
    if (c == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  void step_to(const std::string &s, size_t end) {
    while (at < end) step(s);
  }
};

// Moves past a quoted span that opens at the cursor (`close` ends it and
// doubled stands for itself).
void skip_quoted(const std::string &s, Cursor &c, char close) {
  c.step(s);
  while (c.at < s.size()) {
    if (s[c.at] == close) {
      c.step(s);
      if (c.at < s.size() && s[c.at] == close) {
        c.step(s);
        continue;
      }
      return;
    }
    c.step(s);
  }
}

// One plain literal at the cursor, or nullopt. The token must end where the
// item ends (a blank, a comma or a closing bracket follows), so that the
// lexer reads the same single token.
std::optional<CompactItem> read_item(const std::string &s, const Cursor &c) {
  CompactItem item;
  item.offset = static_cast<uint32_t>(c.at);
  item.line = c.line;
  item.column = c.column;
  size_t i = c.at;
  if (is_digit(s[i])) {
    while (i < s.size() && is_digit(s[i])) ++i;
    item.kind = CompactKind::Integer;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && is_digit(s[i])) ++i;
      item.kind = CompactKind::Decimal;
    }
  } else if (s[i] == '\'') {
    ++i;
    while (i < s.size() && s[i] != '\'') {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b < 0x20 || b >= 0x7F) return std::nullopt;
      ++i;
    }
    if (i >= s.size()) return std::nullopt;
    ++i;
    if (i < s.size() && s[i] == '\'') return std::nullopt;  // a doubled quote
    item.kind = CompactKind::String;
  } else {
    return std::nullopt;
  }
  if (i >= s.size()) return std::nullopt;
  const char next = s[i];
  if (!is_blank(next) && next != ',' && next != ']' && next != ')') return std::nullopt;
  item.length = static_cast<uint32_t>(i - c.at);
  return item;
}

// Whether `word` is `keyword` (upper case) in any case.
bool iequals(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != keyword[i]) return false;
  }
  return true;
}

bool is_array_keyword(std::string_view word) { return iequals(word, "ARRAY") || iequals(word, "LIST"); }

// The keywords whose bracket holds a list the listener reads item by item.
bool is_list_keyword(std::string_view word) {
  static constexpr std::string_view kCalls[] = {"ALL",   "ANY",      "NONE",   "COALESCE",
                                                "LEAST", "GREATEST", "CONCAT", "CONCAT_WS"};
  if (is_array_keyword(word)) return true;
  for (std::string_view call : kCalls)
    if (iequals(word, call)) return true;
  return false;
}

void skip_blanks(const std::string &s, Cursor &c) {
  while (c.at < s.size() && is_blank(s[c.at])) c.step(s);
}

// The list whose items start at the cursor (just past its opening bracket)
// when all of them are plain literals up to its closing bracket: the cursor
// is then left on that bracket. The cursor is left unchanged otherwise.
// `trailing_comma`: whether a comma may follow the last item (an array's
// may; an IN list's may not).
std::optional<CompactRun> read_list(const std::string &s, Cursor &cursor, bool trailing_comma) {
  Cursor c = cursor;
  CompactRun run;
  bool first = true;
  for (;;) {
    skip_blanks(s, c);
    if (c.at >= s.size()) return std::nullopt;
    if (!first && (s[c.at] == ']' || s[c.at] == ')')) {  // after a trailing comma
      if (!trailing_comma) return std::nullopt;
      break;
    }
    const uint32_t chars = c.chars;
    std::optional<CompactItem> item = read_item(s, c);
    if (!item) return std::nullopt;
    if (first) {
      run.first = *item;
      run.first_char = chars;
      first = false;
    } else {
      run.rest.push_back(*item);
    }
    c.step_to(s, item->offset + item->length);
    skip_blanks(s, c);
    if (c.at >= s.size()) return std::nullopt;
    if (s[c.at] == ',') {
      c.step(s);
      continue;
    }
    if (s[c.at] == ']' || s[c.at] == ')') break;
    return std::nullopt;
  }
  if (run.rest.size() + 1 < kMinItems) return std::nullopt;
  cursor = c;
  return run;
}

}  // namespace

const char *compact_class_name(CompactKind kind) {
  switch (kind) {
    case CompactKind::Integer: return "IntegerLiteral";
    case CompactKind::Decimal: return "DecimalLiteral";
    case CompactKind::String: return "StringLiteral";
  }
  return "";
}

CompactRun *CompactLists::run_at(int64_t line, int64_t column) {
  auto it = std::lower_bound(runs.begin(), runs.end(), std::make_pair(line, column),
                             [](const CompactRun &r, const std::pair<int64_t, int64_t> &at) {
                               return std::make_pair(static_cast<int64_t>(r.first.line),
                                                     static_cast<int64_t>(r.first.column)) < at;
                             });
  if (it == runs.end() || it->first.line != line || it->first.column != column) return nullptr;
  return &*it;
}

const CompactRun *CompactLists::run_after_key(std::string_view key) const {
  if (by_first_key.empty()) return nullptr;
  auto it = by_first_key.find(std::string(key));
  return it == by_first_key.end() ? nullptr : &runs[it->second];
}

CompactRecords::CompactRecords(const shared::ValueMap &shape, std::string_view text,
                               const std::vector<CompactItem> &items, int64_t first_order)
    : shape_(shape.entries()), first_order_(first_order) {
  auto at = [&](std::string_view key) {
    for (size_t i = 0; i < shape_.size(); ++i)
      if (shape_[i].first == key) return i;
    return std::string_view::npos;
  };
  value_at_ = at("value");
  type_at_ = at("type");
  start_line_at_ = at("start_line");
  start_column_at_ = at("start_column");
  stop_line_at_ = at("stop_line");
  stop_column_at_ = at("stop_column");
  order_at_ = at("declaration_order");
  // The shape's places that every record fills with a value of its own.
  own_place_.assign(shape_.size(), false);
  for (size_t place : {value_at_, type_at_, start_line_at_, start_column_at_, stop_line_at_, stop_column_at_, order_at_})
    if (place != std::string_view::npos) own_place_[place] = true;
  const size_t from = items.front().offset, to = items.back().offset + items.back().length;
  text_.assign(text.substr(from, to - from));
  items_.reserve(items.size());
  for (const CompactItem &item : items) {
    Item kept{item.offset - static_cast<uint32_t>(from), item.length, item.line, item.column, {}, item.kind};
    // "ID_" and eight characters of the hash alphabet.
    one_token_rule_key_chars(item.line, item.column, kept.key);
    items_.push_back(kept);
  }
}

std::string CompactRecords::key(uint32_t index) const {
  std::string out = "ID_";
  out.append(items_[index].key, sizeof items_[index].key);
  return out;
}

template <class Put>
void CompactRecords::own_values(uint32_t index, Put &&put) const {
  static const Value kClasses[] = {Value(compact_class_name(CompactKind::Integer)),
                                   Value(compact_class_name(CompactKind::Decimal)),
                                   Value(compact_class_name(CompactKind::String))};
  const Item &item = items_[index];
  put(value_at_, Value(remove_quotes(std::string_view(text_).substr(item.offset, item.length))));
  // A class name is one of three values all records share: passed as held.
  const Value &class_name = kClasses[static_cast<size_t>(item.kind)];
  put(type_at_, class_name);
  const int64_t line = item.line, column = item.column;
  put(start_line_at_, Value(line));
  put(start_column_at_, Value(column));
  put(stop_line_at_, Value(line));
  put(stop_column_at_, Value(column));
  put(order_at_, Value(first_order_ + static_cast<int64_t>(index)));
  put(shape_.size(), Value(key(index)));
}

void CompactRecords::fill(uint32_t index, std::vector<shared::ValueMap::Entry> &out) const {
  // `out` may be a caller's spare list of the last record's entries: each
  // key is written over in place, and a shared value only where the record
  // has none of its own.
  out.resize(shape_.size() + 1);
  for (size_t i = 0; i < shape_.size(); ++i) {
    out[i].first = shape_[i].first;
    if (!own_place_[i]) out[i].second = shape_[i].second;
  }
  out.back().first = "feature_name";
  own_values(index, [&](size_t at, auto &&v) {
    if (at != std::string_view::npos) out[at].second = std::forward<decltype(v)>(v);
  });
}

void CompactRecords::view(uint32_t index, OwnValues &own, std::vector<EntryView> &out) const {
  out.resize(shape_.size() + 1);
  for (size_t i = 0; i < shape_.size(); ++i) out[i] = {shape_[i].first, &shape_[i].second};
  out.back().first = "feature_name";
  size_t made = 0;
  own_values(index, [&](size_t at, auto &&v) {
    if (at == std::string_view::npos) return;
    if constexpr (std::is_lvalue_reference_v<decltype(v)>) {
      out[at].second = &v;
    } else {
      own[made] = std::move(v);
      out[at].second = &own[made++];
    }
  });
}

bool CompactLists::all_met() const {
  return std::all_of(runs.begin(), runs.end(), [](const CompactRun &r) { return r.literal_met && r.list_met; });
}

std::optional<CompactLists> find_compact_lists(const std::string &cleaned) {
  // A text shorter than the shortest such list has none.
  if (cleaned.size() < 2 * kMinItems) return std::nullopt;
  CompactLists out;
  const std::string &s = cleaned;
  Cursor c;
  while (c.at < s.size()) {
    const char ch = s[c.at];
    if (ch == '\'' || ch == '"' || ch == '`') {
      skip_quoted(s, c, ch);
      continue;
    }
    if (ch == '-' && c.at + 1 < s.size() && s[c.at + 1] == '-') {
      while (c.at < s.size() && s[c.at] != '\n') c.step(s);
      continue;
    }
    if (ch == '/' && c.at + 1 < s.size() && s[c.at + 1] == '*') {
      const size_t end = s.find("*/", c.at + 2);
      c.step_to(s, end == std::string::npos ? s.size() : end + 2);
      continue;
    }
    if (!is_word_char(ch)) {
      c.step(s);
      continue;
    }
    const size_t word_start = c.at;
    while (c.at < s.size() && is_word_char(s[c.at])) c.step(s);
    const std::string_view word(s.data() + word_start, c.at - word_start);
    // Array constructors, the value lists of IN predicates and the operand
    // lists of the calls over an open list of expressions (keywords are
    // read in any case).
    const bool in_list = iequals(word, "IN");
    if (!in_list && !is_list_keyword(word)) continue;
    Cursor open = c;
    skip_blanks(s, open);
    if (open.at >= s.size() || (s[open.at] != '[' && s[open.at] != '(')) continue;
    if ((in_list || !is_array_keyword(word)) && s[open.at] != '(') continue;
    open.step(s);
    if (std::optional<CompactRun> run = read_list(s, open, is_array_keyword(word))) {
      out.runs.push_back(std::move(*run));
      c = open;
    }
  }
  if (out.runs.empty()) return std::nullopt;
  out.source = &cleaned;
  out.stand_in = cleaned;
  for (const CompactRun &run : out.runs) {
    const CompactItem &last = run.rest.back();
    size_t end = last.offset + last.length;
    while (end < s.size() && s[end] != ']' && s[end] != ')') ++end;
    for (size_t i = run.first.offset + run.first.length; i < end; ++i)
      if (out.stand_in[i] != '\n') out.stand_in[i] = ' ';
  }
  return out;
}

CompactLists *active_compact_lists() { return active; }

ActiveCompactLists::ActiveCompactLists(CompactLists *lists) : previous_(active) { active = lists; }
ActiveCompactLists::~ActiveCompactLists() { active = previous_; }

}  // namespace tarnwick::parser
