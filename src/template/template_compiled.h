// The SQL template wrapper: a template text compiled once per process
// (cached by its text) and rendered with named values.
// Every SQL writer builds one per rendering; the cache makes that cheap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shared/value.h"
#include "template/template.h"

namespace tarnwick::shared {

class TemplateCompiled {
 public:
  // Compiles `source` unless the cache holds it. Throws tmpl::TemplateSyntaxError
  // (nothing is cached then).
  explicit TemplateCompiled(std::string source);

  // Renders with the named values. A failure is logged ("Error rendering
  // template", with the template text and the error) and raised unchanged.
  std::string render(const ValueMap &values) const;
  // The same, with values looked up on demand.
  std::string render(const tmpl::ContextSource &values) const;

  const std::string &source() const { return source_; }
  // The compiled template, shared with every wrapper of the same text.
  const std::shared_ptr<const tmpl::Template> &compiled() const { return template_; }

 private:
  std::string source_;
  std::shared_ptr<const tmpl::Template> template_;
};

// SHA-256 of a template text, 64 lower-case hex digits.
// Logs that rendering `source` failed with `e` and rethrows it: called from
// the handler of a render's failure (the SQL writers' pieces written
// beforehand log their failures as the template they stand for).
[[noreturn]] void log_render_failure(const std::string &source, const std::exception &e);

std::string template_digest(std::string_view text);
// Number of texts in the template cache, and compilations made for it since the start.
size_t template_cache_size();
uint64_t template_compile_count();

// Adds a name that every template sees (the environment's globals).
void add_template_global(const std::string &name, Value value);

// The name that `language` (a LanguageEnum value, such as "DUCKDB") uses
// for the type name `type_`; `type_` itself when the language has no own
// name for it. Throws ValueError for a text that is no LanguageEnum value.
std::string get_data_type_string(const std::string &type_, const std::string &language);

// Strips one pair of enclosing quotes (', ` or "); inside backticks and
// double quotes every ' is doubled. Other text comes back unchanged.
std::string remove_quotes(const std::string &input_string);

}  // namespace tarnwick::shared
