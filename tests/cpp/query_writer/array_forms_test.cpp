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

namespace {

// The elements of the filled array as the rows of a flat query: the array
// forms give, on that row, the rows the flat query gives.
std::shared_ptr<dm::LocalFeatures> flat_element_set(std::vector<dm::FeaturePtr> extra, std::vector<std::string> finals) {
  auto bind = feature("elements", "BIND_SQL",
                      {{"query", query_lit("SELECT * FROM (VALUES (1, 'x'), (NULL, 'y'), (3, 'x'), (5, 'z/#'), (3, NULL)) "
                                           "AS t(\"a.1\", \"b@\")")},
                       {"features", arr({id("a.1"), id("b@")})}});
  std::vector<dm::FeaturePtr> fs = {bind, column_of("elements", "a.1", "BIGINT"), column_of("elements", "b@", "VARCHAR"),
                                    feature("c", "ADD", {{"expr1", id("a.1")}, {"expr2", lit(1)}}, dm::scalar("BIGINT")),
                                    feature("w", "GREATER_THAN", {{"expr1", id("a.1")}, {"expr2", lit(1)}, {"digits", empty()}},
                                            dm::scalar("BOOLEAN"))};
  fs.insert(fs.end(), extra.begin(), extra.end());
  return query_set(fs, finals);
}

// The elements of row 1 of an array statement, one row each.
std::vector<std::string> elements_of_first_row(const std::string &statement) {
  const size_t with = statement.find("WITH\n");
  std::string sql = statement.substr(0, with) + "WITH\n" + kSourceTransform + statement.substr(with + 5);
  return run_duckdb("SELECT unnest(feature_transformed, recursive := true) FROM (" + sql + ") WHERE \"id\" = 1");
}

TEST_F(WriterSuite, ArrayFormsGiveTheRowsOfTheFlatQuery) {
  // Keep, sort with both null placements, skip and limit.
  auto ordered = Select{{"b@", "c"}, "w", {"c", "b@"}, {"DESC", "DESC"}, {"LAST", "FIRST"}, 2, 1}.build();
  auto flat = q::create_query(ordered.get(), flat_element_set({}, {"b@", "c", "w"}), {}, L::DUCKDB);
  auto array = q::create_query(ordered.get(), element_set(), {"id"}, L::DUCKDB);
  EXPECT_EQ(elements_of_first_row(array), run_duckdb(flat)) << array;
  EXPECT_EQ(run_duckdb(flat).size(), 2u);

  // Group by a field: the same groups and values (order aside).
  for (auto [name, function, type] : std::vector<std::tuple<const char *, const char *, const char *>>{
           {"total", "AGG_SUM", "BIGINT"}, {"mean", "AGG_AVG", "DOUBLE"}, {"n", "AGG_COUNT", "BIGINT"}}) {
    auto qa = Select{{"b@", name}}.build();
    auto grouped_flat = run_duckdb(q::create_query(
        qa.get(), flat_element_set({aggregate(name, function, "a.1", {"b@"}, type)}, {"b@", name}), {}, L::DUCKDB));
    auto grouped_array = elements_of_first_row(
        q::create_query(qa.get(), element_set({aggregate(name, function, "a.1", {"b@"}, type)}, {name, "b@"}), {"id"}, L::DUCKDB));
    std::sort(grouped_flat.begin(), grouped_flat.end());
    std::sort(grouped_array.begin(), grouped_array.end());
    EXPECT_EQ(grouped_array, grouped_flat) << name;
  }
}

}  // namespace
