// Parser: a recursive descent over the token list that mirrors the
// reference engine's parser, one function per precedence level.
#include "template/parser.h"

#include <initializer_list>

#include "template/builtins.h"
#include "template/errors.h"
#include "template/lexer.h"

namespace tarnwick::tmpl {

namespace {

using shared::Value;

// Recursion of the descent itself (parentheses, nested literals, unary signs).
constexpr int kMaxParseRecursion = 200;

// Leaves the depth to finish(), which a node goes through once its children are in place.
ExprPtr make(ExprKind kind, int line) {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->line = line;
  return e;
}

// Turns one token list into one tree. pos_ marks the next unread token and the parse functions
// share it: each starts at its first token and leaves pos_ just after its last. The list must not
// be empty and must end in Eof. An error throws and abandons the parser, so counters need no
// repair after one.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  ParsedTemplate run() {
    ParsedTemplate out;
    // Without end tags, subparse() returns only at the end of the template or by throwing.
    out.body = subparse({});
    if (cur().type != TokenType::Eof) fail("Unexpected '" + cur().text + "'");
    out.static_text_size = static_size_;
    return out;
  }

 private:
  // ---- token stream ----
  const Token &cur() const { return tokens_[pos_]; }
  // Clamped to the last token, so looking ahead near the end sees Eof instead of reading past the
  // list.
  const Token &peek(size_t n = 1) const { return tokens_[std::min(pos_ + n, tokens_.size() - 1)]; }
  const Token &next() {
    const Token &t = tokens_[pos_];
    // The last token is never passed, which keeps cur() valid after any number of calls. The
    // returned reference is to the token just consumed.
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return t;
  }
  // Reports the line of the current token. Code that has already read past the culprit uses
  // fail_at() with a saved line.
  [[noreturn]] void fail(const std::string &message) const { throw TemplateSyntaxError(message, cur().line); }
  [[noreturn]] void fail_at(const std::string &message, int line) const { throw TemplateSyntaxError(message, line); }

  // Consumes the token only on a match, so callers can use it both as a test and as a step.
  bool skip_op(std::string_view op) {
    if (!cur().is_op(op)) return false;
    next();
    return true;
  }
  bool skip_name(std::string_view name) {
    if (!cur().is_name(name)) return false;
    next();
    return true;
  }
  void expect_op(std::string_view op) {
    if (!skip_op(op)) fail("expected token '" + std::string(op) + "', got " + describe_token(cur()));
  }
  void expect_name(std::string_view name) {
    if (!skip_name(name)) fail("expected token '" + std::string(name) + "', got " + describe_token(cur()));
  }
  std::string expect_identifier() {
    if (cur().type != TokenType::Name) fail("expected token 'name', got " + describe_token(cur()));
    return next().text;
  }
  void expect_block_end() {
    if (cur().type != TokenType::BlockEnd) fail("expected token 'end of statement block', got " + describe_token(cur()));
    next();
  }

  // Counts the active levels of recursion and gives the level back on every normal return,
  // protecting the C++ stack from deeply nested input.
  struct Guard {
    explicit Guard(Parser &p) : p(p) {
      if (++p.recursion_ > kMaxParseRecursion) p.fail("expression nested too deeply");
    }
    ~Guard() { --p.recursion_; }
    Parser &p;
  };

  // Sets the node's height from its children and refuses trees that are too tall.
  ExprPtr finish(ExprPtr e) {
    // Guard does not cover this case: a chain such as 1+1+1+... is built in a loop, without
    // recursion, yet each step makes the tree one level taller. A leaf has depth 1.
    int d = 0;
    for (const auto &c : e->children)
      if (c) d = std::max(d, c->depth);
    for (const auto &[k, c] : e->keywords) d = std::max(d, c->depth);
    e->depth = d + 1;
    if (e->depth > kMaxExprDepth) fail_at("expression nested too deeply", e->line);
    return e;
  }

  // ---- statements ----

