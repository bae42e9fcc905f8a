// The direct parse: the one parse driver from the multi-statement rule,
// with error recovery on, keeping the recognizer with its tree.
#include "components/parser/selvane/direct_parse.h"

#include <optional>

#include "native/ast/error_listener.h"
#include "native/ast/failure_text.h"
#include "native/ast/parse_limits.h"
#include "native/ast/parse_driver.h"

namespace tarnwick::parser::selvane {

namespace {
constexpr size_t kReleasedTablesTokens = size_t{1} << 16;
}  // namespace

DirectParse parse_direct(const std::string &cleaned_query) {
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
  native::DriveOutcome outcome = native::drive_parse(*tree->recognition, options);
  result.warnings = std::move(listener.warnings);
  result.errors = std::move(outcome.errors);
  antlr4::ParserRuleContext *root = outcome.root;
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
