// Iterative depth-first walk over WalkNode trees.
#include "components/parser/antlr/lorvask/walker.h"

#include "components/parser/node_cast.h"
#include "components/parser/parser_host_tree.h"

#include <deque>
#include <unordered_map>
#include <string>
#include <vector>

namespace tarnwick::parser {

const WalkNode *walk_node(const Value &v) {
  if (!v.is_object()) return nullptr;
  const shared::HostObject *object = v.as_object().get();
  if (const WalkNode *node = as_host_node(object)) return node;
  return node_cast<WalkNode>(object);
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

bool WalkNode::next_rule_child(size_t &cursor, Value &out) const {
  while (next_child(cursor, out)) {
    const WalkNode *n = walk_node(out);
    if (n && n->walk_kind() == TreeNodeView::Kind::Rule) return true;
  }
  out = Value();
  return false;
}

Value first_child(const WalkNode &node, std::string_view name) {
  // What children_at(name) would list first, without the list.
  Value v = node.accessor(name);
  if (v.is_null() || (v.is_list() && v.as_list().empty())) v = node.label(name);
  if (!v.is_list()) return v;
  return v.as_list().empty() ? Value() : v.as_list().front();
}

namespace {

// A rule node's hook name: its class name, "Context" removed wherever it
// occurs. The name is a view of the node's own text unless it had to change,
// then of a copy kept on `owned` (a stack of names: a copy lives while its
// node is walked).
std::string_view hook_name_of(const WalkNode &n, std::deque<std::string> &owned, bool &is_owned) {
  const std::string_view key = n.class_key();
  is_owned = key.find("Context") != std::string_view::npos;
  if (!is_owned) return key;
  std::string &name = owned.emplace_back(key);
  for (size_t at; (at = name.find("Context")) != std::string::npos;) name.erase(at, 7);
  return name;
}

// A class key's hook name, through a small per-thread table keyed by where
// the key's characters are (the keys of a numbered tree's classes stay in
// place): the name is worked out once per class.
std::string_view hook_name_of_key(std::string_view key) {
  // Every class met, by its key, with its hook name, kept for the thread's
  // life (one row per class).
  thread_local std::unordered_map<std::string, std::string> names;
  constexpr size_t kSlots = 256;
  thread_local const std::pair<const std::string, std::string> *slots[kSlots] = {};
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.data())) * 0x9E3779B97F4A7C15ull;
  const std::pair<const std::string, std::string> *&slot = slots[(bits >> 40) & (kSlots - 1)];
  if (slot == nullptr || slot->first != key) {
    auto it = names.find(std::string(key));
    if (it == names.end()) {
      std::string name(key);
      for (size_t at; (at = name.find("Context")) != std::string::npos;) name.erase(at, 7);
      it = names.emplace(std::string(key), std::move(name)).first;
    }
    slot = &*it;
  }
  return slot->second;
}

}  // namespace

// What a listener reads of a class, asked once per class: bit 0 set once
// known, bit 1 the node itself, bit 2 its children, bit 3 whether it reads
// only some of the nodes (asked node by node); and the class's hook name
// and the listener's handle on it, worked out with it.
struct NumberedWalk::ClassReads {
  // The hook name's characters and length (kept apart, so that a row takes
  // 24 bytes: the table has a row per class of the grammar).
  const char *name = nullptr;
  uint32_t name_size = 0;
  uint8_t reads = 0;
  const void *handle = nullptr;
  std::string_view hook_name() const { return {name, name_size}; }
};

// The frames of the open nodes: plain numbers, so that a node passed over
// costs a push and a pop; the nodes the listener reads have a second
// frame, with their object, held from the node's enter hooks to its exit
// hooks.
struct NumberedWalk::Frame {
  uint32_t next;  // the next child's number
  uint32_t end;
  bool children_read;
  bool read;  // whether the node has a frame in `open_nodes_`
};
struct NumberedWalk::ReadFrame {
  std::string_view name;
  const void *handle;
  Value node;
  const WalkNode *walk_node;
};

