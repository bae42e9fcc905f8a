// The end-to-end corpus of tests/acceptance: every query translated for the
// four dialects against its goldens, run as `corvex run` runs it (an
// ordinary connection on the user's database file, which holds the tables
// of the corpus) against the rows computed by hand, and taken through the
// FORMAT round trip: the DuckDB SQL of a query and of its formatted text
// are the same. The round trip also runs over every example call of the
// function library.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/actions/format_features.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/utils.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/functions/library.h"
#include "components/translator/functions/testing/example_runner.h"
#include "db/duckdb_connection.h"
#include "native/ast/ast_builder.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::acceptance {
namespace {

namespace fs = std::filesystem;
using shared::LanguageEnum;
using shared::Value;

const fs::path kRoot = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "..";
const fs::path kCorpus = kRoot / "tests" / "acceptance";

std::string read_file(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const nlohmann::json &corpus() {
  static const nlohmann::json j = nlohmann::json::parse(read_file(kCorpus / "corpus.json"));
  return j;
}

class Acceptance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  void SetUp() override { fresh_context(); }
  void TearDown() override { shared::reset_context_vars(); }
  static void fresh_context() {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
  // The SQL texts of one request, as `corvex translate` asks for them.
  static std::vector<std::string> translate(const std::string &text, LanguageEnum language = LanguageEnum::DUCKDB) {
    fresh_context();
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = language;
    args.reference = "default";
    // An empty in-memory registry, as `corvex translate` opens without
    // --registry (constants evaluate on the engine's DuckDB, which reads it).
    static const std::shared_ptr<registry::RegistryStore> store = registry::open_duckdb_registry(":memory:");
    std::vector<std::string> out;
    {
      shared::RegistryStoreScope registry{Value(store)};
      out = orchestrator::response_sql_texts(orchestrator::query_tw_helper(args));
    }
    fresh_context();
    return out;
  }
  static std::string one_sql(const std::string &text, LanguageEnum language = LanguageEnum::DUCKDB) {
    auto texts = translate(text, language);
    if (texts.size() != 1) throw std::runtime_error(std::to_string(texts.size()) + " SQL texts for " + text);
    return texts[0];
  }
  // FORMAT of `text` through the request entry: its answer, run on DuckDB.
  static std::string formatted(const std::string &text) {
    db::Connection con(db::ConnectionOptions{.locked_down = true});
    const auto r = con.query(one_sql("FORMAT " + text));
    if (r.rows.size() != 1 || !r.rows[0][0].is_string()) throw std::runtime_error("FORMAT gave no text for " + text);
    return r.rows[0][0].as_string();
  }
};

// A DuckDB value as JSON: structs as objects, decimals as numbers.
nlohmann::json cell(const Value &v) {
  if (v.is_null()) return nullptr;
  if (v.is_bool()) return v.as_bool();
  if (v.is_int()) return v.as_int();
  if (v.is_float()) return v.as_float();
  if (v.is_string()) return v.as_string();
  if (v.is_list()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &x : v.as_list()) out.push_back(cell(x));
    return out;
  }
  if (v.is_map()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[k, x] : v.as_map()) out[k] = cell(x);
    return out;
  }
  const std::string text = shared::py_str(v);
  auto number = nlohmann::json::parse(text, nullptr, false);
  return number.is_number() ? number : nlohmann::json(text);
}

// Unnamed features are named from their expression's text, which FORMAT
// writes anew (and the order of same-layer features follows their names):
// generated names and the CTE prefix made from them are blanked out before
// two SQL texts are compared.
std::string without_generated_names(const std::string &sql) {
  static const std::regex kNames(R"((UNNAMED_FEATURE_|UNNAMED_|CTE_)[A-Z0-9]{6,8}(?![A-Z0-9]))");
  return std::regex_replace(sql, kNames, "$1#");
}

