// PostgreSQL registry session: libpq calls, parameter and result text, the
// project transaction and the checks made when the engine connects.
#include "components/registry/dunvell/postgres_registry_session.h"

#include "components/registry/dunvell/libpq_api.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "components/registry/dunvell/duckdb_registry_session.h"
#include "components/registry/dunvell/error_codes.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tarnwick::registry {

using shared::ApplicationException;

namespace {

// Runs registry statements on a PostgreSQL connection, with the request's project set in the
// transaction so that row-level security can filter by it. `execute` renumbers the placeholders,
// then uses `run` inside a transaction begun with `begin`, or `run_alone`, which sends the project
// setting along with the statement. Server errors go through `fail`, which also notes a connection
// lost in mid-transaction; from then on `begin` and `execute` refuse until `rollback` or `commit`
// clears that mark. Outside a transaction, a connection known to be broken is replaced before the
// next statement.
struct ResultDeleter {
  void operator()(PGresult *r) const { libpq_api().PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Type identifiers of the built-in types the registry reads.
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26, kFloat4Oid = 700,
              kFloat8Oid = 701, kNumericOid = 1700, kTimestampOid = 1114, kTimestampTzOid = 1184;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from 1 March, which puts the leap day last. For 1970-01-01 y becomes 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: -1 gives
  // -400 / 400 = -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Takes the same steps backwards. For z = 0, doe is 135080, yoe 369, doy 306 and mp 10, which
// gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
void civil_from_days(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365; without that, late days of the era would land
  // in the following year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Rounds down where C++ rounds toward zero: -1 over a day's microseconds gives -1, not 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A UTC timestamp as PostgreSQL reads it.
std::string timestamp_text(int64_t micros) {
  // Rounding down keeps `rest` within 0 to one day less a microsecond, also before 1970: -1 gives
  // day -1 and rest 86399999999, written "1969-12-31 23:59:59.999999+00".
  const int64_t days = floor_div(micros, 86400000000LL);
  int64_t rest = micros - days * 86400000000LL;
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%06lld+00", static_cast<long long>(y), m, d,
                static_cast<long long>(rest / 3600000000LL), static_cast<long long>(rest / 60000000LL % 60),
                static_cast<long long>(rest / 1000000LL % 60), static_cast<long long>(rest % 1000000LL));
  return buf;
}

// "2026-12-17 20:10:31.123456+00" (the session writes times in UTC).
Value timestamp_value(const char *text) {
  long long y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
  int used = 0;
  // `%n` does not count toward the result, so 6 means that all fields were read. Text of another
  // shape, such as "infinity", is returned as a string.
  if (std::sscanf(text, "%lld-%u-%u %u:%u:%u%n", &y, &mo, &d, &h, &mi, &s, &used) < 6) return Value(std::string(text));
  int64_t frac = 0;
  const char *p = text + used;
  if (*p == '.') {
    int digits = 0;
    // Brings the fraction to microseconds: ".5" is read as 5 and padded to 500000. Digits past the
    // sixth are stepped over so that `p` still reaches the offset.
    for (++p; *p >= '0' && *p <= '9'; ++p, ++digits)
      if (digits < 6) frac = frac * 10 + (*p - '0');
    for (; digits < 6; ++digits) frac *= 10;
  }
  int64_t offset_seconds = 0;
  if (*p == '+' || *p == '-') {
    const int sign = *p == '-' ? -1 : 1;
    unsigned oh = 0, om = 0;
    std::sscanf(p + 1, "%u:%u", &oh, &om);
    // The minutes are optional and stay 0 for "+00". "+05:30" gives 19800 seconds, subtracted
    // below to arrive at UTC.
    offset_seconds = sign * static_cast<int64_t>(oh * 3600 + om * 60);
  }
  const int64_t seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset_seconds;
  return Value(shared::Timestamp{seconds * 1000000 + frac, false});
}

// PostgreSQL spells the special values this way. Other numbers get the shortest text that reads
// back as the same double.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// The text form of a bound parameter (null is passed as no text).
std::string param_text(const Value &v) {
  // Parameters go to the server as text without a type, so each form must be one PostgreSQL can
  // parse for the type it infers from the statement.
  switch (v.kind()) {
    case Value::Kind::Bool: return v.as_bool() ? "true" : "false";
    case Value::Kind::Int: return std::to_string(v.as_int());
    case Value::Kind::Float: return float_text(v.as_float());
    case Value::Kind::String: {
      // PostgreSQL text cannot hold NUL; cutting the value there would store another value.
      if (v.as_string().find('\0') != std::string::npos)
        throw RegistryDatabaseError("A text value holding a NUL character cannot be stored in the registry");
      return v.as_string();
    }
    case Value::Kind::Timestamp: return timestamp_text(v.get<shared::Timestamp>().micros);
    case Value::Kind::Uuid: return v.get<shared::Uuid>().str();
    case Value::Kind::Decimal: return v.get<shared::Decimal>().text;
    case Value::Kind::BigInt: return v.get<shared::BigInt>().text;
    // Nulls do not reach this point, since `Bound` skips them. Kinds without a text form are
    // refused, not guessed.
    default: throw RegistryDatabaseError("A value of this kind cannot be bound as a registry parameter");
  }
}

Value column_value(const PGresult *r, int row, int col) {
  // Must come first: for NULL, libpq returns an empty string as the value, which could not be told
  // from a stored empty text.
  if (libpq_api().PQgetisnull(r, row, col)) return Value();
  const char *text = libpq_api().PQgetvalue(r, row, col);
  switch (libpq_api().PQftype(r, col)) {
    case kBoolOid: return Value(text[0] == 't');
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid: return Value(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
    case kFloat4Oid:
    case kFloat8Oid:
    // Numerics become doubles too, so digits beyond a double's precision are not kept.
    case kNumericOid: return Value(std::strtod(text, nullptr));
    case kTimestampOid:
    case kTimestampTzOid: return timestamp_value(text);
    // Types not listed above, JSON among them, stay as the server's text.
    default: return Value(std::string(text, static_cast<size_t>(libpq_api().PQgetlength(r, row, col))));
  }
}

// The first two characters of an SQLSTATE are its class: 23505 (unique violation) is Constraint,
// 42P01 (undefined table) is Programming. A null state, as when there is no server result, is
// Other.
RegistryDatabaseError::Kind kind_of_sqlstate(const char *sqlstate) {
  if (sqlstate && std::strncmp(sqlstate, "23", 2) == 0) return RegistryDatabaseError::Kind::Constraint;
  if (sqlstate && std::strncmp(sqlstate, "42", 2) == 0) return RegistryDatabaseError::Kind::Programming;
  return RegistryDatabaseError::Kind::Other;
}

// The first line of a server message, without the severity prefix.
std::string first_line(const char *message) {
  // A null message becomes an empty one. Cutting at the line break also drops the DETAIL and HINT
  // lines, and DETAIL can quote stored values.
  std::string s = message ? message : "";
  for (const char *prefix : {"ERROR:  ", "FATAL:  "})
    if (s.rfind(prefix, 0) == 0) s.erase(0, std::strlen(prefix));
  const size_t nl = s.find('\n');
  if (nl != std::string::npos) s.erase(nl);
  return s;
}

// The project of the request's identity; none without an identity (which
// then sees no row).
std::string identity_project() {
  // The identity is looked up on each call. It may be a map with the key `project_id` or an object
  // with that attribute; a value that is not a string counts as no project.
  Value identity = shared::get_user_context();
  std::optional<Value> project;
  if (identity.is_map()) {
    if (const Value *p = identity.as_map().find("project_id")) project = *p;
  } else if (identity.is_object() && identity.as_object()) {
    project = identity.as_object()->get_attr("project_id");
  }
  return project && project->is_string() ? project->as_string() : "";
}

// The advisory-lock key of a project (FNV-1a, 64 bits, stable across
// processes and versions).
int64_t project_lock_key(const std::string &project) {
  uint64_t h = 1469598103934665603ULL;
  // The prefix is hashed along with the name, and the multiplication wraps at 64 bits by design of
  // unsigned arithmetic.
  for (unsigned char c : std::string("tw.registry/") + project) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  // The lock function takes a signed bigint, so keys with the top bit set appear as negative
  // numbers.
  return static_cast<int64_t>(h);
}

}  // namespace

std::string number_placeholders(const std::string &sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      // A doubled quote inside a literal closes it and reopens it at once, so 'it''s ?' is still
      // copied unchanged.
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      if (i + 1 < sql.size() && sql[i + 1] == '?') {
        out += '?';
        ++i;
      } else {
        out += '$';
        out += std::to_string(++n);
      }
    } else {
      out += c;
    }
  }
  return out;
}

// Takes the connection string apart and blots out its values wherever they occur in `text`. If the
// string cannot be parsed, `text` comes back as it was; `ensure_connected` calls this only after a
// successful parse.
std::string redact_conninfo(const std::string &text, const std::string &conninfo) {
  std::string out = text;
  char *error = nullptr;
  PQconninfoOption *options = libpq_api().PQconninfoParse(conninfo.c_str(), &error);
  if (error) libpq_api().PQfreemem(error);
  if (!options) return out;
  for (PQconninfoOption *o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    const std::string value = o->val;
    // Short values other than a password would only blot out ordinary words.
    if (value.size() < 3 && std::strcmp(o->keyword, "password") != 0) continue;
    // The search resumes after the three stars just written. Otherwise a value made of stars would
    // match its own replacement without end.
    for (size_t at = out.find(value); at != std::string::npos; at = out.find(value, at + 3)) out.replace(at, value.size(), "***");
  }
  libpq_api().PQconninfoFree(options);
  return out;
}

PostgresRegistrySession::PostgresRegistrySession(std::string conninfo) : conninfo_(std::move(conninfo)) {}

PostgresRegistrySession::~PostgresRegistrySession() {
  // An exception leaving a destructor ends the process, so a failing rollback is swallowed;
  // closing the connection ends the transaction anyway.
  try {
    rollback();
  } catch (...) {
  }
  if (conn_) libpq_api().PQfinish(conn_);
}

// Connects without looking at the tables, so it also works on a database where they are not
// installed; `open` adds that check.
std::shared_ptr<PostgresRegistrySession> PostgresRegistrySession::connect(const std::string &conninfo) {
  auto session = std::make_shared<PostgresRegistrySession>(conninfo);
  session->ensure_connected();
  return session;
}

std::shared_ptr<PostgresRegistrySession> PostgresRegistrySession::open(const std::string &conninfo) {
  auto session = connect(conninfo);
  session->check_registry();
  return session;
}

void PostgresRegistrySession::ensure_connected() {
  // `PQstatus` reports what libpq already knows and does not ask the server. A connection dropped
  // while idle is noticed only by the next statement.
  if (conn_ && libpq_api().PQstatus(conn_) == CONNECTION_OK) return;
  if (conn_) {
    libpq_api().PQfinish(conn_);
    // Cleared at once, because the steps below can throw and the destructor must not finish the
    // same connection again.
    conn_ = nullptr;
  }
  const std::string prefix = "Could not connect to the registry database (PostgreSQL): ";
  // An unreadable connection string is never echoed: libpq's message
  // quotes the part it could not read, which may be a password.
  char *parse_error = nullptr;
  PQconninfoOption *parsed = libpq_api().PQconninfoParse(conninfo_.c_str(), &parse_error);
  if (parse_error) libpq_api().PQfreemem(parse_error);
  if (!parsed)
    throw ApplicationException(codes::kDatabaseConnectionFailed, prefix + "the connection string is not valid");
  libpq_api().PQconninfoFree(parsed);

  pg_conn *c = libpq_api().PQconnectdb(conninfo_.c_str());
  // libpq returns null only when it cannot allocate the connection object; other failures give an
  // object with a bad status, which must still be finished.
  if (!c) throw ApplicationException(codes::kDatabaseConnectionFailed, prefix + "out of memory");
  if (libpq_api().PQstatus(c) != CONNECTION_OK) {
    // Copied before `PQfinish`, which frees the buffer the message lives in.
    std::string why = libpq_api().PQerrorMessage(c);
    libpq_api().PQfinish(c);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    throw ApplicationException(codes::kDatabaseConnectionFailed, prefix + redact_conninfo(why, conninfo_));
  }
  conn_ = c;
  // Server notices (an IF EXISTS that found nothing) are not errors and are
  // not printed.
  libpq_api().PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
  // Stored times are UTC; reading them back must not depend on the server's zone.
  run("SET TimeZone TO 'UTC'", {});
}

// Run by `open` before the session is handed out. It checks that the schema version is one this
// engine reads, then that row-level security really binds this connection.
void PostgresRegistrySession::check_registry() {
  Value version;
  try {
    version = execute("SELECT max(version) FROM registry_schema").rows.at(0).at(0);
  } catch (const RegistryDatabaseError &e) {
    throw ApplicationException(codes::kDatabaseConnectionFailed,
                               std::string("The registry tables are not installed in this database, or this role may "
                                           "not read them: ") + e.what());
  }
  // `max` over an empty table is NULL, which is not an integer and is reported as version "none".
  if (!version.is_int() || version.as_int() > kRegistrySchemaVersion)
    throw ApplicationException(codes::kRegistrySchemaVersionUnsupported,
                               "The registry database has schema version " +
                                   (version.is_int() ? std::to_string(version.as_int()) : std::string("none")) +
                                   "; this engine reads up to version " + std::to_string(kRegistrySchemaVersion));
  // Both tables must hold every role, their owner included, to the project
  // setting, and this role may not be one that row-level security ignores.
  Row guard = execute(
                  "SELECT (SELECT count(*) FROM pg_class c WHERE c.oid IN (to_regclass('features'), "
                  "to_regclass('features_computed')) AND c.relrowsecurity AND c.relforcerowsecurity "
                  "AND EXISTS (SELECT 1 FROM pg_policy p WHERE p.polrelid = c.oid "
                  "AND pg_get_expr(p.polqual, p.polrelid) LIKE ? AND pg_get_expr(p.polwithcheck, p.polrelid) LIKE ?)), "
                  "(SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user)",
                  {Value(std::string("%") + kPostgresProjectSetting + "%"),
                   Value(std::string("%") + kPostgresProjectSetting + "%")})
                  .rows.at(0);
  // The count is 2 only if `features` and `features_computed` both exist, have row security
  // enabled and forced, and have a policy naming the project setting in its read condition and its
  // write check.
  if (guard.at(0).as_int() != 2)
    throw ApplicationException(codes::kRegistryRowSecurityMissing,
                               "The registry tables of this database are not held to the project setting by forced "
                               "row-level security; install them with install_postgres_registry");
  if (guard.at(1).truthy())
    throw ApplicationException(codes::kRegistryRowSecurityMissing,
                               "The registry connects as a role that bypasses row-level security (a superuser, or "
                               "BYPASSRLS); connect as the registry's runtime role");
}

namespace {

// Parameter texts and the pointers libpq reads (null for SQL NULL).
struct Bound {
  // `values` points into these strings. They are sized once and not resized after, and the object
  // must outlive the libpq call that reads it.
  std::vector<std::string> texts;
  std::vector<const char *> values;
  explicit Bound(const std::vector<Value> &params) : texts(params.size()), values(params.size(), nullptr) {
    for (size_t i = 0; i < params.size(); ++i) {
      // Leaves the pointer null, which libpq sends as NULL: {7, null} gives the pointers "7" and
      // null.
      if (params[i].is_null()) continue;
      texts[i] = param_text(params[i]);
      values[i] = texts[i].c_str();
    }
  }
  int size() const { return static_cast<int>(values.size()); }
};

// Copies names and values out, so the rows stay valid after the result is cleared. The caller
// still owns `r`.
Rows rows_of(const PGresult *r) {
  Rows out;
  const int ncols = libpq_api().PQnfields(r), nrows = libpq_api().PQntuples(r);
  out.columns.reserve(ncols);
  for (int c = 0; c < ncols; ++c) out.columns.emplace_back(libpq_api().PQfname(r, c));
  out.rows.reserve(nrows);
  for (int row = 0; row < nrows; ++row) {
    Row values;
    values.reserve(ncols);
    for (int c = 0; c < ncols; ++c) values.push_back(column_value(r, row, c));
    out.rows.push_back(std::move(values));
  }
  return out;
}

}  // namespace

// Sends one statement on the current connection as it is: no reconnecting and no project setting,
// which is why `ensure_connected` and `enter_project_transaction` can use it. Commands without
// rows return empty `Rows`.
Rows PostgresRegistrySession::run(const std::string &sql, const std::vector<Value> &params) {
  Bound bound(params);
  Result r(libpq_api().PQexecParams(conn_, sql.c_str(), bound.size(), nullptr, bound.values.data(), nullptr, nullptr, 0));
  const ExecStatusType status = r ? libpq_api().PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK) return {};
  if (status == PGRES_TUPLES_OK) return rows_of(r.get());
  fail(first_line(r ? libpq_api().PQresultErrorMessage(r.get()) : libpq_api().PQerrorMessage(conn_)),
       r ? libpq_api().PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr);
}

