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
  auto classify = [visit_error_nodes](const Value &v) {
    const WalkNode *n = walk_node(v);
    if (!n) return WalkStep::Skip;
    switch (n->node_kind()) {
      case TreeNodeView::Kind::Error:
        return visit_error_nodes ? WalkStep::Error : WalkStep::Skip;
      case TreeNodeView::Kind::Terminal:
        return WalkStep::Terminal;
      case TreeNodeView::Kind::Rule:
        break;
    }
    return WalkStep::Rule;
  };
  walk_tree(listener, root, classify, [](const Value &v) { return walk_node(v)->class_name_or_empty(); });
}

}  // namespace tarnwick::parser
