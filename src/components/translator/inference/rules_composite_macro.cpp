// Calls of a name that is either a macro or a user-defined function. A
// macro call is typed as the macro's base feature once each argument has
// the exact type of the macro input at its place; a user-function call is
// typed FEATURE without looking at its arguments.
#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_composite.h"
#include "datamodel/misc/models.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using composite::corvex_text;
using datamodel::ExprPtr;

namespace {

std::string position_param(size_t i) { return "position_" + std::to_string(i); }

// The arguments the call was written with: position_0, position_1, ...
size_t argument_count(const datamodel::Feature &call) {
  size_t n = 0;
  while (call.params.contains(position_param(n))) ++n;
  return n;
}

}  // namespace

Answer infer_potential_macro_or_udf(InferenceContext &ctx) {
  if (ctx.function != "POTENTIAL_MACRO_OR_UDF"sv) return std::nullopt;
  const LocalFeatures &set = *ctx.local_features;
  std::string callee = ctx.param("function")->get_value_identifier();
  if (registry::get_feature_function(callee, set) == "UDF") return ctx.r(datamodel::scalar("FEATURE"));
  std::vector<ExprPtr> inputs = composite::inner_exprs(registry::get_feature_param(callee, "inputs", set), set);
  // Too few arguments is the user's mistake, told as such at the call;
  // surplus arguments are not looked at.
  size_t given = argument_count(*ctx.feature);
  if (given < inputs.size())
    throw shared::invalid_argument_count(
        callee, static_cast<int64_t>(inputs.size()), static_cast<int64_t>(given),
        datamodel::locations_value(datamodel::feature_name_to_location(ctx.feature_name, set)), ctx.feature_name);
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string input = shared::py_str(inputs[i]->get_value());
    TypePtr expected = registry::get_feature_type(input, set);
    TypePtr actual = registry::get_feature_param(ctx.feature_name, position_param(i), set)->get_type(&set);
    if (!datamodel::types_equal(expected, actual))
      ctx.raise_user_exception(codes::kMacroInputTypeMismatch, "Input " + input + " of macro " + callee +
                                                                   " has type " + corvex_text(actual) +
                                                                   " but expected " + corvex_text(expected) + ".");
  }
  std::string base = registry::get_feature_param(callee, "base", set)->get_value_identifier();
  return ctx.r(registry::get_feature_type(base, set));
}

}  // namespace tarnwick::translator::inference