Rows PostgresRegistrySession::run_alone(const std::string &sql, const std::vector<Value> &params) {
  // The project setting and the statement go as one pipeline: without a
  // BEGIN they share the implicit transaction that ends at the sync (which
  // also ends the setting, and rolls back on an error), in one round trip.
  Bound bound(params);
  // Held in a local because `project_value` points into it until the query is sent.
  const std::string project = identity_project();
  const char *project_value[1] = {project.c_str()};
  if (!libpq_api().PQenterPipelineMode(conn_)) fail(first_line(libpq_api().PQerrorMessage(conn_)), nullptr);
  const bool sent =
      libpq_api().PQsendQueryParams(conn_, "SELECT set_config('tw.project_id', $1, true)", 1, nullptr, project_value, nullptr,
                        nullptr, 0) &&
      libpq_api().PQsendQueryParams(conn_, sql.c_str(), bound.size(), nullptr, bound.values.data(), nullptr, nullptr, 0) &&
      libpq_api().PQpipelineSync(conn_);
  Result results[2];
  bool complete = sent;
  // Results arrive in the order sent: first the setting, then the statement. A missing one means
  // the pipeline broke.
  for (int q = 0; q < 2 && complete; ++q) {
    results[q].reset(libpq_api().PQgetResult(conn_));
    if (!results[q]) {
      complete = false;
      break;
    }
    // Each query's results end with a null.
    while (PGresult *extra = libpq_api().PQgetResult(conn_)) libpq_api().PQclear(extra);
  }
  if (complete) {
    // The sync has a result of its own. It must be read before pipeline mode can be left.
    Result sync(libpq_api().PQgetResult(conn_));
    complete = sync && libpq_api().PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
  }
  if (!complete || !libpq_api().PQexitPipelineMode(conn_)) {
    // The connection is in no state to go on with: the next statement makes a new one.
    std::string message = first_line(libpq_api().PQerrorMessage(conn_));
    libpq_api().PQfinish(conn_);
    conn_ = nullptr;
    throw RegistryDatabaseError("The connection to the registry database was lost: " + message);
  }
  // In order, so the error that came first is raised: if the setting fails, the statement is only
  // marked as aborted, which is not a fatal status.
  for (const Result &r : results) {
    const ExecStatusType status = libpq_api().PQresultStatus(r.get());
    if (status == PGRES_FATAL_ERROR)
      fail(first_line(libpq_api().PQresultErrorMessage(r.get())), libpq_api().PQresultErrorField(r.get(), PG_DIAG_SQLSTATE));
  }
  const ExecStatusType status = libpq_api().PQresultStatus(results[1].get());
  if (status == PGRES_TUPLES_OK) return rows_of(results[1].get());
  if (status == PGRES_COMMAND_OK) return {};
  fail(first_line(libpq_api().PQresultErrorMessage(results[1].get())), nullptr);
}

