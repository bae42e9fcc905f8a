// The plan of a query kept between the plannings of one SELECT. The set is
// planned for the writer once by the rewrite chain and once more by the
// writer itself. When the rewrites in between leave it as it was, the
// second planning answers the kept plan instead of walking, typing and
// layering the whole graph again; when they change it (features bound FROM
// TABLE become table extractions, for one), the set is planned anew. The
// planning a SELECT makes for its effects before the rewrite chain, of its
// final nodes alone, is kept the same way: the chain's preparation takes
// it when the rewrites left the set as it was and derived no intermediary
// or isolated list.
//
// A plan is kept with a fingerprint of everything the planning reads from
// the set: its final, intermediary and isolated nodes, options and
// language, and every feature it holds, walked deep (function, parameter
// expressions with their kinds, types, names and literal values, features
// held by literals, types, signatures, unnamed dependencies), with the
// identity of each object met. Rewrites change features in place, so
// nothing short of reading them again tells that they did not change; the
// walk costs a small fraction of one planning. A set that TRANSFORM_L
// features belong to is not kept: typing prepares their fields anew on
// every planning. Nor is a set with a binding, or with two or more
// features that read the rows of a query or a table: before the writer
// plans, the SELECT joins them into one feature table (a lone binding
// serves as the table of what it binds), which replaces the features read
// from it, so the plan would never be asked for again.
//
// Plans are kept per thread, for a few live sets at a time; an entry goes
// with the set it was made for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/translator/core/features_per_layer.h"
#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::dag {

struct PlanFingerprint {
  uint64_t a = 0;
  uint64_t b = 0;
  size_t features = 0;  // entries of the set
  size_t objects = 0;   // features and expressions walked
  // The walk's state after the set's own fields and after each entry, so
  // that a changed set is told apart at its first changed entry.
  std::vector<uint64_t> checkpoints;
  bool operator==(const PlanFingerprint &) const = default;
};

// The fingerprint of the set as a planning reads it.
PlanFingerprint plan_fingerprint(const datamodel::LocalFeatures &set);

// Whether a plan of the set may be kept (see above).
bool plan_may_be_kept(const datamodel::LocalFeatures &set);

// What a kept plan was made of: the final nodes with the set's prepared
// intermediary and isolated lists (a preparation's plan), or the final
// nodes alone, on a set whose lists were empty (the planning a SELECT
// makes for its effects before the rewrite chain). The second kind serves
// a preparation only once it has found the lists it derives empty.
enum class KeptAs { kPrepared, kFinalNodesAlone };

// The plan kept for this set as `as`, when the set still reads as it did
// when the plan was kept; else nullptr. A plan kept as the other kind is
// left as it is. A plan kept without its direct dependency lists (as the
// SQL writer reads it, see `whole` below) answers no caller that wants
// them (`whole_wanted`): that caller plans anew.
std::shared_ptr<const ComputeFeaturesPerLayerOutput> kept_plan(const datamodel::LocalFeatures &set,
                                                               KeptAs as = KeptAs::kPrepared,
                                                               bool whole_wanted = false);

// Keeps `plan` for the set as it is now (nothing when the set is not owned
// by a shared pointer or may not be kept). A plan of the final nodes alone
// is kept only while the set's intermediary and isolated lists are empty.
// `whole`: the plan holds every field of the record, its direct dependency
// lists included; else every field the SQL writer reads.
void keep_plan(const datamodel::LocalFeatures &set, std::shared_ptr<const ComputeFeaturesPerLayerOutput> plan,
               KeptAs as = KeptAs::kPrepared, bool whole = true);

// The plan of the final nodes alone kept for the set, when the set still
// reads as it did then and its lists are empty: from then on it is kept as
// the preparation's plan (the set reads as a prepared one would). Else
// nullptr (and for `whole_wanted`, as kept_plan).
std::shared_ptr<const ComputeFeaturesPerLayerOutput> take_plan_of_final_nodes_alone(
    const datamodel::LocalFeatures &set, bool whole_wanted = false);

// Forgets every kept plan of this thread.
void forget_kept_plans();

}  // namespace tarnwick::translator::dag
