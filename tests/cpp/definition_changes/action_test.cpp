// The DROP, ALTER and CREATE action over a real registry store: work lists,
// refusals, ordering, EXPLAIN, the result statement, and the whole-or-nothing
// transaction under injected failures.
#include <memory>

#include "changes_fixture.h"
#include "components/actions/duckdb_queries.h"
#include "components/actions/wenvold.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/types/type_parser.h"
#include "db/duckdb_connection.h"
#include "shared/alphanum_hash.h"
#include "shared/enum_base.h"

namespace changes_test {
namespace {

using datamodel::Feature;
using datamodel::FeaturePtr;

// Feature expressions name stored features only through "*(FEATURE x)" and
// "*(FEATURES IN ns)" here; the stand-in answers them from the store, so
// these tests do not depend on the SHOW catalogue's own queries.
class ActionTest : public ChangesTest {
 protected:
  void SetUp() override {
    ChangesTest::SetUp();
    o->feature_expressions_to_feature_names.bind([this](const std::vector<std::string> &expressions) {
      std::vector<std::string> out;
      for (const std::string &e : expressions) {
        expanded.push_back(e);
        if (!store) continue;
        if (e.rfind("*(FEATURE ", 0) == 0) {
          const std::string name = e.substr(10, e.size() - 11);
          if (store->is_feature(name)) out.push_back(name);
        } else if (e.rfind("*(FEATURES IN ", 0) == 0) {
          const std::string ns = e.substr(14, e.size() - 15) + ".";
          const Value rows = store->read_project_rows();
          for (const Value &row : rows.as_list()) {
            const std::string name = row.as_map().at("name").as_string();
            if (name.rfind(ns, 0) == 0) out.push_back(name);
          }
        } else if (e.rfind("*(", 0) != 0) {
          out.push_back(e);
        }
      }
      return out;
    });
  }
  std::string stored_names() {
    std::string out;
    const Value rows = store->read_project_rows();
    for (const Value &row : rows.as_list())
      out += (out.empty() ? "" : ",") + row.as_map().at("name").as_string();
    return out;
  }
  std::string formula_of(const std::string &name) {
    const Value rows = store->read_project_rows();
    for (const Value &row : rows.as_list())
      if (row.as_map().at("name") == Value(name)) return shared::py_str(row.as_map().at("formula"));
    return "<none>";
  }
  // The action alone, on hand-built records (and features).
  void act(ValueList records, datamodel::LocalFeaturesPtr features = nullptr, bool explain = false) {
    orchestrator::StatementActionArgs args;
    args.actions = std::make_shared<parser::AntlrActions>(parser::AntlrActions::from_dict_list(Value(std::move(records))));
    auto details = std::make_shared<orchestrator::GetFeatureDetailsFromAntlrActionsOutput>();
    details->local_features = features ? features : std::make_shared<datamodel::LocalFeatures>();
    args.feature_details = details;
    args.is_explain_only = explain;
    shared::ReferenceScope ref("act");
    actions::wenvold(args);
  }
  static Value drop_features(const std::string &expression, bool if_exists = false) {
    return Value::map({{"action_type", shared::enum_value(shared::CorvexActionType::DROP_FEATURES)},
                       {"features_expression", expression},
                       {"if_exists", if_exists},
                       {"if_possible", false},
                       {"query_num", 0}});
  }
  static FeaturePtr persistent(const std::string &name, const std::string &function) {
    auto f = std::make_shared<Feature>();
    f->name = name;
    f->function = function;
    f->properties = Value::map({{"mode_temporary", "PERSISTENT"}, {"mode_overwrite", "NORMAL"}});
    return f;
  }

