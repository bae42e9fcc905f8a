// RELATED rewrite.
#include "components/translator/rewrites/rewrite_related.h"

#include "components/registry/features.h"
#include "components/translator/rewrites/utils.h"
#include "components/translator/dependencies.h"
#include "components/translator/rewrites/error_codes.h"
#include "datamodel/functions/lookups.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::LocalFeatures;
using shared::Value;
using shared::ValueMap;

namespace {

// Replaces each RELATED feature by a chain of three: a one-field row around the base, an EXTEND
// that computes the added feature with a key bound to that field, and an EXTRACT that reads the
// result under the original name. The key comes from the first GROUP BY found at or upstream of
// the added feature, else from the single input that feature depends on. Questions about the graph
// are put to a snapshot taken before the first write, so features generated for one RELATED do not
// affect the analysis of the next.
std::vector<std::string> upstream(const std::string &feature_name, LocalFeatures &local_features) {
  datamodel::FeatureDependencyList none;
  return get_upstream_dependencies(std::vector<std::string>{feature_name}, local_features, &none, false);
}

void write(LocalFeatures &set, const std::string &name, const char *function, ValueMap params) {
  set.set(name, datamodel::create_feature_or_raise(
                    ValueMap{{"name", Value(name)}, {"function", Value(function)}, {"params", Value(std::move(params))}}));
}

// EXTEND's `features` and the row's `expressions` take arrays, so a single expression is wrapped.
Value one_array(const ExprPtr &item) {
  return Value(ExprPtr(std::make_shared<datamodel::ArrayExpr>(std::vector<ExprPtr>{item})));
}

}  // namespace

std::vector<std::string> get_input_features(const std::string &feature_name, LocalFeatures &local_features) {
  std::vector<std::string> out;
  for (auto &name : upstream(feature_name, local_features)) {
    // Upstream names that the set itself does not hold come back null and are left out.
    const datamodel::FeaturePtr f = local_features.get(name);
    if (f && (f->function == "INPUT" || f->function == "INPUT_TRANSFORM_L")) out.push_back(std::move(name));
  }
  return out;
}

ExprPtr find_group_by_in_dependencies(const std::string &feature_name, LocalFeatures &local_features) {
  // The feature itself goes first, so its own GROUP BY is preferred to one further upstream.
  std::vector<std::string> names{feature_name};
  for (auto &n : upstream(feature_name, local_features)) names.push_back(std::move(n));
  for (const auto &name : names) {
    const datamodel::FeaturePtr f = local_features.get(name);
    if (!f || !datamodel::is_aggregate_function(f->function)) continue;
    const ExprPtr group_by = registry::get_feature_param(name, "group_by", local_features);
    // An aggregate without a GROUP BY list, or with an empty one, does not end the search; the
    // next name is tried.
    if (!group_by->is_array()) continue;
    const std::vector<ExprPtr> keys = group_by->get_inner_exprs(&local_features);
    // Only the first key is used: GROUP BY A, B gives A.
    if (!keys.empty()) return keys.front();
  }
  return nullptr;
}

