// External sources: the offline SQL family (EXTERNAL_SQL, its query and
// extract halves, EXTERNAL_COLUMNS), JDBC connections and views, Redis and
// HTTP. Connections and queries are written as a JSON object of their
// settings (display_source_sql); the Redis and HTTP lookups as a call of
// their own name, which the host that runs the SQL provides.
//
// The Redis password never enters the SQL: its JSON object leaves the slot
// out. The source name of a lookup is written through the literal writer
// (sql_string), so a quote in it cannot end the literal.
#include "components/translator/functions/corvex/source.h"

#include "components/translator/functions/modules.h"
#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "datamodel/translator/sql_utils.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::LanguageEnum;
using shared::RestrictionEnum;
using shared::Value;

std::string display_source_sql(const std::string &function, const std::vector<std::string> &params) {
  std::string list = "[";
  for (size_t i = 0; i < params.size(); ++i) list += (i ? ", '" : "'") + params[i] + "'";
  list += "]";
  return "\n        json_object(\n            'function', '" + function + "'\n            {% for param in " + list +
         "%}\n            {% if ne(p(param)) %}, '{{ param }}', {{ jexpr(p(param)) }}{% endif %}\n"
         "            {% endfor %}\n        )";
}

namespace {

using D = DataTypeEnum;
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;
const EvaluationModeEnum ARRAY = EvaluationModeEnum::DYNAMIC_ARRAY;

std::vector<EvaluationModeEnum> full(size_t n) { return std::vector<EvaluationModeEnum>(n, FULL); }

std::vector<dm::Signature> per_scalar(D source) {
  std::vector<dm::Signature> out;
  for (D t : shared::data_type_subset("scalar")) out.push_back({source, D::SQLCOLUMN, D::TYPE, t});
  return out;
}

Value properties_formatter(const char *name, const char *main, const std::vector<const char *> &properties) {
  shared::ValueList list;
  for (const char *p : properties) list.push_back(Value(p));
  return dm::formatter_ref("format_source_with_properties", {Value(name), Value(main), Value(std::move(list))});
}

dm::DocParam optional_param(const char *name, const char *type, const char *description) {
  return {.name = name, .type = type, .description = description, .optional = true};
}

void external_with_bindings_function() {
  dm::register_function({
      .name = "EXTERNAL_WITH_BINDINGS",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL, dm::NOT_SUPPORTED}},
      .positions = {"key", "sources", "features"},
      .evaluation_mode = full(3),
      .inference_mode = shared::InferenceModeEnum::DYNAMIC,
      .restrictions = std::vector<RestrictionEnum>{RestrictionEnum::OFFLINE},
  });
}

