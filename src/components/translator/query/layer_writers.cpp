// Plan stages as template values, the render mapping of a layer and the
// writer table.
#include "components/translator/query/layer_writers.h"

#include <array>
#include <mutex>

#include "datamodel/expr_and_features/expr.h"
#include "datamodel/expr_and_features/feature.h"
#include "shared/enum_base.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::query {

using shared::CteTypeEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

Value names_value(const std::vector<std::string> &names) {
  ValueList out;
  out.reserve(names.size());
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

// Lets a template read a plan stage by attribute. List values are built afresh at each read, so a
// template that changes one does not touch the stage.
class PlanStageObject final : public shared::HostObject {
 public:
  // The pointer must not be null, since it is dereferenced here. held_ has to stay declared before
  // stage_: members are initialised in declaration order, and stage_ refers to what held_ owns.
  explicit PlanStageObject(std::shared_ptr<const QueryPlanStage> stage) : held_(std::move(stage)), stage_(*held_) {}
  std::string type_name() const override { return "QueryPlanStage"; }
  std::string str() const override { return plan_stage_text(stage_); }
  std::string repr() const override { return "QueryPlanStage(" + plan_stage_text(stage_) + ")"; }
  std::vector<std::string> attribute_names() const override {
    return {"layer", "layer_functions", "cte_type", "fields_or_features_to_compute", "fields_or_features_to_report"};
  }
  // An unknown name gives nullopt. "model_dump" is answered here although attribute_names does not
  // list it.
  std::optional<Value> get_attr(std::string_view name) const override {
    if (name == "layer") return Value(stage_.layer);
    if (name == "layer_functions") return names_value(stage_.layer_functions);
    if (name == "cte_type") return shared::enum_value(stage_.cte_type);
    if (name == "fields_or_features_to_compute") return names_value(stage_.fields_or_features_to_compute);
    if (name == "fields_or_features_to_report") return names_value(stage_.fields_or_features_to_report);
    if (name == "model_dump") {
      // The callable owns a share of this object, so it can be called after the template has
      // dropped the stage value. This needs the object to be held by a shared_ptr, as
      // plan_stage_value makes it.
      auto self = std::static_pointer_cast<const PlanStageObject>(shared_from_this());
      return Value::callable("model_dump", [self](const shared::CallArgs &) { return Value(plan_stage_dump(self->stage_)); });
    }
    return std::nullopt;
  }

 private:
  std::shared_ptr<const QueryPlanStage> held_;
  const QueryPlanStage &stage_;
};

// Writers sit at the numeric value of their CteTypeEnum kind. Access goes through at(), so a kind
// numbered 32 or more throws std::out_of_range instead of reaching past the array.
struct WriterTable {
  std::mutex mutex;
  std::array<std::optional<LayerWriter>, 32> writers;
  std::optional<TransformCWrapper> transform_c;
};

WriterTable &writer_table() {
  static WriterTable table;
  return table;
}

}  // namespace

std::string names_list_text(const std::vector<std::string> &names) { return shared::py_repr_str_list(names); }

std::string plan_stage_text(const QueryPlanStage &s) {
  return "layer=" + std::to_string(s.layer) + " layer_functions=" + names_list_text(s.layer_functions) +
         " cte_type=" + shared::enum_str(s.cte_type) +
         " fields_or_features_to_compute=" + names_list_text(s.fields_or_features_to_compute) +
         " fields_or_features_to_report=" + names_list_text(s.fields_or_features_to_report);
}

// The keys repeat the attribute names of PlanStageObject; a field added to the stage has to be
// added here, in plan_stage_text, in attribute_names and in get_attr to show everywhere.
ValueMap plan_stage_dump(const QueryPlanStage &s) {
  ValueMap out;
  out.set("layer", Value(s.layer));
  out.set("layer_functions", names_value(s.layer_functions));
  out.set("cte_type", shared::enum_value(s.cte_type));
  out.set("fields_or_features_to_compute", names_value(s.fields_or_features_to_compute));
  out.set("fields_or_features_to_report", names_value(s.fields_or_features_to_report));
  return out;
}

// Copies the stage, so the value may outlive the caller's; the overload below shares the stage
// instead.
Value plan_stage_value(const QueryPlanStage &stage) {
  return plan_stage_value(std::make_shared<const QueryPlanStage>(stage));
}

Value plan_stage_value(std::shared_ptr<const QueryPlanStage> stage) {
  return Value(std::make_shared<PlanStageObject>(std::move(stage)));
}

// Builds both lists on the first request for either and keeps them. Computed names come before
// reported ones, and repeats stay: computing [a, b] and reporting [b, c] gives a, b, b, c. Null
// means that stage names are switched off or there is no stage, and the lookup goes on elsewhere.
const Value *JinjaParams::stage_entry(bool nodes) const {
  if (!stage_names || !stage) return nullptr;
  if (!stage_entries) {
    std::vector<std::string> identifiers = stage->fields_or_features_to_compute;
    identifiers.insert(identifiers.end(), stage->fields_or_features_to_report.begin(),
                       stage->fields_or_features_to_report.end());
    auto entries = std::make_shared<ValueMap>();
    entries->set("identifiers", names_value(identifiers));
    entries->set("nodes", Value(datamodel::feature_names_to_expr(identifiers)));
    // Stored only once both entries are set, so an exception while making the expressions leaves
    // nothing half built and the next request starts again.
    stage_entries = std::move(entries);
  }
  return stage_entries->find(nodes ? "nodes" : "identifiers");
}

