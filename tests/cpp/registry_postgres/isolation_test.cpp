// Two projects in one PostgreSQL registry: row-level security keeps them
// apart even for statements that carry no project filter; the engine
// refuses a registry, or a role, that row-level security would not hold.
#include "postgres_support.h"

namespace registry_test {
namespace {

TEST_F(PostgresTest, RowSecurityHoldsProjectsApartWithoutTheEnginesFilter) {
  persist({make_feature("iso.a.one"), make_feature("iso.a.two")});
  {
    // The scope makes proj-b the current project until the block ends. After that the fixture's
    // own project applies again, which is why get_feature further down can read iso.a.one.
    auto b = as_project("proj-b");
    persist({make_feature("iso.b.one")});
    // Statements without any project condition, through the engine's own
    // connection as project B.
    auto &s = *store->session();
    // Three features are stored by now, two of proj-a and one of proj-b, so a count of 1 can only
    // come from the policy.
    EXPECT_EQ(s.scalar("SELECT count(*) FROM features").as_int(), 1);
    EXPECT_EQ(s.scalar("SELECT count(*) FROM features_computed").as_int(), 1);
    s.begin();
    // The UPDATE has no WHERE. RETURNING gives back a row for each one changed, so a size of 1
    // shows that proj-b's single row was the only one reached.
    EXPECT_EQ(s.execute("UPDATE features SET description = 'taken' RETURNING name").rows.size(), 1u);
    // Naming the other project's rows outright raises no error: the policy hides them, so the
    // DELETE matches nothing and returns 0 rows.
    EXPECT_EQ(s.execute("DELETE FROM features_computed WHERE project_id = 'proj-a' RETURNING id").rows.size(), 0u);
    EXPECT_EQ(s.execute("DELETE FROM features WHERE name LIKE 'iso.a.%' RETURNING id").rows.size(), 0u);
    store->commit();
    // A row for another project is refused on insert and on update.
    for (const char *sql : {"INSERT INTO features (id, project_id, name, function, status) VALUES "
                            "(gen_random_uuid(), 'proj-a', 'iso.a.planted', 'ADD', 'ACTIVE')",
                            "UPDATE features SET project_id = 'proj-a'"}) {
      SCOPED_TRACE(sql);
      // A refused statement leaves its transaction failed, so each of the two gets its own begin
      // and rollback; otherwise the second would fail for the wrong reason.
      s.begin();
      try {
        s.execute(sql);
        ADD_FAILURE() << "accepted";
      } catch (const registry::RegistryDatabaseError &e) {
        // The text is checked because a constraint violation would arrive as the same exception
        // type and pass for a policy refusal.
        EXPECT_NE(std::string(e.what()).find("row-level security"), std::string::npos) << e.what();
      }
      store->rollback();
    }
  }
  auto a = store->get_feature("iso.a.one");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->description, std::nullopt);
  EXPECT_EQ(pg_admin()->scalar("SELECT count(*) FROM features WHERE project_id = 'proj-a'").as_int(), 2);
  // Read as the superuser, which sees every project. string_agg skips nulls, so exactly "taken"
  // means one row has a description; a second updated row would give "taken,taken".
  EXPECT_EQ(pg_admin()->scalar("SELECT string_agg(description, ',') FROM features").as_string(), "taken");

