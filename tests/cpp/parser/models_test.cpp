// Action records: statement-kind predicates over action lists, shared maps.
#include <gtest/gtest.h>

#include "components/parser/antlr/models.h"
#include "components/parser/errors.h"

namespace tarnwick::parser {
namespace {

using T = CorvexActionType;
using shared::ValueMap;

// A null properties or output leaves its key out of the map instead of storing a null, so the
// tests can build actions where the key is truly missing.
Value action_map(T type, Value properties = Value(), Value output = Value()) {
  ValueMap m{{"action_type", shared::enum_value(type)}};
  if (!properties.is_null()) m.set("properties", properties);
  if (!output.is_null()) m.set("output", output);
  return Value(std::move(m));
}

// Properties that make a CREATE_FEATURES action count as temporary; the same map on CREATE_FEATURE
// does not.
Value temporary() { return Value(ValueMap{{"mode_temporary", Value("TEMPORARY")}}); }

AntlrActions list_of(std::vector<Value> maps) { return AntlrActions::from_dict_list(Value(shared::ValueList(maps))); }

// Selects and temporary creates do not make a list multistatement, and neither does a single plain
// create. A plain create next to a select does. EXPLAIN and FORMAT beside one DROP do not count,
// while USE, DROP and ALTER together do. Transaction boundaries need both a start and a commit, in
// either order, so a commit alone gives false.
TEST(AntlrActions, MultistatementAndTransactionTable) {
  struct Case {
    const char *name;
    std::vector<Value> actions;
    bool multistatement;
    bool transaction;
  };
  const std::vector<Case> cases = {
      {"empty", {}, false, false},
      {"two selects", {action_map(T::SELECT_FEATURES), action_map(T::SELECT_FEATURES)}, false, false},
      {"temporary create, select, prepare",
       {action_map(T::CREATE_FEATURES, temporary()), action_map(T::SELECT_FEATURES),
        action_map(T::PREPARE_PREPARED_STATEMENT)},
       false, false},
      {"one plain create", {action_map(T::CREATE_FEATURES)}, false, false},
      {"plain create and select", {action_map(T::CREATE_FEATURES), action_map(T::SELECT_FEATURES)}, true, false},
      {"explain, drop, format", {action_map(T::EXPLAIN), action_map(T::DROP_FEATURES), action_map(T::FORMAT)}, false,
       false},
      {"use, drop, alter",
       {action_map(T::USE_GLOBAL_PROPERTIES), action_map(T::DROP_FEATURES), action_map(T::ALTER_FEATURES)}, true,
       false},
      {"transaction",
       {action_map(T::START_TRANSACTION), action_map(T::CREATE_FEATURES), action_map(T::COMMIT_TRANSACTION)}, true,
       true},
      {"commit only", {action_map(T::COMMIT_TRANSACTION)}, false, false},
      {"commit before start", {action_map(T::COMMIT_TRANSACTION), action_map(T::START_TRANSACTION)}, true, true},
      {"singular create is never temporary",
       {action_map(T::CREATE_FEATURE, temporary()), action_map(T::SELECT_FEATURES)}, true, false},
  };
  // Each row is checked by the separate predicates and by the one-pass summary, so a change to one
  // that is not made in the other fails here with the row's name.
  for (const auto &c : cases) {
    AntlrActions actions = list_of(c.actions);
    EXPECT_EQ(actions.is_multistatement(), c.multistatement) << c.name;
    EXPECT_EQ(actions.has_transaction_boundaries(), c.transaction) << c.name;
    // The one-pass summary answers as the predicates do.
    const ActionKinds kinds = actions.kinds();
    EXPECT_EQ(kinds.multistatement, c.multistatement) << c.name;
    EXPECT_EQ(kinds.has_transaction_boundaries(), c.transaction) << c.name;
  }
}

TEST(AntlrActions, KindsSummary) {
  // Three actions that between them set both flags: the CREATE carries temporary properties, and
  // the EXPLAIN an output list holding "PARSING".
  const ActionKinds kinds = list_of({action_map(T::CREATE_FEATURES, temporary()), action_map(T::SELECT_FEATURES),
                                     action_map(T::EXPLAIN, Value(), Value(shared::ValueList{Value("PARSING")}))})
                                .kinds();
  EXPECT_TRUE(kinds.has(T::EXPLAIN) && kinds.has(T::SELECT_FEATURES) && !kinds.has(T::FORMAT));
  EXPECT_TRUE(kinds.explain_parsing && kinds.creates_temporary);
  // The argument of only() is the set of allowed kinds, and every kind present must be in it.
  // Leaving out EXPLAIN makes the next check false.
  EXPECT_TRUE(kinds.only({T::CREATE_FEATURES, T::SELECT_FEATURES, T::EXPLAIN}));
  EXPECT_FALSE(kinds.only({T::CREATE_FEATURES, T::SELECT_FEATURES}));
  // One plain CREATE among temporary ones is enough.
  EXPECT_FALSE(list_of({action_map(T::CREATE_FEATURES, temporary()), action_map(T::CREATE_FEATURES)})
                   .kinds()
                   .creates_temporary);
  // With no actions there is no kind outside the allowed set, so even an empty set is satisfied.
  EXPECT_TRUE(AntlrActions().kinds().only({}));
}

TEST(AntlrActions, KindPredicates) {
  AntlrActions empty;
  // On an empty list the kind predicates answer false, including the "only" ones, and the
  // list-returning calls give empty results instead of throwing.
  EXPECT_FALSE(empty.any_of_type(T::SELECT_FEATURES));
  EXPECT_FALSE(empty.includes_any({}));
  EXPECT_FALSE(empty.is_explain_only() || empty.is_format_only() || empty.is_explain_parsing_only() ||
               empty.is_prepared_statement());
  EXPECT_EQ(empty.where_type(T::SELECT_FEATURES).size(), 0u);
  EXPECT_TRUE(empty.to_dict_list().as_list().empty());

  AntlrActions mixed = list_of({action_map(T::SELECT_FEATURES), action_map(T::EXPLAIN)});
  EXPECT_TRUE(mixed.is_explain_only());  // any EXPLAIN, whatever else is there
  EXPECT_FALSE(mixed.is_explain_parsing_only());  // no "output"
  EXPECT_TRUE(mixed.includes_any({T::DROP_FEATURES, T::EXPLAIN}));
  // An empty set of kinds matches nothing, even when the list has actions.
  EXPECT_FALSE(mixed.includes_any({}));

  AntlrActions parsing = list_of({action_map(T::SELECT_FEATURES),
                                  action_map(T::EXPLAIN, Value(), Value(shared::ValueList{Value("PARSING")}))});
  // The SELECT beside it does not matter; what differs from the mixed list is that this EXPLAIN
  // has "PARSING" in its output.
  EXPECT_TRUE(parsing.is_explain_parsing_only());
}

TEST(AntlrActions, WhereTypeSharesMapsAndDropsLogs) {
  // The log and the comment token list are both set here, the latter as an empty list and not
  // null, so the checks below show that where_type drops them and not that they were missing from
  // the start.
  AntlrActions actions = AntlrActions::from_dict_list(
      Value(shared::ValueList{action_map(T::SELECT_FEATURES), action_map(T::DROP_FEATURES),
                              action_map(T::SELECT_FEATURES)}),
      std::string("log"), Value(shared::ValueList{}));
  AntlrActions selects = actions.where_type(T::SELECT_FEATURES);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_FALSE(selects.debug_logs.has_value());
  EXPECT_TRUE(selects.comment_tokens.is_null());
  // Item assignment through the narrowed record shows in the original and
  // in maps handed out by to_dict_list.
  selects.actions[0].set("sql", Value("x"));
  EXPECT_EQ(actions.at(0).get("sql"), Value("x"));
  Value maps = actions.to_dict_list();
  // Index 2 is the second SELECT, the last of the three actions, which at(-1) then reads: negative
  // indexes count from the end.
  maps.as_list()[2].as_map().set("k", Value(1));
  EXPECT_EQ(actions.at(-1).get("k"), Value(1));
  // Valid indexes for three actions run from -3 to 2, so 3 and -4 are the nearest ones outside on
  // each side.
  EXPECT_THROW(actions.at(3), std::out_of_range);
  EXPECT_THROW(actions.at(-4), std::out_of_range);
}

TEST(AntlrActions, FilterIsLazy) {
  AntlrActions actions = list_of({action_map(T::SELECT_FEATURES), action_map(T::DROP_FEATURES)});
  int calls = 0;
  // The predicate counts its own calls, which shows when filter() runs it. The count must still be
  // 0 after the view is made; building the vector from the view is what calls it.
  auto view = actions.filter([&](const AntlrAction &a) {
    ++calls;
    return a.get_action_type() == T::DROP_FEATURES;
  });
  EXPECT_EQ(calls, 0);
  std::vector<AntlrAction> kept(view.begin(), view.end());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].get_action_type(), T::DROP_FEATURES);
}

