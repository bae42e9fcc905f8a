// The inference driver: closure, visiting order, user-function
// declarations, TRANSFORM_L preparation, then typing feature by feature.
#include "components/translator/inference/driver.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/dag/layers.h"
#include "components/translator/dependencies.h"
#include "components/translator/error_codes.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/typing.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "datamodel/misc/models.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::inference {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeaturesPtr;
using shared::Value;
using namespace std::string_view_literals;

namespace {

// The set as the service table's operations take it: its own owner when it
// has one, else a handle that does not own it.
LocalFeaturesPtr shared_handle(LocalFeatures &set) {
  if (auto owner = set.weak_from_this().lock()) return std::static_pointer_cast<LocalFeatures>(owner);
  return LocalFeaturesPtr(LocalFeaturesPtr(), &set);
}

// Registers every user function that the visited features define, before
// anything is typed, so that a call finds its declaration whatever the
// layers.
// `records` are the set's records of `order` (nullptr where it holds none).
void register_user_functions(const std::vector<const std::string *> &order, const std::vector<FeaturePtr> &records,
                             const LocalFeatures &set) {
  for (size_t k = 0; k < order.size(); ++k) {
    const std::string &name = *order[k];
    const FeaturePtr &held = records[k];
    if ((held ? held->function : registry::get_feature_function(name, set)) != "UDF"sv) continue;
    Value config = registry::get_feature_param(name, "config", set)->get_value();
    const std::string *text = config.string_like();
    datamodel::get_local_function_registry().add_function_as_json(
        name, text ? *text : shared::to_json(config, shared::JsonStyle::Compact));
  }
}

// Rewrites the "fields" parameter of a TRANSFORM_L feature into the
// prepared local fields (one FEATURE literal per field) and merges its
// explicit fields into its parameters.
void prepare_transform_l(const std::string &name, const FeaturePtr &feature, LocalFeatures &set) {
  if (!feature->params.contains("fields"))
    throw shared::UserException(
        codes::kParameterFieldsNotFound,
        "Parameter 'fields' not found in feature_name_ordered=" + shared::py_repr_str(name),
        datamodel::locations_value(datamodel::feature_name_to_location(name, set)),
        Value(shared::ValueMap{{"feature_name", Value(name)}}));
  const orchestrator::EngineServices &services = orchestrator::services();
  // The nested preparation works on a copy, never on the set being typed.
  LocalFeaturesPtr local_fields = services.compute_local_fields_with_inferred_attributes_transform_l(name, set.clone());
  std::vector<ExprPtr> items;
  if (local_fields)
    for (const auto &[field_name, field] : local_fields->items())
      items.push_back(std::make_shared<datamodel::LiteralExpr>(
          Value(std::static_pointer_cast<shared::HostObject>(field)), datamodel::scalar("FEATURE")));
  feature->params.set("fields", std::make_shared<datamodel::ArrayExpr>(std::move(items)));
  for (const auto &[param, expr] : services.compute_explicit_fields_transform_l(name, shared_handle(set)))
    feature->params.set(param, expr);
}

// Whether `expr` reads `name` as the dependencies of an expression count
// it: an identifier, or (when followed) a feature literal, at the top or
// inside lists and rows.
bool expr_reads(const ExprPtr &expr, const std::string &name, const LocalFeatures &local_features,
                bool follow_feature_literals, std::vector<const datamodel::Expr *> &stack) {
  if (!expr) return false;
  // Most parameters are one name or one literal: answered without the stack.
  if (expr->is_identifier()) return expr->get_value_identifier() == name;
  if (!expr->is_array() && !expr->is_row()) {
    if (!follow_feature_literals || !expr->is_literal()) return false;
    const datamodel::TypePtr t = expr->get_type(&local_features);
    return t && t->is_feature() && expr->get_value_feature_name() == name;
  }
  // A list's items are read in place; only the lists among them are
  // stacked (most lists hold names and literals).
  auto read_items = [&](const datamodel::Expr &list) {
    for (const ExprPtr &item : static_cast<const datamodel::ArrayExpr &>(list).value) {
      if (!item) continue;
      if (item->is_array() || item->is_row()) {
        stack.push_back(item.get());
      } else if (item->is_identifier()) {
        if (item->get_value_identifier() == name) return true;
      } else if (follow_feature_literals && item->is_literal()) {
        const datamodel::TypePtr t = item->get_type(&local_features);
        if (t && t->is_feature() && item->get_value_feature_name() == name) return true;
      }
    }
    return false;
  };
  stack.clear();
  if (read_items(*expr)) return true;
  while (!stack.empty()) {
    const datamodel::Expr *e = stack.back();
    stack.pop_back();
    if (read_items(*e)) return true;
  }
  return false;
}

// A feature whose own expression reads it (A := ABS(A)) is a cycle of one:
// its dependencies leave its own name out, so no layer order catches it.
bool reads_itself(const std::string &name, const datamodel::Feature &feature, const LocalFeatures &local_features,
                  bool follow_feature_literals) {
  std::vector<const datamodel::Expr *> stack;
  const bool transform_l = feature.function == "TRANSFORM_L"sv;
  for (const auto &[param, expr] : feature.params) {
    // A TRANSFORM_L's query names its own fields, which may share its name.
    if (transform_l && param != "from" && param != "by" && param != "feature_keys") continue;
    if (expr_reads(expr, name, local_features, follow_feature_literals, stack)) return true;
  }
  return false;
}

void refuse_self_reference(const std::string &name, const FeaturePtr &feature, const LocalFeatures &local_features,
                           bool follow_feature_literals) {
  if (feature && reads_itself(name, *feature, local_features, follow_feature_literals))
    throw shared::UserException(
        translator::codes::kCycleDetected, "Feature " + name + " is defined by an expression that reads itself",
        datamodel::locations_value(datamodel::feature_name_to_location(name, local_features)));
}

}  // namespace

