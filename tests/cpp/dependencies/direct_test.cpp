// Direct dependencies: the expression walk, the generic rule and one row per
// row of the function rule table.
#include <gtest/gtest.h>

#include <algorithm>

#include "../common/feature_fixtures.h"
#include "../datamodel/test_support.h"
#include "components/translator/dependencies.h"

namespace tr = tarnwick::translator;
using namespace tw_test;
using Names = std::vector<std::string>;

namespace {

// The language functions the rules look up, declared once for the program.
struct Functions : ::testing::Environment {
  // Filled once before the first test and shared by all of them, so a function added here changes
  // what the rules find in every test of the program.
  std::unique_ptr<Declared> d;
  void SetUp() override {
    // MY_UDF is absent from these declarations, and
    // UnregisteredFunctionWritesOnlyANonEmptyCallerMap depends on that.
    d = std::make_unique<Declared>(Names{"ADD", "ARRAY_CONSTRUCTOR"});
    for (const char *agg : {"SUM", "AGG_SUM", "CORR", "APPROX_PERCENTILE"})
      d->add(agg, sh::FunctionCategoryEnum::GROUP_BY__NUMERIC);
  }
  void TearDown() override { d.reset(); }
};
// GoogleTest takes ownership of the environment and deletes it, so this pointer must not be
// deleted. The initializer runs during static initialization, before the tests start.
const auto *const kFunctions = ::testing::AddGlobalTestEnvironment(new Functions);

Names direct(const dm::LocalFeatures &lf, const std::string &name, bool follow,
             dm::FeatureDependencyList *extra = nullptr) {
  // The callee takes the extra list before the flag, the reverse of this helper's order.
  return tr::compute_direct_dependencies(name, lf, extra, follow);
}

}  // namespace

TEST(ExpressionDependencies, PreOrderThroughArraysAndRows) {
  auto lf = local_set({});
  auto nested = arr({id("a"), row({id("b"), id("a")}), arr({id("c")})});
  // The walk keeps repeats: a, then b and a from the row, then c from the inner array. Dropping
  // duplicates is left to the rules that use the walk.
  EXPECT_EQ(tr::extract_dependencies_from_expr(nested, *lf, false), (Names{"a", "b", "a", "c"}));
  EXPECT_EQ(tr::extract_dependencies_from_expr(arr({}), *lf, true), Names{});
  EXPECT_EQ(tr::extract_dependencies_from_expr(feat_lit("f"), *lf, true), Names{"f"});
  // With the flag off a feature literal gives no name; a plain literal and an empty expression
  // give none either.
  EXPECT_EQ(tr::extract_dependencies_from_expr(arr({feat_lit("f"), lit(1), empty()}), *lf, false), Names{});
  // The local set holds no ghost, so the walk reports identifiers without checking that they
  // exist.
  EXPECT_EQ(tr::extract_dependencies_from_expr(id("ghost"), *lf, false), Names{"ghost"});
}

TEST(ExpressionDependencies, DeepNestingWalksWithoutRecursion) {
  dm::ExprPtr e = id("leaf");
  // Odd steps wrap in an array and add one x, even steps wrap in a row and add nothing. 100000
  // steps thus give 50000 x plus the leaf, 50001 names. The nested value is always the first item,
  // so the leaf must come out first although it lies deepest.
  for (int i = 0; i < 100000; ++i) e = (i % 2) ? arr({e, id("x")}) : row({e});
  auto names = tr::extract_dependencies_from_expr(e, *local_set({}), false);
  // This must be an ASSERT: it leaves the test on a wrong size, before front() could read an empty
  // list.
  ASSERT_EQ(names.size(), 50001u);
  EXPECT_EQ(names.front(), "leaf");
  // Frees the 100000 nested levels inside the test, so releasing such a chain is exercised as well
  // as walking it.
  e.reset();
}

