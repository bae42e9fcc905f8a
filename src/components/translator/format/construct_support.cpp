// Helpers shared by the construct formatters (see construct_support.h).
#include "components/translator/format/construct_support.h"

#include <stdexcept>

#include "components/translator/format/error_codes.h"
#include "components/translator/format/format_lookups.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::format {

// The call's local features go along with the expression, so that a name defined only within the
// query can be resolved to its array.
std::vector<ExprPtr> inner(const FormatCall &c, const ExprPtr &expr) {
  return format_lookups().get_inner_exprs_universal(expr, c.local_features);
}

// Unlike inner(), a name is not looked up: an identifier that stands for an array constructor
// stays one element and prints as that name. `expr` is dereferenced at once and must not be null.
std::vector<ExprPtr> elements(const FormatCall &c, const ExprPtr &expr) {
  if (expr->is_array()) return inner(c, expr);
  return {expr};
}

// Keeps order and length, so result i belongs to expression i.
std::vector<Doc> rec_all(const FormatCall &c, const std::vector<ExprPtr> &exprs) {
  std::vector<Doc> out;
  out.reserve(exprs.size());
  for (const ExprPtr &e : exprs) out.push_back(c.rec(e));
  return out;
}

ExprPtr optional_param(const FormatCall &c, const std::string &name) {
  try {
    return c.p(name);
  } catch (const shared::ApplicationException &e) {
    // Only the code for a missing parameter counts as absence; any other application error is
    // rethrown, so a real failure is not mistaken for an omitted clause.
    if (e.code() == codes::kParamNotFound) return nullptr;
    throw;
  } catch (const std::out_of_range &) {
    return nullptr;
  }
}

std::string detail_text(const FormatCall &c, std::string_view key, const std::string &fallback) {
  // Details that are not a map, a missing key and a null value all give the fallback.
  if (!c.stylistic_details.is_map()) return fallback;
  const shared::Value *v = c.stylistic_details.as_map().find(key);
  if (!v || v->is_null()) return fallback;
  return shared::py_str(*v);
}

Doc call_layout(const std::string &name, const std::vector<Doc> &items) {
  return group(concat(text(name + "("), indent(comma_line_items(items)), softline(), text(")")));
}

}  // namespace tarnwick::format
