// The example runner: every documented example of the function library run
// through the request entry on DuckDB.
//
// For one example, `SELECT <call> AS result` and `SELECT <cvx> AS result`
// are translated as `corvex translate` does (language DUCKDB, reference
// "default", the local identity) and both SQL texts run on a locked-down
// in-memory DuckDB; the two values are compared with `compare_values`, the
// example's precision as the float tolerance. When `out` names a data type,
// the inferred type of the call's result must be of that type. When `cvx`
// is the call itself (the JSON examples), DuckDB's text of the value is
// compared with `out`'s text instead.
//
// Examples come in the order SHOW FUNCTION TESTS lists them, then those of
// the declarations it leaves out (internal functions, operators without
// documentation), then the test-only cases of functions that declare none
// (`tests/function_cases/*.tsv`: function, call, expected Corvex literal,
// mark, reason).
//
// A mark (see example_inventory.h) is asserted, never a reason to skip:
//   no mark                   the example passes
//   pending                   it still fails (a pending example that passes is a failure)
//   refused:<CODE>            translation fails with that code
//   db_error:<message start>  DuckDB refuses the call's SQL with such a message
//   current_year              the value is the current year
//   docs_vs_duckdb:<literal>  the value equals that Corvex literal
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/translator/functions/testing/example_inventory.h"
#include "datamodel/functions/example.h"
#include "shared/value.h"

namespace tarnwick::db {
class Connection;
}

namespace tarnwick::translator::functions::testing {

struct RunnerExample {
  enum class Origin { Catalogue, Unlisted, TestCase };
  std::string function;
  std::string call;
  std::string cvx;
  datamodel::ExampleOut out;
  std::vector<shared::RestrictionEnum> restrictions;
  Origin origin = Origin::Catalogue;
  std::string case_mark;    // test cases carry their mark in their own file
  std::string case_reason;
};

// The documented examples: SHOW FUNCTION TESTS order (uncached), then the
// examples of declarations SHOW leaves out; each (function, call) once.
std::vector<RunnerExample> documented_examples();

// The test-only cases of a folder of tsv files (header "function call
// expected mark reason"; an empty mark means the case passes). A malformed
// line raises std::invalid_argument naming it.
std::vector<RunnerExample> read_function_cases(const std::string &folder);

struct ExampleOutcome {
  enum class Kind { Pass, Refused, TranslationFailed, DbError, Mismatch, ExpectedFailed };
  Kind kind = Kind::Pass;
  std::string code;     // Refused: the error code
  std::string detail;   // what went wrong
  shared::Value value;  // the call's value when DuckDB gave one
  std::string sql;      // the call's DuckDB SQL when translated
};
const char *outcome_kind_name(ExampleOutcome::Kind kind);

// Translates and runs one example on `connection` (which must be locked
// down) and compares; `expected_literal` overrides the example's `cvx`.
// The request context is reset before and after.
ExampleOutcome run_example(const RunnerExample &example, db::Connection &connection,
                           const std::optional<std::string> &expected_literal = std::nullopt);

// Nullopt when the outcome agrees with the mark ("" for none); otherwise
// why not. `docs_vs_duckdb` needs the outcome of the example run against
// its literal, which the caller passes as `outcome`.
std::optional<std::string> check_mark(const ExampleOutcome &outcome, const std::string &mark, int current_year);

struct RunnerResult {
  struct Entry {
    const RunnerExample *example;
    std::string mark;  // "" when unmarked
    ExampleOutcome outcome;
    std::optional<std::string> failure;  // why the entry fails the run
  };
  std::vector<Entry> entries;
  int passed = 0;
  int failed = 0;
  std::map<std::string, int> per_mark;  // mark kind -> examples that hold it (asserted)
  std::vector<std::string> problems;    // marks naming no example, examples marked twice

  // "N passed, N failed (pending 3, refused 7, ...)".
  std::string summary() const;
  // One block per function: its examples, restrictions, marks and outcomes.
  std::string per_function_report() const;
};

// Runs every example under its mark (marks of the marks file for documented
// examples, the case's own for test cases).
RunnerResult run_examples(const std::vector<RunnerExample> &examples, const std::vector<ExampleMark> &marks);

}  // namespace tarnwick::translator::functions::testing
