// The translation pipeline of one SELECT: from the query's attributes and a
// local feature set that holds every feature the query can reach, to the SQL
// text for one target language, with the query's inputs and outputs.
//
// fetch_sql_query opens an output-data namespace under the caller's (its
// `reference`), bounds the nesting of translations, plans the layers, walks
// the per-query rewrite chain (per_query_rewrite_chain(), one table), has the
// SQL written through the service table's create_query slot and reports every
// intermediate set into the request's output record. The set passed in is
// changed in place; callers that need theirs unchanged pass a clone.
//
// A failure after the namespace is opened leaves this call's reference on
// the stack (the host resets the request's context before the next request);
// a normal return leaves the stack as it found it.
//
// A caller that holds this thread's innermost live SqlOnlyNamespaceScope
// may hand it as `innermost_scope`: the entries it leaves out of this
// translation's namespace are then neither made nor offered to the record
// (the record is the same; a statement of a request read for its SQL alone
// files one entry of about twenty). The scope must stay the innermost one
// for the whole call.
//
// A caller that reads the SQL alone passes `list_inputs_and_outputs` false:
// the answer's `inputs` and `outputs` are then left empty, and no type is
// looked up for them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/translator/fetch_error_codes.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/models.h"
#include "shared/enums.h"
#include "shared/output_data.h"
#include "shared/reference_depth.h"
#include "shared/value.h"

namespace tarnwick::translator {

using shared::MAX_REFERENCE_RECURSION;

// What one translation returns. `inputs` elements are either a pair
// [feature name, type text] (a BIND_VALUE feature) or a list of such pairs
// (one composite binding); `outputs` holds one pair per visible SELECT name
// the set holds. Pairs are two-item lists; the host bindings hand them out
// as tuples.
struct FetchSqlQueryOutput {
  std::string query;
  shared::ValueList inputs;
  shared::ValueList outputs;

  // {"query": ..., "inputs": [...], "outputs": [...]}.
  shared::Value to_value() const;
};

// How a chain row is carried out: a rewrite or planning operation of the
// set's hub, or one of the set's own two setters.
enum class ChainCall { kHubOperation, kSetFinalNodes, kSetOptions };

// The arguments a chain row passes, all by name.
enum class ChainArguments {
  kNone,
  kQueryAttributes,  // query_attributes=<the query's attributes>
  kLanguage,         // language=<the working language>
  kFinalNodes,       // the current final nodes
  kOptions,          // the query's options
};

struct RewriteChainRow {
  int order;               // the rewrite's number in the chain; 0 for the fixed steps
  const char *method;      // the set's method (for kHubOperation, the hub operation name)
  ChainCall call;
  ChainArguments arguments;
  const char *entry;       // output entry written after the call; "" for none
  const char *condition;   // option that must be present for the row to run; "" for always
  bool returns_final_nodes;  // the call's answer becomes the final nodes
};

// The per-query chain that runs after layer planning, in order: eleven
// rewrites, the aggregation-in-transform rewrite on request ("transform_a"),
// the final nodes and options set again with the set's refresh, planning and
// audit, then the last four rewrites. Each rewrite row writes its entry
// "local_features_specific after <method>".
const std::vector<RewriteChainRow> &per_query_rewrite_chain();

// The option that asks for planning only (no rewrite, no SQL) and the one
// that runs the aggregation-in-transform rewrite.
inline constexpr const char *kOptionInferenceOnly = "inference_only";
inline constexpr const char *kOptionTransformA = "transform_a";

FetchSqlQueryOutput fetch_sql_query(const std::shared_ptr<datamodel::QueryAttributes> &query_attributes,
                                    const datamodel::LocalFeaturesPtr &local_features_specific,
                                    std::optional<std::vector<std::string>> features_non_affected = std::nullopt,
                                    std::optional<shared::LanguageEnum> language = std::nullopt,
                                    std::optional<std::vector<std::string>> options = std::nullopt,
                                    bool debug_mode = false, const std::optional<std::string> &reference = std::nullopt,
                                    const shared::SqlOnlyNamespaceScope *innermost_scope = nullptr,
                                    bool list_inputs_and_outputs = true);

// The values a query binds (inputs) and the typed visible SELECT list
// (outputs), with `query` empty. Types are written in Corvex syntax and
// looked up afresh for every pair; a name whose feature has no type raises
// ApplicationException "FEATURE-TYPE-REQUIRED". A composite binding without
// a "features" parameter raises shared::KeyError. The set is only read.
FetchSqlQueryOutput compute_sql_query_inputs_and_outputs(const datamodel::QueryAttributes &query_attributes,
                                                         const datamodel::LocalFeatures &local_features);

// Binds the service table's fetch_sql_query slot to fetch_sql_query.
void register_translation_pipeline_component();

}  // namespace tarnwick::translator
