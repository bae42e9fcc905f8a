// SELECT action.
#include "components/actions/select_features.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "components/actions/error_codes.h"
#include "components/actions/query_clauses.h"
#include "components/orchestrator/error_codes.h"
#include "components/orchestrator/transform_hooks.h"
#include "components/translator/dag/layers.h"
#include "components/translator/dependencies.h"
#include "components/translator/fetch.h"
#include "datamodel/functions/lookups.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/logging.h"
#include "shared/output_data.h"

namespace tarnwick::actions {

namespace {

using shared::CorvexActionType;
using shared::UserException;

const shared::log::Logger &logger() {
  static const shared::log::Logger &l = shared::log::get_logger("components.actions.select_features");
  return l;
}

std::optional<std::vector<std::string>> optional_names(const Value &v) {
  if (!v.is_list()) return std::nullopt;
  std::vector<std::string> out;
  for (const Value &item : v.as_list())
    if (item.is_string()) out.push_back(item.as_string());
  return out;
}

// The base shared for one query, without the base's final nodes (every
// name of the text): the query sets its own before anything reads them, so
// that a statement does not copy as many names as the text holds. In debug
// mode the query's first entry shows the set as shared, with them.
datamodel::LocalFeaturesPtr share_base_for_query() {
  if (shared::get_debug_mode()) return share_local_features_base();
  auto base = shared::get_local_features_base().object_as<datamodel::LocalFeatures>();
  if (!base) return std::make_shared<datamodel::LocalFeatures>();
  struct Aside {
    datamodel::LocalFeatures &base;
    std::vector<std::string> names;
    ~Aside() { base.final_nodes = std::move(names); }
  } aside{*base, std::move(base->final_nodes)};
  base->final_nodes.clear();
  return base->share();
}

}  // namespace

datamodel::LocalFeaturesPtr clone_local_features_base() {
  auto base = shared::get_local_features_base().object_as<datamodel::LocalFeatures>();
  return base ? base->clone() : std::make_shared<datamodel::LocalFeatures>();
}

datamodel::LocalFeaturesPtr share_local_features_base() {
  auto base = shared::get_local_features_base().object_as<datamodel::LocalFeatures>();
  return base ? base->share() : std::make_shared<datamodel::LocalFeatures>();
}

std::vector<std::string> expand_trace_features(const std::vector<std::string> &features_to_select,
                                               datamodel::LocalFeatures &local_features) {
  const auto &s = orchestrator::services();
  // The set's holder, for the lookup slot: the set itself, not a copy.
  datamodel::LocalFeaturesPtr holder(&local_features, [](datamodel::LocalFeatures *) {});
  std::vector<std::string> candidates =
      translator::get_upstream_dependencies(features_to_select, local_features, nullptr, false);
  candidates.insert(candidates.end(), features_to_select.begin(), features_to_select.end());
  candidates = shared::deduplicate_preserve_order(candidates);

  std::vector<std::string> blocking;
  for (const std::string &name : candidates) {
    const std::string function = s.get_feature_function(name, holder);
    if (function != "AGGREGATE" && function != "UNNEST" && !datamodel::is_aggregate_function(function)) continue;
    const std::string label = name.starts_with("UNNAMED_") ? "(intermediate " + function + " dependency)" : name;
    blocking.push_back(label + " (" + function + ")");
  }
  if (!blocking.empty()) {
    std::string joined;
    for (size_t i = 0; i < blocking.size(); ++i) joined += (i ? ", " : "") + blocking[i];
    throw UserException(codes::kTraceUnsupportedGranularity,
                        "SELECT TRACE is not supported when the dependency chain includes aggregate or unnest "
                        "features that change row granularity: " +
                            joined);
  }

  std::vector<std::string> named;
  for (const std::string &name : candidates)
    if (!name.starts_with("UNNAMED_")) named.push_back(name);
  if (named.empty()) return features_to_select;

  datamodel::FeatureDependencyList dag;
  for (const std::string &name : candidates) {
    std::vector<std::string> deps;
    for (std::string &d : translator::compute_direct_dependencies(name, local_features, nullptr, false))
      if (std::find(candidates.begin(), candidates.end(), d) != candidates.end()) deps.push_back(std::move(d));
    dag.set(name, std::move(deps));
  }
  const translator::dag::LayerMap layers =
      translator::dag::get_topological_layers(translator::dag::filter_dag_preserve_dependencies(dag, named));
  auto layer_of = [&](const std::string &n) -> int64_t {
    const int64_t *l = layers.find(n);
    return l ? *l : 0;
  };
  std::stable_sort(named.begin(), named.end(), [&](const std::string &a, const std::string &b) {
    const int64_t la = layer_of(a), lb = layer_of(b);
    return la != lb ? la < lb : a < b;
  });
  return named;
}

void select_features(const orchestrator::StatementActionArgs &args) {
  const Value transform_funcs = args.transform_funcs.is_null() ? Value::map() : args.transform_funcs;
  const orchestrator::FeatureDetailsPtr &details = args.feature_details;
  const Value &ids_to_feature_names = details->ids_to_feature_names;
  const Value &ids_to_exprs = details->ids_to_exprs;
  const datamodel::LocalFeaturesPtr &local_features = details->local_features;

  const bool transform_u = std::find(args.options.begin(), args.options.end(), "transform_u") != args.options.end();
  // The bindings of the parsed set, counted once for all the statements
  // while nothing is handed the set to change (a TRACE or a star
  // expansion counts again).
  std::optional<int64_t> bindings_counted = details->bindings_for_cross;
  std::vector<parser::AntlrAction> selects = args.actions->where_type(CorvexActionType::SELECT_FEATURES).actions;
  if (args.actions_read) args.actions_read();
  // The table of records the base lends its first share serves every later
  // share while one holds it, and so do the walks remembered for it: held
  // here, it outlives each statement's own set, which nothing keeps once
  // the statement's SQL is written.
  std::shared_ptr<const void> lent_records;
  // A request read only for its SQL keeps of the namespace each statement
  // is written in its SQL alone (see below). The namespaces are those of
  // the request, the same for every statement, and so is what the scopes
  // leave out of them: both are read once.
  std::optional<std::string> reports_ns;
  std::string request_ns;
  if (args.reference)
    if (const std::string *sql_only = shared::sql_only_namespace(); sql_only) {
      std::string current = shared::get_current_reference();
      if (*sql_only == current) {
        reports_ns = shared::get_current_reference(*args.reference);
        // As add_output_data names the namespace.
        const shared::ReferenceStack stack = shared::get_output_data_stack();
        request_ns = stack && !stack->empty() ? std::move(current) : std::string("unknown");
      }
    }
  struct Filed {
    bool query_attributes, query_sql, query_inputs, query_outputs;
  };
  std::optional<Filed> filed;
  for (size_t i = 0; i < selects.size(); ++i) {
    // The action is held here alone, to go with the request's other parse
    // records once the last one is read.
    std::optional<parser::AntlrAction> held(std::move(selects[i]));
    const parser::AntlrAction &action = *held;
    // The selected names are read only into the query's attributes: they go
    // before the planning.
    std::vector<std::string> selected = resolve_feature_names(ids_to_feature_names, action.get("features"));
    if (transform_u) {
      selected = expand_star(selected, args.options, local_features);
      bindings_counted = details->bindings_for_cross;
    }
    if (selected.empty()) throw UserException(codes::kSelectFeaturesNoFeatures, "No features to select");

    // Read through the action: the record's properties map, which the
    // listener may have left unmade, is not made for them.
    const Value qs = query_properties(action, "query_properties_qs");
    const Value qnw = query_properties(action, "query_properties_qnw");
    if (logger().enabled(spdlog::level::debug))
      logger().debug("Processing SELECT_FEATURES action", {{"query_properties_qs", qs}, {"query_properties_qnw", qnw}});
    const Value *trace = qs.as_map().find("trace");
    if (trace && trace->truthy()) {
      selected = expand_trace_features(selected, *local_features);
      bindings_counted = details->bindings_for_cross;
      shared::ValueList names;
      for (const std::string &n : selected) names.push_back(Value(n));
      shared::add_output_data("trace_expanded_features", Value(std::move(names)));
    }
    const Value *for_cross = qs.as_map().find("for_cross");
    const bool cross = for_cross && for_cross->truthy();

    std::shared_ptr<datamodel::QueryAttributes> qa =
        build_query_attributes(qs, qnw, selected, ids_to_feature_names, ids_to_exprs, true).query_attributes;
    std::vector<std::string>().swap(selected);
    if (Value hook = orchestrator::find_transform_hook(transform_funcs, "query_attributes"); !hook.is_null()) {
      Value result = orchestrator::call_transform_hook(hook, "query_attributes", Value(qa));
      qa = result.object_as<datamodel::QueryAttributes>();
      if (!qa)
        throw shared::ApplicationException(orchestrator::codes::kTransformFuncInvalid,
                                           "transform_funcs['query_attributes'] must return QueryAttributes");
    }

    // The phase reports filed in the statement's namespace (its feature
    // set, its plans, the render state behind the plan's display) would
    // otherwise live, for every statement, until the request answers. The
    // scope opens here, the innermost one from now to the statement's last
    // entry: what it and the scopes around it leave out of the request's
    // namespace (the statement's reports of a request no step reads back)
    // is asked of the first statement's, before its first entry is made.
    std::optional<shared::SqlOnlyNamespaceScope> planning_reports;
    if (reports_ns) planning_reports.emplace(*reports_ns, shared::SqlOnlyKeep::kSqlAndWarnings);
    if (!filed) {
      auto kept = [&](std::string_view name) {
        return !planning_reports || !planning_reports->leaves_out(request_ns, name);
      };
      filed = Filed{kept("query_attributes"), kept("query_sql"), kept("query_inputs"), kept("query_outputs")};
    }
    if (filed->query_attributes) shared::add_output_data("query_attributes", Value(qa));

    if (!bindings_counted) bindings_counted = orchestrator::count_bindings_for_cross(*local_features);
    const int64_t bindings = *bindings_counted;
    if (!cross && bindings > 1)
      throw UserException(codes::kForCrossRequired,
                          "The query contains " + std::to_string(bindings) +
                              " BIND_VALUES/BIND_COLUMNS/BIND_SQL bindings which produces a cross product. Use FOR CROSS to "
                              "explicitly opt into cross product behavior, or use a single binding with ROW tuples "
                              "for pairing.");

    held.reset();
    if (i + 1 == selects.size() && args.selection_read) args.selection_read();

    datamodel::LocalFeaturesPtr share = share_base_for_query();
    lent_records = share->lent_table();
    translator::FetchSqlQueryOutput out = translator::fetch_sql_query(
        qa, share, optional_names(args.features_non_affected), args.language, args.options,
        args.debug_mode, args.reference, planning_reports ? &*planning_reports : nullptr,
        filed->query_inputs || filed->query_outputs);
    if (filed->query_sql) shared::add_output_data("query_sql", Value(std::move(out.query)));
    if (filed->query_inputs) shared::add_output_data("query_inputs", Value(std::move(out.inputs)));
    if (filed->query_outputs) shared::add_output_data("query_outputs", Value(std::move(out.outputs)));
  }
}

}  // namespace tarnwick::actions
