// The definition-changes action: the work lists of one request (features to
// alter, to drop, to persist), their preparation, the registry store's
// operations in one transaction, and the result table.
#include "components/actions/wenvold.h"

#include <deque>
#include <unordered_set>

#include "components/actions/duckdb_queries.h"
#include "components/actions/wenvold_error_codes.h"
#include "components/parser/antlr/models.h"
#include "components/parser/utils.h"
#include "components/registry/dunvell/registry_store.h"
#include "components/translator/dependencies.h"
#include "components/translator/format/redaction.h"
#include "components/translator/query/formula.h"
#include "components/translator/query/renderer.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"
#include "template/template_compiled.h"

namespace tarnwick::actions {

using datamodel::FeatureDict;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using datamodel::LocalFeaturesPtr;
using shared::CorvexActionType;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

const shared::log::Logger &logger() { return shared::log::get_logger("components.actions.wenvold"); }

bool is_persistent(const datamodel::Feature &f) {
  if (!f.properties.is_map()) return false;
  const Value *mode = f.properties.as_map().find("mode_temporary");
  return mode && mode->is_string() && mode->as_string() == "PERSISTENT";
}

bool is_independent_kind(const std::string &function) {
  return function == "VARIANT" || function == "MACRO" || function == "PREPARED_STATEMENT";
}

bool is_source_kind(const std::string &function) {
  return function == "SOURCE_REDIS" || function == "SOURCE_HTTP" || function == "SOURCE_JDBC";
}

bool is_unnamed(const std::string &name) { return name.rfind("UNNAMED", 0) == 0; }

std::string text_of(const Value &v) {
  if (const std::string *s = v.string_like()) return *s;
  return shared::py_str(v);
}

// Whether the "(" that opens `text` is closed by its last character (quoted
// stretches skipped): "(a) + (b)" is not enclosed, "((a) + (b))" is.
bool enclosed_whole(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') quote = c;
    else if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) return i == text.size() - 1;
  }
  return false;
}

// The stored formula: redundant "()" removed, then the parentheses that
// enclose the whole text. Dropping a first "(" and last ")" that do not
// pair with each other would store "a) + (b" for "(a) + (b)".
std::string formula_text(const std::string &formatted) {
  std::string text = parser::remove_unnecessary_parentheses(formatted);
  while (enclosed_whole(text)) text = text.substr(1, text.size() - 2);
  return text;
}

std::vector<std::string> expand(const std::string &expression) {
  return orchestrator::services().feature_expressions_to_feature_names({expression});
}

// The unnamed features that the persistent ones read, directly or through
// other unnamed features: they travel with the named features that use them.
void add_unnamed_dependencies(FeatureDict &to_persist, const LocalFeatures &local_features) {
  std::deque<std::string> pending;
  for (const auto &[name, f] : to_persist.entries()) pending.push_back(name);
  std::unordered_set<std::string> seen(pending.begin(), pending.end());
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (!local_features.contains(name)) continue;
    for (const std::string &dep : translator::compute_direct_dependencies(name, local_features, nullptr, false)) {
      if (!is_unnamed(dep) || !local_features.contains(dep) || !seen.insert(dep).second) continue;
      to_persist.set(dep, local_features.get(dep));
      pending.push_back(dep);
    }
  }
}

// A feature's dependencies by depth: itself at 0, what it reads directly at
// 1, everything further at the length of its shortest path. Features that
// are neither in the set nor in the registry end the walk.
datamodel::OrderedMap<int64_t> dependency_depths(const std::string &name, const LocalFeatures &graph) {
  datamodel::OrderedMap<int64_t> depths;
  depths.set(name, 0);
  std::deque<std::string> pending{name};
  while (!pending.empty()) {
    const std::string current = std::move(pending.front());
    pending.pop_front();
    const int64_t depth = *depths.find(current);
    std::vector<std::string> deps;
    try {
      deps = translator::compute_direct_dependencies(current, graph, nullptr, false);
    } catch (const shared::UserException &) {
      if (current == name) throw;
      continue;  // a name the registry does not hold: nothing further to read
    }
    for (const std::string &dep : deps) {
      if (depths.contains(dep)) continue;
      depths.set(dep, depth + 1);
      pending.push_back(dep);
    }
  }
  return depths;
}

