// TRANSFORM method, key look-up and binding rewrites over small sets.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "components/registry/features_error_codes.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/rewrite_misc.h"
#include "components/translator/rewrites/rewrite_transform_method.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;
using Names = std::vector<std::string>;

namespace {

// Hands back a copy of the caught exception so that a test can check both code and message. An
// exception of another type passes through and fails the test. If nothing is thrown, the failure
// is recorded and a dummy with code NONE is returned, so E must be constructible from a code and a
// message.
template <class E>
E raised(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const E &e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  return E("NONE", "");
}

dm::ExprPtr type_lit(const dm::TypePtr &t) { return dm::Expression::LiteralType(t); }
// The type is stored as a type literal in the `type` parameter, the same place where the bound
// feature tests below read it back.
dm::FeaturePtr input(const std::string &name, const std::string &type) {
  return feature(name, "INPUT", {{"type", type_lit(dm::scalar(type))}});
}

// ---- TRANSFORM method ----

TEST(TransformMethod, EachMethodSelectsItsFunctionAndTheParameterGoes) {
  // An empty method is legal and selects the same function as UNNEST.
  const std::vector<std::pair<dm::ExprPtr, std::string>> cases = {
      {text("UNNEST"), "TRANSFORM_U"}, {text("LAMBDA"), "TRANSFORM_L"}, {text("CORRELATED"), "TRANSFORM_C"},
      {text("ARRAY"), "TRANSFORM_A"},  {empty(), "TRANSFORM_U"},
  };
  for (const auto &[method, function] : cases) {
    SCOPED_TRACE(function);
    auto t = feature("T", "TRANSFORM", {{"base", id("A")}, {"method", method}, {"expr", id("B")}});
    auto lf = local_set({t});
    rw::rewrite_transform_method(*lf);
    // The same pointer comes back, so the feature is edited in place and references held elsewhere
    // see the new function.
    EXPECT_EQ(lf->get("T"), t);
    EXPECT_EQ(t->function, function);
    // Only `method` is removed; the parameters around it keep their order.
    EXPECT_EQ(t->params.keys(), (Names{"base", "expr"}));
    rw::rewrite_transform_method(*lf);  // nothing left to do
    EXPECT_EQ(t->function, function);
  }
}

// The choice depends on the function being exactly TRANSFORM. LAMBDA would otherwise turn U into a
// TRANSFORM_L and drop its parameter.
TEST(TransformMethod, OtherFunctionsAreLeftAloneEvenWithAMethod) {
  auto u = feature("U", "TRANSFORM_U", {{"method", text("LAMBDA")}});
  auto lf = local_set({u, feature("X", "ADD")});
  rw::rewrite_transform_method(*lf);
  EXPECT_EQ(u->function, "TRANSFORM_U");
  EXPECT_TRUE(u->params.contains("method"));
}

TEST(TransformMethod, UnknownMethodAndMissingParameter) {
  // A stands before T in the set, so it is already converted when T raises. The rewrite does not
  // roll back on failure.
  auto done = feature("A", "TRANSFORM", {{"method", text("ARRAY")}});
  // Method names are case-sensitive: `UNNEST` is accepted, `unnest` is not.
  auto lf = local_set({done, feature("T", "TRANSFORM", {{"method", text("unnest")}})});
  auto e = raised<sh::UserException>([&] { rw::rewrite_transform_method(*lf); });
  EXPECT_EQ(e.code(), rw::codes::kTransformMethodNotFound);
  EXPECT_EQ(e.message(), "TRANSFORM method 'unnest' is not recognized. Valid methods: UNNEST, LAMBDA, CORRELATED, ARRAY");
  EXPECT_EQ(done->function, "TRANSFORM_A");  // handled before the failure

  // A missing `method` is not the same as an empty one: the empty one falls back to TRANSFORM_U,
  // while the missing one raises an application error instead of a user error.
  auto bare = local_set({feature("T", "TRANSFORM", {{"base", id("A")}})});
  auto missing = raised<sh::ApplicationException>([&] { rw::rewrite_transform_method(*bare); });
  EXPECT_EQ(missing.code(), tarnwick::registry::codes::kParamNotFound);
}

// ---- ELEMENT_AT_KEY / ELEMENTS_AT_KEY ----

TEST(ElementAtKey, LookupsTakeTheirIndexBaseFromTheSetOrTheRegistry) {
  StoreInRequest store;
  // STORED_IDX exists only in the store and IDX only in the local set, so each look-up below
  // proves one of the two sources.
  store.store->add(feature("STORED_IDX", "INDEX_MULTI", {{"base", id("HISTORY")}, {"key", text("id")}}));
  auto one = feature("E", "ELEMENT_AT_KEY", {{"index", id("IDX")}, {"key", lit(7)}});
  // Starts with a `base` of its own to show that the index's base, HISTORY, overrides OLD.
  auto many = feature("ES", "ELEMENTS_AT_KEY", {{"index", id("STORED_IDX")}, {"key", lit(7)}, {"base", id("OLD")}});
  auto lf = local_set({feature("ORDERS", "INPUT"), feature("IDX", "INDEX_UNIQUE", {{"base", id("ORDERS")}}), one, many,
                       feature("X", "ADD", {{"base", id("ORDERS")}})});
  // The second pass must give the same result, so `base` is assigned and never added twice.
  for (int run = 0; run < 2; ++run) {
    rw::rewrite_element_at_key_or_keys(*lf);
    EXPECT_EQ(one->params.keys(), (Names{"index", "key", "base"}));
    EXPECT_EQ(one->params.find("base")->get()->get_value_identifier(), "ORDERS");
    EXPECT_EQ(one->params.find("key")->get()->get_value_int(), 7);
    EXPECT_EQ(many->params.keys(), (Names{"index", "key", "base"}));  // replaced where it stood
    EXPECT_EQ(many->params.find("base")->get()->get_value_identifier(), "HISTORY");
  }
  // Reading STORED_IDX from the store does not copy it into the set, which still holds the five
  // features it was built with.
  EXPECT_EQ(lf->size(), 5u);
}

// The index itself is found here; what fails is reading its `base`, and that surfaces as the
// registry's missing parameter error.
TEST(ElementAtKey, AnIndexWithoutBaseFails) {
  auto lf = local_set({feature("IDX", "INDEX_UNIQUE"), feature("E", "ELEMENT_AT_KEY", {{"index", id("IDX")}})});
  EXPECT_EQ(raised<sh::ApplicationException>([&] { rw::rewrite_element_at_key_or_keys(*lf); }).code(),
            tarnwick::registry::codes::kParamNotFound);
}

// ---- BIND_VALUE ----

TEST(BindValue, BecomesBindValuesOverAOneElementArray) {
  // Kept in a variable so that the check on `features` can compare against this very expression.
  auto bound = arr({id("X")});
  auto lf = local_set({input("X", "BIGINT"), feature("B", "BIND_VALUE", {{"value", lit(5)}, {"features", bound}})});
  rw::rewrite_bind_value(*lf);
  // The name is derived from the binding's own name, which makes it repeatable: the 16 characters
  // of the prefix plus an 8-character hash give the 24 checked next.
  const std::string array_name = "UNNAMED_FEATURE_" + sh::alphanum_hash("B");
  EXPECT_EQ(array_name.size(), 24u);
  // B keeps its place and the new array is appended, so the array comes after the binding that
  // reads it.
  EXPECT_EQ(lf->keys(), (Names{"X", "B", array_name}));

  auto array = lf->get(array_name);
  EXPECT_EQ(array->function, "ARRAY_CONSTRUCTOR");
  auto items = array->params.find("expressions")->get()->get_inner_exprs();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->get_value_int(), 5);

