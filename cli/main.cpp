// corvex: command-line tool of the Corvex engine.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli_logging.h"
#include "cli_support.h"
#include "db/duckdb_connection.h"
#include "db/result_format.h"

namespace tarnwick::cli {
void add_parse_command(CLI::App &app, int &status);
void add_request_commands(CLI::App &app, int &status);
void add_docs_command(CLI::App &app, int &status);
void add_format_command(CLI::App &app, int &status);
}  // namespace tarnwick::cli

namespace {

using namespace tarnwick::cli;

int run_sql(const std::string &sql, const std::string &db_path, const std::string &format) {
  tarnwick::db::Connection con(run_database_options(db_path));
  auto result = con.query(sql);
  if (format == "json") {
    std::cout << tarnwick::db::format_json(result);
  } else if (format == "csv") {
    std::cout << tarnwick::db::format_csv(result);
  } else {
    std::cout << tarnwick::db::format_table(result);
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"corvex: compile and run Corvex feature queries"};
  // Asking DuckDB its version loads the library: only --version does.
  app.set_version_flag("--version", [] {
    return std::string("corvex ") + TW_VERSION + " (DuckDB " + tarnwick::db::duckdb_library_version() + ")";
  });
  app.require_subcommand(1);
  app.footer(kExitCodesHelp);

  int status = kExitOk;
  auto *sql_cmd = app.add_subcommand("sql", "Run SQL on embedded DuckDB and print the result");
  std::string sql, db_path, format = "table";
  sql_cmd->add_option("query", sql, "DuckDB SQL text")->required();
  sql_cmd->add_option("--db", db_path, "Database file (default: in memory)");
  sql_cmd->add_option("--format", format, "Output format")->check(CLI::IsMember({"table", "json", "csv"}));
  sql_cmd->footer(kExitCodesHelp);
  sql_cmd->callback([&] { status = run_guarded(sql, [&] { return run_sql(sql, db_path, format); }); });

  install_cli_logging();
  add_parse_command(app, status);
  add_request_commands(app, status);
  add_docs_command(app, status);
  add_format_command(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    // Every usage error, whatever CLI11's own code for it.
    app.exit(e);
    return kExitUsage;
  }
  // The command has closed what it opened (databases, files) and written
  // its output: the process-wide caches (the function library, the
  // parser's prediction caches, the compiled templates) are left to the
  // system rather than freed one allocation at a time.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
