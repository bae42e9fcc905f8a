// Hybrid SQL rewriter. The parenthesised pass keeps an explicit stack of
// open islands instead of recursing, and bounds their nesting, so deep
// user input yields an error and never exhausts the stack.
#include "components/orchestrator/hybrid_rewriter.h"

#include <cctype>
#include <vector>

#include "components/orchestrator/error_codes.h"
#include "components/parser/utils.h"
#include "shared/exceptions.h"

namespace tarnwick::orchestrator {

namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool keyword_at(std::string_view s, size_t i) {
  static constexpr std::string_view kw = "CORVEX";
  if (i + kw.size() > s.size()) return false;
  for (size_t k = 0; k < kw.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(s[i + k])) != kw[k]) return false;
  return true;
}

// Position of "(" of an island starting at i ("CORVEX\s*("), or npos.
size_t island_open_at(std::string_view s, size_t i) {
  if (!keyword_at(s, i)) return std::string_view::npos;
  size_t j = i + 6;
  while (j < s.size() && is_space(s[j])) ++j;
  return j < s.size() && s[j] == '(' ? j : std::string_view::npos;
}

// Line and column (1-based line, 0-based column) of a position in `text`.
shared::Value location_of(std::string_view text, size_t pos) {
  int64_t line = 1, column = 0;
  for (size_t i = 0; i < pos && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return shared::Value(shared::ValueList{
      shared::Value(shared::ValueMap{{"line", shared::Value(line)}, {"column", shared::Value(column)}})});
}

// One text being scanned: the whole query or the content of an open island.
struct Frame {
  std::string text;
  size_t base;  // where `text` starts in the query
  size_t pos = 0;
  size_t resume = 0;  // in the parent: position after the island's ")"
  std::string out;
};

}  // namespace

std::string HybridSQLRewriter::replace_parenthesised(std::string_view query, const Callback &callback) const {
  std::vector<Frame> stack;
  stack.push_back(Frame{std::string(query), 0});
  for (;;) {
    Frame &f = stack.back();
    bool descended = false;
    while (f.pos < f.text.size()) {
      const size_t open = island_open_at(f.text, f.pos);
      if (open == std::string_view::npos) {
        f.out += f.text[f.pos++];
        continue;
      }
      const int64_t close = parser::find_matching_paren(f.text, static_cast<int64_t>(open));
      if (close == -1) {  // unclosed: the rest stays as written
        f.out.append(f.text, f.pos, std::string::npos);
        f.pos = f.text.size();
        break;
      }
      if (static_cast<int>(stack.size()) > kMaxNesting)
        throw shared::UserException(codes::kHybridIslandsTooDeep,
                                    "CORVEX islands are nested more than " + std::to_string(kMaxNesting) +
                                        " levels deep",
                                    location_of(query, f.base + f.pos));
      // The content between the parentheses, white space trimmed at both ends.
      size_t b = open + 1, e = static_cast<size_t>(close) - 1;
      while (b < e && is_space(f.text[b])) ++b;
      while (e > b && is_space(f.text[e - 1])) --e;
      f.resume = static_cast<size_t>(close);
      Frame child{f.text.substr(b, e - b), f.base + b};
      stack.push_back(std::move(child));
      descended = true;
      break;
    }
    if (descended) continue;
    std::string result = std::move(stack.back().out);
    stack.pop_back();
    if (stack.empty()) return result;
    Frame &parent = stack.back();
    parent.out += "(" + callback(result) + ")";
    parent.pos = parent.resume;
  }
}

std::string HybridSQLRewriter::replace_comment_islands(std::string_view s, const Callback &callback) const {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (keyword_at(s, i)) {
      size_t j = i + 6;
      while (j < s.size() && is_space(s[j])) ++j;
      if (j + 1 < s.size() && s[j] == '/' && s[j + 1] == '*') {
        size_t b = j + 2;
        while (b < s.size() && is_space(s[b])) ++b;
        const size_t close = s.find("*/", b);
        if (close != std::string_view::npos) {
          size_t e = close;
          while (e > b && is_space(s[e - 1])) --e;
          out += "(" + callback(std::string(s.substr(b, e - b))) + ")";
          i = close + 2;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

std::string HybridSQLRewriter::apply(std::string_view query, const Callback &callback) const {
  return replace_comment_islands(replace_parenthesised(query, callback), callback);
}

bool HybridSQLRewriter::is_hybrid(std::string_view query) {
  count_ = 0;
  apply(query, [this](const std::string &) { return std::to_string(++count_); });
  return count_ > 0;
}

std::string HybridSQLRewriter::rewrite(std::string_view query, Translator translator) {
  count_ = 0;
  translator_ = std::move(translator);
  return apply(query, [this](const std::string &content) { return translator_(content, ++count_); });
}

}  // namespace tarnwick::orchestrator
