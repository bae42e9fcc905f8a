// `corvex translate` and `corvex run`: one Corvex request under reference
// "default" with the local identity. `translate` prints the SQL the request
// produced; `run` translates for DuckDB and runs each SQL text on the
// embedded DuckDB, one table each.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

#include "cli_support.h"
#include "components/orchestrator/request_entry.h"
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

struct RequestOptions {
  std::string dialect = "DUCKDB";
  std::vector<std::string> options;
  bool debug = false;
};

// Runs the request on a fresh context and resets it afterwards, also when
// the request fails.
Value run_request(const std::string &text, shared::LanguageEnum language, const RequestOptions &opts) {
  struct ContextReset {
    ContextReset() { shared::reset_context_vars(); }
    ~ContextReset() { shared::reset_context_vars(); }
  } reset;
  shared::UserContextScope identity(Value(shared::Bravik::local()));
  orchestrator::RequestArgs args;
  args.query = text;
  args.language = language;
  args.debug_mode = opts.debug;
  if (!opts.options.empty()) args.options = opts.options;
  args.reference = "default";
  return orchestrator::query_tw_helper(args);
}

// The SQL texts the request produced: its "query_sql" entry and the renamed
// repeats the record's numbering names, in entry order; for an EXPLAIN only
// the explain result (the last one).
std::vector<std::string> query_sql_texts(const Value &response) {
  std::vector<std::string> out;
  const Value &data = response.as_map().at("data");
  const std::string &ns = response.as_map().at("reference").as_string();
  const Value *entries = data.as_map().find(ns);
  if (!entries || !entries->is_map()) return out;
  std::vector<std::string> numbered;
  if (const Value *meta = data.as_map().find("metadata"); meta && meta->is_map())
    if (const Value *numbering = meta->as_map().find("numbering"); numbering && numbering->is_list())
      for (const Value &n : numbering->as_list())
        if (n.is_string()) numbered.push_back(n.as_string());
  bool explain = false;
  if (const Value *actions = entries->as_map().find("antlr_actions_native"); actions && actions->is_list())
    for (const Value &a : actions->as_list())
      if (a.is_map())
        if (const Value *t = a.as_map().find("action_type"); t && t->string_like() && *t->string_like() == "EXPLAIN")
          explain = true;
  for (const auto &[name, value] : entries->as_map()) {
    const bool own = name == "query_sql";
    const bool repeat = !own && name.starts_with("query_sql_") &&
                        std::find(numbered.begin(), numbered.end(), ns + "." + name) != numbered.end();
    if ((own || repeat) && value.is_string()) out.push_back(value.as_string());
  }
  if (explain && out.size() > 1) out.erase(out.begin(), out.end() - 1);
  return out;
}

void add_request_options(CLI::App *cmd, RequestOptions &opts) {
  cmd->add_option("--option", opts.options, "Option word of the request (repeatable)");
}

int no_sql_note() {
  std::cerr << "note: the request produced no SQL\n";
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
  translate->add_option("--dialect", translate_opts->dialect, "Target language (default DUCKDB)")
      ->transform(CLI::IsMember(dialects, CLI::ignore_case));
  add_request_options(translate, *translate_opts);
  translate->add_flag("--debug", translate_opts->debug, "Run the request in debug mode");
  translate->add_flag("--json", *json, "Print the whole response record as JSON");
  translate->callback([translate_input, translate_opts, json, &status] {
    const std::string text = read_text_input(*translate_input);
    status = run_guarded(text, [&] {
      const auto language = shared::enum_from_value<shared::LanguageEnum>(translate_opts->dialect);
      const Value response = run_request(text, language, *translate_opts);
      if (*json) {
        std::cout << shared::to_json(response, shared::JsonStyle::Indented) << "\n";
        return kExitOk;
      }
      const std::vector<std::string> sql = query_sql_texts(response);
      if (sql.empty()) return no_sql_note();
      for (const std::string &s : sql) std::cout << s << "\n";
      return kExitOk;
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
      const Value response = run_request(text, shared::LanguageEnum::DUCKDB, *run_opts);
      const std::vector<std::string> sql = query_sql_texts(response);
      if (sql.empty()) return no_sql_note();
      // The user's own query on the user's own data: an ordinary connection.
      db::ConnectionOptions options;
      options.path = db_path->empty() ? ":memory:" : *db_path;
      db::Connection con(options);
      for (size_t i = 0; i < sql.size(); ++i) {
        const db::QueryResult result = con.query(sql[i]);
        if (i > 0) std::cout << "\n";
        if (*format == "json") std::cout << db::format_json(result);
        else if (*format == "csv") std::cout << db::format_csv(result);
        else std::cout << db::format_table(result);
      }
      return kExitOk;
    });
  });
}

}  // namespace tarnwick::cli
