// The service table: what the product binds, the "not registered" error,
// and the scoped override.
#include <gtest/gtest.h>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"

namespace tarnwick::orchestrator {
namespace {

TEST(Services, ProductBindsTheBuiltComponents) {
  const EngineServices &s = services();
  EXPECT_TRUE(s.safe_query_tw_helper.bound());
  EXPECT_TRUE(s.get_details_from_response.bound());
  EXPECT_TRUE(s.use_global_properties.bound());
  EXPECT_TRUE(s.show_entities.bound());
  EXPECT_TRUE(s.query_duckdb_local.bound());
  EXPECT_TRUE(s.wenvold.bound());

  // A request names the first component it misses.
  ServicesOverride missing;
  // Only this binding is emptied, so the components the request reaches before it still resolve
  // and the error names this one.
  missing->use_global_properties.clear();
  shared::reset_context_vars();
  shared::UserContextScope identity(shared::Value(shared::Bravik::local()));
  RequestArgs args;
  args.query = "SELECT a FROM t";
  args.reference = "default";
  try {
    query_tw_helper(args);
    // Reached only when the call returns normally; without it, a request that raised nothing would
    // pass the test.
    ADD_FAILURE();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "COMPONENT-NOT-REGISTERED");
    EXPECT_EQ(e.message(),
              "use_global_properties is provided by the statement actions component, which is not registered");
  }
  shared::reset_context_vars();
}

TEST(Services, OverrideIsRestoredOnEveryExit) {
  // The address is kept, not a copy, so the last check proves that the very same table is in force
  // again.
  const EngineServices *before = &services();
  try {
    ServicesOverride outer;
    outer->show_entities.clear();
    {
      ServicesOverride inner;
      EXPECT_FALSE(services().show_entities.bound());  // copied from the table in force
      // Empties the inner table alone: safe_query_tw_helper is unbound here but bound again once
      // the inner scope closes, while outer's cleared show_entities stays in outer.
      inner.clear_all();
      EXPECT_FALSE(services().safe_query_tw_helper.bound());
    }
    EXPECT_TRUE(services().safe_query_tw_helper.bound());
    // Leaves outer's scope by unwinding, so its destructor has already run when the checks after
    // the handler execute.
    throw std::runtime_error("leave");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(&services(), before);
  EXPECT_TRUE(services().show_entities.bound());
}

TEST(Services, HostErrorsPassingUntouched) {
  struct Interrupt : std::runtime_error {
    Interrupt() : std::runtime_error("interrupt") {}
  };
  // The first hook picks the exceptions to rethrow as they are; the second supplies the text for
  // the others, so what() "x" becomes "host: x" inside the wrapped message.
  set_host_error_hooks({[](const std::exception &e) { return dynamic_cast<const Interrupt *>(&e) != nullptr; },
                        [](const std::exception &e) -> std::optional<std::string> { return "host: " + std::string(e.what()); }});
  EXPECT_THROW(with_query_error_handling_wrapper([]() -> shared::Value { throw Interrupt(); }, "r", "q"), Interrupt);
  try {
    with_query_error_handling_wrapper([]() -> shared::Value { throw std::runtime_error("x"); }, "r", "q");
  } catch (const shared::UserException &e) {
    EXPECT_EQ(e.message(), "An internal query operation failed for reference 'r'. Error: host: x. Query: q");
  }
  // Empty hooks replace the test's own, which would otherwise stay in force for later tests in the
  // process.
  set_host_error_hooks({});
}

}  // namespace
}  // namespace tarnwick::orchestrator
