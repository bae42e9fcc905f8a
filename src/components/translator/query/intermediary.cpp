// Collects intermediary and isolated features by the rule of each feature's
// function, in one walk over the set.
#include "components/translator/query/intermediary.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "components/registry/features.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/types/type.h"

namespace tarnwick::translator::query {

namespace {

using Names = std::vector<std::string>;
using datamodel::ExprPtr;
using datamodel::LocalFeatures;

bool one_of(const std::string &f, std::initializer_list<const char *> names) {
  return std::any_of(names.begin(), names.end(), [&](const char *n) { return f == n; });
}

std::string remove_all(std::string s, const std::string &part) {
  for (size_t p; (p = s.find(part)) != std::string::npos;) s.erase(p, part.size());
  return s;
}

// Key names of "feature_keys": identifiers by name, feature literals by the
// feature they name; the type of a literal asked with or without the set.
void add_key_names(Names &out, const std::string &name, const datamodel::Feature &f, const LocalFeatures &lf,
                   bool type_with_set) {
  if (!f.params.contains("feature_keys")) return;
  ExprPtr keys = registry::get_feature_param(name, "feature_keys", lf);
  for (const ExprPtr &e : keys->get_inner_exprs(&lf)) {
    if (e->is_identifier()) {
      out.push_back(e->get_value_identifier());
    } else if (e->is_literal()) {
      datamodel::TypePtr t = e->get_type(type_with_set ? &lf : nullptr);
      if (t && t->is_feature()) out.push_back(e->get_value_feature_name());
    }
  }
}

}  // namespace

Names _sanitize_nodes(const Names &feature_names, const LocalFeatures &local_features) {
  Names out;
  out.reserve(feature_names.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(feature_names.size());
  for (const auto &n : feature_names)
    if (local_features.contains(n) && seen.insert(n).second) out.push_back(n);
  return out;
}

namespace {

// The rules a function takes part in, read once per function name of the set.
enum Rule : unsigned {
  kBinding = 1u << 0, kExternal = 1u << 1, kCast = 1u << 2, kExtendOrUnnest = 1u << 3, kAggregateStep = 1u << 4,
  kMergeJoin = 1u << 5, kAggregate = 1u << 6, kTwoVariables = 1u << 7, kWindow = 1u << 8, kTransform = 1u << 9,
  kTransformC = 1u << 10, kInputTransform = 1u << 11,
};

unsigned rules_of(const std::string &fn) {
  unsigned r = 0;
  if (one_of(fn, {"BIND_SQL", "BIND_SQL_OR", "BIND_VALUES", "BIND_COLUMNS", "EXTERNAL_WITH_BINDINGS"})) r |= kBinding;
  if (one_of(fn, {"EXTERNAL_SQL_EXTRACT", "EXTERNAL_VIEW_EXTRACT", "EXTERNAL_VIEW"})) r |= kExternal;
  if (one_of(fn, {"CAST", "CAST_PG", "TRY_CAST", "UNSAFE_CAST"})) r |= kCast;
  if (fn == "EXTEND" || fn == "UNNEST") r |= kExtendOrUnnest;
  if (fn == "AGGREGATE") r |= kAggregateStep;
  if (fn == "ARRAY_MERGE_JOIN_FN") r |= kMergeJoin;
  if (datamodel::is_aggregate_function(fn)) {
    r |= kAggregate;
    if (one_of(remove_all(fn, "AGG_"), {"CORR", "COVAR_POP", "COVAR_SAMP", "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"}))
      r |= kTwoVariables;
  }
  if (datamodel::is_window_function(fn)) r |= kWindow;
  if (one_of(fn, {"TRANSFORM_L", "TRANSFORM_U", "TRANSFORM_A", "TRANSFORM_C"})) r |= kTransform;
  if (fn == "TRANSFORM_C") r |= kTransformC;
  if (one_of(fn, {"INPUT_TRANSFORM_L", "INDEX_UNIQUE", "INDEX_MULTI"})) r |= kInputTransform;
  return r;
}

}  // namespace

std::pair<Names, Names> compute_intermediary_and_isolated_features(const LocalFeatures &lf, const Names &options) {
  const bool transform_a = std::find(options.begin(), options.end(), "transform_a") != options.end();
  const bool duckdb = lf.get_language() == shared::LanguageEnum::DUCKDB;
  Names inter, isolated;
  auto param = [&](const std::string &name, const char *p) { return registry::get_feature_param(name, p, lf); };
  // A set holds a few functions over many features.
  std::unordered_map<std::string_view, unsigned> rules_by_function;

  for (const auto &[name, fp] : lf.items()) {
    const datamodel::Feature &f = *fp;
    const std::string &fn = f.function;
    auto known = rules_by_function.find(fn);
    if (known == rules_by_function.end()) known = rules_by_function.emplace(fn, rules_of(fn)).first;
    const unsigned rules = known->second;
    if (transform_a) inter.push_back(name);
    if (rules == 0) continue;
    if (rules & kBinding) {
      inter.push_back(name);
      const ExprPtr *bound = f.params.find("features");
      if (!bound) throw shared::KeyError("features");
      for (auto &n : datamodel::expr_to_feature_names(*bound)) inter.push_back(n);
      isolated.push_back(name);
    }
    if (rules & kExternal) inter.push_back(name);
    if (rules & kCast) {
      ExprPtr expr = param(name, "expr");
      datamodel::TypePtr type = registry::get_feature_param_type(name, "expr", lf);
      shared::Value value = expr->get_value();
      if (duckdb && !(value.is_string() && value.as_string() == "NULL") && !expr->is_literal() && type &&
          type->is_array_of_rows()) {
        if (const std::string *s = value.string_like()) inter.push_back(*s);
      }
    }
    if (rules & kExtendOrUnnest) {
      inter.push_back(name);
      inter.push_back(param(name, "base")->get_value_feature_name());
      isolated.push_back(name);
    }
    if (rules & kAggregateStep) {
      inter.push_back(name);
      isolated.push_back(name);
    }
    if (rules & kMergeJoin) {
      inter.push_back(name);
      for (const ExprPtr &e : param(name, "expressions")->get_inner_exprs(&lf))
        inter.push_back(e->get_value_feature_name());
      add_key_names(inter, name, f, lf, false);
      isolated.push_back(name);
    }
    if (rules & kAggregate) {
      inter.push_back(name);
      if (rules & kTwoVariables) {
        for (const char *p : {"expr_y", "expr_x"}) {
          ExprPtr e = param(name, p);
          if (e->is_identifier()) inter.push_back(e->get_value_feature_name());
        }
      } else {
        ExprPtr e = param(name, "expr");
        if (e->is_identifier()) inter.push_back(e->get_value_feature_name());
      }
      for (const ExprPtr &e : param(name, "group_by")->get_inner_exprs(&lf)) inter.push_back(e->get_value_feature_name());
      ExprPtr where = param(name, "where");
      if (where->is_identifier()) inter.push_back(where->get_value_feature_name());
      isolated.push_back(name);
    }
    if (rules & kWindow) {
      inter.push_back(name);
      for (const char *p : {"expressions", "partition_by", "order_by"}) {
        ExprPtr e = param(name, p);
        if (!e->is_array()) continue;
        for (const ExprPtr &inner : e->get_inner_exprs(&lf))
          if (inner->is_identifier()) inter.push_back(inner->get_value_feature_name());
      }
    }
    if (rules & kTransform) {
      inter.push_back(name);
      inter.push_back(param(name, "from")->get_value_feature_name());
      add_key_names(inter, name, f, lf, true);
      if (!(rules & kTransformC)) isolated.push_back(name);
    }
    if (rules & kInputTransform) inter.push_back(name);
  }
  return {_sanitize_nodes(inter, lf), _sanitize_nodes(isolated, lf)};
}

}  // namespace tarnwick::translator::query
