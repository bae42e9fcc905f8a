#include "components/translator/functions/shared/date_unit_global.h"

#include "components/translator/functions/error_codes.h"
#include "datamodel/expr_and_features/expr.h"
#include "shared/date_units.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::functions {

std::string date_unit_of(const shared::Value &node) {
  auto expr = node.object_as<datamodel::Expr>();
  if (!expr || !expr->is_literal())
    throw shared::UserException(codes::kDateUnitNotRecognized, "Date unit must be a literal such as 'day'!");
  const shared::Value value = expr->get_value();
  const std::string *text = value.string_like();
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
