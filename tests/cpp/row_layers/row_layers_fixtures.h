// Feature sets for the EXTEND, UNNEST and array merge join writers: one
// binding whose names hold ".", "/", ":" and "#", with a row, an array of
// nine rows (one of them NULL) and three arrays to merge, over three
// entities: a full one, one whose arrays are empty and one whose values
// are NULL. Nested EXTEND translations are answered by a canned
// translator that computes the added features over the overwrite query.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "../query_writer/query_writer_fixtures.h"
#include "components/translator/query_sql/row_layers.h"
#include "datamodel/translator/sql_utils.h"

namespace tw_test {

namespace qs = tarnwick::translator::query_sql;

inline const std::string R = "r:#";
inline const std::string ITEMS = "items/#";
inline const std::string A1 = "a.1", A2 = "a.2", A3 = "a.3";

inline const char *kRowLayerRows =
    "SELECT * FROM (VALUES "
    "(1, {'id': 10, 'pr.ice': 5}, "
    "[{'id': 1, 'pr.ice': 10}, NULL, {'id': 3, 'pr.ice': NULL}, {'id': 4, 'pr.ice': 40}, {'id': 5, 'pr.ice': 50}, "
    "{'id': 6, 'pr.ice': 60}, {'id': 7, 'pr.ice': 70}, {'id': 8, 'pr.ice': 80}, {'id': 9, 'pr.ice': 90}], "
    "[{'ID': 1, 'x/1': 'a'}, {'ID': 2, 'x/1': 'b'}, {'ID': 3, 'x/1': 'c'}], "
    "[{'id': 3, 'y:2': 30}, {'id': 1, 'y:2': 10}], [{'Id': 1, 'z#3': true}]), "
    "(2, {'id': 20, 'pr.ice': NULL}, [], [], [{'id': 1, 'y:2': 11}], []), "
    "(3, NULL, NULL, NULL, NULL, NULL)"
    ") AS t(\"k.a/b\", \"r:#\", \"items/#\", \"a.1\", \"a.2\", \"a.3\")";

inline dm::TypePtr price_row() {
  return dm::row_of({dm::row_field("id", dm::scalar("BIGINT")), dm::row_field("pr.ice", dm::scalar("BIGINT"))});
}
inline dm::TypePtr merge_row(std::vector<std::pair<std::string, std::string>> fields) {
  std::vector<dm::RowFieldPtr> out;
  for (auto &[n, t] : fields) out.push_back(dm::row_field(n, dm::scalar(t)));
  return dm::array_of(dm::row_of(out));
}

inline dm::FeaturePtr typed_column(const std::string &name, dm::TypePtr type) {
  auto f = column_of("rows", name, "BIGINT");
  f->params.set("type", dm::Expression::LiteralType(type));
  f->feature_type = std::move(type);
  return f;
}

inline dm::FeaturePtr input(const std::string &name, const std::string &type) {
  return feature(name, "INPUT", {{"type", dm::Expression::LiteralType(dm::scalar(type))}}, dm::scalar(type));
}

// The binding and its columns.
// The binding's query runs on DuckDB only; the other dialects read a table.
inline std::vector<dm::FeaturePtr> row_layer_sources(L language = L::DUCKDB) {
  const std::string rows = language == L::DUCKDB ? kRowLayerRows : "SELECT * FROM row_layer_fixture";
  return {feature("rows", "BIND_SQL",
                  {{"query", query_lit(rows)}, {"features", arr({id(K), id(R), id(ITEMS), id(A1), id(A2), id(A3)})}}),
          column_of("rows", K, "BIGINT"),
          typed_column(R, price_row()),
          typed_column(ITEMS, dm::array_of(price_row())),
          typed_column(A1, merge_row({{"ID", "BIGINT"}, {"x/1", "VARCHAR"}})),
          typed_column(A2, merge_row({{"id", "BIGINT"}, {"y:2", "BIGINT"}})),
          typed_column(A3, merge_row({{"Id", "BIGINT"}, {"z#3", "BOOLEAN"}}))};
}

inline dm::ExprPtr names_expr(const std::vector<std::string> &names, bool identifiers) {
  std::vector<dm::ExprPtr> items;
  for (const auto &n : names) items.push_back(identifiers ? id(n) : text(n));
  return arr(items);
}

// ext = EXTEND(base, added features named by as_fields, bindings).
inline dm::FeaturePtr extend_feature(const std::string &name, const std::string &base, std::vector<std::string> added,
                                     std::vector<std::string> as_fields, std::vector<std::string> binding_fields,
                                     std::vector<std::string> binding_features, dm::TypePtr type = nullptr) {
  return feature(name, "EXTEND",
                 {{"base", id(base)},
                  {"features", names_expr(added, true)},
                  {"as_fields", names_expr(as_fields, false)},
                  {"binding_fields", names_expr(binding_fields, false)},
                  {"binding_features", names_expr(binding_features, false)},
                  {"catalog", arr({})}},
                 std::move(type));
}

// The type an EXTEND over `base_row` with added BIGINT fields has.
inline dm::TypePtr extended_type(bool array, const std::vector<std::string> &added) {
  std::vector<dm::RowFieldPtr> fields = {dm::row_field("id", dm::scalar("BIGINT")), dm::row_field("pr.ice", dm::scalar("BIGINT"))};
  for (const auto &a : added) fields.push_back(dm::row_field(a, dm::scalar("BIGINT")));
  dm::TypePtr row = dm::row_of(fields);
  return array ? dm::TypePtr(dm::array_of(row)) : row;
}

// Answers nested translations: over an overwrite query (a set holding
// SQL_OVERWRITE), every selected input is read from it and every other
// selected name computed by its canned expression; otherwise the canned
// statement is returned as it is. Records what it was asked.
struct CannedTranslator {
  std::map<std::string, std::pair<std::string, std::string>> expressions;  // name -> (column read, SQL after it)
  std::string statement;
  std::vector<std::string> references;
  std::vector<dm::LocalFeaturesPtr> sets;
  std::vector<std::vector<std::string>> selections;

