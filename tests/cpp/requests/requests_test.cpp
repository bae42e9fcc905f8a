// Requests end to end, as a user writes them: through the request entry with
// the real components over a registry file, the DuckDB SQL run on the
// engine's locked-down DuckDB. A value is never read as syntax (a text that
// starts with "*", a feature named like a built-in constant, the constants
// @literal writes back), and an error points where the user wrote the fault,
// metaprogramming or not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "components/actions/duckdb_queries.h"
#include "components/orchestrator/request_entry.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

namespace requests_test {
namespace {

using namespace tarnwick;
using shared::Value;

class Requests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("tw_requests_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    store = registry::open_duckdb_registry((dir / "registry.db").string());
  }
  void TearDown() override {
    shared::reset_context_vars();
    store.reset();
    std::filesystem::remove_all(dir);
  }

  // One request, the context reset first as the host does.
  Value run(const std::string &text, bool sql_only = false) {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    store_scope.emplace(Value(store));
    session_scope.emplace(Value(store->session()));
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = shared::LanguageEnum::DUCKDB;
    args.reference = "default";
    args.sql_only = sql_only;
    Value response = orchestrator::query_tw_helper(args);
    session_scope.reset();
    store_scope.reset();
    return response;
  }
  // The rows of the request's SQL, printed (or the code of its error).
  std::string rows_of(const std::string &text) {
    std::vector<std::string> texts;
    try {
      texts = orchestrator::response_sql_texts(run(text));
    } catch (const shared::CodedException &e) {
      return e.code();
    }
    if (texts.size() != 1) return "<" + std::to_string(texts.size()) + " SQL texts>";
    return shared::py_repr(actions::query_duckdb_local(texts[0]));
  }

