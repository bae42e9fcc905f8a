// What the engine's log reaches the terminal of a corvex user: errors
// always, warnings with --verbose; each record as one short block
// ("warning: ..." / "error: ..."), long texts cut, never the timestamps and
// module names meant for the engine's developers. Without --verbose, the
// error records of a command that fails are not shown: they tell of the
// failure that the command reports itself, once.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace tarnwick::cli {

// Longest record text shown; the rest is cut with a note of its length.
inline constexpr size_t kMaxLogRecordChars = 400;

// Installs the short stderr sink at error level (before any command runs).
void install_cli_logging();

// Adds -v/--verbose to `cmd`: warnings are shown as well.
void add_verbose_flag(CLI::App *cmd);

// While alive (and without --verbose), the records are held; show() prints
// those held so far, and the rest are dropped at the end.
class HeldLogs {
 public:
  HeldLogs();
  ~HeldLogs();
  HeldLogs(const HeldLogs &) = delete;
  HeldLogs &operator=(const HeldLogs &) = delete;
  void show();
};

// The block shown for one record of `level_name` ("warning", "error").
std::string log_block(const std::string &level_name, const std::string &text);

}  // namespace tarnwick::cli
