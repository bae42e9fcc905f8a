// The service table of the request entry and the dispatcher: one named slot
// per operation that another component provides (metaprogramming, feature
// extraction, feature lookup, statement actions, SHOW catalogue, feature
// definition changes), plus the entry's own nested-request operations for
// the components that run requests of their own.
//
// A component binds its slots in its registration function; the fixed list
// in register_engine_components() (services.cpp) calls those functions once,
// in order, at start-up. Calling a slot that nobody bound raises
// ApplicationException "COMPONENT-NOT-REGISTERED" naming the slot and its
// component; no slot ever falls back to a do-nothing stand-in.
//
// Operations on the local-features set itself (loads, rewrites, inference)
// are not slots: they go through the LocalFeatures hub and its own error.
//
// Tests replace slots with recording doubles through ServicesOverride, which
// installs a copy of the table for its lifetime and puts the previous table
// back on every exit path.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/orchestrator/feature_details.h"
#include "components/parser/antlr/models.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::orchestrator {

using shared::LanguageEnum;
using shared::Value;

// Component names as the "not registered" message gives them.
namespace component {
inline constexpr const char *kPreprocessor = "metaprogramming pre-processor";
inline constexpr const char *kExtraction = "feature extraction and layer planning";
inline constexpr const char *kLookup = "feature and function lookup";
inline constexpr const char *kActions = "statement actions";
inline constexpr const char *kShowCatalogue = "SHOW catalogue";
inline constexpr const char *kDefinitionChanges = "feature definition changes";
inline constexpr const char *kRequestEntry = "request entry";
inline constexpr const char *kSqlWriterTransforms = "SQL writer transforms";
inline constexpr const char *kSqlWriterQuery = "SQL writer query module";
// Type inference.
inline constexpr const char *kTypeInference = "type inference";
// SQL writer layers (EXTEND, UNNEST, array merge join).
inline constexpr const char *kSqlWriterLayers = "SQL writer layers";
// Feature-graph rewrites.
inline constexpr const char *kRewrites = "feature-graph rewrites";
// VARIANT, macro, UDF and prepared-statement rewrites.
inline constexpr const char *kVariantRewrites = "variant, macro, UDF and prepared-statement rewrites";
// Translation pipeline (fetch_sql_query).
inline constexpr const char *kTranslationPipeline = "translation pipeline";
// Registry store (reads through the request's registry SQL session).
inline constexpr const char *kRegistryStore = "registry store";
}  // namespace component

[[noreturn]] void raise_component_not_registered(std::string_view slot, std::string_view component);

template <class Sig>
class ServiceSlot;

template <class R, class... A>
class ServiceSlot<R(A...)> {
 public:
  using Fn = std::function<R(A...)>;
  ServiceSlot(const char *name, const char *component) : name_(name), component_(component) {}

  void bind(Fn fn) { fn_ = std::move(fn); }
  void clear() { fn_ = nullptr; }
  bool bound() const { return static_cast<bool>(fn_); }
  const char *name() const { return name_; }
  const char *component() const { return component_; }

  R operator()(A... args) const {
    if (!fn_) raise_component_not_registered(name_, component_);
    return fn_(std::forward<A>(args)...);
  }

 private:
  const char *name_;
  const char *component_;
  Fn fn_;
};

// The arguments of one request, as the host gives them; absent fields keep
// the defaults of the entry.
struct RequestArgs {
  std::string query;
  LanguageEnum language = LanguageEnum::DUCKDB;
  bool debug_mode = false;
  std::optional<std::vector<std::string>> options;
  std::optional<std::string> reference;
  Value features_non_affected;  // list or null, passed on unchanged
  Value transform_funcs;        // map of stage name to hook, or null
  // The response is read only for its SQL texts (response_sql_texts): the
  // request files none of the entries only the host reads under its own
  // namespace (nor, but for an EXPLAIN, its statements' reports beside their
  // SQL), and lets go of its parse records once their last reader is done.
  // Nested requests are made in full.
  bool sql_only = false;
};

