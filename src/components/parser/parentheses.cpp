// Parenthesis helpers: the clean-up of parentheses that carry nothing, and
// the small scanners other components use. All run in linear time, without
// recursion, whatever the nesting.
#include <memory>
#include <vector>

#include "components/parser/text_scan.h"
#include "components/parser/utils.h"

namespace tarnwick::parser {

using scan::is_word_byte;

namespace {

const std::set<std::string> &over_keyword() {
  static const std::set<std::string> keywords = {"OVER"};
  return keywords;
}

// Empty pairs not attached to a name, a quoted name, ")" or "]" go, inside
// out: one pass with the output as a stack gives what repeating the removal
// until nothing changes gives. The empty window of "OVER ()" stays: without
// it the window function would no longer parse.
std::string remove_empty_pairs(std::string_view s) {
  // Removals start from a "(" directly followed by ")".
  if (s.find("()") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ')' && !out.empty() && out.back() == '(') {
      const size_t k = out.size() - 1;
      const bool attached =
          k > 0 && (is_word_byte(out[k - 1]) || out[k - 1] == '"' || out[k - 1] == ')' || out[k - 1] == ']' ||
                    preceded_by_keyword(out, static_cast<int64_t>(k), over_keyword()));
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

}  // namespace

namespace scan {

// Core of remove_unnecessary_parentheses over text without quoted
// stretches. Removing inner pairs never makes a new empty pair, so the
// empty-pair step needs to run only once, first.
std::string remove_parentheses_core(const std::string &s) { return remove_double_pairs(remove_empty_pairs(s)); }

}  // namespace scan

std::string remove_unnecessary_parentheses(std::string_view s) {
  PreservedText preserved(s);
  std::string text = preserve_quoted(s, preserved);
  return preserved.restore(scan::remove_parentheses_core(text));
}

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

std::string remove_enclosing_parentheses(std::string_view s) {
  while (s.size() > 1 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

}  // namespace tarnwick::parser
