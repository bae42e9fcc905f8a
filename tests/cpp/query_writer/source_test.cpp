// SOURCE layers: a table feature over two bindings and an external query,
// as the feature-table rewrite leaves it, written and run on DuckDB.
#include <gtest/gtest.h>

#include "query_writer_sets.h"

using namespace tw_test;

namespace {

std::vector<std::string> rows_of(const std::string &statement) {
  return run_duckdb("SELECT \"country.code\", \"day/1\", CAST(\"countries\" AS VARCHAR) FROM (" + statement +
                    ") ORDER BY 1, 2");
}

TEST_F(WriterSuite, SourceLayerJoinsBindingsAndExternalQuery) {
  SourceFunctions functions;
  auto qa = Select{{"country.code", "day/1", "countries"}}.build();
  // The condition in the notation of hand-written external queries; quoted
  // text inside it is left alone.
  std::string sql = q::create_query(qa.get(), source_set("SELF.code = %country.code AND SELF.name <> '%x SELF.code'"), {},
                                    L::DUCKDB);
  EXPECT_EQ(rows_of(sql), (std::vector<std::string>{
                              "\"DE\" | 1 | \"{'name': Germany}\"", "\"DE\" | 2 | \"{'name': Germany}\"",
                              "\"FR\" | 1 | \"{'name': France}\"", "\"FR\" | 2 | \"{'name': France}\"",
                              "\"XX\" | 1 | NULL", "\"XX\" | 2 | NULL"}))
      << sql;
  EXPECT_NE(sql.find("LEFT JOIN ("), std::string::npos);
  EXPECT_NE(sql.find("ON (\"COUNTRIES_QUERY\".\"code\" = \"keys\".\"country.code\" AND \"COUNTRIES_QUERY\".\"name\" <> "
                     "'%x SELF.code')"),
            std::string::npos)
      << sql;
  EXPECT_NE(sql.find("CAST(NULL AS BOOLEAN) AS \"EXTERNAL_WITH_BINDINGS_T\""), std::string::npos);
  // Without a condition the external query is a cross product.
  std::string cross = q::create_query(qa.get(), source_set(""), {}, L::DUCKDB);
  EXPECT_EQ(rows_of(cross).size(), 18u) << cross;
}

}  // namespace