  auto binding = lf->get("B");
  EXPECT_EQ(binding->function, "BIND_VALUES");
  // `value` is gone, since 5 now lives in the array, and `array` takes the first position.
  // `ordinality` is added as an explicit FALSE.
  EXPECT_EQ(binding->params.keys(), (Names{"array", "features", "ordinality"}));
  EXPECT_EQ(binding->params.find("array")->get()->get_value_identifier(), array_name);
  // Compares pointers: the expression is carried over, not rebuilt.
  EXPECT_EQ(*binding->params.find("features"), bound);
  const auto &ordinality = *binding->params.find("ordinality");
  EXPECT_TRUE(ordinality->is_literal());
  EXPECT_EQ(ordinality->type->serialize(sh::LanguageEnum::CORVEX), "BOOLEAN");
  EXPECT_FALSE(ordinality->get_value_bool());

  auto again = dm::local_features_to_readable_format(*lf);
  // No BIND_VALUE is left, so a second run must neither wrap the array again nor add another
  // feature.
  rw::rewrite_bind_value(*lf);
  EXPECT_EQ(sh::Value(dm::local_features_to_readable_format(*lf)), sh::Value(again));
}

// The array is added to the set before `features` is read, so the failure leaves a half-done
// rewrite: the new array is there while B still has its old function.
TEST(BindValue, AMissingFeaturesParameterLeavesTheArrayAndTheBindValue) {
  auto lf = local_set({feature("B", "BIND_VALUE", {{"value", lit(5)}})});
  EXPECT_EQ(raised<sh::ApplicationException>([&] { rw::rewrite_bind_value(*lf); }).code(),
            tarnwick::registry::codes::kParamNotFound);
  EXPECT_EQ(lf->get("B")->function, "BIND_VALUE");
  EXPECT_TRUE(lf->contains("UNNAMED_FEATURE_" + sh::alphanum_hash("B")));
}

