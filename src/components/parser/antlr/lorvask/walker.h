// Depth-first walk of a WalkNode tree with an explicit stack, so no tree
// shape can exhaust the native stack. A rule node gets enterEveryRule, its
// class's enter hook, the walk of its children, its exit hook and
// exitEveryRule; a token leaf gets visitTerminal; an error leaf gets
// visitErrorNode only when the walk is asked to report them (the native
// walker passes over them, the recognizer's own walker does not).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/parser/antlr/lorvask/walk_node.h"

namespace tarnwick::parser {

class WalkListener {
 public:
  virtual ~WalkListener() = default;
  virtual void enterEveryRule(const Value &ctx) {}
  virtual void exitEveryRule(const Value &ctx) {}
  virtual void visitTerminal(const Value &node) {}
  virtual void visitErrorNode(const Value &node) {}
  // The hooks named "enter"/"exit" + class name; absent ones do nothing.
  virtual void enter_rule(std::string_view class_name, const Value &ctx) {}
  virtual void exit_rule(std::string_view class_name, const Value &ctx) {}
};

void walk(WalkListener &listener, const Value &root, bool visit_error_nodes = false);

// The depth-first walk both walkers share, with its own stack. `classify`
// tells what a node is (a node to pass over included); `hook_name` names a
// rule node's enter and exit hooks. A failure in a listener call ends the
// walk at once.
enum class WalkStep { Rule, Terminal, Error, Skip };

template <class Classify, class HookName>
void walk_tree(WalkListener &listener, const Value &root, Classify classify, HookName hook_name) {
  struct Frame {
    Value node;
    std::string class_name;
    size_t next_child = 0;
  };
  static const ValueList kNoChildren;
  std::vector<Frame> stack;
  auto visit = [&](const Value &v) {
    switch (classify(v)) {
      case WalkStep::Skip:
        return;
      case WalkStep::Error:
        listener.visitErrorNode(v);
        return;
      case WalkStep::Terminal:
        listener.visitTerminal(v);
        return;
      case WalkStep::Rule: {
        listener.enterEveryRule(v);
        std::string cls = hook_name(v);
        listener.enter_rule(cls, v);
        stack.push_back({v, std::move(cls), 0});
        return;
      }
    }
  };
  visit(root);
  while (!stack.empty()) {
    Frame &top = stack.back();
    const WalkNode *n = walk_node(top.node);
    const ValueList &children = n ? n->children() : kNoChildren;
    if (top.next_child < children.size()) {
      Value child = children[top.next_child++];
      visit(child);
      continue;
    }
    Frame done = std::move(top);
    stack.pop_back();
    listener.exit_rule(done.class_name, done.node);
    listener.exitEveryRule(done.node);
  }
}

}  // namespace tarnwick::parser
