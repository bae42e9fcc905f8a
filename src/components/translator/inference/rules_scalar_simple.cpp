// The simple function rule: constructs whose type follows in one step from
// a parameter or another feature, or is fixed.
#include <string>

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_scalar_support.h"

namespace tarnwick::translator::inference {

using namespace scalar;

namespace {

TypePtr null_type(const InferenceContext &ctx) {
  datamodel::ExprPtr type = param(ctx, "type");
  if (type->is_empty()) return datamodel::scalar("UNSPECIFIED");
  TypePtr held = expr_type(type, ctx);
  if (held && held->is_type()) return own(type->get_value_type());
  // Anything but a type value: name what was given (its type), since it
  // holds no type to show.
  ctx.raise_user_exception(codes::kNullTypeEmpty,
                           "NULL() type parameter must be of type type or empty, got " + corvex(held));
}

TypePtr sequence_type(const InferenceContext &ctx) {
  TypePtr start = param_type(ctx, "start");
  if (param(ctx, "stop")->is_empty())
    ctx.raise_user_exception(codes::kSequenceStopEmpty, "SEQUENCE() stop parameter cannot be empty.");
  return datamodel::array_of(own(start));
}

}  // namespace

std::optional<RuleResult> infer_simple_functions(InferenceContext &ctx) {
  const std::string &f = ctx.function;
  TypePtr out;
  if (f == "PARENTHESIZED") {
    out = param_type(ctx, "expr");
  } else if (f == "EMPTY") {
    out = datamodel::scalar("EMPTY");
  } else if (f == "NULL") {
    out = null_type(ctx);
  } else if (f == "JSON_PARSE_AS") {
    // Anything but a type is refused by r.
    out = param(ctx, "as_type")->get_value().object_as<datamodel::Type>();
  } else if (f == "CONSTANT" || f == "VALUE" || f == "BIND_VALUE") {
    out = param_type(ctx, "value");
  } else if (f == "ALIAS" || f == "ALIAS_ONLINE" || f == "ALIAS_OFFLINE") {
    out = registry::get_feature_type(param(ctx, "feature")->get_value_feature_name(), *ctx.local_features);
  } else if (f == "SEQUENCE") {
    out = sequence_type(ctx);
  } else if (f == "IS_DOWNSTREAM_OF" || f == "IS_UPSTREAM_OF") {
    out = datamodel::scalar("BOOLEAN");
  } else if (f == "PREPARED_STATEMENT" || f == "MACRO" || f == "UDF") {
    out = datamodel::scalar(f);
  } else if (f == "VARIANT") {
    out = expr_type(param(ctx, "base"), ctx);
  } else if (f == "SQLTYPEOF" || f == "TYPEOF" || f == "EXTERNAL_REDIS") {
    out = datamodel::scalar("VARCHAR");
  } else if (f == "DIVIDE" || f == "TRY_DIVIDE") {
    out = datamodel::scalar("DOUBLE");
  } else {
    return std::nullopt;
  }
  return ctx.r(own(out));
}

}  // namespace tarnwick::translator::inference
