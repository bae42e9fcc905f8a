// The in-memory catalogues behind SHOW FUNCTIONS, SHOW FUNCTION SIGNATURES,
// SHOW FUNCTION TESTS and SHOW DOCS: one list of row maps each, built from
// the process-wide function registry (never a request's own additions) and
// the documentation registry, with the column types their "data_table"
// loads use.
//
// The cached_* forms keep each catalogue for 300 seconds in the shared
// time-limited cache; SHOW only calls those.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/actions/duckdb_queries.h"
#include "datamodel/functions/function.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::actions {

using shared::ValueList;

// ---- helpers shared by the three function catalogues ----

// Sorts rows stably by (DISPLAY_ORDER[0], DISPLAY_ORDER[1], NAME) and
// renumbers the second element from 1 within each run of equal first
// elements. Rows without DISPLAY_ORDER sort as [0, 0] and raise KeyError
// when renumbered.
ValueList &sequentialize_display_order(ValueList &rows);
// ["Math", "Arithmetic"] for MATH__ARITHMETIC, ["Permission"] for PERMISSION.
Value format_category(shared::FunctionCategoryEnum category);
// "{{ a }} + {{ b }}" -> "a + b"; null or blank -> nullopt.
std::optional<std::string> clean_operator(const std::optional<std::string> &operator_template);
// Examples of a declaration: its own and those of its documented signatures
// (headings not counted).
int64_t count_examples(const datamodel::FunctionConfig &config);
int64_t count_examples(const datamodel::OperatorConfig &config);

// ---- example walk ----

// One example of the catalogue, with where it stands.
struct CatalogueExample {
  enum class Source { Declaration, DocumentedSignature };
  std::string name;                       // function key, or operator display name
  shared::FunctionCategoryEnum category;  // the signature's own when it has one
  std::vector<int64_t> display_order;     // [category rank, declared display order]
  Source source = Source::Declaration;
  const datamodel::Example *example = nullptr;  // owned by the declaration
};
using ExampleVisitor = std::function<void(const CatalogueExample &)>;

// The examples of one declaration: its own list first, then each documented
// signature's list in order.
void collect_examples(const std::string &name, shared::FunctionCategoryEnum category,
                      const datamodel::FunctionConfig &config, const ExampleVisitor &visit);
void collect_examples(const std::string &name, shared::FunctionCategoryEnum category,
                      const datamodel::OperatorConfig &config, const ExampleVisitor &visit);
// Every example SHOW FUNCTION TESTS lists: public functions of the global
// registry in registry order, then documented operators. Not cached.
void walk_catalogue_examples(const ExampleVisitor &visit);

// ---- row builders (uncached) ----

ValueList generate_dict_for_show_functions();
ValueList generate_dict_for_show_function_signatures();
ValueList generate_dict_for_show_function_tests();
ValueList generate_dict_for_show_docs();

// Signature rows of documented signatures and of declared ones.
ValueList build_signature_rows(const std::string &display_name, shared::FunctionCategoryEnum default_category,
                               const std::vector<datamodel::DocSignature> &doc_signatures,
                               const std::optional<std::string> &default_description, int64_t default_display_order,
                               const std::optional<std::string> &default_notes,
                               const std::optional<std::string> &operator_template);
std::string render_signature_string(const std::string &name, const datamodel::DocSignature &sig);
ValueList fallback_signatures_from_config(const std::string &function_name, const datamodel::FunctionConfig &config);
// First eight bytes of the SHA-256 of the row's standard JSON text.
int64_t signature_uniqid(const Value &row);

// The documentation resolver SHOW DOCS asks for entries without an order
// (replaceable in tests; nullptr restores the registry's).
using DocsOrderResolver = std::function<std::vector<int64_t>(const std::string &, const std::vector<int64_t> &)>;
void set_docs_order_resolver(DocsOrderResolver resolver);

// ---- "data_table" column types ----

const DataSchema &show_functions_schema();
const DataSchema &show_function_signatures_schema();
const DataSchema &show_function_tests_schema();
const DataSchema &show_docs_schema();

// ---- cached catalogues (300 seconds) ----

inline constexpr int64_t kCatalogueTtlSeconds = 300;
Value cached_show_functions();
Value cached_show_function_signatures();
Value cached_show_function_tests();
Value cached_show_docs();

}  // namespace tarnwick::actions
