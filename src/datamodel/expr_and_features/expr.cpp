// Expressions: readers, copies, equality, text forms and factories.
#include "datamodel/expr_and_features/expr.h"

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "datamodel/error_codes.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/expr_and_features/record_blocks.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

using shared::Value;

namespace {

// Reads, copies, compares, prints and builds expression trees, and hands their attributes to the
// host. The typed readers start from the node's value, convert it where a plain conversion exists
// and otherwise end here, with an error that shows the node. JSON text is first written straight
// into a string, and built as a JSON tree when that gives up. Copies share what rewrites do not
// change and duplicate the rest. Written forms sit in one process-wide store, addressed by slot
// number and shared by all threads.
[[noreturn]] void wrong_kind(const Expr &e, const std::string &what) {
  throw shared::ApplicationException(codes::kExprWrongKind, "Expression " + e.repr() + " has no " + what);
}

// Declared ahead because the two functions call each other: an expression holds a value, and a
// value may be, or contain, an expression.
nlohmann::json value_to_json(const Value &v, int depth);

// Builds the tree form of a node. The type is left out when there is none, and "value" is left out
// for an empty expression, so a reader can tell an empty node from a literal null, which gets
// "value": null. A null array element becomes a JSON null and keeps its position.
nlohmann::json expr_json(const Expr &e, int depth) {
  // Each step down adds one to the depth, also the step from a node to its value. An expression
  // held as a literal's value therefore sits two levels below that literal: 0 for the node, 1 for
  // the value, 2 for the inner expression.
  if (depth > shared::kMaxValueDepth) throw shared::ApplicationException(codes::kValueTooDeep, "Expression nested too deeply");
  nlohmann::json j = nlohmann::json::object();
  j["kind"] = std::string(shared::enum_name(e.kind));
  if (e.type) j["type"] = e.type->serialize(shared::LanguageEnum::CORVEX);
  if (const auto *a = as_array_expr(e)) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto &i : a->value) items.push_back(i ? expr_json(*i, depth + 1) : nlohmann::json());
    j["value"] = items;
  } else if (!e.is_empty()) {
    j["value"] = value_to_json(e.get_value(), depth + 1);
  }
  return j;
}

// Converts any value to JSON, counting depth together with expr_json so that mixed nesting of
// values and expressions meets one common limit instead of exhausting the stack.
nlohmann::json value_to_json(const Value &v, int depth) {
  if (depth > shared::kMaxValueDepth) throw shared::ApplicationException(codes::kValueTooDeep, "Value nested too deeply");
  switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.as_bool();
    case Value::Kind::Int: return v.as_int();
    case Value::Kind::Float: return v.as_float();
    case Value::Kind::String: return v.as_string();
    case Value::Kind::List: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto &i : v.as_list()) out.push_back(value_to_json(i, depth + 1));
      return out;
    }
    case Value::Kind::Map: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto &[k, i] : v.as_map()) out[k] = value_to_json(i, depth + 1);
      return out;
    }
    case Value::Kind::Object: {
      // The known object kinds are tried before the general text form. A feature is written by
      // name alone, so its definition is not walked and adds no depth.
      if (auto e = v.object_as<Expr>()) return expr_json(*e, depth + 1);
      if (auto t = v.object_as<Type>()) return t->serialize(shared::LanguageEnum::CORVEX);
      if (auto f = v.object_as<Feature>()) return f->name;
      return v.as_object() ? v.as_object()->str() : "None";
    }
    case Value::Kind::Uuid: return v.get<shared::Uuid>().str();
    default: return shared::py_str(v);
  }
}

