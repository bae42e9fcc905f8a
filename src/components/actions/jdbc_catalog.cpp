// The JDBC view that SHOW JDBC answers when the host set none: the current
// project's registry, read from the request's copy of its rows. Schemas are
// the namespaces that hold features, tables the features of a namespace
// (named by their last part), and a feature-table has one column, the
// feature's value, of the feature's type.
#include <map>
#include <set>

#include "components/actions/duckdb_queries.h"
#include "components/actions/show_entities.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"

namespace tarnwick::actions {

namespace {

using shared::ValueList;

constexpr const char *kCatalog = "tw";

// java.sql.Types codes of the scalar type names; anything else is OTHER.
std::string jdbc_type_code(const std::string &type) {
  static const std::map<std::string, std::string, std::less<>> kCodes = {
      {"BOOLEAN", "16"}, {"TINYINT", "-6"}, {"SMALLINT", "5"}, {"INT", "4"},      {"INTEGER", "4"},
      {"BIGINT", "-5"},  {"FLOAT", "6"},    {"DOUBLE", "8"},   {"VARCHAR", "12"}, {"DATE", "91"},
      {"TIMESTAMP", "93"}, {"JSON", "12"},
  };
  if (type.ends_with("]")) return "2003";
  if (type.starts_with("DECIMAL")) return "3";
  if (type.starts_with("ROW") || type.starts_with("STRUCT")) return "2002";
  const auto found = kCodes.find(type);
  return found == kCodes.end() ? "1111" : found->second;
}

struct RegistryFeature {
  std::string schema, table, type;
};

// The project's features, split at their last ".".
std::vector<RegistryFeature> registry_features() {
  const Value rows = query_duckdb("SELECT f.name AS name, fc.datatype AS datatype FROM " + get_registry_db_prefix() +
                                  ".features f JOIN " + get_registry_db_prefix() +
                                  ".features_computed fc ON f.id = fc.id ORDER BY f.name");
  std::vector<RegistryFeature> out;
  for (const Value &row : rows.as_list()) {
    const Value *name = row.as_map().find("name");
    const Value *type = row.as_map().find("datatype");
    if (!name || !name->is_string()) continue;
    const std::string &text = name->as_string();
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) continue;
    out.push_back({text.substr(0, dot), text.substr(dot + 1), type ? shared::py_str(*type) : "NULL"});
  }
  return out;
}

bool same_name(const std::string &a, const std::string &b) {
  return shared::unicode::upper(a) == shared::unicode::upper(b);
}

Value answer(ValueList rows) { return Value(ValueList{Value(), Value(std::move(rows))}); }

class RegistryJdbcCatalog : public JdbcCatalog {
 public:
  Value get_schemas(LanguageEnum, const std::string &) override {
    std::set<std::string> schemas;
    for (const RegistryFeature &f : registry_features()) schemas.insert(f.schema);
    ValueList rows;
    for (const std::string &s : schemas) rows.push_back(Value(ValueList{Value(s), Value(kCatalog)}));
    return answer(std::move(rows));
  }
  Value get_tables_by_schema(LanguageEnum, const std::string &, const std::string &schema) override {
    ValueList rows;
    for (const RegistryFeature &f : registry_features())
      if (same_name(f.schema, schema))
        rows.push_back(Value(ValueList{Value(kCatalog), Value(f.schema), Value(f.table), Value("TABLE")}));
    return answer(std::move(rows));
  }
  Value get_columns_by_table(LanguageEnum, const std::string &, const std::string &schema,
                             const std::string &table) override {
    ValueList rows;
    for (const RegistryFeature &f : registry_features())
      if (same_name(f.schema, schema) && same_name(f.table, table))
        rows.push_back(Value(ValueList{Value(kCatalog), Value(f.schema), Value(f.table), Value(f.table),
                                       Value(jdbc_type_code(f.type)), Value(f.type)}));
    return answer(std::move(rows));
  }
};

}  // namespace

std::shared_ptr<JdbcCatalog> registry_jdbc_catalog() { return std::make_shared<RegistryJdbcCatalog>(); }

}  // namespace tarnwick::actions
