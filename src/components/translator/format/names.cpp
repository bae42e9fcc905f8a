// Names printed so that they read back (see names.h).
#include "components/translator/format/names.h"

#include <algorithm>
#include <vector>

#include "components/parser/text_scan.h"
#include "components/parser/utils.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/pyrepr.h"

namespace tarnwick::format {

namespace {

// Small letters too: the clean-up sets them in capitals, quoted or not.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_byte(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '@'; }

// One part: an identifier, or digits followed by a name byte that makes it
// no number (1E5 is a number, 1A a name).
bool bare_part(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!is_name_byte(c)) return false;
  if (!is_digit(part.front())) return true;
  const size_t first = part.find_first_not_of("0123456789");
  return first != std::string_view::npos && part[first] != 'E' && part[first] != 'e';
}

}  // namespace

std::string as_written_around_strings(std::string_view stored) {
  // The stored form of a quoted name has each apostrophe doubled.
  return datamodel::text_literal_value(stored);
}

bool reads_back_bare(std::string_view name) {
  size_t start = 0;
  for (;;) {
    const size_t dot = name.find('.', start);
    if (!bare_part(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool quoted_in_parts(std::string_view name) {
  bool quoted = false;
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] == '"') {
      for (++i;; ++i) {
        if (i >= name.size()) return false;
        if (name[i] != '"') continue;
        if (i + 1 < name.size() && name[i + 1] == '"') {
          ++i;
          continue;
        }
        break;
      }
      ++i;
      quoted = true;
    } else {
      while (i < name.size() && name[i] != '.' && name[i] != ':')
        if (name[i++] == '"') return false;
    }
    if (i == name.size()) break;
    if (name[i] != '.' && name[i] != ':') return false;
    if (++i == name.size()) return false;
  }
  return quoted;
}

bool quoted_around_a_string(std::string_view name) {
  if (name.find('/') == std::string_view::npos || name.find_first_of("`'") == std::string_view::npos) return false;
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return true;
  // A parenthesis of one of its strings: between double quotes the
  // clean-up would tidy it away, so the name is one only when it has the
  // shape the clean-up quotes, strings and all.
  if (name.find_first_of("()") == std::string_view::npos) return false;
  const std::string wrapped = "\"" + as_written_around_strings(name) + "\"";
  return cleanup_quote_close(wrapped, 0) == wrapped.size() - 1;
}

namespace {

bool is_capital_or_digit(char c) { return (c >= 'A' && c <= 'Z') || is_digit(c); }

// The end of a word the clean-up quotes as a slash name when it starts at
// `i`: capitals and digits, a slash and a capital, then capitals, digits and
// underscores. npos where the text at `i` has not that shape.
size_t slash_name_end(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && is_capital_or_digit(s[j])) ++j;
  if (j == i || j + 1 >= s.size() || s[j] != '/' || !(s[j + 1] >= 'A' && s[j + 1] <= 'Z'))
    return std::string_view::npos;
  for (j += 2; j < s.size() && (is_capital_or_digit(s[j]) || s[j] == '_');) ++j;
  return j;
}

// The end of the string opening at `i`, as the clean-up finds it: a doubled
// quote stands for itself; one never closed ends after the first quote of
// its last doubled pair, or opens no string at all (npos).
size_t string_end(std::string_view s, size_t i) {
  const char q = s[i];
  size_t last_pair = std::string_view::npos;
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != q) continue;
    if (j + 1 < s.size() && s[j + 1] == q) {
      last_pair = j++;
      continue;
    }
    return j + 1;
  }
  return last_pair == std::string_view::npos ? last_pair : last_pair + 1;
}

}  // namespace

