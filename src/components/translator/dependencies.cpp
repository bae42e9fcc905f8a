// Direct dependencies: of one expression, by the generic rule, and by the
// rule table of the language functions whose arguments are more than
// feature references (tables, SQL texts, inline features, key lists).
#include "components/translator/dependencies.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "components/registry/features.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "datamodel/misc/models.h"
#include "datamodel/misc/record.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"

namespace tarnwick::translator {

using datamodel::Expr;
using datamodel::FeaturePtr;

namespace {

void require_flag(const std::optional<bool> &follow_feature_literals) {
  if (!follow_feature_literals)
    throw shared::ApplicationException(codes::kFollowFeatureLiteralsNotSet,
                                       "follow_feature_literals needs to be explicitely set to True or False.");
}

bool is_feature_literal(const Expr &e, const LocalFeatures &local_features) {
  if (!e.is_literal()) return false;
  datamodel::TypePtr t = e.get_type(&local_features);
  return t && t->is_feature();
}

// Below this many names a list is deduplicated by comparing with the kept
// names: a feature reads a handful of names, and a hash set per call costs
// more than the comparisons.
constexpr size_t kLinearDedupLimit = 16;

// `names` without `skip` (when given) and without repeats, in order of
// first appearance.
std::vector<FeatureName> dedup(std::vector<FeatureName> names, const FeatureName *skip = nullptr) {
  size_t kept = 0;
  if (names.size() <= kLinearDedupLimit) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (skip && names[i] == *skip) continue;
      if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(kept), names[i]) !=
          names.begin() + static_cast<std::ptrdiff_t>(kept))
        continue;
      if (kept != i) names[kept] = std::move(names[i]);
      ++kept;
    }
  } else {
    std::unordered_set<std::string> seen;
    seen.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      if (skip && names[i] == *skip) continue;
      if (!seen.insert(names[i]).second) continue;
      if (kept != i) names[kept] = std::move(names[i]);
      ++kept;
    }
  }
  names.resize(kept);
  return names;
}

// Names first seen in `names`, without `skip`, in order of first appearance.
std::vector<FeatureName> unique_without(std::vector<FeatureName> names, const FeatureName &skip) {
  return dedup(std::move(names), &skip);
}

// The names `expr` reads, appended to `out` (see extract_dependencies_from_expr).
void append_expr_dependencies(const ExprPtr &expr, const LocalFeatures &local_features, bool follow_feature_literals,
                              std::vector<FeatureName> &out) {
  std::vector<const Expr *> stack;
  if (expr) stack.push_back(expr.get());
  // Pre-order with an explicit stack: children pushed in reverse so that
  // they come off in their own order; no depth limit is needed.
  while (!stack.empty()) {
    const Expr *e = stack.back();
    stack.pop_back();
    if (e->is_identifier()) {
      out.push_back(e->get_value_identifier());
    } else if (follow_feature_literals && is_feature_literal(*e, local_features)) {
      out.push_back(e->get_value_feature_name());
    } else if (e->is_array() || e->is_row()) {
      const auto &items = static_cast<const datamodel::ArrayExpr &>(*e).value;
      for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (*it) stack.push_back(it->get());
    }
  }
}

// One row's context: the feature, the set, the flag and the map in force.
struct RuleCall {
  const FeatureName &feature_name;
  const LocalFeatures &local_features;
  FeatureDependencyList &additional;
  bool follow;

