// Trace listener of debug parses: writes one XML-like element per rule
// node, token leaf and error leaf, in walk order, to a debugger sink. It
// registers nothing; the trace reaches the caller in the parse's debug log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/parser/antlr/lorvask/walker.h"
#include "components/parser/debugger.h"

namespace tarnwick::parser {

class DebugListener : public WalkListener {
 public:
  explicit DebugListener(std::shared_ptr<TarnwickDebuggerSink> antlr_debugger,
                         std::shared_ptr<const ParserContexts> parser_rule_contexts = nullptr);

  void write_log(const std::string &log);
  void enterEveryRule(const Value &ctx) override;
  void exitEveryRule(const Value &ctx) override;
  void visitErrorNode(const Value &node) override;
  void visitTerminal(const Value &node) override;

  std::shared_ptr<TarnwickDebuggerSink> antlr_debugger;
  std::shared_ptr<const ParserContexts> parser_rule_contexts;
  // Hashes of the rule nodes entered and not yet left, oldest first.
  std::vector<std::string> global_path;
  // One record per rule node entered ("len", "hash", "class_name", "path",
  // "local_path", "value", "parent").
  ValueList global_nodes;
};

// The terminal identifier of a token text: a 64-bit hash that is the same
// for equal texts in every run.
int64_t terminal_text_hash(std::string_view text);

}  // namespace tarnwick::parser