size_t cleanup_quote_close(std::string_view s, size_t open) {
  size_t i = open + 1;
  while (i < s.size() && is_capital_or_digit(s[i])) ++i;
  if (i == open + 1 || i + 1 >= s.size() || s[i] != '/' || !(s[i + 1] >= 'A' && s[i + 1] <= 'Z'))
    return std::string_view::npos;
  // Whether a string holds what the clean-up changes between double
  // quotes: a small letter, or a parenthesis it may tidy away.
  bool changes = false;
  for (i += 2; i < s.size();) {
    if (is_capital_or_digit(s[i]) || s[i] == '_') {
      ++i;
    } else if (s[i] == '\'' || s[i] == '`') {
      const size_t end = string_end(s, i);
      if (end == std::string_view::npos) return end;
      changes = changes || std::any_of(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(end),
                                       [](char c) { return (c >= 'a' && c <= 'z') || c == '(' || c == ')'; });
      i = end;
    } else {
      break;
    }
  }
  return i < s.size() && s[i] == '"' && changes ? i : std::string_view::npos;
}

bool reads_back_only_as_written(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == '-' && next == '-') {
      i = std::min(s.size(), s.find('\n', i));
    } else if (c == '/' && next == '*') {
      const size_t close = s.find("*/", i + 2);
      i = close == std::string_view::npos ? s.size() : close + 2;
    } else if (c == '\'' || c == '`') {
      const size_t end = string_end(s, i);
      i = end == std::string_view::npos ? i + 1 : end;
    } else if (c == '"') {
      if (const size_t close = cleanup_quote_close(s, i); close != std::string_view::npos) {
        if (s.substr(i + 1, close - i - 1).find('"') != std::string_view::npos) return true;
        i = close + 1;
        continue;
      }
      // A quoted name of the user's, a doubled quote inside; one never
      // closed would pair with a quote the layout prints after it.
      size_t end = i + 1;
      while (end < s.size() && !(s[end] == '"' && !(end + 1 < s.size() && s[end + 1] == '"')))
        end += s[end] == '"' ? 2 : 1;
      if (end >= s.size()) return true;
      i = end + 1;
    } else {
      ++i;
    }
  }
  return false;
}

std::string without_quotes_around_strings(std::string_view name) {
  // Every part quoted so (`"A/B`x`C":"D/E`y`F"`): the name is kept without
  // its first and last quotes, as a name quoted whole (apostrophes doubled),
  // and reads as the parts quoted in between.
  // (The first part may also be one whose strings hold only parentheses
  // the clean-up would tidy between double quotes.)
  // Both shapes hold a slash: most names are done before a copy is made.
  if (!name.empty() && name.front() != '"' && name.back() != '"' && name.find('/') != std::string_view::npos &&
      name.find('"') != std::string_view::npos) {
    const std::string wrapped = "\"" + std::string(name) + "\"";
    if ((quoted_around_a_string(name) || cleanup_quote_close(wrapped, 0) != std::string_view::npos) &&
        quoted_in_parts(wrapped))
      if (std::string bare = without_quotes_around_strings(wrapped); bare != wrapped)
        return as_written_around_strings(bare);
  }
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] != '"') {
      out += name[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < name.size() && !(name[end] == '"' && !(end + 1 < name.size() && name[end + 1] == '"')))
      end += name[end] == '"' ? 2 : 1;
    if (end >= name.size()) return out.append(name.substr(i));
    const std::string_view inner = name.substr(i + 1, end - i - 1);
    if (quoted_around_a_string(inner)) out.append(inner);
    else out.append(name.substr(i, end + 1 - i));
    i = end + 1;
  }
  return out;
}

std::string name_text(std::string_view stored) {
  if (std::string bare = without_quotes_around_strings(stored); bare != stored) return bare;
  if (reads_back_bare(stored) || quoted_in_parts(stored)) return std::string(stored);
  if (quoted_around_a_string(stored)) return as_written_around_strings(stored);
  return in_double_quotes(stored);
}

std::string defined_name_text(std::string_view stored) {
  if (stored.find('/') == std::string_view::npos || quoted_in_parts(stored) || quoted_around_a_string(stored))
    return std::string(stored);
  // Bare only where the clean-up quotes it again.
  return slash_name_end(stored, 0) == stored.size() ? std::string(stored) : name_text(stored);
}

