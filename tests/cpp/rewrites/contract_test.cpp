// The rewrite contract: the overlay of one set over another, and the hub
// methods of the rewrites, which change the set itself in both chains.
#include <gtest/gtest.h>

#include <algorithm>

#include "../common/feature_fixtures.h"
#include "components/orchestrator/dispatcher.h"
#include "components/orchestrator/services.h"
#include "components/translator/fetch.h"
#include "components/translator/rewrites/register.h"
#include "components/translator/rewrites/utils.h"
#include "datamodel/error_codes.h"
#include "eval_const_doubles.h"
#include "shared/exceptions.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;
using Names = std::vector<std::string>;

namespace {

// A feature with an empty function is the mark for deletion: in an overlay it removes the feature
// of that name from the merged set.
dm::FeaturePtr placeholder(const std::string &name) { return feature(name, ""); }

// Covers the four outcomes of a merge in one pair of sets: A is kept, B replaced, C deleted and D
// added.
TEST(MergeFeatureRewrites, OverlayWinsAddsAndDeletesThroughEmptyFeatures) {
  auto a = feature("A", "ADD"), b = feature("B", "ADD"), c = feature("C", "ADD"), gone = placeholder("G");
  auto b2 = feature("B", "INPUT"), d = feature("D", "INPUT");
  auto base = local_set({a, b, c, gone});
  // D is listed before B here, yet the result has B before D. A replaced feature takes its place
  // from the base, and only new names go to the end.
  auto overlay = local_set({d, b2, placeholder("C")});
  auto merged = rw::merge_feature_rewrites(*base, *overlay);

  // B keeps its place with the overlay's feature, C is deleted, the empty G
  // of the base is dropped too, D is appended.
  EXPECT_EQ(merged->keys(), (Names{"A", "B", "D"}));
  EXPECT_EQ(merged->get("A"), a);
  EXPECT_EQ(merged->get("B"), b2);
  EXPECT_EQ(merged->get("D"), d);
  // Inputs untouched.
  EXPECT_EQ(base->keys(), (Names{"A", "B", "C", "G"}));
  // The merge builds a new set, so the base still holds the old B and its empty G, and the overlay
  // still holds the empty C.
  EXPECT_EQ(base->get("B"), b);
  EXPECT_EQ(overlay->keys(), (Names{"D", "B", "C"}));
}

// Dropping empty features does not depend on the overlay naming them: E disappears even when the
// overlay is empty.
TEST(MergeFeatureRewrites, EmptyInputs) {
  dm::LocalFeatures none;
  EXPECT_EQ(rw::merge_feature_rewrites(none, none)->size(), 0u);
  auto base = local_set({feature("A", "ADD"), placeholder("E")});
  EXPECT_EQ(rw::merge_feature_rewrites(*base, none)->keys(), (Names{"A"}));
}

// The names this component provides, and a set on which each one has
// something to change.
const Names kProvided = {"rewrite_transform_method", "rewrite_eval_const", "rewrite_element_at_key_or_keys", "rewrite_bind_value",
                         "rewrite_bound_feature_definitions", "rewrite_external_table", "rewrite_bind_columns",
                         "rewrite_function_external"};

// Compares a readable snapshot taken earlier with the set as it is now. The snapshot is needed
// because the rewrites change the set in place, leaving no earlier set to compare with. A diff
// without a boolean `has_changes` counts as no change.
bool changed(const sh::ValueMap &before, const dm::LocalFeatures &after) {
  const sh::ValueMap diff = dm::compare_local_features_readable(before, dm::local_features_to_readable_format(after));
  const sh::Value *has = diff.find("has_changes");
  return has && has->is_bool() && has->as_bool();
}

// Returns a newly built set on each call, so that one rewrite's changes can't give or take work
// from the next. Some features depend on others: E looks up through IDX into ARR, and BVS binds X,
// which is an ADD and not an INPUT; that is what strict mode rejects.
std::shared_ptr<dm::LocalFeatures> set_with_work() {
  return local_set({
      feature("T", "TRANSFORM", {{"method", text("LAMBDA")}}),
      feature("EC", "EVAL_CONST",
              {{"formula", text("1 + 2")}, {"type", dm::Expression::LiteralType(dm::scalar("BIGINT"))}}),
      feature("ARR", "ARRAY_CONSTRUCTOR", {}, dm::array_of(dm::scalar("BIGINT"))),
      feature("IDX", "INDEX_UNIQUE", {{"base", id("ARR")}}),
      feature("E", "ELEMENT_AT_KEY", {{"index", id("IDX")}, {"key", lit(1)}}),
      feature("X", "ADD", {{"a", lit(1)}}),
      feature("BV", "BIND_VALUE", {{"value", lit(3)}, {"features", arr({id("IN")})}}),
      feature("IN", "INPUT", {{"type", dm::Expression::LiteralType(dm::scalar("BIGINT"))}}),
      feature("BVS", "BIND_VALUES", {{"array", id("ARR")}, {"features", arr({id("X")})}}),
      feature("COLS", "EXTERNAL_COLUMNS",
              {{"source_columns", arr({text("a")})},
               {"aliases", arr({empty()})},
               {"types", arr({dm::Expression::LiteralType(dm::scalar("BIGINT"))})},
               {"bound_columns", arr({text("a")})},
               {"bound_features", arr({id("IN")})},
               {"source_type", text("CSV")},
               {"source_content", text("a\n1")}}),
      feature("BC", "BIND_COLUMNS",
              {{"columns", arr({text("a")})},
               {"source_type", text("JSON")},
               {"source_content", text("[{\"a\": 1}]")},
               {"features", arr({id("IN")})}}),
      feature("EXT", "EXTERNAL_SQL",
              {{"query", text("SELECT 1 AS a")},
               {"on_condition", empty()},
               {"type", dm::Expression::LiteralType(dm::row_of({dm::row_field("a", dm::scalar("BIGINT"))}))}}),
  });
}

struct Chains : ::testing::Test {
  // Registers the operations before each test, since the set's rewrite methods and the chain steps
  // depend on them being registered.
  void SetUp() override { tarnwick::orchestrator::register_engine_components(); }
};

// Each step starts from its own set, must change it, and in the base chain must then find nothing
// to do on a second run. The per-query chain is checked for the change alone.
TEST_F(Chains, EveryProvidedRewriteRunsFromBothTablesOnTheSetItself) {
  RecordingOperation infer("infer_attributes");
  tarnwick::orchestrator::ServicesOverride over;
  EvalConstDoubles eval_const;
  eval_const.bind(over);
  // The canned SQL matches the EC feature of the set: its formula 1 + 2 gives 3, and EC_TYPE
  // carries the declared type BIGINT.
  eval_const.query_sql = "SELECT 3 AS EC, 'BIGINT' AS EC_TYPE";
  size_t in_base = 0, in_per_query = 0;
  for (const auto &step : tarnwick::orchestrator::base_rewrite_chain()) {
    // Steps of other components are passed over. A provided name absent from the chain would pass
    // unnoticed here, which is why the runs are counted and checked at the end.
    if (std::find(kProvided.begin(), kProvided.end(), step.method) == kProvided.end()) continue;
    SCOPED_TRACE(step.method);
    ++in_base;
    ASSERT_TRUE(dm::registered_local_features_operation(step.method));
    auto lf = set_with_work();
    const sh::ValueMap before = dm::local_features_to_readable_format(*lf);
    const bool strict = std::string(step.method) == "rewrite_bound_feature_definitions";
    if (strict) {
      // The entry runs it in strict mode: X is bound but computed.
      EXPECT_THROW(step.run(*lf), sh::UserException);
      // Called directly with strict mode off, because `step.run` would raise again on X. The
      // snapshot `before` still describes the set as built, so the comparison below covers this
      // run.
      lf->rewrite_bound_feature_definitions(false);
    } else {
      step.run(*lf);
    }
    EXPECT_TRUE(changed(before, *lf));
    // A second run finds nothing left to rewrite.
    const sh::ValueMap once = dm::local_features_to_readable_format(*lf);
    // The repeat must use the same mode as the first run, as the strict entry was shown to raise
    // on this set.
    if (strict) lf->rewrite_bound_feature_definitions(false);
    else step.run(*lf);
    EXPECT_FALSE(changed(once, *lf));
  }
  for (const auto &row : tarnwick::translator::per_query_rewrite_chain()) {
    if (std::find(kProvided.begin(), kProvided.end(), row.method) == kProvided.end()) continue;
    SCOPED_TRACE(row.method);
    ++in_per_query;
    auto lf = set_with_work();
    const sh::ValueMap before = dm::local_features_to_readable_format(*lf);
    // Goes by name through the set's own operation call and not through a step's `run`, so this
    // also checks that the names in the per-query table can be dispatched.
    lf->call_operation(row.method);
    EXPECT_TRUE(changed(before, *lf));
  }
  // All eight provided names must have run in the base chain, against five of them per query.
  EXPECT_EQ(in_base, kProvided.size());
  // Constant evaluation, the key look-up, the external table, bind columns
  // and external split also run per query.
  EXPECT_EQ(in_per_query, 5u);
}

TEST_F(Chains, ARewriteThatRemovesNamesLeavesThemRemovedThroughItsMethod) {
  // Kept so that the last line can put the real operation back; registration lives outside the set
  // and would outlast this test's `lf`.
  auto previous = dm::registered_local_features_operation("rewrite_bind_value");
  // The replacement only removes X and returns an empty value, so the check below can pass only if
  // the method works on the caller's set and does not merge the removed name back.
  dm::register_local_features_operation("rewrite_bind_value", [](dm::LocalFeatures &set, const sh::CallArgs &) {
    set.pop("X");
    return sh::Value();
  });
  auto lf = set_with_work();
  lf->rewrite_bind_value();
  EXPECT_FALSE(lf->contains("X"));
  dm::register_local_features_operation("rewrite_bind_value", previous);
}

TEST_F(Chains, AnUnregisteredRewriteRaisesAndIsNeverSkipped) {
  auto lf = set_with_work();
  // Taken out after the set is built, so the call below finds no operation under its name.
  dm::unregister_local_features_operation("rewrite_transform_method");
  try {
    lf->rewrite_transform_method();
    // Reached only if the call returns normally. It records a failure without leaving the test, so
    // the registration below still happens.
    ADD_FAILURE() << "expected an error";
  } catch (const sh::ApplicationException &e) {
    EXPECT_EQ(e.code(), dm::codes::kLocalFeaturesOperationNotRegistered);
  }
  // Registering again restores the operation for later use and shows that the failed call left the
  // set usable: T, whose method is LAMBDA, now becomes TRANSFORM_L.
  rw::register_feature_rewrites_component();
  lf->rewrite_transform_method();
  EXPECT_EQ(lf->get("T")->function, "TRANSFORM_L");
}

}  // namespace
