// Collects intermediary and isolated features by the rule of each feature's
// function, in one walk over the set.
#include "components/translator/query/intermediary.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/dag/graph.h"
#include "components/translator/query/context_functions.h"
#include "components/translator/query/declarations_stamp.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/misc/ordered_map.h"
#include "datamodel/types/type.h"

namespace tarnwick::translator::query {

namespace {

using Names = std::vector<std::string>;
using datamodel::ExprPtr;
using datamodel::LocalFeatures;

// The names as views: a compare of lengths tells most of them apart.
bool one_of(std::string_view f, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return f == n; });
}

std::string remove_all(std::string s, const std::string &part) {
  for (size_t p; (p = s.find(part)) != std::string::npos;) s.erase(p, part.size());
  return s;
}

// The names the rules collect, as views of the texts the set's features
// hold (a name made on the way is kept in `held`), copied only once they
// are kept: a long set collects several names per feature, most of them
// repeated.
struct Collected {
  static constexpr size_t kNoEntry = static_cast<size_t>(-1);
  std::vector<std::string_view> names;
  // Beside each name: the place of the set's entry it names, when it was
  // collected as that entry's name (else kNoEntry).
  std::vector<size_t> entry_at;
  std::deque<std::string> held;
  // The place of the entry the rules read now.
  size_t entry = kNoEntry;
  void add(std::string_view name) { push(name, kNoEntry); }
  void add_entry(std::string_view name) { push(name, entry); }
  void add_made(std::string name) { push(held.emplace_back(std::move(name)), kNoEntry); }

 private:
  void push(std::string_view name, size_t at) {
    names.push_back(name);
    entry_at.push_back(at);
  }
};

// The name of the feature `e` refers to, as get_value_feature_name gives it.
void add_feature_name(Collected &out, const datamodel::Expr &e) {
  if (e.is_identifier()) return out.add(e.get_value_identifier());
  if (e.is_literal()) {
    const shared::Value &v = static_cast<const datamodel::LiteralExpr &>(e).value;
    if (const auto *f = dynamic_cast<const datamodel::Feature *>(v.is_object() ? v.as_object().get() : nullptr))
      return out.add(f->name);
    if (v.is_string()) return out.add(v.as_string());
  }
  out.add_made(e.get_value_feature_name());
}

// A parameter of the feature `f` of the set, named `name`; a missing one is
// refused as the registry refuses it.
const ExprPtr &param_of(const std::string &name, const datamodel::Feature &f, std::string_view param,
                        const LocalFeatures &lf) {
  if (const ExprPtr *e = f.params.find(param)) return *e;
  static const ExprPtr kNone;
  registry::get_feature_param(name, param, lf);
  return kNone;
}

// Key names of "feature_keys": identifiers by name, feature literals by the
// feature they name; the type of a literal asked with or without the set.
void add_key_names(Collected &out, const std::string &name, const datamodel::Feature &f, const LocalFeatures &lf,
                   bool type_with_set) {
  if (!f.params.contains("feature_keys")) return;
  const ExprPtr &keys = param_of(name, f, "feature_keys", lf);
  for (const ExprPtr &e : inner_exprs_in_place(keys)) {
    if (e->is_identifier()) {
      out.add(e->get_value_identifier());
    } else if (e->is_literal()) {
      datamodel::TypePtr t = e->get_type(type_with_set ? &lf : nullptr);
      if (t && t->is_feature()) add_feature_name(out, *e);
    }
  }
}

