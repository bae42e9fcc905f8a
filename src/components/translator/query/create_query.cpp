// The query writer driver: entry checks, the layer plan and its report, the
// render values of the query, the query plan, then one table expression
// per stage from the writer table and the final SELECT.
#include "components/translator/query/create_query.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"
#include "components/registry/features.h"
#include "components/translator/core/planning.h"
#include "components/translator/dependencies.h"
#include "components/translator/error_codes.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/functions/shared/template_globals.h"
#include "components/translator/query/context_functions.h"
#include "components/translator/query/layer_writers.h"
#include "components/translator/query/plan_names.h"
#include "components/translator/query/plan_stage.h"
#include "components/translator/query/renderer.h"
#include "components/translator/query_sql/writers.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/alphanum_hash.h"
#include "shared/context_vars.h"
#include "shared/deferred_text.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"
#include "shared/redaction.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query {

using datamodel::ExprPtr;
using datamodel::LocalFeaturesPtr;
using shared::ApplicationException;
using shared::CteTypeEnum;
using shared::UserException;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;
using Names = std::vector<std::string>;

namespace {

const shared::log::Logger &logger() {
  static const auto &l = shared::log::get_logger("translator.query.create_query");
  return l;
}

bool has(const Names &items, std::string_view x) { return std::find(items.begin(), items.end(), x) != items.end(); }

// The INPUT, VARIANT and MACRO features the final nodes read, each once, in
// the order first reached.
Names unbound_upstream(const datamodel::LocalFeatures &lf) {
  Names out;
  Names stack(lf.final_nodes.rbegin(), lf.final_nodes.rend());
  std::unordered_set<std::string> visited;
  while (!stack.empty()) {
    std::string name = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(name).second) continue;
    const datamodel::FeaturePtr f = registry::get_feature_or_none(name, lf);
    if (!f) continue;
    if (f->function == "INPUT" || f->function == "VARIANT" || f->function == "MACRO") {
      out.push_back(name);
      continue;
    }
    Names deps = compute_direct_dependencies(name, lf, nullptr, false);
    for (auto it = deps.rbegin(); it != deps.rend(); ++it)
      if (!visited.contains(*it)) stack.push_back(std::move(*it));
  }
  return out;
}

