// Aggregates computed together per grouping, and aggregates inside a
// transform bound to the query's own GROUP BY and WHERE.
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/rewrite_features_agg_full_table.h"
#include "components/translator/rewrites/rewrite_features_agg_transform.h"
#include "datamodel/misc/models.h"
#include "graph_fixture.h"
#include "shared/alphanum_hash.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;

namespace {

// Builds an aggregate whose argument is the feature X, so two results of this helper differ in
// function, grouping and filter but not in what they aggregate. An empty `group_by` still gives
// the parameter, as an empty array, which is how the tests write a whole-table aggregate.
dm::FeaturePtr agg(const std::string &name, const std::string &function, const Names &group_by,
                   dm::ExprPtr where = empty()) {
  std::vector<dm::ExprPtr> keys;
  for (const auto &k : group_by) keys.push_back(id(k));
  return feature(name, function, {{"expr", id("X")}, {"group_by", arr(keys)}, {"where", where}});
}

using FullTable = GraphRewrites;

// S and C both group by CUSTOMER_ID, so one AGGREGATE computes both. Each member is copied under a
// reference name, and its own name then holds an EXTRACT that picks its result by position, so S
// and C can still be looked up by name.
TEST_F(FullTable, SharedGroupingBecomesOneAggregateWithPositionalExtracts) {
  auto s = agg("S", "AGG_SUM", {"CUSTOMER_ID"}), c = agg("C", "AGG_COUNT", {"CUSTOMER_ID"});
  auto lf = local_set({input("X"), input("CUSTOMER_ID"), s, c});
  rw::rewrite_features_agg_full_table(*lf);

  const std::string aggregate = "AGGREGATE_2E94FFU6";
  // The literal name pins the hash itself, while this line ties it to the grouping text
  // "CUSTOMER_ID". It is an ASSERT because the lookups below go through that name.
  ASSERT_EQ(aggregate, "AGGREGATE_" + sh::alphanum_hash("CUSTOMER_ID"));
  // S and C keep their places in the set; the shared aggregate and then the two copies are
  // appended after them.
  EXPECT_EQ(lf->keys(), (Names{"X", "CUSTOMER_ID", "S", "C", aggregate, "FEATURE_OR_FIELD_24G1QG38",
                               "FEATURE_OR_FIELD_UT4S4BZ7"}));
  EXPECT_EQ(rw::feature_to_feature_ref("S"), "FEATURE_OR_FIELD_24G1QG38");
  EXPECT_EQ(rw::feature_to_feature_ref("C"), "FEATURE_OR_FIELD_UT4S4BZ7");

  const auto a = lf->get(aggregate);
  EXPECT_EQ(a->function, "AGGREGATE");
  EXPECT_EQ(a->params.keys(), (Names{"group_by", "features"}));
  // The group_by compared is that of C, the last member. Here both members list the same key, and
  // the next test shows the choice with differing key orders.
  EXPECT_EQ(param(a, "group_by"), param(c, "group_by"));
  const auto copies = literal_features(param(a, "features"));
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0], lf->get("FEATURE_OR_FIELD_24G1QG38"));  // the very object stored under the reference
  EXPECT_EQ(copies[1], lf->get("FEATURE_OR_FIELD_UT4S4BZ7"));
  EXPECT_EQ(copies[0]->function, "AGG_SUM");
  EXPECT_EQ(copies[0]->name, "FEATURE_OR_FIELD_24G1QG38");
  EXPECT_EQ(param(copies[0], "expr"), param(s, "expr"));
  // `s` still holds the original object although the set now has an EXTRACT under "S": the copy
  // was renamed, not the member.
  EXPECT_EQ(s->name, "S");  // the member itself is untouched

  // Positions count from 1 in the order of the `features` array: S is copies[0] and so position 1,
  // C is copies[1] and so position 2.
  for (const auto &[name, position] : std::vector<std::pair<std::string, int64_t>>{{"S", 1}, {"C", 2}}) {
    const auto e = lf->get(name);
    EXPECT_EQ(e->function, "EXTRACT");
    EXPECT_EQ(e->params.keys(), (Names{"base", "fields", "positions", "as_fields", "mode"}));
    EXPECT_EQ(param(e, "base")->get_value_identifier(), aggregate);
    EXPECT_EQ(param(e, "positions")->get_value_int(), position);
    EXPECT_TRUE(param(e, "fields")->is_empty());
    EXPECT_EQ(param(e, "mode")->get_value_str(), "FUNCTION");
  }
}

