// Directive comments and comment tokens. The parser hands back the comments
// of the query as hidden tokens; user comments become comment records
// ({"type", "text", "line", "column"}) that travel with the action list,
// while directive comments ("-- SQL", "/* NON-STRICT */", ...) are
// instructions to the system and are dropped. Comments are recognised by
// their text, never by token type, so a regenerated grammar changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/value.h"

namespace tarnwick::parser {

inline constexpr std::array<std::string_view, 3> kDirectiveKeywords = {"NON-STRICT", "SQL", "CORVEX"};

// Whether a comment (markers included) begins with a directive keyword.
bool is_directive_comment(std::string_view comment_text);

// The comment record of one hidden token, or null when the token is white
// space, a directive or an unterminated block comment.
shared::Value comment_record(std::string_view token_text, int64_t line, int64_t column);

// Comment records of hidden tokens (anything with `text`, `line`, `column`), in order.
template <class Tokens>
shared::Value extract_comment_tokens(const Tokens &hidden_tokens) {
  shared::ValueList comments;
  for (const auto &token : hidden_tokens) {
    shared::Value record = comment_record(token.text, token.line, token.column);
    if (!record.is_null()) comments.push_back(std::move(record));
  }
  return shared::Value(std::move(comments));
}

}  // namespace tarnwick::parser