  orchestrator::ServicesOverride o;
  std::vector<std::string> expanded;
};

const char *const kCreate = "CREATE FEATURES IN tw.a AS SELECT 1 AS P, P + 1 AS Q, (P * 2) + (P * 3) AS R";

TEST_F(ActionTest, RefusalsComeBeforeAnyStoreWork) {
  // Nothing to do: no store is looked for, nothing is written.
  use_store(nullptr);
  const Value plain = run("SELECT 1 AS X");
  EXPECT_FALSE(entries(plain).contains("features_result"));
  EXPECT_EQ(raised([&] { act({drop_features("*(FEATURES IN TW.NONE)", true)}); }).code, "");

  // No right to persist: refused even without a store, before any expansion.
  shared::set_user_context(Value(std::make_shared<shared::Bravik>("user-2", "proj-a", false)));
  expanded.clear();
  EXPECT_EQ(raised([&] { run("START TRANSACTION; DROP FEATURES IN TW.X; CREATE FEATURE TW.A.P AS 1; COMMIT;"); }).code,
            "PERSIST-NOT-ALLOWED");
  for (const std::string &e : expanded) EXPECT_EQ(e.rfind("*(", 0), std::string::npos) << e;
  shared::set_user_context(Value());
  EXPECT_EQ(raised([&] { act({}, std::make_shared<datamodel::LocalFeatures>(datamodel::FeatureDict{
                                      {"TW.A.P", persistent("TW.A.P", "VALUE")}})); }).code,
            "PERSIST-NOT-ALLOWED");
  // Through the request entry, no identity stops the request at the entry.
  EXPECT_EQ(raised([&] { run(kCreate); }).code, "UNAUTHORIZED");

  // Drops and alters need no right to persist; with no store they need one.
  shared::set_user_context(Value(std::make_shared<shared::Bravik>("user-2", "proj-a", false)));
  EXPECT_EQ(raised([&] { act({Value::map({{"action_type", shared::enum_value(shared::CorvexActionType::DROP_FEATURE)}, {"feature", "TW.A.P"}})}); }).code,
            "NO-REGISTRY-STORE");

  struct Row {
    const char *what;
    ValueList records;
    std::vector<std::pair<std::string, std::string>> features;  // name, function
    std::string code;
    std::string message;
  };
  const Row rows[] = {
      {"two independent kinds",
       {},
       {{"TW.A.V", "VARIANT"}, {"TW.A.X", "ADD"}, {"TW.A.M", "MACRO"}},
       "CREATE-FEATURE-INDEPENDANTLY",
       "Features of type VARIANT, MACRO or PREPARED_STATEMENT must be persisted independently: ['TW.A.V', "
       "'TW.A.M']"},
      {"drop of every feature", {drop_features("*(FEATURES)")}, {}, "DROP-FEATURES-WITHOUT-SPECIFICATIONS",
       "You cannot DROP FEATURES without any specifications."},
      {"empty drop expansion", {drop_features("*(FEATURES IN TW.NONE)")}, {}, "DROP-FEATURES-EXPRESSION-EMPTY",
       "No features found in expression: *(FEATURES IN TW.NONE)"},
  };
  shared::set_user_context(Value(std::make_shared<shared::Bravik>("user-1", "proj-a")));
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    auto set = std::make_shared<datamodel::LocalFeatures>();
    for (const auto &[name, function] : row.features) set->set(name, persistent(name, function));
    const Raised r = raised([&] { act(row.records, set); });
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.message, row.message);
  }
}

TEST_F(ActionTest, IfExistsWarnsAndEmptyAlterAddsNothing) {
  act({drop_features("*(FEATURES IN TW.NONE)", true),
       Value::map({{"action_type", shared::enum_value(shared::CorvexActionType::ALTER_FEATURES)},
                   {"features_expression", "*(FEATURES IN TW.NONE)"},
                   {"positions", Value::list({Value::list({"FIRST"})})}})});
  const ValueMap out = shared::get_output_data().as_map().at("act").as_map();
  EXPECT_EQ(out.at("warnings"), Value::list({Value::map({{"code", "DROP-FEATURES-EXPRESSION-EMPTY"},
                                                         {"message", "No features found in expression: "
                                                                     "*(FEATURES IN TW.NONE)"}})}));
  EXPECT_FALSE(out.contains("features_result"));
}

