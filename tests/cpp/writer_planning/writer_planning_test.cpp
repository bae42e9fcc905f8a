// The writer's planning of a SELECT, started from the trace of the rewrite
// chain's planning, against the same request planned anew at every step:
// whole responses (every entry of a debug request: the audits, the plans,
// the sets, the SQL; or the errors) must be the same, over the end-to-end
// corpus and a table of graphs around bindings.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "components/orchestrator/request_entry.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/core/planning.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"

namespace tarnwick::writer_planning {
namespace {

namespace fs = std::filesystem;
using shared::Value;

class WriterPlanning : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  void TearDown() override {
    translator::set_writer_planning_from_trace(true);
    shared::reset_context_vars();
  }

  // The whole response of one request, as JSON.
  static std::string response(const std::string &text, bool debug, bool from_trace) {
    translator::set_writer_planning_from_trace(from_trace);
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    static const std::shared_ptr<registry::RegistryStore> store = registry::open_duckdb_registry(":memory:");
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = shared::LanguageEnum::DUCKDB;
    args.reference = "default";
    args.debug_mode = debug;
    std::string json;
    try {
      shared::RegistryStoreScope registry{Value(store)};
      json = shared::to_json(orchestrator::query_tw_helper(args), shared::JsonStyle::Standard);
    } catch (const std::exception &e) {
      json = std::string("raised: ") + e.what();
    }
    shared::reset_context_vars();
    translator::set_writer_planning_from_trace(true);
    if (json.starts_with("raised: ")) return json;
    // The entries of the planning, the sets and the SQL, in order; the
    // others hold times and ids of the run. The entries an
    // earlier one's name takes get a random suffix; addresses are the run's.
    static const std::regex suffix("_[a-z0-9]{8}$"), address("0x[0-9a-f]{6,}");
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    const nlohmann::ordered_json whole = nlohmann::ordered_json::parse(json);
    const nlohmann::ordered_json &data = whole.at("data");
    for (const auto &[ns, entries] : data.items()) {
      if (!entries.is_object() || !entries.contains("step_index")) continue;
      // Each namespace's entries in the order they were added.
      for (const auto &[full, keys] : entries.at("step_index").items()) {
        if (!data.contains(full)) continue;
        for (const auto &k : keys) {
          const std::string key = k.get<std::string>();
          const std::string name = std::regex_replace(key, suffix, "");
          if (!name.starts_with("ast_layering_audit") && !name.starts_with("compute features per layer") &&
              name != "nodes" && !name.starts_with("local_features") && !name.starts_with("query_"))
            continue;
          const auto &value = data.at(full).contains(key) ? data.at(full).at(key) : nlohmann::ordered_json();
          out.push_back({name, std::regex_replace(value.dump(), address, "0x")});
        }
      }
    }
    out.push_back(whole.at("errors"));
    return out.dump(1);
  }

  // Checks both ways of planning alike, in and out of debug mode; answers
  // how many writer's plannings started from a trace.
  static size_t expect_alike(const std::string &text) {
    size_t derived = 0;
    for (bool debug : {false, true}) {
      SCOPED_TRACE(std::string(debug ? "debug: " : "") + text);
      const std::string anew = response(text, debug, false);
      const size_t before = translator::writer_plannings_from_trace();
      const std::string traced = response(text, debug, true);
      derived += translator::writer_plannings_from_trace() - before;
      EXPECT_EQ(traced, anew);
    }
    return derived;
  }
};

const std::string kHead =
    "WITH customer_id := INPUT(BIGINT), amount := INPUT(BIGINT), ts := INPUT(TIMESTAMP), "
    "country := INPUT(VARCHAR),\n";
const std::string kBind =
    "\nFOR (customer_id, amount, ts, country) := BIND_COLUMNS(customer_id, amount, ts, country FROM TABLE(orders))";

TEST_F(WriterPlanning, GraphsAroundBindings) {
  struct Case {
    const char *what;
    std::string text;
    bool derived;  // whether the writer's planning starts from the trace
  };
  const Case cases[] = {
      {"aggregates per bound key, two bound columns unused",
       kHead + "f1 := SUM(amount * 1 + 1) GROUP BY customer_id, f2 := SUM(amount * 2 + 2) GROUP BY customer_id,\n"
               "r := f1 / f2, b := CASE WHEN f1 > f2 THEN 'high' ELSE 'low' END\nSELECT customer_id, f1, r, b" + kBind,
       true},
      {"every bound column selected",
       kHead + "n := COUNT(amount) FILTER (WHERE country = 'DE') GROUP BY customer_id, last := MAX(ts) GROUP BY customer_id\n"
               "SELECT customer_id, amount, ts, country" + kBind,
       true},
      {"a bound column read only through other features",
       kHead + "x := amount + 1, y := x * 2\nSELECT y" + kBind, true},
      {"no bound column needed", kHead + "c := 1\nSELECT c" + kBind, false},
      {"a feature of the set that nothing selects", kHead + "x := amount + 1, z := ts\nSELECT x" + kBind, true},
      {"values bound by rows",
       "WITH G := INPUT(BIGINT), X := INPUT(BIGINT), S := SUM(X) GROUP BY G SELECT G, S "
       "FOR (G, X) := BIND_VALUES(ARRAY[ROW(1, 10), ROW(2, 5)])",
       false},
      {"two bindings joined into one table",
       "SELECT A, B, C := A + B FOR A := INPUT(BIGINT), B := INPUT(BIGINT), A := BIND_VALUES(ARRAY[1, 2]), "
       "B := BIND_VALUES(ARRAY[3])",
       false},
      {"transform over a bound array",
       "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING (SELECT SUM(v) AS s) "
       "KEY K) SELECT K, T FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2]), ROW(2, ARRAY[5])])",
       false},
      {"a cycle", kHead + "a := b + amount, b := a + 1\nSELECT customer_id, a" + kBind, false},
      {"an unknown feature", kHead + "a := nowhere + 1\nSELECT a" + kBind, false},
      {"no binding", "WITH a := 1, b := a + 1 SELECT a, b", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const size_t derived = expect_alike(c.text);
    if (c.derived) EXPECT_EQ(derived, 2u);
  }
}

TEST_F(WriterPlanning, EndToEndCorpus) {
  const fs::path corpus = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "acceptance" / "corpus.json";
  std::ifstream in(corpus, std::ios::binary);
  ASSERT_TRUE(in) << corpus;
  std::stringstream s;
  s << in.rdbuf();
  const nlohmann::json j = nlohmann::json::parse(s.str());
  size_t queries = 0, derived = 0;
  for (const auto &q : j.at("queries")) {
    ++queries;
    derived += expect_alike(q.at("query").get<std::string>());
  }
  // Most of the corpus binds its inputs with one binding.
  EXPECT_GT(queries, 10u);
  EXPECT_GT(derived, queries / 2);
}

}  // namespace
}  // namespace tarnwick::writer_planning
