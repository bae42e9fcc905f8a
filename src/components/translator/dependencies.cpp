// Direct dependencies: of one expression, by the generic rule, and by the
// rule table of the language functions whose arguments are more than
// feature references (tables, SQL texts, inline features, key lists).
#include "components/translator/dependencies.h"

#include <algorithm>
#include <array>
#include <deque>
#include <forward_list>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/dag/graph.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "datamodel/misc/models.h"
#include "datamodel/misc/record.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/context_vars.h"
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

// The names a rule finds: views of the texts they stand in (the feature's
// expressions and function, the caller's map of additional dependencies),
// or of the copies kept here of names made on the way (a feature literal's
// name, a name read out of an SQL text). Each list is read into names or
// ids before what it views goes.
struct FoundNames {
  std::vector<std::string_view> names;
  std::forward_list<std::string> made;
  void push_back(std::string_view n) { names.push_back(n); }
  void push_made(std::string n) { names.push_back(made.emplace_front(std::move(n))); }
};

// The names from `from` on without `skip` (when given) and without repeats,
// in order of first appearance; those before `from` are left as they are.
void dedup_from(std::vector<std::string_view> &names, size_t from, const std::string_view *skip = nullptr) {
  size_t kept = from;
  const auto first = names.begin() + static_cast<std::ptrdiff_t>(from);
  if (names.size() - from <= kLinearDedupLimit) {
    for (size_t i = from; i < names.size(); ++i) {
      if (skip && names[i] == *skip) continue;
      const auto last = names.begin() + static_cast<std::ptrdiff_t>(kept);
      if (std::find(first, last, names[i]) != last) continue;
      names[kept++] = names[i];
    }
  } else {
    // The set holds views of the names, which stay where they are meanwhile.
    dag::NameSet seen(names.size() - from);
    for (size_t i = from; i < names.size(); ++i) {
      if (skip && names[i] == *skip) continue;
      if (!seen.insert(names[i])) continue;
      names[kept++] = names[i];
    }
  }
  names.resize(kept);
}

std::vector<FeatureName> names_of(const std::vector<std::string_view> &views) {
  return std::vector<FeatureName>(views.begin(), views.end());
}

// The names `expr` reads, appended to `out` (see extract_dependencies_from_expr).
void append_expr_dependencies(const ExprPtr &expr, const LocalFeatures &local_features, bool follow_feature_literals,
                              FoundNames &out) {
  if (!expr) return;
  // Most parameters are one name or one literal: answered without a stack.
  if (expr->is_identifier()) {
    out.push_back(expr->get_value_identifier());
    return;
  }
  if (!expr->is_array() && !expr->is_row()) {
    if (follow_feature_literals && is_feature_literal(*expr, local_features)) out.push_made(expr->get_value_feature_name());
    return;
  }
  std::vector<const Expr *> stack;
  stack.push_back(expr.get());
  // Pre-order with an explicit stack: children pushed in reverse so that
  // they come off in their own order; no depth limit is needed.
  while (!stack.empty()) {
    const Expr *e = stack.back();
    stack.pop_back();
    if (e->is_identifier()) {
      out.push_back(e->get_value_identifier());
    } else if (follow_feature_literals && is_feature_literal(*e, local_features)) {
      out.push_made(e->get_value_feature_name());
    } else if (e->is_array() || e->is_row()) {
      const auto &items = static_cast<const datamodel::ArrayExpr &>(*e).value;
      for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (*it) stack.push_back(it->get());
    }
  }
}

// One row's context: the feature (looked up once), the set, the flag and
// the map in force.
struct RuleCall {
  const FeatureName &feature_name;
  const datamodel::Feature &feature;
  const LocalFeatures &local_features;
  FeatureDependencyList &additional;
  bool follow;

  const ExprPtr &param(std::string_view name) const {
    if (const ExprPtr *e = feature.params.find(name)) return *e;
    // The lookup's own refusal, with its message.
    registry::get_feature_param(feature_name, name, local_features);
    throw shared::ApplicationException(codes::kDependencyEmpty, "unreachable");
  }
  // The name an expression refers to. A construct that takes a feature
  // where the user wrote a value (TRANSFORM(1), EXTEND('x' ...)) is refused
  // at the feature.
  const std::string &name_of(const ExprPtr &e) const {
    if (!e) throw datamodel::AttributeError("'NoneType' object has no attribute 'get_value_identifier'");
    if (!e->is_identifier())
      throw shared::UserException(
          codes::kArgumentNotAFeature, feature.function + "() takes a feature here, not a value",
          datamodel::locations_value(datamodel::feature_name_to_location(feature_name, local_features)),
          shared::Value(shared::ValueMap{{"feature_name", shared::Value(feature_name)}}));
    return static_cast<const datamodel::IdentifierExpr &>(*e).value;
  }
  void append_identifiers_among(const ExprPtr &e, FoundNames &out) const {
    if (!e || !(e->is_array() || e->is_row())) return;
    for (const ExprPtr &inner : static_cast<const datamodel::ArrayExpr &>(*e).value)
      if (inner && inner->is_identifier()) out.push_back(inner->get_value_identifier());
  }
};

// A rule appends the names it finds; `arg` is the parameter a row names.
using Rule = void (*)(const RuleCall &, const char *arg, FoundNames &out);

void no_dependencies(const RuleCall &, const char *, FoundNames &) {}

