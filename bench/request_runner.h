// One request through the request entry, as the CLI makes it: the registry
// is the CLI's default (in memory) or the one named, opened per call as a
// request does, and the request's context is reset around it. `sql_only`:
// the response is read only for its SQL texts, as `corvex translate` and
// `corvex run` read it.
#pragma once

#include <optional>
#include <string>

#include "components/orchestrator/request_entry.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/functions/library.h"
#include "shared/context_vars.h"
#include "shared/enums.h"

namespace tarnwick::bench {

inline shared::Value run_request(const std::string &text, const std::optional<std::string> &registry = std::nullopt,
                                 bool sql_only = false) {
  shared::reset_context_vars();
  registry::CommandRegistry store = registry::open_command_registry(registry, std::nullopt);
  shared::RegistryStoreScope store_scope{shared::Value(store.store)};
  shared::UserContextScope identity{shared::Value(store.identity)};
  orchestrator::RequestArgs args;
  args.query = text;
  args.language = shared::LanguageEnum::DUCKDB;
  args.reference = "default";
  args.sql_only = sql_only;
  shared::Value out = orchestrator::query_tw_helper(args);
  shared::reset_context_vars();
  return out;
}

// The function library and data model, set up once per process.
inline void setup_once() {
  static bool done = [] {
    datamodel::initialize_datamodel();
    return true;
  }();
  (void)done;
}

}  // namespace tarnwick::bench