// What a statement action receives. Each action reads its own fields:
//   format_features:   actions, language, feature_details, query, options,
//                      debug_mode, reference, features_non_affected, transform_funcs
//   select_features:   the same without query
//   prepare_prepared_statement, show_create_features, describe, wenvold:
//                      actions, used_global_properties, is_explain_only,
//                      language, feature_details
//   show_entities:     actions, is_explain_only, language
struct StatementActionArgs {
  std::shared_ptr<const parser::AntlrActions> actions;
  LanguageEnum language = LanguageEnum::DUCKDB;
  FeatureDetailsPtr feature_details;
  Value used_global_properties;  // map
  bool is_explain_only = false;
  std::string query;  // the dispatcher fills it for format_features alone
  std::vector<std::string> options;
  bool debug_mode = false;
  std::optional<std::string> reference;
  Value features_non_affected;
  Value transform_funcs;  // map
  // When set, select_features calls it once it has read the last SELECT
  // action, before that statement's planning: no later step reads the
  // feature dictionaries or the id maps, which may then go.
  std::function<void()> selection_read;
  // When set, select_features calls it once it holds its own copies of the
  // SELECT actions, before the first statement's planning: no later step
  // reads the parse actions, which may then go, each statement's with its
  // planning.
  std::function<void()> actions_read;
};

using StatementAction = ServiceSlot<void(const StatementActionArgs &)>;

struct EngineServices {
  // Metaprogramming pre-processor.
  ServiceSlot<bool(std::string_view)> query_contains_echo{"query_contains_echo", component::kPreprocessor};
  ServiceSlot<bool(std::string_view)> query_has_metaprogramming{"query_has_metaprogramming",
                                                                component::kPreprocessor};
  // (query, the request's target language) -> the expanded text and the
  // map of constant values.
  ServiceSlot<std::pair<std::string, Value>(std::string_view, LanguageEnum)> replace_metaprogramming_instructions{
      "replace_metaprogramming_instructions", component::kPreprocessor};

  // Feature extraction: (actions, used_global_properties, skip_namespace_resolution).
  ServiceSlot<FeatureDetailsPtr(const parser::AntlrActions &, const Value &, bool)>
      get_feature_details_from_antlr_actions{"get_feature_details_from_antlr_actions", component::kExtraction};

  // Feature lookup: the function name of a feature's expression.
  ServiceSlot<std::string(const std::string &, const datamodel::LocalFeaturesPtr &)> get_feature_function{
      "get_feature_function", component::kLookup};

  // Statement actions.
  ServiceSlot<Value(const parser::AntlrActions &)> use_global_properties{"use_global_properties",
                                                                           component::kActions};
  ServiceSlot<std::vector<std::string>(const std::vector<std::string> &)> feature_expressions_to_feature_names{
      "feature_expressions_to_feature_names", component::kActions};
  // The NAME column of the rows that a SHOW statement lists (a nested request).
  ServiceSlot<std::vector<std::string>(const std::string &)> feature_names_from_query{"feature_names_from_query",
                                                                                     component::kActions};
  StatementAction format_features{"format_features", component::kActions};
  // (actions, feature_details, width, escaped, options, fix_strict); nullopt
  // when the statements cannot be formatted.
  ServiceSlot<std::optional<std::string>(const parser::AntlrActions &, const FeatureDetailsPtr &, int64_t, bool,
                                         const std::vector<std::string> &, bool)>
      get_formatted_query{"get_formatted_query", component::kActions};
  StatementAction prepare_prepared_statement{"prepare_prepared_statement", component::kActions};
  StatementAction select_features{"select_features", component::kActions};
  StatementAction show_entities{"show_entities", component::kShowCatalogue};
  StatementAction show_create_features{"show_create_features", component::kActions};
  StatementAction describe{"describe", component::kActions};
  // (data rows, fixed columns as [name, type] pairs, language) -> SQL text.
  ServiceSlot<std::string(const Value &, const Value &, LanguageEnum)> generate_query_sql_to_return_static_data{
      "generate_query_sql_to_return_static_data", component::kActions};

  // SHOW catalogue's query services: SQL run on the request's registry
  // connection (query_duckdb) or on a fresh locked-down in-memory connection
  // (query_duckdb_local); rows as a list of column name -> value maps.
  ServiceSlot<Value(const std::string &)> query_duckdb{"query_duckdb", component::kShowCatalogue};
  ServiceSlot<Value(const std::string &)> query_duckdb_local{"query_duckdb_local", component::kShowCatalogue};

  // Feature definition changes (DROP, ALTER, CREATE FEATURE(S)).
  StatementAction wenvold{"wenvold", component::kDefinitionChanges};

  // SQL writer transforms: the local fields, with their inferred attributes,
  // of a TRANSFORM_L feature (feature name, local feature set).
  ServiceSlot<datamodel::LocalFeaturesPtr(const std::string &, const datamodel::LocalFeaturesPtr &)>
      compute_local_fields_with_inferred_attributes_transform_l{
          "compute_local_fields_with_inferred_attributes_transform_l", component::kSqlWriterTransforms};