  // Parses until a block tag whose first name is one of `end_tags` (left
  // unconsumed, the stream at that name) or the end of the template.
  NodeList subparse(std::initializer_list<std::string_view> end_tags) {
    NodeList body;
    while (cur().type != TokenType::Eof) {
      const Token &t = cur();
      if (t.type == TokenType::Data) {
        // Sums the literal text of the whole template, nested blocks included; run() hands the
        // total over.
        static_size_ += t.text.size();
        // Neighbouring pieces of text are merged into one node.
        if (!body.empty() && body.back()->kind == NodeKind::Data) {
          body.back()->text += t.text;
        } else {
          auto n = std::make_unique<Node>();
          n->kind = NodeKind::Data;
          n->line = t.line;
          n->text = t.text;
          body.push_back(std::move(n));
        }
        next();
      } else if (t.type == TokenType::VarBegin) {
        next();
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Print;
        n->line = cur().line;
        n->expr = parse_tuple(true, false);
        if (cur().type != TokenType::VarEnd) fail("expected token 'end of print statement', got " + describe_token(cur()));
        next();
        body.push_back(std::move(n));
      } else if (t.type == TokenType::BlockBegin) {
        next();
        if (cur().type != TokenType::Name) fail("tag name expected");
        // The end tag stays unread so that the caller can see which one stopped the body, for
        // example `elif` or `endif`.
        for (auto end : end_tags)
          if (cur().text == end) return body;
        body.push_back(parse_statement());
      } else {
        fail("unexpected " + describe_token(t));
      }
    }
    // Reaching Eof is an error only inside a block; for the outermost body it is the normal end.
    if (end_tags.size() > 0) {
      std::string wanted;
      for (auto end : end_tags) wanted += (wanted.empty() ? "'" : " or '") + std::string(end) + "'";
      fail("Unexpected end of template. Jinja was looking for the following tags: " + wanted + ".");
    }
    return body;
  }

  NodePtr parse_statement() {
    // Blocks nest through subparse() and back into this function, so this count bounds that
    // recursion. It is separate from the limit for expressions.
    if (++block_depth_ > kMaxBlockDepth) fail("blocks nested too deeply");
    // The tag name is still unread here. Each function below consumes it and takes the node's line
    // from it.
    const Token &t = cur();
    NodePtr n;
    if (t.text == "for") {
      n = parse_for();
    } else if (t.text == "if") {
      n = parse_if();
    } else if (t.text == "set") {
      n = parse_set();
    } else if (t.text == "macro") {
      n = parse_macro();
    } else {
      fail("Encountered unknown tag '" + t.text + "'.");
    }
    --block_depth_;
    return n;
  }

  // Names of an assignment target: `a`, `a, b`, `(a, b)`.
  std::vector<std::string> parse_targets(bool &unpack) {
    std::vector<std::string> names;
    bool paren = skip_op("(");
    // `unpack` tells one target from a one-name tuple: `a` leaves it false, while `a,` and `(a)`
    // set it.
    unpack = paren;
    while (true) {
      names.push_back(expect_identifier());
      if (!skip_op(",")) break;
      unpack = true;
      if (cur().type != TokenType::Name) break;  // trailing comma
    }
    if (paren) expect_op(")");
    // parse_primary() reads these names as constants, so a variable of that name could never be
    // read back.
    for (const auto &name : names)
      if (name == "true" || name == "false" || name == "none" || name == "True" || name == "False" ||
          name == "None")
        fail("Can't assign to constant '" + name + "'");
    return names;
  }

  NodePtr parse_for() {
    auto n = std::make_unique<Node>();
    n->kind = NodeKind::For;
    n->line = next().line;
    n->names = parse_targets(n->unpack);
    expect_name("in");
    // The conditional form is switched off, otherwise the `if` of `for x in items if x.ok` would
    // be taken as part of the iterable. "recursive" ends the list after a trailing comma.
    n->expr = parse_tuple(false, false, "recursive");
    // For a loop, `target` holds the filter condition and stays null without one.
    if (skip_name("if")) n->target = parse_expression(true);
    if (cur().is_name("recursive")) fail("recursive loops are not supported");
    expect_block_end();
    n->body = subparse({"endfor", "else"});
    // With an `else`, the second subparse() accepts only `endfor`, so a second `else` is reported
    // as an unknown tag.
    if (skip_name("else")) {
      expect_block_end();
      n->else_body = subparse({"endfor"});
    }
    expect_name("endfor");
    expect_block_end();
    return n;
  }

