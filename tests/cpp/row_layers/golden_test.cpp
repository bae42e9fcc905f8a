// The golden corpus of the EXTEND, UNNEST and array merge join layers, each
// case written through the query writer for the dialects it supports and
// compared byte for byte with golden/<case>.<dialect>.sql
// (TW_UPDATE_GOLDEN=1 rewrites them). Every DuckDB statement runs on a
// locked-down connection and its rows are checked; the other dialects pass
// the syntax checker when it is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../common/sql_syntax_check.h"
#include "row_layers_fixtures.h"

using namespace tw_test;
namespace fs = std::filesystem;

namespace {

const std::vector<L> kAll = {L::DUCKDB, L::TRINO, L::BIGQUERY, L::DATAFUSION};
// Used by the UNNEST cases, which leave out BigQuery. The merge join cases name DuckDB alone.
const std::vector<L> kUnnest = {L::DUCKDB, L::TRINO, L::DATAFUSION};

// One case is written once for each entry in languages. The rows apply to DuckDB only, because the
// other dialects' statements are not executed.
struct RowCase {
  std::string name;
  std::vector<dm::FeaturePtr> features;
  std::vector<std::string> select;
  std::vector<L> languages;
  std::map<std::string, std::pair<std::string, std::string>> expressions;  // canned added features
  std::string aggregation;                          // canned aggregated statement
  std::vector<std::string> rows;                    // DuckDB rows, ordered by the first column
};

// The binding comes first; the language picks its query when the case is written.
std::vector<dm::FeaturePtr> with(std::vector<dm::FeaturePtr> extra) {
  // The sources go in front so that the binding stays the first element, which for_language
  // depends on.
  auto fs = row_layer_sources();
  fs.insert(fs.end(), extra.begin(), extra.end());
  return fs;
}

// Swaps only the binding, whose query differs by dialect; the typed columns are the same for each.
// The vector is taken by value, so the case itself keeps its DuckDB binding for the next language.
// It must not be empty.
std::vector<dm::FeaturePtr> for_language(std::vector<dm::FeaturePtr> fs, L language) {
  fs.front() = row_layer_sources(language).front();
  return fs;
}

// Refers to PR.ICE in upper case while the row's field is pr.ice, so the cases also cover field
// names that differ only in case.
dm::FeaturePtr margin() {
  return feature("margin", "ADD", {{"expr1", id("PR.ICE")}, {"expr2", lit(1)}}, dm::scalar("BIGINT"));
}
dm::FeaturePtr total() { return aggregate("total", "AGG_SUM", "PR.ICE", {"cust/id"}, "BIGINT"); }

// The merged row type is passed in by hand because type inference does nothing in this suite.
// Arrays and keys are written as identifiers, but the joined field id as text.
dm::FeaturePtr merge(const std::vector<std::string> &arrays, const std::vector<std::string> &keys,
                     std::vector<std::pair<std::string, std::string>> fields) {
  return feature("merged", "ARRAY_MERGE_JOIN_FN",
                 {{"expressions", names_expr(arrays, true)}, {"joined", names_expr({"id"}, false)},
                  {"feature_keys", names_expr(keys, true)}},
                 merge_row(std::move(fields)));
}

// The keys are picked to match some rows and miss others. For the single row, 10 matches the first
// entity and gives 100; in the array, ids 1 and 4 give 1000 and 4000, and the remaining elements
// get a NULL total.
const char *kAggregationSql = "SELECT * FROM (VALUES (10, 100), (1, 1000), (4, 4000)) AS a(\"cust/id\", \"total\")";

std::vector<RowCase> cases() {
  const auto price_inputs = std::vector<dm::FeaturePtr>{input("ID", "BIGINT"), input("PR.ICE", "BIGINT"),
                                                        input("cust/id", "BIGINT")};
  // Appends the inputs that the added features read, then puts the binding and its columns in
  // front. extra is a copy, so extending it does not touch the caller's list.
  auto plus = [&](std::vector<dm::FeaturePtr> extra) {
    extra.insert(extra.end(), price_inputs.begin(), price_inputs.end());
    return with(extra);
  };
  // Column read, then the SQL after it: the canned translator turns this into o."PR.ICE" + 1 AS
  // "margin" on DuckDB, so a price of 5 gives 6 and a NULL price stays NULL.
  const std::map<std::string, std::pair<std::string, std::string>> margin_sql = {{"margin", {"PR.ICE", " + 1"}}};
  // A NULL element of the array extends to a row of NULLs, whereas an empty or NULL array stays as
  // it is. UNNEST gives nine rows, one of them NULL, all from the first entity. Merging keeps the
  // elements of the first array: the second entity has an empty a.1, so its a.2 element with id 1
  // is dropped and the result is [].
  return {
      {"extend_row", plus({margin(), extend_feature("ext", R, {"margin"}, {""}, {}, {}, extended_type(false, {"margin"}))}),
       {K, "ext"}, kAll, margin_sql, "", {R"r("1" | "{'id': 10, 'pr.ice': 5, 'margin': 6}")r", R"r("2" | "{'id': 20, 'pr.ice': NULL, 'margin': NULL}")r", R"r("3" | "{'id': NULL, 'pr.ice': NULL, 'margin': NULL}")r"}},
      {"extend_row_binding",
       plus({margin(), extend_feature("ext", R, {"margin"}, {"m/1"}, {"Id"}, {"cust/id"}, extended_type(false, {"m/1"}))}),
       {K, "ext"}, kAll, margin_sql, "", {R"r("1" | "{'id': 10, 'pr.ice': 5, 'm/1': 6}")r", R"r("2" | "{'id': 20, 'pr.ice': NULL, 'm/1': NULL}")r", R"r("3" | "{'id': NULL, 'pr.ice': NULL, 'm/1': NULL}")r"}},
      {"extend_array", plus({margin(), extend_feature("ext", ITEMS, {"margin"}, {""}, {}, {}, extended_type(true, {"margin"}))}),
       {K, "ext"}, kAll, margin_sql, "", {R"r("1" | "[{'id': 1, 'pr.ice': 10, 'margin': 11}, {'id': NULL, 'pr.ice': NULL, 'margin': NULL}, {'id': 3, 'pr.ice': NULL, 'margin': NULL}, {'id': 4, 'pr.ice': 40, 'margin': 41}, {'id': 5, 'pr.ice': 50, 'margin': 51}, {'id': 6, 'pr.ice': 60, 'margin': 61}, {'id': 7, 'pr.ice': 70, 'margin': 71}, {'id': 8, 'pr.ice': 80, 'margin': 81}, {'id': 9, 'pr.ice': 90, 'margin': 91}]")r", R"r("2" | "[]")r", R"r("3" | NULL)r"}},
      {"extend_row_aggregated",
       plus({total(), extend_feature("ext", R, {"total"}, {""}, {"id"}, {"cust/id"}, extended_type(false, {"total"}))}),
       {K, "ext"}, kAll, {}, kAggregationSql, {R"r("1" | "{'id': 10, 'pr.ice': 5, 'total': 100}")r", R"r("2" | "{'id': 20, 'pr.ice': NULL, 'total': NULL}")r", R"r("3" | "{'id': NULL, 'pr.ice': NULL, 'total': NULL}")r"}},
      {"extend_array_aggregated",
       plus({total(), extend_feature("ext", ITEMS, {"total"}, {""}, {"id"}, {"cust/id"}, extended_type(true, {"total"}))}),
       {K, "ext"}, kAll, {}, kAggregationSql, {R"r("1" | "[{'id': 1, 'pr.ice': 10, 'total': 1000}, {'id': NULL, 'pr.ice': NULL, 'total': NULL}, {'id': 3, 'pr.ice': NULL, 'total': NULL}, {'id': 4, 'pr.ice': 40, 'total': 4000}, {'id': 5, 'pr.ice': 50, 'total': NULL}, {'id': 6, 'pr.ice': 60, 'total': NULL}, {'id': 7, 'pr.ice': 70, 'total': NULL}, {'id': 8, 'pr.ice': 80, 'total': NULL}, {'id': 9, 'pr.ice': 90, 'total': NULL}]")r", R"r("2" | "[]")r", R"r("3" | NULL)r"}},
      {"unnest_last", with({feature("u", "UNNEST", {{"base", id(ITEMS)}}, price_row())}), {"u"}, kUnnest, {}, "", {R"r("{'id': 1, 'pr.ice': 10}")r", R"r("{'id': 3, 'pr.ice': NULL}")r", R"r("{'id': 4, 'pr.ice': 40}")r", R"r("{'id': 5, 'pr.ice': 50}")r", R"r("{'id': 6, 'pr.ice': 60}")r", R"r("{'id': 7, 'pr.ice': 70}")r", R"r("{'id': 8, 'pr.ice': 80}")r", R"r("{'id': 9, 'pr.ice': 90}")r", R"r(NULL)r"}},
      {"unnest_middle",
       with({feature("u", "UNNEST", {{"base", id(ITEMS)}}, price_row()),
             feature("present", "IS_PRESENT", {{"expr", id("u")}}, dm::scalar("BOOLEAN"))}),
       {"present", "u"}, kUnnest, {}, "", {R"r("false" | NULL)r", R"r("true" | "{'id': 1, 'pr.ice': 10}")r", R"r("true" | "{'id': 3, 'pr.ice': NULL}")r", R"r("true" | "{'id': 4, 'pr.ice': 40}")r", R"r("true" | "{'id': 5, 'pr.ice': 50}")r", R"r("true" | "{'id': 6, 'pr.ice': 60}")r", R"r("true" | "{'id': 7, 'pr.ice': 70}")r", R"r("true" | "{'id': 8, 'pr.ice': 80}")r", R"r("true" | "{'id': 9, 'pr.ice': 90}")r"}},
      {"merge_join_one", with({merge({A1}, {K}, {{"ID", "BIGINT"}, {"x/1", "VARCHAR"}})}), {K, "merged"}, {L::DUCKDB}, {}, "", {R"r("1" | "[{'id': 1, 'x/1': a}, {'id': 2, 'x/1': b}, {'id': 3, 'x/1': c}]")r", R"r("2" | "[]")r", R"r("3" | NULL)r"}},
      {"merge_join_two", with({merge({A1, A2}, {K}, {{"ID", "BIGINT"}, {"x/1", "VARCHAR"}, {"y:2", "BIGINT"}})}),
       {K, "merged"}, {L::DUCKDB}, {}, "", {R"r("1" | "[{'id': 1, 'x/1': a, 'y:2': 10}, {'id': 2, 'x/1': b, 'y:2': NULL}, {'id': 3, 'x/1': c, 'y:2': 30}]")r", R"r("2" | "[]")r", R"r("3" | NULL)r"}},
      {"merge_join_three",
       with({merge({A1, A2, A3}, {K}, {{"ID", "BIGINT"}, {"x/1", "VARCHAR"}, {"y:2", "BIGINT"}, {"z#3", "BOOLEAN"}})}),
       {K, "merged"}, {L::DUCKDB}, {}, "", {R"r("1" | "[{'id': 1, 'x/1': a, 'y:2': 10, 'z#3': true}, {'id': 2, 'x/1': b, 'y:2': NULL, 'z#3': NULL}, {'id': 3, 'x/1': c, 'y:2': 30, 'z#3': NULL}]")r", R"r("2" | "[]")r", R"r("3" | NULL)r"}},
      {"merge_join_three_without_keys",
       with({merge({A1, A2, A3}, {}, {{"ID", "BIGINT"}, {"x/1", "VARCHAR"}, {"y:2", "BIGINT"}, {"z#3", "BOOLEAN"}})}),
       {"merged"}, {L::DUCKDB}, {}, "", {R"r("[]")r", R"r("[{'id': 1, 'x/1': a, 'y:2': 10, 'z#3': true}, {'id': 2, 'x/1': b, 'y:2': NULL, 'z#3': NULL}, {'id': 3, 'x/1': c, 'y:2': 30, 'z#3': NULL}]")r", R"r(NULL)r"}},
  };
}

std::string read_file(const fs::path &p) {
  // Binary mode keeps line endings untouched for the byte comparison. A file that cannot be opened
  // reads as an empty string, so a missing golden shows up as a difference, not an exception.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Adds a template for IS_PRESENT, which the unnest_middle case needs to use the unnested value in
// a second column.
struct RowLayerGolden : RowLayerSuite {
  TemplatedFunctions present;
  RowLayerGolden() {
    present.add("IS_PRESENT", {{L::SQL, dm::TemplateEntry::Text("({{ jexpr(p('expr')) }} IS NOT NULL)")}});
  }
};

TEST_F(RowLayerGolden, CorpusWritesRunsAndParses) {
  const fs::path dir = fs::path(TW_TEST_DATA_DIR) / "golden";
  // Only the presence of the variable counts, so even an empty value or 0 turns updating on.
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  if (update) fs::create_directories(dir);
  // Statements gathered by dialect, with their file names, so that the syntax checker is called
  // once per dialect after the loops.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> to_check;
  std::set<std::string> written;
  for (const auto &c : cases()) {
    for (L language : c.languages) {
      sh::reset_context_vars();
      // Installs itself as the nested translator and uninstalls itself when the iteration ends,
      // including through continue, so no canned answer leaks into the next case.
      CannedTranslator nested;
      nested.expressions = c.expressions;
      // DuckDB runs its statement and needs real values; the others are only parsed, so a plain
      // table read will do. Cases without an aggregation keep the empty statement in every
      // dialect.
      nested.statement = language == L::DUCKDB || c.aggregation.empty() ? c.aggregation : "SELECT * FROM totals";
      auto lf = query_set(for_language(c.features, language), c.select);
      sh::set_local_features_base(sh::Value(lf));
      auto qa = Select{c.select}.build();
      const std::string file = c.name + "." + std::string(sh::enum_name(language)) + ".sql";
      std::string sql;
      try {
        sql = q::create_query(qa.get(), lf, {}, language, {}, false, c.name);
      } catch (const std::exception &e) {
        ADD_FAILURE() << file << ": " << e.what();
        continue;
      }
      // Reached only when the query was created. A case that throws is therefore reported a second
      // time below as a stale golden if its file exists.
      written.insert(file);
      // The temporary stream is closed at the end of this statement, so the read on the next line
      // sees the complete file.
      if (update) std::ofstream(dir / file, std::ios::binary) << sql;
      EXPECT_EQ(read_file(dir / file), sql) << file << " differs (TW_UPDATE_GOLDEN=1 rewrites it)";
      if (language == L::DUCKDB) {
        // Rows and arrays are cast to text so they can be compared with the expected strings.
        // Sorting by the first cast column makes the order of the rows predictable, and it is the
        // order of the text, not of the numbers.
        std::string cols;
        for (size_t i = 0; i < c.select.size(); ++i)
          cols += (i ? ", " : "") + std::string("CAST(") + dm::quote_identifier(c.select[i], language) + " AS VARCHAR)";
        std::vector<std::string> rows;
        try {
          rows = run_duckdb("SELECT " + cols + " FROM (" + sql + ") ORDER BY 1");
        } catch (const std::exception &e) {
          ADD_FAILURE() << file << " does not run: " << e.what() << "\n" << sql;
          continue;
        }
        EXPECT_EQ(rows, c.rows) << file;
      } else {
        to_check[std::string(sh::enum_name(language))].emplace_back(file, sql);
      }
    }
  }
  // Files left behind by a renamed or removed case fail the test. Updating does not delete them,
  // so that has to be done by hand.
  for (const auto &e : fs::directory_iterator(dir))
    EXPECT_TRUE(written.contains(e.path().filename().string())) << "stale golden " << e.path().filename();

  const fs::path root = repository_root(TW_TEST_DATA_DIR);
  // Placed after the golden and DuckDB checks so that those still run without the checker.
  // Failures recorded earlier still count, because a skip does not override them.
  if (!sql_syntax_checker_available(root)) GTEST_SKIP() << "SQL syntax checker not installed";
  for (const auto &[dialect, items] : to_check) {
    std::vector<std::string> statements;
    for (const auto &[file, sql] : items) statements.push_back(sql);
    auto errors = sql_syntax_errors(root, dialect, statements);
    // Errors are matched to statements by position, with an empty string meaning that the
    // statement parsed.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(errors[i], "") << items[i].first;
  }
}

}  // namespace
