// The query writer driver end to end over small planned feature sets: the
// statement runs on DuckDB and gives the rows of the query.
#include <gtest/gtest.h>

#include "query_writer_fixtures.h"

using namespace tw_test;

namespace {

// bind -> k, v (layer 1) -> s = v + 1, w = v > 10 (layer 2).
std::shared_ptr<dm::LocalFeatures> simple_set() {
  return query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"),
                    feature("s", "ADD", {{"expr1", id(V)}, {"expr2", lit(1)}}, dm::scalar("BIGINT")),
                    feature("w", "GREATER_THAN", {{"expr1", id(V)}, {"expr2", lit(10)}, {"digits", empty()}}, dm::scalar("BOOLEAN"))},
                   {K, "s", "w"});
}

TEST_F(WriterSuite, SimplestQueryRunsOnDuckdb) {
  auto qa = Select{{K, "s"}, "w", {K}, {"DESC"}, {"LAST"}}.build();
  std::string sql = q::create_query(qa.get(), simple_set(), {}, L::DUCKDB, {}, false, "ref");
  EXPECT_EQ(run_duckdb(sql), (std::vector<std::string>{"4 | 41", "2 | 21"}));
}

}  // namespace
