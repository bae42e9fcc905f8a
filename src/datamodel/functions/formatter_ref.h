// A reference to the formatter of a construct, as declarations hold it in
// `formatting_function`: the formatter's name ("binary_op", "cast_like",
// "format_transform", ...) and the arguments bound to it, in order, as host
// values (keyword arguments as one trailing map). The pretty-printer
// resolves the name to a formatter; declarations stay plain data.
//
// A reference is a value: two references are equal (also as shared::Value,
// and under Python's ==) when their names and bound arguments are equal.
// Python reads `name` and `args`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/value.h"

namespace tarnwick::datamodel {

class FormatterRef : public shared::HostObject {
 public:
  FormatterRef(std::string name, shared::ValueList args = {})
      : name_(std::move(name)), args_(std::move(args)) {}

  const std::string &name() const { return name_; }
  const shared::ValueList &args() const { return args_; }

  std::string type_name() const override { return "FormatterRef"; }
  std::string str() const override;
  std::string repr() const override { return str(); }
  std::optional<shared::Value> get_attr(std::string_view attr) const override {
    if (attr == "name") return shared::Value(name_);
    if (attr == "args") return shared::Value(args_);
    return std::nullopt;
  }
  std::vector<std::string> attribute_names() const override { return {"name", "args"}; }

  bool operator==(const FormatterRef &other) const {
    return name_ == other.name_ && args_ == other.args_;
  }
  bool equals(const shared::HostObject &other) const override {
    const auto *ref = dynamic_cast<const FormatterRef *>(&other);
    return ref && *this == *ref;
  }

 private:
  std::string name_;
  shared::ValueList args_;
};

// A declaration's `formatting_function` value holding a reference.
inline shared::Value formatter_ref(std::string name, shared::ValueList args = {}) {
  return shared::Value(std::static_pointer_cast<shared::HostObject>(
      std::make_shared<FormatterRef>(std::move(name), std::move(args))));
}

// The reference a `formatting_function` value holds, or nullptr.
inline std::shared_ptr<const FormatterRef> as_formatter_ref(const shared::Value &value) {
  return value.object_as<FormatterRef>();
}

}  // namespace tarnwick::datamodel
