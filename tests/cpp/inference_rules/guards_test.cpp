// The rule chain's guards: a row is passed over only for functions its body
// declines anyway, and a row bound after the facts were noted is asked.
#include <set>
#include <string>

#include "components/translator/inference/rules_composite.h"
#include "rules_fixture.h"

namespace tw_inference {
namespace {

class Guards : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dm::load_function_library();
    inf::register_scalar_inference_rules();
    inf::register_composite_inference_rules();
  }
  void SetUp() override { sh::reset_context_vars(); }
  void TearDown() override { sh::reset_context_vars(); }
};

// Every declared function, and the names the rules claim that no
// declaration carries.
std::set<std::string> candidate_functions() {
  std::set<std::string> names;
  for (const auto &[name, config] : dm::get_global_function_registry().get_all_functions().entries())
    names.insert(name);
  for (const char *internal :
       {"AGGREGATE", "EXTRACT", "EXTEND", "INPUT", "INPUT_TRANSFORM_L", "EXTRACT_FROM_TABLE", "EXTERNAL_SQL",
        "EXTERNAL_VIEW", "EXTERNAL_COLUMNS", "EXTERNAL_VIEW_EXTRACT", "EXTERNAL_SQL_EXTRACT", "EXTERNAL_HTTP",
        "EXTERNAL_WITH_BINDINGS", "EVAL_CONST", "POTENTIAL_MACRO_OR_UDF", "TRANSFORM_L", "TRANSFORM_C", "TRANSFORM_U",
        "TRANSFORM_A", "RELATED", "BIND_SQL", "BIND_SQL_OR", "BIND_VALUES", "BIND_COLUMNS", "PARENTHESIZED", "ALIAS",
        "UNNEST", "CARRY", "SCD_AT_TIME", "ACCUMULATION_AT_TIME", "INDEX_UNIQUE", "INDEX_MULTI", "VARIANT", "MACRO"})
    names.insert(internal);
  return names;
}

// For each guarded row and each function its guard refuses, the body,
// offered a feature of that function without parameters, declines it
// without reading anything: a name missing from a guard shows as a claim
// or as the error of a missing parameter.
TEST_F(Guards, ARowPassedOverDeclinesEveryFeatureOfTheFunction) {
  const std::set<std::string> functions = candidate_functions();
  size_t refused = 0;
  for (std::string_view row : inf::inference_handler_names()) {
    inf::RuleGuard guard = inf::inference_rule_guard(row);
    inf::InferenceRule body = inf::inference_rule(row);
    ASSERT_NE(guard, nullptr) << row;
    for (const std::string &function : functions) {
      if (guard(function, inf::function_facts(function))) continue;
      ++refused;
      const Outcome o = run_rule(body, {call(function, {})});
      EXPECT_FALSE(o.claimed) << row << " claims " << function;
      EXPECT_EQ(o.error.code, "") << row << " reads a feature of " << function << ": " << o.error.message;
    }
  }
  EXPECT_GT(refused, functions.size());
}

// The rows noted for a function hold for the bindings they were noted
// under: a row bound since is asked again.
TEST_F(Guards, ARowBoundAfterTheFactsWereNotedIsAsked) {
  auto set = typed_set({input("a"), input("b"), call("ADD", {{"expr1", tw_test::id("a")}, {"expr2", tw_test::id("b")}})});
  inf::FunctionFactsTable table;
  const inf::FunctionFacts &facts = table.of("ADD");
  inf::InferenceContext ctx = context_for("f", *set);
  ctx.facts_ = &facts;
  ASSERT_EQ(inf::run_inference_rules(ctx)->second, "ADD.custom.BIGINT");

  inf::ScopedInferenceRule first("_infer_source_functions", [](inf::InferenceContext &c) -> std::optional<inf::RuleResult> {
    return c.r(dm::scalar("VARCHAR"));
  });
  EXPECT_EQ(inf::run_inference_rules(ctx)->second, "ADD.custom.VARCHAR");
}

}  // namespace
}  // namespace tw_inference
