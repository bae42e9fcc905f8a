// Fixtures of the PostgreSQL registry tests: the case-table fixture on the
// test server, a second project, and a wait until another connection stands
// in the queue of a project's advisory lock.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <thread>

#include "../registry_store/registry_support.h"

namespace registry_test {

class PostgresTest : public RegistryTest {
 protected:
  void SetUp() override {
    ::setenv("TW_REGISTRY_TEST_BACKEND", "postgres", 1);
    RegistryTest::SetUp();
  }

  // Blocks until `n` connections wait for an advisory lock (a bound of 30
  // seconds turns a hang into a failure).
  static void wait_for_lock_waiters(int n) {
    for (int i = 0; i < 3000; ++i) {
      if (pg_admin()->scalar("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted").as_int() >= n)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "no connection came to wait for the project lock";
  }

  // What a plain libpq connection as `conninfo` sees, without the project
  // setting that the engine's sessions make.
  static std::string raw_scalar(const std::string &conninfo, const char *sql) {
    PGconn *c = PQconnectdb(conninfo.c_str());
    std::string out = "<no connection>";
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult *r = PQexec(c, sql);
      out = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(c);
    return out;
  }

  shared::UserContextScope as_project(const std::string &project) {
    return shared::UserContextScope{Value(std::make_shared<shared::Bravik>("user-" + project, project))};
  }
};

}  // namespace registry_test
