// The VARIANT rewrite's look-ups, driver and entry.
#include "components/translator/rewrites/rewrite_variants.h"

#include <algorithm>
#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/utils.h"
#include "components/translator/rewrites/variant_declutter.h"
#include "components/translator/rewrites/variant_naming.h"
#include "components/translator/rewrites/variant_serialization.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/misc/models.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;

namespace {

// A leading '#' marks a serialized literal, which must not be looked up as a feature. Empty text
// is not a literal.
bool is_literal_text(std::string_view text) { return !text.empty() && text.front() == '#'; }

bool is_variant(const FeaturePtr &f) { return f && f->function == "VARIANT"; }

std::string variant_base_name(const datamodel::Feature &variant) {
  const ExprPtr base = variant.param("base");
  if (!base)
    throw shared::ApplicationException(codes::kVariantParamMissing, "VARIANT " + variant.name + " has no base");
  return base->get_value_str();
}

}  // namespace

// ---- look-ups ----

const FeatureRecord &LocalFeaturesLookups::get_feature_dict(const std::string &node) {
  // The returned reference stays valid while later look-ups add records, because an unordered_map
  // does not move its elements when it grows.
  auto it = records_.find(node);
  if (it != records_.end()) return it->second;
  FeatureRecord record = build(node);
  return records_.emplace(node, std::move(record)).first->second;
}

FeatureRecord LocalFeaturesLookups::build(const std::string &node) {
  // No feature stands behind such a text, so it is not looked up in the registry and its record
  // has no parameters for the walk to follow.
  if (is_literal_text(node) || is_serialized_array(node)) return FeatureRecord{std::nullopt, node, {}, std::nullopt};
  FeatureRecord record = feature_obj_to_dict(
      *registry::get_feature(extract_string_from_json_list_of_one(node), local_features_), local_features_);
  if (record.function != "VARIANT") return record;
  // A variant of a variant (a macro call is one): the innermost base's
  // record, with the replacements composed from the outside in. An inner
  // replacement is computed in the outer variant's world: a replacement
  // that names a feature the outer one replaces takes the outer value, and
  // the outer replacements stay in force for everything else.
  ContextMap replacements = record.replacements ? *record.replacements : ContextMap();
  // Guards against variants whose bases lead back to one already visited; without it the loop
  // below would not end.
  std::unordered_set<std::string> seen{node};
  while (record.function == "VARIANT") {
    // A VARIANT record's first parameter is its base.
    const std::string base = record.parameters.empty() ? "" : record.parameters.front();
    if (!seen.insert(base).second) break;
    // The chain can end in a literal or an array instead of a feature; the replacements gathered
    // so far are kept with it.
    if (is_literal_text(base) || is_serialized_array(base)) return FeatureRecord{std::nullopt, base, {}, replacements};
    record = feature_obj_to_dict(*registry::get_feature(extract_string_from_json_list_of_one(base), local_features_),
                                 local_features_);
    // Reached with an ordinary feature, this ends the loop through its condition. A variant
    // without replacements adds nothing, and the descent goes on to its base.
    if (record.function != "VARIANT" || !record.replacements) continue;
    // With outer {a to x} and inner {b to a, a to c}, the result is {b to x, a to c}: b follows
    // the outer replacement of a, while the inner entry for a wins over the outer one.
    ContextMap composed;
    for (const auto &[from, to] : *record.replacements) {
      const std::string *outer = replacements.find(to);
      composed.set(from, outer ? *outer : to);
    }
    // Only outer entries for names that the inner variant does not replace are added, so the inner
    // entries are never overwritten.
    for (const auto &[from, to] : replacements)
      if (!composed.contains(from)) composed.set(from, to);
    replacements = std::move(composed);
  }
  record.replacements = std::move(replacements);
  return record;
}

std::vector<std::string> LocalFeaturesLookups::get_parameters(const std::string &node) {
  return get_feature_dict(node).parameters;
}

std::string LocalFeaturesLookups::get_function(const std::string &node) {
  const FeatureRecord &record = get_feature_dict(node);
  // The node's text is part of the fallback, so two nodes without a function do not look as if
  // they shared one.
  return record.function ? *record.function : "UNKNOWN_FUNCTION_" + node;
}

ContextMap LocalFeaturesLookups::get_replacements(const std::string &node) {
  const FeatureRecord &record = get_feature_dict(node);
  return record.replacements ? *record.replacements : ContextMap();
}

// ---- driver ----

NodeInfo dag_with_variants(const LocalFeatures &local_features) {
  // One look-up object serves both the walk and the analysis, so records built by the first are
  // reused by the second. It is local to this call because its cached records would go stale once
  // the set is changed.
  LocalFeaturesLookups lookups(local_features);
  // The walk starts at the final nodes, so a variant that none of them reaches gets no record.
  const DagWalk walk = traverse_dag_with_contexts(local_features.final_nodes, lookups);
  const NodeInfo node_info = node_analysis(walk.dag_nodes, walk.node_contexts, lookups);
  const NodeFormulas formulas = compute_path_expressions_with_contexts(node_info);
  NodeInfo decluttered = enhance_and_declutter_dag(node_info, formulas).second;
  // A record that stands for several merged nodes counts as free of replacements. final_target
  // then compares it under the empty context instead of its own replacements.
  for (auto &[name, record] : decluttered)
    if (record.equivalent_nodes && record.equivalent_nodes->size() > 1) record.has_replacements = false;
  return decluttered;
}