namespace {

// The function of a feature: the set's own record when it holds one (the
// registry looks there first), else the registry's.
std::string_view function_of(const std::string &name, const LocalFeatures &local_features,
                             std::string &registry_answer) {
  // The set keeps its record alive while the answer is read.
  if (const datamodel::Feature *held = local_features.get(name).get()) return held->function;
  registry_answer = registry::get_feature_function(name, local_features);
  return registry_answer;
}

// The declared restrictions of functions, each function looked up once per
// walk (and again after a TRANSFORM_L preparation, which may declare
// functions). The table's storage is kept by the thread between walks.
class RestrictionsByFunction {
 public:
  const std::vector<shared::RestrictionEnum> &of(std::string_view function) {
    // Features of one layer mostly share their function: the last answer
    // is tried first.
    if (last_ && last_->first == function) return last_->second;
    auto it = known_.find(function);
    if (it == known_.end()) it = known_.emplace(std::string(function), datamodel::get_function_restrictions(function)).first;
    last_ = &*it;
    return it->second;
  }
  void clear() {
    known_.clear();
    last_ = nullptr;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<shared::RestrictionEnum>, Hash, std::equal_to<>> known_;
  // Entries stay where they are while the map grows.
  const std::pair<const std::string, std::vector<shared::RestrictionEnum>> *last_ = nullptr;
};

RestrictionsByFunction &thread_restrictions() {
  thread_local RestrictionsByFunction table;
  return table;
}

// The restrictions of `function` and of the functions of `dependencies`,
// each once, in declaration order.
std::vector<shared::RestrictionEnum> restrictions_of(std::string_view function,
                                                     const std::vector<std::string> &dependencies,
                                                     const LocalFeatures &local_features,
                                                     RestrictionsByFunction &declared) {
  // Most functions declare none: the lists are gathered first, and only
  // restrictions found are ordered.
  std::vector<const std::vector<shared::RestrictionEnum> *> lists;
  if (const auto &own = declared.of(function); !own.empty()) lists.push_back(&own);
  std::string answer;
  for (const std::string &dep : dependencies)
    if (const auto &theirs = declared.of(function_of(dep, local_features, answer)); !theirs.empty())
      lists.push_back(&theirs);
  if (lists.empty()) return {};
  std::set<shared::RestrictionEnum> found;
  for (const auto *list : lists) found.insert(list->begin(), list->end());
  // std::set orders by the enumeration's declaration order.
  return {found.begin(), found.end()};
}

std::vector<shared::RestrictionEnum> restrictions_of(std::string_view function,
                                                     const std::vector<std::string> &dependencies,
                                                     const LocalFeatures &local_features) {
  RestrictionsByFunction declared;
  return restrictions_of(function, dependencies, local_features, declared);
}

// Whether a parameter tree (a parameter, or a list or row of them) holds a
// feature literal.
bool holds_feature_literal(const ExprPtr &root, const LocalFeatures &local_features,
                           std::vector<const datamodel::Expr *> &stack) {
  if (!root || root->is_identifier()) return false;
  // A literal's type is its own (get_type looks further for identifiers only).
  (void)local_features;
  auto feature_literal = [](const datamodel::Expr &e) {
    if (!e.is_literal()) return false;
    const datamodel::TypePtr &t = e.type;
    return t && t->is_feature();
  };
  // Most parameters are one name or one literal: answered without the stack.
  if (!root->is_array() && !root->is_row()) return feature_literal(*root);
  // A list's items are read in place; only the lists among them are
  // stacked (most lists hold names and literals).
  auto read_items = [&](const datamodel::Expr &list) {
    for (const ExprPtr &item : static_cast<const datamodel::ArrayExpr &>(list).value) {
      if (!item || item->is_identifier()) continue;
      if (feature_literal(*item)) return true;
      if (item->is_array() || item->is_row()) stack.push_back(item.get());
    }
    return false;
  };
  stack.clear();
  if (read_items(*root)) return true;
  while (!stack.empty()) {
    const datamodel::Expr *e = stack.back();
    stack.pop_back();
    if (read_items(*e)) return true;
  }
  return false;
}

// An answer a walk may note for later walks.
enum class NotedAnswer : char { kUnknown, kYes, kNo };

// Whether the feature's dependencies are the same whether feature literals
// are followed or not: the flag changes only what a feature literal in a
// parameter (or in a list or row of one) adds, the rules of VARIANT, MACRO
// and PREPARED_STATEMENT, and what AGGREGATE reads from the parameters of
// its inline features (the generic rule over each). Answers false whenever
// unsure.
bool dependencies_ignore_feature_literals(const datamodel::Feature &feature, const LocalFeatures &local_features) {
  const std::string &f = feature.function;
  if (f == "VARIANT"sv || f == "MACRO"sv || f == "PREPARED_STATEMENT"sv) return false;
  std::vector<const datamodel::Expr *> stack;
  if (f == "AGGREGATE"sv) {
    const ExprPtr *listed = feature.params.find("features");
    if (!listed || !*listed || !(*listed)->is_array()) return false;
    for (const ExprPtr &element : static_cast<const datamodel::ArrayExpr &>(**listed).value) {
      const datamodel::FeaturePtr held = element ? element->get_value_feature() : nullptr;
      if (!held) return false;
      for (const auto &[param, expr] : held->params)
        if (holds_feature_literal(expr, local_features, stack)) return false;
    }
    return true;
  }
  for (const auto &[param, expr] : feature.params)
    if (holds_feature_literal(expr, local_features, stack)) return false;
  return true;
}

// Numbers for the names a plan meets, with each feature's direct
// dependencies as numbers: those of the set's open dependency scope when
// it has one (its lists carry the numbers of their names, and its names
// stay where they are while it is open), else numbers of the plan's own,
// the names held here and the lists computed.
class PlanNames {
 public:
  explicit PlanNames(const LocalFeatures &set) : set_(&set), kept_(KeptDependencies::of(set)) {
    if (!kept_) ids_.reserve(set.size() + 16);
  }
  uint32_t id(std::string_view name) {
    if (kept_) return kept_.id(name);
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    const uint32_t id = static_cast<uint32_t>(names_.size());
    names_.emplace_back(name);
    ids_.emplace(names_.back(), id);
    return id;
  }
  const std::string &name(uint32_t id) const { return kept_ ? kept_.name(id) : names_[id]; }
  uint32_t size() const { return kept_ ? kept_.size() : static_cast<uint32_t>(names_.size()); }
  // Valid until the next call. `made_at` is when the scope made the list
  // (KeptDependencies::List), 0 for a list computed here.
  const std::vector<uint32_t> &list(uint32_t id, bool follow_feature_literals, uint64_t &made_at) {
    if (kept_) {
      const KeptDependencies::List kept = kept_.list(id, follow_feature_literals);
      made_at = kept.made_at;
      return kept.ids;
    }
    made_at = 0;
    const std::vector<std::string> deps = compute_direct_dependencies(names_[id], *set_, nullptr, follow_feature_literals);
    scratch_.clear();
    for (const std::string &d : deps) scratch_.push_back(this->id(d));
    return scratch_;
  }
  // Where the set holds the feature of the id, size_t(-1) for nowhere:
  // right after its list, the scope knows the place it read the record
  // from, and the name is not looked up again.
  size_t place(uint32_t id, bool follow_feature_literals) const {
    if (kept_)
      if (const size_t at = kept_.held_place(id, follow_feature_literals); at != static_cast<size_t>(-1)) return at;
    return set_->features.index_of(name(id));
  }

 private:
  const LocalFeatures *set_;
  KeptDependencies kept_;
  std::deque<std::string> names_;  // elements stay where they are
  std::unordered_map<std::string_view, uint32_t> ids_;
  std::vector<uint32_t> scratch_;
};

// The visiting order and, beside each visited feature, the record the set
// held for it when the plan was made (nullptr when it held none) and where
// its direct dependencies, as compute_direct_dependencies gives them
// (before a VARIANT's or a macro's base is added for the order), stand in
// the order (`direct_first[k]` to `direct_first[k + 1]` in `direct_at`).
// The names are held by `names`.
struct VisitingPlan {
  std::unique_ptr<PlanNames> names;
  std::vector<const std::string *> order;
  std::vector<FeaturePtr> records;
  std::vector<size_t> places;  // of the records in the set, size_t(-1) for none
  // When the open dependency scope made each feature's list (0 without one),
  // and the feature's number (the scope's, when there is one).
  std::vector<uint64_t> made_at;
  std::vector<uint32_t> ids;
  std::vector<uint32_t> direct_first;
  std::vector<uint32_t> direct_at;

