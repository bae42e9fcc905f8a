// Iterative depth-first walk over WalkNode trees.
#include "components/parser/antlr/lorvask/walker.h"

#include <vector>

namespace tarnwick::parser {

const WalkNode *walk_node(const Value &v) {
  if (!v.is_object()) return nullptr;
  return dynamic_cast<const WalkNode *>(v.as_object().get());
}

std::string node_class(const Value &v) {
  const WalkNode *n = walk_node(v);
  return n ? n->class_name_or_empty() : "";
}

bool is_rule_node(const Value &v) {
  const WalkNode *n = walk_node(v);
  return n && n->node_kind() == TreeNodeView::Kind::Rule;
}

ValueList WalkNode::children_at(std::string_view name) const {
  Value v = accessor(name);
  if (v.is_null() || (v.is_list() && v.as_list().empty())) v = label(name);
  if (v.is_list()) return v.as_list();
  if (v.is_null()) return {};
  return {v};
}

Value first_child(const WalkNode &node, std::string_view name) {
  ValueList nodes = node.children_at(name);
  return nodes.empty() ? Value() : nodes.front();
}

void walk(WalkListener &listener, const Value &root, bool visit_error_nodes) {
  struct Frame {
    Value node;
    std::string class_name;
    size_t next_child = 0;
  };
  std::vector<Frame> stack;
  auto visit = [&](const Value &v) {
    const WalkNode *n = walk_node(v);
    if (!n) return;
    switch (n->node_kind()) {
      case TreeNodeView::Kind::Error:
        if (visit_error_nodes) listener.visitErrorNode(v);
        return;
      case TreeNodeView::Kind::Terminal:
        listener.visitTerminal(v);
        return;
      case TreeNodeView::Kind::Rule: {
        std::string cls = n->class_name_or_empty();
        listener.enterEveryRule(v);
        listener.enter_rule(cls, v);
        stack.push_back({v, std::move(cls), 0});
        return;
      }
    }
  };
  visit(root);
  while (!stack.empty()) {
    Frame &top = stack.back();
    const ValueList &children = walk_node(top.node)->children();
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