  std::filesystem::path dir;
  std::shared_ptr<registry::DuckDbRegistryStore> store;
  std::optional<shared::RegistryStoreScope> store_scope;
  std::optional<shared::RegistrySqlSessionScope> session_scope;
};

// A request read only for its SQL answers the same SQL texts as the full
// record, for every kind of statement (the EXPLAIN result alone, nested
// requests' SQL read back, the steps after the selection), and files none of
// the host-only entries under its own namespace.
TEST_F(Requests, SqlOnlyResponseHasTheSqlOfTheFullRecord) {
  const char *const texts[] = {
      "WITH a := 2 SELECT X := a * 3",
      "EXPLAIN SELECT X := 1",
      "START TRANSACTION; SELECT X := 1; SELECT Y := 2; COMMIT",
      "WITH a := 2 SELECT X := a * 3; SELECT Y := X + 1, 4 AS W",
      "SHOW FUNCTIONS",
      "SELECT X, Y := X + 1 FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X); DESCRIBE Y",
      "START TRANSACTION; SELECT C FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X), A := X + 1, "
      "C := A - 3; SHOW CREATE FEATURES C; COMMIT",
      "SELECT T := TRANSFORM(ZIP(ARRAY[1, 2, 3] AS value) USING (SELECT sum(value) FILTER (WHERE value > 1) as "
      "sum_value))",
  };
  auto own_entries = [](const Value &response) {
    return response.as_map().find("data")->as_map().find("default")->as_map();
  };
  for (const char *text : texts) {
    const Value full = run(text);
    const Value sql_only = run(text, true);
    const std::vector<std::string> sql = orchestrator::response_sql_texts(full);
    EXPECT_FALSE(sql.empty()) << text;
    EXPECT_EQ(orchestrator::response_sql_texts(sql_only), sql) << text;
    EXPECT_TRUE(own_entries(full).contains("antlr_actions_native")) << text;
    for (const auto &[name, value] : own_entries(sql_only))
      EXPECT_FALSE(shared::is_host_only_output(name)) << name << " in " << text;
    // Only an EXPLAIN reads its statements' reports back from the record.
    bool reports = false;
    for (const auto &[name, value] : own_entries(sql_only))
      for (const char *report : {"query_attributes", "query_inputs", "query_outputs"})
        reports = reports || name.starts_with(report);
    EXPECT_EQ(reports, std::string_view(text).starts_with("EXPLAIN")) << text;
    // Nested requests keep their whole records; the namespace a statement
    // is written in keeps its SQL texts (and warnings) alone.
    for (const auto &[ns, entries] : full.as_map().find("data")->as_map())
      if (ns.starts_with("default.")) {
        const Value *kept = sql_only.as_map().find("data")->as_map().find(ns);
        ASSERT_TRUE(kept) << ns << " in " << text;
        if (ns != "default.default") {
          EXPECT_EQ(kept->as_map().size(), entries.as_map().size()) << ns << " in " << text;
          continue;
        }
        std::vector<std::string> sql_names, kept_names;
        for (const auto &[name, _] : entries.as_map())
          if (name.starts_with("query_sql") || name == "warnings") sql_names.push_back(name);
        for (const auto &[name, _] : kept->as_map()) kept_names.push_back(name.substr(0, name.find('_', 6)));
        std::vector<std::string> expected;
        for (const std::string &name : sql_names) expected.push_back(name.substr(0, name.find('_', 6)));
        EXPECT_EQ(kept_names, expected) << text;
        EXPECT_LT(kept->as_map().size(), entries.as_map().size()) << text;
      }
  }
}

// A request read only for its SQL writes the parsed records in place as its
// base (nothing reports them): it answers as the full record does, the
// guard on crossed bindings included, whichever records the rewrites and
// typing change.
TEST_F(Requests, SqlOnlyRequestAnswersAsTheFullRecordWhenItsBaseTakesTheParsedRecords) {
  const std::string two = " X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2]) AS (X), Y := INPUT(BIGINT), "
                          "BIND_VALUES(ARRAY[3]) AS (Y)";
  const std::string texts[] = {
      "SELECT X, Y FOR" + two,
      "SELECT X, Y FOR CROSS" + two,
      "SELECT TRACE C := B + 1 FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1]) AS (X), A := X * 2, B := A + 1",
      "WITH CID := INPUT(BIGINT), CNAME := CID * 100, X := INPUT(BIGINT), Y := INPUT(BIGINT), BONUS := INPUT(BIGINT), "
      "OC := X + 1, ONAME := RELATED(CNAME VIA OC), EXT := EXTERNAL_SQL('SELECT 7 AS v' AS ROW<v BIGINT>), "
      "F := ONAME + X + EXT[v] + BONUS, W := VARIANT(F REPLACING FEATURE X WITH Y) "
      "SELECT X, F, W FOR (X, Y) := BIND_VALUES(ARRAY[ROW(1, 11), ROW(2, 12)]), BONUS := BIND_VALUE(1000) ORDER BY X",
      "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING (SELECT SUM(v) AS s) "
      "KEY K) SELECT K, T FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2]), ROW(2, ARRAY[5])]) ORDER BY K",
      "SELECT A, S := SUM(A * 2 + 1) GROUP BY A FOR A := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2, 2]) AS (A)",
  };
  auto outcome = [&](const std::string &text, bool sql_only) {
    try {
      std::string out;
      for (const std::string &sql : orchestrator::response_sql_texts(run(text, sql_only))) out += sql + "\n;\n";
      return out;
    } catch (const shared::CodedException &e) {
      return "error " + e.code();
    }
  };
  for (const std::string &text : texts) {
    const std::string full = outcome(text, false);
    EXPECT_NE(full, "") << text;
    EXPECT_EQ(outcome(text, true), full) << text;
  }
  EXPECT_EQ(outcome(texts[0], true), "error FOR-CROSS-REQUIRED");
}

// Each statement of a request answers the rows it answers alone, whatever
// the statements around it and their order: those that read the request's
// features as its base left them and those whose features the rewrites
// change. A binding binds for every statement of its request: with one,
// each statement answers the same rows in any order.
TEST_F(Requests, EachStatementOfARequestAnswersAsItDoesAlone) {
  const std::vector<std::string> statements = {
      "SELECT X := 1",
      "SELECT T := TRANSFORM(ZIP(ARRAY[1, 2, 3] AS value) USING (SELECT sum(value) AS s))",
      "SELECT Y := 2 * 21",
      "SELECT E := EXTERNAL_SQL('SELECT 7 AS v' AS ROW<v BIGINT>)",
      "SELECT Z := LPAD('hi', 5, '*')",
      "SELECT A, S := SUM(A * 2 + 1) GROUP BY A FOR A := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2, 2]) AS (A)",
  };
  // The rows of each statement of the request made of `picked`, by statement.
  auto rows_by_statement = [&](const std::vector<size_t> &picked, bool sql_only) {
    std::string text;
    for (size_t i : picked) text += (text.empty() ? "" : "; ") + statements[i];
    const std::vector<std::string> sql = orchestrator::response_sql_texts(run(text, sql_only));
    EXPECT_EQ(sql.size(), picked.size()) << text;
    std::map<size_t, std::string> out;
    for (size_t k = 0; k < picked.size() && k < sql.size(); ++k)
      out[picked[k]] = shared::py_repr(actions::query_duckdb_local(sql[k]));
    return out;
  };
  std::map<size_t, std::string> alone;
  for (size_t i = 0; i < 5; ++i) alone[i] = rows_of(statements[i]);
  for (const std::vector<size_t> &picked : {std::vector<size_t>{0, 2, 4}, {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}})
    for (const bool sql_only : {false, true})
      for (const auto &[i, rows] : rows_by_statement(picked, sql_only)) EXPECT_EQ(rows, alone[i]) << statements[i];

  const std::map<size_t, std::string> bound = rows_by_statement({0, 1, 2, 3, 4, 5}, false);
  EXPECT_EQ(bound.at(3), "[{'E': {'v': 7}}, {'E': {'v': 7}}, {'E': {'v': 7}}]");
  for (const bool sql_only : {false, true}) EXPECT_EQ(rows_by_statement({5, 4, 3, 2, 1, 0}, sql_only), bound);
}

TEST_F(Requests, ValuesAreNeverReadAsSyntax) {
  const std::pair<const char *, const char *> cases[] = {
      // A text or a result that starts with "*" is no star item.
      {"SELECT X := LPAD('hi', 5, '*')", "[{'X': '***hi'}]"},
      {"SELECT X := REPLACE('a*b', '*', '+')", "[{'X': 'a+b'}]"},
      {"SELECT X := 'a' LIKE '*'", "[{'X': False}]"},
      {"SELECT X := '*(FUNCTIONS)'", "[{'X': '*(FUNCTIONS)'}]"},
      // A literal that a clause names directly.
      {"SELECT A := 1 WHERE TRUE", "[{'A': 1}]"},
      {"SELECT A := 1 WHERE FALSE", "[]"},
      {"SELECT A := 1 ORDER BY TRUE", "[{'A': 1}]"},
      // The request's own features win over the built-in constants.
      {"WITH E := 5 SELECT E", "[{'E': 5}]"},
      {"WITH PI := 3 SELECT X := PI + 1", "[{'X': 4}]"},
      {"SELECT X := ROUND(E(), 3)", "[{'X': 2.718}]"},
      // @literal writes a literal of the constant's own type.
      {"CONST a := ARRAY['B'] SELECT 5 AS B, @literal(a) AS L", "[{'B': 5, 'L': ['B']}]"},
      {"CONST a := ARRAY[DATE '2024-01-01'] SELECT L := TYPEOF(@literal(a))", "[{'L': 'ARRAY<DATE>'}]"},
      {"CONST a := ARRAY[ARRAY[1, 2], ARRAY[3]] SELECT L := @literal(a)", "[{'L': [[1, 2], [3]]}]"},
      {"CONST a := ROW(1 AS x, 'b' AS y) SELECT L := @literal(a)", "[{'L': {'x': 1, 'y': 'b'}}]"},
      {"CONST a := ARRAY[ROW(1 AS x, ARRAY['q'] AS y)] SELECT L := @literal(a)", "[{'L': [{'x': 1, 'y': ['q']}]}]"},
      {"CONST a := CAST(ARRAY[] AS INT[]) SELECT L := TYPEOF(@literal(a))", "[{'L': 'ARRAY<INT>'}]"},
      {"CONST a := INTERVAL '14 MONTHS 2 DAYS 1 SECOND' SELECT L := TIMESTAMP '2024-01-01 00:00:00' + @literal(a)",
       "[{'L': datetime.datetime(2025, 3, 3, 0, 0, 1)}]"},
      {"CONST a := TIMESTAMP '2024-01-01 10:00:00.25' SELECT L := @literal(a)",
       "[{'L': datetime.datetime(2024, 1, 1, 10, 0, 0, 250000)}]"},
      {"CONST a := CAST(1.25 AS DECIMAL(10,2)) SELECT L := TYPEOF(@literal(a))", "[{'L': 'DECIMAL(10,2)'}]"},
      {"SELECT L := @literal(ARRAY[1]), M := @literal(ARRAY[1])", "[{'L': [1], 'M': [1]}]"},
      // EVAL_CONST over constants, an interval among them.
      {"CONST a := INTERVAL '2 DAYS' SELECT L := DATE '2024-01-01' + EVAL_CONST('a', TYPE 'INTERVAL')",
       "[{'L': datetime.datetime(2024, 1, 3, 0, 0)}]"},
      {"CONST rate := 5 SELECT L := EVAL_CONST('rate + 1', TYPE 'BIGINT')", "[{'L': 6}]"},
  };
  for (const auto &[text, rows] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rows_of(text), rows);
  }
}

