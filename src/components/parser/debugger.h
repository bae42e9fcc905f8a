// Debugger sinks: where the trace of a parse-tree walk goes. The trace
// listener writes each piece of text with `write_log`; the parse driver reads
// everything back with `get_logs` after the walk.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::parser {

class TarnwickDebuggerSink {
 public:
  virtual ~TarnwickDebuggerSink() = default;
  virtual void write_log(const std::string &log) = 0;
  virtual std::string get_logs() const = 0;
};

// Writes to a file it opens (emptied) at construction; never read back.
class FileDebuggerSink : public TarnwickDebuggerSink {
 public:
  explicit FileDebuggerSink(const std::string &log_file_path);
  void write_log(const std::string &log) override;
  std::string get_logs() const override { return ""; }

 private:
  std::ofstream log_file_;
};

class VarDebuggerSink : public TarnwickDebuggerSink {
 public:
  void write_log(const std::string &log) override { log_var.push_back(log); }
  std::string get_logs() const override;
  std::vector<std::string> log_var;
};

class NoOpDebuggerSink : public TarnwickDebuggerSink {
 public:
  void write_log(const std::string &) override {}
  std::string get_logs() const override { return ""; }
};

// None → no-op sink, "VAR" → in-memory sink; "FILE" and any other kind are
// refused ("FILE-SINK-NOT-SUPPORTED", "UNKNOWN-SINK").
std::unique_ptr<TarnwickDebuggerSink> get_antlr_debugger(const std::optional<std::string> &sink_type);

}  // namespace tarnwick::parser
