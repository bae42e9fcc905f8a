// Action records of one parse: `AntlrAction` (one statement's action map),
// `AntlrActions` (the ordered list with the parse's debug log and comment
// tokens), the parse options `ParserOpts`, and the keys of the listener's
// value store `AntlrSetValueEnum`. The dispatcher asks the list questions by
// statement kind; the maps are shared, so a change made through one holder is
// seen through every other.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::parser {

using shared::Value;
using shared::CorvexActionType;

// ---- value-store keys -------------------------------------------------------

enum class AntlrSetValueEnum {
  FEATURE_NAME, REGISTER_FEATURE, REGISTER_TOKEN, REGISTER_NAMESPACE, SELECT_FEATURE, WHEN_CLAUSE,
  ALIASES, TAGS, FEATURE_COMMENTS, RELATION_DEFAULT, SINGLE_GROUPING_SET, COMPLEX_TYPE,
  QUERY_PROPERTIES_QNW, QUERY_PROPERTIES_QS, NAMESPACE_USE, NAMESPACE_IN, NAMESPACE_FROM,
  QUERY_PROPERTIES_SUBQUERY, NESTED_QUERY_NAME, NAMED_QUERY_DETAILS, NAMED_QUERY_DETAILS_PLUS,
  REGISTER_QUERY, CONTEXT, KEYS_ANALYTICS, KEYS_INFERENCE, NOTIFICATION_EMAIL, OWNER, CURRENT_TYPE,
  SELECT_SINGLE_TABLE, INSIDE_SQL_QUERY,
};

inline constexpr size_t kAntlrSetValueCount = 30;
// Members in declaration order.
const std::vector<AntlrSetValueEnum> &all_set_value_keys();
// The member's value, which is its name.
std::string_view to_string(AntlrSetValueEnum key);
std::optional<AntlrSetValueEnum> set_value_key_from_string(std::string_view name);

// The statement kind a value holds when it is a CorvexActionType member
// (a plain text naming one is not a member).
std::optional<CorvexActionType> action_type_member(const Value &v);

// ---- records -------------------------------------------------------------------

// A source of the "properties" maps of action records that tells one entry
// of a map it has not made yet: a reader of one property (the statement
// kind questions asked of every record) leaves the map unmade.
class PropertiesSource : public shared::ValueMapSource {
 public:
  // The entry `key` of map `index` as its filled map would hold it, or null
  // when that map has no such key.
  virtual const Value *entry(uint32_t index, std::string_view key) const = 0;
  // The entries of map `index` for a reader that keeps none of them (a scan
  // over the records): fill's, where a value that fill makes for the map's
  // holders to keep may instead be one that the source shares.
  virtual void read(uint32_t index, std::vector<shared::ValueMap::Entry> &out) const { fill(index, out); }
};

// One parsed statement. `data` is a string-keyed map held by reference.
class AntlrAction {
 public:
  // `data` must be a map (ArgumentTypeError otherwise); it is not copied.
  explicit AntlrAction(Value data);
  static AntlrAction from_dict(Value data) { return AntlrAction(std::move(data)); }

  const Value &data() const { return data_; }
  void set_data(Value data);

  Value get(std::string_view key, Value default_value = Value()) const;
  // Item assignment: changes the shared map.
  void set(std::string key, Value value);
  // Fails with ArgumentTypeError when "action_type" is absent or no member.
  CorvexActionType get_action_type() const;
  Value get_property(std::string_view key, Value default_value = Value()) const;
  bool has_property(std::string_view key) const;
  bool is_temporary_create() const;
  // The entry `key` of the properties map, or null; a map its source has
  // not made yet is answered by the source, and stays unmade.
  const Value *find_property(std::string_view key) const;

  bool operator==(const AntlrAction &other) const { return data_ == other.data_; }

 private:
  const shared::ValueMap *properties() const;
  Value data_;
};

struct ParserOpts {
  bool debug = false;
  bool operator==(const ParserOpts &) const = default;
};

// What a request asks of its action list by statement kind, read in one
// pass over the records (AntlrActions::kinds): a long text holds thousands,
// and each question asked apart would read every one of them again.
struct ActionKinds {
  uint32_t present = 0;            // one bit per CorvexActionType member the list holds
  bool explain_parsing = false;    // is_explain_parsing_only
  bool multistatement = false;     // is_multistatement
  bool creates_temporary = true;   // every CREATE_FEATURES record is a temporary one

  static constexpr uint32_t bit(CorvexActionType type) { return uint32_t{1} << static_cast<uint32_t>(type); }
  bool has(CorvexActionType type) const { return (present & bit(type)) != 0; }
  // Whether every record is of one of `types`.
  bool only(std::initializer_list<CorvexActionType> types) const {
    uint32_t allowed = 0;
    for (CorvexActionType type : types) allowed |= bit(type);
    return (present & ~allowed) == 0;
  }
  bool has_transaction_boundaries() const {
    return has(CorvexActionType::START_TRANSACTION) && has(CorvexActionType::COMMIT_TRANSACTION);
  }
};

// The result of one parse.
class AntlrActions {
 public:
  AntlrActions() = default;
  // `comment_tokens` is a list value or null.
  explicit AntlrActions(std::vector<AntlrAction> actions, std::optional<std::string> debug_logs = std::nullopt,
                        Value comment_tokens = Value());
  static AntlrActions from_dict_list(const Value &data_list, std::optional<std::string> debug_logs = std::nullopt,
                                     Value comment_tokens = Value());

  std::vector<AntlrAction> actions;
  std::optional<std::string> debug_logs;
  Value comment_tokens;  // list of comment records, or null

  size_t size() const { return actions.size(); }
  auto begin() const { return actions.begin(); }
  auto end() const { return actions.end(); }
  // Negative indexes count from the end; out of range throws std::out_of_range.
  const AntlrAction &at(int64_t index) const;

  AntlrActions where_type(CorvexActionType type) const;
  bool any_of_type(CorvexActionType type) const;
  bool includes_any(std::initializer_list<CorvexActionType> types) const;
  bool includes_any(const std::vector<CorvexActionType> &types) const;
  bool is_explain_only() const;
  bool is_format_only() const;
  bool is_explain_parsing_only() const;
  bool is_prepared_statement() const;
  bool is_multistatement() const;
  bool has_transaction_boundaries() const;
  // Fails as get_action_type does on the first record without a kind.
  ActionKinds kinds() const;
  // A lazy view over the actions the predicate accepts, in order.
  template <class Pred>
  auto filter(Pred predicate) const {
    return std::views::filter(actions, std::move(predicate));
  }
  // The actions' own maps, in order (not copies).
  Value to_dict_list() const;

  bool operator==(const AntlrActions &other) const {
    return actions == other.actions && debug_logs == other.debug_logs && comment_tokens == other.comment_tokens;
  }
};

}  // namespace tarnwick::parser
