// The local feature set: mapping operations, copies, and dispatch of the
// operations that other components provide.
#include "datamodel/expr_and_features/local_features.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "datamodel/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

// Hands out one process-wide empty map, made at the first call, so a caller needs no allocation
// merely to read an empty set. Nothing may be inserted through the returned pointer, although its
// type allows it: the entry would show up for every other holder of the same map.
const std::shared_ptr<FeatureDict> &SharedFeatureDict::empty_storage() {
  // Held here for good: a set that reads it takes storage of its own
  // before any write.
  static const std::shared_ptr<FeatureDict> kEmpty = std::make_shared<FeatureDict>();
  return kEmpty;
}

namespace {

// These component names are text for people: local_features_operation_owner() returns them, and
// run_operation() puts them in the error raised when an operation has no implementation.
constexpr std::string_view kPlanning = "feature extraction and layer planning";
constexpr std::string_view kInference = "type inference";
constexpr std::string_view kLookup = "feature and function lookup";
constexpr std::string_view kRewrites = "feature-graph rewrites";
constexpr std::string_view kUdfRewrites = "variant, macro, UDF and prepared-statement rewrites";

// Operation name and the component that provides it.
struct OperationEntry {
  std::string_view name;
  std::string_view owner;
};

// An operation's position here is its id: it indexes the slots of OperationRegistry and the entry
// that run_operation() reads for its error. Names must be distinct, since both op() and
// operation_index() stop at the first entry with a given name, so a second one could not be
// reached.
constexpr OperationEntry kOperations[] = {
    {"load_features", kLookup},
    {"load_functions_in_local_function_registry", kPlanning},
    {"compute_local_features_base", kInference},
    {"infer_attributes", kInference},
    {"compute_features_per_layer", kPlanning},
    {"prepare_query", kPlanning},
    {"refresh", kPlanning},
    {"audit", kPlanning},
    {"is_valid", kPlanning},
    {"is_valid_for_transform", kPlanning},
    {"is_valid_for_query_writing", kPlanning},
    {"is_valid_for_query_evaluation", kPlanning},
    {"rewrite_transform_method", kRewrites},
    {"rewrite_eval_const", kRewrites},
    {"rewrite_element_at_key_or_keys", kRewrites},
    {"rewrite_bind_value", kRewrites},
    {"rewrite_bound_feature_definitions", kRewrites},
    {"rewrite_external_table", kRewrites},
    {"rewrite_bind_columns", kRewrites},
    {"rewrite_function_external", kRewrites},
    {"rewrite_related", kRewrites},
    {"rewrite_prepared_statements", kUdfRewrites},
    {"rewrite_macros", kUdfRewrites},
    {"rewrite_udfs", kUdfRewrites},
    {"rewrite_variants", kUdfRewrites},
    {"rewrite_features_agg_full_table", kRewrites},
    {"rewrite_features_agg_transform", kRewrites},
    {"rewrite_features_extend", kRewrites},
    {"rewrite_features_transform_u", kRewrites},
    {"rewrite_features_array_merge_join", kRewrites},
    {"rewrite_features_tables", kRewrites},
};

// The id of an operation of kOperations, found as the engine compiles.
consteval LocalFeaturesOperationId op(std::string_view name) {
  // Returning the position makes a call such as op("refresh") a plain constant, so the typed
  // wrappers below pay for no name lookup at run time.
  for (uint32_t i = 0; i < std::size(kOperations); ++i)
    if (kOperations[i].name == name) return LocalFeaturesOperationId{i};
  // Reaching a throw while a consteval function is evaluated is a compile error, so a misspelt
  // operation name in a wrapper stops the build instead of failing at the call.
  throw "not a hub operation";
}

// The implementation of each operation, at the operation's position in
// kOperations, read without a lock: a slot points into `kept`, which
// holds every implementation ever registered for good (registrations are
// made once at start-up; tests and a host's stand-ins make a few more), so
// a call that read a slot keeps a live function even when a registration
// replaces it meanwhile.
struct OperationRegistry {
  std::mutex mu;
  // A deque, because emplace_back leaves the existing elements where they are. A vector could move
  // them when it grows, and the pointers in the slots would dangle.
  std::deque<LocalFeaturesOperation> kept;
  std::unique_ptr<std::atomic<const LocalFeaturesOperation *>[]> slots;
  OperationRegistry() : slots(new std::atomic<const LocalFeaturesOperation *>[std::size(kOperations)]) {
    // Relaxed order is enough here: no other thread can reach the registry before the static in
    // registry() has finished its initialisation.
    for (size_t i = 0; i < std::size(kOperations); ++i) slots[i].store(nullptr, std::memory_order_relaxed);
  }
};

OperationRegistry &registry() {
  // Never destroyed: an implementation may hold host objects (a host's
  // stand-in), which are not released after the host has shut down.
  static OperationRegistry *r = new OperationRegistry;
  return *r;
}

// Operation name to its position in kOperations.
const std::unordered_map<std::string_view, uint32_t> &operation_index() {
  // The keys are views of string literals in kOperations, which live as long as the program, so
  // the index copies no text.
  static const std::unordered_map<std::string_view, uint32_t> kIndex = [] {
    std::unordered_map<std::string_view, uint32_t> out;
    for (uint32_t i = 0; i < std::size(kOperations); ++i) out.emplace(kOperations[i].name, i);
    return out;
  }();
  return kIndex;
}

// The acquire load pairs with the release store in register_local_features_operation(), so a
// thread that sees the pointer also sees the finished function behind it. The id must be a
// position in kOperations, as op() and local_features_operation_id() produce; it is not checked
// here. Null means nothing is registered.
const LocalFeaturesOperation *registered_at(LocalFeaturesOperationId id) {
  return registry().slots[id.index].load(std::memory_order_acquire);
}

// Raised for a name that kOperations does not list. A listed name without an implementation is a
// different error, raised by run_operation().
[[noreturn]] void throw_unknown_operation(const std::string &operation) {
  throw shared::ApplicationException(codes::kLocalFeaturesOperationUnknown,
                                     "LocalFeatures has no operation named " + shared::py_repr_str(operation));
}

shared::CallArgs kw(std::vector<std::pair<std::string, Value>> keyword) {
  shared::CallArgs a;
  a.keyword = std::move(keyword);
  return a;
}

Value names_value(const std::vector<std::string> &names) {
  ValueList out;
  for (const auto &n : names) out.push_back(Value(n));
  return Value(std::move(out));
}

}  // namespace

