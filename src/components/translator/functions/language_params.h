// Arguments that a library function accepts only in some dialects. The type
// inference runs every call through check_language_params() before typing
// it and raises the answer as a user error located at the parameter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "datamodel/expr_and_features/expr.h"
#include "shared/enums.h"

namespace tarnwick::translator::functions {

struct LanguageParamRefusal {
  std::string code;
  std::string message;    // mostly: function name + "() <parameter> parameter is not supported for " + language
  std::string parameter;  // the position the error is located at
  bool operator==(const LanguageParamRefusal &) const = default;
};

// The call's argument at a position; null or an empty expression when the
// call does not give it.
using CallArgument = std::function<const datamodel::Expr *(std::string_view position)>;

// The first row of the table that refuses the call, or nothing.
std::optional<LanguageParamRefusal> check_language_params(std::string_view function, const CallArgument &argument,
                                                          shared::LanguageEnum language);

}  // namespace tarnwick::translator::functions
