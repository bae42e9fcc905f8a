// SOURCE layers: a table feature over two bindings and an external query,
// as the feature-table rewrite leaves it, written and run on DuckDB.
#include <gtest/gtest.h>

#include "query_writer_fixtures.h"

using namespace tw_test;

namespace {

const std::string kTable = "EXTERNAL_WITH_BINDINGS_T";

dm::ExprPtr catalog(const std::vector<dm::FeaturePtr> &members) {
  std::vector<dm::ExprPtr> items;
  for (const auto &m : members) items.push_back(dm::Expression::LiteralFeature(m));
  return arr(items);
}

// keys (BIND_VALUES, its SQL already written) x days (BIND_SQL), then the
// countries of an external query, joined on the bound key.
std::shared_ptr<dm::LocalFeatures> source_set(const std::string &on_condition) {
  auto keys = feature("keys", "BIND_VALUES",
                      {{"array", empty()},
                       {"features", arr({id("country.code")})},
                       {"query", text("SELECT * FROM (VALUES ('FR'), ('DE'), ('XX')) AS t(\"country.code\")")}});
  auto days = feature("days", "BIND_SQL",
                      {{"query", query_lit("SELECT * FROM (VALUES (1), (2)) AS t(\"day/1\")")},
                       {"features", arr({id("day/1")})}});
  auto query = feature(
      "COUNTRIES_QUERY", "EXTERNAL_SQL_QUERY",
      {{"query", text("SELECT *, ROW(name) AS final_row FROM (SELECT * FROM (VALUES ('FR', 'France'), ('DE', "
                      "'Germany'), ('%x', 'SELF.code')) AS c(code, name))")},
       {"on_condition", on_condition.empty() ? empty() : text(on_condition)},
       {"source_table", empty()}});
  auto extract = feature("countries", "EXTERNAL_SQL_EXTRACT",
                         {{"source", id("COUNTRIES_QUERY")}, {"column", text("final_row")}, {"type", empty()}});
  auto table = feature(kTable, "EXTERNAL_WITH_BINDINGS",
                       {{"key", id("ONLY_ONE")},
                        {"sources", dm::Expression::IdentifierList({"keys", "days", "COUNTRIES_QUERY"})},
                        {"features", dm::Expression::IdentifierList({"country.code", "day/1", "countries"})},
                        {"dependencies", empty()},
                        {"catalog", catalog({keys, days, query, extract})}},
                       dm::scalar("BOOLEAN"));
  auto row = std::make_shared<dm::RowType>(std::vector<dm::RowFieldPtr>{std::make_shared<dm::RowField>("name", dm::scalar("VARCHAR"))});
  auto countries = column_of(kTable, "countries", "VARCHAR");
  countries->feature_type = row;
  return query_set({table, column_of(kTable, "country.code", "VARCHAR"), column_of(kTable, "day/1", "BIGINT"), countries},
                   {"country.code", "day/1", "countries"});
}

std::vector<std::string> rows_of(const std::string &statement) {
  return run_duckdb("SELECT \"country.code\", \"day/1\", CAST(\"countries\" AS VARCHAR) FROM (" + statement +
                    ") ORDER BY 1, 2");
}

// The source functions, declared for the test where the library has none yet.
struct SourceFunctions {
  Declared declared;
  SourceFunctions() {
    for (const char *name : {"EXTERNAL_WITH_BINDINGS", "EXTERNAL_SQL_QUERY", "EXTERNAL_SQL_EXTRACT"})
      if (!dm::get_global_function_registry().is_function_registered_or_alias(name)) declared.add(name);
  }
};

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
