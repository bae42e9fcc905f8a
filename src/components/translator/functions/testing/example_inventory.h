// The inventory of the library's documented examples: every example of
// every registered declaration (its own list and the lists of its
// documented signatures, operator records included) is either covered by a
// fixture case that names it or marked in the marks file; every mark and
// every covering case names an existing example.
//
// The marks are those of the example runner (example_runner.h), which runs
// every example through the request entry: an example that a fixture case
// covers may carry one, since the render of its template alone can pass
// where the whole road does not.
//
// The marks file is tab-separated with the header "function call mark
// reason"; a mark is one of
//   pending                     not executable yet; the reason says what it waits for
//   refused:<CODE>              the engine refuses the call with that code
//   db_error:<message start>    DuckDB fails with a message that starts so
//   current_year                the value depends on the current date
//   docs_vs_duckdb:<literal>    DuckDB gives this value (a Corvex literal), not the documented one
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/translator/functions/support_matrix.h"
#include "components/translator/functions/testing/render_fixture.h"

namespace tarnwick::translator::functions::testing {

struct ExampleMark {
  std::string function;
  std::string call;
  std::string mark;  // the whole mark text ("refused:SOME-CODE")
  std::string reason;
  int line = 0;
};

// The mark's kind: the text before the first ':' ("refused").
std::string mark_kind(const std::string &mark);

// Reads a marks file; a malformed line (wrong number of fields, unknown
// kind, a kind without its text, a pending mark without a reason) raises
// std::invalid_argument naming the line.
std::vector<ExampleMark> read_marks(const std::string &path);

// Every example of the registered declarations: functions in registry
// order, then operators; each (declaration name, call) once.
std::vector<ExampleRef> registered_examples();

struct InventoryReport {
  std::vector<std::string> problems;            // empty when the inventory holds
  std::map<std::string, ExampleStatus> status;  // by declaration name
};

InventoryReport check_example_inventory(const std::vector<ExampleRef> &examples, const std::vector<ExampleRef> &covering,
                                        const std::vector<ExampleMark> &marks);

}  // namespace tarnwick::translator::functions::testing