// The names come in the order of kOperations, built once and then shared by reference.
const std::vector<std::string> &local_features_operation_names() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> out;
    for (const OperationEntry &entry : kOperations) out.emplace_back(entry.name);
    return out;
  }();
  return kNames;
}

// An unknown name gives an empty string rather than an error, unlike registration and dispatch.
std::string local_features_operation_owner(const std::string &operation) {
  for (const OperationEntry &entry : kOperations)
    if (entry.name == operation) return std::string(entry.owner);
  return "";
}

// The one place where a run-time name becomes an id. Callers decide what an unknown name means:
// registration and dispatch raise an error, while unregistering and looking up an implementation
// treat it as nothing to do.
std::optional<LocalFeaturesOperationId> local_features_operation_id(std::string_view operation) {
  const auto &index = operation_index();
  auto it = index.find(operation);
  if (it == index.end()) return std::nullopt;
  return LocalFeaturesOperationId{it->second};
}

// The name is checked before the lock is taken, so an unknown one raises without touching the
// registry. Registering again for the same operation only redirects its slot; a thread that has
// already read the old pointer finishes its call on the old function.
void register_local_features_operation(const std::string &operation, LocalFeaturesOperation fn) {
  const std::optional<LocalFeaturesOperationId> id = local_features_operation_id(operation);
  if (!id) throw_unknown_operation(operation);
  OperationRegistry &r = registry();
  std::lock_guard lock(r.mu);
  // An empty function is stored as a null slot, so registering one has the same effect as
  // unregistering the operation: later calls report it as not registered instead of invoking an
  // empty function.
  const LocalFeaturesOperation *kept = fn ? &r.kept.emplace_back(std::move(fn)) : nullptr;
  r.slots[id->index].store(kept, std::memory_order_release);
}

void unregister_local_features_operation(const std::string &operation) {
  const std::optional<LocalFeaturesOperationId> id = local_features_operation_id(operation);
  if (!id) return;
  std::lock_guard lock(registry().mu);
  // Only the slot is cleared. The function stays in `kept`, because another thread may have loaded
  // its pointer just before and still be running it.
  registry().slots[id->index].store(nullptr, std::memory_order_release);
}

// Returns a copy, so a caller can keep it, register a replacement and later put the first one
// back. The result is empty both for an unknown name and for an operation with no implementation.
LocalFeaturesOperation registered_local_features_operation(const std::string &operation) {
  const std::optional<LocalFeaturesOperationId> id = local_features_operation_id(operation);
  const LocalFeaturesOperation *fn = id ? registered_at(*id) : nullptr;
  return fn ? *fn : LocalFeaturesOperation();
}

namespace {

// Whether the answer of the operation running now is read.
thread_local bool answer_wanted = true;

// Sets the thread's flag for one scope and puts back the value it found, also when the operation
// throws. Nesting therefore works: if an outer call runs with false and an inner one with true,
// the outer operation reads false again once the inner one has returned.
class AnswerWanted {
 public:
  explicit AnswerWanted(bool wanted) : previous_(answer_wanted) { answer_wanted = wanted; }
  ~AnswerWanted() { answer_wanted = previous_; }
  AnswerWanted(const AnswerWanted &) = delete;
  AnswerWanted &operator=(const AnswerWanted &) = delete;

 private:
  bool previous_;
};

}  // namespace

