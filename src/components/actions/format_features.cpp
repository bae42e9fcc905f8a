// FORMAT action.
#include "components/actions/format_features.h"

#include <utility>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_set>

#include "components/actions/error_codes.h"
#include "components/actions/query_clauses.h"
#include "components/parser/antlr/expr_records.h"
#include "components/parser/compact_lists.h"
#include "components/parser/text_scan.h"
#include "components/parser/utils.h"
#include "components/translator/antlr/entry.h"
#include "components/translator/error_codes.h"
#include "components/translator/format/format_query.h"
#include "components/translator/format/names.h"
#include "components/translator/format/redaction.h"
#include "components/translator/format/strict_fix.h"
#include "components/translator/format/text_layout.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

namespace tarnwick::actions {

namespace {

using shared::CorvexActionType;
using shared::QueryClauseEnum;

constexpr int64_t kNoOrder = 999999;

// The records format_answer has found formattable the moment before it asks
// for their layout, so that get_formatted_query does not read them again,
// with the comment tokens the layout reads in place of theirs (told where
// the semicolons stand: see comment_tokens_with_separators). Taken by the
// first call that reads it.
struct CheckedRecords {
  const parser::AntlrActions *actions = nullptr;
  const Value *comment_tokens = nullptr;
};
thread_local CheckedRecords just_checked;

// A request's SELECT records in order, read in place: a long request's
// list is not copied for the layout.
using SelectRecords = std::vector<std::reference_wrapper<const parser::AntlrAction>>;

SelectRecords select_records(const parser::AntlrActions &actions) {
  SelectRecords out;
  for (const parser::AntlrAction &a : actions)
    if (a.get_action_type() == CorvexActionType::SELECT_FEATURES) out.push_back(a);
  return out;
}

bool is_internally_named(std::string_view name) {
  return std::any_of(kUnnamedPrefixes.begin(), kUnnamedPrefixes.end(),
                     [&](std::string_view p) { return name.starts_with(p); });
}

const Value *option(const Value &map, const char *key) {
  if (!map.is_map()) return nullptr;
  const Value *v = map.as_map().find(key);
  return v && !v->is_null() ? v : nullptr;
}

std::vector<std::string> text_list(const Value &map, const char *key) {
  std::vector<std::string> out;
  const Value *v = option(map, key);
  if (!v) return out;
  if (!v->is_list()) throw shared::TypeError(std::string("'") + key + "' must be a list");
  for (const Value &item : v->as_list()) out.push_back(item.is_string() ? item.as_string() : shared::py_str(item));
  return out;
}

std::vector<std::optional<std::string>> alias_list(const Value &map) {
  std::vector<std::optional<std::string>> out;
  const Value *v = option(map, "aliases");
  if (!v) return out;
  if (!v->is_list()) throw shared::TypeError("'aliases' must be a list");
  for (const Value &item : v->as_list())
    out.push_back(item.is_string() ? std::optional<std::string>(item.as_string()) : std::nullopt);
  return out;
}

// Every line break and tab written as its two-character escape.
std::string escape_layout(const std::string &text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// The namespaces of a USE statement.
Value use_namespaces(const parser::AntlrAction &use) {
  const Value properties = use.get("properties");
  const Value *used = option(properties, "namespace_used_multiple");
  if (used && !used->is_list()) throw shared::TypeError("'namespace_used_multiple' must be a list");
  return used ? *used : Value::list();
}

// For each SELECT in order, the namespaces of the USE statement written
// between it and the SELECT before it (an empty list when there is none),
// so that every USE is printed once, where it stood. `trailing_use` tells
// whether a USE follows the last SELECT.
std::vector<Value> use_before_each_select(const parser::AntlrActions &actions, bool *trailing_use = nullptr) {
  std::vector<Value> result;
  Value pending = Value::list();
  bool pending_use = false;
  for (const parser::AntlrAction &action : actions) {
    const CorvexActionType type = action.get_action_type();
    if (type == CorvexActionType::USE_GLOBAL_PROPERTIES) {
      pending = use_namespaces(action);
      pending_use = true;
    } else if (type == CorvexActionType::SELECT_FEATURES) {
      result.push_back(std::exchange(pending, Value::list()));
      pending_use = false;
    }
  }
  if (trailing_use) *trailing_use = pending_use;
  return result;
}

// Whether a key is marked both a query block and another literal.
template <class Key>
bool shared_key(std::vector<std::pair<Key, bool>> &keys) {
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0, j = 0; i < keys.size(); i = j) {
    bool query = false, other = false;
    for (j = i; j < keys.size() && keys[j].first == keys[i].first; ++j) (keys[j].second ? query : other) = true;
    if (query && other) return true;
  }
  return false;
}

// The same over packed node keys, each shifted left by one with the mark in
// its lowest bit (sorted, a key's unmarked entries come first).
bool shared_packed_key(std::vector<uint64_t> &keys) {
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0, j = 0; i < keys.size(); i = j) {
    bool query = false, other = false;
    for (j = i; j < keys.size() && keys[j] >> 1 == keys[i] >> 1; ++j) ((keys[j] & 1) ? query : other) = true;
    if (query && other) return true;
  }
  return false;
}

// A set of names, most of them node keys: those are kept packed in a
// sorted list (no text is made or hashed for them), any other name hashed.
// Read once settled.
class NameSet {
 public:
  void add(std::string_view name) {
    if (const std::optional<uint64_t> bits = shared::pack_generated_key(name)) packed_.push_back(*bits);
    else others_.emplace(name);
  }
  void settle() {
    std::sort(packed_.begin(), packed_.end());
    packed_.erase(std::unique(packed_.begin(), packed_.end()), packed_.end());
  }
  bool contains(std::string_view name) const {
    if (const std::optional<uint64_t> bits = shared::pack_generated_key(name)) return contains_packed(*bits);
    return others_.count(std::string(name)) != 0;
  }
  bool contains_packed(uint64_t bits) const { return std::binary_search(packed_.begin(), packed_.end(), bits); }
  bool contains_other(const std::string &name) const { return others_.count(name) != 0; }

 private:
  std::vector<uint64_t> packed_;
  std::unordered_set<std::string> others_;
};

// Names in the order added, node keys packed as NameSet packs them (a
// long list adds one per item: no text is kept for those).
class NameList {
 public:
  void add(std::string_view name) {
    if (const std::optional<uint64_t> bits = shared::pack_generated_key(name)) packed_.push_back(*bits);
    else others_.emplace_back(name);
  }
  // Whether some name of the list is not in `set` (settled).
  bool any_outside(const NameSet &set) const {
    return std::any_of(packed_.begin(), packed_.end(), [&](uint64_t bits) { return !set.contains_packed(bits); }) ||
           std::any_of(others_.begin(), others_.end(), [&](const std::string &n) { return !set.contains_other(n); });
  }

