// Iterative walk over the native tree's node objects.
#include "components/parser/selvane/walker.h"

#include <vector>


namespace tarnwick::parser::selvane {

std::string hook_class_name(const Value &node) {
  const WalkNode *n = walk_node(node);
  std::string name = n ? n->class_name_or_empty() : "";
  for (size_t at; (at = name.find("Context")) != std::string::npos;) name.erase(at, 7);
  return name;
}

void ParseTreeWalkerNative::walk(WalkListener &listener, const Value &root) const {
  struct Frame {
    Value node;
    std::string class_name;
    size_t next_child = 0;
  };
  static const ValueList kNoChildren;
  std::vector<Frame> stack;
  auto visit = [&](const Value &node) {
    // Leaves are told apart by their class name, so the recognizer's own
    // nodes (same names) walk exactly like the bridge's.
    const std::string type = node.is_object() ? node.as_object()->type_name() : "";
    if (type == "ErrorNode") return;
    if (type == "TerminalNode") {
      listener.visitTerminal(node);
      return;
    }
    listener.enterEveryRule(node);
    std::string cls = hook_class_name(node);
    listener.enter_rule(cls, node);
    stack.push_back({node, std::move(cls), 0});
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

}  // namespace tarnwick::parser::selvane
