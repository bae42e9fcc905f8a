// Rules of the statement handlers that a reader of one golden file could
// miss: per-statement value stores, refusals with their locations, action
// types that never appear, bounded nesting, and the clause stack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>
#include <nlohmann/json.hpp>

#include "components/parser/antlr/lorvask/lorvask.h"
#include "corpus_runner.h"

namespace {

using nlohmann::ordered_json;
using tw_test::as_json;
using tw_test::FrontEnd;
using tw_test::result_json;

TEST(StatementRules, EachStatementStartsWithAnEmptyStore) {
  // The second CREATE lists only its own definition, and its WHERE-free
  // query keeps no WHERE of the first statement.
  const ordered_json r = result_json(
      "START TRANSACTION; CREATE FEATURES AS SELECT 1 AS a WHERE 1 > 0; CREATE FEATURES AS SELECT 2 AS b; COMMIT");
  const auto &actions = r.at("actions");
  ASSERT_EQ(actions.size(), 4u);
  const auto &second = actions[2];
  // Only the second statement's own name and literal.
  std::set<std::string> defined;
  for (const auto &f : second["features"])
    defined.insert(f.contains("feature_used") ? f["feature_used"].get<std::string>() : f["value"].get<std::string>());
  EXPECT_EQ(defined, (std::set<std::string>{"B", "2"}));
  EXPECT_FALSE(second["properties"]["query_properties_qs"].contains("where"));
  for (size_t i = 0; i < actions.size(); ++i) EXPECT_EQ(actions[i]["query_num"], i);
}

TEST(StatementRules, EachSelectBodyListsOnlyItsOwnItems) {
  // A subquery's items stay out of its statement's list, and a statement
  // after them lists its own item alone.
  const ordered_json r = result_json("SELECT a, (SELECT b, c FROM u) AS s FROM t; SELECT d AS e");
  std::vector<std::vector<ordered_json>> names;
  for (const auto &action : r.at("actions")) {
    if (action["action_type"] != "SELECT_FEATURES") continue;
    auto &listed = names.emplace_back();
    for (const auto &item : action["properties"]["query_properties_qs"]["select"]) listed.push_back(item[1]);
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], (std::vector<ordered_json>{nullptr, "S"}));
  EXPECT_EQ(names[1], (std::vector<ordered_json>{"E"}));
}

TEST(StatementRules, EachRecordOwnsItsPropertiesMap) {
  // The properties of a query statement's two records are made when first
  // read, from the scope the statement was walked in: each reads as its own
  // map, and a change to one (the dispatcher adds to them) reaches neither
  // the other record of the statement nor a later statement's.
  using tarnwick::shared::Value;
  const auto result = tarnwick::parser::selvane::parse_actions("SELECT 1 AS a LIMIT 3; SELECT 2 AS b",
                                                               tarnwick::parser::ParserOpts{}, FrontEnd::Direct);
  ASSERT_TRUE(result.ok());
  const Value actions = result.value().to_dict_list();
  ASSERT_EQ(actions.as_list().size(), 4u);
  auto properties = [&](size_t i) { return actions.as_list()[i].as_map().at("properties"); };
  Value create = properties(0), select = properties(1);
  select.as_map().set("namespace_used", Value("NS"));
  create.as_map().set("mode_temporary", Value("PERSISTENT"));
  const ordered_json scope = ordered_json::parse(
      R"({"query_properties_qs": {"select": [["ID_2C3CQ1NQ", "A"]], "tables": [], "aliases": []},
          "query_properties_qnw": {"limit": "ID_2GHYFKZ5"}})");
  ordered_json made_create = {{"mode_overwrite", "OR_REPLACE"}, {"mode_temporary", "PERSISTENT"}};
  made_create.update(scope);
  ordered_json made_select = scope;
  made_select["namespace_used"] = "NS";
  EXPECT_EQ(as_json(create), made_create);
  EXPECT_EQ(as_json(select), made_select);
  EXPECT_EQ(as_json(properties(2))["mode_temporary"], "TEMPORARY");
  EXPECT_FALSE(properties(3).as_map().contains("namespace_used"));
  EXPECT_EQ(as_json(properties(3))["query_properties_qnw"], ordered_json::object());
  // A statement's two maps share the values of its scope, its empty
  // ordering included: the host reads each shared value as one object.
  for (const char *key : {"query_properties_qs", "query_properties_qnw"})
    EXPECT_EQ(properties(2).as_map().at(key).map_ptr(), properties(3).as_map().at(key).map_ptr()) << key;
}

