// Static result tables: goldens of the three forms per dialect, the DuckDB
// form run on embedded DuckDB, argument checks, and the column selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions_fixture.h"
#include "components/actions/static_data.h"
#include "db/duckdb_connection.h"
#include "shared/temporal.h"

namespace tarnwick::actions::testing {
namespace {

using shared::LanguageEnum;

// Checks the SQL text that generate_query_sql_to_return_static_data builds and the column lists
// that compute_columns_to_display picks. The SQL is tested in two ways: as text against files
// under golden/, and by running the DuckDB form and comparing names, types and cells with the
// input. Rows go in as a list of maps keyed by column name, columns as a list of [name, type]
// pairs. The selection test runs a table of options against one fixed base list and one fixed
// dependency list.
std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened gives no characters, so a missing golden reads as an empty string
  // and the comparison then fails.
  s << in.rdbuf();
  return s.str();
}

// A file per form and dialect under golden/; TW_UPDATE_GOLDEN=1 rewrites.
void expect_golden(const std::string &file, const std::string &text) {
  const std::filesystem::path path = std::filesystem::path(TW_TEST_DATA_DIR) / "golden" / file;
  if (std::getenv("TW_UPDATE_GOLDEN")) {
    // An ofstream does not create missing directories, so without this a first rewrite would write
    // nothing.
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // comparison below reads it back.
    std::ofstream(path, std::ios::binary) << text;
  }
  EXPECT_EQ(read_file(path), text) << file << " differs (TW_UPDATE_GOLDEN=1 rewrites it)";
}

// Both elements must be text: the argument checks further down expect a TypeError for a lone name
// and for a number as the type.
Value pair(const char *a, const char *b) { return Value::list({a, b}); }

TEST(StaticData, GoldenForms) {
  const Value columns = Value::list({pair("NAME", "VARCHAR"), pair("N", "BIGINT"), pair("DOC", "JSON")});
  // The first row puts a quote inside a text value; the second has an empty NAME and lacks N and
  // DOC, so the goldens also fix how absent cells are written.
  const Value rows = Value::list({Value::map({{"NAME", "a'b"}, {"N", 1}, {"DOC", "{}"}}), Value::map({{"NAME", ""}})});
  const struct {
    const char *dialect;
    LanguageEnum language;
  } dialects[] = {{"duckdb", LanguageEnum::DUCKDB},
                  {"trino", LanguageEnum::TRINO},
                  {"bigquery", LanguageEnum::BIGQUERY},
                  {"datafusion", LanguageEnum::DATAFUSION}};
  for (const auto &d : dialects) {
    // The file name is form plus dialect, for example static_rows.trino.sql, so a new dialect in
    // the table needs three new golden files.
    const std::string suffix = std::string(".") + d.dialect + ".sql";
    // An empty column list differs from a null one: here it selects the no-column form although
    // there are rows, while null takes the columns from the keys of the rows.
    expect_golden("static_no_column" + suffix,
                  generate_query_sql_to_return_static_data(rows, Value::list(), d.language));
    expect_golden("static_no_row" + suffix, generate_query_sql_to_return_static_data(Value::list(), columns, d.language));
    expect_golden("static_rows" + suffix, generate_query_sql_to_return_static_data(rows, columns, d.language));
  }
  // Without rows and columns the no-column text, also in its exact layout.
  EXPECT_EQ(generate_query_sql_to_return_static_data(Value::list(), Value(), LanguageEnum::DUCKDB),
            "\n            SELECT NULL\n        ");
}

// The DuckDB form on embedded DuckDB gives back exactly the rows and types.
TEST(StaticData, DuckDbRoundTrip) {
  const Value columns = Value::list({pair("TEXT", "VARCHAR"), pair("N", "BIGINT"), pair("TAGS", "ARRAY(VARCHAR)"),
                                     pair("AT", "TIMESTAMP"), pair("FLAG", "BOOLEAN")});
  // Whole days are turned into seconds, 12:34:56 adds 45296 seconds, and the last factor makes
  // microseconds of the sum.
  const shared::Timestamp at{(shared::days_from_civil(2024, 3, 1) * 86400 + 12 * 3600 + 34 * 60 + 56) * 1000000};
  const Value rows = Value::list({
      Value::map({{"TEXT", "it's"}, {"N", 3}, {"TAGS", Value::list({"x", "y'z"})}, {"AT", Value(at)}, {"FLAG", true}}),
      Value::map({{"TEXT", ""}, {"N", Value()}}),
      Value::map({{"TEXT", "Zürich ✓"}, {"N", -7}, {"FLAG", false}}),
  });
  db::Connection c;
  const db::QueryResult r =
      c.query(generate_query_sql_to_return_static_data(rows, columns, LanguageEnum::DUCKDB));
  EXPECT_EQ(r.columns, (std::vector<std::string>{"TEXT", "N", "TAGS", "AT", "FLAG"}));
  // The declared ARRAY(VARCHAR) comes back under DuckDB's own name, VARCHAR[].
  EXPECT_EQ(r.column_types, (std::vector<std::string>{"VARCHAR", "BIGINT", "VARCHAR[]", "TIMESTAMP", "BOOLEAN"}));
  // This must stop the test on a mismatch, because the lines below index the rows directly.
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0][0], Value("it's"));
  EXPECT_EQ(r.rows[0][1], Value(3));
  EXPECT_EQ(r.rows[0][2], Value::list({"x", "y'z"}));
  EXPECT_EQ(r.rows[0][3], Value(at));
  EXPECT_EQ(r.rows[0][4], Value(true));
  EXPECT_EQ(r.rows[1][0], Value(""));
  // Row 1 sets N to null and leaves TAGS, AT and FLAG out, so this covers the explicit null and
  // the absent key alike.
  for (size_t i = 1; i < 5; ++i) EXPECT_TRUE(r.rows[1][i].is_null()) << i;
  EXPECT_EQ(r.rows[2][0], Value("Zürich ✓"));
  EXPECT_EQ(r.rows[2][1], Value(-7));
}