// Properties maps made from two kinds of source: one that answers entry by
// entry (its maps stay unmade) and one that can only fill its maps.
class AnsweringSource final : public PropertiesSource {
 public:
  void fill(uint32_t, std::vector<ValueMap::Entry> &out) const override { out = {{"k", Value("answered")}}; }
  // Returns a pointer into the source itself, valid only as long as the source lives; nullptr
  // means the key is absent. This lets a property be read without calling fill().
  const Value *entry(uint32_t, std::string_view key) const override { return key == "k" ? &answer_ : nullptr; }

 private:
  Value answer_{"answered"};
};

// Derives from the plain map source and not from PropertiesSource, so it has no entry() and a
// lookup has to go through fill().
class FillingSource final : public shared::ValueMapSource {
 public:
  void fill(uint32_t, std::vector<ValueMap::Entry> &out) const override { out = {{"k", Value("filled")}}; }
};

TEST(AntlrAction, PropertiesOfEitherSourceReadInTurn) {
  // Read in turn, so that each kind is met after the other: an answering
  // source leaves its map unmade, a filling one's map is made and read.
  auto *answering = new AnsweringSource;
  auto *filling = new FillingSource;
  // The test holds both sources itself while the deferred maps are being made, so that they exist
  // until the records refer to them.
  answering->hold();
  filling->hold();
  const AntlrAction answered =
      AntlrAction::from_dict(action_map(T::SELECT_FEATURES, Value(ValueMap::deferred(*answering, 0))));
  const AntlrAction filled =
      AntlrAction::from_dict(action_map(T::SELECT_FEATURES, Value(ValueMap::deferred(*filling, 0))));
  // After these calls the test has no hold of its own; the reads below depend on the maps keeping
  // their sources alive.
  answering->let_go();
  filling->let_go();
  // The second round reads the filling source's map after it was made in the first, and the
  // answering source after a filling one was read, so neither result may depend on which kind came
  // before.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(answered.get_property("k"), Value("answered"));
    EXPECT_FALSE(answered.has_property("x"));
    EXPECT_EQ(filled.get_property("k"), Value("filled"));
    EXPECT_FALSE(filled.has_property("x"));
  }
  // A map that still names its source has not been made. The answering one must stay so after four
  // lookups, while the filling one has let its source go once made.
  EXPECT_NE(answered.get("properties").as_map().deferred_source(), nullptr);
  EXPECT_EQ(filled.get("properties").as_map().deferred_source(), nullptr);
}

