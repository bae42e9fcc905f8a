// The SHOW action, its query texts and the namespace filter.
#include "components/actions/show_entities.h"

#include <charconv>
#include <chrono>
#include <mutex>

#include "components/actions/duckdb_queries.h"
#include "components/actions/page_conversion.h"
#include "components/actions/show_error_codes.h"
#include "components/actions/show_query_templates.h"
#include "components/actions/show_rows.h"
#include "components/actions/static_data.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"
#include "shared/temporal.h"
#include "template/template_compiled.h"

namespace tarnwick::actions {

namespace {

using shared::ValueList;
using shared::ValueMap;

// Expects names whose quotes are already doubled. The parentheses keep the ORs together once the
// group is joined to other filters with AND: A and B give (NAME = 'A' OR NAME = 'B').
constexpr const char *kNamesTemplate =
    "({% for name in names %}NAME = '{{name}}'{{' OR ' if not loop.last}}{% endfor %})";
// An empty filter list renders as empty text, which render_show_query later turns into TRUE.
constexpr const char *kJoinTemplate =
    "{% for filter in filters %}{{ filter }}{{ ' AND ' if not loop.last }}{% endfor %}";
// Output key under which report() records the DuckDB SQL that was really run, apart from the
// static statement stored as "query_sql".
constexpr const char *kInternalQueryEntry = "show_entities internal postgres query: ";
constexpr const char *kJdbcCatalogName = "tw";

// SHOW RECENT FEATURES: created within the last seven days (fewer than
// seven day boundaries ago, today included). The date is written here: the
// SHOW query runs as a nested request, where CURRENT_TIMESTAMP() is refused.
std::string recent_filter() {
  // Whole days since the Unix epoch, so the day boundaries are those of UTC and not of the user's
  // time zone.
  const int64_t today = std::chrono::duration_cast<std::chrono::days>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  // The comparison is strict: if today is day 20000, the literal is day 19993 and the first day
  // kept is 19994, which makes seven days with today.
  return "CAST(CREATED_AT AS DATE) > DATE '" +
         shared::py_str_date(shared::Date{static_cast<int32_t>(today - 7)}) + "'";
}

// Makes text fit to stand inside a single-quoted literal: it's becomes it''s. The caller adds the
// outer quotes.
std::string doubled_quotes(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// A missing key and a key holding null look the same to callers: both come back as a null Value.
Value get(const Value &action, std::string_view key) {
  const Value *v = action.as_map().find(key);
  return v ? *v : Value();
}

bool truthy(const Value &v) { return !v.is_null() && v.truthy(); }

Value column(const char *name, const char *type) { return Value(ValueList{Value(name), Value(type)}); }

// The keys "column" and "order" are the ones the query templates read as item.column and
// item.order. The templates write a suffix for DESC only, so ASC leaves the column bare.
Value sort_items(std::initializer_list<std::pair<const char *, const char *>> items) {
  ValueList out;
  for (const auto &[c, o] : items) out.push_back(Value(ValueMap{{"column", Value(c)}, {"order", Value(o)}}));
  return Value(std::move(out));
}

std::string render(const char *template_text, ValueMap values) {
  return shared::TemplateCompiled(template_text).render(values);
}

std::string join_filters(const std::vector<std::string> &filters) {
  ValueList list;
  for (const auto &f : filters) list.push_back(Value(f));
  return render(kJoinTemplate, ValueMap{{"filters", Value(std::move(list))}});
}

// Gathers the conditions shared by the entities in a fixed order: WHERE text, LIKE pattern, list
// of names. The WHERE text is already a condition and goes in as it stands, while the pattern and
// the names become literals and get their quotes doubled.
std::vector<std::string> collect_filters(const Value &action) {
  std::vector<std::string> filters;
  const Value where = get(action, "where");
  if (!where.is_null()) filters.push_back(shared::py_str(where));
  const Value pattern = get(action, "pattern");
  // Only quotes are treated here, so % and _ in the pattern keep working as wildcards, unlike
  // those in a namespace filter.
  if (!pattern.is_null()) filters.push_back("NAME LIKE '" + doubled_quotes(shared::py_str(pattern)) + "'");
  const Value names = get(action, "names");
  if (!names.is_null()) {
    ValueList quoted;
    if (!names.is_list()) throw shared::TypeError("names must be a list");
    for (const Value &n : names.as_list()) quoted.push_back(Value(doubled_quotes(shared::py_str(n))));
    filters.push_back(render(kNamesTemplate, ValueMap{{"names", Value(std::move(quoted))}}));
  }
  return filters;
}

// Reads a level much as Python's int() would: " +3 " gives 3 and true gives 1, while "3x", an
// empty string or a number too large for 64 bits throws ValueError. Null gives 0, which
// show_features takes as "not given".
int64_t parse_level(const Value &v) {
  if (v.is_null()) return 0;
  if (v.is_int()) return v.as_int();
  if (v.is_bool()) return v.as_bool() ? 1 : 0;
  if (v.is_string()) {
    std::string s = v.as_string();
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    int64_t out = 0;
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    const char *first = s.data() + b + (b < e && s[b] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(first, s.data() + e, out);
    // Parsing must reach the end of the trimmed text; for "3x" it stops at the x, so the value is
    // refused and not cut down to 3.
    if (ec == std::errc() && ptr == s.data() + e && first != s.data() + e) return out;
  }
  throw shared::ValueError("invalid literal for int() with base 10: " + shared::py_repr(v));
}

// A value of the wrong type here is the user's mistake, so it raises a UserException with the
// caller's code and not a TypeError.
std::string checked_text(const Value &v, const char *code, const char *message) {
  if (!v.is_string()) throw shared::UserException(code, message);
  return v.as_string();
}

// "query_sql" gets a statement in the request's language that returns the rows already fetched, so
// whoever runs it needs no access to the registry or the catalogue. The DuckDB text that produced
// the rows goes under its own key.
void report(const Value &rows, const Value &columns, const std::string &sql, LanguageEnum language) {
  shared::add_output_data("entities", rows);
  shared::add_output_data("query_sql",
                          Value(orchestrator::services().generate_query_sql_to_return_static_data(rows, columns,
                                                                                                  language)));
  shared::add_output_data("query_outputs", columns);
  shared::add_output_data(kInternalQueryEntry, Value(sql));
}

Value require_list(Value v, const char *what) {
  if (!v.is_list()) throw shared::TypeError(std::string(what) + " must return a list");
  return v;
}

// Runs the query text through a nested DuckDB translation.
std::pair<std::string, Value> translate(const std::string &text, const char *reference) {
  const auto &svc = orchestrator::services();
  orchestrator::RequestArgs args;
  args.query = text;
  // Fixed to DuckDB whatever language the user asked for, because the resulting SQL is run by the
  // engine itself.
  args.language = LanguageEnum::DUCKDB;
  args.reference = reference;
  Value response = svc.safe_query_tw_helper(args);
  if (!response.is_map()) throw shared::TypeError("the nested SHOW query must answer a dict");
  Value details = svc.get_details_from_response(response, std::nullopt);
  if (!details.is_map()) throw shared::TypeError("the nested SHOW query's entries must be a dict");
  // Both pointers point into details, so they may be used only while it is in scope. They are
  // checked for null and type before the return reads through them.
  const Value *sql = details.as_map().find("query_sql");
  const Value *outputs = details.as_map().find("query_outputs");
  if (!sql || !sql->is_string()) throw shared::TypeError("the nested SHOW query gave no query_sql text");
  if (!outputs || !outputs->is_list()) throw shared::TypeError("the nested SHOW query gave no query_outputs list");
  return {sql->as_string(), *outputs};
}

std::vector<std::string> names_of(std::initializer_list<const char *> names) { return {names.begin(), names.end()}; }

// The identity may be a map or an object with attributes; both forms are tried. A project_id that
// is missing or not a string ends in a TypeError, so no JDBC call is made without a project.
std::string project_id_of_identity() {
  Value identity = shared::get_current_identity_required();
  Value project;
  if (identity.is_map()) {
    if (const Value *p = identity.as_map().find("project_id")) project = *p;
  } else if (identity.is_object() && identity.as_object()) {
    if (auto attr = identity.as_object()->get_attr("project_id")) project = *attr;
  }
  if (!project.is_string()) throw shared::TypeError("the identity's project_id must be a str");
  return project.as_string();
}

// The search resumes after the inserted text, so a replacement that contains the search text is
// not replaced again. The search text must not be empty, or the loop would never end. With "__"
// and ".", a___b becomes a._b.
std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// Takes the second member of the pair and ignores the first. Null is let through on purpose:
// show_jdbc reads it as an unknown entity, whereas an empty list is a valid answer with no rows.
Value jdbc_rows(const Value &pair) {
  if (!pair.is_list() || pair.as_list().size() != 2)
    throw shared::TypeError("a JDBC catalogue call must answer a pair");
  const Value &rows = pair.as_list()[1];
  if (!rows.is_null() && !rows.is_list()) throw shared::TypeError("JDBC rows must be a list or None");
  return rows;
}

// A function-local static is built on first use, so the order in which other globals are
// initialised does not matter.
std::mutex &jdbc_mutex() {
  static std::mutex m;
  return m;
}
// Touch the slot only while holding jdbc_mutex(), as set_jdbc_catalog and jdbc_catalog do.
std::shared_ptr<JdbcCatalog> &jdbc_slot() {
  static std::shared_ptr<JdbcCatalog> catalog;
  return catalog;
}

[[noreturn]] void unknown_entity(const Value &entity) {
  throw shared::UserException(codes::kUnknownEntity, "Unknown entity: entity=" + shared::py_repr(entity));
}

// Answers from the JDBC catalog directly, with no nested query and no DuckDB run, and so writes
// its own output entries instead of calling report().
void show_jdbc(const std::string &entity, const Value &action, LanguageEnum language) {
  const std::string project = project_id_of_identity();
  auto catalog = jdbc_catalog();
  Value rows, columns;
  if (entity == "JDBC CATALOGS") {
    rows = Value(ValueList{Value(ValueList{Value(kJdbcCatalogName)})});
    columns = Value(ValueList{column("TABLE_CAT", "VARCHAR")});
  } else if (entity == "JDBC SCHEMAS") {
    rows = jdbc_rows(catalog->get_schemas(language, project));
    columns = Value(ValueList{column("TABLE_SCHEM", "VARCHAR"), column("TABLE_CATALOG", "VARCHAR")});
  } else {
    // Catalogs and schemas are listed without IN; only tables and columns get here and need it.
    const Value in = get(action, "in_");
    if (!in.is_string())
      throw shared::UserException(codes::kJdbcSearchesWithoutIn, "JDBC entities searches must use the IN criteria.");
    if (entity == "JDBC TABLES") {
      // A dotted namespace is written with double underscores in IN, so sales__eu asks for the
      // schema sales.eu.
      rows = jdbc_rows(catalog->get_tables_by_schema(language, project, replace_all(in.as_string(), "__", ".")));
      columns = Value(ValueList{column("TABLE_CAT", "VARCHAR"), column("TABLE_SCHEM", "VARCHAR"),
                                column("TABLE_NAME", "VARCHAR"), column("TABLE_TYPE", "VARCHAR")});
    } else {
      const std::string &text = in.as_string();
      // The split comes before "__" is decoded, so that only a dot the user typed divides schema
      // from table. sales.eu__x gives schema sales and table eu.x; decoding first would give
      // sales.eu and x. With no dot, the whole text is the table and the schema is empty.
      const size_t dot = text.rfind('.');
      const std::string schema = dot == std::string::npos ? "" : replace_all(text.substr(0, dot), "__", ".");
      const std::string table = replace_all(dot == std::string::npos ? text : text.substr(dot + 1), "__", ".");
      rows = jdbc_rows(catalog->get_columns_by_table(language, project, schema, table));
      columns = Value(ValueList{column("TABLE_CAT", "VARCHAR"), column("TABLE_SCHEM", "VARCHAR"),
                                column("TABLE_NAME", "VARCHAR"), column("COLUMN_NAME", "VARCHAR"),
                                column("DATA_TYPE", "VARCHAR"), column("TYPE_NAME", "VARCHAR")});
    }
  }
  if (rows.is_null()) unknown_entity(Value(entity));
  // The static SQL is built from maps keyed by column name, while "entities" gets the rows as the
  // catalog returned them.
  Value maps = catalog->entities_to_entities_dict(rows, columns);
  shared::add_output_data("entities", rows);
  shared::add_output_data("query_outputs", columns);
  shared::add_output_data(
      "query_sql", Value(orchestrator::services().generate_query_sql_to_return_static_data(maps, columns, language)));
}

// Adds the feature-only filters (RECENT, FROM, IN) to the common ones, then queries the registry
// itself and not an in-memory table.
void show_features(parser::AntlrAction &action, std::vector<std::string> filters, LanguageEnum language) {
  const Value &data = action.data();
  if (truthy(get(data, "option_my")))
    throw shared::UserException(codes::kShowMyNotSupported,
                                "SHOW MY FEATURES is not supported: features are kept per project, not per user");
  if (truthy(get(data, "option_recent"))) filters.push_back(recent_filter());
  const Value from = get(data, "from_"), in = get(data, "in_");
  if (!from.is_null() && !in.is_null())
    throw shared::UserException(codes::kCannotUseFromAndIn, "Cannot use both FROM and IN");
  if (!from.is_null()) {
    // FROM uses the largest level that IN accepts, so names up to 99 dots below the namespace
    // match.
    filters.push_back(generate_sql_filter_for_namespaces(
        {checked_text(from, codes::kFromNotString, "FROM must be a string")}, 99));
  }
  if (!in.is_null()) {
    int64_t level = parse_level(get(data, "in_level"));
    // An absent level and an explicit 0 both mean 1, that is, direct children only.
    if (level == 0) level = 1;
    const std::string ns = checked_text(in, codes::kInNamespaceNotString, "IN namespace must be a string");
    // The lower bound matters because level 0 would give a filter that excludes everything it
    // includes; the upper one limits the length of the pattern.
    if (level < 1 || level > 99)
      throw shared::UserException(codes::kInLevelOutOfRange, "IN level must be between 1 and 99");
    filters.push_back(generate_sql_filter_for_namespaces({ns}, level));
  }
  action.set("where", Value(join_filters(filters)));
  // ALL replaces the joined filters, but only after they were built, so a bad FROM, IN or level
  // still raises its error.
  if (truthy(get(data, "option_all"))) action.set("where", Value("TRUE"));
  // Must follow the writes to "where", since the query text is rendered from the action's data.
  auto [sql, columns] = generate_sql_for_show_features(action.data());
  report(orchestrator::services().query_duckdb(sql), columns, sql, language);
}

// Common path of functions, signatures and tests. The builder, the query function and the schema
// must belong to the same entity: the SQL from query_of runs over the rows from rows_of, loaded
// with that schema.
void show_catalogue(parser::AntlrAction &action, const std::vector<std::string> &filters, Value (*rows_of)(),
                    std::pair<std::string, Value> (*query_of)(const Value &), const DataSchema &schema,
                    LanguageEnum language) {
  action.set("where", Value(join_filters(filters)));
  Value built = require_list(rows_of(), "the SHOW row builder");
  auto [sql, columns] = query_of(action.data());
  report(query_dict_with_duckdb(built, sql, schema), columns, sql, language);
}

void show_docs(const parser::AntlrAction &action, LanguageEnum language) {
  Value built = require_list(cached_show_docs(), "the SHOW DOCS row builder");
  auto [sql, columns] = generate_sql_for_show_docs(action.data());
  Value rows = query_dict_with_duckdb(built, sql, show_docs_schema());
  Value options = get(action.data(), "options");
  // Pages are converted to MD unless the LANGUAGE option names another format.
  Value format("MD");
  if (options.is_map())
    if (const Value *f = options.as_map().find("LANGUAGE")) format = *f;
  if (!format.is_string()) throw shared::TypeError("the LANGUAGE option of SHOW DOCS must be a str");
  ValueList converted;
  for (const Value &row : rows.as_list()) {
    if (!row.is_map()) throw shared::TypeError("a SHOW DOCS row must be a dict");
    // Conversion works on a new map built from the row, since the rows are only read here.
    Value copy = Value(shared::ValueMap(row.as_map()));
    converted.push_back(convert_content(copy, format.as_string()));
  }
  // This column is not part of the translated query; it is added to the reported column list after
  // the SQL has run. The comparison is case-sensitive.
  if (format.as_string() == "SVELTE") columns.as_list().push_back(column("SVELTE_PATH", "VARCHAR"));
  report(Value(std::move(converted)), columns, sql, language);
}

}  // namespace

// ---- query texts ----

std::string render_show_query(const std::string &template_text, const Value &action,
                              const std::vector<std::string> &default_columns, const Value &default_order,
                              int64_t default_limit, bool features) {
  Value options = get(action, "options");
  // From here on, clauses that are null or empty are replaced by defaults, so the templates can
  // use each value without testing for absence.
  if (options.is_null() || (options.is_map() && options.as_map().empty())) options = Value(ValueMap{});
  Value where = get(action, "where");
  // The templates write WHERE ({{ where }}), so empty text would leave an invalid pair of
  // parentheses.
  if (where.is_null() || (where.is_string() && where.as_string().empty())) where = Value("TRUE");
  Value order_by = get(action, "order_by");
  if (order_by.is_null() || (order_by.is_list() && order_by.as_list().empty())) order_by = default_order;
  Value limit = get(action, "limit");
  // LIMIT 0 counts as no limit given and becomes the default, for example 1000 for features.
  if (limit.is_null() || (limit.is_int() && limit.as_int() == 0)) limit = Value(default_limit);

  const ColumnsToDisplay chosen = compute_columns_to_display(options, default_columns, {});
  // Turns each column into a [name, alias] list with null for a missing alias, which is what the
  // templates' "alias is not none" test relies on.
  auto pairs = [](const std::vector<ColumnSpec> &specs) {
    ValueList out;
    for (const auto &[col, alias] : specs) out.push_back(Value(ValueList{Value(col), alias ? Value(*alias) : Value()}));
    return Value(std::move(out));
  };
  const Value computed = pairs(chosen.columns_computed), displayed = pairs(chosen.columns_displayed);
  ValueList not_displayed;
  // Collects the columns that are computed but not shown. Name and alias must both match, so a
  // column shown under another alias still counts as not displayed. The docs template defines
  // these in its WITH part.
  for (const auto &c : chosen.columns_computed) {
    bool shown = false;
    for (const auto &d : chosen.columns_displayed) shown = shown || d == c;
    if (!shown) not_displayed.push_back(Value(ValueList{Value(c.first), c.second ? Value(*c.second) : Value()}));
  }
  ValueMap values;
  values.set("where", where);
  values.set("order_by", order_by);
  values.set("limit", limit);
  values.set("final_columns_computed", computed);
  values.set("final_columns_displayed", displayed);
  values.set("final_columns_computed_not_displayed", Value(std::move(not_displayed)));
  // Only the features template names registry_db; the others read data_table.
  if (features) values.set("registry_db", Value(get_registry_db_prefix()));
  return shared::TemplateCompiled(template_text).render(values);
}

// Highest position first, newest first among equals, and at most 1000 rows by default, against
// 10000 for the catalogue entities.
std::pair<std::string, Value> generate_sql_for_show_features(const Value &action) {
  static const auto columns =
      names_of({"NAME", "DATATYPE", "FUNCTION", "INPUTS", "FORMULA", "RESTRICTIONS", "STATUS", "META", "SIGNATURE",
                "POSITION", "DEPENDENCIES", "CREATED_AT", "CREATED_BY", "UPDATED_AT", "UPDATED_BY"});
  return translate(render_show_query(show_templates::kShowFeaturesTemplate, action, columns,
                                     sort_items({{"POSITION", "DESC"}, {"CREATED_AT", "DESC"}}), 1000, true),
                   "show_features");
}

std::pair<std::string, Value> generate_sql_for_show_functions(const Value &action) {
  static const auto columns = names_of({"NAME", "CATEGORY", "DISPLAY_ORDER", "DESCRIPTION", "ALIASES", "OPERATOR",
                                        "PARAMETERS", "RESTRICTIONS", "NOTES", "SEE_ALSO"});
  return translate(render_show_query(show_templates::kShowFunctionsTemplate, action, columns,
                                     sort_items({{"DISPLAY_ORDER", "ASC"}, {"NAME", "ASC"}}), 10000, false),
                   "show_functions");
}

// The template addresses rows by UNIQID and not by NAME, so one function name can appear on
// several rows.
std::pair<std::string, Value> generate_sql_for_show_function_signatures(const Value &action) {
  static const auto columns = names_of({"NAME", "CATEGORY", "DISPLAY_ORDER", "LABEL", "DESCRIPTION", "SIGNATURE",
                                        "PARAMETER_NAMES", "PARAMETER_TYPES", "RETURN_TYPE", "GENERICS"});
  return translate(render_show_query(show_templates::kShowFunctionSignaturesTemplate, action, columns,
                                     sort_items({{"DISPLAY_ORDER", "ASC"}, {"NAME", "ASC"}}), 10000, false),
                   "show_function_signatures");
}

// COMMAND_CALL is the catalogue's CALL column, renamed inside the template's source query.
std::pair<std::string, Value> generate_sql_for_show_function_tests(const Value &action) {
  static const auto columns = names_of({"NAME", "CATEGORY", "DISPLAY_ORDER", "COMMAND_CALL", "EXPECTED_CORVEX",
                                        "EXPECTED_OUTPUT", "EXPECTED_TYPE", "NOTE", "RESTRICTIONS"});
  return translate(render_show_query(show_templates::kShowFunctionTestsTemplate, action, columns,
                                     sort_items({{"DISPLAY_ORDER", "ASC"}, {"NAME", "ASC"}}), 10000, false),
                   "show_function_tests");
}

// CONTENT is not a default column, yet the template always defines it, because TITLE is extracted
// from it.
std::pair<std::string, Value> generate_sql_for_show_docs(const Value &action) {
  static const auto columns = names_of({"NAME", "CATEGORY", "DISPLAY_ORDER", "TITLE"});
  return translate(render_show_query(show_templates::kShowDocsTemplate, action, columns,
                                     sort_items({{"DISPLAY_ORDER", "ASC"}, {"NAME", "ASC"}}), 10000, false),
                   "show_docs");
}

// Each level adds one ".%" to the excluded pattern. For namespace a at level 1 the test is LIKE
// 'a.%' AND NOT LIKE 'a.%.%': a.b passes, a.b.c does not, and a itself never matches. At level 2,
// a.b.c passes too.
std::string generate_sql_filter_for_namespaces(const std::vector<std::string> &namespaces, int64_t level) {
  std::string dots;
  for (int64_t i = 0; i < level; ++i) dots += ".%";
  std::string out = "\n";
  for (size_t i = 0; i < namespaces.size(); ++i) {
    // Wildcards of the namespace itself are escaped (LIKE's escape is the
    // backslash), and a quote is doubled to stay inside the literal.
    std::string escaped;
    for (char c : namespaces[i]) {
      // The backslash is escaped along with the wildcards, or one in the namespace would act on
      // the character after it. my_ns becomes my\_ns and no longer matches myXns.
      if (c == '\\' || c == '_' || c == '%') escaped += '\\';
      escaped += c;
    }
    escaped = doubled_quotes(escaped);
    out += "            ((NAME LIKE '" + escaped + ".%' AND NAME NOT LIKE '" + escaped + ".%" + dots + "' ))";
    out += i + 1 < namespaces.size() ? " OR\n" : "\n";
  }
  return out + "        ";
}

// ---- JDBC ----

Value JdbcCatalog::entities_to_entities_dict(const Value &rows, const Value &columns) {
  ValueList out;
  // Null rows, or any other value that is not a list, give an empty list and not an error.
  if (!rows.is_list()) return Value(std::move(out));
  for (const Value &r : rows.as_list()) {
    ValueMap m;
    for (size_t i = 0; i < columns.as_list().size(); ++i) {
      const Value &c = columns.as_list()[i];
      // A column may be a [name, type] pair or a bare name.
      const std::string name = c.is_list() && !c.as_list().empty() ? shared::py_str(c.as_list()[0]) : shared::py_str(c);
      // A row shorter than the column list is filled up with nulls, so each map has a key for
      // every column; cells beyond the last column are dropped.
      m.set(name, r.is_list() && i < r.as_list().size() ? r.as_list()[i] : Value());
    }
    out.push_back(Value(std::move(m)));
  }
  return Value(std::move(out));
}

// Passing null empties the slot, which brings back the registry view.
void set_jdbc_catalog(std::shared_ptr<JdbcCatalog> catalog) {
  std::lock_guard<std::mutex> lock(jdbc_mutex());
  jdbc_slot() = std::move(catalog);
}

std::shared_ptr<JdbcCatalog> jdbc_catalog() {
  std::lock_guard<std::mutex> lock(jdbc_mutex());
  // Called with the mutex held, and std::mutex is not recursive, so registry_jdbc_catalog must not
  // call jdbc_catalog or set_jdbc_catalog. The shared pointer returned keeps a catalog alive for
  // its caller even if the host replaces it meanwhile.
  if (!jdbc_slot()) return registry_jdbc_catalog();
  return jdbc_slot();
}

// ---- the action ----

void show_entities(const orchestrator::StatementActionArgs &args) {
  if (!args.actions) return;
  const parser::AntlrActions shows = args.actions->where_type(shared::CorvexActionType::SHOW_ENTITIES);
  // Each action is taken by value because the handlers call set() on it. An exception from one
  // action ends the loop, so later SHOWs do not run.
  for (parser::AntlrAction action : shows.actions) {
    const Value entity_value = action.get("entity");
    // An entity that is not a string becomes empty text, matches no branch and is reported by
    // unknown_entity with its original value.
    const std::string entity = entity_value.is_string() ? entity_value.as_string() : std::string();
    std::vector<std::string> filters = collect_filters(action.data());
    if (entity == "FEATURE" || entity == "FEATURES") {
      show_features(action, std::move(filters), args.language);
    } else if (entity == "FUNCTION" || entity == "FUNCTIONS") {
      // The builders are passed as function pointers, so rows are built only once show_catalogue
      // has set the action's "where".
      show_catalogue(action, filters, &cached_show_functions, &generate_sql_for_show_functions,
                     show_functions_schema(), args.language);
    } else if (entity == "FUNCTION SIGNATURE" || entity == "FUNCTION SIGNATURES" || entity == "FUNCTIONS SIGNATURE" ||
               entity == "FUNCTIONS SIGNATURES") {
      show_catalogue(action, filters, &cached_show_function_signatures, &generate_sql_for_show_function_signatures,
                     show_function_signatures_schema(), args.language);
    } else if (entity == "FUNCTION TEST" || entity == "FUNCTION TESTS" || entity == "FUNCTIONS TEST" ||
               entity == "FUNCTIONS TESTS") {
      show_catalogue(action, filters, &cached_show_function_tests, &generate_sql_for_show_function_tests,
                     show_function_tests_schema(), args.language);
    } else if (entity == "DOC" || entity == "DOCS") {
      show_docs(action, args.language);
    } else if (entity == "JDBC CATALOGS" || entity == "JDBC SCHEMAS" || entity == "JDBC TABLES" ||
               entity == "JDBC COLUMNS") {
      show_jdbc(entity, action.data(), args.language);
    } else {
      unknown_entity(entity_value);
    }
  }
}

// Call this before the first SHOW request: it registers the catalogue queries and fills the
// show_entities slot of the orchestrator's registration table.
void register_show_catalogue_component() {
  register_show_catalogue_queries();
  orchestrator::registration_table().show_entities.bind(
      [](const orchestrator::StatementActionArgs &args) { show_entities(args); });
}

}  // namespace tarnwick::actions
