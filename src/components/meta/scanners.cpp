// The pre-processor's comment blanking and construct scanners.
#include "components/meta/scanners.h"

#include "components/meta/budget.h"

#include "components/meta/error_codes.h"
#include "components/parser/utils.h"
#include "shared/exceptions.h"
#include "shared/unicode_tables.h"
#include "shared/utf8.h"

namespace tarnwick::meta {

namespace uc = shared::unicode;

Text decode_text(std::string_view utf8) {
  Text out;
  // The byte count is an upper bound, since each code point takes at least one byte.
  out.reserve(utf8.size());
  // ASCII needs no decoder: most queries are all ASCII.
  size_t i = 0;
  while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) out.push_back(utf8[i++]);
  if (i == utf8.size()) return out;
  try {
    // Decoding starts at the first non-ASCII byte, which is a sequence boundary because everything
    // before it was single-byte.
    for (const auto &c : shared::decode_utf8(utf8.substr(i))) out.push_back(static_cast<char32_t>(c.cp));
  } catch (const shared::ValueError &e) {
    throw shared::UserException(codes::kInvalidText, std::string("The query text is not valid UTF-8: ") + e.what());
  }
  return out;
}

std::string encode_text(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) out += static_cast<char>(c);
    else shared::append_utf8(out, c);
  }
  return out;
}

bool is_space(char32_t c) { return uc::is_space(c); }
bool is_word(char32_t c) { return uc::is_word(c); }