TEST_F(FullTable, GroupingsAreSetsAndEachNumbersFromOne) {
  // (A, B) and (B, A) share a grouping that takes the later group_by; the
  // whole-table aggregates share another; an AGGREGATE member takes part.
  auto ab = agg("AB", "AGG_SUM", {"A", "B"}), ba = agg("BA", "AGG_MAX", {"B", "A"});
  auto t1 = agg("T1", "AGG_SUM", {}), t2 = feature("T2", "AGGREGATE", {{"group_by", arr({})}, {"features", arr({})}});
  auto lone = agg("LONE", "AGG_SUM", {"A"});
  // The two shared groupings are interleaved on purpose: AB, T1, LONE, BA, T2. Numbering by place
  // in the set would give BA 4, while numbering inside its grouping gives 2.
  auto lf = local_set({input("A"), input("B"), input("X"), ab, t1, lone, ba, t2});
  rw::rewrite_features_agg_full_table(*lf);

  const std::string g1 = "AGGREGATE_" + sh::alphanum_hash("A, B"), g2 = "AGGREGATE_" + sh::alphanum_hash("");
  // The keys come in as B, A and still hash as "A, B", so the order written in a GROUP BY does not
  // split a grouping. An empty key list hashes the empty text, which names the whole-table
  // grouping.
  EXPECT_EQ(rw::_group_by_to_group_by_ref(arr({id("B"), id("A")}), *lf), sh::alphanum_hash("A, B"));
  ASSERT_TRUE(lf->contains(g1) && lf->contains(g2));
  EXPECT_EQ(param(lf->get(g1), "group_by"), param(ba, "group_by"));
  EXPECT_EQ(lf->get("AB")->function, "EXTRACT");
  EXPECT_EQ(param(lf->get("AB"), "positions")->get_value_int(), 1);
  EXPECT_EQ(param(lf->get("BA"), "positions")->get_value_int(), 2);
  EXPECT_EQ(param(lf->get("T1"), "positions")->get_value_int(), 1);
  EXPECT_EQ(param(lf->get("T2"), "positions")->get_value_int(), 2);
  EXPECT_EQ(literal_features(param(lf->get(g2), "features"))[1]->function, "AGGREGATE");
  EXPECT_EQ(lf->get("LONE"), lone);  // a grouping of one is left alone
  // Groupings in the order of their first member.
  const Names keys = lf->keys();
  // AB stands before T1 in the set, so the aggregate of (A, B) is added before the whole-table
  // one.
  EXPECT_LT(std::find(keys.begin(), keys.end(), g1), std::find(keys.begin(), keys.end(), g2));
}

// The first set has one aggregate and one ADD, so no grouping has two members and no names are
// added. The second shows that a missing group_by is an error, unlike the empty array that means
// the whole table.
TEST_F(FullTable, NothingToDoAndAggregateWithoutGroupBy) {
  auto plain = local_set({input("A"), agg("ONE", "AGG_SUM", {"A"}), feature("B", "ADD", {{"a", id("A")}})});
  const auto before = plain->keys();
  rw::rewrite_features_agg_full_table(*plain);
  EXPECT_EQ(plain->keys(), before);

  auto bare = local_set({input("X"), feature("S", "AGG_SUM", {{"expr", id("X")}})});
  auto e = raised<sh::ApplicationException>([&] { rw::rewrite_features_agg_full_table(*bare); });
  EXPECT_EQ(e.code(), "PARAM-NOT-FOUND");
}

using InTransform = GraphRewrites;

