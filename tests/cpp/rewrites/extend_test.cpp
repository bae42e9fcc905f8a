// EXTEND: binding resolution of one group, and the grouping feature and
// EXTRACTs that replace the EXTENDs of a set.
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/extend_bindings.h"
#include "components/translator/rewrites/rewrite_features_extend.h"
#include "graph_fixture.h"
#include "shared/alphanum_hash.h"
#include "shared/logging.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;

namespace {

using Extend = GraphRewrites;

// An input pairs with a base field during inference when both types carry the same entity, which
// is what the second argument sets.
dm::TypePtr tagged(const std::string &type, const std::string &entity) { return dm::scalar(type, entity); }
dm::ExprPtr fields(const Names &names) { return dm::Expression::LiteralFieldList(names); }

// `as` holds one alias for each name in `add`, and `empty()` stands for an alias the query did not
// give. With both binding lists left empty the rewrite has to infer the bindings from the entity
// tags.
dm::FeaturePtr extend(const std::string &name, dm::ExprPtr base, const Names &add, std::vector<dm::ExprPtr> as,
                      const Names &binding_fields = {}, const Names &binding_features = {}) {
  return feature(name, "EXTEND",
                 {{"base", std::move(base)},
                  {"features", dm::Expression::IdentifierList(add)},
                  {"as_fields", arr(std::move(as))},
                  {"binding_fields", fields(binding_fields)},
                  {"binding_features", dm::Expression::IdentifierList(binding_features)}});
}

// Orders (an array of rows whose `user` field is a USERS key) and the
// features of a user.
std::vector<dm::FeaturePtr> shop() {
  // The `user` field and USER_ID share the USERS tag, which is the only pair inference can find
  // here. PLAIN is an untagged scalar, used as a base that cannot be extended and as the second
  // member of a pair.
  return {
      input("USER_ID", tagged("BIGINT", "USERS")),
      feature("USER_NAME", "ADD", {{"a", id("USER_ID")}}),
      feature("USER_AGE", "ADD", {{"a", id("USER_ID")}}),
      input("ORDERS", dm::array_of(dm::row_of({dm::row_field("order_id", dm::scalar("BIGINT")),
                                               dm::row_field("user", tagged("BIGINT", "USERS"))}))),
      input("ONE_ORDER", dm::row_of({dm::row_field("user", tagged("BIGINT", "USERS"))})),
      input("PLAIN"),
  };
}

// E1 adds USER_NAME as `name`; E2 adds USER_NAME without an alias, and USER_AGE as `age`. One
// grouping feature computes both additions once, and each original name becomes an EXTRACT that
// picks its own fields from it.
TEST_F(Extend, TwoExtendsOverOneBaseShareOneGroupingFeature) {
  auto set = shop();
  auto e1 = extend("E1", id("ORDERS"), {"USER_NAME"}, {dm::Expression::LiteralField("name")});
  auto e2 = extend("E2", id("ORDERS"), {"USER_NAME", "USER_AGE"}, {empty(), dm::Expression::LiteralField("age")});
  set.push_back(e1);
  set.push_back(e2);
  auto lf = local_set(set);
  const std::vector<dm::FeaturePtr> before(set.begin(), set.end());
  rw::rewrite_features_extend(*lf);

  // The name depends on nothing but the base, which is how EXTENDs over the same base meet in one
  // group and why the test can compute it.
  const std::string grouping = "EXTEND_" + sh::alphanum_hash("ORDERS");
  const std::string name_ref = rw::feature_to_feature_ref("USER_NAME"), age_ref = rw::feature_to_feature_ref("USER_AGE");
  const auto g = lf->get(grouping);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->function, "EXTEND");
  EXPECT_EQ(g->params.keys(), (Names{"base", "features", "as_fields", "binding_fields", "binding_features", "catalog"}));
  EXPECT_EQ(param(g, "base")->get_value_identifier(), "ORDERS");
  // USER_NAME is requested by both EXTENDs but listed once, in order of first use.
  EXPECT_EQ(param_texts(g, "features"), (Names{"USER_NAME", "USER_AGE"}));
  // The shared row uses reference names instead of the aliases, because the two EXTENDs name
  // USER_NAME differently. The EXTRACTs map these references back to the alias each query feature
  // asked for.
  EXPECT_EQ(param_texts(g, "as_fields"), (Names{name_ref, age_ref}));
  EXPECT_EQ(param_texts(g, "binding_fields"), (Names{"USER"}));  // inferred from the USERS tags
  EXPECT_EQ(param_texts(g, "binding_features"), (Names{"USER_ID"}));
  // The catalog holds the definitions as the query wrote them.
  EXPECT_EQ(literal_features(param(g, "catalog")), before);
  // The definition object the query supplied stays as it was: the set gets new features under the
  // old names, and the catalog can go on holding the old ones.
  EXPECT_EQ(e1->function, "EXTEND");