  // The direct dependencies of the feature at `k`, by name, in their order.
  std::vector<std::string> direct(size_t k) const {
    std::vector<std::string> out;
    out.reserve(direct_first[k + 1] - direct_first[k]);
    for (uint32_t d = direct_first[k]; d < direct_first[k + 1]; ++d) out.push_back(*order[direct_at[d]]);
    return out;
  }
};

// Orders `ranked[begin, end)` by name. The names of one layer often share a
// long head (generated names): it is skipped, and the next eight bytes,
// read as one number, decide most comparisons.
void sort_by_name(std::vector<std::pair<std::string_view, size_t>> &ranked, size_t begin, size_t end) {
  if (end - begin < 2) return;
  std::string_view head = ranked[begin].first;
  for (size_t i = begin + 1; i < end && !head.empty(); ++i) {
    const std::string_view n = ranked[i].first;
    if (n.starts_with(head)) continue;
    size_t same = 0;
    const size_t most = std::min(head.size(), n.size());
    while (same < most && head[same] == n[same]) ++same;
    head = head.substr(0, same);
  }
  const size_t skip = head.size();
  // Sorted as (key, place) pairs, small to move; the rest of a name is read
  // from its place only when two keys are equal.
  struct Keyed {
    uint64_t key;
    uint32_t at;  // in `ranked`, from `begin`
  };
  std::vector<Keyed> keyed;
  keyed.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const std::string_view rest = ranked[i].first.substr(skip);
    uint64_t key = 0;
    if constexpr (std::endian::native == std::endian::little) {
      unsigned char bytes[8] = {};
      std::memcpy(bytes, rest.data(), std::min<size_t>(rest.size(), 8));
      std::memcpy(&key, bytes, 8);
      key = __builtin_bswap64(key);
    } else {
      for (size_t b = 0; b < 8; ++b)
        key = (key << 8) | (b < rest.size() ? static_cast<unsigned char>(rest[b]) : 0u);
    }
    keyed.push_back({key, static_cast<uint32_t>(i - begin)});
  }
  // Bytes compare unsigned, as the names' own order does; a missing byte
  // reads as zero, so equal keys leave the rest to decide.
  const auto *first = ranked.data() + begin;
  std::sort(keyed.begin(), keyed.end(), [first, skip](const Keyed &a, const Keyed &b) {
    if (a.key != b.key) return a.key < b.key;
    return first[a.at].first.substr(skip) < first[b.at].first.substr(skip);
  });
  std::vector<std::pair<std::string_view, size_t>> sorted;
  sorted.reserve(end - begin);
  for (const Keyed &k : keyed) sorted.push_back(first[k.at]);
  std::copy(sorted.begin(), sorted.end(), ranked.begin() + static_cast<std::ptrdiff_t>(begin));
}

VisitingPlan visiting_plan(const std::vector<std::string> &feature_names, const LocalFeatures &local_features,
                           bool follow_feature_literals) {
  VisitingPlan plan;
  // The closure is walked on numbers (see PlanNames): with the set's open
  // dependency scope, each list is read where the scope keeps it, and no
  // name is copied or hashed again.
  plan.names = std::make_unique<PlanNames>(local_features);
  PlanNames &kept = *plan.names;
  constexpr uint32_t kUnmet = static_cast<uint32_t>(-1);
  // The scope's number of a name to its place in the closure.
  std::vector<uint32_t> visit_of;
  auto visit_at = [&](uint32_t id) -> uint32_t & {
    if (id >= visit_of.size()) visit_of.resize(std::max<size_t>(id + 1, kept.size()), kUnmet);
    return visit_of[id];
  };
  // Per feature of the closure, in the order visited: its number, its
  // record, its list (numbers, in `edge_ids` from `edge_first`) and how many
  // of them are direct dependencies (a base added for the order follows).
  // One entry per feature, filled in place: the walk meets thousands.
  struct Met {
    uint32_t id;
    uint32_t edge_first;
    uint32_t direct_count = 0;
    size_t place = static_cast<size_t>(-1);
    uint64_t made_at = 0;
    FeaturePtr record;
  };
  std::vector<Met> met;
  std::vector<uint32_t> edge_ids;
  met.reserve(local_features.size());
  std::vector<uint32_t> stack;
  stack.reserve(feature_names.size());
  for (auto it = feature_names.rbegin(); it != feature_names.rend(); ++it) stack.push_back(kept.id(*it));
  // A VARIANT, and a macro call, are typed as their base, which must be
  // typed first even where the base is no dependency (without feature
  // literals).
  auto base_of = [&](const FeaturePtr &f) -> std::optional<std::string> {
    const datamodel::ExprPtr base = f ? f->param("base") : nullptr;
    if (!base || !base->is_identifier()) return std::nullopt;
    return base->get_value_identifier();
  };
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    // Numbered when first met: a name reached again is skipped.
    if (visit_at(id) != kUnmet) continue;
    visit_at(id) = static_cast<uint32_t>(met.size());
    Met &node = met.emplace_back(Met{id, static_cast<uint32_t>(edge_ids.size())});
    {
      const std::vector<uint32_t> &list = kept.list(id, follow_feature_literals, node.made_at);
      edge_ids.insert(edge_ids.end(), list.begin(), list.end());
      node.direct_count = static_cast<uint32_t>(list.size());
    }
    node.place = kept.place(id, follow_feature_literals);
    if (node.place != static_cast<size_t>(-1)) node.record = local_features.items()[node.place].second;
    const FeaturePtr &record = node.record;
    if (record && record->function == "VARIANT"sv) {
      if (auto base = base_of(record)) edge_ids.push_back(kept.id(*base));
    } else if (record && record->function == "POTENTIAL_MACRO_OR_UDF"sv) {
      if (const datamodel::ExprPtr callee = record->param("function"); callee && callee->is_identifier())
        if (const FeaturePtr macro = registry::get_feature_or_none(callee->get_value_identifier(), local_features);
            macro && macro->function == "MACRO"sv)
          if (auto base = base_of(macro)) edge_ids.push_back(kept.id(*base));
    }
    for (size_t e = edge_ids.size(); e-- > node.edge_first;)
      if (visit_at(edge_ids[e]) == kUnmet) stack.push_back(edge_ids[e]);
  }
  const size_t n = met.size();
  const size_t edges = edge_ids.size();
  std::vector<uint32_t> edge_first(n + 1);
  for (size_t i = 0; i < n; ++i) edge_first[i] = met[i].edge_first;
  edge_first[n] = static_cast<uint32_t>(edges);

  // Layers as the layered order gives them: a feature one layer above its
  // highest dependency, the features without any on layer 0.
  // The dependents of each feature in one array, feature by feature
  // (`first[v]` to `first[v + 1]`), in the order the edges are met.
  std::vector<uint32_t> edge_to(edges);
  for (size_t e = 0; e < edges; ++e) edge_to[e] = visit_of[edge_ids[e]];
  std::vector<uint32_t> degree(n);
  for (size_t i = 0; i < n; ++i) degree[i] = edge_first[i + 1] - edge_first[i];
  std::vector<uint32_t> first(n + 1, 0);
  for (uint32_t to : edge_to) ++first[to + 1];
  for (size_t v = 0; v < n; ++v) first[v + 1] += first[v];
  std::vector<uint32_t> dependents(edges);
  {
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t i = 0; i < n; ++i)
      for (uint32_t e = edge_first[i]; e < edge_first[i + 1]; ++e) dependents[fill[edge_to[e]]++] = static_cast<uint32_t>(i);
  }
  // The features of each layer, layer after layer (`layer_start[l]` to
  // `layer_start[l + 1]` in `by_layer`, the first `placed` of it).
  std::vector<uint32_t> by_layer(n);
  size_t placed = 0;
  std::vector<size_t> layer_start{0};
  for (size_t i = 0; i < n; ++i)
    if (degree[i] == 0) by_layer[placed++] = static_cast<uint32_t>(i);
  for (size_t begin = 0; begin < placed;) {
    const size_t end = placed;
    layer_start.push_back(end);
    for (size_t w = begin; w < end; ++w) {
      const uint32_t v = by_layer[w];
      for (uint32_t j = first[v]; j < first[v + 1]; ++j)
        if (--degree[dependents[j]] == 0) by_layer[placed++] = dependents[j];
    }
    begin = end;
  }
  if (placed != n) {
    // A cycle: the layered order names it.
    datamodel::FeatureDependencyList graph;
    for (size_t i = 0; i < n; ++i) {
      std::vector<std::string> listed;
      for (uint32_t e = edge_first[i]; e < edge_first[i + 1]; ++e) listed.push_back(kept.name(edge_ids[e]));
      graph.set(kept.name(met[i].id), std::move(listed));
    }
    dag::get_topological_layers(graph);
  }

  // By name within each layer.
  std::vector<std::pair<std::string_view, size_t>> ranked(n);
  for (size_t k = 0; k < n; ++k) ranked[k] = {kept.name(met[by_layer[k]].id), by_layer[k]};
  for (size_t l = 0; l + 1 < layer_start.size(); ++l) sort_by_name(ranked, layer_start[l], layer_start[l + 1]);
  plan.order.resize(n);
  plan.records.resize(n);
  plan.places.resize(n);
  plan.made_at.resize(n);
  plan.ids.resize(n);
  std::vector<uint32_t> position(n);
  for (size_t k = 0; k < n; ++k) {
    Met &node = met[ranked[k].second];
    position[ranked[k].second] = static_cast<uint32_t>(k);
    plan.order[k] = &kept.name(node.id);
    plan.records[k] = std::move(node.record);
    plan.places[k] = node.place;
    plan.made_at[k] = node.made_at;
    plan.ids[k] = node.id;
  }
  plan.direct_first.resize(n + 1);
  size_t direct = 0;
  for (size_t k = 0; k < n; ++k) direct += met[ranked[k].second].direct_count;
  plan.direct_at.resize(direct);
  uint32_t at = 0;
  for (size_t k = 0; k < n; ++k) {
    const Met &node = met[ranked[k].second];
    plan.direct_first[k] = at;
    for (uint32_t e = node.edge_first; e < node.edge_first + node.direct_count; ++e)
      plan.direct_at[at++] = position[edge_to[e]];
  }
  plan.direct_first[n] = at;
  return plan;
}

