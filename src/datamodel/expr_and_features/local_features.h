// The mutable set of features of one request, keyed by feature name in
// definition order, with the request's language, constants, options and
// selected (final) nodes.
//
// The set is a hub: the layer planning, type inference, feature loading and
// feature-graph rewrites that run on it belong to other components, which
// register their implementation under the operation's name at start-up.
// Calling an operation whose component has not registered raises
// ApplicationException codes::kLocalFeaturesOperationNotRegistered naming it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "datamodel/error_codes.h"
#include "datamodel/expr_and_features/feature.h"
#include "shared/enums.h"

namespace tarnwick::datamodel {

class LocalFeatures;
using LocalFeaturesPtr = std::shared_ptr<LocalFeatures>;

// An implementation of one hub operation: the set and the call's arguments.
using LocalFeaturesOperation = std::function<Value(LocalFeatures &, const shared::CallArgs &)>;

// A hub operation resolved once: its position in
// local_features_operation_names().
struct LocalFeaturesOperationId {
  uint32_t index;
};
// The id of `operation`, or nullopt when the hub has no operation of that name.
std::optional<LocalFeaturesOperationId> local_features_operation_id(std::string_view operation);

// Registers the implementation of `operation` (replacing an earlier one).
// Call at start-up, before requests run: every implementation registered is
// held until the program ends.
void register_local_features_operation(const std::string &operation, LocalFeaturesOperation fn);
// Removes a registration (tests).
void unregister_local_features_operation(const std::string &operation);
// The implementation registered for `operation`, or an empty function (tests
// that stand in for an operation and put the previous one back).
LocalFeaturesOperation registered_local_features_operation(const std::string &operation);
// The typed form of the infer_attributes operation, given by the component
// that registers it: while the operation registered is `own`, the set's
// infer_attributes calls `typed` with its names as they are, instead of
// passing them through the operation as host values.
using InferAttributesOperation = Value (*)(LocalFeatures &, const shared::CallArgs &);
using InferAttributesTyped = void (*)(LocalFeatures &, const std::vector<std::string> &, bool);
void register_infer_attributes_typed(InferAttributesOperation own, InferAttributesTyped typed);
// The component that provides `operation`, as named in the error message.
std::string local_features_operation_owner(const std::string &operation);
// Every hub operation name, in a fixed order.
const std::vector<std::string> &local_features_operation_names();
// False inside an operation started by call_operation_for_effects (and not
// in the operations it calls in turn): its answer is dropped, and an
// operation whose answer is costly to build may answer None instead.
bool operation_answer_wanted();

// The features of a set: an ordered map of names to records whose storage
// the copies of a set share until one of them writes to it (the writer
// then takes a copy of its own). Reads go to the shared storage; every
// change (set, erase, clear, assignment, a walk that may write the
// records held) is made on storage of the set's own. generation() reads as
// that of a map of the set's own (see OrderedMap): a copy starts a new one,
// and taking the storage for oneself before a write does not change it.
class SharedFeatureDict {
 public:
  using Entry = FeatureDict::Entry;

  SharedFeatureDict() : dict_(empty_storage()) {}
  SharedFeatureDict(FeatureDict dict) : dict_(std::make_shared<FeatureDict>(std::move(dict))) {}
  SharedFeatureDict(const SharedFeatureDict &other) : dict_(other.dict_) {}
  SharedFeatureDict(SharedFeatureDict &&other) noexcept : dict_(std::move(other.dict_)) {
    other.dict_ = empty_storage();
    other.renew();
  }
  SharedFeatureDict &operator=(const SharedFeatureDict &other) {
    if (this != &other) {
      dict_ = other.dict_;
      renew();
    }
    return *this;
  }
  SharedFeatureDict &operator=(SharedFeatureDict &&other) noexcept {
    if (this != &other) {
      dict_ = std::move(other.dict_);
      other.dict_ = empty_storage();
      renew();
      other.renew();
    }
    return *this;
  }
  SharedFeatureDict &operator=(FeatureDict dict) {
    dict_ = std::make_shared<FeatureDict>(std::move(dict));
    renew();
    return *this;
  }

