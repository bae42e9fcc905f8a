// Type kinds: predicates, families, equality, copies and the host object
// protocol through which templates and the Python bindings read types.
#include "datamodel/types/type.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_map>

#include "datamodel/error_codes.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

using shared::Value;

namespace {

// get_row_inner_type returns a reference, so for kinds without fields it needs an empty vector
// that outlives the call; a local one would dangle.
const std::vector<RowFieldPtr> kNoFields;

// Names are matched exactly by is_xxxint, and is_numeric rests on that answer. A name outside this
// list does not count as an integer type.
constexpr std::string_view kIntegerNames[] = {"TINYINT", "SMALLINT", "INT", "BIGINT"};

// The type passed in is not kept by the result. A callback that needs the type must capture its
// own shared pointer, as the lambdas in get_attr do.
Value bound(const Type &self, std::string name, std::function<Value(const shared::CallArgs &)> fn) {
  (void)self;
  return Value::callable(std::move(name), std::move(fn));
}

// Reads the language from the keyword or the first position. A missing argument and an unusable
// one fail differently: the first raises an ApplicationException with kLanguageRequired, the
// second a ValueError that quotes the given value.
LanguageEnum language_arg(const shared::CallArgs &args) {
  const Value *v = args.get("language", 0);
  if (!v) throw shared::ApplicationException(codes::kLanguageRequired, "serialize() needs a language");
  auto lang = shared::enum_cast<LanguageEnum>(*v);
  if (!lang) throw shared::ValueError(shared::py_repr(*v) + " is not a valid LanguageEnum");
  return *lang;
}

}  // namespace

// The kind is tested before the cast because casting another kind to ScalarType would be undefined
// behaviour. The comparison is exact and case-sensitive, so a scalar named "bigint" does not
// answer true to is_bigint.
bool Type::scalar_is(std::string_view n) const {
  return kind_ == TypeKind::Scalar && static_cast<const ScalarType &>(*this).name == n;
}

bool Type::is_xxxint() const {
  if (kind_ != TypeKind::Scalar) return false;
  const auto &n = static_cast<const ScalarType &>(*this).name;
  return std::find(std::begin(kIntegerNames), std::end(kIntegerNames), n) != std::end(kIntegerNames);
}

bool Type::is_array_of_rows() const {
  if (kind_ != TypeKind::Array) return false;
  const auto &e = static_cast<const ArrayType &>(*this).element_type;
  return e && e->is_row();
}

// Only the flag decides; the element type is not looked at.
bool Type::is_scd() const { return kind_ == TypeKind::Array && static_cast<const ArrayType &>(*this).scd; }

// An index without an element type counts as unique, which is what type_family_to_type(INDEX)
// builds. For an index exactly one of is_index_unique and is_index_multi is true, so a change to
// one condition must be mirrored in the other.
bool Type::is_index_unique() const {
  if (kind_ != TypeKind::Index) return false;
  const auto &e = static_cast<const IndexType &>(*this).element_type;
  return !e || !e->is_array();
}

bool Type::is_index_multi() const {
  if (kind_ != TypeKind::Index) return false;
  const auto &e = static_cast<const IndexType &>(*this).element_type;
  return e && e->is_array();
}

bool Type::is_scalar_extended() const {
  const Type *t = this;
  // Arrays of arrays of scalars are scalar-extended too; types are built by
  // code and parsers with bounded depth, so a loop suffices.
  while (t && t->is_array()) t = static_cast<const ArrayType *>(t)->element_type.get();
  // ARRAY<ARRAY<INT>> steps down twice to INT and answers true, while an array of rows stops at
  // the row and answers false. A missing element type leaves t null, which also answers false.
  return t && t->is_scalar();
}

