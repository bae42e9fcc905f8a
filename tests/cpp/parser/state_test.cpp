// Listener value store: store shapes, registration rules, display_feature,
// token registration.
#include <gtest/gtest.h>

#include "components/parser/antlr/state.h"
#include "components/parser/errors.h"
#include "fake_nodes.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace tarnwick::parser {
namespace {

using namespace testing;
using K = AntlrSetValueEnum;
using shared::ValueMap;

class StoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<const ParserContexts> adapter = std::make_shared<NativeContexts>();
  GlobalListenerState store{adapter};
  shared::log::CapturedLogs logs;

  Value field(const shared::log::LogRecord &r, const std::string &key) {
    for (const auto &[k, v] : r.fields)
      if (k == key) return v;
    return Value();
  }
};

TEST_F(StoreTest, ActionsAreStampedCopies) {
  Value action(ValueMap{{"action_type", Value("X")}});
  store.add_action(action, 3);
  const auto &stored = store.get_actions().as_list().at(0).as_map();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.entries()[1].first, "query_num");
  EXPECT_EQ(stored.at("query_num"), Value(3));
  EXPECT_FALSE(action.as_map().contains("query_num"));

  store.add_action(Value(ValueMap{{"query_num", Value(9)}, {"a", Value(1)}}));
  const auto &second = store.get_actions().as_list().at(1).as_map();
  EXPECT_EQ(second.entries()[0].first, "query_num");
  EXPECT_EQ(second.at("query_num"), Value(0));

  // A non-empty caller list receives the actions; an empty one does not.
  Value mine = Value::list({Value(ValueMap{})});
  GlobalListenerState shared_list(adapter, mine);
  shared_list.add_action(Value(ValueMap{}));
  EXPECT_EQ(mine.as_list().size(), 2u);
  Value empty = Value::list();
  GlobalListenerState own_list(adapter, empty);
  own_list.add_action(Value(ValueMap{}));
  EXPECT_TRUE(empty.as_list().empty());

  // An action handed over is stamped where it is, unless someone else
  // holds its map too: that holder's map stays unstamped.
  Value held(ValueMap{{"action_type", Value("Y")}});
  Value alias = held;
  store.add_action(std::move(alias), 4);
  EXPECT_FALSE(held.as_map().contains("query_num"));
  store.add_action(Value(ValueMap{{"action_type", Value("Z")}, {"query_num", Value(1)}, {"b", Value(2)}}), 5);
  const auto &actions = store.get_actions().as_list();
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[2].as_map().at("query_num"), Value(4));
  const auto &handed = actions[3].as_map();
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed.entries()[1].first, "query_num");
  EXPECT_EQ(handed.at("query_num"), Value(5));
}

// A key written again keeps its place in the store: what was read of the
// store before shows the new value, the watched keys follow it, and a node
// key whose whole map is replaced takes its per-node writes in the new map.
TEST_F(StoreTest, KeysWrittenAgainReadTheirNewValue) {
  store.set_value(K::CURRENT_TYPE, Value("INT"));
  EXPECT_EQ(store.get_value(K::CURRENT_TYPE), Value("INT"));
  store.set_value(K::CURRENT_TYPE, Value("BIGINT"));
  EXPECT_EQ(store.get_value(K::CURRENT_TYPE), Value("BIGINT"));
  store.set_value(K::NESTED_QUERY_NAME, Value("q"));
  EXPECT_TRUE(store.nested_query_open());
  store.set_value(K::NESTED_QUERY_NAME, Value());
  EXPECT_FALSE(store.nested_query_open());
  store.set_value(K::NESTED_QUERY_NAME, Value("r"));
  EXPECT_TRUE(store.nested_query_open());
  store.set_value(K::NESTED_QUERY_NAME, Value());
  EXPECT_EQ(store.values().as_map().entries()[0].first, "CURRENT_TYPE");

  store.set_value(K::REGISTER_TOKEN, Value(ValueMap{}));
  store.set_value(K::REGISTER_TOKEN, Value(ValueMap{{"function", Value("F")}}), std::string("a"));
  EXPECT_FALSE(store.get_value(K::REGISTER_TOKEN, std::string("a")).is_null());
  Value first = store.get_value(K::REGISTER_TOKEN);
  store.set_value(K::REGISTER_TOKEN, Value(ValueMap{}));
  EXPECT_TRUE(store.get_value(K::REGISTER_TOKEN, std::string("a")).is_null());
  store.set_value(K::REGISTER_TOKEN, Value(ValueMap{{"function", Value("G")}}), std::string("b"));
  EXPECT_EQ(store.values().as_map().at("REGISTER_TOKEN").as_map().size(), 1u);
  EXPECT_FALSE(first.as_map().contains("b"));
}