// The compact JSON text of an expression written straight into one string,
// byte for byte what dumping expr_json gives: members in key order, the
// same depth checks met in the same order. The pieces whose text is the
// JSON library's own (floats, strings that need escaping) are written by it;
// a string that is not valid UTF-8 sends the whole expression down the tree
// road, which raises the library's error as before.
class DirectJson {
 public:
  // False when the text must come from the tree road.
  bool expr(const Expr &e, int depth) {
    // Too much depth throws from here as it does on the tree road; the false result is kept for
    // text the JSON library refuses. After false, out_ holds a half-written text that must be
    // thrown away.
    if (depth > shared::kMaxValueDepth) throw shared::ApplicationException(codes::kValueTooDeep, "Expression nested too deeply");
    out_ += "{\"kind\":";
    if (!text(shared::enum_name(e.kind))) return false;
    if (e.type) {
      out_ += ",\"type\":";
      if (!text(e.type->serialize(shared::LanguageEnum::CORVEX))) return false;
    }
    if (const auto *a = as_array_expr(e)) {
      out_ += ",\"value\":[";
      for (size_t i = 0; i < a->value.size(); ++i) {
        if (i) out_ += ',';
        if (!a->value[i]) out_ += "null";
        else if (!expr(*a->value[i], depth + 1)) return false;
      }
      out_ += ']';
    } else if (!e.is_empty()) {
      out_ += ",\"value\":";
      if (!value(e.get_value(), depth + 1)) return false;
    }
    out_ += '}';
    return true;
  }

  std::string take() { return std::move(out_); }

 private:
  bool value(const Value &v, int depth) {
    if (depth > shared::kMaxValueDepth) throw shared::ApplicationException(codes::kValueTooDeep, "Value nested too deeply");
    switch (v.kind()) {
      case Value::Kind::Null: out_ += "null"; return true;
      case Value::Kind::Bool: out_ += v.as_bool() ? "true" : "false"; return true;
      case Value::Kind::Int: out_ += std::to_string(v.as_int()); return true;
      // The library picks the digits, so 1.0 stays "1.0" and a value that is not finite becomes
      // null, the same as in the tree form.
      case Value::Kind::Float: out_ += nlohmann::json(v.as_float()).dump(); return true;
      case Value::Kind::String: return text(v.as_string());
      case Value::Kind::List: {
        out_ += '[';
        bool first = true;
        for (const auto &i : v.as_list()) {
          if (!first) out_ += ',';
          first = false;
          if (!value(i, depth + 1)) return false;
        }
        out_ += ']';
        return true;
      }
      case Value::Kind::Map: {
        // Members are met in the map's order (as the tree road meets them)
        // and written in key order; a key given twice keeps its last value.
        std::map<std::string, std::string> members;
        // Each member gets its own writer because its place in the output is unknown until every
        // key has been seen. The finished texts are then joined in key order: a map met as b=1,
        // a=2 comes out as {"a":2,"b":1}.
        for (const auto &[k, i] : v.as_map()) {
          DirectJson inner;
          if (!inner.value(i, depth + 1)) return false;
          members[k] = inner.take();
        }
        out_ += '{';
        bool first = true;
        for (const auto &[k, text_of_value] : members) {
          if (!first) out_ += ',';
          first = false;
          if (!text(k)) return false;
          out_ += ':';
          out_ += text_of_value;
        }
        out_ += '}';
        return true;
      }
      case Value::Kind::Object: {
        if (auto e = v.object_as<Expr>()) return expr(*e, depth + 1);
        if (auto t = v.object_as<Type>()) return text(t->serialize(shared::LanguageEnum::CORVEX));
        if (auto f = v.object_as<Feature>()) return text(f->name);
        return text(v.as_object() ? v.as_object()->str() : "None");
      }
      case Value::Kind::Uuid: return text(v.get<shared::Uuid>().str());
      default: return text(shared::py_str(v));
    }
  }

  // A JSON string; plain printable ASCII is written as it is.
  bool text(std::string_view s) {
    // One byte outside plain ASCII, or a quote or backslash, sends the whole string to the
    // library. The check runs before anything is appended, so no partial string is left behind.
    for (const char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') return escaped(s);
    }
    out_ += '"';
    out_ += s;
    out_ += '"';
    return true;
  }

  // Dumping a string that is not valid UTF-8 throws type_error. It is turned into false here, and
  // the caller's second attempt over the tree raises it again for the user of to_json.
  bool escaped(std::string_view s) {
    try {
      out_ += nlohmann::json(std::string(s)).dump();
      return true;
    } catch (const nlohmann::json::type_error &) {
      return false;
    }
  }

