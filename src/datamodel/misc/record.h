// Records with an ordered field list. Data records of the model (features,
// permissions, row records...) declare their fields once, in order, as a
// table of getters and setters over host values; dumps, copies with updates,
// keyword construction and attribute access from templates all walk that
// table, so the declared field order is kept everywhere without per-record
// hand-written code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "datamodel/misc/ordered_map.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/value.h"

namespace tarnwick::datamodel {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// A value of the wrong kind for a field or argument (the host's TypeError).
using shared::TypeError;
// A field that does not exist or cannot be changed (the host's AttributeError).
class AttributeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- conversions between field types and host values ---------------------

inline Value to_value(const Value &v) { return v; }
inline Value to_value(const std::string &s) { return Value(s); }
inline Value to_value(bool b) { return Value(b); }
inline Value to_value(int64_t i) { return Value(i); }
inline Value to_value(int i) { return Value(int64_t{i}); }
inline Value to_value(double d) { return Value(d); }
inline Value to_value(const shared::Uuid &u) { return Value(u); }
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
Value to_value(E e) {
  return shared::enum_value(e);
}
template <class T>
Value to_value(const std::shared_ptr<T> &p) {
  return p ? Value(std::static_pointer_cast<shared::HostObject>(std::const_pointer_cast<std::remove_const_t<T>>(p)))
           : Value();
}
template <class T>
Value to_value(const std::optional<T> &o) {
  return o ? to_value(*o) : Value();
}
template <class T>
Value to_value(const std::vector<T> &items) {
  ValueList out;
  out.reserve(items.size());
  for (const auto &i : items) out.push_back(to_value(i));
  return Value(std::move(out));
}
template <class T>
Value to_value(const OrderedMap<T> &m) {
  ValueMap out;
  for (const auto &[k, v] : m) out.set(k, to_value(v));
  return Value(std::move(out));
}

[[noreturn]] void raise_field_type(const std::string &field, const std::string &expected, const Value &got);
std::string value_type_name(const Value &v);

inline void from_value(const Value &v, Value &out, const std::string &) { out = v; }
inline void from_value(const Value &v, std::string &out, const std::string &f) {
  if (!v.is_string()) raise_field_type(f, "str", v);
  out = v.as_string();
}
inline void from_value(const Value &v, bool &out, const std::string &f) {
  if (!v.is_bool()) raise_field_type(f, "bool", v);
  out = v.as_bool();
}
inline void from_value(const Value &v, int64_t &out, const std::string &f) {
  if (!v.is_int()) raise_field_type(f, "int", v);
  out = v.as_int();
}
inline void from_value(const Value &v, double &out, const std::string &f) {
  if (v.is_int()) {
    out = static_cast<double>(v.as_int());
    return;
  }
  if (!v.is_float()) raise_field_type(f, "float", v);
  out = v.as_float();
}
inline void from_value(const Value &v, shared::Uuid &out, const std::string &f) {
  if (v.kind() != Value::Kind::Uuid) raise_field_type(f, "UUID", v);
  out = v.get<shared::Uuid>();
}
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
void from_value(const Value &v, E &out, const std::string &f) {
  auto e = shared::enum_cast<E>(v);
  if (!e) raise_field_type(f, std::string(shared::EnumTraits<E>::name), v);
  out = *e;
}
template <class T>
void from_value(const Value &v, std::shared_ptr<T> &out, const std::string &f) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  auto p = v.object_as<T>();
  if (!p) raise_field_type(f, "object", v);
  out = std::move(p);
}
template <class T>
void from_value(const Value &v, std::optional<T> &out, const std::string &f) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  T inner{};
  from_value(v, inner, f);
  out = std::move(inner);
}
template <class T>
void from_value(const Value &v, std::vector<T> &out, const std::string &f) {
  if (!v.is_list()) raise_field_type(f, "list", v);
  std::vector<T> items;
  for (const auto &i : v.as_list()) {
    T inner{};
    from_value(i, inner, f);
    items.push_back(std::move(inner));
  }
  out = std::move(items);
}
template <class T>
void from_value(const Value &v, OrderedMap<T> &out, const std::string &f) {
  if (!v.is_map()) raise_field_type(f, "dict", v);
  OrderedMap<T> items;
  for (const auto &[k, i] : v.as_map()) {
    T inner{};
    from_value(i, inner, f);
    items.set(k, std::move(inner));
  }
  out = std::move(items);
}

// --- field tables ----------------------------------------------------------

template <class T>
struct FieldSpec {
  std::string name;
  std::function<Value(const T &)> get;
  std::function<void(T &, const Value &)> set;
};

// Each setter's field name is made once: a name past the short-string room
// would otherwise be allocated for every field set.
#define TW_FIELD(Class, member)                                                        \
  ::tarnwick::datamodel::FieldSpec<Class> {                                            \
    #member, [](const Class &c) { return ::tarnwick::datamodel::to_value(c.member); }, \
        [](Class &c, const ::tarnwick::shared::Value &v) {                             \
          static const std::string kName(#member);                                     \
          ::tarnwick::datamodel::from_value(v, c.member, kName);                       \
        }                                                                              \
  }

// Mixin for records: Derived defines
//   static const std::vector<FieldSpec<Derived>> &field_specs();
template <class Derived>
class Record {
 public:
  static std::vector<std::string> model_fields() {
    std::vector<std::string> out;
    for (const auto &f : Derived::field_specs()) out.push_back(f.name);
    return out;
  }
  static bool has_field(std::string_view name) {
    for (const auto &f : Derived::field_specs())
      if (f.name == name) return true;
    return false;
  }
  // Every field in declared order.
  ValueMap model_dump() const {
    ValueMap out;
    for (const auto &f : Derived::field_specs()) out.set(f.name, f.get(self()));
    return out;
  }
  std::optional<Value> field_value(std::string_view name) const {
    for (const auto &f : Derived::field_specs())
      if (f.name == name) return f.get(self());
    return std::nullopt;
  }
  void set_field(std::string_view name, const Value &v) {
    for (const auto &f : Derived::field_specs()) {
      if (f.name == name) {
        f.set(self_mut(), v);
        return;
      }
    }
    throw AttributeError("'" + std::string(Derived::kTypeName) + "' object has no field '" + std::string(name) + "'");
  }
  // Sets each named field; unknown names fail before anything changes.
  void set_fields(const ValueMap &values) {
    for (const auto &[k, v] : values)
      if (!has_field(k))
        throw AttributeError("'" + std::string(Derived::kTypeName) + "' object has no field '" + k + "'");
    for (const auto &[k, v] : values) set_field(k, v);
  }

 private:
  const Derived &self() const { return static_cast<const Derived &>(*this); }
  Derived &self_mut() { return static_cast<Derived &>(*this); }
};

}  // namespace tarnwick::datamodel