TEST_F(ActionTest, CreateAlterDropEndToEnd) {
  const Value created = run(kCreate);
  EXPECT_EQ(shared::py_repr(entry(created, "features_result")),
            "{'TW.A.Q': ['CREATED', 'Feature created as not exists'], 'TW.A.R': ['CREATED', 'Feature created as not "
            "exists'], 'TW.A.P': ['CREATED', 'Feature created as not exists']}");

  // The definitions read back whole, nested sub-expressions included.
  const std::string sql = entry(run("SELECT TW.A.Q, TW.A.R"), "query_sql").as_string();
  db::Connection con;
  EXPECT_EQ(shared::py_repr(Value(con.query(sql).rows.at(0))), "[2, 5]");
  EXPECT_EQ(formula_of("TW.A.R"), "(TW.A.P * 2) + (TW.A.P * 3)");
  // Dependencies by depth: the feature itself, what it reads, what that reads.
  run("CREATE FEATURE TW.A.S AS TW.A.Q * 2");
  const auto depths = *store->get_feature("TW.A.S")->dependencies;
  ASSERT_EQ(depths.size(), 3u);
  EXPECT_EQ(*depths.find("TW.A.S"), 0);
  EXPECT_EQ(*depths.find("TW.A.Q"), 1);
  EXPECT_EQ(*depths.find("TW.A.P"), 2);

  // Alter before drop: the drop's status stands in the result.
  const Value both = run("START TRANSACTION; DROP FEATURE TW.A.S; ALTER FEATURE TW.A.S SET POSITION FIRST; COMMIT;");
  EXPECT_EQ(shared::py_repr(entry(both, "features_altered")), "{'TW.A.S': ['NEW_POSITION', '1']}");
  EXPECT_EQ(shared::py_repr(entry(both, "features_result")), "{'TW.A.S': ['DELETED', 'Feature successfully deleted']}");

  // A name dropped twice is one entry; a dependant blocks the drop.
  EXPECT_EQ(raised([&] { run("DROP FEATURE TW.A.P"); }).code, "DROP-FEATURE-DEPENDENCY");
  const Value twice = run("START TRANSACTION; DROP FEATURE TW.A.R; DROP FEATURE IF EXISTS TW.A.R; COMMIT;");
  EXPECT_EQ(shared::py_repr(entry(twice, "features_dropped")), "{'TW.A.R': ['DELETED', 'Feature successfully deleted']}");
  EXPECT_EQ(stored_names(), "TW.A.P,TW.A.Q");
}

// SHOW CREATE's text runs: the sub-expressions of a definition print inside
// it, never as nameless entries of their own, and the text stores the same
// definitions again.
TEST_F(ActionTest, ShowCreateTextRuns) {
  run(kCreate);
  const std::string before = formula_of("TW.A.R");
  const Value shown = entry(run("SHOW CREATE FEATURES TW.A.R"), "code_snippet");
  ASSERT_TRUE(shown.is_string());
  EXPECT_EQ(shown.as_string().find("UNNAMED"), std::string::npos) << shown.as_string();
  run("START TRANSACTION; DROP FEATURE TW.A.R; DROP FEATURE TW.A.Q; DROP FEATURE TW.A.P; COMMIT;");
  run(shown.as_string());
  EXPECT_EQ(formula_of("TW.A.R"), before) << shown.as_string();
}

TEST_F(ActionTest, ExplainReportsEverythingAndChangesNothing) {
  run(kCreate);
  const std::vector<std::string> before = snapshot();
  const Value explained = run(
      "EXPLAIN START TRANSACTION; ALTER FEATURE TW.A.Q SET POSITION FIRST; DROP FEATURE TW.A.R; "
      "CREATE FEATURE TW.A.T AS 7; COMMIT;");
  const ValueMap out = entries(explained);
  for (const char *name : {"features_altered", "features_dropped", "features_persisted", "features_result", "query_sql",
                           "query_outputs"})
    EXPECT_TRUE(out.contains(name)) << name;
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(stored_names(), "TW.A.P,TW.A.Q,TW.A.R");
}

