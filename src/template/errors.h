// Errors raised by the template engine. Every template fault carries one of
// the codes below, the template's name and the line it concerns, so that a
// failing SQL template can be found from the message alone.
#pragma once

#include <string>

#include "shared/exceptions.h"

namespace tarnwick::tmpl {

// The engine's error codes, kept in one place.
inline constexpr const char *kSyntaxErrorCode = "TEMPLATE-SYNTAX-ERROR";
inline constexpr const char *kUndefinedErrorCode = "TEMPLATE-UNDEFINED";
inline constexpr const char *kRuntimeErrorCode = "TEMPLATE-RUNTIME-ERROR";

// Name under which templates compiled from text are reported.
inline constexpr const char *kDefaultTemplateName = "<template>";

class TemplateError : public shared::ApplicationException {
 public:
  TemplateError(std::string code, std::string message, int line, std::string template_name = kDefaultTemplateName);
  // The bare message, without the template name and line.
  const std::string &detail() const { return detail_; }
  int line() const { return line_; }
  const std::string &template_name() const { return template_name_; }

 private:
  std::string detail_;
  int line_;
  std::string template_name_;
};

// The template text is not valid; raised by compile, never cached.
class TemplateSyntaxError : public TemplateError {
 public:
  TemplateSyntaxError(std::string message, int line) : TemplateError(kSyntaxErrorCode, std::move(message), line) {}
};

// An undefined value was used in a way that needs a value (attribute access,
// call, arithmetic...).
class UndefinedError : public TemplateError {
 public:
  UndefinedError(std::string message, int line) : TemplateError(kUndefinedErrorCode, std::move(message), line) {}
};

// Any other fault while rendering: wrong kinds of values, unknown filters,
// too deep macro recursion.
class TemplateRuntimeError : public TemplateError {
 public:
  TemplateRuntimeError(std::string message, int line)
      : TemplateError(kRuntimeErrorCode, std::move(message), line) {}
};

// Raised by the value operations, which know no line; the renderer turns it
// into a TemplateRuntimeError at the node being evaluated.
class OperationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Like OperationError, but the fault is an undefined value.
class UndefinedUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tarnwick::tmpl