 private:
  std::vector<uint64_t> packed_;
  std::vector<std::string> others_;
};

// What the records hold beyond the clause lists: named queries (their
// entries carry the query's name as namespace), FOR entries that rename a
// name (AS names in the FOR block), expressions the listener could not
// read (their references begin with "UNKNOWN! ", or they have no record
// at all, as a sub-query has not), names given twice, bindings written in
// the selection, and Unicode strings (recorded as their source text).
// A statement may hold hundreds of thousands of records (a long literal
// list): node keys are kept packed, and the literals' keys are compared
// once, by `settle()`, only when a query block is among them.
struct RecordScan {
  bool named_query = false;
  bool unread = false;
  bool named_twice = false;
  bool select_binding = false;
  bool unicode_string = false;
  bool literal_key_shared = false;  // a query block and another literal, one key
  bool for_entries = false;         // some record was written in a FOR clause
  std::set<std::string> for_namespaces;    // namespaces named in a FOR clause
  std::set<std::string> other_namespaces;  // namespaces named elsewhere
  std::vector<std::string> for_renamed;  // expression ids of FOR AS names
  NameSet keys;  // node keys that have a record
  std::set<std::string> as_names;        // each AS name
  std::vector<std::string> named_exprs;  // expression ids of AS names
  NameSet referenced;  // node keys some record refers to
  NameList clause_exprs;  // keys of WITH and FOR expressions
  // Names written alone as WITH or FOR entries (key and name), and the
  // names a binding binds (their records carry no namespace).
  std::vector<std::pair<std::string, std::string>> clause_names;
  std::map<std::string, std::string> unspaced_names;  // key -> name
  // The node keys of literals, each marked when it is a query block. Node
  // keys follow the text: a query block and a table name written alike
  // share one, and the graph keeps only one of the two literals.
  std::vector<uint64_t> packed_literal_keys;               // node keys, packed, and the mark
  std::vector<std::pair<std::string, bool>> literal_keys;       // any others
  bool any_query_literal = false;

  void add_literal_key(std::string_view key, bool query) {
    if (const std::optional<uint64_t> bits = shared::pack_generated_key(key)) packed_literal_keys.push_back(*bits << 1 | (query ? 1 : 0));
    else literal_keys.emplace_back(std::string(key), query);
  }

  bool has_key(const std::string &key) const { return keys.contains(key); }
  bool is_referenced(const std::string &key) const { return referenced.contains(key); }
  void settle() {
    keys.settle();
    referenced.settle();
    if (any_query_literal) {
      literal_key_shared = shared_packed_key(packed_literal_keys) || shared_key(literal_keys);
    }
    packed_literal_keys = {};
    literal_keys = {};
  }
};

bool starts_with_no_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string text_of(const Value *v) { return v && v->is_string() ? v->as_string() : std::string(); }

// One entry of a record as the scans read it: a value, or a slot of the
// parser's compact rows read in place (no value is made for a text, a
// number, a truth value, a node key, an empty map or a list or map of
// slots; only a value the rows keep whole is copied).
class EntryRef {
 public:
  using Slot = parser::ExprRecords::Slot;

  EntryRef(std::string_view key, const Value &v) : key(key), kind_(Kind::Plain), value_(&v) {}
  EntryRef(std::string_view key, const parser::ExprRecords &rows, const Slot &s) : key(key), rows_(&rows), slot_(s) {
    switch (s.kind) {
      case Slot::Str: kind_ = Kind::Str; break;
      case Slot::List: kind_ = Kind::List; break;
      case Slot::Map: kind_ = Kind::Map; break;
      case Slot::Null: kind_ = Kind::Scalar; break;
      case Slot::False: kind_ = Kind::False; break;
      case Slot::True: kind_ = Kind::True; break;
      case Slot::Int: kind_ = Kind::Int; break;
      case Slot::EmptyMap: kind_ = Kind::EmptyMap; break;
      case Slot::Key: {
        // "ID_" and eight characters, five bits each over n and a.
        uint64_t bits = (static_cast<uint64_t>(s.a) << 16) | s.n;
        inline_[0] = 'I', inline_[1] = 'D', inline_[2] = '_';
        for (size_t i = 11; i-- > 3;) {
          inline_[i] = shared::kHashAlphabetUpper[bits & 31];
          bits >>= 5;
        }
        inline_size_ = 11;
        kind_ = Kind::Inline;
        break;
      }
      case Slot::Digits: {
        // One to nine digits: the value in a, the length (leading zeros
        // included) in n.
        char digits[10];
        size_t count = 0;
        for (uint32_t v = s.a; v || count == 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
        size_t at = 0;
        for (size_t pad = count; pad < s.n && at < sizeof(inline_); ++pad) inline_[at++] = '0';
        while (count && at < sizeof(inline_)) inline_[at++] = digits[--count];
        inline_size_ = static_cast<uint8_t>(at);
        kind_ = Kind::Inline;
        break;
      }
      case Slot::Kept:
        kept_ = rows.decode(s);
        kind_ = Kind::Kept;
        break;
    }
  }

  std::string_view key;

  // The entry as a value when it is one (or was made one), else null.
  const Value *value() const { return kind_ == Kind::Plain ? value_ : kind_ == Kind::Kept ? &*kept_ : nullptr; }
  bool is_string() const {
    if (const Value *v = value()) return v->is_string();
    return kind_ == Kind::Str || kind_ == Kind::Inline;
  }
  bool is_list() const {
    if (const Value *v = value()) return v->is_list();
    return kind_ == Kind::List;
  }
  bool is_map() const {
    if (const Value *v = value()) return v->is_map();
    return kind_ == Kind::Map || kind_ == Kind::EmptyMap;
  }
  // A map of no entries.
  bool is_empty_map() const { return kind_ == Kind::EmptyMap; }
  bool is_int() const {
    if (const Value *v = value()) return v->is_int();
    return kind_ == Kind::Int;
  }
  int64_t as_int() const {
    if (kind_ == Kind::Int) return static_cast<int64_t>(static_cast<int32_t>(slot_.a));
    return value()->as_int();
  }
  std::string_view text() const {
    if (const Value *v = value()) return v->is_string() ? std::string_view(v->as_string()) : std::string_view();
    if (kind_ == Kind::Str) return rows_->text(slot_.a);
    if (kind_ == Kind::Inline) return std::string_view(inline_, inline_size_);
    return std::string_view();
  }
  bool truthy() const {
    if (const Value *v = value()) return v->truthy();
    switch (kind_) {
      case Kind::Str:
      case Kind::Inline: return !text().empty();
      case Kind::True: return true;
      case Kind::Int: return slot_.a != 0;
      case Kind::Scalar:
      case Kind::False:
      case Kind::EmptyMap: return false;
      default: return rows_->decode(slot_).truthy();
    }
  }

  // The items of a list entry, and the reading of a map entry.
  template <class F>
  void for_each_item(F &&f) const {
    if (const Value *v = value()) {
      for (const Value &item : v->as_list()) f(EntryRef({}, item));
      return;
    }
    for (uint32_t i = 0; i < slot_.n; ++i) f(EntryRef({}, *rows_, rows_->list_item(slot_, i)));
  }
  const parser::ExprRecords *rows() const { return rows_; }
  const Slot &slot() const { return slot_; }

 private:
  // Plain: a value held elsewhere; Str, List, Map: a slot; Scalar: a null
  // slot; False, True, Int, EmptyMap: a slot read as it stands; Kept: a
  // value made from a slot; Inline: a node key or digit text spelt out here.
  enum class Kind : uint8_t { Plain, Str, List, Map, Scalar, False, True, Int, EmptyMap, Kept, Inline };
  Kind kind_ = Kind::Scalar;
  uint8_t inline_size_ = 0;
  char inline_[14];
  const Value *value_ = nullptr;
  const parser::ExprRecords *rows_ = nullptr;
  Slot slot_{};
  std::optional<Value> kept_;
};

// An entry that is a value, read as an EntryRef is.
struct PlainRef {
  const Value *v;
  const Value *value() const { return v; }
  bool is_string() const { return v->is_string(); }
  bool is_list() const { return v->is_list(); }
  bool is_map() const { return v->is_map(); }
  bool is_int() const { return v->is_int(); }
  int64_t as_int() const { return v->as_int(); }
  std::string_view text() const { return v->is_string() ? std::string_view(v->as_string()) : std::string_view(); }
  bool truthy() const { return v->truthy(); }
  template <class F>
  void for_each_item(F &&f) const {
    for (const Value &item : v->as_list()) f(PlainRef{&item});
  }
};

// The entries the readers meet, read alike: an EntryRef, or a map entry.
const EntryRef &as_ref(const EntryRef &e) { return e; }
PlainRef as_ref(const shared::ValueMap::Entry &e) { return PlainRef{&e.second}; }
PlainRef as_ref(const parser::CompactRecords::EntryView &e) { return PlainRef{e.second}; }
std::string_view key_of(const EntryRef &e) { return e.key; }
std::string_view key_of(const shared::ValueMap::Entry &e) { return e.first; }
std::string_view key_of(const parser::CompactRecords::EntryView &e) { return e.first; }

template <class E>
std::string_view text_of(const E *e) {
  return e ? as_ref(*e).text() : std::string_view();
}

// Reads the entries of records for a walk over them: a record the parser
// keeps as a row of slots is read slot by slot; one kept compact some other
// way is read into a spare list of entries, one per depth, and left compact,
// so that the walk makes no map of its own for it and the records of a
// long list stay as small as the parser made them.
class EntryReader {
 public:
  // Calls read_entries with the entries of `m`: its own, or those of the
  // record it was made from (a list of EntryRef or of map entries).
  template <class Read>
  void map(const shared::ValueMap &m, Read &&read_entries) {
    const shared::ValueMapSource *source = m.deferred_source();
    if (!source) return read_entries(m.entries());
    if (source != last_source_) {
      last_source_ = source;
      last_rows_ = dynamic_cast<const parser::ExprRecords *>(source);
      last_list_ = last_rows_ ? nullptr : dynamic_cast<const parser::CompactRecords *>(source);
      last_properties_ = last_rows_ || last_list_ ? nullptr : dynamic_cast<const parser::PropertiesSource *>(source);
    }
    if (const parser::ExprRecords *rows = last_rows_) {
      const uint32_t index = m.deferred_index();
      Level &level = enter();
      size_t count = rows->read_entry(index, level.keys.data(), level.slots.data(), level.keys.size());
      if (count > level.keys.size()) {
        level.keys.resize(count);
        level.slots.resize(count);
        rows->read_entry(index, level.keys.data(), level.slots.data(), count);
      }
      return slots_of(*rows, count, (index & parser::ExprRecords::kNamed) != 0 ? index : kUnnamed, read_entries);
    }
    Level &level = enter();
    if (const parser::CompactRecords *list = last_list_) {
      list->view(m.deferred_index(), level.own, level.views);
      std::vector<parser::CompactRecords::EntryView> views = std::move(level.views);
      const size_t at = depth_++;
      read_entries(std::as_const(views));
      --depth_;
      levels_[at].views = std::move(views);
      return;
    }
    if (last_properties_) {
      last_properties_->read(m.deferred_index(), level.entries);
    } else {
      source->fill(m.deferred_index(), level.entries);
    }
    // Taken out while read: a deeper read of this depth's level reuses it.
    std::vector<shared::ValueMap::Entry> entries = std::move(level.entries);
    const size_t at = depth_++;
    read_entries(std::as_const(entries));
    --depth_;
    levels_[at].entries = std::move(entries);
  }

