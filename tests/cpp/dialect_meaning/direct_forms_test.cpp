// The writer's fixed-shape forms, written without a template render (the
// arithmetic, aggregate, field-access and array texts, texts of plain
// pieces, the layer texts, the literals), held to the templates they stand for: every
// acceptance query, every documented example call and a few aggregation,
// array and CASE queries, in every dialect, give the same SQL (or the same
// refusal) with the forms on and off.
#include "dialect_cases.h"

#include <regex>

#include "components/translator/query/renderer.h"

namespace tarnwick::direct_forms {
namespace {

using namespace dialect_checks;
using shared::LanguageEnum;

const char *const kBind = "FOR (G, X) := BIND_VALUES(ARRAY[ROW(1, 10), ROW(1, 20), ROW(2, 5)])";

// Aggregation layers as the benchmarks write them, and the aggregate forms
// one by one: a FILTER clause or none, a keyword form, a dialect's own name,
// a setting argument and two variables; the columns of a bound table.
std::vector<std::string> aggregation_queries() {
  const std::string head = "WITH G := INPUT(BIGINT), X := INPUT(BIGINT), ";
  return {
      head + "N := COUNT(X) FILTER (WHERE X > 5) GROUP BY G, S := SUM(X) FILTER (WHERE X > 5) GROUP BY G, "
             "A := AVG(X) FILTER (WHERE X > 5) GROUP BY G, M := MAX(X) FILTER (WHERE X > 5) GROUP BY G, R := S / N, "
             "B := CASE WHEN S >= 100 * N THEN 'high' WHEN S >= 20 * N THEN 'mid' ELSE 'low' END "
             "SELECT G, N, S, A, M, R, B " + kBind,
      head + "F1 := SUM(X * 1 + 1) GROUP BY G, F2 := SUM(X * 2 + 2) GROUP BY G, F3 := SUM(X * 3 + 3) GROUP BY G "
             "SELECT G, F1, F2, F3 " + kBind,
      head + "S := SUM(X) GROUP BY G, C := COUNT_DISTINCT(X) FILTER (WHERE X > 5) GROUP BY G, M := MIN(X, 2) GROUP BY G, "
             "R := CORR(X, G) GROUP BY G, D := APPROX_DISTINCT(X) FILTER (WHERE X > 1) GROUP BY G, "
             "O := BOOL_OR(X > 3) GROUP BY G SELECT G, S, C, M, R, D, O " + kBind,
      head + "S := SUM(X) SELECT S " + kBind,
      // Columns of a bound table.
      "WITH customer_id := INPUT(BIGINT), amount := INPUT(BIGINT), ts := INPUT(TIMESTAMP), country := INPUT(VARCHAR), "
      "last_ts := MAX(ts) FILTER (WHERE country = 'DE') GROUP BY customer_id SELECT customer_id, last_ts "
      "FOR (customer_id, amount, ts, country) := BIND_COLUMNS(customer_id, amount, ts, country FROM TABLE(orders))",
  };
}

// Array literals: typed elements, untyped NULLs beside them or alone, an
// empty one, nested and widened ones, rows, and elements that are features
// (typed, or NULL with no type of their own).
std::vector<std::string> array_queries() {
  return {
      "SELECT X := ARRAY[1, 2, 3]",
      "SELECT X := ARRAY[1, NULL, 3]",
      "SELECT X := ARRAY[NULL, NULL]",
      "SELECT X := ARRAY[]",
      "SELECT X := ARRAY[ARRAY[1], ARRAY[2, NULL], ARRAY[]]",
      "SELECT X := ARRAY[1.5, 2.25]",
      "SELECT X := ARRAY[1e0, 2.5e0]",
      "SELECT X := ARRAY['a', NULL, 'it''s']",
      "SELECT X := ARRAY[ROW(1, 'a'), ROW(2, NULL)]",
      "WITH A := INPUT(BIGINT), N := NULL SELECT X := ARRAY[A, N, A + 1] FOR A := BIND_VALUES(ARRAY[1, 2])",
      "WITH N := NULL SELECT X := ARRAY[N, N]",
  };
}

// Function texts written from their pieces: optional arguments given or
// not, and the pairs of a CASE, searched and simple.
std::vector<std::string> piece_queries() {
  const std::string bind = " FOR X := BIND_VALUES(ARRAY[0, 1, 2])";
  return {
      "WITH X := INPUT(BIGINT) SELECT Y := CASE WHEN X > 1 THEN 'a' WHEN X > 0 THEN 'b' END" + bind,
      "WITH X := INPUT(BIGINT) SELECT Y := CASE WHEN X > 1 THEN 'a' ELSE 'c' END" + bind,
      "WITH X := INPUT(BIGINT) SELECT Y := CASE X WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END" + bind,
      "WITH X := INPUT(BIGINT) SELECT Y := CASE X WHEN 1 THEN 'a' END" + bind,
      "WITH X := INPUT(BIGINT) SELECT Y := X / 2, Z := CAST(X AS DOUBLE) / 4e0" + bind,
  };
}

// Literals of the kinds written without their one-value templates: numbers,
// decimals with and without a declared scale, dates, timestamps and JSON.
std::vector<std::string> literal_queries() {
  return {
      "SELECT A := 1, B := -7, C := 12.345, D := CAST(1.5 AS DECIMAL(10, 2)), E := 0.5e0",
      "SELECT D := DATE '2024-01-02', T := TIMESTAMP '2024-01-02 03:04:05', U := TIMESTAMP '2024-01-02 03:04:05.25'",
      "SELECT J := JSON '{\"a\": [1, 2]}', K := JSON 'null'",
  };
}

struct DirectFormsOff {
  DirectFormsOff() { translator::query::set_direct_forms_enabled(false); }
  ~DirectFormsOff() { translator::query::set_direct_forms_enabled(true); }
};

class DirectForms : public DialectTest {
 protected:
  // The SQL of a text, or its refusal as the host would see it; the clock
  // read by the examples of the current time is left out.
  static std::string outcome(const std::string &text, LanguageEnum language) {
    static const std::regex kNow(R"(\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d(\.\d+)?([+-]\d\d:\d\d)?)");
    try {
      return std::regex_replace(translate(text, language), kNow, "<now>");
    } catch (const std::exception &e) {
      return std::regex_replace("refused: " + orchestrator::caught_error_text(e), kNow, "<now>");
    }
  }
};

TEST_F(DirectForms, SameSqlAsTheTemplatesInEveryDialect) {
  std::vector<std::pair<std::string, std::string>> texts;  // (name, text)
  for (const Case &c : dialect_cases()) texts.emplace_back(c.name, c.query);
  const std::vector<std::string> aggregations = aggregation_queries();
  for (size_t i = 0; i < aggregations.size(); ++i) texts.emplace_back("aggregation " + std::to_string(i), aggregations[i]);
  for (const std::string &text : array_queries()) texts.emplace_back("array", text);
  for (const std::string &text : piece_queries()) texts.emplace_back("pieces", text);
  for (const std::string &text : literal_queries()) texts.emplace_back("literals", text);

  for (LanguageEnum language : {LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY, LanguageEnum::DATAFUSION}) {
    std::vector<std::string> direct;
    direct.reserve(texts.size());
    for (const auto &[name, text] : texts) direct.push_back(outcome(text, language));
    DirectFormsOff off;
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(direct[i], outcome(texts[i].second, language))
          << shared::enum_name(language) << " " << texts[i].first << "\n" << texts[i].second;
  }
  // The aggregation queries are written, not refused, so that they compare SQL.
  for (const std::string &text : aggregations)
    EXPECT_FALSE(outcome(text, LanguageEnum::DUCKDB).starts_with("refused: ")) << text;
  for (const auto &list : {array_queries(), piece_queries(), literal_queries()})
    for (const std::string &text : list) EXPECT_FALSE(outcome(text, LanguageEnum::DUCKDB).starts_with("refused: ")) << text;
}

}  // namespace
}  // namespace tarnwick::direct_forms
