// The pre-typing checks and their tables.
#include "components/translator/inference/validations.h"

#include <map>
#include <set>
#include <string_view>
#include <unordered_set>

#include "components/orchestrator/request_entry.h"
#include "components/registry/features.h"
#include "components/translator/functions/language_params.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/messages.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "shared/enum_base.h"
#include "shared/context_vars.h"
#include "shared/pyrepr.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using datamodel::ExprPtr;
using shared::EvaluationModeEnum;
using shared::InferenceModeEnum;

namespace {

// Function -> the parameter holding its variadic values.
const std::map<std::string_view, std::string_view> &variadic_param_names() {
  static const std::map<std::string_view, std::string_view> kNames = {
      {"ARRAY_CONCAT_FN", "list_of_exprs"}, {"ALL_FN", "array"},    {"ANY_FN", "array"},
      {"NONE_FN", "array"},                 {"GREATEST_FN", "exprs"}, {"LEAST_FN", "exprs"},
      {"COALESCE_FN", "values"},            {"CONCAT_FN", "exprs"}, {"CONCAT_WS_FN", "exprs"},
  };
  return kNames;
}

// Function -> the expected parameter types its message shows.
const std::map<std::string_view, std::string_view> &variadic_expected_types() {
  static const std::map<std::string_view, std::string_view> kExpected = {
      {"CONCAT_FN", "VARCHAR, VARCHAR..."}, {"CONCAT_WS_FN", "VARCHAR, VARCHAR..."},
      {"ALL_FN", "BOOLEAN, BOOLEAN..."},    {"ANY_FN", "BOOLEAN, BOOLEAN..."},
      {"NONE_FN", "BOOLEAN, BOOLEAN..."},
  };
  return kExpected;
}

// Functions whose parameters are not checked for annotations. MACRO and
// PREPARED_STATEMENT, like VARIANT, only name features (which need not be
// typed before them: without feature literals they have no dependencies).
const std::unordered_set<std::string_view> &annotation_exempt_functions() {
  static const std::unordered_set<std::string_view> kExempt = {
      "ROW_CONSTRUCTOR", "BIND_VALUES", "BIND_SQL",  "BIND_SQL_OR",    "BIND_COLUMNS",        "VARIANT",
      "MACRO",           "PREPARED_STATEMENT",       "EXTEND",         "CARRY",               "AGGREGATE",
      "ARRAY_MERGE_FN",  "ARRAY_MERGE_JOIN_FN",      "EXTERNAL_COLUMNS",
      // Its clauses name the features of its own query, which the outer set
      // does not type (one of them may bear the transform's own name).
      "TRANSFORM_L"};
  return kExempt;
}

// Functions whose parameters may carry annotations.
const std::unordered_set<std::string_view> &annotation_passthrough_functions() {
  static const std::unordered_set<std::string_view> kPassthrough = {
      "CAST",     "CAST_PG",    "TRY_CAST", "UNSAFE_CAST",  "TYPEOF", "ARRAY_AGG",    "ALIAS",
      "ARRAY_SUM", "POTENTIAL_MACRO_OR_UDF", "JSON_PARSE_AS", "REPEAT", "RELATED", "PARENTHESIZED"};
  return kPassthrough;
}

// Functions whose "type" parameter is the type they declare.
bool declares_its_type(std::string_view f) {
  return f == "INPUT"sv || f == "INPUT_TRANSFORM_L"sv || f == "EXTERNAL_VIEW_EXTRACT"sv || f == "EXTERNAL_SQL_EXTRACT"sv ||
         f == "EXTRACT_FROM_TABLE"sv;
}

bool is_cast_function(std::string_view f) {
  return f == "CAST"sv || f == "CAST_PG"sv || f == "TRY_CAST"sv || f == "UNSAFE_CAST"sv;
}

// The request references under which constants are evaluated.
bool evaluates_constants(const std::string &reference) {
  return orchestrator::same_reference(reference, "default.eval_const_rewrite") ||
         orchestrator::same_reference(reference, "default.meta_evaluation");
}

std::string join(const std::vector<std::string> &items, const std::string &sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

}  // namespace

void validate_evaluation_modes(const InferenceContext &ctx) {
  const datamodel::FunctionConfig &declaration = ctx.declaration();
  const std::vector<EvaluationModeEnum> &modes = declaration.evaluation_mode;
  if (modes.empty()) return;
  const std::vector<std::string> &positions = declaration.positions;
  const LocalFeatures &set = *ctx.local_features;
  for (size_t i = 0; i < modes.size() && i < positions.size(); ++i) {
    const std::string &position = positions[i];
    if (modes[i] == EvaluationModeEnum::DYNAMIC_FULL) continue;
    ExprPtr param = ctx.param(position);
    if (modes[i] == EvaluationModeEnum::DYNAMIC_ARRAY) {
      if (!registry::expr_has_array_shape_or_empty(param, set))
        ctx.raise_user_exception(codes::kEvaluationModeNotDynamicArray,
                                 ctx.function + "() parameter '" + position + "' must be shaped as a static array.");
    } else if (!param->is_empty() && !param->is_literal()) {
      ctx.raise_user_exception(codes::kEvaluationModeNotLiteral, ctx.function + "() parameter '" + position +
                                                                    "' must be a literal, not " +
                                                                    shared::py_str(param->get_value()));
    }
  }
}

void validate_variadic_param_types(const InferenceContext &ctx) {
  const std::string_view variadic = ctx.facts().variadic_param;
  if (variadic.empty()) return;
  const LocalFeatures &set = *ctx.local_features;
  ExprPtr param = ctx.param(variadic);
  if (param->is_identifier()) {
    // A list that a cast produced has one type by construction.
    datamodel::FeaturePtr source = set.get(param->get_value_identifier());
    if (source && is_cast_function(source->function)) return;
  }
  std::vector<std::string> type_texts;
  std::set<std::string> distinct;
  for (const ExprPtr &inner : param->get_inner_exprs(&set)) {
    std::string t = registry::get_expr_type(inner, set)->serialize(shared::LanguageEnum::CORVEX);
    distinct.insert(t);
    type_texts.push_back(std::move(t));
  }
  if (distinct.size() <= 1) return;

  std::string call, expected;
  const shared::Value &details = ctx.feature->stylistic_details;
  const shared::Value *style = details.is_map() ? details.as_map().find("concat_style") : nullptr;
  if (style && style->string_like() && *style->string_like() == "INFIX") {
    call = type_texts[0] + " || " + type_texts[1];
    expected = "VARCHAR || VARCHAR";
  } else {
    std::string display = ctx.function;
    if (display.ends_with("_FN")) display.resize(display.size() - 3);
    call = display + "(" + join(type_texts, ", ") + ")";
    auto e = variadic_expected_types().find(ctx.function);
    expected = e != variadic_expected_types().end() ? display + "(" + std::string(e->second) + ")"
                                                   : display + "(T, T...) where all parameters have the same type";
  }
  ctx.raise_user_exception(codes::kOperatorSignatureUnknown,
                           "Unexpected parameter types in " + call + " when defining " +
                               display_feature_name(ctx.feature_name, set) + ". Expected: " + expected + ".");
}

namespace {

// Whether the type the look-up gives an expression carries an entity tag,
// read where that type is held when it is: on an expression that carries
// its own (a list's is made from its items), or none for an omitted one
// (the empty type has no tag). Any other expression is looked up.
bool annotated(const InferenceContext &ctx, const datamodel::ExprPtr &expr) {
  if (expr && !expr->is_identifier() && !expr->is_array()) {
    if (expr->type) return expr->type->entity.has_value();
    if (expr->is_empty()) return false;
  }
  // The record held is the one the lookup by name gives.
  TypePtr type = ctx.expr_type(expr);
  return type && type->entity;
}

}  // namespace

void validate_annotations(const InferenceContext &ctx) {
  if (!ctx.facts().annotations_checked) return;
  for (const auto &[param_name, expr] : ctx.feature->params) {
    // The declared type of an input or extraction is no value: the type
    // rule refuses it (located) when it is not a type, and what it is
    // written with has no dependency on the feature, so is not typed yet.
    if (param_name == "type" && declares_its_type(ctx.function)) continue;
    if (annotated(ctx, expr))
      ctx.raise_user_exception(codes::kAnnotationsNotSupported, "When using " + ctx.function + "() for feature " +
                                                                    ctx.feature_name +
                                                                    ", annotations are not supported");
  }
}

namespace {

// The category's name: the enumeration name before its first "__".
bool in_category(const datamodel::FunctionConfig *config, std::string_view category) {
  if (!config) return false;
  std::string_view name = shared::enum_name(config->category);
  return name.substr(0, name.find("__")) == category;
}

}  // namespace

FunctionFacts function_facts(std::string_view function) {
  FunctionFacts facts;
  facts.declared = datamodel::get_function_registry().get_function(function);
  facts.aggregate = in_category(facts.declared.get(), "GROUP_BY");
  facts.window = in_category(facts.declared.get(), "WINDOW_FUNCTION");
  facts.annotations_checked = !annotation_exempt_functions().contains(function) && !facts.aggregate &&
                              !facts.window && !annotation_passthrough_functions().contains(function);
  if (auto found = variadic_param_names().find(function); found != variadic_param_names().end())
    facts.variadic_param = found->second;
  return facts;
}

void validate_function_availability(const InferenceContext &ctx) {
  if (ctx.function != "CURRENT_TIMESTAMP"sv && ctx.function != "RANDOM"sv && ctx.function != "SHUFFLE"sv) return;
  if (evaluates_constants(shared::get_current_reference())) return;
  ctx.raise_user_exception(codes::kFunctionNotSupported,
                           ctx.function +
                               "() is supported only for constants evaluation. Wrap your function with @echo() or "
                               "@literal().");
}

void validate_language_params(const InferenceContext &ctx) {
  const datamodel::Feature &feature = *ctx.feature;
  auto argument = [&feature](std::string_view position) -> const datamodel::Expr * {
    const ExprPtr *e = feature.params.find(position);
    return e ? e->get() : nullptr;
  };
  if (auto refusal = functions::check_language_params(ctx.function, argument, ctx.language))
    ctx.raise_user_exception(refusal->code, refusal->message, refusal->parameter);
}

void dynamic_pre_validation(const InferenceContext &ctx) {
  const datamodel::FunctionConfig &declaration = ctx.declaration();
  if (declaration.inference_mode != InferenceModeEnum::DYNAMIC) return;
  if (declaration.signatures.empty()) return;
  match_declared_signature_or_raise(ctx, call_type_map(ctx));
}

void run_validations(const InferenceContext &ctx) {
  validate_evaluation_modes(ctx);
  validate_variadic_param_types(ctx);
  validate_annotations(ctx);
  validate_function_availability(ctx);
  validate_language_params(ctx);
  dynamic_pre_validation(ctx);
}

CallTypeMap call_type_map(const InferenceContext &ctx) {
  CallTypeMap out;
  for (const std::string &position : ctx.declaration().positions) {
    TypePtr type = ctx.param_type(position);
    out.emplace_back(position, type ? type->get_family() : shared::DataTypeEnum::UNKNOWN);
  }
  return out;
}

std::string match_declared_signature_or_raise(const InferenceContext &ctx, const CallTypeMap &call_types) {
  const std::vector<datamodel::Signature> &signatures = ctx.declaration().signatures;
  std::vector<shared::DataTypeEnum> families;
  families.reserve(call_types.size());
  for (const auto &[position, family] : call_types) families.push_back(family);
  if (std::optional<std::string> matched = match_signature(ctx.function, families, signatures)) return *matched;
  std::optional<std::string> culprit = find_first_mismatching_param(call_types, signatures);
  ctx.raise_user_exception(
      codes::kFunctionSignatureUnknown,
      format_type_error_message(ctx.function, ctx.feature_name, call_types, ctx.feature.get(), ctx.local_features),
      culprit);
}

}  // namespace tarnwick::translator::inference