  std::string out_;
};

}  // namespace

namespace detail {

namespace {

// Slots live in blocks that never move: block k holds 2^(k + kFirstBits)
// slots, so a slot's block and place follow from its number alone and a
// reader needs no lock. Blocks are made when first needed; freed slots are
// used again first.
class WrittenFormStore {
 public:
  // Stores a value and returns its slot number, which is 1 or more, so 0 is free to mean no slot.
  // Choosing the slot and making its block happen under the lock; the value is moved in after the
  // lock is released, which works because the slot belongs to this caller alone until it is
  // dropped.
  uint32_t hold(Value v) {
    uint32_t slot;
    Value *place;
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
      } else {
        // Checked before the increment, so the counter stops at the last slot the blocks can hold
        // and does not wrap round to numbers in use.
        if (next_ == kMaxSlot) throw std::length_error("too many written forms held at once");
        slot = ++next_;
      }
      place = &locate(slot, true);
    }
    *place = std::move(v);
    return slot;
  }

  // Empties a slot and gives it back. The slot is cleared before its number joins the free list,
  // since another thread may take it at once. The old value, declared before the lock, is
  // destroyed after it is released; its destructor may call drop again, and the mutex cannot be
  // locked twice by one thread.
  void drop(uint32_t slot) {
    // The value goes outside the lock: what it holds may hold written forms.
    Value gone = std::move(at(slot));
    at(slot) = Value();
    std::lock_guard lock(mu_);
    free_.push_back(slot);
  }

  // The slot must have come from hold and not been dropped yet: its block is then known to exist,
  // and no lock is taken.
  Value &at(uint32_t slot) { return locate(slot, false); }

 private:
  // The first block has 2^10 = 1024 slots and each next one twice as many, up to 2^31. That makes
  // 22 blocks, and their sizes add up to 2^32 - 2^10 slots, the limit below.
  static constexpr unsigned kFirstBits = 10;
  static constexpr unsigned kBlocks = 32 - kFirstBits;
  // The slots that the blocks hold, all of them numbered from 1.
  static constexpr uint32_t kMaxSlot = static_cast<uint32_t>((uint64_t{1} << 32) - (uint64_t{1} << kFirstBits));

  // Shifting the number by the first block's size makes its highest set bit name the block and the
  // remaining bits the place in it. Slot 1 gives n = 1024, block 0, place 0; slot 1024 gives n =
  // 2047, block 0, place 1023; slot 1025 gives n = 2048, block 1, place 0.
  Value &locate(uint32_t slot, bool make) {
    const uint64_t n = uint64_t{slot} - 1 + (uint64_t{1} << kFirstBits);
    const unsigned top = 63u - static_cast<unsigned>(__builtin_clzll(n));
    const unsigned block = top - kFirstBits;
    Value *b = blocks_[block].load(std::memory_order_acquire);
    // A block is made only with `make` set, which hold does under its lock, so two threads cannot
    // both make the same one. The release store pairs with the acquire load above: a reader that
    // sees the pointer also sees the constructed values behind it.
    if (!b && make) {
      b = new Value[size_t{1} << top];
      blocks_[block].store(b, std::memory_order_release);
    }
    return b[n - (uint64_t{1} << top)];
  }

  std::mutex mu_;
  uint32_t next_ = 0;
  std::vector<uint32_t> free_;
  std::atomic<Value *> blocks_[kBlocks] = {};
};

// Made once and never destroyed: expressions held by other statics may let
// their written forms go during exit.
WrittenFormStore &written_forms() {
  static WrittenFormStore *store = new WrittenFormStore();
  return *store;
}

}  // namespace

uint32_t hold_written_form(Value v) { return written_forms().hold(std::move(v)); }
void drop_written_form(uint32_t slot) { written_forms().drop(slot); }
Value &written_form_at(uint32_t slot) { return written_forms().at(slot); }

}  // namespace detail

// Returns a reference into the node, so it is good only as long as the node lives and its name is
// not replaced.
const std::string &Expr::get_value_identifier() const {
  if (!is_identifier()) wrong_kind(*this, "identifier");
  return static_cast<const IdentifierExpr &>(*this).value;
}

