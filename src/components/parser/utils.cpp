// Text helpers of the parse front end (see utils.h).
#include "components/parser/utils.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "components/parser/errors.h"
#include "shared/tracing.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

namespace {

// Word characters as a Unicode-aware pattern engine sees them; bytes of
// non-ASCII characters count as word characters (nearly all are letters).
bool is_word_byte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }
bool is_upper_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// ---- UTF-8 ------------------------------------------------------------------------

// Decodes one code point at `i`; returns its length, or 0 for an invalid byte.
size_t decode_utf8(std::string_view s, size_t i, char32_t &cp) {
  const unsigned char c = s[i];
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char cc = s[i + k];
    if ((cc >> 6) != 0x2) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  return len;
}

void encode_utf8(char32_t cp, std::string &out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Letters whose upper case is more than one character.
struct SpecialUpper {
  char32_t from;
  const char *to;
};
constexpr SpecialUpper kSpecialUpper[] = {
    {0x00DF, "SS"}, {0x0149, "\xCA\xBCN"}, {0x0587, "\xD4\xB5\xD5\x92"}, {0xFB00, "FF"}, {0xFB01, "FI"},
    {0xFB02, "FL"}, {0xFB03, "FFI"}, {0xFB04, "FFL"}, {0xFB05, "ST"}, {0xFB06, "ST"},
};

locale_t utf8_locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// ---- placeholders -------------------------------------------------------------------

bool starts_with_ci(std::string_view s, size_t i, std::string_view word) {
  if (i + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(s[i + k])) != std::toupper(static_cast<unsigned char>(word[k])))
      return false;
  return true;
}

// Scans a quoted stretch opening at `i` with delimiter `q`, where a doubled
// delimiter stays inside. Returns the position past the closing delimiter,
// or npos when the stretch is not closed. When it is not closed but held a
// doubled delimiter, the stretch closes at the first half of the last pair
// (what a backtracking pattern matcher would find).
size_t scan_quoted(std::string_view s, size_t i, char q) {
  size_t last_pair = std::string_view::npos;
  size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == q) {
      if (j + 1 < s.size() && s[j + 1] == q) {
        last_pair = j;
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return last_pair == std::string_view::npos ? std::string_view::npos : last_pair + 1;
}

// Empty pairs not attached to a name, a quoted name, ")" or "]" go, inside
// out: one pass with the output as a stack gives what repeating the removal
// until nothing changes gives.
std::string remove_empty_pairs(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ')' && !out.empty() && out.back() == '(') {
      const size_t k = out.size() - 1;
      const bool attached =
          k > 0 && (is_word_byte(out[k - 1]) || out[k - 1] == '"' || out[k - 1] == ')' || out[k - 1] == ']');
      if (!attached) {
        out.pop_back();
        continue;
      }
    }
    out += c;
  }
  return out;
}

