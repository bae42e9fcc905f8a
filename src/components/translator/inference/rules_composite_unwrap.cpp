// UNWRAP_ONE and UNWRAP (into single-field rows), FLATTEN (one array level
// less) and UNNEST (an array of rows into its rows).
#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_composite.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using composite::corvex_text;

namespace {

// Gives "a, b" for a row with fields a and b, for use in the refusals below.
std::string joined_names(const TypePtr &row) {
  std::string out;
  for (const auto &name : composite::field_names(row)) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The one field of a row type: more than one, or none, is refused.
TypePtr single_field_type(InferenceContext &ctx, const TypePtr &row, bool unwrap_one) {
  const auto &fields = row->get_row_inner_type();
  // The raises end the call, which is why the `unwrap_one` case needs no else before the UNWRAP
  // message. The accessor suggested differs too: UNWRAP_ONE also picks an element, hence its extra
  // [1].
  if (fields.size() > 1) {
    if (unwrap_one)
      ctx.raise_user_exception(codes::kUnwrapOneTooManyFields,
                               "UNWRAP_ONE() applies only to arrays of rows with a single field, got " +
                                   joined_names(row) +
                                   ". Please name your fields and use accessors feature_name[field_name][1].");
    ctx.raise_user_exception(codes::kUnwrapTooManyFields,
                             "UNWRAP() applies only to rows or arrays of rows with a single field, got " +
                                 joined_names(row) +
                                 ". Please name your fields and use accessors feature_name[field_name].");
  }
  if (fields.empty()) {
    if (unwrap_one)
      ctx.raise_user_exception(codes::kUnwrapOneNoFields,
                               "UNWRAP_ONE() applies only to arrays of rows with a single field, got none");
    ctx.raise_user_exception(codes::kUnwrapNoFields,
                             "UNWRAP() applies only to rows or arrays of rows with a single field, got none");
  }
  // Exactly one field is left at this point; the emptiness check above is what makes `front()`
  // valid.
  return fields.front()->field_type;
}

}  // namespace

// Tries the four functions in turn and answers nullopt for any other. Within a branch, a type that
// does not fit ends in a raise, so control does not run on into the next branch. `corvex_text` is
// handed the type even when it is null.
Answer infer_unwrap_flatten(InferenceContext &ctx) {
  const std::string &f = ctx.function;
  const LocalFeatures &set = *ctx.local_features;
  if (f == "UNWRAP_ONE"sv) {
    TypePtr t = ctx.param_type("expr");
    if (!t || !t->is_array_of_rows())
      ctx.raise_user_exception(codes::kUnwrapOneWrongType,
                               "UNWRAP_ONE() applies only to arrays of rows, not to " + corvex_text(t));
    // Both the array and the row are taken off: an array of ROW(x BIGINT) gives BIGINT.
    return ctx.r(single_field_type(ctx, t->get_array_inner_type(), true));
  }
  if (f == "UNWRAP"sv) {
    TypePtr t = ctx.param_type("expr");
    // An array stays an array here, unlike in UNWRAP_ONE: an array of ROW(x BIGINT) gives an array
    // of BIGINT, and a plain ROW(x BIGINT) gives BIGINT.
    if (t && t->is_array_of_rows())
      return ctx.r(datamodel::array_of(single_field_type(ctx, t->get_array_inner_type(), false)));
    if (t && t->is_row()) return ctx.r(single_field_type(ctx, t, false));
    ctx.raise_user_exception(codes::kUnwrapWrongType,
                             "UNWRAP() applies only to rows or arrays of rows, not to " + corvex_text(t));
  }
  if (f == "FLATTEN_FN"sv) {
    TypePtr t = ctx.param_type("array");
    if (!t || !t->is_array())
      ctx.raise_user_exception(codes::kFlattenWrongType, "FLATTEN() applies only to arrays, not to " + corvex_text(t));
    // Takes off just the outermost level, whatever the elements are: an array of arrays of BIGINT
    // becomes an array of BIGINT.
    return ctx.r(t->get_array_inner_type());
  }
  if (f == "UNNEST"sv) {
    TypePtr t = ctx.param_type("base");
    // The answer is the row type itself, without the array around it.
    if (t && t->is_array_of_rows()) return ctx.r(t->get_array_inner_type());
    // Must follow the test for arrays of rows, which are arrays too. Arrays of anything else get
    // their own code and the hint about ZIP; a missing type or a non-array falls through to the
    // general refusal.
    if (t && t->is_array())
      ctx.raise_user_exception(codes::kUnnestWrongTypeArray,
                               "UNNEST() applies only to arrays of rows, not to " + corvex_text(t) +
                                   ". Use ZIP() to create an array of rows from the array first.");
    ctx.raise_user_exception(codes::kUnnestWrongType, "UNNEST() applies only to arrays of rows, not to " + corvex_text(t));
  }
  return std::nullopt;
}

}  // namespace tarnwick::translator::inference