// The types the store needs. Feature extraction leaves the request's own
// definitions untyped; the request's base set holds them typed under the
// same names, and a set without one (a direct call) is typed here.
void fill_types(LocalFeatures &obj, LanguageEnum language) {
  std::vector<std::string> missing;
  for (const auto &[name, f] : obj.items())
    if (!f->feature_type) missing.push_back(name);
  if (missing.empty()) return;
  if (auto base = shared::get_local_features_base().object_as<LocalFeatures>()) {
    std::vector<std::string> still;
    for (const std::string &n : missing) {
      FeaturePtr typed = base->contains(n) ? base->get(n) : nullptr;
      if (typed && typed->feature_type) obj.get(n)->feature_type = typed->feature_type->clone();
      else still.push_back(n);
    }
    missing = std::move(still);
  }
  if (missing.empty()) return;
  LocalFeaturesPtr typed = obj.clone();
  typed->set_language(language);
  typed->set_final_nodes(typed->keys());
  typed->load_features(typed->final_nodes);
  typed->load_unnamed_features();
  typed->compute_local_features_base(language);
  for (const std::string &n : missing) {
    FeaturePtr t = typed->contains(n) ? typed->get(n) : nullptr;
    if (t && t->feature_type) obj.get(n)->feature_type = t->feature_type->clone();
  }
}

Value changes_value(const registry::ChangeResults &results) {
  ValueMap out;
  for (const auto &[name, r] : results.entries()) out.set(name, Value::list({Value(r.first), Value(r.second)}));
  return Value(std::move(out));
}

const Value &result_columns() {
  static const Value columns = Value::list({Value::list({"feature_name", "VARCHAR"}),
                                            Value::list({"status", "VARCHAR"}),
                                            Value::list({"message", "VARCHAR"})});
  return columns;
}

}  // namespace

std::string features_result_sql(const registry::ChangeResults &results, LanguageEnum language) {
  const bool templated = language == LanguageEnum::DUCKDB || language == LanguageEnum::TRINO ||
                         language == LanguageEnum::DATAFUSION || language == LanguageEnum::BIGQUERY;
  if (!templated) {
    // Languages the statement has no form for get the engine's own static
    // result table, with the same three columns.
    ValueList rows;
    for (const auto &[name, r] : results.entries())
      rows.push_back(Value::map({{"feature_name", name}, {"status", r.first}, {"message", r.second}}));
    return orchestrator::services().generate_query_sql_to_return_static_data(Value(std::move(rows)), result_columns(),
                                                                               language);
  }
  static const Value sanitize = Value(std::make_shared<shared::Callable>(
      "sanitize_static_data_in_query", [](const shared::CallArgs &a) -> Value {
        if (a.positional.size() != 2) throw shared::TypeError("sanitize takes a value and a language");
        auto member = a.positional[1].object_as<shared::EnumMember>();
        if (!member) throw shared::TypeError("language must be a LanguageEnum member");
        return Value(datamodel::sanitize_static_data_in_query(a.positional[0],
                                                              static_cast<LanguageEnum>(member->index())));
      }));
  return shared::TemplateCompiled(kWenvoldResultTemplate)
      .render({{"features_result", changes_value(results)},
               {"sanitize", sanitize},
               {"language", shared::enum_value(language)},
               {"LanguageEnum", translator::query::language_enum_object()}});
}

