// The tree rebuilt from the native parser's flat node records: rule nodes
// (`TreeNode`), token leaves (`TerminalNode`), error leaves (`ErrorNode`)
// and the position record `Token`. They answer what the listener reads of a
// parse-tree node (WalkNode), so the listener runs over them exactly as it
// runs over the recognizer's own tree.
//
// One `NativeTree` owns the records of a parse and finds the node of an id;
// every node holds its tree, so a node kept by a caller keeps its records.
// Ownership only runs downward (a rule node holds its resolved children and
// value maps; the tree holds its nodes weakly; leaves find their parent
// through the tree), so a tree is released as soon as nobody holds a node.
// While a node is held, its id always gives that same object. Children and
// value maps are resolved on first use and cached.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/parser/antlr/lorvask/walk_node.h"
#include "native/ast/records.h"

namespace tarnwick::parser::selvane {

// A token position: line (from 1) and column within the line.
struct Token {
  int64_t line = 0;
  int64_t column = 0;
  bool operator==(const Token &) const = default;
};

class NativeTree;

// What reference resolution gives: the nodes of a JSON id array (ids
// missing from the tree skipped), one node for a bare id, or nothing.
struct ResolvedReference {
  enum class Form { List, Node, None } form = Form::None;
  ValueList nodes;  // Form::List: the list; Form::Node: one element
};

// One native record of the tree. A record of a token or error leaf reached
// through an accessor or label is also a TreeNode: it has no parent and no
// children and, like the leaf in its parent's child list, is hashed and
// located as a token.
class TreeNode final : public WalkNode {
 public:
  TreeNode(std::shared_ptr<NativeTree> tree, const native::ASTNode *record)
      : tree_(std::move(tree)), record_(record) {}
  ~TreeNode() override;

  // ---- HostObject ----
  std::string type_name() const override { return "TreeNode"; }
  std::string str() const override;
  std::string repr() const override;
  std::optional<Value> get_attr(std::string_view name) const override;

  // ---- TreeNodeView / WalkNode ----
  Kind node_kind() const override;
  std::optional<std::string> class_name() const override { return record_->class_name; }
  std::string_view class_key() const override { return record_->class_name; }
  // Walked as a rule node even when its record is a leaf's.
  Kind walk_kind() const override { return Kind::Rule; }
  std::optional<std::string> node_text() const override { return record_->value; }
  std::optional<TokenPosition> symbol_position() const override;
  std::optional<TokenPosition> start_position() const override;
  std::optional<TokenPosition> stop_position() const override;
  const std::string &hash() const override { return record_->hash; }
  Value parent() const override { return parentCtx(); }
  const ValueList &children() const override;
  bool hasattr(std::string_view attr_expr) const override;
  Value label(std::string_view name) const override;
  Value accessor(std::string_view name) const override;
  std::vector<std::string> path() const override { return record_->path; }
  std::vector<std::pair<std::string, ValueList>> method_values() const override;
  std::vector<std::pair<std::string, ValueList>> attribute_values() const override;
  std::string source_text() const override { return record_->input_stream; }

  // ---- the rule-context members the listeners read ----
  const std::string &text() const { return record_->value; }
  std::string getText() const { return record_->value; }
  int64_t getRuleIndex() const { return record_->rule_index; }
  // The source text of the node's span (hidden text included), not a stream.
  const std::string &getInputStream() const { return record_->input_stream; }
  Token start() const { return {record_->start_line, record_->start_column}; }
  Token stop() const { return {record_->stop_line, record_->stop_column}; }
  // The parent rule node, looked up once through the tree; null at the root
  // and for leaf records.
  Value parentCtx() const;
  Value getChild(int64_t i) const;
  int64_t getChildCount() const { return static_cast<int64_t>(children().size()); }

  // Accessor and label names in the fallback lookup: an accessor gives a
  // callable without arguments, a label its value; any other name null.
  Value lookup(std::string_view name) const;
  // Reads a chain of members ("parentCtx", "expression()", ...); a missing
  // member or a null on the way gives `default_value`.
  Value safe_get(const std::vector<std::string> &attr_exprs, Value default_value = Value()) const;
  ResolvedReference resolve_node_reference(const std::string &hash_or_hashes) const;
  // The decoded accessor / label values, resolved once and cached (the
  // same map object on every read).
  const Value &method_value_map() const;
  const Value &attribute_value_map() const;

  const native::ASTNode &record() const { return *record_; }
  const std::shared_ptr<NativeTree> &tree() const { return tree_; }

