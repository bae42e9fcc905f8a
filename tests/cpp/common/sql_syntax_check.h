// SQL syntax check for the dialects no test can run (TRINO, BIGQUERY,
// DATAFUSION), through the checkers that scripts/setup fetches into
// .deps/sqlcheck. Syntax only: function names are not checked.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw_test {

// The repository root, from a test program's data folder (tests/cpp/<area>).
inline std::filesystem::path repository_root(const std::filesystem::path &test_data_dir) {
  return std::filesystem::weakly_canonical(test_data_dir / ".." / ".." / "..");
}

// Whether the checkers are installed (node and the fetched packages).
inline bool sql_syntax_checker_available(const std::filesystem::path &root) {
  return std::filesystem::exists(root / ".deps" / "sqlcheck" / "node_modules" / "dt-sql-parser") &&
         std::system("node --version >/dev/null 2>&1") == 0;
}

// One message per statement: empty when it parses in `dialect`, else the
// checker's message. One checker run for all of them.
inline std::vector<std::string> sql_syntax_errors(const std::filesystem::path &root, const std::string &dialect,
                                                  const std::vector<std::string> &statements) {
  char path[] = "/tmp/tw_sqlcheck_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return std::vector<std::string>(statements.size(), "cannot create a temporary file");
  {
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < statements.size(); ++i) out << (i ? std::string(1, '\0') : std::string()) << statements[i];
  }
  close(fd);
  std::string cmd = "node '" + (root / "scripts" / "sql_check" / "check.mjs").string() + "' " + dialect + " --many < " +
                    path + " 2>&1";
  std::string output;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    pclose(p);
  }
  std::remove(path);
  auto parsed = nlohmann::json::parse(output, nullptr, false);
  if (!parsed.is_array() || parsed.size() != statements.size())
    return std::vector<std::string>(statements.size(), "checker failed: " + output);
  return parsed.get<std::vector<std::string>>();
}

inline std::string sql_syntax_error(const std::filesystem::path &root, const std::string &dialect,
                                    const std::string &statement) {
  return sql_syntax_errors(root, dialect, {statement}).at(0);
}

}  // namespace tw_test
