// The registry session on a PostgreSQL server, through libpq: one
// connection per session, statements with bound parameters only (the `?`
// placeholders become `$n`; `??` stands for the operator `?`), explicit
// transactions.
//
// Project isolation has two layers. The store filters every statement by
// project; under it, row-level security (forced, so the table owner is held
// too) admits only the rows whose project equals the transaction-local
// setting `tw.project_id`. Every transaction sets it first, from the
// request's identity, as a bound parameter; a statement outside a write
// transaction runs in an implicit transaction of its own, sent in one
// pipeline with the setting. A connection without the setting sees no row.
//
// A write transaction takes the advisory lock of its project at the start,
// so two writers of one project take turns (the dependants check and the
// deletes of a drop, a position read and its write) while readers and
// writers of other projects never wait.
//
// Errors are sorted by SQLSTATE: class 23 is a constraint violation, class
// 42 a programming error, the rest other. The connection string may hold a
// password: no message, log or attribute ever shows it. A connection lost
// inside a transaction fails every statement until the caller rolls back;
// the next transaction reconnects.
#pragma once

#include <memory>
#include <string>

#include "components/registry/dunvell/registry_session.h"

struct pg_conn;

namespace tarnwick::registry {

// The setting that row-level security compares with each row's project.
inline constexpr const char *kPostgresProjectSetting = "tw.project_id";

class PostgresRegistrySession : public RegistrySession {
 public:
  // A connection as the given role, with no check of the registry tables
  // (installing them, or reading them as an administrator). A failure gives
  // ApplicationException "DATABASE_CONNECTION_FAILED" whose message holds
  // no part of `conninfo`.
  static std::shared_ptr<PostgresRegistrySession> connect(const std::string &conninfo);
  // A connection for the engine: the registry tables must be installed at a
  // schema version this engine reads ("REGISTRY-SCHEMA-VERSION-UNSUPPORTED"),
  // with row-level security forced on both tables, and the role may not
  // bypass row-level security ("REGISTRY-ROW-SECURITY-MISSING").
  static std::shared_ptr<PostgresRegistrySession> open(const std::string &conninfo);

  ~PostgresRegistrySession() override;
  PostgresRegistrySession(const PostgresRegistrySession &) = delete;
  PostgresRegistrySession &operator=(const PostgresRegistrySession &) = delete;

  void begin() override;
  void commit() override;
  void rollback() override;
  bool in_transaction() const override { return in_transaction_ || lost_in_transaction_; }
  Rows execute(const std::string &sql, const std::vector<Value> &params = {}) override;
  std::string dialect() const override { return "postgres"; }

  // Whether the open transaction has failed (the server refuses every
  // further statement until a rollback), or was lost with its connection.
  bool in_failed_transaction() const override;
  // The server process of the connection (for tests that end it).
  int backend_pid() const;
  // Runs statements without parameters outside the project rules (schema
  // installation only).
  void run_script(const std::string &sql);

  std::string type_name() const override { return "PostgresRegistrySession"; }
  std::optional<Value> get_attr(std::string_view name) const override;

  explicit PostgresRegistrySession(std::string conninfo);

 private:
  void ensure_connected();
  void check_registry();
  // Runs one statement; `sql` already uses `$n` placeholders.
  Rows run(const std::string &sql, const std::vector<Value> &params);
  // Runs one statement outside a write transaction, with the project set
  // for it alone.
  Rows run_alone(const std::string &sql, const std::vector<Value> &params);
  // BEGIN, the project setting and the project's advisory lock.
  void enter_project_transaction();
  [[noreturn]] void fail(const std::string &message, const char *sqlstate);

  std::string conninfo_;  // never shown
  pg_conn *conn_ = nullptr;
  bool in_transaction_ = false;
  bool lost_in_transaction_ = false;
};

// Parameters `?` to `$1..$n`, outside quotes; `??` gives a literal `?`.
std::string number_placeholders(const std::string &sql);
// `text` with every value of the connection string `conninfo` (and every
// password) replaced by "***".
std::string redact_conninfo(const std::string &text, const std::string &conninfo);

}  // namespace tarnwick::registry
