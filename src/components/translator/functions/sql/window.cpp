// The window functions: every member X of the table in window_members.cpp
// is an operator record WF_X_OP carrying its documentation and a function
// record WF_X that the SQL writer renders over the ten window positions,
// both built by the generators below. Window records declare no
// signatures: type inference types a call by the function's name.
#include "components/translator/functions/sql/window.h"

#include <stdexcept>
#include <string_view>

#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "shared/text_helpers.h"

namespace tarnwick::translator::functions::sql {

namespace dm = tarnwick::datamodel;
using shared::EvaluationModeEnum;
using shared::InferenceModeEnum;
using shared::LanguageEnum;
using shared::Value;

namespace {

bool is_one_of(const std::string &name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

std::string sql_name(const std::string &function) {
  if (function == "WF_RANK_DENSE") return "DENSE_RANK";
  return shared::replace_multiple(function, {"WF_"}, "");
}

const std::string kFirst = "{{ jexpr(gie(p('expressions'))[0]) }}";
const std::string kSecond = "{{ jexpr(gie(p('expressions'))[1]) }}";

const std::string kOver =
    " OVER (\n"
    "        {%- if ne(p('partition_by')) and gie(p('partition_by'))|length > 0 -%}\n"
    "            PARTITION BY {% for expr in gie(p('partition_by')) %}{{ jexpr(expr) }}{% if not loop.last %}, {% endif %}{% endfor %}\n"
    "        {%- endif -%}\n"
    "        {%- if ne(p('order_by')) and gie(p('order_by'))|length > 0 -%}\n"
    "            {{ ' ORDER BY' }} {% for ob, obac, obnull in zip(gie(p('order_by')), gie(p('order_by_asc_desc')), "
    "gie(p('order_by_nulls'))) %}{{ jexpr(ob) }}{{ ' ' + jexpr(obac) if ne(obac) else '' }}{{ ' NULLS ' + jexpr(obnull) "
    "if ne(obnull) else '' }}{{ ', ' if not loop.last }}{% endfor %}\n"
    "        {%- endif -%}\n"
    "        {%- if ne(p('frame_type')) %} {{ p('frame_type').get_value() }}\n"
    "            {%- if ne(p('frame_end')) %} BETWEEN{% endif %}\n"
    "            {%- if ne(p('frame_begin_expr')) %} {{ jexpr(p('frame_begin_expr')) }}{% endif %} {{ p('frame_begin').get_value() }}\n"
    "            {%- if ne(p('frame_end')) %} AND{% if ne(p('frame_end_expr')) %} {{ jexpr(p('frame_end_expr')) }}{% endif %} "
    "{{ p('frame_end').get_value() }}{% endif %}\n"
    "        {%- endif -%}\n"
    "    )";

std::string argument_text(const std::string &function) {
  // The argument node is not a sequence: the items are its inner
  // expressions, as for every other group.
  if (is_one_of(function, {"WF_LEAD", "WF_LAG"}))
    return kFirst + "{% if gie(p('expressions'))|length > 1 %}, " + kSecond +
           "{% endif %}{% if gie(p('expressions'))|length > 2 %}, {{ jexpr(gie(p('expressions'))[2]) }}{% endif %}";
  if (is_one_of(function, {"WF_RANK", "WF_RANK_DENSE", "WF_ROW_NUMBER", "WF_PERCENT_RANK", "WF_CUME_DIST"})) return "";
  if (is_one_of(function, {"WF_MIN_BY", "WF_MAX_BY", "WF_CORR", "WF_COVAR_POP", "WF_COVAR_SAMP", "WF_REGR_SLOPE",
                           "WF_REGR_INTERCEPT", "WF_REGR_R2", "WF_NTH_VALUE"}))
    return kFirst + ", " + kSecond;
  return kFirst;
}

// Members whose same-named call some dialect lacks: DuckDB counts distinct
// values with the DISTINCT keyword and spells the approximate count
// approx_count_distinct; Trino and DataFusion take no DISTINCT in a window
// aggregate, and BigQuery's approximate count is no window function.
struct WindowSpelling {
  std::string_view function;
  LanguageEnum language;
  std::string_view call_head;  // empty: the dialect cannot write the member
};

constexpr WindowSpelling kWindowSpellings[] = {
    {"WF_COUNT_DISTINCT", LanguageEnum::TRINO, ""},
    {"WF_COUNT_DISTINCT", LanguageEnum::DUCKDB, "COUNT(DISTINCT "},
    {"WF_COUNT_DISTINCT", LanguageEnum::BIGQUERY, "COUNT(DISTINCT "},
    {"WF_COUNT_DISTINCT", LanguageEnum::DATAFUSION, ""},
    {"WF_APPROX_DISTINCT", LanguageEnum::DUCKDB, "approx_count_distinct("},
    {"WF_APPROX_DISTINCT", LanguageEnum::BIGQUERY, ""},
};

// The records that answer to a second name as well.
struct WindowAlias {
  std::string_view function;
  std::string_view alias;
};
constexpr WindowAlias kWindowAliases[] = {
    {"WF_ANY_VALUE", "WF_ARBITRARY"},
    // The listener registers DENSE_RANK(...) OVER under this name.
    {"WF_RANK_DENSE", "WF_DENSE_RANK"},
};

constexpr LanguageEnum kWindowDialects[] = {LanguageEnum::TRINO, LanguageEnum::DUCKDB, LanguageEnum::BIGQUERY,
                                            LanguageEnum::DATAFUSION};

TemplateMap member_templates(const std::string &function) {
  TemplateMap out = generate_window_function_templates(function);
  for (auto &[language, entry] : out) {
    for (const WindowSpelling &s : kWindowSpellings)
      if (s.function == function && s.language == language)
        entry = s.call_head.empty() ? dm::NOT_SUPPORTED
                                    : dm::TemplateEntry::Text(std::string(s.call_head) + argument_text(function) + ")" + kOver);
    if (language == LanguageEnum::BIGQUERY && is_one_of(function, {"WF_REGR_SLOPE", "WF_REGR_INTERCEPT", "WF_REGR_R2"}))
      entry = dm::TemplateEntry::Text(generate_regr_window_templates_bigquery(function));
  }
  return out;
}

void register_member(const WindowMember &m) {
  const std::string function = "WF_" + std::string(m.suffix);
  const auto optional_text = [](const char *t) { return t ? std::optional<std::string>(t) : std::nullopt; };
  dm::register_operator({
      .name = function + "_OP",
      .display_name = get_window_display_name(function),
      .category = m.category,
      .doc = dm::OperatorDoc::create(
          {.description = m.description,
           .display_order = m.display_order,
           .railroad_diagram = generate_window_function_railroad(m.railroad_name ? m.railroad_name : function),
           .signatures = generate_doc_signatures(function, optional_text(m.return_type), optional_text(m.return_comment),
                                                 optional_text(m.expressions_comment)),
           .notes = m.notes}),
  });
  std::optional<std::vector<std::string>> aliases;
  for (const WindowAlias &a : kWindowAliases)
    if (a.function == function) aliases = std::vector<std::string>{std::string(a.alias)};
  dm::register_function({
      .name = function,
      .category = m.category,
      .templates = member_templates(function),
      .positions = generate_positions(function),
      .evaluation_mode = generate_evaluation_mode(),
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_DOC_GENERATION}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_window_function", {Value(m.sql_name)}),
      .aliases = std::move(aliases),
  });
}

}  // namespace

std::string get_window_display_name(const std::string &function) { return sql_name(function) + "() OVER ..."; }

std::string generate_window_function_template(const std::string &function, LanguageEnum) {
  return sql_name(function) + "(" + argument_text(function) + ")" + kOver;
}

TemplateMap generate_window_function_templates(const std::string &function) {
  TemplateMap out;
  for (LanguageEnum l : kWindowDialects)
    out.emplace_back(l, dm::TemplateEntry::Text(generate_window_function_template(function, l)));
  return out;
}

std::string generate_window_function_railroad(const std::string &function_name) {
  std::string arguments;
  if (is_one_of(function_name, {"WF_LEAD", "WF_LAG"}))
    arguments = "NonTerminal('expr'), NonTerminal('offset'), NonTerminal('default_value'),";
  else if (is_one_of(function_name,
                     {"WF_RANK", "WF_RANK_DENSE", "WF_DENSE_RANK", "WF_ROW_NUMBER", "WF_PERCENT_RANK", "WF_CUME_DIST"}))
    arguments = "";
  else if (is_one_of(function_name, {"WF_MIN_BY", "WF_MAX_BY"}))
    arguments = "NonTerminal('expr'), NonTerminal('key'),";
  else if (is_one_of(function_name,
                     {"WF_CORR", "WF_COVAR_POP", "WF_COVAR_SAMP", "WF_REGR_SLOPE", "WF_REGR_INTERCEPT", "WF_REGR_R2"}))
    arguments = "NonTerminal('expr_y'), Terminal(','), NonTerminal('expr_x'),";
  else if (function_name == "WF_NTH_VALUE")
    arguments = "NonTerminal('expr'), Terminal(','), NonTerminal('n'),";
  else
    arguments = "NonTerminal('expr'),";
  // The shown name keeps RANK_DENSE: the dense-rank operator passes the name
  // it is called by.
  const std::string shown = shared::replace_multiple(function_name, {"WF_"}, "");
  return "\nDiagram(\n  Sequence(\n    Terminal(\"" + shown + "\"),\n    Terminal(\"(\")," +
         arguments +
         "Terminal(\")\"),\n    Terminal(\"OVER\"),\n    Terminal(\"(\"),\n    NonTerminal(\"over_clause\"),\n"
         "    Terminal(\")\"),\n  )\n)";
}

std::vector<dm::DocSignature> generate_doc_signatures(const std::string &function,
                                                      const std::optional<std::string> &return_type,
                                                      const std::optional<std::string> &return_comment,
                                                      const std::optional<std::string> &expressions_comment) {
  const std::string comment =
      expressions_comment && !expressions_comment->empty() ? *expressions_comment : "Expression to evaluate";
  std::vector<dm::DocParam> parameters;
  if (is_one_of(function, {"WF_LEAD", "WF_LAG"})) {
    parameters = {{"expr", "EXPRESSION", comment},
                  {"offset", "BIGINT", "Offset to lead/lag", true},
                  {"default_value", "EXPRESSION", "Default value if offset is out of bounds", true}};
  } else if (is_one_of(function, {"WF_RANK", "WF_RANK_DENSE", "WF_ROW_NUMBER", "WF_PERCENT_RANK", "WF_CUME_DIST"})) {
  } else if (is_one_of(function, {"WF_MIN_BY", "WF_MAX_BY"})) {
    parameters = {{"expr", "EXPRESSION", "Value expression to return for the minimum/maximum value"},
                  {"key", "EXPRESSION", "Expression to take the minimum/maximum value of"}};
  } else if (is_one_of(function,
                       {"WF_CORR", "WF_COVAR_POP", "WF_COVAR_SAMP", "WF_REGR_SLOPE", "WF_REGR_INTERCEPT", "WF_REGR_R2"})) {
    parameters = {{"expr_y", "EXPRESSION", "The dependent variable (y)"},
                  {"expr_x", "EXPRESSION", "The independent variable (x)"}};
  } else if (function == "WF_NTH_VALUE") {
    parameters = {{"expr", "EXPRESSION", "Expression to get the nth value of"},
                  {"n", "BIGINT", "The position (1-based) of the value to return"}};
  } else if (is_one_of(function, {"WF_FIRST_VALUE", "WF_LAST_VALUE"})) {
    parameters = {{"expr", "EXPRESSION", "Expression to get the first/last value of"}};
  } else if (function == "WF_NTILE") {
    parameters = {{"expr", "EXPRESSION", "Number of buckets (must be positive integer)"}};
  } else {
    parameters = {{"expr", "EXPRESSION", comment}};
  }
  parameters.push_back({"over_clause", "OVER CLAUSE", "OVER (PARTITION BY ... ORDER BY ... [FRAME ...])"});
  dm::DocReturn ret{return_type && !return_type->empty() ? *return_type : "EXPRESSION",
                    return_comment && !return_comment->empty() ? *return_comment : "Result of the window function"};
  return {dm::DocSignature{.parameters = std::move(parameters), .return_type = std::move(ret)}};
}

std::vector<std::string> generate_positions(const std::string &) {
  return {"expressions", "partition_by", "order_by",   "order_by_asc_desc", "order_by_nulls",
          "frame_type",  "frame_begin",  "frame_begin_expr", "frame_end",   "frame_end_expr"};
}

std::vector<EvaluationModeEnum> generate_evaluation_mode() {
  const auto array = EvaluationModeEnum::DYNAMIC_ARRAY, full = EvaluationModeEnum::DYNAMIC_FULL;
  return {array, array, array, array, array, full, full, full, full, full};
}

std::string generate_regr_window_templates_bigquery(const std::string &function) {
  const std::string pair = kFirst + ", " + kSecond;
  // Each aggregate over the window skips its own NULLs; the one-column ones
  // are fed the complete pairs, as COVAR_POP and CORR see them.
  const std::string paired_x = "IF(" + kFirst + " IS NULL, NULL, " + kSecond + ")";
  const std::string paired_y = "IF(" + kSecond + " IS NULL, NULL, " + kFirst + ")";
  const std::string slope = "COVAR_POP(" + pair + ")" + kOver + " / NULLIF(VAR_POP(" + paired_x + ")" + kOver + ", 0)";
  if (function == "WF_REGR_SLOPE") return slope;
  if (function == "WF_REGR_INTERCEPT")
    return "AVG(" + paired_y + ")" + kOver + " - (" + slope + ") * AVG(" + paired_x + ")" + kOver;
  if (function == "WF_REGR_R2") return "POWER(CORR(" + pair + ")" + kOver + ", 2)";
  throw std::invalid_argument("Unknown regression window function: " + function);
}

void register_window_functions() {
  for (const WindowMember &m : window_members()) register_member(m);
}

}  // namespace tarnwick::translator::functions::sql
