// Persisting by insert mode, unnamed features, refusals; dropping with
// dependants; two projects in one file.
#include "datamodel/functions/registry.h"
#include "registry_support.h"

namespace registry_test {
namespace {

// Drives a real registry store through persisting and dropping, and compares the statuses, error
// texts and stored rows it leaves. Features come from make_feature and go through the fixture's
// persist, which commits only if the store has not thrown. After a refusal the tests roll back
// before they use the store again. Checks that nothing was written compare snapshots, which are
// read over another connection and so show committed rows. Everything runs as project proj-a,
// except inside the scope that switches to proj-b.
TEST_F(RegistryTest, InsertModesAgainstAStoredName) {
  auto original = make_feature("ns.m.f");
  persist({original});
  // Gives the row a position that no later request mentions, so the check for 4.0 at the end shows
  // that replacing left it alone.
  set_position("ns.m.f", 4.0);
  const Value created_at = store->session()->scalar("SELECT created_at FROM features WHERE name = 'ns.m.f'");

  // The cases share one stored BIGINT row, so their order counts: the skip and the two refusals
  // come first, and the one that rewrites the row comes last.
  struct Case {
    const char *mode;
    const char *type;
    std::string expected;  // status, or the error code
  } cases[] = {
      {"IF_NOT_EXISTS", "BIGINT", "SKIPPED:Feature skipped as already exists"},
      {"NORMAL", "BIGINT", "CREATE-FEATURES-ERRORS"},
      {"OR_REPLACE", "VARCHAR", "REPLACE-FEATURE-TYPE-MISMATCH"},
      {"OR_REPLACE", "BIGINT", "REPLACED:Feature was replaced"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    auto again = make_feature("ns.m.f", c.type, c.mode);
    again->description = "second";
    std::string got;
    try {
      // When the store refuses, persist throws before it commits and the catch below takes the
      // error code instead of a status.
      got = status_of(persist({again}), "ns.m.f");
    } catch (const shared::CodedException &e) {
      got = e.code();
      // Ends the refused request's transaction, so the next case starts from the committed row.
      store->rollback();
    }
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(message_of([&] { persist({make_feature("ns.m.f")}); }),
            "TarnwickCreateFeatureError: errors=['ns.m.f : Feature raised error as already exists']");
  store->rollback();

  // Replacing kept id, creation and position; one row per name.
  auto back = store->get_feature("ns.m.f");
  // Each make_feature call builds a new object, so equality with the first one's id means the
  // stored id outlived the replacement.
  EXPECT_EQ(back->id, original->id);
  EXPECT_EQ(back->description, std::optional<std::string>("second"));
  EXPECT_TRUE(store->session()->scalar("SELECT created_at FROM features WHERE name = 'ns.m.f'") == created_at);
  EXPECT_TRUE(store->session()->scalar("SELECT position FROM features WHERE name = 'ns.m.f'") == Value(4.0));
  EXPECT_FALSE(store->session()->scalar("SELECT updated_by FROM features WHERE name = 'ns.m.f'").is_null());
  EXPECT_EQ(store->session()->scalar("SELECT count(*) FROM features").as_int(), 1);
}

TEST_F(RegistryTest, NewFeaturesInEveryModeAndRefusals) {
  // The mode matters only for a name already stored; for new names all three give the same status.
  auto r = persist({make_feature("a.b.n1", "BIGINT", "NORMAL"), make_feature("a.b.n2", "BIGINT", "IF_NOT_EXISTS"),
                    make_feature("a.b.n3", "BIGINT", "OR_REPLACE")});
  for (const char *n : {"a.b.n1", "a.b.n2", "a.b.n3"}) EXPECT_EQ(status_of(r, n), "CREATED:Feature created as not exists");

  // Refusals are all found before anything is written; a UDF may not take
  // the name of a global function (checked before the namespace).
  static const bool declared = [] {
    // The function registry is shared by the whole process, so a static initialiser adds the name
    // once, even if the test is repeated.
    auto fn = std::make_shared<datamodel::FunctionConfig>();
    fn->name = "TW_REGISTRY_GLOBAL";
    datamodel::get_global_function_registry().add(fn);
    return true;
  }();
  ASSERT_TRUE(declared);
  auto two_parts = make_feature("a.short");
  auto fine = make_feature("a.b.fine");
  // This name has no dots and would fail the namespace rule too, yet the expected text lists it
  // once, with the global function reason. OR_REPLACE does not get it past the check.
  auto shadowing = make_feature("TW_REGISTRY_GLOBAL", "BIGINT", "OR_REPLACE", {}, "UDF");
  EXPECT_EQ(message_of([&] { persist({fine, two_parts, shadowing}); }),
            "TarnwickCreateFeatureError: errors=['a.short : Features cannot be stored in this namespace', "
            "'TW_REGISTRY_GLOBAL : Persist a UDF or a MACRO feature with the same name as global function is not "
            "allowed']");
  store->rollback();
  // The valid feature came first in the request and is still refused along with the other two.
  EXPECT_FALSE(store->is_feature("a.b.fine"));
}

TEST_F(RegistryTest, UnnamedFeaturesAreLinkedAndReadBackWhole) {
  auto unnamed = make_feature("UNNAMED_1", "BIGINT");
  // The number beside a dependency is its distance: 1 is direct, 2 is reached through another
  // feature. make_feature adds the feature itself at 0.
  auto named = make_feature("a.b.uses", "BIGINT", "NORMAL", {{"UNNAMED_1", 1}});
  auto r = persist({unnamed, named});
  // Two features went in but only the named one gets a status; the unnamed one is stored as part
  // of it.
  EXPECT_EQ(r.size(), 1u);
  auto back = store->get_feature("a.b.uses");
  ASSERT_TRUE(back->unnamed_dependencies.contains("UNNAMED_1"));
  EXPECT_EQ(back->unnamed_dependencies.find("UNNAMED_1")->get()->function, "ADD");

  // UNNAMED_3 uses UNNAMED_2, but the named a.b.x depends on neither, so no named feature in the
  // request carries them.
  auto lonely = make_feature("UNNAMED_2");
  auto chained = make_feature("UNNAMED_3", "BIGINT", "NORMAL", {{"UNNAMED_2", 1}});
  EXPECT_EQ(code_of([&] { persist({lonely, chained, make_feature("a.b.x")}); }), "CANNOT-PERSIST-UNNAMED-FEATURE");
}

TEST_F(RegistryTest, DirectDependenciesMustBeStoredOrPersistedTogether) {
  persist({make_feature("d.e.base")});
  // Stored, in the same set, or unnamed: accepted. Deeper dependencies are
  // their dependencies' business.
  auto r = persist({make_feature("d.e.sibling"),
                    make_feature("d.e.ok", "BIGINT", "NORMAL",
                                 {{"d.e.base", 1}, {"d.e.sibling", 1}, {"d.e.gone_deeper", 2}})});
  EXPECT_EQ(status_of(r, "d.e.ok"), "CREATED:Feature created as not exists");

  // A dependency dropped after the request read it: nothing is written.
  store->drop_features(ChangeRequest{{"d.e.ok", details()}, {"d.e.sibling", details()}});
  store->commit();
  auto before = snapshot();
  // Only the missing d.e.sibling is named, as d.e.base is still there. d.e.fine has no fault of
  // its own but is not written either.
  EXPECT_EQ(message_of([&] {
              persist({make_feature("d.e.fine"),
                       make_feature("d.e.late", "BIGINT", "NORMAL", {{"d.e.base", 1}, {"d.e.sibling", 1}})});
            }),
            "TarnwickCreateFeatureError: errors=['d.e.late : Feature depends on features that are not in the "
            "registry: d.e.sibling']");
  store->rollback();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(RegistryTest, NotInSyncWhenTheComputedRowIsMissing) {
  persist({make_feature("a.b.c")});
  // A raw statement needs its transaction opened by hand; the store's commit below ends it.
  store->session()->begin();
  store->session()->execute("DELETE FROM features_computed");
  store->commit();
  // With both rows present this mode would give SKIPPED. A row in features without its computed
  // row is an error instead.
  EXPECT_EQ(code_of([&] { persist({make_feature("a.b.c", "BIGINT", "IF_NOT_EXISTS")}); }), "FEATURE-NOT-IN-SYNC");
}

TEST_F(RegistryTest, DropWithDependants) {
  // A chain: top uses mid, mid uses base, and top therefore lists base at distance 2.
  persist({make_feature("a.b.base"), make_feature("a.b.mid", "BIGINT", "NORMAL", {{"a.b.base", 1}}),
           make_feature("a.b.top", "BIGINT", "NORMAL", {{"a.b.mid", 1}, {"a.b.base", 2}})});
  auto before = snapshot();
  // Indirect dependants count too: a.b.top is named although it reaches a.b.base only through
  // a.b.mid.
  EXPECT_EQ(message_of([&] { store->drop_features(ChangeRequest{{"a.b.base", details()}}); }),
            "You must drop all dependant features  {'a.b.mid', 'a.b.top'} before dropping this feature.");
  store->rollback();
  EXPECT_EQ(snapshot(), before);
  // The limit of 1 keeps direct dependants only, which leaves out a.b.top at distance 2.
  EXPECT_EQ(store->get_downstream_of("a.b.base", 1), std::vector<std::string>{"a.b.mid"});

  // Missing names: refused without IF EXISTS, before anything is deleted.
  EXPECT_EQ(message_of([&] {
              store->drop_features(ChangeRequest{{"a.b.top", details()}, {"a.b.gone", details()}});
            }),
            "Some errors occurred while dropping the feature: errors=['a.b.gone']");
  store->rollback();
  EXPECT_EQ(snapshot(), before);

  // All dependants together, in any order, and a skipped missing name.
  auto r = store->drop_features(ChangeRequest{{"a.b.base", details()},
                                              {"a.b.gone", details({{"if_exists", Value(true)}})},
                                              {"a.b.top", details()},
                                              {"a.b.mid", details()}});
  store->commit();
  EXPECT_EQ(status_of(r, "a.b.base"), "DELETED:Feature successfully deleted");
  EXPECT_EQ(status_of(r, "a.b.gone"), "SKIPPED:Feature skipped as not exists");
  // Results keep the order of the request, skipped entries included.
  EXPECT_EQ(r.entries()[1].first, "a.b.gone");
  // The snapshot covers both tables, so no computed rows are left behind.
  EXPECT_TRUE(snapshot().empty());
}

TEST_F(RegistryTest, TwoProjectsInOneFile) {
  persist({make_feature("p.q.shared"), make_feature("p.q.only_a")});
  {
    // Switches the current user and project until the closing brace; the store and its connection
    // stay the same.
    shared::UserContextScope other{Value(std::make_shared<shared::Bravik>("user-2", "proj-b"))};
    EXPECT_FALSE(store->is_feature("p.q.shared"));
    // Names are unique within a project, so the same name with another type is created and does
    // not clash with proj-a's row.
    EXPECT_EQ(status_of(persist({make_feature("p.q.shared", "VARCHAR")}), "p.q.shared"),
              "CREATED:Feature created as not exists");
    // A feature of another project counts as missing, for dropping here and for altering below.
    EXPECT_EQ(code_of([&] { store->drop_features(ChangeRequest{{"p.q.only_a", details()}}); }), "DROP-FEATURE-ERRORS");
    store->rollback();
    EXPECT_EQ(code_of([&] { store->alter_features(ChangeRequest{{"p.q.only_a", details()}}); }),
              "ALTER-FEATURES-NOT-FOUND");
    store->rollback();
    store->drop_features(ChangeRequest{{"p.q.shared", details()}});
    store->commit();
    EXPECT_FALSE(store->is_feature("p.q.shared"));
  }
  // Back in proj-a, whose row must have survived the drop of its namesake. BIGINT tells it from
  // proj-b's VARCHAR one.
  auto mine = store->get_feature("p.q.shared");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->feature_type->serialize(shared::LanguageEnum::CORVEX), "BIGINT");
  EXPECT_EQ(store->read_project_rows().as_list().size(), 2u);
  auto definitions = store->definition_rows_by_function("ADD");
  ASSERT_EQ(definitions.size(), 2u);
  // p.q.only_a comes first although it was persisted second.
  EXPECT_EQ(definitions[0].name, "p.q.only_a");
  EXPECT_TRUE(definitions[0].params.is_map() && definitions[0].params.as_map().contains("a"));
}

}  // namespace
}  // namespace registry_test
