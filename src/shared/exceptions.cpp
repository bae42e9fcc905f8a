// Error types: construction rules and printed forms.
#include "shared/exceptions.h"

#include "shared/pyrepr.h"

namespace tarnwick::shared {

std::string error_code_value(ErrorCode code) {
  switch (code) {
    case ErrorCode::INVALID_ARGUMENT_COUNT: return "INVALID-ARGUMENT-COUNT";
  }
  // Reached only by a value outside the enumerators; it also gives the compiler a return on that
  // path.
  return "";
}

CodedException::CodedException(std::string code, std::string message, Value location, Value extensions,
                               bool positional)
    : code_(std::move(code)),
      message_(std::move(message)),
      location_(std::move(location)),
      extensions_(std::move(extensions)),
      positional_(positional) {
  // Uses the members because the parameters of the same meaning have already been moved from.
  // Without positional arguments own_text_ stays empty, and so does what().
  if (positional_) own_text_ = "(" + py_repr_str(code_) + ", " + py_repr_str(message_) + ")";
}

UserException::UserException(std::string code, std::string message, Value location, Value extensions,
                             bool positional)
    : CodedException(std::move(code), std::move(message), std::move(location), std::move(extensions),
                     positional) {
  // Reads the member, not the moved-from parameter. Null or non-map extensions are left alone.
  if (extensions_.is_map()) {
    if (const Value *name = extensions_.as_map().find("feature_name")) {
      // The text is built in full before set() runs, so `name` is not read after the map changes.
      extensions_.as_map().set("context",
                               "This error occurred while defining feature '" + py_str(*name) + "'");
    }
  }
}

UserException invalid_argument_count(const std::string &function_name, int64_t expected, int64_t actual,
                                     Value location, const std::string &feature_name) {
  // Each count picks its own wording: 1 expected and 2 given reads "expects 1 argument but 2 were
  // provided".
  std::string message = "Function " + function_name + "() expects " + std::to_string(expected) + " argument" +
                        (expected == 1 ? "" : "s") + " but " + std::to_string(actual) + " " +
                        (actual == 1 ? "was" : "were") + " provided";
  // The extensions are a map even without a feature name, then an empty one rather than null. With
  // a name, the UserException constructor adds "context" to it.
  ValueMap ext;
  if (!feature_name.empty()) ext.set("feature_name", feature_name);
  return UserException(ErrorCode::INVALID_ARGUMENT_COUNT, std::move(message), std::move(location),
                       Value(std::move(ext)), /*positional=*/false);
}

}  // namespace tarnwick::shared