DataTypeEnum Type::get_family() const {
  switch (kind_) {
    case TypeKind::Scalar: {
      const auto &n = static_cast<const ScalarType &>(*this).name;
      // A scalar whose name is no enum member is not an error here; it falls into UNSPECIFIED.
      if (auto e = shared::enum_find<DataTypeEnum>(n)) return *e;
      return DataTypeEnum::UNSPECIFIED;
    }
    case TypeKind::Array: {
      // This must come before the list lookup, or a history of rows would be reported as ARRAYROW
      // and lose its SCD family.
      if (is_scd()) return DataTypeEnum::SCD;
      const auto &e = static_cast<const ArrayType &>(*this).element_type;
      // An array of BIGINT looks up "ARRAYBIGINT" and yields that member if the enum has it, else
      // plain ARRAY. Arrays of arrays, and arrays with an unknown or missing element type, go
      // straight to ARRAY.
      if (e && (e->is_scalar() || e->is_row())) {
        if (auto list = shared::enum_find<DataTypeEnum>("ARRAY" + std::string(shared::enum_name(e->get_family()))))
          return *list;
      }
      return DataTypeEnum::ARRAY;
    }
    case TypeKind::Row: return DataTypeEnum::ROW;
    case TypeKind::Index: return DataTypeEnum::INDEX;
    case TypeKind::Unknown: return DataTypeEnum::UNKNOWN;
    case TypeKind::Empty: return DataTypeEnum::EMPTY;
  }
  return DataTypeEnum::UNKNOWN;
}

// The result shares ownership with the array and is not a copy, so changing it changes the array
// too. Use clone for an independent type. A null result can mean either another kind or an array
// whose element type is missing.
TypePtr Type::get_array_inner_type() const {
  return kind_ == TypeKind::Array ? static_cast<const ArrayType &>(*this).element_type : nullptr;
}

TypePtr Type::get_array_inner_type_scalar() const {
  auto inner = get_array_inner_type();
  return inner && inner->is_scalar() ? inner : nullptr;
}

// The reference points into the row itself and is valid only while the row lives and its fields
// are not replaced.
const std::vector<RowFieldPtr> &Type::get_row_inner_type() const {
  return kind_ == TypeKind::Row ? static_cast<const RowType &>(*this).fields : kNoFields;
}

// Two missing types are equal, and a missing type never equals a present one.
bool types_equal(const TypePtr &a, const TypePtr &b) {
  if (!a || !b) return !a && !b;
  return a->equals(*b);
}

bool Type::equals(const Type &other) const { return equals_impl(other, true); }
bool Type::equals_ignoring_entity(const Type &other) const { return equals_impl(other, false); }

bool Type::equals_impl(const Type &other, bool with_entity) const {
  // Iterative over the spine of nested arrays; rows recurse per field, which
  // is bounded by the nesting that the type parser admits.
  if (kind_ != other.kind_) return false;
  // The tag is compared at every level, because sub passes with_entity down. ARRAY<BIGINT#USERS>
  // and ARRAY<BIGINT> are therefore equal only through equals_ignoring_entity. The stylistic
  // details are left out of the comparison.
  if (with_entity && entity != other.entity) return false;
  auto sub = [&](const TypePtr &a, const TypePtr &b) {
    if (!a || !b) return !a && !b;
    return a->equals_impl(*b, with_entity);
  };
  switch (kind_) {
    case TypeKind::Scalar: {
      const auto &a = static_cast<const ScalarType &>(*this);
      const auto &b = static_cast<const ScalarType &>(other);
      // Absent parameters are not filled in with defaults: a DECIMAL without width and scale
      // differs from DECIMAL(18,3).
      return a.name == b.name && a.width == b.width && a.scale == b.scale && a.precision == b.precision &&
             a.with_time_zone == b.with_time_zone;
    }
    case TypeKind::Array: {
      const auto &a = static_cast<const ArrayType &>(*this);
      const auto &b = static_cast<const ArrayType &>(other);
      // Two arrays with the same elements still differ when only one of them is marked scd.
      return a.scd == b.scd && sub(a.element_type, b.element_type);
    }
    case TypeKind::Row: {
      const auto &a = static_cast<const RowType &>(*this).fields;
      const auto &b = static_cast<const RowType &>(other).fields;
      // Equal sizes are needed before the loop, which indexes both vectors with one counter.
      // Fields are compared by position, so the same fields in another order make a different row.
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i]->name != b[i]->name || !sub(a[i]->field_type, b[i]->field_type)) return false;
      return true;
    }
    case TypeKind::Index: {
      const auto &a = static_cast<const IndexType &>(*this);
      const auto &b = static_cast<const IndexType &>(other);
      return sub(a.key_type, b.key_type) && sub(a.element_type, b.element_type);
    }
    // These kinds hold nothing of their own; the kind and entity checks above have settled the
    // answer.
    case TypeKind::Unknown:
    case TypeKind::Empty: return true;
  }
  return false;
}

