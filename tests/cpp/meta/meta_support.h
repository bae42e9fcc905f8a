// Shared helpers of the pre-processor tests: UTF-8 <-> code points, the
// expectation of a coded error, and a fixture that owns the request context
// and a service-table override for fake collaborators.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/meta/scanners.h"
#include "components/orchestrator/services.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/value.h"

namespace tarnwick::meta::testing {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

inline Text T(const std::string &utf8) { return decode_text(utf8); }
inline std::string S(TextView text) { return encode_text(text); }

// Runs `f`, expects a coded error of type E and returns (code, message).
template <class E = shared::CodedException>
std::pair<std::string, std::string> coded_error(const std::function<void()> &f) {
  try {
    f();
  } catch (const E &e) {
    return {e.code(), e.message()};
  }
  ADD_FAILURE() << "expected a coded error";
  return {"", ""};
}

class MetaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    shared::set_output_data_stack("default");
  }
  void TearDown() override {
    shared::reset_context_vars();
    shared::set_user_context(Value());
  }
  orchestrator::EngineServices &table() { return services_override.table(); }

  // The entry `name` of the running request's namespace, or null.
  static Value output_entry(const std::string &name) {
    const Value data = shared::get_output_data();
    const Value *ns = data.is_map() ? data.as_map().find("default") : nullptr;
    const Value *v = ns && ns->is_map() ? ns->as_map().find(name) : nullptr;
    return v ? *v : Value();
  }
  static std::vector<std::string> keys(const Value &map) {
    std::vector<std::string> out;
    if (map.is_map())
      for (const auto &e : map.as_map()) out.push_back(e.first);
    return out;
  }

  orchestrator::ServicesOverride services_override;
};

}  // namespace tarnwick::meta::testing
