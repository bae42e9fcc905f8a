// Per-request state of the calling thread (see context_vars.h).
#include "shared/context_vars.h"

#include <mutex>
#include <utility>

#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace tarnwick::shared {

namespace {

const log::Logger &logger() {
  static const log::Logger &l = log::get_logger("shared.context_vars");
  return l;
}

// One thread's whole request state. Three fields move together: `reference` is the joined form of
// `output_data_stack`, and `outer_stacks` holds the way back. Whoever changes one must change the
// others, as push, pop and reset do.
struct RequestState {
  Value user_context;
  Value call_stack = Value::list();
  ReferenceStack output_data_stack;
  // The stack's names joined with ".", made once per push.
  std::string reference;
  // The stack and reference each push replaced, innermost last (one per
  // name on the stack): a pop hands back the very stack the push was made
  // from, with its joined reference, and makes nothing.
  std::vector<std::pair<ReferenceStack, std::string>> outer_stacks;
  Value local_function_registry;
  Value::MapPtr output_data;
  Value::MapPtr local_features_bases;
  bool debug_mode = false;
  std::shared_ptr<RequestConnection> duckdb_connection;
  Value registry_sql_session;
  Value registry_store;
};

thread_local RequestState t_state;

// Process-wide hooks installed by other components while they load.
std::mutex g_hooks_mutex;
// Unlike the request state, the hooks are shared by all threads, so they are read and written
// under g_hooks_mutex.
std::function<Value()> g_local_features_factory;
std::function<void()> g_strict_syntax_reset;

// Returns a copy taken under the lock, which the caller then runs unlocked. A hook may therefore
// install another hook without blocking on the mutex, and replacing one does not destroy a
// function that is still running.
template <class F>
F read_hook(const F &hook) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  return hook;
}

void close_duckdb_connection() {
  // This second reference keeps the connection alive until close() has returned, even if the close
  // replaces the one in the thread's state.
  std::shared_ptr<RequestConnection> conn = t_state.duckdb_connection;
  if (conn) {
    try {
      conn->close();
    } catch (const std::exception &) {
      logger().debug("Failed to close DuckDB connection during context reset");
    }
  }
  t_state.duckdb_connection.reset();
}

}  // namespace

Value get_user_context() { return t_state.user_context; }

Value get_current_identity_required() {
  if (t_state.user_context.is_null())
    throw ApplicationException(codes::UNAUTHORIZED, "User context is required but not set");
  return t_state.user_context;
}

void set_user_context(Value identity) { t_state.user_context = std::move(identity); }

Value get_registry_store() { return t_state.registry_store; }
Value get_registry_sql_session() { return t_state.registry_sql_session; }

namespace detail {
void set_registry_store(Value store) { t_state.registry_store = std::move(store); }
void set_registry_sql_session(Value session) { t_state.registry_sql_session = std::move(session); }
}  // namespace detail

RegistryStoreScope::RegistryStoreScope(Value store)
    : ContextScope(&get_registry_store, &detail::set_registry_store, std::move(store)) {}
RegistrySqlSessionScope::RegistrySqlSessionScope(Value session)
    : ContextScope(&get_registry_sql_session, &detail::set_registry_sql_session, std::move(session)) {}

bool get_debug_mode() { return t_state.debug_mode; }
void set_debug_mode(bool on) { t_state.debug_mode = on; }

ReferenceStack get_output_data_stack() { return t_state.output_data_stack; }

// Builds the new stack and reference beside the old ones, then swaps them in. With stack ["a"] and
// reference "a", pushing "b" gives ["a", "b"] and "a.b", and `outer_stacks` gains the pair (["a"],
// "a").
void set_output_data_stack(std::string_view name) {
  RequestState &state = t_state;
  ReferenceStack stack = state.output_data_stack;
  // The stack decides whether a dot is needed, not the joined text, because a name may be empty:
  // pushing "x" on [""] gives ".x", while on an empty stack it gives "x".
  const bool has_names = stack && !stack->empty();
  auto next = std::make_shared<std::vector<std::string>>();
  next->reserve((stack ? stack->size() : 0) + 1);
  if (stack) next->assign(stack->begin(), stack->end());
  next->emplace_back(name);
  std::string reference;
  reference.reserve(state.reference.size() + 1 + name.size());
  if (has_names) {
    reference = state.reference;
    reference += '.';
  }
  reference += name;
  // An unset stack comes back from the pop as an empty one.
  if (!stack) stack = std::make_shared<const std::vector<std::string>>();
  // The state is first touched here, after the new values are complete. If an allocation above
  // throws, stack and reference are as before, which ReferenceScope relies on: when its
  // constructor throws, its destructor does not run and nothing is popped.
  state.outer_stacks.emplace_back(std::move(stack), std::move(state.reference));
  state.output_data_stack = std::move(next);
  state.reference = std::move(reference);
}

