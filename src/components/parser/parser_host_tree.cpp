// WalkNode objects over the recognizer's own parse tree.
#include "components/parser/parser_host_tree.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

#include "antlr4-runtime.h"
#include "components/parser/node_cast.h"
#include "components/parser/parser_contexts.h"
#include "native/ast/ast_builder.h"
#include "native/ast/node_schema.h"
#include "native/ast/parse_driver.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"
#include "shared/block_allocator.h"
#include "shared/utf8.h"

namespace tarnwick::parser {

namespace {

using antlr4::ParserRuleContext;
using antlr4::tree::ParseTree;

std::string_view strip_call(std::string_view name) {
  if (name.ends_with("()")) name.remove_suffix(2);
  return name;
}

// A class has few entries, most of other lengths or first characters than
// the name asked for: those are passed over without comparing the rest.
const native::SchemaEntry *find_entry(const std::vector<native::SchemaEntry> &entries, std::string_view name) {
  if (name.empty()) {
    for (const native::SchemaEntry &e : entries)
      if (e.name.empty()) return &e;
    return nullptr;
  }
  for (const native::SchemaEntry &e : entries)
    if (e.name.size() == name.size() && e.name[0] == name[0] &&
        std::char_traits<char>::compare(e.name.data() + 1, name.data() + 1, name.size() - 1) == 0)
      return &e;
  return nullptr;
}

ParseTree *leaf_of_token(ParserRuleContext *ctx, antlr4::Token *token) {
  for (ParseTree *child : ctx->children) {
    auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(child);
    if (leaf && leaf->getSymbol() == token) return child;
  }
  return nullptr;
}

// What the numbering needs to know of a node's class: rule context or
// leaf, error leaf, and the schema row. A class answers the same every
// time, so it is worked out once per thread and kept in a small table
// indexed by the class's type record (nodes alternate between a few
// classes, so a one-entry memory would mostly miss).
struct NodeClass {
  const std::type_info *type = nullptr;
  bool rule = false;
  bool error = false;
  const native::ClassSchema *schema = nullptr;
};

// The thread's table, found once per numbering. A thread-local is found
// through a call into the loader in a shared library, and the compiler
// would rather make that call again than keep the address in a register:
// the table is reached through a function it does not see into.
constexpr size_t kClassSlots = 256;
using NodeClassSlots = NodeClass[kClassSlots];
[[gnu::noinline]] NodeClassSlots &node_class_slots() {
  thread_local NodeClassSlots slots;
  return slots;
}

[[gnu::always_inline]] inline const NodeClass &node_class_of(NodeClassSlots &slots, ParseTree *node) {
  const std::type_info *type = &typeid(*node);
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(type)) * 0x9E3779B97F4A7C15ull;
  NodeClass &slot = slots[(bits >> 48) & (kClassSlots - 1)];
  if (slot.type == type) return slot;
  NodeClass made;
  made.type = type;
  const auto *ctx = node_cast<ParserRuleContext>(node);
  made.rule = ctx != nullptr;
  made.error = ctx == nullptr && node_cast<antlr4::tree::ErrorNode>(node) != nullptr;
  made.schema = ctx != nullptr ? native::schema_of(*ctx) : nullptr;
  slot = made;
  return slot;
}

// A token's line and column; the lexer's own tokens read as their class
// (final) is read.
[[gnu::always_inline]] inline TokenPosition token_position(const antlr4::Token &t) {
  if (typeid(t) == typeid(native::ArenaToken)) {
    const auto &own = static_cast<const native::ArenaToken &>(t);
    return TokenPosition{static_cast<int64_t>(own.line()), static_cast<int64_t>(own.column())};
  }
  return TokenPosition{static_cast<int64_t>(t.getLine()), static_cast<int64_t>(t.getCharPositionInLine())};
}

const std::string kTerminalClass = "Terminal";
const std::string kErrorClass = "Error";

}  // namespace

class HostNode final : public WalkNode {
  friend class HostTree;  // reads the recognizer's node of a slot that holds the object

 public:
  HostNode(const std::shared_ptr<HostTree> &tree, ParseTree *node, uint32_t number)
      : tree_(tree), node_(node), number_(number) {
    kind_ = tree_->kind_of(tree_->infos_[number]);
  }
  // The tree's slot names the node only while it lives.
  ~HostNode() override { tree_->order_[number_] = reinterpret_cast<uintptr_t>(node_); }

  std::string type_name() const override {
    return kind_ == Kind::Rule ? "TreeNode" : kind_ == Kind::Terminal ? "TerminalNode" : "ErrorNode";
  }
  std::string repr() const override { return "<" + type_name() + " " + class_key_ref() + " " + hash() + ">"; }