// An operation may ask this to skip building an answer nobody reads. It must ask before it calls
// other operations only if it wants to save a read; the flag is restored after each of them.
// Outside any operation the answer is true.
bool operation_answer_wanted() { return answer_wanted; }

void LocalFeatures::call_operation_for_effects(const std::string &operation, const shared::CallArgs &args) {
  const std::optional<LocalFeaturesOperationId> id = local_features_operation_id(operation);
  if (!id) throw_unknown_operation(operation);
  run_operation(*id, args, false);
}

Value LocalFeatures::call_operation(const std::string &operation, const shared::CallArgs &args) {
  const std::optional<LocalFeaturesOperationId> id = local_features_operation_id(operation);
  if (!id) throw_unknown_operation(operation);
  return run_operation(*id, args, true);
}

void LocalFeatures::call_operation_for_effects(LocalFeaturesOperationId operation, const shared::CallArgs &args) {
  run_operation(operation, args, false);
}

Value LocalFeatures::call_operation(LocalFeaturesOperationId operation, const shared::CallArgs &args) {
  return run_operation(operation, args, true);
}

// Only the call made by call_operation_for_effects drops its answer; the
// operations it calls in turn go through call_operation and are read.
Value LocalFeatures::run_operation(LocalFeaturesOperationId operation, const shared::CallArgs &args, bool wanted) {
  // In force before the implementation starts and until it has returned, so the flag describes
  // this call and not the one that led to it.
  AnswerWanted scope(wanted);
  const LocalFeaturesOperation *fn = registered_at(operation);
  // The slot is read once and that pointer is used for the call, so a registration made meanwhile
  // cannot switch functions between the test and the call.
  if (!fn) {
    const OperationEntry &entry = kOperations[operation.index];
    throw shared::ApplicationException(codes::kLocalFeaturesOperationNotRegistered,
                                       "LocalFeatures." + std::string(entry.name) + " is provided by the " +
                                           std::string(entry.owner) +
                                           " component, which is not registered");
  }
  return (*fn)(*this, args);
}

// Null stands both for a name that is absent and for an entry that holds no feature; use
// contains() where the difference matters.
FeaturePtr LocalFeatures::get(std::string_view name) const {
  const FeaturePtr *f = features.find(name);
  return f ? *f : nullptr;
}

FeaturePtr LocalFeatures::pop(std::string_view name) {
  FeaturePtr f = get(name);
  if (f) features.erase(name);
  return f;
}

std::vector<FeatureDict::Entry> LocalFeatures::all_items() const {
  // Starts with the set's own entries in their order. With `a` depending on `b` and `x`, `b` on
  // `x` and `y`, and only `a` and `b` in the set, the result is a, b, x, y: `b` is answered by the
  // set, and `x` is added only at its first meeting.
  std::vector<FeatureDict::Entry> out(features.begin(), features.end());
  // Breadth-first over unnamed dependencies with an explicit queue. A name
  // the set holds is answered by the set's own index; only the names added
  // here are kept aside.
  std::unordered_set<std::string> added;
  for (size_t i = 0; i < out.size(); ++i) {
    // A counted copy and not a reference, because emplace_back below may reallocate `out` while
    // the dependencies of this feature are still being read.
    const FeaturePtr f = out[i].second;
    if (!f) continue;
    for (const auto &[n, dep] : f->unnamed_dependencies)
      if (!features.contains(n) && added.insert(n).second) out.emplace_back(n, dep);
  }
  return out;
}

void LocalFeatures::update(const LocalFeatures &other) {
  // An entry of `other` wins over one of the same name here. The feature objects themselves are
  // shared between both sets, not copied.
  for (const auto &[n, f] : other.features) features.set(n, f);
}

// For features the other side wins on equal names, through update(). The node lists, options and
// constant values come from this set alone, and the language comes from the other set only when
// this one has none.
LocalFeaturesPtr LocalFeatures::union_with(const LocalFeatures &other) const {
  auto out = std::make_shared<LocalFeatures>(features);
  out->update(other);
  // What either side borrowed stays borrowed in the union, with the copy
  // that side made (this side's first).
  if (!other.lent_) {
    out->lent_ = lent_;
    out->copies_ = copies_;
  } else if (!lent_) {
    out->lent_ = other.lent_;
    out->copies_ = other.copies_;
  } else {
    auto table = std::make_shared<LentRecords>();
    // The sum is an upper bound, since a record lent to both sides takes one place. Reserving it
    // avoids rehashing while the two tables are merged.
    table->reserve(lent_->size() + other.lent_->size());
    std::unordered_map<size_t, FeaturePtr> copies;
    for (const LocalFeatures *side : {this, &other})
      for (size_t place = 0; place < side->lent_->size(); ++place) {
        // Copies are keyed by place, and places change in the merged table. If this side has
        // records r1 and r2 and the other has r2 and r3, then r2 is refused the second time and r3
        // moves from place 1 to place 2, which is table->size() - 1 right after it was added.
        if (!table->add(side->lent_->record(place))) continue;
        auto copy = side->copies_.find(place);
        if (copy != side->copies_.end() && copy->second) copies.emplace(table->size() - 1, copy->second);
      }
    out->lent_ = std::move(table);
    out->copies_ = std::move(copies);
  }
  out->language_ = language_ ? language_ : other.language_;
  out->final_nodes = final_nodes;
  out->intermediary_nodes = intermediary_nodes;
  out->isolated_features = isolated_features;
  out->options = options;
  out->const_values_ = const_values_;
  return out;
}