std::string Expr::get_value_str() const {
  Value v = get_value();
  if (v.is_string()) return v.as_string();
  return shared::py_str(v);
}

// Accepts an int, a bool as 0 or 1, and text made of an optional sign and digits. "-42" gives -42,
// while "", "+", " 7" and "1.5" end in the wrong-kind error, as does a float.
int64_t Expr::get_value_int() const {
  Value v = get_value();
  if (v.is_int()) return v.as_int();
  if (v.is_bool()) return v.as_bool() ? 1 : 0;
  if (v.is_string()) {
    const std::string &s = v.as_string();
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    // At most 18 digits are let through, since any such number fits 64 bits and std::stoll cannot
    // overflow on it. Longer text is refused even where its value would fit.
    bool digits = i < s.size() && s.size() - i <= 18;
    for (size_t k = i; k < s.size() && digits; ++k) digits = std::isdigit(static_cast<unsigned char>(s[k]));
    if (digits) return std::stoll(s);
  }
  wrong_kind(*this, "integer value");
}

// Text counts only as TRUE or FALSE, in any letter case; "1" or "yes" is refused, although the
// integer 1 is read as true.
bool Expr::get_value_bool() const {
  Value v = get_value();
  if (v.is_bool()) return v.as_bool();
  if (v.is_string()) {
    std::string s = v.as_string();
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s == "TRUE") return true;
    if (s == "FALSE") return false;
  }
  if (v.is_int()) return v.as_int() != 0;
  wrong_kind(*this, "boolean value");
}

// Throws when there is no type to give, unlike get_value_feature below, which answers null so that
// callers can use it as a test.
TypePtr Expr::get_value_type() const {
  if (is_literal())
    if (auto t = static_cast<const LiteralExpr &>(*this).value.object_as<Type>()) return t;
  wrong_kind(*this, "type value");
}

FeaturePtr Expr::get_value_feature() const {
  if (!is_literal()) return nullptr;
  return static_cast<const LiteralExpr &>(*this).value.object_as<Feature>();
}

// Takes the name from an identifier, from a literal that holds a feature, or from a literal
// string, so it works whether or not the feature itself is attached.
std::string Expr::get_value_feature_name() const {
  if (is_identifier()) return get_value_identifier();
  if (is_literal()) {
    const Value &v = static_cast<const LiteralExpr &>(*this).value;
    if (auto f = v.object_as<Feature>()) return f->name;
    if (v.is_string()) return v.as_string();
  }
  wrong_kind(*this, "feature name");
}

// The vector is a copy but its elements are the same nodes, so changing one through the result
// changes this expression too.
std::vector<ExprPtr> Expr::get_inner_exprs(const LocalFeatures *) const {
  if (const auto *a = as_array_expr(*this)) return a->value;
  return {};
}

// A null element gives a null value instead of being skipped, so positions match those of the
// array.
shared::ValueList Expr::get_inner_values(const LocalFeatures *) const {
  shared::ValueList out;
  if (const auto *a = as_array_expr(*this))
    for (const auto &i : a->value) out.push_back(i ? i->get_value() : Value());
  return out;
}

// A type set on the node wins. Only an untyped identifier is looked up, by its name among the
// local features; when there is no such feature, or the entry is null, the answer is null.
TypePtr Expr::get_type(const LocalFeatures *local_features) const {
  if (type || !local_features || !is_identifier()) return type;
  // Read in place: the feature itself is not held past the read.
  const FeaturePtr *f = local_features->features.find(static_cast<const IdentifierExpr &>(*this).value);
  return f && *f ? (*f)->feature_type : type;
}

// Tries the direct writer and, if it gives up, drops its partial text and starts again from the
// tree.
std::string Expr::to_json() const {
  DirectJson direct;
  if (direct.expr(*this, 0)) return direct.take();
  return expr_json(*this, 0).dump();
}

