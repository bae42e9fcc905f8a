// RELATED(x VIA y) as a one-field row, an EXTEND of it and an EXTRACT.
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/rewrite_related.h"
#include "graph_fixture.h"
#include "shared/alphanum_hash.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;

namespace {

using Related = GraphRewrites;

// `add` is the feature to compute and `base` the value after VIA that it is computed for.
dm::FeaturePtr related(const std::string &name, dm::ExprPtr add, dm::ExprPtr base) {
  return feature(name, "RELATED", {{"add", std::move(add)}, {"base", std::move(base)}});
}

// Customers keyed by CUSTOMER_ID; orders carry ORDER_CUSTOMER.
std::shared_ptr<dm::LocalFeatures> orders_and_customers() {
  // CUSTOMER_NAME rests on exactly one input, CUSTOMER_ID, which is what lets RELATED choose the
  // binding by itself. SHOUT reads the related feature by name, so that name has to survive the
  // rewrite.
  return local_set({
      input("CUSTOMER_ID"),
      feature("CUSTOMER_NAME", "ADD", {{"a", id("CUSTOMER_ID")}}),
      input("ORDER_CUSTOMER"),
      related("ORDER_CUSTOMER_NAME", id("CUSTOMER_NAME"), id("ORDER_CUSTOMER")),
      feature("SHOUT", "ADD", {{"a", id("ORDER_CUSTOMER_NAME")}}),
  });
}

TEST_F(Related, RowExtendAndExtractUnderTheRelatedName) {
  auto lf = orders_and_customers();
  // The old definition and its two expressions are taken before the rewrite, because afterwards
  // the name leads to a different feature.
  const auto original = lf->get("ORDER_CUSTOMER_NAME");
  const auto y = param(original, "base"), x = param(original, "add");
  rw::rewrite_related(*lf);
  // Written out as a literal so that a change in the hash function shows up here. The assertion
  // stops the test at once, as all the generated names below depend on it.
  const std::string h = "QNP2SWZM";
  ASSERT_EQ(sh::alphanum_hash("ORDER_CUSTOMER_NAME"), h);

  // The EXTRACT keeps the related feature's name and position; the two helper features are
  // appended at the end.
  EXPECT_EQ(lf->keys(), (Names{"CUSTOMER_ID", "CUSTOMER_NAME", "ORDER_CUSTOMER", "ORDER_CUSTOMER_NAME", "SHOUT",
                               "RELATED_ROW_" + h, "RELATED_EXTEND_" + h}));
  const auto row = lf->get("RELATED_ROW_" + h);
  EXPECT_EQ(row->function, "ROW_CONSTRUCTOR");
  EXPECT_EQ(row->params.keys(), (Names{"expressions", "fields"}));
  // The row's single field holds the VIA expression itself, not a copy.
  EXPECT_EQ(param(row, "expressions")->get_inner_exprs().at(0), y);
  EXPECT_EQ(param_texts(row, "fields"), (Names{"related_base_" + h}));

  const auto extend = lf->get("RELATED_EXTEND_" + h);
  EXPECT_EQ(extend->function, "EXTEND");
  EXPECT_EQ(extend->params.keys(), (Names{"base", "features", "as_fields", "binding_fields", "binding_features", "catalog"}));
  EXPECT_EQ(param(extend, "base")->get_value_identifier(), "RELATED_ROW_" + h);
  // Together these parameters say: take `related_base_` from the row, bind it to CUSTOMER_ID,
  // compute CUSTOMER_NAME and store it as `related_add_`. An order's ORDER_CUSTOMER thus takes the
  // place of the customer key.
  EXPECT_EQ(param(extend, "features")->get_inner_exprs().at(0), x);
  EXPECT_EQ(param_texts(extend, "as_fields"), (Names{"related_add_" + h}));
  EXPECT_EQ(param_texts(extend, "binding_fields"), (Names{"related_base_" + h}));
  EXPECT_EQ(param_texts(extend, "binding_features"), (Names{"CUSTOMER_ID"}));
  EXPECT_TRUE(param(extend, "catalog")->is_empty());

  const auto extract = lf->get("ORDER_CUSTOMER_NAME");
  EXPECT_EQ(extract->function, "EXTRACT");
  EXPECT_EQ(extract->params.keys(), (Names{"base", "positions", "fields", "as_fields", "mode"}));
  EXPECT_EQ(param(extract, "base")->get_value_identifier(), "RELATED_EXTEND_" + h);
  // Of the two fields in the extended row, only the added one is extracted, so readers of the name
  // get the customer name and not the key.
  EXPECT_EQ(param(extract, "fields")->get_value_str(), "related_add_" + h);
  EXPECT_EQ(param(extract, "mode")->get_value_str(), "OPERATOR");
  EXPECT_EQ(original->function, "RELATED");  // the definition is replaced, not edited

  // A second run finds no RELATED feature and changes nothing.
  const auto before = dm::local_features_to_readable_format(*lf);
  rw::rewrite_related(*lf);
  EXPECT_FALSE(dm::compare_local_features_readable(before, dm::local_features_to_readable_format(*lf))
                   .find("has_changes")
                   ->as_bool());
}

TEST_F(Related, GroupByKeyTakesTheFirstKeyAndSkipsTheInputs) {
  // SCALED reaches its grouping through TOTAL, one step down, so the search for a key must go
  // through dependencies and not look at the added feature alone.
  auto lf = local_set({
      input("K1"), input("K2"), input("AMOUNT"),
      feature("TOTAL", "AGG_SUM", {{"expr", id("AMOUNT")}, {"group_by", arr({id("K1"), id("K2")})}, {"where", empty()}}),
      feature("SCALED", "MULTIPLY", {{"a", id("TOTAL")}}),
      input("REF"),
      related("R", id("SCALED"), id("REF")),
  });
  rw::rewrite_related(*lf);
  EXPECT_EQ(param_texts(lf->get("RELATED_EXTEND_" + sh::alphanum_hash("R")), "binding_features"), (Names{"K1"}));
  // With three inputs this would be refused as ambiguous if inputs were consulted. The grouping
  // key is looked for first, and its first entry, K1, settles the binding.
  EXPECT_EQ(rw::get_input_features("SCALED", *lf), (Names{"AMOUNT", "K1", "K2"}));
  // A null result means that no grouping was found; the caller then has to fall back on the
  // inputs.
  EXPECT_EQ(rw::find_group_by_in_dependencies("AMOUNT", *lf), nullptr);
}

TEST_F(Related, ErrorsNameTheKeyAndTheViaValue) {
  struct Case {
    const char *why;
    std::vector<dm::FeaturePtr> extra;
    dm::ExprPtr add;
    const char *code;
    std::string message;
  };
  const std::string head = "RELATED(";
  // The input case shows that a feature does not count as its own dependency here: CID is an
  // INPUT, yet it is reported as depending on none. The TRANSFORM helper
  // `get_input_features_from_dependencies` does count the feature itself.
  const std::vector<Case> cases = {
      {"literal", {}, lit(3), rw::codes::kRelatedComplexExpression,
       "RELATED can only be used with a simple feature reference, not a complex expression. Use EXTEND instead for "
       "complex expressions."},
      {"undefined", {}, id("NOWHERE"), rw::codes::kRelatedFeatureNotFound,
       "RELATED(NOWHERE VIA REF) cannot be used because feature NOWHERE is not defined."},
      {"itself an input", {input("CID")}, id("CID"), rw::codes::kRelatedNoInput,
       "RELATED(CID VIA REF) cannot be used because CID does not depend on any INPUT feature. Use EXTEND instead for "
       "explicit binding."},
      {"two inputs",
       {input("P"), input("Q"), feature("PQ", "ADD", {{"a", id("P")}, {"b", id("Q")}})},
       id("PQ"),
       rw::codes::kRelatedMultipleInputs,
       "RELATED(PQ VIA REF) cannot be used because PQ depends on multiple INPUT features: P, Q. Use EXTEND instead to "
       "specify which INPUT to bind to."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    auto set = c.extra;
    set.push_back(input("REF"));
    set.push_back(related("R", c.add, id("REF")));
    auto lf = local_set(set);
    auto e = raised<sh::UserException>([&] { rw::rewrite_related(*lf); });
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
    // A refused RELATED still leaves its row feature behind, so the set should not be used further
    // after the error.
    EXPECT_TRUE(lf->contains("RELATED_ROW_" + sh::alphanum_hash("R")));  // written before the check
  }
}

TEST_F(Related, RelatedOverRelatedIsJudgedOnTheSnapshot) {
  // On the snapshot INNER is still a RELATED, which depends on what it adds
  // and on its VIA value: two inputs. On the live set it would already be an
  // EXTRACT resting on REF alone.
  auto lf = local_set({
      input("CUSTOMER_ID"),
      feature("CUSTOMER_NAME", "ADD", {{"a", id("CUSTOMER_ID")}}),
      input("REF"),
      related("INNER", id("CUSTOMER_NAME"), id("REF")),
      related("OUTER", id("INNER"), id("REF")),
  });
  // INNER precedes OUTER in the set and is handled first. The error therefore comes from OUTER, as
  // the message shows by naming INNER as the added feature.
  auto e = raised<sh::UserException>([&] { rw::rewrite_related(*lf); });
  EXPECT_EQ(e.code(), rw::codes::kRelatedMultipleInputs);
  EXPECT_EQ(e.message(),
            "RELATED(INNER VIA REF) cannot be used because INNER depends on multiple INPUT features: REF, CUSTOMER_ID. "
            "Use EXTEND instead to specify which INPUT to bind to.");
  // The live set and the snapshot differ at this point: INNER has already been replaced here,
  // while OUTER was judged against its old definition.
  EXPECT_EQ(lf->get("INNER")->function, "EXTRACT");  // rewritten before OUTER was judged
}

}  // namespace
