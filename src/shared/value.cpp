// Host values: map operations, truthiness, equality and deep copies.
#include "shared/value.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "shared/error_codes.h"
#include "shared/exceptions.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <unordered_map>

namespace tarnwick::shared {

ValueMap::ValueMap(std::initializer_list<Entry> init) {
  entries_.reserve(init.size());
  for (const auto &e : init) set(e.first, e.second);
}

const Value *CallArgs::get(std::string_view name, size_t index) const {
  for (const auto &[k, v] : keyword)
    if (k == name) return &v;
  return index < positional.size() ? &positional[index] : nullptr;
}

std::optional<Value> HostObject::get_attr(std::string_view) const { return std::nullopt; }

Value HostObject::call(const CallArgs &) const {
  throw std::runtime_error("'" + type_name() + "' object is not callable");
}

Value Callable::call(const CallArgs &args) const { return fn_(args); }

ValueMap::ValueMap() = default;

namespace {
uint64_t key_bit(std::string_view key);
// Deferred maps are filled, copied and let go of under this lock: a map is
// filled once, and a copy of a deferred map shares its source.
std::mutex &deferred_lock() {
  static std::mutex m;
  return m;
}
}  // namespace

ValueMap ValueMap::deferred(const ValueMapSource &source, uint32_t index) {
  ValueMap m;
  source.hold();
  m.deferred_.store(&source, std::memory_order_relaxed);
  m.key_bits_ = index;
  return m;
}

void ValueMap::fill_deferred() const {
  const ValueMapSource *source;
  {
    std::lock_guard<std::mutex> lock(deferred_lock());
    source = deferred_.load(std::memory_order_relaxed);
    if (!source) return;  // another reader filled it
    fill_locked(*source);
  }
  source->let_go();
}

void ValueMap::fill_locked(const ValueMapSource &source) const {
  source.fill(static_cast<uint32_t>(key_bits_), entries_);
  key_bits_ = 0;
  for (const auto &e : entries_) key_bits_ |= key_bit(e.first);
  deferred_.store(nullptr, std::memory_order_release);
}

// A map being destroyed, moved or assigned is its holder's alone: its own
// source is read and cleared without a locked exchange.
void ValueMap::drop_source() {
  if (const ValueMapSource *source = deferred_.load(std::memory_order_relaxed)) {
    deferred_.store(nullptr, std::memory_order_relaxed);
    source->let_go();
  }
}

// A copy builds its own index when first searched: the source's index is
// built lazily, so reading it here could meet another reader building it.
ValueMap::ValueMap(const ValueMap &other) {
  if (other.deferred_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(deferred_lock());
    if (const ValueMapSource *source = other.deferred_.load(std::memory_order_relaxed)) {
      source->hold();
      deferred_.store(source, std::memory_order_relaxed);
      key_bits_ = other.key_bits_;
      return;
    }
  }
  entries_ = other.entries_;
  key_bits_ = other.key_bits_;
}
ValueMap::~ValueMap() { drop_source(); }
ValueMap::ValueMap(ValueMap &&other) noexcept
    : entries_(std::move(other.entries_)), index_(std::move(other.index_)), key_bits_(other.key_bits_),
      deferred_(other.deferred_.load(std::memory_order_relaxed)) {
  other.deferred_.store(nullptr, std::memory_order_relaxed);
  other.entries_.clear();
  other.index_.reset();
  other.key_bits_ = 0;
}
ValueMap &ValueMap::operator=(ValueMap &&other) noexcept {
  if (this != &other) {
    drop_source();
    entries_ = std::move(other.entries_);
    index_ = std::move(other.index_);
    key_bits_ = other.key_bits_;
    deferred_.store(other.deferred_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other.deferred_.store(nullptr, std::memory_order_relaxed);
    other.entries_.clear();
    other.index_.reset();
    other.key_bits_ = 0;
  }
  return *this;
}

ValueMap &ValueMap::operator=(const ValueMap &other) {
  if (this == &other) return *this;
  if (other.deferred_source()) {
    ValueMap copy(other);
    *this = std::move(copy);
    return *this;
  }
  // Assigned in place: room reserved beforehand is kept.
  drop_source();
  entries_ = other.entries_;
  index_.reset();
  key_bits_ = other.key_bits_;
  return *this;
}

namespace {
constexpr size_t kIndexThreshold = 32;

uint64_t load8(const char *p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
uint32_t load4(const char *p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Equality of two texts of length n. Keys are mostly short names: up to 16
// bytes they are compared as two overlapping words (the first and the last
// bytes), which also tells apart the many keys that share a prefix
// ("feature_name", "feature_used") without a call.
bool same_bytes(const char *a, const char *b, size_t n) {
  if (n >= 8) {
    if (n > 16) return load8(a + n - 8) == load8(b + n - 8) && std::memcmp(a, b, n - 8) == 0;
    return load8(a + n - 8) == load8(b + n - 8) && load8(a) == load8(b);
  }
  if (n >= 4) return load4(a + n - 4) == load4(b + n - 4) && load4(a) == load4(b);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

uint64_t key_bit(std::string_view key) {
  const size_t n = key.size();
  const unsigned char last = n ? static_cast<unsigned char>(key[n - 1]) : 0;
  return uint64_t{1} << ((n * 7 + last) & 63);
}

}  // namespace

std::optional<size_t> ValueMap::position(std::string_view key) const {
  ready();
  if (entries_.size() < kIndexThreshold) {
    if (!(key_bits_ & key_bit(key))) return std::nullopt;
    const size_t n = key.size();
    const char *data = key.data();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const std::string &k = entries_[i].first;
      if (k.size() == n && same_bytes(k.data(), data, n)) return i;
    }
    return std::nullopt;
  }
  if (!index_.built()) index_.build(entries_);
  const size_t p = index_.find(key, entries_);
  if (p == KeyIndex::npos) return std::nullopt;
  return p;
}

// The source's answer for `key`, else the map made (under one lock).
const Value *ValueMap::peek_deferred(std::string_view key, bool &known) const {
  known = false;
  const ValueMapSource *source;
  {
    std::lock_guard<std::mutex> lock(deferred_lock());
    source = deferred_.load(std::memory_order_relaxed);
    if (!source) return nullptr;  // another reader filled it
    const Value *answer = source->peek(static_cast<uint32_t>(key_bits_), key, known);
    if (known) return answer;
    fill_locked(*source);
  }
  source->let_go();
  return nullptr;
}

bool ValueMap::contains(std::string_view key) const {
  if (deferred_.load(std::memory_order_acquire) != nullptr) [[unlikely]] {
    bool known;
    const Value *v = peek_deferred(key, known);
    if (known) return v != nullptr;
  }
  return position(key).has_value();
}

const Value *ValueMap::find(std::string_view key) const {
  if (deferred_.load(std::memory_order_acquire) != nullptr) [[unlikely]] {
    bool known;
    const Value *v = peek_deferred(key, known);
    if (known) return v;
  }
  auto pos = position(key);
  return pos ? &entries_[*pos].second : nullptr;
}

Value *ValueMap::find(std::string_view key) {
  auto pos = position(key);
  return pos ? &entries_[*pos].second : nullptr;
}

void ValueMap::set(std::string key, Value value) {
  ready();
  if (index_.built()) {
    // One hash of the key for the look-up and the new slot.
    const uint32_t h = KeyIndex::hash_of(key);
    const size_t p = index_.find_hashed(h, key, entries_);
    if (p != KeyIndex::npos) {
      entries_[p].second = std::move(value);
      return;
    }
    index_.add_hashed(h, entries_.size());
    key_bits_ |= key_bit(key);
    entries_.emplace_back(std::move(key), std::move(value));
    return;
  }
  if (Value *existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  // find() may have built the index (a map reaching the threshold).
  if (index_.built()) index_.add(key, entries_.size());
  key_bits_ |= key_bit(key);
  entries_.emplace_back(std::move(key), std::move(value));
}

bool ValueMap::erase(std::string_view key) {
  auto pos = position(key);
  if (!pos) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*pos));
  index_.reset();  // positions after the erased key moved
  key_bits_ = 0;
  for (const auto &e : entries_) key_bits_ |= key_bit(e.first);
  return true;
}

const Value &ValueMap::at(std::string_view key) const {
  if (const Value *v = find(key)) return *v;
  throw std::out_of_range("key not found: " + std::string(key));
}

std::string Uuid::str() const {
  static const char *hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 0xF];
  }
  return out;
}

Uuid Uuid::random() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  Uuid u;
  for (size_t i = 0; i < 16; i += 8) {
    uint64_t r = gen();
    for (size_t j = 0; j < 8; ++j) u.bytes[i + j] = static_cast<uint8_t>(r >> (8 * j));
  }
  u.bytes[6] = (u.bytes[6] & 0x0F) | 0x40;  // version 4
  u.bytes[8] = (u.bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  return u;
}

const std::string *Value::string_like() const {
  if (is_string()) return &as_string();
  if (is_object() && as_object()) return as_object()->string_value();
  return nullptr;
}

bool Value::truthy() const {
  switch (kind()) {
    case Kind::Null: return false;
    case Kind::Bool: return as_bool();
    case Kind::Int: return as_int() != 0;
    case Kind::Float: return as_float() != 0.0;
    case Kind::String: return !as_string().empty();
    case Kind::List: return !as_list().empty();
    case Kind::Map: return !as_map().empty();
    case Kind::Bytes: return !get<Bytes>().data.empty();
    case Kind::Interval: {
      const auto &i = get<Interval>();
      return i.months != 0 || i.days != 0 || i.micros != 0;
    }
    default: return true;
  }
}

bool Value::operator==(const Value &other) const {
  // Python compares bool, int and float by numeric value.
  auto numeric = [](const Value &v, double &out) {
    switch (v.kind()) {
      case Kind::Bool: out = v.as_bool() ? 1 : 0; return true;
      case Kind::Int: out = static_cast<double>(v.as_int()); return true;
      case Kind::Float: out = v.as_float(); return true;
      default: return false;
    }
  };
  if (kind() == Kind::Int && other.kind() == Kind::Int) return as_int() == other.as_int();
  if (kind() == Kind::Object || other.kind() == Kind::Object) {
    const std::string *a = string_like(), *b = other.string_like();
    if (a && b) return *a == *b;
  }
  double a, b;
  if (numeric(*this, a) && numeric(other, b)) return a == b;
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::List: {
      const auto &x = as_list(), &y = other.as_list();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i]) return false;
      return true;
    }
    case Kind::Map: {
      const auto &x = as_map(), &y = other.as_map();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      for (const auto &[k, v] : x) {
        const Value *w = y.find(k);
        if (!w || *w != v) return false;
      }
      return true;
    }
    case Kind::Object: {
      const auto &a = as_object(), &b = other.as_object();
      if (a == b) return true;
      return a && b && a->equals(*b);
    }
    default: return v_ == other.v_;
  }
}