// ---- bound feature definitions ----

struct BoundFeatures : ::testing::Test {
  // Stands in for `infer_attributes` and records its calls. The tests therefore put the types on
  // the array features themselves, and count the calls to see whether a type was asked for.
  RecordingOperation infer{"infer_attributes"};

  // ROWS is an array of ROW(a BIGINT, b VARCHAR); X is an input, Y and Z
  // are computed.
  std::shared_ptr<dm::LocalFeatures> rows_set(dm::TypePtr rows_type, std::vector<dm::ExprPtr> bound) {
    // Position links the two lists: the bound feature at index i is matched with row field i, so
    // index 0 goes with `a` and index 1 with `b`.
    return local_set({feature("ROWS", "ARRAY_CONSTRUCTOR", {}, std::move(rows_type)), input("X", "BIGINT"),
                      feature("Y", "ADD", {{"a", lit(1)}}), feature("Z", "ADD", {{"a", lit(2)}}),
                      feature("B", "BIND_VALUES", {{"array", id("ROWS")}, {"features", arr(std::move(bound))}})});
  }
  // Only the second field's type varies, because the strict mode test binds its computed feature Y
  // at index 1.
  static dm::TypePtr rows_of(dm::TypePtr second) {
    return dm::array_of(dm::row_of({dm::row_field("a", dm::scalar("BIGINT")), dm::row_field("b", std::move(second))}));
  }
};

TEST_F(BoundFeatures, StrictModeNamesTheInputToAdd) {
  // Y is at index 1 and so gets the type of `b`. When that type is unknown the message still
  // suggests a definition, with a placeholder for the user to fill in.
  const std::vector<std::pair<dm::TypePtr, std::string>> cases = {
      {dm::scalar("VARCHAR"), "Y := INPUT(VARCHAR)"},
      {std::make_shared<dm::UnknownType>(), "Y := INPUT(<TYPE OF YOUR INPUT>)"},
  };
  for (const auto &[second, suggestion] : cases) {
    SCOPED_TRACE(suggestion);
    auto lf = rows_set(rows_of(second), {id("X"), id("Y")});
    // Taken before the call to show that a refusal in strict mode leaves the set unchanged.
    auto before = dm::local_features_to_readable_format(*lf);
    auto e = raised<sh::UserException>([&] { rw::rewrite_bound_feature_definitions(*lf, true); });
    EXPECT_EQ(e.code(), rw::codes::kBoundFeatureNotInput);
    EXPECT_EQ(e.message(),
              "Feature 'Y' is bound but not defined as INPUT. When binding an intermediary feature, you must "
              "explicitly define it as an INPUT. Add this definition: " + suggestion);
    EXPECT_EQ(sh::Value(dm::local_features_to_readable_format(*lf)), sh::Value(before));
  }
  // One inference per case. Each names only the array feature and asks not to follow feature
  // literals, which keeps the typing to what the check needs.
  ASSERT_EQ(infer.calls.size(), 2u);
  EXPECT_EQ(sh::py_repr(*infer.calls[0].get("names", 0)), "['ROWS']");
  EXPECT_EQ(sh::py_repr(*infer.calls[0].get("follow_feature_literals", 1)), "False");
}