  CannedTranslator() {
    qs::set_nested_translator([this](const std::shared_ptr<dm::QueryAttributes> &qa, const dm::LocalFeaturesPtr &lf,
                                     sh::LanguageEnum language, const std::string &reference) {
      references.push_back(reference);
      sets.push_back(lf);
      std::vector<std::string> selected = dm::expr_to_feature_names(qa->select);
      selections.push_back(selected);
      dm::FeaturePtr overwrite = lf->get("SQL_OVERWRITE");
      if (!overwrite) return statement;
      const std::string source = (*overwrite->params.find("query"))->get_value().as_string();
      std::string sql = "SELECT ";
      for (size_t i = 0; i < selected.size(); ++i) {
        const std::string quoted = dm::quote_identifier(selected[i], language);
        auto e = expressions.find(selected[i]);
        sql += (i ? ", " : "") + (e == expressions.end() ? "o." + quoted
                                                    : "o." + dm::quote_identifier(e->second.first, language) + e->second.second) + " AS " + quoted;
      }
      return "/* START_OF_QUERY reference: " + reference + " */\n" + sql + "\nFROM (" + source + ") AS o";
    });
  }
  ~CannedTranslator() { qs::set_nested_translator(nullptr); }
};

// The writer tests' suite: the real library and components, sets typed
// by hand (inference does nothing).
struct RowLayerSuite : ::testing::Test {
  static void SetUpTestSuite() {
    dm::load_function_library();
    tarnwick::orchestrator::register_engine_components();
  }
  void SetUp() override { sh::reset_context_vars(); }
  StoreInRequest store;
  RecordingOperation inference{"infer_attributes"};
};

}  // namespace tw_test
