// A check of meaning for the dialects no test can run: the Trino and
// BigQuery SQL of every query of the acceptance corpus and of every
// documented example call is rewritten into DuckDB's dialect by an outside
// rewriter (scripts/sql_check/to_duckdb.mjs), run on DuckDB, and its rows are
// compared with the rows of the engine's own DuckDB translation.
//
// Not compared: a case whose DuckDB translation is refused or does not run
// (the example runner's concern), a case the dialect refuses (the syntax
// checks' concern), and a case whose DuckDB rows differ between two runs
// (its value depends on the moment or on chance). The rewriter's own limits
// are the rows of the one table in docs/dialect-meaning-limits.md, one per
// function (all of its examples) or acceptance query; a row there must still
// fail somewhere, so that the table never goes stale.
#include "dialect_cases.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

#include "components/translator/functions/testing/value_compare.h"
#include "shared/pyrepr.h"

namespace tarnwick::dialect_meaning {
namespace {

using namespace dialect_checks;
using shared::LanguageEnum;
using shared::Value;

bool rewriter_available() {
  return fs::exists(root() / ".deps" / "sqlcheck" / "node_modules" / "@polyglot-sql" / "sdk") &&
         std::system("node --version >/dev/null 2>&1") == 0;
}

// One {"sql"} or {"error"} object per statement, in one rewriter run.
std::vector<nlohmann::json> rewritten(const std::string &dialect, const std::vector<std::string> &statements) {
  char path[] = "/tmp/tw_meaning_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return std::vector<nlohmann::json>(statements.size(), {{"error", "cannot create a temporary file"}});
  {
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < statements.size(); ++i) out << (i ? std::string(1, '\0') : std::string()) << statements[i];
  }
  close(fd);
  const std::string cmd =
      "node '" + (root() / "scripts" / "sql_check" / "to_duckdb.mjs").string() + "' " + dialect + " < " + path + " 2>&1";
  std::string output;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    pclose(p);
  }
  std::remove(path);
  const auto parsed = nlohmann::json::parse(output, nullptr, false);
  if (!parsed.is_array() || parsed.size() != statements.size())
    return std::vector<nlohmann::json>(statements.size(), {{"error", "rewriter failed: " + output}});
  return parsed.get<std::vector<nlohmann::json>>();
}

using DialectMeaning = DialectTest;

Value rows_value(const db::QueryResult &r) {
  shared::ValueList rows;
  for (const auto &row : r.rows) rows.emplace_back(shared::ValueList(row.begin(), row.end()));
  return Value(std::move(rows));
}

// The rows compared in order, and else as multisets (no query of the corpus
// or of the examples orders its rows where the two texts could differ).
std::optional<std::string> compare_rows(const db::QueryResult &actual, const db::QueryResult &expected) {
  auto difference = translator::functions::testing::compare_values(rows_value(actual), rows_value(expected));
  if (!difference) return std::nullopt;
  auto sorted = [](db::QueryResult r) {
    std::sort(r.rows.begin(), r.rows.end(), [](const auto &a, const auto &b) {
      return shared::py_repr(Value(shared::ValueList(a.begin(), a.end()))) <
             shared::py_repr(Value(shared::ValueList(b.begin(), b.end())));
    });
    return r;
  };
  if (!translator::functions::testing::compare_values(rows_value(sorted(actual)), rows_value(sorted(expected))))
    return std::nullopt;
  return difference;
}

