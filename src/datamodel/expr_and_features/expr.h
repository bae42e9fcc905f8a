// Expressions: the values of feature parameters. Literals, identifiers
// (feature references), arrays, rows and the empty expression that stands
// for an omitted parameter. Expressions are shared reference objects: two
// parameters may hold the very same expression, and rewrites change them in
// place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "datamodel/types/type.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::datamodel {

using shared::ExpressionTypeEnum;

class Expr;
class Feature;
class LocalFeatures;
using ExprPtr = std::shared_ptr<Expr>;
using FeaturePtr = std::shared_ptr<Feature>;

namespace detail {
// The written forms of the expressions that have one, each in a numbered
// slot of one store shared by every thread (slot 0 is none). A slot's value
// is read and changed only through the one expression that holds it.
uint32_t hold_written_form(shared::Value v);
void drop_written_form(uint32_t slot);
shared::Value &written_form_at(uint32_t slot);
}  // namespace detail

// How an expression was written (formatting hints): a map or null, read
// and assigned as a host value. Most expressions have none, so the value
// is held out of line, in the store above, and an expression holds only the
// number of its slot: four bytes beside its kind.
class WrittenForm {
 public:
  WrittenForm() = default;
  WrittenForm(const WrittenForm &other) : slot_(other.slot_ ? detail::hold_written_form(other.value()) : 0) {}
  WrittenForm(WrittenForm &&other) noexcept : slot_(other.slot_) { other.slot_ = 0; }
  ~WrittenForm() {
    if (slot_) detail::drop_written_form(slot_);
  }
  WrittenForm &operator=(const WrittenForm &other) {
    if (this != &other) *this = other.value();
    return *this;
  }
  WrittenForm &operator=(WrittenForm &&other) noexcept {
    if (this != &other) {
      if (slot_) detail::drop_written_form(slot_);
      slot_ = other.slot_;
      other.slot_ = 0;
    }
    return *this;
  }
  WrittenForm &operator=(shared::Value v) {
    if (v.is_null()) {
      if (slot_) detail::drop_written_form(std::exchange(slot_, 0));
    } else if (slot_) {
      detail::written_form_at(slot_) = std::move(v);
    } else {
      slot_ = detail::hold_written_form(std::move(v));
    }
    return *this;
  }

  const shared::Value &value() const { return slot_ ? detail::written_form_at(slot_) : null_value(); }
  operator const shared::Value &() const { return value(); }

  // A held value is never null: assigning null lets the slot go.
  bool is_null() const { return !slot_; }
  bool is_map() const { return slot_ && value().is_map(); }
  bool truthy() const { return slot_ && value().truthy(); }
  shared::ValueMap &as_map() const { return value().as_map(); }
  bool operator==(const shared::Value &other) const { return value() == other; }

 private:
  static const shared::Value &null_value() {
    static const shared::Value kNull;
    return kNull;
  }
  uint32_t slot_ = 0;
};

class Expr : public shared::HostObject {
 public:
  Expr(ExpressionTypeEnum kind, TypePtr type) : kind(kind), type(std::move(type)) {}

  const ExpressionTypeEnum kind;
  // How the expression was written (formatting hints); a map or null. Held
  // beside the kind, so that the two fill one word.
  WrittenForm stylistic_details;
  TypePtr type;  // may be null

  // --- kind tests ---
  bool is_literal() const { return kind == ExpressionTypeEnum::LITERAL; }
  bool is_identifier() const { return kind == ExpressionTypeEnum::IDENTIFIER; }
  bool is_array() const { return kind == ExpressionTypeEnum::ARRAY; }
  bool is_row() const { return kind == ExpressionTypeEnum::ROW; }
  bool is_empty() const { return kind == ExpressionTypeEnum::EMPTY; }
  bool is_not_empty() const { return !is_empty(); }
  // Truth test: an empty expression is false, every other true.
  bool truthy() const { return !is_empty(); }

  // --- readers ---
  // A literal's value; an identifier's name; an array's element values; null for empty.
  virtual shared::Value get_value() const = 0;
  // The name an identifier refers to; ApplicationException for other kinds.
  const std::string &get_value_identifier() const;
  std::string get_value_str() const;
  int64_t get_value_int() const;
  bool get_value_bool() const;
  // The type a type literal holds; ApplicationException otherwise.
  TypePtr get_value_type() const;
  // The feature a literal holds (FEATURE literals), or nullptr.
  FeaturePtr get_value_feature() const;
  // The name of the feature this expression refers to.
  std::string get_value_feature_name() const;

  // The elements of an array or row, in order (empty for other kinds).
  std::vector<ExprPtr> get_inner_exprs(const LocalFeatures *local_features = nullptr) const;
  // Their values: names for identifiers, literal values, null for empty items.
  shared::ValueList get_inner_values(const LocalFeatures *local_features = nullptr) const;

  // The expression's type; an identifier without its own type takes the
  // type of the feature it names in `local_features`.
  TypePtr get_type(const LocalFeatures *local_features = nullptr) const;
  void set_type(TypePtr t) { type = std::move(t); }

