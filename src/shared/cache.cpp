// Process-wide time-limited cache (see cache.h).
#include "shared/cache.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "shared/pyrepr.h"

namespace tarnwick::shared {

struct TtlCache::Impl {
  mutable std::mutex mutex;
  std::unordered_map<std::string, Entry> table;
  Clock clock;
};

// The function-local static gives the process one table, mutex and clock, built on first use in a
// thread-safe way.
TtlCache::Impl &TtlCache::impl() const {
  static Impl impl;
  return impl;
}

TtlCache &TtlCache::instance() {
  static TtlCache cache;
  return cache;
}

// The clock is copied under the lock and called after it is released, so a clock that itself uses
// the cache does not block on the non-recursive mutex.
double TtlCache::now() const {
  Clock clock;
  {
    std::lock_guard<std::mutex> lock(impl().mutex);
    clock = impl().clock;
  }
  if (clock) return clock();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string TtlCache::key(std::string_view name, const CallArgs &args) {
  std::string text = "(";
  for (size_t i = 0; i < args.positional.size(); ++i) {
    if (i) text += ", ";
    text += py_repr(args.positional[i]);
  }
  if (args.positional.size() == 1) text += ",";
  text += ")[";
  // Sorting a copy makes f(a=1, b=2) and f(b=2, a=1) share one key, while the function still
  // receives its arguments in the caller's order.
  auto keyword = args.keyword;
  std::stable_sort(keyword.begin(), keyword.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (size_t i = 0; i < keyword.size(); ++i) {
    if (i) text += ", ";
    text += "(" + py_repr_str(keyword[i].first) + ", " + py_repr(keyword[i].second) + ")";
  }
  text += "]";
  // FNV-1a: stable for the life of the process, printed signed as the host prints hash().
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return std::string(name) + "_" + std::to_string(static_cast<int64_t>(h));
}

Value TtlCache::call(std::string_view name, const CallArgs &args, int64_t ttl_seconds,
                     const std::function<Value()> &compute) {
  const std::string k = key(name, args);
  // Age counts from before the computation. With a ttl of 300, a call begun at 1000 and finished
  // at 1010 is served until just before 1300, not 1310.
  const double t = now();
  {
    std::lock_guard<std::mutex> lock(impl().mutex);
    auto it = impl().table.find(k);
    // The test is strict, so an entry exactly ttl_seconds old is computed anew, and with a ttl of
    // 0 an entry stamped at the current time is no hit.
    if (it != impl().table.end() && t - it->second.stamp < static_cast<double>(ttl_seconds))
      return it->second.result.deep_copy();
  }
  Value result = compute();  // no lock held while the function runs
  Value stored = result.deep_copy();
  // Declared before the lock guard because locals are destroyed in reverse order: the mutex is
  // unlocked first, then these values go.
  std::vector<Value> dropped;  // released after the lock: a release may call back into the host
  std::lock_guard<std::mutex> lock(impl().mutex);
  auto &table = impl().table;
  if (auto it = table.find(k); it != table.end()) dropped.push_back(std::move(it->second.result));
  table[k] = Entry{std::move(stored), t};
  for (auto it = table.begin(); it != table.end();) {
    if (t - it->second.stamp > static_cast<double>(ttl_seconds)) {
      dropped.push_back(std::move(it->second.result));
      it = table.erase(it);
    } else {
      ++it;
    }
  }
  return result;
}

// Counts expired entries too, since they leave the table only when a later call computes and
// sweeps, or on clear().
size_t TtlCache::size() const {
  std::lock_guard<std::mutex> lock(impl().mutex);
  return impl().table.size();
}

void TtlCache::clear() {
  std::lock_guard<std::mutex> lock(impl().mutex);
  impl().table.clear();
}

void TtlCache::set_clock(Clock clock) {
  std::lock_guard<std::mutex> lock(impl().mutex);
  impl().clock = std::move(clock);
}

std::function<Value(const CallArgs &)> cached_function(std::string name, std::function<Value(const CallArgs &)> fn,
                                                       int64_t ttl_seconds) {
  // The wrapper owns its name and function. The inner lambda may hold `args` and `fn` by reference
  // because call() runs it before returning and does not keep it.
  return [name = std::move(name), fn = std::move(fn), ttl_seconds](const CallArgs &args) {
    return TtlCache::instance().call(name, args, ttl_seconds, [&] { return fn(args); });
  };
}

}  // namespace tarnwick::shared
