// Small helpers the construct formatters share: list parameters expanded
// into their elements, optional parameters, the keys of the stylistic
// details, and the NAME(item, item) call layout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/translator/format/doc.h"
#include "components/translator/format/formatter.h"

namespace tarnwick::format {

// The elements of a list parameter (an array, or the name of an array
// constructor feature); none for an empty parameter.
std::vector<ExprPtr> inner(const FormatCall &c, const ExprPtr &expr);
// Calls f with each element of a list parameter, as inner() gives them; an
// array's own elements are read in place, with no copy of the list.
template <class F>
void for_each_inner(const FormatCall &c, const ExprPtr &expr, F &&f) {
  if (expr && expr->is_array())
    if (const datamodel::ArrayExpr *array = datamodel::as_array_expr(*expr)) {
      for (const ExprPtr &e : array->value) f(e);
      return;
    }
  for (const ExprPtr &e : inner(c, expr)) f(e);
}
// The elements when `expr` is an array, else `expr` itself as the one element.
std::vector<ExprPtr> elements(const FormatCall &c, const ExprPtr &expr);
std::vector<Doc> rec_all(const FormatCall &c, const std::vector<ExprPtr> &exprs);
// The parameter, or nullptr when the call has no such parameter.
ExprPtr optional_param(const FormatCall &c, const std::string &name);
// A key of the call's stylistic details as text, or `fallback`.
std::string detail_text(const FormatCall &c, std::string_view key, const std::string &fallback);
// NAME(item, item, ...), breaking every separator at once.
Doc call_layout(const std::string &name, const std::vector<Doc> &items);

// Implemented in constructs.cpp, transform_and_meta_calls.cpp, sources.cpp and aggregates.cpp.
void add_construct_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table);
void add_source_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table);
void add_aggregate_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table);
void add_transform_and_meta_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table);

}  // namespace tarnwick::format
