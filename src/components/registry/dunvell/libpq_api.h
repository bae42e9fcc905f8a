// The PostgreSQL client library, loaded by the first connection rather
// than when the process starts: it brings a score of libraries of its own
// (TLS, Kerberos, LDAP), and most processes never talk to a server. The
// functions the registry session calls are one table, resolved together.
#pragma once

#include <libpq-fe.h>

namespace tarnwick::registry {

// clang-format off
#define TW_LIBPQ_FUNCTIONS(X) \
  X(PQbackendPID) \
  X(PQclear) \
  X(PQconnectdb) \
  X(PQconninfoFree) \
  X(PQconninfoParse) \
  X(PQenterPipelineMode) \
  X(PQerrorMessage) \
  X(PQexec) \
  X(PQexecParams) \
  X(PQexitPipelineMode) \
  X(PQfinish) \
  X(PQfname) \
  X(PQfreemem) \
  X(PQftype) \
  X(PQgetResult) \
  X(PQgetisnull) \
  X(PQgetlength) \
  X(PQgetvalue) \
  X(PQnfields) \
  X(PQntuples) \
  X(PQpipelineSync) \
  X(PQresultErrorField) \
  X(PQresultErrorMessage) \
  X(PQresultStatus) \
  X(PQsendQueryParams) \
  X(PQsetNoticeProcessor) \
  X(PQstatus) \
  X(PQtransactionStatus) \

// clang-format on

struct LibpqApi {
#define TW_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  TW_LIBPQ_FUNCTIONS(TW_LIBPQ_MEMBER)
#undef TW_LIBPQ_MEMBER
};

// The table, loading the library on the first call (thread-safe). A library
// that cannot be loaded, or lacks one of the functions, raises
// ApplicationException "DATABASE_CONNECTION_FAILED"; the next call tries
// again.
const LibpqApi &libpq_api();

}  // namespace tarnwick::registry