// Takes nested arrays apart with a list of its own instead of nested destructor calls, so deep
// nesting does not use up the call stack. For [[a, b], c], the inner array's a and b are moved to
// the list before the inner array dies, leaving it only nulls to walk. An element that someone
// else still holds is merely released, with its children left in place.
ArrayExpr::~ArrayExpr() {
  std::vector<ExprPtr> pending = std::move(value);
  while (!pending.empty()) {
    ExprPtr e = std::move(pending.back());
    pending.pop_back();
    // Only the last holder's release destroys the element: take its
    // children first so that its own destructor finds nothing to recurse into.
    if (e && e.use_count() == 1)
      if (auto *a = as_array_expr(*e))
        for (auto &child : a->value) pending.push_back(std::move(child));
  }
}

// Each element is wrapped as the expression object itself, not reduced to its value;
// get_inner_values is the one that goes a step further and gives the values.
Value ArrayExpr::get_value() const {
  shared::ValueList out;
  for (const auto &i : value) out.push_back(i ? Value(std::static_pointer_cast<shared::HostObject>(i)) : Value());
  return Value(std::move(out));
}

namespace {
// A new expression, its block from RecordAllocator.
template <class T, class... Args>
std::shared_ptr<T> new_expr(Args &&...args) {
  // allocate_shared places the node and its reference count in one block, so both come from, and
  // go back to, the same allocator.
  return std::allocate_shared<T>(RecordAllocator<T>(), std::forward<Args>(args)...);
}

// Types and the written-form details of an expression are never changed once
// the expression is built (a rewrite replaces them), so a copy shares them;
// only the tree itself, which rewrites change in place, is copied.
template <class T>
std::shared_ptr<T> with_common(std::shared_ptr<T> copy, const Expr &from) {
  // The type went in through the constructor already; the written-form details are the part the
  // constructors do not take. Null details are skipped, leaving the new node as it was built.
  if (!from.stylistic_details.is_null()) copy->stylistic_details = from.stylistic_details;
  return copy;
}
// The elements of a copied array: unchanging leaves are shared, the rest copied.
std::vector<ExprPtr> clone_all(const std::vector<ExprPtr> &items) {
  // Null elements keep their places. Since shared leaves end up in both trees, a rewrite has to
  // replace such a leaf and not write into it, or the original would change along with the copy.
  std::vector<ExprPtr> out;
  out.reserve(items.size());
  for (const auto &i : items) out.push_back(!i || unchanging_leaf(*i) ? i : i->clone());
  return out;
}
}  // namespace

// Tells which nodes a copied array may share. Empty nodes qualify, and so do literals with a
// simple value or a type: the literal 5 is shared. Identifiers, arrays and rows do not, nor do
// literals that hold a list, a map or any object other than a type.
bool unchanging_leaf(const Expr &e) {
  if (e.is_empty()) return true;
  if (!e.is_literal()) return false;
  const Value &v = static_cast<const LiteralExpr &>(e).value;
  return !v.is_list() && !v.is_map() && !(v.is_object() && !v.object_as<Type>());
}

// Called directly, this makes a new node even for a literal that clone_all would have shared, so
// the caller gets a root of its own.
ExprPtr LiteralExpr::clone() const {
  // A type literal's type is shared like any other type; other values are
  // copied as before.
  Value v = value.is_object() && value.object_as<Type>() ? value : value.deep_copy();
  return with_common(new_expr<LiteralExpr>(std::move(v), type), *this);
}
ExprPtr IdentifierExpr::clone() const { return with_common(new_expr<IdentifierExpr>(value, type), *this); }
ExprPtr ArrayExpr::clone() const { return with_common(new_expr<ArrayExpr>(clone_all(value), type), *this); }
ExprPtr RowExpr::clone() const { return with_common(new_expr<RowExpr>(clone_all(value), type), *this); }
ExprPtr EmptyExpr::clone() const { return with_common(new_expr<EmptyExpr>(type), *this); }

// Two nulls are equal, and a null differs from any expression, an empty one included.
bool exprs_equal(const ExprPtr &a, const ExprPtr &b) {
  if (!a || !b) return !a && !b;
  return a->equals(*b);
}

