// DROP, ALTER and CREATE of persistent features: the definition-changes
// action of a request, and the definition data that some kinds of feature
// carry into the registry (source configurations, prepared-statement
// bindings, the proof that a variant or macro translates).
#pragma once

#include <string>
#include <vector>

#include "components/orchestrator/services.h"
#include "components/registry/dunvell/registry_store.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/ordered_map.h"

namespace tarnwick::actions {

// Carries out every DROP FEATURE(S), ALTER FEATURE(S) and persistent CREATE
// of the request on the registry store in context, in the order alter,
// drop, persist, then commits once (an EXPLAIN rolls everything back
// first). Any failure between the store lookup and the commit rolls the
// store back and is raised again unchanged, so a request's changes are kept
// whole or not at all. Returns before any store is looked for when there is
// nothing to do. Results go to the output record ("features_result",
// "query_sql", "query_outputs", ...).
void wenvold(const orchestrator::StatementActionArgs &args);

// The statement that returns the per-feature results as a table of
// (feature_name, status, message) in `language`: a VALUES list for DuckDB,
// Trino and DataFusion, UNNEST of STRUCTs for BigQuery, the engine's static
// result table for any other language.
std::string features_result_sql(const registry::ChangeResults &results, shared::LanguageEnum language);

// Feature name -> type text (Corvex syntax) of each listed feature, looked
// up in the registry only (never in the statement's own definitions).
datamodel::OrderedMap<std::string> list_details_from_list_exprs(const std::vector<datamodel::ExprPtr> &list_inputs);

// {"config_as_json": value}: the source's configuration as its DuckDB
// translation builds it, run on the request's registry connection.
shared::Value generate_additional_data_for_sources(const std::string &feature_name,
                                                   const datamodel::LocalFeaturesPtr &local_features);
// {"response": ...}: the nested request that proves a VARIANT (a MACRO)
// translates with its replacements (inputs) bound to typed nulls.
shared::Value generate_additional_data_for_variant(const std::string &feature_name,
                                                   const datamodel::LocalFeaturesPtr &local_features);
shared::Value generate_additional_data_for_macro(const std::string &feature_name,
                                                 const datamodel::LocalFeaturesPtr &local_features);
// {"prepared_statement_details": {"query_corvex", "query_sql",
// "input_schema", "output_schema", "logging_level"}}: the input-binding
// query of a prepared statement, its DataFusion SQL and its schemas.
shared::Value generate_additional_data_for_prepared_statement(const std::string &feature_name,
                                                              const datamodel::LocalFeaturesPtr &local_features);

// The three templates, as stored.
extern const char *const kWenvoldResultTemplate;
extern const char *const kVariantCheckTemplate;
extern const char *const kMacroCheckTemplate;
extern const char *const kPreparedStatementBindingTemplate;

// Binds the `wenvold` slot.
void register_definition_changes_component();

}  // namespace tarnwick::actions