TEST(GenericRule, ParamsThenAdditionalDependencies) {
  auto lf = local_set({feature("f", "ADD", {{"a", id("x")}, {"b", arr({id("f"), id("y"), id("x")})}, {"c", feat_lit("z")}}),
                       feature("none", "ADD")});
  dm::FeatureDependencyList extra{{"f", {"w", "y", "f"}}, {"other", {"q"}}};
  // From the parameters, f itself and the second x are dropped and the literal z is skipped, which
  // leaves x, y. The extra list then adds w, skips the known y and keeps f: a feature's own name
  // is dropped only when its parameters read it.
  EXPECT_EQ(tr::compute_direct_dependencies_generic("f", *lf, &extra, false), (Names{"x", "y", "w", "f"}));
  EXPECT_EQ(tr::compute_direct_dependencies_generic("f", *lf, nullptr, true), (Names{"x", "y", "z"}));
  EXPECT_EQ(tr::compute_direct_dependencies_generic("none", *lf, &extra, false), Names{});

  // A long list of reads, with repeats and the feature itself, keeps each
  // name once in the order first read, however many there are.
  for (int n : {5, 40}) {
    std::vector<dm::ExprPtr> reads;
    Names expected;
    for (int i = n; i > 0; --i)
      for (const std::string r : {"r" + std::to_string(i), std::string("long"), "r" + std::to_string(i % 3 + 1)}) {
        reads.push_back(id(r));
        // For n = 5 the reads start r5, long, r3, r4, long, r2, r3, long, r1, so the expected list
        // is r5, r3, r4, r2, r1. The feature's own name, long, is left out.
        if (r != "long" && std::find(expected.begin(), expected.end(), r) == expected.end()) expected.push_back(r);
      }
    auto wide = local_set({feature("long", "ADD", {{"a", arr(reads)}})});
    // r1 has been read already and adds nothing; extra and the feature's own name go to the end,
    // in that order.
    dm::FeatureDependencyList more{{"long", {"r1", "extra", "long"}}};
    EXPECT_EQ(tr::compute_direct_dependencies_generic("long", *wide, nullptr, false), expected) << n;
    expected.push_back("extra");
    expected.push_back("long");
    EXPECT_EQ(tr::compute_direct_dependencies_generic("long", *wide, &more, false), expected) << n;
  }
  // No feature ghost exists here, yet the error is about the flag: an unset flag is refused before
  // the name is looked up.
  auto o = error_message_of([&] { tr::compute_direct_dependencies_generic("ghost", *lf, nullptr, std::nullopt); });
  EXPECT_EQ(o, "follow_feature_literals needs to be explicitely set to True or False.");
}