// Compares kind, type and content; the written-form details play no part, so two spellings of one
// expression are equal. The kinds are compared first, which is what makes the cast of `other`
// below valid.
bool Expr::equals(const Expr &other) const {
  if (kind != other.kind || !types_equal(type, other.type)) return false;
  if (const auto *a = as_array_expr(*this)) {
    const auto &b = static_cast<const ArrayExpr &>(other);
    if (a->value.size() != b.value.size()) return false;
    for (size_t i = 0; i < a->value.size(); ++i)
      if (!exprs_equal(a->value[i], b.value[i])) return false;
    return true;
  }
  Value va = get_value(), vb = other.get_value();
  // Types are compared by what they describe and not as plain host objects, so two separately
  // built but equal types match. A type against anything else is unequal.
  auto ta = va.object_as<Type>(), tb = vb.object_as<Type>();
  if (ta || tb) return ta && tb && ta->equals(*tb);
  return va == vb;
}

std::string Expr::type_name() const {
  switch (kind) {
    case ExpressionTypeEnum::LITERAL: return "LiteralExpr";
    case ExpressionTypeEnum::IDENTIFIER: return "IdentifierExpr";
    case ExpressionTypeEnum::ARRAY: return "ArrayExpr";
    case ExpressionTypeEnum::ROW: return "RowExpr";
    case ExpressionTypeEnum::EMPTY: return "EmptyExpr";
    default: return "Expr";
  }
}

// The short form, without types. Identifiers appear bare and string literals quoted, so an array
// of the identifier a and the string b reads [a, 'b'], and a row of the same reads ROW(a, 'b').
std::string Expr::str() const {
  switch (kind) {
    case ExpressionTypeEnum::EMPTY: return "EMPTY";
    case ExpressionTypeEnum::IDENTIFIER: return get_value_identifier();
    case ExpressionTypeEnum::ARRAY:
    case ExpressionTypeEnum::ROW: {
      std::string out = is_row() ? "ROW(" : "[";
      bool first = true;
      for (const auto &i : static_cast<const ArrayExpr &>(*this).value) {
        if (!first) out += ", ";
        first = false;
        out += i ? i->str() : "None";
      }
      return out + (is_row() ? ")" : "]");
    }
    default: {
      Value v = get_value();
      if (v.is_string()) return shared::py_repr_str(v.as_string());
      return shared::py_str(v);
    }
  }
}

// The long form, with the type at every level. The wrong-kind error calls this for its message, so
// it must not itself use a reader that can fail for the node's kind: the identifier is read only
// in the identifier case, or the two would call each other without end.
std::string Expr::repr() const {
  std::string t = type ? type->str() : "None";
  switch (kind) {
    case ExpressionTypeEnum::EMPTY: return "EmptyExpr(type=" + t + ")";
    case ExpressionTypeEnum::IDENTIFIER: return "IdentifierExpr(value=" + shared::py_repr_str(get_value_identifier()) + ", type=" + t + ")";
    case ExpressionTypeEnum::LITERAL: return "LiteralExpr(value=" + shared::py_repr(get_value()) + ", type=" + t + ")";
    default: {
      std::string out = type_name() + "(value=[";
      bool first = true;
      for (const auto &i : static_cast<const ArrayExpr &>(*this).value) {
        if (!first) out += ", ";
        first = false;
        out += i ? i->repr() : "None";
      }
      return out + "], type=" + t + ")";
    }
  }
}

