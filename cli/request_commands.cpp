// `corvex translate`, `corvex run` and `corvex show`: one Corvex request
// under reference "default" with the local identity. `translate` prints the
// SQL the request produced; `run` translates for DuckDB and runs each SQL
// text on the embedded DuckDB, one table each; `show SPEC` runs "SHOW SPEC"
// the same way.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <future>
#include <iostream>
#include <optional>

#include "cli_support.h"
#include "components/orchestrator/request_entry.h"
#include "components/registry/docs/registry.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "db/duckdb_connection.h"
#include "db/result_format.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/enums.h"
#include "shared/json_writer.h"

namespace tarnwick::cli {

namespace {

using shared::Value;
using shared::LanguageEnum;

// The dialects a request is written in; the other members of the language
// enumeration name no SQL the engine writes.
constexpr LanguageEnum kWrittenDialects[] = {LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY,
                                             LanguageEnum::DATAFUSION, LanguageEnum::QUERYPLAN};

std::string written_dialects_text() {
  std::string out;
  for (size_t i = 0; i < std::size(kWrittenDialects); ++i)
    out += std::string(i == 0 ? "" : i + 1 == std::size(kWrittenDialects) ? " or " : ", ") +
           std::string(shared::enum_name(kWrittenDialects[i]));
  return out;
}

// The language of `--dialect`: a word that names no member is bad usage
// (refused while parsing); a member that names no written dialect is the
// request's error.
LanguageEnum written_dialect(const std::string &name) {
  const auto language = shared::enum_from_value<LanguageEnum>(name);
  for (const LanguageEnum l : kWrittenDialects)
    if (l == language) return language;
  throw shared::UserException("LANGUAGE-NOT-SUPPORTED", "The dialect " + std::string(shared::enum_name(language)) +
                                                            " is not written; choose " + written_dialects_text());
}

// The packaged documentation, as the Python host loads it, so that SHOW DOCS
// answers. Loaded at the first request that reads it (most read none); a
// missing or bad file leaves the catalogue empty.
void load_documentation() {
  static const bool loaded = [] {
    registry::docs::load_docs_on_first_read();
    return true;
  }();
  (void)loaded;
}

struct RequestOptions {
  std::string dialect = "DUCKDB";
  std::vector<std::string> options;
  bool debug = false;
  std::optional<std::string> registry;  // "duckdb:PATH", "postgres:CONNINFO", else the settings, else in memory
  std::optional<std::string> project;
};

// Runs the request on a fresh context and resets it afterwards, also when
// the request fails.
// `sql_only`: the caller reads the response only for its SQL texts.
Value run_request(const std::string &text, shared::LanguageEnum language, const RequestOptions &opts,
                  bool sql_only) {
  struct ContextReset {
    ContextReset() { shared::reset_context_vars(); }
    ~ContextReset() { shared::reset_context_vars(); }
  } reset;
  load_documentation();
  registry::CommandRegistry store = registry::open_command_registry(opts.registry, opts.project);
  shared::RegistryStoreScope store_scope{Value(store.store)};
  // As the Python host does: the store's own session serves the registry
  // reads of the pre-processor (@BIND_KEYSET).
  shared::RegistrySqlSessionScope session_scope{
      Value(std::static_pointer_cast<shared::HostObject>(store.store->session()))};
  shared::UserContextScope identity{Value(store.identity)};
  orchestrator::RequestArgs args;
  args.query = text;
  args.language = language;
  args.debug_mode = opts.debug;
  if (!opts.options.empty()) args.options = opts.options;
  args.reference = "default";
  // In debug mode the record is also written out whole for the user.
  args.sql_only = sql_only && !opts.debug;
  return orchestrator::query_tw_helper(args);
}

void add_request_options(CLI::App *cmd, RequestOptions &opts) {
  cmd->add_option("--option", opts.options, "Option word of the request (repeatable)");
  cmd->add_option("--registry", opts.registry, "Feature registry: duckdb:PATH or postgres:CONNINFO (default: the settings, else in memory)");
  cmd->add_option("--project", opts.project, "Project of the registry the request reads and changes");
}

int no_sql_note() {
  std::cerr << "note: the request produced no SQL\n";
  return kExitOk;
}

// An in-memory database opened on another thread while the request is
// translated: the two are independent, and opening DuckDB (its library,
// its catalogue of built-in functions) takes about as long as translating.
// A failure to open is raised where the connection is taken, as an open
// there would raise it. A database file is opened only once there is SQL
// to run, so that a request without any never creates one.
class EarlyMemoryConnection {
 public:
  EarlyMemoryConnection()
      : connection_(std::async(std::launch::async,
                               [] { return std::make_unique<db::Connection>(run_database_options(":memory:")); })) {}
  std::unique_ptr<db::Connection> take() { return connection_.get(); }

