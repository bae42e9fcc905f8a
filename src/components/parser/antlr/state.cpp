// The listener value store and its registration rules.
#include "components/parser/antlr/state.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <typeinfo>
#include <utility>

#include "components/parser/errors.h"
#include "shared/alphanum_hash.h"
#include "shared/logging.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser {

namespace {

// Holds what a listener gathers while it walks a statement: values under fixed keys, some of them
// split further by node, and the list of finished actions. A write first passes `admits`, which
// may refuse it or tie it to an open nested query or named sub-query, and then has an undecided
// function settled. Per-node registrations start out as compact rows and turn into an ordinary map
// once the whole key is read; from then on writes to that key go to the map. Both forms have to
// answer alike, so a per-node read or write tests for live rows before it looks at the slot.
// `init_values` empties the store but leaves the actions and the record storage alone.
constexpr std::string_view kLogger = "components.parser.antlr.state";
using K = AntlrSetValueEnum;

// Undecided token functions, settled by whether a nested query is open.
struct FunctionResolution {
  // Has to equal the nested state of the write for the row to apply; the function name alone does
  // not decide.
  bool nested;
  std::string_view function;
  std::string_view becomes;
};
// Both undecided names appear once for each nested state, so a lookup finds one row at most.
// "FEATURE_OR_FIELD_LITERAL" becomes "FIELD_LITERAL" while a nested query is open and
// "FEATURE_LITERAL" otherwise. A function that is not listed stays as it was written.
constexpr std::array<FunctionResolution, 4> kFunctionResolution = {{
    {true, "FEATURE_OR_FIELD_IDENTIFIER", "FIELD_IDENTIFIER"},
    {true, "FEATURE_OR_FIELD_LITERAL", "FIELD_LITERAL"},
    {false, "FEATURE_OR_FIELD_IDENTIFIER", "FEATURE_IDENTIFIER"},
    {false, "FEATURE_OR_FIELD_LITERAL", "FEATURE_LITERAL"},
}};

// Literal class names registered as tokens with their function.
struct TokenFunction {
  std::string_view type;
  std::string_view function;
};
// The first five types get an undecided function, which the write into the store then settles. A
// "StringLiteral" registered outside a nested query therefore ends up as "FEATURE_LITERAL", not as
// the name in this table.
constexpr std::array<TokenFunction, 10> kTokenFunctions = {{
    {"StringLiteral", "FEATURE_OR_FIELD_LITERAL"},
    {"IntegerLiteral", "FEATURE_OR_FIELD_LITERAL"},
    {"DoubleLiteral", "FEATURE_OR_FIELD_LITERAL"},
    {"DecimalLiteral", "FEATURE_OR_FIELD_LITERAL"},
    {"DateTimeLiteral", "FEATURE_OR_FIELD_LITERAL"},
    {"FieldLiteral", "FIELD_LITERAL"},
    {"TypeLiteral", "TYPE_LITERAL"},
    {"KeywordLiteral", "KEYWORD_LITERAL"},
    {"BatchColumnLiteral", "BATCH_COLUMN_LITERAL"},
    {"BatchTableLiteral", "BATCH_TABLE_LITERAL"},
}};

// Literal classes registered as they are, node and all.
constexpr std::array<std::string_view, 4> kOtherLiterals = {"QueryLiteral", "CustomStringLiteral",
                                                            "CustomIntegerLiteral", "BooleanLiteral"};

// Keys that collect a list of distinct values per node.
bool is_list_key(K key) { return key == K::REGISTER_TOKEN || key == K::REGISTER_FEATURE || key == K::SELECT_FEATURE; }

// Whether `a` is `b` itself (the same list or map) or a text or number
// equal to it: setting one in place of the other changes nothing.
bool same_value(const Value &a, const Value &b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.as_bool() == b.as_bool();
    case Value::Kind::Int: return a.as_int() == b.as_int();
    case Value::Kind::String: return a.as_string() == b.as_string();
    case Value::Kind::Map: return a.map_ptr() == b.map_ptr();
    case Value::Kind::List: return a.list_ptr() == b.list_ptr();
    // Kinds not listed count as different. That costs `admits` a repeated write of an equal value,
    // whereas a wrong "same" would leave stale details in the map.
    default: return false;
  }
}

// A node key packed in an integer, or nullopt for any other text.
std::optional<uint64_t> packed_node_key(std::string_view key) {
  // The length and prefix are tested first, so a text that cannot be a generated key is turned
  // away without an attempt to pack it. Rows under such keys are found through `named_rows`
  // instead of the hash table.
  if (key.size() != 11 || key[0] != 'I' || key[1] != 'D' || key[2] != '_') return std::nullopt;
  return shared::pack_generated_key(key);
}

// Writes to these keys set query properties themselves, so `admits` does not stamp the open
// sub-query's details for them.
bool is_query_properties_key(K key) {
  return key == K::QUERY_PROPERTIES_SUBQUERY || key == K::QUERY_PROPERTIES_QNW || key == K::QUERY_PROPERTIES_QS;
}

}  // namespace

