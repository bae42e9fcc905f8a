// Format-before-execute settings: one process-wide record that the host sets
// to make the engine run each request in its formatted form, and the
// comparison log of texts before and after formatting.
//
// The engine never writes the host's record. A re-run marks itself with a
// request-scoped flag (`FormatRerunScope`), so that the nested dispatch does
// not re-run again while other threads keep seeing the host's setting.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::orchestrator {

// Fields are atomics so that the host may change the process-wide record
// while requests read it on other threads.
class FormatBeforeExecSettings {
 public:
  FormatBeforeExecSettings(bool enabled = false, int64_t width = 80, bool escaped = false, bool logging = false,
                           bool fix = false)
      : enabled_(enabled), width_(width), escaped_(escaped), logging_(logging), fix_(fix) {}
  FormatBeforeExecSettings(const FormatBeforeExecSettings &o)
      : FormatBeforeExecSettings(o.enabled(), o.width(), o.escaped(), o.logging(), o.fix()) {}
  FormatBeforeExecSettings &operator=(const FormatBeforeExecSettings &o) {
    set_enabled(o.enabled());
    set_width(o.width());
    set_escaped(o.escaped());
    set_logging(o.logging());
    set_fix(o.fix());
    return *this;
  }

  bool enabled() const { return enabled_.load(); }
  int64_t width() const { return width_.load(); }
  bool escaped() const { return escaped_.load(); }
  bool logging() const { return logging_.load(); }
  bool fix() const { return fix_.load(); }
  void set_enabled(bool v) { enabled_.store(v); }
  void set_width(int64_t v) { width_.store(v); }
  void set_escaped(bool v) { escaped_.store(v); }
  void set_logging(bool v) { logging_.store(v); }
  void set_fix(bool v) { fix_.store(v); }

  bool operator==(const FormatBeforeExecSettings &o) const {
    return enabled() == o.enabled() && width() == o.width() && escaped() == o.escaped() &&
           logging() == o.logging() && fix() == o.fix();
  }

 private:
  std::atomic<bool> enabled_;
  std::atomic<int64_t> width_;
  std::atomic<bool> escaped_;
  std::atomic<bool> logging_;
  std::atomic<bool> fix_;
};

// The process-wide record; all defaults (off) at load.
FormatBeforeExecSettings &format_before_exec();

// Whether this thread is inside a format-before-execute re-run.
bool in_format_rerun();
// Whether the dispatcher should take the format-before-execute road now:
// the host enabled it and this request is not already a re-run.
bool format_before_exec_active();

// Marks the current thread as re-running for its lifetime (restores the
// previous state on every exit path).
class FormatRerunScope {
 public:
  FormatRerunScope();
  ~FormatRerunScope();
  FormatRerunScope(const FormatRerunScope &) = delete;
  FormatRerunScope &operator=(const FormatRerunScope &) = delete;

 private:
  bool previous_;
};

inline constexpr std::string_view kFormatCompareDir = "logs/format_compare";

// "--* QUERY " + first 8 hex digits of MD5(original) + " *--\n".
std::string format_compare_marker(std::string_view original);

// Appends one block to original.txt, formatted.txt and original_formatted.txt
// in `dir` (created with its parents). Failures raise std::filesystem_error
// or std::system_error.
void log_format_compare(std::string_view original, std::string_view formatted,
                        const std::filesystem::path &dir = std::filesystem::path(kFormatCompareDir));

}  // namespace tarnwick::orchestrator