  // A map slot of the parser's rows.
  template <class Read>
  void map(const parser::ExprRecords &rows, const parser::ExprRecords::Slot &s, Read &&read_entries) {
    Level &level = enter();
    size_t count = rows.read_map(s, level.keys.data(), level.slots.data(), level.keys.size());
    if (count > level.keys.size()) {
      level.keys.resize(count);
      level.slots.resize(count);
      rows.read_map(s, level.keys.data(), level.slots.data(), count);
    }
    slots_of(rows, count, kUnnamed, read_entries);
  }

 private:
  static constexpr uint32_t kUnnamed = 0;
  struct Level {
    std::vector<uint16_t> keys = std::vector<uint16_t>(32);
    std::vector<parser::ExprRecords::Slot> slots = std::vector<parser::ExprRecords::Slot>(32);
    std::vector<shared::ValueMap::Entry> entries;
    std::vector<EntryRef> refs;
    Value name;
    // A list item's own values and its entries (see CompactRecords::view).
    parser::CompactRecords::OwnValues own;
    std::vector<parser::CompactRecords::EntryView> views;
  };

  Level &enter() {
    if (levels_.size() <= depth_) levels_.emplace_back();
    return levels_[depth_];
  }

  // Calls read_entries at the next depth with `refs`, which it hands back
  // to its level afterwards (taken out while read, as above).
  template <class Read>
  void read_at_level(std::vector<EntryRef> &&refs, Read &&read_entries) {
    const size_t at = depth_++;
    read_entries(std::as_const(refs));
    --depth_;
    refs.clear();
    levels_[at].refs = std::move(refs);
  }

  // The slots read into the current level; `named` is the row's index when
  // it ends with its own key as "feature_name", as a filled map would.
  template <class Read>
  void slots_of(const parser::ExprRecords &rows, size_t count, uint32_t named, Read &&read_entries) {
    Level &level = levels_[depth_];
    std::vector<EntryRef> refs = std::move(level.refs);
    refs.clear();
    refs.reserve(count + 1);
    for (size_t i = 0; i < count; ++i) refs.emplace_back(rows.key_name(level.keys[i]), rows, level.slots[i]);
    // The row's own key, a value of the level's that outlives the read.
    if (named != kUnnamed) {
      level.name = Value(rows.name(named));
      refs.emplace_back("feature_name", level.name);
    }
    read_at_level(std::move(refs), read_entries);
  }

  // A deque: a deeper level added keeps the others where they are.
  std::deque<Level> levels_;
  size_t depth_ = 0;
  const shared::ValueMapSource *last_source_ = nullptr;
  const parser::ExprRecords *last_rows_ = nullptr;
  const parser::CompactRecords *last_list_ = nullptr;
  const parser::PropertiesSource *last_properties_ = nullptr;
};

// Calls on_item with each item of a list entry, and on_record with the
// entries of a map entry.
template <class Ref, class OnItem, class OnRecord>
void descend(const Ref &v, EntryReader &reader, OnItem &&on_item, OnRecord &&on_record) {
  if (v.is_list()) {
    v.for_each_item(on_item);
  } else if (v.is_map()) {
    if (const Value *plain = v.value()) {
      reader.map(plain->as_map(), on_record);
    } else if constexpr (std::is_same_v<Ref, EntryRef>) {
      if (v.is_empty_map()) on_record(std::vector<EntryRef>());
      else reader.map(*v.rows(), v.slot(), on_record);
    }
  }
}

// Whether `k`, of the length of `word`, is `word`.
template <size_t N>
bool is_key(std::string_view k, const char (&word)[N]) {
  return std::memcmp(k.data(), word, N - 1) == 0;
}

// Reads every record below a value for the scan.
class RecordScanner {
 public:
  explicit RecordScanner(RecordScan &scan) : scan_(scan) {}

  void value(const Value &v) { value(PlainRef{&v}); }

 private:
  template <class Ref>
  void value(const Ref &v) {
    if (v.is_string()) {
      const std::string_view s = v.text();
      if (s.size() >= 9 && is_key(s.substr(0, 9), "UNKNOWN! ")) scan_.unread = true;
      if (s.size() >= 3 && is_key(s.substr(0, 3), "ID_")) scan_.referenced.add(s);
    } else {
      descend(v, reader_, [this](const auto &item) { value(item); }, [this](const auto &entries) { record(entries); });
    }
  }

