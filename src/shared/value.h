// Host values: the one value type that crosses component boundaries and the
// Python boundary. It mirrors what a Python host holds: None, bool, int,
// float, str, list, dict (insertion-ordered), engine objects, and the
// temporal/decimal/uuid/bytes values that database results and request
// records carry. Lists and maps are shared references, like Python's, so a
// change through one holder is seen by every other holder; `deep_copy`
// makes an independent copy.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <typeinfo>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shared/key_index.h"

namespace tarnwick::shared {

class Value;

class ValueMap;
using ValueList = std::vector<Value>;

struct CallArgs;

// An engine object held by value slots (features, records, enum members,
// callables...). This is also the reflection protocol through which the
// template engine and the Python bindings reach engine objects: attributes
// by name, calls with positional and keyword arguments.
class HostObject : public std::enable_shared_from_this<HostObject> {
 public:
  virtual ~HostObject() = default;
  virtual std::string type_name() const = 0;
  // Python's str() of the object.
  virtual std::string str() const { return "<" + type_name() + ">"; }
  // Python's repr() of the object.
  virtual std::string repr() const { return str(); }
  // The attribute `name` (a method comes back as a bound callable), or
  // nullopt when the object has no such attribute.
  virtual std::optional<Value> get_attr(std::string_view name) const;
  virtual bool is_callable() const { return false; }
  virtual Value call(const CallArgs &args) const;
  // Objects that behave as a string (enumeration members) return it here:
  // they compare equal to that plain string and are written as it in JSON.
  virtual const std::string *string_value() const { return nullptr; }
  // Names of the object's own data attributes, in order (what a debug dump
  // shows of it); empty for objects that expose none.
  virtual std::vector<std::string> attribute_names() const { return {}; }
  // Value equality with another object (Value's ==). Identity unless the
  // object is a plain value record that says otherwise.
  virtual bool equals(const HostObject &other) const { return this == &other; }
  // The independent copy that Value::deep_copy stores for this object, or
  // nullptr when the object is shared as it is (the default: enum members,
  // callables and handles the host gave are never duplicated).
  virtual std::shared_ptr<HostObject> deep_copy_object() const { return nullptr; }
};

// A callable host object wrapping a C++ function (template globals, bound methods).
class Callable : public HostObject {
 public:
  using Fn = std::function<Value(const CallArgs &)>;
  Callable(std::string name, Fn fn) : name_(std::move(name)), fn_(std::move(fn)) {}
  std::string type_name() const override { return "function"; }
  std::string str() const override { return "<function " + name_ + ">"; }
  bool is_callable() const override { return true; }
  Value call(const CallArgs &args) const override;
  const std::string &name() const { return name_; }

 private:
  std::string name_;
  Fn fn_;
};

// The entries of many maps of one shape, made when a map is first read: a
// long list's items are records that differ in a few values, and a reader
// that never opens one (a writer of the whole list) need not hold them all.
// A source is made with `new` and lives while something holds it: each map
// made from it does, and its maker while it makes them.
class ValueMapSource {
 public:
  virtual ~ValueMapSource() = default;
  // The entries of record `index`, written over `out` (whose strings' room
  // is reused).
  virtual void fill(uint32_t index, std::vector<std::pair<std::string, Value>> &out) const = 0;
  // What record `index` holds under `key` when the source can tell without
  // making the record: `known` is set and the answer is null (no such key)
  // or a value that outlives every map (a static). Otherwise the map is made.
  virtual const Value *peek(uint32_t index, std::string_view key, bool &known) const {
    (void)index, (void)key;
    known = false;
    return nullptr;
  }

