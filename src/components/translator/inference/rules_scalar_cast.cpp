// The cast rule: CAST, CAST_PG, TRY_CAST and UNSAFE_CAST are typed by their
// target; the rule's work is to refuse the conversions the language does not
// allow. UNSAFE_CAST differs only in that it may change an entity tag.
#include <algorithm>
#include <string>

#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_scalar_support.h"
#include "shared/enum_base.h"
#include "template/template_compiled.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using namespace scalar;
using D = shared::DataTypeEnum;

// Types a cast by its target once the source is found convertible to it. infer_cast settles the
// cases in order: sources without a type, arrays and rows, other non-scalars, unknown type names,
// entity tags, integers, and last the table of allowed pairs held here. A case settled early never
// reaches the table, so same-type and integer-to-integer casts are not listed in it. The table
// serves both the lookup and the error text that invalid_pair_message renders, so an added pair
// shows up in both.
const std::vector<std::pair<D, D>> &cast_valid_pairs() {
  static const std::vector<std::pair<D, D>> kPairs = {
      {D::BIGINT, D::DOUBLE},      {D::BIGINT, D::VARCHAR},   {D::DECIMAL, D::BIGINT},  {D::DECIMAL, D::DOUBLE},
      {D::DECIMAL, D::VARCHAR},    {D::DOUBLE, D::BIGINT},    {D::DOUBLE, D::DECIMAL},  {D::VARCHAR, D::BIGINT},
      {D::VARCHAR, D::DECIMAL},    {D::VARCHAR, D::DOUBLE},   {D::VARCHAR, D::DATE},    {D::VARCHAR, D::TIMESTAMP},
      {D::DATE, D::TIMESTAMP},     {D::TIMESTAMP, D::DATE},   {D::DATE, D::VARCHAR},    {D::TIMESTAMP, D::VARCHAR},
      {D::VARCHAR, D::BITSTRING},  {D::BITSTRING, D::VARCHAR},
  };
  return kPairs;
}

// The placeholders must match the keys that invalid_pair_message sets; pair[0] and pair[1] are the
// two sides of one table entry. loop.last leaves the comma off the end, so two pairs read as
// BIGINT -> DOUBLE, BIGINT -> VARCHAR.
const std::string &cast_invalid_pair_template() {
  // The line break and the indent before the control are eaten by it and
  // leave exactly one blank.
  static const std::string kTemplate =
      "Invalid conversion when using CAST for feature {{feature_name}}: {{type_source.name}} -> "
      "{{type_target.name}}.\n"
      "            {{- ' ' -}}Valid conversions are: {% for pair in valid_pairs %}{{pair[0].name}} -> "
      "{{pair[1].name}}{{ ', ' if not loop.last else '' }}{% endfor %}.";
  return kTemplate;
}

namespace {

bool is_cast_function(const std::string &f) {
  return f == "CAST"sv || f == "CAST_PG"sv || f == "TRY_CAST"sv || f == "UNSAFE_CAST"sv;
}

std::string invalid_pair_message(const InferenceContext &ctx, const TypePtr &source, const TypePtr &target) {
  shared::ValueList pairs;
  for (const auto &[from, to] : cast_valid_pairs())
    pairs.push_back(shared::Value(shared::ValueList{shared::enum_value(from), shared::enum_value(to)}));
  shared::ValueMap values;
  values.set("type_source", shared::Value(std::static_pointer_cast<shared::HostObject>(source)));
  values.set("type_target", shared::Value(std::static_pointer_cast<shared::HostObject>(target)));
  values.set("valid_pairs", shared::Value(std::move(pairs)));
  values.set("feature_name", shared::Value(ctx.feature_name));
  // Compiled on the first refused pair and kept for later ones; only the values change from call
  // to call.
  static const shared::TemplateCompiled kCompiled(cast_invalid_pair_template());
  return kCompiled.render(values);
}

}  // namespace