// The listener asked about a class, on the walk's first node of it: kept
// out of the walk's loop, which meets a class known already at every other
// node.
[[gnu::noinline]] void NumberedWalk::learn_class_reads(ClassReads &r, std::string_view class_key) const {
  const std::string_view name = hook_name_of_key(class_key);
  r.name = name.data();
  r.name_size = static_cast<uint32_t>(name.size());
  r.handle = listener_.rule_handle(name);
  // Only a class the listener reads can be read in part.
  const bool reads_rule = listener_.reads_rule(name);
  r.reads = static_cast<uint8_t>(1 | (reads_rule ? 2 : 0) | (listener_.reads_children_of(name) ? 4 : 0) |
                                 (reads_rule && listener_.reads_rule_in_part(name) ? 8 : 0));
}

thread_local std::vector<NumberedWalk::Frame> NumberedWalk::spare_frames_;
thread_local std::vector<NumberedWalk::ReadFrame> NumberedWalk::spare_read_frames_;

NumberedWalk::NumberedWalk(WalkListener &listener, NumberedTree &tree)
    : listener_(listener), tree_(tree), stack_(std::move(spare_frames_)), open_nodes_(std::move(spare_read_frames_)),
      reads_(tree.class_count()) {
  stack_.clear();
  open_nodes_.clear();
}

NumberedWalk::~NumberedWalk() {
  stack_.clear();
  open_nodes_.clear();
  if (stack_.capacity() <= 4096 && spare_frames_.capacity() < stack_.capacity()) spare_frames_ = std::move(stack_);
  if (open_nodes_.capacity() <= 4096 && spare_read_frames_.capacity() < open_nodes_.capacity())
    spare_read_frames_ = std::move(open_nodes_);
}

[[gnu::always_inline]] inline const NumberedWalk::ClassReads &NumberedWalk::reads_of(const NumberedTree::Row *rows,
                                                                                     uint32_t number) {
  const uint32_t cls = rows[number].class_number;
  if (cls >= reads_.size()) [[unlikely]]
    reads_.resize(cls + 1);
  ClassReads &r = reads_[cls];
  if (r.reads == 0) [[unlikely]]
    learn_class_reads(r, tree_.class_key_at(number));
  return r;
}

bool NumberedWalk::passes_over(uint32_t number) { return (reads_of(tree_.rows(), number).reads & 6) == 0; }

void NumberedWalk::walk(uint32_t root, Value root_node) {
  // The tree's rows, read in place (the tree grows between subtrees only).
  const NumberedTree::Row *const rows = tree_.rows();
  WalkListener &listener = listener_;
  NumberedTree &tree = tree_;
  std::vector<Frame> &stack = stack_;
  std::vector<ReadFrame> &open_nodes = open_nodes_;
  const auto kind_at = [rows](uint32_t n) { return static_cast<TreeNodeView::Kind>(rows[n].kind); };
  const auto end_at = [rows](uint32_t n) { return rows[n].end_node; };
  auto reads_of = [&](uint32_t number) -> const ClassReads & { return this->reads_of(rows, number); };
  // Opens node `number` of class reads `r`. Most nodes are passed over
  // (their class is not read, nor their parent's children): their frame is
  // pushed where the walk meets them, without a call here.
  auto open = [&](uint32_t number, const ClassReads &r, bool parent_reads_children, Value *known) {
    const bool read = parent_reads_children ||
                      ((r.reads & 2) != 0 &&
                       ((r.reads & 8) == 0 || listener.reads_numbered_node(r.handle, tree, number)));
    stack.push_back(Frame{number + 1, end_at(number), (r.reads & 4) != 0, read});
    if (!read) return;
    ReadFrame &frame = open_nodes.emplace_back();
    frame.name = r.hook_name();
    frame.handle = r.handle;
    frame.node = known != nullptr ? std::move(*known) : tree.node_at(number);
    frame.walk_node = walk_node(frame.node);
    listener.enterEveryRule(frame.node);
    listener.enter_handled_rule(frame.name, frame.handle, frame.node);
  };
  open(root, reads_of(root), false, root_node.is_null() ? nullptr : &root_node);
  while (!stack.empty()) {
    Frame &top = stack.back();
    uint32_t child = top.next;
    while (child < top.end && kind_at(child) != TreeNodeView::Kind::Rule) child = end_at(child);
    if (child < top.end) {
      top.next = end_at(child);
      const bool parent_reads_children = top.children_read;
      const ClassReads &r = reads_of(child);
      if (!parent_reads_children && (r.reads & 2) == 0) {
        stack.push_back(Frame{child + 1, end_at(child), (r.reads & 4) != 0, false});
      } else {
        open(child, r, parent_reads_children, nullptr);
      }
      continue;
    }
    const bool read = top.read;
    stack.pop_back();
    if (!read) continue;
    ReadFrame &frame = open_nodes.back();
    listener.exit_handled_rule(frame.name, frame.handle, frame.node);
    listener.exitEveryRule(frame.node);
    if (frame.walk_node != nullptr) frame.walk_node->release_children();
    open_nodes.pop_back();
  }
}


