// Engine objects that templates see as values: the undefined value, the
// objects made by namespace(), the `loop` variable, and the callables that
// belong to the engine (globals, macros), which receive undefined arguments
// as they are instead of as null.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shared/value.h"

namespace tarnwick::tmpl {

using shared::CallArgs;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// The value of a name, attribute or item that does not exist. Prints as
// empty text, is falsy, iterates as empty; any other use raises
// UndefinedError with `message`.
class UndefinedObject final : public shared::HostObject {
 public:
  explicit UndefinedObject(std::string message) : message_(std::move(message)) {}
  std::string type_name() const override { return "Undefined"; }
  std::string str() const override { return ""; }
  std::string repr() const override { return "Undefined"; }
  const std::string &message() const { return message_; }

 private:
  std::string message_;
};

bool is_undefined(const Value &v);
// "'name' is undefined"
Value undefined_name(std::string_view name);
// "'<type> object' has no attribute 'name'"
Value undefined_attribute(const Value &owner, std::string_view name);
// "'<type> object' has no element <key>"
Value undefined_element(const Value &owner, const Value &key);

// A callable that is part of the engine: arguments reach it unchanged
// (undefined stays undefined), unlike host callables, which get null. The
// renderer recognises BuiltinFunction and macros by their exact type.
class EngineCallable : public shared::HostObject {
 public:
  bool is_callable() const override { return true; }
};

class BuiltinFunction final : public EngineCallable {
 public:
  using Fn = std::function<Value(const CallArgs &)>;
  BuiltinFunction(std::string name, Fn fn) : name_(std::move(name)), fn_(std::move(fn)) {}
  std::string type_name() const override { return "builtin_function_or_method"; }
  std::string str() const override { return "<built-in function " + name_ + ">"; }
  Value call(const CallArgs &args) const override { return fn_(args); }

 private:
  std::string name_;
  Fn fn_;
};

// namespace(...): the one object whose attributes `set` may assign.
class NamespaceObject final : public shared::HostObject {
 public:
  std::string type_name() const override { return "Namespace"; }
  std::string str() const override;
  std::optional<Value> get_attr(std::string_view name) const override;
  void set_attr(std::string name, Value value) { attrs_.set(std::move(name), std::move(value)); }

 private:
  ValueMap attrs_;
};

// The `loop` variable of a for loop; one object per loop, advanced in place.
class LoopObject final : public shared::HostObject {
 public:
  LoopObject(int64_t length, int depth) : length_(length), depth_(depth) {}
  std::string type_name() const override { return "LoopContext"; }
  std::string str() const override;
  std::optional<Value> get_attr(std::string_view name) const override;

  void advance(int64_t index0) { index0_ = index0; }
  int64_t index0() const { return index0_; }
  int64_t length() const { return length_; }

 private:
  int64_t length_;
  int depth_;
  int64_t index0_ = 0;
};

}  // namespace tarnwick::tmpl