namespace {
// The hold is taken before anything else can refer to the records, because maps deferred onto them
// may outlast the state that made them.
ExprRecords *new_records() {
  auto *r = new ExprRecords();
  r->hold();
  return r;
}
}  // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// `bound_` reads `contexts_` and `builder_` refers to `*records_`, so both sources must stay
// declared ahead of their users.
GlobalListenerState::GlobalListenerState(std::shared_ptr<const ParserContexts> parser_rule_contexts, Value actions)
    : contexts_(std::move(parser_rule_contexts)),
      bound_(contexts_),
      records_(new_records()),
      builder_(*records_) {
  if (!contexts_) throw ArgumentTypeError("GlobalListenerState needs a tree adapter");
  // The exact type is compared, so a class derived from NativeContexts does not count and goes
  // through the general hash calls in `node_hash`.
  bound_native_ = typeid(*bound_) == typeid(NativeContexts);
  if (!actions.is_null() && !actions.is_list()) throw ArgumentTypeError("actions must be a list or None");
  // A list that already has elements is taken over as it is, so actions added later appear in the
  // caller's list too. An empty one is replaced by a fresh list, and its owner sees nothing of
  // what is added.
  actions_ = actions.is_list() && !actions.as_list().empty() ? actions : Value::list();
}

// The store and the feature list may hold maps made from the records: they
// live on while any of those does.
GlobalListenerState::~GlobalListenerState() = default;

// Unlike the constructor, this refuses null and takes over an empty list as it is.
void GlobalListenerState::set_actions(Value actions) {
  if (!actions.is_list()) throw ArgumentTypeError("_actions must be a list");
  actions_ = std::move(actions);
}

// Clears just the slots that `order_` names, so the cost follows the keys in use and not the size
// of the enum. Live rows are thrown away without being made into maps. The actions, the records
// and the shared tableless sub-query are not touched.
void GlobalListenerState::init_values() {
  for (size_t i = 0; i < held_count_; ++i) slot(order_[i]) = Value();
  held_ = 0;
  held_count_ = 0;
  token_rows_.clear();
  feature_rows_.clear();
  selected_rows_.clear();
}

// A key enters `order_` on its first write, and a later write replaces the value without moving
// it. Setting A, B and then A again leaves the order A, B, which is the order `values` reports.
void GlobalListenerState::put(K key, Value value) {
  if (!has(key)) {
    held_ |= bit(key);
    order_[held_count_++] = key;
  }
  slot(key) = std::move(value);
}

Value GlobalListenerState::take(K key) {
  if (!has(key)) return Value();
  // `held_`, `order_` and `held_count_` must change together. The keys behind the removed one
  // close up, so with A, B, C held, taking A leaves B, C and a count of 2; a key written again
  // later goes to the end.
  held_ &= ~bit(key);
  const auto end = order_.begin() + static_cast<std::ptrdiff_t>(held_count_);
  const auto at = std::find(order_.begin(), end, key);
  std::move(at + 1, end, at);
  --held_count_;
  return std::exchange(slot(key), Value());
}

// Rows are settled first, since the slot of a row-held key is null until then. The result is kept
// in `view_`, so the returned reference shows new contents after the next call.
const Value &GlobalListenerState::values() const {
  settle_nodes();
  shared::ValueMap map;
  map.reserve(held_count_);
  for (size_t i = 0; i < held_count_; ++i) map.set(std::string(to_string(order_[i])), slot(order_[i]));
  view_ = Value::map(std::move(map));
  return view_;
}

// One map is made on first use and handed to every caller. `admits` relies on recognising it by
// pointer and copies it before writing, so that one sub-query's details do not show up in another.
const Value &GlobalListenerState::tableless_subquery() {
  if (tableless_subquery_.is_null())
    tableless_subquery_ =
        Value::map({{"tables", Value::list()}, {"aliases", Value::list()}, {"namespace_from", Value::list()}});
  return tableless_subquery_;
}

// Looks a key up and, on a miss, reports through `place` the table position where `add` may put it
// without probing again. That position holds just until the table changes. Text keys have no
// position, and `place` then stays at kNoPlace.
uint32_t GlobalListenerState::NodeRows::find(std::string_view key, std::optional<uint64_t> packed,
                                             size_t *place) const {
  if (place != nullptr) *place = kNoPlace;
  if (!packed) {
    if (named_rows.empty()) return kNoRecord;
    auto it = named_rows.find(std::string(key));
    return it == named_rows.end() ? kNoRecord : it->second;
  }
  if (table.empty()) return kNoRecord;
  // The table holds row numbers plus one, so 0 can mean empty. Its size is a power of two, which
  // lets the mask wrap the probe from the last place to the first. The loop ends because `add`
  // keeps empty places in the table.
  for (size_t at = slot_of(*packed);; at = (at + 1) & (table.size() - 1)) {
    const uint32_t v = table[at];
    // An erased row of another key is stepped over like a live one. Stopping there would hide keys
    // that were placed further along the same probe run.
    if (v != 0 && rows[v - 1].key != *packed) continue;
    // An empty place, or an erased row of the key: a new row goes there.
    if (v == 0 || rows[v - 1].value == kErased) {
      if (place != nullptr) *place = at;
      return kNoRecord;
    }
    return v - 1;
  }
}