  template <class Entries>
  void record(const Entries &entries) {
    using E = typename Entries::value_type;
    // The fields the checks read, found in one pass over the entries.
    const E *function = nullptr, *ns = nullptr, *as_name = nullptr, *expression = nullptr, *feature_name = nullptr,
            *context = nullptr, *feature_used = nullptr, *query_clause = nullptr, *type = nullptr,
            *literal_value = nullptr;
    for (const E &e : entries) {
      const std::string_view k = key_of(e);
      const E **slot = nullptr;
      switch (k.size()) {
        case 4: slot = is_key(k, "type") ? &type : nullptr; break;
        case 5: slot = is_key(k, "value") ? &literal_value : nullptr; break;
        case 7: slot = is_key(k, "as_name") ? &as_name : is_key(k, "context") ? &context : nullptr; break;
        case 8: slot = is_key(k, "function") ? &function : nullptr; break;
        case 9: slot = is_key(k, "namespace") ? &ns : nullptr; break;
        case 10: slot = is_key(k, "expression") ? &expression : nullptr; break;
        case 12:
          slot = is_key(k, "feature_name")   ? &feature_name
                 : is_key(k, "feature_used") ? &feature_used
                 : is_key(k, "query_clause") ? &query_clause
                                             : nullptr;
          break;
        default: break;
      }
      if (slot && !*slot) *slot = &e;
    }
    // Feature records only: USE records name namespaces of their own.
    if (!function) ns = nullptr;
    const std::string_view ns_text = text_of(ns);
    const bool ns_string = ns && as_ref(*ns).is_string();
    const bool named = as_name && as_ref(*as_name).truthy();
    const bool expression_text = expression && as_ref(*expression).is_string();
    const bool in_for = ns_string && ns_text == "__FOR__";
    if (ns_string && ns_text != "MAIN" && ns_text != "_" && !in_for) scan_.named_query = true;
    if (in_for && named && expression_text) scan_.for_renamed.emplace_back(text_of(expression));
    if (function) {
      const std::string_view fn = text_of(function);
      const std::string_view key = text_of(feature_name);
      if (!key.empty()) scan_.keys.add(key);
      if (named && text_of(context) == "AS_NAME") {
        // SELECT, WITH and FOR names share one feature set.
        if (!scan_.as_names.emplace(text_of(feature_used)).second) scan_.named_twice = true;
        if (!in_for && expression_text) scan_.named_exprs.emplace_back(text_of(expression));
      }
      if (fn == "FEATURE_IDENTIFIER" && !named) {
        if (!ns) scan_.unspaced_names.emplace(std::string(key), std::string(text_of(feature_used)));
        else if (ns_text == "_" || in_for) scan_.clause_names.emplace_back(std::string(key), std::string(text_of(feature_used)));
      }
      const std::string_view clause = text_of(query_clause);
      if (in_for || clause == "FOR") scan_.for_entries = true;
      if (fn == "NAMESPACE_IDENTIFIER")
        (in_for ? scan_.for_namespaces : scan_.other_namespaces).emplace(text_of(feature_used));
      if (fn.ends_with("_LITERAL") && !key.empty()) {
        const bool query = text_of(type) == "QueryLiteral";
        scan_.any_query_literal = scan_.any_query_literal || query;
        scan_.add_literal_key(key, query);
      }
      const bool binds = format::is_bind_function(fn);
      if (binds && clause == "SELECT") scan_.select_binding = true;
      if (!binds && (clause == "WITH" || clause == "FOR")) scan_.clause_exprs.add(key);
      if (fn == "FEATURE_LITERAL" && text_of(type) == "StringLiteral" &&
          starts_with_no_case(text_of(literal_value), "U&'"))
        scan_.unicode_string = true;
    }
    // A record's own key is not a reference to it.
    for (const E &e : entries) {
      if (&e == feature_name) continue;
      decltype(auto) ref = as_ref(e);
      if (ref.is_list() || ref.is_map() || ref.is_string()) value(ref);
    }
  }

