// Set-aside stretches of the query clean-up: quoted strings and inline
// CSV/JSON calls are replaced by placeholders while the rest of the text is
// normalised, then put back exactly as written.
#include <array>
#include <cctype>
#include <cstring>

#include "components/parser/text_scan.h"
#include "components/parser/utils.h"

namespace tarnwick::parser {

using scan::is_space;
using scan::is_word_byte;

namespace scan {

bool starts_with_ci(std::string_view s, size_t i, std::string_view word) {
  if (i + word.size() > s.size()) return false;
  // ASCII case folding: the words looked for are ASCII.
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (size_t k = 0; k < word.size(); ++k)
    if (upper(s[i + k]) != upper(word[k])) return false;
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

}  // namespace scan

using scan::scan_quoted;
using scan::starts_with_ci;


PreservedText::PreservedText(std::string_view original) : prefix_("__PRESERVED__") {
  // No letter upper-cases to "_": a text without "__" holds no prefix.
  if (original.find("__") == std::string_view::npos) return;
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

namespace {

// Past "TABLE (" when such a call opens at `i` (the word on its own, any
// case, blanks before the parenthesis), else npos.
size_t table_call_open(std::string_view s, size_t i) {
  constexpr std::string_view kWord = "TABLE";
  if (i > 0 && is_word_byte(s[i - 1])) return std::string_view::npos;
  if (!starts_with_ci(s, i, kWord)) return std::string_view::npos;
  size_t j = i + kWord.size();
  if (j < s.size() && is_word_byte(s[j])) return std::string_view::npos;
  while (j < s.size() && is_space(s[j])) ++j;
  return j < s.size() && s[j] == '(' ? j + 1 : std::string_view::npos;
}

}  // namespace

namespace {

// The characters at which preserve_quoted may do more than copy: quotes,
// the first characters of comments and of a TABLE call.
constexpr auto kOpensInPreserveQuoted = [] {
  std::array<bool, 256> opens{};
  for (const char c : {'"', '\'', '`', '-', '/', 'T', 't'}) opens[static_cast<unsigned char>(c)] = true;
  return opens;
}();
bool opens_in_preserve_quoted(char c) { return kOpensInPreserveQuoted[static_cast<unsigned char>(c)]; }

}  // namespace

std::string preserve_quoted(std::string_view s, PreservedText &preserved) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  // The text before `copied` is in `out`: what stays as written is copied
  // only when a stretch set aside follows it, or at the end.
  size_t copied = 0;
  auto set_aside = [&](size_t from, size_t to) {
    out.append(s, copied, from - copied);
    out += preserved.preserve(std::string(s.substr(from, to - from)));
    copied = to;
  };
  // Between the parentheses of TABLE(...): a quoted part of the table name
  // names an object of the database, whose case matters there, so it is
  // set aside like a string rather than upper-cased.
  bool in_table_name = false;
  while (i < s.size()) {
    const char c = s[i];
    if (in_table_name && c != '"' && !is_word_byte(c) && c != '.' && c != ':' && !is_space(c)) in_table_name = false;
    // Only a "TABLE" can open a table call: the test is skipped elsewhere.
    if (const size_t open = (c == 'T' || c == 't') ? table_call_open(s, i) : std::string_view::npos;
        open != std::string_view::npos) {
      i = open;
      in_table_name = true;
      continue;
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      const size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      continue;
    }
    if (c == '"') {
      // A quoted name is upper-cased like the rest, but a comment marker or
      // an apostrophe inside it opens nothing.
      const size_t end = scan_quoted(s, i, c);
      if (end != std::string_view::npos) {
        if (in_table_name) set_aside(i, end);
        i = end;
        continue;
      }
    }
    if (c == '\'' || c == '`') {
      const size_t end = scan_quoted(s, i, c);
      if (end != std::string_view::npos) {
        set_aside(i, end);
        i = end;
        continue;
      }
    }
    // Up to the next character that may open something, in one go.
    ++i;
    if (!in_table_name)
      while (i < s.size() && !opens_in_preserve_quoted(s[i])) ++i;
  }
  out.append(s, copied, std::string_view::npos);
  return out;
}

std::string preserve_function_content(std::string_view text, std::string_view func_name, PreservedText &preserved) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  size_t copied = 0;  // text before this is in `out`
  const int first = func_name.empty() ? -1 : std::toupper(static_cast<unsigned char>(func_name.front()));
  const char upper = static_cast<char>(first), lower = static_cast<char>(std::tolower(first));
  // The next place of either case of the name's first letter at or after
  // `i`, each found by the library's search and looked for again only once
  // passed (npos: none left).
  auto find_from = [&](char c, size_t from) {
    const void *hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char *>(hit) - text.data());
  };
  size_t next_upper = std::string_view::npos, next_lower = std::string_view::npos;
  if (first != -1 && !text.empty()) {
    next_upper = find_from(upper, 0);
    next_lower = find_from(lower, 0);
  }
  while (i < text.size()) {
    // The name's first letter, in either case, before the rest is compared.
    if (first != -1) {
      // The name starts with an ASCII letter: either case of it.
      if (next_upper < i) next_upper = find_from(upper, i);
      if (next_lower < i) next_lower = find_from(lower, i);
      i = std::min(next_upper, next_lower);
      if (i >= text.size()) break;
    }
    const bool boundary = i == 0 || !is_word_byte(text[i - 1]);
    if (boundary && starts_with_ci(text, i, func_name)) {
      size_t j = i + func_name.size();
      while (j < text.size() && is_space(text[j])) ++j;
      if (j < text.size() && text[j] == '(') {
        const int64_t close = find_matching_paren(text, static_cast<int64_t>(j));
        if (close != -1) {
          // Calls inside this one are part of it and are not looked at.
          out.append(text.substr(copied, i - copied));
          out += preserved.preserve(std::string(text.substr(i, static_cast<size_t>(close) - i)));
          i = copied = static_cast<size_t>(close);
          continue;
        }
      }
    }
    ++i;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace tarnwick::parser