TEST_F(StoreTest, ShapesAndReads) {
  store.set_value(K::CURRENT_TYPE, Value("INT"));
  store.set_value("CURRENT_TYPE", Value("BIGINT"));  // the member's text is the same key
  EXPECT_EQ(store.get_value(K::CURRENT_TYPE), Value("BIGINT"));

  store.set_value(K::FEATURE_NAME, Value("a"), std::string("h1"));
  store.set_value(K::FEATURE_NAME, Value("b"), std::string("h1"));
  EXPECT_EQ(store.get_value(K::FEATURE_NAME, std::string("h1")), Value("b"));
  EXPECT_TRUE(store.get_value(K::FEATURE_NAME).is_map());  // no hash: the whole entry
  EXPECT_EQ(store.get_value(K::FEATURE_NAME, std::string("zz"), Value(7)), Value(7));
  EXPECT_EQ(store.get_value(K::TAGS, std::string("zz"), Value(7)), Value(7));

  Value m1(ValueMap{{"function", Value("F")}, {"x", Value(1)}});
  Value m1_reordered(ValueMap{{"x", Value(1)}, {"function", Value("F")}});
  Value m2(ValueMap{{"function", Value("G")}});
  store.set_value(K::REGISTER_FEATURE, m1, std::string("h"));
  store.set_value(K::REGISTER_FEATURE, m1_reordered, std::string("h"));  // equal: key order ignored
  EXPECT_EQ(store.get_value(K::REGISTER_FEATURE, std::string("h")).as_list().size(), 1u);
  store.set_value(K::REGISTER_FEATURE, m2, std::string("h"));
  EXPECT_EQ(store.get_value(K::REGISTER_FEATURE, std::string("h")), Value::list({m1, m2}));

  // A plain entry cannot take per-node writes or reads.
  EXPECT_THROW(store.set_value(K::CURRENT_TYPE, Value(1), std::string("h")), ArgumentTypeError);
  EXPECT_THROW(store.get_value(K::CURRENT_TYPE, std::string("h")), ArgumentTypeError);

  Value old = store.values();
  store.init_values();
  EXPECT_TRUE(store.get_value(K::CURRENT_TYPE).is_null());
  EXPECT_TRUE(old.as_map().contains("CURRENT_TYPE"));  // replaced, not cleared
}