namespace {

// Deeper nesting than this is user-shaped data gone wrong (or a value that
// contains itself); refuse it rather than overflow the stack.
constexpr int kMaxCopyDepth = 500;

// Whether a copy of `v` could share something that a change made through
// the copy reaches.
bool holds_references(const Value &v) {
  const Value::Kind k = v.kind();
  return k == Value::Kind::List || k == Value::Kind::Map || k == Value::Kind::Object;
}

Value deep_copy_at(const Value &v, int depth) {
  if (depth > kMaxCopyDepth)
    throw ApplicationException(codes::VALUE_TOO_DEEP, "Value nesting exceeds " + std::to_string(kMaxCopyDepth) + " levels");
  switch (v.kind()) {
    case Value::Kind::List: {
      // A list of plain values (no list, map or object in it) is copied
      // whole.
      if (std::none_of(v.as_list().begin(), v.as_list().end(), holds_references)) return Value(ValueList(v.as_list()));
      ValueList out;
      out.reserve(v.as_list().size());
      for (const auto &item : v.as_list()) out.push_back(deep_copy_at(item, depth + 1));
      return Value(std::move(out));
    }
    case Value::Kind::Map: {
      // The same for a map of plain values: its copy keeps their order.
      if (std::none_of(v.as_map().begin(), v.as_map().end(),
                       [](const ValueMap::Entry &e) { return holds_references(e.second); }))
        return Value(ValueMap(v.as_map()));
      ValueMap out;
      out.reserve(v.as_map().size());
      for (const auto &[k, item] : v.as_map()) out.set(k, deep_copy_at(item, depth + 1));
      return Value(std::move(out));
    }
    case Value::Kind::Object: {
      const auto &obj = v.as_object();
      if (obj)
        if (std::shared_ptr<HostObject> copy = obj->deep_copy_object()) return Value(std::move(copy));
      return v;
    }
    default: return v;
  }
}

}  // namespace

Value Value::deep_copy() const { return deep_copy_at(*this, 0); }

}  // namespace tarnwick::shared