  // SQL writer query module: the SQL text of one query from the layer plan
  // that the local feature set holds (query attributes, local feature set,
  // features carried unchanged, working language, options, debug flag,
  // request reference). Failures reach the caller unchanged.
  ServiceSlot<std::string(const datamodel::QueryAttributes &, const datamodel::LocalFeaturesPtr &,
                          const std::vector<std::string> &, LanguageEnum, const std::vector<std::string> &, bool,
                          const std::optional<std::string> &)>
      create_query{"create_query", component::kSqlWriterQuery};

  // Type inference: the explicit fields of a TRANSFORM_L feature's select,
  // where and group-by parts (feature name, local feature set, never a
  // copy), parameter name -> expression, which the inference driver merges
  // into the feature's parameters before typing it. Bound by the SQL
  // writer transforms.
  ServiceSlot<datamodel::ExprMap(const std::string &, const datamodel::LocalFeaturesPtr &)>
      compute_explicit_fields_transform_l{"compute_explicit_fields_transform_l", component::kSqlWriterTransforms};

  // Output types that type inference takes from the SQL writer (feature
  // name, local feature set, never a copy). EXTEND: the base's row, or
  // array of rows, extended with the added features. TRANSFORM_C, _U and
  // _A: the array of rows of the transform's outputs, read from a nested
  // request. Failures reach the caller unchanged.
  ServiceSlot<datamodel::TypePtr(const std::string &, const datamodel::LocalFeaturesPtr &)>
      compute_extend_output_type{"compute_extend_output_type", component::kSqlWriterLayers};
  ServiceSlot<datamodel::TypePtr(const std::string &, const datamodel::LocalFeaturesPtr &)>
      query_transform_c_return_output_type{"query_transform_c_return_output_type", component::kSqlWriterTransforms};
  ServiceSlot<datamodel::TypePtr(const std::string &, const datamodel::LocalFeaturesPtr &)>
      query_transform_u_return_output_type{"query_transform_u_return_output_type", component::kSqlWriterTransforms};
  ServiceSlot<datamodel::TypePtr(const std::string &, const datamodel::LocalFeaturesPtr &)>
      query_transform_a_return_output_type{"query_transform_a_return_output_type", component::kSqlWriterTransforms};

  // Translation pipeline: one query translated over a local feature set
  // (changed in place) into SQL for a language, under a child reference of
  // the current one; {"query", "inputs", "outputs"} as fetch_sql_query
  // returns them. The rewrites that translate nested queries call it here.
  ServiceSlot<Value(const std::shared_ptr<datamodel::QueryAttributes> &, const datamodel::LocalFeaturesPtr &,
                    LanguageEnum, const std::string &)>
      fetch_sql_query{"fetch_sql_query", component::kTranslationPipeline};

  // A literal expression written as source text of a language.
  ServiceSlot<std::string(const Value &, LanguageEnum)> display_literal_token{"display_literal_token",
                                                                               component::kSqlWriterQuery};

  // The definition rows of one function in the identity's project, read
  // through the request's registry SQL session, in a stable order (name,
  // then id): a list of {"name", "params", "unnamed_dependencies"}; null
  // when no registry SQL session is set.
  ServiceSlot<Value(const std::string &)> definition_rows_by_function{"definition_rows_by_function",
                                                                      component::kRegistryStore};

  // Nested requests, bound by the entry itself.
  ServiceSlot<Value(const RequestArgs &)> safe_query_tw_helper{"safe_query_tw_helper", component::kRequestEntry};
  ServiceSlot<Value(const Value &, const std::optional<std::string> &)> get_details_from_response{
      "get_details_from_response", component::kRequestEntry};
};

// The table in force (after register_engine_components() has run).
const EngineServices &services();

// The process-wide table that registration functions bind into.
EngineServices &registration_table();

// Calls every component's registration function once, in the fixed order
// of services.cpp. Later calls do nothing.
void register_engine_components();

// Installs a copy of the table in force for its lifetime; the copy can be
// changed through `->`. The previous table is back after destruction.
// Overrides nest; they are process-wide (threads started meanwhile see them).
class ServicesOverride {
 public:
  ServicesOverride();
  ~ServicesOverride();
  ServicesOverride(const ServicesOverride &) = delete;
  ServicesOverride &operator=(const ServicesOverride &) = delete;
  EngineServices *operator->() { return table_.get(); }
  EngineServices &table() { return *table_; }
  // Empties every slot of the copy (a build with nothing registered).
  void clear_all();

 private:
  std::unique_ptr<EngineServices> table_;
  const EngineServices *previous_;
};

}  // namespace tarnwick::orchestrator