// Every clone calls this for the members held by Type, so a new common member must be added here
// or copies lose it. The stylistic details are copied deeply so that an edit to the copy's map
// does not reach the original.
void Type::copy_common_to(Type &target) const {
  target.entity = entity;
  target.stylistic_details = stylistic_details.deep_copy();
}

// Parameters are carried over one by one. A new member of ScalarType has to be added here, and in
// equals_impl if it is part of the type's identity.
TypePtr ScalarType::clone() const {
  auto t = std::make_shared<ScalarType>(name);
  t->width = width;
  t->scale = scale;
  t->precision = precision;
  t->with_time_zone = with_time_zone;
  copy_common_to(*t);
  return t;
}

// An omitted width or scale stays absent; the defaults 18 and 3 are applied by
// type_family_to_type, not here.
std::shared_ptr<ScalarType> ScalarType::decimal(std::optional<int64_t> width, std::optional<int64_t> scale) {
  auto t = std::make_shared<ScalarType>("DECIMAL");
  t->width = width;
  t->scale = scale;
  return t;
}

// Precision and time zone are independent: precision 3 with a time zone is written as the type
// name followed by "(3) WITH TIME ZONE", and either part may stand alone.
std::shared_ptr<ScalarType> ScalarType::timestamp(std::optional<int64_t> precision, bool with_time_zone) {
  auto t = std::make_shared<ScalarType>("TIMESTAMP");
  t->precision = precision;
  t->with_time_zone = with_time_zone;
  return t;
}

TypePtr ArrayType::clone() const {
  // The scd flag goes through the constructor; without it the copy would compare unequal to its
  // source.
  auto t = std::make_shared<ArrayType>(element_type ? element_type->clone() : nullptr, scd);
  copy_common_to(*t);
  return t;
}

TypePtr RowType::clone() const {
  std::vector<RowFieldPtr> copy;
  // Fields are shared objects, so each one is built anew. Copying only the vector would leave both
  // rows pointing at the same fields, and renaming one would show in the other.
  for (const auto &f : fields)
    copy.push_back(std::make_shared<RowField>(f->name, f->field_type ? f->field_type->clone() : nullptr));
  auto t = std::make_shared<RowType>(std::move(copy));
  copy_common_to(*t);
  return t;
}

TypePtr IndexType::clone() const {
  auto t = std::make_shared<IndexType>(key_type ? key_type->clone() : nullptr,
                                       element_type ? element_type->clone() : nullptr);
  copy_common_to(*t);
  return t;
}

TypePtr UnknownType::clone() const {
  auto t = std::make_shared<UnknownType>();
  copy_common_to(*t);
  return t;
}

TypePtr EmptyType::clone() const {
  auto t = std::make_shared<EmptyType>();
  copy_common_to(*t);
  return t;
}

std::string Type::type_name() const {
  switch (kind_) {
    case TypeKind::Scalar: return "ScalarType";
    case TypeKind::Array: return "ArrayType";
    case TypeKind::Row: return "RowType";
    case TypeKind::Index: return "IndexType";
    case TypeKind::Unknown: return "UnknownType";
    case TypeKind::Empty: return "EmptyType";
  }
  return "Type";
}

