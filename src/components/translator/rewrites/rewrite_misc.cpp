// Key look-up, BIND_VALUE and bound-feature rewrites.
#include "components/translator/rewrites/rewrite_misc.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "components/registry/features.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/utils.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using shared::Value;
using shared::ValueMap;

namespace {

// Holds three separate passes over the feature set, each of which gathers the features of the
// functions it handles and tests every one again before touching it. The look-up pass edits
// parameters on the existing record, while the other two put newly created features under existing
// names, so references by name still resolve. Order matters between the binding passes: the
// bound-feature check looks only at BIND_VALUES, so a BIND_VALUE feature is covered by it only
// once it has been rewritten.
const char *const kBindFunctions[] = {"BIND_VALUES", "BIND_SQL", "BIND_SQL_OR", "BIND_COLUMNS"};

bool is_input_like(const std::string &function) {
  return function == "INPUT" ||
         std::any_of(std::begin(kBindFunctions), std::end(kBindFunctions), [&](const char *f) { return function == f; });
}

// The name a bound-features element holds (an identifier's name or a
// literal's text); empty when it holds none.
std::string bound_name(const ExprPtr &element) {
  // A null element and a value that is not a string both give the empty name, which
  // bound_intermediary turns into "nothing to check".
  if (!element) return "";
  const Value v = element->get_value();
  return v.is_string() ? v.as_string() : "";
}

// The bound feature B of the set when it is computed (neither an input nor a
// binding), else nullptr.
FeaturePtr bound_intermediary(const LocalFeatures &set, const std::string &name) {
  if (name.empty()) return nullptr;
  FeaturePtr f = set.get(name);
  // A name that the set does not hold is treated like an input: there is no local definition to
  // replace.
  if (!f || is_input_like(f->function)) return nullptr;
  return f;
}

}  // namespace

// Follows two links by name: the feature's `index` parameter names the index feature, and that
// feature's `base` names the array. If a look-up has index IDX and IDX has base ARR, the look-up
// gets base ARR.
void rewrite_element_at_key_or_keys(LocalFeatures &local_features) {
  const auto element_at = [](const datamodel::Feature &f) {
    return f.function == std::string_view("ELEMENT_AT_KEY") || f.function == std::string_view("ELEMENTS_AT_KEY");
  };
  for (const auto &[name, feature] : all_items_where(local_features, element_at)) {
    if (!feature || !element_at(*feature)) continue;
    const std::string index = own_param(name, *feature, "index")->get_value_identifier();
    // The index is read through the registry helper and not own_param, because it may be defined
    // outside the set.
    const std::string base = registry::get_feature_param(index, "base", local_features)->get_value_identifier();
    feature->params.set("base", datamodel::Expression::Identifier(base));
  }
}

// A feature N with value V and features F becomes an array feature holding [V], plus N as
// BIND_VALUES over that array with the same F.
void rewrite_bind_value(LocalFeatures &local_features) {
  for (const auto &[name, feature] : all_items_where(local_features, function_is("BIND_VALUE"))) {
    if (!feature || feature->function != "BIND_VALUE") continue;
    const ExprPtr value = own_param(name, *feature, "value");
    // The name depends only on the feature's own name, so rewriting the same feature again gives
    // the same array name.
    const std::string array_name = "UNNAMED_FEATURE_" + shared::alphanum_hash(name);
    ValueMap array_params{{"expressions", Value(ExprPtr(std::make_shared<datamodel::ArrayExpr>(std::vector{value})))}};
    local_features.set(array_name, datamodel::create_feature_or_raise(ValueMap{
                                       {"name", Value(array_name)},
                                       {"function", Value("ARRAY_CONSTRUCTOR")},
                                       {"params", Value(std::move(array_params))},
                                   }));
    const ExprPtr features = own_param(name, *feature, "features");
    ValueMap bind_params{
        {"array", Value(datamodel::Expression::Identifier(array_name))},
        {"features", Value(features)},
        {"ordinality", Value(datamodel::Expression::Literal(Value(false), datamodel::scalar("BOOLEAN")))},
    };
    FeaturePtr rewritten = datamodel::create_feature_or_raise(ValueMap{
        {"name", Value(name)},
        {"function", Value("BIND_VALUES")},
        {"params", Value(std::move(bind_params))},
    });
    // The binding keeps the place it was written at, where its errors are told.
    if (const Value *position = feature->meta.is_map() ? feature->meta.as_map().find("position_info") : nullptr) {
      // Only `position_info` is carried over; other metadata that the new feature was created with
      // is kept, and a meta that is not a map is replaced by a fresh one.
      ValueMap meta = rewritten->meta.is_map() ? rewritten->meta.as_map() : ValueMap();
      meta.set("position_info", *position);
      rewritten->meta = Value(std::move(meta));
    }
    local_features.set(name, rewritten);
  }
}

