// Declaration records: template entries and attribute access.
#include "datamodel/functions/function.h"

#include "datamodel/functions/registry.h"
#include "datamodel/misc/record.h"

namespace tarnwick::datamodel {

using shared::Value;

// Turns function and operator declarations into shared configs, registers them and answers
// look-ups on them. The usual path is a declaration passed to register_function or
// register_operator, which builds the config through make_function_config or make_operator_config
// and adds it to the global registry. The finished config then serves its fields by name through
// get_attr, and its templates by a scan over pairs of language and entry.
const TemplateEntry &FunctionConfig::declared_template(shared::LanguageEnum language) const {
  // The first match wins if a language is listed twice. The result refers into `templates`, so it
  // must not outlive the config or a change to that list.
  for (const auto &[lang, entry] : templates)
    if (lang == language) return entry;
  return NO_TEMPLATE;
}

// declared_template gives NO_TEMPLATE for a language that is not listed; this tells whether the
// key is there, whatever its entry holds.
bool FunctionConfig::has_template_key(shared::LanguageEnum language) const {
  for (const auto &[lang, entry] : templates)
    if (lang == language) return true;
  return false;
}

namespace {

template <class E>
Value enum_list(const std::vector<E> &items) {
  ValueList out;
  for (E e : items) out.push_back(shared::enum_value(e));
  return Value(std::move(out));
}

}  // namespace

// A known field that is unset gives a null Value, while an unknown name gives nullopt. Members not
// listed here, such as templates, doc and examples, count as unknown names.
std::optional<Value> FunctionConfig::get_attr(std::string_view attr) const {
  if (attr == "name") return Value(name);
  if (attr == "category") return shared::enum_value(category);
  if (attr == "subcategory") return shared::enum_value(subcategory);
  if (attr == "positions") return to_value(positions);
  if (attr == "evaluation_mode") return enum_list(evaluation_mode);
  if (attr == "inference_mode") return shared::enum_value(inference_mode);
  if (attr == "has_operator_form") return Value(has_operator_form);
  if (attr == "formatting_function") return formatting_function;
  if (attr == "aliases") return aliases ? to_value(*aliases) : Value();
  if (attr == "restrictions") return restrictions ? enum_list(*restrictions) : Value();
  // `operator` is a reserved word in C++, so the member behind this attribute is called
  // operator_form.
  if (attr == "operator") return operator_form ? Value(*operator_form) : Value();
  if (attr == "signatures") {
    ValueList out;
    for (const auto &s : signatures) out.push_back(enum_list(s));
    return Value(std::move(out));
  }
  return std::nullopt;
}

std::optional<Value> OperatorConfig::get_attr(std::string_view attr) const {
  if (attr == "name") return Value(name);
  if (attr == "display_name") return display_name ? Value(*display_name) : Value();
  if (attr == "category") return shared::enum_value(category);
  if (attr == "subcategory") return shared::enum_value(subcategory);
  if (attr == "linked_functions") return linked_functions ? to_value(*linked_functions) : Value();
  return std::nullopt;
}

std::shared_ptr<FunctionConfig> make_function_config(FunctionDeclaration d) {
  auto f = std::make_shared<FunctionConfig>();
  f->name = std::move(d.name);
  f->category = d.category;
  f->templates = std::move(d.templates);
  f->positions = std::move(d.positions);
  f->evaluation_mode = std::move(d.evaluation_mode);
  // Without a mode in the declaration, the one FunctionConfig starts with stays in place.
  if (d.inference_mode) f->inference_mode = *d.inference_mode;
  f->signatures = std::move(d.signatures);
  f->doc = std::move(d.doc);
  f->examples = std::move(d.examples);
  f->has_operator_form = d.has_operator_form;
  f->formatting_function = std::move(d.formatting_function);
  f->restrictions = std::move(d.restrictions);
  f->aliases = std::move(d.aliases);
  f->operator_form = std::move(d.operator_form);
  return f;
}

std::shared_ptr<OperatorConfig> make_operator_config(OperatorDeclaration d) {
  auto o = std::make_shared<OperatorConfig>();
  o->name = std::move(d.name);
  o->display_name = std::move(d.display_name);
  o->category = d.category;
  o->doc = std::move(d.doc);
  o->examples = std::move(d.examples);
  o->linked_functions = std::move(d.linked_functions);
  return o;
}

FunctionConfigPtr register_function(FunctionDeclaration declaration) {
  // make_function_config returns a shared_ptr, so this calls the overload that takes a config, not
  // itself.
  return register_function(make_function_config(std::move(declaration)));
}

OperatorConfigPtr register_operator(OperatorDeclaration declaration) {
  return register_operator(make_operator_config(std::move(declaration)));
}

FunctionConfigPtr register_function(std::shared_ptr<FunctionConfig> config) {
  // Moves the config into the pointer type that is both added to the registry and returned, so the
  // caller gets the very pointer that was registered. If add throws, nothing is returned.
  FunctionConfigPtr c = std::move(config);
  get_global_function_registry().add(c);
  return c;
}

OperatorConfigPtr register_operator(std::shared_ptr<OperatorConfig> config) {
  OperatorConfigPtr c = std::move(config);
  get_global_function_registry().add(c);
  return c;
}

}  // namespace tarnwick::datamodel
