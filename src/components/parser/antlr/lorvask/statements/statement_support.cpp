// What the statement and table handlers share on the listener: store
// shortcuts, located refusals, unrecorded regions and the feature entries
// of a statement.
#include "components/parser/antlr/lorvask/statements/statement_handlers.h"

#include <memory>
#include <vector>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/errors.h"
#include "components/parser/compact_lists.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

using K = AntlrSetValueEnum;

const WalkNode &lorvask::node_ref(const Value &v) {
  if (const WalkNode *n = walk_node(v)) return *n;
  throw shared::ApplicationException(lorvask_codes::kListenerAssertion,
                                     "A statement handler met a missing parse-tree node");
}

Value lorvask::map_with_room(size_t n) {
  auto map = std::make_shared<shared::ValueMap>();
  map->reserve(n);
  return Value(std::move(map));
}

Value lorvask::map_of_shape(const shared::ValueMap &shape) { return Value(std::make_shared<shared::ValueMap>(shape)); }

Value Lorvask::text_or_null(const Value &node) const {
  if (node.is_null()) return Value();
  auto t = get_text(node);
  return t ? Value(*t) : Value();
}

void Lorvask::raise_user_exception(const Value &node, const std::string &code, const std::string &message) const {
  parser::raise_user_exception(node, code, message);
}

std::string Lorvask::checked_feature_name(const Value &node, const std::string &name) const {
  if (has_node_key_shape(name)) {
    raise_user_exception(node, lorvask::codes::kNameLooksLikeKey,
                         "Feature name '" + name + "' has the form of an internal key: choose another name.");
  }
  return name;
}

bool Lorvask::enter_unrecorded_region(const char *marker) {
  const bool outermost = unrecorded_depth++ == 0;
  if (outermost) set(K::INSIDE_SQL_QUERY, Value(marker));
  return outermost;
}

bool Lorvask::exit_unrecorded_region() {
  if (unrecorded_depth == 0) return false;
  const bool outermost = --unrecorded_depth == 0;
  if (outermost) drop(K::INSIDE_SQL_QUERY);
  return outermost;
}

std::vector<std::pair<std::string, Value>> Lorvask::_dict_to_list(K key) const {
  std::vector<std::pair<std::string, Value>> out;
  Value per_node = get(key);
  if (!per_node.is_map()) return out;
  for (const auto &[h, values] : per_node.as_map()) {
    if (values.is_list()) {
      for (const auto &v : values.as_list()) out.emplace_back(h, v);
    } else {
      out.emplace_back(h, values);
    }
  }
  return out;
}

