// The namespace resolver: a statement's feature names to absolute names,
// and the operations on whole multi-statement blocks.
#include <algorithm>
#include <unordered_set>

#include "components/translator/error_codes.h"
#include "components/translator/namespaces.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator {

namespace {

using shared::host_class_name;

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// Block ids compare as the host compares dictionary keys: strings (and
// members that stand for a string) by their text, other scalars by their
// printed form, engine objects by identity.
std::string block_key(const Value &id) {
  // The leading letter keeps kinds of id apart: the string "7" becomes "s7" and the number 7
  // becomes "r7", so they name two different blocks.
  if (const std::string *s = id.string_like()) return "s" + *s;
  switch (id.kind()) {
    case Value::Kind::List:
    case Value::Kind::Map: throw shared::TypeError("unhashable type: '" + host_class_name(id) + "'");
    case Value::Kind::Object: return "o" + std::to_string(reinterpret_cast<uintptr_t>(id.as_object().get()));
    default: return "r" + shared::py_repr(id);
  }
}

const std::string &text_of(const Value &v, const char *what) {
  if (const std::string *s = v.string_like()) return *s;
  throw shared::TypeError(std::string(what) + " must be str, not " + host_class_name(v));
}

// A name being checked, as spec_name reads it.
const std::string &text_of_name(const Value &name) {
  if (const std::string *s = name.string_like()) return *s;
  throw shared::TypeError("feature name must be str, not " + host_class_name(name));
}

const ValueMap &statement_map(const Value &statement) {
  if (!statement.is_map())
    throw shared::TypeError("'" + host_class_name(statement) + "' object has no attribute 'get'");
  return statement.as_map();
}

// A missing or non-text action type is simply no match, but a statement that is not a map raises a
// TypeError from statement_map.
bool action_type_is(const Value &statement, std::string_view type) {
  const Value *v = statement_map(statement).find("action_type");
  if (!v) return false;
  const std::string *text = v->string_like();  // a CorvexActionType member reads as its name
  return text && *text == type;
}

}  // namespace

// ---- defined features per block ---------------------------------------------

bool DefinedFeatures::contains(const Value &multistatement_id, const std::string &name) const {
  auto it = index_.find(block_key(multistatement_id));
  return it != index_.end() && blocks_[it->second].names.contains(name);
}

void DefinedFeatures::add(const Value &multistatement_id, const std::string &name) {
  // The value offered is the position the new block will take. If the key exists, emplace leaves
  // its old position alone and nothing is appended, so index_ and blocks_ stay in step. With two
  // blocks held, a new id gets position 2.
  auto [it, inserted] = index_.emplace(block_key(multistatement_id), blocks_.size());
  if (inserted) blocks_.push_back(Block{multistatement_id, {}});
  blocks_[it->second].names.insert(name);
}

const std::unordered_set<std::string> *DefinedFeatures::find(const Value &multistatement_id) const {
  // Looking up an unknown id creates no block. The pointer leads into an element of blocks_, so it
  // must not be kept across a call that adds one.
  auto it = index_.find(block_key(multistatement_id));
  return it == index_.end() ? nullptr : &blocks_[it->second].names;
}

std::unordered_set<std::string> *DefinedFeatures::find(const Value &multistatement_id) {
  auto it = index_.find(block_key(multistatement_id));
  return it == index_.end() ? nullptr : &blocks_[it->second].names;
}

std::unordered_set<std::string> &DefinedFeatures::names_of(const Value &multistatement_id) {
  auto [it, inserted] = index_.emplace(block_key(multistatement_id), blocks_.size());
  if (inserted) blocks_.push_back(Block{multistatement_id, {}});
  return blocks_[it->second].names;
}

void DefinedFeatures::clear() {
  // Both go together: positions left in index_ would point past the end of the emptied blocks_.
  blocks_.clear();
  index_.clear();
}

// ---- resolution ----------------------------------------------------------------

void NamespaceResolver::add_absolute_feature(const std::string &feature_name, const std::string &absolute_name) {
  absolute_feature_mapping.set(feature_name, absolute_name);
}

// The dot is part of each prefix, so "TW.X" and "LOCAL.X" are qualified while "TWX" and "local.x"
// are not.
bool NamespaceResolver::_is_already_qualified(std::string_view feature_name) {
  return starts_with(feature_name, kRegistryPrefix) || starts_with(feature_name, kLocalPrefix);
}