  NodePtr parse_if() {
    auto n = std::make_unique<Node>();
    n->kind = NodeKind::If;
    n->line = next().line;
    n->expr = parse_tuple(false, false);
    expect_block_end();
    n->body = subparse({"elif", "else", "endif"});
    // Each elif becomes an If node inside the else_body of the branch before it. `tail` is the
    // innermost If, the one that receives the next elif or the final else.
    Node *tail = n.get();
    while (true) {
      if (cur().is_name("elif")) {
        auto elif = std::make_unique<Node>();
        elif->kind = NodeKind::If;
        elif->line = next().line;
        elif->expr = parse_tuple(false, false);
        expect_block_end();
        elif->body = subparse({"elif", "else", "endif"});
        // The raw pointer is taken before the move, because `elif` is null afterwards. The node
        // itself stays put on the heap.
        Node *raw = elif.get();
        tail->else_body.push_back(std::move(elif));
        tail = raw;
      } else if (skip_name("else")) {
        expect_block_end();
        // This body ends at `endif`, so the next round of the loop leaves through the break.
        tail->else_body = subparse({"endif"});
      } else {
        break;
      }
    }
    expect_name("endif");
    expect_block_end();
    return n;
  }

  NodePtr parse_set() {
    auto n = std::make_unique<Node>();
    n->line = next().line;
    // Three tokens are needed to tell `set ns.x = ...` from `set x = ...`. The first form keeps
    // the object in `target` and the attribute name in `text`.
    if (cur().type == TokenType::Name && peek().is_op(".") && peek(2).type == TokenType::Name) {
      n->kind = NodeKind::SetAttr;
      auto ns = make(ExprKind::Name, cur().line);
      ns->name = next().text;
      n->target = finish(std::move(ns));
      next();
      n->text = next().text;
    } else {
      n->kind = NodeKind::Set;
      n->names = parse_targets(n->unpack);
    }
    if (!cur().is_op("=")) fail("block assignments ({% set x %}...{% endset %}) are not supported");
    next();
    // A bare tuple is allowed, so `set a, b = 1, 2` gets a Tuple node as its value.
    n->expr = parse_tuple(true, false);
    expect_block_end();
    return n;
  }

  NodePtr parse_macro() {
    auto n = std::make_unique<Node>();
    n->kind = NodeKind::Macro;
    n->line = next().line;
    auto def = std::make_shared<MacroDef>();
    def->line = n->line;
    def->name = expect_identifier();
    n->text = def->name;
    expect_op("(");
    while (!cur().is_op(")")) {
      // The comma is required between parameters, and the check after it permits a trailing one.
      if (!def->params.empty()) expect_op(",");
      if (cur().is_op(")")) break;
      std::string param = expect_identifier();
      ExprPtr dflt;
      if (skip_op("=")) {
        dflt = parse_expression(true);
      } else if (!def->defaults.empty() && def->defaults.back()) {
        fail("non-default argument follows default argument");
      }
      def->params.push_back(std::move(param));
      // `defaults` runs parallel to `params`, with null for a parameter that has no default. The
      // two must grow together.
      def->defaults.push_back(std::move(dflt));
    }
    expect_op(")");
    expect_block_end();
    def->body = subparse({"endmacro"});
    expect_name("endmacro");
    expect_block_end();
    n->macro = std::move(def);
    return n;
  }

  // ---- expressions ----

  bool at_tuple_end(std::string_view extra_end) const {
    // Tells whether a list can stop here, which is what permits the trailing comma in `(1, 2,)`.
    const Token &t = cur();
    if (t.type == TokenType::VarEnd || t.type == TokenType::BlockEnd || t.type == TokenType::Eof) return true;
    if (t.is_op(")")) return true;
    return !extra_end.empty() && t.is_name(extra_end);
  }