 private:
  std::future<std::unique_ptr<db::Connection>> connection_;
};

// Runs each SQL text of a response on embedded DuckDB and prints one table
// each. The user's own query on the user's own data: an ordinary connection.
int print_results(const std::vector<std::string> &sql, const std::string &db_path, const std::string &format,
                  EarlyMemoryConnection *early = nullptr) {
  if (sql.empty()) return no_sql_note();
  std::unique_ptr<db::Connection> opened;
  if (early) {
    opened = early->take();
  } else {
    opened = std::make_unique<db::Connection>(run_database_options(db_path));
  }
  db::Connection &con = *opened;
  for (size_t i = 0; i < sql.size(); ++i) {
    const db::QueryResult result = con.query(sql[i]);
    if (i > 0) std::cout << "\n";
    if (format == "json") std::cout << db::format_json(result);
    else if (format == "csv") std::cout << db::format_csv(result);
    else std::cout << db::format_table(result);
  }
  return kExitOk;
}

}  // namespace

void add_request_commands(CLI::App &app, int &status) {
  std::vector<std::string> dialects;
  for (auto l : shared::enum_members<shared::LanguageEnum>()) dialects.emplace_back(shared::enum_name(l));

  auto *translate = app.add_subcommand("translate", "Translate a Corvex request and print its SQL");
  auto translate_input = add_text_input(translate);
  auto translate_opts = std::make_shared<RequestOptions>();
  auto json = std::make_shared<bool>(false);
  translate
      ->add_option("--dialect", translate_opts->dialect,
                   "Target dialect: " + written_dialects_text() + " (default DUCKDB)")
      ->type_name("DIALECT")
      ->transform(
          [dialects](std::string value) -> std::string {
            std::string upper = value;
            for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (std::find(dialects.begin(), dialects.end(), upper) == dialects.end())
              throw CLI::ValidationError(value + " is not a dialect; choose " + written_dialects_text());
            return upper;
          },
          "", "dialect");
  add_request_options(translate, *translate_opts);
  translate->add_flag("--debug", translate_opts->debug, "Run the request in debug mode");
  translate->add_flag("--json", *json, "Print the whole response record as JSON");
  translate->callback([translate_input, translate_opts, json, &status] {
    const std::string text = read_text_input(*translate_input);
    start_engine();
    status = run_guarded(text, [&] {
      const LanguageEnum language = written_dialect(translate_opts->dialect);
      const Value response = run_request(text, language, *translate_opts, !*json);
      if (*json) {
        std::cout << shared::to_json(response, shared::JsonStyle::Indented, shared::JsonDecimals::Number) << "\n";
        return kExitOk;
      }
      const std::vector<std::string> sql = orchestrator::response_sql_texts(response);
      if (sql.empty()) return no_sql_note();
      for (const std::string &s : sql) std::cout << s << "\n";
      return kExitOk;
    });
  });

  auto *show = app.add_subcommand("show", "Run SHOW SPEC (functions, features, docs...) and print its table");
  auto show_input = add_text_input(show);
  auto show_opts = std::make_shared<RequestOptions>();
  auto show_format = std::make_shared<std::string>("table");
  show->add_option("--format", *show_format, "Output format")->check(CLI::IsMember({"table", "json", "csv"}));
  add_request_options(show, *show_opts);
  show->callback([show_input, show_opts, show_format, &status] {
    const std::string text = "SHOW " + read_text_input(*show_input);
    start_engine();
    status = run_guarded(text, [&] {
      const Value response = run_request(text, shared::LanguageEnum::DUCKDB, *show_opts, true);
      return print_results(orchestrator::response_sql_texts(response), ":memory:", *show_format);
    });
  });

  auto *run = app.add_subcommand("run", "Translate a Corvex request for DuckDB and run it on embedded DuckDB");
  auto run_input = add_text_input(run);
  auto run_opts = std::make_shared<RequestOptions>();
  auto db_path = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>("table");
  run->add_option("--db", *db_path, "Database file (default: in memory)");
  run->add_option("--format", *format, "Output format")->check(CLI::IsMember({"table", "json", "csv"}));
  add_request_options(run, *run_opts);
  run->callback([run_input, run_opts, db_path, format, &status] {
    const std::string text = read_text_input(*run_input);
    status = run_guarded(text, [&] {
      // The database opens first, so that the engine's own set-up runs
      // beside the loading of DuckDB.
      std::optional<EarlyMemoryConnection> early;
      if (db_path->empty() || *db_path == ":memory:") early.emplace();
      start_engine();
      const Value response = run_request(text, shared::LanguageEnum::DUCKDB, *run_opts, true);
      return print_results(orchestrator::response_sql_texts(response), db_path->empty() ? ":memory:" : *db_path,
                           *format, early ? &*early : nullptr);
    });
  });
}

}  // namespace tarnwick::cli
