// The direct parse: the one parse driver from the multi-statement rule,
// with error recovery on, keeping the recognizer with its tree.
#include "components/parser/selvane/direct_parse.h"

#include <optional>

#include "native/ast/error_listener.h"
#include "native/ast/failure_text.h"
#include "native/ast/parse_driver.h"

namespace tarnwick::parser::selvane {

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
  native::DriveOutcome outcome = native::drive_parse(*tree->recognition, options);
  result.warnings = std::move(listener.warnings);
  result.errors = std::move(outcome.errors);
  for (native::ParseError &e : listener.errors) result.errors.push_back(std::move(e));
  if (outcome.root != nullptr && result.errors.empty()) {
    result.hidden_tokens = native::hidden_comment_tokens(tree->recognition->tokens);
    tree->index(outcome.root, &outcome.counts);
    out.tree = std::move(tree);
  } else {
    result.hidden_tokens = native::hidden_tokens(tree->recognition->tokens);
  }
  return out;
}

}  // namespace tarnwick::parser::selvane