// A column name from a user alias, with a quote, a space and a semicolon,
// comes back exactly, also when there is no row.
TEST(StaticData, NamesAreQuotedInEveryForm) {
  const char *name = "a\"b c;d";
  const Value columns = Value::list({pair(name, "VARCHAR")});
  db::Connection c;
  const db::QueryResult none = c.query(generate_query_sql_to_return_static_data(Value::list(), columns, LanguageEnum::DUCKDB));
  EXPECT_EQ(none.columns, std::vector<std::string>{name});
  EXPECT_TRUE(none.rows.empty());
  // The row map is keyed by the raw name; quoting belongs to the SQL text only.
  const db::QueryResult one = c.query(
      generate_query_sql_to_return_static_data(Value::list({Value::map({{name, "v"}})}), columns, LanguageEnum::DUCKDB));
  EXPECT_EQ(one.columns, std::vector<std::string>{name});
  EXPECT_EQ(one.rows, (std::vector<std::vector<Value>>{{Value("v")}}));
}

TEST(StaticData, ColumnsFromRowsAndArgumentChecks) {
  // Without fixed columns: the union of the keys, all text, absent cells NULL.
  db::Connection c;
  const Value rows = Value::list({Value::map({{"A", 1}}), Value::map({{"B", "x"}, {"A", 2}})});
  // A null column argument means that the columns come from the rows. The number 1 therefore reads
  // back as the text "1", and B is null in the first row.
  const db::QueryResult r = c.query(generate_query_sql_to_return_static_data(rows, Value(), LanguageEnum::DUCKDB));
  EXPECT_EQ(r.columns, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(r.column_types, (std::vector<std::string>{"VARCHAR", "VARCHAR"}));
  EXPECT_EQ(r.rows, (std::vector<std::vector<Value>>{{Value("1"), Value()}, {Value("2"), Value("x")}}));

  // Each entry is {rows, columns}. In turn: rows not a list, columns not a list, a pair without a
  // type, a type that is not text, and a row that is not a map.
  const Value bad[][2] = {
      {Value("rows"), Value()},
      {Value::list(), Value("cols")},
      {Value::list(), Value::list({Value::list({"A"})})},
      {Value::list(), Value::list({Value::list({"A", 1})})},
      {Value::list({Value(1)}), Value()},
  };
  for (const auto &b : bad)
    EXPECT_THROW(generate_query_sql_to_return_static_data(b[0], b[1], LanguageEnum::DUCKDB), shared::TypeError);
}

TEST(StaticData, ColumnsToDisplay) {
  using Specs = std::vector<ColumnSpec>;
  // A column is given as [expression, alias], with a null alias when none is passed.
  auto spec = [](const char *c, const char *alias = nullptr) {
    return Value::list({c, alias ? Value(alias) : Value()});
  };
  const std::vector<std::string> base = {"NAME", "TYPE"};
  const std::vector<std::string> deps = {"ID"};
  // Computed and displayed differ on purpose. The dependency ID is added to computed but not
  // displayed, and excluding it does not remove it from computed, while excluding TYPE drops it
  // from both. NAME, given in COLUMNS and INCLUDE, is displayed twice but computed once. An empty
  // COLUMNS replaces the base list instead of falling back to it.
  struct Row {
    const char *what;
    Value options;
    Specs computed;
    Specs displayed;
  } rows[] = {
      {"defaults", Value::map(), Specs{{"NAME", {}}, {"TYPE", {}}, {"ID", {}}}, Specs{{"NAME", {}}, {"TYPE", {}}}},
      {"exclude a dependency", Value::map({{"EXCLUDE", Value::list({spec("ID"), spec("TYPE")})}}),
       Specs{{"NAME", {}}, {"ID", {}}}, Specs{{"NAME", {}}}},
      {"in COLUMNS and INCLUDE",
       Value::map({{"COLUMNS", Value::list({spec("NAME")})}, {"INCLUDE", Value::list({spec("NAME"), spec("UPPER(NAME)", "U")})}}),
       Specs{{"NAME", {}}, {"UPPER(NAME)", "U"}, {"ID", {}}}, Specs{{"NAME", {}}, {"NAME", {}}, {"UPPER(NAME)", "U"}}},
      {"empty COLUMNS", Value::map({{"COLUMNS", Value::list()}, {"INCLUDE", Value::list({spec("X")})}}),
       Specs{{"X", {}}, {"ID", {}}}, Specs{{"X", {}}}},
  };
  for (const Row &r : rows) {
    const ColumnsToDisplay out = compute_columns_to_display(r.options, base, deps);
    EXPECT_EQ(out.columns_computed, r.computed) << r.what;
    EXPECT_EQ(out.columns_displayed, r.displayed) << r.what;
  }
  // INCLUDE has to be a list of columns; a bare text is refused and not taken as one column.
  EXPECT_THROW(compute_columns_to_display(Value::map({{"INCLUDE", "X"}}), base, deps), shared::TypeError);
}

}  // namespace
}  // namespace tarnwick::actions::testing