  // A comma-separated list of expressions becomes a tuple; one stays itself.
  ExprPtr parse_tuple(bool with_condexpr, bool explicit_parentheses, std::string_view extra_end = {}) {
    // The comma makes the tuple, not the parentheses: `(1)` is 1, and `(1,)` is a tuple of one.
    int line = cur().line;
    std::vector<ExprPtr> items;
    bool is_tuple = false;
    while (true) {
      if (!items.empty()) expect_op(",");
      if (at_tuple_end(extra_end)) break;
      items.push_back(with_condexpr ? parse_expression(true) : parse_or());
      if (cur().is_op(",")) {
        is_tuple = true;
      } else {
        break;
      }
    }
    if (!is_tuple) {
      if (!items.empty()) return std::move(items[0]);
      // No items are acceptable only between parentheses, where `()` gives an empty tuple. `{{ }}`
      // fails here.
      if (!explicit_parentheses) fail("Expected an expression, got " + describe_token(cur()));
    }
    auto t = make(ExprKind::Tuple, line);
    t->children = std::move(items);
    return finish(std::move(t));
  }

  ExprPtr parse_expression(bool with_condexpr) {
    return with_condexpr ? parse_condexpr() : parse_or();
  }

  ExprPtr parse_condexpr() {
    Guard g(*this);
    int line = cur().line;
    ExprPtr expr1 = parse_or();
    while (skip_name("if")) {
      ExprPtr expr2 = parse_or();
      ExprPtr expr3;
      // The recursion makes the else side group to the right: `a if b else c if d else e` reads as
      // `a if b else (c if d else e)`.
      if (skip_name("else")) expr3 = parse_condexpr();
      auto c = make(ExprKind::CondExpr, line);
      // The children are stored as condition, value, alternative, which differs from the source
      // order. The alternative is null when `else` is missing.
      c->children.push_back(std::move(expr2));
      c->children.push_back(std::move(expr1));
      c->children.push_back(std::move(expr3));
      expr1 = finish(std::move(c));
    }
    return expr1;
  }

  ExprPtr binary_node(ExprKind kind, ExprPtr left, ExprPtr right, int line) {
    auto e = make(kind, line);
    e->children.push_back(std::move(left));
    e->children.push_back(std::move(right));
    return finish(std::move(e));
  }

  // Loosest of the binary operators. Each function from here down takes its operands from the next
  // tighter level, and the loops group to the left.
  ExprPtr parse_or() {
    int line = cur().line;
    ExprPtr left = parse_and();
    while (skip_name("or")) left = binary_node(ExprKind::Or, std::move(left), parse_and(), line);
    return left;
  }

  ExprPtr parse_and() {
    int line = cur().line;
    ExprPtr left = parse_not();
    while (skip_name("and")) left = binary_node(ExprKind::And, std::move(left), parse_not(), line);
    return left;
  }

  // Sits above the comparisons, so `not a == b` means `not (a == b)`. It recurses for `not not x`,
  // hence the Guard.
  ExprPtr parse_not() {
    if (cur().is_name("not")) {
      Guard g(*this);
      int line = next().line;
      auto e = make(ExprKind::Not, line);
      e->children.push_back(parse_not());
      return finish(std::move(e));
    }
    return parse_compare();
  }

  ExprPtr parse_compare() {
    int line = cur().line;
    ExprPtr expr = parse_math1();
    // Comparisons chain in one node instead of nesting: `1 < x < 5` has the children 1, x, 5 and
    // two operators, so there is always one child more than operators. Without an operator the
    // operand is returned unchanged.
    ExprPtr cmp;
    while (true) {
      const Token &t = cur();
      CompareOp op;
      if (t.is_op("==")) op = CompareOp::Eq;
      else if (t.is_op("!=")) op = CompareOp::Ne;
      else if (t.is_op("<")) op = CompareOp::Lt;
      else if (t.is_op("<=")) op = CompareOp::Le;
      else if (t.is_op(">")) op = CompareOp::Gt;
      else if (t.is_op(">=")) op = CompareOp::Ge;
      else if (t.is_name("in")) op = CompareOp::In;
      else if (t.is_name("not") && peek().is_name("in")) {
        // Consumes `not`; the shared next() below then consumes `in`. The lookahead is needed
        // because `not` alone does not continue a comparison.
        next();
        op = CompareOp::NotIn;
      } else {
        break;
      }
      next();
      if (!cmp) {
        cmp = make(ExprKind::Compare, line);
        cmp->children.push_back(std::move(expr));
      }
      cmp->compare_ops.push_back(op);
      cmp->children.push_back(parse_math1());
    }
    return cmp ? finish(std::move(cmp)) : std::move(expr);
  }

