// Template errors: the message names the template and the line.
#include "template/errors.h"

namespace tarnwick::tmpl {

TemplateError::TemplateError(std::string code, std::string message, int line, std::string template_name)
    : shared::ApplicationException(std::move(code),
                                   message + " (template " + template_name + ", line " + std::to_string(line) + ")"),
      detail_(std::move(message)),
      line_(line),
      template_name_(std::move(template_name)) {}

}  // namespace tarnwick::tmpl
