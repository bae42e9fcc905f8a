// Feature lookup and the typed accessors: local set first, then the store;
// the name checks, the not-found reports and the identity of what is returned.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "../datamodel/test_support.h"
#include "components/registry/features.h"
#include "components/registry/registry_lookup_host.h"

namespace reg = tarnwick::registry;
using namespace tw_test;

namespace {

// Two empty strings mean that no coded exception came out, so one comparison covers both success
// and failure.
struct Outcome {
  std::string code;
  std::string message;
};

// Runs f and turns a CodedException into its code and message. Other exception types are not
// caught and fail the calling test, and a value returned by f is dropped.
template <class F>
Outcome outcome_of(F &&f) {
  try {
    f();
  } catch (const sh::CodedException &e) {
    return {e.code(), e.message()};
  }
  return {"", ""};
}

}  // namespace

TEST(FeatureLookup, LocalSetFirstThenStore) {
  StoreInRequest req;
  auto local_sales = feature("Sales", "INPUT");
  auto registered = feature("REVENUE", "INPUT");
  req.store->add(registered);
  req.store->add(feature("SALES", "INPUT"));
  // This object shares its name with local_sales but is a different one, so the pointer comparison
  // below tells which source answered.
  req.store->add(feature("Sales", "INPUT"));
  auto lf = local_set({local_sales});

  // Local wins, and the store is not asked.
  EXPECT_EQ(reg::get_feature("Sales", *lf), local_sales);
  EXPECT_EQ(req.store->get_calls, 0);
  // Found in the store: the very object it returned.
  EXPECT_EQ(reg::get_feature_or_none("REVENUE", *lf), registered);
  // The registry-only lookup takes no local set and reports an absent name as null, not as an
  // exception.
  EXPECT_EQ(reg::get_feature_from_registry("NOPE"), nullptr);

  // A case-only local match is an internal fault even though the store
  // holds the exact name; is_feature asks the store instead.
  Outcome o = outcome_of([&] { reg::get_feature("SALES", *lf); });
  // The store was given an exact SALES above, so this code shows that the case-insensitive local
  // check runs before the store is consulted.
  EXPECT_EQ(o.code, "FEATURE-NOT-STRICTLY-FOUND-IN-LOCAL-FEATURES");
  EXPECT_EQ(o.message,
            "feature_name='SALES' was not strictly found in local_features dict_keys(['Sales']) but found if we "
            "consider it case-insensitive!");
  // Zeroed so that the count below covers a single is_feature call.
  req.store->is_calls = 0;
  EXPECT_TRUE(reg::is_feature("SALES", *lf));
  EXPECT_EQ(req.store->is_calls, 1);
  EXPECT_FALSE(reg::is_feature("a b", *lf));  // no name checks: simply absent
  EXPECT_FALSE(reg::is_feature("", *lf));

  // The store's own failures pass through unchanged.
  for (const char *code : {"MULTIPLE-FEATURES-FOUND", "SQL-ERROR"}) {
    // OTHER matches no local name in either spelling, so both calls below have to go on to the
    // store, where raise_code takes effect.
    req.store->raise_code = code;
    EXPECT_EQ(error_code_of([&] { reg::get_feature("OTHER", *lf); }), code);
    EXPECT_EQ(error_code_of([&] { reg::is_feature("OTHER", *lf); }), code);
  }
}

TEST(FeatureLookup, NoStoreMeansEmptyRegistry) {
  // A null value in place of the store stays in force until the test ends, and lookups then behave
  // as with a registry that holds nothing.
  sh::RegistryStoreScope none{sh::Value()};
  auto lf = local_set({feature("a", "INPUT")});
  EXPECT_EQ(reg::get_feature_or_none("b", *lf), nullptr);
  EXPECT_FALSE(reg::is_feature("b", *lf));
  Outcome o = outcome_of([&] { reg::get_feature("b", *lf); });
  EXPECT_EQ(o.code, "FEATURE-NOT-FOUND");
  // The message lists the local names, which helps to spot a typing error, and it mentions the
  // registry even with no store set.
  EXPECT_EQ(o.message, "Feature feature_name='b' not found in available features ['a'] or in the registry.");
}

// The checks run through get_feature_or_none, yet the messages start with get_feature. Returning
// null for an absent name does not excuse a malformed one, which still throws.
TEST(FeatureLookup, NameChecks) {
  auto lf = local_set({});
  // The name is a Value and not a string, so that a number and None can be passed too. Empty code
  // and message mark a well-formed name, which is absent here and so gives null without an error.
  struct Row {
    sh::Value name;
    std::string code, message;
  };
  const Row rows[] = {
      {sh::Value(12), "INVALID-FEATURE-NAME-NOT-STRING", "get_feature: feature_name=12 must be a string."},
      {sh::Value(), "INVALID-FEATURE-NAME-NOT-STRING", "get_feature: feature_name=None must be a string."},
      {sh::Value(""), "INVALID-FEATURE-NAME-EMPTY", "get_feature: Empty feature name."},
      {sh::Value("a b"), "INVALID-FEATURE-NAME-NOT-VALID", "get_feature: Feature name a b is not valid."},
      {sh::Value("_a"), "INVALID-FEATURE-NAME-NOT-VALID", "get_feature: Feature name _a is not valid."},
      {sh::Value(".a"), "INVALID-FEATURE-NAME-NOT-VALID", "get_feature: Feature name .a is not valid."},
      {sh::Value("a.b/c:d#e_1"), "", ""},
  };
  for (const auto &r : rows) {
    Outcome o = outcome_of([&] { reg::get_feature_or_none(r.name, *lf); });
    EXPECT_EQ(o.code, r.code) << sh::py_repr(r.name);
    EXPECT_EQ(o.message, r.message);
  }
}