// Throws on both paths. `sqlstate` may point into the caller's result, which lives until the
// exception unwinds it.
void PostgresRegistrySession::fail(const std::string &message, const char *sqlstate) {
  const RegistryDatabaseError::Kind kind = kind_of_sqlstate(sqlstate);
  if (libpq_api().PQstatus(conn_) != CONNECTION_OK) {
    // The server is gone and so is whatever the transaction did.
    if (in_transaction_) lost_in_transaction_ = true;
    // With the flag down, `rollback` sends nothing to a dead connection; the other flag makes
    // `execute` refuse, so later statements do not run outside the transaction they belonged to.
    in_transaction_ = false;
    throw RegistryDatabaseError("The connection to the registry database was lost: " + message, kind);
  }
  throw RegistryDatabaseError(message, kind);
}

void PostgresRegistrySession::enter_project_transaction() {
  run("BEGIN", {});
  // Set before the next statement so that the handler's `rollback` really sends ROLLBACK if the
  // setting or the lock fails.
  in_transaction_ = true;
  try {
    const std::string project = identity_project();
    // Both last until the transaction ends. The lock makes a second transaction on the same
    // project wait here, and the project stays the one read at this point even if the identity
    // changes later.
    run("SELECT set_config('tw.project_id', $1, true), pg_advisory_xact_lock($2::bigint)",
        {Value(project), Value(project_lock_key(project))});
  } catch (...) {
    // A second failure must not hide the first. The rollback also clears the lost mark, so a later
    // `begin` can reconnect.
    try {
      rollback();
    } catch (...) {
    }
    throw;
  }
}