// Only the part before the first dot counts: "_d.X" is an aliased reference, while "A._B" and "_X"
// are not.
bool NamespaceResolver::_is_aliased_reference(std::string_view feature_name) {
  size_t dot = feature_name.find('.');
  return dot != std::string_view::npos && starts_with(feature_name.substr(0, dot), "_");
}

// Runs in passes over the statement: name form, repeats within the statement, repeats against
// earlier statements of the block, and last the recording. Recording sooner would let a refused
// statement block a corrected one that returns the same names.
void NamespaceResolver::_validate_input(const std::vector<FeatureSpec> &features, const NamespaceContext &) {
  std::vector<const FeatureSpec *> returned;
  for (const FeatureSpec &spec : features) {
    const std::string &name = spec_name(spec);
    // Only an aliased reference (`_alias.NAME`) may begin with "_".
    if (starts_with(name, "_") && name.find('.') == std::string::npos)
      throw shared::UserException(codes::FEATURE_NAME_UNDERSCORE, "Feature name cannot start with underscore: " + name);
    if (spec.is_returned.truthy()) returned.push_back(&spec);
  }

  // The set views the names held by the specs, which stay unchanged during the call. It ignores
  // block ids, so a name returned twice in one statement is refused even under two different ids.
  std::unordered_set<std::string_view> seen;
  seen.reserve(returned.size());
  for (const FeatureSpec *spec : returned) {
    const std::string &name = spec_name(*spec);
    if (!seen.insert(name).second)
      throw shared::UserException(codes::DUPLICATE_FEATURE_DEFINITION, "Duplicate feature definition: " + name);
  }
  // The specs of a statement share their block id: its names are looked
  // up once per run of specs with the same id text (any other id is looked
  // up for each spec, as its key may not follow its text).
  auto same_block = [](const Value *last, const Value &id) {
    if (!last) return false;
    const std::string *a = last->string_like(), *b = id.string_like();
    return a && b && *a == *b;
  };
  const Value *last = nullptr;
  const std::unordered_set<std::string> *known = nullptr;
  // Uses find rather than names_of, so a statement refused here leaves no empty block behind. No
  // block is added during this loop, which keeps `known` valid through a run.
  for (const FeatureSpec *spec : returned) {
    if (!same_block(last, spec->multistatement_id)) {
      known = defined_features.find(spec->multistatement_id);
      last = &spec->multistatement_id;
    }
    const std::string &name = spec_name(*spec);
    if (known && known->contains(name))
      throw shared::UserException(codes::DUPLICATE_FEATURE_DEFINITION, "Duplicate feature definition: " + name);
  }
  // Recorded only once every check passed; a later failure of the same call
  // (an unknown alias) leaves them recorded.
  last = nullptr;
  // names_of may add a block and move the others, which ends the life of the earlier pointer. It
  // is fetched again whenever the id changes, and no block is added within a run.
  std::unordered_set<std::string> *names = nullptr;
  for (const FeatureSpec *spec : returned) {
    if (!same_block(last, spec->multistatement_id)) {
      names = &defined_features.names_of(spec->multistatement_id);
      last = &spec->multistatement_id;
    }
    names->insert(spec_name(*spec));
  }
}

// Splits at the first dot and keeps the rest whole: with _d standing for TW.DATA, "_d.X.Y" becomes
// "TW.DATA.X.Y".
std::string NamespaceResolver::_resolve_alias(const std::string &feature_name, const ValueMap &alias_mapping) {
  size_t dot = feature_name.find('.');
  // answer() calls this after _is_aliased_reference has found a dot, so the check matters for
  // direct callers of this static method.
  if (dot == std::string::npos)
    throw shared::UserException(codes::INVALID_ALIAS_REFERENCE, "Invalid aliased reference: " + feature_name);
  std::string alias = feature_name.substr(0, dot);
  const Value *ns = alias_mapping.find(alias);
  if (!ns) throw shared::UserException(codes::ALIAS_NOT_FOUND, "Alias not found: " + alias);
  return text_of(*ns, "namespace") + "." + feature_name.substr(dot + 1);
}

std::string NamespaceResolver::_resolve_remaining_feature(const std::string &feature_name,
                                                          const Value &unnamed_namespace,
                                                          const Resolved &already_resolved) const {
  // find gives null when the statement has not resolved the name yet, and remaining_feature reads
  // that as "no earlier answer".
  return remaining_feature(feature_name, unnamed_namespace, already_resolved.find(feature_name));
}