// Key features of TRANSFORM_* (`by` and `feature_keys`) and of
// ARRAY_MERGE_JOIN_FN (`feature_keys` only), read from the feature itself
// so that a missing parameter is no error. Feature literals count here
// whatever the flag says.
void append_key_features(const RuleCall &c, bool with_by, FoundNames &out) {
  const datamodel::Feature &f = c.feature;
  if (with_by) {
    const ExprPtr *by = f.params.find("by");
    if (by && *by && (*by)->is_not_empty()) {
      if ((*by)->is_identifier()) out.push_back((*by)->get_value_identifier());
      else if (is_feature_literal(**by, c.local_features)) out.push_made((*by)->get_value_feature_name());
    }
  }
  const ExprPtr *keys = f.params.find("feature_keys");
  if (keys && *keys && (*keys)->is_not_empty())
    for (const ExprPtr &k : (*keys)->get_inner_exprs(&c.local_features)) {
      if (!k) continue;
      if (k->is_identifier()) out.push_back(k->get_value_identifier());
      else if (is_feature_literal(*k, c.local_features)) out.push_made(k->get_value_feature_name());
    }
}

void rule_value(const RuleCall &c, const char *, FoundNames &out) {
  const ExprPtr &v = c.param("value");
  if (v && v->is_identifier()) out.push_back(v->get_value_identifier());
}

void rule_relative(const RuleCall &, const char *, FoundNames &out) {
  out.push_back("NAME");
  out.push_back("DEPENDENCIES");
}

void rule_transform(const RuleCall &c, const char *, FoundNames &out) {
  out.push_back(c.name_of(c.param("from")));
  append_key_features(c, true, out);
}

void rule_array_merge_join(const RuleCall &c, const char *, FoundNames &out) {
  c.append_identifiers_among(c.param("expressions"), out);
  append_key_features(c, false, out);
}

void rule_base_and_identifiers_of(const RuleCall &c, const char *list_param, FoundNames &out) {
  if (!c.follow) return;
  out.push_back(c.name_of(c.param("base")));
  c.append_identifiers_among(c.param(list_param), out);
}

void rule_name_of_param(const RuleCall &c, const char *param, FoundNames &out) {
  out.push_back(c.name_of(c.param(param)));
}

// Feature references written into SQL texts ("%NAME").
void rule_sql_texts(const RuleCall &c, const char *, FoundNames &out) {
  for (const char *p : {"query", "on_condition"}) {
    const ExprPtr &e = c.param(p);
    if (!e || !e->is_literal()) continue;
    for (auto &m : datamodel::extract_feature_patterns_in_sql(e->get_value_str())) out.push_made(std::move(m.name));
  }
}

// The generic rule over one feature already looked up: the names its
// parameters read without its own name, then its additional dependencies.
void append_generic(const FeatureName &feature_name, const datamodel::Feature &f, const LocalFeatures &local_features,
                    const FeatureDependencyList *additional, bool follow, FoundNames &out) {
  // The names found here are deduplicated among themselves only.
  const size_t from = out.names.size();
  for (const auto &[param, e] : f.params) append_expr_dependencies(e, local_features, follow, out);
  // The feature's own name goes from the names found in its expressions
  // only; an additional dependency on itself stays.
  const std::string_view own = feature_name;
  dedup_from(out.names, from, &own);
  if (additional)
    if (const auto *extra = additional->find(feature_name)) {
      for (const auto &n : *extra) out.push_back(n);
      dedup_from(out.names, from);
    }
}

// AGGREGATE reads what its inline aggregated features read, each by the
// generic rule. On equal names the later inline feature is the one read, in
// the place of the first; an inline feature is read as itself, never as a
// local feature of its name.
void rule_aggregate(const RuleCall &c, const char *, FoundNames &out) {
  const ExprPtr &features = c.param("features");
  const std::vector<ExprPtr> items = features->get_inner_exprs(&c.local_features);
  std::vector<std::pair<const FeatureName *, const datamodel::Feature *>> inline_features;
  inline_features.reserve(items.size());
  // A name's id is its place in inline_features: ids count the names in
  // the order first met.
  dag::NameSet position(items.size());
  for (const ExprPtr &e : items) {
    FeaturePtr f = e ? e->get_value_feature() : nullptr;
    if (!f) throw datamodel::AttributeError("'NoneType' object has no attribute 'name'");
    auto [place, fresh] = position.insert_id(f->name);
    if (fresh) inline_features.emplace_back(&f->name, f.get());
    else inline_features[place].second = f.get();
  }
  // The inline features stay alive through the parameter that holds them.
  for (const auto &[name, f] : inline_features) {
    // A name the lookup would refuse is refused as the lookup refuses it.
    if (name->empty() || !shared::is_valid_name(*name)) registry::get_feature(*name, c.local_features);
    append_generic(*name, *f, c.local_features, &c.additional, c.follow, out);
  }
}

