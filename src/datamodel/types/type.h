// The type model: scalar, array, row, index, unknown and empty types.
//
// Types are shared reference objects (TypePtr) so that a feature, an
// expression and a template can hold the same type; equality is structural.
// Every kind answers every predicate. The entity tag (BIGINT#USERS) and the
// stylistic details (how the type was written) are carried along but only
// the entity takes part in equality.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::datamodel {

using shared::DataTypeEnum;
using shared::LanguageEnum;

class Type;
class RowField;
using TypePtr = std::shared_ptr<Type>;
using RowFieldPtr = std::shared_ptr<RowField>;

enum class TypeKind { Scalar, Array, Row, Index, Unknown, Empty };

// Options of Type::serialize.
struct SerializeOptions {
  bool include_parameters = true;  // false: DECIMAL and TIMESTAMP by their bare name
  int depth = -1;                  // 0: the outer level only; -1: no limit
};

class Type : public shared::HostObject {
 public:
  explicit Type(TypeKind kind) : kind_(kind) {}
  TypeKind kind() const { return kind_; }

  // Entity tag of the type (BIGINT#USERS), or nullopt.
  std::optional<std::string> entity;
  // How the type was written (keyword, brackets, explicit parameters); a map or null.
  shared::Value stylistic_details;

  // --- kind predicates ---
  bool is_scalar() const { return kind_ == TypeKind::Scalar; }
  bool is_array() const { return kind_ == TypeKind::Array; }
  bool is_row() const { return kind_ == TypeKind::Row; }
  bool is_index() const { return kind_ == TypeKind::Index; }
  bool is_unknown() const { return kind_ == TypeKind::Unknown; }
  bool is_empty() const { return kind_ == TypeKind::Empty; }
  bool is_array_of_rows() const;
  bool is_scd() const;
  bool is_index_unique() const;
  bool is_index_multi() const;
  // Scalars, and arrays whose elements are (recursively) scalars.
  bool is_scalar_extended() const;

  // --- scalar-name predicates (false for every other kind) ---
  bool is_xxxint() const;
  bool is_tinyint() const { return scalar_is("TINYINT"); }
  bool is_smallint() const { return scalar_is("SMALLINT"); }
  bool is_int() const { return scalar_is("INT"); }
  bool is_bigint() const { return scalar_is("BIGINT"); }
  bool is_xxxfloat() const { return is_float() || is_double(); }
  bool is_float() const { return scalar_is("FLOAT"); }
  bool is_double() const { return scalar_is("DOUBLE"); }
  bool is_decimal() const { return scalar_is("DECIMAL"); }
  bool is_numeric() const { return is_xxxint() || is_xxxfloat() || is_decimal(); }
  bool is_boolean() const { return scalar_is("BOOLEAN"); }
  bool is_varchar() const { return scalar_is("VARCHAR"); }
  bool is_json() const { return scalar_is("JSON"); }
  bool is_date() const { return scalar_is("DATE"); }
  bool is_timestamp() const { return scalar_is("TIMESTAMP"); }
  bool is_interval() const { return scalar_is("INTERVAL"); }
  bool is_type() const { return scalar_is("TYPE"); }
  bool is_feature() const { return scalar_is("FEATURE"); }
  bool is_query() const { return scalar_is("QUERY"); }
  bool is_keyword() const { return scalar_is("KEYWORD"); }
  bool is_field() const { return scalar_is("FIELD"); }
  bool is_unspecified() const { return scalar_is("UNSPECIFIED"); }

  // The DataTypeEnum family: the scalar's member, ARRAY<member> for arrays
  // of scalars with a list member, ARRAY, ROW, INDEX, UNKNOWN, EMPTY.
  DataTypeEnum get_family() const;
  std::optional<std::string> get_entity() const { return entity; }

  // Element type of an array (nullptr for other kinds).
  TypePtr get_array_inner_type() const;
  // Element type of an array of scalars (nullptr otherwise).
  TypePtr get_array_inner_type_scalar() const;
  // Fields of a row (empty for other kinds).
  const std::vector<RowFieldPtr> &get_row_inner_type() const;

  // The type's text in `language` (see types/definitions.h).
  std::string serialize(LanguageEnum language, SerializeOptions options = {}) const;
  // The same text, by reference, for a scalar without parameters or entity
  // (the text is its name as the language writes it); nullptr for any other
  // type, which serialize writes.
  const std::string *plain_scalar_text(LanguageEnum language) const;