std::string NamespaceResolver::remaining_feature(const std::string &feature_name, const Value &unnamed_namespace,
                                                 const std::string *earlier) const {
  std::string absolute = earlier ? *earlier : std::string();
  remaining_into(feature_name, unnamed_namespace, earlier != nullptr, absolute);
  return absolute;
}

// Tries the sources in order of precedence: registry mapping, the statement's earlier local
// answer, the unnamed namespace, then "LOCAL.". A used X with unnamed namespace TW.DATA becomes
// "TW.DATA.X"; with none it becomes "LOCAL.X".
void NamespaceResolver::remaining_into(const std::string &feature_name, const Value &unnamed_namespace, bool earlier,
                                       std::string &absolute) const {
  // Tested before the earlier answer, so a name the statement first resolved to "LOCAL.X" is
  // overwritten when a later use finds it in the registry mapping.
  if (const std::string *known = absolute_feature_mapping.find(feature_name)) {
    absolute = *known;
  } else if (earlier && starts_with(absolute, kLocalPrefix)) {
    // The statement's own local answer stands.
  } else if (unnamed_namespace.truthy()) {
    // An earlier answer that is not local is rebuilt here. For a name returned into CREATE IN the
    // result is the same, because that namespace is also the statement's unnamed one.
    const std::string &ns = text_of(unnamed_namespace, "namespace");
    absolute.assign(ns).append(".").append(feature_name);
  } else {
    absolute.assign(kLocalPrefix).append(feature_name);
  }
}

NamespaceResolver::Resolved NamespaceResolver::resolve_features(const std::vector<FeatureSpec> &features,
                                                                const NamespaceContext &context) {
  std::vector<uint32_t> places;
  return resolve_features(features, context, places);
}

NamespaceResolver::ContextReadings NamespaceResolver::checked_context(const NamespaceContext &context) const {
  // Braced initializers are evaluated left to right, so a non-text alias is reported by the
  // mapping before the unnamed namespace is looked for.
  return ContextReadings{context.get_alias_mapping(), context.get_unnamed_namespace()};
}

void NamespaceResolver::answer(const std::string &name, bool is_returned, bool is_with_feature, bool earlier,
                               const NamespaceContext &context, const ContextReadings &readings,
                               std::string &absolute) const {
  // The order of the tests matters. A qualified name is copied as it is, without consulting the
  // registry mapping, and an aliased one goes through its alias even when it is marked as
  // returned. What remains is a plain name, treated by whether it is returned or used.
  if (_is_already_qualified(name)) {
    absolute = name;
  } else if (_is_aliased_reference(name)) {
    absolute = _resolve_alias(name, readings.alias_mapping);
  } else if (is_returned) {
    // A WITH feature stays private to the request even when the statement has a CREATE IN
    // namespace: with "TW.OUT", a returned X becomes "TW.OUT.X", but a returned WITH feature X
    // becomes "LOCAL.X".
    if (!is_with_feature && context.ns_create_in.truthy()) {
      const std::string &in = text_of(context.ns_create_in, "ns_create_in");
      absolute.assign(in).append(".").append(name);
    } else {
      absolute.assign(kLocalPrefix).append(name);
    }
  } else {
    remaining_into(name, readings.unnamed_namespace, earlier, absolute);
  }
}

NamespaceResolver::Resolved NamespaceResolver::resolve_features(const std::vector<FeatureSpec> &features,
                                                                const NamespaceContext &context,
                                                                std::vector<uint32_t> &places) {
  // The namespace checks come before _validate_input because that call records returned names. A
  // bad namespace therefore leaves defined_features untouched, whereas a failure in
  // checked_context or in an alias lookup comes after the recording.
  context.validate_single_unnamed();
  context.validate_namespace_names();
  _validate_input(features, context);

  Resolved resolved;
  resolved.reserve(features.size());
  places.clear();
  places.reserve(features.size());
  const ContextReadings readings = checked_context(context);
  constexpr size_t kAbsent = static_cast<size_t>(-1);
  for (const FeatureSpec &spec : features) {
    const std::string &name = spec_name(spec);
    // A repeated name keeps its first place, and its value is recomputed from the later spec.
    // Specs X, Y, X give places 0, 1, 0.
    const size_t place = resolved.index_of(name);
    if (place == kAbsent) {
      std::string absolute;
      answer(name, spec.is_returned.truthy(), spec.is_with_feature.truthy(), false, context, readings, absolute);
      // Taken before set, while the size still equals the position the new name will get.
      places.push_back(static_cast<uint32_t>(resolved.size()));
      resolved.set(name, std::move(absolute));
    } else {
      places.push_back(static_cast<uint32_t>(place));
      // Hands over the stored answer itself, so that remaining_into can see a "LOCAL." result and
      // leave it standing.
      answer(name, spec.is_returned.truthy(), spec.is_with_feature.truthy(), true, context, readings,
             *resolved.find(name));
    }
  }
  return resolved;
}

