// Per-request context: identity, scopes, reference stack, local-features
// bases and the reset.
#include "shared/context_vars.h"

#include <gtest/gtest.h>

#include <thread>

#include "shared/exceptions.h"
#include "shared/logging.h"

namespace tarnwick::shared {
namespace {

// A host object that serves only as a recognisable value in the context.
struct Marker : HostObject {
  explicit Marker(std::string n) : name(std::move(n)) {}
  std::string type_name() const override { return "Marker"; }
  std::string name;
};

// Each call makes a new object, and two markers of the same name are not equal, as the test of the
// local features base relies on. Equality below therefore means the very same object.
Value marker(const char *name) { return Value(std::make_shared<Marker>(name)); }

class ContextVarsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_context_vars(); }
  void TearDown() override {
    // Both hooks are removed before the reset. Tests give them lambdas that refer to their own
    // locals, which are gone by now, and the reset calls the strict syntax hook.
    set_local_features_factory(nullptr);
    set_strict_syntax_reset(nullptr);
    reset_context_vars();
  }
};

TEST_F(ContextVarsTest, IdentityRequired) {
  EXPECT_TRUE(get_user_context().is_null());
  try {
    get_current_identity_required();
    FAIL();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "UNAUTHORIZED");
    EXPECT_EQ(e.message(), "User context is required but not set");
    // what() gives code and message together as a quoted pair, while code() and message() give
    // them apart.
    EXPECT_STREQ(e.what(), "('UNAUTHORIZED', 'User context is required but not set')");
  }
  Value id = marker("alice");
  {
    // The scope puts the identity in place for this block only. After it the context is null
    // again, the value from before the scope.
    UserContextScope scope(id);
    EXPECT_EQ(get_current_identity_required(), id);
    EXPECT_EQ(get_current_identity_from_context(), id);
  }
  EXPECT_TRUE(get_user_context().is_null());
}

TEST_F(ContextVarsTest, ScopesNestAndRestoreOnException) {
  Value a = marker("A"), b = marker("B");
  {
    RegistryStoreScope outer(a);
    {
      RegistryStoreScope inner(b);
      EXPECT_EQ(get_registry_store(), b);
    }
    EXPECT_EQ(get_registry_store(), a);
    // Two different scopes are open when the error is thrown. Unwinding must restore each variable
    // to its own earlier value: the store to a, the session to null.
    try {
      RegistrySqlSessionScope session(b);
      RegistryStoreScope inner(b);
      throw UserException("BOOM", "boom");
    } catch (const UserException &e) {
      EXPECT_EQ(e.code(), "BOOM");  // the block's own error, unchanged
    }
    EXPECT_EQ(get_registry_store(), a);
    EXPECT_TRUE(get_registry_sql_session().is_null());
  }
  EXPECT_TRUE(get_registry_store().is_null());
}

TEST_F(ContextVarsTest, ReferenceStackIsReplacedNotChanged) {
  EXPECT_EQ(get_current_reference(), "");
  EXPECT_EQ(get_current_reference("x"), "x");
  set_output_data_stack("a");
  // Keeps a handle on the stack as it was with only "a". The later push must make a new stack, so
  // this one still reads {"a"} and is the one that comes back after the pop.
  ReferenceStack before = get_output_data_stack();
  set_output_data_stack("b");
  EXPECT_EQ(get_current_reference(), "a.b");
  EXPECT_EQ(get_current_reference("x"), "a.b.x");
  EXPECT_EQ(get_current_reference(), "a.b");
  EXPECT_EQ(*before, std::vector<std::string>{"a"});
  pop_output_data_stack();
  EXPECT_EQ(get_output_data_stack(), before);  // the very stack "b" was pushed on
  EXPECT_EQ(get_current_reference(), "a");
  pop_output_data_stack();
  pop_output_data_stack();  // empty: nothing happens
  EXPECT_EQ(get_current_reference(), "");
  try {
    // The scope pushes "req" and must pop it while the exception unwinds, which leaves the stack
    // empty as before.
    ReferenceScope scope("req");
    throw std::runtime_error("x");
  } catch (const std::runtime_error &) {
  }
  EXPECT_TRUE(get_output_data_stack()->empty());
}