Value Lorvask::create_features() const {
  // The store's entries in _dict_to_list's order, read in place: a list of
  // (hash, entry) pairs as long as the statement, or a list of features
  // regrown to fit, would be held beside the copies at the parse's peak.
  constexpr K stores[] = {K::REGISTER_TOKEN, K::REGISTER_FEATURE};
  // The items of a compact list follow its first item's token entries, as
  // the store would have listed them had it taken them.
  const CompactLists *lists = active_compact_lists();
  auto compact_after = [&](K store, const std::string &h) -> const CompactRun * {
    return lists && store == K::REGISTER_TOKEN ? lists->run_after_key(h) : nullptr;
  };
  size_t count = 0, records_only = 0;
  for (K store : stores)
    global_state->for_each_node(store, [&](const auto &key, uint32_t, const Value *values) {
      count += values != nullptr && values->is_list() ? values->as_list().size() : 1;
      records_only += values == nullptr ? 1 : 0;
      if (lists)
        if (const CompactRun *run = compact_after(store, key.text())) count += run->records->size();
    });
  shared::ValueList features;
  features.reserve(count);
  const bool taken = global_state->store_dropped_after_walk();
  const ExprRecords &records = global_state->records();
  // The comments by node, looked up once: most statements have none.
  const Value &comments = peek(K::FEATURE_COMMENTS);
  auto comment_of = [&](const std::string &h) {
    Value comment;
    if (!comments.is_null()) {
      if (!comments.is_map())
        throw ArgumentTypeError("store entry '" + std::string(to_string(K::FEATURE_COMMENTS)) + "' is not a map");
      if (const Value *found = comments.as_map().find(h)) comment = *found;
    }
    if (comment.is_list() && !comment.as_list().empty()) comment = comment.as_list().back();
    return comment;
  };
  // The maps of the nodes whose only entry is a record, made in one block
  // with its count that each feature's pointer shares (a map of its own on
  // the heap per feature would cost an allocation and a count block each);
  // the block has exactly their number of maps, so the maps stay where
  // they are.
  std::shared_ptr<shared::ValueMap[]> record_maps;
  size_t record_maps_used = 0;
  if (records_only != 0) record_maps = std::make_shared<shared::ValueMap[]>(records_only);
  for (K store : stores) {
    // An entry of a store that goes with the parse, held by the store
    // alone, becomes the feature itself; any other is copied (its keys
    // are distinct, so the copy is what setting them one by one would give).
    auto copy_entry = [&](const std::string &h, const Value &v) {
      const Value comment = comment_of(h);
      // A compact entry not read yet stays so: the feature's map is made
      // from it, with its key as "feature_name", when first read.
      if (taken && comment.is_null() && v.is_map() && v.map_ptr().use_count() == 1 &&
          v.as_map().deferred_source() == &records) {
        const uint32_t index = v.as_map().deferred_index();
        if ((index & ExprRecords::kNamed) == 0 && records.name_is(index, h)) {
          // The store's own map becomes the feature's, as a map the store
          // alone holds does below.
          v.as_map() = shared::ValueMap::deferred(records, index | ExprRecords::kNamed);
          features.push_back(v);
          return;
        }
      }
      Value def;
      if (taken && v.is_map() && v.map_ptr().use_count() == 1) {
        def = v;
      } else {
        // Room for the two keys set below, so the copy is not moved again.
        shared::ValueMap copy;
        if (v.is_map()) {
          copy.reserve(v.as_map().size() + 2);
          copy = v.as_map();
        }
        def = Value::map(std::move(copy));
      }
      shared::ValueMap &m = def.as_map();
      m.set("feature_name", Value(h));
      if (!comment.is_null()) m.set("feature_comments", comment);
      features.push_back(std::move(def));
    };
    global_state->for_each_node(store, [&](const auto &key, uint32_t record, const Value *values) {
      if (values == nullptr) {
        // A node's only entry, a record: the feature reads as the record
        // with its key as "feature_name", made when first read.
        Value def;
        if (record_maps_used < records_only) {
          shared::ValueMap &map = record_maps[record_maps_used++];
          map = shared::ValueMap::deferred(records, record | ExprRecords::kNamed);
          def = Value(Value::MapPtr(record_maps, &map));
        } else {
          def = Value(std::make_shared<shared::ValueMap>(shared::ValueMap::deferred(records, record | ExprRecords::kNamed)));
        }
        if (!comments.is_null())
          if (Value comment = comment_of(key.text()); !comment.is_null()) def.as_map().set("feature_comments", comment);
        features.push_back(std::move(def));
      } else if (!values->is_list()) {
        copy_entry(key.text(), *values);
      } else {
        for (const Value &v : values->as_list()) copy_entry(key.text(), v);
      }
      if (!lists) return;
      const std::string &h = key.text();
      // No comment is kept for them: they have no node of their own. Their
      // maps are made in one block that each feature's pointer shares: a
      // map of its own on the heap would cost, per item, an allocation and
      // a count block larger than the deferred map itself.
      if (const CompactRun *run = compact_after(store, h)) {
        const uint32_t n = run->records->size();
        auto block = std::make_shared<std::vector<shared::ValueMap>>();
        block->reserve(n);
        for (uint32_t i = 0; i < n; ++i) block->push_back(shared::ValueMap::deferred(*run->records, i));
        for (shared::ValueMap &m : *block) features.push_back(Value(Value::MapPtr(block, &m)));
      }
    });
  }
  return Value::list(std::move(features));
}

}  // namespace tarnwick::parser