  const auto x1 = lf->get("E1"), x2 = lf->get("E2");
  for (const auto &x : {x1, x2}) {
    EXPECT_EQ(x->function, "EXTRACT");
    EXPECT_EQ(x->params.keys(), (Names{"base", "positions", "fields", "as_fields", "mode"}));
    EXPECT_EQ(param(x, "base")->get_value_identifier(), grouping);
    EXPECT_EQ(param(x, "mode")->get_value_str(), "FUNCTION");
  }
  // The fields of the base row come first under their own names, followed by what this EXTEND
  // adds. E1 does not expose USER_AGE, although the shared row contains it.
  EXPECT_EQ(param_texts(x1, "fields"), (Names{"order_id", "user", name_ref}));
  EXPECT_EQ(param_texts(x1, "as_fields"), (Names{"order_id", "user", "name"}));
  // `positions` runs parallel to `fields`, with one entry for each: order_id, user and the added
  // name.
  EXPECT_EQ(param(x1, "positions")->get_inner_exprs().size(), 3u);
  EXPECT_EQ(param_texts(x2, "fields"), (Names{"order_id", "user", name_ref, age_ref}));
  // A missing alias becomes FIELD_ and the one-based place in the output row. USER_NAME follows
  // order_id and user, hence FIELD_3.
  EXPECT_EQ(param_texts(x2, "as_fields"), (Names{"order_id", "user", "FIELD_3", "age"}));
  // The entries are present but empty, so the field is picked by its name.
  EXPECT_TRUE(param(x2, "positions")->get_inner_exprs().at(3)->is_empty());
  // The grouping feature is appended after the existing keys, while E1 and E2 keep their names in
  // the set.
  EXPECT_EQ(lf->keys().back(), grouping);
}

// Groups are formed by the whole base expression, so a pair of features and a single feature never
// share a grouping. Bindings stated by the members of one group are pooled before they are
// checked.
TEST_F(Extend, PairKeysSeparateBasesAndPooledBindings) {
  auto set = shop();
  set.push_back(input("ORDER_KEY"));
  // Needs both USER_ID and ORDER_KEY, so it can be computed only when the bindings stated by A, B
  // and C are taken together.
  set.push_back(feature("ORDER_USER", "ADD", {{"a", id("USER_ID")}, {"b", id("ORDER_KEY")}}));
  // Over the pair (ONE_ORDER, PLAIN): grouped by the whole pair, typed by ONE_ORDER.
  auto pair = extend("P", arr({id("ONE_ORDER"), id("PLAIN")}), {"USER_NAME"}, {empty()});
  // Over ORDERS, one stated binding on each member: pooled into two pairs.
  auto a = extend("A", id("ORDERS"), {"ORDER_USER"}, {empty()}, {"user"}, {});
  // A states a field without a feature and B a feature without a field; neither is complete alone.
  // Pooled in order, the fields are user and Order_Id, the features USER_ID and ORDER_KEY, and
  // they pair by position.
  auto b = extend("B", id("ORDERS"), {"USER_NAME"}, {empty()}, {}, {"USER_ID"});
  // The letter case differs from the base field `order_id` on purpose: the binding is still found,
  // and comes out as ORDER_ID.
  auto c = extend("C", id("ORDERS"), {"USER_AGE"}, {empty()}, {"Order_Id"}, {"ORDER_KEY"});
  set.insert(set.end(), {pair, a, b, c});
  auto lf = local_set(set);
  rw::rewrite_features_extend(*lf);

  // A pair is hashed as a list value, a single base as its plain name.
  const sh::Value pair_key(sh::ValueList{sh::Value("ONE_ORDER"), sh::Value("PLAIN")});
  const std::string over_pair = "EXTEND_" + sh::alphanum_hash_value(pair_key);
  const std::string over_orders = "EXTEND_" + sh::alphanum_hash("ORDERS");
  const Names keys = lf->keys();
  ASSERT_GE(keys.size(), 2u);
  // The groupings are appended in the order their first members appear, and P precedes A in the
  // set.
  EXPECT_EQ((Names{keys[keys.size() - 2], keys.back()}), (Names{over_pair, over_orders}));
  // The grouping extends the first member of the pair only, so P's output row has the single base
  // field `user` and the unnamed addition is FIELD_2.
  EXPECT_EQ(param(lf->get(over_pair), "base")->get_value_identifier(), "ONE_ORDER");
  EXPECT_EQ(param_texts(lf->get("P"), "fields"), (Names{"user", rw::feature_to_feature_ref("USER_NAME")}));
  EXPECT_EQ(param_texts(lf->get("P"), "as_fields"), (Names{"user", "FIELD_2"}));

  const auto g = lf->get(over_orders);
  EXPECT_EQ(param_texts(g, "features"), (Names{"ORDER_USER", "USER_NAME", "USER_AGE"}));
  EXPECT_EQ(param_texts(g, "binding_fields"), (Names{"USER", "ORDER_ID"}));
  EXPECT_EQ(param_texts(g, "binding_features"), (Names{"USER_ID", "ORDER_KEY"}));
}