// Whether or not the store goes with the parse (which lets it hold a node's
// only entry without its list), a node's entries read as a list.
TEST_F(StoreTest, PerNodeEntryListsReadTheSameWhenTheStoreGoesWithTheParse) {
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped after walk" : "kept");
    GlobalListenerState s{adapter};
    s.set_store_dropped_after_walk(dropped);
    const auto f = [] { return Value(ValueMap{{"function", Value("F")}, {"x", Value(1)}}); };
    const Value g(ValueMap{{"function", Value("G")}});

    s.set_value(K::REGISTER_TOKEN, f(), std::string("one"));
    EXPECT_EQ(s.get_value(K::REGISTER_TOKEN, std::string("one")), Value::list({f()}));

    s.set_value(K::REGISTER_FEATURE, f(), std::string("two"));  // held by the store alone: compact
    s.set_value(K::REGISTER_FEATURE, f(), std::string("two"));  // equal: not added
    s.set_value(K::REGISTER_FEATURE, g, std::string("two"));
    EXPECT_EQ(s.get_value(K::REGISTER_FEATURE, std::string("two")), Value::list({f(), g}));

    s.set_value(K::SELECT_FEATURE, Value("x"), std::string("s"));
    s.set_value(K::SELECT_FEATURE, Value::list({Value(1), Value(2)}), std::string("l"));
    EXPECT_EQ(s.get_value(K::SELECT_FEATURE, std::string("s")), Value::list({Value("x")}));
    EXPECT_EQ(s.get_value(K::SELECT_FEATURE, std::string("l")), Value::list({Value::list({Value(1), Value(2)})}));
    s.set_value(K::SELECT_FEATURE, Value("y"), std::string("s"));
    EXPECT_EQ(s.get_value(K::SELECT_FEATURE, std::string("s")), Value::list({Value("x"), Value("y")}));

    // A reader's change to an entry is the store's.
    s.get_value(K::REGISTER_TOKEN, std::string("one")).as_list().at(0).as_map().set("line", Value(4));
    EXPECT_EQ(s.get_value(K::REGISTER_TOKEN, std::string("one")).as_list().at(0).as_map().at("line"), Value(4));

    Value f4 = f();
    f4.as_map().set("line", Value(4));
    EXPECT_EQ(s.drop_value(K::REGISTER_TOKEN, std::string("one")), Value::list({f4}));
    EXPECT_TRUE(s.get_value(K::REGISTER_TOKEN, std::string("one")).is_null());
  }
}

// The per-node entries of the registration keys list their nodes in the
// order first written, whether read node by node, walked, or read as the
// store's map; a node dropped and written again comes last; and writes
// after the store was read as a whole land in that map.
TEST_F(StoreTest, RegisteredNodesKeepTheirOrderThroughDropsAndReads) {
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped after walk" : "kept");
    GlobalListenerState s{adapter};
    s.set_store_dropped_after_walk(dropped);
    const auto key = [](const char *text) { return NativeContexts().get_hash(Value(text)); };
    const auto entry = [](int64_t n) { return Value(ValueMap{{"function", Value("F")}, {"n", Value(n)}}); };
    const std::string a = key("a"), b = key("b"), c = key("c"), d = key("d");
    s.set_value(K::REGISTER_FEATURE, entry(0), a);
    s.set_value(K::CURRENT_TYPE, Value("INT"));
    s.set_value(K::REGISTER_TOKEN, entry(1), b);
    s.set_value(K::REGISTER_TOKEN, entry(2), "plain name");
    s.set_value(K::REGISTER_TOKEN, entry(3), c);
    s.set_value(K::REGISTER_TOKEN, entry(4), c);
    s.set_value(K::REGISTER_TOKEN, entry(5), b);
    EXPECT_EQ(s.drop_value(K::REGISTER_TOKEN, b), Value::list({entry(1), entry(5)}));
    EXPECT_TRUE(s.drop_value(K::REGISTER_TOKEN, b).is_null());
    s.set_value(K::REGISTER_TOKEN, entry(6), b);
    EXPECT_EQ(s.get_value(K::REGISTER_TOKEN, c), Value::list({entry(3), entry(4)}));

    const std::vector<std::string> order = {"plain name", c, b};
    std::vector<std::string> walked;
    s.for_each_node(K::REGISTER_TOKEN, [&](const auto &h, uint32_t, const Value *) { walked.push_back(h.text()); });
    EXPECT_EQ(walked, order);

    const ValueMap &store_map = s.values().as_map();
    std::vector<std::string> top;
    for (const auto &[k, v] : store_map) top.push_back(k);
    EXPECT_EQ(top, (std::vector<std::string>{"REGISTER_FEATURE", "CURRENT_TYPE", "REGISTER_TOKEN"}));
    std::vector<std::string> listed;
    for (const auto &[h, v] : store_map.at("REGISTER_TOKEN").as_map()) {
      listed.push_back(h);
      EXPECT_TRUE(v.is_list() || dropped) << h;
    }
    EXPECT_EQ(listed, order);
    EXPECT_EQ(store_map.at("REGISTER_FEATURE").as_map().at(a), dropped ? entry(0) : Value::list({entry(0)}));

    s.set_value(K::REGISTER_TOKEN, entry(7), d);
    s.set_value(K::REGISTER_TOKEN, entry(8), c);
    EXPECT_EQ(store_map.at("REGISTER_TOKEN").as_map().entries().back().first, d);
    EXPECT_EQ(s.get_value(K::REGISTER_TOKEN, c), Value::list({entry(3), entry(4), entry(8)}));
    EXPECT_EQ(s.get_value(K::REGISTER_TOKEN, d), Value::list({entry(7)}));
  }
}