// Doubles the table and places the rows anew, since a key's start depends on the table size.
// Erased rows are left out, which frees their places, and text-keyed rows have no place here.
void GlobalListenerState::NodeRows::grow() {
  table.assign(table.empty() ? 16 : table.size() * 2, 0);
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const Row &r = rows[i];
    if ((r.key & kNamedKey) != 0 || r.value == kErased) continue;
    size_t at = slot_of(r.key);
    while (table[at] != 0) at = (at + 1) & (table.size() - 1);
    table[at] = i + 1;
  }
}

// Appends a row for a key that `find` has just reported missing. Given a record index, the row
// refers to that record and `entries` is unused; given kNoRecord, `entries` is stored in `values`
// and the row points there.
uint32_t GlobalListenerState::NodeRows::add(std::string_view key, std::optional<uint64_t> packed, uint32_t record,
                                            Value entries, size_t place) {
  const auto at_row = static_cast<uint32_t>(rows.size());
  uint32_t value = kNoRecord;
  if (record == kNoRecord) {
    value = static_cast<uint32_t>(values.size());
    values.push_back(std::move(entries));
  }
  if (!packed) {
    // A text key is stored as its index in `names` with the kNamedKey bit set; `key_of` masks that
    // bit off to get the index back.
    rows.push_back(Row{kNamedKey | names.size(), record, value});
    names.emplace_back(key);
    named_rows[names.back()] = at_row;
    return at_row;
  }
  rows.push_back(Row{*packed, record, value});
  // The new row is counted already. With 16 places, seven rows give (7 + 1) * 2 = 16 and stay,
  // while the eighth gives 18 and the table grows to 32. Growing moves the rows, so the place
  // found earlier is no longer valid.
  if ((rows.size() + 1) * 2 > table.size()) {
    grow();
    place = kNoPlace;
  }
  if (place != kNoPlace) {
    table[place] = at_row + 1;
    return at_row;
  }
  for (size_t at = slot_of(*packed);; at = (at + 1) & (table.size() - 1)) {
    uint32_t &v = table[at];
    // An erased row of the same key gives its place to the new one.
    if (v == 0 || v == at_row + 1 || rows[v - 1].key == *packed) {
      // After a growth the new row is in the table already, and the loop meets it and writes the
      // same number again.
      v = at_row + 1;
      return at_row;
    }
  }
}

// The row stays where it is, marked, because the table and other rows refer to positions that must
// not shift. Its value is released at once. `erased` lets `settle_nodes` reserve for the surviving
// rows only.
void GlobalListenerState::NodeRows::erase(uint32_t row, std::string_view key, std::optional<uint64_t> packed) {
  Row &r = rows[row];
  if (r.value != kNoRecord && r.value != kErased) values[r.value] = Value();
  r.value = kErased;
  ++erased;
  if (!packed) named_rows.erase(std::string(key));
}

void GlobalListenerState::NodeRows::clear() {
  // The table keeps its room for the next statement.
  if (!rows.empty()) std::fill(table.begin(), table.end(), 0u);
  rows.clear();
  values.clear();
  names.clear();
  named_rows.clear();
  erased = 0;
  live = false;
}

void GlobalListenerState::NodeRows::key_of(const Row &r, std::string &out) const {
  if ((r.key & kNamedKey) != 0) {
    out = names[static_cast<size_t>(r.key & ~kNamedKey)];
  } else {
    shared::unpack_generated_key(r.key, out);
  }
}

// Returns the row's entry, making a deferred map on the first request if the row still refers to a
// record. Afterwards the row points into `values` and the record index is dropped. The reference
// lasts until `values` next grows, so it must not be kept across another row being added.
Value &GlobalListenerState::row_entries(NodeRows &rows, uint32_t at) const {
  NodeRows::Row &r = rows.rows[at];
  if (r.value == kNoRecord) {
    Value entry(std::make_shared<shared::ValueMap>(shared::ValueMap::deferred(*records_, r.record)));
    // Without `store_dropped_after_walk_` the entry is put in a list even when it is alone; with
    // it the entry stays bare until a second, different one arrives.
    if (!store_dropped_after_walk_) {
      shared::ValueList one;
      one.push_back(std::move(entry));
      entry = Value(std::move(one));
    }
    r.value = static_cast<uint32_t>(rows.values.size());
    r.record = kNoRecord;
    rows.values.push_back(std::move(entry));
  }
  return rows.values[r.value];
}

void GlobalListenerState::settle_nodes() const {
  settle_nodes(token_rows_, K::REGISTER_TOKEN);
  settle_nodes(feature_rows_, K::REGISTER_FEATURE);
  settle_nodes(selected_rows_, K::SELECT_FEATURE);
}

