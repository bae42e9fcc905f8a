// Altering: positions computed between neighbours, property changes and
// their refusals, values as the listener records them.
#include "components/parser/selvane/parse_entry.h"
#include "components/registry/dunvell/registry_rows.h"
#include "registry_support.h"

namespace registry_test {
namespace {

// Wraps the entries as the request carries them: a map whose "positions" key holds a list of
// entries, each itself a list.
Value positions(ValueList entries) {
  ValueList out;
  for (auto &e : entries) out.push_back(e);
  return Value(ValueMap{{"positions", Value(std::move(out))}});
}
// A null parameter is left out rather than sent: entry("FIRST") is a list of one, while
// entry("POSITION", Value(2)) is a list of two.
Value entry(const char *action, Value parameter = Value()) {
  return parameter.is_null() ? Value(ValueList{Value(action)}) : Value(ValueList{Value(action), parameter});
}

class AlterTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // ns.pos: p10, p8, p6 and the hidden feature that moves; a feature of a
    // namespace that differs only where the other has "_" (a_b against aXb).
    persist({make_feature("ns.pos.p10"), make_feature("ns.pos.p8"), make_feature("ns.pos.p6"),
             make_feature("ns.pos.moved"), make_feature("ns.empty.alone"), make_feature("ns.a_b.f"),
             make_feature("ns.aXb.g")});
    set_position("ns.pos.p10", 10);
    set_position("ns.pos.p8", 8);
    set_position("ns.pos.p6", 6);
    // If the namespace match treated "_" as a wildcard, moving ns.a_b.f to FIRST would see this 50
    // and answer 51.0 instead of 1.
    set_position("ns.aXb.g", 50);
  }
  // Leaves the move uncommitted, so the caller decides between commit and rollback. A refused move
  // comes out as an exception, not as a status.
  std::string move(const std::string &name, Value entry) {
    auto r = store->alter_features(ChangeRequest{{name, positions({entry})}});
    return status_of(r, name);
  }
};

TEST_F(AlterTest, PositionsBetweenNeighbours) {
  // Positions sort from high to low, here 10, 8, 6. FIRST is the top plus one, 10 + 1 = 11; LAST
  // is half the lowest, 6 / 2 = 3; between two neighbours it is their mean, so AFTER p8 gives (8 +
  // 6) / 2 = 7. POSITION n lands below the n-th feature, and past the end it acts like LAST. The
  // texts are compared exactly, so an empty namespace answers "1" for FIRST but "1.0" for LAST.
  struct Case {
    const char *feature;
    Value entry;
    const char *expected;
  } cases[] = {
      {"ns.pos.moved", entry("FIRST"), "NEW_POSITION:11.0"},
      {"ns.pos.moved", entry("LAST"), "NEW_POSITION:3.0"},
      {"ns.pos.moved", entry("AFTER", Value("ns.pos.p8")), "NEW_POSITION:7.0"},
      {"ns.pos.moved", entry("AFTER", Value("ns.pos.p6")), "NEW_POSITION:3.0"},
      {"ns.pos.moved", entry("BEFORE", Value("ns.pos.p8")), "NEW_POSITION:9.0"},
      {"ns.pos.moved", entry("BEFORE", Value("ns.pos.p10")), "NEW_POSITION:15.0"},
      {"ns.pos.moved", entry("POSITION", Value(1)), "NEW_POSITION:9.0"},
      {"ns.pos.moved", entry("POSITION", Value(2)), "NEW_POSITION:7.0"},
      {"ns.pos.moved", entry("POSITION", Value(3)), "NEW_POSITION:3.0"},
      {"ns.pos.moved", entry("POSITION", Value(5)), "NEW_POSITION:3.0"},
      {"ns.pos.moved", entry("ABSOLUTE", Value("1")), "NEW_POSITION:9.0"},
      {"ns.pos.moved", entry("HIDE"), "NEW_POSITION:None"},
      {"ns.pos.p10", entry("FIRST"), "NEW_POSITION:11.0"},
      {"ns.empty.alone", entry("FIRST"), "NEW_POSITION:1"},
      {"ns.empty.alone", entry("POSITION", Value(2)), "NEW_POSITION:1"},
      {"ns.empty.alone", entry("LAST"), "NEW_POSITION:1.0"},
      // "_" is no wildcard: the 50 of ns.aXb is not read.
      {"ns.a_b.f", entry("FIRST"), "NEW_POSITION:1"},
  };
  const auto before = snapshot();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.feature) + " " + shared::py_repr(c.entry));
    EXPECT_EQ(move(c.feature, c.entry), c.expected);
    // Each case must start from 10, 8 and 6 again; a move left pending would shift the neighbours
    // that the next one is computed from.
    store->rollback();
    EXPECT_EQ(snapshot(), before);
  }
  // The stored value follows the message, and nothing is visible before commit.
  move("ns.pos.moved", entry("POSITION", Value(2)));
  // The move is still pending in the store's session here, so the snapshot has to show committed
  // rows only.
  EXPECT_EQ(snapshot(), before);
  store->commit();
  EXPECT_TRUE(store->session()->scalar("SELECT position FROM features WHERE name = 'ns.pos.moved'") == Value(7.0));
}

