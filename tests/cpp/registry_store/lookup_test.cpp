// Reading features back: existence by exact name, a definition row without
// its computed row, duplicates and database failures, the base hooks.
#include <sys/stat.h>

#include "registry_support.h"

namespace registry_test {
namespace {

// A session that answers every read from a fixed script.
class ScriptedSession : public registry::RegistrySession {
 public:
  // Must be set before the first execute, because calling an empty std::function throws. It sees
  // only the SQL text; the bound parameters are dropped.
  std::function<registry::Rows(const std::string &)> answer;
  void begin() override {}
  void commit() override {}
  void rollback() override {}
  bool in_transaction() const override { return false; }
  registry::Rows execute(const std::string &sql, const std::vector<Value> &) override { return answer(sql); }
  std::string dialect() const override { return "scripted"; }
};

TEST_F(RegistryTest, IsFeatureAndGetFeature) {
  auto f = make_feature("ns.sub.amount", "DECIMAL(10,2)");
  persist({f});
  EXPECT_TRUE(store->is_feature("ns.sub.amount"));
  EXPECT_FALSE(store->is_feature("ns.sub.other"));
  EXPECT_FALSE(store->is_feature("ns.sub.amo"));  // a prefix is not a name
  auto back = store->get_feature("ns.sub.amount");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "ns.sub.amount");
  EXPECT_EQ(back->feature_type->serialize(shared::LanguageEnum::CORVEX), "DECIMAL(10,2)");
  // The id given before persisting is the one read back, so storing does not assign a new one.
  EXPECT_EQ(back->id, f->id);
  EXPECT_FALSE(store->get_feature("ns.sub.other"));