// The declared restrictions of each planned feature's function, read once
// per walk. Copied: typing may walk another set, which empties the
// thread's table.
struct DeclaredAt {
  bool known = false;
  std::vector<shared::RestrictionEnum> list;
};

// restrictions_of for the planned feature at `k`, whose dependencies are
// the plan's: the functions read from the planned records.
std::vector<shared::RestrictionEnum> restrictions_of(size_t k, const VisitingPlan &plan,
                                                     const LocalFeatures &local_features,
                                                     RestrictionsByFunction &declared,
                                                     std::vector<DeclaredAt> &declared_at) {
  std::string answer;
  auto declared_of = [&](uint32_t p) -> const std::vector<shared::RestrictionEnum> & {
    DeclaredAt &at = declared_at[p];
    if (!at.known) {
      const datamodel::Feature *held = plan.records[p].get();
      at.list = declared.of(held ? std::string_view(held->function)
                                 : function_of(*plan.order[p], local_features, answer));
      at.known = true;
    }
    return at.list;
  };
  std::vector<const std::vector<shared::RestrictionEnum> *> lists;
  if (const auto &own = declared_of(static_cast<uint32_t>(k)); !own.empty()) lists.push_back(&own);
  for (uint32_t d = plan.direct_first[k]; d < plan.direct_first[k + 1]; ++d)
    if (const auto &theirs = declared_of(plan.direct_at[d]); !theirs.empty()) lists.push_back(&theirs);
  if (lists.empty()) return {};
  std::set<shared::RestrictionEnum> found;
  for (const auto *list : lists) found.insert(list->begin(), list->end());
  return {found.begin(), found.end()};
}

}  // namespace

std::vector<std::string> inference_visiting_order(const std::vector<std::string> &feature_names,
                                                  const LocalFeatures &local_features, bool follow_feature_literals) {
  std::vector<std::string> order;
  for (const std::string *name : visiting_plan(feature_names, local_features, follow_feature_literals).order)
    order.push_back(*name);
  return order;
}

std::vector<shared::RestrictionEnum> infer_feature_restrictions(const std::string &feature_name,
                                                                const LocalFeatures &local_features) {
  return restrictions_of(registry::get_feature_function(feature_name, local_features),
                         compute_direct_dependencies(feature_name, local_features, nullptr, true), local_features);
}

namespace {

// Whether `held` is the list of `restrictions`, member for member.
bool holds_restrictions(const Value &held, const std::vector<shared::RestrictionEnum> &restrictions) {
  if (!held.is_list()) return false;
  const shared::ValueList &list = held.as_list();
  if (list.size() != restrictions.size()) return false;
  const shared::EnumDescriptor &descriptor = shared::enum_descriptor<shared::RestrictionEnum>();
  for (size_t i = 0; i < list.size(); ++i) {
    const auto member = list[i].object_as<shared::EnumMember>();
    if (!member || &member->descriptor() != &descriptor ||
        member->index() != static_cast<size_t>(restrictions[i]))
      return false;
  }
  return true;
}

// Whether set_param_types has a parameter to type: an identifier whose type
// is unknown and can be read now.
bool param_type_pending(const datamodel::ExprPtr &expr, const LocalFeatures &local_features) {
  if (!expr || !expr->is_identifier()) return false;
  if (expr->type && !expr->type->is_unknown()) return false;
  // The type get_type reads: the expression's own, else the named
  // feature's; the name is looked up once for both questions.
  const FeaturePtr *held = local_features.features.find(expr->get_value_identifier());
  const datamodel::Feature *named = held ? held->get() : nullptr;
  if (!expr->type && named && named->feature_type && !named->feature_type->is_unknown()) return false;
  // A feature named before it is typed (a MACRO's base has no dependency
  // without feature literals) leaves the expression to read its type later.
  return !(named && !named->feature_type);
}

bool param_types_pending(const datamodel::Feature &feature, const LocalFeatures &local_features) {
  for (const auto &[param, expr] : feature.params)
    if (param_type_pending(expr, local_features)) return true;
  return false;
}

void set_param_types(const FeaturePtr &feature, const LocalFeatures &local_features) {
  for (const auto &[param, expr] : feature->params)
    if (param_type_pending(expr, local_features)) expr->set_type(registry::get_expr_type(expr, local_features));
}

// The set's own record of `name` for a write (a lazily copied set copies a
// borrowed one first); `feature` itself when the set holds no such name.
FeaturePtr own_record(const std::string &name, const FeaturePtr &feature, LocalFeatures &local_features) {
  FeaturePtr own = local_features.writable(name);
  return own ? own : feature;
}

// The same for a record read at `place` in the set: when the set still holds
// it there under `name`, and as its own, it is the answer without a look-up.
FeaturePtr own_record(const std::string &name, const FeaturePtr &feature, size_t place,
                      LocalFeatures &local_features) {
  const auto &entries = local_features.items();
  if (feature && place < entries.size() && entries[place].second == feature && entries[place].first == name &&
      !local_features.is_borrowed(feature.get()))
    return feature;
  return own_record(name, feature, local_features);
}

// Gives the record of `name` the restrictions `found` (a list that already
// says the same is kept as it is) and its parameters without a type theirs,
// writing on the set's own record, which `feature` is then left holding.
void settle_restrictions_and_param_types(const std::string &name, FeaturePtr &feature,
                                         const std::vector<shared::RestrictionEnum> &found,
                                         LocalFeatures &local_features) {
  if (!holds_restrictions(feature->restrictions, found)) {
    shared::ValueList restrictions;
    for (auto r : found) restrictions.push_back(shared::enum_value(r));
    feature = own_record(name, feature, local_features);
    feature->restrictions = Value(std::move(restrictions));
  }
  if (param_types_pending(*feature, local_features)) {
    feature = own_record(name, feature, local_features);
    set_param_types(feature, local_features);
  }
}

// The input types each typed feature was typed from: by the feature's name,
// the type it was given (a copy of a set shares its types, so the note
// serves the copies too) and the types its identifier parameters read then,
// in parameter order. A walk that finds a typed feature whose inputs read
// other types now (a rewrite replaced an input by a record of another type)
// types it again; a feature without a note of the type it holds is left as
// it is. The thread keeps the latest note of each name, a bounded number.
class TypedFrom {
 public:
  void note(const std::string &name, const datamodel::TypePtr &type, const datamodel::Feature &feature,
            const LocalFeatures &local_features) {
    if (!type) return;
    ++stamp_;
    // A note without inputs answers as no note does (inputs_changed_type
    // finds nothing changed either way): a feature that reads no
    // identifier, a constant for one, leaves none, and drops the one its
    // name had. Most typed features of a long text are such constants.
    auto input = [](const auto &entry) { return entry.second && entry.second->is_identifier(); };
    const auto first = std::find_if(feature.params.begin(), feature.params.end(), input);
    if (first == feature.params.end()) {
      if (!notes_.empty()) notes_.erase(name);
      return;
    }
    if (notes_.size() >= kKept && !notes_.contains(name)) notes_.clear();
    Note &n = notes_.try_emplace(name).first->second;
    n.type = type;
    n.inputs.clear();
    for (auto it = first; it != feature.params.end(); ++it)
      if (input(*it)) n.inputs.push_back(it->second->get_type(&local_features));
  }
  const std::vector<datamodel::TypePtr> *inputs_of(const std::string &name, const datamodel::TypePtr &type) const {
    if (notes_.empty()) return nullptr;
    auto it = notes_.find(name);
    return it != notes_.end() && it->second.type == type ? &it->second.inputs : nullptr;
  }
  // Counts the notes taken: equal counts, the same notes.
  uint64_t stamp() const { return stamp_; }