  // Without the project setting nothing is visible, to the runtime role and
  // to the owner of the tables alike.
  EXPECT_EQ(raw_scalar(pg_setting("TW_TEST_PG_DSN"), "SELECT count(*) FROM features"), "0");
  EXPECT_EQ(raw_scalar(pg_setting("TW_TEST_PG_OWNER_DSN"), "SELECT count(*) FROM features"), "0");
  EXPECT_EQ(raw_scalar(pg_setting("TW_TEST_PG_OWNER_DSN"), "SELECT count(*) FROM features_computed"), "0");
}

TEST_F(PostgresTest, OpeningRefusesWhatRowSecurityWouldNotHold) {
  // A superuser is not held by any policy.
  EXPECT_EQ(code_of([] { registry::open_postgres_registry(pg_setting("TW_TEST_PG_ADMIN_DSN")); }),
            "REGISTRY-ROW-SECURITY-MISSING");
  persist({make_feature("iso.keep.me")});
  // A registry whose policy no longer holds its owner.
  auto owner = registry::PostgresRegistrySession::connect(pg_setting("TW_TEST_PG_OWNER_DSN"));
  // PostgreSQL exempts a table's owner from its policies unless FORCE is set, so the policy still
  // exists here but no longer binds the owner.
  owner->run_script("ALTER TABLE features NO FORCE ROW LEVEL SECURITY");
  EXPECT_EQ(code_of([] { registry::open_postgres_registry(pg_setting("TW_TEST_PG_DSN")); }),
            "REGISTRY-ROW-SECURITY-MISSING");
  // FORCE is put back in the same script that drops the other table's policy, so the next refusal
  // can only be due to the missing policy.
  owner->run_script("ALTER TABLE features FORCE ROW LEVEL SECURITY; DROP POLICY features_computed_project ON features_computed");
  EXPECT_EQ(code_of([] { registry::open_postgres_registry(pg_setting("TW_TEST_PG_DSN")); }),
            "REGISTRY-ROW-SECURITY-MISSING");
  // Installing again mends it and keeps the rows.
  registry::install_postgres_registry(pg_setting("TW_TEST_PG_OWNER_DSN"), pg_setting("TW_TEST_PG_APP_ROLE"));
  EXPECT_TRUE(registry::open_postgres_registry(pg_setting("TW_TEST_PG_DSN"))->is_feature("iso.keep.me"));

  // A database without the registry tables, and a newer schema.
  std::string other_db = pg_setting("TW_TEST_PG_DSN");
  // Swaps only the value after "dbname=" (7 characters). In "host=/s dbname=reg user=u" the key is
  // at 8 and the next space at 18, so 18 - 8 - 7 = 3 characters from 15 are replaced. With no
  // space after it, the length runs past the end and replace stops at the end of the string.
  other_db.replace(other_db.find("dbname=") + 7, other_db.find(' ', other_db.find("dbname=")) - other_db.find("dbname=") - 7,
                   "postgres");
  EXPECT_EQ(code_of([&] { registry::open_postgres_registry(other_db); }), "DATABASE_CONNECTION_FAILED");
  pg_admin()->execute("UPDATE registry_schema SET version = 99");
  EXPECT_EQ(code_of([] { registry::open_postgres_registry(pg_setting("TW_TEST_PG_DSN")); }),
            "REGISTRY-SCHEMA-VERSION-UNSUPPORTED");
  // Undoes the 99 above, so that this test does not leave behind a registry that refuses to open.
  pg_admin()->execute("UPDATE registry_schema SET version = 1");
}

TEST_F(PostgresTest, ConnectionFailuresNeverShowTheConnectionString) {
  const std::string dsn = pg_setting("TW_TEST_PG_DSN");
  // Takes everything after "password=" (9 characters) to the end, so the test DSN must have the
  // password as its last entry.
  const std::string password = dsn.substr(dsn.find("password=") + 9);
  std::string wrong = dsn;
  wrong.replace(wrong.find("password=") + 9, password.size(), "not-the-Secret-pw");
  // Needs a DSN that starts with "host=" (5 characters). For "host=/tmp/s dbname=x" the space is
  // at 11, which leaves 6 characters, "/tmp/s".
  std::string host = dsn.substr(5, dsn.find(' ') - 5);
  // `secret` is the part of that option most likely to be echoed: a wrong password, the real one
  // beside a bad sslmode, a tail that does not parse, or a password inside a URI.
  struct Case {
    std::string option;
    std::string secret;
  } cases[] = {
      {"postgres:" + wrong, "not-the-Secret-pw"},
      {"postgres:" + dsn + " sslmode=nonsense-xyz", password},
      {"postgres:" + dsn + " unparsable-Secret-tail", "unparsable-Secret-tail"},
      {"postgresql://tw_app:uri-Secret-pw@/nodb?host=" + host, "uri-Secret-pw"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.secret);
    std::string code, message;
    // Nothing is recorded here when the open succeeds; `code` then stays empty and the comparison
    // after the loop body's catch fails instead.
    try {
      registry::open_registry_from_option(c.option);
    } catch (const shared::CodedException &e) {
      code = e.code();
      message = e.message();
    }
    EXPECT_EQ(code, "DATABASE_CONNECTION_FAILED");
    EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
    EXPECT_EQ(message.find(password), std::string::npos) << message;
    EXPECT_EQ(message.find("tw_app"), std::string::npos) << message;
    EXPECT_EQ(message.find(host), std::string::npos) << message;
  }
  // Hiding the values must not hide the reason: the server's own explanation still has to reach
  // the user.
  EXPECT_NE(message_of([&] { registry::open_registry_from_option("postgres:" + wrong); }).find("password authentication failed"),
            std::string::npos);

  // The option and the settings reach the same registry.
  persist({make_feature("opt.a.f")});
  EXPECT_TRUE(registry::open_registry_from_option("postgres:" + dsn)->is_feature("opt.a.f"));
  ::setenv("TARNWICK_REGISTRY_STORE", "postgres", 1);
  ::unsetenv("TARNWICK_REGISTRY_DSN");
  // Choosing the store without giving its DSN is an error, not a fall back to another kind of
  // registry.
  EXPECT_EQ(code_of([] { registry::open_registry_from_settings(); }), "DATABASE_CONNECTION_FAILED");
  ::setenv("TARNWICK_REGISTRY_DSN", dsn.c_str(), 1);
  // With no option given, the two settings decide which registry is opened.
  auto cmd = registry::open_command_registry(std::nullopt, std::string("proj-a"));
  EXPECT_TRUE(cmd.kept);
  EXPECT_TRUE(cmd.store->is_feature("opt.a.f"));
  ::unsetenv("TARNWICK_REGISTRY_STORE");
  ::unsetenv("TARNWICK_REGISTRY_DSN");
}

TEST(PostgresStatementText, PlaceholdersAndRedaction) {
  struct Case {
    const char *sql;
    const char *numbered;
  } cases[] = {
      {"SELECT 1", "SELECT 1"},
      {"a = ? AND b = ?", "a = $1 AND b = $2"},
      {"x = '?' AND y = ? AND \"c?\" = ?", "x = '?' AND y = $1 AND \"c?\" = $2"},
      {"d ?? ? AND 'it''s ?' = ?", "d ? $1 AND 'it''s ?' = $2"},
  };
  for (const auto &c : cases) EXPECT_EQ(registry::number_placeholders(c.sql), c.numbered) << c.sql;

  // The values of the conninfo are blanked wherever they occur in the message, while its keywords
  // stay: "user" survives and "alice" does not.
  EXPECT_EQ(registry::redact_conninfo("user \"alice\" at /tmp/sock: pw hunter2", "host=/tmp/sock user=alice password=hunter2"),
            "user \"***\" at ***: pw ***");
  // A conninfo that does not parse supplies no values to look for, so the message comes back
  // unchanged.
  EXPECT_EQ(registry::redact_conninfo("as it was", "not a = = conninfo"), "as it was");
}

}  // namespace
}  // namespace registry_test