// Works in two phases so that type inference runs once, over all the arrays concerned: the first
// phase lists the bindings with at least one computed feature, the second picks a type for each
// such feature and raises or replaces.
void rewrite_bound_feature_definitions(LocalFeatures &local_features, bool strict_mode) {
  std::vector<std::string> arrays;
  std::vector<std::string> bindings;
  for (const auto &[name, feature] : all_items_where(local_features, function_is("BIND_VALUES"))) {
    if (!feature || feature->function != "BIND_VALUES") continue;
    const ExprPtr *array = feature->params.find("array");
    // The array's type is later looked up by feature name, so an array written in place is passed
    // over.
    if (!array || !*array || !(*array)->is_identifier()) continue;
    const ExprPtr bound = own_param(name, *feature, "features");
    for (const ExprPtr &element : bound->get_inner_exprs(&local_features)) {
      if (!bound_intermediary(local_features, bound_name(element))) continue;
      arrays.push_back((*array)->get_value_identifier());
      bindings.push_back(name);
      // One computed element is enough to list the binding; stopping here keeps it from being
      // listed twice.
      break;
    }
  }
  // With nothing computed among the bound features, inference is skipped altogether.
  if (bindings.empty()) return;
  local_features.infer_attributes(arrays, false);

  for (const std::string &binding_name : bindings) {
    const FeaturePtr binding = local_features.get(binding_name);
    if (!binding) continue;
    const ExprPtr *array = binding->params.find("array");
    if (!array || !*array || !(*array)->is_identifier()) continue;
    const FeaturePtr array_feature = local_features.get((*array)->get_value_identifier());
    // Without an inferred array type there is nothing to derive a definition from, so the binding
    // is left as it is, in strict mode too.
    if (!array_feature || !array_feature->feature_type) continue;
    const datamodel::TypePtr element_type = array_feature->feature_type->get_array_inner_type();
    if (!element_type) continue;
    std::vector<datamodel::TypePtr> field_types;
    if (element_type->is_row())
      for (const auto &field : element_type->get_row_inner_type()) field_types.push_back(field->field_type);

    const std::vector<ExprPtr> elements = own_param(binding_name, *binding, "features")->get_inner_exprs(&local_features);
    // The position matters: element i of the binding takes its type from field i of the array's
    // row.
    for (size_t i = 0; i < elements.size(); ++i) {
      const std::string bound = bound_name(elements[i]);
      // Tested again because this loop changes the set: a feature bound twice is already an INPUT
      // at its second occurrence, so the type from the first one stands.
      if (!bound_intermediary(local_features, bound)) continue;
      // For rows of (BIGINT, VARCHAR) bound to A and B, A gets BIGINT and B gets VARCHAR. When the
      // elements are not rows, the element type itself is used, and a row field without a type
      // gives the unknown type.
      datamodel::TypePtr chosen = element_type;
      if (element_type->is_row() && i < field_types.size())
        chosen = field_types[i] ? field_types[i] : std::make_shared<datamodel::UnknownType>();
      if (strict_mode) {
        std::string text = chosen->serialize(shared::LanguageEnum::CORVEX);
        // The message offers a definition to paste, so an unknown type is shown as a blank to fill
        // in.
        if (text == "UNKNOWN") text = "<TYPE OF YOUR INPUT>";
        throw shared::UserException(codes::kBoundFeatureNotInput,
                                    "Feature '" + bound +
                                        "' is bound but not defined as INPUT. When binding an intermediary feature, you "
                                        "must explicitly define it as an INPUT. Add this definition: " +
                                        bound + " := INPUT(" + text + ")");
      }
      local_features.set(bound, datamodel::create_feature_or_raise(ValueMap{
                                    {"name", Value(bound)},
                                    {"function", Value("INPUT")},
                                    {"params", Value(ValueMap{{"type", Value(datamodel::Expression::LiteralType(chosen))}})},
                                }));
    }
  }
}

}  // namespace tarnwick::translator::rewrites