// GROUP BY aggregates: inputs, WHERE condition, GROUP BY keys.
void rule_aggregate_function(const RuleCall &c, const std::string &function, FoundNames &out) {
  std::string_view base = function;
  std::string stripped;
  if (const size_t at = function.find("AGG_"); at != std::string::npos) {
    // A name headed by its one AGG_ (AGG_SUM) is read past it, uncopied.
    if (at == 0 && function.find("AGG_", 4) == std::string::npos) {
      base = base.substr(4);
    } else {
      stripped = function;
      for (size_t p; (p = stripped.find("AGG_")) != std::string::npos;) stripped.erase(p, 4);
      base = stripped;
    }
  }
  static const std::unordered_set<std::string_view> kTwoInputs = {"CORR",      "COVAR_POP",      "COVAR_SAMP",
                                                                  "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"};
  static const std::vector<std::string_view> kTwo = {"expr_y", "expr_x"}, kPercentile = {"expr", "percentile"},
                                              kOne = {"expr"};
  const std::vector<std::string_view> &inputs =
      kTwoInputs.contains(base) ? kTwo : base == "APPROX_PERCENTILE" ? kPercentile : kOne;
  for (std::string_view p : inputs) {
    const ExprPtr &e = c.param(p);
    if (e && e->is_identifier()) out.push_back(e->get_value_identifier());
  }
  const ExprPtr &group_by = c.param("group_by");
  const ExprPtr &where = c.param("where");
  if (where && where->is_not_empty()) {
    if (where->is_literal())
      throw shared::UserException(codes::kAggregateWhereNotBoolean,
                                  "When computing " + c.feature_name +
                                      ", the WHERE clause cannot be a literal, even TRUE or FALSE.");
    out.push_back(c.name_of(where));
  }
  // The keys read where the parameter holds them (get_inner_exprs would copy them).
  static const std::vector<ExprPtr> kNoKeys;
  const datamodel::ArrayExpr *keys = datamodel::as_array_expr(*group_by);
  for (const ExprPtr &k : keys ? keys->value : kNoKeys) {
    if (k && k->is_literal())
      throw shared::UserException(codes::kAggregateGroupByNotIdentifier,
                                  "When computing " + c.feature_name + ", the GROUP BY clause cannot contain literals.");
    out.push_back(c.name_of(k));
  }
  // Every other argument is read too: ARRAY_AGG's ORDER BY keys, the key of
  // MIN_BY/MAX_BY, any expression given to the call.
  for (const auto &entry : c.feature.params) {
    const auto &param = entry.first;
    const auto &e = entry.second;
    if (param == std::string_view("group_by") || param == std::string_view("where") ||
        std::find(inputs.begin(), inputs.end(), param) != inputs.end())
      continue;
    append_expr_dependencies(e, c.local_features, c.follow, out);
  }
}

struct RuleRow {
  std::vector<std::string_view> functions;
  Rule rule;
  const char *arg = nullptr;
};

// Functions whose dependencies are not (only) the features their arguments
// name. First matching row wins; aggregates and the generic rule follow.
const std::vector<RuleRow> &rule_table() {
  static const std::vector<RuleRow> kRows = {
      {{"INPUT", "INPUT_TRANSFORM_L"}, no_dependencies},
      {{"VALUE", "BIND_VALUE"}, rule_value},
      {{"IS_UPSTREAM_OF", "IS_DOWNSTREAM_OF", "DEPTH_RELATIVE_TO"}, rule_relative},
      {{"TRANSFORM_L", "TRANSFORM_C", "TRANSFORM_U", "TRANSFORM_A"}, rule_transform},
      {{"EXTEND"}, rule_name_of_param, "base"},
      {{"ARRAY_MERGE_JOIN_FN"}, rule_array_merge_join},
      {{"VARIANT"}, rule_base_and_identifiers_of, "replacement"},
      {{"MACRO", "PREPARED_STATEMENT"}, rule_base_and_identifiers_of, "inputs"},
      {{"EXTRACT"}, rule_name_of_param, "base"},
      {{"EXTRACT_FROM_TABLE"}, rule_name_of_param, "table"},
      {{"BIND_SQL", "BIND_SQL_OR"}, no_dependencies},
      {{"BIND_COLUMNS"}, no_dependencies},
      {{"BIND_VALUES"}, rule_name_of_param, "array"},
      {{"EXTERNAL_WITH_BINDINGS"}, no_dependencies},
      {{"EXTERNAL_SQL_QUERY", "EXTERNAL_VIEW_QUERY"}, rule_sql_texts},
      {{"EXTERNAL_REDIS"}, rule_name_of_param, "key"},
      {{"AGGREGATE"}, rule_aggregate},
  };
  return kRows;
}

// The table by function name: the first row naming a function is its row.
const RuleRow *rule_for(std::string_view function) {
  static const std::unordered_map<std::string_view, const RuleRow *> kByName = [] {
    std::unordered_map<std::string_view, const RuleRow *> m;
    for (const RuleRow &row : rule_table())
      for (std::string_view name : row.functions) m.try_emplace(name, &row);
    return m;
  }();
  auto it = kByName.find(function);
  return it == kByName.end() ? nullptr : it->second;
}

// The declaration in force for a function name (the request's own first,
// as the registry in force answers) and the language's own, looked up once
// each.
struct Declarations {
  datamodel::FunctionConfigPtr in_force;
  datamodel::FunctionConfigPtr language;
};
Declarations declarations_of(std::string_view function) {
  Declarations d;
  d.language = datamodel::get_global_function_registry().get_function(function);
  d.in_force = datamodel::get_local_function_registry().get_function(function);
  if (!d.in_force) d.in_force = d.language;
  return d;
}

// datamodel::is_aggregate_function, with the answer of each category kept:
// the category's name is text built on every question.
bool is_group_by_aggregate(const datamodel::FunctionConfigPtr &config) {
  if (!config) return false;
  thread_local std::unordered_map<int, bool> by_category;
  auto [it, fresh] = by_category.try_emplace(static_cast<int>(config->category), false);
  if (fresh) it->second = shared::category_name(config->category) == "GROUP_BY";
  return it->second;
}

