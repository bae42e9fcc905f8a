// Directive comments and comment tokens (prefix and suffix tests only).
#include "components/parser/comment_tokens.h"

#include <cctype>

namespace tarnwick::parser {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the caller's characters, empty when the text is all white space, so it must
// not outlive them.
std::string_view strip(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool is_directive_comment(std::string_view comment_text) {
  std::string_view inner = comment_text;
  while (!inner.empty() && inner.front() == '-') inner.remove_prefix(1);
  inner = strip(inner);
  if (inner.substr(0, 2) == "/*") inner.remove_prefix(2);
  // Without the size test, `size() - 2` would wrap on a shorter text and `substr` would throw.
  if (inner.size() >= 2 && inner.substr(inner.size() - 2) == "*/") inner.remove_suffix(2);
  inner = strip(inner);
  std::string upper(inner);
  // The cast matters because `toupper` is undefined for negative values, which UTF-8 bytes can be
  // where `char` is signed.
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string_view kw : kDirectiveKeywords)
    if (upper.rfind(kw, 0) == 0) return true;
  return false;
}

// The markers stay in the stored text: "-- total\n" gives type "line" and text "-- total".
shared::Value comment_record(std::string_view text, int64_t line, int64_t column) {
  const char *type = nullptr;
  std::string_view kept = text;
  if (text.substr(0, 2) == "--") {
    type = "line";
    while (!kept.empty() && kept.back() == '\n') kept.remove_suffix(1);
  } else if (text.substr(0, 2) == "/*" && text.size() >= 2 && text.substr(text.size() - 2) == "*/") {
    type = "block";
  }
  // `type` is still null for white space and for a block without its closing marker.
  if (!type || is_directive_comment(text)) return shared::Value();
  return shared::Value(shared::ValueMap{{"type", shared::Value(type)},
                                        {"text", shared::Value(std::string(kept))},
                                        {"line", shared::Value(line)},
                                        {"column", shared::Value(column)}});
}

}  // namespace tarnwick::parser
