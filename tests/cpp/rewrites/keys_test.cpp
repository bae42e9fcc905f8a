// Keys of TRANSFORM_U and ARRAY_MERGE_JOIN_FN features: `feature_keys` and
// the intermediary nodes they add.
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/rewrite_features_array_merge_join.h"
#include "components/translator/rewrites/rewrite_features_transform_u.h"
#include "graph_fixture.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;

namespace {

using Keys = GraphRewrites;

dm::FeaturePtr array_of(const std::string &name, std::vector<dm::ExprPtr> items) {
  return feature(name, "ARRAY_CONSTRUCTOR", {{"expressions", arr(std::move(items))}});
}
// `by` defaults to an empty expression, so a case that leaves it out makes the rewrite find its
// keys through `from`. The fixed query only fills the parameter and plays no part in the keys.
dm::FeaturePtr transform(const std::string &name, dm::ExprPtr from, dm::ExprPtr by = empty()) {
  return feature(name, "TRANSFORM_U", {{"from", std::move(from)}, {"by", std::move(by)}, {"query", text("SELECT 1")}});
}

// Sources a transform can read: over two inputs, over literals only, over
// an INPUT_TRANSFORM_L, over a binding and over an external query.
std::vector<dm::FeaturePtr> sources() {
  // Built anew on each call, because the rewrite edits features in place and one case must not see
  // another's changes. K feeds none of the other sources, so it can turn up as a key only when BY
  // names it.
  return {input("A"),
          input("B"),
          array_of("OVER_INPUTS", {id("A"), id("B")}),
          array_of("CONSTANT", {lit(1), lit(2)}),
          feature("L", "INPUT_TRANSFORM_L"),
          array_of("OVER_LAMBDA", {id("L")}),
          feature("BV", "BIND_VALUES", {{"array", id("CONSTANT")}, {"features", arr({id("A")})}}),
          array_of("OVER_BINDING", {id("BV")}),
          feature("EXT", "EXTERNAL_SQL", {{"query", text("SELECT 1 AS a")}}),
          input("K")};
}

TEST_F(Keys, TransformUKeyPerSource) {
  struct Case {
    const char *why;
    dm::FeaturePtr t;
    Names keys;  // {"<error>"} for TRANSFORM-MISSING-AGGREGATION-KEY
  };
  // A marker rather than an empty list, since an empty key list is itself a valid result: a
  // constant FROM gives one.
  const Names error{"<error>"};
  const std::vector<Case> cases = {
      {"BY wins over inputs", transform("T", id("OVER_INPUTS"), id("K")), {"K"}},
      {"inputs in closure order", transform("T", id("OVER_INPUTS")), {"A", "B"}},
      {"constant FROM", transform("T", id("CONSTANT")), {}},
      {"INPUT_TRANSFORM_L is no input", transform("T", id("OVER_LAMBDA")), {}},
      {"FROM over BIND_VALUES", transform("T", id("OVER_BINDING")), error},
      {"FROM is an external source", transform("T", id("EXT")), error},
      {"empty FROM", transform("T", empty()), error},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    auto set = sources();
    set.push_back(c.t);
    // A set of its own per case means `intermediary_nodes` starts out empty and can be compared as
    // a whole below.
    auto lf = local_set(set);
    if (c.keys == error) {
      auto e = raised<sh::UserException>([&] { rw::rewrite_features_transform_u(*lf); });
      EXPECT_EQ(e.code(), rw::codes::kTransformMissingAggregationKey);
      EXPECT_EQ(e.message(),
                "No clear key was found in the dependency chain of the TRANSFORM function. Please specify the key "
                "explicitly using the BY clause.");
      continue;
    }
    rw::rewrite_features_transform_u(*lf);
    EXPECT_EQ(param_texts(c.t, "feature_keys"), c.keys);
    // Each key is recorded as an intermediary node too, the one from BY included. A transform over
    // constants adds none.
    EXPECT_EQ(lf->intermediary_nodes, c.keys);
  }
}

TEST_F(Keys, TransformUHelpersAndASecondRun) {
  auto t = transform("T", id("OVER_INPUTS"));
  auto set = sources();
  set.push_back(t);
  auto lf = local_set(set);
  EXPECT_EQ(rw::get_input_features_from_dependencies("A", *lf), (Names{"A"}));  // the feature itself counts
  EXPECT_TRUE(rw::is_constant_context("CONSTANT", *lf));
  EXPECT_FALSE(rw::is_constant_context("A", *lf));
  // Resting on no INPUT is not enough to be constant: EXT reads none, yet its query rules it out.
  // This is what separates a constant FROM, which gets empty keys, from an external one, which
  // raises.
  EXPECT_FALSE(rw::is_constant_context("EXT", *lf));
  rw::rewrite_features_transform_u(*lf);
  // The second run sets `feature_keys` again, so it still holds A, B, but appends to
  // `intermediary_nodes` without removing duplicates, which leaves A, B, A, B.
  rw::rewrite_features_transform_u(*lf);
  EXPECT_EQ(param_texts(t, "feature_keys"), (Names{"A", "B"}));
  EXPECT_EQ(lf->intermediary_nodes, (Names{"A", "B", "A", "B"}));
}

TEST_F(Keys, ArrayMergeJoinKeysAndRepeatedIntermediaryNodes) {
  // M1 and M2 read the same arrays, so they get equal keys and show whether repeated nodes are
  // kept. M3 reads only a constant array.
  auto m1 = feature("M1", "ARRAY_MERGE_JOIN_FN", {{"expressions", arr({id("ARR1"), id("ARR2")})}});
  auto m2 = feature("M2", "ARRAY_MERGE_JOIN_FN", {{"expressions", arr({id("ARR1"), id("ARR2")})}});
  auto lone = feature("M3", "ARRAY_MERGE_JOIN_FN", {{"expressions", arr({id("CONST")})}});
  // IN3 is reached only through a feature literal.
  auto lf = local_set({input("A"), input("B"), input("IN3"), array_of("ARR1", {id("A")}),
                       feature("ARR2", "ARRAY_CONSTRUCTOR", {{"expressions", arr({id("B")})}, {"of", feat_lit("IN3")}}),
                       array_of("CONST", {lit(1)}), m1, m2, lone});
  rw::rewrite_features_array_merge_join(*lf);
  // The closure's order: ARR1, ARR2, then ARR2's own (B, IN3), then A.
  const Names keys{"B", "IN3", "A"};
  EXPECT_EQ(param_texts(m1, "feature_keys"), keys);
  EXPECT_EQ(param_texts(m2, "feature_keys"), keys);
  EXPECT_EQ(param_texts(lone, "feature_keys"), Names{});
  // Three nodes from M1, the same three from M2 and none from M3: six entries, with the duplicates
  // kept.
  EXPECT_EQ(lf->intermediary_nodes, (Names{"B", "IN3", "A", "B", "IN3", "A"}));

  // With nothing to rewrite, both this pass and the external ML pass must leave the features and
  // the node list as they were.
  auto none = local_set({input("A")});
  rw::rewrite_features_array_merge_join(*none);
  rw::rewrite_external_ml(*none);
  EXPECT_EQ(none->keys(), (Names{"A"}));
  EXPECT_TRUE(none->intermediary_nodes.empty());
}

}  // namespace
