// The table of registered names and parameter orders of the built-in calls.
#include "components/parser/antlr/lorvask/calls/call_signatures.h"

#include <array>

namespace tarnwick::parser {

namespace {

using F = shared::StylisticFormEnum;
using P = std::vector<CallParam>;

constexpr std::array<AggregateKeyword, 25> kAggregateKeywords = {{
    {"SUM", AggregateFamily::ONE_ARGUMENT},
    {"COUNT", AggregateFamily::ONE_ARGUMENT},
    {"AVG", AggregateFamily::ONE_ARGUMENT},
    {"ANY_VALUE", AggregateFamily::ONE_ARGUMENT},
    {"COUNT_IF", AggregateFamily::ONE_ARGUMENT},
    {"COUNT_DISTINCT", AggregateFamily::ONE_ARGUMENT},
    {"APPROX_DISTINCT", AggregateFamily::ONE_ARGUMENT},
    {"BOOL_AND", AggregateFamily::ONE_ARGUMENT},
    {"BOOL_OR", AggregateFamily::ONE_ARGUMENT},
    {"STDDEV_POP", AggregateFamily::ONE_ARGUMENT},
    {"STDDEV_SAMP", AggregateFamily::ONE_ARGUMENT},
    {"VAR_POP", AggregateFamily::ONE_ARGUMENT},
    {"VAR_SAMP", AggregateFamily::ONE_ARGUMENT},
    {"CORR", AggregateFamily::TWO_VARIABLES},
    {"COVAR_POP", AggregateFamily::TWO_VARIABLES},
    {"COVAR_SAMP", AggregateFamily::TWO_VARIABLES},
    {"REGR_SLOPE", AggregateFamily::TWO_VARIABLES},
    {"REGR_INTERCEPT", AggregateFamily::TWO_VARIABLES},
    {"REGR_R2", AggregateFamily::TWO_VARIABLES},
    {"APPROX_PERCENTILE", AggregateFamily::PERCENTILE},
    {"MIN", AggregateFamily::EXTREMES},
    {"MAX", AggregateFamily::EXTREMES},
    {"MIN_BY", AggregateFamily::EXTREMES_BY_KEY},
    {"MAX_BY", AggregateFamily::EXTREMES_BY_KEY},
    {"ARRAY_AGG", AggregateFamily::ORDERED_COLLECTION},
}};

constexpr std::array<std::string_view, 26> kGrammarAggregateKeywords = {
    "ANY_VALUE", "ARBITRARY", "ARRAY_AGG",  "AVG",        "BOOL_AND",       "BOOL_OR",          "COUNT",
    "COUNT_IF",  "COUNT_DISTINCT", "APPROX_DISTINCT", "MAX", "MIN",         "MAX_BY",           "MIN_BY",
    "SUM",       "STDDEV_POP", "STDDEV_SAMP", "VAR_POP",  "VAR_SAMP",       "CORR",             "COVAR_POP",
    "COVAR_SAMP", "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2", "APPROX_PERCENTILE"};

constexpr std::array<std::string_view, 12> kWindowOnlyKeywords = {
    "LEAD",      "LAG",        "RANK", "RANK_DENSE",   "DENSE_RANK", "ROW_NUMBER",
    "FIRST_VALUE", "LAST_VALUE", "NTILE", "PERCENT_RANK", "CUME_DIST", "NTH_VALUE"};

P aggregate_params(AggregateFamily family) {
  switch (family) {
    case AggregateFamily::ONE_ARGUMENT:
      return {{"expr"}, {"group_by"}, {"where"}};
    case AggregateFamily::TWO_VARIABLES:
      return {{"expr_y"}, {"expr_x"}, {"group_by"}, {"where"}};
    case AggregateFamily::PERCENTILE:
      return {{"expr"}, {"percentile"}, {"group_by"}, {"where"}};
    case AggregateFamily::EXTREMES:
      return {{"expr"}, {"group_by"}, {"where"}, {"num_values"}};
    case AggregateFamily::EXTREMES_BY_KEY:
      return {{"expr"}, {"group_by"}, {"where"}, {"expr_min_max"}, {"num_values"}};
    case AggregateFamily::ORDERED_COLLECTION:
      return {{"expr"},           {"group_by"},       {"where"}, {"order_by"},
              {"order_by_asc_desc"}, {"order_by_nulls"}, {"limit"}, {"offset"}};
  }
  return {};
}

const P kWindowParams = {{"expressions"}, {"partition_by"},     {"order_by"},       {"order_by_asc_desc"},
                         {"order_by_nulls"}, {"frame_type"},    {"frame_begin"},    {"frame_begin_expr"},
                         {"frame_end"},   {"frame_end_expr"}};

const P kHttpSlots = {{"method", true}, {"path", true}, {"headers", true, true}, {"query_params", true}};

std::vector<CallSignature> build_table() {
  std::vector<CallSignature> t = {
      // Open operand lists, packed into one list parameter.
      {"ALL_FN", {{"array"}}, F::OPERATOR, "MultiBooleanFunction"},
      {"ANY_FN", {{"array"}}, F::OPERATOR, "MultiBooleanFunction"},
      {"NONE_FN", {{"array"}}, F::OPERATOR, "MultiBooleanFunction"},
      {"LEAST_FN", {{"exprs"}}, F::OPERATOR, "LeastGreatestFunction"},
      {"GREATEST_FN", {{"exprs"}}, F::OPERATOR, "LeastGreatestFunction"},
      {"COALESCE_FN", {{"values"}}, F::OPERATOR, "CoalesceFunction"},
      {"FLATTEN_FN", {{"array"}}, F::OPERATOR, "FlattenFunction"},
      {"MERGE_FN", {{"expressions"}}, F::OPERATOR, "MergeFunction"},
      {"ARRAY_MERGE_FN", {{"expressions"}}, F::OPERATOR, "ArrayMergeFunction"},
      {"ARRAY_MERGE_JOIN_FN", {{"expressions"}, {"joined"}}, F::OPERATOR, "ArrayMergeFunction"},
      {"ARRAY_CONCAT_FN", {{"list_of_exprs"}, {"deduplicated_on"}}, F::OPERATOR, "ArrayConcatFunction"},
      {"ZIP_FN", {{"arrays"}, {"fields"}}, F::OPERATOR, "ZipFunction"},
      // Concatenation and POSITION.
      {"CONCAT_FN", {{"exprs"}}, F::OPERATOR, "ConcatsFunction"},
      {"CONCAT_WS_FN", {{"delimiter"}, {"exprs"}}, F::OPERATOR, "ConcatsFunction"},
      {"POSITION", {{"expr"}, {"search"}}, F::OPERATOR, "PositionIn"},
      // Casts, typed NULL and INPUT.
      {"CAST", {{"expr"}, {"as_type"}}, F::OPERATOR, "Cast"},
      {"TRY_CAST", {{"expr"}, {"as_type"}}, F::OPERATOR, "Cast"},
      {"UNSAFE_CAST", {{"expr"}, {"as_type"}}, F::OPERATOR, "Cast"},
      {"CAST_PG", {{"expr"}, {"as_type"}}, F::OPERATOR, "CastPg"},
      {"NULL", {{"type"}}, F::OPERATOR, "NullFunction"},
      {"INPUT", {{"type"}}, F::OPERATOR, "InputFunction"},
      // Connections and external reads.
      {"SOURCE_REDIS",
       {{"uri", false, false, true},
        {"username", true, true},
        {"password", true, true},
        {"timeout", true},
        {"key_patterns", true}},
       F::OPERATOR,
       "SourceFunction"},
      {"SOURCE_JDBC", {{"dsn", false, false, true}, {"timeout", true}, {"tables", true}}, F::OPERATOR, "SourceFunction"},
      {"SOURCE_HTTP", {}, F::OPERATOR, "SourceFunction"},
      {"EXTERNAL_REDIS", {{"source"}, {"key"}, {"field"}}, F::OPERATOR, "ExternalFunction"},
      {"EXTERNAL_HTTP", {}, F::OPERATOR, "ExternalFunction"},
      {"EXTERNAL_SQL", {{"query"}, {"on_condition"}, {"type"}}, F::OPERATOR, "ExternalFunction"},
      {"EXTERNAL_VIEW", {{"query"}, {"on_condition"}, {"type"}}, F::OPERATOR, "ExternalFunction"},
      {"EXTERNAL_SQL_QUERY", {{"query"}, {"on_condition"}}, F::OPERATOR, "ExternalFunction"},
      {"EXTERNAL_VIEW_QUERY", {{"query"}, {"on_condition"}}, F::OPERATOR, "ExternalFunction"},
      {"EXTERNAL_SQL_EXTRACT", {{"source"}, {"column"}, {"type"}}, F::OPERATOR, "ExternalFunction"},
      {"EXTERNAL_VIEW_EXTRACT", {{"source"}, {"column"}, {"type"}}, F::OPERATOR, "ExternalFunction"},
      {"EXTERNAL_COLUMNS",
       {{"source_columns"}, {"aliases"}, {"types"}, {"bound_columns"}, {"bound_features"}, {"source_type"},
        {"source_content"}},
       F::OPERATOR,
       "ExternalFunction"},
      // TRANSFORM, EXTRACT from dates, access operators and INDEX.
      {"TRANSFORM", {{"from"}, {"raw_query"}, {"by"}, {"imports"}, {"method"}}, F::OPERATOR, "TransformCUAFunction"},
      {"EXTRACT_FROM_DATE", {{"timestamp"}, {"unit"}}, std::nullopt, "ExtractDateFunction"},
      {"EXTRACT", {{"base"}, {"positions"}, {"fields"}, {"as_fields"}}, F::OPERATOR, "AccessOperatorFields"},
      {"ELEMENT_AT_POS", {{"list"}, {"position"}}, F::OPERATOR, "AccessOperatorIndexes"},
      {"ELEMENTS_AT_POS", {{"list"}, {"positions"}}, F::OPERATOR, "AccessOperatorIndexes"},
      {"SLICE_END", {{"array"}, {"start"}, {"end"}, {"step"}}, F::OPERATOR, "AccessOperatorRange"},
      {"INDEX_UNIQUE", {{"base"}, {"key"}}, F::OPERATOR, "IndexFunction"},
      {"INDEX_MULTI", {{"base"}, {"key"}}, F::OPERATOR, "IndexFunction"},
      // Reuse of definitions and composition.
      {"PREPARED_STATEMENT", {{"base"}, {"inputs"}, {"positions"}, {"logging_level", true}}, F::SPECIAL,
       "PreparedStatementFunction"},
      {"MACRO", {{"base"}, {"inputs"}}, F::SPECIAL, "MacroFunction"},
      {"VARIANT", {{"base"}, {"origin"}, {"replacement"}}, F::SPECIAL, "VariantFunction"},
      {"RELATED", {{"base"}, {"add"}}, F::SPECIAL, "RelatedFunction"},
      {"CARRY", {{"base"}, {"add"}, {"as_fields"}}, F::SPECIAL, "CarryFunction"},
      {"EXTEND", {{"base"}, {"features"}, {"as_fields"}, {"binding_fields"}, {"binding_features"}}, F::SPECIAL,
       "ExtendFunction"},
  };
  for (CallSignature &s : t) {
    if (s.name == "SOURCE_HTTP" || s.name == "EXTERNAL_HTTP") {
      s.params = {s.name == "SOURCE_HTTP" ? P::value_type{"uri", false, false, true} : P::value_type{"source"}};
      s.params.insert(s.params.end(), kHttpSlots.begin(), kHttpSlots.end());
      s.params.push_back({"body", true});
      s.params.push_back({"timeout", true});
    }
  }
  for (const AggregateKeyword &k : kAggregateKeywords)
    t.push_back({"AGG_" + std::string(k.keyword), aggregate_params(k.family), F::OPERATOR, "AggregateFunction"});
  for (std::string_view k : kGrammarAggregateKeywords)
    t.push_back({"WF_" + std::string(k), kWindowParams, F::OPERATOR, "WindowFunction"});
  for (std::string_view k : kWindowOnlyKeywords)
    t.push_back({"WF_" + std::string(k), kWindowParams, F::OPERATOR, "WindowFunction"});
  return t;
}

}  // namespace

const std::vector<CallSignature> &call_signatures() {
  static const std::vector<CallSignature> table = build_table();
  return table;
}

const CallSignature *find_call_signature(std::string_view name) {
  for (const CallSignature &s : call_signatures())
    if (s.name == name) return &s;
  return nullptr;
}

std::span<const AggregateKeyword> aggregate_keywords() { return kAggregateKeywords; }

std::optional<AggregateFamily> aggregate_family(std::string_view keyword) {
  for (const AggregateKeyword &k : kAggregateKeywords)
    if (k.keyword == keyword) return k.family;
  return std::nullopt;
}

ArgumentRange aggregate_argument_range(AggregateFamily family) {
  switch (family) {
    case AggregateFamily::ONE_ARGUMENT:
    case AggregateFamily::ORDERED_COLLECTION:
      return {1, 1};
    case AggregateFamily::TWO_VARIABLES:
    case AggregateFamily::PERCENTILE:
      return {2, 2};
    case AggregateFamily::EXTREMES:
      return {1, 2};
    case AggregateFamily::EXTREMES_BY_KEY:
      return {2, 3};
  }
  return {1, 1};
}

namespace {

struct WindowKeywordRange {
  std::string_view keyword;
  WindowArgumentRange range;
};

// The ranking keywords take nothing; LEAD and LAG a value, an offset and a
// default; the keyed extremes, NTH_VALUE and the two-variable statistics
// exactly two; every other aggregate over a window one.
constexpr WindowArgumentRange kNoArguments{0, 0};
constexpr WindowArgumentRange kOneArgument{1, 1};
constexpr WindowArgumentRange kTwoArguments{2, 2};
constexpr WindowKeywordRange kWindowRanges[] = {
    {"ROW_NUMBER", kNoArguments},      {"RANK", kNoArguments},           {"RANK_DENSE", kNoArguments},
    {"DENSE_RANK", kNoArguments},      {"PERCENT_RANK", kNoArguments},   {"CUME_DIST", kNoArguments},
    {"LEAD", {1, 3, true}},            {"LAG", {1, 3, true}},            {"FIRST_VALUE", {1, 1, true}},
    {"LAST_VALUE", {1, 1, true}},      {"NTH_VALUE", {2, 2, true}},      {"NTILE", kOneArgument},
    {"MIN_BY", kTwoArguments},         {"MAX_BY", kTwoArguments},        {"CORR", kTwoArguments},
    {"COVAR_POP", kTwoArguments},      {"COVAR_SAMP", kTwoArguments},    {"REGR_SLOPE", kTwoArguments},
    {"REGR_INTERCEPT", kTwoArguments}, {"REGR_R2", kTwoArguments},       {"SUM", kOneArgument},
    {"AVG", kOneArgument},             {"MIN", kOneArgument},            {"MAX", kOneArgument},
    {"COUNT", kOneArgument},           {"COUNT_IF", kOneArgument},       {"COUNT_DISTINCT", kOneArgument},
    {"APPROX_DISTINCT", kOneArgument}, {"ANY_VALUE", kOneArgument},      {"ARBITRARY", kOneArgument},
    {"ARRAY_AGG", kOneArgument},       {"BOOL_AND", kOneArgument},       {"BOOL_OR", kOneArgument},
    {"STDDEV_POP", kOneArgument},      {"STDDEV_SAMP", kOneArgument},    {"VAR_POP", kOneArgument},
    {"VAR_SAMP", kOneArgument},
};

}  // namespace

std::optional<WindowArgumentRange> window_argument_range(std::string_view keyword) {
  for (const WindowKeywordRange &k : kWindowRanges)
    if (k.keyword == keyword) return k.range;
  return std::nullopt;
}

std::span<const std::string_view> grammar_aggregate_keywords() { return kGrammarAggregateKeywords; }
std::span<const std::string_view> window_only_keywords() { return kWindowOnlyKeywords; }

}  // namespace tarnwick::parser