// Moves the rows of one key into an ordinary map in the order they were added, so a node dropped
// and registered again comes last. The conversion goes one way: `add_to_rows` then finds the key
// held without live rows and declines.
void GlobalListenerState::settle_nodes(NodeRows &rows, K key) const {
  if (!rows.live) return;
  rows.live = false;
  if (has(key)) {
    // The key's slot holds null until then: its map is made here.
    Value &place = slots_[static_cast<size_t>(key)];
    place = Value::map();
    shared::ValueMap &map = place.as_map();
    map.reserve(map.size() + rows.rows.size() - rows.erased);
    std::string h;
    for (uint32_t i = 0; i < rows.rows.size(); ++i) {
      if (rows.rows[i].value == NodeRows::kErased) continue;
      rows.key_of(rows.rows[i], h);
      map.set(h, std::move(row_entries(rows, i)));
    }
  }
  rows.clear();
}

// The returned view may point into `room`, so `room` has to outlive it. A key that has its text
// already leaves `room` unused.
std::string_view GlobalListenerState::StoreKey::text_in(std::string &room) const {
  if (!text.empty() || !packed) return text;
  shared::unpack_generated_key(*packed, room);
  return room;
}

GlobalListenerState::StoreKey GlobalListenerState::store_key(std::string_view text) {
  return StoreKey{text, packed_node_key(text)};
}

// Stores an entry given either as `record` or as `feature_value`. False means the key is not kept
// as rows and nothing has been stored or moved, so the caller can still put the same value in the
// per-node map.
bool GlobalListenerState::add_to_rows(NodeRows *rows, K context, const RecordBuilder *record, Value *feature_value,
                                      StoreKey key) {
  if (rows == nullptr) return false;
  if (!rows->live) {
    // A store that holds the key already (read, or set) keeps it as a map.
    if (has(context)) return false;
    // The key is marked as held with a null slot, which gives it its place in the key order now
    // although its map may be made much later.
    put(context, Value());
    rows->live = true;
  }
  const std::optional<uint64_t> packed = key.packed;
  const std::string_view feature_hash = key.text;
  size_t place = NodeRows::kNoPlace;
  const uint32_t at = rows->find(feature_hash, packed, &place);
  if (record != nullptr) {
    if (at != kNoRecord) {
      // A second entry for the node: kept unless equal to one it has.
      add_second_entry(row_entries(*rows, at), Value(record->to_map()));
      return true;
    }
    // When the record store returns no index, the entry is made into a map at once and the row
    // keeps that map.
    if (const std::optional<uint32_t> index =
            records_->add(record->keys(), record->values(), record->size(), feature_hash, packed)) {
      rows->add(feature_hash, packed, *index, Value(), place);
      return true;
    }
    Value entry = Value::map(record->to_map());
    if (!store_dropped_after_walk_) entry = Value::list({std::move(entry)});
    rows->add(feature_hash, packed, kNoRecord, std::move(entry), place);
    return true;
  }
  if (at != kNoRecord) {
    add_second_entry(row_entries(*rows, at), std::move(*feature_value));
    return true;
  }
  // A value that is itself a list gets wrapped even in the bare mode. Left bare, it would be taken
  // for the node's list of entries by `add_second_entry` and the readers.
  if (store_dropped_after_walk_ && !feature_value->is_list()) {
    rows->add(feature_hash, packed, kNoRecord, std::move(*feature_value), place);
  } else {
    rows->add(feature_hash, packed, kNoRecord, Value::list({std::move(*feature_value)}), place);
  }
  return true;
}

// The stamp goes onto a copy, so the caller's map stays as it was.
void GlobalListenerState::add_action(const Value &action, int64_t query_num) {
  if (!action.is_map()) throw ArgumentTypeError("add_action expects a dict");
  shared::ValueMap stamped;
  stamped.reserve(action.as_map().size() + 1);  // the copy then takes the stamp without moving
  stamped = action.as_map();
  stamped.set("query_num", Value(query_num));
  actions_.as_list().push_back(Value(std::move(stamped)));
}

void GlobalListenerState::add_action(Value &&action, int64_t query_num) {
  if (!action.is_map()) throw ArgumentTypeError("add_action expects a dict");
  // Stamping in place is allowed when nobody else holds the map and it is not deferred. Otherwise
  // the copying overload is used, and another holder does not see "query_num" appear in its map.
  if (action.map_ptr().use_count() != 1 || action.as_map().deferred_source() != nullptr) {
    add_action(static_cast<const Value &>(action), query_num);
    return;
  }
  // A record made with a place for the stamp last takes it there.
  shared::ValueMap &m = action.as_map();
  // Looking at the last entry avoids a search by key. If "query_num" stands elsewhere or is
  // absent, `set` deals with it.
  if (!m.empty() && std::prev(m.end())->first == "query_num") {
    std::prev(m.end())->second = Value(query_num);
  } else {
    m.set("query_num", Value(query_num));
  }
  actions_.as_list().push_back(std::move(action));
}

