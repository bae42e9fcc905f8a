// corvex: command-line tool of the Corvex engine.
#include <CLI/CLI.hpp>

#include <iostream>

#include "db/duckdb_connection.h"
#include "db/result_format.h"

namespace {

int run_sql(const std::string &sql, const std::string &db_path, const std::string &format) {
  tarnwick::db::ConnectionOptions options;
  options.path = db_path.empty() ? ":memory:" : db_path;
  tarnwick::db::Connection con(options);
  auto result = con.query(sql);
  if (format == "json") {
    std::cout << tarnwick::db::format_json(result);
  } else if (format == "csv") {
    std::cout << tarnwick::db::format_csv(result);
  } else {
    std::cout << tarnwick::db::format_table(result);
  }
  return 0;
}

}  // namespace

namespace tarnwick::cli { void add_parse_command(CLI::App &app); }

int main(int argc, char **argv) {
  CLI::App app{"corvex: compile and run Corvex feature queries"};
  app.set_version_flag("--version", std::string("corvex ") + TW_VERSION + " (DuckDB " +
                                        tarnwick::db::duckdb_library_version() + ")");
  app.require_subcommand(1);

  auto *sql_cmd = app.add_subcommand("sql", "Run SQL on embedded DuckDB and print the result");
  std::string sql, db_path, format = "table";
  sql_cmd->add_option("query", sql, "DuckDB SQL text")->required();
  sql_cmd->add_option("--db", db_path, "Database file (default: in memory)");
  sql_cmd->add_option("--format", format, "Output format")->check(CLI::IsMember({"table", "json", "csv"}));

  tarnwick::cli::add_parse_command(app);
  CLI11_PARSE(app, argc, argv);
  try {
    if (sql_cmd->parsed()) return run_sql(sql, db_path, format);
  } catch (const tarnwick::db::DatabaseError &e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