  // A definition row without its computed row counts as absent.
  store->session()->begin();
  // Runs inside the open transaction, so the two lookups below see the deletion and the rollback
  // brings the row back. is_feature needs just the definition row; get_feature needs both.
  store->session()->execute("DELETE FROM features_computed");
  EXPECT_TRUE(store->is_feature("ns.sub.amount"));
  EXPECT_FALSE(store->get_feature("ns.sub.amount"));
  store->rollback();
}

TEST(RegistryLookupErrors, DuplicatesAndBrokenConnection) {
  shared::UserContextScope identity{Value(std::make_shared<shared::Bravik>("u", "p"))};
  auto duplicated = std::make_shared<ScriptedSession>();
  duplicated->answer = [](const std::string &sql) {
    registry::Rows r;
    // rfind with position 0 tests whether the text starts with the prefix. The script depends on
    // the exact opening of both SELECTs: if either is reworded, it answers with no rows and the
    // duplicate is no longer reported.
    if (sql.rfind("SELECT CAST(id AS VARCHAR), project_id", 0) == 0) {
      // Two rows for one name are what counts as a duplicate; their 14 columns can all be null
      // because the lookup is refused before a feature is built from them.
      r.rows.push_back(registry::Row(14, Value()));
      r.rows.push_back(registry::Row(14, Value()));
    } else if (sql.rfind("SELECT CAST(id AS VARCHAR) FROM features", 0) == 0) {
      // The second query supplies the ids that the message lists, in row order.
      r.rows.push_back({Value("id-1")});
      r.rows.push_back({Value("id-2")});
    }
    return r;
  };
  registry::DuckDbRegistryStore store(duplicated);
  EXPECT_EQ(message_of([&] { store.get_feature("a.b.c"); }), "Multiple features found with name a.b.c. IDs: id-1, id-2");
  EXPECT_EQ(code_of([&] { store.get_feature("a.b.c"); }), "MULTIPLE-FEATURES-FOUND");

  auto broken = std::make_shared<ScriptedSession>();
  // Fails at every statement, as a lost connection would. get_feature turns this into a coded
  // SQL-ERROR, while is_feature lets the database error through unchanged.
  broken->answer = [](const std::string &) -> registry::Rows { throw registry::RegistryDatabaseError("connection lost"); };
  registry::DuckDbRegistryStore broken_store(broken);
  EXPECT_EQ(code_of([&] { broken_store.get_feature("a.b.c"); }), "SQL-ERROR");
  EXPECT_EQ(message_of([&] { broken_store.get_feature("a.b.c"); }), "SQLAlchemyError: connection lost");
  EXPECT_THROW(broken_store.is_feature("a.b.c"), registry::RegistryDatabaseError);

  // Replaces the outer identity with none for the rest of the test. The store reads the current
  // user at each call, so the one that worked above now refuses.
  shared::UserContextScope nobody{Value()};
  EXPECT_EQ(code_of([&] { store.is_feature("a.b.c"); }), "UNAUTHORIZED");
}

TEST(RegistryStoreFrame, BaseHooksAreNotImplemented) {
  shared::UserContextScope identity{Value(std::make_shared<shared::Bravik>("u", "p"))};
  auto session = registry::DuckDbRegistrySession::open(":memory:");
  // The base class is used directly, without the overrides that a concrete store brings.
  registry::RegistryStore base(session);
  struct Case {
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {[&] { base.get_downstream_of("a.b.c"); }, "Subclasses must implement get_downstream_of()"},
      {[&] { base.update_position("a.b.c", 1.0); }, "Subclasses must implement _update_position()"},
      {[&] { base.check_session_integrity("a.b.c", 0); }, "Subclasses must implement _check_session_integrity()"},
      {[&] { base.drop_features(ChangeRequest{{"a.b.c", details()}}); }, "Subclasses must implement get_downstream_of()"},
  };
  // drop_features is not a hook itself: it gets as far as asking for dependants, so it fails with
  // the message of get_downstream_of.
  for (const auto &c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.message;
    } catch (const shared::NotImplementedError &e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// An in-memory registry is made at its first statement, and a session
// beside one not yet made shares the database that either makes.
TEST(InMemoryRegistry, MadeAtTheFirstStatementAndSharedBeside) {
  shared::UserContextScope identity{Value(std::make_shared<shared::Bravik>("u", "p"))};
  for (const bool first_from_beside : {false, true}) {
    SCOPED_TRACE(first_from_beside);
    auto session = registry::DuckDbRegistrySession::open(":memory:");
    auto beside = registry::DuckDbRegistrySession::open_beside(*session);
    EXPECT_FALSE(session->opened());
    EXPECT_FALSE(beside->opened());
    // References to the two pointers, swapped on the second round so that either session can be
    // the one that makes the database.
    auto &writer = first_from_beside ? beside : session;
    auto &reader = first_from_beside ? session : beside;
    writer->begin();
    writer->execute("CREATE TABLE seen AS SELECT 7 AS v");
    writer->commit();
    // In the second round `session` is the reader and has run nothing yet, but it counts as opened
    // because its neighbour made the database they share.
    EXPECT_TRUE(session->opened());
    EXPECT_EQ(reader->execute("SELECT v FROM seen").rows.at(0).at(0).as_int(), 7);
    // Two registries are never one database.
    auto other = registry::DuckDbRegistrySession::open(":memory:");
    // Its own :memory: database has no table "seen", so the query has to fail.
    EXPECT_THROW(other->execute("SELECT v FROM seen"), registry::RegistryDatabaseError);
  }
  auto unused = registry::open_command_registry(std::nullopt, std::nullopt);
  // Opening a registry runs no statement, so a command that never uses it never makes the
  // database. The cast expects the settings to name no other store.
  EXPECT_FALSE(std::dynamic_pointer_cast<registry::DuckDbRegistrySession>(unused.store->session())->opened());
}

TEST_F(RegistryTest, SchemaVersionAndOptionTexts) {
  if (on_postgres()) GTEST_SKIP() << "a DuckDB file of its own";
  store->session()->begin();
  store->session()->execute("UPDATE registry_schema SET version = 99");
  store->commit();
  // Closes the fixture's store first, so that the open below has to read the version from the
  // file.
  store.reset();
  // An existing file is opened at its first statement.
  EXPECT_EQ(code_of([&] { registry::open_duckdb_registry(path)->session()->execute("SELECT 1"); }),
            "REGISTRY-SCHEMA-VERSION-UNSUPPORTED");

  // The prefix is required, is matched in lower case and must be followed by something; a bare
  // path is not taken for a DuckDB file.
  for (const char *bad : {"", "duckdb:", "postgres:", "/tmp/x.duckdb", "DUCKDB:x"})
    EXPECT_EQ(code_of([&] { registry::open_registry_from_option(bad); }), "REGISTRY-OPTION-INVALID") << bad;
  auto from_option = registry::open_registry_from_option("duckdb:" + (dir / "other.duckdb").string());
  EXPECT_TRUE(from_option);
  // A new file is made under a name of its own and linked into place whole,
  // owner-only, with its tables: nothing of the making is left beside it.
  {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "other.duckdb").c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: 0600 is read and write for the
    // owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto &entry : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
    auto made = registry::open_duckdb_registry((dir / "other.duckdb").string());
    // A count of 0 instead of an error shows that the new file already has its tables.
    EXPECT_EQ(made->session()->execute("SELECT count(*) FROM features").rows.at(0).at(0).as_int(), 0);
  }
  EXPECT_TRUE(registry::open_registry_from_option("sqlite::memory:"));
  // A missing file is created, but its missing directories are not. The failure comes from the
  // open itself, with no statement run.
  EXPECT_EQ(code_of([&] { registry::open_duckdb_registry((dir / "no" / "such" / "dir.duckdb").string()); }),
            "DATABASE_CONNECTION_FAILED");
}

}  // namespace
}  // namespace registry_test

namespace registry_test {
namespace {

TEST_F(RegistryTest, CommandRegistryFromOptionsKeepsFeaturesBetweenRuns) {
  if (on_postgres()) GTEST_SKIP() << "a DuckDB file of its own";
  // Gives up the fixture's hold on the file, so that both runs open it through the option.
  store.reset();
  const std::string option = "duckdb:" + path;
  // `cmd` ends with each pass, so the second run can find the feature only if the first one's
  // commit reached the file.
  for (int run = 0; run < 2; ++run) {
    auto cmd = registry::open_command_registry(option, std::string("proj-x"));
    EXPECT_TRUE(cmd.kept);
    EXPECT_EQ(cmd.identity->project_id(), "proj-x");
    // The store takes its project from the current scope, not from `cmd`, so the identity has to
    // be put in place before the first call.
    shared::UserContextScope who{Value(cmd.identity)};
    if (run == 0) {
      auto lf = feature_set({make_feature("c.l.i")});
      cmd.store->persist_features(lf);
      cmd.store->commit();
    } else {
      EXPECT_TRUE(cmd.store->is_feature("c.l.i"));
    }
  }
  // With neither option nor project, the registry lives in memory, is marked as not kept, and
  // works under the local identity's project.
  auto memory = registry::open_command_registry(std::nullopt, std::nullopt);
  EXPECT_FALSE(memory.kept);
  EXPECT_EQ(memory.identity->project_id(), shared::Bravik::local()->project_id());
}

}  // namespace
}  // namespace registry_test