void PostgresRegistrySession::begin() {
  if (lost_in_transaction_)
    throw RegistryDatabaseError("The connection to the registry database was lost inside the transaction; roll back first");
  // Transactions do not nest: a second `begin` joins the open one, and the first `commit` ends it.
  if (in_transaction_) return;
  ensure_connected();
  enter_project_transaction();
}

void PostgresRegistrySession::commit() {
  if (lost_in_transaction_) {
    // Clears the mark as it reports the loss, so the session can be used again after the
    // exception.
    lost_in_transaction_ = false;
    throw RegistryDatabaseError("The connection to the registry database was lost inside the transaction; nothing was committed");
  }
  if (!in_transaction_) return;
  if (libpq_api().PQtransactionStatus(conn_) == PQTRANS_INERROR) {
    // The server would answer COMMIT with a silent rollback.
    rollback();
    throw RegistryDatabaseError("The registry transaction had failed and was rolled back; nothing was committed");
  }
  // Lowered before COMMIT is sent. If the connection dies there, `fail` raises the error without
  // marking a lost transaction, and the next `begin` can reconnect.
  in_transaction_ = false;
  run("COMMIT", {});
}

// Also the way out of a lost transaction. Without an open transaction it does nothing more, so
// calling it twice is harmless.
void PostgresRegistrySession::rollback() {
  lost_in_transaction_ = false;
  if (!in_transaction_) return;
  in_transaction_ = false;
  // The server discards the open transaction of a connection that is gone, so there is nothing to
  // send.
  if (!conn_ || libpq_api().PQstatus(conn_) != CONNECTION_OK) return;
  try {
    run("ROLLBACK", {});
  } catch (const RegistryDatabaseError &) {
    // A connection that died here took the transaction with it.
    if (libpq_api().PQstatus(conn_) == CONNECTION_OK) throw;
  }
}

