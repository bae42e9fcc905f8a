// Indexes over arrays of rows (INDEX_UNIQUE, INDEX_MULTI), lookups through
// them (ELEMENT_AT_KEY, ELEMENTS_AT_KEY), positional access (ELEMENT_AT_POS,
// ELEMENTS_AT_POS) and slicing (SLICE, SLICE_END).
#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_composite.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using composite::corvex_text;
using composite::debug_text;

namespace {

// Gives the result types of the functions that build an index over an array of rows, look rows up
// through it, or pick and slice by position. infer_index_functions routes each name and returns
// std::nullopt for others. index_builder records the type of the key field in an IndexType, and
// index_lookup later checks the lookup key against it. The result of a lookup is typed from the
// base array, the index serving only for the checks.
Answer index_builder(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  std::string key = ctx.param("key")->get_value_str();
  TypePtr base = ctx.param_type("base");
  if (!base || !base->is_array_of_rows())
    ctx.raise_user_exception(codes::kExpectedArrayOfRows,
                             "Expected base_type=" + debug_text(base) + " to be an array of rows");
  // The key and the field names go through the same standardization before they are compared, and
  // the first match is taken.
  const std::string wanted = datamodel::standardize_identifier(key);
  for (const auto &field : base->get_array_inner_type()->get_row_inner_type()) {
    if (datamodel::standardize_identifier(field->name) != wanted) continue;
    TypePtr positions = datamodel::scalar("BIGINT");
    // A key of INDEX_MULTI can stand for several rows, hence ARRAY<BIGINT> instead of the single
    // BIGINT position of INDEX_UNIQUE.
    if (ctx.function == "INDEX_MULTI"sv) positions = datamodel::array_of(positions);
    return ctx.r(std::make_shared<datamodel::IndexType>(field->field_type, positions));
  }
  ctx.raise_user_exception(codes::kFieldNotFound, "Field " + key + " not found in base_type=" + debug_text(base));
}

// The element type of an array parameter; anything else is refused rather
// than typed as nothing.
TypePtr element_of(InferenceContext &ctx, const TypePtr &list) {
  if (!list || !list->is_array())
    ctx.raise_user_exception(codes::kElementBaseNotArray,
                             ctx.function + "() applies only to arrays, not to " + corvex_text(list));
  return list->get_array_inner_type();
}

Answer index_lookup(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  TypePtr key = ctx.param_type("key");
  TypePtr index = ctx.param_type("index");
  if (!index || !index->is_index())
    ctx.raise_user_exception(codes::kIndexWrongType, "Expected type_index=" + debug_text(index) + " to be an IndexType");
  // The static_cast is valid only after the is_index() check above. key_type refers into the
  // object that `index` keeps alive.
  const TypePtr &key_type = static_cast<const datamodel::IndexType &>(*index).key_type;
  const bool unique = ctx.function == "ELEMENT_AT_KEY"sv;
  // The kind of index must fit the function, since one promises a single element and the other an
  // array of them.
  if (unique && !index->is_index_unique())
    ctx.raise_user_exception(codes::kIndexWrongIndexType, "ELEMENT_AT_KEY() must be called on an INDEX_UNIQUE");
  if (!unique && !index->is_index_multi())
    ctx.raise_user_exception(codes::kIndexWrongIndexType, "ELEMENTS_AT_KEY() must be called on an INDEX_MULTI");
  // The types must be equal; no cast is tried, so a VARCHAR key on an index keyed by BIGINT is
  // refused.
  if (!datamodel::types_equal(key, key_type))
    ctx.raise_user_exception(codes::kIndexWrongKeyType, "The type " + corvex_text(key) + " used on index " +
                                                            ctx.feature_name + " does not match its key type " +
                                                            corvex_text(key_type));
  TypePtr base = ctx.param_type("base");
  // For a base of type ARRAY<T>, ELEMENT_AT_KEY gives T and ELEMENTS_AT_KEY gives ARRAY<T>.
  return ctx.r(unique ? element_of(ctx, base) : base);
}

}  // namespace

Answer infer_index_functions(InferenceContext &ctx) {
  const std::string &f = ctx.function;
  const LocalFeatures &set = *ctx.local_features;
  if (f == "INDEX_UNIQUE"sv || f == "INDEX_MULTI"sv) return index_builder(ctx);
  if (f == "ELEMENT_AT_KEY"sv || f == "ELEMENTS_AT_KEY"sv) return index_lookup(ctx);
  if (f == "ELEMENT_AT_POS"sv)
    return ctx.r(element_of(ctx, ctx.param_type("list")));
  if (f == "ELEMENTS_AT_POS"sv) return ctx.r(ctx.param_type("list"));
  if (f == "SLICE"sv || f == "SLICE_END"sv) {
    // The bounds are checked before the type is returned. SLICE and SLICE_END differ only in the
    // second bound, a length or an end, each with its own error code.
    ctx.require_param_nonzero("start", codes::kSliceStartZero);
    if (f == "SLICE"sv)
      ctx.require_param_nonzero("length", codes::kSliceLengthZero, true);
    else
      ctx.require_param_nonzero("end", codes::kSliceEndLengthZero, true);
    ctx.require_param_nonzero("step", codes::kSliceStepZero);
    // A slice changes how many elements there are, not their type, so the type of the array is
    // passed through.
    return ctx.r(ctx.param_type("array"));
  }
  return std::nullopt;
}

}  // namespace tarnwick::translator::inference