TextView strip(TextView text) {
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Only the letters are compared. A caller that needs a whole word must test the boundaries itself;
// a position too near the end simply gives false, so callers may pass i + 1 for the last
// character.
bool matches_word_ci(TextView text, size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (!uc::matches_ignore_case(text[pos + k], word[k])) return false;
  return true;
}

bool matches_word(TextView text, size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (text[pos + k] != static_cast<unsigned char>(word[k])) return false;
  return true;
}

size_t skip_spaces(TextView text, size_t pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return pos;
}

namespace {

constexpr char32_t kQuote = U'\'';
constexpr char32_t kBackQuote = U'`';

// Expects a delimiter at i and returns the index just past the closing one. Only the apostrophe
// can be escaped by doubling: 'it''s' starting at 0 steps over the pair at 3 and 4 and returns 7.
// A back quote ends at the next back quote.
size_t skip_quoted(TextView text, size_t i) {
  const char32_t q = text[i];
  size_t j = i + 1;
  while (j < text.size()) {
    if (text[j] == q) {
      if (q == kQuote && j + 1 < text.size() && text[j + 1] == kQuote) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  // An unclosed quote takes in the rest of the text, so scanners that jump to this index stop
  // there.
  return text.size();
}

}  // namespace

bool opens_quoted(TextView text, size_t pos) {
  return pos < text.size() && (text[pos] == kQuote || text[pos] == kBackQuote);
}
size_t end_of_quoted(TextView text, size_t pos) { return skip_quoted(text, pos); }

namespace {

// Index of the first "*/" at or after `from`, or npos.
size_t find_block_end(TextView text, size_t from) {
  for (size_t k = from; k + 1 < text.size(); ++k)
    if (text[k] == U'*' && text[k + 1] == U'/') return k;
  return TextView::npos;
}

// Characters are overwritten, never removed, so an offset in the blanked text is also valid in the
// original. Line feeds stay to keep the line structure.
void blank(Text &out, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k)
    if (out[k] != U'\n') out[k] = U' ';
}

// Which characters lie in quoted text (delimiters included).
std::vector<bool> quoted_mask(TextView text) {
  std::vector<bool> mask(text.size(), false);
  for (size_t i = 0; i < text.size();) {
    if (text[i] == kQuote || text[i] == kBackQuote) {
      const size_t end = skip_quoted(text, i);
      for (size_t k = i; k < end; ++k) mask[k] = true;
      i = end;
    } else {
      ++i;
    }
  }
  return mask;
}

bool boundary_before(TextView text, size_t pos) { return pos == 0 || !is_word(text[pos - 1]); }
bool boundary_after(TextView text, size_t end) { return end >= text.size() || !is_word(text[end]); }

// The whole word `word` (any case) at `pos`, outside quoted text.
bool keyword_at(TextView text, const std::vector<bool> &mask, size_t pos, std::string_view word) {
  // Testing the mask at the first character is enough: the words hold no delimiter, so a match
  // that starts outside quoted text stays outside. The mask is indexed first, so pos must lie
  // within the text.
  return !mask[pos] && matches_word_ci(text, pos, word) && boundary_before(text, pos) &&
         boundary_after(text, pos + word.size());
}

// A CONST terminator starts at `pos`: ";" or SELECT or WITH.
bool terminator_at(TextView text, const std::vector<bool> &mask, size_t pos) {
  // A semicolon or keyword inside a string belongs to a constant's value and must not end the
  // block.
  if (mask[pos]) return false;
  return text[pos] == U';' || keyword_at(text, mask, pos, "SELECT") || keyword_at(text, mask, pos, "WITH");
}

// The "(" of a token «@word\s*(» at `at`, or npos.
size_t token_paren(TextView text, size_t after_word) {
  const size_t p = skip_spaces(text, after_word);
  return p < text.size() && text[p] == U'(' ? p : TextView::npos;
}

}  // namespace

Text blank_sql_comments(TextView text) {
  // Reading goes on from the untouched input while blanks go to the copy. Quotes are tested before
  // comment openers, so a "--" inside a string stays text.
  Text out(text);
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char32_t c = text[i];
    if (c == kQuote || c == kBackQuote) {
      i = skip_quoted(text, i);
      continue;
    }
    if (c == U'/' && i + 1 < n && text[i + 1] == U'*') {
      const size_t end = find_block_end(text, i + 2);
      if (end == TextView::npos) {
        ++i;  // an unclosed "/*" is text
        continue;
      }
      blank(out, i, end + 2);
      i = end + 2;
      continue;
    }
    if (c == U'-' && i + 1 < n && text[i + 1] == U'-') {
      // A line comment runs to its line feed. A closed block comment that
      // opens inside it is blanked whole; when that block crosses the line
      // feed, the line comment ends inside it.
      size_t j = i + 2;
      bool crossed = false;
      // Quotes are not looked at here, so the apostrophe in "-- it's" opens no string that would
      // swallow the following lines.
      while (j < n && text[j] != U'\n') {
        if (text[j] == U'/' && j + 1 < n && text[j + 1] == U'*') {
          const size_t end = find_block_end(text, j + 2);
          if (end != TextView::npos) {
            bool has_lf = false;
            for (size_t k = j; k < end && !has_lf; ++k) has_lf = text[k] == U'\n';
            blank(out, j, end + 2);
            if (has_lf) {
              blank(out, i, j);
              i = end + 2;
              crossed = true;
              break;
            }
            j = end + 2;
            continue;
          }
        }
        ++j;
      }
      if (crossed) continue;
      blank(out, i, j);
      i = j;
      continue;
    }
    ++i;
  }
  return out;
}

// Returns the index of the closing parenthesis, or -1 when start_pos is out of range, is not at
// "(" or has no partner. Parentheses in quoted text do not count. For "(a(b))" from 0 the loop
// stops at 6, one past the match, so the result is 5.
int64_t find_matching_parentheses(TextView text, int64_t start_pos) {
  if (start_pos < 0 || static_cast<size_t>(start_pos) >= text.size() || text[start_pos] != U'(') return -1;
  int64_t count = 1;
  size_t pos = static_cast<size_t>(start_pos) + 1;
  while (pos < text.size() && count > 0) {
    const char32_t c = text[pos];
    if (c == kQuote || c == kBackQuote) {
      pos = skip_quoted(text, pos);
      continue;
    }
    if (c == U'(') ++count;
    else if (c == U')') --count;
    ++pos;
  }
  return count == 0 ? static_cast<int64_t>(pos) - 1 : -1;
}

// Positions refer to the given text, while the contents come from the blanked copy and so hold
// spaces where comments stood. "CONST x = 1; SELECT x" gives start 0, end 12 and the contents "x =
// 1". A semicolon directly after the definitions belongs to the span; SELECT and WITH do not, as
// they begin the query that follows.
std::vector<ConstBlock> extract_const_blocks(TextView text) {
  std::vector<ConstBlock> out;
  const Text blanked = blank_sql_comments(text);
  const TextView b(blanked);
  const size_t n = b.size();
  std::vector<bool> mask;  // made on the first candidate
  size_t pos = 0;
  while (pos + 5 < n) {
    size_t i = pos;
    for (; i + 5 < n; ++i)
      if (uc::matches_ignore_case(b[i], 'c') && matches_word_ci(b, i, "CONST") && is_space(b[i + 5])) break;
    if (i + 5 >= n) break;
    if (mask.empty()) mask = quoted_mask(b);
    if (mask[i] || !boundary_before(b, i)) {
      pos = i + 1;
      continue;
    }
    const size_t w = i + 5;              // first white space after the keyword
    const size_t p = skip_spaces(b, w);  // first character of the definitions
    size_t content_start = p, end = TextView::npos;
    // The search starts one past p, so the definitions hold at least one character even if that
    // character could itself be a terminator.
    for (size_t k = p + 1; k < n; ++k) {
      if (is_space(b[k]) || !terminator_at(b, mask, k)) continue;
      end = k;
      while (end - 1 >= p + 1 && is_space(b[end - 1])) --end;
      break;
    }
    // With no terminator after the first character, the definitions may
    // still be a lone white space before a terminator at `p`.
    if (end == TextView::npos && p < n && p >= w + 2 && terminator_at(b, mask, p)) {
      content_start = p - 1;
      end = p;
    }
    if (end == TextView::npos) {
      pos = i + 1;
      continue;
    }
    int64_t end_pos = static_cast<int64_t>(end);
    if (end < n && text[end] == U';') ++end_pos;
    out.push_back({static_cast<int64_t>(i), end_pos, Text(strip(b.substr(content_start, end - content_start)))});
    // Scanning resumes at the end of the definitions, so a CONST inside them starts no block of
    // its own.
    pos = end;
  }
  return out;
}

std::vector<AtToken> extract_at_tokens(TextView text) {
  // A word matches in all upper or all lower case, not mixed; the second member is the one
  // spelling reported as the mode.
  static constexpr std::pair<std::string_view, const char *> kWords[] = {
      {"ECHO", "echo"}, {"echo", "echo"}, {"LITERAL", "literal"}, {"literal", "literal"}};
  std::vector<AtToken> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != U'@') {
      ++i;
      continue;
    }
    size_t paren = TextView::npos;
    const char *mode = nullptr;
    for (const auto &[word, m] : kWords) {
      if (!matches_word(text, i + 1, word)) continue;
      paren = token_paren(text, i + 1 + word.size());
      mode = m;
      break;
    }
    if (paren == TextView::npos) {
      ++i;
      continue;
    }
    const int64_t close = find_matching_parentheses(text, static_cast<int64_t>(paren));
    // A token nested in others is scanned and copied once per level.
    if (close != -1) spend_expansion_units(static_cast<size_t>(close) - paren);
    if (close != -1)
      out.push_back({static_cast<int64_t>(i), close + 1, Text(text.substr(paren + 1, close - paren - 1)), mode});
    // Resuming just inside the parenthesis lets nested tokens be found as well.
    // "@echo(@literal(x))" gives the outer span 0 to 18 first, then the inner one 6 to 17, so
    // results can overlap and are ordered by start.
    i = paren + 1;
  }
  return out;
}

