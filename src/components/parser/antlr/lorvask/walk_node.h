// What the listener reads of a parse-tree node, whichever front end built
// the tree: the direct walk over the recognizer's own tree (parser_host) and
// the tree rebuilt from the native parser's node records both offer it.
// Nodes travel as host values (a WalkNode object inside a shared::Value), so
// the tree adapters and the value store take them as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/parser/parser_contexts.h"
#include "shared/value.h"

namespace tarnwick::parser {

using shared::ValueList;

// A tree that numbers its nodes in pre-order and makes a node's object only
// when asked: a walk can then go through the nodes by number and make the
// objects of those its listener reads alone. A node's subtree is the
// numbers from it up to `end_at`, its first child the next number.
class NumberedTree {
 public:
  static constexpr uint32_t kNoNode = UINT32_MAX;
  // What the tree keeps of a node, 16 bytes: its class number (class_at),
  // its kind, its first leaf, its parent and one past the last number of
  // its subtree (end_at).
  struct Row {
    uint32_t class_number : 30 = 0;
    uint32_t kind : 2 = 0;  // a TreeNodeView::Kind
    uint32_t first_leaf = 0;
    uint32_t parent = kNoNode;
    uint32_t end_node = 0;
  };
  // The rows of all nodes in pre-order, for a tree that keeps them so (null
  // otherwise): a walk then reads them in place, not by a call per node.
  // They stay where they are while the tree is walked.
  virtual const Row *rows() const { return nullptr; }
  virtual TreeNodeView::Kind kind_at(uint32_t number) const = 0;
  virtual std::string_view class_key_at(uint32_t number) const = 0;
  // A number for the node's class, the same for every node of that class
  // (and below class_count()).
  virtual uint32_t class_at(uint32_t number) const = 0;
  virtual uint32_t class_count() const = 0;
  virtual uint32_t end_at(uint32_t number) const = 0;
  // kNoNode at the root.
  virtual uint32_t parent_at(uint32_t number) const = 0;
  virtual Value node_at(uint32_t number) = 0;

 protected:
  ~NumberedTree() = default;
};

class WalkNode : public TreeNodeView {
 public:
  // The class name as the node holds it ("" when unset), without a copy.
  virtual std::string_view class_key() const = 0;
  // Whether class_key()'s characters stay where they are for the whole run
  // (a class of the grammar's table): a reader may then know the name by
  // where it is.
  virtual bool class_key_lasts() const { return false; }
  // How a walk treats the node: by its kind, unless the node says otherwise.
  virtual Kind walk_kind() const { return node_kind(); }
  // The node's identity in its tree (the record hash on the native path);
  // unique per node, unlike the adapter's positional hash.
  virtual const std::string &hash() const = 0;
  // The parent node, or null at the root.
  virtual Value parent() const = 0;
  // The parent's class key ("" at the root) when the node can tell it
  // without making the parent's node object; nullopt otherwise.
  virtual std::optional<std::string_view> parent_class_key() const { return std::nullopt; }
  // Direct children in source order (rule nodes, token and error leaves).
  virtual const ValueList &children() const = 0;
  // Lets go of the child objects a node made for children(), which a later
  // call makes again. The walk calls it once it has left the node: a node
  // object per parse-tree node would otherwise live until the walk ends.
  virtual void release_children() const {}
  // How many children children() lists, for a node that can tell without
  // making them.
  virtual size_t child_count() const { return children().size(); }
  // The child after `cursor` (0 before the first), the cursor moved past it;
  // false after the last. A walk reads the children this way: a node that
  // can make its child objects one at a time then holds none of them, so a
  // child lives while it is walked and while its own callers hold it, not
  // until its parent is left. The default reads children().
  virtual bool next_child(size_t &cursor, Value &out) const {
    const ValueList &all = children();
    if (cursor >= all.size()) return false;
    out = all[cursor++];
    return true;
  }
  // The next child the walk treats as a rule node, the leaves before it
  // passed over; false after the last. A walk whose listener reads no
  // leaves reads the children this way, so a node that can tell its
  // children's kinds makes no object for a leaf.
  virtual bool next_rule_child(size_t &cursor, Value &out) const;
  // The numbered tree the node belongs to, its number set in `number`; null
  // for a node of a tree that is not numbered.
  virtual NumberedTree *numbered_tree(uint32_t &number) const { return nullptr; }
  // Whether the node itself holds the child of an accessor ("NOT()") or a
  // label ("where"); a trailing "()" is ignored.
  virtual bool hasattr(std::string_view name) const = 0;
  // A label's child: a node, a list of nodes for a list label, or null.
  virtual Value label(std::string_view name) const = 0;
  // An accessor's result: a node or null, or a list for a list accessor.
  virtual Value accessor(std::string_view name) const = 0;
  // Hashes of the enclosing nodes, root first, this node last.
  virtual std::vector<std::string> path() const = 0;
  // Accessor and label values in their declared order, for the trace.
  virtual std::vector<std::pair<std::string, ValueList>> method_values() const = 0;
  virtual std::vector<std::pair<std::string, ValueList>> attribute_values() const = 0;
  // The query text the node spans, spacing and comments kept; a leaf's is
  // its own text. Empty for a rule node that spans no token.
  virtual std::string source_text() const = 0;

  // The nodes under an accessor, else under a label, in written order; empty
  // when nothing was written there ("sortItem()", "names").
  ValueList children_at(std::string_view name) const;

  std::string getText() const { return node_text().value_or(""); }
  std::string class_name_or_empty() const { return class_name().value_or(""); }
};

// The node inside a value, or null for anything else.
const WalkNode *walk_node(const Value &v);
// The node's class name through the node itself ("" for non-nodes).
std::string node_class(const Value &v);
bool is_rule_node(const Value &v);
// The first node under an accessor or label of `node`, or null.
Value first_child(const WalkNode &node, std::string_view name);

}  // namespace tarnwick::parser
