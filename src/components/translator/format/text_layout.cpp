// Text layout of statements (see text_layout.h). The text is cut, outside
// brackets, into atoms: runs of characters that hold no white space outside
// quotes or brackets, commas, semicolons and comments. Atoms are printed as
// written; only the white space between them is chosen, from the atoms
// alone (never from the white space found), which makes the layout its own
// fixed point.
#include "components/translator/format/text_layout.h"

#include "components/translator/format/names.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarnwick::format {

namespace {

enum class AtomKind { kPlain, kComma, kSemicolon, kLineComment, kBlockComment };

struct Atom {
  std::string_view text;
  AtomKind kind = AtomKind::kPlain;
  bool space_before = false;    // white space stood before it
  bool newline_before = false;  // a line break stood before it
  bool comment() const { return kind == AtomKind::kLineComment || kind == AtomKind::kBlockComment; }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the quoted text that opens at `i` (a doubled quote stays inside).
size_t quoted_end(std::string_view s, size_t i) {
  const char quote = s[i];
  for (++i; i < s.size(); ++i)
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) ++i;
      else return i + 1;
    }
  return s.size();
}

size_t line_comment_end(std::string_view s, size_t i) {
  while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
  return i;
}

size_t block_comment_end(std::string_view s, size_t i) {
  const size_t close = s.find("*/", i + 2);
  return close == std::string_view::npos ? s.size() : close + 2;
}

bool opens_comment(std::string_view s, size_t i) {
  return i + 1 < s.size() && ((s[i] == '-' && s[i + 1] == '-') || (s[i] == '/' && s[i + 1] == '*'));
}

// The closing quote of a name the clean-up quoted around a string, when the
// parser reads it as that one name too. A `"` inside one of its strings
// ends the parser's quoted name there, and the layout reads it as the parser
// does (npos), or it would move what the parser reads inside a string.
size_t lexed_cleanup_quote_close(std::string_view s, size_t open) {
  const size_t close = cleanup_quote_close(s, open);
  if (close == std::string_view::npos || s.substr(open + 1, close - open - 1).find('"') != std::string_view::npos)
    return std::string_view::npos;
  return close;
}

// The end of the bracketed text that opens at `i`: quotes and comments
// inside do not count their brackets. An unclosed bracket runs to the end.
// Iterative, with a depth counter: deep input costs no stack.
size_t bracket_end(std::string_view s, size_t i) {
  // Only brackets of the opening kind count: a stray `]` inside
  // parentheses (in a query block, say) does not close them.
  const char open = s[i], close = open == '(' ? ')' : ']';
  size_t depth = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (const size_t close = c == '"' ? lexed_cleanup_quote_close(s, i) : std::string_view::npos;
        close != std::string_view::npos) {
      i = close + 1;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      i = quoted_end(s, i);
      continue;
    }
    if (opens_comment(s, i)) {
      i = s[i] == '-' ? line_comment_end(s, i) : block_comment_end(s, i);
      continue;
    }
    if (c == open) ++depth;
    if (c == close && depth > 0 && --depth == 0) return i + 1;
    ++i;
  }
  return s.size();
}