  ExprPtr param(std::string_view name) const {
    return registry::get_feature_param(feature_name, name, local_features);
  }
  // The name an expression refers to. A construct that takes a feature
  // where the user wrote a value (TRANSFORM(1), EXTEND('x' ...)) is refused
  // at the feature.
  std::string name_of(const ExprPtr &e) const {
    if (!e) throw datamodel::AttributeError("'NoneType' object has no attribute 'get_value_identifier'");
    if (!e->is_identifier())
      throw shared::UserException(
          codes::kArgumentNotAFeature,
          registry::get_feature_function(feature_name, local_features) + "() takes a feature here, not a value",
          datamodel::locations_value(datamodel::feature_name_to_location(feature_name, local_features)),
          shared::Value(shared::ValueMap{{"feature_name", shared::Value(feature_name)}}));
    return e->get_value_identifier();
  }
  std::vector<FeatureName> identifiers_among(const ExprPtr &e) const {
    std::vector<FeatureName> out;
    for (const ExprPtr &inner : e->get_inner_exprs(&local_features))
      if (inner && inner->is_identifier()) out.push_back(inner->get_value_identifier());
    return out;
  }
};

using Rule = std::function<std::vector<FeatureName>(const RuleCall &)>;

std::vector<FeatureName> no_dependencies(const RuleCall &) { return {}; }

// Key features of TRANSFORM_* (`by` and `feature_keys`) and of
// ARRAY_MERGE_JOIN_FN (`feature_keys` only), read from the feature itself
// so that a missing parameter is no error. Feature literals count here
// whatever the flag says.
void append_key_features(const RuleCall &c, bool with_by, std::vector<FeatureName> &out) {
  FeaturePtr f = registry::get_feature(c.feature_name, c.local_features);
  if (with_by) {
    const ExprPtr *by = f->params.find("by");
    if (by && *by && (*by)->is_not_empty()) {
      if ((*by)->is_identifier()) out.push_back((*by)->get_value_identifier());
      else if (is_feature_literal(**by, c.local_features)) out.push_back((*by)->get_value_feature_name());
    }
  }
  const ExprPtr *keys = f->params.find("feature_keys");
  if (keys && *keys && (*keys)->is_not_empty())
    for (const ExprPtr &k : (*keys)->get_inner_exprs(&c.local_features)) {
      if (!k) continue;
      if (k->is_identifier()) out.push_back(k->get_value_identifier());
      else if (is_feature_literal(*k, c.local_features)) out.push_back(k->get_value_feature_name());
    }
}

std::vector<FeatureName> rule_value(const RuleCall &c) {
  ExprPtr v = c.param("value");
  if (v && v->is_identifier()) return {v->get_value_identifier()};
  return {};
}

std::vector<FeatureName> rule_transform(const RuleCall &c) {
  std::vector<FeatureName> out = {c.name_of(c.param("from"))};
  append_key_features(c, true, out);
  return out;
}

std::vector<FeatureName> rule_array_merge_join(const RuleCall &c) {
  std::vector<FeatureName> out = c.identifiers_among(c.param("expressions"));
  append_key_features(c, false, out);
  return out;
}

Rule base_and_identifiers_of(const char *list_param) {
  return [list_param](const RuleCall &c) -> std::vector<FeatureName> {
    if (!c.follow) return {};
    std::vector<FeatureName> out = {c.name_of(c.param("base"))};
    for (auto &n : c.identifiers_among(c.param(list_param))) out.push_back(std::move(n));
    return out;
  };
}

Rule name_of_param(const char *param) {
  return [param](const RuleCall &c) -> std::vector<FeatureName> { return {c.name_of(c.param(param))}; };
}

// Feature references written into SQL texts ("%NAME").
std::vector<FeatureName> rule_sql_texts(const RuleCall &c) {
  std::vector<FeatureName> out;
  for (const char *p : {"query", "on_condition"}) {
    ExprPtr e = c.param(p);
    if (!e || !e->is_literal()) continue;
    for (auto &m : datamodel::extract_feature_patterns_in_sql(e->get_value_str())) out.push_back(std::move(m.name));
  }
  return out;
}

