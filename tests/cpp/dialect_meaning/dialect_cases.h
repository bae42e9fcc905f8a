// What the dialect checks share: the cases (every query of the acceptance
// corpus and every documented example call), their translation as `corvex
// translate` asks for it, and the tables of docs/ that list the outside
// tools' own limits, one row per reason.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../common/sql_syntax_check.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/functions/library.h"
#include "components/translator/functions/testing/example_runner.h"
#include "db/duckdb_connection.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"

namespace tarnwick::dialect_checks {

namespace fs = std::filesystem;

inline const fs::path &root() {
  static const fs::path r = tw_test::repository_root(TW_TEST_DATA_DIR);
  return r;
}

inline std::string read_file(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline const nlohmann::json &corpus() {
  static const nlohmann::json j = nlohmann::json::parse(read_file(root() / "tests" / "acceptance" / "corpus.json"));
  return j;
}

struct Case {
  std::string name;     // the acceptance query's name, or the example call
  std::string subject;  // the acceptance query's name, or the example's function
  std::string query;    // Corvex text
  bool on_corpus_tables = false;
};

// The corpus queries, then each documented example call once.
inline std::vector<Case> dialect_cases() {
  std::vector<Case> cases;
  for (const auto &q : corpus().at("queries")) cases.push_back({q.at("name"), q.at("name"), q.at("query"), true});
  std::set<std::string> calls;
  for (const auto &e : translator::functions::testing::documented_examples())
    if (calls.insert(e.call).second) cases.push_back({e.call, e.function, "SELECT " + e.call + " AS result", false});
  return cases;
}

// The rows of a limits table of docs/: (dialect, subject) to reason. A row
// names its subjects separated by commas; a subject is an acceptance
// query's name or a function's name (all of its examples); `\|` stands for
// a `|`. Only rows whose first cell is one of `dialects` are read.
inline std::map<std::pair<std::string, std::string>, std::string> limits_table(const fs::path &file,
                                                                              const std::vector<std::string> &dialects) {
  std::map<std::pair<std::string, std::string>, std::string> out;
  std::istringstream in(read_file(file));
  std::string line;
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" `"));
    s.erase(s.find_last_not_of(" `") + 1);
    return s;
  };
  while (std::getline(in, line)) {
    if (!line.starts_with("| ")) continue;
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
    if (cells.size() < 3) continue;
    const std::string dialect = trim(cells[0]);
    if (std::find(dialects.begin(), dialects.end(), dialect) == dialects.end()) continue;
    std::istringstream subjects(cells[1]);
    for (std::string subject; std::getline(subjects, subject, ',');) out[{dialect, trim(subject)}] = trim(cells[2]);
  }
  return out;
}

class DialectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  static void fresh_context() {
    shared::reset_context_vars();
    shared::set_user_context(shared::Value(shared::Bravik::local()));
  }
  // The one SQL text of a request, as `corvex translate` asks for it; a
  // coded refusal is thrown on.
  static std::string translate(const std::string &text, shared::LanguageEnum language) {
    fresh_context();
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = language;
    args.reference = "default";
    static const std::shared_ptr<registry::RegistryStore> store = registry::open_duckdb_registry(":memory:");
    std::vector<std::string> texts;
    try {
      shared::RegistryStoreScope registry{shared::Value(store)};
      texts = orchestrator::response_sql_texts(orchestrator::query_tw_helper(args));
    } catch (...) {
      fresh_context();
      throw;
    }
    fresh_context();
    if (texts.size() != 1) throw std::runtime_error(std::to_string(texts.size()) + " SQL texts");
    return texts[0];
  }
};

// The corpus tables in a database file, made as the user would.
struct CorpusFile {
  fs::path path = fs::temp_directory_path() / ("tw_dialects_" + std::to_string(::getpid()) + ".duckdb");
  CorpusFile() {
    fs::remove(path);
    db::Connection con(db::ConnectionOptions{.path = path.string()});
    for (const auto &statement : corpus().at("tables")) con.execute(statement.get<std::string>());
  }
  ~CorpusFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(path.string() + ".wal", ignored);
  }
};

}  // namespace tarnwick::dialect_checks
