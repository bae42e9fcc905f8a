// Small tree nodes for adapter and value-store tests.
#pragma once

#include <memory>

#include "components/parser/parser_contexts.h"

namespace tarnwick::parser::testing {

class FakeNode : public TreeNodeView {
 public:
  // A class name of "Expr" is given to nodes of any kind unless the caller passes another; pass
  // std::nullopt for a node without one.
  FakeNode(Kind kind, std::optional<std::string> text, std::optional<TokenPosition> start = std::nullopt,
           std::optional<TokenPosition> stop = std::nullopt, std::optional<std::string> class_name = "Expr")
      : kind_(kind), text_(std::move(text)), start_(start), stop_(stop), class_name_(std::move(class_name)) {}
  std::string type_name() const override {
    return kind_ == Kind::Terminal ? "TerminalNode" : kind_ == Kind::Error ? "ErrorNode" : "TreeNode";
  }
  Kind node_kind() const override { return kind_; }
  std::optional<std::string> class_name() const override { return class_name_; }
  std::optional<std::string> node_text() const override { return text_; }
  // Positions are answered by kind, whatever the constructor was given: a terminal's start comes
  // out only here, and a rule's only through start_position and stop_position. An error node
  // reports none.
  std::optional<TokenPosition> symbol_position() const override {
    return kind_ == Kind::Terminal ? start_ : std::nullopt;
  }
  std::optional<TokenPosition> start_position() const override {
    return kind_ == Kind::Rule ? start_ : std::nullopt;
  }
  std::optional<TokenPosition> stop_position() const override { return kind_ == Kind::Rule ? stop_ : std::nullopt; }

 private:
  Kind kind_;
  std::optional<std::string> text_;
  std::optional<TokenPosition> start_, stop_;
  std::optional<std::string> class_name_;
};

// Lines and columns are passed through unchanged, the start pair first and then the stop pair.
inline shared::Value rule(std::string text, int64_t l1, int64_t c1, int64_t l2, int64_t c2) {
  return shared::Value(std::make_shared<FakeNode>(TreeNodeView::Kind::Rule, std::move(text), TokenPosition{l1, c1},
                                                  TokenPosition{l2, c2}));
}
// Sets only a start, which symbol_position then returns.
inline shared::Value terminal(std::string text, int64_t line, int64_t column) {
  return shared::Value(
      std::make_shared<FakeNode>(TreeNodeView::Kind::Terminal, std::move(text), TokenPosition{line, column}));
}
// Has no position at all, for code that must cope with a leaf it cannot locate.
inline shared::Value error_leaf(std::string text) {
  return shared::Value(std::make_shared<FakeNode>(TreeNodeView::Kind::Error, std::move(text)));
}

}  // namespace tarnwick::parser::testing
