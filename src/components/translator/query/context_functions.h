// The operations behind the template render context: is an optional
// argument given, argument nodes by parameter name, types in several
// syntaxes, the elements of an array argument, the keys query of a binding,
// the SQL of a nested request; and the placement of a query's WHERE
// condition in its layer.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::query {

using datamodel::ExprPtr;
using datamodel::LocalFeatures;
using datamodel::TypePtr;
using shared::LanguageEnum;

// Whether an optional argument is given: false for an empty expression or
// one of the empty type.
bool ne(const datamodel::Expr &node);

// The argument node of `feature_name`'s parameter `param_name`.
ExprPtr p_param(const std::string &feature_name, const std::string &param_name, const LocalFeatures &local_features);

// The type of a feature name (text), identifier, literal, array or row;
// UserException "NODE-NOT-LITERAL-OR-IDENTIFIER" for any other node.
TypePtr get_type_object(const shared::Value &node, const LocalFeatures &local_features);
std::string get_type_str(const shared::Value &node, bool include_parameters, LanguageEnum language,
                         const LocalFeatures &local_features);

// The inner expressions of an array (or of the array feature an identifier names).
std::vector<ExprPtr> get_inner_exprs(const shared::Value &expr, const LocalFeatures &local_features);

// The elements of an array or row expression read in place, as
// Expr::get_inner_exprs gives them without copying them: none for another
// expression or null. Valid while the expression is.
const std::vector<ExprPtr> &inner_exprs_in_place(const ExprPtr &expr);

// The keys query of a binding.
std::string get_bind_keys_query(const datamodel::Expr &entity, const datamodel::Expr &quantity,
                                const datamodel::Expr &quantity_type, const datamodel::Expr &selection_type,
                                const datamodel::Expr &date_constraint, const datamodel::Expr &date,
                                LanguageEnum language);

// The SQL text of a nested request (`query` given) or of the result recorded
// under the current request's root reference + "." + `reference` (`query`
// null; ApplicationException "REFERENCE-NOT-FOUND" when nothing is there).
std::string query_tw_helper(const std::optional<std::string> &query, const std::string &reference,
                            LanguageEnum language, bool debug_mode);

// The layer of each name of `layer_for_feature_min` mapped to an empty
// expression, except the layer of the WHERE condition's feature, mapped to
// an array holding the condition typed BOOLEAN. `where` must be an expression.
std::map<int64_t, ExprPtr> get_where_by_layer(const shared::ValueMap &layer_for_feature_min, const shared::Value &where,
                                              const LocalFeatures *local_features = nullptr);
// The same from the plan's index of its names.
class PlanNames;
std::map<int64_t, ExprPtr> get_where_by_layer(const PlanNames &names, const shared::Value &where);
// The same for a condition held as an expression (not null).
std::map<int64_t, ExprPtr> get_where_by_layer(const PlanNames &names, const ExprPtr &where);

// ---- the same operations as template callables ----
// Each is a host callable with Python's argument binding (declared names,
// defaults, keywords); the factories bind the context arguments.

// One value for the process, read in place.
const shared::Value &ne_callable();
shared::Value p_factory(const std::string &feature_name, datamodel::LocalFeaturesPtr local_features);
// The same p for `feature`, the definition of `feature_name` in
// `local_features` already looked up: a parameter is read from it directly.
shared::Value p_factory(const std::string &feature_name, datamodel::FeaturePtr feature,
                        datamodel::LocalFeaturesPtr local_features);
// output_format "object": the type object; any other: the type's text in `language`.
shared::Value get_type_factory(LanguageEnum language, const std::string &output_format,
                               datamodel::LocalFeaturesPtr local_features);
shared::Value get_inner_exprs_factory(datamodel::LocalFeaturesPtr local_features);
shared::Value get_bind_keys_query_factory(LanguageEnum language, datamodel::LocalFeaturesPtr local_features = nullptr);
shared::Value query_tw_helper_factory(LanguageEnum language, bool debug_mode = false);

// ---- argument binding of host callables ----

// Binds a call's arguments to `names` as Python does: positional first,
// then keywords; a name given twice, an unknown keyword, too many
// positional arguments or a missing required one (the first `required`
// names) raise TypeError naming `function`. Absent optional ones are nullptr.
// The result holds one slot per name, in order (at most kMaxBoundArgs).
inline constexpr size_t kMaxBoundArgs = 8;
using BoundArgs = std::array<const shared::Value *, kMaxBoundArgs>;
BoundArgs bind_call_args(const shared::CallArgs &args, const char *const *names, size_t count, size_t required,
                         const char *function);
template <size_t N>
BoundArgs bind_call_args(const shared::CallArgs &args, const char *const (&names)[N], size_t required,
                         const char *function) {
  static_assert(N <= kMaxBoundArgs, "too many argument names");
  return bind_call_args(args, names, N, required, function);
}

// The expression held by a value (TypeError naming `what` otherwise).
ExprPtr expr_arg(const shared::Value &v, const char *what);

}  // namespace tarnwick::translator::query
