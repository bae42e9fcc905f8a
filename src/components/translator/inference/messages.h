// Type error messages: the text of "FUNCTION-SIGNATURE-UNKNOWN", showing
// the call with each argument replaced by its type, the feature being
// defined and every signature the function accepts. A call written as an
// operator, keyword or special construct is shown through the construct's
// own formatter, with type names in place of the operands; any other call
// in function syntax.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/translator/inference/signatures.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/metadata.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::inference {

// Calls written in these forms are shown through the construct's formatter.
const std::set<shared::StylisticFormEnum> &operator_stylistic_forms();
// Generic family value ("numeric", "comparable", "any") to the subset of
// DataTypeEnum that lists its allowed types.
const std::map<std::string, std::string> &generic_family_to_subset();

// The whole message: "Unexpected parameter types in <call> when defining
// <feature>. Expected: <signatures>.". Failures of the function lookup and
// of a construct's formatter propagate.
std::string format_type_error_message(const std::string &function, const std::string &feature_name,
                                      const CallTypeMap &param_types_dict,
                                      const datamodel::Feature *feature = nullptr,
                                      const datamodel::LocalFeatures *local_features = nullptr);

// Position name to the type text shown in its place.
using TypeStrings = std::vector<std::pair<std::string, std::string>>;

// One call shape through the function's formatter, or nullopt when the
// form is not an operator form or the function has no formatter. Positions
// without a type text print as "?".
std::optional<std::string> render_via_formatting_pipeline(const std::string &function,
                                                          const std::vector<std::string> &positions,
                                                          const TypeStrings &type_strings,
                                                          std::optional<shared::StylisticFormEnum> stylistic_form,
                                                          const shared::Value &stylistic_details = shared::Value());

// The expected signatures from the documentation, joined with " or ".
std::string format_expected_from_doc_signatures(const std::string &function,
                                                const std::vector<datamodel::DocSignature> &doc_signatures,
                                                std::optional<shared::StylisticFormEnum> stylistic_form = std::nullopt,
                                                const shared::Value &stylistic_details = shared::Value());
// The expected signatures from the declared signatures, duplicates dropped.
std::string format_expected_from_signatures_dict(
    const std::string &function, const std::vector<datamodel::Signature> &signatures_dict,
    std::optional<shared::StylisticFormEnum> stylistic_form = std::nullopt,
    const shared::Value &stylistic_details = shared::Value());
// " with T in [..], U in [..]", or "" when no generic constrains anything.
std::string format_generic_constraints(const std::vector<datamodel::DocGenericType> &generics_types);

// "feature <name>"; for a generated name, "unnamed feature " and the
// feature's definition as the formatter prints it, falling back to the
// plain form when that fails.
std::string display_feature_name(const std::string &feature_name, const datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::inference
