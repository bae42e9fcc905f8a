// Formatters of operator, keyword, range, list and cast constructs, made by
// factories once per declaration, and the rendering helpers they share:
// types in the query language's syntax, bare type and value arguments, and
// the FROM footer of source constructs.
#pragma once

#include <string>

#include "components/translator/format/formatter.h"
#include "datamodel/types/type.h"

namespace tarnwick::format {

// Default level of the operator and keyword factories, and of the range and
// list factories.
inline constexpr Prec kOperatorDefaultPrec = Prec::ATOM;
inline constexpr Prec kPredicateDefaultPrec = Prec::PREDICATE;

// left operand, Line, "sym " right operand; with digits "sym.digits ".
// `original_operator` in the details replaces the symbol.
Formatter binary_op(std::string symbol, bool has_digits = false, Prec prec = kOperatorDefaultPrec);
Formatter binary_op_named(std::string symbol, std::string left, std::string right, Prec prec = kOperatorDefaultPrec);
// A LIKE or NOT LIKE call with an escape argument prints " ESCAPE " and it.
Formatter binary_keyword(std::string keyword, std::string left = "expr1", std::string right = "expr2",
                         Prec prec = kOperatorDefaultPrec);
Formatter unary_prefix(std::string keyword, std::string param = "expr1", Prec prec = kOperatorDefaultPrec);
Formatter postfix_keyword(std::string keyword, std::string param = "expr", Prec prec = kOperatorDefaultPrec);
// "expr KEYWORD" or "expr KEYWORD::TYPE" when a type argument is given.
Formatter postfix_keyword_typed(std::string keyword, Prec prec = kOperatorDefaultPrec);
Formatter between_like(std::string keyword = "BETWEEN", Prec prec = kPredicateDefaultPrec);
Formatter in_list_like(std::string keyword = "IN", Prec prec = kPredicateDefaultPrec);
// NAME(x AS T), or x::T for CAST_PG.
Formatter cast_like(std::string name);

// The type in the query language's syntax, keeping how it was written.
Doc build_type_doc(const datamodel::TypePtr &type);
Doc render_bare_type(const ExprPtr &expr);
// The value's text form, unquoted and unescaped.
Doc render_bare_value(const ExprPtr &expr);
// HardLine "FROM " type "(" content ")"; TABLE and VIEW contents print bare.
Doc render_source_footer(const ExprPtr &source_type, const ExprPtr &source_content, const Recurse &recurse);

}  // namespace tarnwick::format