TEST_F(BoundFeatures, OutsideStrictModeIntermediariesBecomeInputsOfTheirPositionType) {
  // Y takes field 1; Z in position 2 is beyond the row and takes the row itself.
  auto lf = rows_set(rows_of(dm::scalar("VARCHAR")), {id("X"), id("Y"), id("Z")});
  // X is already an INPUT, so it must remain the same object and not be replaced by an equal one.
  auto x = lf->get("X");
  rw::rewrite_bound_feature_definitions(*lf);
  EXPECT_EQ(lf->get("X"), x);
  for (const auto &[name, type] : std::vector<std::pair<std::string, std::string>>{
           {"Y", "VARCHAR"}, {"Z", "ROW<a BIGINT, b VARCHAR>"}}) {
    SCOPED_TRACE(name);
    auto f = lf->get(name);
    EXPECT_EQ(f->function, "INPUT");
    EXPECT_EQ(f->params.find("type")->get()->get_value_type()->serialize(sh::LanguageEnum::CORVEX), type);
  }
  // The new INPUT definitions take the places of the old ones, so the order of the set does not
  // change.
  EXPECT_EQ(lf->keys(), (Names{"ROWS", "X", "Y", "Z", "B"}));
  auto after = dm::local_features_to_readable_format(*lf);
  // Strict mode would raise for Y or Z if either were still computed. That it passes shows that
  // the first run left only inputs bound.
  rw::rewrite_bound_feature_definitions(*lf, true);  // a second run finds nothing
  EXPECT_EQ(sh::Value(dm::local_features_to_readable_format(*lf)), sh::Value(after));
}

TEST_F(BoundFeatures, ArraysOfScalarsGiveTheElementType) {
  // The elements are not rows, so there is no field to pick by position and Y takes the element
  // type DOUBLE itself.
  auto lf = local_set({feature("V", "ARRAY_CONSTRUCTOR", {}, dm::array_of(dm::scalar("DOUBLE"))),
                       feature("Y", "ADD"), feature("B", "BIND_VALUES", {{"array", id("V")}, {"features", arr({id("Y")})}})});
  rw::rewrite_bound_feature_definitions(*lf);
  EXPECT_EQ(lf->get("Y")->params.find("type")->get()->get_value_type()->serialize(sh::LanguageEnum::CORVEX), "DOUBLE");
}

TEST_F(BoundFeatures, NothingToExamine) {
  // All cases run in strict mode, so a computed feature that reached the final check would raise.
  // `infer_calls` tells how far the rewrite got: 0 means it stopped before typing the array, 1
  // means it asked and found no element type to use.
  struct Case {
    const char *what;
    std::shared_ptr<dm::LocalFeatures> set;
    size_t infer_calls;
  };
  // In the first case X is an input, B is itself a binding and NOT_IN_SET is unknown to the set.
  // None of them needs a type, so inference is not called although ROWS has a usable one.
  const std::vector<Case> cases = {
      {"inputs, bindings and unknown names",
       rows_set(rows_of(dm::scalar("VARCHAR")), {id("X"), id("B"), id("NOT_IN_SET")}), 0},
      {"an inline array",
       local_set({feature("Y", "ADD"), feature("B", "BIND_VALUES", {{"array", arr({lit(1)})}, {"features", arr({id("Y")})}})}),
       0},
      {"an array feature without an element type",
       local_set({feature("V", "ADD", {}, dm::scalar("BIGINT")), feature("Y", "ADD"),
                  feature("B", "BIND_VALUES", {{"array", id("V")}, {"features", arr({id("Y")})}})}),
       1},
      {"an untyped array feature",
       local_set({feature("V", "ADD"), feature("Y", "ADD"),
                  feature("B", "BIND_VALUES", {{"array", id("V")}, {"features", arr({id("Y")})}})}),
       1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder is shared by the whole test, so it is emptied to make the count belong to this
    // case alone.
    infer.calls.clear();
    auto before = dm::local_features_to_readable_format(*c.set);
    rw::rewrite_bound_feature_definitions(*c.set, true);
    EXPECT_EQ(sh::Value(dm::local_features_to_readable_format(*c.set)), sh::Value(before));
    EXPECT_EQ(infer.calls.size(), c.infer_calls);
  }
}

TEST_F(BoundFeatures, BindValueThenStrictCheckSeesTheNewBinding) {
  // As the entry runs them: the BIND_VALUE's array is typed by inference
  // (pre-typed here), then its computed bound feature is refused.
  auto lf = local_set({feature("Y", "ADD"), feature("B", "BIND_VALUE", {{"value", lit(1)}, {"features", arr({id("Y")})}})});
  // This has to run first: it creates the array feature whose type the strict check reads, and the
  // next line can only set that type once the feature exists.
  rw::rewrite_bind_value(*lf);
  lf->get("UNNAMED_FEATURE_" + sh::alphanum_hash("B"))->feature_type = dm::array_of(dm::scalar("BIGINT"));
  auto e = raised<sh::UserException>([&] { rw::rewrite_bound_feature_definitions(*lf, true); });
  EXPECT_NE(e.message().find("Y := INPUT(BIGINT)"), std::string::npos);
}

}  // namespace