TEST_F(StoreTest, InsideSqlTextNothingElseIsWrittenOrDropped) {
  store.set_value(K::FEATURE_NAME, Value("kept"), std::string("h"));
  store.set_value(K::INSIDE_SQL_QUERY, Value(true));
  store.set_value(K::REGISTER_FEATURE, Value(ValueMap{}), std::string("h"));
  EXPECT_TRUE(store.get_value(K::REGISTER_FEATURE).is_null());
  EXPECT_TRUE(store.drop_value(K::FEATURE_NAME, std::string("h")).is_null());
  EXPECT_EQ(store.get_value(K::FEATURE_NAME, std::string("h")), Value("kept"));
  const std::string h = store.get_hash_and_log(Value("5"), "BooleanLiteral");
  EXPECT_EQ(h, NativeContexts().get_hash(Value("5")));
  EXPECT_TRUE(store.get_value(K::REGISTER_TOKEN).is_null());
  // Dropping the flag with a hash leaves an (empty) entry: still inside.
  store.set_value(K::INSIDE_SQL_QUERY, Value(ValueMap{}));
  store.drop_value(K::INSIDE_SQL_QUERY, std::string("x"));
  EXPECT_TRUE(store.drop_value(K::FEATURE_NAME).is_null());
  EXPECT_EQ(store.drop_value(K::INSIDE_SQL_QUERY), Value(ValueMap{}));
  EXPECT_TRUE(store.drop_value(K::FEATURE_NAME).is_map());
}

TEST_F(StoreTest, NestedQueryRules) {
  store.set_value(K::NESTED_QUERY_NAME, Value("q"));
  store.set_value(K::SELECT_FEATURE, Value(ValueMap{}), std::string("h"));
  EXPECT_TRUE(store.get_value(K::SELECT_FEATURE).is_null());

  Value caller(ValueMap{{"function", Value("FEATURE_OR_FIELD_IDENTIFIER")}});
  store.set_value(K::REGISTER_TOKEN, caller, std::string("h"));
  Value stored = store.get_value(K::REGISTER_TOKEN, std::string("h")).as_list().at(0);
  EXPECT_EQ(stored, Value(ValueMap{{"function", Value("FIELD_IDENTIFIER")}, {"nested_query_name", Value("q")}}));
  EXPECT_EQ(caller.as_map().at("function"), Value("FEATURE_OR_FIELD_IDENTIFIER"));  // caller's map untouched

  store.set_value(K::FEATURE_NAME, Value("name"), std::string("h"));
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].level, spdlog::level::warn);
  EXPECT_EQ(logs.records()[0].event,
            "Feature value feature_value='name' is not a dictionary so we can't store the fact it's nested");
}

