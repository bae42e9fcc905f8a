// The request entry: one Corvex request from the host (or a nested request
// of the engine) from its arguments to its response record.
//
//   query_tw_helper(args)        the request; raises every failure unchanged
//   safe_query_tw_helper(args)   a nested request: every ordinary failure
//                                becomes UserException
//                                "INTERNAL-NESTED-QUERY-FAILED"
//   get_details_from_response    the entries of one namespace of a response
//
// Response record: {"data": the output record, "errors": null,
// "debug_mode": bool, "reference": the request's dotted namespace}, and
// "explain": bool for a request read only for its SQL.
//
// A nested request files its entries under "<outer namespace>.<reference>",
// or, when an earlier nested request of the chain already filled that
// namespace, under "<reference>_2", "_3", ... instead: each nested answer
// holds its own entries under their plain names.
//
// A request pushes its reference on the reference stack and pops it only
// when it answers: a failed request leaves its name there for the host's
// reset_context_vars(), and adds no bookkeeping entries.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/orchestrator/services.h"
#include "shared/exceptions.h"
#include "shared/value.h"

namespace tarnwick::orchestrator {

Value query_tw_helper(const RequestArgs &args);
Value safe_query_tw_helper(const RequestArgs &args);

// The nested-request wrapper around any call: returns `call()`'s result, or
// logs the failure and raises the nested-request failure built from
// `reference`, the caught error's text and `query` ("<unknown>" when
// absent). Its extensions hold "cause": the caught error's "code",
// "message", "location" and "text". When the caught error is a nested
// failure itself, its cause is carried on as it is (text included), so a
// failure many nested requests deep reaches the host with its own text
// once. Errors that the host marks as passing untouched (interpreter exit,
// interruption) are rethrown as they are.
Value with_query_error_handling_wrapper(const std::function<Value()> &call, const std::optional<std::string> &reference,
                                        const std::optional<std::string> &query);

// "An internal query operation failed for reference '<ref>'. Error: <text>.
// Query: <query>" (the reference written None when absent).
shared::UserException nested_query_failure(const std::optional<std::string> &reference, std::string_view error_text,
                                           std::string_view query, Value extensions = Value());

// The entries of namespace `reference` (else the response's own
// "reference") of a response record: the stored map itself.
Value get_details_from_response(const Value &response, const std::optional<std::string> &reference = std::nullopt);

// The SQL texts a response record holds for its own namespace: the
// "query_sql" entry and the renamed repeats that the record's numbering
// names, in entry order; for an EXPLAIN request only the explain result
// (the last of them). A request read only for its SQL (RequestArgs::sql_only)
// says whether it was an EXPLAIN in the response's "explain" flag, its record
// holding no parse actions.
std::vector<std::string> response_sql_texts(const Value &response);

// How the wrapper reads errors that come from the host (a host hook's own
// exception crossing the engine). Installed by the host bindings.
struct HostErrorHooks {
  // True for errors that must pass the wrapper untouched.
  std::function<bool(const std::exception &)> passes_untouched;
  // The host's text of the error, or nullopt when it is not a host error.
  std::function<std::optional<std::string>(const std::exception &)> text;
};
void set_host_error_hooks(HostErrorHooks hooks);

// The text of a caught error: an engine error's own text, a host error's
// host text, else what().
std::string caught_error_text(const std::exception &e);

// Whether the dotted reference `actual` is `expected`, a part of it allowed
// the "_<n>" that a repeated nested request takes ("default.show_2" is
// "default.show").
bool same_reference(std::string_view actual, std::string_view expected);

// Whether the cleaned text starts with the FORMAT keyword (any case).
bool starts_with_format(std::string_view query);

// Whether `query` holds metaprogramming (the pre-processor's test).
bool has_metaprogramming(std::string_view query);

// Binds safe_query_tw_helper and get_details_from_response.
void register_request_entry_component();

}  // namespace tarnwick::orchestrator