void external_sql_unified_function() {
  std::vector<std::string> positions = {"query", "on_condition", "type", "source_table"};
  dm::register_function({
      .name = "EXTERNAL_SQL",
      .category = FunctionCategoryEnum::SOURCE__MAPPING,
      .templates = {{LanguageEnum::SQL, text(display_source_sql("EXTERNAL_SQL", positions))}},
      .positions = positions,
      .evaluation_mode = full(positions.size()),
      .signatures = dm::generate_signatures({{D::VARCHAR}, {D::VARCHAR, D::EMPTY}, {D::TYPE}, {D::VARCHAR, D::EMPTY}, {D::ROW}}),
      .doc = doc("Returns a row of data mapping a line from the given SQL query", 0,
                 {{"query", "VARCHAR", "SQL query to execute on offline data warehouse"},
                  optional_param("on_condition", "VARCHAR", "Optional join condition for linking to main query"),
                  {"type", "TYPE", "Expected return type schema"},
                  optional_param("source_table", "VARCHAR",
                                 "Original table name when source was TABLE (for BIND_SQL_OR optimization)")},
                 {"ROW", "Row of data from SQL query result"},
                 "- Executes SQL query on offline data warehouse (e.g., Snowflake, BigQuery)\n"
                 "- Used for batch/offline feature computation\n"
                 "- Query results cached and joined to main feature pipeline\n"
                 "- on_condition defines how to join results to entities\n"
                 "- Offline-only restriction (not available in real-time serving)\n"
                 "- Part of feature backfilling and batch scoring workflows",
                 {dm::Tag::SKIP_HOMEPAGE}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_external_sql"),
      .restrictions = std::vector<RestrictionEnum>{RestrictionEnum::OFFLINE},
  });
}

void external_table_function() {
  dm::register_function({
      .name = "EXTERNAL_COLUMNS",
      .category = FunctionCategoryEnum::SOURCE__MAPPING,
      .templates = {{LanguageEnum::SQL, dm::NOT_SUPPORTED}},
      .positions = {"source_columns", "aliases", "types", "bound_columns", "bound_features", "source_type", "source_content"},
      .evaluation_mode = {ARRAY, ARRAY, ARRAY, ARRAY, ARRAY, FULL, FULL},
      .signatures = {{D::ARRAYFEATURE, D::ARRAYFEATURE, D::ARRAYTYPE, D::ARRAYFEATURE, D::ARRAYFEATURE, D::VARCHAR,
                      D::VARCHAR, D::ROW}},
      .doc = dm::FunctionDoc::create(
          {.description = "Mapping of source columns to features.",
           .display_order = 100,
           .signatures = {dm::DocSignature{
               .parameters = {{"source_columns", "ARRAY<FEATURE>", "Array of source column names"},
                              {"aliases", "ARRAY<FEATURE>", "Array of alias names"},
                              {"types", "ARRAY<TYPE>", "Array of types"},
                              {"bound_columns", "ARRAY<FEATURE>", "Array of bound column names"},
                              {"bound_features", "ARRAY<FEATURE>", "Array of bound feature names"},
                              {"source_type", "VARCHAR", "Source type: TABLE, SQL, CSV, JSON"},
                              {"source_content", "VARCHAR", "Source content: table name, SQL query, CSV text, JSON text"}},
               .return_type = dm::DocReturn{"ROW", "Row of data from table source"}}}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_external_columns"),
      .restrictions = std::vector<RestrictionEnum>{RestrictionEnum::OFFLINE},
  });
}

// The query half of a source (SQL or view): its settings as JSON.
void source_query_function(const char *name, std::vector<std::string> positions, std::vector<std::vector<D>> slots,
                           RestrictionEnum restriction, const char *formatter) {
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL, text(display_source_sql(name, positions))}},
      .positions = positions,
      .evaluation_mode = full(positions.size()),
      .signatures = dm::generate_signatures(slots),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref(formatter),
      .restrictions = std::vector<RestrictionEnum>{restriction},
  });
}

// The extract half: one scalar column of a query source; no SQL of its own.
void source_extract_function(const char *name, D source, RestrictionEnum restriction, const char *formatter) {
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = {{LanguageEnum::SQL, dm::NOT_SUPPORTED}},
      .positions = {"source", "column", "type"},
      .evaluation_mode = full(3),
      .signatures = per_scalar(source),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref(formatter),
      .restrictions = std::vector<RestrictionEnum>{restriction},
  });
}

void connexion_jdbc_function() {
  std::vector<std::string> positions = {"dsn", "timeout", "tables"};
  dm::register_function({
      .name = "SOURCE_JDBC",
      .category = FunctionCategoryEnum::SOURCE__CONNECTION,
      .templates = {{LanguageEnum::SQL, text(display_source_sql("SOURCE_JDBC", positions))}},
      .positions = positions,
      .evaluation_mode = full(positions.size()),
      .signatures = dm::generate_signatures({{D::VARCHAR}, {D::DECIMAL, D::VARCHAR, D::EMPTY}, {D::ARRAYVARCHAR}, {D::JDBCSOURCE}}),
      .doc = doc("Creates a JDBC connection to the given DSN", 0,
                 {{"dsn", "VARCHAR", "Data Source Name or JDBC connection string"},
                  optional_param("timeout", "DECIMAL", "Optional connection timeout"),
                  {"tables", "ARRAY<VARCHAR>", "Array of table names to expose"}},
                 {"JDBCSOURCE", "JDBC source connection for online queries"},
                 "- Creates JDBC connection to online database (MySQL, Postgres, etc.)\n"
                 "- Used for real-time feature serving\n"
                 "- Connection pooled and reused across requests\n"
                 "- Tables parameter limits accessible tables for security\n"
                 "- Online-only restriction (for low-latency serving)\n"
                 "- Used with EXTERNAL_VIEW for real-time lookups"),
      .has_operator_form = true,
      .formatting_function = properties_formatter("SOURCE_JDBC", "dsn", {"timeout", "tables"}),
      .restrictions = std::vector<RestrictionEnum>{RestrictionEnum::ONLINE},
  });
}

