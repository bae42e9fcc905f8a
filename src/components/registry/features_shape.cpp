// Type and shape of one expression of a feature definition, answered alike
// for an expression written in place and for an identifier naming a feature.
#include <set>

#include "components/registry/features.h"
#include "datamodel/types/unification.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::registry {

using datamodel::Expr;
using datamodel::Type;

namespace {

constexpr const char *kArrayConstructor = "ARRAY_CONSTRUCTOR";
constexpr const char *kEmptyKey = "EMPTY";

// The expression's printed form for a message. The printed form of the model
// recurses once per level, so an expression nested past the shared bound is
// shown by its outer level alone.
std::string display(const ExprPtr &expr) {
  if (!expr) return "None";
  std::vector<std::pair<const Expr *, int>> stack = {{expr.get(), 0}};
  while (!stack.empty()) {
    auto [e, depth] = stack.back();
    stack.pop_back();
    if (depth > shared::kMaxValueDepth)
      return expr->type_name() + "(value=[...], type=" + (expr->type ? expr->type->str() : "None") + ")";
    if (const auto *a = dynamic_cast<const datamodel::ArrayExpr *>(e))
      for (const auto &child : a->value)
        if (child) stack.push_back({child.get(), depth + 1});
  }
  return expr->repr();
}

TypePtr expr_type_at(const ExprPtr &expr, const LocalFeatures &local_features, int depth);

// Arrays are typed leniently: elements of the empty type do not count, one
// kind of element is widened to cover all, mixed kinds give an array of
// unknown elements.
TypePtr array_type(const Expr &expr, const LocalFeatures &local_features, int depth) {
  std::vector<TypePtr> element_types;
  std::set<std::string> keys;
  for (const ExprPtr &e : expr.get_inner_exprs(&local_features)) {
    if (!e) continue;
    TypePtr t = expr_type_at(e, local_features, depth + 1);
    std::string key = shallow_normalize(*t);
    if (key == kEmptyKey) continue;
    keys.insert(key);
    element_types.push_back(std::move(t));
  }
  if (keys.empty()) return std::make_shared<datamodel::EmptyType>();
  if (keys.size() > 1) return std::make_shared<datamodel::ArrayType>(std::make_shared<datamodel::UnknownType>());
  TypePtr representative = element_types.front();
  for (size_t i = 1; i < element_types.size(); ++i) representative = datamodel::widen_type(representative, element_types[i]);
  return std::make_shared<datamodel::ArrayType>(representative);
}

TypePtr expr_type_at(const ExprPtr &expr, const LocalFeatures &local_features, int depth) {
  if (depth > shared::kMaxValueDepth)
    throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Expression nesting exceeds " +
                                                                          std::to_string(shared::kMaxValueDepth) +
                                                                          " levels");
  if (!expr)
    throw shared::ApplicationException(codes::kItemNotExpr, "expr=None is not an Expr.");
  TypePtr t;
  if (expr->is_identifier()) {
    const std::string &name = expr->get_value_identifier();
    // Only the local set is consulted: a name it lacks has no type yet.
    if (!local_features.contains(name)) return std::make_shared<datamodel::UnknownType>();
    t = get_feature_type(name, local_features);
  } else if (expr->is_array()) {
    t = array_type(*expr, local_features, depth);
  } else {
    t = expr->get_type(&local_features);
    // An omitted argument is of the empty type even when none is recorded on it.
    if (!t && expr->is_empty()) t = std::make_shared<datamodel::EmptyType>();
  }
  if (!t) throw shared::ApplicationException(codes::kOutputTypeNotType, "output_type=None is not a Type.");
  return t;
}

}  // namespace

std::string shallow_normalize(const Type &t) {
  if (t.is_decimal()) return "DECIMAL";
  if (t.is_xxxint()) return "XXXINT";
  return t.serialize(shared::LanguageEnum::CORVEX, {.depth = 0});
}

TypePtr get_expr_type(const ExprPtr &expr, const LocalFeatures &local_features) {
  return expr_type_at(expr, local_features, 0);
}

std::vector<ExprPtr> get_inner_exprs_universal(const shared::Value &expr, const LocalFeatures *local_features) {
  auto e = expr.object_as<Expr>();
  if (!e)
    throw shared::ApplicationException(codes::kItemNotExpr, "expr=" + shared::py_repr(expr) + " is not an Expr.");
  return get_inner_exprs_universal(e, local_features);
}

std::vector<ExprPtr> get_inner_exprs_universal(const ExprPtr &expr, const LocalFeatures *local_features) {
  thread_local const LocalFeatures kEmpty;  // its folded-name index is written on use
  const LocalFeatures &lf = local_features ? *local_features : kEmpty;
  if (!expr) throw shared::ApplicationException(codes::kItemNotExpr, "expr=None is not an Expr.");
  if (expr->is_identifier()) {
    FeaturePtr f = get_feature(expr->get_value_identifier(), lf);
    if (f->function != kArrayConstructor)
      throw shared::ApplicationException(codes::kGetInnerExprsIdentifierFunction,
                                         "get_inner_exprs: expr=" + display(expr) +
                                             " is an identifier of a function feature.function=" +
                                             shared::py_repr_str(f->function));
    return get_feature_param(f->name, "expressions", lf)->get_inner_exprs(&lf);
  }
  if (expr->is_array()) return expr->get_inner_exprs(&lf);
  if (expr->is_empty()) return {};
  TypePtr t = expr->get_type(&lf);
  if (t && t->is_unknown()) return {};
  throw shared::ApplicationException(codes::kGetInnerExprsNotArrayOrIdentifier,
                                     "get_inner_exprs: expr=" + display(expr) + " is not an array nor an identifier.");
}

bool is_empty_expr_universal(const ExprPtr &expr, const LocalFeatures &local_features) {
  if (!expr) throw shared::ApplicationException(codes::kItemNotExpr, "expr=None is not an Expr.");
  if (expr->is_empty()) return true;
  if (expr->is_identifier()) return get_feature_function(expr->get_value_identifier(), local_features) == "EMPTY";
  return false;
}

bool expr_has_array_shape_or_empty(const shared::Value &expr, const LocalFeatures &local_features) {
  auto e = expr.object_as<Expr>();
  if (!e)
    throw shared::ApplicationException(codes::kItemNotExpr, "expr=" + shared::py_repr(expr) + " is not an Expr.");
  return expr_has_array_shape_or_empty(e, local_features);
}

bool expr_has_array_shape_or_empty(const ExprPtr &expr, const LocalFeatures &local_features) {
  if (!expr) throw shared::ApplicationException(codes::kItemNotExpr, "expr=None is not an Expr.");
  if (expr->is_empty()) return true;
  if (expr->is_identifier())
    return get_feature(expr->get_value_identifier(), local_features)->function == kArrayConstructor;
  return expr->is_array();
}

}  // namespace tarnwick::registry
