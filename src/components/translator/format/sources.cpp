// Formatters of the external-source constructs (column, SQL and view
// sources, connections with their WITH properties, Redis and HTTP sources)
// and of the binding table sources of a FOR clause.
//
// Credentials: under the redaction mode (on unless the user's own text is
// being printed back to the user), the value of a credential property
// prints as the placeholder literal, and a connection text keeps everything
// but its user-info. Formula texts and SHOW CREATE go to every user of a
// stored source, so they must never carry a credential in the clear.
#include <cctype>

#include "components/translator/format/construct_support.h"
#include "components/translator/format/formatter.h"
#include "components/translator/format/helpers.h"
#include "components/translator/format/names.h"
#include "components/translator/format/redaction.h"
#include "shared/pyrepr.h"
#include "shared/redaction.h"

namespace tarnwick::format {

namespace {

using shared::Value;

Doc bracket_layout(const std::string &head, const Doc &body) {
  return group(concat(text(head), indent(concat(softline(), body)), softline(), text(")")));
}

Doc hard_bracket_layout(const std::string &head, const Doc &body) {
  return group(concat(text(head), indent(concat(hardline(), body)), hardline(), text(")")));
}

std::string value_text(const ExprPtr &e) { return shared::py_str(e->get_value()); }

// Properties whose whole value is a credential.
bool is_credential_property(const std::string &function_head, const std::string &property) {
  if (function_head == "SOURCE_REDIS") return property == "username" || property == "password";
  return property == "headers";  // SOURCE_HTTP and EXTERNAL_HTTP
}

Doc placeholder_literal() { return text(std::string("'") + kCredentialPlaceholder + "'"); }

// A connection text with its user-info masked when redacting; any other
// expression prints as written.
Doc connection_text(const FormatCall &c, const ExprPtr &e) {
  if (get_redact_credentials() && e->is_literal() && e->get_value().string_like()) {
    std::string masked = shared::mask_connection_credentials(*e->get_value().string_like());
    if (masked != *e->get_value().string_like())
      return c.rec(datamodel::Expression::LiteralVarchar(std::move(masked)));
  }
  return c.rec(e);
}

std::string upper(std::string s) {
  for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// " WITH (NAME = value, ...)" over the given properties, none when no
// property is given.
Doc with_block(const FormatCall &c, const std::string &head, const std::vector<std::string> &properties) {
  std::vector<Doc> docs;
  bool redact = get_redact_credentials();
  for (const std::string &name : properties) {
    ExprPtr e = c.p(name);
    if (!c.ne(e)) continue;
    Doc value = redact && is_credential_property(head, name) ? placeholder_literal() : c.rec(e);
    docs.push_back(concat(text(upper(name) + " = "), value));
  }
  if (docs.empty()) return EMPTY;
  return concat(line(), text("WITH ("), indent(comma_line_items(docs)), softline(), text(")"));
}

// ---- column, SQL and view sources ----

Doc format_external_columns(const FormatCall &c) {
  std::vector<ExprPtr> columns = inner(c, c.p("source_columns"));
  std::vector<ExprPtr> aliases = inner(c, c.p("aliases"));
  std::vector<ExprPtr> types = inner(c, c.p("types"));
  std::vector<ExprPtr> bound_columns = inner(c, c.p("bound_columns"));
  std::vector<ExprPtr> bound_features = inner(c, c.p("bound_features"));
  std::vector<Doc> items;
  for (size_t i = 0; i < columns.size(); ++i) {
    std::vector<Doc> parts = {render_bare_name(columns[i])};
    if (i < aliases.size() && aliases[i] && !aliases[i]->is_empty()) {
      parts.push_back(text(" AS "));
      parts.push_back(render_bare_name(aliases[i]));
    }
    if (i < types.size()) {
      parts.push_back(text(" "));
      parts.push_back(render_bare_type(types[i]));
    }
    // A binding names the column by its source name, or by its alias when
    // it has one (as the listener records it).
    Value name = columns[i]->get_value();
    Value alias;
    if (i < aliases.size() && aliases[i] && !aliases[i]->is_empty()) alias = aliases[i]->get_value();
    if (!name.is_null()) {
      std::string name_text = shared::py_str(name);
      std::string alias_text = alias.is_null() ? std::string() : shared::py_str(alias);
      size_t pairs = std::min(bound_columns.size(), bound_features.size());
      for (size_t k = 0; k < pairs; ++k) {
        Value bound = bound_columns[k]->get_value();
        if (bound.is_null()) continue;
        const std::string bound_text = shared::py_str(bound);
        if (bound_text != name_text && (alias_text.empty() || bound_text != alias_text)) continue;
        parts.push_back(text(" BIND TO "));
        parts.push_back(c.rec(bound_features[k]));
      }
    }
    items.push_back(concat(parts));
  }
  ExprPtr source_type = c.p("source_type");
  ExprPtr source_content = c.p("source_content");
  std::string kind = value_text(source_type);
  std::string keyword = kind == "CSV" || kind == "JSON" ? "INLINE_COLUMNS" : "EXTERNAL_COLUMNS";
  return hard_bracket_layout(keyword + "(", concat(join_with_comma_line(items),
                                                   render_source_footer(source_type, source_content, c.recurse)));
}

Doc query_with_condition(const FormatCall &c, const std::string &head) {
  std::vector<Doc> parts = {c.rec(c.p("query"))};
  ExprPtr condition = c.p("on_condition");
  if (c.ne(condition)) parts.push_back(concat(line(), text("ON "), c.rec(condition)));
  return bracket_layout(head, concat(parts));
}

Doc format_external_sql_query(const FormatCall &c) { return query_with_condition(c, "EXTERNAL_SQL_QUERY("); }
Doc format_external_view_query(const FormatCall &c) { return query_with_condition(c, "EXTERNAL_VIEW_QUERY("); }

Doc format_external_view(const FormatCall &c) {
  std::vector<Doc> parts = {c.rec(c.p("query"))};
  ExprPtr condition = c.p("on_condition");
  if (c.ne(condition)) parts.push_back(concat(line(), text("ON "), c.rec(condition)));
  ExprPtr type = c.p("type");
  if (c.ne(type)) parts.push_back(concat(line(), text("AS "), render_bare_type(type)));
  return bracket_layout("EXTERNAL_VIEW(", concat(parts));
}

Doc format_external_sql_extract(const FormatCall &c) {
  return bracket_layout("EXTERNAL_SQL_EXTRACT(", concat(render_bare_name(c.p("column")), text(" FROM "),
                                                        c.rec(c.p("source")), text(" AS "), render_bare_type(c.p("type"))));
}

Doc format_external_view_extract(const FormatCall &c) {
  // The column is a name, as in EXTERNAL_SQL_EXTRACT: a quoted text here
  // would not be read back.
  return bracket_layout("EXTERNAL_VIEW_EXTRACT(", concat(render_bare_name(c.p("column")), text(" FROM "), c.rec(c.p("source")),
                                                         text(" AS "), render_bare_type(c.p("type"))));
}

// ---- connections, Redis and HTTP sources ----

Formatter format_source_with_properties(std::string name, std::string dsn_param, std::vector<std::string> properties) {
  Formatter f;
  f.name = "format_source_with_properties";
  f.fn = [name = std::move(name), dsn_param = std::move(dsn_param),
          properties = std::move(properties)](const FormatCall &c) {
    return bracket_layout(name + "(", concat(connection_text(c, c.p(dsn_param)), with_block(c, name, properties)));
  };
  return f;
}

Doc format_external_redis(const FormatCall &c) {
  std::vector<Doc> parts = {text("KEY "), c.rec(c.p("key"))};
  ExprPtr field = c.p("field");
  if (c.ne(field)) parts.push_back(concat(line(), text("FIELD "), c.rec(field)));
  parts.push_back(concat(line(), text("FROM "), c.rec(c.p("source"))));
  return bracket_layout("EXTERNAL_REDIS(", concat(parts));
}

Doc format_external_http(const FormatCall &c) {
  static const std::vector<std::string> kProperties = {"method", "path", "headers", "query_params", "body", "timeout"};
  return bracket_layout("EXTERNAL_HTTP(", concat(text("FROM "), c.rec(c.p("source")),
                                                 with_block(c, "EXTERNAL_HTTP", kProperties)));
}

// ---- bindings ----

Doc format_bind_columns(const FormatCall &c) {
  std::vector<Doc> items;
  for (const ExprPtr &col : elements(c, c.p("columns"))) items.push_back(render_bare_name(col));
  return hard_bracket_layout("BIND_COLUMNS(", concat(join_with_comma_line(items),
                                                     render_source_footer(c.p("source_type"), c.p("source_content"),
                                                                          c.recurse)));
}

Doc format_bind_sql(const FormatCall &c) { return concat(text("BIND_SQL("), c.rec(c.p("query")), text(")")); }

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A table name that reads back as written: dotted parts of letters, digits
// and underscores, none starting with a digit.
bool is_plain_table_name(const std::string &name) {
  if (name.empty()) return false;
  bool part_start = true;
  for (char ch : name) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '.') {
      if (part_start) return false;
      part_start = true;
      continue;
    }
    if (!(std::isalnum(u) || ch == '_') || (part_start && std::isdigit(u))) return false;
    part_start = false;
  }
  return !part_start;
}

// The listener keeps a quoted table name without its outer quotes (a quote
// inside stays doubled, as written); a name that would not read back bare
// is quoted again. Names that read back keep the text as is.
std::string table_names_text(const std::string &names) {
  std::vector<std::string> parts;
  bool requote = false;
  size_t start = 0;
  while (true) {
    size_t comma = names.find(',', start);
    parts.push_back(trim(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (!parts.back().empty() && !is_plain_table_name(parts.back())) requote = true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!requote) return names;
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ", ";
    if (is_plain_table_name(parts[i])) {
      out += parts[i];
      continue;
    }
    out += '"' + parts[i] + '"';
  }
  return out;
}

Doc format_bind_sql_or(const FormatCall &c) {
  ExprPtr queries = c.p("queries");
  ExprPtr tables = c.p("tables_per_query");
  std::vector<ExprPtr> query_list = elements(c, queries);
  std::vector<ExprPtr> table_list;
  if (c.ne(tables) && tables->is_array()) table_list = inner(c, tables);
  std::vector<Doc> items;
  for (size_t i = 0; i < query_list.size(); ++i) {
    std::vector<Doc> parts = {text("QUERY ("), c.rec(query_list[i]), text(")")};
    if (i < table_list.size() && !table_list[i]->is_empty()) {
      std::string names = table_names_text(trim(value_text(table_list[i])));
      if (!names.empty()) {
        if (names.find(',') != std::string::npos)
          parts.push_back(text(" FOR TABLES (" + names + ")"));
        else
          parts.push_back(text(" FOR TABLE " + names));
      }
    }
    items.push_back(concat(parts));
  }
  return hard_bracket_layout("BIND_SQL_OR(", join_with_comma_line(items));
}

}  // namespace

void add_source_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table) {
  struct Plain {
    const char *name;
    Doc (*fn)(const FormatCall &);
  };
  static const Plain plain[] = {
      {"format_external_columns", format_external_columns},
      {"format_external_sql_query", format_external_sql_query},
      {"format_external_sql_extract", format_external_sql_extract},
      {"format_external_view", format_external_view},
      {"format_external_view_query", format_external_view_query},
      {"format_external_view_extract", format_external_view_extract},
      {"format_external_redis", format_external_redis},
      {"format_external_http", format_external_http},
      {"format_bind_columns", format_bind_columns},
      {"format_bind_sql", format_bind_sql},
      {"format_bind_sql_or", format_bind_sql_or},
  };
  for (const Plain &p : plain) {
    table.emplace_back(p.name, [p](const BoundArgs &) {
      Formatter f;
      f.name = p.name;
      f.fn = p.fn;
      return f;
    });
  }
  table.emplace_back("format_source_with_properties", [](const BoundArgs &a) {
    return format_source_with_properties(a.text("name", 0), a.text("dsn_param", 1), a.texts("property_params", 2));
  });
}

}  // namespace tarnwick::format