// CORVEX is the only language for which write_scalar appends the entity, so the tag shows up here.
// The text does not carry everything: neither the scd flag nor the element type of an index is
// written, so equal texts do not prove equal types. Compare with equals instead.
std::string Type::str() const { return serialize(LanguageEnum::CORVEX); }

std::string Type::repr() const { return type_name() + "(" + shared::py_repr_str(str()) + ")"; }

// A field whose type is not yet known prints as its name followed by "None".
std::string RowField::str() const { return name + " " + (field_type ? field_type->str() : "None"); }
std::string RowField::repr() const {
  return "RowField(name=" + shared::py_repr_str(name) + ", field_type=" + (field_type ? field_type->repr() : "None") +
         ")";
}

std::optional<Value> RowField::get_attr(std::string_view attr) const {
  if (attr == "name") return Value(name);
  // A missing type gives an empty Value, meaning the attribute exists without content, whereas
  // nullopt on the last line means there is no such attribute.
  if (attr == "field_type") return field_type ? Value(std::static_pointer_cast<shared::HostObject>(field_type)) : Value();
  return std::nullopt;
}

// Names are resolved in order: predicates, then the members and methods common to all kinds, then
// those of the type's own kind, then the fallback for "name". The first match wins, so a new name
// must not collide with an earlier one.
std::optional<Value> Type::get_attr(std::string_view attr) const {
  using Pred = bool (Type::*)() const;
  // Each entry is exposed as a callable, not as a ready boolean, so a reader has to call it. A
  // predicate becomes reachable by name only when it is listed here.
  static const std::pair<std::string_view, Pred> kPredicates[] = {
      {"is_scalar", &Type::is_scalar},       {"is_array", &Type::is_array},
      {"is_row", &Type::is_row},             {"is_unknown", &Type::is_unknown},
      {"is_empty", &Type::is_empty},         {"is_array_of_rows", &Type::is_array_of_rows},
      {"is_scd", &Type::is_scd},             {"is_index_unique", &Type::is_index_unique},
      {"is_index_multi", &Type::is_index_multi}, {"is_scalar_extended", &Type::is_scalar_extended},
      {"is_xxxint", &Type::is_xxxint},       {"is_tinyint", &Type::is_tinyint},
      {"is_smallint", &Type::is_smallint},   {"is_int", &Type::is_int},
      {"is_bigint", &Type::is_bigint},       {"is_xxxfloat", &Type::is_xxxfloat},
      {"is_float", &Type::is_float},         {"is_double", &Type::is_double},
      {"is_decimal", &Type::is_decimal},     {"is_numeric", &Type::is_numeric},
      {"is_boolean", &Type::is_boolean},     {"is_varchar", &Type::is_varchar},
      {"is_json", &Type::is_json},           {"is_date", &Type::is_date},
      {"is_timestamp", &Type::is_timestamp}, {"is_interval", &Type::is_interval},
      {"is_type", &Type::is_type},           {"is_feature", &Type::is_feature},
      {"is_query", &Type::is_query},         {"is_keyword", &Type::is_keyword},
      {"is_field", &Type::is_field},         {"is_unspecified", &Type::is_unspecified},
  };
  // The callables below may outlive the caller's reference, so they capture this shared pointer to
  // keep the type alive. It requires that the type is already owned by a shared pointer, as types
  // made with make_shared are.
  auto self = std::static_pointer_cast<const Type>(shared_from_this());
  for (const auto &predicate : kPredicates) {
    Pred p = predicate.second;
    if (predicate.first == attr)
      return bound(*this, std::string(predicate.first), [self, p](const shared::CallArgs &) { return Value(((*self).*p)()); });
  }

  auto obj = [](const TypePtr &t) { return t ? Value(std::static_pointer_cast<shared::HostObject>(t)) : Value(); };
  if (attr == "entity") return entity ? Value(*entity) : Value();
  if (attr == "stylistic_details") return stylistic_details;
  if (attr == "serialize")
    return bound(*this, "serialize", [self](const shared::CallArgs &args) {
      // Arguments that are not given leave the defaults in place: parameters included and no depth
      // limit.
      SerializeOptions o;
      if (const Value *ip = args.get("include_parameters", 1)) o.include_parameters = ip->truthy();
      // A depth that is not an integer is ignored and does not raise, so the limit stays at -1.
      if (const Value *d = args.get("depth", 2); d && d->is_int()) o.depth = static_cast<int>(d->as_int());
      return Value(self->serialize(language_arg(args), o));
    });
  if (attr == "get_family")
    return bound(*this, "get_family", [self](const shared::CallArgs &) { return shared::enum_value(self->get_family()); });
  if (attr == "get_entity")
    return bound(*this, "get_entity", [self](const shared::CallArgs &) {
      return self->entity ? Value(*self->entity) : Value();
    });
  if (attr == "get_array_inner_type")
    return bound(*this, "get_array_inner_type", [self, obj](const shared::CallArgs &) { return obj(self->get_array_inner_type()); });
  if (attr == "get_array_inner_type_scalar")
    return bound(*this, "get_array_inner_type_scalar",
                 [self, obj](const shared::CallArgs &) { return obj(self->get_array_inner_type_scalar()); });
  // Serves both the get_row_inner_type method and the fields attribute. Each call builds a new
  // list, but its items are the row's own field objects. Kinds other than rows give an empty list
  // through the method.
  auto fields_value = [self]() {
    shared::ValueList out;
    for (const auto &f : self->get_row_inner_type()) out.push_back(Value(std::static_pointer_cast<shared::HostObject>(f)));
    return Value(std::move(out));
  };
  if (attr == "get_row_inner_type")
    return bound(*this, "get_row_inner_type", [fields_value](const shared::CallArgs &) { return fields_value(); });

  // An attribute that belongs to another kind, such as width asked of an array, leaves the switch
  // and ends as nullopt.
  switch (kind_) {
    case TypeKind::Scalar: {
      const auto &s = static_cast<const ScalarType &>(*this);
      auto opt = [](const std::optional<int64_t> &o) { return o ? Value(*o) : Value(); };
      if (attr == "name") return Value(s.name);
      if (attr == "width") return opt(s.width);
      if (attr == "scale") return opt(s.scale);
      if (attr == "precision") return opt(s.precision);
      if (attr == "with_time_zone") return Value(s.with_time_zone);
      break;
    }
    case TypeKind::Array:
      if (attr == "element_type") return obj(static_cast<const ArrayType &>(*this).element_type);
      break;
    case TypeKind::Row:
      if (attr == "fields") return fields_value();
      break;
    case TypeKind::Index:
      if (attr == "key_type") return obj(static_cast<const IndexType &>(*this).key_type);
      if (attr == "element_type") return obj(static_cast<const IndexType &>(*this).element_type);
      break;
    default: break;
  }
  // Scalars have already answered with their own name, so this serves the other kinds: an array of
  // rows is named ARRAYROW if the enum has that member, and a row is named ROW.
  if (attr == "name") return Value(shared::enum_name(get_family()));
  return std::nullopt;
}

