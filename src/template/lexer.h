// Lexer: template text to tokens. Text outside tags becomes Data tokens
// (with the whitespace control markers already applied); the inside of
// {{ }} and {% %} tags becomes name, literal and operator tokens. Comments
// leave nothing behind but their whitespace control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::tmpl {

enum class TokenType { Data, VarBegin, VarEnd, BlockBegin, BlockEnd, Name, String, Int, Float, Op, Eof };

struct Token {
  TokenType type;
  std::string text;  // data text, name, decoded string literal or operator
  int64_t int_value = 0;
  double float_value = 0;
  int line = 1;
  bool big = false;  // Int beyond 64 bits: `text` holds its decimal digits

  bool is_op(std::string_view op) const { return type == TokenType::Op && text == op; }
  bool is_name(std::string_view name) const { return type == TokenType::Name && text == name; }
};

// Throws TemplateSyntaxError on unterminated tags, strings and comments and
// on characters that start no token.
std::vector<Token> tokenize(std::string_view source);

// Readable form of a token for error messages ("end of print statement", "'x'").
std::string describe_token(const Token &token);

}  // namespace tarnwick::tmpl
