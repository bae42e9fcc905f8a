// The library-wide template globals.
#include "components/translator/functions/shared/template_globals.h"

#include <algorithm>

#include "components/translator/functions/modules.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/enums.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions {

using shared::CallArgs;
using shared::Value;

namespace {

const std::string &text_argument(const CallArgs &args, const char *name, size_t index, const char *signature) {
  const Value *v = args.get(name, index);
  const std::string *text = v ? v->string_like() : nullptr;
  if (!text) throw shared::TypeError(std::string(signature) + " takes texts");
  return *text;
}

// Length of the line terminator at `i`, or 0.
size_t line_terminator_at(const std::string &s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == '\r') return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f' || c == 0x1c || c == 0x1d || c == 0x1e) return 1;
  // U+0085 is C2 85; U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
  if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
  if (c == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[i + 2]) == 0xa8 || static_cast<unsigned char>(s[i + 2]) == 0xa9))
    return 3;
  return 0;
}

// Whether `c` may start a line terminator or be the star of "/*" or "*/".
bool is_comment_sensitive(unsigned char c) {
  return c == '*' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1c || c == 0x1d || c == 0x1e ||
         c == 0xc2 || c == 0xe2;
}

}  // namespace

std::string sql_comment_text(const std::string &text) {
  // Most texts (a request's reference) hold none of those bytes: they are
  // their own comment text.
  if (std::none_of(text.begin(), text.end(), [](char c) { return is_comment_sensitive(static_cast<unsigned char>(c)); }))
    return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    if (size_t n = line_terminator_at(text, i)) {
      out += ' ';
      i += n;
      continue;
    }
    char c = text[i++];
    // A blank between the two characters of every "/*" and "*/", including
    // the pairs that the blanks of earlier replacements leave behind.
    if (!out.empty() && ((out.back() == '/' && c == '*') || (out.back() == '*' && c == '/'))) out += ' ';
    out += c;
  }
  return out;
}

shared::LanguageEnum language_argument(const CallArgs &args, const char *signature) {
  const Value *language = args.get("language", 1);
  auto l = language ? shared::enum_cast<shared::LanguageEnum>(*language) : std::nullopt;
  // A host's own enumeration member (a Python LanguageEnum) by its value.
  if (!l && language && language->is_object() && language->as_object())
    if (auto v = language->as_object()->get_attr("value")) l = shared::enum_cast<shared::LanguageEnum>(*v);
  if (!l) throw shared::ValueError(std::string(signature) + " needs a LanguageEnum member as language");
  return *l;
}

Value sql_string_global() {
  return Value::callable("sql_string", [](const CallArgs &args) {
    const std::string &text = text_argument(args, "text", 0, "sql_string(text, language)");
    return Value(datamodel::sql_literal_string(text, language_argument(args, "sql_string(text, language)")));
  });
}

// A table name as the query language writes it (TABLE(db."Name")), as a
// table of the dialect: every part that is not a plain name quoted.
Value sql_table_global() {
  return Value::callable("sql_table", [](const CallArgs &args) {
    const std::string &name = text_argument(args, "name", 0, "sql_table(name, language)");
    return Value(datamodel::sql_table_name(name, language_argument(args, "sql_table(name, language)")));
  });
}

Value sql_comment_text_global() {
  return Value::callable("sql_comment_text", [](const CallArgs &args) {
    return Value(sql_comment_text(text_argument(args, "text", 0, "sql_comment_text(text)")));
  });
}

Value user_error_global() {
  return Value::callable("user_error", [](const CallArgs &args) -> Value {
    const std::string &code = text_argument(args, "code", 0, "user_error(code, message)");
    const std::string &message = text_argument(args, "message", 1, "user_error(code, message)");
    throw shared::UserException(code, message);
  });
}

void register_library_template_globals() {
  shared::add_template_global("sql_string", sql_string_global());
  shared::add_template_global("sql_table", sql_table_global());
  shared::add_template_global("sql_comment_text", sql_comment_text_global());
  shared::add_template_global("user_error", user_error_global());
}

}  // namespace tarnwick::translator::functions