TEST(FeatureLookup, FunctionNotFoundMessages) {
  // A call of CONCT that no declaration matches, as the parser records it.
  auto lf = local_set({feature("f", "POTENTIAL_MACRO_OR_UDF", {{"function", id("CONCT")}})});
  // The lookup is repeated under whichever Declared object is alive at the time, so each block
  // below changes the available functions by its scope alone.
  auto lookup = [&] { return outcome_of([&] { reg::get_feature("CONCT", *lf); }); };
  {
    Declared d({"CONCAT", "CONCAT_WS", "UPPER"});
    Outcome o = lookup();
    EXPECT_EQ(o.code, "FUNCTION-NOT-FOUND");
    // By the plain matching ratio CONCT scores 2*5/11 = 0.909 against CONCAT and 2*5/14 = 0.714
    // against CONCAT_WS. UPPER shares no letter with it and is left out.
    EXPECT_EQ(o.message, "Function 'CONCT' not found. Did you mean one of: 'CONCAT', 'CONCAT_WS'?");
  }
  {
    Declared d({"F1", "F2", "F3", "F4", "F5", "F6", "F7"});
    // No declared name shares a letter with CONCT, so there is nothing to suggest and the message
    // falls back to listing names, cut after five of the seven.
    EXPECT_EQ(lookup().message, "Function 'CONCT' not found. Available functions include: 'F1', 'F2', 'F3', 'F4', 'F5'...");
  }
  {
    Declared d({"F1", "F2"});
    // The dots are appended even when the list is complete.
    EXPECT_EQ(lookup().message, "Function 'CONCT' not found. Available functions include: 'F1', 'F2'...");
  }
  // The Declared objects of the blocks above are gone by now, so no function is left to list.
  Outcome none = lookup();
  EXPECT_EQ(none.code, "FUNCTION-NOT-FOUND");
  EXPECT_EQ(none.message, "Function 'CONCT' not found. No functions are currently available.");
}

TEST(FeatureLookup, AccessorsShareOrCopyAsDocumented) {
  // Kept in a variable so that the accessor can be checked to return this very expression.
  auto param = id("b");
  auto a = feature("a", "ADD", {{"x", param}}, dm::scalar("BIGINT"));
  auto untyped = feature("u", "ADD");
  auto lf = local_set({a, untyped, feature("b", "INPUT", {}, dm::scalar("BIGINT"))});

  EXPECT_EQ(reg::get_feature_function("a", *lf), "ADD");
  EXPECT_EQ(reg::get_feature_param("a", "x", *lf), param);
  // Parameter names are case-sensitive: X does not find x, and the message lists the keys that
  // exist.
  Outcome o = outcome_of([&] { reg::get_feature_param("a", "X", *lf); });
  EXPECT_EQ(o.code, "PARAM-NOT-FOUND");
  EXPECT_EQ(o.message, "get_feature_param: param_name='X' of feature_name='a' not found in feature.params.keys()=dict_keys(['x'])");
  // The parameter is the identifier b, so its type comes from the local feature b, which is
  // BIGINT.
  EXPECT_EQ(reg::get_feature_param_type("a", "x", *lf)->str(), "BIGINT");

  // The type is the feature's own, not a copy per read.
  auto t1 = reg::get_feature_type("a", *lf), t2 = reg::get_feature_type("a", *lf);
  ASSERT_TRUE(t1 && t2);
  EXPECT_EQ(t1, a->feature_type);
  EXPECT_EQ(t1, t2);
  // A feature without a type gives null here, while a feature that does not exist is an error, as
  // checked below.
  EXPECT_EQ(reg::get_feature_type("u", *lf), nullptr);

  // Opened only now, so that zz is missing from the registry as well as from the local set.
  sh::RegistryStoreScope none{sh::Value()};
  for (auto call : std::vector<std::function<void()>>{
           [&] { reg::get_feature_function("zz", *lf); }, [&] { reg::get_feature_param("zz", "x", *lf); },
           [&] { reg::get_feature_param_type("zz", "x", *lf); }, [&] { reg::get_feature_type("zz", *lf); }})
    EXPECT_EQ(error_code_of(call), "FEATURE-NOT-FOUND");
}