TEST(AntlrAction, PropertiesAndTypeErrors) {
  AntlrAction bare = AntlrAction::from_dict(action_map(T::CREATE_FEATURES));
  // Without a properties map the caller's default is returned, and has_property answers false
  // instead of throwing.
  EXPECT_EQ(bare.get_property("x", Value(5)), Value(5));
  EXPECT_FALSE(bare.has_property("x"));
  EXPECT_FALSE(bare.is_temporary_create());
  EXPECT_TRUE(AntlrAction::from_dict(action_map(T::CREATE_FEATURES, temporary())).is_temporary_create());

  // A missing or non-member "action_type" and non-map "properties" are type errors.
  AntlrAction untyped = AntlrAction::from_dict(Value(ValueMap{{"action_type", Value("SELECT_FEATURES")}}));
  // The type is stored as plain text here. Spelling a member's name is not enough: it must be the
  // enum value itself. Building the record succeeds, and the error comes only when the type is
  // read.
  EXPECT_THROW(untyped.get_action_type(), ArgumentTypeError);
  EXPECT_THROW(list_of({untyped.data()}).any_of_type(T::EXPLAIN), ArgumentTypeError);
  AntlrAction bad_props = AntlrAction::from_dict(action_map(T::CREATE_FEATURES, Value("oops")));
  EXPECT_THROW(bad_props.get_property("x"), ArgumentTypeError);
  // The bad properties also surface through a list predicate, since telling a temporary CREATE
  // from a plain one means reading them.
  EXPECT_THROW(list_of({bad_props.data(), action_map(T::SELECT_FEATURES)}).is_multistatement(), ArgumentTypeError);
  // An item that is not a map is refused as the list is built, earlier than the errors above.
  EXPECT_THROW(AntlrActions::from_dict_list(Value(shared::ValueList{Value(1)})), ArgumentTypeError);

  // The kind is found wherever the record holds it; a record without one,
  // empty or not, is refused.
  AntlrAction kind_last = AntlrAction::from_dict(
      Value(ValueMap{{"query_num", Value(3)}, {"action_type", shared::enum_value(T::DESCRIBE)}}));
  EXPECT_EQ(kind_last.get_action_type(), T::DESCRIBE);
  EXPECT_THROW(AntlrAction::from_dict(Value(ValueMap{})).get_action_type(), ArgumentTypeError);
  EXPECT_THROW(AntlrAction::from_dict(Value(ValueMap{{"query_num", Value(3)}})).get_action_type(), ArgumentTypeError);
  // Unlike get_action_type, action_type_member reports a missing kind as an empty optional and
  // does not throw; a null object pointer gives the same answer.
  EXPECT_FALSE(action_type_member(Value(ValueMap{})).has_value());
  EXPECT_FALSE(action_type_member(Value(Value::ObjectPtr())).has_value());

  // any_of_type stops at the first match, so a later bad action is not read.
  EXPECT_TRUE(list_of({action_map(T::EXPLAIN), untyped.data()}).any_of_type(T::EXPLAIN));
}

TEST(AntlrSetValueEnum, MembersInOrderAndByName) {
  const auto &keys = all_set_value_keys();
  // Adding or removing a key changes this count, and the two checks after it fix which keys come
  // first and last.
  ASSERT_EQ(keys.size(), 30u);
  EXPECT_EQ(to_string(keys.front()), "FEATURE_NAME");
  EXPECT_EQ(to_string(keys.back()), "INSIDE_SQL_QUERY");
  // Each key's text must lead back to the same key, so two keys cannot share a name.
  for (auto k : keys) EXPECT_EQ(set_value_key_from_string(to_string(k)), k);
  // Lookup by name is case-sensitive, and an unknown name gives no value instead of an error.
  EXPECT_FALSE(set_value_key_from_string("feature_name").has_value());
}

}  // namespace
}  // namespace tarnwick::parser