std::vector<Atom> atoms_of(std::string_view s) {
  std::vector<Atom> out;
  bool space = false, newline = false;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (is_space(c)) {
      space = true;
      newline = newline || c == '\n' || c == '\r';
      ++i;
      continue;
    }
    Atom a;
    a.space_before = space;
    a.newline_before = newline;
    size_t end = i + 1;
    if (c == ',') {
      a.kind = AtomKind::kComma;
    } else if (c == ';') {
      a.kind = AtomKind::kSemicolon;
    } else if (opens_comment(s, i)) {
      a.kind = s[i] == '-' ? AtomKind::kLineComment : AtomKind::kBlockComment;
      end = s[i] == '-' ? line_comment_end(s, i) : block_comment_end(s, i);
    } else {
      end = i;
      while (end < s.size() && !is_space(s[end]) && s[end] != ',' && s[end] != ';' && !opens_comment(s, end)) {
        // A name the clean-up quoted around a string is one atom, whatever
        // its strings hold.
        if (const size_t close = s[end] == '"' ? lexed_cleanup_quote_close(s, end) : std::string_view::npos;
            close != std::string_view::npos)
          end = close + 1;
        else if (s[end] == '\'' || s[end] == '"' || s[end] == '`') end = quoted_end(s, end);
        else if (s[end] == '(' || s[end] == '[') end = bracket_end(s, end);
        else ++end;
      }
    }
    a.text = s.substr(i, end - i);
    out.push_back(a);
    i = end;
    space = newline = false;
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool word_is(const Atom &a, std::string_view word) {
  return a.kind == AtomKind::kPlain && a.text.size() == word.size() && upper(a.text) == word;
}

// Clause keywords that begin a line, and whether their items stand one per
// line.
struct ClauseWord {
  std::string_view word;
  bool list;
};
constexpr std::array<ClauseWord, 14> kClauseWords = {{{"SELECT", true},
                                                      {"RETURN", true},
                                                      {"FROM", true},
                                                      {"FOR", true},
                                                      {"WITH", true},
                                                      {"DEFINE", true},
                                                      {"CONST", true},
                                                      {"ORDER", true},
                                                      {"WHERE", false},
                                                      {"LIMIT", false},
                                                      {"OFFSET", false},
                                                      {"USE", false},
                                                      {"EXPLAIN", false},
                                                      {"FORMAT", false}}};

const ClauseWord *clause_word(const std::vector<Atom> &atoms, size_t i) {
  const Atom &a = atoms[i];
  if (a.kind != AtomKind::kPlain) return nullptr;
  const auto it = std::find_if(kClauseWords.begin(), kClauseWords.end(), [&](const ClauseWord &w) { return word_is(a, w.word); });
  if (it == kClauseWords.end()) return nullptr;
  const Atom *next = i + 1 < atoms.size() ? &atoms[i + 1] : nullptr;
  const Atom *prev = i > 0 ? &atoms[i - 1] : nullptr;
  // The same words inside an item: BIND_VALUES(...) WITH ORDINALITY,
  // IS [NOT] DISTINCT FROM, and ORDER without BY.
  if (it->word == "WITH" && next && word_is(*next, "ORDINALITY")) return nullptr;
  if (it->word == "FROM" && prev && word_is(*prev, "DISTINCT")) return nullptr;
  if (it->word == "ORDER" && !(next && word_is(*next, "BY"))) return nullptr;
  return &*it;
}

// The words that stay on the clause keyword's line.
size_t head_length(const std::vector<Atom> &atoms, size_t i, const ClauseWord &w) {
  const Atom *next = i + 1 < atoms.size() ? &atoms[i + 1] : nullptr;
  if (!next) return 1;
  if ((w.word == "SELECT" || w.word == "RETURN") && word_is(*next, "TRACE")) return 2;
  if (w.word == "FOR" && word_is(*next, "CROSS")) return 2;
  if (w.word == "ORDER") return 2;
  // An option block: EXPLAIN (LANGUAGE ...), FORMAT (WIDTH(40)).
  if ((w.word == "EXPLAIN" || w.word == "FORMAT") && next->text.starts_with("(")) {
    const std::string inside = upper(next->text.substr(1));
    const size_t start = inside.find_first_not_of(" \t\r\n(");
    for (std::string_view q : {"SELECT", "RETURN", "WITH", "DEFINE", "CONST"})
      if (start != std::string::npos && inside.compare(start, q.size(), q) == 0) return 1;
    return 2;
  }
  return 1;
}

// Atoms printed in a row: one blank where white space stood, a line break
// after a line comment.
void append_run(std::string &out, const std::vector<Atom> &atoms, const std::vector<size_t> &run,
                const std::string &indent, bool space_first) {
  for (size_t k = 0; k < run.size(); ++k) {
    const Atom &a = atoms[run[k]];
    if (k > 0 && atoms[run[k - 1]].kind == AtomKind::kLineComment) out += "\n" + indent;
    else if (k > 0 ? a.space_before || a.comment() : space_first) out += ' ';
    out += a.text;
  }
}

std::vector<size_t> span(size_t from, size_t to) {
  std::vector<size_t> out;
  for (size_t i = from; i < to; ++i) out.push_back(i);
  return out;
}

struct Clause {
  size_t head = 0, body = 0, end = 0;  // atoms [head, body) are the keyword's line
  bool list = false;
};

// One item of a list clause: what it says, then the comments that end it
// (those written before its comma, and those after the comma on its line).
struct Item {
  std::vector<size_t> body, comments;
  bool comma = false;
};

// The items of a list clause: cut at its commas, except those of a GROUP BY
// list written in an item (up to the item's AS).
std::vector<Item> items_of(const std::vector<Atom> &atoms, size_t from, size_t to) {
  std::vector<Item> items(1);
  bool in_group = false;
  for (size_t i = from; i < to; ++i) {
    const Atom &a = atoms[i];
    if (word_is(a, "GROUP") && i + 1 < to && word_is(atoms[i + 1], "BY")) in_group = true;
    else if (word_is(a, "AS")) in_group = false;
    if (a.kind != AtomKind::kComma || in_group) {
      items.back().body.push_back(i);
      continue;
    }
    Item &item = items.back();
    item.comma = true;
    while (!item.body.empty() && atoms[item.body.back()].comment()) {
      item.comments.insert(item.comments.begin(), item.body.back());
      item.body.pop_back();
    }
    while (i + 1 < to && atoms[i + 1].comment() && !atoms[i + 1].newline_before) item.comments.push_back(++i);
    items.emplace_back();
  }
  return items;
}

// A list clause: the keyword alone on its line when it has several items
// (or a line comment), each item then on its own indented line with its
// comma after its last atom that is no comment.
void append_list_clause(std::string &out, const std::vector<Atom> &atoms, const Clause &c) {
  const std::vector<Item> items = items_of(atoms, c.body, c.end);
  const bool has_line_comment =
      std::any_of(atoms.begin() + static_cast<long>(c.body), atoms.begin() + static_cast<long>(c.end),
                  [](const Atom &a) { return a.kind == AtomKind::kLineComment; });
  const std::string indent = "    ";
  if (items.size() == 1 && !has_line_comment) {
    append_run(out, atoms, items.front().body, indent, true);
    return;
  }
  for (const Item &item : items) {
    if (item.body.empty() && item.comments.empty() && !item.comma) continue;
    out += "\n" + indent;
    append_run(out, atoms, item.body, indent, false);
    if (item.comma) out += ",";
    append_run(out, atoms, item.comments, indent, !item.body.empty() || item.comma);
  }
}

// One statement (its atoms without the semicolon).
std::string layout_statement(const std::vector<Atom> &atoms) {
  std::vector<Clause> clauses;
  size_t lead_end = atoms.size();
  for (size_t i = 0; i < atoms.size(); ++i) {
    const ClauseWord *w = clause_word(atoms, i);
    if (!w) continue;
    if (clauses.empty()) lead_end = i;
    else clauses.back().end = i;
    Clause c;
    c.head = i;
    c.body = i + head_length(atoms, i, *w);
    c.list = w->list;
    clauses.push_back(c);
    i = c.body - 1;
  }
  if (!clauses.empty()) clauses.back().end = atoms.size();
  std::string out;
  // What stands before the first clause (comments, mostly), one line each.
  for (size_t i = 0; i < lead_end; ++i) {
    if (i > 0) out += atoms[i - 1].kind == AtomKind::kLineComment || atoms[i].comment() ? "\n" : " ";
    out += atoms[i].text;
  }
  for (const Clause &c : clauses) {
    if (!out.empty()) out += "\n";
    // The keywords in capitals; an option block as written.
    for (size_t i = c.head; i < c.body; ++i)
      out += (i > c.head ? " " : "") + (atoms[i].text.starts_with("(") ? std::string(atoms[i].text) : upper(atoms[i].text));
    if (c.list) append_list_clause(out, atoms, c);
    else append_run(out, atoms, span(c.body, c.end), "    ", true);
  }
  return out;
}

// Where FORMAT and its option block open the statement (comments may stand
// before them): the atoms [first, second) to leave out.
std::pair<size_t, size_t> format_prefix(const std::vector<Atom> &atoms, size_t from, size_t to) {
  size_t i = from;
  while (i < to && atoms[i].comment()) ++i;
  if (i >= to || !word_is(atoms[i], "FORMAT")) return {i, i};
  const ClauseWord *w = clause_word(atoms, i);
  return {i, std::min(to, i + (w ? head_length(atoms, i, *w) : 1))};
}

}  // namespace