TEST(FeatureLookup, FoldedIndexFollowsEveryChange) {
  auto lf = local_set({feature("x", "INPUT")});
  // Gives the error code of a lookup, or an empty string when the lookup merely returns null. The
  // empty string therefore means that no local name folds to n.
  auto strict = [&](const char *n) { return error_code_of([&] { reg::get_feature_or_none(n, *lf); }); };
  EXPECT_EQ(strict("X"), "FEATURE-NOT-STRICTLY-FOUND-IN-LOCAL-FEATURES");
  lf->set("Sales", feature("Sales", "INPUT"));
  EXPECT_EQ(strict("SALES"), "FEATURE-NOT-STRICTLY-FOUND-IN-LOCAL-FEATURES");
  lf->features.set("sales", feature("sales", "INPUT"));  // a second name folding the same way
  // Sales and sales fold to the same key. Removing one must leave the key in place for the other,
  // so SALES is still refused on the next line.
  lf->pop("Sales");
  EXPECT_EQ(strict("SALES"), "FEATURE-NOT-STRICTLY-FOUND-IN-LOCAL-FEATURES");
  lf->features.erase("sales");
  // The last name with this folding is gone, so the key must be gone too and the lookup ends as a
  // plain miss.
  EXPECT_EQ(strict("SALES"), "");
  // Direct writes to the map and whole-map assignment are seen too.
  lf->features.set("Tax", feature("Tax", "INPUT"));
  EXPECT_EQ(strict("TAX"), "FEATURE-NOT-STRICTLY-FOUND-IN-LOCAL-FEATURES");
  // Assignment replaces the map as a whole, so a key left over from Tax would wrongly refuse TAX
  // below.
  lf->features = dm::FeatureDict{};
  EXPECT_EQ(strict("TAX"), "");
  // A copy answers for its own names.
  lf->set("Only", feature("Only", "INPUT"));
  dm::LocalFeatures copy = *lf;
  // Popping from the copy must leave the original's index alone, which would fail if the two
  // shared one.
  copy.pop("Only");
  EXPECT_FALSE(copy.contains_folded("ONLY"));
  EXPECT_TRUE(lf->contains_folded("ONLY"));
}

namespace {
// A store that is not a RegistryLookup: reached through attributes and calls,
// as a Python store is.
class AttributeStore : public sh::HostObject {
 public:
  dm::FeaturePtr held = feature("R", "INPUT");
  std::string type_name() const override { return "AttributeStore"; }
  // The callable captures its own shared pointer to the feature and does not depend on the store's
  // lifetime. An empty optional says that the attribute does not exist.
  std::optional<sh::Value> get_attr(std::string_view name) const override {
    auto f = held;
    if (name == "get_feature")
      return sh::Value::callable("get_feature", [f](const sh::CallArgs &a) {
        return a.positional.at(0).as_string() == "R" ? sh::Value(std::static_pointer_cast<sh::HostObject>(f))
                                                      : sh::Value();
      });
    if (name == "is_feature")
      return sh::Value::callable("is_feature", [](const sh::CallArgs &a) { return sh::Value(a.positional.at(0).as_string() == "R"); });
    return std::nullopt;
  }
};
}  // namespace

TEST(FeatureLookup, HostObjectStoreThroughItsMethods) {
  auto store = std::make_shared<AttributeStore>();
  sh::RegistryStoreScope scope{sh::Value(std::static_pointer_cast<sh::HostObject>(store))};
  auto lf = local_set({});
  EXPECT_EQ(reg::get_feature("R", *lf), store->held);
  EXPECT_TRUE(reg::is_feature("R", *lf));
  EXPECT_FALSE(reg::is_feature("S", *lf));
  EXPECT_EQ(reg::get_feature_or_none("S", *lf), nullptr);

  // The inner scope replaces the store above. A string has no get_feature attribute, and that
  // surfaces as an AttributeError instead of passing for an empty registry.
  sh::RegistryStoreScope odd{sh::Value("not a store")};
  EXPECT_THROW(reg::get_feature_or_none("S", *lf), tarnwick::datamodel::AttributeError);
}

TEST(FeatureLookup, LoadFeaturesHubOperation) {
  reg::register_feature_lookup_component();
  StoreInRequest req;
  auto stored = feature("B", "INPUT");
  req.store->add(stored);
  req.store->add(feature("A", "INPUT"));
  auto a = feature("A", "INPUT");
  // A different object from the A in the store, so the check below can tell whether the held one
  // was overwritten.
  auto lf = local_set({a});
  lf->load_features({"A", "B", "MISSING"});
  // MISSING is in neither place and is skipped without an error.
  EXPECT_EQ(lf->keys(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(lf->get("A"), a);  // held names are not read again
  EXPECT_EQ(lf->get("B"), stored);
  // The two reads are for B and MISSING, as A was already held.
  EXPECT_EQ(req.store->get_calls, 2);
  // Takes the operation off the hub again, so that tests running later do not find it there.
  dm::unregister_local_features_operation("load_features");
}