// Null means that the key is not held, while a held value of another kind throws. A key with live
// rows has a null slot, so callers have to deal with the rows first.
shared::ValueMap *GlobalListenerState::existing_per_node_map(K key, std::string_view not_map) const {
  const Value *v = top_entry(key);
  if (!v) return nullptr;
  if (!v->is_map())
    throw ArgumentTypeError("store entry '" + std::string(to_string(key)) + "' " + std::string(not_map));
  return &v->as_map();
}

shared::ValueMap *GlobalListenerState::per_node_map(K key, bool create) {
  if (shared::ValueMap *existing = existing_per_node_map(key)) return existing;
  if (!create) return nullptr;
  put(key, Value::map());
  return &slot(key).as_map();
}

// Decides whether a write may happen and, if a nested query is open, points `nested` at its name.
// It is not a pure test: within a named sub-query it may also write the details into the
// sub-query's properties, so it should run once for a write.
bool GlobalListenerState::admits(K context, const Value *&nested) {
  nested = nullptr;
  // Outside SQL text, nested queries and named sub-queries (most writes)
  // every write is made as it is.
  const Value &inside = slot(K::INSIDE_SQL_QUERY), &nested_entry = slot(K::NESTED_QUERY_NAME),
              &named = slot(K::NAMED_QUERY_DETAILS);
  if (inside.is_null() && nested_entry.is_null() && named.is_null()) return true;
  // Inside SQL text nothing but the SQL-text flag itself is written.
  if (!inside.is_null() && context != K::INSIDE_SQL_QUERY) return false;
  const bool in_nested = !nested_entry.is_null();
  // A nested query's select list is not the statement's.
  if (in_nested && context == K::SELECT_FEATURE) return false;

  if (!named.is_null() && !is_query_properties_key(context) && has(K::QUERY_PROPERTIES_SUBQUERY)) {
    Value &subquery = slot(K::QUERY_PROPERTIES_SUBQUERY);
    if (subquery.truthy()) {
      if (!subquery.is_map()) throw ArgumentTypeError("sub-query properties do not support item assignment");
      // Every write inside a named sub-query records its details there: a
      // write that finds them recorded already leaves the map as it is.
      const Value *recorded = subquery.as_map().find("named_query_details");
      if (recorded == nullptr || !same_value(*recorded, named)) {
        // The shared tableless map is replaced by a copy in the slot before the first write to it.
        // Later writes find the copy, whose pointer differs, and change it directly.
        if (tableless_subquery_.is_map() && subquery.map_ptr() == tableless_subquery_.map_ptr())
          subquery = Value(shared::ValueMap(subquery.as_map()));
        subquery.as_map().set("named_query_details", named);
      }
    }
  }
  if (in_nested) nested = &nested_entry;
  return true;
}

// Gives the value in the form it is to be stored, or nullopt when the write is refused.
// `set_record` applies the same rules to compact records, so a change here belongs there as well.
std::optional<Value> GlobalListenerState::stored_form(K context, Value feature_value) {
  const Value *nested_entry = nullptr;
  if (!admits(context, nested_entry)) return std::nullopt;
  const bool in_nested = nested_entry != nullptr;
  if (in_nested) {
    if (feature_value.is_map()) {
      shared::ValueMap merged;
      // The nested name goes into a copy. Outside a nested query no copy is made, so the function
      // settled further down is written to the map that was passed in, and its other holders see
      // it.
      merged.reserve(feature_value.as_map().size() + 1);
      merged = feature_value.as_map();
      merged.set("nested_query_name", *nested_entry);
      feature_value = Value(std::move(merged));
    } else {
      const auto &logger = shared::log::get_logger(kLogger);
      if (logger.enabled(spdlog::level::warn))
        logger.warning(
          "Feature value feature_value=" +
          (feature_value.is_object() ? feature_value.as_object()->repr() : shared::py_repr(feature_value)) +
          " is not a dictionary so we can't store the fact it's nested");
    }
  }

  if (feature_value.is_map()) {
    shared::ValueMap &m = feature_value.as_map();
    const Value *fn = m.find("function");
    // The substitute text matches no row of the table, so a map without a text function passes
    // unchanged.
    const std::string_view function = fn && fn->is_string() ? std::string_view(fn->as_string()) : "NOT_EXISTING";
    for (const auto &row : kFunctionResolution) {
      if (row.nested == in_nested && row.function == function) {
        m.set("function", Value(std::string(row.becomes)));
        break;
      }
    }
  }
  return feature_value;
}

void GlobalListenerState::set_value(std::string_view context, Value value,
                                    const std::optional<std::string> &feature_hash) {
  const std::optional<K> key = set_value_key_from_string(context);
  if (!key) throw ArgumentTypeError("'" + std::string(context) + "' is not a store key");
  set_value(*key, std::move(value), feature_hash);
}