void NamespaceResolver::resolve_asks(const std::vector<NameAsk> &asks, size_t names, const NamespaceContext &context,
                                     StatementAnswers &out) {
  // A statement that declares no namespace (most of a request's) has none
  // to check: no alias and no unnamed namespace.
  const bool no_namespaces = context.ns_use.is_list() && context.ns_use.as_list().empty() &&
                             !context.ns_create_in.truthy() && context.ns_from.is_list() &&
                             context.ns_from.as_list().empty();
  // A namespace field that is not a list also lands here, so the validators raise their TypeError
  // instead of the field being taken for empty.
  if (!no_namespaces) {
    context.validate_single_unnamed();
    context.validate_namespace_names();
  }
  // Cleared before the names are checked, so after an exception `out` holds no answers from the
  // previous statement, though it may hold part of this one's.
  out.entries.clear();
  out.places.clear();
  out.ids.clear();
  // Numbers index these three vectors directly, so each ask's id must be below `names`. With 100
  // slots and 101 names the room becomes 150. The tables never shrink, and slots already in use
  // keep their marks.
  if (ask_places_.size() < names) {
    // Grown by half again at least: the count rises by a name or two per
    // statement.
    const size_t room = std::max(names, ask_places_.size() + ask_places_.size() / 2);
    ask_places_.resize(room, {0, 0});
    ask_returned_.resize(room, 0);
    ask_defined_.resize(room, 0);
  }
  // Raising the stamp makes the marks of earlier statements stale at once, with no clearing of the
  // tables. A statement that fails has used up its stamp too, so its marks do not count against
  // the next one.
  const uint32_t stamp = ++ask_stamp_;  // 0: no statement yet

  // The checks of _validate_input, in its order, the names found by number.
  size_t returned = 0;
  for (const NameAsk &ask : asks) {
    // Refuses names without text before anything else is done with them, which is why the later
    // loops may dereference string_like() unchecked.
    const std::string &name = text_of_name(*ask.name);
    if (starts_with(name, "_") && name.find('.') == std::string::npos)
      throw shared::UserException(codes::FEATURE_NAME_UNDERSCORE, "Feature name cannot start with underscore: " + name);
    returned += ask.is_returned ? 1 : 0;
  }
  // A statement that returns nothing skips the duplicate checks and the recording.
  if (returned != 0) {
    for (const NameAsk &ask : asks) {
      if (!ask.is_returned) continue;
      // A mark equal to the current stamp means this statement has already returned the same
      // number. An older mark is no repeat here; repeats across statements are caught by the next
      // loop.
      if (ask_returned_[ask.id] == stamp)
        throw shared::UserException(codes::DUPLICATE_FEATURE_DEFINITION,
                                    "Duplicate feature definition: " + *ask.name->string_like());
      ask_returned_[ask.id] = stamp;
    }
    // A separate pass, so a repeat within the statement is reported ahead of a clash with an
    // earlier one, as in _validate_input. Nothing in this class resets ask_defined_, so a resolver
    // used this way serves a single block.
    for (const NameAsk &ask : asks)
      if (ask.is_returned && ask_defined_[ask.id])
        throw shared::UserException(codes::DUPLICATE_FEATURE_DEFINITION,
                                    "Duplicate feature definition: " + *ask.name->string_like());
    // Recorded only when every check passed.
    for (const NameAsk &ask : asks)
      if (ask.is_returned) ask_defined_[ask.id] = 1;
  }

  // Empty readings mean an empty alias mapping and a null unnamed namespace: an aliased name
  // raises ALIAS_NOT_FOUND, and a used name gets its registry or "LOCAL." answer.
  const ContextReadings readings = no_namespaces ? ContextReadings{} : checked_context(context);
  out.places.reserve(asks.size());
  for (const NameAsk &ask : asks) {
    const std::string &name = *ask.name->string_like();
    // Bound by reference, so the stamp and place written below are stored in the table for later
    // asks of the same number.
    auto &[entry_stamp, place] = ask_places_[ask.id];
    const bool earlier = entry_stamp == stamp;
    // First ask of this number in the statement. Asks numbered 7, 3, 7 give ids 7, 3 and places 0,
    // 1, 0. The empty string is a placeholder that answer() overwrites, since `earlier` is false.
    if (!earlier) {
      entry_stamp = stamp;
      place = static_cast<uint32_t>(out.entries.size());
      out.entries.emplace_back(name, std::string());
      out.ids.push_back(ask.id);
    }
    answer(name, ask.is_returned, ask.is_with_feature, earlier, context, readings, out.entries[place].second);
    out.places.push_back(place);
  }
}