std::string in_double_quotes(std::string_view stored) {
  std::string out = "\"";
  for (size_t i = 0; i < stored.size(); ++i) {
    out += stored[i];
    if (stored[i] == '\'' && i + 1 < stored.size() && stored[i + 1] == '\'') ++i;
  }
  return out + "\"";
}

namespace {

std::string unquoted_cleanup_names(std::string_view query) {
  std::string out;
  out.reserve(query.size());
  size_t i = 0;
  // Copies query[i, end) and moves on.
  auto copy_to = [&out, &i, query](size_t end) {
    end = std::min(end, query.size());
    out.append(query.substr(i, end - i));
    i = end;
  };
  while (i < query.size()) {
    const char c = query[i];
    const char next = i + 1 < query.size() ? query[i + 1] : '\0';
    if (c == '-' && next == '-') {
      copy_to(query.find('\n', i));
    } else if (c == '/' && next == '*') {
      const size_t close = query.find("*/", i + 2);
      copy_to(close == std::string_view::npos ? close : close + 2);
    } else if (c == '\'' || c == '`') {
      // One that is never closed opens no string: the clean-up reads on.
      const size_t end = string_end(query, i);
      copy_to(end == std::string_view::npos ? i + 1 : end);
    } else if (const size_t close = c == '"' ? cleanup_quote_close(query, i) : std::string_view::npos;
               close != std::string_view::npos) {
      out.append(query.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '"') {
      size_t end = i + 1;
      while (end < query.size() && !(query[end] == '"' && !(end + 1 < query.size() && query[end + 1] == '"')))
        end += query[end] == '"' ? 2 : 1;
      if (end >= query.size()) {
        copy_to(end);
        break;
      }
      copy_to(end + 1);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The openings of the names `"NS/NAME"` in `text` that the clean-up would
// quote again if they stood bare: a word of capitals and digits, a slash and
// a capital, with neither a word byte nor a quote on either side (the
// clean-up's own tests).
std::vector<size_t> plain_slash_names(std::string_view text) {
  std::vector<size_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"' || (i > 0 && (parser::scan::is_word_byte(text[i - 1]) || text[i - 1] == '"'))) continue;
    const size_t k = slash_name_end(text, i + 1);
    if (k >= text.size() || text[k] != '"') continue;
    if (k + 1 < text.size() && (parser::scan::is_word_byte(text[k + 1]) || text[k + 1] == '"')) continue;
    out.push_back(i);
  }
  return out;
}

}  // namespace

std::string query_text_as_written(std::string_view query) {
  std::string written = unquoted_cleanup_names(query);
  // A `"` of the user's that nothing closes pairs, read again, with a quote
  // the clean-up put around a slash name after it, and what stands between
  // them would read as a name. Those names are printed bare, the last ones
  // first, until the text reads back as the clean-up found it; the clean-up
  // quotes them the same way again. (A text that reads back otherwise for
  // other reasons is printed as before.)
  if (written.find('"') == std::string::npos) return written;
  if (parser::clean_query(written) == query) return written;
  const std::vector<size_t> names = plain_slash_names(written);
  constexpr size_t kMostTried = 32;
  std::string tried = written;
  for (size_t n = 0; n < names.size() && n < kMostTried; ++n) {
    // Unquoting from the end keeps the earlier openings where they were.
    const size_t open = names[names.size() - 1 - n];
    const size_t close = tried.find('"', open + 1);
    tried.erase(close, 1);
    tried.erase(open, 1);
    if (parser::clean_query(tried) == query) return tried;
  }
  return written;
}

Doc render_bare_name(const datamodel::ExprPtr &expr) {
  const shared::Value v = expr->get_value();
  return text(v.is_string() ? name_text(v.as_string()) : shared::py_str(v));
}

}  // namespace tarnwick::format