TEST_F(StoreTest, UndecidedFunctionsResolveOutsideNestedQueries) {
  Value m(ValueMap{{"function", Value("FEATURE_OR_FIELD_LITERAL")}});
  store.set_value(K::REGISTER_TOKEN, m, std::string("h"));
  EXPECT_EQ(m.as_map().at("function"), Value("FEATURE_LITERAL"));  // the caller's own map is stored
  EXPECT_EQ(store.get_value(K::REGISTER_TOKEN, std::string("h")).as_list().at(0).map_ptr(), m.map_ptr());
  Value decided(ValueMap{{"function", Value("FEATURE_IDENTIFIER")}});
  store.set_value(K::REGISTER_TOKEN, decided, std::string("h2"));
  EXPECT_EQ(decided.as_map().at("function"), Value("FEATURE_IDENTIFIER"));
}

TEST_F(StoreTest, NamedQueryDetailsStampTheSubquery) {
  Value sub(ValueMap{{"p", Value(1)}});
  store.set_value(K::QUERY_PROPERTIES_SUBQUERY, sub);
  store.set_value(K::NAMED_QUERY_DETAILS, Value("d"));
  EXPECT_FALSE(sub.as_map().contains("named_query_details"));  // stamped with the details held before
  store.set_value(K::QUERY_PROPERTIES_QS, Value(1));
  EXPECT_FALSE(sub.as_map().contains("named_query_details"));
  store.set_value(K::TAGS, Value(1));
  EXPECT_EQ(sub.as_map().at("named_query_details"), Value("d"));

  Value empty(ValueMap{});
  store.set_value(K::QUERY_PROPERTIES_SUBQUERY, empty);
  store.set_value(K::TAGS, Value(2));
  EXPECT_TRUE(empty.as_map().empty());
}

// The map of the queries without tables is shared by all of them: the
// details of a named sub-query go into a copy the store keeps.
TEST_F(StoreTest, NamedQueryDetailsStampACopyOfTheTablelessSubquery) {
  const Value tableless = store.tableless_subquery();
  store.set_value(K::QUERY_PROPERTIES_SUBQUERY, tableless);
  store.set_value(K::NAMED_QUERY_DETAILS, Value("d"));
  store.set_value(K::TAGS, Value(1));
  const Value stamped = store.get_value(K::QUERY_PROPERTIES_SUBQUERY);
  EXPECT_EQ(stamped.as_map().at("named_query_details"), Value("d"));
  EXPECT_EQ(stamped.as_map().at("tables"), Value::list());
  EXPECT_FALSE(tableless.as_map().contains("named_query_details"));
  EXPECT_EQ(store.tableless_subquery().map_ptr(), tableless.map_ptr());
  // The copy is the store's own from then on.
  store.set_value(K::NAMED_QUERY_DETAILS, Value("e"));
  store.set_value(K::TAGS, Value(2));
  EXPECT_EQ(store.get_value(K::QUERY_PROPERTIES_SUBQUERY).map_ptr(), stamped.map_ptr());
  EXPECT_EQ(stamped.as_map().at("named_query_details"), Value("e"));
}

// The selected items are held as rows like the registrations: the store's
// map of them, read at any point, lists them in the order they were set.
TEST_F(StoreTest, SelectedItemsReadAsAMapInOrder) {
  const auto key = [](const char *text) { return NativeContexts().get_hash(Value(text)); };
  store.set_store_dropped_after_walk(true);
  store.set_value(K::SELECT_FEATURE, Value("b"), key("b"));
  store.set_value(K::SELECT_FEATURE, Value("*"), std::string("*"));
  store.set_value(K::SELECT_FEATURE, Value("a"), key("a"));
  store.set_value(K::SELECT_FEATURE, Value("a2"), key("a"));
  std::vector<Value> seen;
  store.for_each_node(K::SELECT_FEATURE, [&](const auto &key, uint32_t, const Value *v) {
    seen.push_back(Value::list({Value(key.text()), *v}));
  });
  const Value expected = Value::list({Value::list({Value(key("b")), Value("b")}),
                                      Value::list({Value("*"), Value("*")}),
                                      Value::list({Value(key("a")), Value::list({Value("a"), Value("a2")})})});
  EXPECT_EQ(Value::list(seen), expected);
  const Value map = store.get_values(K::SELECT_FEATURE);
  ASSERT_EQ(map.as_map().size(), 3u);
  EXPECT_EQ(map.as_map().entries()[1].first, "*");
  EXPECT_EQ(map.as_map().at(key("a")), Value::list({Value("a"), Value("a2")}));
  store.init_values();
  size_t left = 0;
  store.for_each_node(K::SELECT_FEATURE, [&](const auto &, uint32_t, const Value *) { ++left; });
  EXPECT_EQ(left, 0u);
}

