// The main road end to end: Corvex text through the request entry with the
// real collaborators to SQL per dialect, and the DuckDB SQL run on embedded
// DuckDB against rows computed by hand from the inline data.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "actions_fixture.h"
#include "components/actions/describe.h"
#include "components/actions/prepare_prepared_statement.h"
#include "components/actions/static_data.h"
#include "datamodel/features/feature_dict.h"
#include "components/orchestrator/dispatcher.h"
#include "components/orchestrator/request_entry.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type.h"
#include "db/duckdb_connection.h"
#include "shared/pyrepr.h"
#include "shared/json_writer.h"
#include "shared/enum_base.h"
#include "db/result_format.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnwick::actions::testing {
namespace {

using shared::CorvexActionType;
using shared::LanguageEnum;

// The rewrites of both chains. Those that no component has registered yet
// are stood in for by pass-throughs (listed in `stand_ins`), which is right
// for queries that none of them would change.
const std::vector<std::string> kRewrites = {
    "rewrite_transform_method", "rewrite_eval_const", "rewrite_element_at_key_or_keys", "rewrite_bind_value",
    "rewrite_bound_feature_definitions", "rewrite_external_table", "rewrite_bind_columns",
    "rewrite_function_external", "rewrite_related", "rewrite_prepared_statements", "rewrite_macros", "rewrite_udfs",
    "rewrite_variants", "rewrite_features_agg_full_table", "rewrite_features_agg_transform",
    "rewrite_features_extend", "rewrite_features_transform_u", "rewrite_features_array_merge_join",
    "rewrite_features_tables"};

class MainRoad : public ActionsTest {
 protected:
  orchestrator::ServicesOverride o;
  std::vector<std::string> stand_ins;
  void TearDown() override {
    for (const auto &op : stand_ins) datamodel::unregister_local_features_operation(op);
    ActionsTest::TearDown();
  }
  void SetUp() override {
    ActionsTest::SetUp();
    for (const auto &op : kRewrites)
      if (!datamodel::registered_local_features_operation(op)) {
        datamodel::register_local_features_operation(op, [](datamodel::LocalFeatures &, const shared::CallArgs &) {
          return Value();
        });
        stand_ins.push_back(op);
      }
    // Slots of components built elsewhere: definition changes and the SHOW
    // catalogue have nothing to do for a SELECT.
    if (!o->wenvold.bound()) o->wenvold.bind([](const orchestrator::StatementActionArgs &) {});
    if (!o->show_entities.bound()) o->show_entities.bind([](const orchestrator::StatementActionArgs &) {});
  }
  Value run(const std::string &text, LanguageEnum language = LanguageEnum::DUCKDB) {
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = language;
    args.reference = "default";
    return orchestrator::query_tw_helper(args);
  }
  std::string sql(const std::string &text, LanguageEnum language = LanguageEnum::DUCKDB) {
    const auto texts = orchestrator::response_sql_texts(run(text, language));
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? "" : texts[0];
  }
};

struct Case {
  const char *name;
  const char *query;
  std::vector<std::string> columns;
  std::vector<std::string> types;  // DuckDB's
  std::vector<std::string> rows;   // the values of each row, printed
  std::string outputs;             // "query_outputs"
};

const std::vector<Case> &corpus() {
  static const std::vector<Case> kCases = {
      {"where_order_limit",
       "SELECT X, X * 10 AS Y FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[3, 1, 4, 1, 5]) AS (X) "
       "WHERE X > 1 ORDER BY X DESC LIMIT 2 OFFSET 1",
       {"X", "Y"}, {"BIGINT", "BIGINT"}, {"4 40", "3 30"}, "[['X', 'BIGINT'], ['Y', 'BIGINT']]"},
      {"case",
       "SELECT X, CASE WHEN X > 2 THEN 'big' ELSE 'small' END AS SIZE "
       "FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 3]) AS (X) ORDER BY X",
       {"X", "SIZE"}, {"BIGINT", "VARCHAR"}, {"1 'small'", "3 'big'"}, "[['X', 'BIGINT'], ['SIZE', 'VARCHAR']]"},
      {"group_by",
       "SELECT K, SUM(V) GROUP BY K AS TOTAL FOR K := INPUT(VARCHAR), V := INPUT(BIGINT), "
       "BIND_VALUES(ARRAY[ROW('a', 1), ROW('b', 2), ROW('a', 3)]) AS (K, V) ORDER BY K",
       {"K", "TOTAL"}, {"VARCHAR", "BIGINT"}, {"'a' 4", "'b' 2"}, "[['K', 'VARCHAR'], ['TOTAL', 'BIGINT']]"},
      // A binding stands in WITH as well as in FOR.
      {"binding_in_with", "WITH X := INPUT(BIGINT), X := BIND_VALUE(3), Y := X + 1 SELECT X, Y",
       {"X", "Y"}, {"BIGINT", "BIGINT"}, {"3 4"}, "[['X', 'BIGINT'], ['Y', 'BIGINT']]"},
      // The statement reads its input from its parameter (A, "_" and the
      // upper-cased hash of P), bound here by that name.
      {"prepared_statement",
       "WITH A := INPUT(BIGINT), B := A * 10, P := PREPARED_STATEMENT(B USING INPUTS A) "
       "SELECT P FOR A_5C62E091 := BIND_VALUES(ARRAY[2, 1]) ORDER BY P",
       {"P"}, {"BIGINT"}, {"10", "20"}, "[['P', 'BIGINT']]"},
  };
  return kCases;
}

std::vector<std::string> printed_rows(const db::QueryResult &r) {
  std::vector<std::string> out;
  for (const auto &row : r.rows) {
    std::string line;
    for (const auto &v : row) line += (line.empty() ? "" : " ") + shared::py_repr(v);
    out.push_back(line);
  }
  return out;
}

std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The SQL per dialect against golden/main_road/<case>.<dialect>.sql; no
// engine but DuckDB runs in the tests, so the others are read on change.
TEST_F(MainRoad, TranslateGoldens) {
  const std::filesystem::path dir = std::filesystem::path(TW_TEST_DATA_DIR) / "golden" / "main_road";
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  if (update) std::filesystem::create_directories(dir);
  for (const Case &c : corpus())
    for (LanguageEnum l : {LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY, LanguageEnum::DATAFUSION}) {
      const std::string text = sql(c.query, l) + "\n";
      shared::reset_context_vars();
      shared::set_user_context(Value(shared::Bravik::local()));
      std::string dialect(shared::enum_name(l));
      std::transform(dialect.begin(), dialect.end(), dialect.begin(), [](unsigned char ch) { return std::tolower(ch); });
      const auto file = dir / (std::string(c.name) + "." + dialect + ".sql");
      if (update) std::ofstream(file, std::ios::binary) << text;
      EXPECT_EQ(read_file(file), text) << file << " differs (TW_UPDATE_GOLDEN=1 rewrites it)";
    }
}

// Every record of the request's base set, as DESCRIBE would write it.
std::string base_records() {
  auto base = shared::get_local_features_base().object_as<datamodel::LocalFeatures>();
  if (!base) return "";
  std::string out;
  for (const auto &[name, f] : base->items())
    out += name + " " + (f ? shared::to_json(Value(datamodel::feature_to_dict(*f))) : "None") + "\n";
  return out;
}

// DuckDB runs the SQL: the rows computed by hand, the columns and types of
// "query_outputs"; the local-features base is the same after the action.
TEST_F(MainRoad, RunOnDuckDb) {
  auto real_select = o->select_features;
  o->select_features.bind([real_select](const orchestrator::StatementActionArgs &a) {
    const std::string before = base_records();
    real_select(a);
    EXPECT_EQ(base_records(), before);
  });
  for (const Case &c : corpus()) {
    const Value response = run(c.query);
    const Value &ns = response.as_map().at("data").as_map().at("default");
    EXPECT_EQ(shared::py_repr(ns.as_map().at("query_outputs")), c.outputs) << c.name;
    db::Connection con;
    const db::QueryResult r = con.query(ns.as_map().at("query_sql").as_string());
    EXPECT_EQ(r.columns, c.columns) << c.name;
    EXPECT_EQ(r.column_types, c.types) << c.name;
    EXPECT_EQ(printed_rows(r), c.rows) << c.name;
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
}

// Refusals that name what is wrong, where a feature is missing: a binding
// of a feature nothing defines (in WITH or FOR), and a prepared statement
// whose parameters nothing binds.
TEST_F(MainRoad, UndefinedBoundFeaturesAndUnboundParameters) {
  struct Refusal {
    const char *query;
    const char *code;
    const char *message_start;
    const char *location;  // printed, "" when none
  };
  const std::vector<Refusal> refusals = {
      {"WITH S := BIND_VALUE('p'), T := CONCAT(S, '!') SELECT T", "BOUND-FEATURE-NOT-DEFINED",
       "Feature 'S' is bound but not defined.", "[Location(line=1, column=10)"},
      {"SELECT T := CONCAT(S, '!')\nFOR S := BIND_VALUES(ARRAY['p'])", "BOUND-FEATURE-NOT-DEFINED",
       "Feature 'S' is bound but not defined.", "[Location(line=2, column=9)"},
      {"WITH A := INPUT(BIGINT), B := A * 10, P := PREPARED_STATEMENT(B USING INPUTS A) SELECT P",
       "NOT-VALID-FOR-EVALUATION", "Features A_5C62E091 should be bound to values", ""},
  };
  for (const Refusal &r : refusals) {
    try {
      run(r.query);
      ADD_FAILURE() << r.query << ": no error";
    } catch (const shared::UserException &e) {
      EXPECT_EQ(e.code(), r.code) << r.query;
      EXPECT_TRUE(e.message().starts_with(r.message_start)) << r.query << "\n" << e.message();
      if (*r.location) {
        EXPECT_NE(shared::py_repr(e.location()).find(r.location), std::string::npos)
            << r.query << "\n" << shared::py_repr(e.location());
      }
    }
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
}

// The README's main command, run as written: its query and its table.
TEST_F(MainRoad, ReadmeCommand) {
  const std::string readme = read_file(std::filesystem::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "README.md");
  const std::string prefix = "    ./corvex run \"";
  const size_t start = readme.find(prefix);
  ASSERT_NE(start, std::string::npos);
  const size_t end = readme.find("\"\n", start + prefix.size());
  const std::string query = readme.substr(start + prefix.size(), end - start - prefix.size());
  // The printed table: the indented block after the command.
  std::string expected;
  size_t line = readme.find("\n\n", end) + 2;
  while (line < readme.size() && readme.compare(line, 4, "    ") == 0) {
    const size_t eol = readme.find('\n', line);
    expected += readme.substr(line + 4, eol - line - 4) + "\n";
    line = eol + 1;
  }
  const Value response = run(query);
  db::Connection con;
  EXPECT_EQ(db::format_table(con.query(orchestrator::response_sql_texts(response).at(0))), expected);
}

// SELECT's own record: hidden features, TRACE order, the cross-product
// guard, suffixed entries of a second SELECT and the host hook.
// The SELECT works on a copy of the base set that shares its records until
// it writes one: the records the rewrites and typing write (tables of
// bindings, TRANSFORM keys, restrictions and parameter types) stay as they
// were in the base.
TEST_F(MainRoad, SelectLeavesTheBaseRecordsAsTheyWere) {
  const char *const kQueries[] = {
      // Two bindings under FOR CROSS: the binding tables take their queries.
      "SELECT X, Y FOR CROSS X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2]) AS (X), Y := INPUT(BIGINT), "
      "BIND_VALUES(ARRAY[3]) AS (Y)",
      // TRANSFORM with and without a key: each takes its keys.
      "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING (SELECT SUM(v) AS s) "
      "KEY K), U := TRANSFORM(ZIP(XS AS v) USING (SELECT COUNT(v) AS n)) SELECT K, T, U "
      "FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2]), ROW(2, ARRAY[5])]) ORDER BY K",
      // A variant over RELATED, a bound value and an external source.
      "WITH CID := INPUT(BIGINT), CNAME := CID * 100, X := INPUT(BIGINT), Y := INPUT(BIGINT), BONUS := INPUT(BIGINT), "
      "OC := X + 1, ONAME := RELATED(CNAME VIA OC), EXT := EXTERNAL_SQL('SELECT 7 AS v' AS ROW<v BIGINT>), "
      "F := ONAME + X + EXT[v] + BONUS, W := VARIANT(F REPLACING FEATURE X WITH Y) "
      "SELECT X, F, W FOR (X, Y) := BIND_VALUES(ARRAY[ROW(1, 11), ROW(2, 12)]), BONUS := BIND_VALUE(1000) ORDER BY X",
  };
  auto real_select = o->select_features;
  int selects = 0;
  o->select_features.bind([&](const orchestrator::StatementActionArgs &a) {
    const std::string before = base_records();
    real_select(a);
    EXPECT_EQ(base_records(), before);
    ++selects;
  });
  for (const char *q : kQueries) {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    EXPECT_FALSE(sql(q).empty()) << q;
  }
  EXPECT_GE(selects, 3);  // the TRANSFORM adds nested ones
}

// A SELECT reads its clauses through its record: the properties map the
// listener leaves unmade stays so, and every clause still reaches the SQL.
TEST_F(MainRoad, SelectReadsItsClausesWithoutMakingTheProperties) {
  auto properties_unmade = [](const parser::AntlrAction &action) {
    const Value *properties = action.data().as_map().find("properties");
    return properties && properties->is_map() && properties->as_map().deferred_source() != nullptr;
  };
  auto real_select = o->select_features;
  int selects = 0;
  o->select_features.bind([&](const orchestrator::StatementActionArgs &a) {
    std::vector<parser::AntlrAction> held;
    for (const auto &action : *a.actions)
      if (action.get_action_type() == CorvexActionType::SELECT_FEATURES) held.push_back(action);
    for (const auto &action : held) ASSERT_TRUE(properties_unmade(action));
    real_select(a);
    for (const auto &action : held) EXPECT_TRUE(properties_unmade(action));
    selects += static_cast<int>(held.size());
  });
  const std::string text = sql(
      "SELECT X, X > 1 AS P FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2, 3]) AS (X) "
      "WHERE P ORDER BY X DESC NULLS LAST LIMIT 1 OFFSET 2");
  EXPECT_EQ(selects, 1);
  for (const char *clause : {"WHERE", "ORDER BY", " DESC", " NULLS LAST", "LIMIT 1", "OFFSET 2"})
    EXPECT_NE(text.find(clause), std::string::npos) << clause << "\n" << text;
}

TEST_F(MainRoad, SelectRecord) {
  const std::string source = " FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2]) AS (X)";
  auto entries = [&](const Value &response) { return response.as_map().at("data").as_map().at("default").as_map(); };
  auto names = [](const datamodel::ExprPtr &e) { return datamodel::expr_to_feature_names(e); };
  using Names = std::vector<std::string>;

  // WHERE and ORDER BY on one feature: hidden twice, in that order.
  {
    const Value r = run("SELECT X, X > 1 AS P" + source + " WHERE P ORDER BY P, X");
    auto qa = entries(r).at("query_attributes").object_as<datamodel::QueryAttributes>();
    ASSERT_TRUE(qa);
    EXPECT_EQ(names(qa->select_hidden), (Names{"P", "P", "X"}));
    EXPECT_EQ(qa->select_hidden->type->serialize(LanguageEnum::CORVEX), "ARRAY<FEATURE>");
  }
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  // TRACE: every named feature the selection reads, by layer then name.
  {
    const Value r = run("SELECT TRACE C := B + 1" + source + ", A := X * 2, B := A + 1");
    EXPECT_EQ(shared::py_repr(entries(r).at("trace_expanded_features")), "['X', 'A', 'B', 'C']");
  }
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  // Two bindings need FOR CROSS.
  const std::string two = " X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2]) AS (X), Y := INPUT(BIGINT), "
                          "BIND_VALUES(ARRAY[3]) AS (Y)";
  EXPECT_TRUE(user_error([&] { run("SELECT X, Y FOR" + two); })
                  .starts_with("FOR-CROSS-REQUIRED: The query contains 2 BIND_VALUES/BIND_COLUMNS/BIND_SQL bindings"));
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  // With FOR CROSS the guard lets the request through (what the writer then
  // makes of the cross product is not this action's concern).
  try {
    run("SELECT X, Y FOR CROSS" + two);
  } catch (const std::exception &e) {
    EXPECT_EQ(std::string(e.what()).find("FOR-CROSS-REQUIRED"), std::string::npos) << e.what();
  }
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  // Two SELECT statements: the second's entries under suffixed names.
  {
    const Value r = run("SELECT X" + source + "; SELECT X + 1 AS Z");
    Names sql_entries;
    for (const auto &[k, v] : entries(r))
      if (k.starts_with("query_sql")) sql_entries.push_back(k);
    ASSERT_EQ(sql_entries.size(), 2u);
    EXPECT_EQ(sql_entries[0], "query_sql");
    EXPECT_TRUE(sql_entries[1].starts_with("query_sql_")) << sql_entries[1];
  }
}

TEST_F(MainRoad, HostHook) {
  const std::string q = "SELECT X, X + 1 AS Y FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2]) AS (X)";
  auto request = [&](Value hook) {
    orchestrator::RequestArgs args;
    args.query = q;
    args.reference = "default";
    args.transform_funcs = Value::map({{"query_attributes", hook}});
    return orchestrator::query_tw_helper(args);
  };
  // The hook's record is the one written and translated: here it keeps Y only.
  const Value r = request(Value::callable("keep_y", [](const shared::CallArgs &a) {
    auto qa = a.positional.at(0).object_as<datamodel::QueryAttributes>();
    auto copy = std::make_shared<datamodel::QueryAttributes>(*qa);
    copy->select = datamodel::feature_names_to_expr({"Y"});
    return Value(copy);
  }));
  const auto &ns = r.as_map().at("data").as_map().at("default").as_map();
  EXPECT_EQ(shared::py_repr(ns.at("query_outputs")), "[['Y', 'BIGINT']]");
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  try {
    request(Value::callable("wrong", [](const shared::CallArgs &) { return Value(1); }));
    ADD_FAILURE();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "TRANSFORM-FUNC-INVALID");
    EXPECT_NE(std::string(e.message()).find("query_attributes"), std::string::npos);
  }
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  // The hook's own exception reaches the caller unchanged.
  EXPECT_THROW(request(Value::callable("raises", [](const shared::CallArgs &) -> Value { throw std::domain_error("x"); })),
               std::domain_error);
}

// Text answers through the request entry: the "query_sql" of each, run on
// DuckDB, returns the text it answers with.
TEST_F(MainRoad, TextAnswers) {
  auto answer = [&](const std::string &q) {
    const Value r = run(q);
    // The last answer of the request is the text answer.
    Value sql, outputs;
    for (const auto &[k, v] : r.as_map().at("data").as_map().at("default").as_map()) {
      if (k.starts_with("query_sql")) sql = v;
      if (k.starts_with("query_outputs")) outputs = v;
    }
    EXPECT_EQ(shared::py_repr(outputs), "[['OUTPUT', 'VARCHAR']]") << q;
    db::Connection con;
    const db::QueryResult out = con.query(sql.as_string());
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    EXPECT_EQ(out.rows.size(), 1u) << q;
    return out.rows.empty() ? std::string() : out.rows[0][0].as_string();
  };
  EXPECT_EQ(answer("FORMAT SELECT A+1 AS B"), "SELECT B := A + 1;");
  const std::string described = answer("SELECT X, Y := X + 1 FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X); DESCRIBE Y");
  EXPECT_TRUE(described.starts_with("[{\"name\": \"Y\", \"function\": \"ADD\", \"params\": {")) << described;
  // SHOW CREATE prints C with B and A, which it reads, in one statement.
  const std::string created = answer(
      "START TRANSACTION; SELECT C FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X), A := X + 1, "
      "B := A * 2, C := B - 3; SHOW CREATE FEATURES C; COMMIT");
  EXPECT_TRUE(created.starts_with("CREATE FEATURES AS\n")) << created;
  for (const char *def : {"A := X + 1", "B := A * 2", "C := B - 3"})
    EXPECT_NE(created.find(def), std::string::npos) << def << " in " << created;
}

// SELECT TRACE refuses a chain that changes row granularity, naming the
// feature, or the function of an internally named one.
TEST_F(MainRoad, TraceGranularity) {
  const std::string source =
      " FOR K := INPUT(VARCHAR), V := INPUT(BIGINT), BIND_VALUES(ARRAY[ROW('a', 1), ROW('b', 2)]) AS (K, V)";
  const std::string prefix =
      "TRACE-UNSUPPORTED-GRANULARITY: SELECT TRACE is not supported when the dependency chain includes aggregate or "
      "unnest features that change row granularity: ";
  const struct {
    const char *select;
    const char *blocking;
  } cases[] = {
      {"SELECT TRACE T := SUM(V) GROUP BY K", "T (AGG_SUM)"},
      {"SELECT TRACE W := (SUM(V) GROUP BY K) + 1", "(intermediate AGG_SUM dependency) (AGG_SUM)"},
      {"SELECT TRACE W := T + 1, T := SUM(V) GROUP BY K", "T (AGG_SUM)"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(user_error([&] { run(c.select + source); }), prefix + c.blocking) << c.select;
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
}

// PREPARE on the dispatcher's prepared road with the real action, pipeline
// and writer. No Corvex statement yields the PREPARE record, so it is added
// to a real parse. The request's SELECT statements are merged into one
// selection without repeats and handed to the pipeline for Corvex text under
// the reference "prepared_statement", whatever the request's language; the
// writer has no Corvex form, so it reports its plan entries there and then
// refuses the language, and the action writes nothing.
struct PrepareRequest {
  std::string text;
  LanguageEnum language;
};

Value run_prepared(const PrepareRequest &r) {
  const parser::AntlrActions parsed = parser::selvane::parse_actions(r.text, {}).unwrap();
  std::vector<parser::AntlrAction> records(parsed.begin(), parsed.end());
  records.emplace_back(Value::map({{"action_type", shared::enum_value(CorvexActionType::PREPARE_PREPARED_STATEMENT)}}));
  orchestrator::ExecQueryArgs exec;
  exec.antlr_actions = std::make_shared<const parser::AntlrActions>(std::move(records));
  exec.language = r.language;
  exec.query = r.text;
  exec.reference = "default";
  shared::set_output_data_stack("default");
  orchestrator::exec_query(exec);
  return shared::get_output_data();
}

TEST_F(MainRoad, PrepareThroughTheWriter) {
  const std::string two =
      "SELECT X, A := X + 1 FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X); SELECT A, B := A * 2";
  for (LanguageEnum language : {LanguageEnum::DUCKDB, LanguageEnum::TRINO}) {
    EXPECT_EQ(user_error([&] { run_prepared({two, language}); }),
              "LANGUAGE-NOT-SUPPORTED: language=<LanguageEnum.CORVEX: 'CORVEX'> is not supported.");
    const Value out = shared::get_output_data();
    const auto &nested = out.as_map().at("default.prepared_statement").as_map();
    const Value &qa = nested.at("fetch_sql_query: params").as_map().at("query_attributes");
    EXPECT_EQ(datamodel::expr_to_feature_names(qa.object_as<datamodel::QueryAttributes>()->select),
              (std::vector<std::string>{"X", "A", "B"}));
    EXPECT_EQ(shared::py_repr(nested.at("nodes").as_map().at("final_nodes")), "['X', 'A', 'B']");
    const auto &ns = out.as_map().at("default").as_map();
    for (const char *entry : {"code_snippet", "query_sql", "query_attributes"})
      EXPECT_FALSE(ns.contains(entry)) << entry;
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
  // A prepared request without a SELECT statement.
  EXPECT_EQ(user_error([&] { run_prepared({"USE TW.N1", LanguageEnum::DUCKDB}); }),
            "PREPARE-PREPARED-STATEMENT-NO-FEATURES: No features to prepare stored procedure");
}

// The entry the action writes when the pipeline returns text, which the real
// writer never does for Corvex: the query writer is a double here.
TEST_F(MainRoad, PrepareWritesTheCodeSnippet) {
  o->create_query.bind([](const datamodel::QueryAttributes &, const datamodel::LocalFeaturesPtr &,
                          const std::vector<std::string> &, LanguageEnum, const std::vector<std::string> &, bool,
                          const std::optional<std::string> &) { return std::string("CORVEX TEXT"); });
  const Value out =
      run_prepared({"SELECT X, A := X + 1 FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X)", LanguageEnum::DUCKDB});
  const auto &ns = out.as_map().at("default").as_map();
  EXPECT_EQ(ns.at("code_snippet"), Value("CORVEX TEXT"));
  EXPECT_FALSE(ns.contains("query_sql"));
  EXPECT_EQ(out.as_map().at("default.prepared_statement").as_map().at("query_sql"), Value("CORVEX TEXT"));
}

// USE, then SELECT, through the request entry: the rows on DuckDB.
TEST_F(MainRoad, UseThenSelect) {
  const Value r = run("USE TW.N1; SELECT V, W := V * 2 FOR V := INPUT(BIGINT), BIND_VALUES(ARRAY[2, 5]) AS (V) "
                      "ORDER BY V");
  const auto &ns = r.as_map().at("data").as_map().at("default").as_map();
  EXPECT_EQ(shared::py_repr(ns.at("query_outputs")), "[['V', 'BIGINT'], ['W', 'BIGINT']]");
  db::Connection con;
  EXPECT_EQ(printed_rows(con.query(ns.at("query_sql").as_string())), (std::vector<std::string>{"2 4", "5 10"}));
}

// EXPLAIN answers with the request's SQL as JSON inside a static table; a
// quote in that SQL survives the trip through DuckDB.
TEST_F(MainRoad, ExplainWithQuoteSurvivesDuckDb) {
  const Value r = run("EXPLAIN SELECT X, 'it''s' AS Q FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X)");
  const auto &ns = r.as_map().at("data").as_map().at("default").as_map();
  const Value &select_sql = ns.at("query_sql");
  ASSERT_NE(select_sql.as_string().find("'it''s'"), std::string::npos);
  Value answer_sql;
  for (const auto &[k, v] : ns)
    if (k.starts_with("query_sql_")) answer_sql = v;
  ASSERT_TRUE(answer_sql.is_string());
  const std::string expected = shared::to_json(
      Value::map({{"query_sql", select_sql}, {"query_outputs", ns.at("query_outputs")}, {"entities", Value()},
                  {"user", ns.contains("user") ? ns.at("user") : Value()}}),
      shared::JsonStyle::Compact);
  db::Connection con;
  const db::QueryResult out = con.query(answer_sql.as_string());
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0][0].as_string(), expected);
}

// DESCRIBE: credentials redacted in "entities" and in the text, the local
// definition itself untouched; a local feature shadows a stored one of the
// same name, and a name only the registry holds comes from the registry.
TEST_F(MainRoad, DescribeRedactsAndPrefersLocalFeatures) {
  tw_test::StoreInRequest store;
  store.store->add(tw_test::feature("Y", "SUBTRACT", {{"a", tw_test::lit(1)}, {"b", tw_test::lit(2)}}));
  store.store->add(tw_test::feature("S", "SUBTRACT", {{"a", tw_test::lit(3)}, {"b", tw_test::lit(4)}}));
  Parsed p = parse(
      "SELECT R := SOURCE_REDIS('redis://me:pw@h:1' WITH (USERNAME = 'me', PASSWORD = 'hunter2')), "
      "Y := X + 1 FOR X := INPUT(BIGINT); DESCRIBE R, Y, S");
  orchestrator::StatementActionArgs args;
  args.actions = p.actions;
  args.feature_details = p.details;
  describe(args);
  const auto &ns = shared::get_output_data().as_map().at("unknown").as_map();
  const ValueList &entities = ns.at("entities").as_list();
  ASSERT_EQ(entities.size(), 3u);
  EXPECT_EQ(entities[1].as_map().at("function"), Value("ADD"));
  EXPECT_EQ(entities[2].as_map().at("function"), Value("SUBTRACT"));
  db::Connection con;
  const std::string text = con.query(ns.at("query_sql").as_string()).rows.at(0).at(0).as_string();
  EXPECT_EQ(text, shared::to_json(ns.at("entities"), shared::JsonStyle::Compact));
  for (const char *secret : {"hunter2", "me:pw", "'me'", "\"me\""})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  EXPECT_NE(text.find("redis://***REDACTED***@h:1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"password\": {\"kind\": \"LITERAL\", \"type\": \"VARCHAR\", \"value\": \"***REDACTED***\"}"),
            std::string::npos)
      << text;
  // The request's own definition keeps its values.
  const std::string local = shared::to_json(Value(datamodel::feature_to_dict(*p.details->local_features->get("R"))));
  EXPECT_NE(local.find("hunter2"), std::string::npos);
}

// SHOW CREATE: the answer's dialect from the last statement's LANGUAGE, or
// CORVEX when there is none or it names no language; the names of every
// statement merged.
TEST_F(MainRoad, ShowCreateLanguage) {
  const std::string base = "START TRANSACTION; SELECT C FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X), "
                           "A := X + 1, B := A * 2, C := B - 3; ";
  const struct {
    const char *statements;
    LanguageEnum dialect;
  } cases[] = {
      {"SHOW CREATE FEATURES (LANGUAGE BIGQUERY) C", LanguageEnum::BIGQUERY},
      {"SHOW CREATE FEATURES (LANGUAGE nosuch) C", LanguageEnum::CORVEX},
      {"SHOW CREATE FEATURES C", LanguageEnum::CORVEX},
      {"SHOW CREATE FEATURES (LANGUAGE BIGQUERY) C; SHOW CREATE FEATURES (LANGUAGE trino) B, C", LanguageEnum::TRINO},
  };
  for (const auto &c : cases) {
    const Value r = run(base + c.statements + "; COMMIT");
    Value snippet, answer;
    for (const auto &[k, v] : r.as_map().at("data").as_map().at("default").as_map()) {
      if (k == "code_snippet") snippet = v;
      if (k.starts_with("query_sql_")) answer = v;
    }
    ASSERT_TRUE(snippet.is_string()) << c.statements;
    EXPECT_EQ(snippet.as_string().find("CREATE FEATURES AS\n"), 0u) << c.statements;
    EXPECT_NE(snippet.as_string().find("C := B - 3"), std::string::npos) << snippet.as_string();
    EXPECT_EQ(answer, Value(generate_query_sql_to_return_static_data(Value::list({Value::map({{"OUTPUT", snippet}})}),
                                                                     Value::list({Value::list({"OUTPUT", "VARCHAR"})}),
                                                                     c.dialect)))
        << c.statements;
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
}

// SELECT * selects the request's inputs, in their order, only under the
// option "transform_u".
TEST_F(MainRoad, StarExpansion) {
  orchestrator::RequestArgs args;
  args.query = "SELECT * FOR A := INPUT(BIGINT), B := INPUT(VARCHAR), BIND_VALUES(ARRAY[ROW(1, 'x')]) AS (A, B)";
  args.reference = "default";
  args.options = std::vector<std::string>{"transform_u"};
  const Value r = orchestrator::query_tw_helper(args);
  EXPECT_EQ(shared::py_repr(r.as_map().at("data").as_map().at("default").as_map().at("query_outputs")),
            "[['A', 'BIGINT'], ['B', 'VARCHAR']]");
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  args.options.reset();
  EXPECT_THROW(orchestrator::query_tw_helper(args), std::exception);
}

// DESCRIBE: repeats and several statements answered together, in order; an
// earlier "entities" answer of the request refuses a second one.
TEST_F(MainRoad, DescribeOrderAndGuard) {
  Parsed p = parse("SELECT Y := X + 1, Z := X * 2 FOR X := INPUT(BIGINT); DESCRIBE Z, Y; DESCRIBE Z");
  orchestrator::StatementActionArgs args;
  args.actions = p.actions;
  args.feature_details = p.details;
  describe(args);
  std::vector<std::string> described;
  for (const Value &e : shared::get_output_data().as_map().at("unknown").as_map().at("entities").as_list())
    described.push_back(e.as_map().at("name").as_string());
  EXPECT_EQ(described, (std::vector<std::string>{"Z", "Y", "Z"}));

  shared::reset_context_vars();
  shared::set_output_data_stack("entities");
  shared::add_output_data("rows", Value::list());
  shared::pop_output_data_stack();
  try {
    describe(args);
    ADD_FAILURE();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code() + ": " + e.message(), "ENTITIES-OVERWRITTEN: Entities already defined");
  }
}

}  // namespace
}  // namespace tarnwick::actions::testing