  Kind node_kind() const override { return kind_; }
  std::optional<std::string> class_name() const override { return class_key_ref(); }
  std::string_view class_key() const override { return class_key_ref(); }
  // The grammar's rows and the two leaf classes are kept for the run; the
  // names of classes the table does not list go with the tree.
  bool class_key_lasts() const override { return info().class_number < tree_->listed_ + 2; }
  std::optional<std::string> node_text() const override { return tree_->text(info().first_leaf, tree_->end_leaf_of(info())); }
  std::optional<TokenPosition> symbol_position() const override {
    if (kind_ != Kind::Terminal) return std::nullopt;
    antlr4::Token *t = static_cast<antlr4::tree::TerminalNode *>(node_)->getSymbol();
    if (!t) return std::nullopt;
    return token_position(*t);
  }
  std::optional<TokenPosition> start_position() const override { return rule_token(true); }
  std::optional<TokenPosition> stop_position() const override { return rule_token(false); }

  // Written on first use: most nodes of a walk are never asked for it.
  const std::string &hash() const override {
    if (hash_.empty()) hash_ = HostTree::hash_of(number_);
    return hash_;
  }
  Value parent() const override {
    const uint32_t parent = tree_->infos_[number_].parent;
    return parent == HostTree::kNoParent ? Value() : tree_->wrap_from(parent, tree_);
  }
  std::optional<std::string_view> parent_class_key() const override {
    const uint32_t parent = tree_->infos_[number_].parent;
    if (parent == HostTree::kNoParent) return std::string_view();
    return std::string_view(tree_->class_name_of(tree_->infos_[parent]));
  }
  const ValueList &children() const override {
    if (!children_) {
      children_.emplace();
      if (auto *ctx = rule()) {
        children_->reserve(ctx->children.size());
        const std::vector<HostTree::NodeInfo> &infos = tree_->infos_;
        const uint32_t end = infos[number_].end_node;
        for (uint32_t child = number_ + 1; child < end; child = infos[child].end_node)
          children_->push_back(tree_->wrap_from(child, tree_));
      }
    }
    return *children_;
  }
  void release_children() const override { children_.reset(); }
  size_t child_count() const override {
    if (children_) return children_->size();
    if (kind_ != Kind::Rule) return 0;
    const std::vector<HostTree::NodeInfo> &infos = tree_->infos_;
    size_t count = 0;
    const uint32_t end = infos[number_].end_node;
    for (uint32_t child = number_ + 1; child < end; child = infos[child].end_node) ++count;
    return count;
  }
  // Children by pre-order number: the cursor is the number of the next
  // child (0 before the first), and a child's subtree ends where its next
  // sibling begins.
  bool next_child(size_t &cursor, Value &out) const override {
    if (kind_ != Kind::Rule) return false;
    const std::vector<HostTree::NodeInfo> &infos = tree_->infos_;
    const auto child = static_cast<uint32_t>(cursor == 0 ? number_ + 1 : cursor);
    if (child >= infos[number_].end_node) return false;
    cursor = infos[child].end_node;
    out = tree_->wrap_from(child, tree_);
    return true;
  }
  bool next_rule_child(size_t &cursor, Value &out) const override {
    if (kind_ != Kind::Rule) return false;
    const std::vector<HostTree::NodeInfo> &infos = tree_->infos_;
    const uint32_t end = infos[number_].end_node;
    auto child = static_cast<uint32_t>(cursor == 0 ? number_ + 1 : cursor);
    while (child < end && tree_->kind_of(infos[child]) != Kind::Rule) child = infos[child].end_node;
    if (child >= end) return false;
    cursor = infos[child].end_node;
    out = tree_->wrap_from(child, tree_);
    return true;
  }
  NumberedTree *numbered_tree(uint32_t &number) const override {
    number = number_;
    return tree_.get();
  }
  bool tree_key(uint64_t &out) const override { return tree_->key_at(number_, out); }

  bool hasattr(std::string_view name) const override {
    name = strip_call(name);
    const native::ClassSchema *row = schema();
    if (!row) return false;
    if (const native::SchemaEntry *e = find_entry(row->methods, name)) {
      // A token accessor finds its first leaf of that type, so the leaves
      // say whether it finds one: the accessor itself casts every child.
      if (e->kind == native::ChildKind::token && e->token != 0) {
        if (has_token_child(e->token)) return true;
      } else if (reads_something(*e)) {
        return true;
      }
    }
    if (const native::SchemaEntry *e = find_entry(row->attributes, name))
      if (reads_something(*e)) return true;
    return false;
  }

