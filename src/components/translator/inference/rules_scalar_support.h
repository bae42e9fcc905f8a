// Small readers shared by the scalar rule families: a parameter of the
// feature being typed, its type, and the two printed forms of a type that
// the messages use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/registry/features.h"
#include "components/translator/inference/context.h"

namespace tarnwick::translator::inference::scalar {

inline datamodel::ExprPtr param(const InferenceContext &ctx, std::string_view name) { return ctx.param(name); }

inline TypePtr param_type(const InferenceContext &ctx, std::string_view name) { return ctx.param_type(name); }

// The type of an expression: its own, or the one its shape gives (an
// array typed from its elements) when it carries none.
inline TypePtr expr_type(const datamodel::ExprPtr &expr, const InferenceContext &ctx) {
  if (TypePtr t = expr->get_type(ctx.local_features)) return t;
  return registry::get_expr_type(expr, *ctx.local_features);
}

// The elements of a list argument: an array written in place, or the
// ARRAY_CONSTRUCTOR feature an identifier names; none for anything else
// (a scalar where a list was expected is the caller's error to report).
inline std::vector<datamodel::ExprPtr> inner_exprs(const datamodel::ExprPtr &expr, const InferenceContext &ctx) {
  if (expr->is_array()) return expr->get_inner_exprs(ctx.local_features);
  if (!expr->is_identifier()) return {};
  datamodel::FeaturePtr named = registry::get_feature_or_none(expr->get_value_identifier(), *ctx.local_features);
  if (!named || named->function != "ARRAY_CONSTRUCTOR") return {};
  return registry::get_inner_exprs_universal(expr, ctx.local_features);
}

// A result is stored on the feature: a type written in the query (a type
// value) or held by a table is handed out as a copy of its own.
inline TypePtr own(const TypePtr &t) { return t ? t->clone() : nullptr; }
// A result that is an operand's type is that very object: a type is never
// changed once given (a rewrite gives a feature another type, it does not
// edit the one it has), as a copy of a set shares its records' types.
inline const TypePtr &shared_type(const TypePtr &t) { return t; }

// The CORVEX text of a type, None when there is none.
inline std::string corvex(const TypePtr &t) { return t ? t->serialize(shared::LanguageEnum::CORVEX) : "None"; }
// The debugging text of a type, None when there is none.
inline std::string debug(const TypePtr &t) { return t ? t->repr() : "None"; }

}  // namespace tarnwick::translator::inference::scalar
