// Namespaces of feature names. Every feature a request defines or uses ends
// up with an absolute name that begins with "TW." (a namespace of the
// registry) or "LOCAL." (private to the request):
//
//   - a name that is already absolute is never changed;
//   - aliases begin with "_" and only aliases may: a feature reached through
//     an alias is written `_alias.NAME`, any other name beginning with "_"
//     is refused;
//   - no feature is defined twice within one multi-statement block;
//   - at most one namespace of a statement is given without an alias, and
//     every namespace name begins with "TW.".
//
// Prefix tests are case-sensitive on the upper-case spellings; names and
// namespaces are never re-cased.
//
// `FeatureSpec` is one name as a statement writes it, `NamespaceContext` the
// namespaces in force for the statement (USE, CREATE FEATURES ... IN, FROM),
// and `NamespaceResolver` turns a statement's specs into absolute names. The
// records hold host values, as the parsed values hand them over; a namespace
// entry is a two-item list (namespace, alias or null), shared with whoever
// built the context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "datamodel/misc/ordered_map.h"
#include "shared/value.h"

namespace tarnwick::translator {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

inline constexpr std::string_view kRegistryPrefix = "TW.";
inline constexpr std::string_view kLocalPrefix = "LOCAL.";

// One feature name being resolved. `is_returned` and `is_with_feature` are
// read for their truth only; `statement_id` is carried for the caller.
struct FeatureSpec {
  Value name;
  Value is_returned;
  Value statement_id;
  Value multistatement_id;
  Value is_with_feature = Value(false);

  bool operator==(const FeatureSpec &) const = default;
  // FeatureSpec(name='X', is_returned=True, ...)
  std::string repr() const;
};

// The namespaces in force for one statement. `ns_use` and `ns_from` are
// lists of (namespace, alias or null) entries; `ns_create_in` is a string,
// empty or null.
struct NamespaceContext {
  Value ns_use;
  Value ns_create_in;
  Value ns_from;

  bool operator==(const NamespaceContext &) const = default;
  std::string repr() const;

  // USE entries, then (ns_create_in, null) when it is set, then FROM
  // entries: a new list holding the context's own entry lists.
  Value get_all_namespaces() const;
  // UserException MULTIPLE_UNNAMED_NAMESPACES when more than one entry has
  // a null alias.
  void validate_single_unnamed() const;
  // UserException INVALID_NAMESPACE_NAME for the first namespace without
  // the "TW." prefix.
  void validate_namespace_names() const;
  // The namespace of the first entry with a null alias, or null.
  Value get_unnamed_namespace() const;
  // Alias -> namespace for every alias that is neither null nor empty; a
  // later entry replaces an earlier one in place.
  ValueMap get_alias_mapping() const;
};

// The (namespace, alias) items of one entry; the host's unpacking errors
// (ValueError, TypeError) for anything but a two-item list.
std::pair<const Value &, const Value &> unpack_namespace_entry(const Value &entry);

NamespaceContext create_namespace_context_from_antlr(Value use_mappings, Value create_in_namespace,
                                                     Value from_mappings);
// One spec per entry (a map): "name", "as_name", "statement_id" and
// "multistatement_id", absent keys giving "", false, "" and "".
std::vector<FeatureSpec> create_feature_specs_from_antlr(const Value &antlr_features);

// Names returned so far per multi-statement block. Block ids are host
// values (a string, or null when the caller gave none); lists and maps are
// refused as the host refuses unhashable keys.
class DefinedFeatures {
 public:
  bool contains(const Value &multistatement_id, const std::string &name) const;
  void add(const Value &multistatement_id, const std::string &name);
  // The names of a block, or null when it has none yet.
  const std::unordered_set<std::string> *find(const Value &multistatement_id) const;
  std::unordered_set<std::string> *find(const Value &multistatement_id);
  // The names of a block, the block added when it is new (the reference
  // lasts until another block is added).
  std::unordered_set<std::string> &names_of(const Value &multistatement_id);
  // The blocks in order of first use, with their names.
  struct Block {
    Value id;
    std::unordered_set<std::string> names;
  };
  const std::vector<Block> &blocks() const { return blocks_; }
  void clear();

 private:
  std::vector<Block> blocks_;
  std::unordered_map<std::string, size_t> index_;
};

// One name of a statement as a caller that keeps its records elsewhere
// asks for it: the name as written (read as text by the checks, the host's
// TypeError otherwise), its number (the same number for the same text,
// numbers below the caller's count of names) and the truth of its flags.
struct NameAsk {
  const Value *name;
  uint32_t id;
  bool is_returned;
  bool is_with_feature;
};

// What one statement's names resolve to: each name once, in order of first
// occurrence, with the answer of its last ask (the entries of
// resolve_features' result), and each ask's place among them.
struct StatementAnswers {
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<uint32_t> places;
  std::vector<uint32_t> ids;  // of the entries
};

class NamespaceResolver {
 public:
  using Resolved = datamodel::OrderedMap<std::string>;

