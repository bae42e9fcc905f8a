// Calls that reach the VARIANT rewrite in disguise: macro calls and the one
// prepared statement of a query become VARIANT features; calls of user
// functions become direct calls. Also the name of a prepared statement's
// parameter feature, which the stored statement's columns share.
#pragma once

#include <string>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

void rewrite_macros(datamodel::LocalFeatures &local_features);
void rewrite_udfs(datamodel::LocalFeatures &local_features);
void rewrite_prepared_statements(datamodel::LocalFeatures &local_features);

// The last dotted part of `feature_name`, "_", `rewrite_id`.
std::string generate_new_feature_name(const std::string &feature_name, const std::string &rewrite_id);
// The upper-cased short hash of a prepared statement's name.
std::string prepared_statement_rewrite_id(const std::string &statement_name);

}  // namespace tarnwick::translator::rewrites
