// The statement dispatcher: carries out one parsed request. It checks the
// action list, applies the global properties, extracts the local features
// and takes one of four roads: FORMAT (format, execute nothing), format
// before execute (format, parse again, dispatch the formatted text), the
// base road (build and rewrite the local-features base, then run the
// statement actions in a fixed order), and finally the EXPLAIN result.
// Everything it produces goes to the output record of the running request.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/orchestrator/services.h"
#include "components/parser/antlr/models.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/value.h"

namespace tarnwick::orchestrator {

struct ExecQueryArgs {
  std::shared_ptr<const parser::AntlrActions> antlr_actions;  // required
  LanguageEnum language = LanguageEnum::DUCKDB;
  std::string query;  // the text that was parsed
  std::optional<std::vector<std::string>> options;
  bool debug_mode = false;
  std::optional<std::string> reference;
  Value features_non_affected;
  Value const_values;     // map or null
  Value transform_funcs;  // map or null
  std::optional<std::string> original_query;  // the text before metaprogramming
  // The request is read only for its SQL (RequestArgs::sql_only): when no
  // step after the selection reads them, the dispatcher lets go of the
  // parse actions (all but the SELECT statements' before the typing, those
  // before the planning: `antlr_actions` is empty on return) and of the
  // feature dictionaries (before the typing) and id maps (before the
  // planning).
  bool sql_only = false;
};

void exec_query(ExecQueryArgs &args);

// Refuses, at the first one, a feature of the request whose name the
// registry's name rule refuses (a quoted name holding a blank, a control
// character, ...): UserException "INVALID-FEATURE-NAME" located where the
// feature is written. Every later stage looks features up by name and
// would otherwise stop on it as on an engine fault.
void check_feature_names(const datamodel::LocalFeatures &local_features);

// One step of the fixed chain of base rewrites: the hub operation, and the
// output entry added after it (none for the steps reported together).
struct BaseRewriteStep {
  const char *method;
  void (*run)(datamodel::LocalFeatures &);
  const char *entry_after;  // nullptr: no entry
};
const std::vector<BaseRewriteStep> &base_rewrite_chain();

}  // namespace tarnwick::orchestrator