  ExprPtr arith(ExprPtr left, BinaryOp op, ExprPtr right, int line) {
    // The operator is set after finish(), which is fine because the height does not depend on it.
    auto e = binary_node(ExprKind::Binary, std::move(left), std::move(right), line);
    e->binary_op = op;
    return e;
  }

  // The operands come from parse_concat(), so `~` binds tighter than `+`: `1 + 2 ~ 3` is `1 + (2 ~
  // 3)`.
  ExprPtr parse_math1() {
    int line = cur().line;
    ExprPtr left = parse_concat();
    while (cur().is_op("+") || cur().is_op("-")) {
      // The operator is read in a statement of its own because it has to be consumed before the
      // right operand is parsed.
      BinaryOp op = next().text == "+" ? BinaryOp::Add : BinaryOp::Sub;
      left = arith(std::move(left), op, parse_concat(), line);
    }
    return left;
  }

  ExprPtr parse_concat() {
    int line = cur().line;
    ExprPtr left = parse_math2();
    while (skip_op("~")) left = arith(std::move(left), BinaryOp::Concat, parse_math2(), line);
    return left;
  }

  ExprPtr parse_math2() {
    int line = cur().line;
    ExprPtr left = parse_pow();
    while (true) {
      BinaryOp op;
      if (cur().is_op("*")) op = BinaryOp::Mul;
      else if (cur().is_op("/")) op = BinaryOp::Div;
      else if (cur().is_op("//")) op = BinaryOp::FloorDiv;
      else if (cur().is_op("%")) op = BinaryOp::Mod;
      else break;
      next();
      left = arith(std::move(left), op, parse_pow(), line);
    }
    return left;
  }

  // Powers group to the left, unlike in Python: 2 ** 3 ** 2 is (2 ** 3) ** 2 = 64, not 512.
  ExprPtr parse_pow() {
    int line = cur().line;
    ExprPtr left = parse_unary(true);
    while (skip_op("**")) left = arith(std::move(left), BinaryOp::Pow, parse_unary(true), line);
    return left;
  }

  // A sign binds tighter than `**`, so -2 ** 2 is 4.
  ExprPtr parse_unary(bool with_filter) {
    Guard g(*this);
    int line = cur().line;
    ExprPtr node;
    if (cur().is_op("-") || cur().is_op("+")) {
      ExprKind kind = next().text == "-" ? ExprKind::Neg : ExprKind::Pos;
      node = make(kind, line);
      // Filters are held back from the operand and applied to the signed value afterwards, so
      // `-x|abs` is `(-x)|abs`.
      node->children.push_back(parse_unary(false));
      node = finish(std::move(node));
    } else {
      node = parse_primary();
    }
    node = parse_postfix(std::move(node));
    if (with_filter) node = parse_filter_expr(std::move(node));
    return node;
  }

  ExprPtr constant(Value v, int line) {
    auto e = make(ExprKind::Const, line);
    e->value = std::move(v);
    return finish(std::move(e));
  }

