// Structured logging: one logger per module, events as a short text plus
// key/value fields, written through spdlog.
//
//   static const auto &logger = shared::log::get_logger("shared.context_vars");
//   logger.debug("duplicate_output_name overwrites", {{"output_name", name}, {"namespace", ns}});
//
// Field values are host Values, rendered with Python's str() form; a line
// reads `event key=value key=value`. The engine configures no output of its
// own: every module logger writes to one shared spdlog sink list whose
// default is stderr at warning level, and the host (or a test) replaces the
// sinks and level with set_sinks() / set_level(). `CapturedLogs` records
// events with their fields while it lives, for tests. `HeldLogs` keeps a
// thread's events back until it is known whether they are to be seen.
#pragma once

#include <spdlog/common.h>
#include <spdlog/sinks/sink.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/value.h"

namespace spdlog {
class logger;
}

namespace tarnwick::shared::log {

using Field = std::pair<std::string, Value>;
using Fields = std::vector<Field>;

class HeldLogs;

class Logger {
 public:
  explicit Logger(std::string module);
  const std::string &module() const { return module_; }
  void debug(std::string_view event, const Fields &fields = {}) const;
  void info(std::string_view event, const Fields &fields = {}) const;
  void warning(std::string_view event, const Fields &fields = {}) const;
  void error(std::string_view event, const Fields &fields = {}) const;
  void log(spdlog::level::level_enum level, std::string_view event, const Fields &fields) const;
  // Whether a record at `level` would be written or captured: callers that
  // build the event text check this first, so a discarded record costs no
  // formatting.
  bool enabled(spdlog::level::level_enum level) const;

 private:
  friend class HeldLogs;
  void emit(spdlog::level::level_enum level, std::string_view event, const Fields &fields) const;

  std::string module_;
  std::shared_ptr<spdlog::logger> impl_;
};

// The logger of `module`, created on first use and kept for the process.
const Logger &get_logger(std::string_view module);

// Output of every module logger.
void set_sinks(std::vector<spdlog::sink_ptr> sinks);
void set_level(spdlog::level::level_enum level);

struct LogRecord {
  std::string module;
  spdlog::level::level_enum level;
  std::string event;
  Fields fields;
};

// While alive, records every event of every logger (at any level).
class CapturedLogs {
 public:
  CapturedLogs();
  ~CapturedLogs();
  CapturedLogs(const CapturedLogs &) = delete;
  CapturedLogs &operator=(const CapturedLogs &) = delete;
  std::vector<LogRecord> records() const;
  // Records whose event text equals `event`.
  std::vector<LogRecord> find(std::string_view event) const;
};

// Events held back: what is logged on this thread while a `Holding` of the
// store lives is kept in it, neither written nor captured, until release()
// logs it all in its order; a store let go of unreleased drops it. Work done
// ahead of knowing whether its result stands (a statement walked before the
// rest of the text is known to parse) logs through one.
class HeldLogs {
 public:
  class Holding {
   public:
    explicit Holding(HeldLogs &held);
    ~Holding();
    Holding(const Holding &) = delete;
    Holding &operator=(const Holding &) = delete;

   private:
    HeldLogs *outer_;
  };

  HeldLogs() = default;
  HeldLogs(const HeldLogs &) = delete;
  HeldLogs &operator=(const HeldLogs &) = delete;
  // Logs the events held, as they were logged, and empties the store.
  void release();
  void drop() { events_.clear(); }

 private:
  friend class Logger;
  struct Event {
    const Logger *logger;
    spdlog::level::level_enum level;
    std::string event;
    Fields fields;
  };
  std::vector<Event> events_;
};

}  // namespace tarnwick::shared::log
