// SOURCE layers: the rows of an external source with bindings, built from
// its EXTERNAL_WITH_BINDINGS feature. The first binding source drives; the
// other bindings join as a cross product; each external query joins on its
// condition (a LEFT JOIN) or as a cross product without one.
#include <algorithm>
#include <functional>

#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "components/translator/query/plan_stage.h"
#include "components/translator/query_sql/writers.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using shared::Value;

namespace {

const char *const kSource = R"j({{ cte_prefix }}{{ layer }} AS (
{{ source_query }}
){{- ', \n' if layer!=last_layer else '' -}})j";

// The last layer when a lambda selects row fields only.
const char *const kSourceArray = R"j({{ cte_prefix }}{{ layer }} AS (
SELECT * FROM source_transform
){{- ',' if layer!=last_layer else '' -}})j";

bool one_of(const std::string &f, std::initializer_list<const char *> names) {
  return std::any_of(names.begin(), names.end(), [&](const char *n) { return f == n; });
}
bool is_binding(const std::string &f) { return one_of(f, {"BIND_SQL", "BIND_SQL_OR", "BIND_VALUES", "BIND_COLUMNS"}); }
bool is_query(const std::string &f) { return one_of(f, {"EXTERNAL_SQL_QUERY", "EXTERNAL_VIEW_QUERY"}); }
bool is_extract(const std::string &f) { return one_of(f, {"EXTERNAL_SQL_EXTRACT", "EXTERNAL_VIEW_EXTRACT"}); }

[[noreturn]] void malformed(const std::string &why) {
  throw shared::ApplicationException(codes::kSourceLayerMalformed, why);
}

FeaturePtr member(const datamodel::LocalFeatures &catalog, const std::string &name) {
  FeaturePtr found = catalog.get(name);
  if (!found) malformed("the source " + name + " is not in the catalog of its table feature");
  return found;
}

std::string text_param(const FeaturePtr &f, const char *param) {
  const ExprPtr *e = f->params.find(param);
  if (!e || !*e || !(*e)->is_literal()) malformed("the source " + f->name + " has no text in its parameter " + param);
  return (*e)->get_value_str();
}

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' || c == ':' || c == '@' ||
         c == '#';
}

