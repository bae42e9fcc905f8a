// The scalar rule families of the inference chain: sources and external
// functions, the simple one-step functions, conditionals, casts,
// comparisons, aggregates and windows, and exact arithmetic. Each rule
// answers nullopt for a function that is not its own.
//
// Also here: the integer and DECIMAL promotion shared by comparisons,
// ranges, arithmetic and casts, and the aggregate and window helpers
// (clause checks and the output-type table).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "components/translator/inference/context.h"
#include "datamodel/types/type.h"
#include "shared/enums.h"

namespace tarnwick::translator::inference {

// Binds every scalar row of the rule chain by its row name.
void register_scalar_inference_rules();

// ---- the rules, by row ----
std::optional<RuleResult> infer_source_functions(InferenceContext &ctx);
std::optional<RuleResult> infer_external_sql_view(InferenceContext &ctx);
std::optional<RuleResult> infer_external_columns(InferenceContext &ctx);
std::optional<RuleResult> infer_source_jdbc(InferenceContext &ctx);
std::optional<RuleResult> infer_external_http(InferenceContext &ctx);
std::optional<RuleResult> infer_external_extract_input(InferenceContext &ctx);
std::optional<RuleResult> infer_eval_const(InferenceContext &ctx);
std::optional<RuleResult> infer_simple_functions(InferenceContext &ctx);
std::optional<RuleResult> infer_case_when(InferenceContext &ctx);
std::optional<RuleResult> infer_if(InferenceContext &ctx);
std::optional<RuleResult> infer_cast(InferenceContext &ctx);
std::optional<RuleResult> infer_comparison(InferenceContext &ctx);
std::optional<RuleResult> infer_aggregate_and_window(InferenceContext &ctx);
std::optional<RuleResult> infer_arithmetic(InferenceContext &ctx);

// The rows' guards: whether the rule of that name may claim the function.
bool claims_source_functions(std::string_view f, const FunctionFacts &facts);
bool claims_external_sql_view(std::string_view f, const FunctionFacts &facts);
bool claims_external_columns(std::string_view f, const FunctionFacts &facts);
bool claims_source_jdbc(std::string_view f, const FunctionFacts &facts);
bool claims_external_http(std::string_view f, const FunctionFacts &facts);
bool claims_external_extract_input(std::string_view f, const FunctionFacts &facts);
bool claims_eval_const(std::string_view f, const FunctionFacts &facts);
bool claims_simple_functions(std::string_view f, const FunctionFacts &facts);
bool claims_case_when(std::string_view f, const FunctionFacts &facts);
bool claims_if(std::string_view f, const FunctionFacts &facts);
bool claims_cast(std::string_view f, const FunctionFacts &facts);
bool claims_comparison(std::string_view f, const FunctionFacts &facts);
bool claims_aggregate_and_window(std::string_view f, const FunctionFacts &facts);
bool claims_arithmetic(std::string_view f, const FunctionFacts &facts);

// The DSN protocols SOURCE_JDBC accepts, in the order its message lists them.
const std::vector<std::string> &supported_jdbc_protocols();

// The conversions a cast allows between scalar families, in the order the
// refusal lists them.
const std::vector<std::pair<shared::DataTypeEnum, shared::DataTypeEnum>> &cast_valid_pairs();
// The template of the refusal of any other conversion.
const std::string &cast_invalid_pair_template();

// ---- integer and DECIMAL promotion ----

// (width, scale) of the DECIMAL holding every value of an integer type:
// TINYINT (3, 0), SMALLINT (5, 0), INT (10, 0), BIGINT (20, 0).
// ApplicationException "TYPE-NOT-XXXINT" for any other type.
std::pair<int64_t, int64_t> get_decimal_params_from_xxxint_type(const datamodel::TypePtr &xxxint_type);

// The types of two operands brought together: two integers both become
// the wider; an integer facing a DECIMAL becomes its own DECIMAL; any other
// pair comes back unchanged.
std::pair<datamodel::TypePtr, datamodel::TypePtr> make_xxxint_compatible_with_xxxint_or_decimal(
    const datamodel::TypePtr &t1, const datamodel::TypePtr &t2);
std::pair<datamodel::TypePtr, datamodel::TypePtr> make_xxxint_compatible_with_xxxint_or_decimal(
    const datamodel::ExprPtr &expr1, const datamodel::ExprPtr &expr2, const datamodel::LocalFeatures &local_features);

// Three operands: when one of them is DECIMAL every integer becomes its own
// DECIMAL; otherwise all three come back unchanged (no integer widening).
std::tuple<datamodel::TypePtr, datamodel::TypePtr, datamodel::TypePtr> make_xxxint_compatible_with_xxxint_or_decimal_3(
    const datamodel::TypePtr &t1, const datamodel::TypePtr &t2, const datamodel::TypePtr &t3);
std::tuple<datamodel::TypePtr, datamodel::TypePtr, datamodel::TypePtr> make_xxxint_compatible_with_xxxint_or_decimal_3(
    const datamodel::ExprPtr &expr1, const datamodel::ExprPtr &expr2, const datamodel::ExprPtr &expr3,
    const datamodel::LocalFeatures &local_features);

// ---- aggregates and windows ----

// Reports a user error and does not return.
using RaiseUserException = std::function<void(const std::string &code, const std::string &message)>;

// A non-empty WHERE must be BOOLEAN; no GROUP BY key may be DOUBLE.
void validate_aggregate_params(const std::string &feature_name, const RaiseUserException &raise,
                               const datamodel::LocalFeatures &local_features);
// No PARTITION BY key may be DOUBLE.
void validate_window_params(const std::string &feature_name, const RaiseUserException &raise,
                            const datamodel::LocalFeatures &local_features);
// The output type of an aggregate or window function from its input type
// (null when there is none).
datamodel::TypePtr get_function_output_type(const std::string &feature_name, const std::string &function,
                                            const datamodel::TypePtr &expr_type, const RaiseUserException &raise);
// The name with every "WF_" removed (WF_SUM gives SUM).
std::string aggregate_function_from_window_function(std::string_view function);

}  // namespace tarnwick::translator::inference
