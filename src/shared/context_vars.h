// Per-request state of the calling thread: the identity, the registry store
// and session that the host hands in, the reference stack naming the running
// request and its nested requests, the output record, the local-features
// base of each request, the debug switch and the request's embedded DuckDB
// connection.
//
// Every variable is thread-local with an explicit default; requests on
// different threads never see each other's state and no lock is taken.
// Values are shared references (host Values): the engine stores what the
// host gives and hands it back unchanged.
//
// Scoped setters (RegistryStoreScope, RegistrySqlSessionScope,
// UserContextScope, DebugModeScope, ReferenceScope) are RAII guards that
// restore the previous value on every exit path, exceptions included.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::shared {

// The request's embedded database connection as the context holds it; the
// statement actions open one on first need. close() may throw: the reset
// swallows that and forgets the connection anyway.
class RequestConnection {
 public:
  virtual ~RequestConnection() = default;
  virtual void close() = 0;
};

// ---- identity ----
Value get_user_context();  // the identity or null
inline Value get_current_identity_from_context() { return get_user_context(); }
// Raises ApplicationException "UNAUTHORIZED" when no identity is set.
Value get_current_identity_required();
void set_user_context(Value identity);

// ---- registry store and session (written only through their scopes) ----
Value get_registry_store();
Value get_registry_sql_session();

// ---- debug switch ----
bool get_debug_mode();
void set_debug_mode(bool on);

// ---- reference stack ----
// Never changed in place: every push and pop stores a new list, so a stack
// obtained earlier keeps its contents. nullptr means unset.
using ReferenceStack = std::shared_ptr<const std::vector<std::string>>;
ReferenceStack get_output_data_stack();
void set_output_data_stack(std::string_view name);  // push
void pop_output_data_stack();                        // no-op on an empty stack
// Stack names joined with "." plus `reference_to_append` as a last name.
std::string get_current_reference(std::optional<std::string_view> reference_to_append = std::nullopt);

// ---- output record (its operations are in output_data.h) ----
Value::MapPtr get_output_record();  // nullptr when unset
// What the output record's own operations read of this thread's state,
// in one look-up and not shared: the stack (to compare with one the reader
// holds), the record and the debug switch.
struct OutputContext {
  const std::vector<std::string> *stack;
  ValueMap *record;
  bool debug_mode;
};
OutputContext peek_output_context();
void set_output_record(Value::MapPtr record);

// ---- local-features bases, one per dotted reference ----
void set_local_features_base(Value local_features_base);
// The base stored under the current reference, else a new empty local
// feature set from the factory (null until the data model installs one).
Value get_local_features_base();
void set_local_features_factory(std::function<Value()> factory);
bool local_features_factory_installed();

// ---- embedded DuckDB connection ----
std::shared_ptr<RequestConnection> get_duckdb_connection();
void set_duckdb_connection(std::shared_ptr<RequestConnection> connection);

// ---- reset ----
// Returns the request state to its start values (the registry store and
// session are kept) and closes the DuckDB connection. The hook set with
// set_strict_syntax_reset is called between the two (the parser's
// strict-syntax collector); if it throws, the connection stays open.
void reset_context_vars();
void set_strict_syntax_reset(std::function<void()> hook);
bool strict_syntax_reset_installed();

// Variables no engine code uses besides the reset, but the local function
// registry, which the engine reads many times per statement: it is read in
// place (the reference holds until the next set or reset).
Value get_call_stack();
const Value &get_local_function_registry();
void set_local_function_registry(Value registry);

// ---- scoped setters ----
template <class T>
class ContextScope {
 public:
  using Getter = T (*)();
  using Setter = void (*)(T);
  ContextScope(Getter get, Setter set, T value) : set_(set), previous_(get()) { set_(std::move(value)); }
  ~ContextScope() { set_(std::move(previous_)); }
  ContextScope(const ContextScope &) = delete;
  ContextScope &operator=(const ContextScope &) = delete;

 private:
  Setter set_;
  T previous_;
};

class RegistryStoreScope : public ContextScope<Value> {
 public:
  explicit RegistryStoreScope(Value store);
};
class RegistrySqlSessionScope : public ContextScope<Value> {
 public:
  explicit RegistrySqlSessionScope(Value session);
};
class UserContextScope : public ContextScope<Value> {
 public:
  explicit UserContextScope(Value identity) : ContextScope(&get_user_context, &set_user_context, std::move(identity)) {}
};
class DebugModeScope : public ContextScope<bool> {
 public:
  explicit DebugModeScope(bool on) : ContextScope(&get_debug_mode, &set_debug_mode, on) {}
};

// Pushes a reference name and pops it on exit (also on an exception).
class ReferenceScope {
 public:
  explicit ReferenceScope(std::string_view name) { set_output_data_stack(name); }
  ~ReferenceScope() { pop_output_data_stack(); }
  ReferenceScope(const ReferenceScope &) = delete;
  ReferenceScope &operator=(const ReferenceScope &) = delete;
};

namespace detail {
// Raw setters behind the two registry scopes (only the scopes call them).
void set_registry_store(Value store);
void set_registry_sql_session(Value session);
}  // namespace detail

}  // namespace tarnwick::shared