TEST_F(Requests, WithHelperOfCreateFeaturesInANamespaceResolves) {
  run("CREATE FEATURES IN tw.ns AS WITH h := 5 SELECT X := h + 1");
  EXPECT_EQ(rows_of("SELECT TW.NS.X"), "[{'TW.NS.X': 6}]");
}

// A request that reads no stored feature leaves an in-memory registry
// unmade; the first one that does makes it, with the same answers.
TEST_F(Requests, InMemoryRegistryIsMadeByTheFirstRequestThatReadsIt) {
  store = registry::open_duckdb_registry(":memory:");
  auto session = std::dynamic_pointer_cast<registry::DuckDbRegistrySession>(store->session());
  EXPECT_EQ(rows_of("WITH a := 2 SELECT X := a * 3"), "[{'X': 6}]");
  EXPECT_EQ(rows_of("SELECT X := 1, Y := X + 1"), "[{'X': 1, 'Y': 2}]");
  EXPECT_FALSE(session->opened());
  EXPECT_EQ(rows_of("SELECT TW.NS.X"), "FEATURE-NOT-FOUND");
  EXPECT_TRUE(session->opened());
  run("CREATE FEATURES IN tw.ns AS SELECT X := 6");
  EXPECT_EQ(rows_of("SELECT TW.NS.X"), "[{'TW.NS.X': 6}]");
}