  // A JSON text of the expression ({"kind":..., "type":..., "value":...}).
  std::string to_json() const;
  // An independent copy of the expression tree; its types and written-form
  // details, which are replaced and never changed in place, are shared. So
  // are the unchanging leaves among an array's or row's elements.
  virtual ExprPtr clone() const = 0;

  // Structural equality (kinds, types and values).
  bool equals(const Expr &other) const;

  std::string type_name() const override;
  std::string str() const override;
  std::string repr() const override;
  std::optional<shared::Value> get_attr(std::string_view name) const override;
};

class LiteralExpr : public Expr {
 public:
  LiteralExpr(shared::Value value, TypePtr type) : Expr(ExpressionTypeEnum::LITERAL, std::move(type)), value(std::move(value)) {}
  shared::Value value;
  shared::Value get_value() const override { return value; }
  ExprPtr clone() const override;
};

class IdentifierExpr : public Expr {
 public:
  explicit IdentifierExpr(std::string value, TypePtr type = nullptr)
      : Expr(ExpressionTypeEnum::IDENTIFIER, std::move(type)), value(std::move(value)) {}
  std::string value;
  shared::Value get_value() const override { return shared::Value(value); }
  ExprPtr clone() const override;
};

// Arrays and rows hold their elements in order; `value` may be changed in place.
class ArrayExpr : public Expr {
 public:
  explicit ArrayExpr(std::vector<ExprPtr> value = {}, TypePtr type = nullptr,
                     ExpressionTypeEnum kind = ExpressionTypeEnum::ARRAY)
      : Expr(kind, std::move(type)), value(std::move(value)) {}
  // Releases nested arrays and rows with an explicit stack, so that dropping
  // an expression nested to any depth cannot overflow the call stack.
  ~ArrayExpr() override;
  std::vector<ExprPtr> value;
  shared::Value get_value() const override;
  ExprPtr clone() const override;
};

class RowExpr : public ArrayExpr {
 public:
  explicit RowExpr(std::vector<ExprPtr> value = {}, TypePtr type = nullptr)
      : ArrayExpr(std::move(value), std::move(type), ExpressionTypeEnum::ROW) {}
  ExprPtr clone() const override;
};

class EmptyExpr : public Expr {
 public:
  explicit EmptyExpr(TypePtr type = nullptr) : Expr(ExpressionTypeEnum::EMPTY, std::move(type)) {}
  shared::Value get_value() const override { return shared::Value(); }
  ExprPtr clone() const override;
};

bool exprs_equal(const ExprPtr &a, const ExprPtr &b);

// `e` as an array or row, or nullptr: told by its kind and class before
// dynamic_cast is asked (arrays and rows are read on every walk of a tree).
inline const ArrayExpr *as_array_expr(const Expr &e) {
  if (e.kind == ExpressionTypeEnum::ARRAY || e.kind == ExpressionTypeEnum::ROW) return static_cast<const ArrayExpr *>(&e);
  const std::type_info &cls = typeid(e);
  if (cls == typeid(LiteralExpr) || cls == typeid(IdentifierExpr) || cls == typeid(EmptyExpr)) return nullptr;
  return dynamic_cast<const ArrayExpr *>(&e);
}
inline ArrayExpr *as_array_expr(Expr &e) {
  return const_cast<ArrayExpr *>(as_array_expr(static_cast<const Expr &>(e)));
}

// Whether a copy may hold `e` itself: an empty expression, or a literal of a
// scalar or a type. Nothing changes those in place once built (only
// identifiers are retyped, and trees are changed by replacing elements).
bool unchanging_leaf(const Expr &e);

// Factories of common expressions.
namespace Expression {
ExprPtr Empty();
ExprPtr Identifier(const std::string &name);
// The same, taking the name (no copy of a name made for it).
ExprPtr Identifier(std::string &&name);
ExprPtr IdentifierList(const std::vector<std::string> &names);
// A literal of the given family (a DataTypeEnum member) or type.
ExprPtr Literal(shared::Value value, shared::DataTypeEnum type);
ExprPtr Literal(shared::Value value, TypePtr type);
ExprPtr LiteralType(TypePtr type);
ExprPtr LiteralVarchar(const std::string &text);
ExprPtr LiteralBigint(int64_t value);
ExprPtr LiteralField(const std::string &name);
ExprPtr LiteralFieldList(const std::vector<std::string> &names);
// A FEATURE literal naming a feature, or holding the feature itself.
ExprPtr LiteralFeature(const std::string &name);
ExprPtr LiteralFeature(FeaturePtr feature);
}  // namespace Expression

// The parts of an interval literal's text ("1 YEAR 2 MONTHS", "P1Y2M3DT4H",
// "3 days 04:05:06.5"): years, months, days, hours, minutes, seconds,
// milliseconds, microseconds, nanoseconds.
std::vector<int64_t> deserialize_interval(std::string_view text);

}  // namespace tarnwick::datamodel
