// Parameter identifier replacement.
#include "components/translator/antlr/param_replacement.h"

#include "components/translator/error_codes.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::antlr {

namespace {

using shared::Value;

// A hit hands back the table's own expression pointer, so two parameters naming the same id get
// the same expression. Text that is no id is not an error here; it becomes a new identifier.
datamodel::ExprPtr replace_text(const std::string &text, const IdsToExprs &ids_to_exprs) {
  if (const datamodel::ExprPtr *stored = ids_to_exprs.find(text)) return *stored;
  return datamodel::Expression::Identifier(text);
}

std::string described(const Value &param) {
  return "type(param)=" + shared::py_repr_type(param) + " param=" + shared::py_repr(param) + ".";
}

}  // namespace

datamodel::ExprPtr replace_id_by_feature_in_params_scalar(const Value &param, const IdsToExprs &ids_to_exprs) {
  if (param.is_null()) return datamodel::Expression::Empty();
  if (const std::string *text = param.string_like()) return replace_text(*text, ids_to_exprs);
  throw shared::ApplicationException(codes::PARAM_MUST_BE_STR_OR_NONE,
                                     "param must be a str or None but not " + described(param));
}

ReplacedParam replace_id_by_feature_in_params(const Value &param, const IdsToExprs &ids_to_exprs) {
  // Null and strings take the scalar path first, so its exception cannot arise from here; other
  // non-list kinds get this function's own code below.
  if (param.is_null() || param.string_like()) return replace_id_by_feature_in_params_scalar(param, ids_to_exprs);
  if (!param.is_list())
    throw shared::ApplicationException(codes::PARAM_MUST_BE_STR_OR_LIST_OR_NONE,
                                       "param must be a str, a list of str, or None but not " + described(param));
  const shared::ValueList &items = param.as_list();
  // An empty list yields the single-expression alternative of the variant, so a returned vector
  // holds at least one element.
  if (items.empty()) return datamodel::Expression::Empty();
  std::vector<datamodel::ExprPtr> out;
  out.reserve(items.size());
  for (const Value &item : items) {
    const std::string *text = item.string_like();
    // Unlike the scalar form, there is no null check for elements. One bad element throws away the
    // whole result, including the expressions already collected.
    if (!text) throw shared::TypeError("list parameters must hold str, not " + shared::host_class_name(item));
    out.push_back(replace_text(*text, ids_to_exprs));
  }
  return out;
}

}  // namespace tarnwick::translator::antlr
