// Error types raised across the engine. User faults raise UserException,
// internal inconsistencies ApplicationException; both carry an upper-case
// hyphenated code that the host shows and tests, an English message, the
// locations in the query text and extra details for the host.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "shared/value.h"

namespace tarnwick::shared {

// Codes shared by the whole engine; each raise site otherwise names its own.
enum class ErrorCode { INVALID_ARGUMENT_COUNT };
std::string error_code_value(ErrorCode code);

// Common base of UserException and ApplicationException.
class CodedException : public std::exception {
 public:
  // `positional` says whether code and message were given as leading
  // unnamed arguments: that decides the error's own text (see own_text()).
  CodedException(std::string code, std::string message, Value location = Value(),
                 Value extensions = Value(), bool positional = true);

  const std::string &code() const { return code_; }
  const std::string &message() const { return message_; }
  // A list of Location records, or null.
  const Value &location() const { return location_; }
  // A string-keyed map, or null. Shared with the caller.
  const Value &extensions() const { return extensions_; }
  bool positional() const { return positional_; }

  // The error's own text: "('CODE', 'message')" for the usual positional
  // construction, empty when every argument was given by name.
  const std::string &own_text() const { return own_text_; }
  const char *what() const noexcept override { return own_text_.c_str(); }

  virtual const char *type_name() const = 0;

 protected:
  std::string code_;
  std::string message_;
  Value location_;
  Value extensions_;
  bool positional_;
  std::string own_text_;
};

class ApplicationException : public CodedException {
 public:
  ApplicationException(std::string code, std::string message, Value location = Value(),
                       Value extensions = Value(), bool positional = true)
      : CodedException(std::move(code), std::move(message), std::move(location), std::move(extensions),
                       positional) {}
  const char *type_name() const override { return "ApplicationException"; }
};

class UserException : public CodedException {
 public:
  // When `extensions` holds "feature_name", sets "context" in that same map.
  UserException(std::string code, std::string message, Value location = Value(), Value extensions = Value(),
                bool positional = true);
  UserException(ErrorCode code, std::string message, Value location = Value(), Value extensions = Value(),
                bool positional = true)
      : UserException(error_code_value(code), std::move(message), std::move(location), std::move(extensions),
                      positional) {}
  const char *type_name() const override { return "UserException"; }
};

class UnauthorizedError : public std::runtime_error {
 public:
  explicit UnauthorizedError(const std::string &message) : std::runtime_error(message), message_(message) {}
  const std::string &message() const { return message_; }

 private:
  std::string message_;
};

// Analogues of the host's own error kinds, raised where the host would raise
// them (a missing key, an invalid value, an argument of the wrong type). The
// Python bindings turn them into KeyError, ValueError and TypeError.
class KeyError : public std::out_of_range {
 public:
  explicit KeyError(std::string key) : std::out_of_range(key), key_(std::move(key)) {}
  const std::string &key() const { return key_; }

 private:
  std::string key_;
};

class ValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class TypeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An operation that a derived class must supply and did not (the host's
// NotImplementedError); also raised for statements the engine does not run.
class NotImplementedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The shared "wrong number of arguments" error (returned, not raised).
UserException invalid_argument_count(const std::string &function_name, int64_t expected, int64_t actual,
                                     Value location = Value(), const std::string &feature_name = "");

}  // namespace tarnwick::shared