// A comma separates only outside quotes and parentheses: "a, f(b, c), 'd,e'" gives three
// arguments. An empty argument between commas is kept, but nothing is added after a final comma,
// so "a,,b" gives three and "a," gives one.
std::vector<Text> parse_bind_keyset_args(TextView content) {
  std::vector<Text> args;
  Text buffer;
  int64_t depth = 0;
  for (size_t i = 0; i < content.size();) {
    const char32_t c = content[i];
    if (c == kQuote || c == kBackQuote) {
      const size_t end = skip_quoted(content, i);
      buffer.append(content.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == U'(') ++depth;
    else if (c == U')') --depth;
    if (c == U',' && depth == 0) {
      args.emplace_back(strip(buffer));
      buffer.clear();
    } else {
      buffer.push_back(c);
    }
    ++i;
  }
  if (!buffer.empty()) args.emplace_back(strip(buffer));
  return args;
}

namespace {

// Removes the whole run of single and double quotes at each end, without asking that they pair up;
// back quotes stay.
Text strip_quote_chars(TextView s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == U'\'' || s[b] == U'"')) ++b;
  while (e > b && (s[e - 1] == U'\'' || s[e - 1] == U'"')) --e;
  return Text(s.substr(b, e - b));
}

}  // namespace

std::vector<BindKeysetToken> extract_bind_keyset_tokens(TextView text) {
  std::vector<BindKeysetToken> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != U'@' ||
        !(matches_word(text, i + 1, "BIND_KEYSET") || matches_word(text, i + 1, "bind_keyset"))) {
      ++i;
      continue;
    }
    // The offset 12 is the "@" plus the eleven letters of the keyword.
    const size_t paren = token_paren(text, i + 12);
    if (paren == TextView::npos) {
      ++i;
      continue;
    }
    const int64_t close = find_matching_parentheses(text, static_cast<int64_t>(paren));
    if (close != -1) {
      const TextView content = strip(text.substr(paren + 1, close - paren - 1));
      std::vector<Text> args = parse_bind_keyset_args(content);
      // Name and entity are both required. This is checked only for a construct whose parentheses
      // close; an unclosed one is passed over without an error.
      if (args.size() < 2)
        throw shared::UserException(codes::kBindKeysetInvalidFormat,
                                    "@bind_keyset expects at least 2 arguments (name, entity), got: " +
                                        encode_text(content));
      BindKeysetToken t{static_cast<int64_t>(i), close + 1, strip_quote_chars(args[0]), strip_quote_chars(args[1]),
                        {}};
      // The further arguments keep their quotes, unlike name and entity, because they are
      // expressions still to be evaluated.
      t.extra_args.assign(std::make_move_iterator(args.begin() + 2), std::make_move_iterator(args.end()));
      out.push_back(std::move(t));
    }
    i = paren + 1;
  }
  return out;
}

