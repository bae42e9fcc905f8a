// The template engine: compiles template text (a subset of the Jinja2
// language, rendering byte for byte as Python's Jinja2 does with its default
// settings) and renders it with named values.
//
// Compiled templates are immutable: one may be rendered by several threads
// at once, and a host callable may render other templates while one renders.
//
// Values are shared::Value. Engine objects plug in through shared::HostObject:
// `x.name` asks get_attr("name") (a method comes back as a callable, e.g.
// Value::callable), `f(a, k=b)` calls call() with positional and keyword
// arguments; an undefined argument arrives as null. A missing attribute is
// undefined (prints as "", fails when used further). Objects whose
// string_value() is set (enumeration members) compare equal to that text and
// print as str(). Text-mode SQL writers normally go through
// shared::TemplateCompiled, which adds the environment's globals.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shared/value.h"

namespace tarnwick::tmpl {

struct ParsedTemplate;

class Template {
 public:
  explicit Template(std::unique_ptr<const ParsedTemplate> parsed);
  ~Template();
  Template(const Template &) = delete;
  Template &operator=(const Template &) = delete;

  const ParsedTemplate &parsed() const { return *parsed_; }

 private:
  std::unique_ptr<const ParsedTemplate> parsed_;
};

// Compiles (cached process-wide by source text; a syntax error is raised,
// not cached). Throws TemplateSyntaxError.
std::shared_ptr<const Template> compile(const std::string &source);
// Compiles without the cache.
std::shared_ptr<const Template> compile_uncached(const std::string &source);
// Number of distinct texts in compile()'s cache.
size_t compile_cache_size();

// Renders with named values; host objects and callables are shared::Value
// objects. Template faults raise TemplateError subclasses naming the line;
// errors raised by host callables pass through unchanged.
std::string render(const Template &t, const shared::ValueMap &context);

// Render values looked up by name rather than held in a map: for callers
// that make most of their values only when a template asks for them. The
// value found must stay in place until the render ends.
class ContextSource {
 public:
  virtual ~ContextSource() = default;
  virtual const shared::Value *find(std::string_view name) const = 0;
};
std::string render(const Template &t, const ContextSource &context);
std::string render_string(const std::string &source, const shared::ValueMap &context);  // compile+render

// Names every template sees besides its render values (which take
// precedence). Adding a name is safe while other threads render; a render
// sees the names present when it started.
void set_global(const std::string &name, shared::Value value);
std::shared_ptr<const shared::ValueMap> globals_snapshot();

}  // namespace tarnwick::tmpl