// ---- entry ----

namespace {

// Names in order of first insertion, without repeats; recreate_node can add the same name twice
// for one node.
class ModifiedSet {
 public:
  void add(const std::string &name) {
    if (seen_.insert(name).second) names_.push_back(name);
  }
  const std::vector<std::string> &names() const { return names_; }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> names_;
};

// Writes the node `node_id` of `record` (steps of re-creation) into the set.
void recreate_node(LocalFeatures &local_features, const std::string &node_id, const NodeRecord &record,
                   ModifiedSet &modified) {
  // Works in two steps: a variant is first swapped for a copy of its innermost base, then the
  // parameters that differ in the record are set on a further copy. Features already in the set
  // are never edited, only replaced under `node_id`.
  FeaturePtr feature = registry::get_feature(record.original_name, local_features);
  if (is_variant(feature)) {
    // The node computes the variant's innermost base over its own context.
    std::unordered_set<std::string> seen{feature->name};
    // Follows bases until one is not a variant; `seen` stops the descent if a base repeats.
    do {
      const std::string base = variant_base_name(*feature);
      feature = registry::get_feature(base, local_features);
      if (!seen.insert(base).second) break;
    } while (is_variant(feature));
    FeaturePtr copy = feature->model_copy();
    copy->name = node_id;
    local_features.set(node_id, copy);
    modified.add(node_id);
    feature = copy;
  }
  // Nothing is left to write when the node keeps its own name and parameters. A node with a new
  // name goes on even if its parameters are equal, since no feature may exist under that name yet.
  if (node_id == record.original_name && record.original_parameters == record.transformed_parameters) return;
  datamodel::ExprMap params = feature->params;
  // Taken from the function of the feature as it is now, which for a variant is the base's. The
  // record's parameter i belongs to positions[i].
  const std::vector<std::string> positions = datamodel::get_function_positions(feature->function);
  const size_t pairs = std::min(record.original_parameters.size(), record.transformed_parameters.size());
  // Only changed parameters are read back from text; the others keep their original expressions.
  // If [a, b] became [a, b_2], just the second position is set. The bounds cover lists of unequal
  // length.
  for (size_t i = 0; i < pairs && i < positions.size(); ++i)
    if (record.original_parameters[i] != record.transformed_parameters[i])
      params.set(positions[i], deserialize_expr(record.transformed_parameters[i], local_features));
  FeaturePtr copy = feature->model_copy();
  copy->name = node_id;
  copy->params = std::move(params);
  local_features.set(node_id, copy);
  modified.add(node_id);
}

// Uses the same serialization as the records, so the resulting map can be compared with theirs and
// used to form node names.
ContextMap variant_replacement_map(const datamodel::Feature &variant, const LocalFeatures &local_features) {
  return serialize_params("VARIANT", variant.params, local_features).replacements.value_or(ContextMap());
}

// Finds the node that computes a final variant, trying the most direct match first: a feature
// named after the final node under `map`, one named after its base, a node merged with either, and
// lastly a record of the base with the same context.
std::optional<std::string> final_target(const LocalFeatures &local_features, const NodeInfo &decluttered,
                                        const std::string &final_name, const std::string &base,
                                        const ContextMap &map) {
  const std::string by_final = create_unique_node_name(final_name, map);
  if (local_features.contains(by_final)) return by_final;
  const std::string by_base = create_unique_node_name(base, map);
  if (local_features.contains(by_base)) return by_base;
  // Neither name is in the set, but decluttering may have merged that node into another; the
  // surviving record's name is then the target.
  for (const auto &[name, record] : decluttered) {
    if (!record.equivalent_nodes) continue;
    for (const auto &id : *record.equivalent_nodes)
      if (id == by_final || id == by_base) return name;
  }
  static const ContextMap kEmpty;
  for (const auto &[name, record] : decluttered)
    if (record.original_name == base && same_context(record.has_replacements ? record.replacements : kEmpty, map))
      return name;
  return std::nullopt;
}

// A replacement must not read the feature it replaces: computed inside the
// variant, its own reading of that feature would be replaced by itself, a
// cycle. Told at the variant (the macro call), before anything is written.
void check_replacements_do_not_read_their_origin(LocalFeatures &local_features,
                                                 const std::vector<datamodel::FeatureDict::Entry> &items) {
  // Covers each variant in the set, including those the final nodes do not reach.
  for (const auto &[name, feature] : items) {
    if (!is_variant(feature)) continue;
    const ExprPtr *origin = feature->params.find("origin");
    const ExprPtr *replacement = feature->params.find("replacement");
    if (!origin || !*origin || !replacement || !*replacement) continue;
    const std::vector<ExprPtr> origins = (*origin)->get_inner_exprs(&local_features);
    const std::vector<ExprPtr> replacements = (*replacement)->get_inner_exprs(&local_features);
    // Origins and replacements are paired by index; surplus elements of the longer list are not
    // checked.
    for (size_t i = 0; i < origins.size() && i < replacements.size(); ++i) {
      if (!origins[i] || !origins[i]->is_identifier() || !replacements[i]) continue;
      const std::string replaced = origins[i]->get_value_identifier();
      // A feature replaced by itself (a macro called with its own inputs)
      // changes nothing: there is no cycle to refuse.
      if (replacements[i]->is_identifier() && replacements[i]->get_value_identifier() == replaced) continue;
      std::vector<std::string> read;
      // Names that are not in the set are dropped, as the upstream search below works on the set's
      // features.
      for (auto &n : extract_dependencies_from_expr(replacements[i], local_features, false))
        if (local_features.contains(n)) read.push_back(std::move(n));
      if (read.empty()) continue;
      // The directly read names belong to the closure too. Replacing price by price * 2 is refused
      // through them; replacing price by cost, where cost is computed from price, is refused
      // through the upstream names added next.
      std::vector<std::string> closure = read;
      for (auto &n : get_upstream_dependencies(read, local_features, nullptr, false)) closure.push_back(std::move(n));
      if (std::find(closure.begin(), closure.end(), replaced) == closure.end()) continue;
      shared::ValueMap extensions;
      extensions.set("feature_name", shared::Value(name));
      throw shared::UserException(
          codes::kVariantReplacementReadsOrigin,
          "In feature " + name + ", the value that replaces " + replaced + " is computed from " + replaced +
              " itself: a macro argument or VARIANT replacement cannot read the feature it replaces.",
          datamodel::locations_value(datamodel::feature_name_to_location(name, local_features)),
          shared::Value(std::move(extensions)));
    }
  }
}

}  // namespace

