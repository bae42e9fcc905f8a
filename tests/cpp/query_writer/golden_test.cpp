// The golden corpus of the query writer: each fixture written for every
// dialect it supports, compared byte for byte with tests/cpp/query_writer/
// golden/<case>.<dialect>.sql. TW_UPDATE_GOLDEN=1 rewrites the files (and
// only then). Every DuckDB golden runs on a locked-down connection (array
// forms behind a source_transform of fixture rows); the others pass the
// syntax checker when it is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "../common/sql_syntax_check.h"
#include "query_writer_sets.h"

using namespace tw_test;
namespace fs = std::filesystem;

namespace {

// Turns a table of cases into SQL and holds the result against stored text. golden_cases pairs a
// feature set with a Select, and GoldenCorpus builds both anew for each dialect of a case and
// passes them to create_query. DuckDB statements run straight after their comparison, query plans
// are only compared, and the rest are gathered by dialect for a batch of syntax checks at the end.
// The file names met on the way are kept to find leftovers in the folder.
struct GoldenCase {
  std::string name;
  // A builder and not a finished set: it is called once per dialect, so create_query gets a set
  // that no earlier write has touched.
  std::function<std::shared_ptr<dm::LocalFeatures>()> set;
  Select select;
  std::vector<L> languages;
  std::vector<std::string> options = {};
  bool debug = false;
  // Names handed to create_query beside the set; the array cases carry id, which run_over_source
  // selects and sorts by.
  std::vector<std::string> carried = {};
  // Sends the DuckDB statement to run_over_source, which puts the source_transform rows in front
  // of it.
  bool array_form = false;
};

const std::vector<L> kAll = {L::DUCKDB, L::TRINO, L::BIGQUERY, L::DATAFUSION};
const std::vector<L> kArrays = {L::DUCKDB, L::TRINO};

// t = s * 2 on a layer after the WHERE condition's, so the condition sits
// on an inner layer.
std::shared_ptr<dm::LocalFeatures> inner_where_set() {
  auto lf = simple_set();
  lf->set("t", feature("t", "MULTIPLY", {{"expr1", id("s")}, {"expr2", lit(2)}}, dm::scalar("BIGINT")));
  // Replaces the final nodes of simple_set: s is no longer one of them and stays as the input of
  // t.
  lf->set_final_nodes({K, "t", "w"});
  return lf;
}

// The bound rows give (g, total) = (0, 60) and (1, 10): k = 2 and 4 add 20 + 40, while k = 1 and 3
// add 10 and a NULL, which SUM skips.
std::shared_ptr<dm::LocalFeatures> aggregate_set() {
  return query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"),
                    feature("g", "MODULO", {{"expr1", id(K)}, {"expr2", lit(2)}}, dm::scalar("BIGINT")),
                    aggregate("total", "AGG_SUM", V, {"g"}, "BIGINT")},
                   {"g", "total"});
}

// The AGGREGATE construct: a sum and a count of v under one name.
std::shared_ptr<dm::LocalFeatures> construct_set() {
  auto sum = aggregate("sum_v", "AGG_SUM", V, {}, "BIGINT");
  auto count = aggregate("count_v", "AGG_COUNT", V, {}, "BIGINT");
  // With no keys the rows form one group: over v = 10, 20, NULL, 40 the sum is 70 and the count 3,
  // as COUNT of an expression skips NULL.
  auto both = feature("both", "AGGREGATE",
                      {{"features", arr({dm::Expression::LiteralFeature(sum), dm::Expression::LiteralFeature(count)})},
                       {"group_by", empty()}},
                      dm::scalar("VARCHAR"));
  return query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"), sum, count, both},
                   {"both"});
}

// Over a.1 = 1, NULL, 3, 5, 3 the average by b@ is 2 for x, NULL for y, 5 for z/# and 3 for the
// NULL key; the count without keys is 4.
std::shared_ptr<dm::LocalFeatures> array_aggregate_set(const std::string &name, const std::string &function,
                                                       std::vector<std::string> keys, const std::string &type) {
  return element_set({aggregate(name, function, "a.1", keys, type)}, {name, "b@"});
}

