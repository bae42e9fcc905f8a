// The translation pipeline of one SELECT and the summary of its inputs and
// outputs.
//
// The output entries that hold the local feature set hold the set itself (a
// shared reference): a translation writes about eighteen of them, and only
// in debug mode does add_output_data turn each into a snapshot.
#include "components/translator/fetch.h"

#include <algorithm>
#include <utility>

#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator {

namespace {

using datamodel::LocalFeatures;
using shared::ApplicationException;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

Value names_value(const std::vector<std::string> &names) {
  ValueList out;
  out.reserve(names.size());
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

bool has_option(const std::vector<std::string> &options, std::string_view option) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

// What a chain row's arguments are built from.
struct ChainState {
  const Value &query_attributes;
  LanguageEnum language;
};

// The arguments ("language" alone) of a row that reads the language, made
// once per language: every translation passes them.
const shared::CallArgs &language_call_args(LanguageEnum language) {
  static const std::vector<shared::CallArgs> kByLanguage = [] {
    std::vector<shared::CallArgs> out;
    for (LanguageEnum l : shared::enum_members<LanguageEnum>()) {
      shared::CallArgs args;
      args.keyword.emplace_back("language", shared::enum_value(l));
      out.push_back(std::move(args));
    }
    return out;
  }();
  return kByLanguage[static_cast<size_t>(language)];
}

shared::CallArgs chain_call_args(ChainArguments arguments, const ChainState &state) {
  shared::CallArgs args;
  switch (arguments) {
    case ChainArguments::kQueryAttributes: args.keyword.emplace_back("query_attributes", state.query_attributes); break;
    case ChainArguments::kLanguage: return language_call_args(state.language);
    case ChainArguments::kNone:
    case ChainArguments::kFinalNodes:
    case ChainArguments::kOptions: break;
  }
  return args;
}

// The final nodes a rewrite answered: a list of names, nothing else.
std::vector<std::string> final_nodes_from(const Value &answer, const char *method) {
  auto refuse = [method] {
    throw ApplicationException(fetch_codes::kComponentResultInvalid,
                               std::string(method) + " must return the list of the final node names");
  };
  if (!answer.is_list()) refuse();
  std::vector<std::string> out;
  out.reserve(answer.as_list().size());
  for (const auto &v : answer.as_list()) {
    const std::string *name = v.string_like();
    if (!name) refuse();
    out.push_back(*name);
  }
  return out;
}

Value pair(const Value &name, std::string type_text) {
  // Built in place: a list made from braces would copy both items again.
  ValueList items;
  items.reserve(2);
  items.push_back(name);
  items.emplace_back(std::move(type_text));
  return Value(std::move(items));
}

// The Corvex text of the named feature's type, looked up afresh.
std::string type_text(const Value &name, const LocalFeatures &local_features) {
  const std::string *text = name.string_like();
  if (!text) {
    // The lookup's own name checks say what is wrong with the name.
    registry::get_feature(name, local_features);
    throw shared::TypeError("feature name must be str, not " + shared::py_repr(name));
  }
  datamodel::TypePtr type = registry::get_feature_type(*text, local_features);
  if (!type)
    throw ApplicationException(fetch_codes::kFeatureTypeRequired,
                               "Feature " + shared::py_repr_str(*text) +
                                   " has no type: types are inferred before the query's inputs and outputs are listed");
  return type->serialize(LanguageEnum::CORVEX);
}

// Asked of every feature of the set: names not starting "BIND_" are told
// apart without a comparison of their own.
bool is_bind_function(std::string_view function) { return function.starts_with("BIND_"); }

bool is_composite_binding(std::string_view function) {
  static constexpr std::string_view kComposite[] = {"BIND_VALUES", "BIND_SQL", "BIND_SQL_OR", "BIND_COLUMNS"};
  return std::find(std::begin(kComposite), std::end(kComposite), function) != std::end(kComposite);
}

// The inputs of the set's bindings, in the set's order.
ValueList query_inputs(const LocalFeatures &local_features) {
  ValueList inputs;
  for (const auto &[feature_name, feature] : local_features.items()) {
    if (!feature) continue;
    if (!is_bind_function(feature->function)) continue;
    if (feature->function == "BIND_VALUE") inputs.push_back(pair(Value(feature_name), type_text(Value(feature_name), local_features)));
    if (is_composite_binding(feature->function)) {
      const datamodel::ExprPtr *bound = feature->params.find("features");
      if (!bound) throw shared::KeyError("features");
      ValueList composite;
      if (*bound)
        for (const Value &name : (*bound)->get_inner_values(&local_features))
          composite.push_back(pair(name, type_text(name, local_features)));
      inputs.emplace_back(std::move(composite));
    }
  }
  if (local_features.reads_lent_storage()) {
    ValueList kept;
    kept.reserve(inputs.size());
    for (const Value &input : inputs) kept.push_back(input.deep_copy());
    datamodel::note_lent_walk(local_features, datamodel::LentWalk::kQueryInputs, 0,
                              std::make_shared<const ValueList>(std::move(kept)));
  }
  return inputs;
}

// The entries one translation files under its namespace. With the
// thread's innermost scope of left-out entries in hand, an entry is asked
// of it here, against the namespace named once, before its value is made;
// add_output_data would drop the same entries after naming the namespace
// for each. Without one, every entry goes to add_output_data.
class Reports {
 public:
  explicit Reports(const shared::SqlOnlyNamespaceScope *innermost)
      : innermost_(innermost), ns_(innermost ? shared::get_current_reference() : std::string()),
        sql_and_warnings_only_(innermost && innermost->keep() == shared::SqlOnlyKeep::kSqlAndWarnings &&
                               innermost->ns() == ns_) {}
  bool filed(std::string_view name) const {
    // The innermost scope leaves out every other entry of the namespace.
    if (sql_and_warnings_only_ && name != "query_sql" && name != "warnings") return false;
    return !innermost_ || !innermost_->leaves_out(ns_, name);
  }
  // False when nothing but the SQL and the warnings is filed: the chain's
  // reports of the set are then not asked for one by one.
  bool files_set_reports() const { return !sql_and_warnings_only_; }
  void add(std::string_view name, const Value &value) const {
    if (filed(name)) shared::add_output_data(name, value);
  }

 private:
  const shared::SqlOnlyNamespaceScope *innermost_;
  std::string ns_;
  bool sql_and_warnings_only_;
};

// The chain's method names as the hub's operations are asked for them,
// made once.
// A hub operation a row of the chain calls, resolved once (its name, as
// the hub's error names it, when the hub has no operation of that name).
struct ChainOperation {
  std::string name;
  std::optional<datamodel::LocalFeaturesOperationId> id;
};

const std::vector<ChainOperation> &chain_operations() {
  static const std::vector<ChainOperation> kOperations = [] {
    std::vector<ChainOperation> out;
    for (const RewriteChainRow &row : per_query_rewrite_chain())
      out.push_back({row.method, datamodel::local_features_operation_id(row.method)});
    return out;
  }();
  return kOperations;
}

Value call_chain_operation(LocalFeatures &lf, const ChainOperation &operation, const shared::CallArgs &args) {
  return operation.id ? lf.call_operation(*operation.id, args) : lf.call_operation(operation.name, args);
}

void call_chain_operation_for_effects(LocalFeatures &lf, const ChainOperation &operation,
                                      const shared::CallArgs &args) {
  if (operation.id) lf.call_operation_for_effects(*operation.id, args);
  else lf.call_operation_for_effects(operation.name, args);
}

}  // namespace

Value FetchSqlQueryOutput::to_value() const {
  return Value(ValueMap{{"query", Value(query)}, {"inputs", Value(inputs)}, {"outputs", Value(outputs)}});
}

const std::vector<RewriteChainRow> &per_query_rewrite_chain() {
  using C = ChainCall;
  using A = ChainArguments;
  static const std::vector<RewriteChainRow> kChain = {
      {1, "rewrite_eval_const", C::kHubOperation, A::kNone, "local_features_specific after rewrite_eval_const", "", false},
      {2, "rewrite_element_at_key_or_keys", C::kHubOperation, A::kNone,
       "local_features_specific after rewrite_element_at_key_or_keys", "", false},
      {3, "rewrite_external_table", C::kHubOperation, A::kNone, "local_features_specific after rewrite_external_table",
       "", false},
      {4, "rewrite_bind_columns", C::kHubOperation, A::kNone, "local_features_specific after rewrite_bind_columns", "",
       false},
      {5, "rewrite_function_external", C::kHubOperation, A::kNone,
       "local_features_specific after rewrite_function_external", "", false},
      {6, "rewrite_related", C::kHubOperation, A::kNone, "local_features_specific after rewrite_related", "", false},
      {7, "rewrite_prepared_statements", C::kHubOperation, A::kNone,
       "local_features_specific after rewrite_prepared_statements", "", false},
      {8, "rewrite_macros", C::kHubOperation, A::kNone, "local_features_specific after rewrite_macros", "", false},
      {9, "rewrite_udfs", C::kHubOperation, A::kNone, "local_features_specific after rewrite_udfs", "", false},
      {10, "rewrite_variants", C::kHubOperation, A::kNone, "local_features_specific after rewrite_variants", "", false},
      {11, "rewrite_features_agg_full_table", C::kHubOperation, A::kNone,
       "local_features_specific after rewrite_features_agg_full_table", "", false},
      {12, "rewrite_features_agg_transform", C::kHubOperation, A::kQueryAttributes,
       "local_features_specific after rewrite_features_agg_transform", kOptionTransformA, true},
      // Always, without entries: the final nodes (rewrite 12's answer, else
      // the SELECT's) and the options, then the set refreshes, plans the
      // query for the writer and audits itself.
      {0, "set_final_nodes", C::kSetFinalNodes, A::kFinalNodes, "", "", false},
      {0, "set_options", C::kSetOptions, A::kOptions, "", "", false},
      {0, "refresh", C::kHubOperation, A::kNone, "", "", false},
      {0, "prepare_query", C::kHubOperation, A::kNone, "", "", false},
      {0, "audit", C::kHubOperation, A::kNone, "", "", false},
      {13, "rewrite_features_extend", C::kHubOperation, A::kNone, "local_features_specific after rewrite_features_extend",
       "", false},
      {14, "rewrite_features_transform_u", C::kHubOperation, A::kNone,
       "local_features_specific after rewrite_features_transform_u", "", false},
      {15, "rewrite_features_array_merge_join", C::kHubOperation, A::kNone,
       "local_features_specific after rewrite_features_array_merge_join", "", false},
      {16, "rewrite_features_tables", C::kHubOperation, A::kLanguage,
       "local_features_specific after rewrite_features_tables", "", false},
  };
  return kChain;
}

FetchSqlQueryOutput fetch_sql_query(const std::shared_ptr<datamodel::QueryAttributes> &query_attributes,
                                    const datamodel::LocalFeaturesPtr &local_features_specific,
                                    std::optional<std::vector<std::string>> features_non_affected,
                                    std::optional<LanguageEnum> language, std::optional<std::vector<std::string>> options,
                                    bool debug_mode, const std::optional<std::string> &reference,
                                    const shared::SqlOnlyNamespaceScope *innermost_scope,
                                    bool list_inputs_and_outputs) {
  // The hub's planning operations and the writer's slot are bound at start-up.
  orchestrator::register_engine_components();

  std::vector<std::string> non_affected = features_non_affected ? std::move(*features_non_affected)
                                                                : std::vector<std::string>{};
  if (!language) throw ApplicationException(fetch_codes::kLanguageRequired, "Language must be provided");
  if (!reference) throw ApplicationException(fetch_codes::kReferenceRequired, "Reference is required");
  if (!query_attributes) throw shared::TypeError("query_attributes must be a QueryAttributes, not None");
  if (!local_features_specific) throw shared::TypeError("local_features_specific must be a LocalFeatures, not None");
  LocalFeatures &lf = *local_features_specific;
  // The plannings below and the rewrites between them read the direct
  // dependencies of the features the rewrites leave as they are once.
  // Those of the records borrowed from the base are the base's own.
  DependencyMemoScope kept_dependencies(lf, DependencyMemoScope::Lists::kTakeLeft);

  shared::set_output_data_stack(*reference);
  // Counted over the whole stack, a dotted name once per part; the pushed
  // name stays on the stack after a refusal.
  shared::check_reference_depth();
  // Named after the push: the namespace every entry below is filed under.
  const Reports reports(innermost_scope);

  const LanguageEnum language_final = *language;
  const LanguageEnum working = language_final == LanguageEnum::SNOWFLAKE ? LanguageEnum::TRINO : language_final;
  lf.set_language(working);
  std::vector<std::string> opts = options ? std::move(*options) : std::vector<std::string>{};

  // The visible names, then the hidden ones, each once (a single name is
  // kept as it is, not copied).
  std::vector<std::string> final_nodes = datamodel::expr_to_feature_names(query_attributes->select);
  std::vector<std::string> hidden_names = datamodel::expr_to_feature_names(query_attributes->select_hidden);
  final_nodes.insert(final_nodes.end(), std::make_move_iterator(hidden_names.begin()),
                     std::make_move_iterator(hidden_names.end()));
  if (final_nodes.size() > 1) final_nodes = shared::deduplicate_preserve_order(final_nodes);

  const Value set_value(std::static_pointer_cast<shared::HostObject>(local_features_specific));
  const Value attributes_value(std::static_pointer_cast<shared::HostObject>(query_attributes));
  if (reports.filed("fetch_sql_query: params"))
    shared::add_output_data("fetch_sql_query: params",
                            Value(ValueMap{{"query_attributes", attributes_value},
                                           {"local_features_specific", set_value},
                                           {"features_non_affected", names_value(non_affected)}}));

  lf.set_final_nodes(final_nodes);
  {
    // Planned for its effects (features loaded and typed, the plan checked
    // and audited); the plan itself is made again after the rewrites.
    static const datamodel::LocalFeaturesOperationId kPlanning =
        *datamodel::local_features_operation_id("compute_features_per_layer");
    static const shared::CallArgs kPlanningArgs = [] {
      shared::CallArgs args;
      args.keyword.emplace_back("additional_dependencies", Value());
      args.keyword.emplace_back("follow_feature_literals", Value(false));
      return args;
    }();
    lf.call_operation_for_effects(kPlanning, kPlanningArgs);
  }

  if (has_option(opts, kOptionInferenceOnly)) {
    shared::pop_output_data_stack();
    if (!list_inputs_and_outputs) return {};
    FetchSqlQueryOutput io = compute_sql_query_inputs_and_outputs(*query_attributes, lf);
    return FetchSqlQueryOutput{"", std::move(io.inputs), std::move(io.outputs)};
  }

  reports.add("local_features_specific before rewrites", set_value);

  const ChainState state{attributes_value, working};
  // The final nodes the chain sets: rewrite 12's answer when it runs, else
  // the SELECT's own.
  std::optional<std::vector<std::string>> answered_final_nodes;
  const std::vector<RewriteChainRow> &chain = per_query_rewrite_chain();
  const std::vector<ChainOperation> &methods = chain_operations();
  static const shared::CallArgs kNoArguments;
  const bool set_reports = reports.files_set_reports();
  for (size_t i = 0; i < chain.size(); ++i) {
    const RewriteChainRow &row = chain[i];
    if (*row.condition && !has_option(opts, row.condition)) continue;
    switch (row.call) {
      case ChainCall::kSetFinalNodes:
        // The chain's one setting of them: the names move to the set.
        lf.set_final_nodes(answered_final_nodes ? std::move(*answered_final_nodes) : std::move(final_nodes));
        break;
      case ChainCall::kSetOptions: lf.set_options(opts); break;
      case ChainCall::kHubOperation: {
        if (!row.returns_final_nodes) {
          if (row.arguments == ChainArguments::kNone)
            call_chain_operation_for_effects(lf, methods[i], kNoArguments);
          else if (row.arguments == ChainArguments::kLanguage)
            call_chain_operation_for_effects(lf, methods[i], language_call_args(working));
          else
            call_chain_operation_for_effects(lf, methods[i], chain_call_args(row.arguments, state));
          break;
        }
        answered_final_nodes =
            final_nodes_from(call_chain_operation(lf, methods[i], chain_call_args(row.arguments, state)), row.method);
        break;
      }
    }
    if (set_reports && *row.entry) reports.add(row.entry, set_value);
  }

  // The writer plans the set once more, then writes: the kept lists serve
  // that planning only.
  kept_dependencies.end_after_next_planning();
  std::string query = orchestrator::services().create_query(*query_attributes, local_features_specific, non_affected,
                                                            working, opts, debug_mode, reference);
  query = datamodel::beautify(std::move(query));

  if (language_final != working)
    throw ApplicationException(fetch_codes::kSqlglotLateTranslationNotImplemented,
                               "SQLGlot late translation not implemented yet: language_final=" +
                                   shared::enum_repr(language_final) + " != language=" + shared::enum_repr(working));

  reports.add("local_features fetch_sql_query final", set_value);
  if (reports.filed("query_sql")) shared::add_output_data("query_sql", Value(query));
  shared::pop_output_data_stack();

  if (!list_inputs_and_outputs) return FetchSqlQueryOutput{std::move(query), {}, {}};
  FetchSqlQueryOutput io = compute_sql_query_inputs_and_outputs(*query_attributes, lf);
  return FetchSqlQueryOutput{std::move(query), std::move(io.inputs), std::move(io.outputs)};
}

FetchSqlQueryOutput compute_sql_query_inputs_and_outputs(const datamodel::QueryAttributes &query_attributes,
                                                         const LocalFeatures &local_features) {
  FetchSqlQueryOutput out;
  // The inputs are those of the set's bindings: a map lent by the request's
  // base gives the same list to every set reading it.
  // Each statement's list is its own.
  if (auto known = std::static_pointer_cast<const ValueList>(
          datamodel::lent_walk_result(local_features, datamodel::LentWalk::kQueryInputs))) {
    out.inputs.reserve(known->size());
    for (const Value &input : *known) out.inputs.push_back(input.deep_copy());
  } else {
    out.inputs = query_inputs(local_features);
  }
  if (query_attributes.select)
    for (const Value &name : query_attributes.select->get_inner_values(&local_features)) {
      const std::string *text = name.string_like();
      if (text && local_features.contains(*text)) out.outputs.push_back(pair(name, type_text(name, local_features)));
    }
  return out;
}

void register_translation_pipeline_component() {
  orchestrator::registration_table().fetch_sql_query.bind(
      [](const std::shared_ptr<datamodel::QueryAttributes> &query_attributes,
         const datamodel::LocalFeaturesPtr &local_features, LanguageEnum language, const std::string &reference) {
        return fetch_sql_query(query_attributes, local_features, std::nullopt, language, std::nullopt, false, reference)
            .to_value();
      });
}

}  // namespace tarnwick::translator
