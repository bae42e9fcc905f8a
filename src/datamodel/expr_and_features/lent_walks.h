// What a walk over every feature of a set found, remembered for the map
// that walk read when it is a map lent by LocalFeatures::share().
//
// The statements of one request each read a share of the request's base:
// until a statement writes, its set reads the very map (and borrows the
// very records) that the base lent, and none of those records changes
// while the map is lent. A walk whose outcome reads only the set's
// features (and what `key` stands for) finds on such a set what it found
// on the last set that read the same map with the same table, so it is
// done once per map, not once per statement.
//
// Kept per thread, one slot per kind of walk (the last map it was noted
// for). A slot holds the map and the table weakly: once they are gone, or
// the set reads another map, nothing is known.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::datamodel {

// One walk's memory: the last lent map (and table) it was noted for, with
// a key and what the walk found. Holds the map and the table weakly.
class LentWalkSlot {
 public:
  // What was noted with `key` for the map `set` reads now, or null (also
  // when the set reads no lent map).
  const std::shared_ptr<const void> *find(const LocalFeatures &set, uint64_t key) const;
  // Notes `result` (not null) for the map `set` reads now; nothing when the
  // set reads no lent map.
  void note(const LocalFeatures &set, uint64_t key, std::shared_ptr<const void> result);

 private:
  std::weak_ptr<const FeatureDict> storage_;
  std::weak_ptr<const void> table_;
  uint64_t key_ = 0;
  std::shared_ptr<const void> result_;
};

// The walks remembered, one slot each.
enum class LentWalk : uint8_t {
  kRewriteElementAtKey,
  kRewriteFunctionExternal,
  kRewriteExternalTable,
  kRewriteBindColumns,
  kRewriteRelated,
  kRewriteAggFullTable,
  kRewriteExtend,
  kRewriteTransformU,
  kRewriteArrayMergeJoin,
  kRewriteFeatureTables,
  kNamesHeld,
  kFunctionsExamined,
  kQueryInputs,
  kInferenceNoteHeld,
  kIntermediaryNames,
  kBindingPlaces,
  kQueryBindingPlaces,
  kPlanMayBeKept,
  kCount,
};

// Whether `walk` was noted, with `key`, for the map `set` reads now: false
// unless the set reads a lent map (LocalFeatures::reads_lent_storage).
bool lent_walk_known(const LocalFeatures &set, LentWalk walk, uint64_t key = 0);
// What was noted with it (null when nothing is known).
std::shared_ptr<const void> lent_walk_result(const LocalFeatures &set, LentWalk walk, uint64_t key = 0);
// Notes `walk` (and what it found) for the map `set` reads now; nothing
// when the set does not read a lent map.
void note_lent_walk(const LocalFeatures &set, LentWalk walk, uint64_t key = 0,
                    std::shared_ptr<const void> result = nullptr);

}  // namespace tarnwick::datamodel