TEST_F(StoreTest, DisplayFeature) {
  Value node = rule("a", 1, 0, 1, 1);
  const std::string h = store.get_hash(node);
  try {
    EXPECT_EQ(store.display_feature(node), "UNKNOWN! " + h + " a");
  } catch (...) {
    FAIL();
  }
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].event, "DISPLAY-FEATURE-UNKNOWN will_be_skipped=False: UNKNOWN! " + h + " a");
  EXPECT_EQ(field(logs.records()[0], "feature_name"), Value(h));
  EXPECT_FALSE(store.display_feature(node, true).has_value());
  EXPECT_EQ(logs.records().size(), 1u);

  store.set_value(K::REGISTER_TOKEN, Value(ValueMap{}), h);
  EXPECT_EQ(store.display_feature(node), h);
  EXPECT_EQ(store.display_feature(node, false, true), "a");
  // The same answers with a key left packed: only the node's own key is.
  const GlobalListenerState::Display as_key = store.display_key(node);
  ASSERT_TRUE(as_key.key.has_value());
  EXPECT_FALSE(as_key.text.has_value());
  EXPECT_EQ(as_key.key, shared::pack_generated_key(h));
  const GlobalListenerState::Display as_text = store.display_key(node, false, true);
  EXPECT_FALSE(as_text.key.has_value());
  EXPECT_EQ(as_text.text, "a");
  store.set_value(K::REGISTER_FEATURE, Value(ValueMap{}), h);
  store.set_value(K::FEATURE_NAME, Value("MY_FEATURE"), h);
  EXPECT_EQ(store.display_feature(node), "MY_FEATURE");
  EXPECT_EQ(store.display_key(node).text, "MY_FEATURE");
  EXPECT_FALSE(store.display_key(node).key.has_value());

  store.set_value(K::INSIDE_SQL_QUERY, Value(1));
  store.display_feature(rule("b", 2, 0, 2, 1));
  EXPECT_NE(logs.records().back().event.find("will_be_skipped=True: UNKNOWN! "), std::string::npos);
}

// An entry registered under a node's packed key reads as under its text,
// whether the store holds the key's entries as rows or, once read as a
// whole, as its map.
// Enough nodes that the table of node keys grows many times, the entries
// of some dropped and registered again after it grew: each reads back its
// own entries.
TEST_F(StoreTest, ManyNodesDroppedAndRegisteredAgainReadTheirOwnEntries) {
  const auto key = [](int i) { return NativeContexts().get_hash(Value("node " + std::to_string(i))); };
  const auto entry = [](int i, int round) {
    return Value(ValueMap{{"function", Value("F")}, {"n", Value(int64_t{i})}, {"round", Value(int64_t{round})}});
  };
  constexpr int kNodes = 300;
  for (int i = 0; i < kNodes; ++i) store.set_value(K::REGISTER_TOKEN, entry(i, 0), key(i));
  for (int i = 0; i < kNodes; i += 3) store.drop_value(K::REGISTER_TOKEN, key(i));
  for (int i = 0; i < kNodes; i += 3) store.set_value(K::REGISTER_TOKEN, entry(i, 1), key(i));
  for (int i = 0; i < kNodes; ++i)
    EXPECT_EQ(store.get_value(K::REGISTER_TOKEN, key(i)), Value::list({entry(i, i % 3 == 0 ? 1 : 0)})) << i;
  size_t listed = 0;
  store.for_each_node(K::REGISTER_TOKEN, [&](const auto &, uint32_t, const Value *) { ++listed; });
  EXPECT_EQ(listed, static_cast<size_t>(kNodes));
}