TEST_F(AlterTest, RefusedMovesNameTheFeature) {
  // Without a position the feature is hidden, so the last case below has no place to put anything
  // before.
  set_position("ns.pos.moved", std::nullopt);
  struct Case {
    Value entry;
    // The outer code and message are the same for every case; the reason is told apart only by the
    // code of the nested cause. POSITION counts from 1, so 0 and -2 are refused, although 5 in a
    // list of three is accepted above.
    const char *cause;
  } cases[] = {
      {entry("SIDEWAYS"), "FEATURE-ALTER-POSITION-ACTION-UNKNOWN"},
      {entry("POSITION", Value(0)), "FEATURE-ALTER-POSITION-OUT-OF-RANGE"},
      {entry("POSITION", Value(-2)), "FEATURE-ALTER-POSITION-OUT-OF-RANGE"},
      {entry("POSITION", Value("two")), "FEATURE-ALTER-POSITION-OUT-OF-RANGE"},
      {entry("AFTER", Value("ns.other.p8")), "FEATURE-ALTER-POSITION-REF"},
      {entry("BEFORE", Value("ns.pos.moved")), "FEATURE-ALTER-POSITION-REF"},  // hidden reference
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shared::py_repr(c.entry));
    // Each of the three checks below runs the move afresh, so the refusal has to repeat itself
    // within one transaction before the rollback.
    auto call = [&] { move("ns.pos.p8", c.entry); };
    EXPECT_EQ(code_of(call), "FEATURE-ALTER-POSITION-FAILED");
    EXPECT_EQ(message_of(call), "Failed to alter feature 'ns.pos.p8'.");
    EXPECT_EQ(cause_code_of(call), c.cause);
    store->rollback();
  }
  EXPECT_TRUE(store->session()->scalar("SELECT position FROM features WHERE name = 'ns.pos.p8'") == Value(8.0));
}

TEST_F(AlterTest, MissingFeaturesAndContainedRefusals) {
  // A missing feature with position entries stays NOT_FOUND and moves nothing.
  EXPECT_EQ(message_of([&] {
              // Both missing names are gathered into one message in request order, whether the
              // entry holds moves or not.
              store->alter_features(ChangeRequest{{"ns.pos.nope", positions({entry("FIRST")})},
                                                  {"ns.pos.none", details()}});
            }),
            "Cannot alter features that do not exist: ns.pos.nope, ns.pos.none");
  store->rollback();
  // With if_exists the same missing feature is reported as skipped instead of failing the request.
  auto skipped = store->alter_features(
      ChangeRequest{{"ns.pos.nope", details({{"if_exists", Value(true)}, {"positions", Value(ValueList{entry("FIRST")})}})}});
  EXPECT_EQ(status_of(skipped, "ns.pos.nope"), "SKIPPED:Feature skipped as not exists");

  auto alter = [](ValueMap alterations, ValueList moves = {}) {
    return details({{"alterations", Value(std::move(alterations))}, {"positions", Value(std::move(moves))}});
  };
  // One request with two features to refuse and one to accept: "owner" is not an alterable
  // property and "foo" is not a status. These refusals are returned as statuses, not thrown, so
  // the commit below still writes p6. Property names match in either case.
  auto r = store->alter_features(ChangeRequest{
      {"ns.pos.p10", alter({{"Description", Value("first")}, {"owner", Value("x")}}, {entry("LAST")})},
      {"ns.pos.p8", alter({{"status", Value("foo")}})},
      {"ns.pos.p6", alter({{"STATUS", Value("BETA")}, {"position_info", Value("top")}}, {entry("FIRST")})},
  });
  store->commit();
  EXPECT_EQ(status_of(r, "ns.pos.p10"), "ERROR:Failed to alter feature");
  EXPECT_EQ(status_of(r, "ns.pos.p8"), "ERROR:Failed to alter feature");
  // 11 shows that p10's own LAST was dropped with its refusal. Had p10 moved down, the top would
  // be p8 and FIRST would give 8 + 1 = 9.
  EXPECT_EQ(status_of(r, "ns.pos.p6"), "NEW_POSITION:11.0");
  // Nothing of a refused feature is written, not even its accepted change or its move.
  auto p10 = store->get_feature("ns.pos.p10");
  EXPECT_FALSE(p10->description);
  EXPECT_TRUE(store->session()->scalar("SELECT position FROM features WHERE name = 'ns.pos.p10'") == Value(10.0));
  EXPECT_EQ(store->get_feature("ns.pos.p8")->status, shared::FeatureStatusEnum::DEV);
  EXPECT_EQ(store->get_feature("ns.pos.p6")->status, shared::FeatureStatusEnum::BETA);
  // position_info is kept inside the meta JSON, not in a column of its own, so it is read from
  // there.
  const Value meta = registry::json_column(
      store->session()->scalar("SELECT CAST(meta AS VARCHAR) FROM features WHERE name = 'ns.pos.p6'"));
  ASSERT_TRUE(meta.is_map() && meta.as_map().find("position_info"));
  EXPECT_TRUE(*meta.as_map().find("position_info") == Value("top"));
}

TEST_F(AlterTest, QuotedValuesFromTheListenerKeepTheirApostrophe) {
  const Value actions = parser::selvane::parse_query("ALTER FEATURE ns.pos.p8 SET DESCRIPTION = 'it''s ours'").actions;
  ASSERT_TRUE(actions.is_list());
  Value alter;
  // The parser returns a list of actions; the one to pass on is the map that carries
  // "alterations". If there is none, `alter` stays null and the assertion below stops the test.
  for (const Value &a : actions.as_list())
    if (a.is_map() && a.as_map().contains("alterations")) alter = a;
  ASSERT_TRUE(alter.is_map());
  auto r = store->alter_features(ChangeRequest{{"ns.pos.p8", alter}});
  store->commit();
  EXPECT_EQ(status_of(r, "ns.pos.p8"), "ALTERED:Feature successfully altered");
  // The doubled apostrophe is SQL's escape for one, so exactly one must be stored: neither two nor
  // the surrounding quotes.
  EXPECT_EQ(store->get_feature("ns.pos.p8")->description, std::optional<std::string>("it's ours"));
}

}  // namespace
}  // namespace registry_test