void pop_output_data_stack() {
  RequestState &state = t_state;
  if (state.outer_stacks.empty()) return;
  // These are references into the last pair, so both parts must be moved out before pop_back()
  // destroys it.
  auto &[stack, reference] = state.outer_stacks.back();
  state.output_data_stack = std::move(stack);
  state.reference = std::move(reference);
  state.outer_stacks.pop_back();
}

// Under the reference "a.b", appending "c" gives "a.b.c"; on an empty or unset stack the result is
// just "c". Without an argument the text stored by the last push or pop is returned as it is, with
// no joining.
std::string get_current_reference(std::optional<std::string_view> reference_to_append) {
  const RequestState &state = t_state;
  if (!reference_to_append) return state.reference;
  std::string out;
  out.reserve(state.reference.size() + 1 + reference_to_append->size());
  if (state.output_data_stack && !state.output_data_stack->empty()) {
    out = state.reference;
    out += '.';
  }
  out += *reference_to_append;
  return out;
}

Value::MapPtr get_output_record() { return t_state.output_data; }
// The pointers are borrowed without touching a reference count. They hold only until this thread
// next pushes, pops, resets or sets the record, so use them at once and do not store them.
OutputContext peek_output_context() {
  const RequestState &state = t_state;
  return {state.output_data_stack.get(), state.output_data.get(), state.debug_mode};
}
void set_output_record(Value::MapPtr record) { t_state.output_data = std::move(record); }

// Files the base under the current joined reference, so the caller must have pushed the request's
// name first. Nested requests "a" and "a.b" thus keep separate bases.
void set_local_features_base(Value local_features_base) {
  if (!t_state.local_features_bases || t_state.local_features_bases->empty())
    t_state.local_features_bases = std::make_shared<ValueMap>();
  t_state.local_features_bases->set(t_state.reference, std::move(local_features_base));
}

Value get_local_features_base() {
  if (t_state.local_features_bases)
    if (const Value *base = t_state.local_features_bases->find(t_state.reference)) return *base;
  // What the factory makes is not stored: until set_local_features_base is called for this
  // reference, each read runs the factory again, and changes made to one result are not kept here.
  auto factory = read_hook(g_local_features_factory);
  return factory ? factory() : Value();
}

void set_local_features_factory(std::function<Value()> factory) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_local_features_factory = std::move(factory);
}

bool local_features_factory_installed() { return static_cast<bool>(read_hook(g_local_features_factory)); }

std::shared_ptr<RequestConnection> get_duckdb_connection() { return t_state.duckdb_connection; }
void set_duckdb_connection(std::shared_ptr<RequestConnection> connection) {
  t_state.duckdb_connection = std::move(connection);
}

Value get_call_stack() { return t_state.call_stack; }
const Value &get_local_function_registry() { return t_state.local_function_registry; }
void set_local_function_registry(Value registry) { t_state.local_function_registry = std::move(registry); }

void set_strict_syntax_reset(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_strict_syntax_reset = std::move(hook);
}

bool strict_syntax_reset_installed() { return static_cast<bool>(read_hook(g_strict_syntax_reset)); }

// Clears the plain state first, so the strict-syntax hook and the connection's close() already see
// an empty request.
void reset_context_vars() {
  t_state.local_function_registry = Value();
  t_state.user_context = Value();
  t_state.call_stack = Value::list();
  t_state.output_data = std::make_shared<ValueMap>();
  t_state.output_data_stack = std::make_shared<const std::vector<std::string>>();
  t_state.reference.clear();
  // Cleared along with the stack and its reference. A ReferenceScope still open at this point then
  // finds nothing to pop, and its destructor does not bring back a name from before the reset.
  t_state.outer_stacks.clear();
  t_state.local_features_bases = std::make_shared<ValueMap>();
  t_state.debug_mode = false;
  if (auto hook = read_hook(g_strict_syntax_reset)) hook();
  close_duckdb_connection();
}

}  // namespace tarnwick::shared
