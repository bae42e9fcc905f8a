// The math module on DuckDB where a value comparison cannot show it: the
// errors its texts raise, and the DuckDB failures its marks record.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "components/translator/functions/testing/example_inventory.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"

namespace tarnwick::translator::functions::testing {
namespace {

namespace dm = tarnwick::datamodel;
using json = nlohmann::json;

const std::filesystem::path kExamples =
    std::filesystem::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "tests" / "function_examples";

class MathModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }
};

json literal(const char *type, json value, const char *sql) {
  return {{"kind", "literal"}, {"type", type}, {"value", value}, {"sql", sql}};
}

// A two-argument call run on DuckDB; the failure text, or empty when the
// query gave a value.
std::string duckdb_failure(const char *function, const char *result_type, json first, json second,
                           const char *first_position = "expr1", const char *second_position = "expr2") {
  json description = {{"id", "probe"},
                      {"function", function},
                      {"identifier_type", result_type},
                      {"args", {{first_position, std::move(first)}, {second_position, std::move(second)}}},
                      {"expected", "NULL"}};
  auto failure = FixtureCase(description).check_on_duckdb();
  if (!failure) return "";
  // A value other than NULL is reported too; only refusals count here.
  return failure->find("DuckDB refused the render") == std::string::npos ? "" : *failure;
}

TEST_F(MathModule, DivisionByZeroFailsOnDuckDB) {
  struct Row {
    const char *function, *result_type;
    json dividend, divisor;
  };
  const std::vector<Row> rows = {
      {"DIVIDE", "DOUBLE", literal("BIGINT", 1, "1"), literal("BIGINT", 0, "0")},
      {"DIVIDE", "DOUBLE", literal("DOUBLE", 1.0, "1e0"), literal("DECIMAL(2, 1)", 0.0, "0.0")},
      {"DIVIDE_TYPE", "BIGINT", literal("BIGINT", 7, "7"), literal("BIGINT", 0, "0")},
      {"DIVIDE_TYPE", "DECIMAL(10, 2)", literal("DECIMAL(10, 2)", 1.0, "1.00"), literal("DECIMAL(10, 2)", 0.0, "0.00")},
      // The guard tests the divisor first: a NULL dividend still fails.
      {"DIVIDE_TYPE", "BIGINT", literal("BIGINT", nullptr, "CAST(NULL AS BIGINT)"), literal("BIGINT", 0, "0")},
  };
  for (const auto &r : rows) {
    std::string failure = duckdb_failure(r.function, r.result_type, r.dividend, r.divisor);
    EXPECT_NE(failure.find("Division by zero"), std::string::npos)
        << r.function << " " << r.dividend.dump() << " / " << r.divisor.dump() << ": " << failure;
  }
}

TEST_F(MathModule, ModuloByZeroFailsAsOnTheOtherEngines) {
  // DuckDB's own MOD would give NULL; Trino, BigQuery and DataFusion fail.
  EXPECT_NE(duckdb_failure("MODULO", "BIGINT", literal("BIGINT", 7, "7"), literal("BIGINT", 0, "0")).find("Division by zero"),
            std::string::npos);
  EXPECT_EQ(duckdb_failure("MODULO", "BIGINT", literal("BIGINT", 7, "7"), literal("BIGINT", 3, "3")), "");
}

// Every db_error mark of the module is what DuckDB reports for the
// example's render.
TEST_F(MathModule, DbErrorMarksAreWhatDuckDBReports) {
  int checked = 0;
  for (const auto &mark : read_marks((kExamples / "marks.tsv").string())) {
    if (mark_kind(mark.mark) != "db_error" || mark.function != "FROM_BASE") continue;
    auto open = mark.call.find('('), comma = mark.call.find(", ");
    std::string digits = mark.call.substr(open + 1, comma - open - 1);
    std::string base = mark.call.substr(comma + 2, mark.call.size() - comma - 3);
    std::string failure = duckdb_failure("FROM_BASE", "BIGINT", literal("VARCHAR", nullptr, digits.c_str()),
                                         literal("BIGINT", std::stoll(base), base.c_str()), "expr", "base");
    std::string expected = mark.mark.substr(std::string("db_error:").size());
    EXPECT_NE(failure.find(expected), std::string::npos) << mark.call << ": " << failure;
    ++checked;
  }
  EXPECT_EQ(checked, 4);
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
