// The binding functions (BIND_SQL, BIND_SQL_OR, BIND_VALUES, BIND_COLUMNS),
// all typed TABLE. BIND_VALUES is checked first: its array must be literal,
// and each bound INPUT must be declared with the type of its values.
#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_composite.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using composite::corvex_text;
using datamodel::ExprPtr;
using datamodel::FeaturePtr;

namespace {

// The feature an identifier names in the set, or nullptr.
FeaturePtr named_local(const ExprPtr &e, const LocalFeatures &set) {
  if (!e || !e->is_identifier()) return nullptr;
  std::string name = e->get_value_identifier();
  if (name.empty() || !set.contains(name)) return nullptr;
  return set.get(name);
}

void require_literal_array(InferenceContext &ctx, const ExprPtr &array) {
  const LocalFeatures &set = *ctx.local_features;
  FeaturePtr constructor = named_local(array, set);
  if (!constructor || constructor->function != "ARRAY_CONSTRUCTOR"sv) return;
  const ExprPtr *elements = constructor->params.find("expressions");
  if (!elements || !*elements) return;
  for (const ExprPtr &e : composite::inner_exprs(*elements, set)) {
    if (!e->is_identifier()) continue;
    std::string function = registry::get_feature_function(e->get_value_identifier(), set);
    if (function != "ARRAY_CONSTRUCTOR"sv && function != "ROW_CONSTRUCTOR"sv && function != "NULL"sv && function != "EMPTY"sv)
      ctx.raise_user_exception(codes::kBindValuesNonLiteralArray,
                               "BIND_VALUES() requires a literal array, but the array contains computed expressions "
                               "(e.g. " +
                                   function +
                                   "). Use inputs with generic field names and cast after binding instead.");
  }
}

void require_bound_types(InferenceContext &ctx, const ExprPtr &features) {
  const LocalFeatures &set = *ctx.local_features;
  TypePtr array = ctx.param_type("array");
  // The SQL of the binding unnests the array: anything else has no rows.
  if (!array || !array->is_array())
    ctx.raise_user_exception(codes::kBindValuesNotAnArray,
                             "BIND_VALUES() binds the values of an array, but its argument is " +
                                 (array ? "of type " + array->serialize(shared::LanguageEnum::CORVEX) : std::string("no array")));
  TypePtr element = array->get_array_inner_type();
  std::vector<ExprPtr> entries = features ? features->get_inner_exprs(&set) : std::vector<ExprPtr>{};
  // Every entry takes a number, skipped or not, so that the entries after a
  // skipped one still meet their own row fields.
  for (size_t i = 0; i < entries.size(); ++i) {
    FeaturePtr input = named_local(entries[i], set);
    if (!input || input->function != "INPUT"sv) continue;
    const ExprPtr *declared_expr = input->params.find("type");
    if (!declared_expr || !*declared_expr) continue;
    TypePtr declared = (*declared_expr)->get_value_type();
    TypePtr expected = element;
    if (element && element->is_row()) {
      const auto &fields = element->get_row_inner_type();
      expected = i < fields.size() ? fields[i]->field_type : nullptr;
    }
    // A column of untyped NULLs takes the type of the input it binds.
    if (!expected || !declared || declared->is_unknown() || expected->is_unknown() || expected->is_unspecified()) continue;
    if (!declared->equals_ignoring_entity(*expected))
      ctx.raise_user_exception(codes::kBoundFeatureWrongType,
                               "Feature " + input->name + " is bound with type " + corvex_text(declared) +
                                   " but the bound values are of type " + corvex_text(expected) +
                                   ". Cast the bound values to " + corvex_text(declared) + "[] to avoid this error.");
  }
}

}  // namespace

Answer infer_bind(InferenceContext &ctx) {
  const std::string &f = ctx.function;
  if (f != "BIND_SQL"sv && f != "BIND_SQL_OR"sv && f != "BIND_VALUES"sv && f != "BIND_COLUMNS"sv) return std::nullopt;
  if (f == "BIND_VALUES"sv) {
    const ExprPtr *array = ctx.feature->params.find("array");
    const ExprPtr *features = ctx.feature->params.find("features");
    if (array && features) {
      require_literal_array(ctx, *array);
      require_bound_types(ctx, *features);
    }
  }
  return ctx.r(datamodel::scalar("TABLE"));
}

}  // namespace tarnwick::translator::inference