 private:
  static constexpr size_t kKept = 1 << 16;
  struct Note {
    datamodel::TypePtr type;  // held, so that its address names no other type while noted
    std::vector<datamodel::TypePtr> inputs;
  };
  std::unordered_map<std::string, Note> notes_;
  uint64_t stamp_ = 0;
};

TypedFrom &typed_from() {
  thread_local TypedFrom notes;
  return notes;
}

bool same_type(const datamodel::TypePtr &a, const datamodel::TypePtr &b) {
  return a == b || (a && b && a->equals(*b));
}

// Drops the type and signature of a typed feature whose inputs read other
// types than those it was typed from. Answers whether it did.
// Whether a typed feature's inputs read other types than those it was
// typed from.
bool inputs_changed_type(const std::string &name, const datamodel::Feature &feature,
                         const LocalFeatures &local_features) {
  if (!feature.feature_type || feature.feature_type->is_unknown()) return false;
  const std::vector<datamodel::TypePtr> *then = typed_from().inputs_of(name, feature.feature_type);
  if (!then) return false;
  size_t i = 0;
  bool changed = false;
  for (const auto &[param, expr] : feature.params) {
    if (!expr || !expr->is_identifier()) continue;
    // Parameters other than those typed from: the note says nothing.
    if (i >= then->size()) return false;
    const datamodel::TypePtr &was = (*then)[i++];
    const datamodel::TypePtr now = expr->get_type(&local_features);
    if (!now || now->is_unknown()) continue;
    if (!same_type(was, now)) changed = true;
  }
  return changed && i == then->size();
}

bool untype_after_input_change(const std::string &name, FeaturePtr &feature, LocalFeatures &local_features) {
  if (!feature || !inputs_changed_type(name, *feature, local_features)) return false;
  feature = own_record(name, feature, local_features);
  feature->feature_type = nullptr;
  feature->signature = std::nullopt;
  return true;
}

}  // namespace

FeaturePtr set_expr_types(const std::string &feature_name, const LocalFeatures &local_features) {
  FeaturePtr feature = registry::get_feature(feature_name, local_features);
  set_param_types(feature, local_features);
  return feature;
}

namespace {

// What a walk reads besides the features: the language and the function
// registries, each told by its change stamp (a declaration replaced under
// its name changes no generation of the map, but does change the stamp).
uint64_t surroundings_digest(const LocalFeatures &set) {
  uint64_t h = 0x84222325CBF29CE4ULL;
  auto mix = [&h](uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
  };
  mix(set.get_language() ? 1 + static_cast<uint64_t>(*set.get_language()) : 0);
  const datamodel::GlobalFunctionRegistry &global = datamodel::get_global_function_registry();
  const datamodel::LocalFunctionRegistry &local = datamodel::get_local_function_registry();
  mix(reinterpret_cast<uintptr_t>(&global));
  mix(global.change_stamp());
  mix(reinterpret_cast<uintptr_t>(&local));
  mix(local.change_stamp());
  return h;
}

// Whether the walk of a feature does more than type it from its inputs:
// it prepares (TRANSFORM_L), registers (user functions) or reads through
// the registry (variants, macros, prepared statements). Features held by
// feature literals count too, to a bound past which the answer is yes.
bool walk_does_more(const datamodel::Feature &feature, size_t &budget) {
  const std::string &fn = feature.function;
  if (fn == "TRANSFORM_L"sv || fn == "UDF"sv || fn == "VARIANT"sv || fn == "MACRO"sv ||
      fn == "POTENTIAL_MACRO_OR_UDF"sv || fn == "PREPARED_STATEMENT"sv)
    return true;
  // A literal that holds a feature: only an object value can.
  auto holds_more = [&budget](const datamodel::Expr &e) {
    const Value &v = static_cast<const datamodel::LiteralExpr &>(e).value;
    if (!v.is_object()) return false;
    const auto held = v.object_as<datamodel::Feature>();
    return held && (budget-- == 0 || walk_does_more(*held, budget));
  };
  std::vector<const datamodel::Expr *> pending;
  // Most parameters are one name, one literal or one list of them: answered
  // without the list, which holds the lists within lists.
  auto read = [&](const datamodel::Expr *e) {
    if (!e || e->is_identifier()) return false;
    if (e->is_array() || e->is_row()) {
      pending.push_back(e);
      return false;
    }
    return e->is_literal() && holds_more(*e);
  };
  for (const auto &[param, e] : feature.params) {
    if (e && (e->is_array() || e->is_row())) {
      for (const ExprPtr &item : static_cast<const datamodel::ArrayExpr &>(*e).value)
        if (read(item.get())) return true;
    } else if (read(e.get())) {
      return true;
    }
  }
  while (!pending.empty()) {
    const datamodel::Expr *e = pending.back();
    pending.pop_back();
    for (const ExprPtr &item : static_cast<const datamodel::ArrayExpr &>(*e).value)
      if (read(item.get())) return true;
  }
  return false;
}

// The records a walk over the whole set left (remember_inferred_set), by
// place in the set: the set's inference memo holds it as its records (every
// records list of a memo is one of these, made there), with, beside each
// record, what a later walk compares before it passes over the record's
// dependents.
struct WalkNote : std::vector<FeaturePtr> {
  struct Left {
    datamodel::TypePtr type;  // the record's type then (held, so that its address names no other type)
    std::string function;     // the record's function then
    // Whether the record's dependencies are the same with feature literals
    // followed or not (dependencies_ignore_feature_literals), as the walk
    // found it: a lent record keeps its parameters, so the answer stands.
    NotedAnswer ignores_feature_literals = NotedAnswer::kUnknown;
  };
  std::vector<Left> left;  // by place, beside the records
};

// What a walk found of each record it left, by place in the set, for
// remember_inferred_set right after it: the record (unread, its address
// tells whether the place still holds it) and the answer.
struct WalkAnswers {
  const LocalFeatures *set = nullptr;
  std::vector<const datamodel::Feature *> records;
  std::vector<NotedAnswer> ignores_feature_literals;
  void clear() {
    set = nullptr;
    records.clear();
    ignores_feature_literals.clear();
  }
};

WalkAnswers &last_walk_answers() {
  thread_local WalkAnswers answers;
  return answers;
}

// What the last walk left in the set it walked, for the next walk over the
// same set while the set's dependency scope stays open (the plannings of
// one query and the rewrites between them): per feature it visited, the
// record it left (held), its type and restrictions then, and whether its
// dependencies ignore feature literals. A record that is still there,
// whose list the scope has not made again since (it reads as it did), with
// the same type and restrictions, and whose dependencies the next walk
// passes over too or finds with the type and declared restrictions left,
// needs nothing of that walk.
struct LeftInSet {
  static constexpr uint32_t kNone = static_cast<uint32_t>(-1);
  const LocalFeatures *set = nullptr;
  std::weak_ptr<shared::HostObject> owner;  // the set's, so that its address names no other set
  bool follow_feature_literals = false;
  uint64_t digest = 0;
  uint64_t generation = 0;   // of the set's map: the places hold the same names
  uint64_t typed_stamp = 0;  // TypedFrom's, when the walk ended
  uint64_t lists_made = 0;   // the scope's count of lists, when the walk ended
  std::weak_ptr<const void> names;  // the scope's names table, whose numbers key `at_id`
  std::vector<uint32_t> at_id;      // by the scope's number of a name: where its feature stands below, or kNone
  std::vector<FeaturePtr> records;
  std::vector<datamodel::TypePtr> types;  // held, so that an address names no newer type
  std::vector<uint64_t> restrictions;     // restriction_mask of the list left
  std::vector<NotedAnswer> ignores_feature_literals;
  void clear() {
    set = nullptr;
    owner.reset();
    names.reset();
    at_id.clear();
    records.clear();
    types.clear();
    restrictions.clear();
    ignores_feature_literals.clear();
  }
  // Where the feature of the scope's number `id` stands, or kNone.
  uint32_t at(uint32_t id) const { return id < at_id.size() ? at_id[id] : kNone; }
};

// A restriction list as one bit per member, for a list of members in
// declaration order, each once (as a walk writes them); kNotAMask for any
// other value.
constexpr uint64_t kNotAMask = ~uint64_t{0};
uint64_t restriction_mask(const Value &held) {
  if (!held.is_list()) return kNotAMask;
  const shared::ValueList &list = held.as_list();
  if (list.empty()) return 0;
  const shared::EnumDescriptor &descriptor = shared::enum_descriptor<shared::RestrictionEnum>();
  uint64_t mask = 0;
  size_t last = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto member = list[i].object_as<shared::EnumMember>();
    if (!member || &member->descriptor() != &descriptor || member->index() >= 63 || (i > 0 && member->index() <= last))
      return kNotAMask;
    last = member->index();
    mask |= uint64_t{1} << last;
  }
  return mask;
}