// The database file of the corpus, made by the test as the user would.
struct DatabaseFile {
  fs::path path = fs::temp_directory_path() / ("tw_acceptance_" + std::to_string(::getpid()) + ".duckdb");
  DatabaseFile() {
    fs::remove(path);
    db::ConnectionOptions o;
    o.path = path.string();
    db::Connection con(o);
    for (const auto &statement : corpus().at("tables")) con.execute(statement.get<std::string>());
  }
  ~DatabaseFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(path.string() + ".wal", ignored);
  }
};

TEST_F(Acceptance, GoldenSqlPerDialect) {
  const fs::path dir = kCorpus / "golden";
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  for (const auto &q : corpus().at("queries")) {
    const std::string name = q.at("name");
    for (LanguageEnum l : {LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY, LanguageEnum::DATAFUSION}) {
      std::string dialect(shared::enum_name(l));
      std::transform(dialect.begin(), dialect.end(), dialect.begin(), [](unsigned char c) { return std::tolower(c); });
      const fs::path file = dir / (name + "." + dialect + ".sql");
      std::string text;
      try {
        text = one_sql(q.at("query"), l) + "\n";
      } catch (const std::exception &e) {
        text = std::string("refused: ") + orchestrator::caught_error_text(e) + "\n";
      }
      if (update) std::ofstream(file, std::ios::binary) << text;
      EXPECT_EQ(read_file(file), text) << file << " differs (TW_UPDATE_GOLDEN=1 rewrites it)";
    }
  }
}

// The corpus queries are seeds of the native parse fuzz target, cleaned as
// a request's text is before the parser sees it; each parses without error.
TEST_F(Acceptance, QueriesAreParseFuzzSeeds) {
  const fs::path dir = kRoot / "tests" / "fuzz" / "corpus" / "native_parse";
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  for (const auto &q : corpus().at("queries")) {
    const fs::path file = dir / ("acceptance_" + q.at("name").get<std::string>() + ".cvx");
    const std::string text = tarnwick::parser::clean_query(q.at("query").get<std::string>());
    if (update) std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(read_file(file), text) << file << " is stale (TW_UPDATE_GOLDEN=1 rewrites it)";
    const tarnwick::native::ParseResult parsed = tarnwick::native::ASTBuilder().parse_sll_first(text);
    EXPECT_TRUE(parsed.errors.empty()) << file << ": " << parsed.errors.front().message;
  }
}

// They are also seeds of the request-entry fuzz target, as the host sends
// them (the entry cleans the text itself).
TEST_F(Acceptance, QueriesAreRequestFuzzSeeds) {
  const fs::path dir = kRoot / "tests" / "fuzz" / "corpus" / "query_entry";
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  for (const auto &q : corpus().at("queries")) {
    const fs::path file = dir / ("acceptance_" + q.at("name").get<std::string>() + ".cvx");
    const std::string text = q.at("query");
    if (update) std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(read_file(file), text) << file << " is stale (TW_UPDATE_GOLDEN=1 rewrites it)";
  }
}

TEST_F(Acceptance, RowsOnTheDatabaseFile) {
  DatabaseFile file;
  db::ConnectionOptions o;
  o.path = file.path.string();
  db::Connection con(o);
  for (const auto &q : corpus().at("queries")) {
    const std::string name = q.at("name");
    db::QueryResult r;
    try {
      r = con.query(one_sql(q.at("query")));
    } catch (const std::exception &e) {
      ADD_FAILURE() << name << ": " << orchestrator::caught_error_text(e);
      continue;
    }
    EXPECT_EQ(nlohmann::json(r.columns), q.at("columns")) << name;
    nlohmann::json rows = nlohmann::json::array();
    for (const auto &row : r.rows) {
      nlohmann::json cells = nlohmann::json::array();
      for (const auto &v : row) cells.push_back(cell(v));
      rows.push_back(std::move(cells));
    }
    EXPECT_EQ(rows, q.at("rows")) << name;
  }
}