LocalFeaturesPtr LocalFeatures::clone() const {
  auto out = std::make_shared<LocalFeatures>(*this);
  // The borrowing state came along with the member-wise copy. It is dropped because each feature
  // is replaced below by a copy of the new set's own, so nothing in it is borrowed any more.
  out->lent_.reset();
  out->copies_.clear();
  out->lent_storage_.reset();
  for (auto &[n, f] : out->features) f = f ? f->deep_copy() : nullptr;
  // The copy constructor alone could leave the constant values shared with the original; the deep
  // copy lets either set change its own.
  out->const_values_ = const_values_.deep_copy();
  return out;
}

// Differs from clone() in using snapshot_copy(): the containers of each feature, such as
// properties and meta, are copied too, so a later change made in place in the original's
// containers does not reach the result.
std::shared_ptr<shared::HostObject> LocalFeatures::deep_copy_object() const {
  auto out = std::make_shared<LocalFeatures>(*this);
  out->lent_.reset();
  out->copies_.clear();
  out->lent_storage_.reset();
  for (auto &[n, f] : out->features) f = f ? f->snapshot_copy() : nullptr;
  out->const_values_ = const_values_.deep_copy();
  return out;
}

void LocalFeatures::LentRecords::reserve(size_t n) {
  records_.reserve(n);
  // Keeps the slot count a power of two and at least twice the record count. For n = 8 it stays at
  // 16; for n = 10 it becomes 32, as 16 is less than 20. The table is never shrunk.
  size_t slot_count = 16;
  while (slot_count < 2 * n) slot_count *= 2;
  if (slot_count > slots_.size()) rehash(slot_count);
}