// The rule's names (none may be empty), then the feature's additional
// dependencies, each name once.
void finish(FoundNames &found, const RuleCall &c) {
  for (std::string_view n : found.names)
    if (n.empty()) throw shared::ApplicationException(codes::kDependencyEmpty, "Dependency is empty");
  if (const auto *extra = c.additional.find(c.feature_name))
    for (const auto &n : *extra) found.push_back(n);
  dedup_from(found.names, 0);
}

}  // namespace

std::vector<FeatureName> extract_dependencies_from_expr(const ExprPtr &expr, const LocalFeatures &local_features,
                                                        bool follow_feature_literals) {
  FoundNames out;
  append_expr_dependencies(expr, local_features, follow_feature_literals, out);
  return names_of(out.names);
}

std::vector<FeatureName> compute_direct_dependencies_generic(const FeatureName &feature_name,
                                                             const LocalFeatures &local_features,
                                                             const FeatureDependencyList *additional_dependencies,
                                                             std::optional<bool> follow_feature_literals) {
  require_flag(follow_feature_literals);
  FeaturePtr f = registry::get_feature(feature_name, local_features);
  FoundNames out;
  append_generic(feature_name, *f, local_features, additional_dependencies, *follow_feature_literals, out);
  return names_of(out.names);
}

namespace {

// How the rules read a function: its row of the table, else whether the
// declaration in force is a GROUP BY aggregate, and whether the language
// declares it. What the request's functions say of it, asked once per
// function while they stay as they are.
struct FunctionReading {
  const RuleRow *row = nullptr;
  bool group_by = false;
  bool language = true;
};

FunctionReading function_reading(std::string_view function) {
  FunctionReading r;
  r.row = rule_for(function);
  if (r.row) return r;
  const Declarations declared = declarations_of(function);
  r.group_by = is_group_by_aggregate(declared.in_force);
  r.language = declared.language != nullptr;
  return r;
}

// The direct dependencies of one feature by the rule of its function, as
// views (see FoundNames) into `feature`, `additional` and `out`. `feature`,
// when given, is the set's entry under a valid name (the memo's lookup),
// read without looking it up again; else it is given the feature looked
// up. `reading`, when given, is how its function is read.
void direct_dependency_views(const FeatureName &feature_name, const LocalFeatures &local_features,
                             FeatureDependencyList &additional, bool follow, FeaturePtr &feature,
                             const FunctionReading *reading, FoundNames &out) {
  if (!feature || !shared::is_valid_name(feature_name)) feature = registry::get_feature(feature_name, local_features);
  const std::string &function = feature->function;
  RuleCall call{feature_name, *feature, local_features, additional, follow};
  const FunctionReading read = reading ? *reading : function_reading(function);

  if (const RuleRow *row = read.row) {
    row->rule(call, row->arg, out);
    finish(out, call);
    return;
  }
  if (read.group_by) {
    rule_aggregate_function(call, function, out);
    finish(out, call);
    return;
  }

  // Any other function: a name that is no registered language function (a
  // function the statement defines) is itself a dependency, after the
  // names its arguments read.
  if (!read.language) additional.set(feature_name, {function});
  append_generic(feature_name, *feature, local_features, &additional, call.follow, out);
}

// compute_direct_dependencies without the memo.
std::vector<FeatureName> fresh_direct_dependencies(const FeatureName &feature_name,
                                                   const LocalFeatures &local_features,
                                                   FeatureDependencyList *additional_dependencies,
                                                   std::optional<bool> follow_feature_literals) {
  FeatureDependencyList own;
  FeatureDependencyList &additional =
      additional_dependencies && !additional_dependencies->empty() ? *additional_dependencies : own;
  require_flag(follow_feature_literals);
  FeaturePtr feature;
  FoundNames found;
  direct_dependency_views(feature_name, local_features, additional, *follow_feature_literals, feature, nullptr, found);
  return names_of(found.names);
}

// What a feature's direct dependencies are made from, as the memo checks
// it: the function text, then per parameter its name and expression
// object; an AGGREGATE adds, per item of its "features" list, the item,
// the inline feature it holds and that feature's parameter objects.
// Sizes and objects in reading order. The objects are held, so that no
// address compared stands for a newer object.
struct Reading {
  std::string function;
  bool aggregate = false;  // an AGGREGATE: its inline features are read too
  // The feature's own parameter count; the sizes after it (an AGGREGATE's)
  // in `sizes`, which most readings leave empty.
  size_t param_count = 0;
  std::vector<size_t> sizes;
  std::vector<std::shared_ptr<const void>> objects;
};

void read_params(const datamodel::ExprMap &params, Reading &out) {
  out.sizes.push_back(params.size());
  for (const auto &[param, e] : params) out.objects.push_back(e);
}

// The "features" list of an AGGREGATE, or nullptr.
const std::vector<ExprPtr> *inline_features_of(const datamodel::Feature &f, bool aggregate) {
  if (!aggregate) return nullptr;
  const ExprPtr *features = f.params.find("features");
  if (!features || !*features || !((*features)->is_array() || (*features)->is_row())) return nullptr;
  return &static_cast<const datamodel::ArrayExpr &>(**features).value;
}

void read_feature(const datamodel::Feature &f, Reading &out) {
  out.function = f.function;
  out.aggregate = f.function == "AGGREGATE";
  out.sizes.clear();
  out.objects.clear();
  out.objects.reserve(f.params.size());
  out.param_count = f.params.size();
  for (const auto &[param, e] : f.params) out.objects.push_back(e);
  const std::vector<ExprPtr> *items = inline_features_of(f, out.aggregate);
  if (!items) return;
  out.sizes.push_back(items->size());
  for (const ExprPtr &item : *items) {
    out.objects.push_back(item);
    FeaturePtr inner = item ? item->get_value_feature() : nullptr;
    out.objects.push_back(inner);
    if (inner) read_params(inner->params, out);
  }
}

// Whether `f` still reads as `kept` says, compared without building a new
// reading.
bool reads_as(const datamodel::Feature &f, const Reading &kept) {
  if (f.function != kept.function) return false;
  size_t s = 0, o = 0;
  auto same_params = [&](const datamodel::ExprMap &params) {
    if (s >= kept.sizes.size() || kept.sizes[s++] != params.size() || o + params.size() > kept.objects.size())
      return false;
    for (const auto &[param, e] : params)
      if (kept.objects[o++].get() != e.get()) return false;
    return true;
  };
  if (kept.param_count != f.params.size() || f.params.size() > kept.objects.size()) return false;
  for (const auto &[param, e] : f.params)
    if (kept.objects[o++].get() != e.get()) return false;
  // The function text is the one read, so the kind is the kept one.
  const std::vector<ExprPtr> *items = inline_features_of(f, kept.aggregate);
  if (!items) return s == kept.sizes.size() && o == kept.objects.size();
  if (s >= kept.sizes.size() || kept.sizes[s++] != items->size()) return false;
  for (const ExprPtr &item : *items) {
    if (o + 2 > kept.objects.size() || kept.objects[o++].get() != item.get()) return false;
    const datamodel::Feature *inner = item && item->is_literal() ? item->get_value_feature().get() : nullptr;
    if (kept.objects[o++].get() != inner) return false;
    if (inner && !same_params(inner->params)) return false;
  }
  return s == kept.sizes.size() && o == kept.objects.size();
}

// reads_as for a reading of no AGGREGATE, written out for the question
// asked most: the parameter objects, then the function text.
inline bool reads_as_plain(const datamodel::Feature &f, const Reading &kept) {
  const auto &params = f.params.entries();
  if (!kept.sizes.empty() || kept.param_count != params.size() || kept.objects.size() != params.size()) return false;
  const std::shared_ptr<const void> *o = kept.objects.data();
  for (const auto &entry : params)
    if ((o++)->get() != entry.second.get()) return false;
  return f.function == kept.function;
}

// The request's functions as a list was made with them.
struct FunctionsState {
  const void *registry = nullptr;
  size_t count = 0;
  uint64_t generation = 0;
  bool operator==(const FunctionsState &) const = default;
};

FunctionsState functions_of(const datamodel::LocalFunctionRegistry &functions) {
  return {&functions, functions.functions().size(), functions.functions().generation()};
}

// The kept lists of one scope, by name id: each name met gets an id once
// (its place in `names_`), and each id, per flag, its feature as last
// read, that feature's place in the set, and its list with the ids of the
// listed names. A question about a name the set still holds at the kept
// place, with the same object, costs one probe of the name index and the
// reading check; only a replaced or changed feature is read again.
// Lists made by every memo of this thread, so far.
uint64_t &lists_made() {
  thread_local uint64_t made = 0;
  return made;
}

class DependencyMemo {
 public:
  explicit DependencyMemo(const LocalFeatures &set) : set_(&set) { check_functions(); }
  struct Left;
  // Made on what an earlier memo left (see leave_into), without tables of
  // its own first.
  DependencyMemo(const LocalFeatures &set, Left &&left);