  // Multi-statement id -> its USE entries (the caller's list); read by no step.
  ValueMap multistatement_use;
  // Names known from the registry; win over every other rule for used names.
  datamodel::OrderedMap<std::string> absolute_feature_mapping;
  // Names returned so far, per block; never cleared by a resolution.
  DefinedFeatures defined_features;

  void add_absolute_feature(const std::string &feature_name, const std::string &absolute_name);

  // Every name as written -> its absolute name, keys in order of first
  // occurrence, values from the last entry of a name.
  Resolved resolve_features(const std::vector<FeatureSpec> &features, const NamespaceContext &context);
  // The same, with `places` set to the place in the result (its entries)
  // of each spec's name, spec by spec.
  Resolved resolve_features(const std::vector<FeatureSpec> &features, const NamespaceContext &context,
                            std::vector<uint32_t> &places);
  // resolve_features over the names of one block, the names numbered by
  // the caller: the same checks and answers, with no map of the names made
  // (the numbers find them). `names` is the count of numbers. The names
  // returned are recorded by number, for the later statements of the
  // block, not in `defined_features`.
  void resolve_asks(const std::vector<NameAsk> &asks, size_t names, const NamespaceContext &context,
                    StatementAnswers &out);
  // True when the list returns something and every returned name maps to a
  // "LOCAL." name in `resolved` (which must hold them all).
  bool _all_returned_features_local(const std::vector<FeatureSpec> &features, const Resolved &resolved) const;

  // The steps of resolve_features.
  void _validate_input(const std::vector<FeatureSpec> &features, const NamespaceContext &context);
  static bool _is_already_qualified(std::string_view feature_name);
  static bool _is_aliased_reference(std::string_view feature_name);
  static std::string _resolve_alias(const std::string &feature_name, const ValueMap &alias_mapping);
  std::string _resolve_remaining_feature(const std::string &feature_name, const Value &unnamed_namespace,
                                         const Resolved &already_resolved) const;

 private:
  // `earlier`: what the statement resolved the name to before, or null.
  std::string remaining_feature(const std::string &feature_name, const Value &unnamed_namespace,
                                const std::string *earlier) const;
  // The same written over `absolute`, which holds the earlier answer when
  // `earlier` (and is left as it is when that answer stands).
  void remaining_into(const std::string &feature_name, const Value &unnamed_namespace, bool earlier,
                      std::string &absolute) const;
  // The namespaces of a statement as the answers read them.
  struct ContextReadings {
    ValueMap alias_mapping;
    Value unnamed_namespace;
  };
  ContextReadings checked_context(const NamespaceContext &context) const;
  // The answer for one name, written over `absolute` (which holds the
  // name's earlier answer when `earlier`; left as it is when that answer
  // stands).
  void answer(const std::string &name, bool is_returned, bool is_with_feature, bool earlier,
              const NamespaceContext &context, const ContextReadings &readings, std::string &absolute) const;
  // Per name number: the place of its entry in the statement being
  // resolved, and the statement that last returned it, each with the
  // statement's stamp; and whether a statement of the block returned it.
  std::vector<std::pair<uint32_t, uint32_t>> ask_places_;
  std::vector<uint32_t> ask_returned_;
  std::vector<char> ask_defined_;
  uint32_t ask_stamp_ = 0;

 public:

  // Multi-statement blocks.
  void set_multistatement_use(const std::string &multistatement_id, Value use_mappings);
  // Every START_TRANSACTION ... COMMIT_TRANSACTION run of statement records
  // becomes one merged record. A caller must refuse an unterminated or
  // nested block first: the statements after a START without COMMIT, and
  // those before a second START, are not in the result.
  Value flatten_multistatement(const Value &statements) const;
  static bool _is_start_transaction(const Value &statement);
  static bool _is_commit_transaction(const Value &statement);
  // {"action_type": "MERGED_TRANSACTION", "statements": the list itself,
  //  "features": the statements' "features" concatenated}.
  static Value _merge_transaction_statements(const Value &statements);
  static Value _extract_all_features_from_statements(const Value &statements);
};

// The name of a spec as text (the host's TypeError for anything else).
const std::string &spec_name(const FeatureSpec &spec);

}  // namespace tarnwick::translator
