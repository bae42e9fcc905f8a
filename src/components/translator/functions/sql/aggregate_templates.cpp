// Generated SQL templates of the GROUP BY aggregates. One rule writes almost
// every aggregate in every dialect; the tables below hold what differs by
// aggregate (its arguments, its SQL spelling) rather than branches.
#include <stdexcept>
#include <string_view>

#include "components/translator/functions/sql/aggregate.h"
#include "shared/text_helpers.h"

namespace tarnwick::translator::functions::sql {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;

namespace {

// One argument of the SQL call. A value argument is dropped by the
// DataFusion condition (IF(condition, value, NULL)); a setting (a number of
// values, a percentile) passes unchanged. An optional one is written, with
// its leading comma, only when given.
struct Argument {
  std::string_view position;
  bool value = true;
  bool optional = false;
};

struct ArgumentRow {
  std::vector<std::string_view> names;
  std::vector<Argument> arguments;
};

const std::vector<ArgumentRow> &argument_rows() {
  static const std::vector<ArgumentRow> rows = {
      {{"MIN", "MAX"}, {{"expr"}, {"num_values", false, true}}},
      // A call without num_values returns the single value, as MIN and MAX do.
      {{"MIN_BY", "MAX_BY"}, {{"expr"}, {"expr_min_max"}, {"num_values", false, true}}},
      {{"CORR", "COVAR_POP", "COVAR_SAMP", "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"}, {{"expr_y"}, {"expr_x"}}},
      {{"APPROX_PERCENTILE"}, {{"expr"}, {"percentile", false}}},
  };
  return rows;
}

const std::vector<Argument> kOneArgument = {{"expr"}};

const std::vector<Argument> &arguments_of(const std::string &name) {
  for (const ArgumentRow &row : argument_rows())
    for (std::string_view n : row.names)
      if (n == name) return row.arguments;
  return kOneArgument;
}

// The SQL written for an aggregate where its name alone is not it: COUNT
// DISTINCT is a keyword form, DuckDB spells the approximate distinct count
// approx_count_distinct, and BigQuery has its own names for four of them.
// `language` SQL stands for every dialect.
struct Spelling {
  std::string_view name;
  LanguageEnum language;
  std::string_view call_head;  // up to and including the opening parenthesis
};

constexpr Spelling kSpellings[] = {
    {"COUNT_DISTINCT", LanguageEnum::SQL, "COUNT(DISTINCT "},
    {"APPROX_DISTINCT", LanguageEnum::DUCKDB, "approx_count_distinct("},
    {"APPROX_DISTINCT", LanguageEnum::BIGQUERY, "APPROX_COUNT_DISTINCT("},
    {"BOOL_AND", LanguageEnum::BIGQUERY, "LOGICAL_AND("},
    {"BOOL_OR", LanguageEnum::BIGQUERY, "LOGICAL_OR("},
    {"COUNT_IF", LanguageEnum::BIGQUERY, "COUNTIF("},
};

std::string call_head(const std::string &name, LanguageEnum language) {
  for (const Spelling &s : kSpellings)
    if (s.name == name && (s.language == LanguageEnum::SQL || s.language == language)) return std::string(s.call_head);
  return name + "(";
}

std::string jexpr(std::string_view position) { return "{{ jexpr(p('" + std::string(position) + "')) }}"; }

const std::string kWhere = jexpr("where");
const std::string kFilter = "{% if ne(p('where')) %}FILTER (WHERE " + kWhere + ") {% endif %}";
const std::string kCast = "AS {{ gt(identifier) }})";

// The arguments joined by ", "; with `conditioned`, each value argument as
// IF(condition, value, NULL).
std::string argument_text(const std::vector<Argument> &arguments, bool conditioned) {
  std::string out;
  bool first = true;
  for (const Argument &a : arguments) {
    std::string one = jexpr(a.position);
    if (conditioned && a.value) one = "IF(" + kWhere + ", " + one + ", NULL)";
    if (a.optional) {
      out += "{% if ne(p('" + std::string(a.position) + "')) %}" + (first ? "" : ", ") + one + "{% endif %}";
    } else {
      out += (first ? "" : ", ") + one;
    }
    first = false;
  }
  return out;
}

// BigQuery has no MIN(x, n), MAX(x, n), MIN_BY(x, k, n) nor MAX_BY(x, k, n):
// the n extreme values are an ordered, limited ARRAY_AGG that ignores the
// NULLs the condition makes. `descending` for MAX and MAX_BY. As DuckDB's
// arg_min and arg_max do, MIN_BY and MAX_BY leave out the rows whose value
// or key is NULL.
std::string bigquery_top_values(const std::string &name, bool descending) {
  const std::string order = descending ? " DESC" : " ASC";
  const std::string limit = " LIMIT " + jexpr("num_values");
  const std::string value = jexpr("expr");
  const std::string condition = "{% if ne(p('where')) %}(" + kWhere + ") AND {% endif %}";
  if (name == "MIN" || name == "MAX") {
    const std::string kept = "IF(" + condition + value + " IS NOT NULL, " + value + ", NULL)";
    return "ARRAY_AGG(" + kept + " IGNORE NULLS ORDER BY " + value + order + limit + ")";
  }
  const std::string key = jexpr("expr_min_max");
  const std::string kept = "IF(" + condition + key + " IS NOT NULL, " + value + ", NULL)";
  return "ARRAY_AGG(" + kept + " IGNORE NULLS ORDER BY " + key + order + limit + ")";
}

// Trino's and BigQuery's MIN_BY and MAX_BY give NULL when the value at the
// extreme key is NULL, where DuckDB's arg_min and arg_max pass on to the
// rows whose value is not NULL: the key of a row without a value (or, on
// BigQuery, left out by the condition) is made NULL, which both skip.
std::string extreme_by_non_null_value(const std::string &name, LanguageEnum language) {
  const std::string value = jexpr("expr");
  const std::string key = jexpr("expr_min_max");
  if (language == LanguageEnum::TRINO)
    return "CAST(" + name + "(" + value + ", IF(" + value + " IS NULL, NULL, " + key +
           "){% if ne(p('num_values')) %}, " + jexpr("num_values") + "{% endif %}) " + kFilter + " " + kCast;
  return "CAST(" + name + "(" + value + ", IF({% if ne(p('where')) %}(" + kWhere + ") AND {% endif %}" + value +
         " IS NOT NULL, " + key + ", NULL)) " + kCast;
}

}  // namespace

std::string generate_aggregation_templates(const std::string &function, LanguageEnum language) {
  const std::string name = shared::replace_multiple(function, {"AGG_", "WF_"}, "");
  const std::vector<Argument> &arguments = arguments_of(name);
  const std::string head = "CAST(" + call_head(name, language);
  // Without a FILTER clause (DataFusion reads one only on some aggregates,
  // BigQuery on none) the condition turns each value argument into NULL on
  // the rows it leaves out; every aggregate written this way skips NULLs.
  const std::string conditioned = head + "{% if ne(p('where')) %}" + argument_text(arguments, true) + "{% else %}" +
                                  argument_text(arguments, false) + "{% endif %}) " + kCast;
  switch (language) {
    case LanguageEnum::TRINO:
      if (name == "MIN_BY" || name == "MAX_BY") return extreme_by_non_null_value(name, language);
      return head + argument_text(arguments, false) + ") " + kFilter + " " + kCast;
    case LanguageEnum::DUCKDB:
      return head + argument_text(arguments, false) + ") " + kFilter + " " + kCast;
    case LanguageEnum::DATAFUSION:
      return conditioned;
    case LanguageEnum::BIGQUERY:
      if (name == "MIN" || name == "MAX" || name == "MIN_BY" || name == "MAX_BY")
        return "{% if ne(p('num_values')) %}CAST(" + bigquery_top_values(name, name.starts_with("MAX")) + " " + kCast +
               "{% else %}" + (name.ends_with("_BY") ? extreme_by_non_null_value(name, language) : conditioned) +
               "{% endif %}";
      return conditioned;
    default:
      return "";
  }
}

TemplateMap generate_all_aggregation_templates(const std::string &function) {
  TemplateMap out;
  for (LanguageEnum l : {LanguageEnum::TRINO, LanguageEnum::DUCKDB, LanguageEnum::DATAFUSION, LanguageEnum::BIGQUERY})
    out.emplace_back(l, dm::TemplateEntry::Text(generate_aggregation_templates(function, l)));
  return out;
}

std::string regression_template_bigquery(const std::string &function) {
  // The condition makes both variables NULL on the rows it leaves out.
  auto conditioned = [](std::string_view position) {
    return "{% if ne(p('where')) %}IF(" + kWhere + ", " + jexpr(position) + ", NULL){% else %}" + jexpr(position) +
           "{% endif %}";
  };
  const std::string y = conditioned("expr_y"), x = conditioned("expr_x");
  const std::string pair = y + ", " + x;
  // VAR_POP and AVG skip only their own NULLs; COVAR_POP and CORR skip a
  // row where either variable is NULL. The one-column aggregates read the
  // complete pairs too.
  const std::string paired_x = "IF(" + y + " IS NULL, NULL, " + x + ")";
  const std::string paired_y = "IF(" + x + " IS NULL, NULL, " + y + ")";
  const std::string slope = "COVAR_POP(" + pair + ") / NULLIF(VAR_POP(" + paired_x + "), 0)";
  if (function == "AGG_REGR_SLOPE") return "CAST(" + slope + " " + kCast;
  if (function == "AGG_REGR_INTERCEPT")
    return "CAST(AVG(" + paired_y + ") - (" + slope + ") * AVG(" + paired_x + ") " + kCast;
  if (function == "AGG_REGR_R2") return "CAST(POWER(CORR(" + pair + "), 2) " + kCast;
  throw std::invalid_argument("Unknown regression aggregate function: " + function);
}

TemplateMap array_agg_templates() {
  const std::string order_by =
      "{% if ne(p('order_by')) %} ORDER BY {% for ob, obac, obnull in zip(gie(p('order_by')), gie(p('order_by_asc_desc')), "
      "gie(p('order_by_nulls'))) %}{{ jexpr(ob) }}{{ ' ' + jexpr(obac) if ne(obac) else '' }}{{ ' NULLS ' + jexpr(obnull) "
      "if ne(obnull) else '' }}{{ ', ' if not loop.last }}{% endfor %}{% endif %}";
  const std::string filter = "{% if ne(p('where')) %} FILTER (WHERE " + kWhere + "){% endif %}";
  const std::string aggregate = "ARRAY_AGG(" + jexpr("expr") + order_by + ")" + filter;
  const std::string limit = jexpr("limit");
  // The first position kept, and the last one, 1-based: o + 1 and o + n.
  const std::string skipped = "{% if ne(p('offset')) %}" + jexpr("offset") + " + {% endif %}";
  const std::string first = skipped + "1";
  const std::string last = skipped + limit;
  auto limited = [&](const std::string &sliced) {
    return "{% if ne(p('limit')) %}" + sliced + "{% else %}" + aggregate + "{% endif %}";
  };
  // BigQuery: no FILTER clause. With a condition, each kept value rides in
  // a one-field STRUCT and the rows left out give NULL, which IGNORE NULLS
  // drops; a NULL value of a kept row stays in the array.
  const std::string kept = "IF(" + kWhere + ", STRUCT(" + jexpr("expr") + " AS v), NULL) IGNORE NULLS";
  auto bigquery_aggregate = [&](const std::string &element, bool limited) {
    return "ARRAY_AGG(" + element + order_by + (limited ? " LIMIT " + limit : std::string()) + ")";
  };
  const std::string bigquery_offset_range =
      " AS x WITH OFFSET AS i WHERE i >= " + jexpr("offset") + " AND i < " + jexpr("offset") + " + " + limit + " ORDER BY i)";
  const std::string bigquery_plain =
      "{% if ne(p('limit')) %}{% if ne(p('offset')) %}ARRAY(SELECT x FROM UNNEST(" + bigquery_aggregate(jexpr("expr"), false) +
      ")" + bigquery_offset_range + "{% else %}" + bigquery_aggregate(jexpr("expr"), true) + "{% endif %}{% else %}" +
      bigquery_aggregate(jexpr("expr"), false) + "{% endif %}";
  const std::string bigquery_conditioned =
      "{% if ne(p('limit')) and ne(p('offset')) %}ARRAY(SELECT x.v FROM UNNEST(" + bigquery_aggregate(kept, false) + ")" +
      bigquery_offset_range + "{% else %}(SELECT ARRAY_AGG(x.v ORDER BY i) FROM UNNEST(ARRAY_AGG(" + kept + order_by +
      "{% if ne(p('limit')) %} LIMIT " + limit + "{% endif %})) AS x WITH OFFSET AS i){% endif %}";
  return {
      // Trino's SLICE(array, start, length).
      {LanguageEnum::SQL, dm::TemplateEntry::Text(limited("SLICE(" + aggregate + ", " + first + ", " + limit + ")"))},
      {LanguageEnum::DUCKDB, dm::TemplateEntry::Text(limited("(" + aggregate + ")[" + first + ":" + last + "]"))},
      {LanguageEnum::DATAFUSION,
       dm::TemplateEntry::Text(limited("ARRAY_SLICE(" + aggregate + ", " + first + ", " + last + ")"))},
      {LanguageEnum::BIGQUERY, dm::TemplateEntry::Text("{% if ne(p('where')) %}" + bigquery_conditioned + "{% else %}" +
                                                       bigquery_plain + "{% endif %}")},
  };
}

}  // namespace tarnwick::translator::functions::sql
