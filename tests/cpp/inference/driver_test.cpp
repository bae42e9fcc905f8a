// The inference driver over a feature set, and the hub operations that
// run it.
#include <algorithm>

#include "components/orchestrator/services.h"
#include "components/translator/dependencies.h"
#include "components/translator/inference/driver.h"
#include "components/translator/inference/rules.h"
#include "components/translator/inference/typing.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "inference_fixtures.h"

namespace tw_inference {
namespace {

using Answer = std::optional<inf::RuleResult>;
using Names = std::vector<std::string>;
using inf::compute_local_features_with_inferred_attributes;
using sh::RestrictionEnum;

// Every test declaration: ADD types BIGINT pairs; NEEDS_RULE has no
// signature, so only a rule types it.
class Driver : public InferenceTest {
 protected:
  static void SetUpTestSuite() {
    auto restricted = [](const std::string &name, std::vector<RestrictionEnum> r) {
      auto d = decl(name, {"x"}, {{D::GUESS, D::BIGINT}});
      d.restrictions = std::move(r);
      return d;
    };
    decls_ = new Decls{decl("INPUT"),
                       decl("UDF", {"config"}),
                       decl("ADD", {"x", "y"}, {{D::BIGINT, D::BIGINT, D::BIGINT}}),
                       decl("NEEDS_RULE", {"x"}),
                       decl("TRANSFORM_L", {"from", "fields"}),
                       restricted("OFF", {RestrictionEnum::OFFLINE}),
                       restricted("DUCK", {RestrictionEnum::DUCKDB}),
                       restricted("TRINO_ONLINE", {RestrictionEnum::ONLINE, RestrictionEnum::TRINO}),
                       restricted("NONE", {})};
  }
  static void TearDownTestSuite() { delete decls_; }
  static Decls *decls_;
};
Decls *Driver::decls_ = nullptr;

dm::FeaturePtr add(const std::string &name, dm::ExprPtr x, dm::ExprPtr y) {
  return tw_test::feature(name, "ADD", {{"x", std::move(x)}, {"y", std::move(y)}});
}

std::string type_text(const dm::LocalFeatures &set, const std::string &name) {
  auto f = set.get(name);
  return f && f->feature_type ? f->feature_type->str() : "None";
}

Names restriction_names(const dm::LocalFeatures &set, const std::string &name) {
  Names out;
  for (const auto &v : set.get(name)->restrictions.as_list())
    out.emplace_back(sh::enum_name(*sh::enum_cast<RestrictionEnum>(v)));
  return out;
}

// Records the order in which NEEDS_RULE features are typed.
Names &typed_order() {
  static Names order;
  return order;
}
Answer record_and_type(inf::InferenceContext &ctx) {
  if (ctx.function != "NEEDS_RULE") return std::nullopt;
  typed_order().push_back(ctx.feature_name);
  return ctx.r(dm::scalar("BIGINT"));
}

TEST_F(Driver, VisitsByLayerThenByName) {
  inf::ScopedInferenceRule rule("_infer_simple_functions", &record_and_type);
  typed_order().clear();
  // top reads B and A (one layer) which both read c (a layer below).
  auto set = typed_set({tw_test::feature("top", "ADD", {{"x", id("B")}, {"y", id("A")}}),
                        tw_test::feature("B", "NEEDS_RULE", {{"x", id("c")}}),
                        tw_test::feature("A", "NEEDS_RULE", {{"x", id("c")}}),
                        tw_test::feature("c", "NEEDS_RULE", {{"x", lit(1)}})});
  EXPECT_EQ(inf::inference_visiting_order({"top"}, *set, false), (Names{"c", "A", "B", "top"}));
  dm::LocalFeatures &out = compute_local_features_with_inferred_attributes({"top"}, *set, false);
  EXPECT_EQ(&out, set.get());
  EXPECT_EQ(typed_order(), (Names{"c", "A", "B"}));
  EXPECT_EQ(set->get("top")->signature, "ADD.BIGINT.BIGINT.BIGINT");
  EXPECT_EQ(set->get("A")->signature, "NEEDS_RULE.custom.BIGINT");
}

// Within a layer, names order by their bytes, however long the head they
// share and wherever past it they differ (one name heading
// another included).
TEST_F(Driver, NamesOfALayerOrderByTheirBytes) {
  const Names names = {"UNNAMED_FEATURE_ABCDEFGH_2", "UNNAMED_FEATURE_ABCDEFGH", "UNNAMED_FEATURE_ABCDEFGH_10",
                       "UNNAMED_FEATURE_AB",         "UNNAMED_FEATURE_abc", "UNNAMED_FEATURE_ABCDEFGH_1",
                       "UNNAMED_FEATURE_"};
  std::vector<dm::FeaturePtr> features{input("in")};
  for (const std::string &n : names) features.push_back(add(n, id("in"), lit(1)));
  auto set = typed_set(features);
  Names expected = names;
  std::sort(expected.begin(), expected.end());
  expected.insert(expected.begin(), "in");
  EXPECT_EQ(inf::inference_visiting_order(names, *set, false), expected);
}

// A feature sits one layer above its highest dependency, whatever the
// order the walk meets them in; a cycle is refused with its members named
// before anything is typed.
TEST_F(Driver, LayersFollowTheLongestPathAndCyclesAreRefused) {
  auto set = typed_set({add("top", id("mid"), id("low")), add("mid", id("low"), lit(1)), add("low", id("in"), lit(1)),
                        input("in"), add("b_side", id("in"), lit(2))});
  EXPECT_EQ(inf::inference_visiting_order({"top", "b_side"}, *set, false), (Names{"in", "b_side", "low", "mid", "top"}));

  auto cyclic = typed_set({add("a", id("b"), lit(1)), add("b", id("c"), lit(1)), add("c", id("a"), id("in")),
                           input("in"), add("x", id("a"), lit(1))});
  const Raised r = raised([&] { compute_local_features_with_inferred_attributes({"x"}, *cyclic, false); });
  EXPECT_EQ(r.code, "CYCLE-DETECTED");
  EXPECT_NE(r.message.find("a, b, c"), std::string::npos) << r.message;
  EXPECT_EQ(type_text(*cyclic, "x"), "None");
}

TEST_F(Driver, UserFunctionsAreRegisteredBeforeAnythingIsTyped) {
  const char *config = R"({"positions": ["x"], "templates": {"SQL": "{{x}} * 2"}, "signatures": [["BIGINT", "BIGINT"]]})";
  auto udf = tw_test::feature("double_it", "UDF", {{"config", text(config)}}, ty("UDF"));
  // `bad` (layer 0) fails before the UDF's own layer is reached: the UDF is
  // registered all the same, and nothing typed before the failure is undone.
  auto set = typed_set({udf, tw_test::feature("a_ok", "ADD", {{"x", lit(1)}, {"y", lit(2)}}),
                        tw_test::feature("bad", "ADD", {{"x", text("a")}, {"y", lit(1)}}),
                        tw_test::feature("call", "double_it", {{"x", id("a_ok")}})});
  EXPECT_EQ(inf::inference_visiting_order({"bad", "call"}, *set, false), (Names{"a_ok", "bad", "double_it", "call"}));
  EXPECT_EQ(raised([&] { compute_local_features_with_inferred_attributes({"bad", "call"}, *set, false); }).code,
            "FUNCTION-SIGNATURE-UNKNOWN");
  EXPECT_TRUE(dm::get_function_registry().is_function_registered_or_alias("double_it"));
  EXPECT_EQ(type_text(*set, "a_ok"), "BIGINT");
  EXPECT_EQ(type_text(*set, "call"), "None");

  set->get("bad")->params.set("x", lit(5));
  compute_local_features_with_inferred_attributes({"call"}, *set, false);
  EXPECT_EQ(set->get("call")->signature, "DOUBLE_IT.BIGINT.BIGINT");
}

TEST_F(Driver, KnownTypesStayWhileRestrictionsAndParameterTypesAreRedone) {
  auto x_ref = id("x");
  x_ref->set_type(std::make_shared<dm::UnknownType>());
  auto known_ref = id("x");
  known_ref->set_type(ty("DOUBLE"));
  auto literal = lit(3);
  auto known = tw_test::feature("k", "OFF", {{"x", x_ref}, {"y", known_ref}, {"z", literal}}, ty("VARCHAR"));
  known->signature = "KEPT";
  known->restrictions = sh::Value(sh::ValueList{sh::Value("TRINO")});
  auto set = typed_set({known, input("x")});
  compute_local_features_with_inferred_attributes({"k"}, *set, false);
  EXPECT_EQ(type_text(*set, "k"), "VARCHAR");
  EXPECT_EQ(set->get("k")->signature, "KEPT");
  EXPECT_EQ(restriction_names(*set, "k"), (Names{"OFFLINE"}));
  EXPECT_EQ(x_ref->type->str(), "BIGINT");
  EXPECT_EQ(known_ref->type->str(), "DOUBLE");
  EXPECT_EQ(literal->type->str(), "BIGINT");
}

TEST_F(Driver, RestrictionsTravelOneLevelWithFeatureLiteralsFollowed) {
  // x (OFFLINE) names y (DUCKDB) through a feature literal; z reads x.
  auto set = typed_set({tw_test::feature("y", "DUCK", {{"x", lit(1)}}),
                        tw_test::feature("x", "OFF", {{"x", feat_lit("y")}}),
                        tw_test::feature("w", "TRINO_ONLINE", {{"x", lit(1)}}),
                        tw_test::feature("z", "NONE", {{"x", arr({id("x"), id("w")})}})});
  compute_local_features_with_inferred_attributes({"z"}, *set, false);
  EXPECT_EQ(restriction_names(*set, "x"), (Names{"OFFLINE", "DUCKDB"}));
  // In declaration order (OFFLINE, DUCKDB, TRINO, ..., ONLINE), once each.
  EXPECT_EQ(restriction_names(*set, "z"), (Names{"OFFLINE", "TRINO", "ONLINE"}));
  // Without following literals y is no part of the closure.
  EXPECT_EQ(type_text(*set, "y"), "None");
  EXPECT_EQ(inf::infer_feature_restrictions("y", *set), (std::vector<RestrictionEnum>{RestrictionEnum::DUCKDB}));

  // Following literals, the walk's own dependencies give the same answers,
  // and y joins the closure.
  auto followed = typed_set({tw_test::feature("y", "DUCK", {{"x", lit(1)}}),
                             tw_test::feature("x", "OFF", {{"x", feat_lit("y")}}),
                             tw_test::feature("w", "TRINO_ONLINE", {{"x", lit(1)}}),
                             tw_test::feature("z", "NONE", {{"x", arr({id("x"), id("w")})}})});
  compute_local_features_with_inferred_attributes({"z"}, *followed, true);
  EXPECT_EQ(restriction_names(*followed, "x"), (Names{"OFFLINE", "DUCKDB"}));
  EXPECT_EQ(restriction_names(*followed, "z"), (Names{"OFFLINE", "TRINO", "ONLINE"}));
  EXPECT_EQ(restriction_names(*followed, "y"), (Names{"DUCKDB"}));
}

// AGGREGATE reads the parameters of its inline features: one of them names
// y through a feature literal, which its restrictions count even when the
// walk does not follow literals.
TEST_F(Driver, AggregateRestrictionsReadTheFeatureLiteralsOfItsInlineFeatures) {
  Decls aggregate{decl("AGGREGATE", {"features"})};
  auto held = [](dm::FeaturePtr f) {
    return std::make_shared<dm::LiteralExpr>(sh::Value(std::static_pointer_cast<sh::HostObject>(f)),
                                             dm::scalar("FEATURE"));
  };
  auto by_literal = tw_test::feature("i1", "OFF", {{"x", feat_lit("y")}});
  auto by_name = tw_test::feature("i2", "NONE", {{"x", id("w")}});
  auto set = typed_set({tw_test::feature("y", "DUCK", {{"x", lit(1)}}),
                        tw_test::feature("w", "TRINO_ONLINE", {{"x", lit(1)}}),
                        tw_test::feature("g", "AGGREGATE", {{"features", arr({held(by_literal), held(by_name)})}},
                                         ty("BIGINT"))});
  compute_local_features_with_inferred_attributes({"g"}, *set, false);
  EXPECT_EQ(restriction_names(*set, "g"), (Names{"DUCKDB", "TRINO", "ONLINE"}));
}

// Declarations are read once per function while the registries stay as
// they are: a function the request declares between two walks (shadowing
// the global one) gives the next walk its own restrictions.
TEST_F(Driver, RestrictionsFollowAFunctionDeclaredBetweenWalks) {
  auto set = typed_set({tw_test::feature("a", "NONE", {{"x", lit(1)}}), tw_test::feature("b", "NONE", {{"x", id("a")}})});
  compute_local_features_with_inferred_attributes({"b"}, *set, false);
  EXPECT_EQ(restriction_names(*set, "b"), Names{});

  auto own = std::make_shared<dm::FunctionConfig>(*dm::get_function_config("NONE"));
  own->restrictions = std::vector<RestrictionEnum>{RestrictionEnum::OFFLINE};
  dm::get_local_function_registry().add_function(own);
  compute_local_features_with_inferred_attributes({"b"}, *set, false);
  EXPECT_EQ(restriction_names(*set, "a"), (Names{"OFFLINE"}));
  EXPECT_EQ(restriction_names(*set, "b"), (Names{"OFFLINE"}));

  // Declared again under the same name: the registry's map keeps its size
  // and generation, yet the next walk reads the new declaration.
  auto again = std::make_shared<dm::FunctionConfig>(*own);
  again->restrictions = std::vector<RestrictionEnum>{RestrictionEnum::ONLINE};
  dm::get_local_function_registry().add_function(again);
  compute_local_features_with_inferred_attributes({"b"}, *set, false);
  EXPECT_EQ(restriction_names(*set, "a"), (Names{"ONLINE"}));
  EXPECT_EQ(restriction_names(*set, "b"), (Names{"ONLINE"}));
}

TEST_F(Driver, TransformLFieldsArePreparedBeforeTyping) {
  struct Seen {
    const dm::LocalFeatures *copy = nullptr;
    const dm::LocalFeatures *explicit_set = nullptr;
    size_t fields_at_typing = 0;
  };
  static Seen seen;
  seen = {};
  // The engine's own rules are bound first, so that the scoped rule below
  // replaces the transform rule for the whole test.
  tarnwick::orchestrator::register_engine_components();
  inf::ScopedInferenceRule rule("_infer_transforms", [](inf::InferenceContext &ctx) -> Answer {
    if (ctx.function != "TRANSFORM_L") return std::nullopt;
    seen.fields_at_typing = ctx.feature->param("fields")->get_inner_exprs().size();
    return ctx.r(dm::array_of(dm::row_of({dm::row_field("a", dm::scalar("BIGINT"))})));
  });
  auto field_a = tw_test::feature("a", "ADD", {{"x", lit(1)}, {"y", lit(1)}}, ty("BIGINT"));
  auto field_b = tw_test::feature("b", "ADD", {{"x", lit(1)}, {"y", lit(1)}}, ty("BIGINT"));
  auto where = text("w");

  tarnwick::orchestrator::ServicesOverride over;
  over->compute_local_fields_with_inferred_attributes_transform_l.bind(
      [&](const std::string &name, const dm::LocalFeaturesPtr &copy) {
        EXPECT_EQ(name, "t");
        seen.copy = copy.get();
        return typed_set({field_a, field_b});
      });
  over->compute_explicit_fields_transform_l.bind([&](const std::string &, const dm::LocalFeaturesPtr &set) {
    seen.explicit_set = set.get();
    dm::ExprMap out;
    out.set("where", where);
    return out;
  });
  auto set = typed_set({input("rows", "VARCHAR"),
                        tw_test::feature("t", "TRANSFORM_L", {{"from", id("rows")}, {"fields", text("a, b")}})});
  compute_local_features_with_inferred_attributes({"t"}, *set, false);
  EXPECT_NE(seen.copy, nullptr);
  EXPECT_NE(seen.copy, set.get());
  EXPECT_EQ(seen.explicit_set, set.get());
  EXPECT_EQ(seen.fields_at_typing, 2u);
  const auto fields = set->get("t")->param("fields")->get_inner_exprs();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->get_value_feature(), field_a);
  EXPECT_EQ(fields[1]->get_type()->str(), "FEATURE");
  EXPECT_EQ(set->get("t")->param("where"), where);
  EXPECT_EQ(set->get("t")->signature, "TRANSFORM_L.custom.ARRAY<ROW<a BIGINT>>");