  // Whether a leaf child of the node carries a token of `type`.
  bool has_token_child(size_t type) const {
    tree_->check_readable(number_);
    const std::vector<HostTree::NodeInfo> &infos = tree_->infos_;
    const uint32_t end = infos[number_].end_node;
    for (uint32_t child = number_ + 1; child < end; child = infos[child].end_node) {
      if (tree_->kind_of(infos[child]) == Kind::Rule) continue;
      // Leaves, error leaves included, derive from the terminal node
      // through single, non-virtual inheritance of the tree node.
      antlr4::Token *t = static_cast<antlr4::tree::TerminalNode *>(tree_->tree_node(child))->getSymbol();
      if (t != nullptr && t->getType() == type) return true;
    }
    return false;
  }

  Value label(std::string_view name) const override { return read(schema_entries(true), name); }
  Value accessor(std::string_view name) const override { return read(schema_entries(false), name); }

  std::vector<std::string> path() const override {
    std::vector<std::string> hashes;
    for (uint32_t n = number_; n != HostTree::kNoParent; n = tree_->infos_[n].parent)
      hashes.push_back(HostTree::hash_of(n));
    std::reverse(hashes.begin(), hashes.end());
    return hashes;
  }

  std::vector<std::pair<std::string, ValueList>> method_values() const override { return values(false); }
  std::vector<std::pair<std::string, ValueList>> attribute_values() const override { return values(true); }

  // The same span the native records keep: first token's start to last
  // token's stop, in the recognizer's own input.
  std::string source_text() const override {
    ParserRuleContext *ctx = rule();
    if (!ctx) return node_->getText();
    antlr4::Token *start = ctx->getStart();
    antlr4::Token *stop = ctx->getStop();
    if (!start || !stop || !start->getInputStream()) return "";
    const size_t from = start->getStartIndex();
    const size_t to = stop->getStopIndex();
    if (from == INVALID_INDEX || to == INVALID_INDEX || from > to) return "";
    tree_->note_span(from, to);
    return start->getInputStream()->getText(antlr4::misc::Interval(from, to));
  }

 private:
  ParserRuleContext *rule() const { return kind_ == Kind::Rule ? static_cast<ParserRuleContext *>(node_) : nullptr; }
  const HostTree::NodeInfo &info() const { return tree_->infos_[number_]; }
  const native::ClassSchema *schema() const { return tree_->schema_of(info()); }
  const std::string &class_key_ref() const { return tree_->class_name_of(info()); }
  const std::vector<native::SchemaEntry> *schema_entries(bool labels) const {
    const native::ClassSchema *row = schema();
    if (!row) return nullptr;
    return labels ? &row->attributes : &row->methods;
  }

  std::optional<TokenPosition> rule_token(bool start) const {
    ParserRuleContext *ctx = rule();
    if (!ctx) return std::nullopt;
    antlr4::Token *t = start ? ctx->start : ctx->stop;
    if (!t) return TokenPosition{0, 0};
    return token_position(*t);
  }

  bool reads_something(const native::SchemaEntry &e) const {
    const native::ChildReading &r = reading(e);
    return r.token || !r.nodes.empty();
  }

  // What an entry reads of this node. An entry is read once for a test and
  // the read that follows it (`hasattr("expression()")`, then the list or
  // the node): the tree keeps the last list read and the last other reading.
  const native::ChildReading &reading(const native::SchemaEntry &e) const {
    HostTree::LastReading &last =
        e.kind == native::ChildKind::rule_list ? tree_->last_reading_ : tree_->last_single_reading_;
    if (last.entry == &e && last.number == number_) return last.reading;
    tree_->check_readable(number_);
    native::ChildReading &r = last.reading;
    r.nodes.clear();
    r.token = nullptr;
    last.entry = nullptr;
    e.read(rule(), r);
    last.entry = &e;
    last.number = number_;
    return r;
  }

  // The nodes an entry designates, as the native records list them.
  std::vector<ParseTree *> designated(const native::SchemaEntry &e) const {
    const native::ChildReading &r = reading(e);
    if (e.kind == native::ChildKind::token && r.token) {
      ParseTree *leaf = leaf_of_token(rule(), r.token);
      return leaf ? std::vector<ParseTree *>{leaf} : std::vector<ParseTree *>{};
    }
    return r.nodes;
  }

