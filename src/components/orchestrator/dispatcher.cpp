// The statement dispatcher.
#include "components/orchestrator/dispatcher.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "components/orchestrator/error_codes.h"
#include "components/orchestrator/format_settings.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/transform_hooks.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/strict_syntax.h"
#include "datamodel/misc/models.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/list_helpers.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"
#include "shared/tracing.h"

namespace tarnwick::orchestrator {

namespace {

using datamodel::LocalFeatures;
using shared::add_output_data;
using shared::CorvexActionType;
using shared::UserException;
namespace trace = shared::trace;

const shared::log::Logger &logger() { return shared::log::get_logger("components.orchestrator.orchestrator"); }

constexpr const char *kSelectAllMessage =
    "SELECT * does not say which features to compute: name the features, or select those of a namespace with "
    "*(FEATURES IN namespace)";

// The positions a parse record carries, as an error's locations.
Value location_of(const Value &record) {
  auto position = [&](const char *key) -> std::optional<int64_t> {
    const Value *v = record.as_map().find(key);
    return v && v->is_int() ? std::optional<int64_t>(v->as_int()) : std::nullopt;
  };
  return datamodel::locations_value(datamodel::position_info_to_locations(
      {position("start_line"), position("start_column"), position("stop_line"), position("stop_column")}));
}

// Star items are the records of kind OTHER_LITERAL/QueryLiteral that a
// SELECT statement's select list names; a value whose text starts with "*"
// (a string literal, a function's result) is no star item.
template <class Lists>
bool is_star_item(const Value &record, Lists &select_lists) {
  static const Value kOtherLiteral("OTHER_LITERAL"), kQueryLiteral("QueryLiteral");
  const shared::ValueMap &m = record.as_map();
  const Value *function = m.find("function");
  if (!function || *function != kOtherLiteral) return false;
  const Value *type = m.find("type");
  if (!type || *type != kQueryLiteral) return false;
  const Value *value = m.find("value");
  return value && value->is_string() && select_lists.contains(value->as_string());
}

// The texts the SELECT statements list as their features, asked only for
// the items that may be star items: most requests have none, and are not
// made to gather every selected text.
class SelectLists {
 public:
  explicit SelectLists(const parser::AntlrActions &actions) : actions_(actions) {}
  bool contains(std::string_view text) {
    if (!gathered_) gather();
    return texts_.contains(text);
  }

