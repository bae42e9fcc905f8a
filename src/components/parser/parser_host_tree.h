// The recognizer's own parse tree seen as WalkNode objects, so the listener
// walks it directly, without the copy into node records that the native
// path makes. Node ids (`hash`) number the nodes in pre-order; class names,
// texts, positions, accessors and labels answer exactly as the native
// node records do (they come from the same node-schema table), so node
// hashes and therefore action lists agree between the two front ends.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/parser/antlr/lorvask/walk_node.h"
#include "native/ast/node_schema.h"

namespace antlr4 {
class ParserRuleContext;
class Token;
namespace tree {
class ParseTree;
}
}  // namespace antlr4

namespace tarnwick::native {
struct Recognition;
struct ClassSchema;
struct TreeCounts;
}  // namespace tarnwick::native

namespace tarnwick::parser {

class HostNode;

// The node object inside `object` when it is a host tree's, told by its
// class at once (the nodes of a walk mostly are), else null: other objects
// take the cast by the class hierarchy (node_cast).
const WalkNode *as_host_node(const shared::HostObject *object);
// Whether a leaf child of `node`, a host tree's node (as_host_node), holds a
// token of `type`: what hasattr answers for a token accessor of the node's
// class that no label of the class shares the name of.
bool host_node_has_token_child(const WalkNode &node, size_t type);

// Owns a parse (input, lexer, tokens, parser and tree) and hands out the
// node objects; nodes keep their tree alive.
class HostTree final : public std::enable_shared_from_this<HostTree>, public NumberedTree {
 public:
  HostTree();
  ~HostTree();
  HostTree(const HostTree &) = delete;
  HostTree &operator=(const HostTree &) = delete;

  // The node object of the node numbered `number` (made once, then shared
  // while in use).
  Value wrap_at(uint32_t number);
  // The same, for a caller that holds the tree (a node): made with its
  // reference, without asking the tree for one.
  Value wrap_from(uint32_t number, const std::shared_ptr<HostTree> &self);
  // The node object of `node`, a node of the subtree of `ancestor` (null
  // for any other). A schema reads a node's own children, in order: the
  // search starts at `cursor` among the children and leaves it past the
  // child found, so reading a list of n children costs n steps.
  // `self` is the caller's reference to this tree.
  Value wrap_within(uint32_t ancestor, antlr4::tree::ParseTree *node, uint32_t &cursor,
                    const std::shared_ptr<HostTree> &self);
  Value root() { return infos_.empty() ? Value() : wrap_at(0); }

  // The tree by pre-order number (NumberedTree).
  TreeNodeView::Kind kind_at(uint32_t number) const override { return kind_of(infos_[number]); }
  std::string_view class_key_at(uint32_t number) const override { return class_name_of(infos_[number]); }
  uint32_t class_at(uint32_t number) const override { return infos_[number].class_number; }
  uint32_t class_count() const override { return listed_ + 2 + static_cast<uint32_t>(class_names_.size()); }
  uint32_t end_at(uint32_t number) const override { return infos_[number].end_node; }
  uint32_t parent_at(uint32_t number) const override { return infos_[number].parent; }
  // The walk asks for the nodes it opens in pre-order: one past the end of
  // a statement, that statement is done with (see release_walked_statements).
  Value node_at(uint32_t number) override {
    if (number >= release_after_) [[unlikely]] release_statements_before(number);
    return wrap_at(number);
  }
  const Row *rows() const override { return infos_.data(); }

  // The recognizer that holds the tree, set by the parse road.
  std::unique_ptr<native::Recognition> recognition;
  // Numbers every node in pre-order and reads its class and leaves,
  // iteratively.
  // `counts`, when the parse road has them, spares the count of the nodes
  // that sizes the tables.
  void index(antlr4::tree::ParseTree *root, const native::TreeCounts *counts = nullptr) {
    index_within(root, counts, 0);
  }
  // The same, checking the tree's depth on the way (the root is at depth
  // one): the node that tree_limit_error would report for a tree deeper
  // than `depth_limit` (the last node at depth `depth_limit` + 1 in
  // pre-order), or null. No limit where it is zero.
  antlr4::tree::ParseTree *index_within(antlr4::tree::ParseTree *root, const native::TreeCounts *counts,
                                        size_t depth_limit);
  // The same numbering of a tree the parse is still making, a top-level
  // statement at a time (a long text's, each walked and let go of as the
  // parser finishes it). start_statements sets out from `root`, with room
  // for a text of `tokens` tokens; number_statements then numbers the
  // children the root was given since (the root itself the first time),
  // returning the number of the first rule node among them, or 0 once a
  // node too deep was met (the parse ends in that error: nothing more is
  // to be read or let go of); and
  // finish_statements numbers the rest and closes the root, returning the
  // node too deep in the whole tree, as index_within does. Node keys are
  // kept by number for a statement of more nodes than the thread keeps
  // keys for (see key_at).
  void start_statements(antlr4::tree::ParseTree *root, size_t tokens);
  uint32_t number_statements(size_t depth_limit);
  antlr4::tree::ParseTree *finish_statements(size_t depth_limit);

