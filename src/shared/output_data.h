// The output record of a request: every subsystem reports its results as
// named entries filed under the namespace of the running request (the
// reference stack joined with ".", or "unknown" when it is empty), and the
// request entry hands the whole record to the host.
//
// Record layout: { <namespace>: { <output name>: value, ... }, ...,
//                  "metadata": { "numbering": ["<namespace>.<name>", ...] } }
//
// Values are stored by reference (later changes by the caller show in the
// record), except in debug mode, where a deep copy is stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::shared {

// CREATE adds a new entry (a taken name gets "_" plus an 8-character
// suffix, drawn again until the name is free); OVERWRITE replaces; APPEND
// adds to the list held by the entry (ApplicationException
// "OUTPUT-NOT-A-LIST" when the entry holds something else).
void add_output_data(std::string_view output_name, Value output_value,
                     AddOutputMode mode = AddOutputMode::CREATE);

// add_output_data("warnings", warning, APPEND).
void add_output_warning(Value warning);

// Whether add_output_data would file an entry `output_name` now: false when
// a live SqlOnlyNamespaceScope leaves it out of the current namespace, so a
// caller need not make a value that would be dropped.
bool output_filed(std::string_view output_name);

// The record itself when it holds at least one key, else a new empty map
// that is not stored.
Value get_output_data();

// Number of output names over all namespaces ("metadata" excluded).
int64_t get_computations_tokens();

// While one lives on this thread, the entries that only the host reads (the
// parse records, the feature details and the feature sets that the phases
// report) are not filed under namespace `ns`, nor numbered: the record of a
// request whose response is read only for its SQL texts. Entries of every
// other namespace (nested requests) are filed as always. Scopes nest, and
// every live one is obeyed.
//
// With `SqlOnlyKeep::kAllButHostOnlyAndStatementReports`, namespace `ns`
// also leaves out what each SELECT statement reports besides its SQL (its
// "query_attributes", "query_inputs" and "query_outputs"): the record of a
// request that no step reads back (no EXPLAIN), which would otherwise hold
// them for every statement until it answers.
//
// With `SqlOnlyKeep::kSqlAndWarnings`, namespace `ns` files only its
// "query_sql" and "warnings" entries: the namespace in which one statement
// of such a request is planned and written, whose phase reports (feature
// sets, plans, the render state behind the plan's display) no reader of the
// SQL texts opens, and which a request of many statements would otherwise
// hold for every statement until it answers.
enum class SqlOnlyKeep { kAllButHostOnly, kAllButHostOnlyAndStatementReports, kSqlAndWarnings };

class SqlOnlyNamespaceScope {
 public:
  explicit SqlOnlyNamespaceScope(std::string ns, SqlOnlyKeep keep = SqlOnlyKeep::kAllButHostOnly);
  ~SqlOnlyNamespaceScope();
  SqlOnlyNamespaceScope(const SqlOnlyNamespaceScope &) = delete;
  SqlOnlyNamespaceScope &operator=(const SqlOnlyNamespaceScope &) = delete;

  // Whether an entry `output_name` of namespace `ns` is left out by this
  // scope or one outside it.
  bool leaves_out(std::string_view ns, std::string_view output_name) const;
  const std::string &ns() const { return ns_; }
  SqlOnlyKeep keep() const { return keep_; }

 private:
  std::string ns_;
  SqlOnlyKeep keep_;
  const SqlOnlyNamespaceScope *outer_;
};

// The namespace of the innermost live SqlOnlyNamespaceScope of this thread,
// or nullptr when none lives.
const std::string *sql_only_namespace();

// Whether an entry of that name is one only the host reads.
bool is_host_only_output(std::string_view output_name);

// Whether an entry of that name is one of the reports a SELECT statement
// files beside its SQL ("query_attributes", "query_inputs", "query_outputs").
bool is_statement_report(std::string_view output_name);

}  // namespace tarnwick::shared
