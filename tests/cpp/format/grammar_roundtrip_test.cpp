// Printed expressions read back by the grammar: random trees of operators,
// ranges, lists, casts and user parentheses, printed at several widths, must
// parse to the same tree as an independent rendering that puts every
// operand in parentheses (parenthesis nodes aside, since the
// query clean-up drops doubled pairs). This checks where the
// printer leaves parentheses out against the grammar, not against the
// printer's own precedence table.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "../grammar/grammar_test_support.h"
#include "components/parser/utils.h"
#include "format_fixture.h"

namespace tarnwick::format::testing {
namespace {

namespace nt = tarnwick::native::testing;

// ---- compact trees: parse, drop parenthesis nodes and one-child wrappers ----

struct Node {
  std::string name;  // rule class, or the token text for a leaf
  bool rule = false;
  std::vector<Node> kids;
};

// Reads the compact form: Class(child child ...) or a token. A token that is
// ")" is preceded by a space; the closing parenthesis of a node is not.
Node read_tree(const std::string &s) {
  size_t pos = 0;
  std::vector<Node> stack;
  Node root;
  root.rule = true;
  stack.push_back(root);
  while (pos < s.size()) {
    if (s[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t start = pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_')) ++pos;
    if (pos > start && pos < s.size() && s[pos] == '(' && std::isupper(static_cast<unsigned char>(s[start]))) {
      Node n;
      n.name = s.substr(start, pos - start);
      n.rule = true;
      stack.push_back(n);
      ++pos;
      continue;
    }
    pos = start;
    if (s[pos] == ')' && pos > 0 && s[pos - 1] != ' ' && stack.size() > 1) {
      Node done = std::move(stack.back());
      stack.pop_back();
      stack.back().kids.push_back(std::move(done));
      ++pos;
      continue;
    }
    size_t end = pos + 1;
    while (end < s.size() && s[end] != ' ' && s[end] != ')') ++end;
    Node leaf;
    leaf.name = s.substr(pos, end - pos);
    stack.back().kids.push_back(leaf);
    pos = end;
  }
  return stack.front();
}

// The token under a chain of one-child rule nodes, or "".
std::string leaf_text(const Node &n) {
  const Node *p = &n;
  while (p->rule && p->kids.size() == 1) p = &p->kids[0];
  return p->rule ? "" : p->name;
}

// Iteratively rebuilt without ParenthesizedExpression nodes and without
// rule nodes of a single child. Counts the parenthesis nodes met.
std::string normal_form(const Node &root, int &parens) {
  std::string out;
  std::vector<std::variant<const Node *, std::string>> stack{&root};
  while (!stack.empty()) {
    auto item = std::move(stack.back());
    stack.pop_back();
    if (auto *s = std::get_if<std::string>(&item)) {
      out += *s;
      continue;
    }
    const Node *n = std::get<const Node *>(item);
    if (n->rule && n->name == "ParenthesizedExpression" && n->kids.size() == 3) {
      ++parens;
      stack.emplace_back(&n->kids[1]);
      continue;
    }
    // NOT (x) reads as a call of NOT; it means the prefix form.
    if (n->rule && n->name == "GenericFunction" && n->kids.size() == 4 && leaf_text(n->kids[0]) == "NOT" &&
        leaf_text(n->kids[1]) == "(") {
      out += "LogicalNot[ NOT ";
      stack.emplace_back(std::string("] "));
      stack.emplace_back(&n->kids[2]);
      continue;
    }
    if (n->rule && n->kids.size() == 1) {
      stack.emplace_back(&n->kids[0]);
      continue;
    }
    if (!n->rule) {
      out += n->name + " ";
      continue;
    }
    out += n->name + "[ ";
    stack.emplace_back(std::string("] "));
    for (auto it = n->kids.rbegin(); it != n->kids.rend(); ++it) stack.emplace_back(&*it);
  }
  return out;
}

struct Reading {
  std::string tree;
  int parens = 0;
  int errors = 0;
};

// The expression tree of a text; `whole` also asks that the text is read to
// its end as a statement's select item (the expression entry may stop early).
Reading read_back(const std::string &text, bool whole) {
  std::string cleaned = parser::clean_query(text);
  Reading r;
  if (whole) r.errors = nt::parse_text("singleStatement", "SELECT " + cleaned, nt::Prediction::sll).syntax_errors;
  nt::ParseOutcome expr = nt::parse_text("expression", cleaned, nt::Prediction::sll);
  r.errors += expr.syntax_errors;
  r.tree = normal_form(read_tree(expr.tree), r.parens);
  return r;
}

// Line breaks and indentation do not change the tokens: texts that differ
// only there are read once.
std::string collapse_blanks(const std::string &s) {
  std::string out;
  for (char c : s) {
    bool blank = c == ' ' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// ---- random trees, with an independent fully parenthesised rendering ----

struct Gen {
  Fx &fx;
  std::mt19937 rng;
  int user_parens = 0;

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // Leaves stay bare: "NOT (c)" would read as a call of NOT.
  static std::string wrap(const std::string &s) {
    return s.find_first_of(" (") == std::string::npos ? s : "(" + s + ")";
  }

  std::pair<ExprPtr, std::string> leaf() {
    if (pick(3) == 0) {
      int v = 1 + pick(9);
      return {num(v), std::to_string(v)};
    }
    std::string name(1, static_cast<char>('a' + pick(5)));
    return {id(name), name};
  }

  std::pair<ExprPtr, std::string> make(int depth) {
    if (depth == 0 || pick(5) == 0) return leaf();
    auto sub = [&] { return make(depth - 1); };
    switch (pick(14)) {
      case 0: {  // arithmetic, boolean and bitwise infix operators
        static const std::vector<std::tuple<const char *, const char *>> ops = {
            {"ADD", "+"}, {"SUBTRACT", "-"}, {"MULTIPLY", "*"}, {"DIVIDE", "/"}, {"AND", "AND"}, {"OR", "OR"}};
        auto [fn, sym] = ops[pick(ops.size())];
        auto l = sub(), r = sub();
        return {fx.op(fn, l.first, r.first), wrap(l.second) + " " + sym + " " + wrap(r.second)};
      }
      case 1: {
        static const std::vector<std::tuple<const char *, const char *>> cmps = {
            {"EQUALS", "="}, {"NOT_EQUALS", "!="}, {"LESS_THAN_OR_EQUALS", "<="}};
        auto [fn, symbol] = cmps[pick(cmps.size())];
        std::string sym = symbol;
        auto l = sub(), r = sub();
        bool digits = pick(3) == 0;
        ExprPtr e = fx.cmp(fn, l.first, r.first, digits ? num(2) : nullptr);
        if (sym == "!=" && pick(2) == 0) {  // written as <>
          fx.feature(e)->stylistic_details = Value(ValueMap{{"original_operator", "<>"}});
          sym = "<>";
        }
        return {e, wrap(l.second) + " " + sym + (digits ? ".2" : "") + " " + wrap(r.second)};
      }
      case 2: {
        auto o = sub();
        return {fx.call("NOT", {{"expr1", o.first}}), "NOT " + wrap(o.second)};
      }
      case 3: {
        auto o = sub();
        return {fx.call("BIT_NOT", {{"expr", o.first}}), "~ " + wrap(o.second)};
      }
      case 4: {
        auto l = sub(), r = sub();
        return {fx.call("POW", {{"expr", l.first}, {"power", r.first}}), wrap(l.second) + " ^ " + wrap(r.second)};
      }
      case 5: {
        auto l = sub(), r = sub();
        return {fx.call("BIT_SHIFT_LEFT", {{"expr", l.first}, {"n", r.first}}), wrap(l.second) + " << " + wrap(r.second)};
      }
      case 6: {
        auto o = sub();
        bool typed = pick(2) == 0, negated = pick(2) == 0;
        const char *fn = negated ? "IS_NOT_NULL" : "IS_NULL";
        std::string kw = negated ? " IS NOT NULL" : " IS NULL";
        return {fx.call(fn, {{"expr", o.first}, {"type", typed ? type_lit(datamodel::scalar("BIGINT")) : empty()}}),
                wrap(o.second) + kw + (typed ? "::BIGINT" : "")};
      }
      case 7: {
        auto e = sub(), lo = sub(), hi = sub();
        bool negated = pick(2) == 0, digits = pick(3) == 0;
        std::string kw = std::string(negated ? "NOT BETWEEN" : "BETWEEN") + (digits ? ".2" : "");
        return {fx.call(negated ? "NOT_BETWEEN" : "BETWEEN",
                        {{"expr", e.first}, {"lower", lo.first}, {"upper", hi.first}, {"digits", digits ? num(2) : empty()}}),
                wrap(e.second) + " " + kw + " " + wrap(lo.second) + " AND " + wrap(hi.second)};
      }
      case 8: {
        auto e = sub();
        int n = 1 + pick(3);
        std::vector<ExprPtr> items;
        std::string list;
        for (int i = 0; i < n; ++i) {
          auto it = sub();
          items.push_back(it.first);
          list += (i ? ", " : "") + wrap(it.second);
        }
        bool negated = pick(2) == 0;
        return {fx.call(negated ? "NOT_IN_LIST" : "IN_LIST", {{"expr", e.first}, {"list_of_exprs", arr(items)}}),
                wrap(e.second) + (negated ? " NOT IN (" : " IN (") + list + ")"};
      }
      case 9: {
        auto o = sub();
        static const char *casts[] = {"CAST", "TRY_CAST", "CAST_PG"};
        std::string fn = casts[pick(3)];
        ExprPtr e = fx.call(fn, {{"expr", o.first}, {"as_type", type_lit(datamodel::scalar("VARCHAR"))}}, Form::SPECIAL);
        if (fn == "CAST_PG") return {e, wrap(o.second) + "::VARCHAR"};
        return {e, fn + "(" + wrap(o.second) + " AS VARCHAR)"};
      }
      case 10: {
        auto l = sub();
        bool escape = pick(2) == 0;
        ExprPtr e = fx.call("LIKE", {{"expr1", l.first}, {"expr2", str("x%")}, {"escape", escape ? str("!") : empty()}});
        return {e, wrap(l.second) + " LIKE 'x%'" + (escape ? " ESCAPE '!'" : "")};
      }
      default: {
        ++user_parens;
        auto o = sub();
        return {fx.paren(o.first), wrap(o.second)};
      }
    }
  }
};

TEST(GrammarRoundTrip, PrintedParenthesesAgreeWithTheGrammar) {
  int checked = 0;
  for (unsigned seed = 1; seed <= 250; ++seed) {
    Fx fx;
    Gen gen{fx, std::mt19937(seed)};
    auto [expr, reference] = gen.make(4);
    Reading want = read_back(reference, true);
    ASSERT_EQ(want.errors, 0) << "reference does not parse: " << reference;
    std::set<std::string> seen;
    for (long width : {10L, 40L, 80L}) {
      std::string printed = fx.print(expr, width);
      ++checked;
      if (!seen.insert(collapse_blanks(printed)).second) continue;
      Reading got = read_back(printed, false);
      SCOPED_TRACE("seed " + std::to_string(seed) + " width " + std::to_string(width) + "\nprinted:\n" + printed +
                   "\nreference: " + reference);
      ASSERT_EQ(got.errors, 0);
      ASSERT_EQ(got.tree, want.tree);
    }
  }
  EXPECT_EQ(checked, 750);
}

}  // namespace
}  // namespace tarnwick::format::testing