  // --- reads ---
  bool contains(std::string_view key) const { return dict_->contains(key); }
  size_t index_of(std::string_view key) const { return dict_->index_of(key); }
  const FeaturePtr *find(std::string_view key) const { return dict_->find(key); }
  size_t size() const { return dict_->size(); }
  bool empty() const { return dict_->empty(); }
  const std::vector<Entry> &entries() const { return dict_->entries(); }
  std::vector<std::string> keys() const { return dict_->keys(); }
  auto begin() const { return dict_->begin(); }
  auto end() const { return dict_->end(); }
  uint64_t generation() const { return generation_; }
  // The map as it reads now (shared: valid until the next change).
  const FeatureDict &dict() const { return *dict_; }
  operator const FeatureDict &() const { return *dict_; }
  // The storage itself, to tell whether two sets read the same one.
  const std::shared_ptr<FeatureDict> &storage() const { return dict_; }
  bool operator==(const SharedFeatureDict &other) const { return *dict_ == *other.dict_; }

  // --- changes (on storage of the set's own) ---
  void set(const std::string &key, FeaturePtr value) { own().set(key, std::move(value)); }
  void set(std::string &&key, FeaturePtr value) { own().set(std::move(key), std::move(value)); }
  bool erase(std::string_view key) {
    if (!dict_->contains(key)) return false;
    own().erase(key);
    renew();
    return true;
  }
  void clear() {
    dict_ = std::make_shared<FeatureDict>();
    renew();
  }
  void reserve(size_t n) { own().reserve(n); }
  FeaturePtr *find_writable(std::string_view key) {
    if (!dict_->contains(key)) return nullptr;
    return own().find(key);
  }
  // The value of the entry at `index` (a place in entries()), on storage
  // of the set's own, whose entries stand where they stood.
  FeaturePtr &at_writable(size_t index) { return (own().begin() + static_cast<std::ptrdiff_t>(index))->second; }
  auto begin() { return own().begin(); }
  auto end() { return own().end(); }

 private:
  static const std::shared_ptr<FeatureDict> &empty_storage();
  // The storage made the set's own (copied when another holder shares it).
  FeatureDict &own() {
    if (dict_.use_count() != 1) dict_ = std::make_shared<FeatureDict>(*dict_);
    return *dict_;
  }
  void renew() { generation_ = detail::next_ordered_map_generation(); }

  std::shared_ptr<FeatureDict> dict_;
  // Every change that is not an append renews it (the map's own follows
  // the same rule, but a copy of the map taken before a write has another).
  uint64_t generation_ = detail::next_ordered_map_generation();
};

class LocalFeatures : public shared::HostObject {
 public:
  LocalFeatures() = default;
  explicit LocalFeatures(FeatureDict features) : features(std::move(features)) {}
  explicit LocalFeatures(const SharedFeatureDict &features) : features(features) {}

  SharedFeatureDict features;
  std::vector<std::string> final_nodes;
  std::vector<std::string> intermediary_nodes;
  std::vector<std::string> isolated_features;
  std::vector<std::string> options;
  bool suppress_refresh = false;

  // Function names of the features that the local function registry loader
  // has already examined for this set, with the request registry they were
  // examined against and how far into `features` (of which generation) the
  // loader has looked. Kept by the loader; a copy starts over.
  struct ExaminedFunctions {
    const void *registry = nullptr;
    uint64_t generation = 0;
    size_t covered = 0;
    std::unordered_set<std::string> names;
    ExaminedFunctions() = default;
    ExaminedFunctions(const ExaminedFunctions &) {}
    ExaminedFunctions &operator=(const ExaminedFunctions &) {
      *this = ExaminedFunctions();
      return *this;
    }
    ExaminedFunctions(ExaminedFunctions &&) = default;
    ExaminedFunctions &operator=(ExaminedFunctions &&) = default;
  };
  ExaminedFunctions examined_functions;

  // Kept by type inference: the records of the set when a walk had typed
  // all of it, and the flag of that walk. A walk of that flag over a set
  // that holds those very records, lent to it (see share()), has nothing
  // left to do; a copy keeps the note.
  struct InferenceMemo {
    bool valid = false;
    // The last walk visited every feature of the set (with that flag).
    bool walked_whole_set = false;
    bool follow_feature_literals = false;
    size_t size = 0;  // how many features the set held then
    uint64_t digest = 0;  // of the function registries and the language then
    std::shared_ptr<const std::vector<FeaturePtr>> records;  // in the set's order
  };
  InferenceMemo inference_memo;