TEST(DirectRules, OneRowPerFunctionFamily) {
  auto sql = [](const std::string &s) { return text(s); };
  // Names such as x, b and src have no feature in this set; the rules list what a feature reads
  // without resolving it.
  auto lf = local_set({
      feature("in", "INPUT"),
      feature("val_id", "VALUE", {{"value", id("x")}}),
      feature("val_lit", "BIND_VALUE", {{"value", lit(1)}}),
      feature("up", "IS_UPSTREAM_OF", {{"a", id("ignored")}}),
      feature("tr", "TRANSFORM_A", {{"from", id("src")}, {"by", feat_lit("k1")}, {"feature_keys", arr({id("k2"), feat_lit("k3"), lit(1)})}}),
      feature("tr_bare", "TRANSFORM_L", {{"from", id("src")}}),
      feature("ext", "EXTEND", {{"base", id("b")}}),
      feature("amj", "ARRAY_MERGE_JOIN_FN", {{"expressions", arr({id("e1"), lit(2), id("e2")})}, {"feature_keys", arr({id("e1"), feat_lit("k")})}}),
      feature("var", "VARIANT", {{"base", id("b")}, {"replacement", arr({id("r1"), lit(1)})}}),
      feature("mac", "MACRO", {{"base", id("b")}, {"inputs", arr({id("i1")})}}),
      feature("xt", "EXTRACT", {{"base", id("b")}}),
      feature("xft", "EXTRACT_FROM_TABLE", {{"table", id("t")}}),
      feature("bs", "BIND_SQL"),
      feature("bc", "BIND_COLUMNS"),
      feature("bv", "BIND_VALUES", {{"array", id("arr")}}),
      feature("ewb", "EXTERNAL_WITH_BINDINGS"),
      feature("esq", "EXTERNAL_SQL_QUERY",
              {{"query", sql("SELECT * FROM t WHERE SELF.col=%NAME AND x = '%NOT_A_REF' AND y='it''s %NOPE'")},
               {"on_condition", sql("f.id=%ID")}}),
      feature("esq_id", "EXTERNAL_VIEW_QUERY", {{"query", id("q")}, {"on_condition", sql("%ID")}}),
      feature("redis", "EXTERNAL_REDIS", {{"key", id("k")}}),
      feature("agg", "SUM", {{"expr", id("x")}, {"group_by", arr({id("g1"), id("g2")})}, {"where", id("w")}}),
      feature("agg2", "AGG_SUM", {{"expr", lit(1)}, {"group_by", arr({})}, {"where", empty()}}),
      feature("corr", "CORR", {{"expr_y", id("y")}, {"expr_x", id("x")}, {"group_by", arr({})}, {"where", empty()}}),
      feature("pct", "APPROX_PERCENTILE", {{"expr", id("x")}, {"percentile", id("p")}, {"group_by", arr({})}, {"where", empty()}}),
      feature("plain", "ADD", {{"a", id("x")}, {"b", feat_lit("y")}}),
  });
  struct Row {
    const char *feature;
    // Matters for var and mac, which list nothing when it is false, and for plain, which then
    // leaves out its literal y.
    bool follow;
    // Compared as a vector, so the order counts as well as the names.
    Names expected;
  };
  // In esq only %NAME and %ID count. The other two marks stand inside quoted strings, and the
  // doubled quote in it''s does not end its string. In agg the where name comes before the
  // group_by names, although the parameters are given the other way round. In up the two names are
  // fixed and its parameter is not read.
  const Row rows[] = {
      {"in", true, {}},
      {"val_id", false, {"x"}},
      {"val_lit", false, {}},
      {"up", false, {"NAME", "DEPENDENCIES"}},
      {"tr", false, {"src", "k1", "k2", "k3"}},  // key literals count whatever the flag
      {"tr_bare", false, {"src"}},
      {"ext", false, {"b"}},
      {"amj", false, {"e1", "e2", "k"}},
      {"var", true, {"b", "r1"}},
      {"var", false, {}},
      {"mac", true, {"b", "i1"}},
      {"mac", false, {}},
      {"xt", false, {"b"}},
      {"xft", false, {"t"}},
      {"bs", true, {}},
      {"bc", true, {}},
      {"bv", false, {"arr"}},
      {"ewb", true, {}},
      {"esq", false, {"NAME", "ID"}},
      {"esq_id", false, {"ID"}},
      {"redis", false, {"k"}},
      {"agg", false, {"x", "w", "g1", "g2"}},
      {"agg2", false, {}},
      {"corr", false, {"y", "x"}},
      {"pct", false, {"x", "p"}},
      {"plain", false, {"x"}},
      {"plain", true, {"x", "y"}},
  };
  for (const auto &r : rows) EXPECT_EQ(direct(*lf, r.feature, r.follow), r.expected) << r.feature << " " << r.follow;
  {
    // The lists an open scope keeps are the same, names made on the way
    // (feature literals, names read out of SQL texts) included, and so is
    // each one asked for again.
    tr::DependencyMemoScope kept(*lf);
    // The second pass asks for lists already computed in this scope. The rows also ask for var,
    // mac and plain under both flag values, so a kept list must not answer for the other flag.
    for (int pass = 0; pass < 2; ++pass)
      for (const auto &r : rows)
        EXPECT_EQ(direct(*lf, r.feature, r.follow), r.expected) << "kept " << r.feature << " " << r.follow;
  }

  // The additional dependencies follow the rule's names, each name once;
  // an empty name there passes, in the rule's own names it does not.
  dm::FeatureDependencyList extra{{"in", {"a", "a", ""}}, {"up", {"NAME", "z"}}};
  // The rule for in gives no names itself, so the result is the extra list with its second a
  // dropped.
  EXPECT_EQ(direct(*lf, "in", false, &extra), (Names{"a", ""}));
  EXPECT_EQ(direct(*lf, "up", false, &extra), (Names{"NAME", "DEPENDENCIES", "z"}));
}