// Fills in the clauses that the transform rewrite reads. The names become identifier lists, while
// WHERE and HAVING are single expressions, with `empty()` standing for an absent clause.
std::shared_ptr<dm::QueryAttributes> query(const Names &select, dm::ExprPtr where, dm::ExprPtr having,
                                           const Names &order_by, const Names &group_by) {
  auto q = dm::QueryAttributes::create();
  q->select = dm::Expression::IdentifierList(select);
  q->where = std::move(where);
  q->having = std::move(having);
  q->order_by = dm::Expression::IdentifierList(order_by);
  q->group_by = dm::Expression::IdentifierList(group_by);
  return q;
}

// S starts with its own grouping and filter and M with neither, so the test covers both replacing
// and filling in. The query's expressions win in both cases.
TEST_F(InTransform, AggregatesTakeTheQuerysGroupByAndWhere) {
  auto s = agg("S", "AGG_SUM", {"OLD"}, id("OWN_FILTER")), m = agg("M", "AGG_MAX", {});
  auto lf = local_set({input("X"), input("K"), input("F"), s, m});
  auto q = query({"K", "S", "M"}, id("F"), empty(), {"S", "K"}, {"K"});
  const Names nodes = rw::rewrite_features_agg_transform(*lf, q.get());
  // The final nodes are the selected names, then those of WHERE, HAVING and ORDER BY, each name
  // once at its first appearance. S and K come again in ORDER BY and add nothing, and S's old
  // filter OWN_FILTER is absent.
  EXPECT_EQ(nodes, (Names{"K", "S", "M", "F"}));
  for (const char *name : {"S", "M"}) {
    EXPECT_EQ(param(lf->get(name), "group_by"), q->group_by) << name;
    EXPECT_EQ(param(lf->get(name), "where"), q->where) << name;
  }
  // S and M are aggregates already, so no placeholder metric is added.
  EXPECT_FALSE(lf->contains(rw::kFakeAggregationMetric));
}

// With no aggregate in the set, the rewrite adds a sum of the constant 1 carrying the query's
// GROUP BY. V and K come from SELECT, F from WHERE, H from HAVING, and ORDER BY adds just Z, which
// is listed although the set has no such feature.
TEST_F(InTransform, PlaceholderOnlyWithoutAggregatesAndFinalNodeOrder) {
  auto lf = local_set({input("K"), input("F"), input("H"), feature("V", "ADD", {{"a", id("K")}})});
  auto q = query({"V", "K"}, id("F"), id("H"), {"H", "Z", "V"}, {"K"});
  EXPECT_EQ(rw::rewrite_features_agg_transform(*lf, q.get()), (Names{"V", "K", "F", "H", "Z"}));
  const auto fake = lf->get(rw::kFakeAggregationMetric);
  ASSERT_TRUE(fake);
  EXPECT_EQ(fake->function, "AGG_SUM");
  EXPECT_EQ(fake->params.keys(), (Names{"expr", "group_by", "where"}));
  EXPECT_EQ(param(fake, "expr")->get_value_int(), 1);
  EXPECT_EQ(param(fake, "group_by"), q->group_by);
  EXPECT_TRUE(param(fake, "where")->is_empty());  // not the query's WHERE

  // Selected, it is a final node like any other; empty clauses add nothing.
  auto again = local_set({input("K")});
  auto selects_it = query({rw::kFakeAggregationMetric}, empty(), empty(), {}, {});
  EXPECT_EQ(rw::rewrite_features_agg_transform(*again, selects_it.get()), (Names{rw::kFakeAggregationMetric}));

  // Empty names are dropped and repeats keep their first place, so five entries become A, B.
  EXPECT_EQ(rw::_sanitize_nodes({"A", "", "B", "A", ""}), (Names{"A", "B"}));
  // The query attributes are required: a null pointer raises a coded error instead of leaving the
  // set as it was.
  auto e = raised<sh::ApplicationException>([&] { rw::rewrite_features_agg_transform(*lf, nullptr); });
  EXPECT_EQ(e.code(), rw::codes::kQueryAttributesRequired);
}

}  // namespace
