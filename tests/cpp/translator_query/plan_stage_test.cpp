// Query plan stages: the kind rules in their order, the EXTEND checks, the
// two name lists, the plan order and the per-query wrappers and printer;
// the index of the plan's names.
#include <gtest/gtest.h>

#include "components/translator/query/plan_names.h"
#include "components/translator/query/plan_stage.h"
#include "query_fixtures.h"

namespace q = tarnwick::translator::query;
using namespace tw_test;
using C = sh::CteTypeEnum;
using Names = std::vector<std::string>;

namespace {

// Fixture in which a name's layer decides its role: stage() always plans layer 1, so names at
// layer 1 are computed and "old", kept at layer 0, is only reported. SetUp fills the feature set
// and the layer map together through add().
struct PlanStage : ::testing::Test {
  Declared aggregates;
  std::shared_ptr<dm::LocalFeatures> lf;
  sh::ValueMap layers;

  void SetUp() override {
    // SUM is declared with a grouping category before any stage is computed; AGGREGATE gets no
    // declaration here, yet the rows using "agg" expect the same kinds as those using "sum".
    aggregates.add("SUM", sh::FunctionCategoryEnum::GROUP_BY__NUMERIC);
    const std::vector<std::pair<std::string, std::string>> fs = {
        {"in_tl", "INPUT_TRANSFORM_L"}, {"bind", "BIND_SQL"}, {"bind_value", "BIND_VALUE"},
        {"ext_wb", "EXTERNAL_WITH_BINDINGS"}, {"sum", "SUM"}, {"agg", "AGGREGATE"}, {"un", "UNNEST"},
        {"amj", "ARRAY_MERGE_JOIN_FN"}, {"tl", "TRANSFORM_L"}, {"tu", "TRANSFORM_U"}, {"plus", "ADD"},
    };
    for (const auto &[n, f] : fs) add(n, f);
    // One base per type shape: scalar, row, array of scalars, array of rows, and no type. The
    // functions are all INPUT, so the EXTEND rows below differ by the type of their base alone.
    add("scalar", "INPUT", {}, dm::scalar("BIGINT"));
    add("rowf", "INPUT", {}, dm::row_of({dm::row_field("a", dm::scalar("BIGINT"))}));
    add("arrf", "INPUT", {}, dm::array_of(dm::scalar("BIGINT")));
    add("arows", "INPUT", {}, dm::array_of(dm::row_of({dm::row_field("a", dm::scalar("BIGINT"))})));
    add("untyped", "INPUT");
    // Each base gets an EXTEND feature that refers to it through the "base" parameter, so
    // "ext_rowf" extends "rowf".
    for (const char *base : {"scalar", "rowf", "arrf", "arows", "untyped"})
      add(std::string("ext_") + base, "EXTEND", {{"base", feat_lit(base)}});
    // A second EXTEND over the same base, so that one stage can hold two of them.
    add("ext_scalar2", "EXTEND", {{"base", feat_lit("scalar")}});
    // The layer is set first because add() fills in layer 1 only for a name that has none; "old"
    // therefore stays at 0.
    layers.set("old", sh::Value(0));
    add("old", "ADD");
  }
  void add(const std::string &name, const std::string &function, std::vector<std::pair<std::string, dm::ExprPtr>> params = {},
           dm::TypePtr type = nullptr) {
    // The set is created on the first add; stage() dereferences it, so at least one add must come
    // before.
    if (!lf) lf = local_set({});
    lf->set(name, feature(name, function, std::move(params), std::move(type)));
    if (!layers.contains(name)) layers.set(name, sh::Value(1));
  }
  q::QueryPlanStage stage(const Names &names, const Names &options = {}) {
    return q::compute_query_plan_stage(1, names, options, layers, *lf);
  }
};

TEST_F(PlanStage, KindRulesInTheirOrder) {
  const Names array{"transform_a"};
  struct Row {
    Names names;
    Names options;
    C kind;
  };
  // Most rows mix names that match several rules, and the expected kind shows which rule wins. For
  // example, "sum" with "un" gives AGGREGATE and "un" with "amj" gives UNNEST, so aggregates are
  // decided before UNNEST, and UNNEST before the array merge join.
  const Row rows[] = {
      {{"in_tl", "bind"}, array, C::SOURCE_ARRAY},
      {{"in_tl", "bind"}, {}, C::KEYS_AND_INPUTS},  // rule 1 needs the array-transform mode
      {{"bind", "ext_scalar", "ext_scalar2"}, {}, C::KEYS_AND_INPUTS},  // no EXTEND checks
      {{"bind_value", "plus"}, {}, C::STANDARD},
      {{"ext_wb", "ext_scalar"}, {}, C::SOURCE},
      {{"ext_scalar", "sum"}, {}, C::EXTEND_ROW},
      {{"ext_rowf"}, {}, C::EXTEND_ROW},
      {{"ext_arrf"}, {}, C::EXTEND_ARRAY_OF_ROWS},
      {{"ext_arows"}, {}, C::EXTEND_ARRAY_OF_ROWS},
      {{"sum", "un"}, {}, C::AGGREGATE},
      {{"sum", "un"}, array, C::AGGREGATE_ARRAY},
      {{"agg", "un"}, {}, C::AGGREGATE},
      {{"agg", "un"}, array, C::AGGREGATE_ARRAY},  // several aggregates inside a transform
      {{"un", "amj"}, {}, C::UNNEST},
      {{"amj", "tl"}, {}, C::ARRAY_MERGE_JOIN},
      {{"tl", "tu"}, {}, C::TRANSFORM_L},
      {{"tu", "plus"}, {}, C::TRANSFORM_U},
      {{"plus"}, {}, C::STANDARD},
      {{"plus"}, array, C::STANDARD_ARRAY},
      {{"old"}, {}, C::STANDARD},
      {{"old"}, array, C::STANDARD_ARRAY},
  };
  for (const auto &r : rows) {
    // The names are joined into the failure message, since the rows share one assertion.
    std::string what;
    for (const auto &n : r.names) what += n + " ";
    EXPECT_EQ(stage(r.names, r.options).cte_type, r.kind) << what;
  }
}

TEST_F(PlanStage, NamesToComputeAndToReport) {
  // Repeated names are kept, in input order, in both lists.
  auto s = stage({"plus", "old", "sum", "plus", "old"});
  EXPECT_EQ(s.layer, 1);
  EXPECT_EQ(s.fields_or_features_to_compute, (Names{"plus", "sum", "plus"}));
  EXPECT_EQ(s.fields_or_features_to_report, (Names{"old", "old"}));
  // Sorted first so that the check does not depend on the order of the functions. ADD appears once
  // although "plus" is listed twice.
  std::sort(s.layer_functions.begin(), s.layer_functions.end());
  EXPECT_EQ(s.layer_functions, (Names{"ADD", "SUM"}));
  // "old" is an ADD feature too, but a name that is only reported contributes no function.
  EXPECT_TRUE(stage({"old"}).layer_functions.empty());
}

TEST_F(PlanStage, Refusals) {
  EXPECT_EQ(error_message_of([&] { stage({}); }), "No fields or features to compute or report.");
  EXPECT_EQ(error_code_of([&] { stage({}); }), "NO-FIELDS-OR-FEATURES-TO-COMPUTE-OR-REPORT");
  // The same two EXTEND features pass in the kind table when "bind" stands beside them, because
  // that rule is settled before the EXTEND checks.
  EXPECT_EQ(error_code_of([&] { stage({"ext_scalar", "ext_scalar2"}); }), "EXTEND-IS-MULTIPLE");
  EXPECT_EQ(error_message_of([&] { stage({"ext_scalar", "ext_scalar2"}); }),
            "EXTEND should have one and only one feature to compute, not features=['ext_scalar', 'ext_scalar2']");
  EXPECT_EQ(error_code_of([&] { stage({"ext_untyped"}); }), "UNSUPPORTED-TYPE-FOR-FEATURE-BASE");
  EXPECT_EQ(error_message_of([&] { stage({"ext_untyped"}); }),
            "Unsupported type for feature_base='untyped': feature_base_type=None");
  EXPECT_THROW(stage({"not_in_layers"}), sh::KeyError);
}

TEST(PlanHelpers, OrderWrappersAndPrinter) {
  // Given out of order, with one empty layer, to show that sorting goes by layer number.
  std::vector<q::LayerNames> items{{2, {"c"}}, {0, {"a", "b"}}, {1, {}}};
  auto sorted = q::sort_features_per_layer(items);
  EXPECT_EQ(sorted.front().first, 0);
  EXPECT_EQ(sorted.back().first, 2);
  sh::CallArgs a;
  a.positional.push_back(sh::Value("\"a.b\""));
  // The wrapper receives an already quoted identifier and puts "x." before it when "transform_a"
  // is among the options; without options the text comes back unchanged.
  EXPECT_EQ(q::identifier_wrapper_for_options({"x", "transform_a"}).as_object()->call(a), sh::Value("x.\"a.b\""));
  EXPECT_EQ(q::identifier_wrapper_for_options({}).as_object()->call(a), sh::Value("\"a.b\""));
  // "b" is inserted first but printed second: keys come out sorted, with four spaces per level.
  EXPECT_EQ(q::plan_value_printer(sh::Value(sh::ValueMap{{"b", sh::Value(1)}, {"a", sh::Value(sh::ValueList{sh::Value(2)})}})),
            "{\n    \"a\": [\n        2\n    ],\n    \"b\": 1\n}");
}

}  // namespace

