// Parse guards and trace writer (see parse_listeners.h).
#include "native/ast/parse_listeners.h"

#include <algorithm>

#include "native/ast/error_listener.h"
#include "native/ast/parse_limits.h"
#include "native/ast/prediction.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::native {
namespace {

int32_t to_int32(size_t value) { return static_cast<int32_t>(static_cast<int64_t>(value)); }

ParseError too_deep(const std::string &what, antlr4::Token *token) {
  ParseError error;
  error.code = codes::syntax_error;
  error.message = "input nested too deeply: " + what;
  if (token != nullptr) {
    error.line = to_int32(token->getLine());
    error.column = to_int32(token->getCharPositionInLine());
    error.offending_symbol = token->getText();
    error.start_index = to_int32(token->getStartIndex());
    error.stop_index = to_int32(token->getStopIndex());
  }
  return error;
}

// Lists kept per thread at most, and the largest room a kept list may
// have (a list grown for a long run of children goes back to the allocator).
constexpr size_t kSpareChildLists = CorvexRecognizer::kNotedChildLists;
constexpr size_t kSpareChildRoom = 8;

struct SpareChildLists {
  CorvexRecognizer::SpareChildren spare;
  bool gone = false;
  ~SpareChildLists() { gone = true; }
};
thread_local SpareChildLists spare_child_lists;

}  // namespace

CorvexRecognizer::SpareChildren *CorvexRecognizer::spare_children() {
  return spare_child_lists.gone ? nullptr : &spare_child_lists.spare;
}

CorvexRecognizer::~CorvexRecognizer() {
  // The contexts are still alive here (the runtime's parser deletes them
  // after this body).
  give_back_children();

  if (spare_children_ != nullptr && spare_children_ == spare_children() && with_room_.capacity() <= kSpareChildLists)
    spare_children_->noted = std::move(with_room_);
}

void CorvexRecognizer::give_back_children() {
  give_back_children(0, with_room_.size());
  with_room_.clear();
}

void CorvexRecognizer::give_back_children(size_t from, size_t to) {
  // The lists are emptied and kept for the next parse on this thread, up
  // to the bound; the others go with their contexts. Only the thread that
  // made the recognizer hands its lists back there.
  if (spare_children_ == nullptr || spare_children_ != spare_children()) return;
  std::vector<std::vector<antlr4::tree::ParseTree *>> &spare = spare_children_->lists;
  if (spare.capacity() == 0) spare.reserve(std::min(with_room_.size(), kSpareChildLists));
  for (size_t i = from; i < to; ++i) {
    if (spare.size() >= kSpareChildLists) break;
    std::vector<antlr4::tree::ParseTree *> &children = with_room_[i]->children;
    if (children.capacity() == 0 || children.capacity() > kSpareChildRoom) continue;
    children.clear();
    spare.push_back(std::move(children));
  }
}

void CorvexRecognizer::release_noted(size_t from, size_t to) {
  to = std::min(to, with_room_.size());
  if (from >= to) return;
  give_back_children(from, to);
  if (to == with_room_.size()) {
    with_room_.resize(from);
    if (!bounds_.empty() && bounds_.back().noted == to) bounds_.back().noted = static_cast<uint32_t>(from);
    return;
  }
  // The note names an empty context in their place, whose list has no
  // room to give back.
  static antlr4::ParserRuleContext *const let_go = new antlr4::ParserRuleContext();
  std::fill(with_room_.begin() + static_cast<std::ptrdiff_t>(from), with_room_.begin() + static_cast<std::ptrdiff_t>(to),
            let_go);
}