// The inner pair of a double pair "((...))" goes unless the outer pair is a
// call's argument list ("COUNT((X))") or follows OVER. Removing an inner
// pair leaves the text before it and the pairs inside it deciding as they
// did, so one left-to-right scan over a linked list of the characters (a
// removal is an unlink) gives what rescanning after every removal gives.
std::string remove_double_pairs(const std::string &s) {
  if (s.find("((") == std::string::npos) return s;  // no double pair at all
  const int64_t n = static_cast<int64_t>(s.size());
  // Link arrays are kept per thread: allocating them afresh for a long
  // text costs more than the scan.
  thread_local std::vector<int64_t> prev, next;
  prev.resize(s.size());
  next.resize(s.size());
  for (int64_t i = 0; i < n; ++i) {
    prev[i] = i - 1;
    next[i] = i + 1;
  }
  std::vector<bool> removed(s.size(), false);
  auto unlink = [&](int64_t i) {
    if (prev[i] >= 0) next[prev[i]] = next[i];
    if (next[i] < n) prev[next[i]] = prev[i];
    removed[i] = true;
  };
  // OVER, over spaces only, before the "(" at `paren` (see preceded_by_keyword).
  auto over_before = [&](int64_t paren) {
    static constexpr std::string_view kw = "OVER";
    int64_t pos = prev[paren];
    while (pos >= 0 && s[pos] == ' ') pos = prev[pos];
    for (size_t k = kw.size(); k-- > 0;) {
      if (pos < 0 || std::toupper(static_cast<unsigned char>(s[pos])) != kw[k]) return false;
      if (k > 0) pos = prev[pos];
    }
    const int64_t before = prev[pos];
    return before < 0 || !std::isalnum(static_cast<unsigned char>(s[before]));
  };
  std::vector<int64_t> stack;
  for (int64_t i = 0; i < n; i = next[i]) {
    if (s[i] == '(') {
      stack.push_back(i);
      continue;
    }
    if (s[i] != ')' || stack.empty()) continue;
    const int64_t start = stack.back();
    stack.pop_back();
    const int64_t outer_open = prev[start], outer_close = next[i];
    const bool doubled = outer_open >= 0 && s[outer_open] == '(' && outer_close < n && s[outer_close] == ')';
    if (!doubled) continue;
    const int64_t before = prev[outer_open];
    const bool call = before >= 0 && (std::isalnum(static_cast<unsigned char>(s[before])) || s[before] == '"');
    if (call || over_before(outer_open)) continue;
    unlink(start);
    unlink(i);
  }
  std::string out;
  out.reserve(s.size());
  for (int64_t i = 0; i < n; ++i)
    if (!removed[i]) out += s[i];
  if (prev.capacity() > (size_t{1} << 22)) {  // do not keep a huge text's arrays alive
    std::vector<int64_t>().swap(prev);
    std::vector<int64_t>().swap(next);
  }
  return out;
}

// Core of remove_unnecessary_parentheses over text without quoted
// stretches. Removing inner pairs never makes a new empty pair, so the
// empty-pair step needs to run only once, first.
std::string remove_parentheses_core(const std::string &s) { return remove_double_pairs(remove_empty_pairs(s)); }

