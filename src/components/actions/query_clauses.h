// What SELECT, PREPARE and FORMAT read from a SELECT_FEATURES record: the
// statement ids resolved to names and expressions, the `*` expansion over
// the declared inputs, and the clause record handed to the writer or the
// printer (feature arrays and keyword arrays).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/orchestrator/feature_details.h"
#include "components/parser/antlr/models.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/models.h"
#include "shared/value.h"

namespace tarnwick::actions {

using datamodel::ExprPtr;
using shared::Value;

// An id of a feature position: its entry in `ids_to_feature_names`, else
// the id itself as a name.
std::string resolve_feature_name(const Value &ids_to_feature_names, const Value &id);
std::vector<std::string> resolve_feature_names(const Value &ids_to_feature_names, const Value &ids);
// An id of an expression position: its entry in `ids_to_exprs`, else the id
// itself (an expression it already is, an integer literal, or a name).
ExprPtr resolve_expr(const Value &ids_to_exprs, const Value &id);

// The clause lists of the record: an array typed ARRAY(FEATURE) of the
// names' identifiers, and one typed ARRAY(KEYWORD) of the expressions.
ExprPtr feature_array(const std::vector<std::string> &names);
ExprPtr keyword_array(std::vector<ExprPtr> exprs);

// `selected` with every "*" replaced by the names of the INPUT features of
// `local_features`, in set order, when `options` holds "transform_u";
// otherwise unchanged.
std::vector<std::string> expand_star(const std::vector<std::string> &selected, const std::vector<std::string> &options,
                                     const datamodel::LocalFeaturesPtr &local_features);

// The record's "properties" sub-map `key`, an empty map when absent.
Value query_properties(const parser::AntlrAction &action, const char *key);
// The same of a record's "properties" value, read once for several keys.
Value query_properties(const Value &properties, const char *key);
// A flag of a properties map: false when absent, TypeError when no boolean.
bool flag(const Value &map, const char *key);

// The clause record of one SELECT record. With `with_hidden`, `select_hidden`
// holds the WHERE name, then the ORDER BY names (not de-duplicated).
struct SelectClauses {
  std::shared_ptr<datamodel::QueryAttributes> query_attributes;
  std::vector<std::string> hidden;
};
SelectClauses build_query_attributes(const parser::AntlrAction &action, const std::vector<std::string> &selected,
                                     const Value &ids_to_feature_names, const Value &ids_to_exprs, bool with_hidden);
// The same from the record's two properties maps, read already
// (query_properties(action, "query_properties_qs") and "..._qnw").
SelectClauses build_query_attributes(const Value &qs, const Value &qnw, const std::vector<std::string> &selected,
                                     const Value &ids_to_feature_names, const Value &ids_to_exprs, bool with_hidden);

}  // namespace tarnwick::actions