// Each case breaks one precondition of the rewrite: a row or array base, stated bindings of equal
// length, and at least one feature to add.
TEST_F(Extend, RewriteFailures) {
  struct Case {
    const char *why;
    dm::FeaturePtr e;
    const char *code;
    std::string message;
  };
  // The second case states two fields against one feature, and the lengths in its message are the
  // 2 and 1 counted after pooling.
  const std::vector<Case> cases = {
      {"scalar base", extend("E", id("PLAIN"), {"USER_NAME"}, {empty()}), rw::codes::kExtendWrongBase,
       "Add fields can be used on row or array or rows types, not base_type=" + dm::scalar("BIGINT")->repr()},
      {"unpaired stated bindings", extend("E", id("ORDERS"), {"USER_NAME"}, {empty()}, {"user", "order_id"}, {"USER_ID"}),
       rw::codes::kExtendWrongBinding,
       "Binding fields and binding features must have the same length, not len(bound_fields)=2 and "
       "len(bound_features)=1"},
      {"nothing added", extend("E", id("ORDERS"), {}, {}), rw::codes::kExtendNothingToAdd,
       "EXTEND() in feature E must add at least one feature"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    // Built afresh for each case, so that no state left by a failed rewrite carries over.
    auto set = shop();
    set.push_back(c.e);
    auto lf = local_set(set);
    auto e = raised<sh::UserException>([&] { rw::rewrite_features_extend(*lf); });
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
  }

  // Without an EXTEND in the set the rewrite adds no grouping and keeps the keys in their order.
  auto none = local_set(shop());
  const Names keys = none->keys();
  rw::rewrite_features_extend(*none);
  EXPECT_EQ(none->keys(), keys);
}

// ---- binding resolution of one group ----

struct Resolution {
  // On success the two lists are filled and run parallel, and `code` is empty. On a refusal `code`
  // and `message` are set and the lists stay empty. `warning` is filled independently of the
  // outcome.
  Names fields, features;
  std::string code, message, warning;
};

// Calls the resolver directly, without the grouping step, so a test can choose the base fields and
// their entities freely. Only a UserException is turned into a result; another exception would
// fail the test.
Resolution resolve(const std::vector<rw::FieldDetail> &base, const Names &add, rw::ExtendBindings stated,
                   std::vector<dm::FeaturePtr> set) {
  auto lf = local_set(set);
  Resolution r;
  sh::log::CapturedLogs logs;
  try {
    auto out = rw::resolve_extend_bindings(base, add, stated, *lf);
    r.fields = out.fields;
    r.features = out.features;
  } catch (const sh::UserException &e) {
    r.code = e.code();
    r.message = e.message();
  }
  // Warnings are joined without a separator, so an empty string proves there was none and an exact
  // match proves there was just the expected one.
  for (const auto &rec : logs.records())
    if (rec.level == spdlog::level::warn) r.warning += rec.event;
  return r;
}

// Inference compares the entities of the base fields with those of the leaves the added features
// depend on. An entity is used only if it has exactly one candidate on each side.
TEST_F(Extend, InferredBindingsAndTheAmbiguityWarning) {
  // PROFILE depends on the leaves USER_ID and COUNTRY_ID. TOTAL names USER_ID twice in its GROUP
  // BY to show that a repeated candidate counts once and does not make the entity ambiguous.
  const std::vector<dm::FeaturePtr> people = {
      input("USER_ID", tagged("BIGINT", "USERS")), input("COUNTRY_ID", tagged("VARCHAR", "COUNTRY")),
      feature("PROFILE", "ADD", {{"a", id("USER_ID")}, {"b", id("COUNTRY_ID")}}),
      feature("TOTAL", "AGG_SUM", {{"expr", id("AMOUNT")}, {"group_by", arr({id("USER_ID"), id("USER_ID")})}, {"where", empty()}}),
      input("AMOUNT")};
  // USERS is ambiguous with two fields, whereas COUNTRY has one and can still be paired.
  const std::vector<rw::FieldDetail> two_users = {{"u1", "USERS"}, {"u2", "USERS"}, {"c", "COUNTRY"}};

  // One field and one leaf per entity pair up, in entity order.
  auto paired = resolve({{"user", "USERS"}, {"country", "COUNTRY"}}, {"PROFILE"}, {}, people);
  EXPECT_EQ(paired.code, "");
  // COUNTRY sorts before USERS, so the result order differs from the base, which lists `user`
  // first.
  EXPECT_EQ(paired.fields, (Names{"COUNTRY", "USER"}));
  EXPECT_EQ(paired.features, (Names{"COUNTRY_ID", "USER_ID"}));
  EXPECT_EQ(paired.warning, "");

  // Two USERS fields: USERS is skipped with a warning, COUNTRY stands (and
  // USER_ID, left without a pair, is bound from outside).
  auto users_outside = people;
  users_outside.push_back(feature("ARR", "ARRAY_CONSTRUCTOR", {{"expressions", arr({lit(1)})}}));
  // Supplies USER_ID from a FOR binding. Without it the skipped USERS pair would leave PROFILE
  // with an uncovered leaf, and the call would end in an error instead of a warning.
  users_outside.push_back(feature("BV", "BIND_VALUES", {{"array", id("ARR")}, {"features", arr({id("USER_ID")})}}));
  auto ambiguous = resolve(two_users, {"PROFILE"}, {}, users_outside);
  EXPECT_EQ(ambiguous.code, "");
  EXPECT_EQ(ambiguous.fields, (Names{"C"}));
  EXPECT_EQ(ambiguous.features, (Names{"COUNTRY_ID"}));
  EXPECT_EQ(ambiguous.warning,
            "Ambiguous entity bindings were skipped during EXTEND inference: entity 'USERS' has 2 base fields and 1 "
            "input features. If this causes incorrect results, add explicit ON bindings.");

  // Nothing pairs: the failure, and no warning.
  auto none = resolve({{"u1", "USERS"}, {"u2", "USERS"}, {"o", "ORDERS"}}, {"PROFILE"}, {}, people);
  EXPECT_EQ(none.code, rw::codes::kExtendBindingInferenceFailed);
  EXPECT_EQ(none.message,
            "Cannot infer EXTEND binding: no matching entities between base fields ['ORDERS', 'USERS'] and upstream "
            "entities ['COUNTRY', 'USERS'] (input features: ['COUNTRY_ID', 'USER_ID']). Fix: add VIA field_name BIND "
            "TO feature_name, or annotate types with matching entities (e.g. BIGINT#USERS).");
  EXPECT_EQ(none.warning, "");
  // Inputs without entity tags: both entity lists print as `(none)`, while the input features are
  // still named.
  auto no_entities = resolve({{"x", std::nullopt}}, {"PROFILE"}, {}, {input("USER_ID"), people[2], input("COUNTRY_ID")});
  EXPECT_EQ(no_entities.message.rfind("Cannot infer EXTEND binding: no matching entities between base fields (none) "
                                      "and upstream entities (none) (input features: ['COUNTRY_ID', 'USER_ID']).",
                                      0),
            0u);

  // Entities match exactly during inference.
  auto lower = resolve({{"user", "users"}}, {"PROFILE"}, {}, people);
  EXPECT_EQ(lower.code, rw::codes::kExtendBindingInferenceFailed);

  // With an aggregate to add, only GROUP BY identifiers are candidates (each once).
  auto bound_outside = people;
  bound_outside.push_back(feature("ARR", "ARRAY_CONSTRUCTOR", {{"expressions", arr({lit(1)})}}));
  // Binds all three inputs from outside, so the coverage check cannot fail and the test sees only
  // which candidates inference picked.
  bound_outside.push_back(feature(
      "BV", "BIND_VALUES", {{"array", id("ARR")}, {"features", arr({id("USER_ID"), id("COUNTRY_ID"), id("AMOUNT")})}}));
  // COUNTRY_ID is a leaf of PROFILE and its entity matches a field, yet it is not paired, because
  // TOTAL is an aggregate and does not group by it.
  auto grouped = resolve({{"user", "USERS"}, {"country", "COUNTRY"}}, {"PROFILE", "TOTAL"}, {}, bound_outside);
  EXPECT_EQ(grouped.code, "");
  EXPECT_EQ(grouped.fields, (Names{"USER"}));
  EXPECT_EQ(grouped.features, (Names{"USER_ID"}));
}

// Stated bindings skip inference but are checked in turn: the fields must exist, the entities must
// agree, and the bindings together with outside ones must cover what the added features need.
TEST_F(Extend, StatedBindingsAreCheckedAndMustCoverTheFeaturesToAdd) {
  const std::vector<dm::FeaturePtr> people = {
      input("USER_ID", tagged("BIGINT", "USERS")), input("COUNTRY_ID", tagged("VARCHAR", "COUNTRY")),
      input("ORDER_ID", tagged("BIGINT", "ORDERS")), input("G"), input("AMOUNT"),
      feature("PROFILE", "ADD", {{"a", id("USER_ID")}, {"b", id("COUNTRY_ID")}}),
      feature("TOTAL", "AGG_SUM", {{"expr", id("AMOUNT")}, {"group_by", arr({id("G")})}, {"where", empty()}})};
  // Only `user` has an entity, in lower case. The untagged fields can be bound to a tagged
  // feature, as COUNTRY is to COUNTRY_ID below.
  const std::vector<rw::FieldDetail> base = {{"user", "users"}, {"country", std::nullopt}, {"g", std::nullopt},
                                             {"amount", std::nullopt}};
  // `extra` joins the common features for one case only. An empty `code` means the bindings are
  // accepted.
  struct Case {
    const char *why;
    Names add;
    rw::ExtendBindings stated;
    std::vector<dm::FeaturePtr> extra;
    const char *code;
    std::string message;
  };
  // The missing fields are reported together in stated order, without USER, which exists. In the
  // mismatch case the first pair passes because COUNTRY has no entity, and the error names the
  // second. A GROUP BY input is stricter than other leaves: pairing G with a field is not enough,
  // and only a BIND_VALUES over G makes TOTAL acceptable. PROFILE, in contrast, needs no further
  // leaf once it is itself bound from outside.
  const std::vector<Case> cases = {
      {"all covered; entity letter case ignored", {"PROFILE"}, {{"USER", "COUNTRY"}, {"USER_ID", "COUNTRY_ID"}}, {}, "", ""},
      {"missing fields", {"PROFILE"}, {{"NOPE", "USER", "NADA"}, {"USER_ID", "USER_ID", "USER_ID"}}, {},
       rw::codes::kExtendBindingFieldNotFound,
       "Binding field(s) ['NOPE', 'NADA'] not found in the base row fields. Available base fields: ['USER', "
       "'COUNTRY', 'G', 'AMOUNT']."},
      {"entity mismatch", {"PROFILE"}, {{"COUNTRY", "USER"}, {"COUNTRY_ID", "ORDER_ID"}}, {},
       rw::codes::kExtendEntityMismatch,
       "EXTEND binding mismatch: base field 'USER' has entity 'users' but bound feature 'ORDER_ID' has entity "
       "'ORDERS'. Entity annotations must match for correct relationship tracking."},
      {"a leaf left unbound", {"PROFILE"}, {{"USER"}, {"USER_ID"}}, {}, rw::codes::kExtendUnresolvableFeatures,
       "The binding features ['USER_ID'] are not sufficient to compute the features to add.\n  Unresolved "
       "dependencies (no path from bindings): ['COUNTRY_ID']\nFix: add more bindings with ON field_name = "
       "FeatureName to cover the missing dependencies, or provide values for them via BIND_VALUE / BIND_VALUES."},
      {"an unbound input to add is its own leaf", {"AMOUNT"}, {{"USER"}, {"USER_ID"}}, {},
       rw::codes::kExtendUnresolvableFeatures,
       "The binding features ['USER_ID'] are not sufficient to compute the features to add.\n  Unresolved "
       "dependencies (no path from bindings): ['AMOUNT']\nFix: add more bindings with ON field_name = FeatureName to "
       "cover the missing dependencies, or provide values for them via BIND_VALUE / BIND_VALUES."},
      {"a feature to add bound from outside", {"PROFILE"}, {{"USER"}, {"USER_ID"}},
       {feature("BV", "BIND_VALUES", {{"array", id("ARR")}, {"features", arr({id("PROFILE")})}}),
        feature("ARR", "ARRAY_CONSTRUCTOR", {{"expressions", arr({lit(1)})}})},
       "", ""},
      {"GROUP BY input bound by a stated pair only", {"TOTAL"}, {{"G", "AMOUNT"}, {"G", "AMOUNT"}}, {},
       rw::codes::kExtendUnresolvableFeatures,
       "The features to add contain aggregations whose GROUP BY dependencies require INPUT features ['G'] that are "
       "not provided via external bindings.\nFix: provide values for them via BIND_VALUE / BIND_VALUES in the FOR "
       "clause."},
      {"GROUP BY input bound from outside", {"TOTAL"}, {{"AMOUNT"}, {"AMOUNT"}},
       {feature("BV", "BIND_VALUES", {{"array", id("ARR")}, {"features", arr({id("G")})}}),
        feature("ARR", "ARRAY_CONSTRUCTOR", {{"expressions", arr({lit(1)})}})},
       "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    auto set = people;
    set.insert(set.end(), c.extra.begin(), c.extra.end());
    auto r = resolve(base, c.add, c.stated, set);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
    // Accepted bindings come back exactly as stated, in the same order and letter case.
    if (!*c.code) {
      EXPECT_EQ(r.fields, c.stated.fields);
      EXPECT_EQ(r.features, c.stated.features);
    }
  }
}

// Leaves are the features at the end of the dependency paths. The stop set cuts a path at a
// feature whose value is already given, so what lies behind it is not needed.
TEST_F(Extend, UpstreamLeavesStopAtTheStopSet) {
  auto lf = local_set({input("A"), input("B"), feature("AB", "ADD", {{"a", id("B")}, {"b", id("A")}}),
                       feature("TOP", "ADD", {{"a", id("AB")}, {"b", id("A")}})});
  // A is reached directly and through AB but listed once. AB names B before A, and the result is
  // still sorted.
  EXPECT_EQ(rw::get_upstream_leaf_features({"TOP"}, *lf), (Names{"A", "B"}));
  // B is reachable only through AB, so stopping there removes it. A remains through TOP's own
  // reference.
  EXPECT_EQ(rw::get_upstream_leaf_features({"TOP"}, *lf, {"AB"}), (Names{"A"}));
  // A starting feature in the stop set contributes nothing, not even itself, while the input B
  // counts as its own leaf.
  EXPECT_EQ(rw::get_upstream_leaf_features({"TOP", "B"}, *lf, {"TOP"}), (Names{"B"}));
  EXPECT_EQ(rw::get_upstream_leaf_features({"A"}, *lf), (Names{"A"}));
}

}  // namespace
