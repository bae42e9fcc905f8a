#include "components/translator/functions/shared/date_unit_global.h"

#include "components/translator/functions/error_codes.h"
#include "datamodel/expr_and_features/expr.h"
#include "shared/date_units.h"
#include "shared/exceptions.h"

#include <optional>

namespace tarnwick::translator::functions {

namespace {

// A method of a host object called without arguments; nullopt when the
// object has no such attribute.
std::optional<shared::Value> call_method(const shared::Value::ObjectPtr &object, const char *name) {
  auto method = object->get_attr(name);
  if (!method || !method->is_object() || !method->as_object()) return std::nullopt;
  return method->as_object()->call(shared::CallArgs{});
}

// The literal's value, or nullopt for a node that is no literal. A node
// that a host (Python) hands over is read through its methods.
std::optional<shared::Value> literal_value(const shared::Value &node) {
  if (auto expr = node.object_as<datamodel::Expr>()) {
    if (!expr->is_literal()) return std::nullopt;
    return expr->get_value();
  }
  if (!node.is_object() || !node.as_object()) return std::nullopt;
  auto is_literal = call_method(node.as_object(), "is_literal");
  if (!is_literal || !is_literal->is_bool() || !is_literal->as_bool()) return std::nullopt;
  return call_method(node.as_object(), "get_value");
}

}  // namespace

std::string date_unit_of(const shared::Value &node) {
  const auto value = literal_value(node);
  if (!value) throw shared::UserException(codes::kDateUnitNotRecognized, "Date unit must be a literal such as 'day'!");
  const std::string *text = value->string_like();
  if (!text) throw shared::UserException(codes::kDateUnitNotRecognized, "Date unit must be a text such as 'day'!");
  auto canonical = shared::canonical_date_unit(*text);
  if (!canonical) throw shared::UserException(codes::kDateUnitNotRecognized, "Date unit " + *text + " is not recognized!");
  return std::string(*canonical);
}

shared::Value date_unit_global() {
  return shared::Value::callable("date_unit", [](const shared::CallArgs &args) -> shared::Value {
    const shared::Value *node = args.get("node", 0);
    if (!node) throw shared::TypeError("date_unit(node) takes the unit's argument node");
    return shared::Value(date_unit_of(*node));
  });
}

}  // namespace tarnwick::translator::functions
