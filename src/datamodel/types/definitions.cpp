// Per-language type names and type templates.
#include "datamodel/types/definitions.h"

#include <cctype>
#include <memory>
#include <unordered_map>

#include "shared/exceptions.h"

#include "template/template.h"

namespace tarnwick::datamodel {

using shared::LanguageEnum;

// Writes scalar names, type templates and row field names in the spelling of a target language.
// Two constant tables hold the data: renames by language, read through mapped_scalar_name(), and
// template sources by key, which render_type_template() compiles and fills.
// row_field_name_for_template() prepares field names for the row templates, so its quoting has to
// match what each of those templates writes around a name.
const TypeMappings &type_mappings() {
  static const TypeMappings kMappings = {
      {LanguageEnum::DUCKDB, {{"INT", "INTEGER"}}},
      {LanguageEnum::BIGQUERY,
       {{"TINYINT", "INT8"},
        {"SMALLINT", "INT16"},
        {"INT", "INT32"},
        {"BIGINT", "INT64"},
        {"FLOAT", "FLOAT32"},
        {"DOUBLE", "FLOAT64"},
        {"DECIMAL", "NUMERIC"},
        {"VARCHAR", "STRING"}}},
      {LanguageEnum::DATAFUSION_ARROW,
       {{"TINYINT", "Int8"},
        {"SMALLINT", "Int16"},
        {"INT", "Int32"},
        {"BIGINT", "Int64"},
        {"FLOAT", "Float32"},
        {"DOUBLE", "Float64"},
        {"VARCHAR", "Utf8"}}},
  };
  return kMappings;
}

const TypeTemplates &type_templates() {
  // RowTypeDUCKDB puts the quotes round a field name itself; the other row templates write the
  // name as it arrives, so any quotes must already be in it. Precision is tested against none, not
  // for truth, so a 0 is still written: base TIMESTAMP with precision 0 gives TIMESTAMP(0).
  static const TypeTemplates kTemplates = {
      {"RowType", "ROW<{% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %}>"},
      {"RowTypeDUCKDB", "ROW({% for field in fields %}\"{{field.name | lower}}\" {{field.field_type}}{{', ' if not loop.last}}{% endfor %})"},
      {"RowTypeTRINO", "ROW({% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %})"},
      {"RowTypeBIGQUERY", "STRUCT<{% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %}>"},
      {"RowTypeDATAFUSION", "STRUCT<{% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %}>"},
      {"RowTypeDATAFUSION_ARROW", "Struct({% for field in fields %}{{field.name | lower}} {{field.field_type}}{{', ' if not loop.last}}{% endfor %})"},
      {"ArrayType", "ARRAY<{{element_type}}>"},
      {"ArrayTypeDUCKDB", "{{element_type}}[]"},
      {"ArrayTypeTRINO", "ARRAY({{element_type}})"},
      {"ArrayTypeBIGQUERY", "ARRAY<{{element_type}}>"},
      {"ArrayTypeDATAFUSION", "ARRAY<{{element_type}}>"},
      {"ArrayTypeDATAFUSION_ARROW", "List({{element_type}})"},
      {"TimestampType", "{{base}}{% if precision is not none %}({{precision}}){% endif %}{% if with_time_zone %} WITH TIME ZONE{% endif %}"},
      {"DecimalType", "{{base}}({% if width is not none %}{{width}}{% endif %},{% if scale is not none %}{{scale}}{% endif %})"},
      {"ScalarTypeCORVEX", "{{name}}{% if entity is not none %}#{{entity}}{% endif %}"},
      {"ScalarType", "{{name}}"},
      {"IndexType", "INDEX({{key_type}})"},
  };
  return kTemplates;
}

const std::string *find_type_template(const std::string &key) {
  for (const auto &[k, v] : type_templates())
    if (k == key) return &v;
  return nullptr;
}

// May return a reference to `name` itself, so the argument must outlive the result. The match is
// exact and case-sensitive: VARCHAR becomes STRING for BIGQUERY, but stays VARCHAR for DUCKDB,
// whose only rename is INT.
const std::string &mapped_scalar_name(const std::string &name, LanguageEnum language) {
  const auto &m = type_mappings();
  auto lang = m.find(language);
  if (lang == m.end()) return name;
  auto it = lang->second.find(name);
  return it == lang->second.end() ? name : it->second;
}

std::string map_scalar_name(const std::string &name, LanguageEnum language) {
  // The return by value copies here, so the result does not depend on the lifetime of `name`.
  return mapped_scalar_name(name, language);
}

std::string get_data_type_string(const std::string &type, const std::string &language) {
  return map_scalar_name(type, shared::enum_lookup<LanguageEnum>(language));
}

std::string render_type_template(const std::string &key, const shared::ValueMap &values) {
  // Every template is compiled once, on first use, into a table that is
  // never changed afterwards: renders from any thread read it without a lock.
  static const std::unordered_map<std::string, std::shared_ptr<const tmpl::Template>> kCompiled = [] {
    std::unordered_map<std::string, std::shared_ptr<const tmpl::Template>> out;
    // The first call compiles the whole table, whichever key it asks for. If a compile throws, the
    // static stays uninitialised and the next call starts over.
    for (const auto &[k, source] : type_templates()) out.emplace(k, tmpl::compile(source));
    return out;
  }();
  auto it = kCompiled.find(key);
  // An unknown key throws here, whereas find_type_template() answers it with nullptr.
  if (it == kCompiled.end()) throw std::out_of_range("no type template " + key);
  return tmpl::render(*it->second, values);
}

namespace {

bool is_plain_identifier(const std::string &name) {
  if (name.empty()) return false;
  // The character functions take only unsigned char values or EOF; a negative char from a
  // non-ASCII byte would be undefined behaviour.
  unsigned char first = static_cast<unsigned char>(name[0]);
  if (!(std::isalpha(first) || first == '_')) return false;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '_')) return false;
  return true;
}

std::string double_char(const std::string &name, char q) {
  std::string out;
  for (char c : name) {
    out += c;
    if (c == q) out += q;
  }
  return out;
}

}  // namespace

std::string row_field_name_for_template(const std::string &name, LanguageEnum language) {
  // Must come before the plain-name test and add no outer quotes: a"b leaves as a""b, and the
  // template makes it "a""b".
  if (language == LanguageEnum::DUCKDB) return double_char(name, '"');
  if (is_plain_identifier(name)) return name;
  if (language == LanguageEnum::BIGQUERY) {
    std::string out = "`";
    for (char c : name) {
      // The backslash is escaped too, since it starts an escape inside BigQuery's backticks.
      if (c == '`' || c == '\\') out += '\\';
      out += c;
    }
    return out + "`";
  }
  return "\"" + double_char(name, '"') + "\"";
}

}  // namespace tarnwick::datamodel
