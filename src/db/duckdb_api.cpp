// Loading the DuckDB library on first use (see duckdb_api.h).
#include "db/duckdb_api.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

#include "db/duckdb_connection.h"

// The build names the library it found; a build that links DuckDB itself
// (the fuzz targets) finds it already loaded under its plain name.
#ifndef TW_DUCKDB_LIBRARY
#define TW_DUCKDB_LIBRARY "libduckdb.so"
#endif

namespace tarnwick::db {

namespace {

std::mutex g_load_mutex;
std::atomic<const DuckDbApi *> g_api{nullptr};

// The library the build found first (its own folder of dependencies), then
// whatever the loader finds under the plain name (rpath, LD_LIBRARY_PATH,
// the system folders). Its symbols are bound in the ordinary order (the
// process's objects first): binding its own first (RTLD_DEEPBIND) would
// save a few milliseconds of loading, but would also bind its allocator
// calls past an allocator the host replaced (a preloaded or linked one),
// so that memory allocated on one side would be freed on the other.
void *open_library(std::string &errors) {
  for (const char *name : {TW_DUCKDB_LIBRARY, "libduckdb.so"}) {
    if (void *handle = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL)) return handle;
    if (const char *e = ::dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
  }
  return nullptr;
}

const DuckDbApi *load() {
  std::string errors;
  void *handle = open_library(errors);
  if (!handle) throw DatabaseError("cannot load the DuckDB library: " + errors);
  auto *api = new DuckDbApi();
  std::string missing;
#define TW_DUCKDB_RESOLVE(name)                                                    \
  api->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));       \
  if (!api->name) missing += std::string(missing.empty() ? "" : ", ") + #name;
  TW_DUCKDB_FUNCTIONS(TW_DUCKDB_RESOLVE)
#undef TW_DUCKDB_RESOLVE
  if (!missing.empty()) {
    delete api;
    ::dlclose(handle);
    throw DatabaseError("the DuckDB library lacks " + missing);
  }
  // Kept for the life of the process, as a linked library would be.
  return api;
}

}  // namespace

const DuckDbApi &duckdb_api() {
  if (const DuckDbApi *api = g_api.load(std::memory_order_acquire)) return *api;
  std::lock_guard lock(g_load_mutex);
  if (const DuckDbApi *api = g_api.load(std::memory_order_relaxed)) return *api;
  const DuckDbApi *api = load();
  g_api.store(api, std::memory_order_release);
  return *api;
}

bool duckdb_api_loaded() { return g_api.load(std::memory_order_acquire) != nullptr; }

}  // namespace tarnwick::db