// Without a node hash the value replaces the whole key; with one it is filed under that node. List
// keys collect distinct entries for a node, whereas for the others the latest write wins.
void GlobalListenerState::set_value(K context, Value value, const std::optional<std::string> &feature_hash) {
  std::optional<Value> stored = stored_form(context, std::move(value));
  if (!stored) return;
  Value &feature_value = *stored;
  if (!feature_hash) {
    // Settling ends the live state of the rows. If they stayed live, reads by node would go on
    // answering from them instead of from the value set here.
    if (NodeRows *rows = node_rows(context)) settle_nodes(*rows, context);
    put(context, std::move(feature_value));
    return;
  }
  if ((context == K::REGISTER_TOKEN || context == K::REGISTER_FEATURE) && feature_value.is_map() &&
      feature_value.map_ptr().use_count() == 1 && !feature_value.as_map().deferred_source()) {
    // An entry no one else holds is kept in compact form.
    builder_.clear();
    builder_.merge(feature_value);
    // `store_record` is called directly because `stored_form` has applied the nesting and function
    // rules already; `set_record` would apply them a second time.
    store_record(context, builder_, store_key(*feature_hash));
    return;
  }
  // The key is packed only for a key held as rows.
  if (NodeRows *rows = node_rows(context);
      rows != nullptr && add_to_rows(rows, context, nullptr, &feature_value, store_key(*feature_hash)))
    return;
  shared::ValueMap *per_node = per_node_map(context, true);
  if (is_list_key(context)) {
    Value *list = per_node->find(*feature_hash);
    if (!list) {
      if (single_entries_bare(context) && !feature_value.is_list()) {
        per_node->set(*feature_hash, std::move(feature_value));
        return;
      }
      shared::ValueList one;
      one.push_back(std::move(feature_value));
      per_node->set(*feature_hash, Value(std::move(one)));
      return;
    }
    add_second_entry(*list, std::move(feature_value));
    return;
  }
  per_node->set(*feature_hash, std::move(feature_value));
}

bool GlobalListenerState::single_entries_bare(K context) const {
  return store_dropped_after_walk_ && is_list_key(context);
}

// Adds an entry unless an equal one is present. A bare A stays as it is when A comes again,
// becomes [A, B] when B comes, and then ignores both A and B. Equality is by content here, unlike
// in `same_value`, and first-seen order is kept.
void GlobalListenerState::add_second_entry(Value &entries, Value feature_value) {
  if (!entries.is_list()) {
    // A bare entry: the node's list is made now, with it first.
    if (entries == feature_value) return;
    Value first = std::move(entries);
    entries = Value::list({std::move(first), std::move(feature_value)});
    return;
  }
  for (const Value &existing : entries.as_list())
    if (existing == feature_value) return;
  entries.as_list().push_back(std::move(feature_value));
}

// Hides the bare mode from readers, who get a list either way. For a bare entry that list is new,
// so appending to it does not change the store.
Value GlobalListenerState::as_entry_list(K context, const Value &stored) const {
  if (!stored.is_list() && single_entries_bare(context)) return Value::list({stored});
  return stored;
}

void GlobalListenerState::set_record(AntlrSetValueEnum context, RecordBuilder &record, const std::string &feature_hash) {
  set_record(context, record, store_key(feature_hash));
}

// Prefers the packed key and produces text just when the node has no packed one. An empty `text`
// beside a packed key thus means "not written out yet", which `display_key` relies on.
GlobalListenerState::NodeHash GlobalListenerState::node_hash(const Value &node) const {
  if (bound_native_) return NodeHash{get_packed_hash_native(node), {}};
  if (std::optional<uint64_t> packed = get_packed_hash(node)) return NodeHash{packed, {}};
  std::string text = get_hash(node);
  return NodeHash{packed_node_key(text), std::move(text)};
}

void GlobalListenerState::set_record(AntlrSetValueEnum context, RecordBuilder &record, const NodeHash &feature_hash) {
  set_record(context, record, StoreKey{feature_hash.text, feature_hash.packed});
}

// Changes the caller's builder: the nested name is added and the function may be replaced. A
// builder reused for another entry must be cleared first.
void GlobalListenerState::set_record(AntlrSetValueEnum context, RecordBuilder &record, StoreKey store_key) {
  const Value *nested = nullptr;
  if (!admits(context, nested)) return;
  if (nested) record.set(RecordKey::nested_query_name, records_->keep(*nested));
  if (const ExprRecords::Slot *fn = record.find(RecordKey::function); fn && fn->kind == ExprRecords::Slot::Str) {
    const std::string_view function = records_->text(fn->a);
    for (const auto &row : kFunctionResolution) {
      if (row.nested == (nested != nullptr) && row.function == function) {
        record.set_text(RecordKey::function, row.becomes);
        break;
      }
    }
  }
  store_record(context, record, store_key);
}