// Constructs whose dependencies, bindings, inline data or types went wrong:
// each query gives its rows on DuckDB, or its located error.
TEST_F(Acceptance, ConstructRowsOrErrors) {
  struct Case {
    const char *name;
    std::string query;
    const char *expected;  // JSON rows, or the error code the request ends with
  };
  const char *const kScd = "WITH S := INPUT(ARRAY(ROW(time_update TIMESTAMP, value BIGINT))) "
                           "SELECT X := SCD_AT_TIME(S, TIMESTAMP '2024-01-01') FOR S := BIND_VALUES(ARRAY[ARRAY["
                           "ROW(TIMESTAMP '2023-06-01' AS time_update, 1 AS value), "
                           "ROW(TIMESTAMP '2023-09-01' AS time_update, 2 AS value), "
                           "ROW(TIMESTAMP '2024-06-01' AS time_update, 3 AS value)]])";
  const std::vector<Case> cases = {
      {"aggregate ORDER BY key is read",
       "WITH team := INPUT(VARCHAR), player := INPUT(VARCHAR), goals := INPUT(BIGINT), "
       "roster := ARRAY_AGG(player ORDER BY goals DESC) GROUP BY team SELECT team, roster "
       "FOR (team, player, goals) := BIND_VALUES(ARRAY[ROW('red', 'ana', 3), ROW('red', 'cy', 7), ROW('blue', 'bo', 1)]) "
       "ORDER BY team",
       R"([["blue", ["bo"]], ["red", ["cy", "ana"]]])"},
      {"MIN_BY key is read",
       "SELECT x := ZIP(ARRAY[3,1,2] AS v, ARRAY[2,1,3] AS k).TRANSFORM(SELECT lo := MIN_BY(v, k), hi := MAX_BY(v, k))",
       R"([[[{"lo": 1, "hi": 2}]]])"},
      {"window function without a column in a TRANSFORM",
       "SELECT x := ZIP(ARRAY[3,1,2] AS v).TRANSFORM(SELECT r := ROW_NUMBER() OVER ())",
       R"([[[{"r": 1}, {"r": 2}, {"r": 3}]]])"},
      {"window function without a column, per key",
       "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING "
       "(SELECT r := ROW_NUMBER() OVER ()) KEY K) SELECT K, T FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[5, 6]), "
       "ROW(2, ARRAY[7])]) ORDER BY K",
       R"([[1, [{"r": 1}, {"r": 2}]], [2, [{"r": 1}]]])"},
      // Rows 2 and 3 are equal, row 1 differs from them only in K, which the
      // transforms do not read: each row keeps its own records.
      {"TRANSFORM without KEY over rows holding equal arrays",
       "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING (SELECT SUM(v) AS s)), "
       "R := TRANSFORM(ZIP(XS AS v) USING (SELECT r := ROW_NUMBER() OVER ())) SELECT K, T, R FOR (K, XS) := "
       "BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2]), ROW(2, ARRAY[1, 2]), ROW(2, ARRAY[1, 2]), ROW(3, ARRAY[5])]) ORDER BY K",
       R"([[1, [{"s": 3}], [{"r": 1}, {"r": 2}]], [2, [{"s": 3}], [{"r": 1}, {"r": 2}]], )"
       R"([2, [{"s": 3}], [{"r": 1}, {"r": 2}]], [3, [{"s": 5}], [{"r": 1}]]])"},
      {"TRANSFORM METHOD LAMBDA over its USING query",
       "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING (SELECT v, k := v * 10 "
       "WHERE v > 1 ORDER BY v DESC LIMIT 2) METHOD LAMBDA), S := TRANSFORM(ZIP(XS AS v) USING (SELECT total := SUM(v)) "
       "METHOD LAMBDA) SELECT K, T, S FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2, 3, 4]), ROW(2, ARRAY[1])]) "
       "ORDER BY K",
       R"([[1, [{"v": 4, "k": 40}, {"v": 3, "k": 30}], [{"total": 10}]], [2, [], [{"total": 1}]]])"},
      {"TRANSFORM METHOD LAMBDA selecting only a row field",
       "SELECT X := TRANSFORM(ZIP(ARRAY[2, 1, 3] AS v) USING (SELECT v ORDER BY v) METHOD LAMBDA)",
       R"([[[{"v": 1}, {"v": 2}, {"v": 3}]]])"},
      // Keyed alike in both forms, beside each other (the lambda's type is
      // then written into the outer statement too).
      {"TRANSFORM METHOD LAMBDA and UNNEST over the same query",
       "SELECT L := TRANSFORM(ZIP(ARRAY[2, 1] AS v) USING (SELECT v, w := v * 10) METHOD LAMBDA), "
       "U := TRANSFORM(ZIP(ARRAY[2, 1] AS v) USING (SELECT v, w := v * 10))",
       R"([[[{"v": 2, "w": 20}, {"v": 1, "w": 10}], [{"v": 2, "w": 20}, {"v": 1, "w": 10}]]])"},
      {"TRANSFORM METHOD LAMBDA with several aggregates and a field over them",
       "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), S := TRANSFORM(ZIP(XS AS v) USING (SELECT total := SUM(v), "
       "n := COUNT(v), hi := MAX(v), twice := total * 2) METHOD LAMBDA) SELECT K, S FOR (K, XS) := "
       "BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2, 3]), ROW(2, ARRAY[4])]) ORDER BY K",
       R"([[1, [{"total": 6, "n": 3, "hi": 3, "twice": 12}]], [2, [{"total": 4, "n": 1, "hi": 4, "twice": 8}]]])"},
      {"TRANSFORM METHOD LAMBDA with WHERE before its aggregates",
       "SELECT X := TRANSFORM(ZIP(ARRAY[1, 2, 3] AS v) USING (SELECT s := SUM(v), m := MIN(v), t := s * 2 "
       "WHERE v > 1) METHOD LAMBDA)",
       R"([[[{"s": 5, "m": 2, "t": 10}]]])"},
      {"TRANSFORM METHOD LAMBDA grouped",
       "SELECT X := TRANSFORM(ZIP(ARRAY[1, 2, 3] AS v, ARRAY['a', 'b', 'a'] AS k) USING (SELECT k, s := SUM(v) "
       "GROUP BY k, m := MAX(v) GROUP BY k ORDER BY k) METHOD LAMBDA)",
       R"([[[{"k": "a", "s": 4, "m": 3}, {"k": "b", "s": 2, "m": 2}]]])"},
      {"TRANSFORM METHOD LAMBDA with two groupings",
       "SELECT X := TRANSFORM(ZIP(ARRAY[1] AS v, ARRAY['a'] AS k) USING (SELECT k, s := SUM(v) GROUP BY k, "
       "m := MAX(v)) METHOD LAMBDA)",
       "TRANSFORM-L-GROUP-BY-MIXED"},
      {"TRANSFORM METHOD LAMBDA with a field named like the transform",
       "SELECT T := TRANSFORM(ZIP(ARRAY[1, 2] AS v) USING (SELECT T := v * 2) METHOD LAMBDA)",
       R"([[[{"t": 2}, {"t": 4}]]])"},
      {"TRANSFORM whose query defines a name of an outer feature, keyed by row",
       "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := K + 100, U := TRANSFORM(ZIP(XS AS v) USING "
       "(SELECT v, T := v * 10, W := T + 1)) SELECT K, T, U FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2]), "
       "ROW(2, ARRAY[5])]) ORDER BY K",
       R"([[1, 101, [{"v": 1, "t": 10, "w": 11}, {"v": 2, "t": 20, "w": 21}]], [2, 102, [{"v": 5, "t": 50, "w": 51}]]])"},
      {"TRANSFORM whose query defines a name of an outer feature, by KEY",
       "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := K + 100, U := TRANSFORM(ZIP(XS AS v) USING "
       "(SELECT v, T := v * 10) KEY K) SELECT K, T, U FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2])]) ORDER BY K",
       R"([[1, 101, [{"v": 1, "t": 10}, {"v": 2, "t": 20}]]])"},
      {"TRANSFORM whose query defines a name of an outer feature, without keys",
       "WITH XS := ARRAY[1, 2], T := 5, U := TRANSFORM(ZIP(XS AS v) USING (SELECT v, T := v * 10)) SELECT T, U",
       R"([[5, [{"v": 1, "t": 10}, {"v": 2, "t": 20}]]])"},
      {"TRANSFORM METHOD LAMBDA with SELECT *",
       "WITH XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING (SELECT *) METHOD LAMBDA) SELECT T "
       "FOR XS := BIND_VALUES(ARRAY[ARRAY[1]])",
       "SELECT-ALL-NOT-SUPPORTED"},
      {"FOR renames a feature", "SELECT b FOR b := a, a := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2]) AS a ORDER BY b",
       "[[1], [2]]"},
      {"FOR names a literal", "SELECT b FOR b := 1", "[[1]]"},
      {"two BIND_SQL in a plain FOR",
       "SELECT A, B FOR A := INPUT(BIGINT), B := INPUT(BIGINT), A := BIND_SQL(SELECT 1 AS A), B := BIND_SQL(SELECT 2 AS B)",
       "FOR-CROSS-REQUIRED"},
      {"two BIND_SQL in FOR CROSS",
       "SELECT A, B FOR CROSS A := INPUT(BIGINT), B := INPUT(BIGINT), A := BIND_SQL(SELECT 1 AS A UNION ALL SELECT 2), "
       "B := BIND_SQL(SELECT 10 AS B) ORDER BY A",
       "[[1, 10], [2, 10]]"},
      {"an untyped NULL takes the type of its column",
       "SELECT A, B FOR A := INPUT(BIGINT), B := INPUT(VARCHAR), (A, B) := BIND_VALUES(ARRAY[ROW(NULL, 'x'), "
       "ROW(3, NULL)]) ORDER BY A",
       R"([[3, null], [null, "x"]])"},
      {"a column of NULLs alone takes the type of its input",
       "SELECT A, B FOR A := INPUT(BIGINT), B := INPUT(VARCHAR), (A, B) := BIND_VALUES(ARRAY[ROW(3, NULL)])",
       "[[3, null]]"},
      {"untyped NULLs in scalar, nested and row arrays",
       "SELECT X := ARRAY[NULL, 1], Y := ARRAY[ARRAY[1], NULL, ARRAY[NULL, 2]], "
       "Z := ARRAY[ROW(1 AS a, NULL AS b), ROW(NULL AS a, 'q' AS b)]",
       R"([[[null, 1], [[1], null, [null, 2]], [{"a": 1, "b": null}, {"a": null, "b": "q"}]]])"},
      {"a NULL does not hide mixed types", "SELECT X := ARRAY[ROW(1, NULL), ROW('a', 2)]",
       "ARRAY-CONSTRUCTOR-MIXED-TYPES"},
      {"SAMPLE_VALUE over arrays written in the call",
       "SELECT X := SAMPLE_VALUE('user-1', ARRAY['a','b','c'], ARRAY[1,1,2]), "
       "Y := SAMPLE_VALUE('user-2', ARRAY['a','b','c'], ARRAY[1,1,2]), "
       "Z := SAMPLE_VALUE('user-6', ARRAY['a','b','c'], ARRAY[1,1,2])",
       R"([["c", "a", "b"]])"},
      {"SAMPLE_VALUE with a computed proportion", "SELECT X := SAMPLE_VALUE('u', ARRAY['a','b'], ARRAY[1, 1 + 1])",
       "SAMPLE-VALUE-PROPORTIONS-NOT-LITERAL"},
      {"inline data bound to a quoted text",
       "SELECT A, N FOR A := INPUT(BIGINT), N := INLINE_COLUMNS(n BIGINT, id BIGINT BIND TO A, s VARCHAR BIND TO "
       "'O''Brien' FROM CSV(\nid,s,n\n1,O'Brien,7\n1,x,8\n)), A := BIND_VALUE(1)",
       R"([[1, {"n": 7, "id": 1, "s": "O'Brien"}]])"},
      {"comment marks in inline data, closing line included",
       "SELECT S FOR S := INPUT(VARCHAR), S := BIND_COLUMNS(s FROM CSV(\ns\na--b\nc /* d\ne */ f -- g)) -- comment",
       R"([["a--b"], ["c /* d"], ["e */ f -- g"]])"},
      {"blank line inside a quoted CSV field",
       "SELECT S FOR S := INPUT(VARCHAR), S := BIND_COLUMNS(s FROM CSV(\ns\n\"a\n\nb\"\n))", R"([["a\n\nb"]])"},
      {"ARRAY_MERGE per row, keyed as its type spells the fields",
       "WITH K := INPUT(BIGINT), A := INPUT(ARRAY(ROW(id BIGINT, x BIGINT))), C := INPUT(ARRAY(ROW(id BIGINT, "
       "y BIGINT))), M := ARRAY_MERGE(A, C JOIN ON id) SELECT K, M FOR (K, A, C) := BIND_VALUES(ARRAY["
       "ROW(1, ARRAY[ROW(1 AS id, 10 AS x)], ARRAY[ROW(1 AS id, 100 AS y)]), "
       "ROW(1, ARRAY[ROW(1 AS id, 10 AS x)], ARRAY[ROW(1 AS id, 100 AS y)]), "
       "ROW(2, ARRAY[ROW(2 AS id, 20 AS x), ROW(3 AS id, 30 AS x)], ARRAY[ROW(3 AS id, 300 AS y)])]) ORDER BY K",
       R"([[1, [{"id": 1, "x": 10, "y": 100}]], [1, [{"id": 1, "x": 10, "y": 100}]], )"
       R"([2, [{"id": 2, "x": 20, "y": null}, {"id": 3, "x": 30, "y": 300}]]])"},
      {"DECIMAL scale above its width", "SELECT X := CAST(1 AS DECIMAL(38,40))", "DECIMAL-OUT-OF-RANGE"},
      {"DECIMAL product beyond every engine",
       "SELECT X := CAST(1.5 AS DECIMAL(38,20)) * CAST(1.5 AS DECIMAL(38,20))", "DECIMAL-OUT-OF-RANGE"},
      {"RELATED over a written expression",
       "SELECT R FOR OC := INPUT(BIGINT), CID := INPUT(BIGINT), R := RELATED(CID + 1 VIA OC), OC := BIND_VALUES(ARRAY[1])",
       "RELATED-COMPLEX-EXPRESSION"},
      {"SCD of the documented shape", kScd, "[[2]]"},
      {"GREATEST and LEAST in a macro",
       "WITH X := INPUT(BIGINT), F := GREATEST(X, 2), G := LEAST(X, 2), m := MACRO(F USING INPUTS X), "
       "n := MACRO(G USING INPUTS X) SELECT R := m(4), S := n(4)",
       "[[4, 2]]"},
      {"VARIANT of a VARIANT",
       "WITH X := INPUT(BIGINT), Y := INPUT(BIGINT), Z := INPUT(BIGINT), F := X * 10, "
       "V1 := VARIANT(F REPLACING FEATURE X WITH Y), V2 := VARIANT(V1 REPLACING FEATURE Y WITH Z) "
       "SELECT F, V1, V2 FOR (X, Y, Z) := BIND_VALUES(ARRAY[ROW(1, 2, 3)])",
       "[[10, 20, 30]]"},
      {"VARIANT of a macro call",
       "WITH K := INPUT(BIGINT), F := K * 10, m := MACRO(F USING INPUTS K), X := INPUT(BIGINT), Y := INPUT(BIGINT), "
       "R := m(X), V := VARIANT(R REPLACING FEATURE X WITH Y) SELECT R, V FOR (X, Y) := BIND_VALUES(ARRAY[ROW(1, 2)])",
       "[[10, 20]]"},
      {"prepared statement bound by its input's name",
       "WITH A := INPUT(BIGINT), B := A * 10, P := PREPARED_STATEMENT(B USING INPUTS A) "
       "SELECT A, P FOR A := BIND_VALUES(ARRAY[2, 1]) ORDER BY P",
       "[[1, 10], [2, 20]]"},
  };
  db::Connection con(db::ConnectionOptions{});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = c.expected;
    const bool wants_rows = expected.starts_with("[");
    std::string sql;
    try {
      sql = one_sql(c.query);
    } catch (const std::exception &e) {
      const std::string text = orchestrator::caught_error_text(e);
      EXPECT_FALSE(wants_rows) << text;
      if (!wants_rows) EXPECT_NE(text.find(expected), std::string::npos) << text;
      continue;
    }
    ASSERT_TRUE(wants_rows) << "translated where " << expected << " was expected:\n" << sql;
    db::QueryResult r;
    try {
      r = con.query(sql);
    } catch (const std::exception &e) {
      ADD_FAILURE() << orchestrator::caught_error_text(e) << "\n" << sql;
      continue;
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const auto &row : r.rows) {
      nlohmann::json cells = nlohmann::json::array();
      for (const auto &v : row) cells.push_back(cell(v));
      rows.push_back(std::move(cells));
    }
    EXPECT_EQ(rows, nlohmann::json::parse(expected));
  }
}

