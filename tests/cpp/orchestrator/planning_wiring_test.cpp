// Layer planning joins the component list: a user function that the text
// defines is loaded into the request's function registry when the base is
// built, through the whole entry.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "datamodel/functions/registry.h"
#include "recording_services.h"

namespace tarnwick::orchestrator::testing {

namespace {

class PlanningWiring : public RecordingServices {};

}  // namespace

TEST_F(PlanningWiring, UserFunctionOfTheTextIsLoadedIntoTheBase) {
  // The library declares these; this program does not load it.
  tw_test::Declared declared({"UDF", "INPUT"});
  register_engine_components();
  local_features = tw_test::local_set(
      {tw_test::feature("double_it", "UDF",
                        {{"config", tw_test::text(R"({"positions": ["x"], "templates": {"SQL": "{{x}} * 2"}})")}}),
       tw_test::feature("t.x", "INPUT"), tw_test::feature("a", "double_it", {{"x", tw_test::id("t.x")}})});
  // Type inference loads the called functions of the base before it types
  // it; until it is registered, a stand-in does that much.
  bool known_while_building = false;
  datamodel::register_local_features_operation(
      "compute_local_features_base", [&](LocalFeatures &base, const shared::CallArgs &) {
        base.load_functions_in_local_function_registry();
        known_while_building = datamodel::get_function_registry().is_function_registered_or_alias("double_it");
        return Value();
      });
  query_tw_helper(request("SELECT a FROM t"));
  EXPECT_TRUE(known_while_building);
}

}  // namespace tarnwick::orchestrator::testing
