// All or nothing: the store commits nothing, a request that fails at any
// statement leaves the registry as it was, and two writers on one file take
// turns.
#include <thread>

#include "registry_support.h"

namespace registry_test {
namespace {

class FaultTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    persist({make_feature("r.q.keep"), make_feature("r.q.old"), make_feature("r.q.moved"),
             make_feature("r.q.replaced", "BIGINT", "OR_REPLACE")});
    set_position("r.q.keep", 5);
    wrapped = std::make_shared<WrappedSession>(store->session());
    faulty = store_over(wrapped);
  }
  registry::RegistrySessionPtr base_session() override { return store->session(); }

  // One request in the action's order: alter, drop, persist.
  void request() {
    faulty->alter_features(ChangeRequest{
        {"r.q.moved", details({{"alterations", Value(ValueMap{{"description", Value("moved")}})},
                               {"positions", Value(ValueList{Value(ValueList{Value("FIRST")})})}})}});
    faulty->drop_features(ChangeRequest{{"r.q.old", details()}});
    auto lf = feature_set({make_feature("r.q.old", "VARCHAR"), make_feature("r.q.new"),
                           make_feature("r.q.replaced", "BIGINT", "OR_REPLACE")});
    faulty->persist_features(lf);
  }

  std::shared_ptr<WrappedSession> wrapped;
  std::shared_ptr<registry::RegistryStore> faulty;
};

TEST_F(FaultTest, FailingAnyStatementLeavesTheRegistryAsItWas) {
  const auto before = snapshot();
  request();
  const int statements = wrapped->count;
  EXPECT_EQ(snapshot(), before);  // nothing committed by the store
  faulty->rollback();
  EXPECT_EQ(snapshot(), before);
  ASSERT_GT(statements, 10);

  for (int n = 1; n <= statements; ++n) {
    SCOPED_TRACE(n);
    wrapped->count = 0;
    wrapped->fail_at = n;
    EXPECT_ANY_THROW(request());
    faulty->rollback();
    EXPECT_EQ(snapshot(), before);
  }
  wrapped->fail_at = 0;
  request();
  faulty->commit();
  EXPECT_EQ(faulty->get_feature("r.q.old")->feature_type->serialize(shared::LanguageEnum::CORVEX), "VARCHAR");
  EXPECT_TRUE(faulty->is_feature("r.q.new"));
  EXPECT_EQ(faulty->get_feature("r.q.moved")->description, std::optional<std::string>("moved"));
}

TEST_F(FaultTest, FailedWritesNameTheFeatureWithTheStatusesSoFar) {
  // Fail the first write of the persist step: the statuses carry what was decided.
  wrapped->fail_at = 0;
  faulty->session()->begin();
  auto lf = feature_set({make_feature("r.q.a1"), make_feature("r.q.a2")});
  wrapped->count = 0;
  faulty->persist_features(lf);
  const int reads_and_writes = wrapped->count;
  faulty->rollback();
  wrapped->count = 0;
  // One read, two inserts per feature, one re-count: fail the second
  // feature's first insert.
  wrapped->fail_at = reads_and_writes - 2;
  auto lf2 = feature_set({make_feature("r.q.a1"), make_feature("r.q.a2")});
  try {
    faulty->persist_features(lf2);
    ADD_FAILURE();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "FEATURE-PERSIST-FAILED");
    EXPECT_EQ(e.message(), "Failed to persist feature 'r.q.a2' due to a database error: injected failure");
    EXPECT_EQ(shared::py_repr(e.extensions().as_map().at("feature_results")),
              "{'r.q.a1': ['CREATED', 'Feature created as not exists'], "
              "'r.q.a2': ['ERROR', 'Failed to persist feature']}");
  }
  faulty->rollback();
  EXPECT_FALSE(store->is_feature("r.q.a1"));
}

// Rows the tables refuse, found only when written (however the backend
// writes many rows): the failure is a constraint violation, reported as
// such, and none of the request's rows stays.
TEST_F(RegistryTest, RefusedRowsLeaveNoneOfTheWrite) {
  persist({make_feature("r.q.keep")});
  const auto before = snapshot();
  // Two entries of the set under one stored name: the second row breaks
  // the unique (project, name).
  datamodel::LocalFeatures lf;
  lf.set("r.q.first", make_feature("r.q.twice"));
  lf.set("r.q.second", make_feature("r.q.twice"));
  try {
    store->persist_features(lf);
    ADD_FAILURE() << "no error";
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "FEATURE-PERSIST-FAILED");
    EXPECT_NE(shared::py_repr(e.extensions().as_map().at("feature_results")).find("Database constraint violation occurred"),
              std::string::npos);
  }
  store->rollback();
  EXPECT_EQ(snapshot(), before);
  persist({make_feature("r.q.twice")});
  EXPECT_TRUE(store->is_feature("r.q.twice"));
}

TEST_F(FaultTest, LostWritesFailTheVerification) {
  wrapped->skip_prefix = "INSERT INTO features_computed";
  auto lf = feature_set({make_feature("r.q.lost")});
  EXPECT_EQ(message_of([&] { faulty->persist_features(lf); }),
            "Features were reported as persisted but verification failed: ['r.q.lost: reported as CREATED but "
            "feature_exists=True, feature_computed_exists=False']");
  faulty->rollback();
}

TEST_F(RegistryTest, TwoWritersOnOneRegistryTakeTurns) {
  auto run = [&](const std::string &prefix, std::vector<std::string> &errors) {
    shared::UserContextScope who{Value(std::make_shared<shared::Bravik>("u", "proj-a"))};
    auto own = open_again();
    for (int i = 0; i < 15; ++i) {
      try {
        auto lf = feature_set({make_feature("t." + prefix + ".f" + std::to_string(i))});
        own->persist_features(lf);
        own->alter_features(ChangeRequest{{"t." + prefix + ".f" + std::to_string(i),
                                           details({{"positions", Value(ValueList{Value(ValueList{Value("FIRST")})})}})}});
        own->commit();
      } catch (const std::exception &e) {
        errors.push_back(e.what());
        own->rollback();
      }
    }
  };
  std::vector<std::string> errors_a, errors_b;
  std::thread a(run, "a", std::ref(errors_a)), b(run, "b", std::ref(errors_b));
  a.join();
  b.join();
  EXPECT_TRUE(errors_a.empty()) << errors_a.front();
  EXPECT_TRUE(errors_b.empty()) << errors_b.front();
  EXPECT_EQ(store->session()->scalar("SELECT count(*) FROM features").as_int(), 30);
}

}  // namespace
}  // namespace registry_test
