// Lookups of function declarations by name, answering from the registry in
// force for the current request, and the per-dialect template getters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datamodel/error_codes.h"
#include "datamodel/functions/registry.h"
#include "template/template_compiled.h"

namespace tarnwick::datamodel {

// The one error code of a function that its declaration marks NOT_SUPPORTED
// for the target dialect; raised when the SQL is written.
inline constexpr const char *kFunctionNotSupportedCode = codes::kFunctionNotSupportedInDialect;

// The declaration; ApplicationException codes::kFunctionNotFound when unknown.
FunctionConfigPtr get_function_config(std::string_view name);
std::vector<std::string> get_function_positions(std::string_view name);
std::vector<shared::EvaluationModeEnum> get_function_evaluation_mode(std::string_view name);
shared::InferenceModeEnum get_function_inference_mode(std::string_view name);
std::vector<shared::RestrictionEnum> get_function_restrictions(std::string_view name);
std::vector<Signature> get_function_signatures(std::string_view name);
bool has_function_signatures(std::string_view name);
// GROUP BY aggregates and window functions, by category. False for unknown names.
bool is_aggregate_function(std::string_view name);
bool is_window_function(std::string_view name);

// The template text of `name` for `language`: the dialect's own entry, else
// the SQL entry; nullopt when the entry holds nothing or neither exists. A
// NOT_SUPPORTED entry raises UserException kFunctionNotSupportedCode.
std::optional<std::string> get_function_template_text(std::string_view name, shared::LanguageEnum language);

// The compiled template of `name` for one language, by the rule above.
using CompiledTemplate = std::optional<shared::TemplateCompiled>;
CompiledTemplate get_function_template(std::string_view name, shared::LanguageEnum language);
CompiledTemplate get_function_template_corvex(std::string_view name);
CompiledTemplate get_function_template_duckdb(std::string_view name);
CompiledTemplate get_function_template_trino(std::string_view name);
CompiledTemplate get_function_template_bigquery(std::string_view name);
CompiledTemplate get_function_template_datafusion(std::string_view name);

}  // namespace tarnwick::datamodel