  // --- mapping use ---
  bool contains(std::string_view name) const { return features.contains(name); }
  // Whether some name of the set equals `name` after ASCII upper-casing of
  // both (other characters compare as they are). Answers from an index of
  // the folded names that follows every change of `features`, also direct
  // writes to it, without rebuilding it on each question.
  bool contains_folded(std::string_view name) const;
  FeaturePtr get(std::string_view name) const;
  void set(const std::string &name, FeaturePtr feature) { features.set(name, std::move(feature)); }
  // Removes and returns the feature, or nullptr when absent.
  FeaturePtr pop(std::string_view name);
  std::vector<std::string> keys() const { return features.keys(); }
  const std::vector<FeatureDict::Entry> &items() const { return features.entries(); }
  // The set's own features, then the unnamed dependencies they reach that
  // the set does not hold, in discovery order (a snapshot).
  std::vector<FeatureDict::Entry> all_items() const;
  size_t size() const { return features.size(); }
  // Adds or replaces every feature of `other` (shared, not copied).
  void update(const LocalFeatures &other);
  // A new set holding this set's features then `other`'s; features shared.
  LocalFeaturesPtr union_with(const LocalFeatures &other) const;
  // An independent copy: features and expressions are copied, types shared
  // (see Feature::deep_copy).
  LocalFeaturesPtr clone() const;
  // A copy that reads as clone() but holds this set's features until one is
  // written: each feature is borrowed, and writable() copies it into the new
  // set the first time it is asked for. Whoever writes a feature of such a
  // set in place takes it through writable(); a feature replaced with set()
  // is the set's own. This set must not change its borrowed features while
  // the copy lives.
  LocalFeaturesPtr share() const;
  // The named feature, the set's own: a borrowed one is copied first, once
  // (another name holding the same feature gets the same copy). nullptr
  // when absent.
  FeaturePtr writable(std::string_view name);
  // Every feature of the set made its own (see writable).
  void own_all();
  // Whether the named feature is still the one the set was shared from.
  bool is_borrowed(std::string_view name) const;
  // Whether `record` is one the set was shared from (not yet copied).
  bool is_borrowed(const Feature *record) const { return record && lent_ && lent_->find(record) != LentRecords::kNone; }
  // Whether the set reads the very features it was shared with: nothing
  // was written to its map since share(), so that every entry is a record
  // lent to it (and none of them can change while the set lives).
  bool reads_lent_storage() const { return lent_storage_ && lent_storage_ == features.storage(); }
  // The table of what the set borrows (null when it borrows nothing), to
  // tell whether two sets borrow the same records.
  std::shared_ptr<const void> lent_table() const { return lent_; }
  // The names of `names` that the set holds, in the given order.
  std::vector<std::string> subset(const std::vector<std::string> &names) const;

  // --- request settings ---
  void set_language(shared::LanguageEnum language) { language_ = language; }
  std::optional<shared::LanguageEnum> get_language() const { return language_; }
  void set_const_values(Value values) { const_values_ = std::move(values); }
  Value get_const_values() const { return const_values_; }
  void set_final_nodes(std::vector<std::string> names) { final_nodes = std::move(names); }
  void set_options(std::vector<std::string> opts) { options = std::move(opts); }
  bool is_refresh_suppressed() const { return suppress_refresh; }

  // --- feature bookkeeping done by the model itself ---
  std::vector<std::string> available_features_named() const { return keys(); }
  // Sets one field of the named feature (ApplicationException
  // codes::kFeatureNotInLocalFeatures when absent).
  void update_feature_property(const std::string &feature_name, const std::string &field, const Value &value);
  // Adds every unnamed dependency of the set's features that it lacks.
  void load_unnamed_features();
  // The same, reached from the named features only: when every other
  // feature's unnamed dependencies are already in the set, the set ends as
  // after the full form, at the cost of the named features alone.
  void load_unnamed_features_from(const std::vector<std::string> &from_names);

  // --- operations of other components (see register_local_features_operation) ---
  Value call_operation(const std::string &operation, const shared::CallArgs &args = {});
  // The same call for its effects on the set alone: the caller drops the
  // answer, so an operation may skip building it (see operation_answer_wanted).
  void call_operation_for_effects(const std::string &operation, const shared::CallArgs &args = {});
  // The same two calls for an operation resolved once by its caller.
  Value call_operation(LocalFeaturesOperationId operation, const shared::CallArgs &args = {});
  void call_operation_for_effects(LocalFeaturesOperationId operation, const shared::CallArgs &args = {});

  void load_features(const std::vector<std::string> &names);
  void load_functions_in_local_function_registry();
  void compute_local_features_base(shared::LanguageEnum language);
  void infer_attributes(const std::vector<std::string> &names, bool follow_feature_literals = false);
  Value compute_features_per_layer(const Value &additional_dependencies = Value(), bool follow_feature_literals = false);
  Value prepare_query();
  void refresh();
  void audit();
  bool is_valid();
  bool is_valid_for_transform();
  bool is_valid_for_query_writing();
  bool is_valid_for_query_evaluation();

