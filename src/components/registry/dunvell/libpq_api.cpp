// Loading the PostgreSQL client library on first use (see libpq_api.h).
#include "components/registry/dunvell/libpq_api.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

#include "components/registry/dunvell/error_codes.h"
#include "shared/exceptions.h"

namespace tarnwick::registry {

namespace {

// Hands out one process-wide table of libpq function pointers, filled on first use. `libpq_api`
// reads `g_api` without a lock once it is set; before that, the mutex lets one thread at a time
// run `load`. A `load` that throws leaves `g_api` null.
std::mutex g_load_mutex;
std::atomic<const LibpqApi *> g_api{nullptr};

const LibpqApi *load() {
  std::string errors;
  void *handle = nullptr;
  for (const char *name : {"libpq.so.5", "libpq.so"}) {
    if ((handle = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL))) break;
    // Reading the error also clears it, so each failed name adds its own text.
    if (const char *e = ::dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
  }
  if (!handle)
    throw shared::ApplicationException(codes::kDatabaseConnectionFailed,
                                       "Could not load the PostgreSQL client library: " + errors);
  auto *api = new LibpqApi();
  std::string missing;
// `decltype` takes each signature from libpq-fe.h, so table and header agree.
#define TW_LIBPQ_RESOLVE(name)                                              \
  api->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (!api->name) missing += std::string(missing.empty() ? "" : ", ") + #name;
  TW_LIBPQ_FUNCTIONS(TW_LIBPQ_RESOLVE)
#undef TW_LIBPQ_RESOLVE
  if (!missing.empty()) {
    delete api;
    ::dlclose(handle);
    throw shared::ApplicationException(codes::kDatabaseConnectionFailed,
                                       "The PostgreSQL client library lacks " + missing);
  }
  // Kept for the life of the process, as a linked library would be.
  return api;
}

}  // namespace

const LibpqApi &libpq_api() {
  if (const LibpqApi *api = g_api.load(std::memory_order_acquire)) return *api;
  std::lock_guard lock(g_load_mutex);
  // Another thread may have finished loading while this one waited for the mutex.
  if (const LibpqApi *api = g_api.load(std::memory_order_relaxed)) return *api;
  const LibpqApi *api = load();
  // The release store pairs with the acquire load above: whoever sees the pointer also sees the
  // filled table.
  g_api.store(api, std::memory_order_release);
  return *api;
}

}  // namespace tarnwick::registry