  // What a node answers without looking at the recognizer's tree again. A
  // node's text is the concatenation of its leaves' texts, written from the
  // leaves' tokens when it is asked for (few nodes' texts are): the tree
  // keeps each node's range of leaves and each leaf's token.
  // The tree's shape is kept by pre-order numbers: a node's first child is
  // the next number, and each child's subtree ends where its next sibling
  // begins (`end_node`).
  static constexpr uint32_t kNoParent = UINT32_MAX;
  // The id of the node numbered `number`.
  static std::string hash_of(uint32_t number);
  // A node's id ("n" and its number) is written when its object is made,
  // not kept per node.
  // A node's class is a number (16 bytes a node rather than 40): a row of
  // the grammar's class table, then the token leaf, the error leaf and the
  // classes the table does not list, in the order the tree met them (a
  // text within the input bound makes far fewer nodes than 2^30). Leaves
  // are numbered in pre-order too, so a subtree's leaves end where the
  // leaves of the node after it begin.
  using NodeInfo = NumberedTree::Row;
  static TreeNodeView::Kind kind_of(const NodeInfo &info) { return static_cast<TreeNodeView::Kind>(info.kind); }
  // One past the last leaf of the subtree of `info`.
  uint32_t end_leaf_of(const NodeInfo &info) const {
    return info.end_node < infos_.size() ? infos_[info.end_node].first_leaf
                                         : static_cast<uint32_t>(leaf_tokens_.size());
  }
  std::string text(uint32_t first_leaf, uint32_t end_leaf) const;
  // The pre-order number of `node` in the subtree of `ancestor`, or -1.
  int64_t find_within(uint32_t ancestor, const antlr4::tree::ParseTree *node, uint32_t &cursor) const;
  const NodeInfo &info_at(size_t position) const { return infos_[position]; }
  const std::string &class_name_of(const NodeInfo &info) const {
    return info.class_number < listed_ ? rows_[info.class_number].key : other_class_name(info.class_number - listed_);
  }
  // The schema row of a node's class; null for leaves and unlisted classes.
  const native::ClassSchema *schema_of(const NodeInfo &info) const {
    return info.class_number < listed_ ? &rows_[info.class_number] : nullptr;
  }
  // The node key (packed, as shared::pack_generated_key packs it) of the
  // node numbered `number`, as get_packed_hash_native gives it, or false
  // for an error leaf (which has none). A key is asked for the node that
  // registers a value and again, often much later, when a reader of the
  // node asks for it: the node objects are gone by then, so the tree keeps
  // the key by number, made from the node's token positions on the first
  // ask.
  bool key_at(uint32_t number, uint64_t &out) const;
  size_t node_count() const { return infos_.size(); }

  // Lets the recognizer's nodes of each top-level statement go once the
  // walk over this tree has left it (a long text's tree is most of what a
  // parse holds, and its walk holds its records as well). The walk never
  // comes back to a statement it left; a statement some node object of
  // which is still held when the walk leaves it is kept whole. A node of a
  // statement let go is not to be asked for again, nor the root's children
  // read through the recognizer's own (either raises std::logic_error).
  // For a tree indexed from the root of the parse that noted its
  // statements (else nothing is let go).
  void release_walked_statements();
  // Lets go of statement `k` (from 1) of the root, numbered from `from` to
  // before `to` (the root's leaf before it included), on the same terms,
  // for a reader done with it.
  void release_statement(size_t k, uint32_t from, uint32_t to);

  // A stand-in text with compact lists (components/parser/compact_lists.h)
  // leaves out what follows each list's first item, given here by its
  // offset and length in characters. A node text or source text that spans
  // past such an item is not the text as written: reading one is noted.
  void guard_compact_items(const std::vector<std::pair<size_t, size_t>> &first_items);
  bool compact_gap_read() const { return gap_read_; }

