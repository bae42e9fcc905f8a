// Naming and storing of the features built from parsed values: the content
// identity of a parameter, the generated name of a value, a value's
// absolute name, and the store into the local feature set that refuses a
// feature binding given twice in one statement.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "shared/value.h"

namespace tarnwick::translator::antlr {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// The values of a request by parse id, first occurrence kept, for the
// identity lookups (a value without "feature_name" is the host's KeyError).
class RecordIndex {
 public:
  explicit RecordIndex(const Value &antlr_features);
  // The same, for a caller that checks each value (a mapping with a parse
  // id) itself, in order, before it searches.
  struct CallerChecks {};
  RecordIndex(const Value &antlr_features, CallerChecks);
  const ValueMap *find(std::string_view parse_id) const;

 private:
  const ValueList *values_ = nullptr;
  mutable bool built_ = false;
  mutable std::unordered_map<std::string, const ValueMap *> first_;
};

// The text that stands for what a parameter means (used to name EXTRACT
// calls): "" for null, "[a,b]" for lists, the first of "value",
// "expression", "feature_used" and "feature_absolute_name" of the value a
// parse id names, followed through single-parameter values.
std::string _resolve_param_identity(const Value &param_id, const RecordIndex &antlr_features,
                                    std::unordered_set<std::string> *visited = nullptr);

// PREFIX_SUFFIX: ANONYMOUS (selected ids), UNNAMED_FIELD (inside a nested
// query) or UNNAMED_FEATURE; the suffix is six characters of the parse id's
// hash, or of the content hash of an EXTRACT call.
std::string _create_unnamed_name(const ValueMap &antlr_feature, const std::vector<std::string> &antlr_feature_ids_selected,
                                 const RecordIndex &antlr_features);

// Whether `name` has the form of a generated name (ANONYMOUS_, UNNAMED_FIELD_
// or UNNAMED_FEATURE_ and a suffix).
bool is_generated_name(std::string_view name);

// Generated names for the values of one request. Two different nodes (or
// two EXTRACT calls on different inputs) whose six-character names meet
// would otherwise share one feature; the later one gets the whole hash as
// its suffix, then a counter. Names without a clash are the short ones. A
// name of that form written in the request itself (a call or a reference)
// is never given to a node either: the text's reference keeps meaning what
// it says wherever the node stands.
class GeneratedNames {
 public:
  GeneratedNames(std::vector<std::string> antlr_feature_ids_selected, const RecordIndex &antlr_features)
      : selected_(std::move(antlr_feature_ids_selected)), index_(antlr_features) {}
  // The owners' table points into the names held: never copied.
  GeneratedNames(const GeneratedNames &) = delete;
  GeneratedNames &operator=(const GeneratedNames &) = delete;
  std::string name_for(const ValueMap &antlr_feature);
  // The same, for a value whose parse id and kind the caller has read.
  std::string name_for(const ValueMap &antlr_feature, const std::string &parse_id, bool is_extract, bool nested);
  // The same, the name read where this keeps it (valid while this lives):
  // a caller that may give the node another name makes no copy of it.
  std::string_view claim(const ValueMap &antlr_feature, const std::string &parse_id, bool is_extract, bool nested);
  // The same, for an item of a long literal list: a node met once, told
  // apart from the others by `identity` (an address of the caller's, one
  // per item, that stays where it is while this lives).
  std::string name_for_list_item(const std::string &id);
  std::string_view claim_list_item(std::string_view id, const void *identity);
  // `name` is written in the request: no node is named so.
  void reserve_written(const std::string &name);
  // Room for the names of `count` nodes and of `list_items` items of long
  // literal lists.
  void reserve(size_t count, size_t list_items = 0) {
    owner_.reserve(count);
    given_by_id_.reserve(count);
    packed_.reserve(count + list_items);
  }