// The plan's name index over a short plan (its layers scanned) and a long
// one (their own index read), and over a set many times the plan's size:
// layered names, explicit nodes with and without a layer, and the set's
// definitions found in place.
TEST(PlanNamesIndex, FindsLayersExplicitNodesAndDefinitions) {
  for (const auto [n, unplanned] : {std::pair<size_t, size_t>{3, 0}, {40, 0}, {3, 60}}) {
    SCOPED_TRACE(std::to_string(n) + " planned, " + std::to_string(unplanned) + " more in the set");
    dm::OrderedMap<int64_t> layers;
    auto lf = local_set({});
    for (size_t i = 0; i < unplanned; ++i) lf->set("u" + std::to_string(i), feature("u" + std::to_string(i), "ADD"));
    for (size_t i = 0; i < n; ++i) {
      const std::string name = "f" + std::to_string(i);
      layers.set(name, static_cast<int64_t>(i % 3));
      // Only even names get a definition, so "f1" has a layer but no feature in the set.
      if (i % 2 == 0) lf->set(name, feature(name, "ADD"));
    }
    lf->set("loose", feature("loose", "INPUT"));
    // "f1" is both layered and explicit, "loose" is defined but has no layer, and "only_explicit"
    // is neither layered nor defined. "loose" is listed twice to check that it makes a single
    // entry.
    const Names explicit_nodes = {"f1", "loose", "only_explicit", "loose"};
    const q::PlanNames names(nullptr, layers, explicit_nodes, *lf);

    const q::PlanNames::Entry *f1 = names.find("f1");
    ASSERT_TRUE(f1);
    EXPECT_TRUE(f1->explicit_node && f1->has_layer);
    EXPECT_EQ(f1->layer, 1);
    EXPECT_FALSE(names.feature(*f1, *lf));  // not in the set
    const std::string last = "f" + std::to_string(n - 1);
    const q::PlanNames::Entry *e = names.find(last);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->explicit_node);
    // With 3 names the last is "f2" at layer 2; with 40 it is "f39" at layer 0.
    EXPECT_EQ(e->layer, static_cast<int64_t>((n - 1) % 3));
    const q::PlanNames::Entry *f0 = names.find("f0");
    ASSERT_TRUE(f0);
    EXPECT_EQ(names.feature(*f0, *lf), lf->get("f0"));

    for (const char *loose : {"loose", "only_explicit"}) {
      const q::PlanNames::Entry *x = names.find(loose);
      ASSERT_TRUE(x) << loose;
      EXPECT_TRUE(x->explicit_node && !x->has_layer) << loose;
      EXPECT_EQ(x->first, loose);
    }
    // The result of find is dereferenced unchecked; the loop above has already asserted that
    // "loose" is found.
    EXPECT_EQ(names.feature(*names.find("loose"), *lf), lf->get("loose"));
    // The n layered names include "f1", so only "loose" and "only_explicit" add to them: 5 entries
    // for n = 3, whatever the number of unplanned features in the set.
    EXPECT_EQ(names.entries().size(), n + 2);
    EXPECT_FALSE(names.find("absent"));
    EXPECT_FALSE(names.find(""));
  }
}
