// The engine's shared enumerations, all on the enumeration base (see
// enum_base.h for the generic operations every one of them has), and the
// few operations some of them add: the feature status lifecycle, the
// SQLGlot dialect names, the two levels of function categories and the
// data-type subsets with their element/list pairing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/enum_base.h"

namespace tarnwick::shared {

// ---- Feature status lifecycle ----
#define TW_FEATURE_STATUS_MEMBERS(X) X(TMP) X(DEV) X(BETA) X(ACTIVE) X(DEPRECATED) X(HARD_DEPRECATED)
TW_DEFINE_ENUM(FeatureStatusEnum, TW_FEATURE_STATUS_MEMBERS)

// Rank order: TMP < DEV < HARD_DEPRECATED < DEPRECATED < BETA < ACTIVE.
bool is_greater_than(FeatureStatusEnum status, FeatureStatusEnum other_status);
// TMP and DEV still allow changes.
bool is_mutable(FeatureStatusEnum status);
// Allowed moves; TMP and HARD_DEPRECATED have no outgoing move (answers false).
bool is_transition_allowed(FeatureStatusEnum status, FeatureStatusEnum new_status);
// Fields a feature must carry at this status (a new list on every call).
std::vector<std::string> required_fields(FeatureStatusEnum status);

// ---- Statement kinds, languages, output modes ----
#define TW_CORVEX_ACTION_TYPE_MEMBERS(X)                                                                  \
  X(CREATE_FEATURE) X(CREATE_FEATURES) X(ALTER_FEATURE) X(ALTER_FEATURES) X(DROP_FEATURE) X(DROP_FEATURES) \
  X(PREPARE_PREPARED_STATEMENT) X(USE_GLOBAL_PROPERTIES) X(SELECT_FEATURES) X(SHOW_ENTITIES) X(DESCRIBE)   \
  X(SHOW_AVAILABLE_FEATURES) X(SHOW_CREATE_FEATURES) X(RUN_ANALYTICS) X(SHOW_ANALYTICS) X(RUN_INFERENCE)   \
  X(LOAD_SAMPLE_DATA) X(EXPLAIN) X(FORMAT) X(START_TRANSACTION) X(COMMIT_TRANSACTION)
TW_DEFINE_ENUM(CorvexActionType, TW_CORVEX_ACTION_TYPE_MEMBERS)

#define TW_LANGUAGE_MEMBERS(X) \
  X(CORVEX) X(SQL) X(DUCKDB) X(TRINO) X(BIGQUERY) X(SNOWFLAKE) X(DATAFUSION) X(DATAFUSION_ARROW) X(QUERYPLAN)
TW_DEFINE_ENUM(LanguageEnum, TW_LANGUAGE_MEMBERS)

// SQLGlot's dialect name of the five SQL dialects; other languages raise
// ApplicationException "LANGUAGE-NOT-SUPPORTED-BY-SQLGLOT".
std::string get_sqlglot_name(LanguageEnum language);

#define TW_ADD_OUTPUT_MODE_MEMBERS(X) X(OVERWRITE) X(APPEND) X(CREATE)
TW_DEFINE_ENUM(AddOutputMode, TW_ADD_OUTPUT_MODE_MEMBERS)

// ---- Function categories ----
#define TW_FUNCTION_CATEGORY_MEMBERS(X)                                                                     \
  X(GROUP_BY) X(GROUP_BY__BOOLEAN) X(GROUP_BY__COLLECTION) X(GROUP_BY__COUNTING) X(GROUP_BY__NUMERIC)        \
  X(GROUP_BY__STATISTICAL) X(ARRAY__AGGREGATION_AND_STATISTICS) X(ARRAY__ARRAY_COMBINATION)                  \
  X(ARRAY__ARRAY_GENERATION) X(ARRAY__BOOLEAN_OPERATIONS) X(ARRAY__ELEMENT_ACCESS)                           \
  X(ARRAY__FILTERING_AND_TRANSFORMATION) X(ARRAY__SEARCH_AND_LOOKUP) X(ARRAY__SET_OPERATIONS)                \
  X(ARRAY__STRING_CONVERSION) X(ARRAY__VECTOR_OPERATIONS) X(ARRAY_OF_ROWS__INDEXING) X(BITWISE)              \
  X(ARRAY_OF_ROWS) X(BUSINESS__EXPERIMENTATION) X(BUSINESS__GROWTH_ACCOUNTING) X(BUSINESS__SIMULATIONS)      \
  X(BUSINESS__TIME_TRAVEL) X(COMPARISON__EQUALITY) X(COMPARISON__ORDERING) X(COMPARISON__PATTERN_MATCHING)   \
  X(COMPARISON__SET_OPERATIONS) X(CONDITIONAL) X(CORE__BIND) X(CORE__FUNCTIONS) X(CORE__SEMANTICS)           \
  X(CORE__STRUCTURAL) X(CORE__TYPES) X(DATE_AND_TIME__ARITHMETIC_DATE) X(DATE_AND_TIME__CONVERSION_DATE)     \
  X(DATE_AND_TIME__DURATION) X(DATE_AND_TIME__EXTRACTION_DATE) X(DATE_AND_TIME__FORMATTING_DATE)             \
  X(DATE_AND_TIME__PARSING_DATE) X(INTERNAL) X(JSON) X(LOGICAL) X(MATH__ANGLE_CONVERSION)                    \
  X(MATH__ARITHMETIC) X(MATH__BASE_CONVERSION) X(MATH__BUCKETING) X(MATH__CONSTANT) X(MATH__EXPONENTIAL)     \
  X(MATH__HYPERBOLIC) X(MATH__ROUNDING) X(MATH__SIGN_AND_ABSOLUTE) X(MATH__TRIGONOMETRIC)                    \
  X(MATH__VALIDATION_MATH) X(METADATA__EXPLORATION) X(METADATA) X(METAPROGRAMMING__NON_DETERMINISTIC)        \
  X(METAPROGRAMMING) X(PERMISSION) X(ROW) X(SOURCE__CONNECTION) X(SOURCE__MAPPING)                           \
  X(STRING__CASE_CONVERSION) X(STRING__CHARACTER) X(STRING__CONCATENATION) X(STRING__DISTANCE)               \
  X(STRING__EXTRACTION_STRING) X(STRING__PADDING_AND_TRIMMING) X(STRING__PHONETIC) X(STRING__SEARCH_STRING)  \
  X(STRING__TRANSFORMATION_STRING) X(STRING__HASH) X(STRING__REGEX) X(STRING__VALIDATION_STRING)             \
  X(WINDOW_FUNCTION) X(WINDOW_FUNCTION__COLLECTION) X(WINDOW_FUNCTION__COUNTING) X(WINDOW_FUNCTION__OFFSET)  \
  X(WINDOW_FUNCTION__NUMBERING) X(WINDOW_FUNCTION__BOOLEAN) X(WINDOW_FUNCTION__NUMERIC)                      \
  X(WINDOW_FUNCTION__STATISTICAL) X(UDF)
TW_DEFINE_ENUM(FunctionCategoryEnum, TW_FUNCTION_CATEGORY_MEMBERS)

// The text before the first "__" (the whole name for a bare category).
std::string category_name(FunctionCategoryEnum category);
// The text after the first "__" up to the next one; nullopt for a bare category.
std::optional<std::string> subcategory_name(FunctionCategoryEnum category);

#define TW_FUNCTION_SUBCATEGORY_MEMBERS(X) X(DEFAULT)
TW_DEFINE_ENUM(FunctionSubcategoryEnum, TW_FUNCTION_SUBCATEGORY_MEMBERS)

// ---- Data types ----
#define TW_DATA_TYPE_MEMBERS(X)                                                                            \
  X(EXCEPTION) X(EMPTY) X(ENTITY) X(UNSPECIFIED) X(ARRAYUNSPECIFIED) X(ARRAYARRAYUNSPECIFIED) X(UNKNOWN)    \
  X(SQLSOURCE) X(REDISSOURCE) X(HTTPSOURCE) X(MLSOURCE) X(JDBCSOURCE) X(VIEWSOURCE) X(SQLCOLUMN)            \
  X(ARRAYSQLCOLUMN) X(SQLTABLE) X(ARRAYSQLTABLE) X(STREAMCOLUMN) X(MLCOLUMN) X(TYPE) X(ARRAYTYPE) X(KEYWORD) \
  X(FEATURE) X(ARRAYFEATURE) X(FIELD) X(ARRAYFIELD) X(TABLE) X(QUERY) X(SCD) X(ARRAY) X(INDEX) X(PROJECT)   \
  X(USER) X(ARRAYUSER) X(NAMESPACE) X(ARRAYNAMESPACE) X(PRIVILEGE) X(ARRAYPRIVILEGE) X(PERMISSION)          \
  X(ARRAYPERMISSION) X(TINYINT) X(ARRAYTINYINT) X(SMALLINT) X(ARRAYSMALLINT) X(INT) X(ARRAYINT) X(BIGINT)   \
  X(ARRAYBIGINT) X(FLOAT) X(ARRAYFLOAT) X(DOUBLE) X(ARRAYDOUBLE) X(DECIMAL) X(ARRAYDECIMAL) X(VARCHAR)      \
  X(ARRAYVARCHAR) X(BOOLEAN) X(ARRAYBOOLEAN) X(TIMESTAMP) X(ARRAYTIMESTAMP) X(DATE) X(ARRAYDATE)            \
  X(INTERVAL) X(ARRAYINTERVAL) X(JSON) X(ARRAYJSON) X(ROW) X(ARRAYROW) X(BITSTRING) X(ARRAYBITSTRING)       \
  X(GENERIC) X(ARRAYGENERIC) X(ARRAYARRAYGENERIC) X(VARIANT) X(PREPARED_STATEMENT) X(MACRO) X(UDF) X(GUESS)
TW_DEFINE_ENUM(DataTypeEnum, TW_DATA_TYPE_MEMBERS)

// "ARRAY<...>" form: ARRAYBIGINT -> "ARRAY<BIGINT>", ARRAY -> "ARRAY<>".
std::string display_name(DataTypeEnum type);
// One of the nine named subsets ("expr", "numeric", "hashable",
// "partial_ordering", "aggregate", "scalar", "list", "where",
// "all_scalars"), as a new list; any other name raises KeyError.
std::vector<DataTypeEnum> data_type_subset(std::string_view name);
// The 23 (element type, list type) pairs in their fixed order.
std::vector<std::pair<DataTypeEnum, DataTypeEnum>> all_types_to_typelists();
// Along the pairing; raise ApplicationException "TYPE-ALREADY-LIST-TYPE",
// "TYPE-NOT-IN-SUBSET-LIST" or "LIST-TYPE-NOT-IN-ALL-TYPES-TO-TYPELISTS".
DataTypeEnum type_to_typelist(DataTypeEnum type);
DataTypeEnum typelist_to_type(DataTypeEnum type);

// ---- Query structure and formatting ----
#define TW_INFERENCE_MODE_MEMBERS(X) X(STATIC) X(DYNAMIC) X(PARTIAL) X(UNSPECIFIED)
TW_DEFINE_ENUM(InferenceModeEnum, TW_INFERENCE_MODE_MEMBERS)

#define TW_CTE_TYPE_MEMBERS(X)                                                                         \
  X(KEYS_AND_INPUTS) X(SOURCE) X(EXTEND_ROW) X(EXTEND_ARRAY_OF_ROWS) X(AGGREGATE) X(AGGREGATE_ARRAY)    \
  X(UNNEST) X(TRANSFORM_L) X(TRANSFORM_U) X(TRANSFORM_UO) X(STANDARD) X(STANDARD_ARRAY) X(EMPTY)        \
  X(SOURCE_ARRAY) X(GENERIC) X(FINAL) X(FINAL_ARRAY) X(ARRAY_MERGE_JOIN)
TW_DEFINE_ENUM(CteTypeEnum, TW_CTE_TYPE_MEMBERS)

#define TW_LITERAL_STATUS_MEMBERS(X) X(LITERAL) X(LITERAL_COMPUTED) X(NOT_LITERAL)
TW_DEFINE_ENUM(LiteralStatusEnum, TW_LITERAL_STATUS_MEMBERS)

#define TW_EXPRESSION_TYPE_MEMBERS(X) X(IDENTIFIER) X(LITERAL) X(EMPTY) X(CATALOG) X(ARRAY) X(ROW)
TW_DEFINE_ENUM(ExpressionTypeEnum, TW_EXPRESSION_TYPE_MEMBERS)

#define TW_QUERY_MODE_MEMBERS(X) X(CORVEX) X(SQL) X(JDBC) X(HYBRID)
TW_DEFINE_ENUM(QueryModeEnum, TW_QUERY_MODE_MEMBERS)

#define TW_EVALUATION_MODE_MEMBERS(X) X(LITERAL) X(DYNAMIC_ARRAY) X(DYNAMIC_FULL)
TW_DEFINE_ENUM(EvaluationModeEnum, TW_EVALUATION_MODE_MEMBERS)

#define TW_RESTRICTION_MEMBERS(X) \
  X(OFFLINE) X(DUCKDB) X(TRINO) X(BIGQUERY) X(DATAFUSION) X(ONLINE) X(METADATA_FEATURES)
TW_DEFINE_ENUM(RestrictionEnum, TW_RESTRICTION_MEMBERS)

#define TW_STYLISTIC_FORM_MEMBERS(X) \
  X(OPERATOR) X(FUNCTION) X(CHAINED_OPERATOR) X(CHAINED_FUNCTION) X(KEYWORD) X(SPECIAL) X(LITERAL) X(IDENTIFIER)
TW_DEFINE_ENUM(StylisticFormEnum, TW_STYLISTIC_FORM_MEMBERS)

#define TW_CHAINING_OPERATOR_MEMBERS(X) X(DOT) X(ARROW) X(PIPE)
TW_DEFINE_ENUM(ChainingOperatorEnum, TW_CHAINING_OPERATOR_MEMBERS)

#define TW_QUERY_CLAUSE_MEMBERS(X) \
  X(CONST) X(WITH) X(SELECT) X(FROM) X(FOR) X(WHERE) X(ORDER_BY) X(LIMIT) X(OFFSET)
TW_DEFINE_ENUM(QueryClauseEnum, TW_QUERY_CLAUSE_MEMBERS)

#define TW_QUOTE_STYLE_MEMBERS(X) X(DOUBLE_QUOTE) X(BACKTICK)
TW_DEFINE_ENUM(QuoteStyleEnum, TW_QUOTE_STYLE_MEMBERS)

#define TW_TOKEN_TYPE_MEMBERS(X) X(USER_TOKEN) X(USER_PROJECT_TOKEN) X(SERVICE_ACCOUNT_TOKEN)
TW_DEFINE_ENUM(TokenTypeEnum, TW_TOKEN_TYPE_MEMBERS)

// Calls f(descriptor) for each of the nineteen enumerations above, in the
// order of their declaration (the Python bindings build their classes from it).
template <class F>
void for_each_enum_descriptor(F &&f) {
  f(enum_descriptor<FeatureStatusEnum>());
  f(enum_descriptor<CorvexActionType>());
  f(enum_descriptor<LanguageEnum>());
  f(enum_descriptor<AddOutputMode>());
  f(enum_descriptor<FunctionCategoryEnum>());
  f(enum_descriptor<FunctionSubcategoryEnum>());
  f(enum_descriptor<DataTypeEnum>());
  f(enum_descriptor<InferenceModeEnum>());
  f(enum_descriptor<CteTypeEnum>());
  f(enum_descriptor<LiteralStatusEnum>());
  f(enum_descriptor<ExpressionTypeEnum>());
  f(enum_descriptor<QueryModeEnum>());
  f(enum_descriptor<EvaluationModeEnum>());
  f(enum_descriptor<RestrictionEnum>());
  f(enum_descriptor<StylisticFormEnum>());
  f(enum_descriptor<ChainingOperatorEnum>());
  f(enum_descriptor<QueryClauseEnum>());
  f(enum_descriptor<QuoteStyleEnum>());
  f(enum_descriptor<TokenTypeEnum>());
}

}  // namespace tarnwick::shared
