// One feature definition: a named call of a declared function with its
// parameters, its inferred type and the attributes computed for it.
// Features are shared reference objects: the same feature may be held by
// several sets, and a change through one holder is seen by all. A copy
// shares the containers of its original (restrictions, properties, computed
// properties, meta, written form): they are replaced, or made the feature's
// own with own_map, never changed in place while shared.
#pragma once

#include <memory>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/error_codes.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/misc/ordered_map.h"
#include "datamodel/misc/record.h"
#include "shared/enums.h"

namespace tarnwick::datamodel {

using FeatureName = std::string;
using FieldName = std::string;
using ParamName = std::string;
using ExprMap = OrderedMap<ExprPtr>;
using FeatureDict = OrderedMap<FeaturePtr>;
using FeatureDependencyList = OrderedMap<std::vector<FeatureName>>;

class Feature : public shared::HostObject, public Record<Feature> {
 public:
  static constexpr const char *kTypeName = "Feature";
  static const std::vector<FieldSpec<Feature>> &field_specs();

  // Restrictions, properties, computed properties, meta and written form
  // start empty, made in one allocation (each held through its own pointer
  // into it): most are replaced before they are ever written.
  Feature();

  // Which of properties, computed properties, meta and written form (in
  // that order) the maker sets at once: those are not made empty first.
  using MapsGiven = std::array<bool, 4>;
  explicit Feature(const MapsGiven &given);

  std::string name;
  std::string function;
  ExprMap params;
  TypePtr feature_type;
  std::optional<std::string> signature;
  Value restrictions;
  Value properties;
  Value computed_properties;
  Value meta;
  shared::FeatureStatusEnum status = shared::FeatureStatusEnum::DEV;
  std::optional<std::string> description;
  std::optional<shared::Uuid> id;
  FeatureDict unnamed_dependencies;
  std::optional<OrderedMap<int64_t>> dependencies;
  std::optional<std::string> formula;
  std::optional<shared::StylisticFormEnum> stylistic_form;
  std::optional<shared::ChainingOperatorEnum> chaining_operator;
  Value stylistic_details;
  std::optional<shared::QueryClauseEnum> query_clause;
  std::optional<int64_t> declaration_order;

  // The parameter `name`, or nullptr.
  ExprPtr param(std::string_view param_name) const;
  // A feature without a function (a placeholder).
  bool is_empty() const { return function.empty(); }

  // A new feature with the same fields (parameter maps copied, expressions
  // shared) and `update` applied.
  FeaturePtr model_copy(const ValueMap &update = {}) const;
  // An independent copy: identifiers, arrays, rows and nested features
  // copied too; the types, literals and empty expressions, which nothing
  // changes once they are held, and the containers (see above) are shared.
  FeaturePtr deep_copy() const;
  // A deep copy whose containers are copied too: a snapshot that a later
  // change of the original's containers in place cannot reach.
  FeaturePtr snapshot_copy() const;

  std::string type_name() const override { return kTypeName; }
  std::string str() const override;
  std::string repr() const override;
  std::optional<Value> get_attr(std::string_view attr) const override;
};

// A new feature from keyword fields; a definition without a name or function,
// or with a field of the wrong kind, raises UserException
// codes::kFeatureDefinitionInvalid.
FeaturePtr create_feature_or_raise(const ValueMap &fields);

// The same definition held typed: the name, the function and the
// parameters as they are, the other fields by name in the order the map
// form would hold them (each read as the map form reads it, with the same
// errors).
struct FeatureDefinition {
  std::string name;
  std::string function;
  ExprMap params;
  std::vector<std::pair<std::string_view, Value>> fields;
};
FeaturePtr create_feature_or_raise(const FeatureDefinition &definition);
// The same, its name, function and parameters moved into the feature (the
// definition reads as moved from after).
FeaturePtr create_feature_or_raise(FeatureDefinition &&definition);

// The map held by `container` (a field of a feature), made its own first
// when another holder shares it (its entries stay shared) or it is still
// the one made with the feature's other new containers, or a new empty map
// when it holds none: the map a writer may change in place.
shared::ValueMap &own_map(Value &container);

// The array of identifiers of `names`, in order, and back.
ExprPtr feature_names_to_expr(const std::vector<std::string> &names);
std::vector<std::string> expr_to_feature_names(const ExprPtr &expr);

}  // namespace tarnwick::datamodel