TEST_F(StoreTest, EntriesUnderPackedNodeKeysReadByText) {
  for (const bool read_first : {false, true}) {
    SCOPED_TRACE(read_first ? "store read first" : "rows");
    GlobalListenerState s{adapter};
    const Value node = rule("a", 3, 1, 3, 4);
    const std::string h = s.get_hash(node);
    s.set_value(K::REGISTER_TOKEN, Value(ValueMap{{"function", Value("F")}}), s.get_hash(rule("b", 9, 0, 9, 0)));
    if (read_first) s.values();
    const GlobalListenerState::NodeHash key = s.node_hash(node);
    EXPECT_TRUE(key.text.empty());
    for (int64_t n : {1, 2, 1}) {
      RecordBuilder &entry = s.record();
      entry.set_static_text(RecordKey::function, "G");
      entry.set_int(RecordKey::declaration_order, n);
      s.set_record(K::REGISTER_TOKEN, entry, key);
    }
    const auto g = [](int64_t n) { return Value(ValueMap{{"function", Value("G")}, {"declaration_order", Value(n)}}); };
    EXPECT_EQ(s.get_value(K::REGISTER_TOKEN, h), Value::list({g(1), g(2)}));
    EXPECT_EQ(s.display_feature(node), h);
    EXPECT_EQ(s.values().as_map().at("REGISTER_TOKEN").as_map().entries().back().first, h);
  }
}

TEST_F(StoreTest, KeyHeldAsRowsKeepsItsPlaceInTheStore) {
  // A key whose entries are held as rows is listed where it was first
  // written, with the map of its entries, however the store is read.
  for (const bool read_whole : {false, true}) {
    SCOPED_TRACE(read_whole ? "whole store" : "the key's entry");
    GlobalListenerState s{adapter};
    s.set_value(K::CURRENT_TYPE, Value("INT"));
    const std::string h = s.get_hash(rule("a", 1, 0, 1, 2));
    s.set_value(K::REGISTER_TOKEN, Value(ValueMap{{"function", Value("F")}}), h);
    s.set_value(K::NAMESPACE_USE, Value("N"));
    const Value tokens = read_whole ? s.values().as_map().at("REGISTER_TOKEN") : s.get_value(K::REGISTER_TOKEN);
    ASSERT_TRUE(tokens.is_map());
    EXPECT_TRUE(tokens.as_map().contains(h));
    std::vector<std::string> order;
    for (const auto &[key, value] : s.values().as_map()) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"CURRENT_TYPE", "REGISTER_TOKEN", "NAMESPACE_USE"}));
  }
}

// The store lists its keys in the order they were first set: a key
// dropped and set again goes last, the others keep their places, and a new
// statement starts from none. Only member names are keys.
TEST_F(StoreTest, DroppedKeysLeaveTheOrderOfTheOthers) {
  const auto order = [&] {
    std::vector<std::string> keys;
    for (const auto &[key, value] : store.values().as_map()) keys.push_back(key);
    return keys;
  };
  for (K k : {K::OWNER, K::TAGS, K::CONTEXT, K::ALIASES}) store.set_value(k, Value(std::string(to_string(k))));
  EXPECT_EQ(store.drop_value(K::TAGS), Value("TAGS"));
  EXPECT_TRUE(store.drop_value(K::TAGS).is_null());
  store.set_value(K::OWNER, Value());
  store.set_value(K::TAGS, Value(1));
  EXPECT_EQ(order(), (std::vector<std::string>{"OWNER", "CONTEXT", "ALIASES", "TAGS"}));
  EXPECT_TRUE(store.values().as_map().at("OWNER").is_null());
  EXPECT_EQ(store.drop_value(K::ALIASES), Value("ALIASES"));
  EXPECT_EQ(order(), (std::vector<std::string>{"OWNER", "CONTEXT", "TAGS"}));

  store.init_values();
  EXPECT_TRUE(order().empty());
  EXPECT_TRUE(store.get_value(K::CONTEXT).is_null());
  store.set_value(K::CONTEXT, Value(2));
  EXPECT_EQ(order(), (std::vector<std::string>{"CONTEXT"}));
  EXPECT_THROW(store.set_value("NOT_A_KEY", Value(1)), ArgumentTypeError);
}