// With make_values set, the map is filled on first use, once even if several threads ask together;
// if filling throws, call_once lets the next caller try again. Without it, values is returned as
// it stands.
const ValueMap &QueryRenderState::render_values() const {
  if (make_values) std::call_once(values_made_, [this] { make_values(values); });
  return values;
}

// Answers the common names from held, without having the whole map made. The switch compares
// lengths first, so a name added here must stand under the case of its own length or it will not
// be matched.
const Value *QueryRenderState::find_value(std::string_view name) const {
  if (make_values) {
    const Held &h = held;
    switch (name.size()) {
      case 2:
        if (is_sized_name(name, "ne")) return &h.ne;
        if (is_sized_name(name, "wi")) return &h.wi;
        break;
      case 5: if (is_sized_name(name, "jexpr")) return &h.jexpr; break;
      case 10:
        if (is_sized_name(name, "cte_prefix")) return &h.cte_prefix;
        if (is_sized_name(name, "last_layer")) return &h.last_layer;
        break;
      case 14: if (is_sized_name(name, "local_features")) return &h.local_features; break;
      case 21: if (is_sized_name(name, "layer_for_feature_min")) return &h.layer_for_feature_min; break;
      default: break;
    }
  }
  return render_values().find(name);
}

// The overlay wins, then the stage's own values, then the query's. Stage lists are built only when
// a template really asks for "nodes" or "identifiers".
const Value *JinjaParams::find(std::string_view name) const {
  if (!overlay.empty())
    if (const Value *v = overlay.find(name)) return v;
  switch (name.size()) {
    case 5:
      if (stage_values && is_sized_name(name, "layer")) return &layer_value;
      if (is_sized_name(name, "nodes"))
        if (const Value *v = stage_entry(true)) return v;
      break;
    case 8:
      if (stage_values && is_sized_name(name, "cte_type")) return &cte_type_value;
      break;
    case 11:
      if (is_sized_name(name, "identifiers"))
        if (const Value *v = stage_entry(false)) return v;
      break;
    default: break;
  }
  return query->find_value(name);
}

// Gives the same precedence as find, written from weakest to strongest, with `extra` on top of
// everything. Unlike find, it has the query's full map made and copied.
ValueMap JinjaParams::merged(const ValueMap &extra) const {
  ValueMap out = query->render_values();
  if (stage_values) {
    out.set("layer", layer_value);
    out.set("cte_type", cte_type_value);
  }
  for (const auto &[k, v] : overlay) out.set(k, v);
  for (const bool nodes : {false, true}) {
    const char *name = nodes ? "nodes" : "identifiers";
    // The stage lists are set after the overlay, so without this check they would overwrite the
    // overlay's entries of the same name.
    if (!overlay.contains(name))
      if (const Value *v = stage_entry(nodes)) out.set(name, *v);
  }
  for (const auto &[k, v] : extra) out.set(k, v);
  return out;
}

// A layer without an entry and one with a null condition both give the empty expression, so
// callers need not tell them apart.
datamodel::ExprPtr JinjaParams::where_for_this_layer() const {
  auto it = query->where_by_layer.find(layer());
  return it == query->where_by_layer.end() || !it->second ? datamodel::Expression::Empty() : it->second;
}

void register_layer_writer(CteTypeEnum kind, LayerWriter writer) {
  auto &t = writer_table();
  std::lock_guard lock(t.mutex);
  auto &slot = t.writers.at(static_cast<size_t>(kind));
  // An empty function clears the kind (tests take a writer away this way).
  if (writer)
    slot = std::move(writer);
  else
    slot.reset();
}

// The lock covers only the lookup. The pointer leads into the table itself, so it may be used only
// while nobody registers or clears that kind.
const LayerWriter *find_layer_writer(CteTypeEnum kind) {
  auto &t = writer_table();
  std::lock_guard lock(t.mutex);
  const auto &w = t.writers.at(static_cast<size_t>(kind));
  return w ? &*w : nullptr;
}

void register_transform_c_wrapper(TransformCWrapper wrapper) {
  auto &t = writer_table();
  std::lock_guard lock(t.mutex);
  t.transform_c = std::move(wrapper);
}

// The same lifetime rule holds as for find_layer_writer: the result points into the table and must
// not be used across a new registration.
const TransformCWrapper *find_transform_c_wrapper() {
  auto &t = writer_table();
  std::lock_guard lock(t.mutex);
  return t.transform_c ? &*t.transform_c : nullptr;
}

// A kind not listed counts as computing several features, so a new single-feature kind must be
// added here.
bool kind_computes_one_feature(CteTypeEnum kind) {
  switch (kind) {
    case CteTypeEnum::EXTEND_ROW:
    case CteTypeEnum::EXTEND_ARRAY_OF_ROWS:
    case CteTypeEnum::AGGREGATE:
    case CteTypeEnum::AGGREGATE_ARRAY:
    case CteTypeEnum::UNNEST:
    case CteTypeEnum::TRANSFORM_L:
    case CteTypeEnum::TRANSFORM_U:
    case CteTypeEnum::GENERIC: return true;
    default: return false;
  }
}

// Independent of the test above: AGGREGATE_ARRAY passes both, STANDARD_ARRAY only this one, and
// EXTEND_ARRAY_OF_ROWS only the other despite its name.
bool is_array_layer_kind(CteTypeEnum kind) {
  return kind == CteTypeEnum::STANDARD_ARRAY || kind == CteTypeEnum::AGGREGATE_ARRAY;
}

}  // namespace tarnwick::translator::query
