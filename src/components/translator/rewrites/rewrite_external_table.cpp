// EXTERNAL_COLUMNS and inline BIND_COLUMNS rewrites.
#include "components/translator/rewrites/rewrite_external_table.h"

#include <algorithm>

#include "components/registry/features.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/inline_sources.h"
#include "components/translator/rewrites/rewrite_eval_const.h"
#include "components/translator/rewrites/utils.h"
#include "datamodel/misc/models.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using datamodel::TypePtr;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Both rewrites build their query from this one pattern. The items and the FROM text arrive as
// finished SQL and are only joined: the prefix SELECT with the items a and b and the source t
// gives "SELECT a, b FROM t".
const char *const kTemplateSelectQuery = "{{ select_prefix }} {{ select_items | join(', ') }} FROM {{ from_clause }}";
// Puts AND between conditions but not after the last. An empty list would render as empty text,
// which is why rewrite_external_table refuses a feature without bound columns before it gets here.
const char *const kTemplateOnCondition = "{% for cond in conditions %}{{ cond }}{{ ' AND ' if not loop.last }}{% endfor %}";

namespace {

// Adds no quoting or escaping of its own, so callers must pass items already rendered by
// render_select_item and a source that can stand after FROM.
std::string select_query(const std::string &prefix, const std::vector<std::string> &items, const std::string &from) {
  ValueList item_values;
  for (const auto &i : items) item_values.push_back(Value(i));
  return shared::TemplateCompiled(kTemplateSelectQuery)
      .render({{"select_prefix", Value(prefix)}, {"select_items", Value(std::move(item_values))}, {"from_clause", Value(from)}});
}

std::vector<std::string> texts_of(const ExprPtr &array, const LocalFeatures &set) {
  std::vector<std::string> out;
  for (const ExprPtr &e : array->get_inner_exprs(&set)) out.push_back(e->get_value_str());
  return out;
}

// Wraps the texts as a value list so that py_repr can show the whole list in an error message.
Value printed(const std::vector<std::string> &texts) {
  ValueList out;
  for (const auto &t : texts) out.push_back(Value(t));
  return Value(std::move(out));
}

Value printed(const std::vector<ExprPtr> &exprs) {
  ValueList out;
  for (const auto &e : exprs) out.push_back(Value(e));
  return Value(std::move(out));
}

Value location_of(const std::string &name, const LocalFeatures &set) {
  return datamodel::locations_value(datamodel::feature_name_to_location(name, set));
}

// Pairs column k with expression k and gives one condition per pair. Literals are written into the
// condition, a reference to a VALUE feature is replaced by that feature's value, and other
// references stay as %NAME. An expression that is neither a literal nor an identifier raises, so
// the result has one condition for each pair.
std::vector<std::string> on_conditions(const std::vector<std::string> &bound_columns, const std::vector<ExprPtr> &bound,
                                       const std::string &name, const LocalFeatures &set, LanguageEnum language) {
  std::vector<std::string> out;
  for (size_t k = 0; k < std::min(bound_columns.size(), bound.size()); ++k) {
    const ExprPtr &expr = bound[k];
    if (expr->is_literal()) {
      out.push_back(render_literal_on_condition(bound_columns[k], expr->get_value(), language));
    } else if (expr->is_identifier()) {
      const std::string feature_name = expr->get_value_str();
      const FeaturePtr f = set.get(feature_name);
      // A constant that rewrite_eval_const has already turned into a VALUE feature is inlined here
      // like a written literal. A name the set does not hold, or a VALUE without a value
      // expression, falls through to the %NAME form below.
      const ExprPtr *value = f && f->function == "VALUE" ? f->params.find("value") : nullptr;
      if (value && *value) {
        out.push_back(render_literal_on_condition(bound_columns[k], (*value)->get_value(), language));
        continue;
      }
      // "%NAME" is read back by the pattern finder: a name that it would not
      // read whole would leave the rest of the name in the SQL as text.
      const std::string reference = "%" + feature_name;
      const auto found = datamodel::extract_feature_patterns_in_sql(reference);
      // Exactly one pattern must be found and it must equal the full name. For a feature called "a
      // b" the finder stops at the space and reports "a", so the name is refused instead of
      // leaving " b" behind in the condition.
      if (found.size() != 1 || found[0].name != feature_name)
        throw shared::UserException(codes::kExternalTableBoundFeatureNameInvalid,
                                    "The feature " + shared::py_repr(Value(feature_name)) + " bound to the column " +
                                        shared::py_repr(Value(bound_columns[k])) +
                                        " cannot be referred to in a join condition: its name may hold only letters, "
                                        "digits and _ . / : @ #.",
                                    location_of(name, set));
      // Column user_id bound to feature UID becomes SELF.user_id=%UID.
      out.push_back(self_column(bound_columns[k]) + "=" + reference);
    } else {
      throw shared::UserException(codes::kExternalTableUnsupportedBoundExpression,
                                  "BIND TO only supports literals or feature references. Got complex expression for "
                                  "column '" + bound_columns[k] + "'.",
                                  location_of(name, set));
    }
  }
  return out;
}

// In BigQuery, SELECT AS STRUCT makes each row a single STRUCT value. Only queries over inline CSV
// or JSON rows take this prefix; the table, view and SQL sources use a plain SELECT in every
// language.
const char *select_prefix(LanguageEnum language) {
  return language == LanguageEnum::BIGQUERY ? "SELECT AS STRUCT" : "SELECT";
}

}  // namespace