  void rewrite_transform_method();
  void rewrite_eval_const();
  void rewrite_element_at_key_or_keys();
  void rewrite_bind_value();
  void rewrite_bound_feature_definitions(bool strict_mode = false);
  void rewrite_external_table();
  void rewrite_bind_columns();
  void rewrite_function_external();
  void rewrite_related();
  void rewrite_prepared_statements();
  void rewrite_macros();
  void rewrite_udfs();
  void rewrite_variants();
  void rewrite_features_agg_full_table();
  // Returns the new list of final node names.
  std::vector<std::string> rewrite_features_agg_transform(const Value &query_attributes);
  void rewrite_features_extend();
  void rewrite_features_transform_u();
  void rewrite_features_array_merge_join();
  void rewrite_features_tables(shared::LanguageEnum language);

  std::string type_name() const override { return "LocalFeatures"; }
  // Debug-mode output entries hold snapshots: a deep copy of a value that
  // holds a set holds a clone of it whose features own their containers
  // (Feature::snapshot_copy).
  std::shared_ptr<shared::HostObject> deep_copy_object() const override;
  std::string str() const override;
  std::optional<Value> get_attr(std::string_view attr) const override;

 private:
  // call_operation and call_operation_for_effects: `wanted` is what
  // operation_answer_wanted() says inside the operation.
  Value run_operation(LocalFeaturesOperationId operation, const shared::CallArgs &args, bool wanted);

  // Folded (ASCII upper-case) names of `features`, brought up to date on
  // use: appends since the last use are added, any other change (seen as a
  // new generation of the map) rebuilds it. A copy starts empty.
  struct FoldedNames {
    uint64_t generation = 0;
    size_t covered = 0;
    std::unordered_set<std::string> names;
    FoldedNames() = default;
    FoldedNames(const FoldedNames &) {}
    FoldedNames &operator=(const FoldedNames &) {
      generation = 0;
      covered = 0;
      names.clear();
      return *this;
    }
  };
  mutable FoldedNames folded_;

  // The features share() lent a set, found by address: one table in two
  // allocations, made once and shared by the copies of the set. Each record
  // is held so that its address is not reused while the table lives.
  class LentRecords {
   public:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // Room for `n` records without growing.
    void reserve(size_t n);
    // Adds `record` (not null) at the next place; false when it is held already.
    bool add(const FeaturePtr &record);
    // The place of `record`, or kNone.
    size_t find(const Feature *record) const;
    size_t size() const { return records_.size(); }
    const FeaturePtr &record(size_t place) const { return records_[place]; }

   private:
    // The slot that holds `record`, or the free slot where it would go.
    size_t slot_of(const Feature *record) const;
    void rehash(size_t slot_count);
    std::vector<FeaturePtr> records_;
    // Each slot holds a place + 1, or 0 when free; a power of two of them.
    std::vector<uint32_t> slots_;
  };
  // What this set borrows (a copy of the set borrows what this one borrows),
  // and the copy made of each lent record once written, by its place (empty
  // until the first write; a null entry until its record is written).
  std::shared_ptr<const LentRecords> lent_;
  std::unordered_map<size_t, FeaturePtr> copies_;
  // The storage share() lent with the table, held so that a write to the
  // set takes storage of its own (see reads_lent_storage).
  std::shared_ptr<const FeatureDict> lent_storage_;
  // The table share() made of this set, with the storage and the table
  // that it was made from: a set shared again while both are the same
  // lends the same table. The storage is held, so that the set takes a
  // copy of its own before it writes again. A copy of the set starts
  // without one.
  struct LentTable {
    std::shared_ptr<const FeatureDict> storage;
    std::shared_ptr<const LentRecords> from;
    std::shared_ptr<const LentRecords> table;
    LentTable() = default;
    LentTable(const LentTable &) {}
    LentTable &operator=(const LentTable &) {
      *this = LentTable();
      return *this;
    }
    LentTable(LentTable &&) = default;
    LentTable &operator=(LentTable &&) = default;
  };
  mutable LentTable lent_table_;
  // The set's own record for the lent record at `place`, made once.
  const FeaturePtr &copy_of(size_t place);

  std::optional<shared::LanguageEnum> language_;
  Value const_values_ = Value::map();
};

// A readable snapshot of a set: name -> {"function", "feature_type", "params"}.
ValueMap local_features_to_readable_format(const LocalFeatures &local_features);
// Differences of two snapshots: "has_changes", "added", "removed", "modified".
ValueMap compare_local_features_readable(const ValueMap &previous, const ValueMap &current);

}  // namespace tarnwick::datamodel
