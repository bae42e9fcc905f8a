// Parser: tokens to statement and expression trees, with the grammar and
// operator precedence of the reference template language. Nesting is
// bounded so that hostile input yields a located syntax error, never a
// stack overflow.
#pragma once

#include <string_view>

#include "template/ast.h"

namespace tarnwick::tmpl {

// Statement blocks nested deeper than this are refused.
inline constexpr int kMaxBlockDepth = 100;
// Expression trees taller than this are refused (the renderer recurses on them).
inline constexpr int kMaxExprDepth = 250;

struct ParsedTemplate {
  NodeList body;
  size_t static_text_size = 0;  // bytes of template data, a hint for the output buffer
};

// Throws TemplateSyntaxError.
ParsedTemplate parse_template(std::string_view source);

}  // namespace tarnwick::tmpl