// Expects the nesting and function rules to be applied already. If rows are declined, the record
// goes into the per-node map, deferred when the record store accepts it and as a full map
// otherwise.
void GlobalListenerState::store_record(K context, const RecordBuilder &record, StoreKey key) {
  if (add_to_rows(node_rows(context), context, &record, nullptr, key)) return;
  std::string room;
  const std::string_view feature_hash = key.text_in(room);
  shared::ValueMap *per_node = per_node_map(context, true);
  const bool list_key = is_list_key(context);
  if (list_key) {
    if (Value *list = per_node->find(feature_hash)) {
      // A second entry for the node: kept unless equal to one it has.
      add_second_entry(*list, Value(record.to_map()));
      return;
    }
  }
  const std::optional<uint32_t> index =
      records_->add(record.keys(), record.values(), record.size(), feature_hash, key.packed);
  // The deferred map is made in its holder's block, not moved there.
  Value feature_value = index ? Value(std::make_shared<shared::ValueMap>(shared::ValueMap::deferred(*records_, *index)))
                              : Value::map(record.to_map());
  if (list_key && !store_dropped_after_walk_) {
    shared::ValueList one;
    one.push_back(std::move(feature_value));
    per_node->set(std::string(feature_hash), Value(std::move(one)));
    return;
  }
  per_node->set(std::string(feature_hash), std::move(feature_value));
}

// Reading a whole key settles its rows, so this is the point at which a row-held key turns into a
// map.
const Value *GlobalListenerState::entry_of(AntlrSetValueEnum context) const {
  if (NodeRows *rows = node_rows(context)) settle_nodes(*rows, context);
  return top_entry(context);
}

Value GlobalListenerState::get_values(AntlrSetValueEnum context, Value default_value) const {
  const Value *v = entry_of(context);
  return v ? *v : default_value;
}

Value GlobalListenerState::get_value(AntlrSetValueEnum context, const std::optional<std::string> &feature_hash,
                                     Value default_value) const {
  if (!feature_hash) return get_values(context, std::move(default_value));
  // One node is read without settling the others; just its own entry is made. The reader still
  // gets a list, as it would from the settled map.
  if (NodeRows *rows = node_rows(context); rows != nullptr && rows->live) {
    const uint32_t at = rows->find(*feature_hash, packed_node_key(*feature_hash));
    return at == kNoRecord ? default_value : as_entry_list(context, row_entries(*rows, at));
  }
  const Value *found = find_value(context, *feature_hash);
  return found ? as_entry_list(context, *found) : default_value;
}

// Reads the slot's map and knows nothing of rows. For a row-held key the caller must have checked
// that they are not live.
const Value *GlobalListenerState::find_value(AntlrSetValueEnum context, std::string_view feature_hash) const {
  const shared::ValueMap *per_node = existing_per_node_map(context, "is not a map");
  return per_node ? per_node->find(feature_hash) : nullptr;
}

Value GlobalListenerState::drop_value(AntlrSetValueEnum context, const std::optional<std::string> &feature_hash) {
  if (context != K::INSIDE_SQL_QUERY) {
    // Inside SQL text a drop does nothing and returns null, matching the writes that `admits`
    // refuses there. The flag itself is exempt, or it could not be removed.
    if (!slot(K::INSIDE_SQL_QUERY).is_null()) return Value();
  }
  NodeRows *rows = node_rows(context);
  if (!feature_hash) {
    // The rows are made into a map first, because `take` would otherwise return the null
    // placeholder in the slot.
    if (rows != nullptr) settle_nodes(*rows, context);
    return take(context);
  }
  if (rows != nullptr && rows->live) {
    const std::optional<uint64_t> packed = packed_node_key(*feature_hash);
    const uint32_t at = rows->find(*feature_hash, packed);
    if (at == kNoRecord) return Value();
    // The entry is read before the erase, which clears the stored value. The key itself stays held
    // even when its last node is gone.
    Value removed = as_entry_list(context, row_entries(*rows, at));
    rows->erase(at, *feature_hash, packed);
    return removed;
  }
  shared::ValueMap *per_node = per_node_map(context, false);
  if (!per_node) return Value();
  const Value *v = per_node->find(*feature_hash);
  if (!v) return Value();
  Value removed = as_entry_list(context, *v);
  per_node->erase(*feature_hash);
  return removed;
}

std::optional<std::string> GlobalListenerState::display_feature(const Value &node, bool none_if_not_exist,
                                                                 bool value_if_possible) const {
  Display shown = display_key(node, none_if_not_exist, value_if_possible);
  if (!shown.key) return std::move(shown.text);
  std::string h;
  shared::unpack_generated_key(*shown.key, h);
  return h;
}