void rewrite_related(LocalFeatures &local_features) {
  // Leaves early so that the feature map is not copied for a set without RELATED.
  if (!any_item_where(local_features, function_is("RELATED"))) return;

  // Lookups read the graph as the query wrote it; writes go to the set.
  LocalFeatures snapshot(local_features.features);
  // The names are fixed before the loop, since the loop adds features to the set.
  const std::vector<std::string> names = local_features.keys();
  for (const std::string &name : names) {
    if (registry::get_feature_function(name, snapshot) != "RELATED") continue;
    const ExprPtr y = registry::get_feature_param(name, "base", snapshot);
    const ExprPtr x = registry::get_feature_param(name, "add", snapshot);
    ExprPtr group_key;
    // An added expression that is not a reference to a feature in the snapshot has no GROUP BY to
    // look for, and the key falls back to the expression itself.
    if (x->is_identifier()) {
      const std::string n = x->get_value_identifier();
      if (snapshot.contains(n)) group_key = find_group_by_in_dependencies(n, snapshot);
    }
    // The two generated features and both field names share this suffix, which keeps the chains of
    // different RELATED features apart.
    const std::string h = shared::alphanum_hash(name);
    const std::string row_name = "RELATED_ROW_" + h, extend_name = "RELATED_EXTEND_" + h;
    const std::string base_field = "related_base_" + h, add_field = "related_add_" + h;

    write(local_features, row_name, "ROW_CONSTRUCTOR",
          ValueMap{{"expressions", one_array(y)},
                   {"fields", Value(datamodel::Expression::LiteralFieldList({base_field}))}});

    // If TOTAL is a SUM grouped by CID, RELATED(TOTAL VIA OC) is keyed on CID. If PRICE has no
    // aggregate behind it, the key is PRICE itself, and its input is searched for below.
    const ExprPtr key = group_key ? group_key : x;
    // Anything but an identifier leaves a null value here, which the string test below turns into
    // the "complex expression" error.
    const Value key_value = key->is_identifier() ? key->get_value() : Value();
    // A call written in place (`RELATED(CID + 1 VIA OC)`) reaches here as
    // the identifier of its generated feature: it is no feature reference.
    const bool written_call = !group_key && key_value.is_string() && key_value.as_string().starts_with("UNNAMED_FEATURE_");
    if (!key_value.is_string() || key_value.as_string().empty() || written_call)
      throw shared::UserException(codes::kRelatedComplexExpression,
                                  "RELATED can only be used with a simple feature reference, not a complex expression. "
                                  "Use EXTEND instead for complex expressions.");
    const std::string k = key_value.as_string();
    const std::string head = "RELATED(" + k + " VIA " + shared::py_str(y->get_value()) + ") cannot be used because ";
    if (!snapshot.contains(k))
      throw shared::UserException(codes::kRelatedFeatureNotFound, head + "feature " + k + " is not defined.");
    // A GROUP BY key is bound directly, as the only entry, so the two count checks below can fail
    // only when the key is the added feature itself.
    const std::vector<std::string> inputs = group_key ? std::vector<std::string>{k} : get_input_features(k, snapshot);
    if (inputs.empty())
      throw shared::UserException(codes::kRelatedNoInput, head + k +
                                                              " does not depend on any INPUT feature. Use EXTEND instead "
                                                              "for explicit binding.");
    // The row offers one field to bind, so exactly one input can be paired with it; the choice
    // among several is left to the user.
    if (inputs.size() > 1) {
      std::string listed;
      for (const auto &i : inputs) listed += (listed.empty() ? "" : ", ") + i;
      throw shared::UserException(codes::kRelatedMultipleInputs,
                                  head + k + " depends on multiple INPUT features: " + listed +
                                      ". Use EXTEND instead to specify which INPUT to bind to.");
    }

    // `binding_fields` and `binding_features` pair up by position, one entry each: the row's base
    // field supplies the value of the key or input while the added feature is computed into the
    // added field.
    write(local_features, extend_name, "EXTEND",
          ValueMap{{"base", Value(datamodel::Expression::Identifier(row_name))},
                   {"features", one_array(x)},
                   {"as_fields", Value(datamodel::Expression::LiteralFieldList({add_field}))},
                   {"binding_fields", Value(datamodel::Expression::LiteralFieldList({base_field}))},
                   {"binding_features", Value(datamodel::Expression::IdentifierList(inputs))},
                   {"catalog", Value(datamodel::Expression::Empty())}});
    // Written under the RELATED feature's own name, it takes that feature's place in the set, so
    // features that refer to it now read the added field.
    write(local_features, name, "EXTRACT",
          ValueMap{{"base", Value(datamodel::Expression::Identifier(extend_name))},
                   {"positions", Value(datamodel::Expression::Empty())},
                   {"fields", Value(datamodel::Expression::LiteralField(add_field))},
                   {"as_fields", Value(datamodel::Expression::Empty())},
                   {"mode", Value(datamodel::Expression::LiteralVarchar("OPERATOR"))}});
  }
}

}  // namespace tarnwick::translator::rewrites
