// Type unification and widening.
#include "datamodel/types/unification.h"

#include <algorithm>
#include <string_view>

#include "datamodel/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

namespace {

// Gives the place of an integer type in the widening order, 0 for TINYINT to 3 for BIGINT, by name
// for scalars and by family otherwise. A scalar whose name is none of the four still gets the
// family lookup; a type found by neither raises an ApplicationException rather than getting a
// rank.
int integer_rank(const Type &t) {
  // A scalar's family is the member of its name: the four names are
  // compared first, without the lookup of the member.
  if (t.is_scalar()) {
    static constexpr std::string_view kNames[] = {"TINYINT", "SMALLINT", "INT", "BIGINT"};
    const std::string &name = static_cast<const ScalarType &>(t).name;
    for (int i = 0; i < 4; ++i)
      if (kNames[i] == name) return i;
  }
  static const DataTypeEnum kOrder[] = {DataTypeEnum::TINYINT, DataTypeEnum::SMALLINT, DataTypeEnum::INT,
                                        DataTypeEnum::BIGINT};
  DataTypeEnum family = t.get_family();
  for (int i = 0; i < 4; ++i)
    if (kOrder[i] == family) return i;
  throw shared::ApplicationException(codes::kTypeFamilyNotXxxint,
                                     "Type " + t.repr() + " is an integer type outside the integer order");
}

std::string debug_text(const TypePtr &t) { return t ? t->repr() : "None"; }

// Shared limit on row recursion in key_of and widen, so a very deep type ends in an exception and
// not in an exhausted stack.
constexpr int kMaxRowNesting = 200;

// Drops what widening can reconcile and keeps the rest: ROW<a INT, b DECIMAL(10,2)> and ROW<a
// BIGINT, b DECIMAL(8,4)> both give "ROW<a XXXINT, b DECIMAL>". Field names and their order stay
// in the key, so rows differing in them do not match. Only rows are opened this way; the remaining
// types are compared by their full text.
std::string key_of(const TypePtr &t, int nesting) {
  if (nesting > kMaxRowNesting) throw shared::ApplicationException(codes::kTypeTooDeep, "Type nesting too deep to compare");
  if (!t) return "None";
  if (t->is_decimal()) return "DECIMAL";
  if (t->is_xxxint()) return "XXXINT";
  if (t->is_row()) {
    std::string out = "ROW<";
    bool first = true;
    for (const auto &f : t->get_row_inner_type()) {
      if (!first) out += ", ";
      first = false;
      out += f->name + " " + key_of(f->field_type, nesting + 1);
    }
    return out + ">";
  }
  return t->serialize(LanguageEnum::CORVEX);
}

// Relies on equal keys: a pair that no rule covers is answered with a, without a check that b
// fits.
TypePtr widen(const TypePtr &a, const TypePtr &b, int nesting) {
  if (nesting > kMaxRowNesting) throw shared::ApplicationException(codes::kTypeTooDeep, "Type nesting too deep to widen");
  // Two scalars of one name (the elements of most lists) widen to the first,
  // as the integer rule below answers too; DECIMAL takes the widest width.
  if (a && b && a->is_scalar() && b->is_scalar()) {
    const std::string &name = static_cast<const ScalarType &>(*a).name;
    if (name == static_cast<const ScalarType &>(*b).name && std::string_view(name) != "DECIMAL") return a;
  }
  if (a && a->is_decimal() && b && b->is_decimal()) {
    auto sa = std::dynamic_pointer_cast<ScalarType>(a);
    auto sb = std::dynamic_pointer_cast<ScalarType>(b);
    // A DECIMAL with an unset width or scale cannot be widened, even against an identical one.
    if (!sa || !sb || !sa->width || !sa->scale || !sb->width || !sb->scale)
      throw shared::ApplicationException(codes::kDecimalWithoutWidthOrScale,
                                         "Cannot widen " + debug_text(a) + " and " + debug_text(b));
    // Width and scale are taken separately: DECIMAL(10,2) with DECIMAL(8,4) gives DECIMAL(10,4).
    return ScalarType::decimal(std::max(*sa->width, *sb->width), std::max(*sa->scale, *sb->scale));
  }
  if (a && a->is_xxxint() && b && b->is_xxxint()) return get_xxxint_type_from_xxxint_types(a, b);
  if (a && a->is_row() && b && b->is_row()) {
    const auto &fa = a->get_row_inner_type();
    const auto &fb = b->get_row_inner_type();
    std::vector<RowFieldPtr> fields;
    // Fields pair by position and keep the name from a. Rows with equal keys have equal counts;
    // min keeps the index in range for others.
    for (size_t i = 0; i < std::min(fa.size(), fb.size()); ++i)
      fields.push_back(row_field(fa[i]->name, widen(fa[i]->field_type, fb[i]->field_type, nesting + 1)));
    return row_of(std::move(fields));
  }
  return a;
}

}  // namespace

