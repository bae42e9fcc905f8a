// The planning operations of the local feature set: what the set plans for
// the SQL writer, the loading of called user functions, and the validity
// questions the pipeline asks. `register_layer_planning_component` binds
// them on the set's hub.
#pragma once

#include "components/translator/core/features_per_layer.h"

namespace tarnwick::translator {

// The set's final nodes, nothing isolated; a null flag is refused.
// Without `record_wanted`, or `direct_lists_wanted`, the answer is partial
// (see compute_features_per_layer).
ComputeFeaturesPerLayerOutput compute_features_per_layer_of(datamodel::LocalFeatures &set,
                                                            const datamodel::FeatureDependencyList *additional,
                                                            std::optional<bool> follow_feature_literals,
                                                            bool record_wanted = true,
                                                            bool direct_lists_wanted = true);

// Computes and stores the set's intermediary and isolated lists (kept to
// what the final nodes need) and plans the final nodes with them. A set
// that reads as it did at its last preparation gets that plan again, its
// audit reported again (see dag/plan_memo.h).
// What the caller reads of the plan: nothing (a planning for its
// effects: the answer is partial, see compute_features_per_layer), what the
// SQL writer reads (every field but the direct dependency lists),
// or the whole record. A plan is kept as it was made for its caller (as the
// writer reads it, at least); a kept plan short of the whole record is not
// answered to a caller that wants it whole.
enum class PlanUse { kEffects, kWriter, kWhole };
ComputeFeaturesPerLayerOutput prepare_query(datamodel::LocalFeatures &set);
std::shared_ptr<const ComputeFeaturesPerLayerOutput> prepare_query_shared(datamodel::LocalFeatures &set,
                                                                          PlanUse use = PlanUse::kWhole);
// Whether the writer's planning of a SELECT may start from the trace the
// rewrite chain's planning left (on by default, per thread): off, each
// planning walks the set anew.
void set_writer_planning_from_trace(bool on);
// How many writer's plannings of this thread started from a trace.
size_t writer_plannings_from_trace();

// The hub's prepare_query as bound by register_layer_planning_component: a
// caller that finds it bound may call prepare_query_shared for the typed
// plan instead of reading the plan's host value.
shared::Value prepare_query_operation(datamodel::LocalFeatures &set, const shared::CallArgs &args);

// Final nodes present, all held by the set, every key equal to its
// feature's name.
bool is_structurally_valid(const datamodel::LocalFeatures &set);
// False when the final nodes reach an INPUT, VARIANT or MACRO feature.
bool is_valid_for_query_evaluation(const datamodel::LocalFeatures &set);

// Binds on the hub: compute_features_per_layer, prepare_query,
// load_functions_in_local_function_registry, refresh, audit, is_valid,
// is_valid_for_transform, is_valid_for_query_writing,
// is_valid_for_query_evaluation.
void register_layer_planning_component();

}  // namespace tarnwick::translator
