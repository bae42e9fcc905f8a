// A syntax check for the dialects no test can run: the Trino, BigQuery and
// DataFusion SQL of every query of the acceptance corpus and of every
// documented example call must parse in the outside checkers that
// scripts/sql_check/check.mjs drives.
//
// A case the dialect refuses as it declares is not checked: a function
// without a text for the dialect (FUNCTION-NOT-SUPPORTED-IN-DIALECT) or a
// transform form the dialect's writer does not have (TRANSFORM-NOT-IMPLEMENTED); nor
// is one that DuckDB refuses with the same code as the dialect (the call
// itself is refused, whatever the dialect). Any other refusal fails. Where a checker cannot read valid SQL, the subject (a function, for
// all of its examples, or an acceptance query) is a row of the one table in
// docs/dialect-syntax-limits.md; a row there must still fail somewhere, so
// that the table never goes stale.
#include "dialect_cases.h"

#include <iostream>
#include <optional>

#include "components/orchestrator/request_entry.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"

namespace tarnwick::dialect_syntax {
namespace {

using namespace dialect_checks;
using shared::LanguageEnum;

// The code of a translation's refusal; nullopt when it translates.
std::optional<std::string> refusal(const std::exception &e) {
  if (const auto *coded = dynamic_cast<const shared::CodedException *>(&e)) return coded->code();
  return std::string("(uncoded) ") + e.what();
}

bool declared_refusal(const std::string &code) {
  return code == datamodel::kFunctionNotSupportedCode || code == "TRANSFORM-NOT-IMPLEMENTED";
}

using DialectSyntax = DialectTest;

TEST_F(DialectSyntax, TrinoBigQueryAndDataFusionSqlParses) {
  if (!tw_test::sql_syntax_checker_available(root())) GTEST_SKIP() << "SQL syntax checkers not installed (scripts/setup)";
  const std::vector<Case> cases = dialect_cases();
  std::vector<std::optional<std::string>> duckdb_refusal(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    try {
      translate(cases[i].query, LanguageEnum::DUCKDB);
    } catch (const std::exception &e) {
      duckdb_refusal[i] = refusal(e);
    }
  }

  const auto limits = limits_table(root() / "docs" / "dialect-syntax-limits.md", {"TRINO", "BIGQUERY", "DATAFUSION"});
  std::set<std::pair<std::string, std::string>> limits_failing;
  for (LanguageEnum language : {LanguageEnum::TRINO, LanguageEnum::BIGQUERY, LanguageEnum::DATAFUSION}) {
    const std::string dialect(shared::enum_name(language));
    std::vector<size_t> index;
    std::vector<std::string> texts;
    std::map<std::string, int> refused;
    for (size_t i = 0; i < cases.size(); ++i) {
      try {
        texts.push_back(translate(cases[i].query, language));
        index.push_back(i);
      } catch (const std::exception &e) {
        const std::string code = *refusal(e);
        if (declared_refusal(code) || duckdb_refusal[i] == code) {
          ++refused[code];
        } else {
          ADD_FAILURE() << "SYNTAX " << dialect << " " << cases[i].subject << " | " << cases[i].name
                        << ": not translated: " << orchestrator::caught_error_text(e);
        }
      }
    }
    const std::vector<std::string> errors = tw_test::sql_syntax_errors(root(), dialect, texts);
    int parsed = 0, listed = 0;
    for (size_t k = 0; k < index.size(); ++k) {
      const Case &c = cases[index[k]];
      const auto key = std::make_pair(dialect, c.subject);
      if (limits.contains(key)) {
        if (!errors[k].empty()) limits_failing.insert(key);
        ++listed;
      } else if (errors[k].empty()) {
        ++parsed;
      } else {
        ADD_FAILURE() << "SYNTAX " << dialect << " " << c.subject << " | " << c.name << ": " << errors[k] << "\n"
                      << texts[k];
      }
    }
    std::cout << dialect << ": " << index.size() << " cases checked, " << parsed << " parse, " << listed
              << " left to the checker-limits table; refused:";
    for (const auto &[code, count] : refused) std::cout << " " << code << " " << count;
    std::cout << "\n";
  }
  for (const auto &[key, reason] : limits)
    EXPECT_TRUE(limits_failing.contains(key)) << key.first << " " << key.second
                                              << " is listed in docs/dialect-syntax-limits.md, yet none of its cases "
                                                 "fails the checker: remove its row";
}

}  // namespace
}  // namespace tarnwick::dialect_syntax