// The names of `names` the set holds, each once, in order. A name is kept
// by the place of its entry: an entry's own name has it already, any other
// name is looked up once per occurrence (a name the set lacks is never
// kept, whatever its repeats).
template <typename Out = Names>
Out kept_names(const Collected &collected, const LocalFeatures &lf) {
  const std::vector<std::string_view> &names = collected.names;
  Out out;
  out.reserve(names.size());
  std::vector<char> kept(lf.size(), 0);
  // The last name met again (the grouping key every aggregate of a long
  // set names): told by its text, without another look-up.
  std::string_view repeated;
  size_t repeated_at = Collected::kNoEntry;
  for (size_t i = 0; i < names.size(); ++i) {
    size_t at = collected.entry_at[i];
    if (at == Collected::kNoEntry) {
      if (repeated_at != Collected::kNoEntry && names[i] == repeated) continue;
      at = lf.features.index_of(names[i]);
      if (at < kept.size() && kept[at]) {
        repeated = names[i];
        repeated_at = at;
        continue;
      }
    }
    if (at >= kept.size() || kept[at]) continue;
    kept[at] = 1;
    out.emplace_back(names[i]);
  }
  return out;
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

// `config`: the declaration of `fn` in force, or null.
unsigned rules_of(std::string_view fn, const datamodel::FunctionConfig *config) {
  unsigned r = 0;
  if (one_of(fn, {"BIND_SQL", "BIND_SQL_OR", "BIND_VALUES", "BIND_COLUMNS", "EXTERNAL_WITH_BINDINGS"})) r |= kBinding;
  if (one_of(fn, {"EXTERNAL_SQL_EXTRACT", "EXTERNAL_VIEW_EXTRACT", "EXTERNAL_VIEW"})) r |= kExternal;
  if (one_of(fn, {"CAST", "CAST_PG", "TRY_CAST", "UNSAFE_CAST"})) r |= kCast;
  if (fn == "EXTEND" || fn == "UNNEST") r |= kExtendOrUnnest;
  if (fn == "AGGREGATE") r |= kAggregateStep;
  if (fn == "ARRAY_MERGE_JOIN_FN") r |= kMergeJoin;
  // The declaration's category, read once for both questions
  // (is_aggregate_function and is_window_function ask it each).
  const std::string category = config ? shared::category_name(config->category) : std::string();
  if (category == "GROUP_BY") {
    r |= kAggregate;
    if (one_of(remove_all(std::string(fn), "AGG_"),
               {"CORR", "COVAR_POP", "COVAR_SAMP", "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"}))
      r |= kTwoVariables;
  }
  if (category == "WINDOW_FUNCTION") r |= kWindow;
  if (one_of(fn, {"TRANSFORM_L", "TRANSFORM_U", "TRANSFORM_A", "TRANSFORM_C"})) r |= kTransform;
  if (fn == "TRANSFORM_C") r |= kTransformC;
  if (one_of(fn, {"INPUT_TRANSFORM_L", "INDEX_UNIQUE", "INDEX_MULTI"})) r |= kInputTransform;
  return r;
}

// The rules of the functions met, under the declarations in force, kept
// per thread: each walk of a request's set reads its dozen functions, and
// the next request the same ones. Declarations changed since (a request
// with functions of its own) start the table afresh.
class DeclaredRules {
 public:
  // Made at the start of a walk: the declarations stay as they are through it.
  DeclaredRules() {
    Table &t = table();
    const DeclarationsStamp now = declarations_in_force();
    if (now != t.stamp || t.rules.size() >= kKeptFunctions) t = Table{now, {}};
  }
  // Inlined into the walk, which asks it at every change of function.
  [[gnu::always_inline]] unsigned of(std::string_view fn) {
    Table &t = table();
    if (const unsigned *r = t.rules.find(fn)) return *r;
    const unsigned rules = rules_of(fn, datamodel::get_function_registry().get_function(fn).get());
    t.rules.set(std::string(fn), rules);
    return rules;
  }

 private:
  static constexpr size_t kKeptFunctions = 4096;
  struct Table {
    DeclarationsStamp stamp;
    datamodel::OrderedMap<unsigned> rules;
  };
  static Table &table() {
    thread_local Table t;
    return t;
  }
};

}  // namespace