  // The request's functions looked up again (a planning starts); between
  // two such looks, the registry found is asked for its own changes only.
  void check_functions() {
    // Made when the request has none yet. The registry held here is that
    // object while it is the one in force (held, its address names no other).
    const datamodel::LocalFunctionRegistry &in_force = datamodel::get_local_function_registry();
    if (functions_registry_.get() != &in_force)
      functions_registry_ = shared::get_local_function_registry().object_as<datamodel::LocalFunctionRegistry>();
    check_functions_registry();
  }

  uint32_t id(std::string_view name) {
    if (const uint32_t *known = index_.id_of(name)) return *known;
    // The index holds views of the kept copies.
    return index_.insert_id(names_->emplace_back(name)).first;
  }
  const uint32_t *find(std::string_view name) const { return index_.id_of(name); }
  uint32_t size() const { return static_cast<uint32_t>(names_->size()); }
  const std::string &name(uint32_t id) const { return (*names_)[id]; }
  std::shared_ptr<const void> names_holder() const { return names_; }

  // The list by name: written out of the ids the first time a list is
  // asked for by name (the walks by id never need it).
  const std::vector<FeatureName> &of(const FeatureName &name, bool follow) {
    Kept &kept = list(id(name), follow);
    if (!kept.named) {
      kept.deps.reserve(kept.dep_ids.size());
      for (uint32_t d : kept.dep_ids) kept.deps.push_back((*names_)[d]);
      kept.named = true;
    }
    return kept.deps;
  }

  struct Kept {
    bool made = false;
    bool named = false;  // `deps` written
    FeaturePtr feature;  // held: its address names no other feature while kept
    size_t position = kNotHeld;
    // The generation of the set's map when the name was last seen at
    // `position`: while the map keeps it (only appends and replacements
    // in place since), the entry there still has that name.
    uint64_t seen_in = 0;
    Reading reading;
    std::vector<FeatureName> deps;  // by name, once asked for so
    std::vector<uint32_t> dep_ids;
    uint64_t made_at = 0;  // the thread's count of lists made, when this one was

