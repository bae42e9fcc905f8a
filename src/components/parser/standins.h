// Temporary stand-ins for shared foundations that are not merged yet: the
// statement-kind and language enumerations, the short hash, structured
// logging with capture for tests, and tracing spans. Everything the parser
// and orchestrator components need of them goes through this one header,
// so switching to the shared versions touches only this file and its .cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::standin {

// ---- enumerations -------------------------------------------------------

enum class CorvexActionType {
  CREATE_FEATURE, CREATE_FEATURES, ALTER_FEATURE, ALTER_FEATURES, DROP_FEATURE, DROP_FEATURES,
  PREPARE_PREPARED_STATEMENT, USE_GLOBAL_PROPERTIES, SELECT_FEATURES, SHOW_ENTITIES, DESCRIBE,
  SHOW_AVAILABLE_FEATURES, SHOW_CREATE_FEATURES, RUN_ANALYTICS, SHOW_ANALYTICS, RUN_INFERENCE,
  LOAD_SAMPLE_DATA, EXPLAIN, FORMAT, START_TRANSACTION, COMMIT_TRANSACTION,
};

enum class LanguageEnum { CORVEX, SQL, DUCKDB, TRINO, BIGQUERY, SNOWFLAKE, DATAFUSION, DATAFUSION_ARROW, QUERYPLAN };

enum class QueryModeEnum { CORVEX, SQL, JDBC, HYBRID };

std::string_view enum_name(CorvexActionType t);
std::string_view enum_name(LanguageEnum l);
std::string_view enum_name(QueryModeEnum m);
std::optional<CorvexActionType> action_type_from_name(std::string_view name);

// An enumeration member as a host value: one shared object per member, so
// that comparing two values compares member identity.
class EnumMemberObject : public shared::HostObject {
 public:
  EnumMemberObject(std::string enum_type, std::string name, int index)
      : enum_type_(std::move(enum_type)), name_(std::move(name)), index_(index) {}
  std::string type_name() const override { return enum_type_; }
  std::string str() const override { return name_; }
  std::string repr() const override { return "<" + enum_type_ + "." + name_ + ": '" + name_ + "'>"; }
  const std::string &name() const { return name_; }
  int index() const { return index_; }

 private:
  std::string enum_type_;
  std::string name_;
  int index_;
};

shared::Value action_type_value(CorvexActionType t);
// The member a value holds, or nullopt when it is no CorvexActionType member.
std::optional<CorvexActionType> action_type_of(const shared::Value &v);

// ---- short hash -----------------------------------------------------------

// Deterministic short hash over the case-insensitive alphabet (default) or
// the mixed-case one: SHA-256, read big-endian, written in base 32 / 57.
std::string alphanum_hash(std::string_view input, size_t length = 8, bool case_sensitive = false);

// ---- structured logging --------------------------------------------------

enum class LogLevel { Debug, Info, Warning, Error };
std::string_view level_name(LogLevel level);

struct LogRecord {
  std::string logger;
  LogLevel level;
  std::string message;
  shared::ValueMap fields;
};

// Writes one structured entry: to spdlog, and to every active capture.
void log(std::string_view logger, LogLevel level, std::string message, shared::ValueMap fields = {});

// Collects the records logged on this thread while it is alive (tests).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;
  const std::vector<LogRecord> &records() const { return records_; }

 private:
  friend void log(std::string_view, LogLevel, std::string, shared::ValueMap);
  std::vector<LogRecord> records_;
  LogCapture *previous_;
};

// ---- tracing --------------------------------------------------------------

// A named span around a unit of work; records nothing until tracing exists.
class Span {
 public:
  explicit Span(std::string_view name) : name_(name) {}
  std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

}  // namespace tarnwick::standin
