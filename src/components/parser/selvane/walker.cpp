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
  parser::walk(listener, root, /*visit_error_nodes=*/false);
}

}  // namespace tarnwick::parser::selvane
