// Walks remembered per lent map (see lent_walks.h).
#include "datamodel/expr_and_features/lent_walks.h"

#include <array>

namespace tarnwick::datamodel {

namespace {

// Whether `noted` was taken from `held` (or a copy of it). A weak pointer
// keeps its object's control block, so no other object can have that block
// while it lives: the test needs no lock of the weak pointer.
template <class A, class B>
bool same_owner(const std::weak_ptr<A> &noted, const std::shared_ptr<B> &held) {
  return !noted.owner_before(held) && !held.owner_before(noted);
}

}  // namespace

const std::shared_ptr<const void> *LentWalkSlot::find(const LocalFeatures &set, uint64_t key) const {
  if (!result_ || key_ != key || !set.reads_lent_storage()) return nullptr;
  const std::shared_ptr<const void> table = set.lent_table();
  if (!table || !same_owner(table_, table) || !same_owner(storage_, set.features.storage())) return nullptr;
  return &result_;
}

void LentWalkSlot::note(const LocalFeatures &set, uint64_t key, std::shared_ptr<const void> result) {
  if (!result || !set.reads_lent_storage()) return;
  std::shared_ptr<const void> table = set.lent_table();
  if (!table) return;
  storage_ = set.features.storage();
  table_ = std::move(table);
  key_ = key;
  result_ = std::move(result);
}

namespace {

LentWalkSlot &slot(LentWalk walk) {
  thread_local std::array<LentWalkSlot, static_cast<size_t>(LentWalk::kCount)> slots;
  return slots[static_cast<size_t>(walk)];
}

// What a walk noted without a result of its own holds.
const std::shared_ptr<const void> &noted() {
  static const std::shared_ptr<const void> kNoted = std::make_shared<const bool>(true);
  return kNoted;
}

}  // namespace

bool lent_walk_known(const LocalFeatures &set, LentWalk walk, uint64_t key) {
  return slot(walk).find(set, key) != nullptr;
}

std::shared_ptr<const void> lent_walk_result(const LocalFeatures &set, LentWalk walk, uint64_t key) {
  const std::shared_ptr<const void> *found = slot(walk).find(set, key);
  return found ? *found : nullptr;
}

void note_lent_walk(const LocalFeatures &set, LentWalk walk, uint64_t key, std::shared_ptr<const void> result) {
  slot(walk).note(set, key, result ? std::move(result) : noted());
}

}  // namespace tarnwick::datamodel
