// Conversions between features and their two registry rows, and the
// dictionary forms of expressions and parameter mappings that the rows hold
// as JSON. All refusals raise ApplicationException; nothing is converted
// partly.
#pragma once

#include <string>

#include "datamodel/error_codes.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/features/models.h"

namespace tarnwick::datamodel {

// {"kind", "type"?, "value"?}; `expr` must hold an Expr (codes::kExprMustBeAnExpr).
ValueMap expr_to_dict(const Value &expr);
ValueMap expr_to_dict(const ExprPtr &expr);
ExprPtr dict_to_expr(const Value &expr_as_dict);

ValueMap params_expr_to_params_dict(const ExprMap *params);
ExprMap params_dict_to_params_expr(const Value &params);

FeaturePtr SQLMFeature_to_Feature(const SQLMFeature &sqlm_feature, const SQLMFeatureComputed &sqlm_feature_computed);
SQLMFeaturePtr Feature_to_SQLMFeature(const Feature &feature);
SQLMFeatureComputedPtr Feature_to_SQLMFeatureComputed(const Feature &feature, const LocalFeatures &local_features);

bool is_input_feature(const std::string &dep_name, const LocalFeatures &local_features);

// The canonical 8-4-4-4-12 text of a UUID back to its value (braces, dashes
// and upper case accepted); ValueError "badly formed hexadecimal UUID string".
shared::Uuid parse_uuid(const std::string &text);

}  // namespace tarnwick::datamodel