void rewrite_variants(LocalFeatures &local_features) {
  if (!any_item_where(local_features, function_is("VARIANT"))) return;
  // Taken before anything is written, so the check sees the variants as they were given.
  const auto items = local_features.all_items();
  check_replacements_do_not_read_their_origin(local_features, items);

  // Every text read back below was written by this call's own look-ups.
  ExprCatalogScope catalog;
  ModifiedSet modified;
  const NodeInfo decluttered = dag_with_variants(local_features);
  // Reported before the writes below, from the records that drive them.
  shared::add_output_data("rewrite_variants", shared::Value(shape_decluttered_info(decluttered)));

  std::vector<const NodeInfo::Entry *> entries;
  for (const auto &e : decluttered) entries.push_back(&e);
  // Sorting by name makes the order of the writes, and of the modified names, independent of the
  // order in which the walk met the nodes.
  std::sort(entries.begin(), entries.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
  for (const auto *entry : entries) {
    // Literals and arrays have records as parameter texts, but they are not features and must not
    // be written as such.
    if (is_literal_text(entry->first) || is_serialized_array(entry->first)) continue;
    recreate_node(local_features, entry->first, entry->second, modified);
  }

  // Iterates over a copy of the list, because the body writes to the set that owns it.
  for (const std::string &final_name : std::vector<std::string>(local_features.final_nodes)) {
    const FeaturePtr feature = local_features.get(final_name);
    // A final variant that recreate_node has already written under its own name is an ordinary
    // feature by now and needs nothing more.
    if (!is_variant(feature)) continue;
    const std::string base = variant_base_name(*feature);
    const ContextMap map = variant_replacement_map(*feature, local_features);
    const std::optional<std::string> target = final_target(local_features, decluttered, final_name, base, map);
    if (!target) continue;
    const FeaturePtr target_feature = local_features.get(*target);
    if (!target_feature) continue;
    // The target stays under its own name for its other readers; the copy gives the query the
    // result under the name it asked for.
    FeaturePtr copy = target_feature->model_copy();
    copy->name = final_name;
    local_features.set(final_name, copy);
    modified.add(final_name);
  }

  // Types downstream of a written feature are inferred again. Features the
  // rewrite did not write may be shared with other holders: they get a copy
  // rather than a changed type.
  std::unordered_set<std::string> written(modified.names().begin(), modified.names().end());
  // Written features are copies made during this call, so their type can be reset in place;
  // `written` tells them apart from the rest.
  for (const std::string &name : get_downstream_features(modified.names(), local_features, true)) {
    FeaturePtr feature = local_features.get(name);
    if (!feature) continue;
    if (!written.contains(name)) {
      feature = feature->model_copy();
      local_features.set(name, feature);
    }
    feature->feature_type = std::make_shared<datamodel::UnknownType>();
  }
  // Comes last, when all features are written and the affected types are reset, so that it works
  // on the finished set.
  local_features.compute_features_per_layer(shared::Value(), true);
}

}  // namespace tarnwick::translator::rewrites
