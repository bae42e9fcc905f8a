// Text helpers of the parse front end (see utils.h): the query clean-up and
// the small text utilities.
#include "components/parser/utils.h"

#include <array>

#include "template/template_compiled.h"

#include "components/parser/errors.h"
#include "components/parser/text_scan.h"
#include "shared/exceptions.h"
#include "shared/tracing.h"

namespace tarnwick::parser {

using scan::is_space;
using scan::is_word_byte;

namespace {

bool is_upper_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string strip_ascii(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Encloses names such as NS/FEATURE in double quotes (see clean_query).
std::string enclose_slash_names(std::string_view s) {
  // Only a name followed by "/" changes.
  if (s.find('/') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      // A quoted name is a name already: a slash inside it is a character of it.
      const size_t end = scan::scan_quoted(s, i, '"');
      if (end != std::string_view::npos) {
        out.append(s.substr(i, end - i));
        i = end;
        continue;
      }
    }
    const bool boundary = i == 0 || !is_word_byte(s[i - 1]);
    const bool quoted_before = i > 0 && s[i - 1] == '"';
    if (boundary && !quoted_before && is_upper_alnum(s[i])) {
      size_t j = i;
      while (j < s.size() && is_upper_alnum(s[j])) ++j;
      if (j < s.size() && s[j] == '/' && j + 1 < s.size() && s[j + 1] >= 'A' && s[j + 1] <= 'Z') {
        size_t k = j + 1;
        while (k < s.size() && (is_upper_alnum(s[k]) || s[k] == '_')) ++k;
        const bool end_boundary = k == s.size() || !is_word_byte(s[k]);
        const bool quoted_after = k < s.size() && s[k] == '"';
        if (end_boundary && !quoted_after) {
          out += '"';
          out.append(s.substr(i, k - i));
          out += '"';
          i = k;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

// Whether the clean-up would give `s` back as it is: ASCII with no
// lower-case letter outside quoted strings, no "/" (slash names, block
// comments), no "--" comment, no "()" or "((" (the parenthesis clean-up)
// and no white space at either end. A single- or back-quoted string is kept
// as written; a double-quoted name is upper-cased like the rest. Only a
// sufficient test: a text it refuses takes the full clean-up.
bool cleans_to_itself(std::string_view s) {
  if (s.empty()) return true;
  if (is_space(s.front()) || is_space(s.back())) return false;
  // The bytes that need a closer look: quotes, lower-case letters, bytes of
  // non-ASCII characters, "/", "-" and "(". Every other byte is plain.
  static constexpr auto kLook = [] {
    std::array<bool, 256> look{};
    for (int c = 'a'; c <= 'z'; ++c) look[c] = true;
    for (int c = 0x80; c < 256; ++c) look[c] = true;
    for (const char c : {'\'', '`', '"', '/', '-', '('}) look[static_cast<unsigned char>(c)] = true;
    return look;
  }();
  const size_t n = s.size();
  const auto *bytes = reinterpret_cast<const unsigned char *>(s.data());
  auto plain = [&](size_t i) {
    const unsigned char c = bytes[i];
    if (c >= 0x80 || (c >= 'a' && c <= 'z') || c == '/') return false;
    if (i + 1 < n) {
      const unsigned char next = bytes[i + 1];
      if (c == '-' && next == '-') return false;
      if (c == '(' && (next == '(' || next == ')')) return false;
    }
    return true;
  };
  for (size_t i = 0; i < n;) {
    while (i < n && !kLook[bytes[i]]) ++i;
    if (i == n) break;
    const char c = s[i];
    if (c == '\'' || c == '`' || c == '"') {
      const size_t end = scan::scan_quoted(s, i, c);
      if (end != std::string_view::npos) {
        if (c == '"')
          for (size_t k = i; k < end; ++k)
            if (!plain(k)) return false;
        i = end;
        continue;
      }
    }
    if (!plain(i)) return false;
    ++i;
  }
  return true;
}

}  // namespace

// ---- clean_query -------------------------------------------------------------------

std::string clean_query(std::string_view query) {
  shared::trace::Span span("clean_query");
  if (cleans_to_itself(query)) return std::string(query);
  PreservedText preserved(query);
  std::string text = preserve_quoted(query, preserved);
  for (std::string_view name : {"CSV", "JSON"}) text = preserve_function_content(text, name, preserved);
  text = upper_unicode(text);
  text = enclose_slash_names(text);
  // Parentheses are tidied before the stretches come back, so that quoted
  // text and inline data keep theirs.
  text = scan::remove_parentheses_core(text);
  return strip_ascii(preserved.restore(std::move(text)));
}

// The same rule as the templates' remove_quotes global. Most texts (names,
// numbers) are not quoted: those are copied once, here, rather than once
// for the call and again for its answer.
std::string remove_quotes(std::string_view s) {
  const bool quoted = !s.empty() && (s.front() == '\'' || s.front() == '`' || s.front() == '"') && s.back() == s.front();
  return quoted ? shared::remove_quotes(std::string(s)) : std::string(s);
}

std::string remove_quotes_value(const shared::Value &input) {
  if (!input.is_string()) {
    static constexpr const char *kNames[] = {"NoneType", "bool", "int", "float", "str", "list", "dict", "object"};
    const auto k = static_cast<size_t>(input.kind());
    const std::string type = input.is_object() ? input.as_object()->type_name() : k < 8 ? kNames[k] : "object";
    throw shared::ApplicationException(codes::kIdentifierTypeNotValid, "Input must be a string, not " + type);
  }
  return remove_quotes(std::string_view(input.as_string()));
}

std::string strip_sql_comments(std::string_view sql) {
  // 1. "--" up to and including the end of its line becomes one line break.
  std::string a;
  a.reserve(sql.size());
  for (size_t i = 0; i < sql.size();) {
    if (sql[i] == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t nl = sql.find('\n', i + 2);
      a += '\n';
      i = nl == std::string_view::npos ? sql.size() : nl + 1;
      continue;
    }
    a += sql[i++];
  }
  // 2. Block comments, shortest match, across lines.
  std::string b;
  b.reserve(a.size());
  for (size_t i = 0; i < a.size();) {
    if (a[i] == '/' && i + 1 < a.size() && a[i + 1] == '*') {
      const size_t end = a.find("*/", i + 2);
      if (end != std::string::npos) {
        i = end + 2;
        continue;
      }
    }
    b += a[i++];
  }
  // 3. Runs of blank lines shrink to one line break.
  std::string c;
  c.reserve(b.size());
  for (size_t i = 0; i < b.size();) {
    if (b[i] == '\n') {
      size_t j = i + 1, last_nl = std::string::npos;
      while (j < b.size() && is_space(b[j])) {
        if (b[j] == '\n') last_nl = j;
        ++j;
      }
      if (last_nl != std::string::npos) {
        c += '\n';
        i = last_nl + 1;
        continue;
      }
    }
    c += b[i++];
  }
  return strip_ascii(c);
}

std::string xml_encode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

shared::Value xml_encode_value(const shared::Value &input) {
  if (input.is_null()) return input;
  if (input.is_string()) return shared::Value(xml_encode(std::string_view(input.as_string())));
  if (input.is_list()) {
    shared::ValueList out;
    for (const shared::Value &v : input.as_list()) {
      if (!v.is_string()) throw ArgumentTypeError("xml_encode: list elements must be str");
      out.emplace_back(xml_encode(std::string_view(v.as_string())));
    }
    return shared::Value(std::move(out));
  }
  static constexpr const char *kNames[] = {"NoneType", "bool", "int", "float", "str", "list", "dict", "object"};
  const auto k = static_cast<size_t>(input.kind());
  throw shared::ApplicationException(codes::kUnsupportedType,
                                     std::string("Unsupported type: ") + (k < 8 ? kNames[k] : "object"));
}

}  // namespace tarnwick::parser
