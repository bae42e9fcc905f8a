// The terminal sink of the corvex commands (see cli_logging.h).
#include "cli_logging.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "shared/logging.h"

namespace tarnwick::cli {

namespace {

// The sink's state: a corvex process runs one command on one thread, and
// the sink's own mutex guards these.
bool g_verbose = false;
bool g_holding = false;
std::vector<std::string> g_held;

class ShortStderrSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg &msg) override {
    const auto level = spdlog::level::to_string_view(msg.level);
    std::string block =
        log_block(std::string(level.data(), level.size()), std::string(msg.payload.data(), msg.payload.size()));
    if (g_holding && !g_verbose) g_held.push_back(std::move(block));
    else std::cerr << block;
  }
  void flush_() override { std::cerr.flush(); }
};

}  // namespace

std::string log_block(const std::string &level_name, const std::string &text) {
  std::string shown = text;
  // Trailing line breaks would open an empty line inside the block.
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  if (shown.size() > kMaxLogRecordChars) {
    size_t cut = kMaxLogRecordChars;
    // Never cut a UTF-8 sequence in two.
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + " ... (" + std::to_string(text.size()) + " characters)";
  }
  std::string block = (level_name == "warning" || level_name == "warn" ? "warning" : level_name) + ": ";
  // Continuation lines are indented so that each record reads as one block.
  for (const char c : shown) {
    block += c;
    if (c == '\n') block += "  ";
  }
  return block + "\n";
}

void install_cli_logging() {
  shared::log::set_sinks({std::make_shared<ShortStderrSink>()});
  shared::log::set_level(spdlog::level::err);
}

void add_verbose_flag(CLI::App *cmd) {
  cmd->add_flag_callback(
      "-v,--verbose",
      [] {
        g_verbose = true;
        shared::log::set_level(spdlog::level::warn);
      },
      "Also show the engine's warnings");
}

HeldLogs::HeldLogs() {
  g_held.clear();
  g_holding = true;
}

HeldLogs::~HeldLogs() {
  g_holding = false;
  g_held.clear();
}

void HeldLogs::show() {
  for (const std::string &block : g_held) std::cerr << block;
  g_held.clear();
}

}  // namespace tarnwick::cli
