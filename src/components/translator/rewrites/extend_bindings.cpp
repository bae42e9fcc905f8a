// EXTEND binding resolution.
#include "components/translator/rewrites/extend_bindings.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "components/translator/rewrites/error_codes.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::LocalFeatures;
using shared::Value;
using Names = std::vector<std::string>;

namespace {

// A missing type and a type without an entity both come out as nullopt, so callers have a single
// test for having nothing to match on.
std::optional<std::string> entity_of(const datamodel::TypePtr &type) {
  if (!type) return std::nullopt;
  return type->get_entity();
}

std::optional<std::string> feature_entity(const std::string &name, LocalFeatures &lf) {
  return entity_of(registry::get_feature_type(name, lf));
}

bool is_aggregate(const std::string &name, LocalFeatures &lf) {
  return datamodel::is_aggregate_function(registry::get_feature_function(name, lf));
}

// The names the identifiers of an aggregate's GROUP BY refer to.
Names group_by_identifiers(const std::string &name, LocalFeatures &lf) {
  Names out;
  // Inner expressions that are not plain identifiers are passed over: GROUP BY a, f(b) yields just
  // a. Both callers test is_aggregate first, because the group_by parameter is dereferenced here
  // without a check.
  for (const ExprPtr &e : registry::get_feature_param(name, "group_by", lf)->get_inner_exprs(&lf))
    if (e->is_identifier()) out.push_back(e->get_value_identifier());
  return out;
}

// Serves the error text of infer. The maps passed in are std::map, so the keys come out sorted and
// the message does not vary between runs.
template <class Map>
std::string keys_or_none(const Map &m) {
  if (m.empty()) return "(none)";
  Names keys;
  for (const auto &[k, v] : m) keys.push_back(k);
  return shared::py_repr_str_list(keys);
}

// Two maps go from entity to names, one for base fields and one for candidate features, and an
// entity yields a pair when each side holds exactly one name. Example: base field user_id and the
// lone candidate UserId, both tagged USERS, give USER_ID paired with UserId. With a second base
// field tagged USERS the entity counts as ambiguous and yields no pair.
void infer(const std::vector<FieldDetail> &base_fields, const Names &features_to_add, const Names &leaves,
           ExtendBindings &out, LocalFeatures &lf) {
  std::map<std::string, Names> base_map, candidates;
  for (const auto &[field, entity] : base_fields)
    if (entity) base_map[*entity].push_back(field);
  // Listing a name once matters because the size of the list decides ambiguity: two aggregates
  // grouped by the same key must count as one candidate, not two.
  auto add_candidate = [&](const std::string &entity, const std::string &name) {
    Names &listed = candidates[entity];
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) listed.push_back(name);
  };
  // One aggregate among the features switches the whole group to GROUP BY keys as candidates.
  // Features that are not aggregates then offer none, and the leaves appear just in the error
  // text.
  const bool any_aggregate =
      std::any_of(features_to_add.begin(), features_to_add.end(), [&](const auto &f) { return is_aggregate(f, lf); });
  if (any_aggregate) {
    for (const auto &f : features_to_add) {
      if (!is_aggregate(f, lf)) continue;
      for (const auto &key : group_by_identifiers(f, lf))
        if (auto entity = feature_entity(key, lf)) add_candidate(*entity, key);
    }
  } else {
    for (const auto &leaf : leaves)
      if (auto entity = feature_entity(leaf, lf)) add_candidate(*entity, leaf);
  }

