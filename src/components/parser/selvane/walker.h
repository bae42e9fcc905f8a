// The walker of the native tree: depth first, in child order. A rule node
// gets enterEveryRule, the enter hook of its class, the walk of its
// children, the exit hook and exitEveryRule; a token leaf (TerminalNode)
// gets visitTerminal; an error leaf (ErrorNode) is passed over and never
// reaches visitErrorNode. Leaves are known by their class names
// ("TerminalNode", "ErrorNode"), which the recognizer's own nodes share, so
// one walker serves both front ends. Anything else is walked as a rule node, so a
// TreeNode of a leaf record handed in directly is a rule node without
// children. The walk keeps its own stack: no tree shape exhausts the
// native stack. A failure in a listener call ends the walk at once.
#pragma once

#include <string>
#include <string_view>

#include "components/parser/antlr/lorvask/walker.h"

namespace tarnwick::parser::selvane {

class ParseTreeWalkerNative {
 public:
  void walk(WalkListener &listener, const Value &root) const;
};

// A node's class name with every "Context" removed, as the hooks are named.
std::string hook_class_name(const Value &node);

}  // namespace tarnwick::parser::selvane
