// Function lookups.
#include "datamodel/functions/lookups.h"

#include "datamodel/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

// Answers questions about one function by its name or alias. Most getters go through
// get_function_config, which asks the registry view, so a request-local function hides a global
// one and an unknown name throws. The category tests ask the view directly and answer false
// instead. For SQL text, the dialect getters call get_function_template, which compiles what
// get_function_template_text picks.
FunctionConfigPtr get_function_config(std::string_view name) {
  if (auto f = get_function_registry().get_function(name)) return f;
  throw shared::ApplicationException(codes::kFunctionNotFound, "Function " + shared::py_repr_str(name) + " is not declared");
}

std::vector<std::string> get_function_positions(std::string_view name) { return get_function_config(name)->positions; }

std::vector<shared::EvaluationModeEnum> get_function_evaluation_mode(std::string_view name) {
  return get_function_config(name)->evaluation_mode;
}

shared::InferenceModeEnum get_function_inference_mode(std::string_view name) {
  return get_function_config(name)->inference_mode;
}

std::vector<shared::RestrictionEnum> get_function_restrictions(std::string_view name) {
  auto f = get_function_config(name);
  // The caller cannot tell an absent restriction list from an empty one; both come back empty.
  return f->restrictions ? *f->restrictions : std::vector<shared::RestrictionEnum>{};
}

std::vector<Signature> get_function_signatures(std::string_view name) { return get_function_config(name)->signatures; }

bool has_function_signatures(std::string_view name) { return !get_function_config(name)->signatures.empty(); }

namespace {
bool in_category(std::string_view name, const char *category) {
  auto f = get_function_registry().get_function(name);
  return f && shared::category_name(f->category) == category;
}
}  // namespace

bool is_aggregate_function(std::string_view name) { return in_category(name, "GROUP_BY"); }
bool is_window_function(std::string_view name) { return in_category(name, "WINDOW_FUNCTION"); }

std::optional<std::string> get_function_template_text(std::string_view name, shared::LanguageEnum language) {
  auto f = get_function_config(name);
  // The fallback depends on the key, not on its content. With a text for SQL and an empty entry
  // for DUCKDB, DUCKDB yields nullopt, while TRINO, having no key, gets the SQL text.
  shared::LanguageEnum key = f->has_template_key(language) ? language : shared::LanguageEnum::SQL;
  const TemplateEntry &entry = f->declared_template(key);
  switch (entry.kind) {
    case TemplateEntry::Kind::Text: return entry.text;
    case TemplateEntry::Kind::None: return std::nullopt;
    case TemplateEntry::Kind::NotSupported:
      // The message names the language asked for, even when the entry that refused was the SQL
      // fallback, and the declared name even when the caller passed an alias.
      throw shared::UserException(kFunctionNotSupportedCode, "Function " + f->name + " is not supported in " +
                                                                 std::string(shared::enum_name(language)));
  }
  return std::nullopt;
}

CompiledTemplate get_function_template(std::string_view name, shared::LanguageEnum language) {
  auto text = get_function_template_text(name, language);
  // Only a missing text skips compilation; an empty text is still a text and is compiled. Each
  // call compiles anew, as nothing is cached here.
  if (!text) return std::nullopt;
  return shared::TemplateCompiled(*text);
}

CompiledTemplate get_function_template_corvex(std::string_view name) {
  return get_function_template(name, shared::LanguageEnum::CORVEX);
}
CompiledTemplate get_function_template_duckdb(std::string_view name) {
  return get_function_template(name, shared::LanguageEnum::DUCKDB);
}
CompiledTemplate get_function_template_trino(std::string_view name) {
  return get_function_template(name, shared::LanguageEnum::TRINO);
}
CompiledTemplate get_function_template_bigquery(std::string_view name) {
  return get_function_template(name, shared::LanguageEnum::BIGQUERY);
}
CompiledTemplate get_function_template_datafusion(std::string_view name) {
  return get_function_template(name, shared::LanguageEnum::DATAFUSION);
}

}  // namespace tarnwick::datamodel
