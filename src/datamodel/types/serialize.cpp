// Writing a type in a target language: nested types are written first, then
// the outer template of the type's class (the language's own key when it
// exists, else the class key) is rendered with them.
#include <string>

#include "datamodel/types/definitions.h"
#include "datamodel/error_codes.h"
#include "datamodel/types/type.h"
#include "shared/exceptions.h"

namespace tarnwick::datamodel {

using shared::Value;
using shared::ValueMap;

namespace {

constexpr int kMaxTypeDepth = 200;

std::string class_template_key(const std::string &cls, LanguageEnum language) {
  std::string specific = cls + std::string(shared::enum_name(language));
  return find_type_template(specific) ? specific : cls;
}

Value opt_int(const std::optional<int64_t> &o) { return o ? Value(*o) : Value(); }

std::string write(const Type &t, LanguageEnum language, const SerializeOptions &options, int depth_left,
                  int nesting);

std::string write_nested(const TypePtr &t, LanguageEnum language, const SerializeOptions &options, int depth_left,
                         int nesting) {
  if (!t) return "None";
  return write(*t, language, options, depth_left < 0 ? -1 : depth_left - 1, nesting + 1);
}

std::string write_scalar(const ScalarType &s, LanguageEnum language, const SerializeOptions &options) {
  std::string base = map_scalar_name(s.name, language);
  bool corvex = language == LanguageEnum::CORVEX;
  std::string entity_suffix = corvex && s.entity ? "#" + *s.entity : "";
  if (options.include_parameters && s.name == "DECIMAL" && (s.width || s.scale))
    return render_type_template("DecimalType", {{"base", base}, {"width", opt_int(s.width)}, {"scale", opt_int(s.scale)}}) +
           entity_suffix;
  if (options.include_parameters && s.name == "TIMESTAMP" && (s.precision || s.with_time_zone))
    return render_type_template("TimestampType", {{"base", base},
                                                  {"precision", opt_int(s.precision)},
                                                  {"with_time_zone", Value(s.with_time_zone)}}) +
           entity_suffix;
  if (corvex)
    return render_type_template("ScalarTypeCORVEX", {{"name", base}, {"entity", s.entity ? Value(*s.entity) : Value()}});
  return render_type_template("ScalarType", {{"name", base}});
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
    case TypeKind::Array: {
      if (outer_only) return "ARRAY";
      const auto &a = static_cast<const ArrayType &>(t);
      return render_type_template(class_template_key("ArrayType", language),
                                  {{"element_type", write_nested(a.element_type, language, options, depth_left, nesting)}});
    }
    case TypeKind::Row: {
      if (outer_only) return "ROW";
      shared::ValueList fields;
      for (const auto &f : static_cast<const RowType &>(t).fields)
        fields.push_back(Value(ValueMap{{"name", row_field_name_for_template(f->name, language)},
                                        {"field_type", write_nested(f->field_type, language, options, depth_left, nesting)}}));
      return render_type_template(class_template_key("RowType", language), {{"fields", Value(std::move(fields))}});
    }
    case TypeKind::Index: {
      if (outer_only) return "INDEX";
      const auto &i = static_cast<const IndexType &>(t);
      return render_type_template(class_template_key("IndexType", language),
                                  {{"key_type", write_nested(i.key_type, language, options, depth_left, nesting)}});
    }
  }
  return "UNKNOWN";
}

}  // namespace

std::string Type::serialize(LanguageEnum language, SerializeOptions options) const {
  return write(*this, language, options, options.depth, 0);
}

}  // namespace tarnwick::datamodel