TEST_F(DialectMeaning, TrinoAndBigQueryRowsAgreeWithDuckDb) {
  if (!rewriter_available()) GTEST_SKIP() << "node or the SQL rewriter is not installed (scripts/setup)";
  const std::vector<Case> cases = dialect_cases();
  CorpusFile file;
  db::Connection on_file(db::ConnectionOptions{.path = file.path.string()});
  db::Connection in_memory(db::ConnectionOptions{.locked_down = true});

  // The DuckDB rows of every case that translates and runs the same twice.
  std::vector<std::optional<db::QueryResult>> expected(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    db::Connection &con = cases[i].on_corpus_tables ? on_file : in_memory;
    try {
      const std::string sql = translate(cases[i].query, LanguageEnum::DUCKDB);
      db::QueryResult first = con.query(sql);
      if (!compare_rows(con.query(sql), first)) expected[i] = std::move(first);
    } catch (const std::exception &) {
    }
  }

  const auto limits = limits_table(root() / "docs" / "dialect-meaning-limits.md", {"TRINO", "BIGQUERY"});
  std::set<std::pair<std::string, std::string>> limits_failing;
  for (LanguageEnum language : {LanguageEnum::TRINO, LanguageEnum::BIGQUERY}) {
    const std::string dialect(shared::enum_name(language));
    std::vector<size_t> index;
    std::vector<std::string> texts;
    int refused = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      if (!expected[i]) continue;
      try {
        texts.push_back(translate(cases[i].query, language));
        index.push_back(i);
      } catch (const std::exception &) {
        ++refused;  // what a dialect refuses has no meaning to compare
      }
    }
    const auto rewrites = rewritten(dialect, texts);
    int checked = 0, agreed = 0, listed = 0;
    for (size_t k = 0; k < index.size(); ++k) {
      const Case &c = cases[index[k]];
      std::string failure;
      if (rewrites[k].contains("error")) {
        failure = "the rewriter cannot read it: " + rewrites[k]["error"].get<std::string>();
      } else {
        db::Connection &con = c.on_corpus_tables ? on_file : in_memory;
        try {
          const db::QueryResult actual = con.query(rewrites[k]["sql"].get<std::string>());
          if (auto difference = compare_rows(actual, *expected[index[k]])) failure = "rows differ: " + *difference;
        } catch (const std::exception &e) {
          failure = std::string("the rewritten SQL does not run: ") + e.what();
        }
      }
      const auto key = std::make_pair(dialect, c.subject);
      ++checked;
      if (limits.contains(key)) {
        if (!failure.empty()) limits_failing.insert(key);
        ++listed;
        continue;
      }
      if (failure.empty()) {
        ++agreed;
      } else {
        ADD_FAILURE() << "MEANING " << dialect << " " << c.subject << " | " << c.name << ": " << failure << "\n"
                      << dialect << " SQL:\n"
                      << texts[k] << "\nrewritten:\n" << rewrites[k].value("sql", std::string());
      }
    }
    std::cout << dialect << ": " << checked << " cases compared, " << agreed << " agree with DuckDB, " << listed
              << " left to the rewriter-limits table; " << refused << " refused by the dialect\n";
  }
  for (const auto &[key, reason] : limits)
    EXPECT_TRUE(limits_failing.contains(key)) << key.first << " " << key.second
                                              << " is listed in docs/dialect-meaning-limits.md, yet none of its cases "
                                                 "fails: remove its row";
}

}  // namespace
}  // namespace tarnwick::dialect_meaning

namespace tarnwick::dialect_meaning {
namespace {

// Calls whose Trino or BigQuery text once meant something else than
// DuckDB's, on the corpus tables: each must agree in both dialects. One
// aggregate a query: the rewriter cannot read the fields of BigQuery's
// struct of several aggregates.
TEST_F(DialectMeaning, MendedCallsAgreeWithDuckDb) {
  if (!rewriter_available()) GTEST_SKIP() << "node or the SQL rewriter is not installed (scripts/setup)";
  // The customers' scores by key K: 2 has the smallest K and a NULL score,
  // 1 the next; the extreme by K is the first row with a score, as
  // DuckDB's arg_min and arg_max take it.
  const std::string customers =
      " FOR (CUSTOMER_ID, SCORE) := BIND_COLUMNS(customer_id, score FROM TABLE(customers))";
  const std::string keyed =
      "WITH CUSTOMER_ID := INPUT(BIGINT), SCORE := INPUT(BIGINT), K := (CUSTOMER_ID - 2) * (CUSTOMER_ID - 2) * 10 + "
      "CUSTOMER_ID, ";
  const std::vector<std::string> queries = {
      keyed + "LOW := MIN_BY(SCORE, K) SELECT LOW" + customers,
      keyed + "HIGH := MAX_BY(SCORE, 0 - K) SELECT HIGH" + customers,
      keyed + "LOW := MIN_BY(SCORE, K) FILTER (WHERE CUSTOMER_ID > 1) SELECT LOW" + customers,
  };
  CorpusFile file;
  db::Connection on_file(db::ConnectionOptions{.path = file.path.string()});
  for (const std::string &query : queries) {
    const db::QueryResult expected = on_file.query(translate(query, LanguageEnum::DUCKDB));
    for (LanguageEnum language : {LanguageEnum::TRINO, LanguageEnum::BIGQUERY}) {
      const std::string dialect(shared::enum_name(language));
      const std::string sql = translate(query, language);
      const auto rewrite = rewritten(dialect, {sql}).at(0);
      ASSERT_TRUE(rewrite.contains("sql")) << dialect << " " << query << ": " << rewrite.dump() << "\n" << sql;
      try {
        const auto difference = compare_rows(on_file.query(rewrite["sql"].get<std::string>()), expected);
        EXPECT_FALSE(difference) << dialect << " " << query << ": " << *difference << "\n" << sql << "\nrewritten:\n"
                                 << rewrite["sql"];
      } catch (const std::exception &e) {
        ADD_FAILURE() << dialect << " " << query << ": " << e.what() << "\n" << sql << "\nrewritten:\n" << rewrite["sql"];
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::dialect_meaning