Value names_value(const Names &names) {
  ValueList out;
  out.reserve(names.size());
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

Names names_of(const Value *v, const char *what) {
  Names out;
  if (!v || v->is_null()) return out;
  if (!v->is_list()) throw ApplicationException(codes::kLayerPlanEmpty, std::string("the layer plan's ") + what + " is not a list");
  for (const auto &item : v->as_list()) {
    const std::string *s = item.string_like();
    if (!s) throw ApplicationException(codes::kLayerPlanEmpty, std::string("the layer plan's ") + what + " must hold names");
    out.push_back(*s);
  }
  return out;
}

// A per-layer dictionary of the plan ("0" -> names) as (layer, names)
// pairs in ascending layer order.
std::vector<LayerNames> layer_pairs(const Value *v) {
  std::vector<LayerNames> out;
  if (!v || !v->is_map()) return out;
  for (const auto &[k, names] : v->as_map()) out.emplace_back(std::stoll(k), names_of(&names, "layer list"));
  return sort_features_per_layer(std::move(out));
}

Value pairs_value(const std::vector<LayerNames> &pairs) {
  ValueList out;
  for (const auto &[layer, names] : pairs) out.push_back(Value(ValueList{Value(layer), names_value(names)}));
  return Value(std::move(out));
}

Value local_features_value(const LocalFeaturesPtr &lf) { return Value(std::static_pointer_cast<shared::HostObject>(lf)); }

// The entry checks, in order, before anything is reported.
void check_entry(const datamodel::QueryAttributes *qa, const LocalFeaturesPtr &lf, LanguageEnum language,
                 const Names &options) {
  if (!qa)
    throw ApplicationException(codes::kQueryAttributesNotSet, "query_attributes=None should not be None!");
  if (!lf) throw shared::TypeError("create_query() needs a local feature set");
  for (const auto &e : inner_exprs_in_place(qa->select)) {
    // An identifier's name and a feature of the set are read in place; any
    // other is looked up (and refused) as the registry does.
    std::string spelled;
    const std::string &name = e->is_identifier() ? e->get_value_identifier() : (spelled = e->get_value_feature_name());
    const datamodel::FeaturePtr *held = lf->features.find(name);
    constexpr std::string_view kUnresolved = "POTENTIAL_MACRO_OR_UDF";
    if (held && *held ? (*held)->function == kUnresolved : registry::get_feature_function(name, *lf) == kUnresolved)
      logger().warning("Feature " + name + " cannot be returned in a select statement!");
  }
  // The set's printed form is written only into a refusal.
  if (!lf->is_valid())
    throw UserException(codes::kNotValidInGeneral, "local_features_specific=" + lf->repr() + " is not valid in general!");
  if ((has(options, "transform_u") || has(options, "transform_c")) && !lf->is_valid_for_transform())
    throw UserException(codes::kNotValidForTransform,
                        "local_features_specific=" + lf->repr() + " is not valid for transform!");
  if (!lf->is_valid_for_query_writing())
    throw UserException(codes::kNotValidForPersistence,
                        "local_features_specific=" + lf->repr() + " is not valid for query writing!");
  if (!lf->is_valid_for_query_evaluation()) {
    static const Names kExempt = {"show_create", "persistence_prepared_statement.select",
                                  "default.persistence_prepared_statement.persistence_prepared_statement"};
    const std::string reference = shared::get_current_reference();
    if (std::none_of(kExempt.begin(), kExempt.end(),
                     [&](const std::string &e) { return orchestrator::same_reference(reference, e); })) {
      Names unbound;
      for (const auto &n : lf->final_nodes) {
        const std::string f = registry::get_feature_function(n, *lf);
        if (f == "INPUT" || f == "VARIANT" || f == "MACRO") unbound.push_back(n);
      }
      // Every selected feature is computed, but one reads an input that
      // nothing binds (a prepared statement's parameters): named too, rather
      // than left for the writer to stumble on.
      if (unbound.empty()) unbound = unbound_upstream(*lf);
      if (!unbound.empty()) {
        std::string joined;
        for (size_t i = 0; i < unbound.size(); ++i) joined += (i ? ", " : "") + unbound[i];
        throw UserException(codes::kNotValidForEvaluation,
                            "Features " + joined +
                                " should be bound to values using BIND_VALUE(), BIND_VALUES() or BIND_COLUMNS() when "
                                "evaluating the query with reference '" +
                                shared::get_current_reference() + "'.");
      }
    }
  }
  if (!matching_function_templates(language))
    throw ApplicationException(codes::kLanguageNotImplemented,
                               "language=" + shared::enum_repr(language) + " is not implemented!");
}

// The layer plan as the driver reads it. From the planning's own record the
// lists are read in place and the layer map is made only when a template
// reads it; `names` indexes that record's names.
struct LayerPlan {
  std::shared_ptr<const Names> explicit_nodes;
  std::shared_ptr<const ValueMap> layer_for_feature_min;  // never null once read
  // Read from a host value only (the record's own lists are reported as they are).
  std::vector<LayerNames> min_sorted, max_sorted, with_report_held;
  std::vector<std::pair<int64_t, const Names *>> with_report_sorted;
  Value dependencies_recursive_explicit_nodes;
  std::shared_ptr<const PlanNames> names;
};

// The per-layer lists of the planning's record, in ascending layer order.
std::vector<LayerNames> layer_pairs_of(const translator::LayerNames &per_layer) {
  std::vector<LayerNames> out;
  out.reserve(per_layer.size());
  for (const auto &[layer, names] : per_layer) out.emplace_back(layer, names);
  return out;
}

// The output entry of the plan ("compute features per layer (create)") made
// from the planning's record when it is first read: the three per-layer
// lists, and the recursive explicit dependencies of the features as the
// record's host value writes them (features with the same list share one
// value).
class PlanEntry final : public shared::ValueMapSource {
 public:
  static constexpr uint32_t kEntry = 0;
  static constexpr uint32_t kDependencies = 1;
  explicit PlanEntry(std::shared_ptr<const ComputeFeaturesPerLayerOutput> plan) : plan_(std::move(plan)) {}
  void fill(uint32_t index, std::vector<ValueMap::Entry> &out) const override {
    out.clear();
    if (index == kEntry) {
      out.emplace_back("features_per_layer_min_sorted", pairs_value(layer_pairs_of(plan_->per_layer_min())));
      out.emplace_back("features_per_layer_max_sorted", pairs_value(layer_pairs_of(plan_->per_layer_max())));
      out.emplace_back("features_per_layer_with_report_sorted",
                       pairs_value(layer_pairs_of(plan_->features_per_layer_with_report)));
      out.emplace_back("dependencies_recursive_explicit_nodes", Value(ValueMap::deferred(*this, kDependencies)));
      return;
    }
    const auto &deps = plan_->dependencies_recursive_explicit_nodes;
    std::unordered_map<const Names *, Value> lists;
    out.reserve(deps.size());
    for (const auto &[name, list] : deps) {
      auto [it, fresh] = lists.try_emplace(list.get());
      if (fresh) it->second = names_value(*list);
      out.emplace_back(name, it->second);
    }
  }

 private:
  std::shared_ptr<const ComputeFeaturesPerLayerOutput> plan_;
};

Value plan_entry_value(const std::shared_ptr<const ComputeFeaturesPerLayerOutput> &plan) {
  auto *entry = new PlanEntry(plan);
  entry->hold();
  Value out(ValueMap::deferred(*entry, PlanEntry::kEntry));
  entry->let_go();
  return out;
}

// The plan's index of its names and its layer map as a host value, made
// in one block: the layer plan hands out both, and they live as long as
// each other.
struct PlanTables {
  PlanTables(const std::shared_ptr<const ComputeFeaturesPerLayerOutput> &plan, const datamodel::LocalFeatures &lf)
      : names(plan, plan->layer_for_feature_min, plan->explicit_nodes, lf),
        layer_map(deferred_layer_map(plan, plan->layer_for_feature_min)) {}
  PlanNames names;
  ValueMap layer_map;
};

// The same plan read from the planning's own record, which the plan holds.
LayerPlan typed_layer_plan(const std::shared_ptr<const ComputeFeaturesPerLayerOutput> &plan,
                           const datamodel::LocalFeatures &lf) {
  LayerPlan out;
  out.explicit_nodes = std::shared_ptr<const Names>(plan, &plan->explicit_nodes);
  auto tables = std::make_shared<PlanTables>(plan, lf);
  out.layer_for_feature_min = std::shared_ptr<const ValueMap>(tables, &tables->layer_map);
  out.with_report_sorted.reserve(plan->features_per_layer_with_report.size());
  for (const auto &[layer, names] : plan->features_per_layer_with_report) out.with_report_sorted.emplace_back(layer, &names);
  PlanNames &index = tables->names;
  index.layer_map = &tables->layer_map;
  index.explicit_list = out.explicit_nodes.get();
  out.names = std::shared_ptr<const PlanNames>(std::move(tables), &index);
  return out;
}

// Whether the set's prepare_query is the planning's own, whose typed plan
// is read without its host value.
bool planning_is_bound_as_built() {
  using Operation = Value (*)(datamodel::LocalFeatures &, const shared::CallArgs &);
  static const std::string kOperation = "prepare_query";
  const datamodel::LocalFeaturesOperation op = datamodel::registered_local_features_operation(kOperation);
  const Operation *fn = op.target<Operation>();
  return fn && *fn == &translator::prepare_query_operation;
}

LayerPlan read_layer_plan(const Value &plan) {
  if (!plan.is_map()) throw ApplicationException(codes::kLayerPlanEmpty, "prepare_query gave no layer plan");
  const ValueMap &m = plan.as_map();
  LayerPlan out;
  out.explicit_nodes = std::make_shared<const Names>(names_of(m.find("explicit_nodes"), "explicit_nodes"));
  // Shared with the plan's record, which nothing changes: every reader of
  // the layers reads one map.
  if (const Value *l = m.find("layer_for_feature_min"); l && l->is_map()) out.layer_for_feature_min = l->map_ptr();
  else out.layer_for_feature_min = std::make_shared<ValueMap>();
  out.min_sorted = layer_pairs(m.find("features_per_layer_min"));
  out.max_sorted = layer_pairs(m.find("features_per_layer_max"));
  out.with_report_held = layer_pairs(m.find("features_per_layer_with_report"));
  for (const auto &[layer, names] : out.with_report_held) out.with_report_sorted.emplace_back(layer, &names);
  if (const Value *d = m.find("dependencies_recursive_explicit_nodes")) out.dependencies_recursive_explicit_nodes = *d;
  return out;
}

bool is_written_language(LanguageEnum l) {
  return l == LanguageEnum::DUCKDB || l == LanguageEnum::TRINO || l == LanguageEnum::BIGQUERY ||
         l == LanguageEnum::DATAFUSION || l == LanguageEnum::QUERYPLAN;
}

Value indent_callable() {
  static const Value kFn = Value::callable("indent", [](const shared::CallArgs &a) {
    auto args = bind_call_args(a, {"text", "levels"}, 1, "indent");
    if (!args[0]->is_string()) throw shared::TypeError("indent() needs a text");
    int64_t levels = args[1] && args[1]->is_int() ? args[1]->as_int() : 1;
    return Value(datamodel::indent(args[0]->as_string(), static_cast<int>(levels)));
  });
  return kFn;
}

// JSON text of a value, sorted keys and four-space indentation; a SELECT
// record is written as the dictionary of its fields.
Value pprint_callable() {
  static const Value kFn = Value::callable("pprint", [](const shared::CallArgs &a) {
    auto args = bind_call_args(a, {"value"}, 1, "pprint");
    if (auto qa = args[0]->object_as<datamodel::QueryAttributes>()) return Value(shared::pprint(Value(qa->model_dump())));
    return Value(shared::pprint(*args[0]));
  });
  return kFn;
}

// wi of a written dialect, made once: it holds nothing but its language.
Value wi_of(LanguageEnum language) {
  static const std::array<Value, 4> kWritten = {
      datamodel::wi_sql_callable(LanguageEnum::DUCKDB), datamodel::wi_sql_callable(LanguageEnum::TRINO),
      datamodel::wi_sql_callable(LanguageEnum::BIGQUERY), datamodel::wi_sql_callable(LanguageEnum::DATAFUSION)};
  switch (language) {
    case LanguageEnum::DUCKDB: return kWritten[0];
    case LanguageEnum::TRINO: return kWritten[1];
    case LanguageEnum::BIGQUERY: return kWritten[2];
    case LanguageEnum::DATAFUSION: return kWritten[3];
    default: return datamodel::wi_sql_callable(language);
  }
}

// The stage values of the query plan ("query_plan"), reading the stages
// where the state holds them.
Value query_plan_value_of(const QueryRenderState &state) {
  ValueList plan_values;
  plan_values.reserve(state.stages->size());
  for (const QueryPlanStage &s : *state.stages)
    plan_values.push_back(plan_stage_value(std::shared_ptr<const QueryPlanStage>(state.stages, &s)));
  return Value(std::move(plan_values));
}

// The render mapping of a query, in the order templates have always seen
// it; the entries held apart are the same values.
void fill_render_values(const QueryRenderState &state, ValueMap &v) {
  const LanguageEnum language = state.language;
  const LocalFeaturesPtr &lf = state.local_features;
  const QueryRenderState::Held &held = state.held;
  ValueMap where_values;
  for (const auto &[layer, expr] : state.where_by_layer) where_values.set(std::to_string(layer), Value(expr));
  v.reserve(20);
  v.set("jexpr", held.jexpr);
  v.set("ne", held.ne);
  v.set("wi", held.wi);
  v.set("gt", get_type_factory(language, "str", lf));
  v.set("gto", get_type_factory(language, "object", lf));
  v.set("gie", get_inner_exprs_factory(lf));
  v.set("ks", get_bind_keys_query_factory(language, lf));
  v.set("qtwh", query_tw_helper_factory(language, false));
  v.set("cte_prefix", held.cte_prefix);
  v.set("last_layer", held.last_layer);
  v.set("where_by_layer", Value(std::move(where_values)));
  v.set("layer_for_feature_min", held.layer_for_feature_min);
  v.set("local_features", held.local_features);
  v.set("query_attributes", Value(std::const_pointer_cast<datamodel::QueryAttributes>(state.query_attributes)));
  v.set("indent", indent_callable());
  v.set("zip", zip_callable());
  v.set("language", shared::enum_value(language));
  v.set("LanguageEnum", language_enum_object());
  v.set("query_plan", state.query_plan_value.is_null() ? query_plan_value_of(state) : state.query_plan_value);
}

// The prefix of the statement's table expressions: the hash of the final
// nodes' names joined by '|'. The same nodes come back request after
// request, so the prefixes of the texts hashed on this thread are kept (the
// kept set is dropped when it grows past its bound).
const std::string &cte_prefix_of(const Names &final_nodes) {
  constexpr size_t kKeptTexts = 4096;
  constexpr size_t kKeptBytes = size_t{8} << 20;
  thread_local std::unordered_map<std::string, std::string> kept;
  thread_local size_t kept_bytes = 0;
  thread_local std::string joined;
  joined.clear();
  for (size_t i = 0; i < final_nodes.size(); ++i) {
    if (i) joined += '|';
    joined += final_nodes[i];
  }
  if (auto it = kept.find(joined); it != kept.end()) return it->second;
  if (kept.size() >= kKeptTexts || kept_bytes + joined.size() > kKeptBytes) {
    kept.clear();
    kept_bytes = 0;
  }
  kept_bytes += joined.size();
  return kept.emplace(joined, "CTE_" + shared::alphanum_hash(joined) + "_").first->second;
}

std::shared_ptr<QueryRenderState> build_render_state(const datamodel::QueryAttributes &qa, const LocalFeaturesPtr &lf,
                                                     LanguageEnum requested, const LayerPlan &plan) {
  auto state = std::make_shared<QueryRenderState>();
  // The plan display looks templates up as for TRINO, and every value that
  // carries the language says TRINO, so templates take their TRINO branch.
  const LanguageEnum language = requested == LanguageEnum::QUERYPLAN ? LanguageEnum::TRINO : requested;
  state->language = language;
  state->requested = requested;
  state->local_features = lf;
  // The record as the caller owns it (the owner of its host object owns the
  // record itself); one held by value is copied.
  if (std::shared_ptr<const shared::HostObject> owner = qa.weak_from_this().lock())
    state->query_attributes = std::shared_ptr<const datamodel::QueryAttributes>(std::move(owner), &qa);
  else
    state->query_attributes = std::make_shared<datamodel::QueryAttributes>(qa);
  state->layer_for_feature_min = plan.layer_for_feature_min;
  state->plan_names = plan.names;

  RendererSettings settings;
  settings.local_features = lf;
  settings.language = language;
  settings.explicit_nodes = plan.explicit_nodes;
  settings.layer_for_feature_min = plan.layer_for_feature_min;
  settings.plan_names = plan.names;
  settings.get_function_template_func = matching_function_templates(requested);
  settings.identifier_wrapper_factory = identifier_wrapper_for_options(lf->options);
  state->jexpr = jexpr_factory(std::move(settings));

  state->cte_prefix = cte_prefix_of(lf->final_nodes);
  if (plan.with_report_sorted.empty())
    throw ApplicationException(codes::kLayerPlanEmpty, "The layer plan of the query has no layer: nothing to write.");
  state->last_layer = plan.with_report_sorted.back().first;
  // A missing filter goes through the host-value form, which refuses it.
  if (!plan.names)
    state->where_by_layer = get_where_by_layer(*plan.layer_for_feature_min, Value(qa.where), lf.get());
  else if (qa.where)
    state->where_by_layer = get_where_by_layer(*plan.names, qa.where);
  else
    state->where_by_layer = get_where_by_layer(*plan.names, Value(qa.where));
  state->wi = wi_of(language);
  QueryRenderState::Held &held = state->held;
  held.jexpr = Value(std::static_pointer_cast<shared::HostObject>(std::const_pointer_cast<Renderer>(state->jexpr)));
  held.ne = ne_callable();
  held.wi = state->wi;
  held.cte_prefix = Value(state->cte_prefix);
  held.last_layer = Value(state->last_layer);
  held.layer_for_feature_min = Value(std::const_pointer_cast<ValueMap>(plan.layer_for_feature_min));
  held.local_features = local_features_value(lf);
  // The rest of the mapping is made only for a template; the state outlives
  // its own function.
  state->make_values = [s = state.get()](ValueMap &v) { fill_render_values(*s, v); };
  return state;
}

std::string render_plan_display(const QueryRenderState &state, const LocalFeaturesPtr &lf) {
  static const shared::TemplateCompiled kDisplay(kQueryPlanDisplayTemplate);
  ValueMap values = state.render_values();
  values.set("local_features_specific", local_features_value(lf));
  values.set("pprint", pprint_callable());
  // The plan prints the parameters of every definition: credentials masked.
  return shared::mask_credentials(kDisplay.render(values), parser::local_features_credentials(*lf));
}

std::string render_layer_comment(const JinjaParams &params, const QueryPlanStage &stage,
                                 const std::optional<std::string> &reference, const Names &carried,
                                 const ExprPtr &where) {
  static const shared::TemplateCompiled kComment(kLayerCommentTemplate);
  ValueMap values;
  values.set("ne", *params.find("ne"));
  values.set("jexpr", *params.find("jexpr"));
  values.set("reference", reference ? Value(*reference) : Value());
  values.set("stage", plan_stage_value(stage));
  values.set("features_non_affected", names_value(carried));
  values.set("where_for_this_layer", Value(where));
  values.set("local_features", *params.find("local_features"));
  return kComment.render(values);
}

[[noreturn]] void raise_without_writer(CteTypeEnum kind, int64_t layer) {
  throw ApplicationException(codes::kCteTypeWithoutWriter, "No SQL writer is registered for " + shared::enum_str(kind) +
                                                               " (layer " + std::to_string(layer) + ").");
}

void refuse_array_layers(LanguageEnum language) {
  if (language == LanguageEnum::BIGQUERY || language == LanguageEnum::DATAFUSION)
    throw UserException(inference::codes::kTransformNotImplemented,
                        "TRANSFORM_L is not implemented for ctx.language=" + shared::enum_repr(language));
}

std::string reference_text(const std::optional<std::string> &reference) { return reference ? *reference : "None"; }

// The comments that open and close a statement, appended to `out`.
void append_statement_head(std::string &out, const std::string &ref) {
  out += std::string_view("/* START_OF_QUERY reference: ");
  out += ref;
  out += std::string_view(" */\n\n");
}
void append_statement_tail(std::string &out, const std::string &ref) {
  out += std::string_view("\n\n/* END_OF_QUERY reference: ");
  out += ref;
  out += std::string_view(" */\n");
}
constexpr size_t kHeadTailWidth = 64;  // the two comments without the reference, and more

// The statement's body (from `body_at`) without the blanks around it, then
// the tail.
void frame_statement(std::string &statement, size_t body_at, const std::string &ref) {
  constexpr const char *kBlanks = " \n\t\r";
  const size_t from = statement.find_first_not_of(kBlanks, body_at);
  if (from == std::string::npos) {
    statement.resize(body_at);
  } else {
    statement.resize(statement.find_last_not_of(kBlanks) + 1);
    statement.erase(body_at, from - body_at);
  }
  append_statement_tail(statement, ref);
}

}  // namespace