namespace {

// What the rules collect over the set, before the set's names are kept.
void collect(const LocalFeatures &lf, const Names &options, Collected &inter, Collected &isolated) {
  const bool transform_a = std::find(options.begin(), options.end(), "transform_a") != options.end();
  const bool duckdb = lf.get_language() == shared::LanguageEnum::DUCKDB;
  // A set holds a few functions over many features, mostly in runs of one
  // function: the last one's rules are read without a look-up.
  DeclaredRules declared;
  std::string_view last_function;
  unsigned last_rules = 0;
  bool any = false;

  const auto &entries = lf.items();
  for (size_t at = 0; at < entries.size(); ++at) {
    const auto &entry = entries[at];
    inter.entry = isolated.entry = at;
    const std::string &name = entry.first;
    const datamodel::Feature &f = *entry.second;
    const std::string &fn = f.function;
    if (!any || fn != last_function) {
      last_function = fn;
      last_rules = declared.of(fn);
      any = true;
    }
    const unsigned rules = last_rules;
    if (transform_a) inter.add_entry(name);
    if (rules == 0) continue;
    auto param = [&](std::string_view p) -> const ExprPtr & { return param_of(name, f, p, lf); };
    if (rules & kBinding) {
      inter.add_entry(name);
      const ExprPtr *bound = f.params.find("features");
      if (!bound) throw shared::KeyError("features");
      for (auto &n : datamodel::expr_to_feature_names(*bound)) inter.add_made(std::move(n));
      isolated.add_entry(name);
    }
    if (rules & kExternal) inter.add_entry(name);
    if (rules & kCast) {
      const ExprPtr &expr = param("expr");
      datamodel::TypePtr type = registry::get_feature_param_type(name, "expr", lf);
      shared::Value value = expr->get_value();
      if (duckdb && !(value.is_string() && value.as_string() == "NULL") && !expr->is_literal() && type &&
          type->is_array_of_rows()) {
        if (const std::string *s = value.string_like()) inter.add_made(*s);
      }
    }
    if (rules & kExtendOrUnnest) {
      inter.add_entry(name);
      add_feature_name(inter, *param("base"));
      isolated.add_entry(name);
    }
    if (rules & kAggregateStep) {
      inter.add_entry(name);
      isolated.add_entry(name);
    }
    if (rules & kMergeJoin) {
      inter.add_entry(name);
      for (const ExprPtr &e : inner_exprs_in_place(param("expressions"))) add_feature_name(inter, *e);
      add_key_names(inter, name, f, lf, false);
      isolated.add_entry(name);
    }
    if (rules & kAggregate) {
      inter.add_entry(name);
      if (rules & kTwoVariables) {
        for (std::string_view p : {std::string_view("expr_y"), std::string_view("expr_x")}) {
          const ExprPtr &e = param(p);
          if (e->is_identifier()) inter.add(e->get_value_identifier());
        }
      } else {
        const ExprPtr &e = param("expr");
        if (e->is_identifier()) inter.add(e->get_value_identifier());
      }
      for (const ExprPtr &e : inner_exprs_in_place(param("group_by"))) add_feature_name(inter, *e);
      const ExprPtr &where = param("where");
      if (where->is_identifier()) inter.add(where->get_value_identifier());
      isolated.add_entry(name);
    }
    if (rules & kWindow) {
      inter.add_entry(name);
      for (std::string_view p : {std::string_view("expressions"), std::string_view("partition_by"),
                                 std::string_view("order_by")}) {
        const ExprPtr &e = param(p);
        if (!e->is_array()) continue;
        for (const ExprPtr &inner : inner_exprs_in_place(e))
          if (inner->is_identifier()) inter.add(inner->get_value_identifier());
      }
    }
    if (rules & kTransform) {
      inter.add_entry(name);
      add_feature_name(inter, *param("from"));
      add_key_names(inter, name, f, lf, true);
      if (!(rules & kTransformC)) isolated.add_entry(name);
    }
    if (rules & kInputTransform) inter.add_entry(name);
  }
}

}  // namespace

std::pair<Names, Names> compute_intermediary_and_isolated_features(const LocalFeatures &lf, const Names &options) {
  // The rules read the set's features, its language and the options: a map
  // lent by the request's base gives every set reading it the same names.
  uint64_t key = lf.get_language() ? static_cast<uint64_t>(*lf.get_language()) + 1 : 0;
  for (const std::string &option : options) key = key * 1099511628211ull ^ std::hash<std::string>{}(option);
  key = key * 1099511628211ull ^ options.size();
  using Found = std::pair<Names, Names>;
  if (auto known = std::static_pointer_cast<const Found>(
          datamodel::lent_walk_result(lf, datamodel::LentWalk::kIntermediaryNames, key)))
    return *known;
  Collected inter, isolated;
  collect(lf, options, inter, isolated);
  Found found{kept_names(inter, lf), kept_names(isolated, lf)};
  if (lf.reads_lent_storage())
    datamodel::note_lent_walk(lf, datamodel::LentWalk::kIntermediaryNames, key, std::make_shared<const Found>(found));
  return found;
}

bool is_declared_aggregate(std::string_view function) { return DeclaredRules().of(function) & kAggregate; }

CollectedNameViews collect_intermediary_and_isolated_names(const LocalFeatures &lf, const Names &options) {
  auto collected = std::make_shared<std::pair<Collected, Collected>>();
  collect(lf, options, collected->first, collected->second);
  CollectedNameViews out;
  out.intermediary = kept_names<std::vector<std::string_view>>(collected->first, lf);
  out.isolated = kept_names<std::vector<std::string_view>>(collected->second, lf);
  out.held = std::move(collected);
  return out;
}

}  // namespace tarnwick::translator::query