TEST(StatementRules, QueriesWithoutTablesOrOrderingGetListsOfTheirOwn) {
  // The walk shares one scope among the queries without tables and one
  // empty ordering among those without ORDER BY or LIMIT: each statement's
  // properties still hold lists and maps of their own, which the host
  // reads as objects of their own.
  using tarnwick::shared::Value;
  const auto result = tarnwick::parser::selvane::parse_actions(
      "CREATE FEATURES AS SELECT 1 AS a; CREATE FEATURES AS SELECT 2 AS b; SELECT 3 AS c; SELECT 4 AS d",
      tarnwick::parser::ParserOpts{}, FrontEnd::Direct);
  ASSERT_TRUE(result.ok());
  const Value actions = result.value().to_dict_list();
  ASSERT_EQ(actions.as_list().size(), 6u);
  std::set<const void *> lists, orderings;
  for (size_t i : {0, 1, 2, 4}) {
    const Value &properties = actions.as_list()[i].as_map().at("properties");
    const Value &qs = properties.as_map().at("query_properties_qs");
    for (const char *key : {"tables", "aliases"}) {
      EXPECT_EQ(qs.as_map().at(key), Value::list()) << i;
      EXPECT_TRUE(lists.insert(qs.as_map().at(key).list_ptr().get()).second) << i << key;
    }
    const Value &qnw = properties.as_map().at("query_properties_qnw");
    EXPECT_EQ(qnw, Value::map()) << i;
    EXPECT_TRUE(orderings.insert(qnw.map_ptr().get()).second) << i;
  }
}

TEST(StatementRules, PropertiesAreReadWithoutMakingTheMaps) {
  // A query statement's records answer questions on their properties from
  // the statement's scope, leaving the maps unmade, and the answers are
  // what the made maps then hold; a map changed since is read as it is.
  using tarnwick::parser::AntlrAction;
  using tarnwick::shared::Value;
  const auto result = tarnwick::parser::selvane::parse_actions("SELECT 1 AS a LIMIT 3; SELECT 2 AS b",
                                                               tarnwick::parser::ParserOpts{}, FrontEnd::Direct);
  ASSERT_TRUE(result.ok());
  const std::vector<AntlrAction> &actions = result.value().actions;
  ASSERT_EQ(actions.size(), 4u);
  const char *keys[] = {"mode_overwrite", "mode_temporary", "namespace_used", "query_properties_qs",
                        "query_properties_qnw", "features"};
  std::vector<std::vector<std::pair<bool, Value>>> answers;
  for (const AntlrAction &a : actions) {
    auto &got = answers.emplace_back();
    for (const char *key : keys) got.emplace_back(a.has_property(key), a.get_property(key, Value("absent")));
  }
  EXPECT_TRUE(actions[0].is_temporary_create());
  EXPECT_FALSE(actions[1].is_temporary_create());
  // A scan over the records reads each map's entries as its source gives
  // them, also leaving it unmade.
  std::vector<std::vector<tarnwick::shared::ValueMap::Entry>> scanned;
  for (const AntlrAction &a : actions) {
    const tarnwick::shared::ValueMap &props = a.get("properties").as_map();
    const auto *source = dynamic_cast<const tarnwick::parser::PropertiesSource *>(props.deferred_source());
    ASSERT_NE(source, nullptr);
    source->read(props.deferred_index(), scanned.emplace_back());
  }
  for (const AntlrAction &a : actions) EXPECT_NE(a.get("properties").as_map().deferred_source(), nullptr);
  for (size_t i = 0; i < actions.size(); ++i) {
    const tarnwick::shared::ValueMap &made = actions[i].get("properties").as_map();
    EXPECT_EQ(scanned[i], made.entries()) << i;
    for (size_t k = 0; k < std::size(keys); ++k) {
      const Value *v = made.find(keys[k]);
      EXPECT_EQ(answers[i][k].first, v != nullptr) << i << " " << keys[k];
      EXPECT_EQ(answers[i][k].second, v ? *v : Value("absent")) << i << " " << keys[k];
    }
  }
  actions[2].get("properties").as_map().set("mode_temporary", Value("PERSISTENT"));
  EXPECT_FALSE(actions[2].is_temporary_create());
}

TEST(StatementRules, RefusalsAreLocatedUserErrors) {
  struct Case {
    const char *text, *code;
    int line, column;
  };
  const Case cases[] = {
      {"ALTER FEATURES IN ns ADD a = 1", "ALTER-FEATURES-VERB-NOT-SUPPORTED", 1, 21},
      {"ALTER FEATURES IN ns\nREMOVE a = 1", "ALTER-FEATURES-VERB-NOT-SUPPORTED", 2, 0},
      {"CREATE FEATURES IN ns IF EMPTY AS SELECT 1 AS a", "CREATE-FEATURES-IF-EMPTY-NOT-SUPPORTED", 1, 22},
      {"SELECT 1 AS ID_ABCDEFGH", "FEATURE-NAME-IS-RESERVED", 1, 12},
      {"SELECT ID_ABCDEFGH", "FEATURE-NAME-IS-RESERVED", 1, 7},
      {"SELECT 1 AS a FROM t AS b", "INVALID-ALIAS-NAME", 1, 24},
  };
  for (const auto &c : cases) {
    const ordered_json r = result_json(c.text);
    ASSERT_TRUE(r.contains("error")) << c.text;
    EXPECT_EQ(r["error"]["code"], c.code) << c.text;
    EXPECT_EQ(r["error"]["location"][0]["line"], c.line) << c.text;
    EXPECT_EQ(r["error"]["location"][0]["column"], c.column) << c.text;
  }
}