// Answers the host's attribute lookups: plain attributes come back as values, methods as
// callables, and nullopt means there is no such attribute, which differs from an attribute whose
// value is null. Each callable captures `self`, so the expression lives as long as the host keeps
// the callable. For that the node must be owned by a shared_ptr, or shared_from_this throws.
std::optional<Value> Expr::get_attr(std::string_view attr) const {
  auto self = std::static_pointer_cast<const Expr>(shared_from_this());
  auto fn = [](std::string n, shared::Callable::Fn f) { return Value::callable(std::move(n), std::move(f)); };
  // Finds the local features by keyword or as the first argument. A missing argument or an object
  // of another class gives null, and get_type then answers from the node's own type alone.
  auto lf_arg = [](const shared::CallArgs &a) -> const LocalFeatures * {
    const Value *v = a.get("local_features", 0);
    if (!v) return nullptr;
    auto lf = v->object_as<LocalFeatures>();
    return lf.get();
  };
  // Turns a null pointer into the host's null, so a missing type or feature does not become an
  // object wrapping nothing.
  auto obj = [](auto p) { return p ? Value(std::static_pointer_cast<shared::HostObject>(p)) : Value(); };
  using Pred = bool (Expr::*)() const;
  // The plain yes/no tests differ only in the member function they call, so one table serves them;
  // a new test of this shape needs just a row here.
  static const std::pair<std::string_view, Pred> kTests[] = {
      {"is_literal", &Expr::is_literal}, {"is_identifier", &Expr::is_identifier}, {"is_array", &Expr::is_array},
      {"is_row", &Expr::is_row},         {"is_empty", &Expr::is_empty},           {"is_not_empty", &Expr::is_not_empty},
  };
  for (const auto &test : kTests) {
    Pred p = test.second;
    if (test.first == attr) return fn(std::string(test.first), [self, p](const shared::CallArgs &) { return Value(((*self).*p)()); });
  }
  if (attr == "kind") return shared::enum_value(kind);
  if (attr == "type") return obj(type);
  if (attr == "stylistic_details") return stylistic_details.value();
  if (attr == "value") {
    if (is_literal()) return static_cast<const LiteralExpr &>(*this).value;
    return get_value();
  }
  if (attr == "get_value") return fn("get_value", [self](const shared::CallArgs &) { return self->get_value(); });
  if (attr == "get_value_str") return fn("get_value_str", [self](const shared::CallArgs &) { return Value(self->get_value_str()); });
  if (attr == "get_value_int") return fn("get_value_int", [self](const shared::CallArgs &) { return Value(self->get_value_int()); });
  if (attr == "get_value_bool") return fn("get_value_bool", [self](const shared::CallArgs &) { return Value(self->get_value_bool()); });
  if (attr == "get_value_identifier")
    return fn("get_value_identifier", [self](const shared::CallArgs &) { return Value(self->get_value_identifier()); });
  if (attr == "get_value_type") return fn("get_value_type", [self, obj](const shared::CallArgs &) { return obj(self->get_value_type()); });
  if (attr == "get_value_feature")
    return fn("get_value_feature", [self, obj](const shared::CallArgs &) { return obj(self->get_value_feature()); });
  if (attr == "get_value_feature_name")
    return fn("get_value_feature_name", [self](const shared::CallArgs &) { return Value(self->get_value_feature_name()); });
  if (attr == "get_type")
    return fn("get_type", [self, obj, lf_arg](const shared::CallArgs &a) { return obj(self->get_type(lf_arg(a))); });
  if (attr == "get_inner_exprs")
    return fn("get_inner_exprs", [self, obj, lf_arg](const shared::CallArgs &a) {
      shared::ValueList out;
      for (const auto &e : self->get_inner_exprs(lf_arg(a))) out.push_back(obj(e));
      return Value(std::move(out));
    });
  if (attr == "get_inner_values")
    return fn("get_inner_values", [self, lf_arg](const shared::CallArgs &a) { return Value(self->get_inner_values(lf_arg(a))); });
  if (attr == "to_json") return fn("to_json", [self](const shared::CallArgs &) { return Value(self->to_json()); });
  return std::nullopt;
}

