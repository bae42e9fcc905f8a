// Depth-first walk of a WalkNode tree with an explicit stack, so no tree
// shape can exhaust the native stack. A rule node gets enterEveryRule, its
// class's enter hook, the walk of its children, its exit hook and
// exitEveryRule; a token leaf gets visitTerminal; an error leaf gets
// visitErrorNode only when the walk is asked to report them (the request
// parse passes over them, the host-side driver does not). A failure in a
// listener call ends the walk at once.
#pragma once

#include <string_view>
#include <vector>

#include "components/parser/antlr/lorvask/walk_node.h"

namespace tarnwick::parser {

class WalkListener {
 public:
  virtual ~WalkListener() = default;
  virtual void enterEveryRule(const Value &ctx) {}
  virtual void exitEveryRule(const Value &ctx) {}
  virtual void visitTerminal(const Value &node) {}
  virtual void visitErrorNode(const Value &node) {}
  // False for a listener whose visitTerminal does nothing.
  virtual bool reads_leaves() const { return true; }
  // Whether the listener does anything for a rule node of this class (its
  // hook name) in any of enterEveryRule, enter_rule, exit_rule and
  // exitEveryRule, whatever its parent; and whether it does for every child
  // of a node of this class. A walk over a numbered tree makes no node
  // object for a node its listener passes over, and calls none of the four
  // for it. Each answer stays the same for a class during a walk.
  virtual bool reads_rule(std::string_view hook_name) const { return true; }
  virtual bool reads_children_of(std::string_view hook_name) const { return true; }
  // The hooks named "enter"/"exit" + class name; absent ones do nothing.
  virtual void enter_rule(std::string_view class_name, const Value &ctx) {}
  virtual void exit_rule(std::string_view class_name, const Value &ctx) {}
  // The listener's own handle on a class (its hook name), asked once per
  // class by a walk over a numbered tree and handed back with each of the
  // class's nodes: the listener then knows what it does for the node
  // without looking the name up. It must stay valid for the walk; null, the
  // default, means "none". The two calls below default to the ones above.
  virtual const void *rule_handle(std::string_view hook_name) const { return nullptr; }
  virtual void enter_handled_rule(std::string_view class_name, const void *handle, const Value &ctx) {
    enter_rule(class_name, ctx);
  }
  virtual void exit_handled_rule(std::string_view class_name, const void *handle, const Value &ctx) {
    exit_rule(class_name, ctx);
  }
  // Whether the listener, for a class it reads (its hook name), does
  // anything for some of its nodes only; and then whether it does for the
  // node numbered `number`, told from the tree alone (`handle` is the
  // class's). A walk over a numbered tree asks the second once per node of
  // such a class, except a child of a node whose children the listener
  // reads, and passes over a node the answer is false for as over one of a
  // class it does not read.
  virtual bool reads_rule_in_part(std::string_view hook_name) const { return false; }
  virtual bool reads_numbered_node(const void *handle, const NumberedTree &tree, uint32_t number) const {
    return true;
  }
};

// The walk of a numbered tree for a listener that reads no leaves, one
// subtree at a time, in pre-order (the top-level statements of a long text,
// each walked as the parser finishes it): each subtree's nodes get what
// `walk` gives them, and what the listener reads of each class is asked
// once for all. A subtree's parent is not walked: the listener is not to
// read its children (passes_over). The tree may grow between subtrees, not
// during one.
class NumberedWalk {
 public:
  NumberedWalk(WalkListener &listener, NumberedTree &tree);
  ~NumberedWalk();
  NumberedWalk(const NumberedWalk &) = delete;
  NumberedWalk &operator=(const NumberedWalk &) = delete;
  // Walks the subtree of node `root`, whose node object is `root_node`
  // where the caller has it (else null: made if the listener reads it).
  void walk(uint32_t root, Value root_node = Value());
  // Whether the listener reads neither node `number` nor its children.
  bool passes_over(uint32_t number);

 private:
  struct ClassReads;
  struct Frame;
  struct ReadFrame;
  // The stacks' room, kept per thread between walks; a walk started inside
  // another (a listener that parses) gets its own.
  static thread_local std::vector<Frame> spare_frames_;
  static thread_local std::vector<ReadFrame> spare_read_frames_;
  const ClassReads &reads_of(const NumberedTree::Row *rows, uint32_t number);
  void learn_class_reads(ClassReads &r, std::string_view class_key) const;
  WalkListener &listener_;
  NumberedTree &tree_;
  std::vector<Frame> stack_;
  std::vector<ReadFrame> open_nodes_;
  std::vector<ClassReads> reads_;  // by class number
};

// The one walk of both front ends' trees. Hook names are the class names
// with "Context" removed (node records may carry the generated class name).
// A value that is not a tree node is passed over.
void walk(WalkListener &listener, const Value &root, bool visit_error_nodes = false);

}  // namespace tarnwick::parser