TEST_F(StoreTest, TokenRegistration) {
  Value lit = terminal("42", 1, 7);
  const std::string h = store.get_hash_and_log(lit, "IntegerLiteral");
  EXPECT_EQ(h, store.get_hash(lit));
  EXPECT_EQ(store.get_value(K::REGISTER_TOKEN, h),
            Value::list({Value(ValueMap{{"function", Value("FEATURE_LITERAL")},
                                        {"value", Value("42")},
                                        {"type", Value("IntegerLiteral")}})}));

  Value flag = terminal("TRUE", 1, 9);
  const std::string hb = store.get_hash_and_log(flag, "BooleanLiteral");
  EXPECT_EQ(store.get_value(K::REGISTER_TOKEN, hb).as_list().at(0).as_map().at("value").as_object(),
            flag.as_object());  // the node itself

  const std::string hf = store.get_hash_and_log(Value("F1"), "FeatureLiteral");
  EXPECT_EQ(hf, store.get_hash(Value("F1")));
  EXPECT_EQ(store.get_value(K::REGISTER_TOKEN, hf),
            Value::list({Value(ValueMap{{"function", Value("FEATURE_IDENTIFIER")}, {"feature_used", Value("F1")}})}));
  EXPECT_THROW(store.get_hash_and_log(Value(store.get_hash(Value("F1"))), "FeatureLiteral"),
               shared::ApplicationException);

  try {
    store.get_hash_and_log(lit, "Nope");
    FAIL();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "GET-HASH-AND-LOG-TYPE-NOT-SUPPORTED");
    EXPECT_EQ(e.message(), "get_hash_and_log: type type_='Nope' is not supported!");
  }

  // Inside a nested query the literal becomes a field literal.
  store.set_value(K::NESTED_QUERY_NAME, Value("q"));
  const std::string hn = store.get_hash_and_log(terminal("7", 4, 2), "IntegerLiteral");
  EXPECT_EQ(store.get_value(K::REGISTER_TOKEN, hn).as_list().at(0),
            Value(ValueMap{{"function", Value("FIELD_LITERAL")},
                           {"value", Value("7")},
                           {"type", Value("IntegerLiteral")},
                           {"nested_query_name", Value("q")}}));
}

TEST_F(StoreTest, TheTextNullIsALegitimateLiteral) {
  // A literal whose text is "null" is registered, not refused as missing.
  Value null_text = terminal("null", 2, 3);
  const std::string h = store.get_hash_and_log(null_text, "StringLiteral");
  EXPECT_EQ(store.get_value(K::REGISTER_TOKEN, h).as_list().at(0).as_map().at("value"), Value("null"));

  // A node without any text is reported as a located user error.
  Value textless(std::make_shared<FakeNode>(TreeNodeView::Kind::Rule, std::nullopt, TokenPosition{3, 5},
                                            TokenPosition{3, 9}));
  class TextlessContexts : public NativeContexts {
   public:
    std::optional<std::string> get_text(const Value &, bool) const override { return std::nullopt; }
  };
  GlobalListenerState other(std::make_shared<TextlessContexts>());
  try {
    other.get_hash_and_log(textless, "StringLiteral");
    FAIL();
  } catch (const shared::UserException &e) {
    EXPECT_EQ(e.code(), "GET-HASH-AND-LOG-NODE-IS-NONE");
    EXPECT_EQ(e.location(), Value::list({Value(ValueMap{{"line", Value(3)}, {"column", Value(5)}})}));
  }
  EXPECT_NO_THROW(other.get_hash_and_log(textless, "StringLiteral", true));
}

}  // namespace
}  // namespace tarnwick::parser