  void hold() const { holders_.fetch_add(1, std::memory_order_relaxed); }
  void let_go() const {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  mutable std::atomic<size_t> holders_{0};
};

// Insertion-ordered string-keyed map with Python dict semantics for set/get.
// Maps beyond a few dozen keys get a flat hash index of positions, built on
// first lookup, so that large records (thousands of output entries) stay
// linear to fill.
// Keys must not be changed through the iterators.
class ValueMap {
 public:
  using Entry = std::pair<std::string, Value>;
  ValueMap();
  ValueMap(std::initializer_list<Entry> init);
  ValueMap(const ValueMap &other);
  ValueMap(ValueMap &&other) noexcept;
  ValueMap &operator=(const ValueMap &other);
  ValueMap &operator=(ValueMap &&other) noexcept;
  ~ValueMap();
  // A map whose entries `source` makes for its record `index` when the map
  // is first read or changed; until then it holds the source alone. It
  // reads exactly as the map of those entries (a copy shares the source).
  static ValueMap deferred(const ValueMapSource &source, uint32_t index);
  // The source of a map not read yet, else null, and its record there.
  const ValueMapSource *deferred_source() const { return deferred_.load(std::memory_order_acquire); }
  uint32_t deferred_index() const { return static_cast<uint32_t>(key_bits_); }

  bool contains(std::string_view key) const;
  const Value *find(std::string_view key) const;
  Value *find(std::string_view key);
  // Inserts at the end or replaces in place (keeps the key's position).
  void set(std::string key, Value value);
  bool erase(std::string_view key);
  const Value &at(std::string_view key) const;
  // Room for `n` entries, so that a map filled key by key grows once.
  void reserve(size_t n);

  // Defined below Value: the entries' type is complete only there.
  size_t size() const;
  bool empty() const;
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;
  std::vector<Entry>::iterator begin();
  std::vector<Entry>::iterator end();
  const std::vector<Entry> &entries() const {
    ready();
    return entries_;
  }

 private:
  std::optional<size_t> position(std::string_view key) const;
  // The source's answer for `key` while the map is unmade (see peek()),
  // else the map is made.
  const Value *peek_deferred(std::string_view key, bool &known) const;
  // Makes the entries from `source`, under the lock of deferred maps.
  void fill_locked(const ValueMapSource &source) const;
  void ready() const {
    if (deferred_.load(std::memory_order_acquire) != nullptr) [[unlikely]] fill_deferred();
  }
  void fill_deferred() const;
  void drop_source();

  mutable std::vector<Entry> entries_;
  mutable KeyIndex index_;
  // One bit per key, chosen by its length and last byte (key_bit): a key
  // whose bit is clear is absent without a search. Most insertions add a
  // new key, which a search would otherwise have to compare with every key.
  // Only ever too many bits (after an erase it is recomputed).
  // While the map is deferred, the record's index in its source instead.
  mutable uint64_t key_bits_ = 0;
  // Set while the entries are still to be made (see deferred()).
  mutable std::atomic<const ValueMapSource *> deferred_{nullptr};
};

struct Date {
  int32_t days = 0;  // days since 1970-01-01
  bool operator==(const Date &) const = default;
};
struct Time {
  int64_t micros = 0;  // microseconds since midnight
  bool operator==(const Time &) const = default;
};
struct Timestamp {
  int64_t micros = 0;  // microseconds since the epoch, UTC
  bool with_time_zone = false;
  bool operator==(const Timestamp &) const = default;
};
struct Interval {
  int32_t months = 0;
  int32_t days = 0;
  int64_t micros = 0;
  bool operator==(const Interval &) const = default;
};
// Exact decimal (and integers beyond 64 bits) kept as canonical text.
struct Decimal {
  std::string text;
  bool operator==(const Decimal &) const = default;
};
struct BigInt {
  std::string text;
  bool operator==(const BigInt &) const = default;
};
struct Uuid {
  std::array<uint8_t, 16> bytes{};
  std::string str() const;  // 8-4-4-4-12 lower-case hex
  static Uuid random();
  bool operator==(const Uuid &) const = default;
};
struct Bytes {
  std::string data;
  bool operator==(const Bytes &) const = default;
};

class Value {
 public:
  using ListPtr = std::shared_ptr<ValueList>;
  using MapPtr = std::shared_ptr<ValueMap>;
  using ObjectPtr = std::shared_ptr<HostObject>;
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, ListPtr, MapPtr,
                               ObjectPtr, Date, Time, Timestamp, Interval, Decimal, BigInt, Uuid, Bytes>;

