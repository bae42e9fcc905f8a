// Requests of the statement-action tests: the real parser, feature
// extraction and function library, with a request context of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "components/orchestrator/feature_details.h"
#include "components/orchestrator/services.h"
#include "components/parser/antlr/models.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"

namespace tarnwick::actions::testing {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

struct Parsed {
  std::shared_ptr<const parser::AntlrActions> actions;
  orchestrator::FeatureDetailsPtr details;
};

class ActionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  void SetUp() override {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
  void TearDown() override { shared::reset_context_vars(); }

  // The text parsed and its features extracted as the dispatcher does.
  static Parsed parse(const std::string &text) {
    auto parsed = parser::selvane::parse_actions(text, {});
    auto actions = std::make_shared<const parser::AntlrActions>(parsed.unwrap());
    ValueMap global;
    for (const auto &a : *actions)
      if (a.get("action_type") == Value("USE_GLOBAL_PROPERTIES"))
        for (const auto &[k, v] : a.get("properties", Value::map()).as_map()) global.set(k, v);
    auto details = orchestrator::services().get_feature_details_from_antlr_actions(*actions, Value(std::move(global)),
                                                                                   actions->is_format_only());
    return {actions, details};
  }

  // The "code: message" of the UserException `f` raises, "" when none.
  template <class F>
  static std::string user_error(F &&f) {
    try {
      f();
    } catch (const shared::UserException &e) {
      return e.code() + ": " + e.message();
    }
    return "";
  }
};

}  // namespace tarnwick::actions::testing