TEST_F(ActionTest, ResultStatementPerLanguage) {
  registry::ChangeResults results;
  results.set("TW.A.Q", {"CREATED", "Feature created as not exists"});
  results.set("TW.A.P", {"ERROR", "it's gone"});
  EXPECT_EQ(actions::features_result_sql(results, LanguageEnum::DUCKDB),
            "\n                    SELECT feature_name, status, message\n                    \n"
            "                    FROM (VALUES ('TW.A.Q', 'CREATED', 'Feature created as not exists'), "
            "('TW.A.P', 'ERROR', 'it''s gone')) AS t(feature_name, status, message)\n"
            "                    \n                ");
  EXPECT_EQ(actions::features_result_sql(results, LanguageEnum::BIGQUERY),
            "\n                    SELECT feature_name, status, message\n                    \n"
            "                    FROM UNNEST([\n                        \n"
            "                        STRUCT('TW.A.Q' as feature_name, 'CREATED' as status, 'Feature created as not "
            "exists' as message), \n                        \n"
            "                        STRUCT('TW.A.P' as feature_name, 'ERROR' as status, 'it\\'s gone' as message)\n"
            "                        \n                    ])\n                ");

  // Through a request; the DuckDB text and the fallback of other languages
  // both run on DuckDB.
  run("CREATE FEATURE TW.A.P AS 1");
  const std::string request = "START TRANSACTION; ALTER FEATURE TW.A.P SET DESCRIPTION = 'd'; "
                              "CREATE OR REPLACE FEATURE TW.A.Q AS 2; COMMIT;";
  for (LanguageEnum language : {LanguageEnum::DUCKDB, LanguageEnum::CORVEX}) {
    const std::string sql = entry(run(request, language), "query_sql").as_string();
    db::Connection con;
    const db::QueryResult result = con.query("SELECT feature_name, status FROM (" + sql + ") ORDER BY 1");
    EXPECT_EQ(shared::py_repr(Value(ValueList{Value(result.rows.at(0)), Value(result.rows.at(1))})),
              language == LanguageEnum::DUCKDB ? "[['TW.A.P', 'ALTERED'], ['TW.A.Q', 'CREATED']]"
                                               : "[['TW.A.P', 'ALTERED'], ['TW.A.Q', 'REPLACED']]")
        << sql;
  }
}

// A session that fails the statement whose text starts with `fail_prefix`.
class FailingSession : public registry::RegistrySession {
 public:
  explicit FailingSession(registry::RegistrySessionPtr inner) : inner_(std::move(inner)) {}
  void begin() override { inner_->begin(); }
  void commit() override {
    if (fail_commit) throw registry::RegistryDatabaseError("injected commit failure");
    inner_->commit();
  }
  void rollback() override { inner_->rollback(); }
  bool in_transaction() const override { return inner_->in_transaction(); }
  bool in_failed_transaction() const override { return inner_->in_failed_transaction(); }
  registry::Rows execute(const std::string &sql, const std::vector<Value> &params) override {
    if (!fail_prefix.empty() && sql.rfind(fail_prefix, 0) == 0) throw registry::RegistryDatabaseError("injected failure");
    return inner_->execute(sql, params);
  }
  std::string dialect() const override { return inner_->dialect(); }
  std::string default_key_file() const override { return inner_->default_key_file(); }
  bool ephemeral() const override { return inner_->ephemeral(); }
  std::string fail_prefix;
  bool fail_commit = false;

 private:
  registry::RegistrySessionPtr inner_;
};

TEST_F(ActionTest, FailuresLeaveTheRegistryUnchanged) {
  run(kCreate);
  const std::vector<std::string> before = snapshot();
  auto failing = std::make_shared<FailingSession>(store->session());
  std::shared_ptr<registry::RegistryStore> real = store;
  if (on_postgres()) use_store(std::make_shared<registry::PostgresRegistryStore>(failing));
  else use_store(std::make_shared<registry::DuckDbRegistryStore>(failing));

  // The persist fails after the drop of the same request.
  failing->fail_prefix = "INSERT INTO features_computed";
  const std::string request = "START TRANSACTION; DROP FEATURE TW.A.R; CREATE FEATURE TW.A.T AS 7; COMMIT;";
  EXPECT_EQ(raised([&] { run(request); }).code, "FEATURE-PERSIST-FAILED");
  EXPECT_EQ(snapshot(), before);

  // A failing commit.
  failing->fail_prefix.clear();
  failing->fail_commit = true;
  const Raised commit = raised([&] { run(request); });
  EXPECT_EQ(commit.code, "FEATURE-TRANSACTION-FAILED");
  EXPECT_EQ(commit.message, "Failed to complete feature operation due to a database error.");
  EXPECT_EQ(snapshot(), before);

  // A definition-data step that fails (a source whose configuration query
  // finds nothing), after a drop.
  failing->fail_commit = false;
  o->query_duckdb.bind([](const std::string &) { return Value::list(); });
  EXPECT_EQ(raised([&] {
              run("START TRANSACTION; DROP FEATURE TW.A.R; "
                  "CREATE FEATURE TW.A.SRC AS SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'secret')); COMMIT;");
            }).code,
            "DYNAMIC-QUERY-FAILED-SOURCES");
  EXPECT_EQ(snapshot(), before);

  // The next request on the same store goes through.
  const Value next = run(request);
  EXPECT_EQ(shared::py_repr(entry(next, "features_result")),
            "{'TW.A.T': ['CREATED', 'Feature created as not exists'], 'TW.A.R': ['DELETED', 'Feature successfully "
            "deleted']}");
  use_store(real);
  EXPECT_EQ(stored_names(), "TW.A.P,TW.A.Q,TW.A.T");
}

}  // namespace
}  // namespace changes_test

