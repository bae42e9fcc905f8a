// The common base of the engine's enumerations: string-valued enumerations
// whose value is the member's own name.
//
// An enumeration is declared once with an X-macro list of its members:
//
//   #define TW_LANGUAGE_MEMBERS(X) X(CORVEX) X(SQL) ...
//   TW_DEFINE_ENUM(LanguageEnum, TW_LANGUAGE_MEMBERS)
//
// which gives a C++ `enum class` plus an `EnumTraits` table (enumeration
// name, member names in declaration order). Everything else is generic:
//
//   enum_name(e)            "DUCKDB"                 (the member's value)
//   enum_str(e)             "LanguageEnum.DUCKDB"    (text form, used in messages)
//   enum_repr(e)            "<LanguageEnum.DUCKDB: 'DUCKDB'>"   (debug form)
//   enum_members<E>()       all members in declaration order
//   enum_lookup<E>(name)    member by name; throws KeyError
//   enum_from_value<E>(v)   member by value; throws ValueError
//   enum_has_value<E>(v)    exact, case-sensitive test of a value
//   enum_from_string<E>(s)  name, text form or debug form back to the member
//   enum_value(e)           the member as a host Value (an EnumMember object
//                           that compares equal to the plain name string),
//                           one per member, shared
//   enum_cast<E>(value)     a host Value (member or plain name) back to E
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/value.h"

namespace tarnwick::shared {

// Runtime description of one enumeration; one static instance per enumeration.
struct EnumDescriptor {
  std::string_view name;
  const std::string_view *members;
  size_t size;

  std::optional<size_t> index_of(std::string_view member_name) const;
  std::string_view member(size_t index) const { return members[index]; }
  // Name, text form or debug form of a member back to its index (see enum_from_string).
  size_t index_from_string(std::string_view text) const;
  std::string text_form(size_t index) const;
  std::string debug_form(size_t index) const;
};

template <class E>
struct EnumTraits;  // specialised by TW_DEFINE_ENUM

template <class E>
const EnumDescriptor &enum_descriptor() {
  static const EnumDescriptor d{EnumTraits<E>::name, EnumTraits<E>::members.data(),
                                EnumTraits<E>::members.size()};
  return d;
}

template <class E>
constexpr std::string_view enum_name(E e) {
  return EnumTraits<E>::members[static_cast<size_t>(e)];
}

template <class E>
std::string enum_str(E e) {
  return enum_descriptor<E>().text_form(static_cast<size_t>(e));
}

template <class E>
std::string enum_repr(E e) {
  return enum_descriptor<E>().debug_form(static_cast<size_t>(e));
}

template <class E>
std::vector<E> enum_members() {
  std::vector<E> out;
  for (size_t i = 0; i < EnumTraits<E>::members.size(); ++i) out.push_back(static_cast<E>(i));
  return out;
}

template <class E>
std::optional<E> enum_find(std::string_view name) {
  auto idx = enum_descriptor<E>().index_of(name);
  if (!idx) return std::nullopt;
  return static_cast<E>(*idx);
}

// Lookup by name; a name that names no member raises KeyError carrying the name.
template <class E>
E enum_lookup(std::string_view name) {
  if (auto e = enum_find<E>(name)) return *e;
  throw KeyError(std::string(name));
}

// Construction from a value; a value of no member raises ValueError.
template <class E>
E enum_from_value(std::string_view value) {
  if (auto e = enum_find<E>(value)) return *e;
  throw ValueError(py_repr_str(value) + " is not a valid " + std::string(EnumTraits<E>::name));
}

template <class E>
bool enum_has_value(std::string_view value) {
  return enum_find<E>(value).has_value();
}

// Reads, in this order: the debug form "<X.NAME: 'v'>" (prefix match), the
// text form "X.NAME" (prefix match), the bare name. The enumeration and value
// words of the printed forms are ignored. A printed form naming no member
// raises KeyError; text of none of the three shapes raises
// ApplicationException "STRING-DOES-NOT-MATCH-ANY-KNOWN-ENUM-FORMAT".
template <class E>
E enum_from_string(std::string_view text) {
  return static_cast<E>(enum_descriptor<E>().index_from_string(text));
}

// A member held in a host Value. It behaves as a string equal to its name
// (equality, JSON), prints as its text form with str() and its debug form
// with repr().
class EnumMember : public HostObject {
 public:
  EnumMember(const EnumDescriptor *descriptor, size_t index)
      : descriptor_(descriptor), index_(index), name_(descriptor->member(index)) {}
  std::string type_name() const override { return std::string(descriptor_->name); }
  std::string str() const override { return descriptor_->text_form(index_); }
  std::string repr() const override { return descriptor_->debug_form(index_); }
  const std::string *string_value() const override { return &name_; }
  std::optional<Value> get_attr(std::string_view name) const override;

  const EnumDescriptor &descriptor() const { return *descriptor_; }
  size_t index() const { return index_; }
  const std::string &name() const { return name_; }

 private:
  const EnumDescriptor *descriptor_;
  size_t index_;
  std::string name_;
};

// A new member value of the enumeration `descriptor` describes.
Value enum_member_value(const EnumDescriptor &descriptor, size_t index);
// One member value per member of the enumeration, in declaration order.
std::vector<Value> enum_member_values(const EnumDescriptor &descriptor);

// A member holds nothing its readers can change, so each is made once, on
// first use, and shared by every record that holds it.
template <class E>
const Value &enum_value(E e) {
  static const std::vector<Value> members = enum_member_values(enum_descriptor<E>());
  return members[static_cast<size_t>(e)];
}

// A member of E held in `v`, or a plain string naming one; nullopt otherwise.
template <class E>
std::optional<E> enum_cast(const Value &v) {
  if (auto m = v.object_as<EnumMember>()) {
    if (&m->descriptor() != &enum_descriptor<E>()) return std::nullopt;
    return static_cast<E>(m->index());
  }
  if (v.is_string()) return enum_find<E>(v.as_string());
  return std::nullopt;
}

}  // namespace tarnwick::shared

#define TW_ENUM_MEMBER_(m) m,
#define TW_ENUM_NAME_(m) std::string_view(#m),
#define TW_DEFINE_ENUM(Enum, MEMBERS)                                               \
  enum class Enum { MEMBERS(TW_ENUM_MEMBER_) };                                     \
  template <>                                                                       \
  struct EnumTraits<Enum> {                                                         \
    static constexpr std::string_view name = #Enum;                                 \
    static constexpr std::array members = {MEMBERS(TW_ENUM_NAME_)};                 \
  };