Rows PostgresRegistrySession::execute(const std::string &sql, const std::vector<Value> &params) {
  if (lost_in_transaction_)
    throw RegistryDatabaseError("The connection to the registry database was lost inside the transaction; roll back first");
  const std::string numbered = number_placeholders(sql);
  // Inside a transaction there is no reconnecting, because a new connection would not hold the
  // earlier changes. The project was already set by `begin`.
  if (in_transaction_) return run(numbered, params);
  ensure_connected();
  return run_alone(numbered, params);
}

// True when only a rollback can help: the connection was lost, or an earlier error makes the
// server refuse further statements.
bool PostgresRegistrySession::in_failed_transaction() const {
  return lost_in_transaction_ || (conn_ && in_transaction_ && libpq_api().PQtransactionStatus(conn_) == PQTRANS_INERROR);
}

int PostgresRegistrySession::backend_pid() const { return conn_ ? libpq_api().PQbackendPID(conn_) : 0; }

// Uses the simple query protocol, which accepts several statements in one text. It takes no
// parameters, leaves question marks as they are and does not set the project.
void PostgresRegistrySession::run_script(const std::string &sql) {
  ensure_connected();
  Result r(libpq_api().PQexec(conn_, sql.c_str()));
  const ExecStatusType status = r ? libpq_api().PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    fail(first_line(r ? libpq_api().PQresultErrorMessage(r.get()) : libpq_api().PQerrorMessage(conn_)),
         r ? libpq_api().PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr);
}

// `dialect` is the one attribute offered; other names give no value instead of an error.
std::optional<Value> PostgresRegistrySession::get_attr(std::string_view name) const {
  if (name == "dialect") return Value(dialect());
  return std::nullopt;
}

}  // namespace tarnwick::registry