TEST(StatementRules, ErrorsNameTheFeatureTheyBelongTo) {
  const ordered_json inside = result_json("SELECT ID_ABCDEFGH + 1 AS total");
  ASSERT_TRUE(inside.contains("error"));
  EXPECT_EQ(inside["error"]["extensions"]["feature_name"], "TOTAL");
  // Outside any SELECT item there is no feature to name.
  const ordered_json outside = result_json("SELECT 1 AS a FROM t AS b");
  ASSERT_TRUE(outside.contains("error"));
  EXPECT_FALSE(outside["error"].contains("extensions"));
}

TEST(StatementRules, NamesThatOnlyLookLikeKeysAreAccepted) {
  for (const char *text : {"SELECT 1 AS id_customer", "SELECT 1 AS id_abcdefghi", "SELECT 1 AS ID_ABCDEFGI"}) {
    EXPECT_TRUE(result_json(text).contains("actions")) << text;
  }
}

TEST(StatementRules, NoRecordOfTheTypesNoStatementEmits) {
  const std::set<std::string> never = {"PREPARE_PREPARED_STATEMENT", "SHOW_AVAILABLE_FEATURES", "SHOW_ANALYTICS",
                                       "RUN_INFERENCE", "LOAD_SAMPLE_DATA", "ALTER_FEATURE", "DROP_FEATURE",
                                       "RUN_ANALYTICS"};
  namespace fs = std::filesystem;
  for (const auto &e : fs::directory_iterator(fs::path(TW_TEST_DATA_DIR) / "corpus")) {
    std::ifstream in(e.path());
    for (const auto &c : ordered_json::parse(in)) {
      if (!c.contains("result") || !c["result"].contains("actions")) continue;
      for (const auto &a : c["result"]["actions"]) {
        EXPECT_FALSE(never.count(a["action_type"].get<std::string>())) << c["text"];
        EXPECT_EQ(a.begin().key(), "action_type");
        EXPECT_EQ((--a.end()).key(), "query_num");
      }
    }
  }
}

TEST(StatementRules, DeepNestingIsALocatedSyntaxError) {
  std::string deep = "SELECT ";
  for (int i = 0; i < 3000; ++i) deep += "a+(";
  deep += "1" + std::string(3000, ')');
  const ordered_json r = result_json(deep);
  ASSERT_TRUE(r.contains("error"));
  EXPECT_TRUE(r["error"]["code"].get<std::string>().starts_with("SYNTAX-ERROR/")) << r.dump();
  EXPECT_TRUE(r["error"]["location"].is_array());
  // Nesting without brackets is bounded by the parser's own depth guard.
  std::string nots = "SELECT 1 WHERE ";
  for (int i = 0; i < 5000; ++i) nots += "NOT ";
  const ordered_json r2 = result_json(nots + "TRUE");
  ASSERT_TRUE(r2.contains("error"));
  EXPECT_TRUE(r2["error"]["code"].get<std::string>().starts_with("SYNTAX-ERROR/")) << r2.dump();
}

tarnwick::parser::Lorvask make_listener() {
  auto state = std::make_shared<tarnwick::parser::GlobalListenerState>(
      std::make_shared<tarnwick::parser::NativeContexts>());
  return tarnwick::parser::Lorvask(state, nullptr);
}

TEST(StatementRules, ClauseStackNestsAndClosesSafely) {
  using tarnwick::shared::QueryClauseEnum;
  using tarnwick::shared::Value;
  auto l = make_listener();
  l.enter_rule("ConstBlock", Value());
  l.enter_rule("WithFeatureDefinition", Value());
  EXPECT_EQ(l._current_query_clause, QueryClauseEnum::WITH);
  l.exit_rule("WithFeatureDefinition", Value());
  EXPECT_EQ(l._current_query_clause, QueryClauseEnum::CONST);
  l.exit_rule("ConstBlock", Value());
  EXPECT_FALSE(l._current_query_clause.has_value());
  l.exit_rule("ConstBlock", Value());  // without an open: stays null
  EXPECT_FALSE(l._current_query_clause.has_value());
}

TEST(StatementRules, UnrecordedRegionsNest) {
  auto l = make_listener();
  using K = tarnwick::parser::AntlrSetValueEnum;
  EXPECT_TRUE(l.enter_unrecorded_region("transform_cua"));
  EXPECT_FALSE(l.enter_unrecorded_region("select_some"));
  EXPECT_FALSE(l.exit_unrecorded_region());
  EXPECT_EQ(l.get(K::INSIDE_SQL_QUERY), tarnwick::shared::Value("transform_cua"));
  EXPECT_TRUE(l.exit_unrecorded_region());
  EXPECT_TRUE(l.get(K::INSIDE_SQL_QUERY).is_null());
  EXPECT_FALSE(l.exit_unrecorded_region());  // unbalanced exit: nothing to close
}

}  // namespace