    // No list, and nothing of a feature held; the storage stays for the
    // next list made here.
    void retire() {
      made = named = false;
      feature.reset();
      reading.objects.clear();
      deps.clear();
    }
  };

  // The list of the name with this id, read again when its feature is not
  // the one it was made from or no longer reads as it did. The common
  // answer (the same record where it was, reading as it did, no AGGREGATE)
  // is the first test; everything else is in list_again.
  Kept &list(uint32_t id, bool follow) {
    check_functions_registry();
    auto &at = kept_at_[follow ? 1 : 0];
    if (id < at.size()) {
      Kept &kept = *at[id];
      const auto &entries = set_->items();
      if (kept.made && kept.position < entries.size() && entries[kept.position].second.get() == kept.feature.get() &&
          kept.seen_in == set_->features.generation() && !kept.reading.aggregate &&
          reads_as_plain(*kept.feature, kept.reading))
        return kept;
    }
    return list_again(id, follow);
  }

  [[gnu::noinline]] Kept &list_again(uint32_t id, bool follow) {
    Kept &kept = kept_of(id, follow);
    const auto &entries = set_->items();
    // A name the set holds is a valid one; any other is looked up (and
    // refused) as the rules look it up.
    const uint64_t generation = set_->features.generation();
    if (kept.made && kept.position != kNotHeld && kept.position < entries.size() &&
        entries[kept.position].second.get() == kept.feature.get() &&
        (kept.seen_in == generation || entries[kept.position].first == (*names_)[id])) {
      kept.seen_in = generation;
      if (reads_as(*kept.feature, kept.reading)) return kept;
      return make(kept, follow, (*names_)[id], kept.feature, kept.position, generation);
    }
    const std::string &name = (*names_)[id];
    const size_t position = set_->features.index_of(name);
    FeaturePtr feature = position != kNotHeld ? entries[position].second : nullptr;
    if (!feature) feature = registry::get_feature(name, *set_);
    if (kept.made && kept.feature.get() == feature.get() && reads_as(*kept.feature, kept.reading)) {
      kept.position = position != kNotHeld && entries[position].second ? position : kNotHeld;
      kept.seen_in = generation;
      return kept;
    }
    return make(kept, follow, name, std::move(feature),
                position != kNotHeld && entries[position].second ? position : kNotHeld, generation);
  }

  // The record the set holds under the name with this id, when it is the
  // one the id's list was made from, where the list found it; else nullptr.
  const datamodel::Feature *held(uint32_t id, bool follow) const {
    const size_t place = held_place(id, follow);
    return place != kNotHeld ? set_->items()[place].second.get() : nullptr;
  }
  // Where the set holds the record held() answers, or kNotHeld.
  size_t held_place(uint32_t id, bool follow) const {
    const auto &at = kept_at_[follow ? 1 : 0];
    if (id >= at.size()) return kNotHeld;
    const Kept &kept = *at[id];
    const auto &entries = set_->items();
    if (!kept.made || kept.position == kNotHeld || kept.position >= entries.size()) return kNotHeld;
    const auto &entry = entries[kept.position];
    if (entry.second.get() != kept.feature.get()) return kNotHeld;
    return kept.seen_in == set_->features.generation() || entry.first == (*names_)[id] ? kept.position : kNotHeld;
  }

  // Every list goes. A memo of a few names, which is recycled, keeps its
  // entries emptied for the lists it makes next (a scope per statement
  // would otherwise free and make them again for a few names each); a
  // larger one frees them.
  void clear() {
    const bool keep_entries = names_ && names_->size() <= kRecycledNames;
    for (size_t f = 0; f < 2; ++f) {
      if (keep_entries)
        for (Kept *kept : kept_at_[f]) kept->retire();
      else
        kept_[f].clear();
      kept_at_[f].clear();
    }
  }

  // A closed scope's memo is made ready for the thread's next scope: what
  // it holds of the set, the features and the functions goes now, as it
  // would with the memo, and its tables stay, emptied, for the next names
  // (a scope per statement would otherwise make and free them for a few
  // names each). A names table that a plan still holds is left to it, and
  // watched: once the plan has gone (a statement's kept plan goes when the
  // next statement keeps its own), a later recycle takes it back.
  // Only a memo of a few names is kept so, which keeps little storage.
  bool recycle() {
    if (names_ && names_->size() > kRecycledNames) return false;
    clear();
    if (!names_ || names_.use_count() > 1) {
      std::shared_ptr<std::deque<std::string>> held = std::move(names_);
      if (lent_names_ && lent_names_.use_count() == 1) names_ = std::move(lent_names_);
      else names_ = std::make_shared<std::deque<std::string>>();
      if (held) lent_names_ = std::move(held);
    }
    names_->clear();
    index_.clear();
    functions_registry_ = nullptr;
    functions_ = {};
    forget_readings();
    spare_names_.clear();
    ending = ended = false;
    return true;
  }
  // The recycled memo, for a scope on `set`: as made for it.
  void reopen(const LocalFeatures &set) {
    set_ = &set;
    check_functions();
  }