TEST_F(Acceptance, FormatRoundTripKeepsTheSql) {
  for (const auto &q : corpus().at("queries")) {
    const std::string text = q.at("query");
    try {
      const std::string again = formatted(text);
      EXPECT_EQ(without_generated_names(one_sql(again)), without_generated_names(one_sql(text)))
          << q.at("name") << "\nformatted:\n" << again;
    } catch (const std::exception &e) {
      ADD_FAILURE() << q.at("name") << ": " << orchestrator::caught_error_text(e);
    }
  }
}

// Every example call that translates: its formatted text translates to the
// same DuckDB SQL.
TEST_F(Acceptance, FormatRoundTripOfEveryExampleCall) {
  int checked = 0;
  for (const auto &e : translator::functions::testing::documented_examples()) {
    // A value taken at the moment of translation differs between any two
    // translations, formatted or not.
    if (e.call.find("@literal(CURRENT_TIMESTAMP") != std::string::npos) continue;
    const std::string text = "SELECT " + e.call + " AS result";
    std::string sql;
    try {
      sql = one_sql(text);
    } catch (const std::exception &) {
      continue;  // refusals are the runner's concern
    }
    try {
      const std::string again = formatted(text);
      EXPECT_EQ(without_generated_names(one_sql(again)), without_generated_names(sql))
          << e.function << " " << e.call << "\nformatted:\n" << again;
      ++checked;
    } catch (const std::exception &x) {
      ADD_FAILURE() << e.function << " " << e.call << ": " << orchestrator::caught_error_text(x);
    }
  }
  EXPECT_GT(checked, 600);
}


