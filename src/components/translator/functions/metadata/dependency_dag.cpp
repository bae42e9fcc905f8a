// IS_UPSTREAM_OF, IS_DOWNSTREAM_OF and DEPTH_RELATIVE_TO: how the feature of
// a row of the feature catalogue (columns NAME and DEPENDENCIES) relates to
// a named feature in the dependency graph. The named feature's map is read
// from the registry while the SQL is written (GET_DEPENDENCIES_OF) and
// written in as a JSON literal; the row's own map is read from its column
// (DEPENDENCIES_AS_MAP). Catalogue queries run on DuckDB only.
#include "components/translator/functions/metadata/dependency_dag.h"

#include "components/registry/features.h"
#include "components/translator/functions/error_codes.h"
#include "components/translator/functions/modules.h"
#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/function.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;
using shared::Value;

// Runs while a template is rendered, so an unknown name or a feature without a map stops the query
// before any SQL exists. The argument is SQL text as jexpr writes it, for example 'Revenue' with
// its quotes, which is why the quotes come off before the lookup.
std::string get_dependencies_of(const std::string &feature_ref) {
  const std::string name = shared::remove_quotes(feature_ref);
  // The lookup takes a set of local features; an empty one keeps features defined only within the
  // query out of the result.
  dm::LocalFeatures none;
  dm::FeaturePtr feature = registry::get_feature(name, none);
  // An absent map is refused, whereas a map that is present but empty passes and is written as {}.
  if (!feature->dependencies)
    throw shared::UserException(codes::kFeatureHasNoDependencies,
                                "Feature " + name + " has no dependencies. Please check the feature definition.");
  shared::ValueMap map;
  for (const auto &[dependency, depth] : *feature->dependencies) map.set(dependency, Value(depth));
  std::string json = shared::to_json(Value(std::move(map)), shared::JsonStyle::Compact);
  std::string out;
  out.reserve(json.size());
  // The templates put this text between single quotes, where a lone quote in a feature name would
  // end the literal early. A key such as Client's therefore leaves here as Client''s, which SQL
  // reads back as one quote. The JSON is built first, so its own double quotes are untouched.
  for (char c : json) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out;
}

namespace {

// Wraps get_dependencies_of for templates. The argument may come by name or as the first
// positional one; a missing or non-text argument is a mistake in the template and raises
// TypeError, unlike the UserException for a feature without a map.
Value get_dependencies_of_global() {
  return Value::callable("GET_DEPENDENCIES_OF", [](const shared::CallArgs &args) {
    const Value *ref = args.get("feature_ref", 0);
    const std::string *text = ref ? ref->string_like() : nullptr;
    if (!text) throw shared::TypeError("GET_DEPENDENCIES_OF(feature_ref) takes the SQL text of a feature name");
    return Value(get_dependencies_of(*text));
  });
}

// Holds what the three records share: DuckDB as the sole dialect with a template, one feature_ref
// parameter and the restriction to catalogue queries. The return_type given here goes into the
// documentation only; the types in signatures are passed separately, so a change to one must be
// made in the other as well.
void register_dag_function(const char *name, const char *duckdb, std::optional<shared::InferenceModeEnum> inference,
                           std::vector<dm::Signature> signatures, const char *description, int64_t order,
                           const char *param_description, const char *return_type, const char *return_description,
                           const char *notes) {
  dm::register_function({
      .name = name,
      .category = shared::FunctionCategoryEnum::METADATA__EXPLORATION,
      .templates = {{LanguageEnum::DUCKDB, text(duckdb)},
                    {LanguageEnum::TRINO, dm::NOT_SUPPORTED},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"feature_ref"},
      .evaluation_mode = {shared::EvaluationModeEnum::DYNAMIC_FULL},
      .inference_mode = inference,
      .signatures = std::move(signatures),
      .doc = doc(description, order, {{"feature_ref", "VARCHAR", param_description}}, {return_type, return_description}, notes),
      .restrictions = std::vector<shared::RestrictionEnum>{shared::RestrictionEnum::METADATA_FEATURES},
  });
}

}  // namespace