std::optional<RuleResult> infer_cast(InferenceContext &ctx) {
  if (!is_cast_function(ctx.function)) return std::nullopt;
  TypePtr source = param_type(ctx, "expr");
  TypePtr target = own(param(ctx, "as_type")->get_value_type());
  const std::string prefix = "Invalid conversion when using CAST for feature " + ctx.feature_name + ": ";

  // Without a known source type there is nothing to check, so the target stands. This also keeps
  // the code below from dereferencing a null source.
  if (!source || source->is_unspecified()) return ctx.r(target);
  if (source->is_array() || source->is_row()) {
    // An array may become an array or JSON by this test, but an array of rows must also pass the
    // next one, which accepts nothing but another array of rows.
    if (source->is_array() && !target->is_array() && !target->is_json())
      ctx.raise_user_exception(codes::kCastInvalidPairArray, prefix + "Arrays can only be cast as arrays.");
    if (source->is_array_of_rows() && !target->is_array_of_rows())
      ctx.raise_user_exception(codes::kCastInvalidPairArrayOfRows,
                               prefix + "Arrays of rows can only be cast as arrays of rows.");
    if (source->is_row() && !target->is_row())
      ctx.raise_user_exception(codes::kCastInvalidPairRow, prefix + "Rows can only be cast as rows.");
    return ctx.r(target);
  }
  // A scalar source with a non-scalar target is accepted without a look at the pair table. Past
  // this line both static casts to ScalarType hold.
  if (!source->is_scalar() || !target->is_scalar()) return ctx.r(target);

  const std::string &from = static_cast<const datamodel::ScalarType &>(*source).name;
  const std::string &to = static_cast<const datamodel::ScalarType &>(*target).name;
  // Both names must be known to the enum before enum_from_value turns them into a pair below.
  if (!shared::enum_has_value<D>(from))
    ctx.raise_user_exception(codes::kCastInvalidSourceType, "Invalid source type for CAST: " + from);
  if (!shared::enum_has_value<D>(to))
    ctx.raise_user_exception(codes::kCastInvalidTargetType, "Invalid target type for CAST: " + to);
  // Names and entity tags are compared, not width or scale. The table has no entry such as VARCHAR
  // -> VARCHAR, so without this return a plain same-type cast would be refused.
  if (from == to && source->entity == target->entity) return ctx.r(target);
  if (source->entity != target->entity) {
    // A changed tag under UNSAFE_CAST returns here, ahead of the integer and pair checks; with
    // equal tags UNSAFE_CAST goes through them like the other casts.
    if (ctx.function == "UNSAFE_CAST"sv) return ctx.r(target);
    ctx.raise_user_exception(codes::kChangeEntityTypeNeedsUnsafe,
                             "Changing or removing entity type " + source->entity.value_or("None") +
                                 " requires UNSAFE_CAST()");
  }
  if (source->is_xxxint() && target->is_xxxint()) return ctx.r(target);
  // BIGINT cast to DECIMAL(10, 2) is typed DECIMAL(20, 0). The table has no BIGINT -> DECIMAL
  // entry because that cast is answered here.
  if (source->is_xxxint() && target->is_decimal()) {
    // Typed by the integer's own width: the written width and scale are not used.
    const auto [width, scale] = get_decimal_params_from_xxxint_type(source);
    return ctx.r(datamodel::ScalarType::decimal(width, scale));
  }
  const std::pair<D, D> pair{shared::enum_from_value<D>(from), shared::enum_from_value<D>(to)};
  const auto &valid = cast_valid_pairs();
  if (std::find(valid.begin(), valid.end(), pair) != valid.end()) return ctx.r(target);
  // No return follows, so the function relies on raise_user_exception throwing.
  ctx.raise_user_exception(codes::kCastInvalidPairOther, invalid_pair_message(ctx, source, target));
}


// Shares its name test with infer_cast, so a name added to is_cast_function reaches the guard and
// the rule together.
bool claims_cast(std::string_view f, const FunctionFacts &) { return is_cast_function(std::string(f)); }

}  // namespace tarnwick::translator::inference