  ExprPtr parse_primary() {
    Guard g(*this);
    // The reference stays valid after next(), since the token list does not change during the
    // parse.
    const Token &t = cur();
    int line = t.line;
    switch (t.type) {
      case TokenType::Name: {
        next();
        if (t.text == "true" || t.text == "True") return constant(Value(true), line);
        if (t.text == "false" || t.text == "False") return constant(Value(false), line);
        if (t.text == "none" || t.text == "None") return constant(Value(), line);
        auto e = make(ExprKind::Name, line);
        e->name = t.text;
        return finish(std::move(e));
      }
      case TokenType::String: {
        std::string text = next().text;
        while (cur().type == TokenType::String) text += next().text;
        return constant(Value(std::move(text)), line);
      }
      case TokenType::Int:
        // A token marked big is carried as its text in a BigInt, not as int_value.
        if (t.big) return constant(Value(shared::BigInt{next().text}), line);
        return constant(Value(next().int_value), line);
      case TokenType::Float: return constant(Value(next().float_value), line);
      case TokenType::Op:
        if (t.text == "(") {
          next();
          // Handles grouping and tuples alike. The parenthesised expression leaves no node of its
          // own.
          ExprPtr e = parse_tuple(true, true);
          expect_op(")");
          return e;
        }
        if (t.text == "[") return parse_list();
        if (t.text == "{") return parse_dict();
        break;
      default: break;
    }
    fail("unexpected " + describe_token(t));
  }

  ExprPtr parse_list() {
    auto e = make(ExprKind::List, next().line);
    while (!cur().is_op("]")) {
      // The check for the closing bracket after the comma permits `[1, 2,]`.
      if (!e->children.empty()) expect_op(",");
      if (cur().is_op("]")) break;
      e->children.push_back(parse_expression(true));
    }
    expect_op("]");
    return finish(std::move(e));
  }

  ExprPtr parse_dict() {
    // Keys and values alternate in the children: {'a': 1, 'b': 2} has four of them, so the count
    // is always even.
    auto e = make(ExprKind::Dict, next().line);
    while (!cur().is_op("}")) {
      if (!e->children.empty()) expect_op(",");
      if (cur().is_op("}")) break;
      e->children.push_back(parse_expression(true));
      expect_op(":");
      e->children.push_back(parse_expression(true));
    }
    expect_op("}");
    return finish(std::move(e));
  }

  // Loops so that `a.b[0](x)` nests from the left, each step wrapping the node built so far.
  ExprPtr parse_postfix(ExprPtr node) {
    while (true) {
      if (cur().is_op(".") || cur().is_op("[")) {
        node = parse_subscript(std::move(node));
      } else if (cur().is_op("(")) {
        node = parse_call(std::move(node));
      } else {
        return node;
      }
    }
  }

  // Filters and tests apply to a single operand, so `1 + x|abs` is `1 + (x|abs)`. A call after a
  // filter applies to the filter's result.
  ExprPtr parse_filter_expr(ExprPtr node) {
    while (true) {
      if (cur().is_op("|")) {
        node = parse_filter(std::move(node));
      } else if (cur().is_name("is")) {
        node = parse_test(std::move(node));
      } else if (cur().is_op("(")) {
        node = parse_call(std::move(node));
      } else {
        return node;
      }
    }
  }

  ExprPtr parse_subscript(ExprPtr node) {
    const Token &t = next();
    int line = t.line;
    if (t.text == ".") {
      if (cur().type == TokenType::Name) {
        auto e = make(ExprKind::Getattr, line);
        e->name = next().text;
        e->children.push_back(std::move(node));
        return finish(std::move(e));
      }
      if (cur().type != TokenType::Int) fail("expected name or number");
      auto e = make(ExprKind::Getitem, line);
      e->children.push_back(std::move(node));
      // `x.0` is read as `x[0]`.
      e->children.push_back(constant(Value(next().int_value), line));
      return finish(std::move(e));
    }
    auto e = make(ExprKind::Getitem, line);
    e->children.push_back(std::move(node));
    e->children.push_back(parse_subscribed());
    if (cur().is_op(",")) fail("tuple subscripts are not supported");
    expect_op("]");
    return finish(std::move(e));
  }

