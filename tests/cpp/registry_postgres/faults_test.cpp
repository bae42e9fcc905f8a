// Failures particular to a server: the connection ended by the server in
// the middle of a transaction, and a transaction that failed on the server.
#include "postgres_support.h"

namespace registry_test {
namespace {

registry::PostgresRegistrySession &pg_session(registry::RegistryStore &store) {
  return dynamic_cast<registry::PostgresRegistrySession &>(*store.session());
}

TEST_F(PostgresTest, ConnectionEndedInsideATransactionLeavesNothingAndTheNextRequestWorks) {
  persist({make_feature("lost.q.kept")});
  const auto before = snapshot();
  for (bool commit_after_loss : {false, true}) {
    SCOPED_TRACE(commit_after_loss);
    auto lf = feature_set({make_feature("lost.q.first")});
    store->persist_features(lf);
    ASSERT_TRUE(pg_admin()->scalar("SELECT pg_terminate_backend(?)", {Value(pg_session(*store).backend_pid())}).truthy());
    // The rest of the request fails, and so does everything after it until
    // the rollback: no statement runs outside the lost transaction.
    EXPECT_THROW(store->drop_features(ChangeRequest{{"lost.q.kept", details()}}), registry::RegistryDatabaseError);
    EXPECT_TRUE(store->session()->in_failed_transaction());
    EXPECT_THROW(store->is_feature("lost.q.kept"), registry::RegistryDatabaseError);
    if (commit_after_loss) {
      EXPECT_THROW(store->commit(), registry::RegistryDatabaseError);
    }
    store->rollback();
    EXPECT_EQ(snapshot(), before);
  }
  // The next request reconnects.
  EXPECT_EQ(status_of(persist({make_feature("lost.q.after")}), "lost.q.after"), "CREATED:Feature created as not exists");
  EXPECT_TRUE(store->is_feature("lost.q.after"));
}

TEST_F(PostgresTest, AFailedTransactionIsNeitherContinuedNorCommitted) {
  const auto before = snapshot();
  store->session()->begin();
  store->session()->execute("INSERT INTO features (id, project_id, name, function, status) VALUES "
                            "(gen_random_uuid(), 'proj-a', 'fail.q.row', 'ADD', 'ACTIVE')");
  EXPECT_THROW(store->session()->execute("SELECT no_such_column FROM features"), registry::RegistryDatabaseError);
  EXPECT_TRUE(store->session()->in_failed_transaction());
  // The persist hook names the feature instead of running into the failed transaction.
  auto lf = feature_set({make_feature("fail.q.next")});
  EXPECT_ANY_THROW(store->persist_features(lf));
  EXPECT_EQ(code_of([&] { store->check_session_integrity("fail.q.next", 0); }), "REGISTRY-SESSION-FAILED");
  EXPECT_NE(message_of([&] { store->check_session_integrity("fail.q.next", 0); }).find("'fail.q.next'"), std::string::npos);
  // The server would turn COMMIT into a rollback without an error: the
  // session reports it as the failure it is.
  EXPECT_THROW(store->commit(), registry::RegistryDatabaseError);
  EXPECT_FALSE(store->session()->in_transaction());
  EXPECT_EQ(snapshot(), before);

  // Errors are sorted by SQLSTATE for the persist step's messages.
  using Kind = registry::RegistryDatabaseError::Kind;
  struct Case {
    const char *sql;
    Kind kind;
  } cases[] = {
      {"INSERT INTO features (id, project_id, name, function, status) VALUES (gen_random_uuid(), 'proj-a', 'k.q.dup', "
       "'ADD', 'A'), (gen_random_uuid(), 'proj-a', 'k.q.dup', 'ADD', 'A')",
       Kind::Constraint},
      {"SELECT * FROM no_such_table", Kind::Programming},
      {"SELECT 1 / 0", Kind::Other},
  };
  for (const auto &c : cases) {
    store->session()->begin();
    try {
      store->session()->execute(c.sql);
      ADD_FAILURE() << c.sql;
    } catch (const registry::RegistryDatabaseError &e) {
      EXPECT_EQ(e.kind(), c.kind) << c.sql;
    }
    store->rollback();
  }
}

}  // namespace
}  // namespace registry_test