  // Structural equality, entity tags included (or ignored).
  bool equals(const Type &other) const;
  bool equals_ignoring_entity(const Type &other) const;
  // An independent copy of the whole type tree.
  virtual TypePtr clone() const = 0;

  // Host object protocol: str() is the CORVEX text, repr() a constructor form.
  std::string type_name() const override;
  std::string str() const override;
  std::string repr() const override;
  std::optional<shared::Value> get_attr(std::string_view name) const override;

 protected:
  bool scalar_is(std::string_view name) const;
  bool equals_impl(const Type &other, bool with_entity) const;
  void copy_common_to(Type &target) const;

 private:
  TypeKind kind_;
};

class ScalarType : public Type {
 public:
  explicit ScalarType(std::string name) : Type(TypeKind::Scalar), name(std::move(name)) {}
  // DECIMAL(width, scale).
  static std::shared_ptr<ScalarType> decimal(std::optional<int64_t> width, std::optional<int64_t> scale);
  // TIMESTAMP(precision) [WITH TIME ZONE].
  static std::shared_ptr<ScalarType> timestamp(std::optional<int64_t> precision, bool with_time_zone);

  std::string name;
  std::optional<int64_t> width;
  std::optional<int64_t> scale;
  std::optional<int64_t> precision;
  bool with_time_zone = false;

  TypePtr clone() const override;
};

class ArrayType : public Type {
 public:
  explicit ArrayType(TypePtr element_type, bool scd = false)
      : Type(TypeKind::Array), element_type(std::move(element_type)), scd(scd) {}
  TypePtr element_type;
  // A slowly-changing-dimension value: an array of rows read as a history.
  bool scd = false;
  TypePtr clone() const override;
};

class RowField : public shared::HostObject {
 public:
  RowField(std::string name, TypePtr field_type) : name(std::move(name)), field_type(std::move(field_type)) {}
  std::string name;
  TypePtr field_type;  // may be null while unknown
  std::string type_name() const override { return "RowField"; }
  std::string str() const override;
  std::string repr() const override;
  std::optional<shared::Value> get_attr(std::string_view name) const override;
};

class RowType : public Type {
 public:
  explicit RowType(std::vector<RowFieldPtr> fields = {}) : Type(TypeKind::Row), fields(std::move(fields)) {}
  std::vector<RowFieldPtr> fields;
  TypePtr clone() const override;
};

// An index over an array of rows: key type to the row (unique) or to an
// array of rows (multi).
class IndexType : public Type {
 public:
  IndexType(TypePtr key_type, TypePtr element_type = nullptr)
      : Type(TypeKind::Index), key_type(std::move(key_type)), element_type(std::move(element_type)) {}
  TypePtr key_type;
  TypePtr element_type;
  TypePtr clone() const override;
};

class UnknownType : public Type {
 public:
  UnknownType() : Type(TypeKind::Unknown) {}
  TypePtr clone() const override;
};

class EmptyType : public Type {
 public:
  EmptyType() : Type(TypeKind::Empty) {}
  TypePtr clone() const override;
};

// Shorthands.
std::shared_ptr<ScalarType> scalar(std::string name, std::optional<std::string> entity = std::nullopt);
std::shared_ptr<ArrayType> array_of(TypePtr element);
RowFieldPtr row_field(std::string name, TypePtr type);
std::shared_ptr<RowType> row_of(std::vector<RowFieldPtr> fields);

// Equality of two possibly-null types.
bool types_equal(const TypePtr &a, const TypePtr &b);

// Width and scale that a DECIMAL written without parameters gets.
std::pair<int64_t, int64_t> get_decimal_default_width_and_scale();

// The type of a DataTypeEnum member given by name ("BIGINT", "ARRAYVARCHAR").
TypePtr type_family_to_type(std::string_view family);
TypePtr type_family_to_type(DataTypeEnum family);

// Name of the i-th (0-based) field of a row built from expressions: the
// given name, else one made from the 1-based position and the source text.
std::string create_field_name(const std::optional<std::string> &name, int64_t index,
                              const std::optional<std::string> &expr_source = std::nullopt);

// The normal form of an identifier: upper case outside double quotes, the
// quotes removed.
std::string standardize_identifier(std::string_view text);

}  // namespace tarnwick::datamodel
