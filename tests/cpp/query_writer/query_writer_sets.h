// The larger feature sets shared by the query writer tests and the golden
// corpus: elements of an array inside a transform, and a table feature over
// two bindings and an external query.
#pragma once

#include "query_writer_fixtures.h"

namespace tw_test {

// Elements (a, b): (1, x), (NULL, y), (3, x), (5, "z/#"), (3, NULL).
inline const char *kSourceTransform =
    "source_transform AS (SELECT * FROM (VALUES "
    "(1, [{'a.1': 1, 'b@': 'x'}, {'a.1': NULL, 'b@': 'y'}, {'a.1': 3, 'b@': 'x'}, {'a.1': 5, 'b@': 'z/#'}, {'a.1': 3, 'b@': NULL}]), "
    "(2, []), (3, NULL)) AS t(\"id\", intermediary_array)),\n";

// a, b element fields; c = a + 1; w = a > 1.
inline std::shared_ptr<dm::LocalFeatures> element_set(std::vector<dm::FeaturePtr> extra = {}, std::vector<std::string> finals = {"c", "b@", "w"}) {
  std::vector<dm::FeaturePtr> fs = {feature("a.1", "INPUT_TRANSFORM_L", {}, dm::scalar("BIGINT")),
                                    feature("b@", "INPUT_TRANSFORM_L", {}, dm::scalar("VARCHAR")),
                                    feature("c", "ADD", {{"expr1", id("a.1")}, {"expr2", lit(1)}}, dm::scalar("BIGINT")),
                                    feature("w", "GREATER_THAN", {{"expr1", id("a.1")}, {"expr2", lit(1)}, {"digits", empty()}},
                                            dm::scalar("BOOLEAN"))};
  fs.insert(fs.end(), extra.begin(), extra.end());
  return query_set(fs, finals, {"transform_a"});
}

// The statement behind source_transform, one text per row: id and the array.
inline std::vector<std::string> run_over_source(const std::string &statement) {
  const size_t with = statement.find("WITH\n");
  std::string sql = statement.substr(0, with) + "WITH\n" + kSourceTransform + statement.substr(with + 5);
  return run_duckdb("SELECT \"id\", CAST(feature_transformed AS VARCHAR) FROM (" + sql + ") ORDER BY \"id\"");
}

inline const std::string kTable = "EXTERNAL_WITH_BINDINGS_T";

inline dm::ExprPtr catalog(const std::vector<dm::FeaturePtr> &members) {
  std::vector<dm::ExprPtr> items;
  for (const auto &m : members) items.push_back(dm::Expression::LiteralFeature(m));
  return arr(items);
}

// keys (BIND_VALUES, its SQL already written) x days (BIND_SQL), then the
// countries of an external query, joined on the bound key.
inline std::shared_ptr<dm::LocalFeatures> source_set(const std::string &on_condition) {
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

// The source functions, declared for the test where the library has none yet.
struct SourceFunctions {
  Declared declared;
  SourceFunctions() {
    for (const char *name : {"EXTERNAL_WITH_BINDINGS", "EXTERNAL_SQL_QUERY", "EXTERNAL_SQL_EXTRACT"})
      if (!dm::get_global_function_registry().is_function_registered_or_alias(name)) declared.add(name);
  }
};

}  // namespace tw_test