TypePtr get_xxxint_type_from_xxxint_types(const TypePtr &expr1_type, const TypePtr &expr2_type) {
  if (!expr1_type || !expr1_type->is_xxxint() || !expr2_type || !expr2_type->is_xxxint())
    throw shared::ApplicationException(codes::kTypeNotXxxint, "Type expr1_type=" + debug_text(expr1_type) +
                                                              " or expr2_type=" + debug_text(expr2_type) +
                                                              " is not a xxxint");
  // The chosen operand itself is returned, so no new type is built: SMALLINT (rank 1) with BIGINT
  // (rank 3) gives the second.
  return integer_rank(*expr1_type) >= integer_rank(*expr2_type) ? expr1_type : expr2_type;
}

std::string normalize_type_for_comparison(const TypePtr &t) { return key_of(t, 0); }

TypePtr widen_type(const TypePtr &a, const TypePtr &b) { return widen(a, b, 0); }

// First compares keys with that of types[0], stopping at the first mismatch, then widens from left
// to right, so the result for INT, SMALLINT, BIGINT goes INT, INT, BIGINT. A list of one type
// returns that type as it is.
TypePtr unify_types(const std::vector<TypePtr> &types, const std::string &error_code, const std::string &error_message,
                    const RaiseFn &raise_fn) {
  if (types.empty()) throw shared::ApplicationException(codes::kUnifyTypesEmpty, "unify_types needs at least one type");
  std::string first_key = normalize_type_for_comparison(types[0]);
  // Scalars of one name and one entity compare alike (TIMESTAMP aside, whose
  // parameters are written): most lists hold such, and need no text each.
  const ScalarType *first_scalar =
      types[0] && types[0]->kind() == TypeKind::Scalar ? static_cast<const ScalarType *>(types[0].get()) : nullptr;
  // Tries the cheap answers first, the same object or the same scalar name and entity, and builds
  // the key text only when neither settles it. A DECIMAL pair can pass by name whatever its
  // numbers, as its key has none.
  auto same_key = [&](const TypePtr &t) {
    if (t == types[0]) return true;
    if (first_scalar && t && t->kind() == TypeKind::Scalar) {
      const auto &s = static_cast<const ScalarType &>(*t);
      if (s.name == first_scalar->name && std::string_view(s.name) != "TIMESTAMP" && s.entity == first_scalar->entity)
        return true;
    }
    return normalize_type_for_comparison(t) == first_key;
  };
  bool mixed = false;
  for (size_t i = 1; i < types.size() && !mixed; ++i) mixed = !same_key(types[i]);
  if (mixed) {
    std::string listed = "[";
    for (size_t i = 0; i < types.size(); ++i) {
      if (i) listed += ", ";
      listed += shared::py_repr_str(types[i] ? types[i]->serialize(LanguageEnum::CORVEX) : "None");
    }
    listed += "]";
    // raise_fn is expected to throw; should it return, the widening below runs on the mixed list.
    raise_fn(error_code, error_message + ": " + listed);
  }
  TypePtr result = types[0];
  for (size_t i = 1; i < types.size(); ++i) {
    // A scalar of the result's name (DECIMAL aside) widens to the result.
    const TypePtr &t = types[i];
    if (result && t && result->kind() == TypeKind::Scalar && t->kind() == TypeKind::Scalar) {
      const std::string &name = static_cast<const ScalarType &>(*result).name;
      if (name == static_cast<const ScalarType &>(*t).name && std::string_view(name) != "DECIMAL") continue;
    }
    result = widen_type(result, t);
  }
  return result;
}

}  // namespace tarnwick::datamodel
