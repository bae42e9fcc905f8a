// Shared pieces of the corvex commands: the one way every command takes
// Corvex text (`[QUERY | -f FILE | -]`), the exit codes, and the one error
// renderer.
#pragma once

#include <CLI/CLI.hpp>

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "cli_logging.h"
#include "db/duckdb_connection.h"
#include "shared/exceptions.h"

namespace tarnwick::cli {

// Exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUserError = 1;
inline constexpr int kExitInternalError = 2;
inline constexpr int kExitUsage = 64;
inline constexpr const char *kExitCodesHelp =
    "Exit codes: 0 success, 1 error in the query (or DuckDB refusing the SQL under `run`), "
    "2 internal error, 64 bad usage.\n";

// The text argument of a command: a positional QUERY ("-" reads standard
// input) or -f FILE, exactly one of them.
struct TextInput {
  std::string query;
  std::string file;
};

// Adds the QUERY positional and the -f/--file option to `cmd`.
std::shared_ptr<TextInput> add_text_input(CLI::App *cmd);

// The text the user gave. Raises CLI::ValidationError (a usage error) when
// neither or both forms are given or the file cannot be read.
std::string read_text_input(const TextInput &input);

// Prints a user error with its code, message and a caret under each of its
// locations in `text`; returns kExitUserError.
int print_user_error(const std::string &text, const shared::UserException &e);

// Prints the error being handled (`error`) as a user error or an internal
// one and returns the exit code for it.
int report_error(const std::string &text, std::exception_ptr error);

// The engine's one-time set-up (the function library and the hooks of the
// datamodel), made by each command that runs the engine, before its first
// use; a command that only runs SQL never pays for it. Idempotent.
void start_engine();

// The database a command runs its SQL on: the file `path`, or ":memory:".
// Both keep DuckDB's default worker threads: an in-memory run's SQL may still
// scan large files, and one thread would serialise that.
db::ConnectionOptions run_database_options(const std::string &path);

// What a command made and reads no more, when the process ends right after
// the command (main leaves by std::_Exit): kept, reachable, until the
// system takes the process's memory back at once, rather than freed one
// allocation at a time (a large request's records take a tenth of the run
// to free).
void keep_until_exit(std::shared_ptr<const void> made);
template <class T>
void leave_to_exit(T &&made) {
  keep_until_exit(std::make_shared<const std::decay_t<T>>(std::forward<T>(made)));
}

// Runs `body` and maps whatever it throws to an exit code. The engine's log
// records of a body that fails are dropped (see HeldLogs).
template <class Body>
int run_guarded(const std::string &text, Body &&body) {
  HeldLogs logs;
  try {
    const int status = body();
    logs.show();
    return status;
  } catch (...) {
    return report_error(text, std::current_exception());
  }
}

}  // namespace tarnwick::cli
