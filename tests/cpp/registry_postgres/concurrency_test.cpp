// Writers of one project take turns on the project's advisory lock; readers
// and other projects do not wait.
#include <future>

#include "postgres_support.h"

namespace registry_test {
namespace {

Value first() {
  return Value(ValueMap{{"positions", Value(ValueList{Value(ValueList{Value("FIRST")})})}});
}

TEST_F(PostgresTest, TwoWritersMovingFirstInOneNamespaceGetDistinctPositions) {
  persist({make_feature("con.ns.a"), make_feature("con.ns.b"), make_feature("con.ns.c")});
  set_position("con.ns.c", 4.0);
  auto other = open_again();
  // The first writer has placed its feature and not committed yet.
  EXPECT_EQ(status_of(store->alter_features(ChangeRequest{{"con.ns.a", first()}}), "con.ns.a"), "NEW_POSITION:5.0");
  auto second = std::async(std::launch::async, [&] {
    auto who = as_project("proj-a");
    auto r = other->alter_features(ChangeRequest{{"con.ns.b", first()}});
    other->commit();
    return status_of(r, "con.ns.b");
  });
  wait_for_lock_waiters(1);
  store->commit();
  // The second read the first's committed position under the lock.
  EXPECT_EQ(second.get(), "NEW_POSITION:6.0");
}

TEST_F(PostgresTest, DependantCreatedDuringADropIsSeenOrWaits) {
  persist({make_feature("con.d.base")});
  auto other = open_again();
  auto dependant = [] { return make_feature("con.d.uses", "BIGINT", "NORMAL", {{"con.d.base", 1}}); };

  // A dependant persisted, not yet committed, when the drop starts: the drop
  // waits for it and its check then sees it.
  {
    auto lf = feature_set({dependant()});
    other->persist_features(lf);
  }
  auto drop = std::async(std::launch::async, [&] {
    auto who = as_project("proj-a");
    std::string code = code_of([&] { store->drop_features(ChangeRequest{{"con.d.base", details()}}); });
    store->rollback();
    return code;
  });
  wait_for_lock_waiters(1);
  other->commit();
  EXPECT_EQ(drop.get(), "DROP-FEATURE-DEPENDENCY");
  EXPECT_TRUE(store->is_feature("con.d.base"));

  // A drop under way: a writer of a dependant waits until the drop has ended.
  store->drop_features(ChangeRequest{{"con.d.uses", details()}});
  std::atomic<bool> persisted{false};
  auto create = std::async(std::launch::async, [&] {
    auto who = as_project("proj-a");
    auto lf = feature_set({make_feature("con.d.late")});
    other->persist_features(lf);
    persisted = true;
    other->commit();
  });
  wait_for_lock_waiters(1);
  EXPECT_FALSE(persisted);
  store->commit();
  create.get();
  EXPECT_FALSE(store->is_feature("con.d.uses"));
  EXPECT_TRUE(store->is_feature("con.d.late"));
}

TEST_F(PostgresTest, DependantOfAFeatureDroppedMeanwhileIsRefused) {
  persist({make_feature("con.g.base")});
  auto other = open_again();
  // The dependant was built while its dependency stood; the drop holds the
  // project's lock when the dependant's persist starts.
  store->drop_features(ChangeRequest{{"con.g.base", details()}});
  auto create = std::async(std::launch::async, [&] {
    auto who = as_project("proj-a");
    auto lf = feature_set({make_feature("con.g.uses", "BIGINT", "NORMAL", {{"con.g.base", 1}})});
    std::string code = code_of([&] { other->persist_features(lf); });
    other->rollback();
    return code;
  });
  wait_for_lock_waiters(1);
  store->commit();
  EXPECT_EQ(create.get(), "CREATE-FEATURES-ERRORS");
  EXPECT_FALSE(store->is_feature("con.g.uses"));
  EXPECT_FALSE(store->is_feature("con.g.base"));
}

TEST_F(PostgresTest, ReadersAndOtherProjectsDoNotWaitForAWriter) {
  persist({make_feature("con.r.kept")});
  // A writer of proj-a holds its project's lock with a change pending.
  store->drop_features(ChangeRequest{{"con.r.kept", details()}});
  auto reader = open_again();
  // Same thread: were any of these to wait for the writer, the test would hang.
  EXPECT_TRUE(reader->is_feature("con.r.kept"));
  EXPECT_TRUE(reader->get_feature("con.r.kept"));
  {
    auto b = as_project("proj-b");
    auto lf = feature_set({make_feature("con.r.other")});
    reader->persist_features(lf);
    reader->alter_features(ChangeRequest{{"con.r.other", first()}});
    reader->commit();
    EXPECT_TRUE(reader->is_feature("con.r.other"));
  }
  store->commit();
  EXPECT_FALSE(reader->is_feature("con.r.kept"));
}

}  // namespace
}  // namespace registry_test
