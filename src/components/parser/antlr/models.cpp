// Action records: queries by statement kind over the parsed action list.
#include "components/parser/antlr/models.h"

#include <array>
#include <atomic>
#include <typeinfo>

#include "components/parser/errors.h"

namespace tarnwick::parser {

namespace {

// Wraps the parsed statements as checked records and answers questions about the kinds they hold.
// A record is a map whose "action_type" entry must be a CorvexActionType member and whose
// "properties" entry, if there, must be a map; both are checked when read, not when the record is
// made. The list's questions all go through get_action_type, either by scanning for one kind or by
// the single pass in kinds(), so a malformed record raises from any of them that reaches it.
constexpr std::array<std::string_view, kAntlrSetValueCount> kKeyNames = {
    "FEATURE_NAME", "REGISTER_FEATURE", "REGISTER_TOKEN", "REGISTER_NAMESPACE", "SELECT_FEATURE",
    "WHEN_CLAUSE", "ALIASES", "TAGS", "FEATURE_COMMENTS", "RELATION_DEFAULT", "SINGLE_GROUPING_SET",
    "COMPLEX_TYPE", "QUERY_PROPERTIES_QNW", "QUERY_PROPERTIES_QS", "NAMESPACE_USE", "NAMESPACE_IN",
    "NAMESPACE_FROM", "QUERY_PROPERTIES_SUBQUERY", "NESTED_QUERY_NAME", "NAMED_QUERY_DETAILS",
    "NAMED_QUERY_DETAILS_PLUS", "REGISTER_QUERY", "CONTEXT", "KEYS_ANALYTICS", "KEYS_INFERENCE",
    "NOTIFICATION_EMAIL", "OWNER", "CURRENT_TYPE", "SELECT_SINGLE_TABLE", "INSIDE_SQL_QUERY"};

// Statement kinds that never make a request a multi-statement one.
constexpr std::array<CorvexActionType, 4> kMultistatementExempt = {
    CorvexActionType::EXPLAIN, CorvexActionType::DESCRIBE, CorvexActionType::FORMAT,
    CorvexActionType::USE_GLOBAL_PROPERTIES};

bool is_exempt(CorvexActionType t) {
  for (auto e : kMultistatementExempt)
    if (e == t) return true;
  return false;
}

}  // namespace

std::optional<CorvexActionType> action_type_member(const Value &v) {
  // Asked of every record many times over a request: the object is looked
  // at in place, without taking a count on it.
  if (!v.is_object()) return std::nullopt;
  // The raw pointer is borrowed from `v` and must not outlive it.
  const shared::HostObject *object = v.as_object().get();
  if (object == nullptr) return std::nullopt;
  // An exact type match allows the cheap static cast; the dynamic cast is left for classes derived
  // from EnumMember.
  const auto *member = typeid(*object) == typeid(shared::EnumMember) ? static_cast<const shared::EnumMember *>(object)
                                                                     : dynamic_cast<const shared::EnumMember *>(object);
  // Descriptors are compared by address, so a member of another enum with the same index is not
  // taken for an action kind.
  if (!member || &member->descriptor() != &shared::enum_descriptor<CorvexActionType>()) return std::nullopt;
  return static_cast<CorvexActionType>(member->index());
}

const std::vector<AntlrSetValueEnum> &all_set_value_keys() {
  // Built once, on the first call; the reference stays valid afterwards. The cast relies on the
  // keys being numbered from 0 without gaps.
  static const std::vector<AntlrSetValueEnum> keys = [] {
    std::vector<AntlrSetValueEnum> out;
    for (size_t i = 0; i < kAntlrSetValueCount; ++i) out.push_back(static_cast<AntlrSetValueEnum>(i));
    return out;
  }();
  return keys;
}

// The enum value is the position in kKeyNames, so a key added or moved in the enum needs the same
// change in the table, or names shift silently.
std::string_view to_string(AntlrSetValueEnum key) { return kKeyNames[static_cast<size_t>(key)]; }

// The inverse of to_string: an exact, case-sensitive match, with nullopt for an unknown name.
std::optional<AntlrSetValueEnum> set_value_key_from_string(std::string_view name) {
  for (size_t i = 0; i < kKeyNames.size(); ++i)
    if (kKeyNames[i] == name) return static_cast<AntlrSetValueEnum>(i);
  return std::nullopt;
}

// ---- AntlrAction ------------------------------------------------------------

AntlrAction::AntlrAction(Value data) { set_data(std::move(data)); }

// The check comes before the move, so a rejected value leaves the old data in place. The other
// methods call as_map() without a test and rely on this one.
void AntlrAction::set_data(Value data) {
  if (!data.is_map()) throw ArgumentTypeError("AntlrAction data must be a dict");
  data_ = std::move(data);
}

// The default stands in for a missing key only; a stored null is returned as it is.
Value AntlrAction::get(std::string_view key, Value default_value) const {
  const Value *v = data_.as_map().find(key);
  return v ? *v : default_value;
}

void AntlrAction::set(std::string key, Value value) { data_.as_map().set(std::move(key), std::move(value)); }

CorvexActionType AntlrAction::get_action_type() const {
  // The listener writes the kind as a record's first entry.
  const shared::ValueMap &m = data_.as_map();
  const auto &entries = m.entries();
  // The position is only a shortcut: a record with its entries in another order is still found by
  // the search.
  const Value *v = !entries.empty() && entries.front().first == "action_type" ? &entries.front().second
                                                                               : m.find("action_type");
  if (!v) throw ArgumentTypeError("action has no 'action_type'");
  auto t = action_type_member(*v);
  if (!t) throw ArgumentTypeError("'action_type' is not a CorvexActionType member");
  return *t;
}

// Null means the record has no "properties" entry; an entry that is not a map raises. The pointer
// leads into this record's data, so it must not be kept past a change to it.
const shared::ValueMap *AntlrAction::properties() const {
  // The listener writes the properties second or third: looked at there
  // before the map is searched.
  const shared::ValueMap &m = data_.as_map();
  const auto &entries = m.entries();
  const Value *p = entries.size() > 1 && entries[1].first == "properties"   ? &entries[1].second
                   : entries.size() > 2 && entries[2].first == "properties" ? &entries[2].second
                                                                            : m.find("properties");
  if (!p) return nullptr;
  if (!p->is_map()) throw ArgumentTypeError("'properties' of an action must be a dict");
  return &p->as_map();
}

namespace {

// The source of a deferred properties map when it answers entry by entry.
// A request asks this of the same source class many times over: the last
// class found to be one is recognised by its type alone, without the
// search of a cast.
const PropertiesSource *properties_source(const shared::ValueMapSource *source) {
  if (source == nullptr) return nullptr;
  // Relaxed order is enough: the pointer is to a type_info that lives as long as the program, and
  // a stale one only costs a dynamic cast.
  static std::atomic<const std::type_info *> known{nullptr};
  const std::type_info &type = typeid(*source);
  // This exact type has passed the dynamic cast below before, which is what makes the static cast
  // valid. If two source classes alternate, each replaces the other here and the answers stay
  // right.
  if (&type == known.load(std::memory_order_relaxed)) return static_cast<const PropertiesSource *>(source);
  const auto *properties = dynamic_cast<const PropertiesSource *>(source);
  if (properties != nullptr) known.store(&type, std::memory_order_relaxed);
  return properties;
}

}  // namespace

// Null covers both a record without properties and a missing key. A deferred map whose source can
// answer by entry is asked for that one key at its index; other maps are searched as usual.
const Value *AntlrAction::find_property(std::string_view key) const {
  const shared::ValueMap *props = properties();
  if (!props) return nullptr;
  if (const PropertiesSource *source = properties_source(props->deferred_source()))
    return source->entry(props->deferred_index(), key);
  return props->find(key);
}

Value AntlrAction::get_property(std::string_view key, Value default_value) const {
  const Value *v = find_property(key);
  return v ? *v : default_value;
}

bool AntlrAction::has_property(std::string_view key) const { return find_property(key) != nullptr; }

// The kind is tested first, so other statements never have their properties read. A missing,
// non-string or differently cased mode counts as not temporary.
bool AntlrAction::is_temporary_create() const {
  if (get_action_type() != CorvexActionType::CREATE_FEATURES) return false;
  const Value *mode = find_property("mode_temporary");
  return mode && mode->is_string() && mode->as_string() == "TEMPORARY";
}

// ---- AntlrActions -----------------------------------------------------------

AntlrActions::AntlrActions(std::vector<AntlrAction> actions_, std::optional<std::string> debug_logs_,
                           Value comment_tokens_)
    : actions(std::move(actions_)), debug_logs(std::move(debug_logs_)), comment_tokens(std::move(comment_tokens_)) {
  if (!comment_tokens.is_null() && !comment_tokens.is_list())
    throw ArgumentTypeError("comment_tokens must be a list or None");
}

AntlrActions AntlrActions::from_dict_list(const Value &data_list, std::optional<std::string> debug_logs,
                                          Value comment_tokens) {
  if (!data_list.is_list()) throw ArgumentTypeError("from_dict_list expects a list of dicts");
  std::vector<AntlrAction> out;
  out.reserve(data_list.as_list().size());
  for (const Value &element : data_list.as_list()) out.push_back(AntlrAction::from_dict(element));
  return AntlrActions(std::move(out), std::move(debug_logs), std::move(comment_tokens));
}

// A negative index counts from the end: with 3 records, -1 gives 2 and -3 gives 0, while -4 gives
// -1 and raises. An empty list raises for every index.
const AntlrAction &AntlrActions::at(int64_t index) const {
  const int64_t n = static_cast<int64_t>(actions.size());
  const int64_t i = index < 0 ? index + n : index;
  if (i < 0 || i >= n) throw std::out_of_range("list index out of range");
  return actions[static_cast<size_t>(i)];
}

// Copies the matching records in their order; debug logs and comment tokens are not passed on.
AntlrActions AntlrActions::where_type(CorvexActionType type) const {
  std::vector<AntlrAction> out;
  for (const auto &a : actions)
    if (a.get_action_type() == type) out.push_back(a);
  return AntlrActions(std::move(out));
}

bool AntlrActions::any_of_type(CorvexActionType type) const {
  for (const auto &a : actions)
    if (a.get_action_type() == type) return true;
  return false;
}

// Scans the records once per type, stopping at the first hit; an empty type list gives false.
bool AntlrActions::includes_any(std::initializer_list<CorvexActionType> types) const {
  for (auto t : types)
    if (any_of_type(t)) return true;
  return false;
}

bool AntlrActions::includes_any(const std::vector<CorvexActionType> &types) const {
  for (auto t : types)
    if (any_of_type(t)) return true;
  return false;
}

// One EXPLAIN record is enough, whatever else the list holds.
bool AntlrActions::is_explain_only() const { return any_of_type(CorvexActionType::EXPLAIN); }
bool AntlrActions::is_format_only() const { return any_of_type(CorvexActionType::FORMAT); }
bool AntlrActions::is_prepared_statement() const {
  return any_of_type(CorvexActionType::PREPARE_PREPARED_STATEMENT);
}

bool AntlrActions::is_explain_parsing_only() const { return kinds().explain_parsing; }

bool AntlrActions::is_multistatement() const { return kinds().multistatement; }

// Gathers in one pass what would otherwise take a scan per question.
ActionKinds AntlrActions::kinds() const {
  static_assert(static_cast<size_t>(CorvexActionType::COMMIT_TRANSACTION) < 32, "one bit per kind");
  ActionKinds out;
  // A request is a multi-statement one when it holds more than one record
  // of a kind that is not exempt, one of which may not stand alone.
  size_t counted = 0;
  // Stays true while the counted records are all selects, prepares or temporary creates. Two
  // selects give counted 2 but no multi-statement; a select and a plain create clear the flag and
  // give one; an EXPLAIN with a plain create counts only 1 and does not.
  bool alone_only = true;
  for (const auto &a : actions) {
    const CorvexActionType t = a.get_action_type();
    // Set before the exemption test below, so exempt kinds are present too.
    out.present |= ActionKinds::bit(t);
    if (t == CorvexActionType::EXPLAIN && !out.explain_parsing) {
      const Value *output = a.data().as_map().find("output");
      if (output && output->is_list())
        for (const Value &kind : output->as_list())
          if (kind.is_string() && kind.as_string() == "PARSING") out.explain_parsing = true;
    }
    const bool temporary_create = t == CorvexActionType::CREATE_FEATURES && a.is_temporary_create();
    // A single plain create clears this for the whole request, whatever temporary creates stand
    // beside it.
    if (t == CorvexActionType::CREATE_FEATURES && !temporary_create) out.creates_temporary = false;
    if (is_exempt(t)) continue;
    ++counted;
    if (t != CorvexActionType::SELECT_FEATURES && t != CorvexActionType::PREPARE_PREPARED_STATEMENT &&
        !temporary_create)
      alone_only = false;
  }
  out.multistatement = !alone_only && counted > 1;
  return out;
}

// Only presence counts: the order and number of the two kinds do not matter.
bool AntlrActions::has_transaction_boundaries() const {
  return any_of_type(CorvexActionType::START_TRANSACTION) && any_of_type(CorvexActionType::COMMIT_TRANSACTION);
}

Value AntlrActions::to_dict_list() const {
  shared::ValueList out;
  out.reserve(actions.size());
  for (const auto &a : actions) out.push_back(a.data());
  return Value(std::move(out));
}

}  // namespace tarnwick::parser