  Value read(const std::vector<native::SchemaEntry> *entries, std::string_view name) const {
    if (!entries) return Value();
    const native::SchemaEntry *e = find_entry(*entries, strip_call(name));
    if (!e) return Value();
    // The nodes designated() lists, read in place: making a node object
    // reads no entry, so the reading stays as it is while it is read.
    const native::ChildReading &r = reading(*e);
    uint32_t cursor = number_;
    if (e->kind == native::ChildKind::token && r.token) {
      // The first leaf child that holds the token, found by number.
      const std::vector<HostTree::NodeInfo> &infos = tree_->infos_;
      const uint32_t end = infos[number_].end_node;
      for (uint32_t child = number_ + 1; child < end; child = infos[child].end_node) {
        if (tree_->kind_of(infos[child]) == Kind::Rule) continue;
        // Leaves, error leaves included, derive from the terminal node
        // through single, non-virtual inheritance of the tree node.
        if (static_cast<antlr4::tree::TerminalNode *>(tree_->tree_node(child))->getSymbol() == r.token)
          return tree_->wrap_from(child, tree_);
      }
      return Value();
    }
    if (e->kind == native::ChildKind::rule_list) {
      ValueList list;
      list.reserve(r.nodes.size());
      for (ParseTree *n : r.nodes) list.push_back(tree_->wrap_within(number_, n, cursor, tree_));
      return Value(std::move(list));
    }
    return r.nodes.empty() ? Value() : tree_->wrap_within(number_, r.nodes.front(), cursor, tree_);
  }

  std::vector<std::pair<std::string, ValueList>> values(bool labels) const {
    std::vector<std::pair<std::string, ValueList>> out;
    const auto *entries = schema_entries(labels);
    if (!entries) return out;
    for (const native::SchemaEntry &e : *entries) {
      std::vector<ParseTree *> nodes = designated(e);
      if (nodes.empty() && !(labels && reading(e).token)) continue;
      ValueList list;
      uint32_t cursor = number_;
      for (ParseTree *n : nodes) list.push_back(tree_->wrap_within(number_, n, cursor, tree_));
      out.emplace_back(e.name, std::move(list));
    }
    return out;
  }

  std::shared_ptr<HostTree> tree_;
  ParseTree *node_;
  uint32_t number_;  // pre-order number in the tree
  Kind kind_;
  mutable std::string hash_;
  // Made on the first children() call, let go by release_children().
  mutable std::optional<ValueList> children_;
};

const WalkNode *as_host_node(const shared::HostObject *object) {
  // HostNode is final: its objects are exactly those of its class.
  return object != nullptr && &typeid(*object) == &typeid(HostNode) ? static_cast<const HostNode *>(object) : nullptr;
}

bool host_node_has_token_child(const WalkNode &node, size_t type) {
  return static_cast<const HostNode &>(node).has_token_child(type);
}

inline ParseTree *HostTree::tree_node(uint32_t number) const {
  const uintptr_t slot = order_[number];
  if ((slot & kObjectSlot) == 0) return reinterpret_cast<ParseTree *>(slot);
  return reinterpret_cast<const HostNode *>(slot - kObjectSlot)->node_;
}

struct HostTree::Buffers {
  std::vector<NodeInfo> infos;
  std::vector<uintptr_t> order;
  std::vector<antlr4::Token *> leaf_tokens;
  bool held = false;
  ~Buffers() { gone() = true; }
  // Set once the thread's spare tables are destroyed (a tree released
  // later on that thread keeps its own).
  static bool &gone() {
    thread_local bool flag = false;
    return flag;
  }
};

static_assert(sizeof(HostTree::NodeInfo) == 16);

namespace {
// Larger tables than this are let go rather than kept for the next parse.
constexpr size_t kKeptNodes = 1 << 14;
}  // namespace

// One set of spare tables per thread: a parse takes them, its tree gives
// them back (cleared, capacity kept) when it is released.
HostTree::Buffers &HostTree::thread_buffers() {
  thread_local HostTree::Buffers spare;
  return spare;
}

void HostTree::take_buffers() {
  if (Buffers::gone()) return;
  Buffers &spare = thread_buffers();
  if (!spare.held) return;
  infos_ = std::move(spare.infos);
  order_ = std::move(spare.order);
  leaf_tokens_ = std::move(spare.leaf_tokens);
  spare.held = false;
}

void HostTree::return_buffers() {
  if (Buffers::gone()) return;
  Buffers &spare = thread_buffers();
  if (spare.held || infos_.capacity() > kKeptNodes) return;
  infos_.clear();
  order_.clear();
  leaf_tokens_.clear();
  spare.infos = std::move(infos_);
  spare.order = std::move(order_);
  spare.leaf_tokens = std::move(leaf_tokens_);
  spare.held = true;
}

HostTree::HostTree()
    : rows_(native::all_class_schemas().data()),
      listed_(static_cast<uint32_t>(native::all_class_schemas().size())) {
  take_buffers();
}
HostTree::~HostTree() { return_buffers(); }

namespace {
std::vector<ParseTree *> &count_stack() {
  thread_local std::vector<ParseTree *> stack;
  return stack;
}

// The open rule nodes of a numbering, root first: a node's depth is the
// stack's height with it on top. Kept per thread (an allocation this size
// costs a malloc consolidation on every parse), and reached as the class
// table is, through a function the compiler does not see into.
struct Frame {
  ParserRuleContext *ctx;
  uint32_t number;
  uint32_t next;
};
[[gnu::noinline]] std::vector<Frame> &open_frames() {
  thread_local std::vector<Frame> frames;
  return frames;
}
}  // namespace