namespace changes_test {
namespace {

// A source with a password: its configuration is computed and stored, a
// later SELECT reads the definition back, and no stored text holds the
// credential.
TEST_F(ActionTest, SourceWithPasswordKeepsTheSecretOutOfStoredText) {
  const Value created = run(
      "CREATE FEATURE TW.A.SRC AS SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'hunter2'))");
  EXPECT_EQ(shared::py_repr(entry(created, "features_result")),
            "{'TW.A.SRC': ['CREATED', 'Feature created as not exists']}");
  const std::string sql = entry(run("SELECT TW.A.SRC"), "query_sql").as_string();
  EXPECT_NE(sql.find("'username', 'me'"), std::string::npos) << sql;
  // The definition read back holds the credential (sealed at rest only).
  EXPECT_NE(shared::py_repr(datamodel::to_value(store->get_feature("TW.A.SRC")->params)).find("hunter2"),
            std::string::npos);
  for (const std::string &row : snapshot()) EXPECT_EQ(row.find("hunter2"), std::string::npos) << row;
  const std::string formula = formula_of("TW.A.SRC");
  EXPECT_EQ(formula.find("hunter2"), std::string::npos) << formula;
  EXPECT_NE(formula.find("PASSWORD"), std::string::npos) << formula;
  const Value rows = store->read_project_rows();
  EXPECT_EQ(shared::py_repr(rows).find("hunter2"), std::string::npos);
  EXPECT_NE(shared::py_repr(rows).find("config_as_json"), std::string::npos);
}

}  // namespace
}  // namespace changes_test

namespace changes_test {
namespace {

// The request's copy of the registry for SHOW is taken again after a
// commit, so a later query of the same request sees the change.
TEST_F(ActionTest, RegistryCopyIsRefreshedAfterCommit) {
  const std::string count = "SELECT count(*) AS n FROM " + actions::get_registry_db_prefix() + ".features";
  EXPECT_EQ(shared::py_repr(actions::query_duckdb(count)), "[{'n': 0}]");
  orchestrator::RequestArgs args;
  args.query = "CREATE FEATURE TW.A.P AS 1";
  args.reference = "inner";
  orchestrator::query_tw_helper(args);
  EXPECT_EQ(shared::py_repr(actions::query_duckdb(count)), "[{'n': 1}]");
}

}  // namespace
}  // namespace changes_test

namespace changes_test {
namespace {

// A name named by two drops is one entry carrying the later drop's flags:
// the IF EXISTS of the later drop decides whether a missing feature fails.
TEST_F(ActionTest, RepeatedDropTakesTheLaterFlags) {
  auto drop = [](bool if_exists) {
    return Value::map({{"action_type", shared::enum_value(shared::CorvexActionType::DROP_FEATURE)},
                       {"feature", "TW.A.NOPE"},
                       {"if_exists", if_exists},
                       {"if_possible", false}});
  };
  EXPECT_EQ(raised([&] { act({drop(false), drop(true)}); }).code, "");
  EXPECT_EQ(shared::py_repr(shared::get_output_data().as_map().at("act").as_map().at("features_dropped")),
            "{'TW.A.NOPE': ['SKIPPED', 'Feature skipped as not exists']}");
  EXPECT_EQ(raised([&] { act({drop(true), drop(false)}); }).code, "DROP-FEATURE-ERRORS");
}

}  // namespace
}  // namespace changes_test

