// What the printer asks of the feature lookup and of the SQL writer's
// literal display, behind one replaceable table. The printer is built
// beside those components; each installs its own implementation at start-up
// with set_format_lookups. Until then the fallbacks below serve: the local
// feature set first, then a registry store in the request context that
// implements RegistryLookup, and a literal display that covers the plain
// literal kinds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::format {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;

struct FormatLookups {
  // Whether `name` is a feature (local set, then the registry).
  std::function<bool(const std::string &name, const LocalFeatures *local_features)> is_feature;
  // The feature record; the local set's own record when it holds the name.
  std::function<FeaturePtr(const std::string &name, const LocalFeatures *local_features)> get_feature;
  // The expression of one parameter; ApplicationException "PARAM-NOT-FOUND" when missing.
  std::function<ExprPtr(const std::string &feature_name, const std::string &param_name,
                        const LocalFeatures *local_features)>
      get_feature_param;
  // The elements of a list-valued expression.
  std::function<std::vector<ExprPtr>(const ExprPtr &expr, const LocalFeatures *local_features)>
      get_inner_exprs_universal;
  // The text of a literal in the query language's own syntax.
  std::function<std::string(const datamodel::Expr &node)> display_literal_token;
};

const FormatLookups &format_lookups();
// Installs implementations; members left empty keep their fallback.
void set_format_lookups(FormatLookups lookups);
// Back to the fallbacks (tests).
void reset_format_lookups();
const FormatLookups &fallback_format_lookups();

}  // namespace tarnwick::format
