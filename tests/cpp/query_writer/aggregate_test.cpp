// The refusals of the aggregate layers and the one-feature rule of the
// driver, from sets whose plan the planner gives or, where the planner
// never gives it, a plan handed over as prepare_query's answer.
#include <gtest/gtest.h>

#include "query_writer_sets.h"

using namespace tw_test;

namespace {

std::shared_ptr<dm::LocalFeatures> bound(std::vector<dm::FeaturePtr> extra, std::vector<std::string> finals,
                                         std::vector<std::string> options = {}) {
  std::vector<dm::FeaturePtr> fs = {bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT")};
  fs.insert(fs.end(), extra.begin(), extra.end());
  return query_set(fs, finals, std::move(options));
}

std::string write(const std::shared_ptr<dm::LocalFeatures> &lf, L language = L::DUCKDB, std::vector<std::string> options = {}) {
  auto qa = Select{lf->final_nodes}.build();
  return q::create_query(qa.get(), lf, {}, language, options);
}

sh::Value names(std::vector<std::string> n) {
  sh::ValueList out;
  for (auto &s : n) out.emplace_back(s);
  return sh::Value(std::move(out));
}

TEST_F(WriterSuite, AggregateRefusals) {
  TemplatedFunctions construct;
  if (!dm::get_global_function_registry().is_function_registered_or_alias("AGGREGATE"))
    construct.add("AGGREGATE", {{L::SQL, dm::TemplateEntry::Text("NULL")}});
  auto add = feature("plus", "ADD", {{"expr1", id(V)}, {"expr2", lit(1)}}, dm::scalar("BIGINT"));
  struct Case {
    const char *name;
    std::function<void()> call;
    std::string code, message;
  };
  const std::vector<Case> cases = {
      {"group-by not an array",
       [&] {
         write(bound({feature("total", "AGG_SUM", {{"expr", id(V)}, {"where", empty()}, {"group_by", id(K)}}, dm::scalar("BIGINT"))},
                     {"total"}));
       },
       "AGGREGATE-GROUP-BY-NOT-ARRAY", ""},
      {"carried feature that is no key",
       [&] { write(bound({aggregate("total", "AGG_SUM", V, {}, "BIGINT")}, {"total", V})); }, "AGGREGATE-WITH-REPORT",
       "No other features than the aggregated ones or derived from them should be returned in the resultset. In this "
       "case: ['v:@#']."},
      {"non-aggregate in the construct",
       [&] {
         write(bound({add, feature("both", "AGGREGATE", {{"features", arr({dm::Expression::LiteralFeature(add)})}, {"group_by", empty()}},
                                   dm::scalar("BIGINT"))},
                     {"both"}));
       },
       "ONLY-AGGREGATE-FUNCTIONS-ALLOWED",
       "Only aggregate functions are allowed in the AGGREGATE function, not field_function='ADD'"},
      {"two grouping keys in the array form",
       [&] {
         write(element_set({aggregate("total", "AGG_SUM", "a.1", {"a.1", "b@"}, "BIGINT")}, {"total"}));
       },
       "ONLY-ONE-GROUP-BY-ALLOWED", "Only one group by is allowed in the AGGREGATE_ARRAY function."},
  };
  for (const auto &c : cases) {
    sh::reset_context_vars();
    EXPECT_EQ(error_code_of(c.call), c.code) << c.name;
    if (!c.message.empty()) EXPECT_EQ(error_message_of(c.call), c.message) << c.name;
  }
  // The nested query of a TRANSFORM_U layer may carry other features.
  EXPECT_NO_THROW(write(bound({aggregate("total", "AGG_SUM", V, {}, "BIGINT")}, {"total", V}), L::DUCKDB, {"transform_u"}));
}

TEST_F(WriterSuite, KindsWithOneFeatureToComputeRefuseTwo) {
  auto lf = bound({aggregate("sum", "AGG_SUM", V, {}, "BIGINT"), aggregate("n", "AGG_COUNT", V, {}, "BIGINT")}, {"sum", "n"});
  // The planner puts one aggregate per layer; this plan puts both on one.
  PlanningOperationOverride plan("prepare_query", [](dm::LocalFeatures &, const sh::CallArgs &) {
    sh::ValueMap layers{{"bind", sh::Value(0)}, {K, sh::Value(1)}, {V, sh::Value(1)}, {"sum", sh::Value(2)}, {"n", sh::Value(2)}};
    sh::ValueMap per_layer{{"0", names({"bind"})}, {"1", names({K, V})}, {"2", names({"sum", "n"})}};
    return sh::Value(sh::ValueMap{{"explicit_nodes", names({"sum", "n", "bind"})},
                                  {"layer_for_feature_min", sh::Value(layers)},
                                  {"features_per_layer_min", sh::Value(per_layer)},
                                  {"features_per_layer_max", sh::Value(per_layer)},
                                  {"features_per_layer_with_report", sh::Value(per_layer)},
                                  {"dependencies_recursive_explicit_nodes", sh::Value(sh::ValueMap{})}});
  });
  EXPECT_EQ(error_code_of([&] { write(lf); }), "CteTypeEnum.AGGREGATE-IS-MULTIPLE");
  EXPECT_EQ(error_message_of([&] { write(lf); }),
            "CteTypeEnum.AGGREGATE should have one and only one feature to compute, not "
            "stage.fields_or_features_to_compute=['sum', 'n']");
}

}  // namespace