 private:
  friend class HostNode;
  // The grammar's class table, read once per tree.
  const native::ClassSchema *rows_ = nullptr;
  uint32_t listed_ = 0;
  // The class name of a number past the table's rows.
  const std::string &other_class_name(size_t past) const;
  antlr4::tree::ParseTree *root_ = nullptr;
  std::vector<NodeInfo> infos_;                               // in pre-order
  // Empties the tables for a numbering from `root`.
  void start_numbering(antlr4::tree::ParseTree *root);
  // Numbers the nodes below `root`, entered first, or else below the root
  // numbered already, from the child it left off at; with `keep_root`, the
  // root is left open past its children so far. Notes in `too_deep_` the
  // last node at depth `depth_limit` + 1 (no limit where it is zero).
  void number_open(antlr4::tree::ParseTree *root, size_t depth_limit, bool keep_root);
  uint32_t root_next_ = 0;  // the root's next child to number
  antlr4::tree::ParseTree *too_deep_ = nullptr;
  // Keys are kept by number once the tree has more nodes than this: than
  // the thread keeps keys for, or in a tree numbered a statement at a time,
  // than that many past the first node of the statement numbered last (its
  // nodes are let go of once it is read, so the keys of the statements
  // before are not asked for again).
  size_t keyed_past_ = kThreadNodeKeys;
  // Each node in pre-order: the recognizer's node, or, while the node's
  // object exists, that object (which holds the recognizer's node), told
  // apart by the lowest bit. The object sets its slot when it is made and
  // gives it back in its destructor: a plain pointer rather than a weak
  // reference, and one slot a node for both.
  std::vector<uintptr_t> order_;
  static constexpr uintptr_t kObjectSlot = 1;
  // The recognizer's node numbered `number`, and its object if one exists.
  inline antlr4::tree::ParseTree *tree_node(uint32_t number) const;
  HostNode *live_node(uint32_t number) const {
    const uintptr_t slot = order_[number];
    return (slot & kObjectSlot) != 0 ? reinterpret_cast<HostNode *>(slot - kObjectSlot) : nullptr;
  }
  // Each leaf's token (null for a leaf without one), in tree order.
  std::vector<antlr4::Token *> leaf_tokens_;
  std::deque<std::string> class_names_;  // of classes the schema does not list
  // The packed keys of the nodes asked so far, by number, in a tree (or a
  // statement, see keyed_past_) of more nodes than the thread keeps keys
  // (else empty): an open table
  // (linear probing, a power of two of rows, at most three quarters full)
  // made on the first ask. A long text's walk asks for a fraction of its
  // nodes, each most often once, so a row per node asked rather than per
  // node; 12 bytes a row.
  struct KeptKey {
    uint32_t number = 0;  // the node's number plus one; 0: an empty row
    uint32_t low = 0;
    uint32_t high = 0;
  };
  mutable std::vector<KeptKey> keys_;
  mutable size_t keys_held_ = 0;
  // The row of `number`: its own, or the empty row where it goes.
  KeptKey &key_row(uint32_t number) const;
  void grow_keys() const;
  // The last list of child nodes an accessor read, and of which node; and
  // the last reading of any other entry.
  struct LastReading {
    const native::SchemaEntry *entry = nullptr;
    uint32_t number = 0;
    native::ChildReading reading;
  };
  LastReading last_reading_;
  LastReading last_single_reading_;
  // Of each top-level statement, the end of its nodes (the first of them
  // being the token leaf of the root before it, if any); the next statement
  // to let go and the end of its nodes (no end: none).
  std::vector<uint32_t> statement_ends_;
  size_t next_release_ = 0;
  uint32_t release_after_ = UINT32_MAX;
  bool released_any_ = false;
  void release_statements_before(uint32_t number);
  // Raises std::logic_error for a node whose own nodes are let go of (only
  // the root holds statements among them).
  void check_readable(uint32_t number) const {
    if (released_any_ && number == 0) [[unlikely]] refuse_walked_read();
  }
  [[noreturn]] static void refuse_walked_read();
  std::vector<uint32_t> guarded_leaves_;                    // sorted
  std::vector<std::pair<size_t, size_t>> guarded_chars_;    // (first, end), sorted
  mutable bool gap_read_ = false;
  void note_span(size_t from, size_t to) const;
  void append_leaf_text(std::string &out, antlr4::Token &token) const;

  // The tables above, handed back to the thread when the tree goes so the
  // next parse on it fills them without growing them again.
  struct Buffers;
  static Buffers &thread_buffers();
  void take_buffers();
  void return_buffers();
};

}  // namespace tarnwick::parser
