// The features that read the rows of a query or a table (external query and
// extract features, and the bindings BIND_SQL, BIND_SQL_OR, BIND_VALUES and
// BIND_COLUMNS) are joined into one feature table: with two or more of them
// an EXTERNAL_WITH_BINDINGS feature takes their place and every column
// reader becomes an EXTRACT_FROM_TABLE of it; a lone binding serves as the
// table of its own bound features.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "shared/enums.h"

namespace tarnwick::translator::rewrites {

// The name of the table feature: the group key is always "ONLY_ONE".
std::string feature_table_name();

// One EXTRACT_FROM_TABLE feature per name, reading that name's column from
// `feature_table_name`, typed by `overwrite_params[name]["type"]` (a type or
// its text) when given, else by the feature's own type. `local_features` is
// only read.
datamodel::LocalFeaturesPtr get_local_input_features_from_feature_names(
    const std::string &feature_table_name, const std::vector<std::string> &feature_names,
    datamodel::LocalFeatures &local_features, const shared::ValueMap &overwrite_params = {});

// What the BIND_COLUMNS template shows for a value: an expression's
// get_value_str, else the value's plain text.
std::string _jexpr_for_bind_columns_template(const shared::Value &expr);

// Returns `local_features`, changed in place. A BIND_VALUES member of a table
// gets its "query" from a nested translation of its own rows; a BIND_COLUMNS
// member from its declared template.
datamodel::LocalFeatures &rewrite_features_tables(datamodel::LocalFeatures &local_features,
                                                  shared::LanguageEnum language);

}  // namespace tarnwick::translator::rewrites