void HostTree::start_numbering(ParseTree *root) {
  root_ = root;
  infos_.clear();
  order_.clear();
  leaf_tokens_.clear();
  statement_ends_.clear();
  next_release_ = 0;
  release_after_ = UINT32_MAX;
  released_any_ = false;
  keyed_past_ = kThreadNodeKeys;
  root_next_ = 0;
  too_deep_ = nullptr;
  class_names_.clear();
  keys_.clear();
  keys_held_ = 0;
  last_reading_ = {};
  last_single_reading_ = {};
}

ParseTree *HostTree::index_within(ParseTree *root, const native::TreeCounts *counts, size_t depth_limit) {
  start_numbering(root);
  if (!root) return nullptr;
  // The tables are sized by a count of the nodes: a long list of items has
  // four nodes per token, a text of statements fewer, and a table regrown
  // to fit holds up to twice the room it needs. The parse road counts them
  // as the parser makes them; without its count they are counted here.
  size_t count = counts != nullptr ? counts->nodes : 0, leaves = counts != nullptr ? counts->leaves : 0;
  if (counts == nullptr) {
    std::vector<ParseTree *> &pending = count_stack();
    pending.assign(1, root);
    while (!pending.empty()) {
      ParseTree *node = pending.back();
      pending.pop_back();
      ++count;
      if (node->children.empty()) ++leaves;
      for (ParseTree *child : node->children)
        if (child) pending.push_back(child);
    }
  }
  infos_.reserve(count);
  order_.reserve(count);
  leaf_tokens_.reserve(leaves);
  number_open(root, depth_limit, false);
  return too_deep_;
}

void HostTree::start_statements(ParseTree *root, size_t tokens) {
  start_numbering(root);
  // About three nodes a token in a text of short statements (white space
  // aside); the tables grow past it as they need.
  infos_.reserve(tokens * 3);
  order_.reserve(tokens * 3);
  leaf_tokens_.reserve(tokens);
}

uint32_t HostTree::number_statements(size_t depth_limit) {
  const bool root_numbered = !infos_.empty();
  const auto first = root_numbered ? static_cast<uint32_t>(infos_.size()) : 1;
  keyed_past_ = first + kThreadNodeKeys;
  number_open(root_numbered ? nullptr : root_, depth_limit, true);
  if (too_deep_ != nullptr) return 0;
  for (uint32_t n = first; n < infos_.size(); n = infos_[n].end_node)
    if (kind_of(infos_[n]) == TreeNodeView::Kind::Rule) return n;
  return 0;
}

ParseTree *HostTree::finish_statements(size_t depth_limit) {
  number_open(nullptr, depth_limit, false);
  return too_deep_;
}