namespace {

// Steps 8 to 10: the store's operations and the preparation of the features
// to persist. Any failure leaves the caller to roll back.
struct Results {
  registry::ChangeResults altered, dropped, persisted;
};

Results apply_changes(registry::RegistryStore &store, const registry::ChangeRequest &to_alter,
                      const registry::ChangeRequest &to_drop, const FeatureDict &to_persist,
                      const std::vector<std::string> &independent, const std::string &vmps_mode,
                      LanguageEnum language) {
  Results r;
  if (to_alter.size() > 0) {
    r.altered = store.alter_features(to_alter);
    shared::add_output_data("features_altered", changes_value(r.altered));
  }
  if (to_drop.size() > 0) {
    r.dropped = store.drop_features(to_drop);
    shared::add_output_data("features_dropped", changes_value(r.dropped));
  }
  if (to_persist.size() == 0) return r;

  // The graph the definition data is computed over: loaded, typed and
  // checked by the layer planning. No SQL is written from it, so the
  // planning a query's writer needs on top (intermediary nodes, aggregates
  // isolated in layers of their own, a layer per aggregate) is not made.
  auto graph = std::make_shared<LocalFeatures>(to_persist);
  graph->set_language(language);
  std::vector<std::string> names = to_persist.keys();
  graph->set_final_nodes(names);
  graph->compute_features_per_layer(Value(), false);

  auto obj = std::make_shared<LocalFeatures>();
  for (const auto &[name, f] : graph->items())
    if (to_persist.contains(name)) obj->set(name, f);
  fill_types(*obj, language);
  for (const auto &[name, f] : obj->items())
    if (!f->dependencies || f->dependencies->size() == 0) f->dependencies = dependency_depths(name, *graph);

  LocalFeaturesPtr show_formula = obj->clone();
  std::vector<std::string> named;
  for (const std::string &n : names)
    if (!is_unnamed(n)) named.push_back(n);
  show_formula->set_language(language);
  show_formula->set_final_nodes(named);
  translator::query::FormulaMap formulas;
  {
    // A stored formula never holds a credential.
    format::RedactionModeScope redacted(true);
    formulas = translator::query::create_formula(named, show_formula);
  }
  for (const auto &[name, text] : formulas.entries())
    if (obj->contains(name))
      obj->get(name)->formula = formula_text(text);

  for (const auto &[name, f] : obj->items()) {
    if (!is_source_kind(f->function)) continue;
    const Value data = generate_additional_data_for_sources(name, graph);
    const Value *config = data.is_map() ? data.as_map().find("config_as_json") : nullptr;
    datamodel::own_map(f->computed_properties).set("config_as_json", config ? *config : Value());
  }

  if (independent.size() == 1) {
    const std::string &name = independent.front();
    FeaturePtr f = obj->contains(name) ? obj->get(name) : nullptr;
    if (vmps_mode == "VARIANT" || vmps_mode == "MACRO") {
      if (vmps_mode == "VARIANT") generate_additional_data_for_variant(name, graph);
      else generate_additional_data_for_macro(name, graph);
      if (f) f->computed_properties = Value::map();
    } else if (vmps_mode == "PREPARED_STATEMENT") {
      const Value data = generate_additional_data_for_prepared_statement(name, graph);
      const Value *details = data.is_map() ? data.as_map().find("prepared_statement_details") : nullptr;
      if (f) {
        datamodel::own_map(f->computed_properties)
            .set("prepared_statement_details", details ? *details : Value::map());
      }
    }
  }

  r.persisted = store.persist_features(*obj);
  shared::add_output_data("features_persisted", changes_value(r.persisted));
  return r;
}

}  // namespace