  auto no_fields = typed_set({input("rows"), placed(tw_test::feature("t", "TRANSFORM_L", {{"from", id("rows")}}), 4)});
  Raised r = raised([&] { compute_local_features_with_inferred_attributes({"t"}, *no_fields, false); });
  EXPECT_EQ(r.code, "PARAMETER-FIELDS-NOT-FOUND");
  EXPECT_EQ(r.message, "Parameter 'fields' not found in feature_name_ordered='t'");
  EXPECT_EQ(r.line, 4);

  // An operation nobody provides is an error, never skipped.
  over->compute_explicit_fields_transform_l.clear();
  set->get("t")->feature_type = std::make_shared<dm::UnknownType>();
  EXPECT_EQ(raised([&] { compute_local_features_with_inferred_attributes({"t"}, *set, false); }).code,
            "COMPONENT-NOT-REGISTERED");
}

// A typed set noted as such is walked again only where it changed since:
// in the set itself or in a copy of it.
TEST_F(Driver, NotedSetIsWalkedAgainOnlyWhereItChanged) {
  inf::ScopedInferenceRule rule("_infer_simple_functions", &record_and_type);
  auto base = typed_set({tw_test::feature("a", "NEEDS_RULE", {{"x", lit(1)}}),
                         tw_test::feature("b", "NEEDS_RULE", {{"x", id("a")}}),
                         tw_test::feature("d", "DUCK", {{"x", id("b")}})});
  compute_local_features_with_inferred_attributes(base->keys(), *base, false);
  inf::remember_inferred_set(*base, false);
  ASSERT_EQ(restriction_names(*base, "d"), Names{"DUCKDB"});

  auto walk = [](dm::LocalFeatures &set, const Names &names, bool follow = false) {
    typed_order().clear();
    compute_local_features_with_inferred_attributes(names, set, follow);
    return typed_order();
  };
  auto same = base->clone();
  EXPECT_EQ(walk(*same, {"d"}), Names{});
  EXPECT_EQ(type_text(*same, "d"), "BIGINT");

  // A type taken away is given back; so is a walk's restriction list, and
  // the type of a parameter naming a feature.
  auto untyped = base->clone();
  untyped->get("b")->feature_type = nullptr;
  EXPECT_EQ(walk(*untyped, {"d"}), Names{"b"});
  EXPECT_EQ(type_text(*untyped, "b"), "BIGINT");
  auto unrestricted = base->clone();
  unrestricted->get("d")->restrictions = sh::Value::list();
  unrestricted->get("d")->param("x")->set_type(std::make_shared<dm::UnknownType>());
  EXPECT_EQ(walk(*unrestricted, {"d"}), Names{});
  EXPECT_EQ(restriction_names(*unrestricted, "d"), Names{"DUCKDB"});
  EXPECT_EQ(unrestricted->get("d")->param("x")->type->str(), "BIGINT");

  // A feature added, or a set not wholly typed when noted: walked.
  auto grown = base->clone();
  grown->set("e", tw_test::feature("e", "NEEDS_RULE", {{"x", id("d")}}));
  EXPECT_EQ(walk(*grown, {"e"}), Names{"e"});
  auto flagged = base->clone();
  flagged->get("b")->feature_type = nullptr;
  inf::remember_inferred_set(*flagged, false);
  EXPECT_FALSE(flagged->inference_memo.valid);  // not every feature typed
  EXPECT_EQ(walk(*flagged, {"b"}, true), Names{"b"});

  // A set lent the noted records has nothing to walk; a record it takes
  // its own copy of to change, or replaces, is walked again.
  auto lent = base->share();
  EXPECT_EQ(walk(*lent, {"d"}), Names{});
  lent->writable("b")->feature_type = nullptr;
  EXPECT_EQ(walk(*lent, {"d"}), Names{"b"});
  auto replaced = base->share();
  replaced->set("a", tw_test::feature("a", "NEEDS_RULE", {{"x", lit(2)}}));
  EXPECT_EQ(walk(*replaced, {"d"}), Names{"a"});
  EXPECT_EQ(type_text(*replaced, "a"), "BIGINT");

  // The original keeps what it had through every change of its copies.
  EXPECT_EQ(walk(*base, {"d"}), Names{});
  EXPECT_EQ(type_text(*base, "b"), "BIGINT");
  EXPECT_FALSE(base->contains("e"));
  EXPECT_EQ(restriction_names(*base, "d"), Names{"DUCKDB"});
}

// NEEDS_RULE takes the type of its input "x" (recording the order).
Answer record_and_pass_through(inf::InferenceContext &ctx) {
  if (ctx.function != "NEEDS_RULE") return std::nullopt;
  typed_order().push_back(ctx.feature_name);
  return ctx.r(ctx.param_type("x"));
}

// Each feature is typed once: again only when an input it reads was given
// another type since (a rewrite replacing the input's record), and then so
// are the features reading it in turn; the others keep what they had.
TEST_F(Driver, FeatureIsTypedAgainOnlyWhenAnInputChangedType) {
  inf::ScopedInferenceRule rule("_infer_simple_functions", &record_and_pass_through);
  auto set = typed_set({input("in"), input("steady"), tw_test::feature("b", "NEEDS_RULE", {{"x", id("in")}}),
                        tw_test::feature("c", "NEEDS_RULE", {{"x", id("b")}}),
                        tw_test::feature("d", "NEEDS_RULE", {{"x", id("steady")}})});
  auto walk = [&](const Names &names) {
    typed_order().clear();
    compute_local_features_with_inferred_attributes(names, *set, false);
    return typed_order();
  };
  EXPECT_EQ(walk({"c", "d"}), (Names{"b", "d", "c"}));
  EXPECT_EQ(walk({"c", "d"}), Names{});
  // A copy of the set keeps the types as they are: nothing to type again.
  auto copy = set->clone();
  typed_order().clear();
  compute_local_features_with_inferred_attributes({"c", "d"}, *copy, false);
  EXPECT_EQ(typed_order(), Names{});

  // The input is replaced by a record of the same type: nothing is typed again.
  set->set("steady", input("steady"));
  EXPECT_EQ(walk({"c", "d"}), Names{});
  // Of another type: what reads it, directly or not, is typed again.
  set->set("in", input("in", "VARCHAR"));
  EXPECT_EQ(walk({"c", "d"}), (Names{"b", "c"}));
  for (const char *name : {"b", "c"}) {
    EXPECT_EQ(type_text(*set, name), "VARCHAR") << name;
    EXPECT_EQ(set->get(name)->signature, "NEEDS_RULE.custom.VARCHAR") << name;
  }
  EXPECT_EQ(type_text(*set, "d"), "BIGINT");
  EXPECT_EQ(walk({"c", "d"}), Names{});
}

// A rewrite between two walks: what it changed is walked again, and so is
// what reads it, typed again when the type it reads changed and given the
// restrictions of what it reads now.
TEST_F(Driver, WalkAfterARewriteSeesWhatItChanged) {
  inf::ScopedInferenceRule rule("_infer_simple_functions", &record_and_pass_through);
  auto set = typed_set({input("in"), tw_test::feature("b", "NEEDS_RULE", {{"x", id("in")}}),
                        tw_test::feature("c", "NEEDS_RULE", {{"x", id("b")}}),
                        tw_test::feature("d", "NEEDS_RULE", {{"x", id("c")}})});
  auto walk = [&] {
    typed_order().clear();
    compute_local_features_with_inferred_attributes({"d"}, *set, false);
    return typed_order();
  };
  EXPECT_EQ(walk(), (Names{"b", "c", "d"}));
  EXPECT_EQ(type_text(*set, "d"), "BIGINT");

  // The input's own record given another type.
  set->get("in")->feature_type = dm::scalar("VARCHAR");
  EXPECT_EQ(walk(), (Names{"b", "c", "d"}));
  for (const char *name : {"b", "c", "d"}) EXPECT_EQ(type_text(*set, name), "VARCHAR") << name;

  // b replaced by a restricted record of the same type: nothing is typed,
  // and what reads b takes its restrictions (one level only).
  auto duck = tw_test::feature("b", "DUCK", {{"x", id("in")}});
  duck->feature_type = set->get("b")->feature_type;
  set->set("b", duck);
  ASSERT_EQ(restriction_names(*set, "c"), Names{});
  EXPECT_EQ(walk(), Names{});
  EXPECT_EQ(restriction_names(*set, "b"), Names{"DUCKDB"});
  EXPECT_EQ(restriction_names(*set, "c"), Names{"DUCKDB"});
  EXPECT_EQ(restriction_names(*set, "d"), Names{});
  EXPECT_EQ(walk(), Names{});
}

// A copy lent a noted set, changed by rewrites between its walks: a feature
// reading a replaced record of the same type and kind keeps what it had;
// one reading a record of another type is typed again, and one reading a
// record of another function takes that function's restrictions, walk
// after walk of the same copy.
TEST_F(Driver, LentCopyWalksWhatReadsAReplacedRecord) {
  inf::ScopedInferenceRule rule("_infer_simple_functions", &record_and_pass_through);
  auto base = typed_set({input("in"), tw_test::feature("b", "NEEDS_RULE", {{"x", id("in")}}),
                         tw_test::feature("c", "NEEDS_RULE", {{"x", id("b")}})});
  compute_local_features_with_inferred_attributes(base->keys(), *base, false);
  inf::remember_inferred_set(*base, false);
  auto walk = [](dm::LocalFeatures &set) {
    typed_order().clear();
    compute_local_features_with_inferred_attributes({"c"}, set, false);
    return typed_order();
  };

  auto same = base->share();
  same->set("in", input("in"));
  EXPECT_EQ(walk(*same), Names{});
  EXPECT_EQ(type_text(*same, "c"), "BIGINT");

  auto restricted = base->share();
  auto duck = tw_test::feature("b", "DUCK", {{"x", id("in")}});
  duck->feature_type = base->get("b")->feature_type;
  restricted->set("b", duck);
  EXPECT_EQ(walk(*restricted), Names{});
  EXPECT_EQ(restriction_names(*restricted, "c"), Names{"DUCKDB"});
  EXPECT_EQ(restriction_names(*base, "c"), Names{});

  // Two rewrites, each followed by a walk of the copy.
  auto twice = base->share();
  auto b = tw_test::feature("b", "NEEDS_RULE", {{"x", id("in")}});
  b->feature_type = base->get("b")->feature_type;
  twice->set("b", b);
  EXPECT_EQ(walk(*twice), Names{});
  twice->set("in", input("in", "VARCHAR"));
  EXPECT_EQ(walk(*twice), (Names{"b", "c"}));
  EXPECT_EQ(type_text(*twice, "c"), "VARCHAR");
  EXPECT_EQ(type_text(*base, "c"), "BIGINT");
}

// A noted record that names a feature through a feature literal counts
// that feature's restrictions even in walks that do not follow literals:
// a lent copy whose named feature was replaced by one of another function
// walks the record again, in its first walk and in later ones.
TEST_F(Driver, LentRecordNamingAFeatureLiteralSeesItsReplacement) {
  auto base = typed_set({tw_test::feature("y", "DUCK", {{"x", lit(1)}}),
                         tw_test::feature("x", "OFF", {{"x", feat_lit("y")}}),
                         tw_test::feature("z", "NONE", {{"x", id("y")}})});
  compute_local_features_with_inferred_attributes(base->keys(), *base, false);
  inf::remember_inferred_set(*base, false);
  ASSERT_TRUE(base->inference_memo.valid);
  ASSERT_EQ(restriction_names(*base, "x"), (Names{"OFFLINE", "DUCKDB"}));

  for (int walks = 1; walks <= 2; ++walks) {
    auto lent = base->share();
    auto trino = tw_test::feature("y", "TRINO_ONLINE", {{"x", lit(1)}});
    trino->feature_type = base->get("y")->feature_type;
    lent->set("y", trino);
    for (int w = 0; w < walks; ++w) compute_local_features_with_inferred_attributes({"x", "z"}, *lent, false);
    EXPECT_EQ(restriction_names(*lent, "x"), (Names{"OFFLINE", "TRINO", "ONLINE"})) << walks;
    EXPECT_EQ(restriction_names(*lent, "z"), (Names{"TRINO", "ONLINE"})) << walks;
  }
  EXPECT_EQ(restriction_names(*base, "x"), (Names{"OFFLINE", "DUCKDB"}));
}

// Walks of one set under one dependency scope (the plannings of a query):
// a walk after another passes over what that walk left as it was, and
// redoes whatever was changed in place or replaced since.
TEST_F(Driver, WalkOfTheSameSetRedoesOnlyWhatChangedSinceTheLastOne) {
  inf::ScopedInferenceRule rule("_infer_simple_functions", &record_and_pass_through);
  struct Case {
    const char *what;
    std::function<void(dm::LocalFeatures &)> change;
    Names typed;
    const char *type_of_d;
    Names restrictions_of_c;
  };
  const std::vector<Case> cases = {
      {"nothing", [](dm::LocalFeatures &) {}, {}, "BIGINT", {}},
      {"type taken away", [](dm::LocalFeatures &s) { s.get("b")->feature_type = nullptr; }, {"b"}, "BIGINT", {}},
      {"input of another type", [](dm::LocalFeatures &s) { s.set("in", input("in", "VARCHAR")); },
       {"b", "c", "d"}, "VARCHAR", {}},
      {"input typed otherwise in place",
       [](dm::LocalFeatures &s) { s.get("in")->feature_type = dm::scalar("VARCHAR"); }, {"b", "c", "d"}, "VARCHAR",
       {}},
      {"restricted record of the same type",
       [](dm::LocalFeatures &s) {
         auto duck = tw_test::feature("b", "DUCK", {{"x", id("in")}});
         duck->feature_type = s.get("b")->feature_type;
         s.set("b", duck);
       },
       {}, "BIGINT", {"DUCKDB"}},
      {"restrictions emptied in place",
       [](dm::LocalFeatures &s) {
         s.set("b", tw_test::feature("b", "DUCK", {{"x", id("in")}}));
         s.get("b")->feature_type = dm::scalar("BIGINT");
         compute_local_features_with_inferred_attributes({"d"}, s, false);
         s.get("c")->restrictions = sh::Value::list();
       },
       {}, "BIGINT", {"DUCKDB"}},
      {"parameter replaced",
       [](dm::LocalFeatures &s) { s.get("c")->params.set("x", id("in")); }, {}, "BIGINT", {}},
  };
  for (const Case &c : cases) {
    auto set = typed_set({input("in"), tw_test::feature("b", "NEEDS_RULE", {{"x", id("in")}}),
                          tw_test::feature("c", "NEEDS_RULE", {{"x", id("b")}}),
                          tw_test::feature("d", "NEEDS_RULE", {{"x", id("c")}})});
    tarnwick::translator::DependencyMemoScope scope(*set);
    compute_local_features_with_inferred_attributes({"d"}, *set, false);
    compute_local_features_with_inferred_attributes({"d"}, *set, false);
    c.change(*set);
    typed_order().clear();
    compute_local_features_with_inferred_attributes({"d"}, *set, false);
    EXPECT_EQ(typed_order(), c.typed) << c.what;
    EXPECT_EQ(type_text(*set, "d"), c.type_of_d) << c.what;
    EXPECT_EQ(restriction_names(*set, "c"), c.restrictions_of_c) << c.what;
    // What the walk left: the next one has nothing to do.
    typed_order().clear();
    compute_local_features_with_inferred_attributes({"d"}, *set, false);
    EXPECT_EQ(typed_order(), Names{}) << c.what;
  }

  // A parameter's type cleared in place is given back.
  auto set = typed_set({input("in"), tw_test::feature("b", "NEEDS_RULE", {{"x", id("in")}})});
  tarnwick::translator::DependencyMemoScope scope(*set);
  compute_local_features_with_inferred_attributes({"b"}, *set, false);
  set->get("b")->param("x")->set_type(std::make_shared<dm::UnknownType>());
  compute_local_features_with_inferred_attributes({"b"}, *set, false);
  EXPECT_EQ(set->get("b")->param("x")->type->str(), "BIGINT");

  // A cycle, or a feature reading itself, made since is refused as the
  // first walk refuses it.
  for (const char *reads : {"c", "b"}) {
    auto cyclic = typed_set({input("in"), tw_test::feature("b", "NEEDS_RULE", {{"x", id("in")}}),
                             tw_test::feature("c", "NEEDS_RULE", {{"x", id("b")}})});
    tarnwick::translator::DependencyMemoScope cyclic_scope(*cyclic);
    compute_local_features_with_inferred_attributes({"c"}, *cyclic, false);
    cyclic->get("b")->params.set("x", id(reads));
    const Raised r = raised([&] { compute_local_features_with_inferred_attributes({"c"}, *cyclic, false); });
    EXPECT_EQ(r.code, "CYCLE-DETECTED") << reads;
  }
}

TEST_F(Driver, HubOperations) {
  dm::unregister_local_features_operation("compute_local_features_base");
  dm::unregister_local_features_operation("infer_attributes");
  auto set = typed_set({add("a", id("b"), lit(1)), add("b", lit(1), lit(2)), add("c", lit(3), lit(4))});
  Raised before = raised([&] { set->compute_local_features_base(LanguageEnum::DUCKDB); });
  EXPECT_EQ(before.code, "LOCAL-FEATURES-OPERATION-NOT-REGISTERED");
  EXPECT_NE(before.message.find("type inference"), std::string::npos) << before.message;

  tarnwick::orchestrator::register_engine_components();
  inf::register_type_inference_component();
  // The test's ADD is typed by its signatures, not by the engine's rules.
  NoInferenceRules no_rules;
  set->infer_attributes({"a"}, false);
  EXPECT_EQ(type_text(*set, "a"), "BIGINT");
  EXPECT_EQ(type_text(*set, "b"), "BIGINT");
  EXPECT_EQ(type_text(*set, "c"), "None");

  auto base = tw_test::local_set({add("a", id("b"), lit(1)), add("b", lit(1), lit(2)), add("c", lit(3), lit(4))});
  base->compute_local_features_base(LanguageEnum::TRINO);
  EXPECT_EQ(base->get_language(), LanguageEnum::TRINO);
  for (const char *name : {"a", "b", "c"}) EXPECT_EQ(type_text(*base, name), "BIGINT") << name;

  // Stored features the base reads are loaded into it (after its own names)
  // and typed there, with the walk noted for the query plannings.
  {
    tw_test::StoreInRequest request;
    request.store->add(add("stored", lit(5), lit(6)));
    request.store->add(add("deeper", id("stored"), lit(7)));
    auto reads_stored = tw_test::local_set({add("x", id("deeper"), lit(1)), add("y", lit(2), lit(3))});
    reads_stored->compute_local_features_base(LanguageEnum::DUCKDB);
    EXPECT_EQ(reads_stored->keys(), (Names{"x", "y", "deeper", "stored"}));
    for (const char *name : {"x", "y", "deeper", "stored"}) EXPECT_EQ(type_text(*reads_stored, name), "BIGINT") << name;
    EXPECT_TRUE(reads_stored->inference_memo.valid);
  }

  sh::CallArgs args;
  args.keyword = {{"names", sh::Value("a")}, {"follow_feature_literals", sh::Value(false)}};
  EXPECT_THROW(set->call_operation("infer_attributes", args), sh::TypeError);
  args.keyword = {{"names", sh::Value(sh::ValueList{sh::Value("a")})}, {"follow_feature_literals", sh::Value()}};
  EXPECT_THROW(set->call_operation("infer_attributes", args), sh::TypeError);
}

}  // namespace
}  // namespace tw_inference