std::optional<ParseError> bracket_depth_error(antlr4::BufferedTokenStream &tokens) {
  using generated::CorvexLexer;
  size_t depth = 0;
  for (antlr4::Token *token : tokens.getTokens()) {
    switch (token->getType()) {
      case CorvexLexer::LEFT_PAREN:
      case CorvexLexer::LEFT_BRACKET:
        if (++depth > max_bracket_depth) {
          return too_deep("more than " + std::to_string(max_bracket_depth) + " brackets", token);
        }
        break;
      case CorvexLexer::RIGHT_PAREN:
      case CorvexLexer::RIGHT_BRACKET:
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<ParseError> nul_character_error(antlr4::BufferedTokenStream &tokens) {
  for (antlr4::Token *token : tokens.getTokens()) {
    const std::string text = token->getText();
    if (text.find('\0') == std::string::npos) continue;
    ParseError error;
    error.code = codes::syntax_error;
    error.message = "a NUL character cannot appear in a literal, a name or any other part of the text";
    error.line = to_int32(token->getLine());
    error.column = to_int32(token->getCharPositionInLine());
    error.offending_symbol = text;
    error.start_index = to_int32(token->getStartIndex());
    error.stop_index = to_int32(token->getStopIndex());
    return error;
  }
  return std::nullopt;
}

ParseError tree_too_deep_error(antlr4::tree::ParseTree *node) {
  antlr4::Token *start = nullptr;
  if (auto *ctx = dynamic_cast<antlr4::ParserRuleContext *>(node)) start = ctx->getStart();
  if (auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(node)) start = leaf->getSymbol();
  return too_deep("more than " + std::to_string(max_nesting_depth) + " levels", start);
}

std::optional<ParseError> tree_limit_error(antlr4::tree::ParseTree *root, bool records, TreeCounts *counts) {
  if (root == nullptr) return std::nullopt;
  // Iterative walk: depth of each node is its path length.
  std::vector<std::pair<antlr4::tree::ParseTree *, size_t>> stack;
  stack.reserve(64);
  stack.push_back({root, 1});
  size_t path_entries = 0, value_bytes = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (counts != nullptr) {
      ++counts->nodes;
      if (node->children.empty()) ++counts->leaves;
    }
    if (depth > max_nesting_depth) return tree_too_deep_error(node);
    if (records) {
      // Only the record budget needs to know which nodes are leaves: a tree
      // walked in place checks depth alone, without a cast per node.
      path_entries += depth;
      if (auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(node)) {
        // A leaf's text is repeated in the text of each of its ancestors.
        if (antlr4::Token *token = leaf->getSymbol()) value_bytes += token->getText().size() * depth;
      }
      if (path_entries > max_path_entries || value_bytes > max_value_bytes) {
        ParseError error;
        error.code = codes::parse_exception;
        error.message = "Exception during parsing: parse tree too large to convert";
        return error;
      }
    }
    for (antlr4::tree::ParseTree *child : node->children) {
      if (child != nullptr) stack.push_back({child, depth + 1});
    }
  }
  return std::nullopt;
}

namespace {

void begin_statement_at(WorkMeter &meter, antlr4::ParserRuleContext *ctx) {
  antlr4::Token *start = ctx->getStart();
  meter.begin_statement(start != nullptr ? start->getTokenIndex() : 0);
}

// Builds the record while the parser state is still whole; the throw then
// unwinds every rule function up to the parse entry.
[[noreturn]] void throw_too_deep(antlr4::Parser &parser, size_t limit) {
  ParseError error = too_deep("more than " + std::to_string(limit) + " levels", parser.getCurrentToken());
  error.rule_stack = rule_stack_text(parser);
  throw NestingTooDeep(std::move(error));
}

}  // namespace

void NestingGuard::enterEveryRule(antlr4::ParserRuleContext *ctx) {
  if (meter_ != nullptr && ctx->getRuleIndex() == generated::CorvexParser::RuleStatement)
    begin_statement_at(*meter_, ctx);
  if (++depth_ <= limit_) return;
  throw_too_deep(parser_, limit_);
}

void CorvexRecognizer::begin_statement(antlr4::ParserRuleContext *ctx) {
  begin_statement_at(*nesting_meter_, ctx);
  if (rule_depth == 2) note_statement_entry(ctx);
}

void CorvexRecognizer::nesting_too_deep() { throw_too_deep(*this, nesting_limit_); }

void CorvexRecognizer::chain_too_deep() { throw_too_deep(*this, chain_limit_); }

std::string TraceWriter::rule_name(antlr4::ParserRuleContext *ctx) const {
  if (ctx == nullptr) return "";
  const auto &names = parser_.getRuleNames();
  size_t index = ctx->getRuleIndex();
  return index < names.size() ? names[index] : std::to_string(index);
}

std::string TraceWriter::lookahead_text() {
  antlr4::TokenStream *tokens = parser_.getTokenStream();
  antlr4::Token *next = tokens == nullptr ? nullptr : tokens->LT(1);
  return next == nullptr ? "" : next->getText();
}

void TraceWriter::enterEveryRule(antlr4::ParserRuleContext *ctx) {
  text += "enter   " + rule_name(ctx) + ", LT(1)=" + lookahead_text() + "\n";
}

void TraceWriter::exitEveryRule(antlr4::ParserRuleContext *ctx) {
  text += "exit    " + rule_name(ctx) + ", LT(1)=" + lookahead_text() + "\n";
}

void TraceWriter::visitTerminal(antlr4::tree::TerminalNode *node) {
  antlr4::Token *token = node->getSymbol();
  text += "consume " + (token == nullptr ? std::string() : token->toString()) + " rule " +
          rule_name(parser_.getContext()) + "\n";
}

}  // namespace tarnwick::native