std::string self_column(const std::string &bound_column) {
  if (datamodel::is_plain_sql_name(bound_column)) return "SELF." + bound_column;
  std::string quoted = "SELF.\"";
  // Doubling an inner quote keeps it from ending the quoted name early: a"b comes out as
  // SELF."a""b".
  for (char c : bound_column) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string render_literal_on_condition(const std::string &bound_column, const Value &literal_value,
                                        LanguageEnum language) {
  // A string literal holds its text as written, quotes already doubled.
  if (literal_value.is_string())
    return self_column(bound_column) + "=" + datamodel::sql_literal_string(datamodel::text_literal_value(literal_value.as_string()), language);
  // Booleans and integers are printed bare, so 5 bound to id gives SELF.id=5.
  if (literal_value.is_bool() || literal_value.is_int())
    return self_column(bound_column) + "=" + shared::py_str(literal_value);
  // What remains, such as decimals, doubles, dates and arrays, is written as Corvex literal text:
  // a date gives SELF.d=DATE '2024-01-31'.
  return self_column(bound_column) + "=" + format_const_value_for_corvex(literal_value);
}

// Each feature is read, checked and rendered in full before its first write, so an error from the
// checks or the inline parsers leaves that feature's function and parameters as they were.
// Features handled earlier in the loop stay rewritten. Keep new checks above the assignment of
// feature->function.
void rewrite_external_table(LocalFeatures &local_features) {
  // A set that names no language is treated as SQL.
  const LanguageEnum language = local_features.get_language().value_or(LanguageEnum::SQL);
  for (const auto &[name, feature] : all_items_where(local_features, function_is("EXTERNAL_COLUMNS"))) {
    if (!feature || feature->function != "EXTERNAL_COLUMNS") continue;
    const std::vector<std::string> source_columns = texts_of(own_param(name, *feature, "source_columns"), local_features);
    // An empty alias expression means that no alias was given. It is kept as nullopt, not dropped,
    // so that alias k still belongs to source column k.
    std::vector<std::optional<std::string>> given_aliases;
    for (const ExprPtr &e : own_param(name, *feature, "aliases")->get_inner_exprs(&local_features))
      given_aliases.push_back(e->is_empty() ? std::nullopt : std::optional<std::string>(e->get_value_str()));
    const std::vector<ExprPtr> type_exprs = own_param(name, *feature, "types")->get_inner_exprs(&local_features);
    const ExprPtr bound_columns_expr = own_param(name, *feature, "bound_columns");
    const ExprPtr bound_features_expr = own_param(name, *feature, "bound_features");
    const std::string source_type = own_param(name, *feature, "source_type")->get_value_str();
    const std::string source_content = own_param(name, *feature, "source_content")->get_value_str();

    std::vector<std::string> aliases;
    ValueList printed_aliases;
    // The lengths are compared only further down, so the bound matters here: with three aliases
    // and two source columns the loop stops at two, and the check below then raises. A missing
    // alias falls back to the source column's own name.
    for (size_t k = 0; k < std::min(given_aliases.size(), source_columns.size()); ++k)
      aliases.push_back(given_aliases[k].value_or(source_columns[k]));
    // Missing aliases are kept as null values, so the error message shows the list as it was given
    // and not with the fallback names filled in.
    for (const auto &a : given_aliases) printed_aliases.push_back(a ? Value(*a) : Value());
    std::vector<TypePtr> column_types;
    for (const ExprPtr &e : type_exprs) column_types.push_back(e->get_value_type());
    // An empty expression counts as an empty list, for the columns here and for the features
    // below, so a feature without bindings reaches the length check and the check for no bound
    // columns in the normal way.
    const std::vector<std::string> bound_columns =
        bound_columns_expr->is_empty() ? std::vector<std::string>{} : texts_of(bound_columns_expr, local_features);
    const std::vector<ExprPtr> bound =
        bound_features_expr->is_empty() ? std::vector<ExprPtr>{} : bound_features_expr->get_inner_exprs(&local_features);

    if (source_columns.size() != given_aliases.size())
      throw shared::ApplicationException(codes::kExternalTableInvalidColumns,
                                         "Source columns and aliases must have the same length. source_columns=" +
                                             shared::py_repr(printed(source_columns)) +
                                             " aliases=" + shared::py_repr(Value(std::move(printed_aliases))));
    if (source_columns.size() != type_exprs.size())
      throw shared::ApplicationException(codes::kExternalTableInvalidColumns,
                                         "Source columns and types must have the same length. source_columns=" +
                                             shared::py_repr(printed(source_columns)) +
                                             " type_exprs=" + shared::py_repr(printed(type_exprs)));
    if (bound_columns.size() != bound.size())
      throw shared::ApplicationException(codes::kExternalTableInvalidColumns,
                                         "Bound columns and bound features must have the same length. bound_columns=" +
                                             shared::py_repr(printed(bound_columns)) +
                                             " bound_feature_exprs=" + shared::py_repr(printed(bound)));
    // The lengths are known to be equal by now, so no bound columns also means no bound features.
    // If only one of the two lists is empty, the mismatch above is raised instead.
    if (bound_columns.empty())
      throw shared::UserException(codes::kExternalTableNoBoundColumns,
                                  "At least one bound column is required in the definition of the EXTERNAL_COLUMNS "
                                  "feature " + name,
                                  location_of(name, local_features), Value(ValueMap{{"feature_name", Value(name)}}));

    // Used by the TABLE, VIEW and SQL sources. Source columns id and nm with aliases (none) and
    // name select id under its own name and nm as name.
    std::vector<std::string> plain_items;
    for (size_t k = 0; k < std::min(source_columns.size(), aliases.size()); ++k)
      plain_items.push_back(render_select_item(SelectItem{source_columns[k], "", aliases[k]}, language));

    std::string query;
    // Only the VIEW branch changes this; inline data also ends up as an EXTERNAL_SQL.
    std::string function = "EXTERNAL_SQL";
    if (source_type == "TABLE") {
      query = select_query("SELECT", plain_items, datamodel::sql_table_name(source_content, language));
    } else if (source_type == "VIEW") {
      // The view is written with the same % notation as a feature reference in a join condition.
      query = select_query("SELECT", plain_items, "%" + source_content);
      function = "EXTERNAL_VIEW";
    } else if (source_type == "SQL") {
      // The given query becomes a derived table, so its text goes between parentheses and gets a
      // name of its own.
      query = select_query("SELECT", plain_items, "(" + source_content + ") AS _source");
    } else if (source_type == "CSV" || source_type == "JSON") {
      const Value location = location_of(name, local_features);
      InlineSource source =
          source_type == "CSV"
              ? parse_csv_to_source(source_content, source_columns, column_types, name, location, language)
              : parse_json_to_source(source_content, source_columns, column_types, name, location, language);
      std::vector<std::string> items;
      // The parser's item k is taken as column k: its expression is kept and only the alias is
      // replaced.
      for (size_t k = 0; k < std::min({source.items.size(), aliases.size(), column_types.size()}); ++k) {
        SelectItem item = source.items[k];
        item.alias = aliases[k];
        items.push_back(render_select_item(item, language));
      }
      query = select_query(select_prefix(language), items, source.source);
    } else {
      // The comparison is exact, so a lower-case "csv" also ends here.
      throw shared::ApplicationException(codes::kExternalTableUnknownSource, "Unknown source type: " + source_type);
    }

    ValueList conditions;
    for (auto &c : on_conditions(bound_columns, bound, name, local_features, language))
      conditions.push_back(Value(std::move(c)));
    // Two bindings give, for example, SELF.id=%UID AND SELF.kind='a'.
    const std::string on_text =
        shared::TemplateCompiled(kTemplateOnCondition).render({{"conditions", Value(std::move(conditions))}});

    // The row type uses the aliases, not the source column names, because those are the names
    // under which the query returns its columns.
    std::vector<datamodel::RowFieldPtr> fields;
    for (size_t k = 0; k < std::min(aliases.size(), column_types.size()); ++k)
      fields.push_back(datamodel::row_field(aliases[k], column_types[k]));

    feature->function = function;
    // A new map replaces the old one, so none of the EXTERNAL_COLUMNS parameters remain on the
    // rewritten feature.
    datamodel::ExprMap params;
    // Stored as the text literals of a written EXTERNAL_SQL are.
    params.set("query", datamodel::Expression::LiteralVarchar(datamodel::text_literal_stored(query)));
    params.set("on_condition", datamodel::Expression::LiteralVarchar(datamodel::text_literal_stored(on_text)));
    params.set("type", datamodel::Expression::LiteralType(datamodel::row_of(std::move(fields))));
    // Only tables and views have a name to record here; for SQL, CSV and JSON the parameter is
    // present but empty.
    params.set("source_table", source_type == "TABLE"   ? datamodel::Expression::LiteralVarchar(
                                                                datamodel::sql_name_text(source_content))
                               : source_type == "VIEW" ? datamodel::Expression::LiteralVarchar(source_content)
                                                       : datamodel::Expression::Empty());
    feature->params = std::move(params);
    // These sources read data from outside the request. Inline CSV and JSON rows are part of the
    // query text, so those features do not get the mark.
    if (source_type == "TABLE" || source_type == "VIEW" || source_type == "SQL") {
      datamodel::own_map(feature->properties).set("is_impure", Value(true));
    }
    local_features.set(name, feature);
  }
}

// Gives the inline rows a query whose columns carry the names of the bound features. As above, the
// feature is written only after parsing has succeeded.
void rewrite_bind_columns(LocalFeatures &local_features) {
  const LanguageEnum language = local_features.get_language().value_or(LanguageEnum::SQL);
  for (const auto &[name, feature] : all_items_where(local_features, function_is("BIND_COLUMNS"))) {
    if (!feature || feature->function != "BIND_COLUMNS") continue;
    const ExprPtr columns_expr = own_param(name, *feature, "columns");
    const ExprPtr source_type_expr = own_param(name, *feature, "source_type");
    const ExprPtr content_expr = own_param(name, *feature, "source_content");
    const ExprPtr features_expr = own_param(name, *feature, "features");
    const std::string source_type = source_type_expr->get_value_str();
    // Other source types are left as BIND_COLUMNS, untouched.
    if (source_type != "CSV" && source_type != "JSON") continue;

    const std::vector<std::string> columns = texts_of(columns_expr, local_features);
    const std::string content = content_expr->get_value_str();
    std::vector<std::string> bound_names;
    for (const ExprPtr &e : features_expr->get_inner_exprs(&local_features)) bound_names.push_back(e->get_value_feature_name());
    std::vector<TypePtr> column_types;
    for (const auto &bound : bound_names) {
      const FeaturePtr f = local_features.get(bound);
      // An INPUT feature states its type in its own parameter, which is read directly. Other
      // features, and an INPUT without a type expression, get theirs from the registry.
      const ExprPtr *type = f && f->function == "INPUT" ? f->params.find("type") : nullptr;
      column_types.push_back(type && *type ? (*type)->get_value_type() : registry::get_feature_type(bound, local_features));
    }
    const Value location = location_of(name, local_features);
    InlineSource source = source_type == "CSV"
                              ? parse_csv_to_source(content, columns, column_types, name, location, language)
                              : parse_json_to_source(content, columns, column_types, name, location, language);
    std::vector<std::string> items;
    // Columns a and b bound to features X and Y come out as X and Y, in that order.
    for (size_t k = 0; k < std::min(source.items.size(), bound_names.size()); ++k) {
      SelectItem item = source.items[k];
      item.alias = bound_names[k];
      items.push_back(render_select_item(item, language));
    }
    const std::string query = select_query(select_prefix(language), items, source.source);

    feature->function = "BIND_SQL";
    datamodel::ExprMap params;
    // Stored as a literal of type QUERY, unlike the text literal that rewrite_external_table
    // writes.
    params.set("query", datamodel::Expression::Literal(Value(query), shared::DataTypeEnum::QUERY));
    // The original expression is passed on as it is, so the features keep the order in which the
    // query selects them.
    params.set("features", features_expr);
    feature->params = std::move(params);
    local_features.set(name, feature);
  }
}

}  // namespace tarnwick::translator::rewrites