  // Returns the plain index, or a Slice with exactly three children for start, stop and step, null
  // where omitted. `x[::2]` gives null, null, 2.
  ExprPtr parse_subscribed() {
    int line = cur().line;
    std::vector<ExprPtr> args;
    if (cur().is_op(":")) {
      next();
      args.push_back(nullptr);
    } else {
      ExprPtr node = parse_expression(true);
      if (!cur().is_op(":")) return node;
      next();
      args.push_back(std::move(node));
    }
    auto slice_part = [&]() -> ExprPtr {
      // An empty part is recognised by the token that follows it, which is left for the caller.
      if (cur().is_op("]") || cur().is_op(",") || cur().is_op(":")) return nullptr;
      return parse_expression(true);
    };
    args.push_back(slice_part());
    if (skip_op(":")) {
      args.push_back(slice_part());
    } else {
      args.push_back(nullptr);
    }
    auto e = make(ExprKind::Slice, line);
    e->children = std::move(args);
    return finish(std::move(e));
  }

  // Arguments of a call, filter or test: positional ones, then name=value.
  void parse_call_args(Expr &e) {
    expect_op("(");
    bool first = true;
    while (!cur().is_op(")")) {
      if (!first) expect_op(",");
      first = false;
      if (cur().is_op(")")) break;
      if (cur().is_op("*") || cur().is_op("**")) fail("*args and **kwargs calls are not supported");
      // The lookahead separates `f(a=1)` from `f(a)`, since both start with a name.
      if (cur().type == TokenType::Name && peek().is_op("=")) {
        std::string key = next().text;
        next();
        e.keywords.emplace_back(std::move(key), parse_expression(true));
      } else {
        // Once a keyword has been stored, a positional argument is refused, as in Python.
        if (!e.keywords.empty()) fail("invalid syntax for function call expression");
        // Positional arguments go behind whatever the node already holds. Callers therefore push
        // the called, filtered or tested value first, which keeps it at children[0].
        e.children.push_back(parse_expression(true));
      }
    }
    expect_op(")");
  }

  ExprPtr parse_call(ExprPtr node) {
    auto e = make(ExprKind::Call, cur().line);
    e->children.push_back(std::move(node));
    parse_call_args(*e);
    return finish(std::move(e));
  }

  std::string dotted_name() {
    std::string name = expect_identifier();
    while (cur().is_op(".") && peek().type == TokenType::Name) {
      next();
      name += "." + next().text;
    }
    return name;
  }

  ExprPtr parse_filter(ExprPtr node) {
    int line = next().line;
    auto e = make(ExprKind::Filter, line);
    e->name = dotted_name();
    // Filters are looked up while parsing, so an unknown one fails even in a branch that would
    // never run. The lookup result stays in the node.
    e->filter = find_filter(e->name);
    if (!e->filter) fail_at("No filter named '" + e->name + "'.", line);
    e->children.push_back(std::move(node));
    if (cur().is_op("(")) parse_call_args(*e);
    return finish(std::move(e));
  }

  ExprPtr parse_test(ExprPtr node) {
    int line = next().line;
    auto e = make(ExprKind::Test, line);
    // `is not` belongs to the test node itself, so no Not node is built around it.
    e->negated = skip_name("not");
    e->name = dotted_name();
    e->test = find_test(e->name);
    if (!e->test) fail_at("No test named '" + e->name + "'.", line);
    e->children.push_back(std::move(node));
    const Token &t = cur();
    if (t.is_op("(")) {
      parse_call_args(*e);
    } else if ((t.type == TokenType::Name || t.type == TokenType::String || t.type == TokenType::Int ||
                t.type == TokenType::Float || t.is_op("[") || t.is_op("{")) &&
               !t.is_name("else") && !t.is_name("or") && !t.is_name("and")) {
      if (t.is_name("is")) fail("You cannot chain multiple tests with is");
      // The argument is a primary with its subscripts and calls but no operators, so `x is
      // divisibleby 3 and y` tests against 3 alone.
      e->children.push_back(parse_postfix(parse_primary()));
    }
    return finish(std::move(e));
  }

  // Must not change after construction, because the parse functions hold references to its
  // elements.
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int recursion_ = 0;
  int block_depth_ = 0;
  size_t static_size_ = 0;
};

}  // namespace

ParsedTemplate parse_template(std::string_view source) { return Parser(tokenize(source)).run(); }

}  // namespace tarnwick::tmpl