// The name is stored as given, with no change of case and no check that it is a known type.
std::shared_ptr<ScalarType> scalar(std::string name, std::optional<std::string> entity) {
  auto t = std::make_shared<ScalarType>(std::move(name));
  t->entity = std::move(entity);
  return t;
}
std::shared_ptr<ArrayType> array_of(TypePtr element) { return std::make_shared<ArrayType>(std::move(element)); }
RowFieldPtr row_field(std::string name, TypePtr type) { return std::make_shared<RowField>(std::move(name), std::move(type)); }
std::shared_ptr<RowType> row_of(std::vector<RowFieldPtr> fields) { return std::make_shared<RowType>(std::move(fields)); }

// Leaves 15 digits before the decimal point and 3 after it.
std::pair<int64_t, int64_t> get_decimal_default_width_and_scale() { return {18, 3}; }

namespace {

// The type families by name, indexed once: a family is named for every
// literal the parser makes, and the members are many.
std::optional<DataTypeEnum> find_family(std::string_view name) {
  static const std::unordered_map<std::string_view, DataTypeEnum> kByName = [] {
    std::unordered_map<std::string_view, DataTypeEnum> out;
    const shared::EnumDescriptor &d = shared::enum_descriptor<DataTypeEnum>();
    // The position in the descriptor is taken as the enum value, which holds only while the
    // members are numbered from 0 without gaps, in descriptor order. The keys are views, so the
    // descriptor's names must stay alive as long as this map.
    for (size_t i = 0; i < d.size; ++i) out.emplace(d.members[i], static_cast<DataTypeEnum>(i));
    return out;
  }();
  auto it = kByName.find(name);
  if (it == kByName.end()) return std::nullopt;
  return it->second;
}

}  // namespace