std::string create_query(const datamodel::QueryAttributes *qa, const LocalFeaturesPtr &lf,
                         const Names &features_non_affected, LanguageEnum language, const Names &options,
                         bool debug_mode, const std::optional<std::string> &reference) {
  check_entry(qa, lf, language, options);
  const Names carried = features_non_affected;

  // The phase reports' values are made only when they are filed: a request
  // read for its SQL alone leaves them all out of the statement's namespace
  // (they are neither host-only entries nor statement reports, so every
  // scope files them or leaves them out together).
  const bool reports_filed = shared::output_filed("query_plan");
  if (reports_filed) {
    ValueMap nodes;
    nodes.reserve(3);
    nodes.set("final_nodes", names_value(lf->final_nodes));
    nodes.set("intermediary_nodes", names_value(lf->intermediary_nodes));
    nodes.set("isolated_features", names_value(lf->isolated_features));
    shared::add_output_data("nodes", Value(std::move(nodes)));
  }
  lf->refresh();
  // The planning's own record when the hub's operation is the planning's;
  // else the host value the operation answers.
  std::shared_ptr<const ComputeFeaturesPerLayerOutput> typed;
  Value prepared;
  if (planning_is_bound_as_built()) typed = prepare_query_shared(*lf, translator::PlanUse::kWriter);
  else prepared = lf->prepare_query();
  lf->refresh();
  if (reports_filed) shared::add_output_data("local_features create_query before prepare", local_features_value(lf));
  const LayerPlan plan = typed ? typed_layer_plan(typed, *lf) : read_layer_plan(prepared);
  if (reports_filed && typed) {
    shared::add_output_data("compute features per layer (create)", plan_entry_value(typed));
  } else if (reports_filed) {
    ValueMap per_layer;
    per_layer.set("features_per_layer_min_sorted", pairs_value(plan.min_sorted));
    per_layer.set("features_per_layer_max_sorted", pairs_value(plan.max_sorted));
    per_layer.set("features_per_layer_with_report_sorted", pairs_value(plan.with_report_held));
    per_layer.set("dependencies_recursive_explicit_nodes", plan.dependencies_recursive_explicit_nodes);
    shared::add_output_data("compute features per layer (create)", Value(std::move(per_layer)));
  }
  if (reports_filed) shared::add_output_data("local_features create_query", local_features_value(lf));

  std::shared_ptr<QueryRenderState> state = build_render_state(*qa, lf, language, plan);
  if (!is_written_language(language))
    throw UserException(codes::kLanguageNotSupported, "language=" + shared::enum_repr(language) + " is not supported.");

  for (const auto &[layer, names] : plan.with_report_sorted) {
    std::vector<const PlanNames::Entry *> entries;
    QueryPlanStage stage = plan.names ? compute_query_plan_stage(layer, *names, lf->options, *plan.names, *lf, &entries)
                                      : compute_query_plan_stage(layer, *names, lf->options, *plan.layer_for_feature_min, *lf);
    if (plan.names) state->stage_entries.push_back(std::move(entries));
    if (stage.fields_or_features_to_compute.empty() && stage.fields_or_features_to_report.empty())
      throw ApplicationException(codes::kNoFieldsOrFeaturesToComputeOrReportOnOneLayer,
                                 "No fields or features to compute or report on one layer!");
    state->stages->push_back(std::move(stage));
  }
  // The record and the render values share one list when the record files
  // it; else it is made only for a template.
  if (reports_filed) state->query_plan_value = query_plan_value_of(*state);

  if (language == LanguageEnum::QUERYPLAN) return render_plan_display(*state, lf);
  // The display costs about as much as the SQL and few hosts read it: it is
  // written when the entry is first read. A debug request keeps snapshots of
  // its entries, so there it is written now.
  if (debug_mode || shared::get_debug_mode()) {
    shared::add_output_data("query_plan_to_display", Value(render_plan_display(*state, lf)));
  } else if (reports_filed) {
    std::shared_ptr<const QueryRenderState> display_state = state;
    shared::add_output_data("query_plan_to_display", shared::deferred_text([display_state, lf] {
                              return render_plan_display(*display_state, lf);
                            }));
  }
  // The record's list is its own: the render values keep theirs.
  if (reports_filed) shared::add_output_data("query_plan", Value(ValueList(state->query_plan_value.as_list())));

  const bool array_final = has(lf->options, "transform_a");
  if (array_final) refuse_array_layers(language);
  for (const auto &s : state->query_plan())
    if (is_array_layer_kind(s.cte_type)) refuse_array_layers(language);

  std::shared_ptr<const QueryRenderState> shared_state = state;
  const std::string ref = functions::sql_comment_text(reference_text(reference));
  // The statement in one buffer: the head, then the layers' texts as their
  // writers append or return them; the blanks around the body are dropped
  // and the tail written at the end.
  std::string statement;
  size_t names = 0;
  for (const QueryPlanStage &stage : shared_state->query_plan())
    names += stage.fields_or_features_to_compute.size() + stage.fields_or_features_to_report.size();
  // About 256 bytes a name: the room of a short statement stays within the
  // allocator's small sizes, as a larger one costs more to find than such a
  // statement costs to write.
  statement.reserve(kHeadTailWidth + 2 * ref.size() + 384 + 256 * names);
  append_statement_head(statement, ref);
  const size_t body_at = statement.size();
  statement += "WITH\n";
  std::optional<JinjaParams> last;
  for (const QueryPlanStage &stage : shared_state->query_plan()) {
    if (kind_computes_one_feature(stage.cte_type) && stage.fields_or_features_to_compute.size() != 1) {
      const std::string kind = shared::enum_str(stage.cte_type);
      throw UserException(kind + codes::kIsMultipleSuffix,
                          kind + " should have one and only one feature to compute, not "
                                 "stage.fields_or_features_to_compute=" +
                              names_list_text(stage.fields_or_features_to_compute));
    }
    JinjaParams params{shared_state, {}, &stage};
    params.stage_names = true;
    params.stage_values = true;
    params.layer_value = Value(stage.layer);
    params.cte_type_value = shared::enum_value(stage.cte_type);

    const ExprPtr where = params.where_for_this_layer();
    if (!inner_exprs_in_place(where).empty() && stage.cte_type != CteTypeEnum::STANDARD &&
        stage.cte_type != CteTypeEnum::STANDARD_ARRAY)
      throw UserException(codes::kWhereForThisLayerNotEmpty, "WHERE for this layer is not empty for stage " +
                                                                  std::to_string(stage.layer) + " with cte type " +
                                                                  shared::enum_str(stage.cte_type));
    if (debug_mode) statement += render_layer_comment(params, stage, reference, carried, where);

    if (stage.cte_type == CteTypeEnum::UNNEST && !stage.fields_or_features_to_report.empty()) {
      Names sorted = stage.fields_or_features_to_report;
      std::sort(sorted.begin(), sorted.end());
      throw UserException(codes::kUnnestWithReport,
                          "Only return unnested features and features derived from them. Don't include any other "
                          "features in the result set. In this case: " +
                              names_list_text(sorted) + ".");
    }
    if (stage.cte_type == CteTypeEnum::ARRAY_MERGE_JOIN && stage.fields_or_features_to_compute.empty())
      throw ApplicationException(codes::kNothingToComputeOnLayer,
                                 shared::enum_str(stage.cte_type) + " on layer " + std::to_string(stage.layer) +
                                     " has no feature to compute.");
    const LayerWriter *writer = find_layer_writer(stage.cte_type);
    if (!writer) query_sql::query_error(params);
    const std::string text =
        (*writer)(LayerCall{params, stage, lf, state->language, options, reference, carried, &statement});
    statement += text;
    last.emplace(std::move(params));
  }

  const CteTypeEnum final_kind = array_final ? CteTypeEnum::FINAL_ARRAY : CteTypeEnum::FINAL;
  const LayerWriter *final_writer = find_layer_writer(final_kind);
  if (!final_writer) raise_without_writer(final_kind, shared_state->last_layer + 1);
  const std::string final_text =
      (*final_writer)(LayerCall{*last, *last->stage, lf, state->language, options, reference, carried, &statement, &ref});
  statement += final_text;

  if (has(lf->options, "transform_c")) {
    std::string wrapped = datamodel::beautify(statement.substr(body_at));
    const TransformCWrapper *wrapper = find_transform_c_wrapper();
    if (!wrapper) orchestrator::raise_component_not_registered("query_final_wrapper_transform_c", "SQL writer transforms");
    wrapped = (*wrapper)(*last, wrapped, reference);
    std::string out;
    out.reserve(kHeadTailWidth + 2 * ref.size() + wrapped.size());
    append_statement_head(out, ref);
    out += wrapped;
    append_statement_tail(out, ref);
    return out;
  }
  frame_statement(statement, body_at, ref);
  return statement;
}

void bind_create_query_slot() {
  orchestrator::registration_table().create_query.bind(
      [](const datamodel::QueryAttributes &qa, const LocalFeaturesPtr &lf, const Names &features_non_affected,
         LanguageEnum language, const Names &options, bool debug_mode, const std::optional<std::string> &reference) {
        return create_query(&qa, lf, features_non_affected, language, options, debug_mode, reference);
      });
}

}  // namespace tarnwick::translator::query