void HostTree::number_open(ParseTree *root, size_t depth_limit, bool keep_root) {
  std::vector<Frame> &stack = open_frames();
  stack.clear();
  ParseTree *&too_deep = too_deep_;
  NodeClassSlots &classes = node_class_slots();
  // Numbers `node`; a rule node is opened (its end set when it is left), a
  // leaf is done at once.
  auto enter = [&](ParseTree *node, uint32_t parent, size_t depth) {
    const auto number = static_cast<uint32_t>(infos_.size());
    const NodeClass &cls = node_class_of(classes, node);
    if (depth == depth_limit + 1 && depth_limit != 0) too_deep = node;
    NodeInfo &info = infos_.emplace_back();
    info.parent = parent;
    info.first_leaf = static_cast<uint32_t>(leaf_tokens_.size());
    order_.push_back(reinterpret_cast<uintptr_t>(node));
    if (cls.rule) {
      // Rule contexts derive from the tree node through single, non-virtual
      // inheritance.
      if (const native::ClassSchema *row = cls.schema) {
        info.class_number = static_cast<uint32_t>(row - rows_);
      } else {
        class_names_.emplace_back(native::ASTBuilder::node_class_name(node));
        info.class_number = listed_ + 2 + static_cast<uint32_t>(class_names_.size() - 1);
      }
      stack.push_back({static_cast<ParserRuleContext *>(node), number, 0});
      return;
    }
    info.kind = static_cast<uint32_t>(cls.error ? TreeNodeView::Kind::Error : TreeNodeView::Kind::Terminal);
    info.class_number = listed_ + (cls.error ? 1 : 0);
    info.end_node = number + 1;
    antlr4::Token *token = nullptr;
    if (typeid(*node) == typeid(native::ArenaTerminal)) {
      token = static_cast<antlr4::tree::TerminalNode *>(node)->getSymbol();
    } else if (auto *leaf = node_cast<antlr4::tree::TerminalNode>(node)) {
      token = leaf->getSymbol();
    }
    leaf_tokens_.push_back(token);
  };
  if (root != nullptr) {
    enter(root, kNoParent, 1);
  } else {
    // The root, numbered already, takes up its children where it left them.
    stack.push_back({static_cast<ParserRuleContext *>(root_), 0, root_next_});
  }
  const uint32_t terminal_class = listed_;
  const std::type_info *const arena_terminal = &typeid(native::ArenaTerminal);
  while (!stack.empty()) {
    // The children of the open node on top, up to the first that opens a
    // node of its own (the frame is then no longer on top).
    Frame &top = stack.back();
    const uint32_t parent = top.number;
    ParseTree *const *children = top.ctx->children.data();
    const auto count = static_cast<uint32_t>(top.ctx->children.size());
    const size_t depth = stack.size() + 1;
    uint32_t next = top.next;
    bool opened = false;
    while (next < count) {
      ParseTree *child = children[next++];
      if (child == nullptr) continue;
      if (&typeid(*child) != arena_terminal) {
        top.next = next;
        const NodeClass &cls = node_class_of(classes, child);
        if (cls.rule && cls.schema != nullptr) {
          // A rule context of the grammar's classes, opened here.
          if (depth_limit != 0 && depth == depth_limit + 1) too_deep = child;
          const auto number = static_cast<uint32_t>(infos_.size());
          infos_.push_back({static_cast<uint32_t>(cls.schema - rows_), static_cast<uint32_t>(TreeNodeView::Kind::Rule),
                            static_cast<uint32_t>(leaf_tokens_.size()), parent, 0});
          order_.push_back(reinterpret_cast<uintptr_t>(child));
          stack.push_back({static_cast<ParserRuleContext *>(child), number, 0});
          opened = true;
          break;
        }
        const size_t open = stack.size();
        enter(child, parent, depth);
        if (stack.size() != open) {
          opened = true;
          break;
        }
        continue;
      }
      // The parser's own token leaf, the most common node, numbered here.
      if (depth_limit != 0 && depth == depth_limit + 1) too_deep = child;
      const auto number = static_cast<uint32_t>(infos_.size());
      infos_.push_back({terminal_class, static_cast<uint32_t>(TreeNodeView::Kind::Terminal),
                        static_cast<uint32_t>(leaf_tokens_.size()), parent, number + 1});
      order_.push_back(reinterpret_cast<uintptr_t>(child));
      leaf_tokens_.push_back(static_cast<antlr4::tree::TerminalNode *>(child)->getSymbol());
    }
    if (opened) continue;
    if (keep_root && stack.size() == 1) {
      root_next_ = next;
      stack.pop_back();
      break;
    }
    infos_[parent].end_node = static_cast<uint32_t>(infos_.size());
    stack.pop_back();
  }
}

// A lexer token without a text of its own reads as its characters of the
// input, written here directly; any other token as it reads itself.
void HostTree::append_leaf_text(std::string &out, antlr4::Token &token) const {
  const auto *own = &typeid(token) == &typeid(native::ArenaToken) ? static_cast<native::ArenaToken *>(&token) : nullptr;
  if (recognition != nullptr && own != nullptr && !own->has_own_text() && own->input() == &recognition->input) {
    const size_t start = own->start(), stop = own->stop();
    const size_t n = recognition->input.code_point_count();
    if (start < n && stop < n && stop + 1 >= start) {
      const char32_t *chars = recognition->input.code_points();
      if (recognition->input.ascii()) {
        const size_t at = out.size();
        out.resize(at + (stop + 1 - start));
        char *to = out.data() + at;
        for (size_t i = start; i <= stop; ++i) *to++ = static_cast<char>(chars[i]);
        return;
      }
      // Written in runs of plain characters, a code point past them at a
      // time.
      char run[64];
      size_t in_run = 0;
      for (size_t i = start; i <= stop; ++i) {
        if (chars[i] < 0x80) {
          run[in_run++] = static_cast<char>(chars[i]);
          if (in_run == sizeof run) {
            out.append(run, in_run);
            in_run = 0;
          }
          continue;
        }
        out.append(run, in_run);
        in_run = 0;
        shared::append_utf8(out, chars[i]);
      }
      out.append(run, in_run);
      return;
    }
  }
  out += token.getText();
}

