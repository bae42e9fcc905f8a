// Connections to online sources (SOURCE_REDIS/JDBC/HTTP) and the calls that
// read from a source (EXTERNAL_*, INLINE_COLUMNS). Property lists become
// positional slots in the fixed order of each function's table.
#include <array>

#include "components/parser/antlr/lorvask/calls/call_codes.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/sql_names.h"

namespace tarnwick::parser::calls {

namespace {

constexpr auto OPERATOR = StylisticFormEnum::OPERATOR;

constexpr std::array<std::string_view, 4> kRedisProperties = {"USERNAME", "PASSWORD", "TIMEOUT", "KEY_PATTERNS"};
constexpr std::array<std::string_view, 2> kJdbcProperties = {"TIMEOUT", "TABLES"};
constexpr std::array<std::string_view, 6> kSourceHttpProperties = {"METHOD",       "PATH", "HEADERS",
                                                                   "QUERY_PARAMS", "BODY", "TIMEOUT"};
constexpr std::array<std::string_view, 6> kExternalHttpProperties = {"METHOD",       "PATH",        "HEADERS",
                                                                     "QUERY_PARAMS", "BODY_PARAMS", "TIMEOUT"};

struct PropertyTable {
  std::string_view function;
  std::span<const std::string_view> properties;
};
constexpr std::array<PropertyTable, 4> kPropertyTables = {{
    {"SOURCE_REDIS", kRedisProperties},
    {"SOURCE_JDBC", kJdbcProperties},
    {"SOURCE_HTTP", kSourceHttpProperties},
    {"EXTERNAL_HTTP", kExternalHttpProperties},
}};

std::span<const std::string_view> properties_of(std::string_view function) {
  for (const PropertyTable &t : kPropertyTables)
    if (t.function == function) return t.properties;
  return {};
}

void append(ValueList &params, ValueList more) {
  for (Value &v : more) params.push_back(std::move(v));
}

void exitSourceFunction(Lorvask &l, const Value &ctx) {
  const std::string function = text_of(l, node_of(ctx).label("function"));
  ValueList params{ref(l, node_of(ctx).label("dsn"))};
  append(params, properties_as_params(l, ctx, properties_of(function)));
  register_call(l, ctx, function, std::move(params), OPERATOR);
}

// The kind word of an EXTERNAL_COLUMNS source and how its content is keyed.
struct SourceKind {
  std::string_view accessor;
  std::string_view kind;
  std::string_view content_type;
};
constexpr std::array<SourceKind, 5> kSourceKinds = {{
    {"TABLE()", "TABLE", "BatchTableLiteral"},
    {"VIEW()", "VIEW", "CustomStringLiteral"},
    {"SQL()", "SQL", "QueryLiteral"},
    {"CSV()", "CSV", "QueryLiteral"},
    {"JSON()", "JSON", "QueryLiteral"},
}};

ValueList external_columns(Lorvask &l, const Value &ctx, const std::string &written) {
  ValueList source_columns, aliases, types, bound_columns, bound_features;
  size_t position = 0;
  for (const Value &column : as_nodes(node_of(ctx).label("columns"))) {
    ++position;
    const WalkNode &c = node_of(column);
    const Value source = c.label("sourceColumn");
    const Value alias = c.label("alias");
    const Value type = c.accessor("standaloneType");
    if (source.is_null() || type.is_null())
      raise_user_exception(ctx, call_codes::kExternalTableInvalidColumns,
                           "Source column or type is required for column at position " + std::to_string(position));
    source_columns.push_back(source);
    aliases.push_back(alias);
    types.push_back(type);
    // A bound column binds under its alias when it has one.
    if (c.hasattr("feature")) {
      bound_columns.push_back(alias.is_null() ? source : alias);
      bound_features.push_back(c.label("feature"));
    }
  }
  const Value table_source = node_of(ctx).label("tableSource");
  const WalkNode &ts = node_of(table_source);
  const SourceKind *kind = nullptr;
  for (const SourceKind &k : kSourceKinds)
    if (ts.hasattr(k.accessor)) kind = &k;
  if (!kind) raise_user_exception(ctx, call_codes::kExternalColumnsUnknownSource, "Unknown source type for EXTERNAL_COLUMNS");
  const bool inline_data = kind->kind == "CSV" || kind->kind == "JSON";
  if (written == "EXTERNAL_COLUMNS" && inline_data)
    raise_user_exception(ctx, call_codes::kExternalColumnsInvalidSource,
                         "EXTERNAL_COLUMNS cannot be used for CSV or JSON inlined data. Use INLINE_COLUMNS instead.");
  if (written == "INLINE_COLUMNS" && !inline_data)
    raise_user_exception(ctx, call_codes::kInlineColumnsInvalidSource,
                         "INLINE_COLUMNS can only be used for CSV or JSON inlined data. Use EXTERNAL_COLUMNS instead.");

  ValueList params;
  auto tokens = [&](const ValueList &nodes, std::string_view type, bool can_be_none = false) {
    ValueList out;
    for (const Value &n : nodes) out.push_back(token(l, n, type, can_be_none));
    return Value(std::move(out));
  };
  params.push_back(tokens(source_columns, "BatchColumnLiteral"));
  params.push_back(tokens(aliases, "FieldLiteral", true));
  params.push_back(refs(l, types));
  params.push_back(tokens(bound_columns, "BatchColumnLiteral"));
  params.push_back(refs(l, bound_features));
  params.push_back(token(l, Value(std::string(kind->kind)), "CustomStringLiteral"));
  if (kind->kind == "TABLE") {
    params.push_back(Value(sql_table_key(l, ts.label("table"))));
  } else {
    // The block's text between its outer parentheses, as written.
    const std::string block = node_of(ts.accessor("unparsedBlock")).source_text();
    const std::string content = block.size() >= 2 ? block.substr(1, block.size() - 2) : std::string();
    params.push_back(token(l, Value(content), kind->content_type));
  }
  return params;
}

constexpr std::array<std::string_view, 6> kDeprecatedExternals = {
    "EXTERNAL_SQL", "EXTERNAL_VIEW", "EXTERNAL_SQL_QUERY", "EXTERNAL_VIEW_QUERY", "EXTERNAL_SQL_EXTRACT",
    "EXTERNAL_VIEW_EXTRACT"};

void exitExternalFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  std::string function = text_of(l, n.label("function"));
  const auto possible = properties_of(function);
  if (std::find(kDeprecatedExternals.begin(), kDeprecatedExternals.end(), function) != kDeprecatedExternals.end())
    raise_syntax_infringement(ctx, call_codes::kUseExternalColumns,
                              "Function " + function + " is deprecated. Use EXTERNAL_COLUMNS instead.");
  auto optional_ref = [&](std::string_view label) { return n.hasattr(label) ? ref(l, n.label(label)) : Value(); };
  ValueList params;
  if (function == "EXTERNAL_SQL" || function == "EXTERNAL_VIEW") {
    params = {ref(l, n.label("query_txt")), optional_ref("on_condition"), ref(l, n.accessor("standaloneType"))};
  } else if (function == "EXTERNAL_SQL_QUERY" || function == "EXTERNAL_VIEW_QUERY") {
    params = {ref(l, n.label("query_txt")), optional_ref("on_condition")};
  } else if (function == "EXTERNAL_SQL_EXTRACT" || function == "EXTERNAL_VIEW_EXTRACT") {
    params = {ref(l, n.label("source")), token(l, n.label("column"), "BatchColumnLiteral"),
              ref(l, n.accessor("standaloneType"))};
  } else if (function == "EXTERNAL_REDIS") {
    params = {ref(l, n.label("source")), ref(l, n.label("key")), optional_ref("field")};
  } else if (function == "EXTERNAL_HTTP") {
    params = {ref(l, n.label("source"))};
  } else if (function == "EXTERNAL_COLUMNS" || function == "INLINE_COLUMNS") {
    params = external_columns(l, ctx, function);
    function = "EXTERNAL_COLUMNS";
  } else {
    // EXTERNAL_SQL_UNIFIED and EXTERNAL_VIEW_UNIFIED parse but name no
    // function: refuse them here rather than at function lookup.
    raise_user_exception(ctx, call_codes::kExternalFunctionUnknown,
                         "Function " + function + " is not supported. Use EXTERNAL_COLUMNS instead.");
  }
  append(params, properties_as_params(l, ctx, possible));
  register_call(l, ctx, function, std::move(params), OPERATOR);
}

}  // namespace

void register_source_handlers(HandlerTable &table) {
  table.on_exit("SourceFunction", guarded<exitSourceFunction>);
  table.on_exit("ExternalFunction", guarded<exitExternalFunction>);
}

}  // namespace tarnwick::parser::calls