 private:
  std::vector<std::string> selected_;
  const RecordIndex &index_;
  // The tables below live in one arena, released with them: a node's names
  // cost no allocation of their own.
  std::pmr::monotonic_buffer_resource arena_;
  // A name's text kept in the arena (it stays where it is while this lives).
  std::string_view keep(std::string_view text);
  // Generated name -> identity of its node (a node's name as kept, an
  // item's own address, or a marker for the written names), for the names
  // that do not pack in one integer (PackedNames::pack): those that do are
  // owned in packed_ alone.
  std::pmr::unordered_map<std::string_view, const void *> owner_{&arena_};
  // Identity -> name given, for EXTRACT calls (by their content) and nodes
  // whose parse id is not a generated key.
  std::pmr::unordered_map<std::pmr::string, std::string_view> given_{&arena_};

  // The names given to nodes by their parse id packed in one integer
  // (shared::pack_generated_key): almost every node has such an id.
  class GivenById {
   public:
    // The name of `id`, and whether it was not there (the caller then sets
    // it before anything else is added).
    std::pair<std::string_view *, bool> try_emplace(uint64_t id);
    void reserve(size_t count);

   private:
    struct Slot {
      uint64_t key = 0;  // the packed id plus one; 0 free
      std::string_view name;
    };
    void grow(size_t slots);
    std::vector<Slot> slots_;
    size_t size_ = 0;
  };
  GivenById given_by_id_;

  // The generated names of the short form (ANONYMOUS_, UNNAMED_FIELD_ or
  // UNNAMED_FEATURE_ and six characters), each packed in one integer,
  // whoever owns them: list items (a list may hold hundreds of thousands),
  // nodes and the text. A name found here is taken.
  class PackedNames {
   public:
    // The integer of such a name, else 0.
    static uint64_t pack(std::string_view name);
    bool contains(uint64_t packed) const;
    bool empty() const { return size_ == 0; }
    // Whether `packed` was not there.
    bool insert(uint64_t packed);
    void reserve(size_t count);

   private:
    void grow(size_t slots);
    std::vector<uint64_t> slots_;  // open addressing, 0 free
    size_t size_ = 0;
  };
  PackedNames packed_;
  // Whether a node owns `name` (a list item, another node or the text).
  bool taken(std::string_view name) const;
  // `kept` (a name as keep gives it) for `identity`: false when another
  // owns it.
  bool take(std::string_view kept, const void *identity);
  // The name given to a new identity: the short one, `head` and six
  // characters of `source`, else, when another owns that, the whole source,
  // then with a counter.
  std::string_view own(std::string_view head, std::string_view source, const void *identity);
};

// "feature_absolute_name", else the value under `key` (both must be text),
// else "UNKNOWN_ABSOLUTE_NAME_FOR_antlr_feature=" and the value's printed form.
std::string _get_absolute_name(const ValueMap &antlr_feature, std::string_view key);

// Bound name -> the functions of the stored features that bind it, kept
// while a set is filled so that the duplicate check does not scan the set.
class BindingIndex {
 public:
  // `feature` is stored under `feature_name` (replacing what that name held).
  void record(const std::string &feature_name, const datamodel::Feature &feature,
              const datamodel::LocalFeatures &local_features);
  // The functions of the stored bindings that bind `bound_name`.
  std::vector<std::string> binders(const std::string &bound_name) const;

 private:
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> binders_;
  std::unordered_map<std::string, std::vector<std::string>> bound_by_feature_;
};

// Stores `feature` under `feature_name`; with `exception_if_exists` it first
// refuses (UserException DUPLICATE_BINDING_DEFINITION) a name bound twice by
// the same binding function, or declared INPUT twice. `index`, when given,
// must have recorded every feature stored in the set so far.
void _set_local_feature_or_raise_if_exists(datamodel::LocalFeatures &local_features_output, const std::string &feature_name,
                                           const datamodel::FeaturePtr &feature, bool exception_if_exists = true,
                                           BindingIndex *index = nullptr);

bool is_binding_function(std::string_view function);

}  // namespace tarnwick::translator::antlr
