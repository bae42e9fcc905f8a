// Statement nodes over the ANTLR parse tree: labels and accessors are read
// through the generated node-schema table, so every context class is covered
// without hand-written accessors.
#include "native/ast/recognizer_lock.h"
#include "components/parser/antlr/lorvask/statements/antlr_statement_tree.h"

#include <mutex>

#include "antlr4-runtime.h"
#include "components/parser/antlr/lorvask/statements/statement_errors.h"
#include "native/ast/ast_builder.h"
#include "native/ast/error_listener.h"
#include "native/ast/node_schema.h"
#include "native/ast/parse_limits.h"
#include "native/ast/parse_listeners.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::lorvask {

namespace {

using native::generated::CorvexLexer;
using native::generated::CorvexParser;


// Parses a text once into an ANTLR tree and serves its nodes as values that look up labels and
// accessors by name. The constructor of the tree either leaves a complete parse behind or throws a
// user error, so readers do not meet a partial tree. From the root, each step to a child or parent
// goes through node_of, which wraps a tree node on first use and keeps the wrapper. The wrappers
// point into the parser's tree and back to their owner, so they are usable only while the
// AntlrStatementTree lives.
std::string_view strip_call(std::string_view name, bool &is_accessor) {
  is_accessor = name.ends_with("()");
  return is_accessor ? name.substr(0, name.size() - 2) : name;
}

const native::SchemaEntry *find_entry(const std::vector<native::SchemaEntry> &rows, std::string_view name) {
  for (const auto &row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

Value syntax_error_location(int64_t line, int64_t column) {
  shared::ValueMap loc;
  loc.set("line", Value(line));
  loc.set("column", Value(column));
  return Value::list({Value::map(std::move(loc))});
}

class AntlrNode final : public StatementNode {
 public:
  AntlrNode(AntlrStatementTree &tree, antlr4::tree::ParseTree *node, antlr4::Token *token)
      : tree_(tree), node_(node), token_(token) {}

  std::string type_name() const override { return "TreeNode"; }
  std::string str() const override { return node_text().value_or(""); }
  std::string repr() const override { return "<" + class_name().value_or("?") + " " + str() + ">"; }

  Kind node_kind() const override {
    if (token_ != nullptr) return Kind::Terminal;
    // Tested before the fallback below: an ANTLR error node is also a terminal node and would
    // otherwise be reported as Terminal.
    if (dynamic_cast<antlr4::tree::ErrorNode *>(node_) != nullptr) return Kind::Error;
    return rule() != nullptr ? Kind::Rule : Kind::Terminal;
  }
  std::optional<std::string> class_name() const override {
    if (token_ != nullptr) return "Terminal";
    return native::ASTBuilder::node_class_name(node_);
  }
  std::optional<std::string> node_text() const override {
    if (token_ != nullptr) return token_->getText();
    return node_->getText();
  }
  std::optional<TokenPosition> symbol_position() const override {
    antlr4::Token *t = token_;
    if (t == nullptr) {
      if (auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(node_)) t = leaf->getSymbol();
    }
    if (t == nullptr) return std::nullopt;
    // ANTLR counts lines from 1 and columns from 0; both are passed on as they are.
    return TokenPosition{static_cast<int64_t>(t->getLine()), static_cast<int64_t>(t->getCharPositionInLine())};
  }
  std::optional<TokenPosition> start_position() const override {
    auto *r = rule();
    if (r == nullptr || r->getStart() == nullptr) return std::nullopt;
    return TokenPosition{static_cast<int64_t>(r->getStart()->getLine()),
                         static_cast<int64_t>(r->getStart()->getCharPositionInLine())};
  }
  std::optional<TokenPosition> stop_position() const override {
    auto *r = rule();
    if (r == nullptr || r->getStop() == nullptr) return std::nullopt;
    // This is where the last token begins, not where it ends: for a rule covering "SELECT abc" the
    // column is 7, not 10.
    return TokenPosition{static_cast<int64_t>(r->getStop()->getLine()),
                         static_cast<int64_t>(r->getStop()->getCharPositionInLine())};
  }

  bool has(std::string_view name) const override { return !children(name).empty(); }

  std::vector<Value> children(std::string_view name) const override {
    std::vector<Value> out;
    auto *r = rule();
    if (r == nullptr) return out;
    const native::ClassSchema *schema = native::schema_of(*r);
    if (schema == nullptr) return out;
    bool is_accessor = false;
    std::string_view bare = strip_call(name, is_accessor);
    // Methods are searched before labels, with or without "()" in the name, so a name present in
    // both reads the method. An unknown name gives an empty list, not an error.
    const native::SchemaEntry *entry = find_entry(schema->methods, bare);
    if (entry == nullptr) entry = find_entry(schema->attributes, bare);
    if (entry == nullptr) return out;
    native::ChildReading reading;
    entry->read(r, reading);
    for (auto *child : reading.nodes) {
      // Null entries are left out, so has() is true only when a real node was found.
      if (child != nullptr) out.push_back(tree_.node_of(child));
    }
    if (reading.token != nullptr) {
      if (Value leaf = tree_.node_of_token(node_, reading.token); !leaf.is_null()) out.push_back(leaf);
    }
    return out;
  }

  std::vector<Value> all_children() const override {
    std::vector<Value> out;
    if (token_ != nullptr) return out;
    for (auto *child : node_->children) out.push_back(tree_.node_of(child));
    return out;
  }

  Value parent() const override {
    if (token_ != nullptr) return tree_.node_of(node_);
    return node_->parent == nullptr ? Value() : tree_.node_of(node_->parent);
  }

  std::string source_text() const override {
    if (token_ != nullptr) return token_->getText();
    auto *r = rule();
    if (r == nullptr) return node_->getText();
    if (r->getStart() == nullptr || r->getStop() == nullptr) return "";
    const auto start = r->getStart()->getStartIndex();
    const auto stop = r->getStop()->getStopIndex();
    // A rule that matched nothing can stop on the token before its start, as with start 10 and
    // stop 8, and has no text. INVALID_INDEX is the largest size_t, so the comparison alone would
    // let it through.
    if (stop == INVALID_INDEX || stop < start) return "";
    // Cut from the input itself, so it keeps the spacing and comments between tokens that joining
    // the leaves' texts can lose.
    return r->getStart()->getInputStream()->getText(antlr4::misc::Interval(start, stop));
  }

 private:
  antlr4::ParserRuleContext *rule() const { return dynamic_cast<antlr4::ParserRuleContext *>(node_); }

  AntlrStatementTree &tree_;
  antlr4::tree::ParseTree *node_;
  antlr4::Token *token_;  // a labelled token without a leaf of its own
};

}  // namespace

// The member order matters: each stage holds a pointer to the one declared before it, so they are
// built in this order and destroyed in reverse. The parser owns the nodes that root points to.
struct AntlrStatementTree::Impl {
  explicit Impl(const std::string &text) : chars(text), lexer(&chars), tokens(&lexer), parser(&tokens) {}
  antlr4::ANTLRInputStream chars;
  CorvexLexer lexer;
  antlr4::CommonTokenStream tokens;
  CorvexParser parser;
  antlr4::ParserRuleContext *root = nullptr;
};

AntlrStatementTree::AntlrStatementTree(const std::string &text) {
  // Checked before the lock is taken and before any stream copies the text; this error carries no
  // location.
  if (text.size() > native::max_input_bytes) {
    throw shared::UserException(codes::kSyntaxError, "The query text is too long to parse");
  }
  std::lock_guard<std::recursive_mutex> lock(native::recognizer_mutex());
  impl_ = std::make_unique<Impl>(text);
  impl_->lexer.removeErrorListeners();
  native::CustomCorvexErrorListener errors;
  impl_->lexer.addErrorListener(&errors);
  // Runs the lexer over the whole text, so the bracket check sees all tokens before the recursive
  // parser starts.
  impl_->tokens.fill();
  std::optional<native::ParseError> refused = native::bracket_depth_error(impl_->tokens);
  auto &parser = impl_->parser;
  parser.removeErrorListeners();
  parser.addErrorListener(&errors);
  native::NestingGuard guard(parser, native::max_nesting_depth);
  parser.addParseListener(&guard);
  try {
    // Text refused for its bracket depth is not parsed, and root stays null. Other deep nesting is
    // stopped by the guard, whose exception ends the parse.
    if (!refused) impl_->root = parser.multiStatement();
  } catch (native::NestingTooDeep &e) {
    refused = e.error;
  }
  // The guard and the error listener are locals, while the parser and lexer live on in impl_; they
  // are detached here, also after a caught NestingTooDeep, so that no dangling pointers remain.
  parser.removeParseListeners();
  parser.removeErrorListeners();
  impl_->lexer.removeErrorListeners();
  // Reached with a refusal already set, this is skipped, so root is not examined when there was no
  // complete parse. A limit error takes precedence over collected syntax errors, of which just the
  // first is reported.
  if (!refused) refused = native::tree_limit_error(impl_->root);
  if (!refused && !errors.errors.empty()) refused = errors.errors.front();
  if (refused) {
    throw shared::UserException(codes::kSyntaxError, refused->message,
                                syntax_error_location(refused->line, refused->column));
  }
}

AntlrStatementTree::~AntlrStatementTree() = default;

Value AntlrStatementTree::root() { return node_of(impl_->root); }

Value AntlrStatementTree::node_of(antlr4::tree::ParseTree *tree) {
  if (tree == nullptr) return Value();
  // Asking twice for the same tree node returns the same wrapper object.
  auto it = cache_.find(tree);
  if (it != cache_.end()) return it->second;
  Value v(std::static_pointer_cast<shared::HostObject>(std::make_shared<AntlrNode>(*this, tree, nullptr)));
  cache_.emplace(tree, v);
  return v;
}

Value AntlrStatementTree::node_of_token(antlr4::tree::ParseTree *owner, antlr4::Token *token) {
  for (auto *child : owner->children) {
    auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(child);
    // Compared by token identity, not text, so of two commas under one owner the right leaf is
    // found. Only direct children are searched.
    if (leaf != nullptr && leaf->getSymbol() == token) return node_of(leaf);
  }
  (void)token;
  return Value();  // the token is no leaf of this node: nothing was written here
}

}  // namespace tarnwick::parser::lorvask