void external_view_unified_function() {
  std::vector<std::string> positions = {"query", "on_condition", "type"};
  dm::register_function({
      .name = "EXTERNAL_VIEW",
      .category = FunctionCategoryEnum::SOURCE__MAPPING,
      .templates = {{LanguageEnum::SQL, text(display_source_sql("EXTERNAL_VIEW", positions))}},
      .positions = positions,
      .evaluation_mode = full(positions.size()),
      .signatures = dm::generate_signatures({{D::VARCHAR}, {D::VARCHAR, D::EMPTY}, {D::TYPE}, {D::ROW}}),
      .doc = doc("Returns a row of data mapping a line from the given view on an online source", 0,
                 {{"query", "VARCHAR", "SQL query to execute on online source"},
                  optional_param("on_condition", "VARCHAR", "Optional join condition for linking to request"),
                  {"type", "TYPE", "Expected return type schema"}},
                 {"ROW", "Row of data from online view query"},
                 "- Executes query on online data source (JDBC, Redis)\n"
                 "- Used for real-time feature enrichment\n"
                 "- Query executed per request with low latency\n"
                 "- on_condition defines how to join to request context\n"
                 "- Online-only restriction (for serving)\n"
                 "- Complements EXTERNAL_SQL for online use cases",
                 {dm::Tag::SKIP_HOMEPAGE}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_external_view"),
      .restrictions = std::vector<RestrictionEnum>{RestrictionEnum::ONLINE},
  });
}

void source_redis_function() {
  dm::register_function({
      .name = "SOURCE_REDIS",
      .category = FunctionCategoryEnum::SOURCE__CONNECTION,
      // Every position but the password.
      .templates = {{LanguageEnum::SQL, text(display_source_sql("SOURCE_REDIS", {"uri", "username", "timeout", "key_patterns"}))}},
      .positions = {"uri", "username", "password", "timeout", "key_patterns"},
      .evaluation_mode = full(5),
      .signatures = dm::generate_signatures({{D::VARCHAR},
                                             {D::VARCHAR, D::EMPTY},
                                             {D::VARCHAR, D::EMPTY},
                                             {D::DECIMAL, D::VARCHAR, D::EMPTY},
                                             {D::ARRAYVARCHAR, D::EMPTY},
                                             {D::REDISSOURCE}}),
      .doc = doc("Creates a Redis connection to the given URI", 0,
                 {{"uri", "VARCHAR", "Redis connection URI (e.g., 'redis://localhost:6379/0')"},
                  optional_param("username", "VARCHAR", "Optional Redis username for authentication"),
                  optional_param("password", "VARCHAR", "Optional Redis password for authentication"),
                  optional_param("timeout", "DECIMAL", "Optional connection timeout"),
                  optional_param("key_patterns", "ARRAY<VARCHAR>", "Optional array of allowed key patterns for security")},
                 {"REDISSOURCE", "Redis source connection for online queries"},
                 "- Creates Redis connection for real-time feature serving\n"
                 "- Used for low-latency key-value lookups\n"
                 "- Connection pooled and reused across requests\n"
                 "- Supports Redis Strings and Hashes\n"
                 "- key_patterns limits accessible keys for security\n"
                 "- Online-only restriction (for low-latency serving)\n"
                 "- Used with EXTERNAL_REDIS for real-time lookups"),
      .has_operator_form = true,
      .formatting_function =
          properties_formatter("SOURCE_REDIS", "uri", {"username", "password", "timeout", "key_patterns"}),
      .restrictions = std::vector<RestrictionEnum>{RestrictionEnum::ONLINE},
  });
}

void external_redis_function() {
  dm::register_function({
      .name = "EXTERNAL_REDIS",
      .category = FunctionCategoryEnum::SOURCE__MAPPING,
      .templates = {{LanguageEnum::SQL, text(R"j(
            {% if ne(p('field')) %}
                EXTERNAL_REDIS({{ sql_string(p('source').value, language) }}, {{ jexpr(p('key')) }}, {{ jexpr(p('field')) }})
            {% else %}
                EXTERNAL_REDIS({{ sql_string(p('source').value, language) }}, {{ jexpr(p('key')) }})
            {% endif %}
        )j")}},
      .positions = {"source", "key", "field"},
      .evaluation_mode = full(3),
      .signatures = dm::generate_signatures({{D::REDISSOURCE}, {D::VARCHAR}, {D::VARCHAR, D::EMPTY}, {D::VARCHAR}}),
      .doc = doc("Returns the value of the given key and field (optionally) from the given Redis source", 200,
                 {{"source", "REDISSOURCE", "REDISSOURCE connection from SOURCE_REDIS"},
                  {"key", "VARCHAR", "Redis key to fetch"},
                  optional_param("field", "VARCHAR", "Optional field name for Redis Hash lookups")},
                 {"VARCHAR", "Value from Redis key or hash field"},
                 "- Fetches value from Redis with low latency\n"
                 "- Supports Redis Strings (key only) and Hashes (key + field)\n"
                 "- For Strings: EXTERNAL_REDIS(source, key)\n"
                 "- For Hashes: EXTERNAL_REDIS(source, key, field)\n"
                 "- Returns VARCHAR - parse/cast as needed\n"
                 "- Online-only restriction (for real-time serving)\n"
                 "- Complements EXTERNAL_VIEW for key-value lookups"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_external_redis"),
      .restrictions = std::vector<RestrictionEnum>{RestrictionEnum::ONLINE},
  });
}

// The request settings shared by SOURCE_HTTP and EXTERNAL_HTTP.
std::vector<std::vector<D>> http_slots(D first, D result) {
  return {{first},
          {D::VARCHAR, D::EMPTY},
          {D::VARCHAR, D::EMPTY},
          {D::ROW, D::EMPTY},
          {D::ROW, D::EMPTY},
          {D::ROW, D::EMPTY},
          {D::DECIMAL, D::VARCHAR, D::EMPTY},
          {result}};
}

void source_http_function() {
  std::vector<std::string> positions = {"uri", "method", "path", "headers", "query_params", "body", "timeout"};
  dm::register_function({
      .name = "SOURCE_HTTP",
      .category = FunctionCategoryEnum::SOURCE__CONNECTION,
      .templates = {{LanguageEnum::SQL, text(display_source_sql("SOURCE_HTTP", positions))}},
      .positions = positions,
      .evaluation_mode = full(positions.size()),
      .signatures = dm::generate_signatures(http_slots(D::VARCHAR, D::HTTPSOURCE)),
      .doc = doc("Creates a HTTP connection to the given URI", 0,
                 {{"uri", "VARCHAR", "Base URI for HTTP requests (e.g., 'https://api.example.com/v1')"},
                  optional_param("method", "VARCHAR", "Optional HTTP method (GET, POST, etc.)"),
                  optional_param("path", "VARCHAR", "Optional URL path to append to base URI"),
                  optional_param("headers", "ROW", "Optional ROW of HTTP headers"),
                  optional_param("query_params", "ROW", "Optional ROW of query string parameters"),
                  optional_param("body", "ROW", "Optional ROW for request body (JSON)"),
                  optional_param("timeout", "DECIMAL", "Optional request timeout")},
                 {"HTTPSOURCE", "HTTP source connection for online API calls"},
                 "- Creates HTTP connection for real-time API feature enrichment\n"
                 "- Supports RESTful API calls with full control over HTTP parameters\n"
                 "- Connection config reused across requests\n"
                 "- Online-only restriction (for real-time serving)\n"
                 "- Used with EXTERNAL_HTTP to make actual API calls\n"
                 "- Supports GET, POST, PUT, DELETE, PATCH methods\n"
                 "- Returns JSON responses parsed as feature values"),
      .has_operator_form = true,
      .formatting_function = properties_formatter("SOURCE_HTTP", "uri",
                                                  {"method", "path", "headers", "query_params", "body", "timeout"}),
      .restrictions = std::vector<RestrictionEnum>{RestrictionEnum::ONLINE},
  });
}

void external_http_function() {
  dm::register_function({
      .name = "EXTERNAL_HTTP",
      .category = FunctionCategoryEnum::SOURCE__MAPPING,
      .templates = {{LanguageEnum::SQL, text(R"j({% set params = [] %}
            {%- for pos in ['method', 'path', 'headers', 'query_params', 'body', 'timeout'] if ne(p(pos)) -%}
                {%- set _ = params.append("'" ~ pos ~ "', " ~ jexpr(p(pos))) -%}
            {%- endfor -%}
            EXTERNAL_HTTP(
                {{ sql_string(p('source').get_value(), language) }}
                {%- if params %},
                named_struct(
                    {{ params | join(', ') }}
                )
                {%- endif %}
            ))j")}},
      .positions = {"source", "method", "path", "headers", "query_params", "body", "timeout"},
      .evaluation_mode = full(7),
      .signatures = dm::generate_signatures(http_slots(D::HTTPSOURCE, D::JSON)),
      .doc = doc("Returns the JSON response from a HTTP call", 300,
                 {{"source", "HTTPSOURCE", "HTTPSOURCE connection from SOURCE_HTTP"},
                  optional_param("method", "VARCHAR", "Optional HTTP method override"),
                  optional_param("path", "VARCHAR", "Optional path override or extension"),
                  optional_param("headers", "ROW", "Optional headers override or extension"),
                  optional_param("query_params", "ROW", "Optional query parameters override or extension"),
                  optional_param("body", "ROW", "Optional request body override"),
                  optional_param("timeout", "DECIMAL", "Optional timeout override")},
                 {"JSON", "Parsed JSON response from HTTP API"},
                 "- Makes HTTP API call and returns JSON response\n"
                 "- All parameters can override SOURCE_HTTP defaults\n"
                 "- Supports dynamic request parameters per query\n"
                 "- Returns JSON object for field extraction\n"
                 "- Common use cases: fraud detection APIs, ML model APIs, enrichment services\n"
                 "- Handles request retries and error responses\n"
                 "- Online-only restriction (for real-time serving)"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_external_http"),
  });
}

}  // namespace

void register_source_functions() {
  external_with_bindings_function();
  external_sql_unified_function();
  external_table_function();
  source_query_function("EXTERNAL_SQL_QUERY", {"query", "on_condition", "source_table"},
                        {{D::VARCHAR}, {D::VARCHAR, D::EMPTY}, {D::VARCHAR, D::EMPTY}, {D::SQLSOURCE}},
                        RestrictionEnum::OFFLINE, "format_external_sql_query");
  source_extract_function("EXTERNAL_SQL_EXTRACT", D::SQLSOURCE, RestrictionEnum::OFFLINE, "format_external_sql_extract");
  connexion_jdbc_function();
  external_view_unified_function();
  source_query_function("EXTERNAL_VIEW_QUERY", {"query", "on_condition"}, {{D::VARCHAR}, {D::VARCHAR, D::EMPTY}, {D::VIEWSOURCE}},
                        RestrictionEnum::ONLINE, "format_external_view_query");
  source_extract_function("EXTERNAL_VIEW_EXTRACT", D::VIEWSOURCE, RestrictionEnum::ONLINE, "format_external_view_extract");
  source_redis_function();
  external_redis_function();
  source_http_function();
  external_http_function();
}

}  // namespace tarnwick::translator::functions