void walk(WalkListener &listener, const Value &root, bool visit_error_nodes) {
  if (!visit_error_nodes && !listener.reads_leaves()) {
    if (const WalkNode *n = walk_node(root); n && n->walk_kind() == TreeNodeView::Kind::Rule) {
      uint32_t number = 0;
      if (NumberedTree *tree = n->numbered_tree(number); tree != nullptr && tree->rows() != nullptr) {
        NumberedWalk(listener, *tree).walk(number, root);
        return;
      }
    }
  }
  struct Frame {
    Value node;
    const WalkNode *walk_node;
    std::string_view name;
    bool owned_name;
    size_t cursor;  // of next_child
  };
  // The stack's room is kept per thread between walks; a walk started
  // inside another (a listener that parses) gets its own.
  thread_local std::vector<Frame> spare;
  std::vector<Frame> stack = std::move(spare);
  stack.clear();
  struct GiveBack {
    std::vector<Frame> &stack;
    ~GiveBack() {
      stack.clear();
      if (stack.capacity() <= 4096 && spare.capacity() < stack.capacity()) spare = std::move(stack);
    }
  } give_back{stack};
  std::deque<std::string> owned_names;
  // A rule node is held by its frame from its enter hooks to its exit
  // hooks; nothing else pushes on this stack meanwhile, so the frame on top
  // stays in place while the listener runs.
  auto visit = [&](Value &&v) {
    const WalkNode *n = walk_node(v);
    if (!n) return;
    switch (n->walk_kind()) {
      case TreeNodeView::Kind::Error:
        if (visit_error_nodes) listener.visitErrorNode(v);
        return;
      case TreeNodeView::Kind::Terminal:
        listener.visitTerminal(v);
        return;
      case TreeNodeView::Kind::Rule: {
        listener.enterEveryRule(v);
        bool owned = false;
        const std::string_view name = hook_name_of(*n, owned_names, owned);
        listener.enter_rule(name, v);
        stack.push_back(Frame{std::move(v), n, name, owned, 0});
        return;
      }
    }
  };
  visit(Value(root));
  // Leaves reach a listener only through visitTerminal and visitErrorNode:
  // when it reads neither, the walk passes over them.
  const bool leaves = visit_error_nodes || listener.reads_leaves();
  Value child;
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (leaves ? top.walk_node->next_child(top.cursor, child) : top.walk_node->next_rule_child(top.cursor, child)) {
      visit(std::move(child));
      child = Value();
      continue;
    }
    listener.exit_rule(top.name, top.node);
    listener.exitEveryRule(top.node);
    top.walk_node->release_children();
    if (top.owned_name) owned_names.pop_back();
    stack.pop_back();
  }
}

}  // namespace tarnwick::parser
