// The inference driver: closure, visiting order, user-function
// declarations, TRANSFORM_L preparation, then typing feature by feature.
#include "components/translator/inference/driver.h"

#include <algorithm>
#include <optional>
#include <set>

#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/dag/layers.h"
#include "components/translator/dependencies.h"
#include "components/translator/error_codes.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/typing.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/misc/models.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::inference {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeaturesPtr;
using shared::Value;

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
void register_user_functions(const std::vector<std::string> &order, const LocalFeatures &set) {
  for (const std::string &name : order) {
    if (registry::get_feature_function(name, set) != "UDF") continue;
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

// A feature whose own expression reads it (A := ABS(A)) is a cycle of one:
// its dependencies leave its own name out, so no layer order catches it.
void refuse_self_reference(const std::string &name, const FeaturePtr &feature, const LocalFeatures &local_features,
                           bool follow_feature_literals) {
  if (!feature) return;
  for (const auto &[param, expr] : feature->params) {
    const std::vector<std::string> read = extract_dependencies_from_expr(expr, local_features, follow_feature_literals);
    if (std::find(read.begin(), read.end(), name) != read.end())
      throw shared::UserException(
          translator::codes::kCycleDetected, "Feature " + name + " is defined by an expression that reads itself",
          datamodel::locations_value(datamodel::feature_name_to_location(name, local_features)));
  }
}

}  // namespace

std::vector<std::string> inference_visiting_order(const std::vector<std::string> &feature_names,
                                                  const LocalFeatures &local_features, bool follow_feature_literals) {
  // The closure, each feature with its direct dependencies, walked with an
  // explicit stack.
  datamodel::FeatureDependencyList closure;
  std::vector<std::string> stack(feature_names.rbegin(), feature_names.rend());
  while (!stack.empty()) {
    std::string name = std::move(stack.back());
    stack.pop_back();
    if (closure.contains(name)) continue;
    std::vector<std::string> deps = compute_direct_dependencies(name, local_features, nullptr, follow_feature_literals);
    // A VARIANT, and a macro call, are typed as their base, which must be
    // typed first even where the base is no dependency (without feature
    // literals).
    auto base_of = [&](const FeaturePtr &f) -> std::optional<std::string> {
      const datamodel::ExprPtr base = f ? f->param("base") : nullptr;
      if (!base || !base->is_identifier()) return std::nullopt;
      return base->get_value_identifier();
    };
    const FeaturePtr typed_as_base = local_features.get(name);
    if (typed_as_base && typed_as_base->function == "VARIANT") {
      if (auto base = base_of(typed_as_base)) deps.push_back(*base);
    } else if (typed_as_base && typed_as_base->function == "POTENTIAL_MACRO_OR_UDF") {
      if (const datamodel::ExprPtr callee = typed_as_base->param("function"); callee && callee->is_identifier())
        if (const FeaturePtr macro = registry::get_feature_or_none(callee->get_value_identifier(), local_features);
            macro && macro->function == "MACRO")
          if (auto base = base_of(macro)) deps.push_back(*base);
    }
    for (auto it = deps.rbegin(); it != deps.rend(); ++it)
      if (!closure.contains(*it)) stack.push_back(*it);
    closure.set(name, std::move(deps));
  }
  const dag::LayerMap layers = dag::get_topological_layers(closure);
  std::vector<std::pair<int64_t, std::string>> ranked;
  ranked.reserve(layers.size());
  for (const auto &[name, layer] : layers) ranked.emplace_back(layer, name);
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> order;
  order.reserve(ranked.size());
  for (auto &[layer, name] : ranked) order.push_back(std::move(name));
  return order;
}

std::vector<shared::RestrictionEnum> infer_feature_restrictions(const std::string &feature_name,
                                                                const LocalFeatures &local_features) {
  std::set<shared::RestrictionEnum> found;
  for (auto r : datamodel::get_function_restrictions(registry::get_feature_function(feature_name, local_features)))
    found.insert(r);
  for (const std::string &dep : compute_direct_dependencies(feature_name, local_features, nullptr, true))
    for (auto r : datamodel::get_function_restrictions(registry::get_feature_function(dep, local_features)))
      found.insert(r);
  // std::set orders by the enumeration's declaration order.
  return {found.begin(), found.end()};
}

FeaturePtr set_expr_types(const std::string &feature_name, const LocalFeatures &local_features) {
  FeaturePtr feature = registry::get_feature(feature_name, local_features);
  for (const auto &[param, expr] : feature->params) {
    if (!expr || !expr->is_identifier()) continue;
    datamodel::TypePtr current = expr->get_type(&local_features);
    if (current && !current->is_unknown()) continue;
    // A feature named before it is typed (a MACRO's base has no dependency
    // without feature literals) leaves the expression to read its type later.
    const FeaturePtr named = local_features.get(expr->get_value_identifier());
    if (named && !named->feature_type) continue;
    expr->set_type(registry::get_expr_type(expr, local_features));
  }
  return feature;
}

LocalFeatures &compute_local_features_with_inferred_attributes(const std::vector<std::string> &feature_names,
                                                               LocalFeatures &local_features,
                                                               bool follow_feature_literals) {
  std::vector<std::string> order = inference_visiting_order(feature_names, local_features, follow_feature_literals);
  // The walk reads stored features through the registry, a VARIANT's or a
  // macro's base and what it reads among them: every feature it visits is
  // typed in the set, so the stored ones join it, with their unnamed parts,
  // until the walk finds nothing new.
  for (size_t held = local_features.size();;) {
    std::vector<std::string> absent;
    for (const std::string &name : order)
      if (!local_features.contains(name)) absent.push_back(name);
    if (absent.empty()) break;
    local_features.load_features(absent);
    if (local_features.size() == held) break;
    std::vector<std::string> added;
    const auto &entries = local_features.items();
    for (size_t i = held; i < entries.size(); ++i) added.push_back(entries[i].first);
    local_features.load_unnamed_features_from(added);
    held = local_features.size();
    order = inference_visiting_order(feature_names, local_features, follow_feature_literals);
  }
  register_user_functions(order, local_features);

  for (const std::string &name : order) {
    FeaturePtr feature = local_features.get(name);
    refuse_self_reference(name, feature, local_features, follow_feature_literals);
    if (feature && registry::get_feature_function(name, local_features) == "TRANSFORM_L")
      prepare_transform_l(name, feature, local_features);
    std::optional<RuleResult> typed = infer_feature_type_and_signature(name, local_features);
    // Typing refuses a name the set does not hold, so the record exists here.
    feature = local_features.get(name);
    if (typed) {
      feature->feature_type = typed->first;
      feature->signature = typed->second;
    }
    shared::ValueList restrictions;
    for (auto r : infer_feature_restrictions(name, local_features)) restrictions.push_back(shared::enum_value(r));
    feature->restrictions = Value(std::move(restrictions));
    set_expr_types(name, local_features);
  }
  return local_features;
}

}  // namespace tarnwick::translator::inference