std::vector<std::string> layout_statement_texts(std::string_view text, bool drop_format_prefix) {
  const std::vector<Atom> atoms = atoms_of(text);
  std::vector<std::string> out;
  size_t start = 0;
  while (start < atoms.size()) {
    size_t semicolon = start;
    while (semicolon < atoms.size() && atoms[semicolon].kind != AtomKind::kSemicolon) ++semicolon;
    size_t end = semicolon;  // statement atoms [start, end)
    size_t next = semicolon;
    const auto [skip_from, skip_to] =
        drop_format_prefix ? format_prefix(atoms, start, end) : std::pair<size_t, size_t>{start, start};
    // Comments at the statement's end go after its semicolon.
    size_t body_end = end;
    if (semicolon < atoms.size())
      while (body_end > skip_to && atoms[body_end - 1].comment()) --body_end;
    std::vector<Atom> statement;
    for (size_t i = start; i < body_end; ++i)
      if (i < skip_from || i >= skip_to) statement.push_back(atoms[i]);
    std::string laid = layout_statement(statement);
    if (semicolon < atoms.size()) {
      laid += ";";
      ++next;
      std::vector<Atom> trailing(atoms.begin() + static_cast<long>(body_end), atoms.begin() + static_cast<long>(end));
      // Comments written on the semicolon's line belong to this statement.
      while (next < atoms.size() && atoms[next].comment() && !atoms[next].newline_before) trailing.push_back(atoms[next++]);
      for (size_t i = 0; i < trailing.size(); ++i) {
        laid += i > 0 && trailing[i - 1].kind == AtomKind::kLineComment ? "\n" : " ";
        laid += trailing[i].text;
      }
    }
    if (!laid.empty()) out.push_back(std::move(laid));
    start = next;
  }
  return out;
}

std::vector<std::pair<int64_t, int64_t>> statement_separators(std::string_view text) {
  std::vector<std::pair<int64_t, int64_t>> out;
  int64_t line = 1, column = 0;
  size_t at = 0;  // the byte that (line, column) stands for
  for (const Atom &a : atoms_of(text)) {
    if (a.kind != AtomKind::kSemicolon) continue;
    const size_t to = static_cast<size_t>(a.text.data() - text.data());
    for (; at < to; ++at) {
      const auto c = static_cast<unsigned char>(text[at]);
      if (c == '\n') {
        ++line;
        column = 0;
      } else if ((c & 0xC0) != 0x80) {
        ++column;  // a character's first byte
      }
    }
    out.emplace_back(line, column);
  }
  return out;
}

}  // namespace tarnwick::format
