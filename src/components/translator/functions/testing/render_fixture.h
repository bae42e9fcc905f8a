// The render fixture: renders a library template the way the SQL writer
// will, from a small JSON description of one call, before the SQL writer
// exists. Library issues write their golden renders and their DuckDB cases
// with it.
//
// A case file is {"cases": [case, ...]}; a case is
//
//   {"id": "unique_in_file", "function": "NAME",
//    "identifier": "result", "identifier_type": "BIGINT",
//    "args": {"position": node, ...},
//    "local_features": {"name": "TYPE", ...},      feature types for gt("name")
//    "query_sql": "SELECT ...",                     what qtwh(None, identifier) reads
//    "example": {"function": "NAME", "call": "..."} the documented example it covers
//    "expected": "DuckDB SQL of the expected value",
//    "precision": 5,                                tolerance of a float result
//    "execution": "value" | "query",               SELECT <render> AS result, or the render as the query
//    "from": "t",                                   FROM clause of a "value" execution
//    "tables": ["CREATE TABLE ...", ...],           run before the render on DuckDB
//    "registry": {"NAME": {"DEP": 1, ...} | null},  the request's registry store while
//                                                   rendering: features and their dependency maps
//                                                   (a map's entries in key order)
//    "scd": true}                                   arrays of rows holding a field time_update are
//                                                   SCD types (the type text has no SCD form)
//
// and a node is {"kind": "literal" | "identifier" | "array" | "row" | "empty",
// "type": "Corvex type text", "value": ... (literal), "name": ... (identifier),
// "elements": [node, ...] (array, row), "sql": "text" or {"LANGUAGE": "text"}}:
// "sql" is what jexpr returns for the node; without it, an identifier is its
// quoted name, an array "ARRAY[" and its elements' SQL joined by "," and "]",
// a literal its value (texts as string literals, NULL, TRUE, FALSE), the
// empty node the empty text.
//
// The render context holds jexpr, try_jexpr, ne, p, gt, gtf, gto, gta, gie,
// wi, qtwh, identifier, local_features, zip, language and LanguageEnum.
// QUERYPLAN renders with the TRINO template and `language` TRINO.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/translator/functions/dialects.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::functions::testing {

using functions::kLibraryDialects;

// Refusal codes as the SQL writer reports them.
inline constexpr const char *kCannotFindTemplate = "JEXPR-CANNOT-FIND-TEMPLATE";
inline constexpr const char *kEarlySqlEvaluation = "EARLY-SQL-EVALUATION-FAILURE";

struct ExampleRef {
  std::string function;
  std::string call;
};

struct RenderOutcome {
  enum class Kind { Sql, NotSupported, NoTemplate, Placeholder, UserError };
  Kind kind = Kind::Sql;
  std::string template_text;  // the text the lookup gave (empty when none)
  std::string sql;            // Kind::Sql
  std::string code;           // refusals: the error code
  std::string message;
  // {"template": ..., "sql": ...} or {"refused": code, "message": ...}.
  nlohmann::ordered_json to_json() const;
};
const char *outcome_kind_name(RenderOutcome::Kind kind);

class FixtureCase {
 public:
  // Throws std::invalid_argument naming the case for a malformed description.
  explicit FixtureCase(const nlohmann::json &description);
  ~FixtureCase();
  FixtureCase(FixtureCase &&) noexcept;

  const std::string &id() const;
  const std::string &function() const;
  const std::optional<ExampleRef> &example() const;
  const std::optional<std::string> &expected() const;

  // The render context for `language` (QUERYPLAN as TRINO).
  shared::ValueMap context(shared::LanguageEnum language) const;
  // Looks the template up as the SQL writer does and renders it; a
  // UserException raised while rendering (user_error) is reported, any
  // other failure raised.
  RenderOutcome render(shared::LanguageEnum language) const;

  // Runs the DuckDB render on a locked-down in-memory connection, after
  // the case's tables, and compares it with `expected` run the same way.
  // Nullopt when they match (or the case has no `expected`), otherwise what
  // differs or what failed.
  std::optional<std::string> check_on_duckdb() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

std::vector<FixtureCase> load_fixture_cases(const std::string &path);

// Renders every case of a case file in every dialect and compares with the
// golden file (case id -> dialect -> outcome). With TW_UPDATE_GOLDEN=1 set
// the golden file is rewritten instead. Returns the differences, one text
// each (empty when all match).
std::vector<std::string> check_golden_renders(const std::string &cases_path, const std::string &golden_path);

}  // namespace tarnwick::translator::functions::testing
