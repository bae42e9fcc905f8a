// What the query writer hands to the writer of one layer, and the table of
// writers keyed by the kind of table expression. The driver (create_query)
// builds the render values of a query once; each layer adds its own small
// overlay on top of them. Writers are plain functions that return the full
// text of one table expression, its trailing separator included; the layer
// modules register theirs once, at start-up.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/translator/query/plan_stage.h"
#include "components/translator/query/renderer.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/misc/models.h"
#include "shared/enums.h"
#include "shared/value.h"
#include "template/template.h"

namespace tarnwick::translator::query {

// A plan stage as templates and the output record see it: its five fields
// by name, a text form "layer=0 layer_functions=[...] cte_type=CteTypeEnum.X
// fields_or_features_to_compute=[...] fields_or_features_to_report=[...]"
// and a dictionary dump of the five fields.
shared::Value plan_stage_value(const QueryPlanStage &stage);
// The same value reading a stage that `stage` keeps, not a copy of it.
shared::Value plan_stage_value(std::shared_ptr<const QueryPlanStage> stage);
std::string plan_stage_text(const QueryPlanStage &stage);
shared::ValueMap plan_stage_dump(const QueryPlanStage &stage);

// The values every template of one query may use, built once per query.
// `values` holds them by name (the render mapping); the typed members are
// the same objects for the C++ side of the writers.
struct QueryRenderState {
  // The render mapping. The driver leaves it to `make_values`, run when a
  // template or a name outside the ones held apart below is first read: a
  // statement whose layers are all written directly never makes it. A state
  // made by hand sets it and leaves `make_values` empty.
  mutable shared::ValueMap values;
  std::function<void(shared::ValueMap &)> make_values;
  // `values`, made first when it is left to `make_values`.
  const shared::ValueMap &render_values() const;
  // The entry of that name: one held apart when `make_values` is set (see
  // `held`), else read from render_values().
  const shared::Value *find_value(std::string_view name) const;
  // The entries every layer writer reads, as `values` holds them (same
  // values): jexpr, ne, wi, cte_prefix, last_layer, layer_for_feature_min,
  // local_features. Read only while `make_values` is set.
  struct Held {
    shared::Value jexpr, ne, wi, cte_prefix, last_layer, layer_for_feature_min, local_features;
  } held;
  RendererPtr jexpr;
  LanguageEnum language = LanguageEnum::DUCKDB;   // the dialect written (TRINO for the plan display)
  LanguageEnum requested = LanguageEnum::DUCKDB;  // the caller's language
  std::string cte_prefix;
  int64_t last_layer = 0;
  std::shared_ptr<const shared::ValueMap> layer_for_feature_min;
  // The plan's names (see PlanNames), standing for layer_for_feature_min, or null.
  std::shared_ptr<const PlanNames> plan_names;
  std::map<int64_t, datamodel::ExprPtr> where_by_layer;
  std::shared_ptr<const datamodel::QueryAttributes> query_attributes;
  datamodel::LocalFeaturesPtr local_features;
  // The stages in layer order, filled by the driver before any value is
  // made of them: the stage values of the templates and of the output
  // record read them in place.
  std::shared_ptr<std::vector<QueryPlanStage>> stages = std::make_shared<std::vector<QueryPlanStage>>();
  const std::vector<QueryPlanStage> &query_plan() const { return *stages; }
  // Per stage, the entry of plan_names of each of its names (those to
  // compute, then those to report), as the stage was made; empty without
  // an index.
  std::vector<std::vector<const PlanNames::Entry *>> stage_entries;
  // Those of `stage` when it is one of `stages` and they were kept, else null.
  const std::vector<const PlanNames::Entry *> *entries_of(const QueryPlanStage *stage) const {
    const std::less<const QueryPlanStage *> before;
    if (!stage || stages->empty() || before(stage, stages->data()) || !before(stage, stages->data() + stages->size()))
      return nullptr;
    const size_t at = static_cast<size_t>(stage - stages->data());
    return at < stage_entries.size() ? &stage_entries[at] : nullptr;
  }
  // The entry "wi" as bound for the query: the plain quoting of `language`.
  shared::Value wi;
  // The stage values of the query plan ("query_plan"), set by the driver
  // before any layer is written when the record files them (the render
  // values share them then); null otherwise.
  shared::Value query_plan_value;

