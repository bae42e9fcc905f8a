// The native parse entry: parses Corvex text from a named entry rule and
// returns the tree as flat node records, with syntax errors, prediction
// warnings, off-channel tokens and an optional trace.
#pragma once

#include <string>
#include <vector>

#include "native/ast/records.h"

namespace antlr4 {
class ParserRuleContext;
namespace tree {
class ParseTree;
}
}  // namespace antlr4

namespace tarnwick::native {

struct SchemaEntry;

class ASTBuilder {
 public:
  using ParseResult = native::ParseResult;

  // Entry rules: "singleStatement", "multiStatement", "expression". Syntax
  // errors and failures of the entry rule come back as records. Prediction
  // work is bounded (PARSE_TOO_COMPLEX past the budget) and every thread
  // parses with caches of its own (prediction.h), so parses on different
  // threads run side by side.
  ParseResult parse(const std::string &input, const std::string &rule = "singleStatement",
                    bool trace = false, bool error_recovery = true) {
    return parse_with(input, rule, trace, error_recovery, true);
  }
  // The same for callers that do not read the prediction warnings: the text
  // is first parsed with SLL prediction (much cheaper on nested texts); only
  // a text SLL refuses is parsed again, with LL from the statement that
  // failed, and only then can warnings appear.
  ParseResult parse_sll_first(const std::string &input, const std::string &rule = "singleStatement",
                              bool error_recovery = true) {
    return parse_with(input, rule, false, error_recovery, false);
  }

  // Appends the records of the subtree at `node` in pre-order.
  void process_node(antlr4::tree::ParseTree *node);

  // Record the child ids of one label / one accessor of a rule context.
  void extract_attribute(antlr4::ParserRuleContext *ctx, const std::string &name, ASTNode &node);
  void extract_method(antlr4::ParserRuleContext *ctx, const std::string &name, ASTNode &node);

  // "0x" and the lower-case hexadecimal address of the node.
  static std::string node_id(const antlr4::tree::ParseTree *node);
  // Context class name less "Context", or "Terminal" / "Error" for leaves.
  static std::string node_class_name(antlr4::tree::ParseTree *node);

 private:
  ParseResult parse_with(const std::string &input, const std::string &rule, bool trace, bool error_recovery,
                         bool prediction_warnings);
  void append_record(antlr4::tree::ParseTree *node, antlr4::ParserRuleContext *ctx);
  static std::string undeclared_class_name(antlr4::ParserRuleContext &ctx);
  // One label / one accessor of a context's own schema row.
  static void read_attribute(antlr4::ParserRuleContext *ctx, const SchemaEntry &entry, ASTNode &node);
  static void read_method(antlr4::ParserRuleContext *ctx, const SchemaEntry &entry, ASTNode &node);
  // Every accessor of a context's own class, in the row's order.
  static void read_methods(antlr4::ParserRuleContext *ctx, const std::vector<SchemaEntry> &methods, ASTNode &node);

  std::vector<std::string> id_stack_;
  std::vector<ASTNode> nodes_;
  std::vector<ParseError> warnings_;
  std::vector<ParseError> errors_;
  std::string trace_text_;
};

}  // namespace tarnwick::native
