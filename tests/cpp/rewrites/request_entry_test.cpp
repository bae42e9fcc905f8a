// The rewrites through the request entry: the real parser, extraction and
// lookup, this component's rewrites, and doubles for the steps other
// components provide (typing, the statement action) and for the
// nested request and database run of constant evaluation. The base entries
// come in chain order, over sets the real rewrites have changed.
#include <gtest/gtest.h>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/translator/rewrites/register.h"
#include "datamodel/expr_and_features/local_features.h"
#include "components/translator/functions/library.h"
#include "eval_const_doubles.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/pyrepr.h"

namespace {

namespace dm = tarnwick::datamodel;
namespace sh = tarnwick::shared;
namespace orch = tarnwick::orchestrator;

// Operations replaced with a no-op for the length of the test. `previous` is filled in the same
// order, so index i in both refers to the same operation.
const std::vector<std::string> kOthers = {"compute_local_features_base"};

TEST(RequestEntryRewrites, BaseEntriesInChainOrderOverRewrittenSets) {
  // Components and the function library are set up before the request is sent, and the context
  // variables are reset before the user context is set, since the reset would otherwise come after
  // it.
  orch::register_engine_components();
  dm::load_function_library();
  sh::reset_context_vars();
  sh::set_user_context(sh::Value(sh::Bravik::local()));
  std::vector<dm::LocalFeaturesOperation> previous;
  for (const auto &op : kOthers) {
    // Saved before it is overwritten. An empty result means that nothing was registered, which the
    // clean-up at the end has to tell apart.
    previous.push_back(dm::registered_local_features_operation(op));
    dm::register_local_features_operation(op, [](dm::LocalFeatures &, const sh::CallArgs &) { return sh::Value(); });
  }
  orch::ServicesOverride over;
  over->use_global_properties.bind([](const auto &) { return sh::Value::map(); });
  over->feature_expressions_to_feature_names.bind([](const std::vector<std::string> &names) { return names; });
  // The statement actions do nothing, so the request goes through the rewrites without any
  // statement being carried out.
  for (orch::StatementAction *action : {&over->select_features, &over->prepare_prepared_statement, &over->wenvold,
                                        &over->show_entities, &over->show_create_features, &over->describe})
    action->bind([](const orch::StatementActionArgs &) {});
  tw_test::EvalConstDoubles eval_const;
  eval_const.bind(over);
  // The canned answer to the nested query: a value column and a type column under the names that
  // constant evaluation asks for, here 3 for `1 + 2`.
  eval_const.query_sql = "SELECT 3 AS E, 'BIGINT' AS E_TYPE";

  orch::RequestArgs args;
  // Gives several rewrites work in one request: U ends up split into a query and an extract, E is
  // evaluated to a constant, and the two BIND_VALUE calls must both disappear.
  args.query =
      "SELECT U := INLINE_COLUMNS(A BIGINT BIND TO 1 FROM JSON([{\"a\": 1}])), X := BIND_VALUE(3), "
      "Y := INPUT(BIGINT), E := EVAL_CONST('1 + 2', TYPE 'BIGINT') FOR Y := BIND_VALUE(4)";
  args.reference = "default";
  args.debug_mode = true;
  sh::Value response;
  try {
    response = orch::query_tw_helper(args);
  } catch (const sh::CodedException &e) {
    FAIL() << e.what();
  }
  const sh::Value *data = response.as_map().find("data");
  ASSERT_TRUE(data && data->is_map());
  const sh::Value *ns = data->as_map().find("default");
  ASSERT_TRUE(ns && ns->is_map());
  std::vector<std::string> entries;
  // Collected in the order in which the map yields them, so the comparison below checks the order
  // of the chain as well as the names.
  for (const auto &[name, value] : ns->as_map())
    if (name.starts_with("local_features_base after")) entries.push_back(name);
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "local_features_base after rewrite_transform_method",
                         "local_features_base after rewrite_eval_const", "local_features_base after misc rewrites",
                         "local_features_base after rewrite_external_table",
                         "local_features_base after rewrite_bind_columns",
                         "local_features_base after rewrite_function_external",
                         "local_features_base after rewrite_related"}));
  // Value and type come from one nested request, which is why the expression appears twice in its
  // query: once plain and once inside TYPEOF.
  ASSERT_EQ(eval_const.requests.size(), 1u);
  EXPECT_EQ(eval_const.requests[0].reference, "eval_const_rewrite");
  EXPECT_EQ(eval_const.requests[0].query, "SELECT (1 + 2) AS E, TYPEOF((1 + 2)) AS E_TYPE");
  // E must already be a VALUE in this entry, so the later rewrites see a constant.
  const auto after_eval = ns->as_map().find("local_features_base after rewrite_eval_const")->object_as<dm::LocalFeatures>();
  ASSERT_TRUE(after_eval && after_eval->get("E"));
  EXPECT_EQ(after_eval->get("E")->function, "VALUE");
  const auto after_split = ns->as_map().find("local_features_base after rewrite_function_external")->object_as<dm::LocalFeatures>();
  ASSERT_TRUE(after_split);
  // Flattened to `name=FUNCTION ` pairs, each ending in a space, so that one string serves both
  // the searches and the failure output.
  std::string functions;
  for (const auto &[name, f] : after_split->items()) functions += name + "=" + f->function + " ";
  EXPECT_NE(functions.find("U=EXTERNAL_SQL_EXTRACT"), std::string::npos) << functions;
  EXPECT_NE(functions.find("U_QUERY=EXTERNAL_SQL_QUERY"), std::string::npos) << functions;
  // The trailing space matters: it makes the search match a whole function name. Without it,
  // `BIND_VALUE` would also be found inside `BIND_VALUES`, which is what the rewrite produces.
  EXPECT_EQ(functions.find("BIND_VALUE "), std::string::npos) << functions;

  // The registry outlives this test, so each operation is put back, or removed if there was none
  // before. Otherwise later tests in the same process would run the no-op.
  for (size_t i = 0; i < kOthers.size(); ++i) {
    if (previous[i]) dm::register_local_features_operation(kOthers[i], previous[i]);
    else dm::unregister_local_features_operation(kOthers[i]);
  }
  sh::reset_context_vars();
  sh::set_user_context(sh::Value());
}

}  // namespace