 private:
  mutable std::once_flag values_made_;
};

// The render mapping of one layer: the query's shared values (not copied)
// and the layer's own entries, which win over shared ones of the same name.
struct JinjaParams {
  std::shared_ptr<const QueryRenderState> query;
  shared::ValueMap overlay;
  const QueryPlanStage *stage = nullptr;
  // Set by the driver: the entries "identifiers" (the stage's names to
  // compute, then those to report) and "nodes" (the same as an expression)
  // are made from the stage when first read, unless the overlay has them.
  bool stage_names = false;
  // Set by the driver: the entries "layer" and "cte_type" are these, held
  // apart from the overlay (whose entries still win over them).
  bool stage_values = false;
  shared::Value layer_value, cte_type_value;

  int64_t layer() const { return stage ? stage->layer : 0; }
  bool is_last_layer() const { return layer() == query->last_layer; }
  // The entry of that name, the layer's first.
  const shared::Value *find(std::string_view name) const;
  // Whether "nodes" holds the stage's names (which a writer may then read
  // from the stage itself).
  bool nodes_are_stage_names() const { return stage_names && stage && !overlay.contains("nodes"); }
  // Every entry as one mapping, then `extra` on top (later entries win).
  shared::ValueMap merged(const shared::ValueMap &extra = {}) const;
  // The WHERE expression of this layer, or an empty expression.
  datamodel::ExprPtr where_for_this_layer() const;

  // The entries made from the stage, once read.
  mutable std::shared_ptr<shared::ValueMap> stage_entries;

 private:
  // The entry "nodes" when `nodes`, else "identifiers"; null unless stage_names.
  const shared::Value *stage_entry(bool nodes) const;
};

// The render values of a layer as merged(extra) holds them, looked up in
// place rather than copied: `extra` first, then the layer's own entries,
// then the query's.
class LayerValues final : public tmpl::ContextSource {
 public:
  LayerValues(const JinjaParams &params, shared::ValueMap extra) : params_(params), extra_(std::move(extra)) {}
  const shared::Value *find(std::string_view name) const override {
    if (const shared::Value *v = extra_.find(name)) return v;
    return params_.find(name);
  }
  // Adds (or replaces) an entry of `extra`.
  void set(const std::string &name, shared::Value value) { extra_.set(name, std::move(value)); }

 private:
  const JinjaParams &params_;
  shared::ValueMap extra_;
};

// One call of a layer writer.
struct LayerCall {
  const JinjaParams &params;
  const QueryPlanStage &stage;
  const datamodel::LocalFeaturesPtr &local_features;
  LanguageEnum language;
  const std::vector<std::string> &options;              // the caller's options
  const std::optional<std::string> &reference;
  const std::vector<std::string> &features_non_affected;  // carried unchanged (never null)
  // The statement written so far, when the driver gives it: a writer may
  // append its text there and return an empty text, which saves a copy of
  // a long layer. Null: the text is returned.
  std::string *statement = nullptr;
  // The reference as a comment of the statement writes it, when the driver
  // has made it; null: the writer makes it.
  const std::string *reference_comment = nullptr;
};

using LayerWriter = std::function<std::string(const LayerCall &)>;

// Binds the writer of a kind (replacing an earlier one; an empty function
// clears it). Start-up only.
void register_layer_writer(shared::CteTypeEnum kind, LayerWriter writer);
// The writer of a kind, or nullptr.
const LayerWriter *find_layer_writer(shared::CteTypeEnum kind);

// Kinds whose stage must compute exactly one feature.
bool kind_computes_one_feature(shared::CteTypeEnum kind);
// Kinds that work on the array column of a query written inside a transform.
bool is_array_layer_kind(shared::CteTypeEnum kind);

// The statement of a query written with the option "transform_c" in its
// feature set: the finished statement wrapped into one array value. Bound by
// the transforms module; absent, such a query is refused.
using TransformCWrapper =
    std::function<std::string(const JinjaParams &, const std::string &final_query, const std::optional<std::string> &)>;
void register_transform_c_wrapper(TransformCWrapper wrapper);
const TransformCWrapper *find_transform_c_wrapper();

// Names as the messages list them: ['a', 'b'].
std::string names_list_text(const std::vector<std::string> &names);

}  // namespace tarnwick::translator::query
