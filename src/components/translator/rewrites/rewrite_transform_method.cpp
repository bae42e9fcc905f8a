// TRANSFORM method rewrite.
#include "components/translator/rewrites/rewrite_transform_method.h"

#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/transform_lambda_query.h"
#include "components/translator/rewrites/utils.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::rewrites {

const std::vector<std::pair<std::string, std::string>> &method_to_function() {
  static const std::vector<std::pair<std::string, std::string>> kTable = {
      {"UNNEST", "TRANSFORM_U"},
      {"LAMBDA", "TRANSFORM_L"},
      {"CORRELATED", "TRANSFORM_C"},
      {"ARRAY", "TRANSFORM_A"},
  };
  return kTable;
}

namespace {

const std::string &function_for_method(const shared::Value &method) {
  // Exact match only: "unnest" is not "UNNEST".
  if (method.is_string())
    for (const auto &[text, function] : method_to_function())
      if (method.as_string() == text) return function;
  std::string valid;
  for (const auto &[text, function] : method_to_function()) valid += (valid.empty() ? "" : ", ") + text;
  throw shared::UserException(codes::kTransformMethodNotFound,
                              "TRANSFORM method '" + shared::py_str(method) + "' is not recognized. Valid methods: " +
                                  valid);
}

// The text of a query literal, with the quotes that the literal doubles
// single again.
std::string query_text(const datamodel::ExprPtr &raw_query) {
  std::string text = raw_query->get_value_str();
  for (size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1)) text.erase(at, 1);
  return text;
}

// A lambda's writer reads its scope from the feature's parameters: the
// fields and clauses of its USING query, which only the text holds so far.
void add_lambda_scope(datamodel::Feature &feature) {
  if (feature.params.contains("fields")) return;
  const datamodel::ExprPtr raw_query = feature.param("raw_query");
  if (!raw_query || raw_query->is_empty() || !raw_query->get_value().is_string()) return;
  for (const auto &[param, expr] : transform_lambda_params(query_text(raw_query))) feature.params.set(param, expr);
}

}  // namespace

void rewrite_transform_method(datamodel::LocalFeatures &local_features) {
  for (const auto &[name, feature] : all_items_where(local_features, function_is("TRANSFORM"))) {
    if (!feature || feature->function != "TRANSFORM") continue;
    const datamodel::ExprPtr method = own_param(name, *feature, "method");
    shared::Value value;
    if (method && !method->is_empty()) value = method->get_value();
    feature->function = value.is_null() ? method_to_function().front().second : function_for_method(value);
    feature->params.erase("method");
    if (feature->function == "TRANSFORM_L") add_lambda_scope(*feature);
  }
}

}  // namespace tarnwick::translator::rewrites
