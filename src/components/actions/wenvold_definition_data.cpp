// Definition data of the features that CREATE persists: the configuration
// of a source, the binding query and schemas of a prepared statement, and
// the check that a variant or a macro translates. Each runs Corvex through
// the engine itself (a nested request or a translation) under a child
// reference of the request.
#include <algorithm>

#include "components/actions/duckdb_queries.h"
#include "components/actions/utils.h"
#include "components/actions/wenvold.h"
#include "components/actions/wenvold_error_codes.h"
#include "components/registry/features.h"
#include "components/translator/rewrites/rewrite_variant_calls.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/misc/models.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"
#include "template/template_compiled.h"

namespace tarnwick::actions {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using datamodel::LocalFeaturesPtr;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

// Computes the extra data of a definition by running queries built from the feature itself. A
// source is translated to DuckDB SQL and run, while variants, macros and prepared statements are
// rendered from a template into Corvex text and sent through nested_request. Required parameters
// are read through param, so an absent one stops the work with a KeyError. Types for the variant
// and macro checks are looked up in the registry alone, whereas a prepared statement also sees the
// statement's own definitions. The functions keep no state between calls, and each generate
// function returns a map with a single key.
const shared::log::Logger &logger() { return shared::log::get_logger("components.actions.wenvold"); }

// A parameter of the definition; a missing one is a lookup error.
const ExprPtr &param(const datamodel::Feature &f, const char *name) {
  const ExprPtr *p = f.params.find(name);
  // Both an absent entry and a null pointer stored under the name count as missing. The reference
  // returned points into the feature's parameters, so callers hold the FeaturePtr in a local for
  // as long as they use it.
  if (!p || !*p) throw shared::KeyError(name);
  return *p;
}

Value string_map(const datamodel::OrderedMap<std::string> &m) {
  ValueMap out;
  for (const auto &[k, v] : m.entries()) out.set(k, Value(v));
  return Value(std::move(out));
}

Value nested_request(const std::string &query, LanguageEnum language, const char *reference) {
  orchestrator::RequestArgs args;
  args.query = query;
  args.language = language;
  args.debug_mode = false;
  args.reference = reference;
  // The response goes back as it comes, with no look at its contents; a caller that needs
  // particular keys has to check for them itself.
  return orchestrator::services().safe_query_tw_helper(args);
}

// The type text before any "#entity", lower-cased and stripped.
std::string normalize_schemas_types(const Value &data_type) {
  // A type that could not be found arrives here as null, so this is where an untyped input or
  // output becomes a user error.
  if (data_type.is_null())
    throw shared::UserException(codes::kSchemaTypesShouldNotBeNone, "data_type is None for input_schema or output_schema");
  std::string text = data_type.is_string() ? data_type.as_string() : shared::py_str(data_type);
  // Everything from the first '#' on is dropped before trimming, so " BIGINT #user_id" becomes "
  // BIGINT " and finally "bigint". Without a '#', find returns npos and substr keeps the whole
  // text.
  text = text.substr(0, text.find('#'));
  text = shared::unicode::lower(text);
  const char *blank = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(blank);
  // Text that is blank, or that starts with '#', gives an empty string. Returning early also keeps
  // npos out of the length arithmetic below.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

Value callable(const char *name, std::function<Value(const shared::CallArgs &)> fn) {
  return Value(std::make_shared<shared::Callable>(name, std::move(fn)));
}

// Shared path of the two checks. They differ in the lists they read, the template and the
// reference; the keys set in values must match the names the chosen template uses.
Value variant_or_macro(const std::string &feature_name, const LocalFeaturesPtr &local_features, bool variant) {
  const FeaturePtr feature = registry::get_feature(feature_name, *local_features);
  const std::string base = param(*feature, "base")->get_value_identifier();
  // The feature goes in as a host object because the templates read feature.name from it, while
  // base is passed as plain identifier text.
  ValueMap values{{"feature", Value(std::static_pointer_cast<shared::HostObject>(feature))}, {"base", Value(base)}};
  if (variant) {
    // The names are expanded with the statement's local features, but their types are then looked
    // up in the registry only. An origin or replacement without a registry type therefore fails
    // here, before any query is rendered.
    values.set("list_origin",
               string_map(list_details_from_list_exprs(param(*feature, "origin")->get_inner_exprs(local_features.get()))));
    values.set("list_replacement", string_map(list_details_from_list_exprs(
                                       param(*feature, "replacement")->get_inner_exprs(local_features.get()))));
  } else {
    values.set("list_inputs",
               string_map(list_details_from_list_exprs(param(*feature, "inputs")->get_inner_exprs(local_features.get()))));
  }
  const std::string query =
      shared::TemplateCompiled(variant ? kVariantCheckTemplate : kMacroCheckTemplate).render(values);
  // The check is requested for DuckDB whatever language the user's request has, and the whole
  // response is stored under "response".
  return Value::map({{"response", nested_request(query, LanguageEnum::DUCKDB,
                                                 variant ? "persistence_variant" : "persistence_macro")}});
}

}  // namespace

// Keeps the order in which the names are first listed, which is the order the templates write them
// in. An empty list gives an empty map, and one name without a type fails the whole call.
datamodel::OrderedMap<std::string> list_details_from_list_exprs(const std::vector<ExprPtr> &list_inputs) {
  datamodel::OrderedMap<std::string> out;
  for (const ExprPtr &e : list_inputs) {
    const std::string name = e->get_value_identifier();
    // An empty set: the statement's own definitions are never consulted.
    const LocalFeatures none;
    datamodel::TypePtr type = registry::get_feature_type(name, none);
    if (!type) throw shared::ApplicationException("FEATURE-TYPE-REQUIRED", "Feature type is required");
    // Corvex syntax is needed because the check templates paste this text into NULL(...) inside a
    // Corvex query.
    out.set(name, type->serialize(LanguageEnum::CORVEX));
  }
  return out;
}

Value generate_additional_data_for_sources(const std::string &feature_name, const LocalFeaturesPtr &local_features) {
  auto qa = std::make_shared<datamodel::QueryAttributes>();
  qa->select = datamodel::feature_names_to_expr({feature_name});
  // Translation stays outside the try block, so its errors leave unchanged; failures from running
  // the query are reworded below as configuration errors.
  const Value translated =
      orchestrator::services().fetch_sql_query(qa, local_features, LanguageEnum::DUCKDB, "data_for_sources");
  const Value *query = translated.is_map() ? translated.as_map().find("query") : nullptr;
  const std::string dynamic_query = query && query->is_string() ? query->as_string() : "";

  Value config;
  try {
    const Value results = orchestrator::services().query_duckdb(dynamic_query);
    const Value *value = nullptr;
    if (results.is_list() && results.as_list().size() == 1 && results.as_list()[0].is_map())
      value = results.as_list()[0].as_map().find(feature_name);
    // One branch covers no row, several rows, a missing column named after the feature, and a
    // value that is null or otherwise falsy. The exception is caught just below, so it reaches the
    // user in the same form as a database failure.
    if (!value || !value->truthy())
      throw shared::ApplicationException(codes::kDynamicQueryFailedSources, "Number of lines is not 1");
    // The value is copied out here because the pointer refers into results, which ends with the
    // try block.
    config = *value;
  } catch (const std::exception &e) {
    logger().error("Dynamic query for source feature failed",
                   {{"feature_name", Value(feature_name)}, {"error", Value(std::string(e.what()))}});
    // The configuration is the user's expression: one that does not evaluate
    // (a division by zero, a value of the wrong kind) is the user's error.
    std::string reason = e.what();
    // For a coded exception the bare message replaces what(), since the new exception brings its
    // own code.
    if (const auto *coded = dynamic_cast<const shared::CodedException *>(&e)) reason = coded->message();
    // A failed DuckDB query carries its whole SQL: the database's own words suffice.
    if (const size_t at = reason.rfind("\nError:\n"); at != std::string::npos) reason = reason.substr(at + 8);
    // The cut comes after the SQL has been removed, so the 300 bytes are spent on the reason
    // itself. A reason of 1000 bytes ends up as 304, counting the " ..." suffix.
    if (reason.size() > 300) reason = reason.substr(0, 300) + " ...";
    // Nesting keeps the original exception attached for whoever unwraps it, while the outer one
    // points at the feature's location in the statement.
    std::throw_with_nested(shared::UserException(
        codes::kDynamicQueryFailedSources,
        "Failed to retrieve configuration for source feature '" + feature_name + "': " + reason,
        datamodel::locations_value(datamodel::feature_name_to_location(feature_name, *local_features)),
        Value(shared::ValueMap{{"feature_name", Value(feature_name)}})));
  }
  return Value::map({{"config_as_json", config}});
}

Value generate_additional_data_for_variant(const std::string &feature_name, const LocalFeaturesPtr &local_features) {
  return variant_or_macro(feature_name, local_features, true);
}

Value generate_additional_data_for_macro(const std::string &feature_name, const LocalFeaturesPtr &local_features) {
  return variant_or_macro(feature_name, local_features, false);
}

// Groups the inputs by table, refuses clashing column names, renders and translates the binding
// query, then derives both schemas. The clash check comes before the nested request, so such a
// definition fails without a translation being run.
Value generate_additional_data_for_prepared_statement(const std::string &feature_name,
                                                      const LocalFeaturesPtr &local_features) {
  const FeaturePtr feature = registry::get_feature(feature_name, *local_features);
  const std::string rewrite_id = translator::rewrites::prepared_statement_rewrite_id(feature_name);
  // The clash check, the template and the input schema all take their column names from this
  // lambda, which keeps the query and the schema in agreement. It holds rewrite_id by reference,
  // so copies of it, like the one in the template callable, must not outlive this function.
  auto generated_name = [&rewrite_id](const std::string &input) {
    return translator::rewrites::generate_new_feature_name(input, rewrite_id);
  };

  const std::string base = param(*feature, "base")->get_value_identifier();
  std::vector<std::string> input_names;
  for (const Value &v : param(*feature, "inputs")->get_inner_values(local_features.get()))
    input_names.push_back(v.is_string() ? v.as_string() : shared::py_str(v));
  // Stays null when the parameter is absent or empty, and is then returned as null in the details.
  Value logging_level;
  if (const ExprPtr *level = feature->params.find("logging_level"); level && *level && (*level)->is_not_empty())
    logging_level = Value((*level)->get_value_identifier());

  // Inputs by position (first-occurrence order); unpaired inputs bind to no table.
  const ValueList positions = param(*feature, "positions")->get_inner_values(local_features.get());
  // Inputs a, b, c with positions 1, 2, 1 give {1: [a, c], 2: [b]}. The order inside a group is
  // the input order, and it fixes the column order of both the binding and the schema.
  datamodel::OrderedMap<std::vector<std::string>> grouped;
  // The shorter list sets the limit. An input beyond it stays in input_names and so is still
  // selected by the query, but it belongs to no group and appears in no input schema.
  for (size_t i = 0; i < std::min(input_names.size(), positions.size()); ++i) {
    const std::string key = shared::py_str(positions[i]);
    std::vector<std::string> group = grouped.find(key) ? *grouped.find(key) : std::vector<std::string>{};
    group.push_back(input_names[i]);
    grouped.set(key, std::move(group));
  }
  // Two inputs of one table under one column name would both read that
  // column: only the last dotted part names the column, so A.X and B.X
  // cannot share a position.
  for (const auto &[position, group] : grouped.entries())
    for (size_t i = 0; i < group.size(); ++i)
      for (size_t j = i + 1; j < group.size(); ++j)
        if (shared::unicode::lower(generated_name(group[i])) == shared::unicode::lower(generated_name(group[j])))
          throw shared::UserException(codes::kPreparedStatementInputNameClash,
                                      "Inputs " + group[i] + " and " + group[j] + " of prepared statement " +
                                          feature_name + " share input table " + position +
                                          " and the column name " + generated_name(group[i]) +
                                          ": give them different positions or different last name parts");

  // An input whose type is unknown is recorded as null instead of failing here. It becomes an
  // error only when its group's schema is built, so an unpaired input may go without a type.
  datamodel::OrderedMap<Value> input_types;
  for (const std::string &n : input_names) {
    datamodel::TypePtr type = registry::get_feature_type(n, *local_features);
    input_types.set(n, type ? Value(type->serialize(LanguageEnum::CORVEX)) : Value());
  }

  ValueMap grouped_value;
  for (const auto &[position, group] : grouped.entries()) {
    ValueList names;
    for (const std::string &n : group) names.push_back(Value(n));
    grouped_value.set(position, Value(std::move(names)));
  }
  ValueList inputs_value;
  for (const std::string &n : input_names) inputs_value.push_back(Value(n));
  const std::string query_corvex =
      shared::TemplateCompiled(kPreparedStatementBindingTemplate)
          .render({{"feature_name", Value(feature_name)},
                   {"base", Value(base)},
                   {"feature_input_names", Value(std::move(inputs_value))},
                   {"feature_input_names_grouped", Value(std::move(grouped_value))},
                   {"generate_new_feature_name", callable("generate_new_feature_name",
                                                          [generated_name](const shared::CallArgs &a) {
                                                            if (a.positional.size() != 1 || !a.positional[0].is_string())
                                                              throw shared::TypeError("feature_name must be str");
                                                            return Value(generated_name(a.positional[0].as_string()));
                                                          })},
                   {"corvex_identifier_to_flexible_sql", callable("corvex_identifier_to_flexible_sql",
                                                                  [](const shared::CallArgs &a) {
                                                                    if (a.positional.size() != 2 || !a.positional[0].is_string())
                                                                      throw shared::TypeError("name must be str");
                                                                    // The template passes the language as an enum
                                                                    // member, and its index is cast straight back to
                                                                    // LanguageEnum. The member order must therefore
                                                                    // match the C++ enumerators.
                                                                    auto m = a.positional[1].object_as<shared::EnumMember>();
                                                                    if (!m) throw shared::TypeError("language must be a LanguageEnum member");
                                                                    return Value(datamodel::corvex_identifier_to_flexible_sql(
                                                                        a.positional[0].as_string(), static_cast<LanguageEnum>(m->index())));
                                                                  })},
                   {"language", shared::enum_value(LanguageEnum::DATAFUSION)}});

  const Value response = nested_request(query_corvex, LanguageEnum::DATAFUSION, "persistence_prepared_statement");

  ValueMap input_schema;
  for (const auto &[position, group] : grouped.entries()) {
    // Each column is a pair of lower-cased generated name and normalized type; the clash check
    // compares names in lower case for the same reason. The dereferenced lookup cannot miss,
    // because grouped names come from input_names and input_types has an entry for each of those.
    ValueList columns;
    for (const std::string &n : group)
      columns.push_back(Value::list({Value(shared::unicode::lower(generated_name(n))),
                                     Value(normalize_schemas_types(*input_types.find(n)))}));
    // Position 1 gives "input_table_1", the lower-case form of the INPUT_TABLE_1 that the binding
    // template reads from.
    input_schema.set("input_table_" + position, Value(std::move(columns)));
  }

  const Value details = orchestrator::services().get_details_from_response(response, std::nullopt);
  // A response without usable details is reported as a missing "query_sql", the first of the two
  // keys required here.
  if (!details.is_map()) throw shared::KeyError("query_sql");
  const Value *sql = details.as_map().find("query_sql");
  const Value *outputs = details.as_map().find("query_outputs");
  if (!sql) throw shared::KeyError("query_sql");
  if (!outputs) throw shared::KeyError("query_outputs");
  ValueList output_schema;
  // Outputs that are present but not a list leave the output schema empty. Otherwise each entry is
  // read as name first, type second, and a null type is refused by normalize_schemas_types.
  if (outputs->is_list())
    for (const Value &o : outputs->as_list()) {
      const ValueList &pair = o.as_list();
      output_schema.push_back(Value::list({Value(shared::unicode::lower(shared::py_str(pair.at(0)))),
                                           Value(normalize_schemas_types(pair.at(1)))}));
    }

  return Value::map({{"prepared_statement_details",
                      Value::map({{"query_corvex", Value(query_corvex)},
                                  {"query_sql", Value(postprocess_query_sql(LanguageEnum::DATAFUSION, shared::py_str(*sql)))},
                                  {"input_schema", Value(std::move(input_schema))},
                                  {"output_schema", Value(std::move(output_schema))},
                                  {"logging_level", logging_level}})}});
}

}  // namespace tarnwick::actions
