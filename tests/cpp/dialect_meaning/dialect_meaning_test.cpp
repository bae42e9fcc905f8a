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
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "../common/sql_syntax_check.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/functions/library.h"
#include "components/translator/functions/testing/example_runner.h"
#include "components/translator/functions/testing/value_compare.h"
#include "db/duckdb_connection.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/pyrepr.h"

namespace tarnwick::dialect_meaning {
namespace {

namespace fs = std::filesystem;
using shared::LanguageEnum;
using shared::Value;

const fs::path kRoot = tw_test::repository_root(TW_TEST_DATA_DIR);

std::string read_file(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool rewriter_available() {
  return fs::exists(kRoot / ".deps" / "sqlcheck" / "node_modules" / "@polyglot-sql" / "sdk") &&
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
      "node '" + (kRoot / "scripts" / "sql_check" / "to_duckdb.mjs").string() + "' " + dialect + " < " + path + " 2>&1";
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

// The rows of the rewriter-limits table: dialect and subject to reason. A
// row names its subjects separated by commas; a subject is an acceptance
// query's name or a function's name (all of its examples); `\|` stands for
// a `|`.
std::map<std::pair<std::string, std::string>, std::string> rewriter_limits() {
  std::map<std::pair<std::string, std::string>, std::string> out;
  std::istringstream in(read_file(kRoot / "docs" / "dialect-meaning-limits.md"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("| TRINO") && !line.starts_with("| BIGQUERY")) continue;
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
        cell += '|';
        ++i;
      } else if (line[i] == '|') {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(" `"));
      s.erase(s.find_last_not_of(" `") + 1);
      return s;
    };
    if (cells.size() < 3) continue;
    std::istringstream subjects(cells[1]);
    for (std::string subject; std::getline(subjects, subject, ',');) out[{trim(cells[0]), trim(subject)}] = trim(cells[2]);
  }
  return out;
}

struct Case {
  std::string name;     // the acceptance query's name, or the example call
  std::string subject;  // the acceptance query's name, or the example's function
  std::string query;    // Corvex text
  bool on_corpus_tables = false;
};

class DialectMeaning : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  static void fresh_context() {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
  // The one SQL text of a request, as `corvex translate` asks for it; a
  // coded refusal is thrown on.
  static std::string translate(const std::string &text, LanguageEnum language) {
    fresh_context();
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = language;
    args.reference = "default";
    static const std::shared_ptr<registry::RegistryStore> store = registry::open_duckdb_registry(":memory:");
    std::vector<std::string> texts;
    {
      shared::RegistryStoreScope registry{Value(store)};
      texts = orchestrator::response_sql_texts(orchestrator::query_tw_helper(args));
    }
    fresh_context();
    if (texts.size() != 1) throw std::runtime_error(std::to_string(texts.size()) + " SQL texts");
    return texts[0];
  }
};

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

// The corpus tables in a database file, made as the user would.
struct CorpusFile {
  fs::path path = fs::temp_directory_path() / ("tw_meaning_" + std::to_string(::getpid()) + ".duckdb");
  explicit CorpusFile(const nlohmann::json &corpus) {
    fs::remove(path);
    db::Connection con(db::ConnectionOptions{.path = path.string()});
    for (const auto &statement : corpus.at("tables")) con.execute(statement.get<std::string>());
  }
  ~CorpusFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(path.string() + ".wal", ignored);
  }
};

TEST_F(DialectMeaning, TrinoAndBigQueryRowsAgreeWithDuckDb) {
  if (!rewriter_available()) GTEST_SKIP() << "node or the SQL rewriter is not installed (scripts/setup)";
  const nlohmann::json corpus = nlohmann::json::parse(read_file(kRoot / "tests" / "acceptance" / "corpus.json"));
  std::vector<Case> cases;
  for (const auto &q : corpus.at("queries")) cases.push_back({q.at("name"), q.at("name"), q.at("query"), true});
  std::set<std::string> calls;
  for (const auto &e : translator::functions::testing::documented_examples())
    if (calls.insert(e.call).second) cases.push_back({e.call, e.function, "SELECT " + e.call + " AS result", false});

  CorpusFile file(corpus);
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

  const auto limits = rewriter_limits();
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
