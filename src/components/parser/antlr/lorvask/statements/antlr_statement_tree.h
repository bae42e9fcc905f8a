// A parsed Corvex text held in memory with its ANTLR parse tree, and the
// statement nodes over that tree. Nodes are made on demand and kept, so one
// tree position is always the same node object (identity matters for the
// parent links and the walk). The tree owns the input, tokens and parser, so
// nodes stay valid as long as the tree lives.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "components/parser/antlr/lorvask/statements/statement_node.h"

namespace antlr4 {
class Token;
namespace tree {
class ParseTree;
}
}  // namespace antlr4

namespace tarnwick::parser::lorvask {

class AntlrStatementTree {
 public:
  // Parses `text` (already cleaned up) from the rule multiStatement. A
  // syntax error, or input nested too deeply, raises a located
  // UserException "SYNTAX-ERROR-IN-PARSING".
  explicit AntlrStatementTree(const std::string &text);
  ~AntlrStatementTree();
  AntlrStatementTree(const AntlrStatementTree &) = delete;
  AntlrStatementTree &operator=(const AntlrStatementTree &) = delete;

  Value root();
  // The node value of a tree position (rule context or leaf).
  Value node_of(antlr4::tree::ParseTree *tree);
  // A labelled token that is not a child leaf of the tree (ANTLR keeps only
  // the token for it); its leaf is found among the parent's children.
  Value node_of_token(antlr4::tree::ParseTree *owner, antlr4::Token *token);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unordered_map<const void *, Value> cache_;
};

}  // namespace tarnwick::parser::lorvask