// AGGREGATE reads what its inline aggregated features read. One union of
// the local set with the inline features serves all of them; on equal names
// the inline feature wins.
std::vector<FeatureName> rule_aggregate(const RuleCall &c) {
  datamodel::FeatureDict inline_features;
  for (const ExprPtr &e : c.param("features")->get_inner_exprs(&c.local_features)) {
    FeaturePtr f = e ? e->get_value_feature() : nullptr;
    if (!f) throw datamodel::AttributeError("'NoneType' object has no attribute 'name'");
    inline_features.set(f->name, f);
  }
  LocalFeatures aggregated_features(std::move(inline_features));
  datamodel::LocalFeaturesPtr both = c.local_features.union_with(aggregated_features);
  std::vector<FeatureName> out;
  for (const auto &[name, f] : aggregated_features.items())
    for (auto &n : compute_direct_dependencies_generic(name, *both, &c.additional, c.follow)) out.push_back(std::move(n));
  return out;
}

// GROUP BY aggregates: inputs, WHERE condition, GROUP BY keys.
std::vector<FeatureName> rule_aggregate_function(const RuleCall &c, const std::string &function) {
  std::string base = function;
  for (size_t p; (p = base.find("AGG_")) != std::string::npos;) base.erase(p, 4);
  static const std::unordered_set<std::string> kTwoInputs = {"CORR",      "COVAR_POP",      "COVAR_SAMP",
                                                             "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"};
  std::vector<const char *> inputs;
  if (kTwoInputs.contains(base)) inputs = {"expr_y", "expr_x"};
  else if (base == "APPROX_PERCENTILE") inputs = {"expr", "percentile"};
  else inputs = {"expr"};
  std::vector<FeatureName> out;
  for (const char *p : inputs) {
    ExprPtr e = c.param(p);
    if (e && e->is_identifier()) out.push_back(e->get_value_identifier());
  }
  ExprPtr group_by = c.param("group_by");
  ExprPtr where = c.param("where");
  if (where && where->is_not_empty()) {
    if (where->is_literal())
      throw shared::UserException(codes::kAggregateWhereNotBoolean,
                                  "When computing " + c.feature_name +
                                      ", the WHERE clause cannot be a literal, even TRUE or FALSE.");
    out.push_back(c.name_of(where));
  }
  for (const ExprPtr &k : group_by->get_inner_exprs(&c.local_features)) {
    if (k && k->is_literal())
      throw shared::UserException(codes::kAggregateGroupByNotIdentifier,
                                  "When computing " + c.feature_name + ", the GROUP BY clause cannot contain literals.");
    out.push_back(c.name_of(k));
  }
  // Every other argument is read too: ARRAY_AGG's ORDER BY keys, the key of
  // MIN_BY/MAX_BY, any expression given to the call.
  FeaturePtr f = registry::get_feature(c.feature_name, c.local_features);
  for (const auto &[param, e] : f->params) {
    if (param == "group_by" || param == "where" ||
        std::find(inputs.begin(), inputs.end(), std::string_view(param)) != inputs.end())
      continue;
    append_expr_dependencies(e, c.local_features, c.follow, out);
  }
  return out;
}

struct RuleRow {
  std::vector<std::string_view> functions;
  Rule rule;
};