// FORMAT's property over the texts of every corpus of the tests (the
// statement goldens of the listener, the format goldens, this corpus, every
// example call of the function library and the seeds of the parse and
// round-trip fuzz targets): a text that parses is answered by FORMAT; the
// answer parses; FORMAT of the answer is the answer; the answer translates
// to the same DuckDB SQL as the text, or is refused with the same code; and
// where the corpus has rows, the answer's SQL returns them. A text answered
// unchanged behind its reason (several statements of different kinds, or no
// SELECT) is held to the same property.
struct PropertyText {
  std::string corpus, text;
  const nlohmann::json *query = nullptr;  // the acceptance entry, with its rows
};

std::vector<PropertyText> property_texts() {
  std::vector<PropertyText> out;
  std::vector<fs::path> files;
  for (const auto &entry : fs::directory_iterator(kRoot / "tests" / "cpp" / "listener_statements" / "corpus"))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path &f : files)
    for (const auto &row : nlohmann::json::parse(read_file(f))) out.push_back({"listener", row.at("text")});
  for (const auto &row : nlohmann::json::parse(read_file(kRoot / "tests" / "cpp" / "format_roundtrip" / "golden" / "format.json")))
    out.push_back({"format golden", row.at("text")});
  for (const auto &q : corpus().at("queries")) out.push_back({"acceptance", q.at("query"), &q});
  for (const auto &e : translator::functions::testing::documented_examples())
    out.push_back({"example", "SELECT " + e.call + " AS result"});
  for (const char *dir : {"format_roundtrip", "native_parse"}) {
    std::vector<fs::path> seeds;
    for (const auto &entry : fs::directory_iterator(kRoot / "tests" / "fuzz" / "corpus" / dir)) seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path &f : seeds) {
      std::string text = read_file(f);
      // A round-trip seed's first byte chooses the width.
      if (std::string(dir) == "format_roundtrip") text = text.empty() ? text : text.substr(1);
      out.push_back({dir, text});
    }
  }
  return out;
}

