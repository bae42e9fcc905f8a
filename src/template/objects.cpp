// Engine objects: undefined values and their messages, namespace() objects
// and the `loop` variable.
#include "template/objects.h"

#include <typeinfo>

#include "shared/pyrepr.h"
#include "template/errors.h"
#include "template/ops.h"

namespace tarnwick::tmpl {

namespace {

// How the reference engine names the owner of a missing attribute.
std::string object_type_repr(const Value &v) {
  // None stands alone in the message, as in "'None' has no attribute 'x'", whereas a map gives
  // "'dict object' has no attribute 'x'".
  if (v.is_null()) return "None";
  if (v.is_object()) return v.as_object()->type_name() + " object";
  std::string name = python_type_name(v);
  return name + " object";
}

}  // namespace

bool is_undefined(const Value &v) {
  if (!v.is_object()) return false;
  // Address comparison: the engine is linked into one binary, so each
  // type_info is unique, and this test runs on every truth test and print.
  const shared::HostObject &o = *v.as_object();
  // typeid on the reference yields the dynamic type, and UndefinedObject is final, so an exact
  // match misses no subclass.
  return &typeid(o) == &typeid(UndefinedObject);
}

// Building the value raises nothing. The message is stored here and thrown when require_defined()
// meets the value.
Value undefined_name(std::string_view name) {
  return Value(std::make_shared<UndefinedObject>("'" + std::string(name) + "' is undefined"));
}

Value undefined_attribute(const Value &owner, std::string_view name) {
  return Value(std::make_shared<UndefinedObject>("'" + object_type_repr(owner) + "' has no attribute '" +
                                                 std::string(name) + "'"));
}

Value undefined_element(const Value &owner, const Value &key) {
  // A string key gets the attribute wording, so `d['x']` and `d.x` report the same message. Other
  // keys are shown by their repr, as in "'list object' has no element 5".
  if (key.is_string()) return undefined_attribute(owner, key.as_string());
  return Value(std::make_shared<UndefinedObject>("'" + object_type_repr(owner) + "' has no element " +
                                                 shared::py_repr(key)));
}

std::string NamespaceObject::str() const {
  std::string out = "<Namespace {";
  bool first = true;
  for (const auto &[k, v] : attrs_) {
    if (!first) out += ", ";
    out += shared::py_repr_str(k) + ": " + shared::py_repr(v);
    first = false;
  }
  return out + "}>";
}

std::optional<Value> NamespaceObject::get_attr(std::string_view name) const {
  // nullopt is not an error here: get_attribute() and get_item() turn it into an undefined value.
  if (const Value *v = attrs_.find(name)) return *v;
  return std::nullopt;
}

std::string LoopObject::str() const {
  return "<LoopContext " + std::to_string(index0_ + 1) + "/" + std::to_string(length_) + ">";
}

std::optional<Value> LoopObject::get_attr(std::string_view name) const {
  if (name == "index") return Value(index0_ + 1);
  if (name == "index0") return Value(index0_);
  if (name == "first") return Value(index0_ == 0);
  if (name == "last") return Value(index0_ + 1 == length_);
  if (name == "length") return Value(length_);
  // With length 3 and index0 1, index is 2, revindex is 2 and revindex0 is 1.
  if (name == "revindex") return Value(length_ - index0_);
  if (name == "revindex0") return Value(length_ - index0_ - 1);
  if (name == "depth") return Value(int64_t{depth_});
  if (name == "depth0") return Value(int64_t{depth_ - 1});
  if (name == "cycle") {
    // The position is copied because advance() changes this object in place. A cycle callable that
    // a template keeps goes on using the iteration in which it was fetched.
    int64_t index0 = index0_;
    return Value(std::make_shared<BuiltinFunction>("cycle", [index0](const CallArgs &args) -> Value {
      // This check also keeps the modulo below from dividing by zero. With index0 4 and three
      // items, 4 % 3 picks the second one.
      if (args.positional.empty()) throw OperationError("no items for cycling given");
      return args.positional[static_cast<size_t>(index0) % args.positional.size()];
    }));
  }
  return std::nullopt;
}

}  // namespace tarnwick::tmpl
