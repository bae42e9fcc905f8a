// Declaration records: template entries and attribute access.
#include "datamodel/functions/function.h"

#include "datamodel/functions/registry.h"
#include "datamodel/misc/record.h"

namespace tarnwick::datamodel {

using shared::Value;

const TemplateEntry &FunctionConfig::declared_template(shared::LanguageEnum language) const {
  for (const auto &[lang, entry] : templates)
    if (lang == language) return entry;
  return NO_TEMPLATE;
}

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

FunctionConfigPtr register_function(std::shared_ptr<FunctionConfig> config) {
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
