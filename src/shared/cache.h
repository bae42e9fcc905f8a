// A time-limited memoising cache shared by the whole process: a call of a
// cached function with the same arguments within `ttl_seconds` of an
// earlier computation returns the earlier result without computing again.
//
// Only cache results that are the same for every user and request (catalogue
// listings, documentation): the table is process-wide and keyed by function
// name and arguments alone, never by identity.
//
// Thread-safe: lookups, stores and sweeps take a lock, the function itself
// runs without it (two callers missing together both compute; the last
// store stays). Results are handed out as deep copies, so a caller cannot
// change what others receive from the table. Errors are never cached.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/value.h"

namespace tarnwick::shared {

class TtlCache {
 public:
  using Clock = std::function<double()>;  // wall-clock seconds since the epoch

  static TtlCache &instance();

  // Returns the cached result of `name(positional..., keyword...)`, or calls
  // `compute`, stores its result stamped with the time read before the call,
  // and sweeps every entry older than ttl_seconds.
  Value call(std::string_view name, const CallArgs &args, int64_t ttl_seconds,
             const std::function<Value()> &compute);

  // Key of one call: name + "_" + a 64-bit hash of the arguments' printed
  // forms (positional, then keyword arguments sorted by name).
  static std::string key(std::string_view name, const CallArgs &args);

  size_t size() const;
  void clear();
  // Replaces the wall clock (tests); nullptr restores it.
  void set_clock(Clock clock);

 private:
  TtlCache() = default;
  double now() const;

  struct Entry {
    Value result;
    double stamp;
  };
  struct Impl;
  Impl &impl() const;
};

// A memoising wrapper of `fn` under `name`, as the decorator form offers it.
std::function<Value(const CallArgs &)> cached_function(std::string name, std::function<Value(const CallArgs &)> fn,
                                                       int64_t ttl_seconds = 300);

}  // namespace tarnwick::shared
