// Query events: the log entry of each kind, and the sanitized SQL fields.
#include <gtest/gtest.h>

#include "components/orchestrator/events.h"
#include "components/parser/errors.h"
#include "shared/logging.h"

namespace tarnwick::orchestrator {
namespace {

using shared::Value;
using shared::ValueMap;
using LogLevel = spdlog::level::level_enum;

// The lookup returns the first field with this name. An absent key yields the visible string
// "<missing>" instead of an exception, so the caller's equality check fails with a readable value.
Value field(const shared::log::LogRecord &r, const std::string &key) {
  for (const auto &[k, v] : r.fields)
    if (k == key) return v;
  return Value("<missing>");
}

// Events are held by base pointer and passed to emit_event as a base reference, so the level,
// message and extra fields must come from the object's dynamic type. Every row goes through the
// same checks after the table.
TEST(EmitEvent, EntryPerKind) {
  auto actions = std::make_shared<parser::AntlrActions>();
  // The real line break matters: the log entry is expected to show it as a backslash followed by
  // n, which a one-line query could not prove.
  const std::string q = "SELECT f\nFROM t";
  struct Case {
    std::shared_ptr<QueryEvent> event;
    LogLevel level;
    std::string message;
    // Fields expected after the four common ones. Their order in this map is also the order in
    // which the entry must list them.
    ValueMap added;
  };
  // The SQL texts cover a line feed, a carriage return with line feed, a tab and a text that
  // already holds a backslash and n. That last one must come out unchanged, so existing escapes
  // are not doubled. The final row emits the plain base event, which takes the fallback road: a
  // warning that carries the type name.
  const std::vector<Case> cases = {
      {std::make_shared<QueryReceived>("u", "p", q, LanguageEnum::TRINO, "agent/1"), spdlog::level::info,
       "Query received", ValueMap{{"user_agent", Value("agent/1")}}},
      {std::make_shared<QueryParsed>("u", "p", q, LanguageEnum::TRINO, actions), spdlog::level::info, "Query parsed",
       ValueMap{{"action_count", Value(0)}}},
      {std::make_shared<EchoQueryDetected>("u", "p", q, LanguageEnum::TRINO), spdlog::level::info, "Echo query detected",
       ValueMap{}},
      {std::make_shared<FeaturesPersisted>("u", "p", q, LanguageEnum::TRINO, Value::list()), spdlog::level::info,
       "Features persisted", ValueMap{{"feature_names", Value::list()}, {"feature_count", Value(0)}}},
      {std::make_shared<QueryTranspiled>("u", "p", q, LanguageEnum::TRINO, "a\nb"), spdlog::level::info,
       "Query transpiled", ValueMap{{"transpiled_sql", Value("a\\nb")}}},
      {std::make_shared<HybridQueryTranspiled>("u", "p", q, LanguageEnum::TRINO, "a\r\nb"), spdlog::level::info,
       "Hybrid query transpiled", ValueMap{{"transpiled_sql", Value("a\\r\\nb")}}},
      {std::make_shared<JDBCQueryTranspiled>("u", "p", q, LanguageEnum::TRINO, "a\tb"), spdlog::level::info,
       "JDBC query transpiled", ValueMap{{"transpiled_sql", Value("a\\tb")}}},
      {std::make_shared<SQLPassedThrough>("u", "p", q, LanguageEnum::TRINO, "x\\ny"), spdlog::level::info,
       "SQL passed through", ValueMap{{"sql", Value("x\\ny")}}},
      {std::make_shared<QueryEvent>("u", "p", q, LanguageEnum::TRINO), spdlog::level::warn, "Unknown event",
       ValueMap{{"event_type", Value("QueryEvent")}}},
  };
  for (const auto &c : cases) {
    // The capture is created anew for each row, so the count of one below refers to this event
    // alone.
    shared::log::CapturedLogs logs;
    emit_event(*c.event);
    const auto records = logs.records();
    // This has to be an ASSERT, because the next line reads the first record and would run past
    // the end of an empty list.
    ASSERT_EQ(records.size(), 1u) << c.message;
    const auto &r = records[0];
    EXPECT_EQ(r.level, c.level) << c.message;
    EXPECT_EQ(r.event, c.message);
    std::vector<std::string> keys;
    for (const auto &[k, v] : r.fields) keys.push_back(k);
    std::vector<std::string> expected_keys = {"user_id", "project_id", "query", "language"};
    for (const auto &[k, v] : c.added) expected_keys.push_back(k);
    // Comparing whole vectors pins order and completeness: a surplus, missing or moved field fails
    // here, even if its value would pass the lookups below.
    EXPECT_EQ(keys, expected_keys) << c.message;
    EXPECT_EQ(field(r, "query"), Value("SELECT f\\nFROM t"));
    EXPECT_EQ(field(r, "language"), Value("TRINO"));
    for (const auto &[k, v] : c.added) EXPECT_EQ(field(r, k), v) << c.message << " " << k;
  }
}

// Covers the value side of the events: the action list is held by shared pointer without a copy,
// equality looks at type and content, and constructors refuse arguments of the wrong kind.
TEST(EmitEvent, ActionsAreSharedAndRecordsCompare) {
  auto actions = std::make_shared<parser::AntlrActions>();
  QueryParsed a("u", "p", "q", LanguageEnum::DUCKDB, actions);
  QueryParsed b("u", "p", "q", LanguageEnum::DUCKDB, actions);
  EXPECT_EQ(a.actions.get(), actions.get());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == QueryParsed("u", "p", "q", LanguageEnum::TRINO, actions));
  // Both sides hold the same four values and differ only in their class, so equality has to
  // compare the type as well as the fields.
  EXPECT_FALSE(QueryEvent("u", "p", "q", LanguageEnum::TRINO) == EchoQueryDetected("u", "p", "q", LanguageEnum::TRINO));
  // The features argument has to be a list, so a plain string value is refused at construction
  // rather than when the event is emitted. The same holds for a null action list on the next line.
  EXPECT_THROW(FeaturesPersisted("u", "p", "q", LanguageEnum::TRINO, Value("f")), parser::ArgumentTypeError);
  EXPECT_THROW(QueryParsed("u", "p", "q", LanguageEnum::TRINO, nullptr), parser::ArgumentTypeError);
}

TEST(SanitizeSql, CredentialsAreRedacted) {
  // Each pair is input and expected output. A quoted value is replaced whole, including a doubled
  // quote and a comma inside it, and a ROW(...) value collapses to one marker. Names match in
  // either case and as part of a longer name such as API_TOKEN. Left alone are a comparison with
  // ==, an assignment inside a string literal, an @ in a URL's query part and the column
  // passwords_count.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\nb", "a\\nb"},
      {"a\r\n\tb", "a\\r\\n\\tb"},
      {"x\\ny", "x\\ny"},
      {"SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'hunter2', TIMEOUT = 5))",
       "SOURCE_REDIS('redis://h' WITH (USERNAME = '***REDACTED***', PASSWORD = '***REDACTED***', TIMEOUT = 5))"},
      {"source_http('https://api' with (headers = ROW('Bearer abc' AS authorization, 'x,y' AS k), path = '/v1'))",
       "source_http('https://api' with (headers = '***REDACTED***', path = '/v1'))"},
      {"WITH (password='it''s, secret')", "WITH (password='***REDACTED***')"},
      {"WITH (API_TOKEN = 'abc')", "WITH (API_TOKEN = '***REDACTED***')"},
      {"SELECT 'redis://user:pw@host:6379/0'", "SELECT 'redis://***REDACTED***@host:6379/0'"},
      {"SELECT 'https://host/path?a=b@c'", "SELECT 'https://host/path?a=b@c'"},
      {"WHERE password == 'x'", "WHERE password == 'x'"},
      {"SOURCE_JDBC('jdbc:pg://h/db?user=me&pwd=pw&ssl=1')", "SOURCE_JDBC('jdbc:pg://h/db?user=me&pwd=***REDACTED***&ssl=1')"},
      {"SELECT 'password = x' AS note", "SELECT 'password = x' AS note"},
      {"SELECT passwords_count FROM t", "SELECT passwords_count FROM t"},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(sanitize_sql_for_logging(in), out) << in;

  shared::log::CapturedLogs logs;
  // The same redaction has to be applied on the way into the log, not just when the function is
  // called directly.
  emit_event(QueryReceived("u", "p", "SELECT SOURCE_REDIS('r' WITH (PASSWORD = 's3cret'))", LanguageEnum::TRINO, "a"));
  EXPECT_EQ(field(logs.records().at(0), "query"), Value("SELECT SOURCE_REDIS('r' WITH (PASSWORD = '***REDACTED***'))"));
}

}  // namespace
}  // namespace tarnwick::orchestrator