[[gnu::always_inline]] inline HostTree::KeptKey &HostTree::key_row(uint32_t number) const {
  const size_t mask = keys_.size() - 1;
  size_t at = static_cast<size_t>((uint64_t{number} * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (keys_[at].number != 0 && keys_[at].number != number + 1) at = (at + 1) & mask;
  return keys_[at];
}

void HostTree::grow_keys() const {
  // Twice the rows, each held key moved to its row there.
  std::vector<KeptKey> held = std::move(keys_);
  keys_.assign(held.size() * 2, KeptKey{});
  for (const KeptKey &row : held)
    if (row.number != 0) key_row(row.number - 1) = row;
}

bool HostTree::key_at(uint32_t number, uint64_t &out) const {
  // The thread's keys by position serve a tree with fewer nodes than they
  // hold; a larger tree keeps its own by number too, lest a node read long
  // after it registered (a long list reads its items once all are parsed)
  // have its digest made again. A tree numbered a statement at a time is
  // read a statement at a time: the statement numbered last is what must
  // fit.
  KeptKey *row = nullptr;  // the empty row where the key goes
  if (infos_.size() > keyed_past_) {
    if (keys_.empty()) {
      // Rows for a quarter of the nodes at least: a long text of statements
      // or features asks for a seventh to a quarter of its nodes.
      size_t rows = 1024;
      while (rows * 4 < infos_.size()) rows *= 2;
      keys_.assign(rows, KeptKey{});
      keys_held_ = 0;
    }
    row = &key_row(number);
    if (row->number != 0) {
      out = (uint64_t{row->high} << 32) | row->low;
      return true;
    }
  }
  const TreeNodeView::Kind kind = kind_of(infos_[number]);
  if (kind == TreeNodeView::Kind::Rule) {
    // The runtime's getStart and getStop read these fields (no grammar class
    // overrides them); a rule without a token reads as line 0, column 0.
    const auto *ctx = static_cast<const ParserRuleContext *>(tree_node(number));
    const TokenPosition start = ctx->start ? token_position(*ctx->start) : TokenPosition{};
    const TokenPosition stop = ctx->stop ? token_position(*ctx->stop) : TokenPosition{};
    out = packed_rule_key(start.line, start.column, stop.line, stop.column);
  } else if (kind == TreeNodeView::Kind::Terminal) {
    antlr4::Token *token = static_cast<antlr4::tree::TerminalNode *>(tree_node(number))->getSymbol();
    if (token == nullptr) return false;
    const TokenPosition at = token_position(*token);
    out = packed_leaf_key(at.line, at.column);
  } else {
    return false;
  }
  if (row != nullptr) {
    if ((keys_held_ + 1) * 4 > keys_.size() * 3) {
      grow_keys();
      row = &key_row(number);
    }
    *row = KeptKey{number + 1, static_cast<uint32_t>(out), static_cast<uint32_t>(out >> 32)};
    ++keys_held_;
  }
  return true;
}

void HostTree::release_walked_statements() {
  statement_ends_.clear();
  if (recognition == nullptr || infos_.empty() || kind_of(infos_[0]) != TreeNodeView::Kind::Rule) return;
  const size_t statements = recognition->statements_noted();
  if (statements == 0) return;
  // The root's rule children are the statements the parser noted, one each.
  const uint32_t end = infos_[0].end_node;
  for (uint32_t child = 1; child < end; child = infos_[child].end_node)
    if (kind_of(infos_[child]) == TreeNodeView::Kind::Rule) statement_ends_.push_back(infos_[child].end_node);
  if (statement_ends_.size() != statements) {
    statement_ends_.clear();
    return;
  }
  next_release_ = 0;
  release_after_ = statement_ends_.front();
}

void HostTree::release_statements_before(uint32_t number) {
  while (next_release_ < statement_ends_.size() && statement_ends_[next_release_] <= number) {
    const uint32_t from = next_release_ == 0 ? 1 : statement_ends_[next_release_ - 1];
    const uint32_t to = statement_ends_[next_release_];
    ++next_release_;
    release_statement(next_release_, from, to);
  }
  release_after_ = next_release_ < statement_ends_.size() ? statement_ends_[next_release_] : UINT32_MAX;
}

void HostTree::release_statement(size_t k, uint32_t from, uint32_t to) {
  if (std::any_of(order_.begin() + from, order_.begin() + to, [](uintptr_t slot) { return (slot & kObjectSlot) != 0; }))
    return;
  // An empty slot stands for a node let go of (no slot of the tree's
  // nodes is otherwise empty).
  std::fill(order_.begin() + from, order_.begin() + to, uintptr_t{0});
  recognition->release_statement(k);
  released_any_ = true;
}

void HostTree::refuse_walked_read() {
  throw std::logic_error("a statement of the parse tree was read after its walk was done");
}

const std::string &HostTree::other_class_name(size_t past) const {
  if (past == 0) return kTerminalClass;
  if (past == 1) return kErrorClass;
  return class_names_[past - 2];
}

std::string HostTree::hash_of(uint32_t number) {
  char digits[16] = {'n'};
  const auto [end, ec] = std::to_chars(digits + 1, digits + sizeof digits, number);
  return std::string(digits, end);
}

void HostTree::guard_compact_items(const std::vector<std::pair<size_t, size_t>> &first_items) {
  guarded_chars_.clear();
  for (const auto &[first, length] : first_items) guarded_chars_.emplace_back(first, first + length);
  std::sort(guarded_chars_.begin(), guarded_chars_.end());
  guarded_leaves_.clear();
  for (size_t n = 0; n < infos_.size(); ++n) {
    if (kind_of(infos_[n]) != TreeNodeView::Kind::Terminal) continue;
    auto *leaf = node_cast<antlr4::tree::TerminalNode>(tree_node(n));
    antlr4::Token *token = leaf ? leaf->getSymbol() : nullptr;
    if (!token) continue;
    const size_t start = token->getStartIndex();
    auto it = std::lower_bound(guarded_chars_.begin(), guarded_chars_.end(), std::make_pair(start, size_t{0}));
    if (it != guarded_chars_.end() && it->first == start) guarded_leaves_.push_back(infos_[n].first_leaf);
  }
  std::sort(guarded_leaves_.begin(), guarded_leaves_.end());
  // An item not met among the leaves leaves its text unguarded: the run is
  // then trusted to no one.
  if (guarded_leaves_.size() != guarded_chars_.size()) gap_read_ = true;
}

void HostTree::note_span(size_t from, size_t to) const {
  if (guarded_chars_.empty()) return;
  // Any item that starts inside the span [from, to] and ends before its end.
  auto it = std::lower_bound(guarded_chars_.begin(), guarded_chars_.end(), std::make_pair(from, size_t{0}));
  for (; it != guarded_chars_.end() && it->first <= to; ++it)
    if (it->second <= to) {
      gap_read_ = true;
      return;
    }
}

std::string HostTree::text(uint32_t first_leaf, uint32_t end_leaf) const {
  if (first_leaf >= end_leaf) return "";
  if (!guarded_leaves_.empty()) {
    auto it = std::lower_bound(guarded_leaves_.begin(), guarded_leaves_.end(), first_leaf);
    if (it != guarded_leaves_.end() && *it + 1 < end_leaf) gap_read_ = true;
  }
  std::string out;
  for (uint32_t leaf = first_leaf; leaf < end_leaf; ++leaf)
    if (antlr4::Token *token = leaf_tokens_[leaf]) append_leaf_text(out, *token);
  return out;
}

int64_t HostTree::find_within(uint32_t ancestor, const ParseTree *node, uint32_t &cursor) const {
  if (node == nullptr) return -1;
  const uint32_t end = infos_[ancestor].end_node;
  // The children from the cursor on, then from the first child, then the
  // whole subtree.
  const uint32_t first = ancestor + 1;
  for (uint32_t pass = 0; pass < 2; ++pass) {
    for (uint32_t child = pass == 0 && cursor > ancestor ? cursor : first; child < end; child = infos_[child].end_node) {
      if (tree_node(child) == node) {
        cursor = infos_[child].end_node;
        return child;
      }
    }
  }
  for (uint32_t n = first; n < end; ++n)
    if (tree_node(n) == node) return n;
  return -1;
}

Value HostTree::wrap_within(uint32_t ancestor, ParseTree *node, uint32_t &cursor,
                            const std::shared_ptr<HostTree> &self) {
  const int64_t at = find_within(ancestor, node, cursor);
  return at < 0 ? Value() : wrap_from(static_cast<uint32_t>(at), self);
}

Value HostTree::wrap_at(uint32_t number) {
  if (HostNode *existing = live_node(number)) return Value(existing->shared_from_this());
  return wrap_from(number, shared_from_this());
}

Value HostTree::wrap_from(uint32_t number, const std::shared_ptr<HostTree> &self) {
  // A node in its slot is alive: its destructor empties the slot before
  // anything else can ask for it.
  const uintptr_t slot = order_[number];
  if ((slot & kObjectSlot) != 0)
    return Value(reinterpret_cast<HostNode *>(slot - kObjectSlot)->shared_from_this());
  if (slot == 0) [[unlikely]]
    refuse_walked_read();
  // Nodes come and go by the thousand per parse, all of one size.
  std::shared_ptr<HostNode> made = std::allocate_shared<HostNode>(shared::BlockAllocator<HostNode>(), self,
                                                                  reinterpret_cast<ParseTree *>(slot), number);
  order_[number] = reinterpret_cast<uintptr_t>(made.get()) | kObjectSlot;
  return Value(std::static_pointer_cast<shared::HostObject>(std::move(made)));
}

}  // namespace tarnwick::parser