  // What a closed scope leaves for a later one (on another set): the
  // names and the lists without feature literals followed, with the
  // functions they were made under. It holds no reference to the set.
  struct Left {
    std::shared_ptr<std::deque<std::string>> names;
    dag::NameSet index;
    std::deque<Kept> lists;
    FunctionsState functions;
  };

  // Made in place in `out` (whatever it held goes): each table moves once.
  void leave_into(std::optional<Left> &out) && {
    // The entries in use only: those past them hold no list.
    kept_[0].resize(kept_at_[0].size());
    kept_at_[0].clear();
    out.reset();
    out.emplace(Left{std::move(names_), std::move(index_), std::move(kept_[0]), functions_});
  }

  const LocalFeatures &set() const { return *set_; }
  // Ending: the lists serve one more planning; ended: they serve nothing.
  bool ending = false;
  bool ended = false;

 private:
  static constexpr size_t kNotHeld = static_cast<size_t>(-1);
  static constexpr size_t kRecycledNames = 64;

  // The kept entry of the id, made (empty) with those before it when new:
  // the entries past those in use were retired by clear() and hold no list.
  Kept &kept_of(uint32_t id, bool follow) {
    auto &at = kept_at_[follow ? 1 : 0];
    if (id < at.size()) return *at[id];
    auto &lists = kept_[follow ? 1 : 0];
    while (at.size() <= id && at.size() < lists.size()) at.push_back(&lists[at.size()]);
    while (at.size() <= id) at.push_back(&lists.emplace_back());
    return *at[id];
  }

  // `position` is where the set held the feature when its map had
  // `generation`.
  Kept &make(Kept &kept, bool follow, const std::string &name, FeaturePtr feature, size_t position,
             uint64_t generation) {
    // The feature as found (in the set, or by the lookup that refuses what
    // it cannot find), read without looking it up again. Lists are mostly
    // made for runs of features of a few functions: the last readings
    // answer those without hashing the name.
    const FunctionReading &reading = reading_of(feature->function);
    // The names are read as views of the texts of the feature read, held
    // here until they have their ids; their vector is the one the last
    // list left (none when a rule asked for a list meanwhile).
    FeatureDependencyList own;
    FoundNames found;
    found.names.swap(spare_names_);
    found.names.clear();
    FeaturePtr read = feature;
    direct_dependency_views(name, *set_, own, follow, read, &reading, found);
    // The id of each listed name; the names table may grow here, the kept
    // entries stay where they are.
    // Into the storage of the list it replaces (a list made again, for a
    // record read anew, is mostly as long).
    std::vector<uint32_t> ids;
    ids.swap(kept.dep_ids);
    ids.clear();
    ids.reserve(found.names.size());
    for (std::string_view d : found.names) ids.push_back(id(d));
    spare_names_.swap(found.names);
    kept.feature = std::move(feature);
    kept.position = position;
    kept.seen_in = generation;
    read_feature(*kept.feature, kept.reading);
    kept.deps = {};
    kept.named = false;
    kept.dep_ids = std::move(ids);
    kept.made = true;
    kept.made_at = ++lists_made();
    return kept;
  }
  void check_functions_registry() {
    const FunctionsState now = functions_of(*functions_registry_);
    if (now == functions_) return;
    clear();
    forget_readings();
    functions_ = now;
  }

  // A walk meets the functions of a few features in turn (an expression's
  // operators, then the aggregate over them): the readings met last answer
  // those without hashing the text.
  const FunctionReading &reading_of(const std::string &function) {
    for (const auto *recent : recent_readings_)
      if (recent && recent->first == function) return recent->second;
    auto [known, fresh] = readings_.try_emplace(function);
    if (fresh) known->second = function_reading(function);
    // The map's entries stay where they are.
    recent_readings_[next_recent_++ % kRecentReadings] = &*known;
    return known->second;
  }
  void forget_readings() {
    readings_.clear();
    recent_readings_ = {};
    next_recent_ = 0;
  }

  const LocalFeatures *set_;
  std::shared_ptr<const datamodel::LocalFunctionRegistry> functions_registry_;  // held while read
  FunctionsState functions_;
  // Shared with the plans' audits, which read the names after the scope.
  std::shared_ptr<std::deque<std::string>> names_ = std::make_shared<std::deque<std::string>>();
  // The names table a plan held when this memo was last recycled.
  std::shared_ptr<std::deque<std::string>> lent_names_;
  dag::NameSet index_;
  // By name id, without and with feature literals followed; the entries
  // past those given an id are retired ones, kept for their storage.
  std::deque<Kept> kept_[2];
  // The addresses of those in use, by id (a deque keeps them where they are).
  std::vector<Kept *> kept_at_[2];
  // How each function met is read, under functions_, and the entries read last.
  std::unordered_map<std::string, FunctionReading> readings_;
  static constexpr size_t kRecentReadings = 4;
  std::array<const std::pair<const std::string, FunctionReading> *, kRecentReadings> recent_readings_{};
  size_t next_recent_ = 0;
  // The vector of names the last list was read into, kept for the next.
  std::vector<std::string_view> spare_names_;
};

// Takes what an earlier memo left: a list is answered again only for the
// same record, reading as it did, under the same functions (the checks
// every question makes). Ids are those of the earlier memo.
DependencyMemo::DependencyMemo(const LocalFeatures &set, Left &&left)
    : set_(&set),
      functions_(left.functions),
      names_(std::move(left.names)),
      index_(std::move(left.index)),
      kept_{std::move(left.lists), {}} {
  kept_at_[0].reserve(kept_[0].size());
  for (Kept &kept : kept_[0]) kept_at_[0].push_back(&kept);
  // The registry looked up: the lists go when its functions differ from
  // those they were made under.
  check_functions();
}

// The open scopes of this thread, innermost last.
std::vector<std::unique_ptr<DependencyMemo>> &open_memos() {
  thread_local std::vector<std::unique_ptr<DependencyMemo>> memos;
  return memos;
}

// What a closed scope left for the next scope that takes it.
std::optional<DependencyMemo::Left> &left_lists() {
  thread_local std::optional<DependencyMemo::Left> left;
  return left;
}

// A closed scope's memo, kept for the next scope of this thread (see
// DependencyMemo::recycle).
std::unique_ptr<DependencyMemo> &spare_memo() {
  thread_local std::unique_ptr<DependencyMemo> spare;
  return spare;
}

std::unique_ptr<DependencyMemo> new_memo(const LocalFeatures &set) {
  std::unique_ptr<DependencyMemo> memo = std::move(spare_memo());
  if (!memo) return std::make_unique<DependencyMemo>(set);
  memo->reopen(set);
  return memo;
}

DependencyMemo *memo_of(const LocalFeatures &set) {
  auto &memos = open_memos();
  for (auto it = memos.rbegin(); it != memos.rend(); ++it)
    if (&(*it)->set() == &set && !(*it)->ended) return it->get();
  return nullptr;
}

}  // namespace