namespace changes_test {
namespace {

// A prepared statement created by a TRINO request stores its binding query
// and the DataFusion SQL of it; its two inputs, one table each, are crossed.
TEST_F(ActionTest, PreparedStatementStoresDataFusionSql) {
  run("CREATE FEATURES IN tw.p AS SELECT INPUT(BIGINT) AS I1, INPUT(BIGINT) AS I2, I1 + I2 AS T");
  const Value created =
      run("CREATE FEATURE TW.P.PS AS PREPARED_STATEMENT(TW.P.T USING INPUTS TW.P.I1, TW.P.I2)", LanguageEnum::TRINO);
  EXPECT_EQ(shared::py_repr(entry(created, "features_result")),
            "{'TW.P.PS': ['CREATED', 'Feature created as not exists']}");
  Value properties;
  const Value rows = store->read_project_rows();
  for (const Value &row : rows.as_list()) {
    if (row.as_map().at("name") == Value("TW.P.T"))
      EXPECT_EQ(shared::py_str(row.as_map().at("inputs")), "['TW.P.I1', 'TW.P.I2']");
    if (row.as_map().at("name") == Value("TW.P.PS")) properties = row.as_map().at("properties");
  }
  const std::string text = shared::py_str(properties);
  const std::string h = shared::py_str(Value(shared::hash_str("TW.P.PS")));
  for (const std::string &part : std::vector<std::string>{"prepared_statement_details", "input_table_1", "input_table_2", "i1_" + h,
                                  std::string("/* start_of_query reference: persistence_prepared_statement */")})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// VARIANT and MACRO over stored features: created in the registry (each
// creation runs its own check query over the stored graph), then read by
// later requests, from the registry and from their own WITH; the rows on
// DuckDB.
TEST_F(ActionTest, VariantsAndMacrosOverStoredFeatures) {
  run("CREATE FEATURES IN tw.v AS SELECT X := INPUT(BIGINT), Y := INPUT(BIGINT), B := X + 1, F := B * 2, "
      "S := INPUT(VARCHAR), T := CONCAT(S, '!')");
  for (const char *created : {"CREATE FEATURE TW.V.W AS VARIANT(TW.V.F REPLACING FEATURE TW.V.X WITH TW.V.Y)",
                              "CREATE FEATURE TW.V.M AS MACRO(TW.V.T USING INPUTS TW.V.S)"}) {
    const Raised r = raised([&] { run(created); });
    EXPECT_EQ(r.code, "") << created << "\n" << r.message;
  }
  EXPECT_EQ(stored_names(), "TW.V.B,TW.V.F,TW.V.M,TW.V.S,TW.V.T,TW.V.W,TW.V.X,TW.V.Y");

  const std::string xy = " FOR (TW.V.X, TW.V.Y) := BIND_VALUES(ARRAY[ROW(1, 11), ROW(2, 12)]) ORDER BY TW.V.X";
  const std::string s = " FOR TW.V.S := BIND_VALUES(ARRAY['p', 'q']) ORDER BY TW.V.S";
  struct Case {
    std::string query;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"SELECT TW.V.X, TW.V.F, W := VARIANT(TW.V.F REPLACING FEATURE TW.V.X WITH TW.V.Y)" + xy,
       "[[1, 4, 24], [2, 6, 26]]"},
      {"SELECT TW.V.X, TW.V.F, TW.V.W" + xy, "[[1, 4, 24], [2, 6, 26]]"},
      {"WITH M := MACRO(TW.V.T USING INPUTS TW.V.S) SELECT TW.V.S, A := M('ab')" + s, "[['p', 'ab!'], ['q', 'ab!']]"},
      {"SELECT TW.V.S, A := \"TW.V.M\"('ab'), C := \"TW.V.M\"(TW.V.S)" + s,
       "[['p', 'ab!', 'p!'], ['q', 'ab!', 'q!']]"},
  };
  for (const Case &c : cases) {
    std::string rows;
    const Raised r = raised([&] {
      db::Connection con;
      ValueList all;
      for (auto &row : con.query(entry(run(c.query), "query_sql").as_string()).rows) all.emplace_back(ValueList(row));
      rows = shared::py_repr(Value(std::move(all)));
    });
    EXPECT_EQ(r.code, "") << c.query << "\n" << r.message;
    EXPECT_EQ(rows, c.rows) << c.query;
  }
}

}  // namespace
}  // namespace changes_test