// Finds the slot that holds `record`, or the empty slot where it would go, by linear probing. It
// needs a slot table that is not empty, with a power-of-two size for the mask and at least one
// free slot to end the loop; add() and reserve() keep the table at most half full.
size_t LocalFeatures::LentRecords::slot_of(const Feature *record) const {
  const size_t mask = slots_.size() - 1;
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record));
  // The lowest address bits are dropped because alignment makes them nearly constant. The
  // multiplication spreads the rest, and the upper half of the product, where the mixing is best,
  // picks the slot.
  size_t slot = static_cast<size_t>(((bits >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (slots_[slot] != 0 && records_[slots_[slot] - 1].get() != record) slot = (slot + 1) & mask;
  return slot;
}

void LocalFeatures::LentRecords::rehash(size_t slot_count) {
  // Slots hold the place plus one, so that zero can mean empty. All are cleared first, and then
  // each record, being distinct, probes to a free slot. Places do not change, so copies keyed by
  // place stay valid.
  slots_.assign(slot_count, 0);
  for (size_t place = 0; place < records_.size(); ++place)
    slots_[slot_of(records_[place].get())] = static_cast<uint32_t>(place + 1);
}

bool LocalFeatures::LentRecords::add(const FeaturePtr &record) {
  // Grows before probing, so that the table is at most half full even after the insertion. With 8
  // records in 16 slots, adding a ninth gives 18 > 16 and doubles the slots to 32; an empty table
  // starts at 16.
  if (2 * (records_.size() + 1) > slots_.size()) rehash(std::max<size_t>(16, 2 * slots_.size()));
  const size_t slot = slot_of(record.get());
  // The same record is already present, compared by address and not by content. Callers use the
  // false result to keep the first place and to stop walking in circles.
  if (slots_[slot] != 0) return false;
  records_.push_back(record);
  slots_[slot] = static_cast<uint32_t>(records_.size());
  return true;
}

size_t LocalFeatures::LentRecords::find(const Feature *record) const {
  // A table that never received a record may have no slots at all, and slot_of() cannot probe such
  // a table.
  if (records_.empty()) return kNone;
  const uint32_t held = slots_[slot_of(record)];
  return held == 0 ? kNone : held - 1;
}

LocalFeaturesPtr LocalFeatures::share() const {
  // The copy reads this set's storage until it writes: the share costs the
  // set's fields, not its features.
  auto out = std::make_shared<LocalFeatures>(*this);
  // Constant values are not covered by the lending scheme, so the share gets its own at once.
  out->const_values_ = const_values_.deep_copy();
  // While this set reads the storage and borrows the table it did at its
  // last share, and a copy that borrows that table lives (its records are
  // not changed meanwhile), the table lent then serves again.
  out->lent_storage_ = features.storage();
  // The cache itself holds one count on the table, so a count above one means that some other
  // holder still borrows it. If nobody does, the records may have changed since, or gained
  // dependencies, and the table is built afresh.
  if (lent_table_.table && lent_table_.table.use_count() > 1 && lent_table_.storage == features.storage() &&
      lent_table_.from == lent_) {
    // The copies taken over from this set stay keyed correctly: the cached table was built from
    // the same `lent_`, whose records come first and at the same places.
    out->lent_ = lent_table_.table;
    return out;
  }
  // What this set borrows first, at the places it has (so that the copies
  // made of them keep theirs), then this set's own features. The unnamed
  // dependencies the features hold are lent too: the copy may take them in
  // as features of its own (load_unnamed_features).
  auto table = std::make_shared<LentRecords>();
  table->reserve((lent_ ? lent_->size() : 0) + features.size());
  if (lent_)
    for (size_t place = 0; place < lent_->size(); ++place) table->add(lent_->record(place));
  // An explicit stack replaces recursion, so deeply nested dependencies cannot exhaust the call
  // stack. Plain pointers suffice because the table already holds a count on each record pushed.
  std::vector<const Feature *> nested;
  for (const auto &[n, f] : features)
    if (f && table->add(f) && !f->unnamed_dependencies.empty()) nested.push_back(f.get());
  while (!nested.empty()) {
    const Feature *f = nested.back();
    nested.pop_back();
    for (const auto &[n, dep] : f->unnamed_dependencies)
      if (dep && table->add(dep)) nested.push_back(dep.get());
  }
  // Remembers what the table was built from. The next share() may reuse it only if both the
  // storage and the table this set borrows from are still the same.
  lent_table_.storage = features.storage();
  lent_table_.from = lent_;
  lent_table_.table = table;
  out->lent_ = std::move(table);
  return out;
}

// Makes the copy of a lent record at the first request and returns that one afterwards, so a
// record held under two names is still one feature after both were made writable. `lent_` must be
// set and `place` must lie in it. The reference points into `copies_` and ends when that map is
// cleared.
const FeaturePtr &LocalFeatures::copy_of(size_t place) {
  FeaturePtr &copy = copies_[place];
  if (!copy) copy = lent_->record(place)->deep_copy();
  return copy;
}

// The way to obtain a feature that may be changed. A borrowed record is first replaced in the set
// by this set's copy; a feature of its own is returned as it is, so a second call for the same
// name gives the same object. The result is null when the name is absent or its entry is empty.
FeaturePtr LocalFeatures::writable(std::string_view name) {
  // The name is looked up once: the copy goes where the lent record stood.
  const size_t at = features.index_of(name);
  if (at == static_cast<size_t>(-1)) return nullptr;
  const FeaturePtr &held = features.entries()[at].second;
  if (!held || !lent_) return held;
  const size_t place = lent_->find(held.get());
  if (place == LentRecords::kNone) return held;
  const FeaturePtr copy = copy_of(place);
  // After this write `held` must not be read again, since it refers to the entry as it was before
  // the replacement.
  features.at_writable(at) = copy;
  return copy;
}

void LocalFeatures::own_all() {
  if (!lent_) return;
  // The storage is taken for the set's own only when a record is to be
  // replaced in it.
  const auto &entries = features.entries();
  // A pass that only reads comes first, through the const entries, so a set that no longer holds
  // any lent record can end its borrowing without copying the map.
  const bool any_borrowed = std::any_of(entries.begin(), entries.end(), [&](const FeatureDict::Entry &e) {
    return e.second && lent_->find(e.second.get()) != LentRecords::kNone;
  });
  if (any_borrowed)
    for (auto &[n, f] : features) {
      if (!f) continue;
      const size_t place = lent_->find(f.get());
      // Goes through copy_of(), so a copy already handed out by writable() is used again and
      // pointers to it keep referring to the set's feature.
      if (place != LentRecords::kNone) f = copy_of(place);
    }
  // Must come after the loop, because both find() and copy_of() read the table. The three fields
  // are cleared together, as the copies mean nothing without the places of the table.
  lent_.reset();
  copies_.clear();
  lent_storage_.reset();
}

bool LocalFeatures::is_borrowed(std::string_view name) const {
  const FeaturePtr *held = features.find(name);
  return held && is_borrowed(held->get());
}

// Keeps the order and the repetitions of `names`: for a set with `a` and `b`, the input b, x, b
// gives b, b.
std::vector<std::string> LocalFeatures::subset(const std::vector<std::string> &names) const {
  std::vector<std::string> out;
  for (const auto &n : names)
    if (contains(n)) out.push_back(n);
  return out;
}

void LocalFeatures::update_feature_property(const std::string &feature_name, const std::string &field,
                                            const Value &value) {
  // Going through writable() keeps the change within this set; writing to the feature returned by
  // get() could alter a record that other sets are reading.
  FeaturePtr f = writable(feature_name);
  if (!f)
    throw shared::ApplicationException(codes::kFeatureNotInLocalFeatures,
                                       "Feature " + shared::py_repr_str(feature_name) + " is not in the local features");
  f->set_field(field, value);
}

void LocalFeatures::load_unnamed_features() {
  // The last map lent with a table that was found to hold every unnamed
  // dependency of its records, per thread: the statements of one request
  // read one map, whose records do not change while it is lent.
  struct Closed {
    std::weak_ptr<const FeatureDict> storage;
    std::weak_ptr<const LentRecords> table;
  };
  thread_local Closed closed;
  // Taken before the walk, as the walk may add features and so move the set to storage of its own.
  // The test after the loop asks again, and only a set that read lent storage both times is
  // remembered as complete.
  const bool lent_storage = reads_lent_storage();
  // The test of `lent_` is needed: an expired weak pointer locks to null, which would compare
  // equal to a null `lent_`.
  if (lent_storage && lent_ && closed.storage.lock() == features.storage() && closed.table.lock() == lent_) return;
  // The walk of all_items() done in place: the set is its own index of the
  // names met, and each name added joins the end of the walk, so the names
  // are added in the order all_items() lists them, without a snapshot.
  // Each feature is read through the set's own hold on it (an append never
  // replaces an entry), without a count of its own per feature.
  for (size_t i = 0; i < features.size(); ++i) {
    // The entries are fetched again at each step, because adding a feature below may move them.
    // The feature itself stays alive through its entry, so the plain pointer remains good.
    const Feature *f = features.entries()[i].second.get();
    if (!f || f->unnamed_dependencies.empty()) continue;
    for (const auto &[n, dep] : f->unnamed_dependencies)
      if (!contains(n)) features.set(n, dep);
  }
  // Nothing added: the map read is the one lent still.
  if (lent_storage && reads_lent_storage()) closed = Closed{features.storage(), lent_};
}

// Loads only what the named features lead to. A dependency whose name the set already holds is
// neither replaced nor followed: starting from `a`, which depends on a held `b`, the dependencies
// of `b` are loaded only if `b` is among the names too.
void LocalFeatures::load_unnamed_features_from(const std::vector<std::string> &from_names) {
  // Same breadth-first order as all_items(), started from the named features.
  std::vector<FeaturePtr> queue;
  for (const auto &n : from_names)
    if (FeaturePtr f = get(n)) queue.push_back(f);
  for (size_t i = 0; i < queue.size(); ++i) {
    // Holds a count of its own, since push_back below may reallocate the queue while this
    // feature's dependencies are being read.
    const FeaturePtr f = queue[i];
    if (!f) continue;
    for (const auto &[n, dep] : f->unnamed_dependencies) {
      if (contains(n)) continue;
      features.set(n, dep);
      queue.push_back(dep);
    }
  }
}

namespace {
// Changes only the letters a to z, whatever the locale; other bytes, including those of multi-byte
// characters, pass through unchanged.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
}  // namespace

// Tests a name without regard to ASCII case, so "Total" finds "TOTAL". The folded names are kept
// between calls, and each call folds only the entries added since the last one.
bool LocalFeatures::contains_folded(std::string_view name) const {
  const auto &entries = features.entries();
  // A different generation, or fewer entries than were already folded, means that the remembered
  // names may no longer match the set, so they are collected again from the start.
  if (folded_.generation != features.generation() || folded_.covered > entries.size()) {
    folded_.names.clear();
    folded_.covered = 0;
    folded_.generation = features.generation();
  }
  // If 3 entries are covered and the set now has 5, just the last two are folded here.
  for (; folded_.covered < entries.size(); ++folded_.covered) folded_.names.insert(ascii_upper(entries[folded_.covered].first));
  return folded_.names.contains(ascii_upper(name));
}

void LocalFeatures::load_features(const std::vector<std::string> &names) {
  call_operation(op("load_features"), kw({{"names", names_value(names)}}));
}
void LocalFeatures::load_functions_in_local_function_registry() {
  call_operation(op("load_functions_in_local_function_registry"));
}
void LocalFeatures::compute_local_features_base(shared::LanguageEnum language) {
  call_operation(op("compute_local_features_base"), kw({{"language", shared::enum_value(language)}}));
}
namespace {

// A direct route for type inference: `typed` takes its arguments as C++ values, and `own` is the
// function whose registration it may stand in for. infer_attributes() compares the two before
// using the route.
struct TypedInference {
  std::atomic<InferAttributesOperation> own{nullptr};
  std::atomic<InferAttributesTyped> typed{nullptr};
};

TypedInference &typed_inference() {
  static TypedInference t;
  return t;
}

}  // namespace

void register_infer_attributes_typed(InferAttributesOperation own, InferAttributesTyped typed) {
  // Stored before `typed`: a reader that sees the new `typed` through its acquire load then also
  // sees this value, and does not compare the registration with an older function.
  typed_inference().own.store(own, std::memory_order_release);
  typed_inference().typed.store(typed, std::memory_order_release);
}

void LocalFeatures::infer_attributes(const std::vector<std::string> &names, bool follow_feature_literals) {
  const InferAttributesTyped typed = typed_inference().typed.load(std::memory_order_acquire);
  if (typed) {
    bool own = false;
    {
      const LocalFeaturesOperation *registered = registered_at(op("infer_attributes"));
      // target() gives null unless the registered function wraps exactly this pointer type, so a
      // lambda or another callable object leads to the general route.
      const InferAttributesOperation *fn = registered ? registered->target<InferAttributesOperation>() : nullptr;
      own = fn && *fn == typed_inference().own.load(std::memory_order_acquire);
    }
    if (own) {
      // This route does not pass through run_operation(), so it sets the flag itself. Otherwise,
      // inside an operation run for its effects, the inference would read the false meant for its
      // caller.
      AnswerWanted scope(true);
      typed(*this, names, follow_feature_literals);
      return;
    }
  }
  call_operation(op("infer_attributes"),
                 kw({{"names", names_value(names)}, {"follow_feature_literals", Value(follow_feature_literals)}}));
}
Value LocalFeatures::compute_features_per_layer(const Value &additional_dependencies, bool follow_feature_literals) {
  return call_operation(op("compute_features_per_layer"), kw({{"additional_dependencies", additional_dependencies},
                                                          {"follow_feature_literals", Value(follow_feature_literals)}}));
}
Value LocalFeatures::prepare_query() { return call_operation(op("prepare_query")); }
void LocalFeatures::refresh() { call_operation(op("refresh")); }
void LocalFeatures::audit() { call_operation(op("audit")); }
// The operation may answer with any value; the four checks here reduce it to its truth value.
bool LocalFeatures::is_valid() { return call_operation(op("is_valid")).truthy(); }
bool LocalFeatures::is_valid_for_transform() { return call_operation(op("is_valid_for_transform")).truthy(); }
bool LocalFeatures::is_valid_for_query_writing() { return call_operation(op("is_valid_for_query_writing")).truthy(); }
bool LocalFeatures::is_valid_for_query_evaluation() { return call_operation(op("is_valid_for_query_evaluation")).truthy(); }

void LocalFeatures::rewrite_transform_method() { call_operation(op("rewrite_transform_method")); }
void LocalFeatures::rewrite_eval_const() { call_operation(op("rewrite_eval_const")); }
void LocalFeatures::rewrite_element_at_key_or_keys() { call_operation(op("rewrite_element_at_key_or_keys")); }
void LocalFeatures::rewrite_bind_value() { call_operation(op("rewrite_bind_value")); }
void LocalFeatures::rewrite_bound_feature_definitions(bool strict_mode) {
  call_operation(op("rewrite_bound_feature_definitions"), kw({{"strict_mode", Value(strict_mode)}}));
}
void LocalFeatures::rewrite_external_table() { call_operation(op("rewrite_external_table")); }
void LocalFeatures::rewrite_bind_columns() { call_operation(op("rewrite_bind_columns")); }
void LocalFeatures::rewrite_function_external() { call_operation(op("rewrite_function_external")); }
void LocalFeatures::rewrite_related() { call_operation(op("rewrite_related")); }
void LocalFeatures::rewrite_prepared_statements() { call_operation(op("rewrite_prepared_statements")); }
void LocalFeatures::rewrite_macros() { call_operation(op("rewrite_macros")); }
void LocalFeatures::rewrite_udfs() { call_operation(op("rewrite_udfs")); }
void LocalFeatures::rewrite_variants() { call_operation(op("rewrite_variants")); }
void LocalFeatures::rewrite_features_agg_full_table() { call_operation(op("rewrite_features_agg_full_table")); }
// An answer that is not a list gives an empty result, and elements that are not strings are left
// out, so a caller cannot tell these cases from an empty answer.
std::vector<std::string> LocalFeatures::rewrite_features_agg_transform(const Value &query_attributes) {
  Value r = call_operation(op("rewrite_features_agg_transform"), kw({{"query_attributes", query_attributes}}));
  std::vector<std::string> out;
  if (r.is_list())
    for (const auto &v : r.as_list())
      if (v.is_string()) out.push_back(v.as_string());
  return out;
}
void LocalFeatures::rewrite_features_extend() { call_operation(op("rewrite_features_extend")); }
void LocalFeatures::rewrite_features_transform_u() { call_operation(op("rewrite_features_transform_u")); }
void LocalFeatures::rewrite_features_array_merge_join() { call_operation(op("rewrite_features_array_merge_join")); }
void LocalFeatures::rewrite_features_tables(shared::LanguageEnum language) {
  call_operation(op("rewrite_features_tables"), kw({{"language", shared::enum_value(language)}}));
}

// Shows the names only, not the definitions; an empty set reads LocalFeatures([]).
std::string LocalFeatures::str() const {
  std::string out = "LocalFeatures([";
  bool first = true;
  for (const auto &[n, f] : features) {
    if (!first) out += ", ";
    first = false;
    out += shared::py_repr_str(n);
  }
  return out + "])";
}

std::optional<Value> LocalFeatures::get_attr(std::string_view attr) const {
  if (attr == "final_nodes") return names_value(final_nodes);
  if (attr == "intermediary_nodes") return names_value(intermediary_nodes);
  if (attr == "isolated_features") return names_value(isolated_features);
  if (attr == "options") return names_value(options);
  if (attr == "features") {
    ValueMap m;
    // The map is new but the features in it are the set's own objects. An entry without a feature
    // appears as an empty value, so its name is not lost.
    for (const auto &[n, f] : features) m.set(n, f ? Value(std::static_pointer_cast<shared::HostObject>(f)) : Value());
    return Value(std::move(m));
  }
  // The callables below capture this pointer, which keeps the set alive for as long as the host
  // holds one of them. It requires that the set is owned by a shared_ptr; the plain fields above
  // are answered without it.
  auto self = std::static_pointer_cast<const LocalFeatures>(shared_from_this());
  if (attr == "get")
    return Value::callable("get", [self](const shared::CallArgs &a) {
      // The name may come by keyword or as the first argument. A missing name, one that is not a
      // string and one the set does not hold all lead to the default, or to an empty value when no
      // default was given.
      const Value *n = a.get("name", 0);
      FeaturePtr f = n && n->is_string() ? self->get(n->as_string()) : nullptr;
      if (f) return Value(std::static_pointer_cast<shared::HostObject>(f));
      const Value *d = a.get("default", 1);
      return d ? *d : Value();
    });
  if (attr == "keys")
    return Value::callable("keys", [self](const shared::CallArgs &) { return names_value(self->keys()); });
  if (attr == "get_language")
    return Value::callable("get_language", [self](const shared::CallArgs &) {
      return self->language_ ? shared::enum_value(*self->language_) : Value();
    });
  // No value at all means that the set has no such attribute, which differs from an attribute
  // whose value is empty.
  return std::nullopt;
}

namespace {

constexpr int kMaxReadableDepth = 200;

Value readable_expr(const ExprPtr &e, int depth) {
  if (!e) return Value();
  // Bounds the recursion for deeply nested arrays. The outermost expression has depth 0, so depths
  // 0 to 200 are written out and anything at 201 becomes "...".
  if (depth > kMaxReadableDepth) return Value("...");
  ValueMap m;
  m.set("kind", Value(std::string(shared::enum_name(e->kind))));
  // Arrays are handled before the test for emptiness, so an empty array still shows a "value" with
  // an empty list, while an empty expression of another kind has no "value" entry.
  if (const auto *a = as_array_expr(*e)) {
    ValueList items;
    for (const auto &i : a->value) items.push_back(readable_expr(i, depth + 1));
    m.set("value", Value(std::move(items)));
  } else if (!e->is_empty()) {
    Value v = e->get_value();
    // Host objects are replaced by their text, so the readable form holds no reference to live
    // objects and can be compared later.
    m.set("value", v.is_object() && v.as_object() ? Value(v.as_object()->str()) : v);
  }
  if (e->type) m.set("type", Value(e->type->str()));
  return Value(std::move(m));
}

}  // namespace

// Gives the function, the type and the parameters of each feature; other fields, such as
// properties or status, are not included and a change in them goes unseen by a comparison of two
// such maps. Entries without a feature are skipped.
ValueMap local_features_to_readable_format(const LocalFeatures &local_features) {
  ValueMap out;
  for (const auto &[n, f] : local_features.features) {
    if (!f) continue;
    ValueMap params;
    for (const auto &[p, e] : f->params) params.set(p, readable_expr(e, 0));
    out.set(n, Value(ValueMap{{"function", Value(f->function)},
                              {"feature_type", f->feature_type ? Value(f->feature_type->str()) : Value()},
                              {"params", Value(std::move(params))}}));
  }
  return out;
}

// Compares two readable maps by name. From {a: 1, b: 2} to {b: 3, c: 4}, `c` is added, `a` is
// removed and `b` is modified. Values count as equal when their printed forms are equal.
ValueMap compare_local_features_readable(const ValueMap &previous, const ValueMap &current) {
  ValueList added, removed, modified;
  for (const auto &[n, v] : current) {
    const Value *old = previous.find(n);
    if (!old) added.push_back(Value(n));
    else if (shared::py_repr(*old) != shared::py_repr(v)) modified.push_back(Value(n));
  }
  for (const auto &[n, v] : previous)
    if (!current.contains(n)) removed.push_back(Value(n));
  // Worked out before the three lists are moved into the result, after which they could no longer
  // be tested.
  bool changes = !added.empty() || !removed.empty() || !modified.empty();
  return ValueMap{{"has_changes", Value(changes)},
                  {"added", Value(std::move(added))},
                  {"removed", Value(std::move(removed))},
                  {"modified", Value(std::move(modified))}};
}

}  // namespace tarnwick::datamodel
