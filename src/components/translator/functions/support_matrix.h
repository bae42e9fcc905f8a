// The support matrix of the function library (docs/function-support.md),
// generated from the registry: one row per function with what each dialect
// is served, the aliases, the restrictions and the state of its examples.
// Operator records appear in the row of the function they are written as
// (their linked function, else their _FN twin); an operator without one
// gets a row of its own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "datamodel/functions/function.h"
#include "shared/enums.h"

namespace tarnwick::translator::functions {

// What `language` is served by a declaration, from its own entries:
//   own            the dialect's own key holds a text
//   generic        no own key; the SQL key holds a text
//   none           the entry that serves it holds None
//   NOT_SUPPORTED  the entry that serves it is NOT_SUPPORTED
//   missing        neither the dialect's key nor the SQL key exists
//   placeholder    the text that serves it begins with "[***"
std::string template_kind(const datamodel::FunctionConfig &config, shared::LanguageEnum language);

// The examples of one declaration: how many, how many a fixture case
// covers, and how many carry each kind of mark.
struct ExampleStatus {
  int total = 0;
  int covered = 0;
  std::map<std::string, int> marks;  // mark kind -> count
};

// An example whose value DuckDB gives otherwise than its documentation
// says, kept as DuckDB's value with the reason.
struct DocsVsDuckdb {
  std::string function;
  std::string call;
  std::string value;  // a Corvex literal
  std::string reason;
};

// The Markdown text of the matrix over the process-wide registry, then
// the list of docs-versus-DuckDB decisions.
std::string support_matrix_markdown(const std::map<std::string, ExampleStatus> &examples,
                                    const std::vector<DocsVsDuckdb> &decisions = {});

}  // namespace tarnwick::translator::functions