// A feature name set for the node wins over its registrations. Failing that, a registered node
// shows its key, or its text if it is a token and `value_if_possible` is set. An unregistered node
// gives an empty result or a logged placeholder.
GlobalListenerState::Display GlobalListenerState::display_key(const Value &node, bool none_if_not_exist,
                                                              bool value_if_possible) const {
  // The key read packed, its text written out only when it is shown as
  // text or a map of texts is read.
  const NodeHash key = node_hash(node);
  std::string h = key.text;
  const auto text_of_key = [&]() -> const std::string & {
    if (h.empty() && key.packed) shared::unpack_generated_key(*key.packed, h);
    return h;
  };
  const auto the_key = [&]() -> Display {
    if (key.packed && key.text.empty()) return Display{key.packed, std::nullopt};
    return Display{std::nullopt, text_of_key()};
  };
  // Most statements name no node: a reference then spares the look-up.
  const bool names = !slot(K::FEATURE_NAME).is_null();
  const auto kept = [&](K context) {
    if (const NodeRows *rows = context == K::REGISTER_TOKEN ? &token_rows_ : &feature_rows_; rows->live) {
      const uint32_t at = rows->find(key.text, key.packed);
      if (at == kNoRecord) return false;
      const uint32_t value = rows->rows[at].value;
      // A row that still refers to a record has an entry for certain, so the answer comes without
      // making its map. Erased rows do not get this far, as `find` reports them missing.
      return value == kNoRecord || !rows->values[value].is_null();
    }
    const Value *v = find_value(context, text_of_key());
    return v != nullptr && !v->is_null();
  };
  if (const Value *name = names ? find_value(K::FEATURE_NAME, text_of_key()) : nullptr; name && !name->is_null())
    return Display{std::nullopt, name->is_object() ? name->as_object()->str() : shared::py_str(*name)};
  // A node registered under either key displays as its key: most operands
  // are tokens, so those are looked at first, unless a token would show
  // its text instead.
  if (!value_if_possible) {
    if (kept(K::REGISTER_TOKEN) || kept(K::REGISTER_FEATURE)) return the_key();
  } else {
    if (kept(K::REGISTER_FEATURE)) return the_key();
    if (kept(K::REGISTER_TOKEN)) return Display{std::nullopt, get_text(node)};
  }
  if (none_if_not_exist) return Display{};
  // Fills `h`, which is still empty for a packed key whose text nobody has asked for; the fallback
  // and the log record both use it.
  text_of_key();
  const auto text = get_text(node);
  const std::string fallback = "UNKNOWN! " + h + " " + (text ? *text : "None");
  // Marks the warning as harmless to the store inside SQL text, where `admits` turns down writes
  // other than the flag.
  const bool will_be_skipped = !get_value(K::INSIDE_SQL_QUERY).is_null();
  const auto &logger = shared::log::get_logger(kLogger);
  if (logger.enabled(spdlog::level::warn))
    logger.warning(std::string("DISPLAY-FEATURE-UNKNOWN will_be_skipped=") +
                                               (will_be_skipped ? "True" : "False") + ": " + fallback,
                                           {{"feature_name", Value(h)}});
  return Display{std::nullopt, fallback};
}

// Registers the literal as a token and returns the node's hash. The hash comes back even when the
// store refuses the write, as it does inside SQL text.
std::string GlobalListenerState::get_hash_and_log(const Value &node, std::string_view type_, bool can_be_none,
                                                  const std::optional<Value> &value) {
  const std::string h = get_hash(node);
  const bool nested = nested_query_open();
  const std::string type(type_);

  if (type_ == "FeatureLiteral") {
    if (!node.is_string()) throw ArgumentTypeError("a feature literal must be given as its name (str)");
    // The function is chosen here from the nested state, so the table lookup in `stored_form`
    // finds nothing left to settle.
    shared::ValueMap token{{"function", Value(nested ? "FIELD_IDENTIFIER" : "FEATURE_IDENTIFIER")},
                           {"feature_used", Value(raise_if_feature_used_still_id(node.as_string()))}};
    set_value(K::REGISTER_TOKEN, Value(std::move(token)), h);
    return h;
  }
  for (std::string_view other : kOtherLiterals) {
    if (type_ == other) {
      set_value(K::REGISTER_TOKEN,
                Value(shared::ValueMap{{"function", Value("OTHER_LITERAL")}, {"value", node}, {"type", Value(type)}}),
                h);
      return h;
    }
  }
  const TokenFunction *row = nullptr;
  for (const auto &r : kTokenFunctions)
    if (r.type == type_) row = &r;
  if (!row)
    throw shared::ApplicationException(codes::kGetHashAndLogTypeNotSupported,
                                       "get_hash_and_log: type type_=" + shared::py_repr_str(type) +
                                           " is not supported!");
  std::optional<std::string> text;
  // A node that is itself a string passes without any text, since it can serve as its own value.
  if (!can_be_none) {
    // Only a node without any text is missing: the text "null" is a value
    // like any other (a quoted 'null', a field named null).
    text = get_text(node);
    if (!text && !node.is_string())
      throw shared::UserException(codes::kGetHashAndLogNodeIsNone,
                                  "get_hash_and_log: type_=" + shared::py_repr_str(type) +
                                      " self.get_text(node)=None is None and should not be!",
                                  bound_->get_location(node));
  }
  Value token_value;
  // A given value comes first, even a null one, then a string node itself, then the node's text.
  // The text is fetched here if the check above did not do so, and a node without any is
  // registered with a null value.
  if (value) {
    token_value = *value;
  } else if (node.is_string()) {
    token_value = node;
  } else {
    if (!text) text = get_text(node);
    token_value = text ? Value(*text) : Value();
  }
  set_value(K::REGISTER_TOKEN,
            Value(shared::ValueMap{
                {"function", Value(std::string(row->function))}, {"value", token_value}, {"type", Value(type)}}),
            h);
  return h;
}

}  // namespace tarnwick::parser