// The join condition of a query source, from the notation of hand-written
// external queries: "SELF." and a column is that column of the query source,
// "%NAME" the column of feature NAME in the driving source; quoted text is
// left as it is.
std::string join_condition(const std::string &condition, const std::string &self_alias, const std::string &driver_alias,
                           const datamodel::IdentifierWriter &wi) {
  const auto refs = datamodel::extract_feature_patterns_in_sql(condition);
  std::string out;
  size_t ref = 0;
  bool in_literal = false;
  for (size_t i = 0; i < condition.size();) {
    const char c = condition[i];
    if (in_literal) {
      out += c;
      ++i;
      if (c == '\'') {
        if (i < condition.size() && condition[i] == '\'') out += condition[i++];
        else in_literal = false;
      }
      continue;
    }
    if (c == '\'') {
      in_literal = true;
      out += c;
      ++i;
      continue;
    }
    if (ref < refs.size() && refs[ref].position == i) {
      out += (driver_alias.empty() ? "" : driver_alias + ".") + wi(refs[ref].name, false);
      i += refs[ref].name.size() + 1;
      ++ref;
      continue;
    }
    const bool boundary = i == 0 || !is_name_char(condition[i - 1]);
    if (boundary && condition.compare(i, 6, "SELF.\"") == 0) {
      // SELF."name": a column that is no plain name, "" standing for a quote.
      std::string column;
      size_t end = i + 6;
      bool closed = false;
      for (; end < condition.size(); ++end) {
        if (condition[end] != '"') {
          column += condition[end];
        } else if (end + 1 < condition.size() && condition[end + 1] == '"') {
          column += '"';
          ++end;
        } else {
          closed = true;
          ++end;
          break;
        }
      }
      if (closed && !column.empty()) {
        out += self_alias + "." + wi(column, false);
        i = end;
        continue;
      }
    }
    if (boundary && condition.compare(i, 5, "SELF.") == 0 && i + 5 < condition.size() && is_name_start(condition[i + 5])) {
      size_t end = i + 5;
      while (end < condition.size() && (std::isalnum(static_cast<unsigned char>(condition[end])) || condition[end] == '_'))
        ++end;
      out += self_alias + "." + wi(condition.substr(i + 5, end - i - 5), false);
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// The query text of a query source with its "%NAME" references written as
// the columns that provide them (found by the same finder as the
// dependencies, so quoted text is left alone).
std::string with_references(const std::string &query, const std::function<std::string(const std::string &)> &column_of,
                            bool &referenced) {
  const auto refs = datamodel::extract_feature_patterns_in_sql(query);
  referenced = !refs.empty();
  if (refs.empty()) return query;
  std::string out;
  size_t at = 0;
  for (const auto &ref : refs) {
    out.append(query, at, ref.position - at);
    out += column_of(ref.name);
    at = ref.position + ref.name.size() + 1;
  }
  out.append(query, at, std::string::npos);
  return out;
}

// The column of the extract member `f` in its query source: the column
// that the extract names ("final_row" for the split of EXTERNAL_SQL).
std::string extract_column(const FeaturePtr &f, const datamodel::IdentifierWriter &wi) {
  const ExprPtr *src = f->params.find("source");
  if (!src || !*src || !(*src)->is_identifier()) malformed("the extract member " + f->name + " names no source");
  const ExprPtr *col = f->params.find("column");
  if (!col || !*col || !(*col)->is_literal()) malformed("the extract member " + f->name + " names no column");
  const std::string column = (*col)->get_value_str();
  const bool plain = !column.empty() && is_name_start(column[0]) &&
                     std::all_of(column.begin(), column.end(),
                                 [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  return wi((*src)->get_value_identifier(), false) + "." + (plain ? column : wi(column, false));
}

}  // namespace

std::string create_source_query(const JinjaParams &params, const datamodel::LocalFeaturesPtr &lf) {
  const auto &q = *params.query;
  const auto wi = datamodel::wi_sql_factory(q.language);
  // 1. The table feature and its members.
  FeaturePtr table;
  if (params.stage)
    for (const auto &name : params.stage->fields_or_features_to_compute)
      if (auto f = registry::get_feature(name, *lf); f && f->function == "EXTERNAL_WITH_BINDINGS") {
        table = f;
        break;
      }
  if (!table) malformed("the layer computes no EXTERNAL_WITH_BINDINGS feature");
  datamodel::LocalFeatures catalog;
  if (const ExprPtr *c = table->params.find("catalog"); c && *c)
    for (const auto &item : (*c)->get_inner_exprs(lf.get()))
      if (FeaturePtr f = item->get_value_feature()) catalog.set(f->name, f);
  auto inner_names = [&](const char *param) {
    Names out;
    if (const ExprPtr *e = table->params.find(param); e && *e)
      for (const auto &item : (*e)->get_inner_exprs(lf.get())) out.push_back(item->get_value_identifier());
    return out;
  };
  const Names sources = inner_names("sources");
  const Names columns = inner_names("features");

  // 2. One sub-query per source. BIND_SQL and BIND_SQL_OR are written by
  // their own templates over the query's set and the catalog.
  datamodel::LocalFeaturesPtr with_catalog = lf->union_with(catalog);
  query::RendererSettings settings = q.jexpr->settings();
  settings.local_features = with_catalog;
  const query::RendererPtr jexpr = query::jexpr_factory(std::move(settings));
  struct Source {
    std::string name, alias, sql, function;
  };
  std::vector<Source> bindings, queries;
  for (const auto &name : sources) {
    const FeaturePtr &f = member(catalog, name);
    Source s{name, wi(name, false), "", f->function};
    if (f->function == "BIND_VALUES" || f->function == "BIND_COLUMNS" || is_query(f->function)) {
      s.sql = text_param(f, "query");
    } else if (f->function == "BIND_SQL" || f->function == "BIND_SQL_OR") {
      query::JexprCall full;
      full.force_display_recursively = true;
      s.sql = jexpr->render(Value(datamodel::Expression::Identifier(name)), full);
    } else {
      malformed("the source " + name + " has the function " + f->function + ", which is no source");
    }
    (is_binding(f->function) ? bindings : queries).push_back(std::move(s));
  }
  if (bindings.empty() && queries.empty()) malformed("the table feature " + table->name + " has no source");

  // 3. The driving source, then the joins.
  const bool binding_drives = !bindings.empty();
  const Source &driver = binding_drives ? bindings.front() : queries.front();
  const std::string driver_alias = binding_drives ? driver.alias : "";
  // A reference in a joined query's text reads the binding that provides
  // the feature (the driving source when none does); such a query is
  // correlated with the bindings, a lateral join where the dialect has one.
  auto bound_column = [&](const std::string &name) {
    for (const auto &b : bindings) {
      const ExprPtr *bound = member(catalog, b.name)->params.find("features");
      if (!bound || !*bound) continue;
      for (const auto &item : (*bound)->get_inner_exprs(lf.get()))
        if (item->get_value_identifier() == name) return b.alias + "." + wi(name, false);
    }
    return (driver_alias.empty() ? "" : driver_alias + ".") + wi(name, false);
  };
  const bool has_lateral = q.language == shared::LanguageEnum::DUCKDB || q.language == shared::LanguageEnum::TRINO;
  std::string from = "FROM (" + driver.sql + ") AS " + driver.alias;
  for (size_t i = 1; i < bindings.size(); ++i) from += "\nCROSS JOIN (" + bindings[i].sql + ") AS " + bindings[i].alias;
  for (size_t i = binding_drives ? 0 : 1; i < queries.size(); ++i) {
    const Source &s = queries[i];
    const FeaturePtr &f = member(catalog, s.name);
    const ExprPtr *on = f->params.find("on_condition");
    std::string condition = on && *on && (*on)->is_literal() ? (*on)->get_value_str() : "";
    bool referenced = false;
    const std::string sql = with_references(s.sql, bound_column, referenced);
    const std::string lateral = referenced && has_lateral ? "LATERAL " : "";
    if (condition.find_first_not_of(" \t\r\n") == std::string::npos)
      from += "\nCROSS JOIN " + lateral + "(" + sql + ") AS " + s.alias;
    else
      from += "\nLEFT JOIN " + lateral + "(" + sql + ") AS " + s.alias + " ON (" +
              join_condition(condition, s.alias, driver_alias, wi) + ")";
  }

  // 4. The columns, each once, then the table feature as a typed NULL.
  std::string select;
  Names seen;
  for (const auto &name : columns) {
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    std::string column;
    for (const auto &b : bindings) {
      const FeaturePtr &f = member(catalog, b.name);
      const ExprPtr *bound = f->params.find("features");
      if (!bound || !*bound) continue;
      for (const auto &item : (*bound)->get_inner_exprs(lf.get()))
        if (item->get_value_identifier() == name) column = b.alias + "." + wi(name, false);
      if (!column.empty()) break;
    }
    if (column.empty()) {
      FeaturePtr f = catalog.get(name);
      if (f && is_extract(f->function)) column = extract_column(f, wi);
    }
    if (column.empty()) malformed("no source of " + table->name + " provides the column " + name);
    select += (select.empty() ? "" : ",\n\t") + column + " AS " + wi(name, false);
  }
  shared::CallArgs type_args;
  type_args.positional.push_back(Value(table->name));
  const std::string table_type = params.find("gt")->as_object()->call(type_args).as_string();
  select += (select.empty() ? "" : ",\n\t") + std::string("CAST(NULL AS ") + table_type + ") AS " + wi(table->name, false);
  return "SELECT\n\t" + select + "\n" + from;
}

std::string query_source(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features) {
  static const shared::TemplateCompiled kTemplate(kSource);
  return kTemplate.render(query::LayerValues(params, {{"source_query", Value(create_source_query(params, local_features))}}));
}

std::string query_source_array(const JinjaParams &params) {
  static const shared::TemplateCompiled kTemplate(kSourceArray);
  return kTemplate.render(params.merged());
}

}  // namespace tarnwick::translator::query_sql
