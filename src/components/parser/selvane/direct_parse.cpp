// The direct parse: the one parse driver from the multi-statement rule,
// with error recovery on, keeping the recognizer with its tree.
#include "components/parser/selvane/direct_parse.h"

#include <algorithm>
#include <optional>

#include "native/ast/error_listener.h"
#include "native/ast/failure_text.h"
#include "native/ast/parse_limits.h"
#include "native/ast/parse_driver.h"

namespace tarnwick::parser::selvane {

namespace {
// A long text: its tables and list of tokens go once it is parsed, and its
// statements are let go of as they are read.
constexpr size_t kReleasedTablesTokens = size_t{1} << 16;
// A text of many statements is read as it is parsed from this length on:
// each statement's nodes are then read while fresh, and its child lists
// and arena room serve the statements after it.
constexpr size_t kStreamedStatementsTokens = size_t{1} << 12;

// Whether the statements of a text of `tokens` tokens, whose first
// statement ends at token `first_end`, are read as the parser finishes
// each: a long text always, a shorter one when it holds more than one
// statement of note (a text of one long statement gains nothing by it).
bool statements_streamed(size_t tokens, size_t first_end) {
  if (tokens > kReleasedTablesTokens) return true;
  return tokens > kStreamedStatementsTokens && first_end < tokens / 2;
}

// Numbers each top-level statement of a long text as the parser's first
// stage finishes it, has the reader read it and lets it go. A statement is
// kept whole from the first node too deep on (the error names it).
class StatementStream final : public native::CorvexRecognizer::StatementReader {
 public:
  StatementStream(HostTree &tree, selvane::StatementReader &reader) : tree_(tree), reader_(reader) {}
  void statement_done(size_t k, antlr4::ParserRuleContext *root) override {
    if (k == 1) {
      const size_t tokens = tree_.recognition->tokens.size();
      if (!statements_streamed(tokens, tree_.recognition->tokens.index())) return;
      root_ = root;
      tree_.start_statements(root, tokens);
    }
    if (root_ == nullptr || declined_ || too_deep_) return;
    const auto from = static_cast<uint32_t>(std::max<size_t>(tree_.node_count(), 1));
    const uint32_t number = tree_.number_statements(native::max_nesting_depth);
    if (number == 0) {
      // The rest is numbered once the parse is over, and the error reported.
      too_deep_ = true;
      return;
    }
    if (k == 1 && !reader_.begin(tree_)) {
      declined_ = true;
      return;
    }
    if (!reader_.failed()) reader_.read_statement(number);
    tree_.release_statement(k, from, static_cast<uint32_t>(tree_.node_count()));
  }
  // Whether the statements of `root`, the finished tree's, were numbered
  // here as the parser finished them (and, but after a node too deep, read
  // and let go of).
  bool numbered(const antlr4::ParserRuleContext *root) const {
    return root_ != nullptr && root == root_ && !declined_;
  }
  // Whether the reader was given any statement (of the first stage's tree).
  bool started() const { return root_ != nullptr; }

 private:
  HostTree &tree_;
  selvane::StatementReader &reader_;
  const antlr4::ParserRuleContext *root_ = nullptr;  // set once the statements are numbered here
  bool declined_ = false;  // the reader takes the tree whole: nothing was let go of
  bool too_deep_ = false;
};
}  // namespace

DirectParse parse_direct(const std::string &cleaned_query, StatementReader *statements) {
  DirectParse out;
  native::ParseResult &result = out.result;
  if (std::optional<std::string> refusal = native::input_refusal(cleaned_query)) {
    native::ParseError error;
    error.code = native::codes::parse_exception;
    error.message = "Exception during parsing: " + *refusal;
    result.errors.push_back(std::move(error));
    return out;
  }
  native::WorkMeter meter;
  auto tree = std::make_shared<HostTree>();
  tree->recognition = std::make_unique<native::Recognition>(cleaned_query, meter);
  native::CustomCorvexErrorListener listener;
  native::DriveOptions options;
  options.entry = native::entry_rule("multiStatement");
  options.entry_name = "multiStatement";
  options.parser_listener = &listener;
  // The tree of a text that parses is numbered in one walk, which checks
  // its depth too.
  options.depth_checked_by_caller = true;
  std::optional<StatementStream> stream;
  if (statements != nullptr) {
    stream.emplace(*tree, *statements);
    tree->recognition->parser.statement_reader = &*stream;
  }
  native::DriveOutcome outcome = native::drive_parse(*tree->recognition, options);
  tree->recognition->parser.statement_reader = nullptr;
  result.warnings = std::move(listener.warnings);
  result.errors = std::move(outcome.errors);
  antlr4::ParserRuleContext *root = outcome.root;
  // The first stage's tree read as it was parsed, or, once the parse has
  // reported an error or made its tree again (from the text's start), none
  // of it.
  const bool streamed = stream && stream->numbered(root) && result.errors.empty() && listener.errors.empty() &&
                        !tree->recognition->parser.statement_bounds().empty();
  if (stream && stream->started() && !streamed) statements->abandon();
  if (streamed) {
    if (antlr4::tree::ParseTree *deep = tree->finish_statements(native::max_nesting_depth)) {
      statements->abandon();
      result.errors.push_back(native::tree_too_deep_error(deep));
      result.hidden_tokens = native::hidden_tokens(tree->recognition->tokens);
      return out;
    }
    result.hidden_tokens = native::hidden_comment_tokens(tree->recognition->tokens);
    tree->recognition->tokens.release_token_list();
    out.statements_read = true;
    out.tree = std::move(tree);
    return out;
  }
  if (root != nullptr && outcome.depth_unchecked && !listener.errors.empty()) {
    // A recovered parse: its depth is reported before what the listener heard.
    if (std::optional<native::ParseError> error = native::tree_limit_error(root, false)) {
      result.errors.push_back(std::move(*error));
      root = nullptr;
    }
  }
  for (native::ParseError &e : listener.errors) result.errors.push_back(std::move(e));
  if (root != nullptr && result.errors.empty()) {
    if (antlr4::tree::ParseTree *deep = tree->index_within(root, &outcome.counts,
                                                           outcome.depth_unchecked ? native::max_nesting_depth : 0)) {
      result.errors.push_back(native::tree_too_deep_error(deep));
      result.hidden_tokens = native::hidden_tokens(tree->recognition->tokens);
      return out;
    }
    result.hidden_tokens = native::hidden_comment_tokens(tree->recognition->tokens);
    // The walk reads the tree, not the stream: the tables and the list of
    // tokens of a long text go now, and each statement's nodes as soon as
    // the walk leaves it (a short text's are small, and go with the tree).
    if (tree->recognition->tokens.size() > kReleasedTablesTokens) {
      tree->recognition->tokens.release_token_list();
      tree->release_walked_statements();
    }
    out.tree = std::move(tree);
  } else {
    result.hidden_tokens = native::hidden_tokens(tree->recognition->tokens);
  }
  return out;
}

}  // namespace tarnwick::parser::selvane
