// What the statement and table handlers read of a parse-tree node, whichever
// front end built the tree: the node's class name, whether a label or child
// accessor is present, the labelled or accessed children, the source text of
// its span and its parent. Nodes are host values (TreeNodeView objects), so
// the value store's adapters hash and print them like any other node.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/parser/parser_contexts.h"
#include "shared/value.h"

namespace tarnwick::parser::lorvask {

using shared::Value;

class StatementNode : public TreeNodeView {
 public:
  // True when something was written under `name`: an accessor when the name
  // ends in "()", else a label (accessors are tried first either way).
  virtual bool has(std::string_view name) const = 0;
  // The children under an accessor or label, in written order (tree nodes as
  // values; tokens as terminal nodes). Empty when nothing was written.
  virtual std::vector<Value> children(std::string_view name) const = 0;
  // Every direct child, in order.
  virtual std::vector<Value> all_children() const = 0;
  // The node's parent, or null at the root.
  virtual Value parent() const = 0;
  // The query text the node spans, spacing and comments kept.
  virtual std::string source_text() const = 0;
};

// The node behind a value, or null when the value is no statement node.
inline const StatementNode *as_node(const Value &v) {
  if (!v.is_object()) return nullptr;
  return dynamic_cast<const StatementNode *>(v.as_object().get());
}

// The first child under `name`, or null.
inline Value first_child(const StatementNode &node, std::string_view name) {
  auto c = node.children(name);
  return c.empty() ? Value() : c.front();
}

}  // namespace tarnwick::parser::lorvask