namespace Expression {

ExprPtr Empty() { return new_expr<EmptyExpr>(); }
ExprPtr Identifier(const std::string &name) { return new_expr<IdentifierExpr>(name); }
ExprPtr Identifier(std::string &&name) { return new_expr<IdentifierExpr>(std::move(name)); }
// The array itself has no type, unlike LiteralFieldList below, whose array is typed as an array of
// FIELD.
ExprPtr IdentifierList(const std::vector<std::string> &names) {
  std::vector<ExprPtr> items;
  items.reserve(names.size());
  for (const auto &n : names) items.push_back(Identifier(n));
  return new_expr<ArrayExpr>(std::move(items));
}
ExprPtr Literal(Value value, shared::DataTypeEnum type) {
  return new_expr<LiteralExpr>(std::move(value), type_family_to_type(type));
}
ExprPtr Literal(Value value, TypePtr type) { return new_expr<LiteralExpr>(std::move(value), std::move(type)); }
// The type is the literal's value, while the literal's own type is TYPE; get_value_type reads the
// former and get_type the latter.
ExprPtr LiteralType(TypePtr type) {
  return new_expr<LiteralExpr>(Value(std::static_pointer_cast<shared::HostObject>(type)), scalar("TYPE"));
}
ExprPtr LiteralVarchar(const std::string &text) { return new_expr<LiteralExpr>(Value(text), scalar("VARCHAR")); }
ExprPtr LiteralBigint(int64_t value) { return new_expr<LiteralExpr>(Value(value), scalar("BIGINT")); }
ExprPtr LiteralField(const std::string &name) { return new_expr<LiteralExpr>(Value(name), scalar("FIELD")); }
ExprPtr LiteralFieldList(const std::vector<std::string> &names) {
  std::vector<ExprPtr> items;
  items.reserve(names.size());
  for (const auto &n : names) items.push_back(LiteralField(n));
  return new_expr<ArrayExpr>(std::move(items), array_of(scalar("FIELD")));
}
// Holds just the name, so get_value_feature gives null for it and get_value_feature_name gives the
// name. The overload below holds the feature itself, and both readers work on it.
ExprPtr LiteralFeature(const std::string &name) { return new_expr<LiteralExpr>(Value(name), scalar("FEATURE")); }
ExprPtr LiteralFeature(FeaturePtr feature) {
  return new_expr<LiteralExpr>(Value(std::static_pointer_cast<shared::HostObject>(feature)), scalar("FEATURE"));
}

}  // namespace Expression

// Reads text such as "1 day 2 hours" into counts by unit, from years at index 0 to nanoseconds at
// index 8, cut after the finest unit named: here [0, 0, 1, 2]. Units may come in any order, and
// one named twice is added up. Text with no number at all gives [0].
std::vector<int64_t> deserialize_interval(std::string_view text) {
  static const std::pair<std::string_view, int> kUnits[] = {
      {"YEAR", 0}, {"MONTH", 1}, {"DAY", 2}, {"HOUR", 3}, {"MINUTE", 4}, {"SECOND", 5},
      {"MILLISECOND", 6}, {"MICROSECOND", 7}, {"NANOSECOND", 8},
  };
  std::vector<int64_t> parts(9, 0);
  int last = -1;
  size_t i = 0;
  int sign = 1;
  auto skip = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  skip();
  // One leading minus applies to every part, so "-1 year 2 months" gives [-1, -2]. A minus further
  // on is no digit and is refused.
  if (i < text.size() && text[i] == '-') {
    sign = -1;
    ++i;
  }
  while (true) {
    skip();
    if (i >= text.size()) break;
    size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // Refuses a missing number, and one of more than 18 digits, which keeps std::stoll within 64
    // bits.
    if (start == i || i - start > 18)
      throw shared::UserException(codes::kIntervalNotValid, "Interval " + shared::py_repr_str(text) + " is not valid");
    int64_t n = std::stoll(std::string(text.substr(start, i - start)));
    // Spaces between number and unit are optional, so "5days" reads like "5 days".
    skip();
    size_t ustart = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    std::string unit(text.substr(ustart, i - ustart));
    for (char &c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Drops a plural S, so DAYS matches DAY. A number without a unit leaves the name empty, finds
    // no slot and is refused below.
    if (unit.size() > 1 && unit.back() == 'S') unit.pop_back();
    int slot = -1;
    for (const auto &[u, s] : kUnits)
      if (u == unit) slot = s;
    if (slot < 0) throw shared::UserException(codes::kIntervalNotValid, "Interval " + shared::py_repr_str(text) + " is not valid");
    parts[static_cast<size_t>(slot)] += sign * n;
    last = std::max(last, slot);
  }
  // `last` is still -1 when nothing was read; the max turns that into a single zero part, so the
  // result has at least one element.
  parts.resize(static_cast<size_t>(std::max(last, 0) + 1));
  return parts;
}

}  // namespace tarnwick::datamodel