  std::string ambiguous;
  // The walk over a sorted map is what gives the pairs their ascending entity order. An entity
  // without a candidate is skipped silently and is not reported as ambiguous.
  for (const auto &[entity, fields] : base_map) {
    auto c = candidates.find(entity);
    if (c == candidates.end()) continue;
    if (fields.size() == 1 && c->second.size() == 1) {
      // Upper case is the form ExtendBindings promises for fields; the feature name keeps its own
      // case. Both vectors grow together, so positions stay paired.
      out.fields.push_back(shared::unicode::upper(fields.front()));
      out.features.push_back(c->second.front());
    } else {
      ambiguous += (ambiguous.empty() ? "" : ", ") + std::string("entity '") + entity + "' has " +
                   std::to_string(fields.size()) + " base fields and " + std::to_string(c->second.size()) +
                   " input features";
    }
  }
  // This comes before the warning, so ambiguity is logged only when at least one other entity gave
  // a pair.
  if (out.fields.empty())
    throw shared::UserException(codes::kExtendBindingInferenceFailed,
                                "Cannot infer EXTEND binding: no matching entities between base fields " +
                                    keys_or_none(base_map) + " and upstream entities " + keys_or_none(candidates) +
                                    " (input features: " + shared::py_repr_str_list(leaves) +
                                    "). Fix: add VIA field_name BIND TO feature_name, or annotate types with matching "
                                    "entities (e.g. BIGINT#USERS).");
  if (!ambiguous.empty()) {
    static const auto &logger = shared::log::get_logger("components.translator.rewrites.rewrite_features_extend");
    logger.warning("Ambiguous entity bindings were skipped during EXTEND inference: " + ambiguous +
                   ". If this causes incorrect results, add explicit ON bindings.");
  }
}

// Checks the stated pairs in two passes: first that each field exists, with the unknown ones
// gathered into one error, then that the entities of each pair agree. It relies on fields and
// features having equal length.
void validate(const std::vector<FieldDetail> &base_fields, const ExtendBindings &stated, LocalFeatures &lf) {
  Names upper_names;
  for (const auto &[field, entity] : base_fields) upper_names.push_back(shared::unicode::upper(field));
  Names missing;
  // The stated names are compared as they stand against upper-cased base names, so they must
  // arrive in upper case already.
  for (const auto &f : stated.fields)
    if (std::find(upper_names.begin(), upper_names.end(), f) == upper_names.end()) missing.push_back(f);
  if (!missing.empty())
    throw shared::UserException(codes::kExtendBindingFieldNotFound,
                                "Binding field(s) " + shared::py_repr_str_list(missing) +
                                    " not found in the base row fields. Available base fields: " +
                                    shared::py_repr_str_list(upper_names) + ".");
  for (size_t i = 0; i < stated.fields.size(); ++i) {
    // The pass above proved that the name is present, so the index is in range, and upper_names
    // runs parallel to base_fields. If two base fields differ only in case, the first is used.
    const size_t at = std::find(upper_names.begin(), upper_names.end(), stated.fields[i]) - upper_names.begin();
    const std::optional<std::string> &base_entity = base_fields[at].second;
    const std::optional<std::string> bound_entity = feature_entity(stated.features[i], lf);
    // A conflict needs an entity on both sides; a pair with an untagged side is accepted. Case is
    // ignored, so users and USERS agree.
    if (base_entity && bound_entity && shared::unicode::upper(*base_entity) != shared::unicode::upper(*bound_entity))
      throw shared::UserException(codes::kExtendEntityMismatch,
                                  "EXTEND binding mismatch: base field '" + stated.fields[i] + "' has entity '" +
                                      *base_entity + "' but bound feature '" + stated.features[i] +
                                      "' has entity '" + *bound_entity +
                                      "'. Entity annotations must match for correct relationship tracking.");
  }
}

}  // namespace

// Depth-first walk with an explicit stack. Example: if A depends on B and C, and B depends on C,
// the result is C alone. Stopping at B still gives C through A, while stopping at both B and C
// gives an empty list.
std::vector<std::string> get_upstream_leaf_features(const Names &features_to_resolve, const LocalFeatures &local_features,
                                                    const std::set<std::string> &stop_at) {
  std::unordered_set<std::string> visited;
  Names stack = features_to_resolve;
  std::set<std::string> leaves;
  while (!stack.empty()) {
    std::string name = std::move(stack.back());
    stack.pop_back();
    // The visited test ends the walk on cycles and expands a shared dependency once. The stop test
    // also covers the starting names, so a feature to add that is itself bound counts as resolved.
    if (visited.contains(name) || stop_at.contains(name)) continue;
    visited.insert(name);
    Names deps = compute_direct_dependencies(name, local_features, nullptr, false);
    // The name may be moved away here because visited holds its own copy and the dependencies have
    // been computed.
    if (deps.empty()) leaves.insert(std::move(name));
    for (auto &d : deps) stack.push_back(std::move(d));
  }
  return Names(leaves.begin(), leaves.end());
}