// Select is filled by position: columns, where, order keys, directions, null placement, limit,
// offset, having. In order_limit_offset the condition v > 10 keeps k = 2 and 4, as NULL > 10 is
// not true; s descending gives 41, 21, and offset 1 under limit 2 leaves the single row with s =
// 21.
std::vector<GoldenCase> golden_cases() {
  return {
      {"simplest", [] { return simple_set(); }, Select{{K, "s"}}, kAll},
      {"where_last_layer", [] { return simple_set(); }, Select{{K, "s"}, "w"}, kAll},
      {"where_inner_layer", inner_where_set, Select{{K, "t"}, "w"}, kAll},
      {"order_limit_offset", [] { return simple_set(); }, Select{{K, "s"}, "w", {"s", K}, {"DESC", ""}, {"LAST", ""}, 2, 1},
       kAll},
      {"order_limit_offset_transform_u", [] { return simple_set(); },
       Select{{K, "s"}, "w", {"s"}, {"DESC"}, {"LAST"}, 2, 1}, kAll, {"transform_u"}},
      {"order_limit_offset_transform_c", [] { return simple_set(); },
       Select{{K, "s"}, "w", {"s"}, {"DESC"}, {"LAST"}, 2, 1}, kAll, {"transform_c"}},
      {"aggregate_with_keys", aggregate_set, Select{{"g", "total"}, "", {"g"}}, kAll},
      {"aggregate_construct", construct_set, Select{{"both"}}, kAll},
      {"source_two_bindings_and_query",
       [] { return source_set("SELF.code = %country.code"); }, Select{{"country.code", "day/1", "countries"}}, kAll},
      {"debug_comments", [] { return simple_set(); }, Select{{K, "s"}, "w"}, {L::DUCKDB}, {}, true},
      {"array_final", [] { return element_set(); },
       Select{{"b@", "c"}, "w", {"c", "b@"}, {"DESC", ""}, {"FIRST", "LAST"}, 2, 1, ""}, kArrays, {}, false, {"id"}, true},
      {"array_final_having", [] { return element_set(); },
       Select{{"c"}, "", {"b@"}, {""}, {""}, 3, std::nullopt, "w"}, kArrays, {}, false, {"id"}, true},
      {"array_aggregate_avg", [] { return array_aggregate_set("mean", "AGG_AVG", {"b@"}, "DOUBLE"); },
       Select{{"b@", "mean"}}, kArrays, {}, false, {"id"}, true},
      {"array_aggregate_count", [] { return array_aggregate_set("n", "AGG_COUNT", {}, "BIGINT"); }, Select{{"n"}},
       kArrays, {}, false, {"id"}, true},
      {"array_distinct_keys",
       [] { return array_aggregate_set("FAKE_AGGREGATION_METRIC", "AGG_SUM", {"b@"}, "BIGINT"); }, Select{{"b@"}},
       kArrays, {}, false, {"id"}, true},
      {"query_plan", [] { return simple_set(); }, Select{{K, "s"}, "w"}, {L::QUERYPLAN}},
  };
}

// Binary mode keeps line ends as stored, which a byte comparison needs. A missing file reads as
// empty text, so a new case fails until its golden is written.
std::string read_file(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Serves both as the file suffix and as the dialect key given to the syntax checker.
std::string dialect_name(L l) { return std::string(sh::enum_name(l)); }

TEST_F(WriterSuite, GoldenCorpus) {
  SourceFunctions source_functions;
  TemplatedFunctions construct;
  // An AGGREGATE already in the registry is left in place; otherwise a template that writes NULL
  // makes the name known for construct_set.
  if (!dm::get_global_function_registry().is_function_registered_or_alias("AGGREGATE"))
    construct.add("AGGREGATE", {{L::SQL, dm::TemplateEntry::Text("NULL")}});
  const fs::path dir = fs::path(TW_TEST_DATA_DIR) / "golden";
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  // The folder must exist before the loop writes into it and before the directory scan below,
  // which throws on a missing one.
  if (update) fs::create_directories(dir);
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> to_check;  // dialect -> (file, sql)
  std::set<std::string> written;
  for (const auto &c : golden_cases()) {
    for (L language : c.languages) {
      // SetUp resets the context once per test, but this test writes many statements, so the reset
      // is repeated before each.
      sh::reset_context_vars();
      auto qa = c.select.build();
      const std::string sql = q::create_query(qa.get(), c.set(), c.carried, language, c.options, c.debug, c.name);
      const std::string file = c.name + "." + dialect_name(language) + ".sql";
      written.insert(file);
      // The temporary stream closes at the end of this statement, so the read on the next line
      // sees the whole text.
      if (update) std::ofstream(dir / file, std::ios::binary) << sql;
      EXPECT_EQ(read_file(dir / file), sql) << file << " differs (TW_UPDATE_GOLDEN=1 rewrites it)";
      if (language == L::DUCKDB) {
        EXPECT_NO_THROW(c.array_form ? run_over_source(sql) : run_duckdb(sql)) << file;
      } else if (language != L::QUERYPLAN) {
        to_check[dialect_name(language)].emplace_back(file, sql);
      }
    }
  }
  // No stale file is left in the corpus.
  for (const auto &e : fs::directory_iterator(dir))
    EXPECT_TRUE(written.contains(e.path().filename().string())) << "stale golden " << e.path().filename();

  const fs::path root = repository_root(TW_TEST_DATA_DIR);
  // Comes after the comparisons, the DuckDB runs and the stale file scan because the skip leaves
  // the test body at once.
  if (!sql_syntax_checker_available(root)) GTEST_SKIP() << "SQL syntax checker not installed";
  for (const auto &[dialect, items] : to_check) {
    std::vector<std::string> statements;
    for (const auto &[file, sql] : items) statements.push_back(sql);
    // The result is read by position: entry i belongs to statement i, and an empty text means no
    // error.
    auto errors = sql_syntax_errors(root, dialect, statements);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(errors[i], "") << items[i].first;
  }
}

}  // namespace