// (code, line, column) of the user error a request raises, in the user's
// text as the error display reads it: cleaned (leading blank lines gone),
// columns counting code points from 0.
struct Located {
  std::string code;
  int64_t line = 0, column = -1;
  bool operator==(const Located &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Located &l) {
  return os << l.code << " at " << l.line << ":" << l.column;
}

TEST_F(Requests, ErrorsPointWhereTheUserWroteTheFault) {
  const std::pair<const char *, Located> cases[] = {
      {"SELECT *", {"SELECT-ALL-NOT-SUPPORTED", 1, 7}},
      {"SELECT A := 1,\n  *", {"SELECT-ALL-NOT-SUPPORTED", 2, 2}},
      {"WITH A := ABS(A) SELECT A", {"CYCLE-DETECTED", 1, 10}},
      // An argument's fault points at the argument.
      {"SELECT X := UPPER(1)", {"FUNCTION-SIGNATURE-UNKNOWN", 1, 18}},
      {"SELECT X := LPAD('a', 'b', 'c')", {"FUNCTION-SIGNATURE-UNKNOWN", 1, 22}},
      {"SELECT X := SLICE(ARRAY[1,2,3], 0, 2)", {"SLICE-START-ZERO", 1, 32}},
      {"SELECT A := 1,\n  X :=\n    UPPER(1)", {"FUNCTION-SIGNATURE-UNKNOWN", 3, 10}},
      {"\n\nSELECT X := UPPER(1)", {"FUNCTION-SIGNATURE-UNKNOWN", 1, 18}},
      // After metaprogramming, on the user's line and column.
      {"CONST c := 1\nSELECT A := 1,\n  X := UPPER(@literal(c))", {"FUNCTION-SIGNATURE-UNKNOWN", 3, 13}},
      {"CONST a := 'é' SELECT L := @literal(a) + 1", {"FUNCTION-SIGNATURE-UNKNOWN", 1, 27}},
      {"CONST a := 'é' SELECT L := 'éé' || UPPER(2)", {"FUNCTION-SIGNATURE-UNKNOWN", 1, 41}},
      {"CONST a := 5\n\nSELECT L := @literal(a),\n\n  M := UPPER(1)", {"FUNCTION-SIGNATURE-UNKNOWN", 5, 13}},
      {"CONST a := 5 SELECT L := EVAL_CONST(a + 1 AS BIGINT)", {"SYNTAX-ERROR/SYNTAX_ERROR", 1, 42}},
      // EVAL_CONST misused.
      {"CONST a := 5 SELECT L := EVAL_CONST('a', BIGINT)", {"EVAL-CONST-MISUSED", 1, 25}},
      {"CONST a := 5 SELECT L := EVAL_CONST(a, TYPE 'BIGINT')", {"EVAL-CONST-MISUSED", 1, 25}},
      {"SELECT X := 1, L := EVAL_CONST('X + 1', TYPE 'BIGINT')", {"EVAL-CONST-NOT-CONSTANT", 1, 20}},
  };
  for (const auto &[text, expected] : cases) {
    SCOPED_TRACE(text);
    Located got;
    try {
      run(text);
    } catch (const shared::UserException &e) {
      got.code = e.code();
      if (e.location().is_list() && !e.location().as_list().empty()) {
        const Value &first = e.location().as_list().front();
        got.line = first.as_object()->get_attr("line")->as_int();
        got.column = first.as_object()->get_attr("column")->as_int();
      }
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace requests_test