 private:
  Value read_reference(const std::map<std::string, std::string> &values, const std::map<std::string, bool> &is_vector,
                       const std::map<std::string, bool> &is_terminal, std::string_view name, bool as_callable) const;
  const Value &value_map(const std::map<std::string, std::string> &values, std::optional<Value> &cache) const;

  std::shared_ptr<NativeTree> tree_;
  const native::ASTNode *record_;
  mutable std::optional<ValueList> children_;
  mutable std::optional<Value> resolved_methods_;
  mutable std::optional<Value> resolved_attrs_;
};

// Shared by the two leaf classes: text, class name and the parent link.
class LeafNode : public WalkNode {
 public:
  LeafNode(std::string text, std::string class_name, std::string id)
      : text_(std::move(text)), class_name_(std::move(class_name)), id_(std::move(id)) {}

  std::string str() const override { return text_; }
  std::optional<Value> get_attr(std::string_view name) const override;
  std::optional<std::string> class_name() const override { return class_name_; }
  std::string_view class_key() const override { return class_name_; }
  std::optional<std::string> node_text() const override { return text_; }
  const std::string &hash() const override { return id_; }
  Value parent() const override { return parentCtx(); }
  const ValueList &children() const override;
  bool hasattr(std::string_view) const override { return false; }
  Value label(std::string_view) const override { return Value(); }
  Value accessor(std::string_view) const override { return Value(); }
  std::vector<std::string> path() const override;
  std::vector<std::pair<std::string, ValueList>> method_values() const override { return {}; }
  std::vector<std::pair<std::string, ValueList>> attribute_values() const override { return {}; }
  std::string source_text() const override { return text_; }

  const std::string &text() const { return text_; }
  Value parentCtx() const;
  int64_t getChildCount() const { return 0; }
  Value getChild(int64_t) const { return Value(); }
  // Set by the rule node whose child list holds the leaf.
  void set_parent(std::shared_ptr<NativeTree> tree, std::string parent_id);

 private:
  std::string text_;
  std::string class_name_;
  std::string id_;  // the record id, when the leaf comes from a record
  std::shared_ptr<NativeTree> tree_;
  std::string parent_id_;
};

class TerminalNode final : public LeafNode {
 public:
  // `native_node_data`: (text, class name); no symbol gives line 0, column 0.
  TerminalNode(std::pair<std::string, std::string> native_node_data, std::optional<Token> symbol = std::nullopt,
               std::string id = "")
      : LeafNode(std::move(native_node_data.first), std::move(native_node_data.second), std::move(id)),
        symbol_(symbol.value_or(Token{})) {}
  std::string type_name() const override { return "TerminalNode"; }
  std::string repr() const override;
  Kind node_kind() const override { return Kind::Terminal; }
  std::optional<TokenPosition> symbol_position() const override { return TokenPosition{symbol_.line, symbol_.column}; }
  const Token &symbol() const { return symbol_; }

 private:
  Token symbol_;
};

// Represents an ANTLR ErrorNode produced during error recovery.
class ErrorNode final : public LeafNode {
 public:
  explicit ErrorNode(std::pair<std::string, std::string> native_node_data, std::string id = "")
      : LeafNode(std::move(native_node_data.first), std::move(native_node_data.second), std::move(id)) {}
  std::string type_name() const override { return "ErrorNode"; }
  std::string repr() const override;
  Kind node_kind() const override { return Kind::Error; }
};

// The records of one parse, and the node of each record id.
class NativeTree : public std::enable_shared_from_this<NativeTree> {
 public:
  static std::shared_ptr<NativeTree> make(std::vector<native::ASTNode> records);
  NativeTree(const NativeTree &) = delete;
  NativeTree &operator=(const NativeTree &) = delete;

  // The node of a record id (the same object while it is held), or null
  // when no record has that id. A later record with the same id wins.
  Value node(const std::string &id) const;
  const native::ASTNode *record(const std::string &id) const;
  // The root: the node of the first record without a parent id, or null.
  Value root() const;
  const std::vector<native::ASTNode> &records() const { return records_; }

 private:
  explicit NativeTree(std::vector<native::ASTNode> records);
  std::vector<native::ASTNode> records_;
  std::unordered_map<std::string, size_t> index_;
  mutable std::unordered_map<std::string, std::weak_ptr<TreeNode>> nodes_;
};

// Builds the tree of a parse's records and returns the root node (null when
// no record is without a parent id, an empty list included).
Value build_tree(std::vector<native::ASTNode> native_nodes);

// The bridge's node behind a value.
const TreeNode *as_tree_node(const Value &v);
const TerminalNode *as_terminal_node(const Value &v);
const ErrorNode *as_error_node(const Value &v);

}  // namespace tarnwick::parser::selvane