void wenvold(const orchestrator::StatementActionArgs &args) {
  static const LocalFeatures kNoFeatures;
  const LocalFeatures &local_features = args.feature_details && args.feature_details->local_features
                                            ? *args.feature_details->local_features
                                            : kNoFeatures;
  static const parser::AntlrActions kNoActions;
  const parser::AntlrActions &actions = args.actions ? *args.actions : kNoActions;

  // 1. Persistent features, in the order of the request's set.
  FeatureDict to_persist;
  for (const auto &[name, f] : local_features.items())
    if (f && is_persistent(*f)) to_persist.set(name, f);

  // 2. The right to persist, before any other work.
  if (to_persist.size() > 0) {
    if (!shared::identity_allows_persistence(shared::get_user_context()))
      throw shared::UserException(codes::kPersistNotAllowed, "Current identity is not allowed to persist features");
  }

  // 3. Variants, macros and prepared statements go one per request.
  std::vector<std::string> independent;
  std::string vmps_mode;
  for (const auto &[name, f] : to_persist.entries())
    if (is_independent_kind(f->function)) {
      independent.push_back(name);
      vmps_mode = f->function;
    }
  if (independent.size() > 1)
    throw shared::UserException(codes::kCreateFeatureIndependantly,
                                "Features of type VARIANT, MACRO or PREPARED_STATEMENT must be persisted "
                                "independently: " +
                                    shared::py_repr_str_list(independent));

  // 4. Drops.
  registry::ChangeRequest to_drop;
  for (const parser::AntlrAction &a : actions.where_type(CorvexActionType::DROP_FEATURE))
    to_drop.set(text_of(a.get("feature")), Value::map({{"if_exists", a.get("if_exists")},
                                                         {"if_possible", a.get("if_possible")}}));
  for (const parser::AntlrAction &a : actions.where_type(CorvexActionType::DROP_FEATURES)) {
    const std::string expression = text_of(a.get("features_expression"));
    if (expression == "*(FEATURES)")
      throw shared::UserException(codes::kDropFeaturesWithoutSpecifications,
                                  "You cannot DROP FEATURES without any specifications.");
    const std::vector<std::string> names = expand(expression);
    if (names.empty()) {
      const std::string message = "No features found in expression: " + expression;
      if (a.get("if_exists").truthy()) {
        shared::add_output_warning(Value::map({{"code", codes::kDropFeaturesExpressionEmpty}, {"message", message}}));
        continue;
      }
      throw shared::UserException(codes::kDropFeaturesExpressionEmpty, message);
    }
    const Value flags = Value::map({{"if_exists", a.get("if_exists")}, {"if_possible", a.get("if_possible")}});
    for (const std::string &n : names) to_drop.set(n, flags);
  }

  // 5. Alters.
  registry::ChangeRequest to_alter;
  auto alter_flags = [](const parser::AntlrAction &a) {
    return Value::map({{"if_exists", a.get("if_exists")},
                       {"alterations", a.get("alterations")},
                       {"positions", a.get("positions")}});
  };
  for (const parser::AntlrAction &a : actions.where_type(CorvexActionType::ALTER_FEATURE))
    to_alter.set(text_of(a.get("feature")), alter_flags(a));
  for (const parser::AntlrAction &a : actions.where_type(CorvexActionType::ALTER_FEATURES)) {
    const Value flags = alter_flags(a);
    for (const std::string &n : expand(text_of(a.get("features_expression")))) to_alter.set(n, flags);
  }

  // 6. Nothing to do: the store is never looked for.
  if (to_persist.size() == 0 && to_drop.size() == 0 && to_alter.size() == 0) return;

  // 7. The store of the request.
  auto store = shared::get_registry_store().object_as<registry::RegistryStore>();
  if (!store)
    throw shared::ApplicationException(
        codes::kNoRegistryStore,
        "DROP/ALTER/CREATE FEATURE requires an active registry store (set via registry_store_scope).");

  add_unnamed_dependencies(to_persist, local_features);

  // 8 to 11. A failure anywhere undoes the whole request's changes: the
  // store's session would otherwise keep them for the next commit.
  Results results;
  try {
    results = apply_changes(*store, to_alter, to_drop, to_persist, independent, vmps_mode, args.language);
    if (args.is_explain_only) store->rollback();
  } catch (...) {
    try {
      store->rollback();
    } catch (const std::exception &e) {
      logger().error("Rollback after a failed DROP/ALTER/CREATE FEATURE failed", {{"error", Value(e.what())}});
    }
    throw;
  }

  // 12. Commit.
  try {
    store->commit();
  } catch (const std::exception &e) {
    store->rollback();
    logger().error("Failed to commit DROP/ALTER/CREATE FEATURE transaction", {{"error", Value(e.what())}});
    std::throw_with_nested(shared::ApplicationException(
        codes::kFeatureTransactionFailed, "Failed to complete feature operation due to a database error."));
  }
  // The request's registry copy predates the change: a later SHOW of the
  // same request copies the rows again.
  if (!args.is_explain_only) drop_request_duckdb_connection();

  // 13. One row per feature: persist, then alter, then drop (the last wins,
  // at the place of the first).
  registry::ChangeResults features_result;
  for (const registry::ChangeResults *part : {&results.persisted, &results.altered, &results.dropped})
    for (const auto &[name, r] : part->entries()) features_result.set(name, r);
  if (features_result.size() == 0) return;
  shared::add_output_data("features_result", changes_value(features_result));
  shared::add_output_data("query_sql", Value(features_result_sql(features_result, args.language)));
  shared::add_output_data("query_outputs", result_columns());
}

void register_definition_changes_component() { orchestrator::registration_table().wenvold.bind(&wenvold); }

}  // namespace tarnwick::actions