LeftInSet &left_in_set() {
  thread_local LeftInSet left;
  return left;
}

// A walk over the set the last walk left (`left`), when it would type
// nothing: every feature it visits is held by the set and typed, and is
// either the record left there, reading as it did, with the type and
// restrictions left and no parameter to type, whose dependencies read as
// they were left (the records left, or others of the same type and
// declared restrictions), or a record that needs no typing either (its
// inputs keep the types it was typed from) and does nothing but take its
// restrictions and parameter types. The order of the visit then changes
// nothing, and the closure is walked without being ordered. Answers false,
// having changed nothing, when the walk must be made in order (a feature
// to type, to load, to prepare or to register, a base added for the order,
// a cycle, a feature that reads itself); else the number of features
// visited is in `visited`.
bool walk_without_order(const std::vector<std::string> &feature_names, LocalFeatures &set, bool follow_feature_literals,
                        const LeftInSet &left, size_t &visited) {
  KeptDependencies kept = KeptDependencies::of(set);
  if (!kept) return false;
  constexpr uint32_t kUnmet = static_cast<uint32_t>(-1);
  struct Node {
    uint32_t id;
    const datamodel::Feature *record;
    uint32_t left;  // where the note holds it, or kNone
    bool as_left;
    uint32_t deps_first;  // in `deps`, to the next node's
  };
  std::vector<Node> nodes;
  nodes.reserve(left.records.size() + 16);
  std::vector<uint32_t> deps;  // the scope's numbers, node after node
  deps.reserve(2 * left.records.size() + 16);
  std::vector<uint32_t> node_of(kept.size(), kUnmet);
  std::vector<uint32_t> stack;
  stack.reserve(feature_names.size());
  for (auto it = feature_names.rbegin(); it != feature_names.rend(); ++it) stack.push_back(kept.id(*it));
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    if (id >= node_of.size()) node_of.resize(std::max<size_t>(id + 1, kept.size()), kUnmet);
    if (node_of[id] != kUnmet) continue;
    node_of[id] = static_cast<uint32_t>(nodes.size());
    const KeptDependencies::List list = kept.list(id, follow_feature_literals);
    const uint64_t made_at = list.made_at;
    const uint32_t first = static_cast<uint32_t>(deps.size());
    deps.insert(deps.end(), list.ids.begin(), list.ids.end());
    // The set's own record, the one the list was made from; a name it
    // lacks is loaded by the ordered walk.
    const datamodel::Feature *record = kept.held(id, follow_feature_literals);
    if (!record || !record->feature_type || record->feature_type->is_unknown()) return false;
    const std::string &fn = record->function;
    if (fn == "TRANSFORM_L"sv || fn == "UDF"sv || fn == "VARIANT"sv || fn == "MACRO"sv ||
        fn == "POTENTIAL_MACRO_OR_UDF"sv || fn == "PREPARED_STATEMENT"sv)
      return false;
    const uint32_t i = left.at(id);
    const bool as_left = i != LeftInSet::kNone && left.records[i].get() == record && made_at != 0 &&
                         made_at <= left.lists_made && record->feature_type == left.types[i] &&
                         (follow_feature_literals || left.ignores_feature_literals[i] == NotedAnswer::kYes) &&
                         left.restrictions[i] != kNotAMask &&
                         restriction_mask(record->restrictions) == left.restrictions[i] &&
                         !param_types_pending(*record, set);
    nodes.push_back({id, record, i, as_left, first});
    for (size_t e = deps.size(); e-- > first;)
      if (deps[e] >= node_of.size() || node_of[deps[e]] == kUnmet) stack.push_back(deps[e]);
  }
  const size_t n = nodes.size();
  auto deps_end = [&](size_t v) { return v + 1 < n ? nodes[v + 1].deps_first : static_cast<uint32_t>(deps.size()); };

  // No cycle: the ordered walk names it. Features are taken off once all
  // their dependencies are.
  {
    std::vector<uint32_t> waiting(n);
    std::vector<uint32_t> first(n + 1, 0);
    for (size_t v = 0; v < n; ++v) {
      waiting[v] = deps_end(v) - nodes[v].deps_first;
      for (uint32_t e = nodes[v].deps_first; e < deps_end(v); ++e) ++first[node_of[deps[e]] + 1];
    }
    for (size_t v = 0; v < n; ++v) first[v + 1] += first[v];
    std::vector<uint32_t> dependents(deps.size());
    {
      std::vector<uint32_t> fill(first.begin(), first.end() - 1);
      for (size_t v = 0; v < n; ++v)
        for (uint32_t e = nodes[v].deps_first; e < deps_end(v); ++e)
          dependents[fill[node_of[deps[e]]]++] = static_cast<uint32_t>(v);
    }
    std::vector<uint32_t> ready;
    ready.reserve(n);
    for (size_t v = 0; v < n; ++v)
      if (waiting[v] == 0) ready.push_back(static_cast<uint32_t>(v));
    for (size_t r = 0; r < ready.size(); ++r)
      for (uint32_t j = first[ready[r]]; j < first[ready[r] + 1]; ++j)
        if (--waiting[dependents[j]] == 0) ready.push_back(dependents[j]);
    if (ready.size() != n) return false;
  }

  RestrictionsByFunction &declared = thread_restrictions();
  declared.clear();
  // A dependency reads as it was left: the record there has the type and
  // declares the restrictions of the one left.
  // Asked once per feature: many features read the same changed one.
  std::vector<NotedAnswer> read_as_left(n, NotedAnswer::kUnknown);
  auto reads_as_left = [&](uint32_t u) {
    const Node &d = nodes[u];
    if (d.as_left) return true;
    if (read_as_left[u] != NotedAnswer::kUnknown) return read_as_left[u] == NotedAnswer::kYes;
    bool same = false;
    if (d.left != LeftInSet::kNone) {
      const datamodel::TypePtr &was = left.types[d.left];
      const std::string &function = left.records[d.left]->function;
      same = was && same_type(d.record->feature_type, was) &&
             (d.record->function == function || declared.of(d.record->function) == declared.of(function));
    }
    read_as_left[u] = same ? NotedAnswer::kYes : NotedAnswer::kNo;
    return same;
  };
  std::vector<uint32_t> changed;
  for (size_t v = 0; v < n; ++v) {
    const Node &node = nodes[v];
    if (node.as_left) {
      for (uint32_t e = node.deps_first; e < deps_end(v); ++e)
        if (!reads_as_left(node_of[deps[e]])) return false;
      continue;
    }
    const std::string &name = kept.name(node.id);
    if (reads_itself(name, *node.record, set, follow_feature_literals) ||
        inputs_changed_type(name, *node.record, set))
      return false;
    changed.push_back(static_cast<uint32_t>(v));
  }

  // What the ordered walk would write: the restrictions and parameter
  // types of the features that changed, read from features none of which
  // changes type or function here.
  for (uint32_t v : changed) {
    const std::string &name = kept.name(nodes[v].id);
    FeaturePtr feature = set.get(name);
    std::vector<std::string> own;
    if (follow_feature_literals || dependencies_ignore_feature_literals(*feature, set)) {
      for (uint32_t e = nodes[v].deps_first; e < deps_end(v); ++e) own.push_back(kept.name(deps[e]));
    } else {
      own = compute_direct_dependencies(name, set, nullptr, true);
    }
    const std::vector<shared::RestrictionEnum> found = restrictions_of(feature->function, own, set, declared);
    settle_restrictions_and_param_types(name, feature, found, set);
  }
  visited = n;
  return true;
}