TypePtr type_family_to_type(std::string_view family) {
  const std::optional<DataTypeEnum> found = find_family(family);
  // An unknown name raises KeyError; it does not become an UNSPECIFIED scalar.
  if (!found) throw shared::KeyError(std::string(family));
  return type_family_to_type(*found);
}

TypePtr type_family_to_type(DataTypeEnum member) {
  // These members need their own cases because the code after the switch would otherwise make
  // scalars named "ROW" or "INDEX", or lose the scd flag and the decimal defaults.
  switch (member) {
    case DataTypeEnum::UNKNOWN: return std::make_shared<UnknownType>();
    case DataTypeEnum::EMPTY: return std::make_shared<EmptyType>();
    case DataTypeEnum::ROW: return std::make_shared<RowType>();
    // The bare family says nothing about its elements, so an unknown type stands in for them and
    // the element pointer is not null.
    case DataTypeEnum::ARRAY: return array_of(std::make_shared<UnknownType>());
    case DataTypeEnum::ARRAYROW: return array_of(std::make_shared<RowType>());
    case DataTypeEnum::SCD: return std::make_shared<ArrayType>(std::make_shared<RowType>(), true);
    case DataTypeEnum::INDEX: return std::make_shared<IndexType>(std::make_shared<UnknownType>());
    case DataTypeEnum::DECIMAL: {
      auto [w, s] = get_decimal_default_width_and_scale();
      return ScalarType::decimal(w, s);
    }
    default: break;
  }
  const std::string_view family = shared::enum_name(member);
  // List members wrap their element type ("ARRAYARRAYGENERIC" nests twice);
  // member names bound the recursion.
  if (family.size() > 5 && family.substr(0, 5) == "ARRAY")
    if (const std::optional<DataTypeEnum> element = find_family(family.substr(5)))
      return array_of(type_family_to_type(*element));
  // Reached by plain scalar names, and by a name that starts with ARRAY but whose remainder is no
  // member. The whole name then becomes the scalar's name.
  return std::make_shared<ScalarType>(std::string(family));
}

std::string create_field_name(const std::optional<std::string> &name, int64_t index,
                              const std::optional<std::string> &expr_source) {
  (void)expr_source;
  // An empty name counts as no name: index 0 then gives FIELD_1 and index 2 gives FIELD_3. A given
  // name is returned unchanged, without passing through standardize_identifier.
  if (name && !name->empty()) return *name;
  return "FIELD_" + std::to_string(index + 1);
}

// Quoted and unquoted parts may alternate within one text: ab"cD""e"f becomes ABcD"eF. A quote
// that is never closed raises no error; the rest of the text simply keeps its case.
std::string standardize_identifier(std::string_view text) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      // Inside quotes a doubled quote stands for one literal quote, and the extra step skips its
      // second half, which would otherwise close the quoted part. Outside quotes the same pair
      // opens and closes an empty part and adds nothing.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        out += '"';
        ++i;
        continue;
      }
      quoted = !quoted;
      continue;
    }
    // The cast to unsigned char matters because toupper is undefined for negative values, which
    // bytes above 127 become where char is signed.
    out += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace tarnwick::datamodel
