// Query events: one structured log entry per event, driven by a table of
// level and message per kind.
#include "components/orchestrator/events.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/parser/errors.h"
#include "shared/logging.h"
#include "shared/redaction.h"

namespace tarnwick::orchestrator {

namespace {

// Turns a query event into one structured log record and keeps credentials out of the SQL it
// carries. emit_event looks up level and message by the event's kind, stops early when that level
// is off, fills in the shared fields, then lets the event's virtual add_fields append its own. SQL
// text goes through sanitize_sql_for_logging, which chains redact_properties, the shared
// connection masking and the escaping of line breaks. Redaction is a single forward scan:
// redact_properties handles text outside quotes and hands each quoted stretch to redact_in_string.
constexpr std::string_view kLogger = "shared.events";

struct EventRow {
  QueryEventKind kind;
  std::string_view type_name;
  spdlog::level::level_enum level;
  std::string_view message;
};

// Rows stand in the order of the QueryEventKind enumerators, because row_of indexes by the enum's
// value and does not compare `kind`. A kind inserted in the middle of the enum needs its row at
// the same place, or later events would log with another kind's level and message.
constexpr std::array<EventRow, 9> kEvents = {{
    {QueryEventKind::QueryEvent, "QueryEvent", spdlog::level::warn, "Unknown event"},
    {QueryEventKind::QueryReceived, "QueryReceived", spdlog::level::info, "Query received"},
    {QueryEventKind::QueryParsed, "QueryParsed", spdlog::level::info, "Query parsed"},
    {QueryEventKind::EchoQueryDetected, "EchoQueryDetected", spdlog::level::info, "Echo query detected"},
    {QueryEventKind::FeaturesPersisted, "FeaturesPersisted", spdlog::level::info, "Features persisted"},
    {QueryEventKind::QueryTranspiled, "QueryTranspiled", spdlog::level::info, "Query transpiled"},
    {QueryEventKind::HybridQueryTranspiled, "HybridQueryTranspiled", spdlog::level::info,
     "Hybrid query transpiled"},
    {QueryEventKind::JDBCQueryTranspiled, "JDBCQueryTranspiled", spdlog::level::info, "JDBC query transpiled"},
    {QueryEventKind::SQLPassedThrough, "SQLPassedThrough", spdlog::level::info, "SQL passed through"},
}};

const EventRow &row_of(QueryEventKind kind) { return kEvents[static_cast<size_t>(kind)]; }

// ---- credential redaction -----------------------------------------------------

bool is_word(unsigned char c) { return std::isalnum(c) || c == '_'; }
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Property names whose values are secrets: the credential slots of the
// calls (USERNAME, PASSWORD, HEADERS) and the names of secrets.
bool is_credential_name(std::string_view word) {
  if (shared::is_secret_parameter_name(word)) return true;
  // Collected once, on the first call that gets this far, from the parameters marked secret in the
  // call signatures; a parameter newly marked there is picked up without a change here.
  static const std::vector<std::string> slots = [] {
    std::vector<std::string> out;
    for (const parser::CallSignature &sig : parser::call_signatures())
      for (const parser::CallParam &p : sig.params)
        if (p.secret) out.emplace_back(p.name);
    return out;
  }();
  // Only the word is folded, so PASSWORD matches a slot stored as `password`; slot names are
  // compared as stored.
  std::string lower(word);
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(slots.begin(), slots.end(), lower) != slots.end();
}

// End of a property value starting at i: the first "," or ")" outside
// quotes and nested brackets, or the end of the text.
size_t value_end(std::string_view s, size_t i) {
  // Counts brackets opened inside the value, with one counter for all three kinds. In `f(a, b), c`
  // the first comma is met at depth 1 and passed over, and the scan stops at the second, at depth
  // 0.
  int depth = 0;
  while (i < s.size()) {
    const char c = s[i];
    // A quoted stretch is jumped whole so that a comma or bracket in it cannot end the value.
    // Without a closing quote, the value runs to the end of the text.
    if (c == '\'' || c == '"' || c == '`') {
      size_t j = i + 1;
      while (j < s.size()) {
        if (s[j] == c) {
          if (j + 1 < s.size() && s[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      i = j < s.size() ? j + 1 : s.size();
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      // With nothing open, this bracket closes the list around the property, so it is left out of
      // the value.
      if (depth == 0) return i;
      --depth;
    }
    if (c == ',' && depth == 0) return i;
    ++i;
  }
  return i;
}

// End of a quoted stretch opening at i (a doubled delimiter stays inside),
// or the end of the text when it is not closed.
size_t quoted_end(std::string_view s, size_t i) {
  // s[i] must be the delimiter itself. The result is one past the closing one: for `'a''b'` the
  // pair at 2 and 3 is skipped and 6 is returned.
  const char q = s[i];
  size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == q) {
      if (j + 1 < s.size() && s[j + 1] == q) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return s.size();
}

// Inside a string (a connection text): key=value pairs with a credential
// key lose their value, up to the next separator.
std::string redact_in_string(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (is_word(s[i]) && (i == 0 || !is_word(s[i - 1]))) {
      size_t j = i;
      while (j < s.size() && is_word(s[j])) ++j;
      out.append(s.substr(i, j - i));
      if (j < s.size() && s[j] == '=' && is_credential_name(s.substr(i, j - i))) {
        // The separator stays in the output: `host=a;password=b;port=1` loses just the `b`.
        // Stopping at a quote also preserves the closing delimiter, which is part of the text
        // passed in.
        size_t v = j + 1;
        while (v < s.size() && !is_space(s[v]) && s[v] != '&' && s[v] != ';' && s[v] != '\'' && s[v] != '"') ++v;
        out += "=";
        out += shared::kRedactedSecret;
        i = v;
        continue;
      }
      i = j;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// Property assignments NAME = value with a credential name lose their value;
// strings are searched for key=value pairs but never taken for properties.
std::string redact_properties(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\'' || s[i] == '"' || s[i] == '`') {
      const size_t end = quoted_end(s, i);
      out += redact_in_string(s.substr(i, end - i));
      i = end;
      continue;
    }
    if (is_word(s[i]) && (i == 0 || !is_word(s[i - 1]))) {
      size_t j = i;
      while (j < s.size() && is_word(s[j])) ++j;
      size_t k = j;
      while (k < s.size() && is_space(s[k])) ++k;
      // A doubled equals sign is a comparison, not an assignment, and the word is then copied like
      // any other.
      const bool assignment = k < s.size() && s[k] == '=' && (k + 1 >= s.size() || s[k + 1] != '=');
      if (assignment && is_credential_name(s.substr(i, j - i))) {
        size_t v = k + 1;
        while (v < s.size() && is_space(s[v])) ++v;
        // Name, equals sign and the white space around it are copied unchanged, then the
        // placeholder goes in single quotes whatever form the value had. In `PASSWORD = 'a,b' , X
        // = 1` value_end passes the quoted comma and the trim gives back the blank, so ` , X = 1`
        // survives.
        out.append(s.substr(i, v - i));
        out.append(std::string("'") + shared::kRedactedSecret + "'");
        size_t end = value_end(s, v);
        while (end > v && is_space(s[end - 1])) --end;  // keep the white space before "," or ")"
        i = end;
        continue;
      }
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    out += s[i++];
  }
  return out;
}

}  // namespace

void QueryReceived::add_fields(shared::ValueMap &f) const { f.set("user_agent", shared::Value(user_agent)); }

QueryParsed::QueryParsed(std::string u, std::string p, std::string q, LanguageEnum l,
                         std::shared_ptr<const parser::AntlrActions> actions_)
    : QueryEvent(std::move(u), std::move(p), std::move(q), l), actions(std::move(actions_)) {
  // Tests the member, since the parameter has already been moved from. Null is refused here
  // because add_fields and same_added dereference the list without a check.
  if (!actions) throw parser::ArgumentTypeError("QueryParsed needs an AntlrActions");
}

void QueryParsed::add_fields(shared::ValueMap &f) const {
  f.set("action_count", shared::Value(static_cast<int64_t>(actions->size())));
}

FeaturesPersisted::FeaturesPersisted(std::string u, std::string p, std::string q, LanguageEnum l,
                                     shared::Value names)
    : QueryEvent(std::move(u), std::move(p), std::move(q), l), feature_names(std::move(names)) {
  // Checked at construction so that add_fields can call as_list for the count.
  if (!feature_names.is_list()) throw parser::ArgumentTypeError("feature_names must be a list");
}

void FeaturesPersisted::add_fields(shared::ValueMap &f) const {
  f.set("feature_names", feature_names);
  f.set("feature_count", shared::Value(static_cast<int64_t>(feature_names.as_list().size())));
}

template <QueryEventKind K>
void SqlTextEvent<K>::add_fields(shared::ValueMap &f) const {
  // The key is settled by the template argument. This text can hold the same credentials as the
  // query, so it gets the same sanitizing.
  f.set(K == QueryEventKind::SQLPassedThrough ? "sql" : "transpiled_sql",
        shared::Value(sanitize_sql_for_logging(sql_text)));
}

// The member's body lives in this source, so these instantiations are what other sources link
// against; a new SQL-text kind needs its own line here.
template struct SqlTextEvent<QueryEventKind::QueryTranspiled>;
template struct SqlTextEvent<QueryEventKind::HybridQueryTranspiled>;
template struct SqlTextEvent<QueryEventKind::JDBCQueryTranspiled>;
template struct SqlTextEvent<QueryEventKind::SQLPassedThrough>;

std::string_view event_type_name(QueryEventKind kind) { return row_of(kind).type_name; }

void emit_event(const QueryEvent &event) {
  const EventRow &row = row_of(event.kind());
  // A record that would be neither written nor captured is not built.
  const shared::log::Logger &logger = shared::log::get_logger(kLogger);
  if (!logger.enabled(row.level)) return;
  shared::ValueMap fields{
      {"user_id", shared::Value(event.user_id)},
      {"project_id", shared::Value(event.project_id)},
      // The query may carry credentials of source definitions: sanitized too.
      {"query", shared::Value(sanitize_sql_for_logging(event.query))},
      {"language", shared::Value(std::string(shared::enum_name(event.language)))},
  };
  // The plain base event alone carries its type name as a field; the other kinds are told apart by
  // their messages.
  if (event.kind() == QueryEventKind::QueryEvent) fields.set("event_type", shared::Value(row.type_name));
  event.add_fields(fields);
  shared::log::Fields entry;
  for (auto &[k, v] : fields) entry.emplace_back(k, v);
  logger.log(row.level, row.message, entry);
}

std::string sanitize_sql_for_logging(std::string_view sql) {
  // Redaction must precede the escaping below. Were a line feed before PASSWORD already written as
  // a backslash and `n`, the scan would read the word `nPASSWORD` and miss the name.
  const std::string redacted = shared::mask_connection_credentials(redact_properties(sql));
  std::string out;
  // Each escape turns one character into two; the extra 8 leaves room for a few before the string
  // has to grow.
  out.reserve(redacted.size() + 8);
  for (char c : redacted) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tarnwick::orchestrator