  enum class Kind {
    Null, Bool, Int, Float, String, List, Map, Object,
    Date, Time, Timestamp, Interval, Decimal, BigInt, Uuid, Bytes
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(int64_t{i}) {}
  Value(int64_t i) : v_(i) {}
  Value(uint32_t i) : v_(int64_t{i}) {}
  Value(double d) : v_(d) {}
  Value(const char *s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(ValueList l) : v_(std::make_shared<ValueList>(std::move(l))) {}
  Value(ValueMap m) : v_(std::make_shared<ValueMap>(std::move(m))) {}
  Value(ListPtr l) : v_(std::move(l)) {}
  Value(MapPtr m) : v_(std::move(m)) {}
  Value(ObjectPtr o) : v_(std::move(o)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<HostObject, T>>>
  Value(std::shared_ptr<T> o) : v_(ObjectPtr(std::move(o))) {}
  Value(Date d) : v_(d) {}
  Value(Time t) : v_(t) {}
  Value(Timestamp t) : v_(t) {}
  Value(Interval i) : v_(i) {}
  Value(Decimal d) : v_(std::move(d)) {}
  Value(BigInt b) : v_(std::move(b)) {}
  Value(Uuid u) : v_(u) {}
  Value(Bytes b) : v_(std::move(b)) {}

  static Value list(ValueList items = {}) { return Value(std::move(items)); }
  static Value callable(std::string name, Callable::Fn fn) {
    return Value(ObjectPtr(std::make_shared<Callable>(std::move(name), std::move(fn))));
  }
  static Value map(ValueMap items = {}) { return Value(std::move(items)); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_int() const { return kind() == Kind::Int; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_list() const { return kind() == Kind::List; }
  bool is_map() const { return kind() == Kind::Map; }
  bool is_object() const { return kind() == Kind::Object; }
  // The text of a string, or of an object that behaves as one; else nullptr.
  const std::string *string_like() const;

  bool as_bool() const { return std::get<bool>(v_); }
  int64_t as_int() const { return std::get<int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  const std::string &as_string() const { return std::get<std::string>(v_); }
  ValueList &as_list() const { return *std::get<ListPtr>(v_); }
  ValueMap &as_map() const { return *std::get<MapPtr>(v_); }
  const ListPtr &list_ptr() const { return std::get<ListPtr>(v_); }
  const MapPtr &map_ptr() const { return std::get<MapPtr>(v_); }
  const ObjectPtr &as_object() const { return std::get<ObjectPtr>(v_); }
  // The object as a T, or nullptr. An object of exactly the class T is
  // recognised by the identity of its type record before dynamic_cast is
  // asked: type records of classes with external linkage are compared by
  // name, and the engine asks this on every feature and expression it reads.
  template <class T>
  std::shared_ptr<T> object_as() const {
    if (!is_object()) return nullptr;
    const ObjectPtr &o = as_object();
    if (!o) return nullptr;
    if (&typeid(*o) == &typeid(T)) return std::static_pointer_cast<T>(o);
    return std::dynamic_pointer_cast<T>(o);
  }
  template <class T>
  const T &get() const { return std::get<T>(v_); }

  const Storage &storage() const { return v_; }

  // Python truthiness.
  bool truthy() const;
  // Python == between plain values; objects compare by identity (or their
  // own equals()), except objects with a string_value(), which compare as
  // that string.
  bool operator==(const Value &other) const;
  bool operator!=(const Value &other) const { return !(*this == other); }

  // Independent copy of nested lists and maps (objects stay shared).
  Value deep_copy() const;

 private:
  Storage v_;
};

// Arguments of a call from a template or another dynamic caller.
struct CallArgs {
  std::vector<Value> positional;
  std::vector<std::pair<std::string, Value>> keyword;
  // The keyword argument `name`, else positional `index`, else nullptr.
  const Value *get(std::string_view name, size_t index) const;
};

inline size_t ValueMap::size() const {
  ready();
  return entries_.size();
}
inline bool ValueMap::empty() const {
  ready();
  return entries_.empty();
}
inline void ValueMap::reserve(size_t n) {
  ready();
  entries_.reserve(n);
}
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const {
  ready();
  return entries_.begin();
}
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const {
  ready();
  return entries_.end();
}
inline std::vector<ValueMap::Entry>::iterator ValueMap::begin() {
  ready();
  return entries_.begin();
}
inline std::vector<ValueMap::Entry>::iterator ValueMap::end() {
  ready();
  return entries_.end();
}

}  // namespace tarnwick::shared
