// The row and array constructors, ZIP, ARRAY_CONCAT, ARRAY_HISTOGRAM and
// TO_BASE: output types that follow from the arguments.
#include <algorithm>
#include <map>

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_composite.h"
#include "datamodel/types/unification.h"
#include "shared/pyrepr.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using datamodel::ExprPtr;
using datamodel::RowFieldPtr;
using shared::Value;

namespace {

// Refuses field names used more than once (exact comparison); the message
// lists each such name once, in code-point order.
void require_unique_names(InferenceContext &ctx, const std::vector<RowFieldPtr> &fields) {
  // The comparison is exact, so id and ID are two separate keys here. The map's ordering is what
  // sorts the names in the message.
  std::map<std::string, int> counts;
  for (const auto &f : fields) ++counts[f->name];
  std::vector<std::string> duplicated;
  for (const auto &[name, n] : counts)
    if (n > 1) duplicated.push_back(name);
  if (!duplicated.empty())
    ctx.raise_user_exception(codes::kFieldNameDuplicated, "Field names " + shared::py_repr_set(duplicated) +
                                                              " used more than once. Please choose unique field names.");
}

// A null value means that no name was given, which create_field_name and infer_zip treat
// differently from a name. Other values that aren't strings become their text, so 7 gives "7".
std::optional<std::string> given_name(const Value &v) {
  if (v.is_null()) return std::nullopt;
  return v.is_string() ? v.as_string() : shared::py_str(v);
}

Answer row_constructor(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  std::vector<ExprPtr> values =
      composite::inner_exprs(ctx.param("expressions"), set);
  std::vector<ExprPtr> names = composite::inner_exprs(ctx.param("fields"), set);
  std::vector<RowFieldPtr> fields;
  // Values and names pair up by position, and the loop ends with the shorter list.
  for (size_t i = 0; i < values.size() && i < names.size(); ++i)
    fields.push_back(datamodel::row_field(
        datamodel::create_field_name(given_name(names[i]->get_value()), static_cast<int64_t>(i), values[i]->str()),
        values[i]->get_type(&set)));
  // Runs on the finished names, so a name made by create_field_name for an unnamed value is
  // compared as well.
  require_unique_names(ctx, fields);
  return ctx.r(datamodel::row_of(std::move(fields)));
}

// An untyped NULL takes the type of its column: the type that the other
// elements give the same place, field by field within rows and element by
// element within arrays. `known` gathers those places over the elements;
// `filled` gives them to an element's NULLs. Deeper than the bound, a type
// is left as it is (the comparison then refuses it as before).
constexpr int kMaxFillDepth = 200;

// Compares only the number of fields, not their names or types, which is what makes indexing both
// rows with the same i valid in filled.
bool same_row_shape(const TypePtr &a, const TypePtr &b) {
  return a && b && a->is_row() && b->is_row() && a->get_row_inner_type().size() == b->get_row_inner_type().size();
}

// Returns `t` with its untyped places replaced by those of `known`. A place that already has a
// type is never overwritten, even when `known` differs there; such conflicts are left for
// unify_types to judge.
TypePtr filled(const TypePtr &t, const TypePtr &known, int depth) {
  if (!t || !known || depth > kMaxFillDepth) return t;
  if (t->is_unspecified()) return known;
  if (t->is_array() && known->is_array())
    return datamodel::array_of(filled(t->get_array_inner_type(), known->get_array_inner_type(), depth + 1));
  // Typed scalars, mixed kinds and rows of different widths end here unchanged, because their
  // places can't be matched.
  if (!same_row_shape(t, known)) return t;
  const auto &own = t->get_row_inner_type();
  const auto &other = known->get_row_inner_type();
  std::vector<RowFieldPtr> fields;
  bool changed = false;
  for (size_t i = 0; i < own.size(); ++i) {
    TypePtr f = filled(own[i]->field_type, other[i]->field_type, depth + 1);
    // Compares pointers, not types: a scalar or row with nothing to fill comes back as the same
    // object.
    changed = changed || f != own[i]->field_type;
    // Only the type is borrowed from the other row; the field keeps its own name.
    fields.push_back(f == own[i]->field_type ? own[i] : datamodel::row_field(own[i]->name, f));
  }
  return changed ? datamodel::row_of(std::move(fields)) : t;
}

// Works in two passes. For ROW(UNSPECIFIED, BIGINT) and ROW(VARCHAR, UNSPECIFIED), the first pass
// starts `known` from the first element and fills it from the second, giving ROW(VARCHAR, BIGINT).
// The second pass then gives that type to both elements.
std::vector<TypePtr> with_nulls_typed_by_their_column(std::vector<TypePtr> types) {
  // Scalars all typed (the elements of most lists) fill nothing.
  if (std::all_of(types.begin(), types.end(),
                  [](const TypePtr &t) { return t && t->is_scalar() && !t->is_unspecified(); }))
    return types;
  TypePtr known;
  // Earlier elements win: after BIGINT, a DOUBLE in the same place leaves `known` at BIGINT. A
  // null type is replaced by the next element's type.
  for (const TypePtr &t : types) known = known ? filled(known, t, 0) : t;
  // Needs the finished `known`, since an early element's NULL may get its type only from a later
  // element.
  for (TypePtr &t : types) t = filled(t, known, 0);
  return types;
}

Answer array_constructor(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  std::vector<TypePtr> types;
  for (const ExprPtr &e : composite::inner_exprs(ctx.param("expressions"), set))
    types.push_back(registry::get_expr_type(e, set));
  // With no element to go by, the inner type stays open. In a nested list such as [[], [1]], the
  // filling step then turns the ARRAY<UNSPECIFIED> of the first element into the type of the
  // second.
  if (types.empty()) return ctx.r(datamodel::array_of(datamodel::scalar("UNSPECIFIED")));
  types = with_nulls_typed_by_their_column(std::move(types));
  // The callback lets unify_types report mixed types through this context, as the other checks
  // here do.
  TypePtr element = datamodel::unify_types(
      types, codes::kArrayConstructorMixedTypes, "Array elements must all have the same type family",
      [&ctx](const std::string &code, const std::string &message) { ctx.raise_user_exception(code, message); });
  return ctx.r(datamodel::array_of(element));
}

}  // namespace