// Whether the last walk over the set left it as it is now, having visited
// every one of `feature_names` with the same flag: the set holds, in the
// same order, the records that walk left, each lent to it by the set that
// walked them (which changes no feature it lends; a set changes a lent
// feature by taking its own copy first), and reads the same functions.
bool walked_already(const std::vector<std::string> &feature_names, const LocalFeatures &set,
                    bool follow_feature_literals) {
  const LocalFeatures::InferenceMemo &memo = set.inference_memo;
  if (!memo.valid || memo.follow_feature_literals != follow_feature_literals || memo.size != set.size() ||
      !memo.records || memo.records->size() != set.size())
    return false;
  // The note holds the names of the set, all of them walked when noted.
  for (const std::string &name : feature_names)
    if (!set.contains(name)) return false;
  // The records are compared once per lent map and note: every set reading
  // that map with that note holds the same records, all borrowed.
  const uint64_t flag = follow_feature_literals ? 1 : 0;
  const auto compared = std::static_pointer_cast<const std::vector<FeaturePtr>>(
      datamodel::lent_walk_result(set, datamodel::LentWalk::kInferenceNoteHeld, flag));
  if (compared != memo.records) {
    const auto &entries = set.items();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].second != (*memo.records)[i] || !set.is_borrowed(entries[i].second.get())) return false;
    datamodel::note_lent_walk(set, datamodel::LentWalk::kInferenceNoteHeld, flag, memo.records);
  }
  return surroundings_digest(set) == memo.digest;
}

}  // namespace

void remember_inferred_set(LocalFeatures &set, bool follow_feature_literals) {
  LocalFeatures::InferenceMemo &memo = set.inference_memo;
  // Only right after a walk of that flag that visited every feature.
  const bool walked = memo.walked_whole_set && memo.follow_feature_literals == follow_feature_literals;
  memo.valid = false;
  memo.walked_whole_set = false;
  memo.records.reset();
  if (!walked) return;
  size_t budget = 4 * set.size() + 64;
  for (const auto &[name, f] : set.items())
    if (!f || !f->feature_type || f->feature_type->is_unknown() || walk_does_more(*f, budget)) return;
  WalkAnswers &answers = last_walk_answers();
  const bool answered = answers.set == &set && answers.records.size() == set.size();
  auto note = std::make_shared<WalkNote>();
  note->reserve(set.size());
  note->left.reserve(set.size());
  const auto &entries = set.items();
  for (size_t i = 0; i < entries.size(); ++i) {
    const FeaturePtr &f = entries[i].second;
    note->push_back(f);
    note->left.push_back({f->feature_type, f->function,
                          answered && answers.records[i] == f.get() ? answers.ignores_feature_literals[i]
                                                                     : NotedAnswer::kUnknown});
  }
  answers.clear();
  memo.valid = true;
  memo.follow_feature_literals = follow_feature_literals;
  memo.size = set.size();
  memo.digest = surroundings_digest(set);
  memo.records = std::move(note);
}