TEST(DirectRules, Refusals) {
  auto lf = local_set({
      feature("w_lit", "SUM", {{"expr", id("x")}, {"group_by", arr({})}, {"where", dm::Expression::Literal(sh::Value(true), sh::DataTypeEnum::BOOLEAN)}}),
      feature("g_lit", "SUM", {{"expr", id("x")}, {"group_by", arr({id("g"), lit(1)})}, {"where", empty()}}),
      feature("blank", "EXTEND", {{"base", id("")}}),
      feature("no_on", "EXTERNAL_SQL_QUERY", {{"query", id("q")}}),
  });
  struct Row {
    const char *feature;
    std::string code, message;
  };
  // One literal among the group_by identifiers is enough for a refusal, as g_lit shows with g and
  // 1. In no_on the query is present, and the message lists the keys the feature does have.
  const Row rows[] = {
      {"w_lit", "AGGREGATE-WHERE-NOT-BOOLEAN", "When computing w_lit, the WHERE clause cannot be a literal, even TRUE or FALSE."},
      {"g_lit", "AGGREGATE-GROUP-BY-NOT-IDENTIFIER", "When computing g_lit, the GROUP BY clause cannot contain literals."},
      {"blank", "DEPENDENCY-EMPTY", "Dependency is empty"},
      {"no_on", "PARAM-NOT-FOUND", "get_feature_param: param_name='on_condition' of feature_name='no_on' not found in feature.params.keys()=dict_keys(['query'])"},
  };
  for (const auto &r : rows) {
    EXPECT_EQ(error_code_of([&] { direct(*lf, r.feature, false); }), r.code);
    EXPECT_EQ(error_message_of([&] { direct(*lf, r.feature, false); }), r.message);
  }
  // Holds until the end of the test, so both lookups of ghost below run with an empty value as the
  // registry store.
  sh::RegistryStoreScope none{sh::Value()};
  EXPECT_EQ(error_code_of([&] { tr::compute_direct_dependencies("ghost", *lf, nullptr, std::nullopt); }),
            "FOLLOW-FEATURE-LITERALS-NOT-SET");
  // The same name as above, now with the flag set, gets past the flag check and fails on the
  // lookup.
  EXPECT_EQ(error_code_of([&] { direct(*lf, "ghost", false); }), "FEATURE-NOT-FOUND");
}

TEST(DirectRules, UnregisteredFunctionWritesOnlyANonEmptyCallerMap) {
  auto lf = local_set({feature("u", "MY_UDF", {{"a", id("x")}})});
  dm::FeatureDependencyList empty_map;
  // The function's own name joins the result after the parameter names, even though the caller's
  // map stays empty.
  EXPECT_EQ(direct(*lf, "u", false, &empty_map), (Names{"x", "MY_UDF"}));
  EXPECT_TRUE(empty_map.empty());
  dm::FeatureDependencyList caller{{"other", {"o"}}, {"u", {"replaced"}}};
  EXPECT_EQ(direct(*lf, "u", false, &caller), (Names{"x", "MY_UDF"}));
  // The entry for u is overwritten, not extended, and its old content, replaced, does not reach
  // the result either. The entry for other and the key order stay as they were.
  EXPECT_EQ(*caller.find("u"), Names{"MY_UDF"});
  EXPECT_EQ(caller.keys(), (Names{"other", "u"}));
}

TEST(DirectRules, AggregateReadsItsInlineFeatures) {
  // The inline feature shares its name with a local feature: the inline one
  // is the one read.
  auto inline_s = feature("s", "ADD", {{"a", id("x")}, {"b", id("t")}});
  auto inline_t = feature("t", "ADD", {{"a", id("y")}});
  auto lf = local_set({feature("s", "ADD", {{"a", id("local_only")}}),
                       feature("agg", "AGGREGATE", {{"features", arr({dm::Expression::LiteralFeature(inline_s),
                                                                      dm::Expression::LiteralFeature(inline_t)})}})});
  // s gives x and t, then t gives y. The name t stays in the list although an inline feature has
  // that name, and local_only is absent because the local s is not read.
  EXPECT_EQ(direct(*lf, "agg", false), (Names{"x", "t", "y"}));

  // A name given twice reads its later feature in the place of the first;
  // an aggregate of many inline features lists each name read once, in the
  // order first read.
  for (int n : {3, 30}) {
    std::vector<dm::ExprPtr> items{dm::Expression::LiteralFeature(feature("s", "ADD", {{"a", id("gone")}}))};
    // These lead because the last s takes the first one's place, so gone never appears. For n = 3
    // the whole list is late, x, r0, r1, r2; the x read by each m feature is already known.
    Names expected{"late", "x"};
    for (int i = 0; i < n; ++i) {
      const std::string r = "r" + std::to_string(i);
      items.push_back(dm::Expression::LiteralFeature(feature("m" + std::to_string(i), "ADD", {{"a", id(r)}, {"b", id("x")}})));
      expected.push_back(r);
    }
    items.push_back(dm::Expression::LiteralFeature(feature("s", "ADD", {{"a", id("late")}, {"b", id("x")}})));
    auto wide = local_set({feature("agg", "AGGREGATE", {{"features", arr(items)}})});
    EXPECT_EQ(direct(*wide, "agg", false), expected) << n;
  }
}