bool NamespaceResolver::_all_returned_features_local(const std::vector<FeatureSpec> &features,
                                                     const Resolved &resolved) const {
  // Stays false when nothing is returned, so a statement without returned features does not count
  // as local.
  bool any = false;
  for (const FeatureSpec &spec : features) {
    if (!spec.is_returned.truthy()) continue;
    any = true;
    const std::string &name = spec_name(spec);
    const std::string *absolute = resolved.find(name);
    // The scan stops at the first non-local name, so a returned name missing from `resolved`
    // raises only if no such name comes before it.
    if (!absolute) throw shared::KeyError(name);
    if (!starts_with(*absolute, kLocalPrefix)) return false;
  }
  return any;
}

// ---- multi-statement blocks -------------------------------------------------------

void NamespaceResolver::set_multistatement_use(const std::string &multistatement_id, Value use_mappings) {
  multistatement_use.set(multistatement_id, std::move(use_mappings));
}

bool NamespaceResolver::_is_start_transaction(const Value &statement) {
  return action_type_is(statement, "START_TRANSACTION");
}

bool NamespaceResolver::_is_commit_transaction(const Value &statement) {
  return action_type_is(statement, "COMMIT_TRANSACTION");
}

// Features keep statement order and repeats are not removed. A statement without "features" is
// skipped, but one whose "features" is null or another non-list raises.
Value NamespaceResolver::_extract_all_features_from_statements(const Value &statements) {
  if (!statements.is_list())
    throw shared::TypeError("'" + host_class_name(statements) + "' object is not iterable");
  ValueList features;
  for (const Value &statement : statements.as_list()) {
    const Value *own = statement_map(statement).find("features");
    if (!own) continue;
    if (!own->is_list())
      throw shared::TypeError("'" + host_class_name(*own) + "' object is not iterable");
    features.insert(features.end(), own->as_list().begin(), own->as_list().end());
  }
  return Value(std::move(features));
}

Value NamespaceResolver::_merge_transaction_statements(const Value &statements) {
  ValueMap merged;
  merged.set("action_type", Value("MERGED_TRANSACTION"));
  merged.set("statements", statements);
  merged.set("features", _extract_all_features_from_statements(statements));
  return Value(std::move(merged));
}

// Walks the list once with a flag and an open block. The records A, START, B, C, COMMIT, D become
// A, a merged record holding B and C, and D.
Value NamespaceResolver::flatten_multistatement(const Value &statements) const {
  if (!statements.is_list())
    throw shared::TypeError("'" + host_class_name(statements) + "' object is not iterable");
  ValueList flattened;
  Value block = Value::list();
  bool in_transaction = false;
  for (const Value &statement : statements.as_list()) {
    if (_is_start_transaction(statement)) {
      in_transaction = true;
      block = Value::list();
    } else if (_is_commit_transaction(statement)) {
      // START directly followed by COMMIT still yields a merged record, with empty lists. A COMMIT
      // outside a block adds nothing to the result.
      if (in_transaction) flattened.push_back(_merge_transaction_statements(block));
      in_transaction = false;
      // A new list is made rather than the old one emptied, because the merged record just pushed
      // holds that very list.
      block = Value::list();
    } else if (in_transaction) {
      block.as_list().push_back(statement);
    } else {
      flattened.push_back(statement);
    }
  }
  return Value(std::move(flattened));
}

}  // namespace tarnwick::translator