Answer infer_constructors(InferenceContext &ctx) {
  if (ctx.function == "ROW_CONSTRUCTOR"sv) return row_constructor(ctx);
  if (ctx.function == "ARRAY_CONSTRUCTOR"sv) return array_constructor(ctx);
  return std::nullopt;
}

// Types ZIP as an array of rows. Rows and arrays of rows contribute all their fields, other
// arguments a single one: ARRAY<BIGINT> zipped with ARRAY<ROW(a, b)> gives rows of three fields.
Answer infer_zip(InferenceContext &ctx) {
  if (ctx.function != "ZIP_FN"sv) return std::nullopt;
  const LocalFeatures &set = *ctx.local_features;
  shared::ValueList names = ctx.param("fields")->get_inner_values(&set);
  std::vector<ExprPtr> arrays = ctx.param("arrays")->get_inner_exprs(&set);
  std::vector<RowFieldPtr> fields;
  for (size_t i = 0; i < names.size() && i < arrays.size(); ++i) {
    // A null entry adds no field but still uses up its index, so the arrays after it keep their
    // own names.
    if (!arrays[i]) continue;
    std::optional<std::string> name = given_name(names[i]);
    TypePtr type = registry::get_expr_type(arrays[i], set);
    std::string base_name = datamodel::create_field_name(name, static_cast<int64_t>(i), arrays[i]->str());
    // base_name is set even when the caller gave no name, so name.has_value() is passed along to
    // tell the two cases apart.
    auto spread = [&](const TypePtr &row) {
      for (const auto &f : row->get_row_inner_type())
        fields.push_back(composite::get_row_field_object(base_name, *f, name.has_value()));
    };
    // The order of the tests matters: an array of rows is also an array, and tested as a plain
    // array first it would become one field of row type instead of being spread. A scalar keeps
    // its type, as there is nothing to unwrap.
    if (type && type->is_scalar())
      fields.push_back(datamodel::row_field(base_name, type));
    else if (type && type->is_row())
      spread(type);
    else if (type && type->is_array_of_rows())
      spread(type->get_array_inner_type());
    else if (type && type->is_array())
      fields.push_back(datamodel::row_field(base_name, type->get_array_inner_type()));
    else
      ctx.raise_user_exception(codes::kUnexpectedType,
                               "Unexpected type field_type=" + composite::debug_text(type) + " for ZIP()");
  }
  // Has to follow the loop, because two spread rows can bring in the same field name.
  require_unique_names(ctx, fields);
  return ctx.r(datamodel::array_of(datamodel::row_of(std::move(fields))));
}

Answer infer_array_misc(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  if (ctx.function == "ARRAY_CONCAT_FN"sv) {
    std::vector<ExprPtr> arrays =
        composite::inner_exprs(ctx.param("list_of_exprs"), set);
    // The first array decides the type, and an empty list gives a null type.
    return ctx.r(arrays.empty() ? nullptr : registry::get_expr_type(arrays.front(), set));
  }
  if (ctx.function == "ARRAY_HISTOGRAM"sv) {
    TypePtr array = ctx.param_type("array");
    TypePtr element = array ? array->get_array_inner_type_scalar() : nullptr;
    return ctx.r(datamodel::array_of(datamodel::row_of(
        {datamodel::row_field("value", element), datamodel::row_field("count", datamodel::scalar("BIGINT"))})));
  }
  return std::nullopt;
}

Answer infer_to_base(InferenceContext &ctx) {
  if (ctx.function != "TO_BASE"sv) return std::nullopt;
  ExprPtr base = ctx.param("base");
  // The value of the base is looked at for BigQuery alone; the result type is the same for every
  // language.
  if (ctx.language == shared::LanguageEnum::BIGQUERY) {
    Value v = base->get_value();
    bool accepted = false;
    // Accepts the number as an integer or a float, so 8 and 8.0 both pass, while 10, NULL or the
    // string '8' is refused.
    for (int64_t b : {2, 8, 16})
      accepted = accepted || (v.is_int() && v.as_int() == b) || (v.is_float() && v.as_float() == static_cast<double>(b));
    if (!accepted)
      ctx.raise_user_exception(codes::kToBaseInvalidBase,
                               "Base must be 2, 8, or 16 for BigQuery, got " + shared::py_str(v));
  }
  return ctx.r(datamodel::scalar("VARCHAR"));
}

}  // namespace tarnwick::translator::inference