DependencyMemoScope::DependencyMemoScope(const LocalFeatures &set, Lists lists) : set_(set) {
  if (DependencyMemo *memo = memo_of(set)) {
    memo->check_functions();
    return;
  }
  if (lists == Lists::kTakeLeft && left_lists()) {
    open_memos().push_back(std::make_unique<DependencyMemo>(set, std::move(*left_lists())));
    left_lists().reset();
  } else {
    open_memos().push_back(new_memo(set));
  }
  opened_ = true;
}

DependencyMemoScope::~DependencyMemoScope() {
  if (!opened_) return;
  // Only the lists without feature literals followed are taken again.
  std::unique_ptr<DependencyMemo> memo = std::move(open_memos().back());
  open_memos().pop_back();
  if (leave_) std::move(*memo).leave_into(left_lists());
  if (memo->recycle()) spare_memo() = std::move(memo);
}

void DependencyMemoScope::leave_lists() {
  if (opened_ && !open_memos().back()->ended) leave_ = true;
}

void DependencyMemoScope::end_after_next_planning() {
  if (DependencyMemo *memo = memo_of(set_)) memo->ending = true;
}

bool DependencyMemoScope::last_planning(const LocalFeatures &set) {
  const DependencyMemo *memo = memo_of(set);
  return memo && memo->ending;
}

void DependencyMemoScope::planning_done(const LocalFeatures &set) {
  DependencyMemo *memo = memo_of(set);
  if (!memo || !memo->ending) return;
  memo->ended = true;
  memo->clear();
}

KeptDependencies KeptDependencies::of(const LocalFeatures &set) {
  KeptDependencies out;
  out.memo_ = memo_of(set);
  return out;
}

uint32_t KeptDependencies::id(std::string_view name) { return static_cast<DependencyMemo *>(memo_)->id(name); }

const uint32_t *KeptDependencies::find(std::string_view name) const {
  return static_cast<const DependencyMemo *>(memo_)->find(name);
}

const std::string &KeptDependencies::name(uint32_t id) const {
  return static_cast<const DependencyMemo *>(memo_)->name(id);
}

uint32_t KeptDependencies::size() const { return static_cast<const DependencyMemo *>(memo_)->size(); }

std::shared_ptr<const void> KeptDependencies::names_holder() const {
  return static_cast<const DependencyMemo *>(memo_)->names_holder();
}

KeptDependencies::List KeptDependencies::list(uint32_t id, bool follow) {
  const DependencyMemo::Kept &kept = static_cast<DependencyMemo *>(memo_)->list(id, follow);
  return List{kept.dep_ids, kept.made_at};
}

const datamodel::Feature *KeptDependencies::held(uint32_t id, bool follow) const {
  return static_cast<const DependencyMemo *>(memo_)->held(id, follow);
}

size_t KeptDependencies::held_place(uint32_t id, bool follow) const {
  return static_cast<const DependencyMemo *>(memo_)->held_place(id, follow);
}

uint64_t KeptDependencies::lists_made_so_far() { return lists_made(); }

std::vector<FeatureName> compute_direct_dependencies(const FeatureName &feature_name,
                                                     const LocalFeatures &local_features,
                                                     FeatureDependencyList *additional_dependencies,
                                                     std::optional<bool> follow_feature_literals) {
  if ((!additional_dependencies || additional_dependencies->empty()) && follow_feature_literals)
    if (DependencyMemo *memo = memo_of(local_features)) return memo->of(feature_name, *follow_feature_literals);
  return fresh_direct_dependencies(feature_name, local_features, additional_dependencies, follow_feature_literals);
}

const std::vector<FeatureName> &direct_dependencies_kept(const FeatureName &feature_name,
                                                         const LocalFeatures &local_features,
                                                         bool follow_feature_literals,
                                                         std::vector<FeatureName> &scratch) {
  if (DependencyMemo *memo = memo_of(local_features)) return memo->of(feature_name, follow_feature_literals);
  scratch = fresh_direct_dependencies(feature_name, local_features, nullptr, follow_feature_literals);
  return scratch;
}

}  // namespace tarnwick::translator