// The templates below call both globals by name, so renaming one means changing the template texts
// too. DEPENDENCIES_AS_MAP is plain SQL text pasted into the query, while GET_DEPENDENCIES_OF is a
// call made during rendering.
void register_dependency_dag_functions() {
  // The casts apply from left to right: the column is read as JSON first, then turned into the
  // same map type that the templates give the named feature's literal.
  shared::add_template_global("DEPENDENCIES_AS_MAP", Value("DEPENDENCIES::JSON::MAP(VARCHAR, INTEGER)"));
  shared::add_template_global("GET_DEPENDENCIES_OF", get_dependencies_of_global());

  // Looks the row's NAME up in the named feature's map. ELEMENT_AT gives a list, empty for a
  // missing key, so the test is on the list's length and a depth of 0 still counts as found. With
  // feature_ref 'C' and the map {"A": 1, "C": 2}, row A gives a list of length 1 and is TRUE, row
  // Z gives 0 and is FALSE, and row C is found but dropped by the NAME comparison.
  register_dag_function(
      "IS_UPSTREAM_OF",
      "\n            LENGTH(ELEMENT_AT(JSON '{{ GET_DEPENDENCIES_OF(jexpr(p('feature_ref'))) }}'::MAP(VARCHAR, INTEGER), "
      "NAME))>0 AND NAME!={{ jexpr(p('feature_ref')) }}\n        ",
      shared::InferenceModeEnum::DYNAMIC, {},
      "Returns TRUE if the current feature is a dependency of the given feature in the dependency DAG", 200,
      "Name of the feature to check dependency relationship", "BOOLEAN",
      "TRUE if current feature is upstream of (depended on by) the given feature",
      "- Checks if current feature is a dependency of the target feature\n"
      "- Returns TRUE if target feature depends on current feature\n"
      "- Works with the feature dependency DAG (Directed Acyclic Graph)\n"
      "- Returns FALSE if current feature is the same as target feature\n"
      "- Useful for filtering features based on dependency relationships\n"
      "- Only available in METADATA context (feature queries)\n"
      "- Excludes self-references");
  // The reverse test: it searches the row's own map for the named feature. It does not call
  // GET_DEPENDENCIES_OF, so this template makes no registry lookup, and a name found in no map
  // simply matches no row.
  register_dag_function(
      "IS_DOWNSTREAM_OF",
      "\n            {{ jexpr(p('feature_ref')) }} IN MAP_KEYS({{ DEPENDENCIES_AS_MAP }}) AND NAME!={{ jexpr(p('feature_ref')) "
      "}}\n        ",
      shared::InferenceModeEnum::DYNAMIC, {},
      "Returns TRUE if the current feature is dependent of the given feature in the dependency DAG", 100,
      "Name of the feature to check dependency relationship", "BOOLEAN",
      "TRUE if current feature is downstream of (depends on) the given feature",
      "- Checks if current feature depends on the target feature\n"
      "- Returns TRUE if current feature has target feature as a dependency\n"
      "- Works with the feature dependency DAG (Directed Acyclic Graph)\n"
      "- Returns FALSE if current feature is the same as target feature\n"
      "- Useful for filtering features based on dependency relationships\n"
      "- Only available in METADATA context (feature queries)\n"
      "- Excludes self-references");
  // COALESCE tries the upstream case first. With the target's map {"A": 1, "B": 2, "T": 3}, row A
  // gives 1 - 3 = -2. A row missing from that map yields NULL, and the row's own map decides:
  // {"T": 1, "D": 3} gives 3 - 1 = 2. If neither map holds the other feature, the result is NULL.
  // The line feed after the SQL comment FOR DOWNSTREAM must stay, or the comment would swallow the
  // second case.
  register_dag_function(
      "DEPTH_RELATIVE_TO",
      "\n        COALESCE(\n"
      "            ELEMENT_AT(JSON '{{ GET_DEPENDENCIES_OF(jexpr(p('feature_ref'))) }}'::MAP(VARCHAR, INTEGER), NAME)[1]\n"
      "            - LIST_MAX(MAP_VALUES(JSON '{{ GET_DEPENDENCIES_OF(jexpr(p('feature_ref'))) }}'::MAP(VARCHAR, INTEGER))),\n"
      "            -- FOR DOWNSTREAM\n"
      "            LIST_MAX(MAP_VALUES({{ DEPENDENCIES_AS_MAP }})) - ELEMENT_AT({{ DEPENDENCIES_AS_MAP }}, {{ "
      "jexpr(p('feature_ref')) }})[1]\n"
      "        )\n        ",
      shared::InferenceModeEnum::STATIC,
      dm::generate_signatures({{shared::DataTypeEnum::VARCHAR}, {shared::DataTypeEnum::BIGINT}}),
      "Returns the depth of the current feature relative to the given feature in the dependency DAG", 300,
      "Name of the feature to measure depth relative to", "BIGINT",
      "Depth/distance in the dependency DAG relative to the target feature",
      "- Returns the graph distance between the current feature and the target feature\n"
      "- Positive values mean the current feature is downstream of the target\n"
      "- Negative values mean the current feature is upstream of the target\n"
      "- Returns NULL if the two features are not related in the graph\n"
      "- Works with the feature dependency DAG (Directed Acyclic Graph)\n"
      "- Useful for ordering features by dependency depth\n"
      "- Only available in METADATA context (feature queries)\n"
      "- Measures the shortest path in the dependency DAG");
}

}  // namespace tarnwick::translator::functions