 private:
  void gather() {
    gathered_ = true;
    for (const parser::AntlrAction &select : actions_.actions) {
      if (select.get("action_type") != shared::enum_value(CorvexActionType::SELECT_FEATURES)) continue;
      Value listed = select.get("features");
      if (!listed.is_list()) continue;
      // The lists are held, so that the texts read stay where they are.
      const Value &held = lists_.emplace_back(std::move(listed));
      for (const Value &item : held.as_list())
        if (item.is_string()) texts_.insert(item.as_string());
    }
  }
  const parser::AntlrActions &actions_;
  bool gathered_ = false;
  std::vector<Value> lists_;
  std::unordered_set<std::string_view> texts_;
};

// The features a SELECT names: the absolute names of the selected items,
// then the star items as written. A bare star selects something only in
// the nested request of a TRANSFORM (option "transform_u").
std::vector<std::string> selected_features(const GetFeatureDetailsFromAntlrActionsOutput &details,
                                           const parser::AntlrActions &actions, bool transform_u) {
  std::vector<std::string> out;
  if (!details.antlr_features.is_list()) return out;
  SelectLists select_lists(actions);
  // One walk of the items: the selected names in order, the star items kept
  // aside to follow them.
  std::vector<const Value *> stars;
  const shared::ValueList &dictionaries = details.antlr_features.as_list();
  for (size_t i = 0; i < dictionaries.size(); ++i) {
    const Value &f = dictionaries[i];
    if (!f.is_map()) continue;
    const shared::ValueMap &m = f.as_map();
    if (i < details.selection.size() && details.selection[i].known && m.deferred_source()) {
      const auto &facts = details.selection[i];
      if (facts.selected_name) out.push_back(*facts.selected_name);
      if (facts.query_literal && select_lists.contains(*facts.query_literal)) stars.push_back(&f);
      continue;
    }
    const Value *to_select = m.find("to_select");
    if (to_select && to_select->truthy()) {
      const Value *name = m.find("feature_absolute_name");
      if (name && name->is_string()) out.push_back(name->as_string());
    }
    if (is_star_item(f, select_lists)) stars.push_back(&f);
  }
  for (const Value *f : stars) {
    const std::string &item = f->as_map().find("value")->as_string();
    if (item == "*" && !transform_u)
      throw UserException(codes::kSelectAllNotSupported, kSelectAllMessage, location_of(*f));
    out.push_back(item);
  }
  return out;
}

// The features whose function is INPUT, in the order of the set.
std::vector<std::string> input_features(const EngineServices &s, const datamodel::LocalFeaturesPtr &local_features) {
  std::vector<std::string> out;
  for (const auto &[name, feature] : local_features->all_items())
    if (s.get_feature_function(name, local_features) == "INPUT") out.push_back(name);
  return out;
}

// Builds the local-features base, runs the rewrite chain on it and stores it
// under the request's reference.
}  // namespace

void check_feature_names(const LocalFeatures &local_features) {
  for (const auto &[name, feature] : local_features.items()) {
    if (shared::is_valid_name(name)) continue;
    throw UserException(codes::kInvalidFeatureName,
                        "Feature name " + shared::py_repr_str(name) +
                            " is not valid: a name begins with a letter or a digit and holds only letters, digits "
                            "and the characters _ . / : @ #",
                        datamodel::locations_value(datamodel::feature_name_to_location(name, local_features)),
                        Value(shared::ValueMap{{"feature_name", Value(name)}}));
  }
}

namespace {

// Whether the parsed set has no reader after the base is made but the
// count of the bindings a SELECT crosses: a request read only for its SQL
// (the parsed set is not reported), of SELECT statements (and the temporary
// definitions of their features) alone, none traced nor expanding a star,
// whose parsed features hold no unnamed dependencies of their own (a copy
// would give those records of their own).
bool base_may_take_parsed(const ExecQueryArgs &a, const std::vector<std::string> &options,
                          const GetFeatureDetailsFromAntlrActionsOutput &details, const parser::ActionKinds &kinds) {
  if (!a.sql_only || std::find(options.begin(), options.end(), "transform_u") != options.end()) return false;
  // A host hook was handed the parsed set, and may read it still.
  if (!find_transform_hook(a.transform_funcs, "local_features_parsing").is_null()) return false;
  // The features of a SELECT's WITH are one temporary CREATE, which
  // persists nothing.
  if (!kinds.only({CorvexActionType::SELECT_FEATURES, CorvexActionType::CREATE_FEATURES}) ||
      !kinds.creates_temporary)
    return false;
  for (const parser::AntlrAction &action : a.antlr_actions->actions) {
    if (action.get_action_type() != CorvexActionType::SELECT_FEATURES) continue;
    // The properties are read in place.
    const Value *properties = action.data().as_map().find("properties");
    if (!properties || !properties->is_map()) continue;
    // Read through the action: a map the listener has not made yet stays
    // unmade.
    const Value *qs = action.find_property("query_properties_qs");
    if (!qs || !qs->is_map()) continue;
    if (const Value *trace = qs->as_map().find("trace"); trace && trace->truthy()) return false;
  }
  for (const auto &[name, f] : details.local_features->items())
    if (!f || !f->unnamed_dependencies.empty()) return false;
  return true;
}

// `parsed_read`, when set, is called once the dictionaries and the whole
// action list have had their last reader of the base setup, before the
// features are loaded, rewritten and typed.
void setup_local_features_base(const EngineServices &s, const ExecQueryArgs &a, const std::vector<std::string> &options,
                               GetFeatureDetailsFromAntlrActionsOutput &details, const parser::ActionKinds &kinds,
                               const std::function<void()> &parsed_read) {
  const bool transform_u = std::find(options.begin(), options.end(), "transform_u") != options.end();
  std::vector<std::string> selected = selected_features(details, *a.antlr_actions, transform_u);
  // The selection records have no other reader (the host never sees them):
  // they go before the base and the planning, which hold the most.
  std::vector<GetFeatureDetailsFromAntlrActionsOutput::Selection>().swap(details.selection);
  if (transform_u)
    selected = shared::replace_item_by_items(selected, "*", input_features(s, details.local_features));
  const std::vector<std::string> feature_names = s.feature_expressions_to_feature_names(selected);

  trace::Span span("setup_local_features_base");
  const bool take_parsed = base_may_take_parsed(a, options, details, kinds);
  if (parsed_read) parsed_read();
  datamodel::LocalFeaturesPtr base;
  if (take_parsed) {
    // The base is written in place from here on: the one reading of the
    // parsed set left is done first, and its records are not copied.
    details.bindings_for_cross = count_bindings_for_cross(*details.local_features);
    base = std::make_shared<LocalFeatures>(*details.local_features);
    base->set_const_values(base->get_const_values().deep_copy());
  } else {
    base = details.local_features->clone();
  }
  base->set_language(a.language);
  if (a.const_values.is_map() && !a.const_values.as_map().empty()) base->set_const_values(a.const_values);
  // The set's names (distinct already), then the selected names it does
  // not hold, each once.
  std::vector<std::string> final_nodes = base->keys();
  std::unordered_set<std::string_view> added;
  for (const std::string &name : feature_names)
    if (!base->contains(name) && added.insert(name).second) final_nodes.push_back(name);
  // Loading passes over the names the set holds: only the selected names
  // after the set's own are asked for.
  std::vector<std::string> to_load(final_nodes.begin() + static_cast<std::ptrdiff_t>(base->size()), final_nodes.end());
  base->set_final_nodes(std::move(final_nodes));
  {
    trace::Span load("load_features");
    base->load_features(to_load);
    base->load_unnamed_features();
  }
  {
    trace::Span rewrites("rewrite_operations");
    for (const BaseRewriteStep &step : base_rewrite_chain()) {
      step.run(*base);
      if (step.entry_after) add_output_data(step.entry_after, Value(base));
    }
  }
  trace::Span compute("compute_local_features_base");
  base->compute_local_features_base(a.language);
  add_output_data("local_features_base", Value(base));
  shared::set_local_features_base(Value(base));
}

// The format-before-execute road. Returns true when the formatted text was
// dispatched in place of the request's own.
bool rerun_formatted(const EngineServices &s, const ExecQueryArgs &a, const std::vector<std::string> &options,
                     const Value &global_properties, const FormatBeforeExecSettings &settings) {
  auto details = s.get_feature_details_from_antlr_actions(*a.antlr_actions, global_properties, true);
  std::optional<std::string> formatted = s.get_formatted_query(*a.antlr_actions, details, settings.width(),
                                                               settings.escaped(), options, settings.fix());
  if (!formatted) return false;
  add_output_data("format_before_exec_original", a.query);
  add_output_data("format_before_exec_formatted", *formatted);
  if (settings.logging()) log_format_compare(a.query, *formatted);
  logger().info("format-before-exec: re-running with formatted query",
                {{"original", a.query}, {"formatted", *formatted}});

  // The re-run marks this thread only: the host's setting stays as it is,
  // and requests on other threads keep taking the road.
  FormatRerunScope rerun;
  parser::init_strict_syntax_collector();
  auto parsed = parser::selvane::parse_actions(*formatted, parser::ParserOpts{a.debug_mode});
  ExecQueryArgs again;
  again.antlr_actions = std::make_shared<const parser::AntlrActions>(parsed.unwrap());
  again.language = a.language;
  again.query = *formatted;
  again.options = options;
  again.debug_mode = a.debug_mode;
  again.reference = a.reference;
  again.features_non_affected = a.features_non_affected;
  again.const_values = a.const_values;
  again.transform_funcs = a.transform_funcs;
  again.sql_only = a.sql_only;
  exec_query(again);
  return true;
}

// The EXPLAIN result: what the request reported, as one static row.
void add_explain_result(const EngineServices &s, LanguageEnum language) {
  const Value columns = Value::list({Value::list({"OUTPUT", "VARCHAR"})});
  // The request's own namespace, named as add_output_data names it.
  std::string ns = shared::get_current_reference();
  if (ns.empty()) ns = "unknown";
  const Value data = shared::get_output_data();
  const Value *entries = data.as_map().find(ns);
  shared::ValueMap collected;
  for (const char *key : {"query_sql", "query_outputs", "entities", "user"}) {
    const Value *v = entries && entries->is_map() ? entries->as_map().find(key) : nullptr;
    collected.set(key, v ? *v : Value());
  }
  const std::string json = shared::to_json(Value(std::move(collected)), shared::JsonStyle::Compact);
  const Value rows = Value::list({Value::map({{"OUTPUT", json}})});
  add_output_data("query_sql", s.generate_query_sql_to_return_static_data(rows, columns, language));
  add_output_data("query_outputs", columns);
}

}  // namespace

const std::vector<BaseRewriteStep> &base_rewrite_chain() {
  static const std::vector<BaseRewriteStep> kChain = {
      {"rewrite_transform_method", [](LocalFeatures &b) { b.rewrite_transform_method(); },
       "local_features_base after rewrite_transform_method"},
      {"rewrite_eval_const", [](LocalFeatures &b) { b.rewrite_eval_const(); },
       "local_features_base after rewrite_eval_const"},
      {"rewrite_element_at_key_or_keys", [](LocalFeatures &b) { b.rewrite_element_at_key_or_keys(); }, nullptr},
      {"rewrite_bind_value", [](LocalFeatures &b) { b.rewrite_bind_value(); }, nullptr},
      {"rewrite_bound_feature_definitions", [](LocalFeatures &b) { b.rewrite_bound_feature_definitions(true); },
       "local_features_base after misc rewrites"},
      {"rewrite_external_table", [](LocalFeatures &b) { b.rewrite_external_table(); },
       "local_features_base after rewrite_external_table"},
      {"rewrite_bind_columns", [](LocalFeatures &b) { b.rewrite_bind_columns(); },
       "local_features_base after rewrite_bind_columns"},
      {"rewrite_function_external", [](LocalFeatures &b) { b.rewrite_function_external(); },
       "local_features_base after rewrite_function_external"},
      {"rewrite_related", [](LocalFeatures &b) { b.rewrite_related(); },
       "local_features_base after rewrite_related"},
  };
  return kChain;
}

void exec_query(ExecQueryArgs &a) {
  trace::Span span("exec_query");
  if (!a.antlr_actions || a.antlr_actions->size() == 0)
    throw UserException(codes::kNoActionFound, "No actions found in the query.");
  const parser::AntlrActions &actions = *a.antlr_actions;
  // Read once: the host may change the settings while this request runs.
  const bool format_road_active = format_before_exec_active();
  const FormatBeforeExecSettings settings(format_before_exec());
  const std::vector<std::string> options = a.options.value_or(std::vector<std::string>{});
  const Value transform_funcs = a.transform_funcs.is_null() ? Value::map() : a.transform_funcs;

  // Every question asked of the list by statement kind, read in one pass.
  const parser::ActionKinds kinds = actions.kinds();
  const bool explain = kinds.has(CorvexActionType::EXPLAIN);
  const bool explain_parsing = kinds.explain_parsing;
  const bool format = kinds.has(CorvexActionType::FORMAT);
  const bool prepared = kinds.has(CorvexActionType::PREPARE_PREPARED_STATEMENT);

  if (explain) add_output_data("antlr_actions", actions.to_dict_list());
  if (kinds.multistatement && !kinds.has_transaction_boundaries())
    throw UserException(codes::kMultistatementQueryNotWrapped,
                        "Multi-statement queries must be wrapped into \"START TRANSACTION;\" and \"COMMIT;\" commands.");

  const EngineServices &s = services();
  Value global_properties = s.use_global_properties(actions);
  if (!global_properties.is_map()) global_properties = Value::map();
  global_properties.as_map().set("query", a.query);
  if (explain) add_output_data("used_global_properties", global_properties);

  FeatureDetailsPtr details;
  {
    trace::Span extract("get_feature_details_from_antlr");
    details = s.get_feature_details_from_antlr_actions(actions, global_properties, format);
  }
  if (!details || !details->local_features)
    throw shared::ApplicationException(codes::kComponentResultInvalid,
                                       "get_feature_details_from_antlr_actions returned no local features");
  check_feature_names(*details->local_features);
  if (explain) add_output_data("feature_details_from_antlr_actions", Value(details));
  add_output_data("local_features_parsing", Value(details->local_features));
  if (Value hook = find_transform_hook(transform_funcs, "local_features_parsing"); !hook.is_null()) {
    details->local_features = call_local_features_hook(hook, "local_features_parsing", details->local_features);
    add_output_data("local_features_parsing_after_transform", Value(details->local_features));
  }

  StatementActionArgs act;
  act.actions = a.antlr_actions;
  act.language = a.language;
  act.feature_details = details;
  act.used_global_properties = global_properties;
  act.is_explain_only = explain;
  act.options = options;
  act.debug_mode = a.debug_mode;
  act.reference = a.reference;
  act.features_non_affected = a.features_non_affected;
  act.transform_funcs = transform_funcs;

  if (format) {
    // Of the statement actions, only FORMAT reads the text: a long text is
    // not copied for the others.
    act.query = a.query;
    trace::Span fmt("format_features_action");
    s.format_features(act);
    return;
  }

  if (format_road_active && a.reference == "default" && !explain && !explain_parsing &&
      !(a.original_query && has_metaprogramming(*a.original_query)) &&
      rerun_formatted(s, a, options, global_properties, settings))
    return;

  // A request of SELECT statements and their features alone has no reader
  // of the parse actions, the dictionaries or the id maps after the
  // selection (the later steps read their own statements' actions, and the
  // parsed set, which stays): when its response is read only for its SQL,
  // they go before the typing and the planning, which hold the most: the
  // dictionaries and every action but the SELECT statements' once the base
  // has read them, the SELECT actions once the statements hold their own,
  // the id maps with the last one.
  const bool selects_alone =
      a.sql_only && !explain && !prepared && !explain_parsing &&
      kinds.only({CorvexActionType::SELECT_FEATURES, CorvexActionType::CREATE_FEATURES,
                  CorvexActionType::CREATE_FEATURE});
  std::function<void()> parsed_read;
  if (selects_alone)
    parsed_read = [&a, &act] {
      act.feature_details->antlr_features = Value::list();
      // The request's other actions (its features' CREATE records) were
      // read by the extraction and the base alone. `actions` is not read
      // past this point.
      auto selects = std::make_shared<const parser::AntlrActions>(
          a.antlr_actions->where_type(CorvexActionType::SELECT_FEATURES));
      a.antlr_actions = selects;
      act.actions = std::move(selects);
    };

  if (kinds.has(CorvexActionType::SELECT_FEATURES) || kinds.has(CorvexActionType::CREATE_FEATURES) ||
      kinds.has(CorvexActionType::CREATE_FEATURE))
    setup_local_features_base(s, a, options, *details, kinds, parsed_read);

  if (selects_alone) {
    act.actions_read = [&a, &act] {
      a.antlr_actions.reset();
      act.actions.reset();
    };
    act.selection_read = [&act] {
      GetFeatureDetailsFromAntlrActionsOutput &d = *act.feature_details;
      d.antlr_features = Value::list();
      d.ids_to_feature_names = Value::map();
      d.ids_to_exprs = Value::map();
      std::vector<GetFeatureDetailsFromAntlrActionsOutput::Selection>().swap(d.selection);
    };
  }

  if (prepared) {
    s.prepare_prepared_statement(act);
    return;
  }
  if (explain_parsing) return;
  {
    trace::Span select("select_features_action");
    s.select_features(act);
  }
  {
    trace::Span changes("wenvold_action");
    s.wenvold(act);
  }
  s.show_entities(act);
  s.show_create_features(act);
  s.describe(act);
  if (explain) add_explain_result(s, a.language);
}

}  // namespace tarnwick::orchestrator
