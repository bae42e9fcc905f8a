// Writing a type in a target language: nested types are written first, then
// the outer template of the type's class (the language's own key when it
// exists, else the class key) is rendered with them.
#include <string>

#include "datamodel/types/definitions.h"
#include "datamodel/error_codes.h"
#include "datamodel/types/type.h"
#include "shared/exceptions.h"
#include "template/methods.h"

namespace tarnwick::datamodel {

using shared::Value;
using shared::ValueMap;

namespace {

constexpr int kMaxTypeDepth = 200;

std::string class_template_key(const std::string &cls, LanguageEnum language) {
  std::string specific = cls + std::string(shared::enum_name(language));
  return find_type_template(specific) ? specific : cls;
}

// The type templates (definitions.cpp) written out: every type text is made
// exactly as rendering its template would make it, without a render per
// node. The outer forms of rows and arrays differ by language; a language
// without a form of its own takes the class's.
enum class Outer { Default, Duckdb, Trino, Bigquery, Datafusion, DatafusionArrow };

Outer outer_form(const char *cls, LanguageEnum language) {
  const std::string key = class_template_key(cls, language);
  const std::string_view suffix = std::string_view(key).substr(std::string_view(cls).size());
  if (suffix == "DUCKDB") return Outer::Duckdb;
  if (suffix == "TRINO") return Outer::Trino;
  if (suffix == "BIGQUERY") return Outer::Bigquery;
  if (suffix == "DATAFUSION") return Outer::Datafusion;
  if (suffix == "DATAFUSION_ARROW") return Outer::DatafusionArrow;
  return Outer::Default;
}

void append_int(std::string &out, int64_t v) { out += std::to_string(v); }

std::string write(const Type &t, LanguageEnum language, const SerializeOptions &options, int depth_left,
                  int nesting);

std::string write_nested(const TypePtr &t, LanguageEnum language, const SerializeOptions &options, int depth_left,
                         int nesting) {
  if (!t) return "None";
  return write(*t, language, options, depth_left < 0 ? -1 : depth_left - 1, nesting + 1);
}

std::string write_scalar(const ScalarType &s, LanguageEnum language, const SerializeOptions &options) {
  std::string out = map_scalar_name(s.name, language);
  const bool corvex = language == LanguageEnum::CORVEX;
  // Most scalars carry no parameter and no entity: their name is their text.
  if (!s.width && !s.scale && !s.precision && !s.with_time_zone && !s.entity) return out;
  if (options.include_parameters && s.name == "DECIMAL" && (s.width || s.scale)) {
    out += '(';
    if (s.width) append_int(out, *s.width);
    out += ',';
    if (s.scale) append_int(out, *s.scale);
    out += ')';
  } else if (options.include_parameters && s.name == "TIMESTAMP" && (s.precision || s.with_time_zone)) {
    if (s.precision) {
      out += '(';
      append_int(out, *s.precision);
      out += ')';
    }
    if (s.with_time_zone) out += " WITH TIME ZONE";
  }
  if (corvex && s.entity) {
    out += '#';
    out += *s.entity;
  }
  return out;
}

// Appends a row field's name as the row template writes it (the name as
// the language quotes it, lower-cased). ASCII names, the usual ones, are
// written byte by byte: quoting leaves their letters as they are.
void append_field_name(std::string &out, const std::string &name, LanguageEnum language) {
  const bool duckdb = language == LanguageEnum::DUCKDB;
  bool direct = !name.empty() || duckdb;
  for (size_t i = 0; direct && i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) direct = false;
    else if (!duckdb)
      direct = c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (i > 0 && c >= '0' && c <= '9');
  }
  if (!direct) {
    out += tmpl::py_lower(row_field_name_for_template(name, language));
    return;
  }
  // Copied (at once when it holds no quote, as most names), then lowered in
  // place.
  const size_t at = out.size();
  if (name.find('"') == std::string::npos) {
    out += name;
  } else {
    for (char c : name) {
      if (c == '"') out += '"';  // DuckDB doubles the quote (no other language gets here with one)
      out += c;
    }
  }
  for (size_t i = at; i < out.size(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + ('a' - 'A'));
}

std::string write_row(const RowType &row, LanguageEnum language, const SerializeOptions &options, int depth_left,
                      int nesting) {
  const Outer form = outer_form("RowType", language);
  std::string out;
  switch (form) {
    case Outer::Duckdb:
    case Outer::Trino: out = "ROW("; break;
    case Outer::Bigquery:
    case Outer::Datafusion: out = "STRUCT<"; break;
    case Outer::DatafusionArrow: out = "Struct("; break;
    case Outer::Default: out = "ROW<"; break;
  }
  bool first = true;
  for (const auto &f : row.fields) {
    if (!first) out += ", ";
    first = false;
    if (form == Outer::Duckdb) {
      out += '"';
      append_field_name(out, f->name, language);
      out += "\" ";
    } else {
      append_field_name(out, f->name, language);
      out += ' ';
    }
    out += write_nested(f->field_type, language, options, depth_left, nesting);
  }
  out += form == Outer::Bigquery || form == Outer::Datafusion || form == Outer::Default ? '>' : ')';
  return out;
}

std::string write_array(const ArrayType &a, LanguageEnum language, const SerializeOptions &options, int depth_left,
                        int nesting) {
  const std::string element = write_nested(a.element_type, language, options, depth_left, nesting);
  switch (outer_form("ArrayType", language)) {
    case Outer::Duckdb: return element + "[]";
    case Outer::Trino: return "ARRAY(" + element + ")";
    case Outer::DatafusionArrow: return "List(" + element + ")";
    case Outer::Bigquery:
    case Outer::Datafusion:
    case Outer::Default: break;
  }
  return "ARRAY<" + element + ">";
}

std::string write(const Type &t, LanguageEnum language, const SerializeOptions &options, int depth_left,
                  int nesting) {
  if (nesting > kMaxTypeDepth)
    throw shared::ApplicationException(codes::kTypeTooDeep, "Type nesting exceeds " + std::to_string(kMaxTypeDepth) + " levels");
  bool outer_only = depth_left == 0;
  switch (t.kind()) {
    case TypeKind::Scalar: return write_scalar(static_cast<const ScalarType &>(t), language, options);
    case TypeKind::Unknown: return "UNKNOWN";
    case TypeKind::Empty: return "EMPTY";
    case TypeKind::Array:
      if (outer_only) return "ARRAY";
      return write_array(static_cast<const ArrayType &>(t), language, options, depth_left, nesting);
    case TypeKind::Row:
      if (outer_only) return "ROW";
      return write_row(static_cast<const RowType &>(t), language, options, depth_left, nesting);
    case TypeKind::Index: {
      if (outer_only) return "INDEX";
      const auto &i = static_cast<const IndexType &>(t);
      return "INDEX(" + write_nested(i.key_type, language, options, depth_left, nesting) + ")";
    }
  }
  return "UNKNOWN";
}

}  // namespace

const std::string *Type::plain_scalar_text(LanguageEnum language) const {
  if (kind() != TypeKind::Scalar) return nullptr;
  const auto &s = static_cast<const ScalarType &>(*this);
  // write_scalar's first answer: a scalar without parameters or entity.
  if (s.width || s.scale || s.precision || s.with_time_zone || s.entity) return nullptr;
  return &mapped_scalar_name(s.name, language);
}

std::string Type::serialize(LanguageEnum language, SerializeOptions options) const {
  return write(*this, language, options, options.depth, 0);
}

}  // namespace tarnwick::datamodel
