// The array layers of a query written inside a transform, run on DuckDB
// over a source_transform of three rows (a filled array, an empty one and
// NULL), against the values the flat query gives on each array; the TRINO
// texts pass the syntax checker.
#include <gtest/gtest.h>

#include "../common/sql_syntax_check.h"
#include "query_writer_sets.h"

using namespace tw_test;

namespace {

struct ArrayCase {
  const char *name;
  Select select;
  std::string row1;  // the filled array; the empty one gives [] and NULL gives NULL
};

TEST_F(WriterSuite, FinalArrayKeepsSortsAndSlices) {
  const std::vector<ArrayCase> cases = {
      {"WHERE only", Select{{"c", "b@"}, "w"}, "[{'c': 4, 'b@': x}, {'c': 6, 'b@': z/#}, {'c': 4, 'b@': NULL}]"},
      {"DESC, nulls last by default, stable on ties", Select{{"b@", "c"}, "w", {"b@"}, {"DESC"}},
       "[{'b@': z/#, 'c': 6}, {'b@': x, 'c': 4}, {'b@': NULL, 'c': 4}]"},
      {"ascending puts nulls first", Select{{"b@"}, "w", {"b@"}}, "[{'b@': NULL}, {'b@': x}, {'b@': z/#}]"},
      {"NULLS LAST whatever the direction", Select{{"b@"}, "w", {"b@"}, {"ASC"}, {"LAST"}},
       "[{'b@': x}, {'b@': z/#}, {'b@': NULL}]"},
      {"OFFSET and LIMIT", Select{{"c"}, "w", {"c", "b@"}, {"DESC", "DESC"}, {"", ""}, 1, 1}, "[{'c': 4}]"},
      {"LIMIT alone", Select{{"c"}, "w", {"c"}, {"DESC"}, {""}, 2}, "[{'c': 6}, {'c': 4}]"},
      {"OFFSET alone", Select{{"c"}, "w", {}, {}, {}, std::nullopt, 2}, "[{'c': 4}]"},
      {"HAVING", Select{{"c"}, "", {}, {}, {}, std::nullopt, std::nullopt, "w"}, "[{'c': 4}, {'c': 6}, {'c': 4}]"},
  };
  for (const auto &c : cases) {
    auto qa = c.select.build();
    std::string sql = q::create_query(qa.get(), element_set(), {"id"}, L::DUCKDB);
    EXPECT_EQ(run_over_source(sql), (std::vector<std::string>{"1 | \"" + c.row1 + "\"", "2 | \"[]\"", "3 | NULL"}))
        << c.name << "\n" << sql;
  }
}

}  // namespace

namespace {

TEST_F(WriterSuite, AggregateArrayGroupsInsideEachRow) {
  struct Case {
    const char *name;
    dm::FeaturePtr metric;
    std::vector<std::string> select;
    std::string row1, empty_row;
  };
  const std::vector<Case> cases = {
      {"SUM by b", aggregate("total", "AGG_SUM", "a.1", {"b@"}, "BIGINT"), {"b@", "total"},
       "[{'b@': x, 'total': 4}, {'b@': y, 'total': NULL}, {'b@': z/#, 'total': 5}, {'b@': NULL, 'total': 3}]", "NULL"},
      {"AVG by b", aggregate("mean", "AGG_AVG", "a.1", {"b@"}, "DOUBLE"), {"b@", "mean"},
       "[{'b@': x, 'mean': 2.0}, {'b@': y, 'mean': NULL}, {'b@': z/#, 'mean': 5.0}, {'b@': NULL, 'mean': 3.0}]", "NULL"},
      {"COUNT over every element", aggregate("n", "AGG_COUNT", "a.1", {}, "BIGINT"), {"n"}, "[{'n': 4}]", "NULL"},
      {"distinct keys, no metric", aggregate("FAKE_AGGREGATION_METRIC", "AGG_SUM", "a.1", {"b@"}, "BIGINT"), {"b@"},
       "[{'b@': x}, {'b@': y}, {'b@': z/#}, {'b@': NULL}]", "[]"},
  };
  for (const auto &c : cases) {
    auto lf = element_set({c.metric}, {c.metric->name, "b@"});
    auto qa = Select{c.select}.build();
    std::string sql = q::create_query(qa.get(), lf, {"id"}, L::DUCKDB);
    EXPECT_EQ(run_over_source(sql), (std::vector<std::string>{"1 | \"" + c.row1 + "\"",
                                                              std::string("2 | ") + (c.empty_row == "NULL" ? "NULL" : "\"[]\""),
                                                              "3 | NULL"}))
        << c.name << "\n" << sql;
  }
}

}  // namespace