  RecordScan &scan_;
  EntryReader reader_;
};

void scan_records(const Value &v, RecordScan &scan) {
  RecordScanner(scan).value(v);
  scan.settle();
}

// A star selection as it was written: the listener records `*` and `ns.*`
// as "*(IN <namespaces>)". `*` names every table of the FROM clause (by
// alias where one is given); a single namespace reads back as `ns.*`.
std::optional<std::string> star_text(const std::string &recorded, const Value &qs) {
  if (!recorded.starts_with("*(IN ") || !recorded.ends_with(")")) return recorded;
  const std::string inside = recorded.substr(5, recorded.size() - 6);
  std::vector<std::string> spaces;
  for (size_t start = 0;;) {
    const size_t comma = inside.find(", ", start);
    spaces.push_back(inside.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  const std::vector<std::string> tables = text_list(qs, "tables");
  const std::vector<std::optional<std::string>> aliases = alias_list(qs);
  std::vector<std::string> named = tables;
  for (size_t i = 0; i < named.size() && i < aliases.size(); ++i)
    if (aliases[i] && !aliases[i]->empty()) named[i] = *aliases[i];
  if (!tables.empty() && (spaces == tables || spaces == named)) return "*";
  if (spaces.size() == 1 && !spaces.front().empty()) return spaces.front() + ".*";
  return std::nullopt;
}

// The entry of `id` in one of the details' id lookups: whether there is
// one, and the name it holds when it is a name. A lookup deferred over the
// extraction's typed lookups is read there, never made into a map (a long
// list gives it an entry per item).
struct IdEntry {
  bool found = false;
  const std::string *name = nullptr;
};

IdEntry lookup_id(const Value &map, const Value &id) {
  if (!map.is_map() || !id.is_string()) return {};
  uint32_t which = 0;
  if (const translator::antlr::IdLookups *lookups = translator::antlr::IdLookups::of(map, which)) {
    const translator::antlr::IdLookups::Found found = lookups->find(which, id.as_string());
    return {found.found(), found.name};
  }
  const Value *v = map.as_map().find(id.as_string());
  return {v != nullptr, v && v->is_string() ? &v->as_string() : nullptr};
}


// The source extent of each statement, by its number: from the first
// position any of its records holds to the last.
struct Extent {
  std::pair<int64_t, int64_t> start{INT64_MAX, INT64_MAX}, stop{-1, -1};
  bool known() const { return stop.first >= 0; }
};

// Reads every record below a value for its positions.
class ExtentReader {
 public:
  explicit ExtentReader(Extent &extent) : extent_(extent) {}

  void value(const Value &v) { value(PlainRef{&v}); }

 private:
  template <class Ref>
  void value(const Ref &v) {
    descend(v, reader_, [this](const auto &item) { value(item); }, [this](const auto &entries) { record(entries); });
  }

  template <class Entries>
  void record(const Entries &entries) {
    std::optional<int64_t> sl, sc, el, ec;
    for (const auto &e : entries) {
      decltype(auto) ref = as_ref(e);
      if (!ref.is_int()) continue;
      const std::string_view k = key_of(e);
      if (k.size() < 9 || !(k.starts_with(std::string_view("start_")) || k.starts_with(std::string_view("stop_"))))
        continue;
      const int64_t at = ref.as_int();
      if (k == "start_line") sl = at;
      else if (k == "start_column") sc = at;
      else if (k == "stop_line") el = at;
      else if (k == "stop_column") ec = at;
    }
    if (sl && sc) extent_.start = std::min(extent_.start, std::make_pair(*sl, *sc));
    if (el && ec) extent_.stop = std::max(extent_.stop, std::make_pair(*el, *ec));
    for (const auto &e : entries) {
      decltype(auto) ref = as_ref(e);
      if (ref.is_list() || ref.is_map()) value(ref);
    }
  }

  Extent &extent_;
  EntryReader reader_;
};

void widen_extent(const Value &v, Extent &extent) { ExtentReader(extent).value(v); }

// The extents of the SELECT statements that have positions, each with the
// statement's index among `selects`, in order.
std::vector<std::pair<size_t, Extent>> select_extents(const parser::AntlrActions &actions,
                                                      const SelectRecords &selects) {
  std::map<int64_t, Extent> by_number;
  for (const parser::AntlrAction &a : actions) {
    const Value num = a.get("query_num");
    if (num.is_int()) widen_extent(a.data(), by_number[num.as_int()]);
  }
  std::vector<std::pair<size_t, Extent>> known;
  size_t index = 0;
  for (const parser::AntlrAction &select : selects) {
    const Value num = select.get("query_num");
    if (num.is_int() && by_number.count(num.as_int()) && by_number[num.as_int()].known())
      known.emplace_back(index, by_number[num.as_int()]);
    ++index;
  }
  return known;
}

// The request's comments shared out among its SELECT statements, so that
// each statement prints only its own: a comment belongs to the first
// statement that has not ended before it. One between two statements
// belongs to the earlier while no semicolon stands between that statement
// and the comment, and on the semicolon's line; past that line, to the one
// after it. Where the tokens do not say where the semicolons are (see
// comment_tokens_with_separators), a comment on a line after the earlier
// statement's last belongs to the one after it. Statements without any
// position take none.
std::vector<Value> comments_per_select(const Value &comment_tokens, const SelectRecords &selects,
                                       const std::vector<std::pair<size_t, Extent>> &known) {
  // A statement's list is made with its first comment: the layout reads
  // none (null) as an empty list, and most statements of a long request
  // have no comment.
  std::vector<Value> out(selects.size());
  if (!comment_tokens.is_list()) return out;
  if (known.empty()) return out;
  for (const Value &token : comment_tokens.as_list()) {
    if (!token.is_map()) continue;
    const Value *line = token.as_map().find("line");
    const Value *column = token.as_map().find("column");
    if (!line || !line->is_int()) continue;
    const std::pair<int64_t, int64_t> at{line->as_int(), column && column->is_int() ? column->as_int() : 0};
    const Value *separator = token.as_map().find("separator_before");
    size_t k = 0;
    for (; k + 1 < known.size(); ++k) {
      if (at >= known[k + 1].second.start) continue;
      const Extent &ended = known[k].second;
      bool after_semicolon = true;
      if (separator) {
        const auto *pair = separator->is_list() && separator->as_list().size() == 2 ? &separator->as_list() : nullptr;
        after_semicolon = pair && (*pair)[0].is_int() && (*pair)[1].is_int() &&
                          std::make_pair((*pair)[0].as_int(), (*pair)[1].as_int()) > ended.stop;
      }
      if (after_semicolon && at.first > ended.stop.first) ++k;
      break;
    }
    Value &comments = out[known[k].first];
    if (comments.is_null()) comments = Value::list();
    comments.as_list().push_back(token);
  }
  return out;
}

// The records' comment tokens, each told where the last semicolon ending a
// statement before it stands ("separator_before": [line, column], null
// before the first), read from the text the parser read; the records' own
// list when there is nothing to tell.
Value comment_tokens_with_separators(const parser::AntlrActions &actions, const std::string &cleaned) {
  const auto is_select = [](const parser::AntlrAction &a) {
    return a.get_action_type() == CorvexActionType::SELECT_FEATURES;
  };
  if (!actions.comment_tokens.is_list() || actions.comment_tokens.as_list().empty() ||
      std::ranges::count_if(actions, is_select) < 2)
    return actions.comment_tokens;
  const std::vector<std::pair<int64_t, int64_t>> separators = format::statement_separators(cleaned);
  shared::ValueList tokens;
  for (const Value &token : actions.comment_tokens.as_list()) {
    if (!token.is_map()) {
      tokens.push_back(token);
      continue;
    }
    const Value *line = token.as_map().find("line");
    const Value *column = token.as_map().find("column");
    if (!line || !line->is_int()) {
      tokens.push_back(token);
      continue;
    }
    const std::pair<int64_t, int64_t> at{line->as_int(), column && column->is_int() ? column->as_int() : 0};
    const auto after = std::lower_bound(separators.begin(), separators.end(), at);
    shared::ValueMap marked = token.as_map();
    marked.set("separator_before", after == separators.begin()
                                       ? Value()
                                       : Value::list({Value(std::prev(after)->first), Value(std::prev(after)->second)}));
    tokens.push_back(Value(std::move(marked)));
  }
  return Value(std::move(tokens));
}

// Whether the cleaned text writes a name that begins as the names the
// parser makes up do (outside comments and strings; quoted or not): the
// layout would take it for one of those.
bool writes_a_made_up_name(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      i = std::min(s.size(), s.find('\n', i));
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t close = s.find("*/", i + 2);
      i = close == std::string_view::npos ? s.size() : close + 2;
    } else if (c == '\'' || c == '`') {
      const size_t end = parser::scan::scan_quoted(s, i, c);
      i = end == std::string_view::npos ? i + 1 : end;
    } else if (parser::scan::is_word_byte(c)) {
      if (s.compare(i, 8, "UNNAMED_") == 0 || s.compare(i, 10, "ANONYMOUS_") == 0) return true;
      while (i < s.size() && parser::scan::is_word_byte(s[i])) ++i;
    } else {
      ++i;
    }
  }
  return false;
}

// The clause entries of one SELECT among several: those defined within its
// extent, and those whose definition has no position in any statement's.
std::vector<std::string> entries_of_select(const std::vector<std::string> &names,
                                           const datamodel::LocalFeatures &local_features,
                                           const std::vector<std::pair<size_t, Extent>> &extents, size_t select) {
  std::vector<std::string> out;
  for (const std::string &name : names) {
    std::optional<size_t> owner;
    const datamodel::FeaturePtr f = local_features.get(name);
    const Value *info = f && f->meta.is_map() ? f->meta.as_map().find("position_info") : nullptr;
    if (info && info->is_list() && info->as_list().size() >= 2 && info->as_list()[0].is_int() &&
        info->as_list()[1].is_int()) {
      const std::pair<int64_t, int64_t> at{info->as_list()[0].as_int(), info->as_list()[1].as_int()};
      for (const auto &[index, extent] : extents)
        if (extent.start <= at && at <= extent.stop) {
          owner = index;
          break;
        }
    }
    if (!owner || *owner == select) out.push_back(name);
  }
  return out;
}
}  // namespace

namespace {

const char *const kUnreadReason =
    "expressions the parser does not read (such as AT TIME ZONE or a sub-query) are not supported";

// What the records say of the request's form without the feature details:
// the reason they give, and, when they give none, what the details must
// still hold (the selected ids they must name, the FOR AS names).
struct FormCheck {
  std::optional<std::string> reason;
  std::vector<Value> looked_up;
  std::vector<std::string> for_renamed;
};

// The check of the records last read without the details, by the maps of
// their actions (held weakly: a map still alive is the same map), so that
// the check made again with the details, as a caller does once it has
// extracted the features of a text found formattable, reads no record.
struct KeptFormCheck {
  std::vector<std::weak_ptr<shared::ValueMap>> records;
  FormCheck check;
};
thread_local KeptFormCheck kept_form_check;

bool kept_for(const KeptFormCheck &kept, const parser::AntlrActions &actions) {
  if (kept.records.empty() || kept.records.size() != actions.size()) return false;
  size_t i = 0;
  for (const parser::AntlrAction &a : actions) {
    const Value &data = a.data();
    if (!data.is_map() || kept.records[i++].lock() != data.map_ptr()) return false;
  }
  return true;
}

void keep_form_check(const parser::AntlrActions &actions, FormCheck check) {
  KeptFormCheck kept;
  for (const parser::AntlrAction &a : actions) {
    if (!a.data().is_map()) {
      kept_form_check = {};
      return;
    }
    kept.records.push_back(a.data().map_ptr());
  }
  kept.check = std::move(check);
  kept_form_check = std::move(kept);
}

// The reason the records give, read with the feature details when there
// are some; `check` receives what they say without them.
std::optional<std::string> records_reason(const parser::AntlrActions &actions,
                                          const orchestrator::FeatureDetailsPtr &feature_details, FormCheck &check) {
  if (actions.is_multistatement()) return "multi-statement queries are not supported";
  if (!actions.any_of_type(CorvexActionType::SELECT_FEATURES)) return "only SELECT queries can be formatted";
  // The layout is made from the SELECT records and the clause lists; a text
  // that says more than they carry is answered unchanged, never cut short.
  if (actions.any_of_type(CorvexActionType::EXPLAIN)) return "EXPLAIN statements are not supported";
  if (bool trailing = false; (use_before_each_select(actions, &trailing), trailing))
    return "a USE statement after the last SELECT is not supported";
  RecordScan scan;
  scan_records(actions.to_dict_list(), scan);
  if (scan.named_query) return "named queries are not supported";
  // A FOR clause written as a query block (`FOR (SELECT b)`) is recorded
  // only as a block of that name, which the layout has no form for.
  for (const parser::AntlrAction &select : select_records(actions)) {
    const Value qs = query_properties(select, "query_properties_qs");
    if (const Value *blocks = option(qs, "with"); blocks && blocks->is_list())
      for (const Value &block : blocks->as_list())
        if (const Value *name = option(block, "name"); name && name->is_string() && name->as_string() == "__FOR__")
          return "FOR entries written as a query block are not supported";
  }
  const char *unread = kUnreadReason;
  if (scan.unread) return unread;
  if (scan.named_twice) return "a name given to two expressions is not supported";
  if (scan.select_binding) return "bindings in the SELECT list are not supported";
  if (scan.unicode_string) return "Unicode strings (U&'...') are not supported";
  if (scan.literal_key_shared) return "a query block written like another literal of the statement is not supported";
  // An expression of WITH or FOR that nothing names or uses stands alone.
  if (scan.clause_exprs.any_outside(scan.referenced)) return "WITH and FOR entries without a name are not supported";
  std::set<std::string> bound;
  for (const auto &[key, name] : scan.unspaced_names)
    if (scan.is_referenced(key)) bound.insert(name);
  for (const auto &[key, name] : scan.clause_names)
    if (!scan.is_referenced(key) && !bound.count(name))
      return "WITH and FOR entries without a name are not supported";
  for (const std::string &id : scan.named_exprs)
    if (id.starts_with("ID_") && !scan.has_key(id)) return unread;
  for (const parser::AntlrAction &select : select_records(actions)) {
    // Every expression the statement selects is an entry of its own
    // selection; an unnamed query's items are not.
    const Value qs = query_properties(select, "query_properties_qs");
    // Selected entries are node keys, or the names given by AS.
    std::set<std::string> listed, aliases;
    if (const Value *items = option(qs, "select"); items && items->is_list())
      for (const Value &item : items->as_list())
        if (item.is_list() && !item.as_list().empty()) {
          listed.insert(text_of(&item.as_list()[0]));
          if (item.as_list().size() > 1) aliases.insert(text_of(&item.as_list()[1]));
        }
    const Value ids = select.get("features");
    if (!ids.is_list()) continue;
    for (const Value &id : ids.as_list()) {
      const std::string name = text_of(&id);
      if (aliases.count(name)) continue;
      // A star prints in the selection. Written in FOR, `*` is recorded as
      // in SELECT, but a FOR clause holding nothing else would be lost;
      // `ns.*` keeps the FOR clause as the namespace's own.
      if (name.starts_with("*") && option(qs, "for_cross")) {
        const std::string space = name.starts_with("*(IN ") && name.ends_with(")") ? name.substr(5, name.size() - 6) : "";
        if (!scan.for_entries || (scan.for_namespaces.count(space) && !scan.other_namespaces.count(space)))
          return "star selections written in a FOR clause are not supported";
      }
      if (name.starts_with("*(IN ") && !star_text(name, qs))
        return "star selections over several namespaces are not supported";
      if (!name.starts_with("ID_")) continue;
      if (!scan.has_key(name)) return unread;
      if (!listed.count(name)) return "named queries are not supported";
      if (feature_details && !lookup_id(feature_details->ids_to_feature_names, id).found) return unread;
      check.looked_up.push_back(id);
    }
  }
  check.for_renamed = std::move(scan.for_renamed);
  return std::nullopt;
}

// The checks of the feature details on records that give no reason of
// their own. A FOR entry naming another name or a literal (`FOR b := a`,
// `FOR b := 1`) is a feature of its own, which the layout would move out of
// the FOR clause; one naming an expression defines that expression's
// feature.
// `looked_up`: the selected ids were looked up already.
std::optional<std::string> details_reason(const FormCheck &check, const orchestrator::FeatureDetailsPtr &details,
                                          bool looked_up = false) {
  const Value &names = details->ids_to_feature_names;
  if (!looked_up)
    for (const Value &id : check.looked_up)
      if (!lookup_id(names, id).found) return kUnreadReason;
  if (!details->local_features) return std::nullopt;
  for (const std::string &id : check.for_renamed) {
    const std::string *name = lookup_id(names, Value(id)).name;
    const datamodel::FeaturePtr named = name ? details->local_features->get(*name) : nullptr;
    if (!named || named->function == "ALIAS" || named->function == "VALUE")
      return "FOR entries that rename another name are not supported";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> formatting_unsupported_reason(const parser::AntlrActions &actions,
                                                         const orchestrator::FeatureDetailsPtr &feature_details) {
  if (kept_for(kept_form_check, actions)) {
    const FormCheck &kept = kept_form_check.check;
    if (!feature_details) return kept.reason;
    if (!kept.reason) return details_reason(kept, feature_details);
  }
  FormCheck check;
  std::optional<std::string> reason = records_reason(actions, feature_details, check);
  if (feature_details) return reason ? reason : details_reason(check, feature_details, true);
  check.reason = reason;
  keep_form_check(actions, std::move(check));
  return reason;
}

ClauseLists build_clause_lists(const datamodel::LocalFeatures &local_features) {
  using Entry = std::pair<int64_t, std::string>;
  std::vector<Entry> consts, withs, fors;
  for (const auto &[name, feature] : local_features.all_items()) {
    const bool unnamed = is_internally_named(name);
    const bool binding = format::is_bind_function(feature->function);
    const int64_t order = feature->declaration_order.value_or(kNoOrder);
    const std::optional<QueryClauseEnum> clause = feature->query_clause;
    if (!clause) {
      if (unnamed && binding) {
        withs.emplace_back(order, name);
      } else if (!unnamed && std::find(kResolvedFunctions.begin(), kResolvedFunctions.end(), feature->function) ==
                                 kResolvedFunctions.end()) {
        throw shared::UserException(codes::kFormatMissingQueryClause,
                                    "Feature '" + name +
                                        "' has no query_clause assigned. This is a parser bug \u2014 the feature was "
                                        "not assigned to WITH, SELECT, or FOR. Function: " +
                                        feature->function + ", declaration_order: " + std::to_string(order));
      }
      continue;
    }
    switch (*clause) {
      case QueryClauseEnum::CONST: consts.emplace_back(order, name); break;
      case QueryClauseEnum::WITH:
        if (binding || !unnamed) withs.emplace_back(order, name);
        break;
      case QueryClauseEnum::FOR:
        if (binding || !unnamed) fors.emplace_back(order, name);
        break;
      case QueryClauseEnum::SELECT:
        if (binding && unnamed) withs.emplace_back(order, name);
        break;
      default: break;
    }
  }
  auto names = [](std::vector<Entry> &entries) {
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (auto &e : entries) out.push_back(std::move(e.second));
    return out;
  };
  return {names(consts), names(withs), names(fors)};
}

std::optional<std::string> get_formatted_query(const parser::AntlrActions &actions,
                                               const orchestrator::FeatureDetailsPtr &feature_details, int64_t width,
                                               bool escaped, const std::vector<std::string> &options,
                                               bool fix_strict) {
  if (!feature_details || !feature_details->local_features)
    throw shared::TypeError("get_formatted_query requires the feature details of the request");
  const CheckedRecords just = std::exchange(just_checked, CheckedRecords{});
  const bool checked = just.actions == &actions;
  const Value &comment_tokens = checked ? *just.comment_tokens : actions.comment_tokens;
  if (!checked && formatting_unsupported_reason(actions, feature_details)) return std::nullopt;
  const Value &ids_to_feature_names = feature_details->ids_to_feature_names;
  const Value &ids_to_exprs = feature_details->ids_to_exprs;
  if (!ids_to_feature_names.is_map() || !ids_to_exprs.is_map())
    throw shared::TypeError("the id lookups of the feature details must be dicts");
  datamodel::LocalFeatures &local_features = *feature_details->local_features;
  // The text printed is the user's own: credentials stay as written.
  format::RedactionModeScope own_text(false);

  if (fix_strict) format::apply_strict_fixes(local_features);
  const SelectRecords selects = select_records(actions);
  if (selects.size() == 0) return std::nullopt;
  ClauseLists lists = build_clause_lists(local_features);
  if (fix_strict) {
    auto [c, w, s, f] = format::fix_bind_positions(lists.const_features, lists.with_features, {}, lists.for_features,
                                                   local_features);
    lists = {std::move(c), std::move(w), std::move(f)};
  }
  const std::vector<Value> namespaces = use_before_each_select(actions);
  // The extents share out the comments and clause entries among several
  // statements; a lone statement takes them all.
  const std::vector<std::pair<size_t, Extent>> extents =
      selects.size() > 1 ? select_extents(actions, selects) : std::vector<std::pair<size_t, Extent>>{};
  const std::vector<Value> comments =
      selects.size() > 1 ? comments_per_select(comment_tokens, selects, extents) : std::vector<Value>(1);
  size_t select_index = 0;
  // Names written as definitions in the SELECT lists (by AS or :=; a plain
  // reference is recorded by its node key), sorted, and read in place from
  // the records, which outlive the layout: a long request has one or more
  // per statement.
  std::vector<std::string_view> selected_definitions;
  for (const parser::AntlrAction &action : selects)
    if (const Value *raw = action.data().as_map().find("features"); raw && raw->is_list())
      for (const Value &r : raw->as_list())
        if (r.is_string() && !r.as_string().starts_with("ID_")) selected_definitions.push_back(r.as_string());
  std::sort(selected_definitions.begin(), selected_definitions.end());
  selected_definitions.erase(std::unique(selected_definitions.begin(), selected_definitions.end()),
                             selected_definitions.end());
  // A feature name may not begin with an underscore (such names stand for
  // unnamed queries): refused as the translation refuses it, never laid out
  // without its definition. The first such name in order is named.
  const auto underscored =
      std::lower_bound(selected_definitions.begin(), selected_definitions.end(), std::string_view("_"));
  if (underscored != selected_definitions.end() && underscored->starts_with("_"))
    throw shared::UserException(translator::codes::FEATURE_NAME_UNDERSCORE,
                                "Feature name cannot start with underscore: " + std::string(*underscored));

  std::string joined;
  bool first = true;
  for (const parser::AntlrAction &action : selects) {
    const Value &select_comments = comments.at(select_index);
    const Value &select_namespaces = namespaces.at(select_index++);
    std::vector<std::string> selected = resolve_feature_names(ids_to_feature_names, action.get("features"));
    selected = expand_star(selected, options, feature_details->local_features);
    if (selected.empty()) return std::nullopt;
    const std::vector<std::string> select_names = resolve_feature_names(ids_to_feature_names, action.get("features"));
    SelectClauses clauses = build_query_attributes(action, select_names, ids_to_feature_names, ids_to_exprs, false);
    const Value qs = query_properties(action, "query_properties_qs");
    for (std::string &name : selected)
      if (name.starts_with("*(IN ")) name = star_text(name, qs).value_or(name);
    // A selected reference to a name that needs quotes (a space, a quote,
    // or no character at all) is printed quoted; its stored form has each inner apostrophe doubled.
    if (const Value raw = action.get("features"); raw.is_list() && raw.as_list().size() == selected.size())
      for (size_t i = 0; i < selected.size(); ++i) {
        const std::string &name = selected[i];
        if (!raw.as_list()[i].is_string() || !raw.as_list()[i].as_string().starts_with("ID_") ||
            local_features.contains(name) || name.starts_with("*") || name.ends_with(".*"))
          continue;
        const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
          return std::isalnum(c) || c == '_' || c == '.' || c == ':' || c == '$' || c >= 0x80;
        });
        if (plain && !name.empty()) continue;
        // A slash name (or part) the clean-up quoted around a string in it
        // reads back as the clean-up found it.
        if (const std::string bare = format::without_quotes_around_strings(name); bare != name) {
          selected[i] = bare;
          continue;
        }
        if (format::quoted_around_a_string(name)) {
          selected[i] = format::as_written_around_strings(name);
          continue;
        }
        // A qualified name whose parts the clean-up already quoted (`O."T/TAL"`, `"A/B":C`).
        if (format::quoted_in_parts(name)) continue;
        std::string quoted = "\"";
        for (size_t j = 0; j < name.size(); ++j) {
          quoted += name[j];
          if (name[j] == '\'' && j + 1 < name.size() && name[j + 1] == '\'') ++j;
        }
        selected[i] = quoted + "\"";
      }
    // A plain reference to a name that an entry of a SELECT list defines
    // (this one's or another statement's) is printed by name where it stands.
    std::set<size_t> references;
    if (const Value raw = action.get("features"); raw.is_list() && raw.as_list().size() == selected.size())
      for (size_t i = 0; i < selected.size(); ++i)
        if (raw.as_list()[i].is_string() && raw.as_list()[i].as_string().starts_with("ID_") &&
            std::binary_search(selected_definitions.begin(), selected_definitions.end(),
                               std::string_view(selected[i])))
          references.insert(i);
    // A name selected under its own name (`p AS p`) has no feature of its
    // own; it prints as the definition it was written as.
    if (const Value *items = option(qs, "select"); items && items->is_list())
      for (const Value &item : items->as_list()) {
        if (!item.is_list() || item.as_list().size() < 2 || !item.as_list()[1].is_string()) continue;
        const std::string &alias = item.as_list()[1].as_string();
        if (local_features.contains(alias) || resolve_feature_name(ids_to_feature_names, item.as_list()[0]) != alias)
          continue;
        // The entry written with AS is recorded by its name, a plain
        // reference by its node key.
        const Value raw = action.get("features");
        if (!raw.is_list() || raw.as_list().size() != selected.size()) continue;
        for (size_t i = 0; i < selected.size(); ++i)
          if (raw.as_list()[i].is_string() && raw.as_list()[i].as_string() == alias) selected[i] = alias + " := " + alias;
      }
    // A WHERE condition or an ORDER BY key written as a bare literal has no
    // feature of its own: it prints as the literal.
    auto literal_of = [&](const Value &id) -> datamodel::ExprPtr {
      if (local_features.contains(resolve_feature_name(ids_to_feature_names, id))) return nullptr;
      if (!lookup_id(ids_to_exprs, id).found) return nullptr;
      datamodel::ExprPtr e = resolve_expr(ids_to_exprs, id);
      return e && e->is_literal() ? e : nullptr;
    };
    if (const Value *where = option(qs, "where"))
      if (datamodel::ExprPtr literal = literal_of(*where)) clauses.query_attributes->where = literal;
    const Value qnw = query_properties(action, "query_properties_qnw");
    if (const Value *keys = option(qnw, "order_by"); keys && keys->is_list() && !keys->as_list().empty()) {
      std::vector<datamodel::ExprPtr> items;
      for (const Value &id : keys->as_list()) {
        datamodel::ExprPtr literal = literal_of(id);
        items.push_back(literal ? literal
                                : datamodel::Expression::Identifier(resolve_feature_name(ids_to_feature_names, id)));
      }
      clauses.query_attributes->order_by = std::make_shared<datamodel::ArrayExpr>(
          std::move(items), datamodel::array_of(datamodel::scalar("FEATURE")));
    }

    format::FormatCorvexOptions o;
    o.select_features = std::move(selected);
    // Each statement prints the clause entries written in it; a lone
    // statement takes the lists themselves.
    if (selects.size() > 1) {
      const size_t k = select_index - 1;
      o.const_features = entries_of_select(lists.const_features, local_features, extents, k);
      o.with_features = entries_of_select(lists.with_features, local_features, extents, k);
      o.for_features = entries_of_select(lists.for_features, local_features, extents, k);
    } else {
      o.const_features = std::move(lists.const_features);
      o.with_features = std::move(lists.with_features);
      o.for_features = std::move(lists.for_features);
    }
    o.width = width;
    o.has_trace = flag(qs, "trace");
    o.has_for_cross = flag(qs, "for_cross");
    o.comment_tokens = selects.size() == 1 ? comment_tokens : select_comments;
    o.from_tables = text_list(qs, "tables");
    o.from_aliases = alias_list(qs);
    o.use_namespaces = select_namespaces;
    o.select_references = std::move(references);
    o.followed = select_index < selects.size();
    std::string text = format::format_corvex(*clauses.query_attributes, local_features, o);
    if (escaped) text = escape_layout(text);
    // The first statement's text is the answer's start: taken, not copied.
    if (first) joined = std::move(text);
    else joined.append(1, '\n').append(text);
    first = false;
  }
  return joined;
}

std::optional<std::string> request_form_reason(const parser::AntlrActions &actions) {
  if (actions.is_multistatement()) return "multi-statement queries are not supported";
  if (!actions.any_of_type(CorvexActionType::SELECT_FEATURES)) return "only SELECT queries can be formatted";
  return std::nullopt;
}

std::string unchanged_answer(const std::string &reason, const std::string &query) {
  // An answer formatted again is the same answer: the comment it begins
  // with is not written twice (the clean-up may have set it in capitals).
  // In a FORMAT request the comment follows the FORMAT keyword. Space before
  // the text is the clean-up's (form feeds and vertical tabs too): it is
  // dropped, since after the comment the parser would no longer skip it.
  const auto skip_space = [](std::string_view t, size_t from) {
    while (from < t.size() && parser::scan::is_space(static_cast<unsigned char>(t[from]))) ++from;
    return from < t.size() ? from : std::string_view::npos;
  };
  std::string_view text = query;
  for (;;) {
    size_t start = skip_space(text, 0);
    if (start != std::string_view::npos && starts_with_no_case(text.substr(start), "FORMAT")) {
      const size_t after = skip_space(text, start + 6);
      if (after != start + 6 && after != std::string_view::npos &&
          starts_with_no_case(text.substr(after), kUnchangedPrefix))
        start = after;
    }
    if (start == std::string_view::npos || !starts_with_no_case(text.substr(start), kUnchangedPrefix)) break;
    const size_t close = text.find("*/", start);
    if (close == std::string_view::npos) break;
    text.remove_prefix(close + 2);
  }
  const size_t body = skip_space(text, 0);
  text = body == std::string_view::npos ? std::string_view() : text.substr(body);
  return std::string(kUnchangedPrefix) + reason + " */\n" + std::string(text);
}

std::string format_answer(const parser::AntlrActions &actions, const orchestrator::FeatureDetailsPtr &feature_details,
                          const std::string &query, const FormatSettings &settings,
                          const std::vector<std::string> &options, bool drop_format_prefix) {
  if (std::optional<std::string> reason = request_form_reason(actions)) return unchanged_answer(*reason, query);
  std::string cleaned = parser::clean_query(query);
  if (formatting_unsupported_reason(actions, feature_details) || format::reads_back_only_as_written(cleaned) ||
      writes_a_made_up_name(cleaned)) {
    // The records do not carry all the text says: the text itself is laid
    // out, as the clean-up left it (where a name it quoted around a backtick
    // string is one quoted atom); then such names are printed as written,
    // since quoted again they would be set in capitals.
    std::string joined;
    for (const std::string &laid_out : format::layout_statement_texts(cleaned, drop_format_prefix)) {
      const std::string statement = format::query_text_as_written(laid_out);
      if (!joined.empty()) joined += '\n';
      joined += settings.escaped ? escape_layout(statement) : statement;
    }
    return joined;
  }
  // The records were just checked: the query is made from them without a
  // second reading (the comment tokens added do not change the check).
  const Value comment_tokens = comment_tokens_with_separators(actions, cleaned);
  // The cleaned text is read no further: released before the layout.
  std::string().swap(cleaned);
  just_checked = {&actions, &comment_tokens};
  std::optional<std::string> answer;
  try {
    answer = orchestrator::services().get_formatted_query(actions, feature_details, settings.width, settings.escaped,
                                                          options, settings.fix);
  } catch (...) {
    just_checked = {};
    throw;
  }
  just_checked = {};
  if (!answer) throw shared::UserException(codes::kFormatFeaturesNoFeatures, "No features to format");
  return std::move(*answer);
}

void format_features(const orchestrator::StatementActionArgs &args) {
  const parser::AntlrActions &actions = *args.actions;
  std::optional<std::string> answer;
  if (std::optional<std::string> reason = request_form_reason(actions)) {
    answer = unchanged_answer(*reason, args.query);
  } else {
    Value format_options = Value::map();
    for (const parser::AntlrAction &fmt : actions.where_type(CorvexActionType::FORMAT)) {
      const Value o = fmt.get("format_options");
      format_options = o.is_map() ? o : Value::map();
    }
    FormatSettings settings;
    if (const Value *w = option(format_options, "WIDTH")) {
      if (!w->is_int()) throw shared::TypeError("'WIDTH' must be an integer");
      settings.width = w->as_int();
    }
    settings.escaped = flag(format_options, "ESCAPED");
    settings.fix = flag(format_options, "FIX");
    answer = format_answer(actions, args.feature_details, args.query, settings, args.options, true);
  }
  if (!answer) throw shared::UserException(codes::kFormatFeaturesNoFeatures, "No features to format");

  const Value columns = Value::list({Value::list({"OUTPUT", "VARCHAR"})});
  // The answer and its SQL are taken, not copied: a long list lays out as
  // megabytes of text.
  shared::ValueMap row;
  row.set("OUTPUT", Value(std::move(*answer)));
  Value rows = Value::list({Value(std::move(row))});
  answer.reset();
  std::string sql = orchestrator::services().generate_query_sql_to_return_static_data(rows, columns, args.language);
  rows = Value();
  shared::add_output_data("query_sql", Value(std::move(sql)));
  shared::add_output_data("query_outputs", columns);
}

}  // namespace tarnwick::actions
