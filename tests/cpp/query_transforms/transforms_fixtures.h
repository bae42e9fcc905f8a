// Fixtures of the transform writer tests: a binding whose rows hold an
// array of rows (names with ".", ":", "/", "@" and "#", one element field
// that is itself a row), a double of the nested request that records what
// it was asked and answers canned entries, and a small golden-file check.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/sql_syntax_check.h"
#include "../datamodel/test_support.h"
#include "../query_writer/query_writer_fixtures.h"
#include "components/orchestrator/services.h"
#include "components/translator/query_sql/transforms.h"
#include "datamodel/translator/sql_utils.h"
#include "datamodel/types/type_parser.h"

namespace tw_test {

namespace orch = tarnwick::orchestrator;
namespace qs = tarnwick::translator::query_sql;
using Names = std::vector<std::string>;

inline const std::string ARR = "arr.x";
inline const std::string T = "t:u";

// k = 1: five elements; k = 2: an empty array; k = 3: no array.
inline const char *kArrayRowsSql =
    "SELECT * FROM (VALUES "
    "(1, 7, [{'a.1': 1, 'b:c': {'d': 10}}, {'a.1': 2, 'b:c': {'d': 20}}, {'a.1': 3, 'b:c': NULL}, "
    "{'a.1': 4, 'b:c': {'d': 40}}, {'a.1': NULL, 'b:c': {'d': 50}}]), "
    "(2, 8, []), (3, 9, NULL)) AS t(\"k.a/b\", \"v:@#\", \"arr.x\")";

inline dm::TypePtr array_type() { return dm::deserialize_type("ARRAY(ROW(\"a.1\" BIGINT, \"b:c\" ROW(d BIGINT)))"); }

// bind -> k, v, arr (layer 1), then `extra`.
// The rows come from kArrayRowsSql on DuckDB, from a table elsewhere.
inline std::shared_ptr<dm::LocalFeatures> array_set(std::vector<dm::FeaturePtr> extra, const Names &final_nodes,
                                                    Names options = {}, L language = L::DUCKDB) {
  const std::string rows = language == L::DUCKDB ? kArrayRowsSql : "SELECT * FROM fixture_rows";
  auto bind = feature("bind", "BIND_SQL", {{"query", query_lit(rows)}, {"features", arr({id(K), id(V), id(ARR)})}});
  auto array = column_of("bind", ARR, "BIGINT");
  array->feature_type = array_type();
  std::vector<dm::FeaturePtr> fs = {bind, column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"), array};
  fs.insert(fs.end(), extra.begin(), extra.end());
  return query_set(fs, final_nodes, std::move(options));
}

inline std::vector<dm::ExprPtr> ids(const Names &names) {
  std::vector<dm::ExprPtr> out;
  for (const auto &n : names) out.push_back(id(n));
  return out;
}

// The nested request's double: records every request and answers `details`
// as the entries of the request's own namespace.
struct FakeNested {
  orch::ServicesOverride over;
  std::vector<orch::RequestArgs> requests;
  sh::ValueMap details;
  FakeNested() {
    over->safe_query_tw_helper.bind([this](const orch::RequestArgs &a) {
      requests.push_back(a);
      return sh::Value(sh::ValueMap{{"data", sh::Value::map()}, {"reference", sh::Value(a.reference.value_or(""))}});
    });
    over->get_details_from_response.bind(
        [this](const sh::Value &, const std::optional<std::string> &) { return sh::Value(details); });
  }
  void outputs(const std::vector<std::pair<std::string, std::string>> &pairs) {
    sh::ValueList list;
    for (const auto &[n, t] : pairs) list.push_back(sh::Value(sh::ValueList{sh::Value(n), sh::Value(t)}));
    details.set("query_outputs", sh::Value(std::move(list)));
  }
  // A hook of the last request.
  sh::Value hook(const std::string &stage) const {
    return requests.back().transform_funcs.as_map().find(stage) ? *requests.back().transform_funcs.as_map().find(stage)
                                                                : sh::Value();
  }
};

inline std::string read_text(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Compares `text` with golden/<name>; TW_UPDATE_GOLDEN=1 rewrites it.
inline void expect_golden(const std::string &name, const std::string &text) {
  const auto dir = std::filesystem::path(TW_TEST_DATA_DIR) / "golden";
  if (std::getenv("TW_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  EXPECT_EQ(read_text(dir / name), text) << name << " differs (TW_UPDATE_GOLDEN=1 rewrites it)";
}

// The syntax checker's message for `sql` in `language` ("" when it parses
// or when the checker is not installed).
inline std::string syntax_error(L language, const std::string &sql) {
  const auto root = repository_root(TW_TEST_DATA_DIR);
  if (!sql_syntax_checker_available(root)) return "";
  return sql_syntax_error(root, std::string(sh::enum_name(language)), sql);
}

// The writer tests' suite, over the loaded function library (its own
// aggregates included); the sets are typed by hand.
struct TransformSuite : ::testing::Test {
  static void SetUpTestSuite() {
    dm::load_function_library();
    orch::register_engine_components();
  }
  void SetUp() override { sh::reset_context_vars(); }
  StoreInRequest store;
  RecordingOperation inference{"infer_attributes"};
};

inline std::string wi(L language, const std::string &name) { return dm::quote_identifier(name, language); }

}  // namespace tw_test