LocalFeatures &compute_local_features_with_inferred_attributes(const std::vector<std::string> &feature_names,
                                                               LocalFeatures &local_features,
                                                               bool follow_feature_literals) {
  // A walk types what is untyped and sets restrictions and parameter types
  // from the dependencies: over the content the last walk left, of names it
  // visited, it would change nothing.
  if (walked_already(feature_names, local_features, follow_feature_literals)) return local_features;
  // What the last walk over the set (or over the set it was copied from)
  // left, when this walk reads what that one read (see settled below).
  std::shared_ptr<const std::vector<FeaturePtr>> noted_records;
  {
    const LocalFeatures::InferenceMemo &memo = local_features.inference_memo;
    if (memo.valid && memo.follow_feature_literals == follow_feature_literals && memo.records &&
        surroundings_digest(local_features) == memo.digest)
      noted_records = memo.records;
  }
  const WalkNote *noted = noted_records ? &static_cast<const WalkNote &>(*noted_records) : nullptr;
  // What the last walk left in this very set, when it reads what that walk
  // read (see LeftInSet). Taken here: any walk, this one too, replaces it.
  LeftInSet here;
  {
    LeftInSet &left = left_in_set();
    if (left.set == &local_features && left.owner.lock().get() == &local_features &&
        left.follow_feature_literals == follow_feature_literals &&
        left.generation == local_features.features.generation() && left.typed_stamp == typed_from().stamp() &&
        left.digest == surroundings_digest(local_features))
      if (KeptDependencies kept = KeptDependencies::of(local_features);
          kept && left.names.lock() == kept.names_holder())
        here = std::move(left);
    left.clear();
  }
  const LeftInSet *left_here = here.set ? &here : nullptr;
  if (size_t visited = 0; left_here && walk_without_order(feature_names, local_features, follow_feature_literals, here, visited)) {
    local_features.inference_memo.walked_whole_set = visited == local_features.size();
    local_features.inference_memo.follow_feature_literals = follow_feature_literals;
    last_walk_answers().clear();
    // The note still tells what needs nothing: what this walk changed
    // reads as changed to the next one. The last planning of the scope
    // leaves none: the records are not held past the query.
    if (!DependencyMemoScope::last_planning(local_features)) left_in_set() = std::move(here);
    return local_features;
  }
  // Where each planned feature stands in that note, once planned.
  std::vector<uint32_t> left_at;
  const uint64_t typed_at_start = typed_from().stamp();
  uint64_t typed_here = 0;
  // The note stays: it speaks of records lent to the set, which the walk
  // changes only by taking copies of its own.
  local_features.inference_memo.walked_whole_set = false;
  VisitingPlan plan = visiting_plan(feature_names, local_features, follow_feature_literals);
  // The walk reads stored features through the registry, a VARIANT's or a
  // macro's base and what it reads among them: every feature it visits is
  // typed in the set, so the stored ones join it, with their unnamed parts,
  // until the walk finds nothing new.
  for (size_t held = local_features.size();;) {
    std::vector<std::string> absent;
    // Where the plan found each name in the set, which has not changed since.
    for (size_t k = 0; k < plan.order.size(); ++k)
      if (plan.places[k] == static_cast<size_t>(-1)) absent.push_back(*plan.order[k]);
    if (absent.empty()) break;
    local_features.load_features(absent);
    if (local_features.size() == held) break;
    std::vector<std::string> added;
    const auto &entries = local_features.items();
    for (size_t i = held; i < entries.size(); ++i) added.push_back(entries[i].first);
    local_features.load_unnamed_features_from(added);
    held = local_features.size();
    plan = visiting_plan(feature_names, local_features, follow_feature_literals);
  }
  register_user_functions(plan.order, plan.records, local_features);
  if (left_here) {
    left_at.resize(plan.order.size());
    for (size_t k = 0; k < plan.order.size(); ++k) left_at[k] = left_here->at(plan.ids[k]);
  }

  // A walk reads the registries as they stand after its user functions are
  // registered; the table is read afresh by every walk, since neither a
  // registry's address nor its size tells whether a function was replaced.
  RestrictionsByFunction &declared = thread_restrictions();
  declared.clear();
  // What typing reads of each function, read once per walk on the same terms.
  FunctionFactsTable functions;
  // The records the plan read are those of the set until a TRANSFORM_L
  // preparation (which reaches the set through services) runs: from then
  // on the walk reads the set again.
  bool planned_records = true;
  std::vector<DeclaredAt> declared_at(plan.order.size());
  // A feature is settled when the set holds, where the noted walk left it,
  // the record that walk left, lent to the set (so unchanged since), and
  // every dependency it reads is settled too, or reads as the noted walk
  // left it: the record there, as this walk has left it, has the type and
  // declares the restrictions the noted walk left there. The settled
  // feature's walk would read what the noted walk read, and change nothing.
  std::vector<char> settled(plan.order.size(), 0);
  // The record each visited feature holds once visited.
  std::vector<const datamodel::Feature *> after(plan.order.size(), nullptr);
  // Beside it, whether its dependencies ignore feature literals, when found.
  std::vector<NotedAnswer> ignores_at(plan.order.size(), NotedAnswer::kUnknown);
  auto reads_as_left = [&](uint32_t d) {
    const datamodel::Feature *now = after[d];
    const size_t place = plan.places[d];
    if (!now || place >= noted->size()) return false;
    const WalkNote::Left &was = noted->left[place];
    if (!was.type || !same_type(now->feature_type, was.type)) return false;
    return now->function == was.function || declared.of(now->function) == declared.of(was.function);
  };
  // The same against what the last walk over this set left.
  auto reads_as_left_here = [&](uint32_t d) {
    const datamodel::Feature *now = after[d];
    const uint32_t i = left_at[d];
    if (!now || i == LeftInSet::kNone) return false;
    const datamodel::TypePtr &was = left_here->types[i];
    if (!was || !same_type(now->feature_type, was)) return false;
    const std::string &function = left_here->records[i]->function;
    return now->function == function || declared.of(now->function) == declared.of(function);
  };
  // Whether the feature at `k` is the record the last walk over this set
  // left, reading as it did, with the type and restrictions left, and
  // nothing to type among its identifier parameters.
  auto left_as_it_was = [&](size_t k) {
    if (!left_here || !planned_records) return false;
    const uint32_t i = left_at[k];
    const datamodel::Feature *record = plan.records[k].get();
    if (i == LeftInSet::kNone || !record || left_here->records[i].get() != record || plan.made_at[k] == 0 ||
        plan.made_at[k] > left_here->lists_made)
      return false;
    if (!record->feature_type || record->feature_type != left_here->types[i] || record->function == "TRANSFORM_L"sv)
      return false;
    if (!follow_feature_literals && left_here->ignores_feature_literals[i] != NotedAnswer::kYes) return false;
    if (left_here->restrictions[i] == kNotAMask || restriction_mask(record->restrictions) != left_here->restrictions[i])
      return false;
    return !param_types_pending(*record, local_features);
  };
  for (size_t k = 0; k < plan.order.size(); ++k) {
    const std::string &name = *plan.order[k];
    if (noted && planned_records && plan.records[k] && plan.places[k] < noted->size() &&
        (*noted)[plan.places[k]] == plan.records[k] && local_features.is_borrowed(plan.records[k].get())) {
      // The noted record is the one held: the walk's answer for it stands.
      const NotedAnswer noted_answer = noted->left[plan.places[k]].ignores_feature_literals;
      bool reads_settled = follow_feature_literals || noted_answer == NotedAnswer::kYes ||
                           (noted_answer == NotedAnswer::kUnknown &&
                            dependencies_ignore_feature_literals(*plan.records[k], local_features));
      for (uint32_t d = plan.direct_first[k]; reads_settled && d < plan.direct_first[k + 1]; ++d)
        reads_settled = settled[plan.direct_at[d]] != 0 || reads_as_left(plan.direct_at[d]);
      if (reads_settled) {
        settled[k] = 1;
        after[k] = plan.records[k].get();
        ignores_at[k] = noted_answer;
        continue;
      }
    }
    if (left_as_it_was(k)) {
      bool reads_settled = true;
      for (uint32_t d = plan.direct_first[k]; reads_settled && d < plan.direct_first[k + 1]; ++d) {
        const uint32_t at = plan.direct_at[d];
        reads_settled = settled[at] != 0 || reads_as_left_here(at);
      }
      if (reads_settled) {
        settled[k] = 1;
        after[k] = plan.records[k].get();
        ignores_at[k] = left_here->ignores_feature_literals[left_at[k]];
        continue;
      }
    }
    FeaturePtr feature = planned_records && plan.records[k] ? plan.records[k] : local_features.get(name);
    refuse_self_reference(name, feature, local_features, follow_feature_literals);
    const bool transform_l = feature && feature->function == "TRANSFORM_L"sv;
    if (transform_l) {
      prepare_transform_l(name, feature, local_features);
      declared.clear();
      functions.clear();
      planned_records = false;
    }
    // Typing changes no record of the set: the one read above is the one
    // typed, unless the TRANSFORM_L preparation (which reaches the set
    // through services) ran in between.
    if (transform_l) feature = local_features.get(name);
    untype_after_input_change(name, feature, local_features);
    std::optional<RuleResult> typed = infer_feature_type_and_signature(name, local_features, feature, functions);
    // Typing refuses a name the set does not hold, so the record exists here.
    if (!feature) feature = local_features.get(name);
    if (typed && (feature->feature_type != typed->first || feature->signature != typed->second)) {
      feature = own_record(name, feature, plan.places[k], local_features);
      feature->feature_type = typed->first;
      // Only whether a type was given is read below: the text moves.
      feature->signature = std::move(typed->second);
    }
    // Restrictions read the dependencies with feature literals followed:
    // those the order was made from when they are the same, unless the
    // TRANSFORM_L preparation has just rewritten the feature's parameters.
    NotedAnswer ignores = NotedAnswer::kUnknown;
    const bool walked = !transform_l && feature->function != "TRANSFORM_L"sv &&
                        (follow_feature_literals || [&] {
                          const bool same = dependencies_ignore_feature_literals(*feature, local_features);
                          ignores = same ? NotedAnswer::kYes : NotedAnswer::kNo;
                          return same;
                        }());
    std::vector<shared::RestrictionEnum> found;
    if (walked && planned_records) {
      // The dependencies' records are the plan's (a record the walk has
      // copied since keeps its function).
      found = restrictions_of(k, plan, local_features, declared, declared_at);
    } else {
      std::vector<std::string> own;
      if (!walked) own = compute_direct_dependencies(name, local_features, nullptr, true);
      found = restrictions_of(feature->function, walked ? plan.direct(k) : own, local_features, declared);
    }
    settle_restrictions_and_param_types(name, feature, found, local_features);
    if (typed) {
      typed_from().note(name, feature->feature_type, *feature, local_features);
      ++typed_here;
    }
    after[k] = feature.get();
    ignores_at[k] = ignores;
  }
  // What this walk left, for the next walk over the set in the same scope:
  // only when nothing but this walk typed meanwhile, and no preparation
  // reached the set through services.
  here.clear();
  if (planned_records && typed_from().stamp() == typed_at_start + typed_here && KeptDependencies::of(local_features) &&
      !DependencyMemoScope::last_planning(local_features))
    if (auto owner = local_features.weak_from_this().lock(); owner.get() == &local_features) {
      LeftInSet &left = left_in_set();
      const auto &entries = local_features.items();
      const size_t n = plan.order.size();
      left.set = &local_features;
      left.owner = owner;
      left.follow_feature_literals = follow_feature_literals;
      left.digest = surroundings_digest(local_features);
      left.generation = local_features.features.generation();
      left.typed_stamp = typed_from().stamp();
      left.lists_made = KeptDependencies::lists_made_so_far();
      const KeptDependencies kept = KeptDependencies::of(local_features);
      left.names = kept.names_holder();
      left.at_id.assign(kept.size(), LeftInSet::kNone);
      // The plan's records are the ones left, but where the walk took its
      // own copy.
      left.records = std::move(plan.records);
      // Filled by place below; a place left as it is holds no record.
      left.types.assign(n, nullptr);
      left.restrictions.assign(n, kNotAMask);
      left.ignores_feature_literals.assign(ignores_at.begin(), ignores_at.end());
      for (size_t k = 0; k < n; ++k) {
        const size_t place = plan.places[k];
        if (place >= entries.size() || !after[k] || entries[place].second.get() != after[k]) continue;
        if (left.records[k].get() != after[k]) left.records[k] = entries[place].second;
        if (plan.ids[k] < left.at_id.size()) left.at_id[plan.ids[k]] = static_cast<uint32_t>(k);
        left.types[k] = after[k]->feature_type;
        left.restrictions[k] = restriction_mask(after[k]->restrictions);
      }
    }
  // The visiting order names each feature once, all of them held.
  local_features.inference_memo.walked_whole_set = plan.order.size() == local_features.size();
  local_features.inference_memo.follow_feature_literals = follow_feature_literals;
  // The answers go to the note remember_inferred_set may take next; a
  // walk with feature literals followed finds none.
  WalkAnswers &answers = last_walk_answers();
  answers.clear();
  if (local_features.inference_memo.walked_whole_set && planned_records && !follow_feature_literals) {
    const size_t n = local_features.size();
    answers.set = &local_features;
    answers.records.assign(n, nullptr);
    answers.ignores_feature_literals.assign(n, NotedAnswer::kUnknown);
    for (size_t k = 0; k < plan.order.size(); ++k)
      if (plan.places[k] < n) {
        answers.records[plan.places[k]] = after[k];
        answers.ignores_feature_literals[plan.places[k]] = ignores_at[k];
      }
  }
  return local_features;
}

}  // namespace tarnwick::translator::inference