// Functions whose dependencies are not (only) the features their arguments
// name. First matching row wins; aggregates and the generic rule follow.
const std::vector<RuleRow> &rule_table() {
  static const std::vector<RuleRow> kRows = {
      {{"INPUT", "INPUT_TRANSFORM_L"}, no_dependencies},
      {{"VALUE", "BIND_VALUE"}, rule_value},
      {{"IS_UPSTREAM_OF", "IS_DOWNSTREAM_OF", "DEPTH_RELATIVE_TO"},
       [](const RuleCall &) -> std::vector<FeatureName> { return {"NAME", "DEPENDENCIES"}; }},
      {{"TRANSFORM_L", "TRANSFORM_C", "TRANSFORM_U", "TRANSFORM_A"}, rule_transform},
      {{"EXTEND"}, name_of_param("base")},
      {{"ARRAY_MERGE_JOIN_FN"}, rule_array_merge_join},
      {{"VARIANT"}, base_and_identifiers_of("replacement")},
      {{"MACRO", "PREPARED_STATEMENT"}, base_and_identifiers_of("inputs")},
      {{"EXTRACT"}, name_of_param("base")},
      {{"EXTRACT_FROM_TABLE"}, name_of_param("table")},
      {{"BIND_SQL", "BIND_SQL_OR"}, no_dependencies},
      {{"BIND_COLUMNS"}, no_dependencies},
      {{"BIND_VALUES"}, name_of_param("array")},
      {{"EXTERNAL_WITH_BINDINGS"}, no_dependencies},
      {{"EXTERNAL_SQL_QUERY", "EXTERNAL_VIEW_QUERY"}, rule_sql_texts},
      {{"EXTERNAL_REDIS"}, name_of_param("key")},
      {{"AGGREGATE"}, rule_aggregate},
  };
  return kRows;
}

// The rule's names (none may be empty), then the feature's additional
// dependencies, each name once.
std::vector<FeatureName> finish(std::vector<FeatureName> names, const RuleCall &c) {
  for (const auto &n : names)
    if (n.empty()) throw shared::ApplicationException(codes::kDependencyEmpty, "Dependency is empty");
  if (const auto *extra = c.additional.find(c.feature_name)) names.insert(names.end(), extra->begin(), extra->end());
  return dedup(std::move(names));
}

}  // namespace

std::vector<FeatureName> extract_dependencies_from_expr(const ExprPtr &expr, const LocalFeatures &local_features,
                                                        bool follow_feature_literals) {
  std::vector<FeatureName> out;
  append_expr_dependencies(expr, local_features, follow_feature_literals, out);
  return out;
}

std::vector<FeatureName> compute_direct_dependencies_generic(const FeatureName &feature_name,
                                                             const LocalFeatures &local_features,
                                                             const FeatureDependencyList *additional_dependencies,
                                                             std::optional<bool> follow_feature_literals) {
  require_flag(follow_feature_literals);
  FeaturePtr f = registry::get_feature(feature_name, local_features);
  std::vector<FeatureName> identifiers;
  for (const auto &[param, e] : f->params)
    append_expr_dependencies(e, local_features, *follow_feature_literals, identifiers);
  // The feature's own name goes from the names found in its expressions
  // only; an additional dependency on itself stays.
  std::vector<FeatureName> out = unique_without(std::move(identifiers), feature_name);
  if (additional_dependencies)
    if (const auto *extra = additional_dependencies->find(feature_name)) {
      out.insert(out.end(), extra->begin(), extra->end());
      return dedup(std::move(out));
    }
  return out;
}

std::vector<FeatureName> compute_direct_dependencies(const FeatureName &feature_name,
                                                     const LocalFeatures &local_features,
                                                     FeatureDependencyList *additional_dependencies,
                                                     std::optional<bool> follow_feature_literals) {
  FeatureDependencyList own;
  FeatureDependencyList &additional =
      additional_dependencies && !additional_dependencies->empty() ? *additional_dependencies : own;
  require_flag(follow_feature_literals);
  const std::string function = registry::get_feature_function(feature_name, local_features);
  RuleCall call{feature_name, local_features, additional, *follow_feature_literals};

  for (const auto &row : rule_table())
    for (std::string_view name : row.functions)
      if (name == function) return finish(row.rule(call), call);
  if (datamodel::is_aggregate_function(function)) return finish(rule_aggregate_function(call, function), call);

  // Any other function: a name that is no registered language function (a
  // function the statement defines) is itself a dependency, after the
  // names its arguments read.
  if (!datamodel::get_global_function_registry().get_function(function)) additional.set(feature_name, {function});
  return compute_direct_dependencies_generic(feature_name, local_features, &additional, follow_feature_literals);
}

}  // namespace tarnwick::translator
