// Type inference through the whole request entry: the real parser, feature
// extraction, lookup and planning components and the function library,
// with the base rewrites and the statement actions, which other components
// provide, replaced by pass-through doubles. The base that the dispatcher
// records comes back typed.
#include <gtest/gtest.h>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "datamodel/expr_and_features/local_features.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

namespace {

namespace dm = tarnwick::datamodel;
namespace sh = tarnwick::shared;
namespace orch = tarnwick::orchestrator;

const std::vector<std::string> kBaseRewrites = {
    "rewrite_transform_method", "rewrite_eval_const",     "rewrite_element_at_key_or_keys",
    "rewrite_bind_value",       "rewrite_bound_feature_definitions", "rewrite_external_table",
    "rewrite_bind_columns",     "rewrite_function_external",        "rewrite_related"};

class RequestEntry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    orch::register_engine_components();
    dm::load_function_library();
  }
  void SetUp() override {
    sh::reset_context_vars();
    sh::set_user_context(sh::Value(sh::Bravik::local()));
    for (const auto &op : kBaseRewrites)
      dm::register_local_features_operation(op, [](dm::LocalFeatures &, const sh::CallArgs &) { return sh::Value(); });
    over_->use_global_properties.bind([](const auto &) { return sh::Value::map(); });
    over_->feature_expressions_to_feature_names.bind([](const std::vector<std::string> &names) { return names; });
    for (orch::StatementAction *action : {&over_->select_features, &over_->prepare_prepared_statement, &over_->wenvold,
                                          &over_->show_entities, &over_->show_create_features, &over_->describe})
      action->bind([](const orch::StatementActionArgs &) {});
  }
  void TearDown() override {
    for (const auto &op : kBaseRewrites) dm::unregister_local_features_operation(op);
    sh::reset_context_vars();
    sh::set_user_context(sh::Value());
  }

  // The base the request recorded under "default".
  static std::shared_ptr<const dm::LocalFeatures> recorded_base(const sh::Value &response) {
    const sh::Value *data = response.is_map() ? response.as_map().find("data") : nullptr;
    const sh::Value *ns = data && data->is_map() ? data->as_map().find("default") : nullptr;
    if (!ns || !ns->is_map()) return nullptr;
    const sh::Value *base = ns->as_map().find("local_features_base");
    return base ? base->object_as<dm::LocalFeatures>() : nullptr;
  }

  orch::ServicesOverride over_;
};

TEST_F(RequestEntry, TheBaseComesBackTyped) {
  orch::RequestArgs args;
  args.query = "SELECT 1 + 2 AS x";
  args.reference = "default";
  auto base = recorded_base(orch::query_tw_helper(args));
  ASSERT_TRUE(base);
  EXPECT_EQ(base->get_language(), sh::LanguageEnum::DUCKDB);
  // Names are upper-cased by the parser.
  dm::FeaturePtr x = base->get("X");
  ASSERT_TRUE(x);
  ASSERT_TRUE(x->feature_type);
  EXPECT_EQ(x->feature_type->str(), "BIGINT");
  // Integer arithmetic is typed by its rule, which keeps the wider integer.
  EXPECT_EQ(x->signature, "ADD.custom.BIGINT");
  for (const auto &[name, f] : base->items()) {
    ASSERT_TRUE(f->feature_type) << name;
    EXPECT_FALSE(f->feature_type->is_unknown()) << name;
  }
}

TEST_F(RequestEntry, AnIllTypedCallIsALocatedUserError) {
  orch::RequestArgs args;
  args.query = "SELECT 1 + 'a' AS x";
  args.reference = "default";
  try {
    orch::query_tw_helper(args);
    FAIL() << "no error";
  } catch (const sh::UserException &e) {
    EXPECT_EQ(e.code(), "FUNCTION-SIGNATURE-UNKNOWN");
    // Written as an operator, the call and the expected signatures show
    // through the declaration's own formatter.
    EXPECT_TRUE(e.message().starts_with("Unexpected parameter types in BIGINT + VARCHAR when defining feature X. "
                                        "Expected: T + T -> T with T in ["))
        << e.message();
    EXPECT_TRUE(e.location().is_list() && !e.location().as_list().empty());
    EXPECT_EQ(sh::py_str(*e.extensions().as_map().find("feature_name")), "X");
  }
}

}  // namespace