std::string strip_ascii(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Encloses names such as NS/FEATURE in double quotes (see clean_query).
std::string enclose_slash_names(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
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

}  // namespace

// ---- PreservedText --------------------------------------------------------------

PreservedText::PreservedText(std::string_view original) : prefix_("__PRESERVED__") {
  const std::string upper = upper_unicode(original);
  std::string marks;
  while (upper.find(prefix_) != std::string::npos) {
    marks += 'X';
    prefix_ = "__PRESERVED" + marks + "__";
  }
}

std::string PreservedText::placeholder(size_t n) const { return prefix_ + std::to_string(n) + "__"; }

std::string PreservedText::preserve(std::string stretch) {
  entries_.push_back(std::move(stretch));
  return placeholder(entries_.size() - 1);
}

std::string PreservedText::restore(std::string text) const {
  // Entry n holds placeholders of lower numbers only, so expanding the
  // entries in order lets every text be restored in one pass.
  auto expand = [this](std::string_view t, const std::vector<std::string> &done) {
    std::string out;
    out.reserve(t.size());
    size_t pos = 0;
    for (size_t hit; (hit = t.find(prefix_, pos)) != std::string_view::npos;) {
      size_t d = hit + prefix_.size();
      size_t n = 0;
      const size_t digits_start = d;
      while (d < t.size() && std::isdigit(static_cast<unsigned char>(t[d])) && d - digits_start < 18)
        n = n * 10 + static_cast<size_t>(t[d++] - '0');
      const bool ours = d > digits_start && t.compare(d, 2, "__") == 0 && n < done.size();
      out.append(t, pos, hit - pos);
      if (ours) {
        out += done[n];
        pos = d + 2;
      } else {
        out.append(t, hit, prefix_.size());
        pos = hit + prefix_.size();
      }
    }
    out.append(t, pos, std::string_view::npos);
    return out;
  };
  std::vector<std::string> done;
  done.reserve(entries_.size());
  for (const auto &entry : entries_) done.push_back(expand(entry, done));
  return expand(text, done);
}

std::string preserve_quoted(std::string_view s, PreservedText &preserved) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      const size_t end = s.find('\n', i);
      const size_t stop = end == std::string_view::npos ? s.size() : end;
      out.append(s.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      const size_t stop = end == std::string_view::npos ? s.size() : end + 2;
      out.append(s.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (c == '"') {
      // A quoted name is upper-cased like the rest, but a comment marker or
      // an apostrophe inside it opens nothing.
      const size_t end = scan_quoted(s, i, c);
      if (end != std::string_view::npos) {
        out.append(s.substr(i, end - i));
        i = end;
        continue;
      }
    }
    if (c == '\'' || c == '`') {
      const size_t end = scan_quoted(s, i, c);
      if (end != std::string_view::npos) {
        out += preserved.preserve(std::string(s.substr(i, end - i)));
        i = end;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string preserve_function_content(std::string_view text, std::string_view func_name, PreservedText &preserved) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const bool boundary = i == 0 || !is_word_byte(text[i - 1]);
    if (boundary && starts_with_ci(text, i, func_name)) {
      size_t j = i + func_name.size();
      while (j < text.size() && is_space(text[j])) ++j;
      if (j < text.size() && text[j] == '(') {
        const int64_t close = find_matching_paren(text, static_cast<int64_t>(j));
        if (close != -1) {
          // Calls inside this one are part of it and are not looked at.
          out += preserved.preserve(std::string(text.substr(i, static_cast<size_t>(close) - i)));
          i = static_cast<size_t>(close);
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

// ---- clean_query -------------------------------------------------------------------

std::string clean_query(std::string_view query) {
  shared::trace::Span span("clean_query");
  PreservedText preserved(query);
  std::string text = preserve_quoted(query, preserved);
  for (std::string_view name : {"CSV", "JSON"}) text = preserve_function_content(text, name, preserved);
  text = upper_unicode(text);
  text = enclose_slash_names(text);
  // Parentheses are tidied before the stretches come back, so that quoted
  // text and inline data keep theirs.
  text = remove_parentheses_core(text);
  return strip_ascii(preserved.restore(std::move(text)));
}

std::string remove_unnecessary_parentheses(std::string_view s) {
  PreservedText preserved(s);
  std::string text = preserve_quoted(s, preserved);
  return preserved.restore(remove_parentheses_core(text));
}

// ---- small helpers ------------------------------------------------------------------

int64_t find_matching_paren(std::string_view s, int64_t open_pos) {
  int64_t depth = 1;
  int64_t pos = open_pos + 1;
  const int64_t n = static_cast<int64_t>(s.size());
  if (pos < 0) pos = 0;
  while (pos < n && depth > 0) {
    if (s[pos] == '(') ++depth;
    else if (s[pos] == ')') --depth;
    ++pos;
  }
  return depth == 0 ? pos : -1;
}

bool preceded_by_keyword(std::string_view s, int64_t paren_index, const std::set<std::string> &keywords) {
  int64_t pos = paren_index - 1;
  while (pos >= 0 && s[pos] == ' ') --pos;
  if (pos < 0) return false;
  for (const std::string &kw : keywords) {
    const int64_t len = static_cast<int64_t>(kw.size());
    if (pos < len - 1) continue;
    const int64_t begin = pos - len + 1;
    bool equal = true;
    for (int64_t k = 0; k < len && equal; ++k)
      equal = std::toupper(static_cast<unsigned char>(s[begin + k])) == static_cast<unsigned char>(kw[k]);
    if (!equal) continue;
    if (begin == 0 || !std::isalnum(static_cast<unsigned char>(s[begin - 1]))) return true;
  }
  return false;
}

std::string remove_quotes(std::string_view s) {
  if (s.empty()) return std::string(s);
  const char first = s.front(), last = s.back();
  const bool enclosed = (first == '\'' || first == '`' || first == '"') && last == first;
  if (!enclosed) return std::string(s);
  if (s.size() == 1) return "";
  std::string inner(s.substr(1, s.size() - 2));
  if (first == '\'') return inner;
  std::string out;
  out.reserve(inner.size());
  for (char c : inner) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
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

std::string remove_enclosing_parentheses(std::string_view s) {
  while (s.size() > 1 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  return std::string(s);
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

std::string upper_unicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  locale_t loc = utf8_locale();
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = decode_utf8(s, i, cp);
    if (len == 0) {  // not UTF-8: keep the byte
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    bool special = false;
    for (const auto &su : kSpecialUpper) {
      if (su.from == cp) {
        out += su.to;
        special = true;
        break;
      }
    }
    if (!special) {
      const char32_t up = loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc)) : cp;
      encode_utf8(up, out);
    }
    i += len;
  }
  return out;
}

}  // namespace tarnwick::parser