TEST_F(ContextVarsTest, ReferenceJoinsEmptyNamesAndForgetsPushesOnReset) {
  set_output_data_stack("");
  EXPECT_EQ(get_current_reference(), "");
  // Names are joined with a dot even when they are empty: "" and "x" give ".x", and two empty
  // names give ".". A stack holding one empty name reads the same as an empty stack until
  // something is added.
  EXPECT_EQ(get_current_reference("x"), ".x");
  set_output_data_stack("");
  EXPECT_EQ(get_current_reference(), ".");
  reset_context_vars();
  pop_output_data_stack();  // the pushes before the reset are gone
  ASSERT_TRUE(get_output_data_stack());
  EXPECT_TRUE(get_output_data_stack()->empty());
  set_output_data_stack("n");
  EXPECT_EQ(get_current_reference("x"), "n.x");
  pop_output_data_stack();
  ASSERT_TRUE(get_output_data_stack());
  EXPECT_EQ(get_current_reference(), "");
}

TEST_F(ContextVarsTest, LocalFeaturesBasePerReference) {
  // Counts the calls of the factory. It reaches 3: two reads under "a" before a base is set, and
  // one under "a.n", which does not take over the base of "a". Reads that find the stored base do
  // not call it.
  int made = 0;
  set_local_features_factory([&] {
    ++made;
    return marker("empty");
  });
  Value base = marker("base");
  set_output_data_stack("a");
  Value fresh1 = get_local_features_base(), fresh2 = get_local_features_base();
  EXPECT_NE(fresh1, fresh2);  // a new empty one each time, nothing stored
  set_local_features_base(base);
  EXPECT_EQ(get_local_features_base(), base);
  set_output_data_stack("n");
  EXPECT_NE(get_local_features_base(), base);
  pop_output_data_stack();
  EXPECT_EQ(get_local_features_base(), base);
  EXPECT_EQ(made, 3);
}

struct FakeConnection : RequestConnection {
  bool throw_on_close = false;
  int *closed;
  explicit FakeConnection(int *c, bool t) : throw_on_close(t), closed(c) {}
  void close() override {
    // Counted before the throw, so a close that fails still counts as an attempt. The counter
    // belongs to the test, which must drop the connection before it goes out of scope.
    ++*closed;
    if (throw_on_close) throw std::runtime_error("close failed");
  }
};

TEST_F(ContextVarsTest, ResetReturnsStartValuesAndKeepsScopes) {
  Value store = marker("store");
  // A scope opened around the reset keeps its value: the last check still finds the store,
  // although the user, the debug mode and the stack are back at their start.
  RegistryStoreScope scope(store);
  int closed = 0, hook_calls = 0;
  set_strict_syntax_reset([&] { ++hook_calls; });
  set_user_context(marker("id"));
  set_debug_mode(true);
  set_output_data_stack("a");
  // This connection throws when closed. The reset must log the failure and go on, and still leave
  // no connection behind.
  set_duckdb_connection(std::make_shared<FakeConnection>(&closed, true));
  log::CapturedLogs logs;
  reset_context_vars();
  EXPECT_TRUE(get_user_context().is_null());
  EXPECT_FALSE(get_debug_mode());
  ASSERT_TRUE(get_output_data_stack());
  EXPECT_TRUE(get_output_data_stack()->empty());
  EXPECT_EQ(get_current_reference(), "");
  ASSERT_TRUE(get_output_record());
  EXPECT_TRUE(get_output_record()->empty());
  EXPECT_EQ(get_duckdb_connection(), nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(logs.find("Failed to close DuckDB connection during context reset").size(), 1u);
  EXPECT_EQ(get_registry_store(), store);
}

TEST_F(ContextVarsTest, FailingStrictSyntaxResetLeavesConnectionOpen) {
  int closed = 0;
  set_duckdb_connection(std::make_shared<FakeConnection>(&closed, false));
  // The hook runs before the connection is closed, and its error leaves the reset. The connection
  // is therefore still set and its counter still 0.
  set_strict_syntax_reset([] { throw std::runtime_error("hook failed"); });
  EXPECT_THROW(reset_context_vars(), std::runtime_error);
  EXPECT_NE(get_duckdb_connection(), nullptr);
  EXPECT_EQ(closed, 0);
  set_strict_syntax_reset(nullptr);
  set_duckdb_connection(nullptr);  // it refers to this test's counter
}

TEST_F(ContextVarsTest, StateIsPrivateToTheThread) {
  set_user_context(marker("main"));
  set_output_data_stack("main");
  bool other_empty = false;
  // Reads the context on a new thread, which must see the start values and not "main". The result
  // is read only after join, so the two threads do not race on it.
  std::thread t([&] { other_empty = get_user_context().is_null() && get_current_reference().empty(); });
  t.join();
  EXPECT_TRUE(other_empty);
  EXPECT_EQ(get_current_reference(), "main");
}

}  // namespace
}  // namespace tarnwick::shared
