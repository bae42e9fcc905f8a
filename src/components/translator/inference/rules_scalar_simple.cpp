// The simple function rule: constructs whose type follows in one step from
// a parameter or another feature, or is fixed.
#include <string>
#include <string_view>
#include <unordered_map>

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

namespace {

enum class SimpleKind {
  Parenthesized, Empty, Null, JsonParseAs, Value, Alias, Sequence, Boolean, OwnName, Variant, Varchar, Double
};

// The functions this rule types, found by one lookup of the name.
const std::unordered_map<std::string_view, SimpleKind> &simple_functions() {
  static const std::unordered_map<std::string_view, SimpleKind> kFunctions = {
      {"PARENTHESIZED", SimpleKind::Parenthesized},
      {"EMPTY", SimpleKind::Empty},
      {"NULL", SimpleKind::Null},
      {"JSON_PARSE_AS", SimpleKind::JsonParseAs},
      {"CONSTANT", SimpleKind::Value},
      {"VALUE", SimpleKind::Value},
      {"BIND_VALUE", SimpleKind::Value},
      {"ALIAS", SimpleKind::Alias},
      {"ALIAS_ONLINE", SimpleKind::Alias},
      {"ALIAS_OFFLINE", SimpleKind::Alias},
      {"SEQUENCE", SimpleKind::Sequence},
      {"IS_DOWNSTREAM_OF", SimpleKind::Boolean},
      {"IS_UPSTREAM_OF", SimpleKind::Boolean},
      {"PREPARED_STATEMENT", SimpleKind::OwnName},
      {"MACRO", SimpleKind::OwnName},
      {"UDF", SimpleKind::OwnName},
      {"VARIANT", SimpleKind::Variant},
      {"SQLTYPEOF", SimpleKind::Varchar},
      {"TYPEOF", SimpleKind::Varchar},
      {"EXTERNAL_REDIS", SimpleKind::Varchar},
      {"DIVIDE", SimpleKind::Double},
      {"TRY_DIVIDE", SimpleKind::Double},
  };
  return kFunctions;
}

}  // namespace

std::optional<RuleResult> infer_simple_functions(InferenceContext &ctx) {
  const std::string &f = ctx.function;
  const auto found = simple_functions().find(f);
  if (found == simple_functions().end()) return std::nullopt;
  // A type made here is the feature's own as it is, and so is an operand's
  // (shared: a type is never changed once given); a type value and the
  // type of a feature looked up by name are handed out as copies.
  TypePtr out;
  switch (found->second) {
    case SimpleKind::Parenthesized: out = shared_type(param_type(ctx, "expr")); break;
    case SimpleKind::Empty: out = datamodel::scalar("EMPTY"); break;
    case SimpleKind::Null: out = null_type(ctx); break;
    // Anything but a type is refused by r.
    case SimpleKind::JsonParseAs: out = own(param(ctx, "as_type")->get_value().object_as<datamodel::Type>()); break;
    case SimpleKind::Value: out = shared_type(param_type(ctx, "value")); break;
    case SimpleKind::Alias:
      out = own(registry::get_feature_type(param(ctx, "feature")->get_value_feature_name(), *ctx.local_features));
      break;
    case SimpleKind::Sequence: out = sequence_type(ctx); break;
    case SimpleKind::Boolean: out = datamodel::scalar("BOOLEAN"); break;
    case SimpleKind::OwnName: out = datamodel::scalar(f); break;
    case SimpleKind::Variant: out = own(expr_type(param(ctx, "base"), ctx)); break;
    case SimpleKind::Varchar: out = datamodel::scalar("VARCHAR"); break;
    case SimpleKind::Double: out = datamodel::scalar("DOUBLE"); break;
  }
  return ctx.r(out);
}


bool claims_simple_functions(std::string_view f, const FunctionFacts &) { return simple_functions().contains(f); }

}  // namespace tarnwick::translator::inference