namespace {

// The end (just past its ")") of inline data «CSV(...)» or «JSON(...)»
// starting at `i`, or npos. Inline data is data: its parentheses are
// counted as the parser counts them, and nothing in it is a quote or a
// comment.
size_t inline_data_end(TextView text, size_t i) {
  // Without this test a longer name ending in CSV or JSON, such as my_csv(...), would count as
  // inline data.
  if (!boundary_before(text, i)) return TextView::npos;
  for (std::string_view word : {"CSV", "JSON"}) {
    if (!matches_word_ci(text, i, word)) continue;
    size_t p = skip_spaces(text, i + word.size());
    if (p >= text.size() || text[p] != U'(') continue;
    size_t depth = 0;
    for (; p < text.size(); ++p) {
      if (text[p] == U'(') ++depth;
      else if (text[p] == U')' && --depth == 0) return p + 1;
    }
  }
  return TextView::npos;
}

}  // namespace

Text collapse_blank_lines(TextView text) {
  Text out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = text[i];
    // Inline data must be tried before quotes: an apostrophe in it would otherwise open a string
    // and hide the blank lines after it. It is copied whole, its own blank lines included.
    if (const size_t end = inline_data_end(text, i); end != TextView::npos) {
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == kQuote || c == kBackQuote) {
      const size_t end = skip_quoted(text, i);
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == U'\n') {
      // The white space after the line feed, greedily, back to its last
      // line feed.
      size_t last_lf = i;
      for (size_t k = i + 1; k < text.size() && is_space(text[k]); ++k)
        if (text[k] == U'\n') last_lf = k;
      // One line feed replaces the whole run, and copying resumes after the last one, so the
      // indentation of the next non-blank line survives. A line feed, two spaces, a line feed and
      // two spaces before "b" become one line feed and two spaces before "b".
      out.push_back(U'\n');
      i = last_lf + 1;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

namespace {

// The detectors answer for any bytes: a byte that does not start a valid
// UTF-8 sequence reads as U+FFFD, which belongs to no class.
Text decode_lenient(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t len = uc::decode_utf8(utf8, i, cp);
    out.push_back(len ? cp : U'\uFFFD');
    // An invalid byte advances by one, so the loop always moves on and no input raises an error,
    // unlike in decode_text.
    i += len ? len : 1;
  }
  return out;
}

}  // namespace

// An opening parenthesis is enough for a token to count; whether it closes is not checked. "@echo"
// is not looked for here, as query_contains_echo answers for it.
bool query_has_metaprogramming(std::string_view query) {
  const Text t = decode_lenient(parser::clean_query(query));
  const TextView v(t);
  // The bound is written as a sum because size() - 5 would wrap around for a shorter text.
  for (size_t i = 0; i + 5 <= v.size(); ++i)
    if (matches_word(v, i, "CONST") && boundary_before(v, i) && boundary_after(v, i + 5)) return true;
  for (std::string_view word : {std::string_view("literal"), std::string_view("BIND_KEYSET")})
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == U'@' && matches_word_ci(v, i + 1, word) && token_paren(v, i + 1 + word.size()) != TextView::npos)
        return true;
  return false;
}

bool query_contains_echo(std::string_view query) {
  const Text t = decode_lenient(query);
  const TextView v(t);
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == U'@' && matches_word_ci(v, i + 1, "echo") && token_paren(v, i + 5) != TextView::npos) return true;
  return false;
}

}  // namespace tarnwick::meta
