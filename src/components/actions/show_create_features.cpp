// SHOW CREATE FEATURES action.
#include "components/actions/show_create_features.h"

#include <algorithm>

#include "components/actions/select_features.h"
#include "components/translator/core/features_per_layer.h"
#include "components/translator/dependencies.h"
#include "components/translator/format/format_query.h"
#include "components/translator/format/jexpr_format.h"
#include "components/translator/format/redaction.h"
#include "shared/redaction.h"
#include "datamodel/expr_and_features/feature.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/output_data.h"

namespace tarnwick::actions {

using shared::Value;

namespace {

// The statement's LANGUAGE option as a language; CORVEX when absent or no
// member.
shared::LanguageEnum result_language(const Value &language) {
  const std::string *text = language.string_like();
  if (!text) return shared::LanguageEnum::CORVEX;
  return shared::enum_find<shared::LanguageEnum>(*text).value_or(shared::LanguageEnum::CORVEX);
}

}  // namespace

void show_create_features(const orchestrator::StatementActionArgs &args) {
  using shared::CorvexActionType;
  if (!args.actions) return;  // let go after the selection: a request of SELECT statements alone
  std::vector<std::string> names;
  Value language;
  for (const parser::AntlrAction &show : args.actions->where_type(CorvexActionType::SHOW_CREATE_FEATURES)) {
    const Value features = show.get("features");
    if (features.is_list())
      for (const Value &f : features.as_list()) {
        if (!f.is_string()) throw shared::TypeError("SHOW CREATE FEATURES names must be texts");
        names.push_back(f.as_string());
      }
    language = show.get("language");
  }
  names = shared::deduplicate_preserve_order(names);
  if (names.empty()) return;
  const shared::LanguageEnum table_language = result_language(language);

  datamodel::LocalFeaturesPtr set = clone_local_features_base();
  set->set_language(shared::LanguageEnum::CORVEX);
  set->set_final_nodes(names);
  set->load_features(names);
  set->load_unnamed_features();
  set->refresh();
  const translator::ComputeFeaturesPerLayerOutput plan =
      translator::compute_features_per_layer(names, *set, {}, {}, nullptr, false);
  std::vector<std::string> dependencies;
  for (const auto &[layer, layer_names] : plan.features_per_layer_min)
    dependencies.insert(dependencies.end(), layer_names.begin(), layer_names.end());
  // Features computed inside a layer of another (intermediate features) are
  // not in the per-layer lists: the statement must still define them.
  for (const std::string &n : translator::get_upstream_dependencies(names, *set, nullptr, false))
    if (std::find(dependencies.begin(), dependencies.end(), n) == dependencies.end()) dependencies.push_back(n);
  std::vector<std::string> to_print;
  for (const std::string &n : set->subset(names))
    if (std::find(dependencies.begin(), dependencies.end(), n) == dependencies.end()) to_print.push_back(n);
  to_print.insert(to_print.end(), dependencies.begin(), dependencies.end());
  // A sub-expression's feature prints inside the definition that uses it;
  // as an entry of its own it would ask CREATE to store a nameless feature.
  // Bindings keep their entries: the names they bind are their own.
  std::erase_if(to_print, [&](const std::string &n) {
    const datamodel::FeaturePtr f = set->get(n);
    return format::is_unnamed_feature(n) && !(f && format::is_bind_function(f->function));
  });

  datamodel::QueryAttributes qa;
  qa.select = datamodel::feature_names_to_expr(names);
  format::FormatCorvexOptions o;
  o.features_to_format = to_print;
  o.is_create = true;
  o.width = 80;
  // Stored definitions carry credentials: they print redacted.
  format::RedactionModeScope redacted(true);
  // What the slots referred to (an unnamed ROW of headers printed as a
  // definition of its own) by the texts they held.
  const std::string text =
      shared::mask_credentials(format::format_corvex(qa, *set, o), parser::local_features_credentials(*set));
  shared::add_output_data("code_snippet", Value(text));

  const Value columns = Value::list({Value::list({"OUTPUT", "VARCHAR"})});
  const Value rows = Value::list({Value::map({{"OUTPUT", text}})});
  shared::add_output_data("query_sql", Value(orchestrator::services().generate_query_sql_to_return_static_data(
                                           rows, columns, table_language)));
  shared::add_output_data("query_outputs", columns);
}

}  // namespace tarnwick::actions
