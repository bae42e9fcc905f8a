// Debugger sinks and the factory that picks one by kind.
#include "components/parser/debugger.h"

#include <system_error>

#include "components/parser/errors.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

// Opening truncates whatever the file held. An open failure throws here, so a constructed sink
// starts with a writable stream.
FileDebuggerSink::FileDebuggerSink(const std::string &path) : log_file_(path, std::ios::out | std::ios::trunc) {
  if (!log_file_) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
}

// The stream is tested after each write, so a failed insertion ends in an exception instead of a
// silently shortened trace.
void FileDebuggerSink::write_log(const std::string &log) {
  log_file_ << log;
  if (!log_file_) throw std::system_error(errno, std::generic_category(), "cannot write debug log");
}

// Joins the pieces in write order with nothing between them and leaves log_var untouched, so
// repeated calls return the same text plus anything written since.
std::string VarDebuggerSink::get_logs() const {
  std::string out;
  for (const auto &s : log_var) out += s;
  return out;
}

// Kinds are compared exactly, so "var" in lower case ends in the unknown-sink exception.
std::unique_ptr<TarnwickDebuggerSink> get_antlr_debugger(const std::optional<std::string> &sink_type) {
  if (!sink_type) return std::make_unique<NoOpDebuggerSink>();
  if (*sink_type == "FILE")
    throw shared::ApplicationException(codes::kFileSinkNotSupported, "FILE sink is not supported anymore");
  if (*sink_type == "VAR") return std::make_unique<VarDebuggerSink>();
  throw shared::ApplicationException(codes::kUnknownSink, "Unknown sink: " + *sink_type);
}

}  // namespace tarnwick::parser
