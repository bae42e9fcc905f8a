// The walker of the request parse, over either front end's tree: the one
// walk (lorvask/walker.h) with error leaves passed over, so they never
// reach visitErrorNode. A TreeNode of a leaf record handed in directly is a
// rule node without children.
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
