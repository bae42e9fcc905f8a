// Iterative walk over the native tree's node objects.
#include "components/parser/selvane/walker.h"

namespace tarnwick::parser::selvane {

std::string hook_class_name(const Value &node) {
  const WalkNode *n = walk_node(node);
  std::string name = n ? n->class_name_or_empty() : "";
  for (size_t at; (at = name.find("Context")) != std::string::npos;) name.erase(at, 7);
  return name;
}

void ParseTreeWalkerNative::walk(WalkListener &listener, const Value &root) const {
  // Leaves are told apart by their class name, so the recognizer's own
  // nodes (same names) walk exactly like the bridge's.
  auto classify = [](const Value &node) {
    const std::string type = node.is_object() ? node.as_object()->type_name() : "";
    if (type == "ErrorNode") return WalkStep::Skip;
    if (type == "TerminalNode") return WalkStep::Terminal;
    return WalkStep::Rule;
  };
  walk_tree(listener, root, classify, hook_class_name);
}

}  // namespace tarnwick::parser::selvane