TEST_F(Acceptance, FormatPropertyOverEveryCorpus) {
  DatabaseFile file;
  db::ConnectionOptions o;
  o.path = file.path.string();
  db::Connection user_db(o);
  auto refusal = [](const std::exception &e) {
    const auto *coded = dynamic_cast<const shared::CodedException *>(&e);
    return coded ? coded->code() : std::string(e.what());
  };
  // The SQL of a text, or the code it is refused with.
  auto outcome = [&refusal](const std::string &text) -> std::string {
    try {
      std::string joined;
      for (const std::string &sql : translate(text)) joined += without_generated_names(sql) + "\n";
      return joined;
    } catch (const std::exception &e) {
      fresh_context();
      return "refused " + refusal(e);
    }
  };
  // A request answered unchanged holds its FORMAT keyword, as the request
  // text does: it translates as the FORMAT request of the text.
  auto expected_outcome = [&](const std::string &text, const std::string &answer) {
    return answer.starts_with(actions::kUnchangedPrefix) ? outcome("FORMAT " + text) : outcome(text);
  };
  int checked = 0, passed = 0, refused_alike = 0;
  for (const PropertyText &t : property_texts()) {
    fresh_context();
    const auto parsed = parser::selvane::parse_actions(t.text, parser::ParserOpts{});
    if (!parsed) continue;
    ++checked;
    // A FORMAT statement is a request to format the statement it holds:
    // its answer is that statement laid out, which translates as the
    // statement does, not as the request.
    const bool formats_a_request = parsed.value().any_of_type(shared::CorvexActionType::FORMAT);
    // A value taken at the moment of translation differs between any two.
    std::string upper = t.text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const bool timed = upper.find("CURRENT_TIMESTAMP") != std::string::npos;
    std::string failure;
    try {
      const std::string answer = formatted(t.text);
      fresh_context();
      if (const auto again = parser::selvane::parse_actions(answer, parser::ParserOpts{}); !again)
        failure = "the answer does not parse";
      else if (const std::string twice = formatted(answer); twice != answer)
        failure = "FORMAT of the answer gives\n" + twice;
      else if (!formats_a_request && !timed && outcome(answer) != expected_outcome(t.text, answer))
        failure = "the answer translates otherwise:\n" + outcome(answer) + "\nthe text:\n" + expected_outcome(t.text, answer);
      else if (t.query && t.query->contains("rows")) {
        const db::QueryResult r = user_db.query(one_sql(answer));
        nlohmann::json rows = nlohmann::json::array();
        for (const auto &row : r.rows) {
          nlohmann::json cells = nlohmann::json::array();
          for (const auto &v : row) cells.push_back(cell(v));
          rows.push_back(std::move(cells));
        }
        if (rows != t.query->at("rows")) failure = "the answer returns " + rows.dump();
      }
      if (!failure.empty()) failure = "answer:\n" + answer + "\n" + failure;
    } catch (const std::exception &e) {
      // The pre-processor refuses a text before FORMAT sees it, as it
      // refuses the text's own request: the same answer.
      fresh_context();
      if (outcome(t.text) == "refused " + refusal(e)) ++refused_alike;
      else failure = "FORMAT fails: " + orchestrator::caught_error_text(e);
    }
    if (failure.empty()) ++passed;
    else ADD_FAILURE() << t.corpus << " text:\n" << t.text << "\n" << failure;
  }
  std::printf("FORMAT property: %d of %d texts hold it (%d of them refused before FORMAT, as their own request is)\n",
              passed, checked, refused_alike);
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace tarnwick::acceptance
