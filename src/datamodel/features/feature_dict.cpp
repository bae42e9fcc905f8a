// The JSON form of a feature record.
#include "datamodel/features/feature_dict.h"

#include "datamodel/features/converters.h"
#include "datamodel/types/type.h"
#include "shared/enum_base.h"

namespace tarnwick::datamodel {

namespace {

// Writes a feature out as a map of plain values. feature_to_dict sets the keys one after another
// in the order the fields are to appear, and calls itself for unnamed dependencies, so a tree of
// features comes out as nested maps. Unset optional fields pass through the two helper templates
// and appear as null, so a key is present even when its field has no value.
template <class E>
Value enum_or_null(const std::optional<E> &e) {
  return e ? Value(std::string(shared::enum_name(*e))) : Value();
}

template <class T>
Value optional_value(const std::optional<T> &v) {
  return v ? Value(*v) : Value();
}

}  // namespace

ValueMap feature_to_dict(const Feature &feature) {
  const Feature &f = feature;
  ValueMap out;
  out.set("name", f.name);
  out.set("function", f.function);
  out.set("params", Value(params_expr_to_params_dict(&f.params)));
  out.set("feature_type", f.feature_type ? Value(f.feature_type->serialize(shared::LanguageEnum::CORVEX)) : Value());
  out.set("signature", optional_value(f.signature));
  out.set("restrictions", f.restrictions);
  out.set("properties", f.properties);
  out.set("computed_properties", f.computed_properties);
  out.set("meta", f.meta);
  out.set("status", std::string(shared::enum_name(f.status)));
  out.set("description", optional_value(f.description));
  out.set("id", f.id ? Value(f.id->str()) : Value());
  ValueMap unnamed;
  // An entry without a feature keeps its name and gets null, so the key is not lost.
  for (const auto &[n, dep] : f.unnamed_dependencies) unnamed.set(n, dep ? Value(feature_to_dict(*dep)) : Value());
  out.set("unnamed_dependencies", Value(std::move(unnamed)));
  // Unset dependencies become null and an empty set becomes an empty map, so a reader can tell the
  // two apart.
  if (f.dependencies) {
    ValueMap deps;
    for (const auto &[n, v] : *f.dependencies) deps.set(n, v);
    out.set("dependencies", Value(std::move(deps)));
  } else {
    out.set("dependencies", Value());
  }
  out.set("formula", optional_value(f.formula));
  out.set("stylistic_form", enum_or_null(f.stylistic_form));
  out.set("chaining_operator", enum_or_null(f.chaining_operator));
  out.set("stylistic_details", f.stylistic_details);
  out.set("query_clause", enum_or_null(f.query_clause));
  out.set("declaration_order", optional_value(f.declaration_order));
  return out;
}

}  // namespace tarnwick::datamodel