std::set<std::string> _get_externally_bound_features(LocalFeatures &local_features) {
  std::set<std::string> out;
  for (const auto &[name, feature] : local_features.all_items()) {
    const std::string function = registry::get_feature_function(name, local_features);
    if (function != "BIND_VALUE" && function != "BIND_VALUES" && function != "BIND_SQL" && function != "BIND_SQL_OR")
      continue;
    // Members that hold no text are ignored. The value is kept in a named variable so that the
    // text pointer stays valid until the insert.
    for (const ExprPtr &e : registry::get_feature_param(name, "features", local_features)->get_inner_exprs(&local_features))
      if (const Value v = e->get_value(); const std::string *text = v.string_like()) out.insert(*text);
  }
  return out;
}

// Gathers the GROUP BY keys of the aggregates, adds what lies upstream of them, and keeps the
// names whose function is INPUT. Without an aggregate or a plain key the result is empty.
std::set<std::string> _get_compulsory_input_ancestors_from_group_by(const Names &features_to_add,
                                                                    LocalFeatures &local_features) {
  Names collected;
  for (const auto &f : features_to_add)
    if (is_aggregate(f, local_features))
      for (auto &key : group_by_identifiers(f, local_features)) collected.push_back(std::move(key));
  if (collected.empty()) return {};
  // The keys themselves are kept beside their dependencies, since a key can be an INPUT feature
  // directly.
  Names all = collected;
  for (auto &n : get_upstream_dependencies(collected, local_features, nullptr, false)) all.push_back(std::move(n));
  std::set<std::string> out;
  for (const auto &n : all)
    if (registry::get_feature_function(n, local_features) == "INPUT") out.insert(n);
  return out;
}

FieldDetail _get_row_field_details(const datamodel::RowField &row_field) {
  return {row_field.name, entity_of(row_field.field_type)};
}

// Pairs are settled first, then two proofs run on them, whether they were stated or inferred.
// Inference writes into the stated argument, which is also the return value.
ExtendBindings resolve_extend_bindings(const std::vector<FieldDetail> &base_fields, const Names &features_to_add,
                                       ExtendBindings stated, LocalFeatures &local_features) {
  // This walk has no stop set: inference needs the true leaves as candidates, before it is known
  // which features are bound.
  const Names leaves = get_upstream_leaf_features(features_to_add, local_features);
  const std::set<std::string> external = _get_externally_bound_features(local_features);
  if (stated.fields.empty()) infer(base_fields, features_to_add, leaves, stated, local_features);
  else validate(base_fields, stated, local_features);

  // Bound features and externally supplied ones end the second walk, so a leaf it still reaches
  // has a path that avoids them both. Example: if X depends on A and B and only A is bound, B is
  // reported.
  std::set<std::string> stop(stated.features.begin(), stated.features.end());
  stop.insert(external.begin(), external.end());
  const Names unresolved = get_upstream_leaf_features(features_to_add, local_features, stop);
  if (!unresolved.empty())
    throw shared::UserException(
        codes::kExtendUnresolvableFeatures,
        "The binding features " + shared::py_repr_str_list(stated.features) +
            " are not sufficient to compute the features to add.\n  Unresolved dependencies (no path from bindings): " +
            shared::py_repr_str_list(unresolved) +
            "\nFix: add more bindings with ON field_name = FeatureName to cover the missing dependencies, or provide "
            "values for them via BIND_VALUE / BIND_VALUES.");

  // Only external bindings excuse an INPUT beneath a GROUP BY. Being paired with a base field is
  // not enough, which is why this check is separate from the walk above.
  Names inputs;
  for (const auto &n : _get_compulsory_input_ancestors_from_group_by(features_to_add, local_features))
    if (!external.contains(n)) inputs.push_back(n);
  if (!inputs.empty())
    throw shared::UserException(codes::kExtendUnresolvableFeatures,
                                "The features to add contain aggregations whose GROUP BY dependencies require INPUT "
                                "features " +
                                    shared::py_repr_str_list(inputs) +
                                    " that are not provided via external bindings.\nFix: provide values for them via "
                                    "BIND_VALUE / BIND_VALUES in the FOR clause.");
  return stated;
}

}  // namespace tarnwick::translator::rewrites
