// WalkNode objects over the recognizer's own parse tree.
#include "components/parser/parser_host_tree.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <typeinfo>

#include "antlr4-runtime.h"
#include "components/parser/node_cast.h"
#include "native/ast/ast_builder.h"
#include "native/ast/node_schema.h"
#include "native/ast/parse_driver.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::parser {

namespace {

using antlr4::ParserRuleContext;
using antlr4::tree::ParseTree;

std::string_view strip_call(std::string_view name) {
  if (name.ends_with("()")) name.remove_suffix(2);
  return name;
}

const native::SchemaEntry *find_entry(const std::vector<native::SchemaEntry> &entries, std::string_view name) {
  for (const native::SchemaEntry &e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

ParseTree *leaf_of_token(ParserRuleContext *ctx, antlr4::Token *token) {
  for (ParseTree *child : ctx->children) {
    auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(child);
    if (leaf && leaf->getSymbol() == token) return child;
  }
  return nullptr;
}

// Home slot of a node address in a table of `capacity` (a power of two)
// slots: Fibonacci hashing of the address, whose low bits are alignment.
size_t slot_of(const ParseTree *node, size_t capacity) {
  const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(bits ^ bits >> 32) & (capacity - 1);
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

const NodeClass &node_class_of(ParseTree *node) {
  constexpr size_t kSlots = 256;
  thread_local NodeClass slots[kSlots];
  const std::type_info *type = &typeid(*node);
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(type)) * 0x9E3779B97F4A7C15ull;
  NodeClass &slot = slots[(bits >> 48) & (kSlots - 1)];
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

const std::string kTerminalClass = "Terminal";
const std::string kErrorClass = "Error";

// Node objects come and go by the thousand per parse, all of one size: a
// released block goes on a short free list of its thread and the next node
// made there reuses it. Blocks are plain operator-new memory, so a node
// released on another thread than the one that made it is fine.
template <class T>
struct NodeBlockAllocator {
  using value_type = T;
  NodeBlockAllocator() = default;
  template <class U>
  NodeBlockAllocator(const NodeBlockAllocator<U> &) {}

  // A node released while its thread is being torn down (after the list
  // went) is freed directly.
  static bool &list_gone() {
    thread_local bool gone = false;
    return gone;
  }
  struct FreeList {
    std::vector<void *> blocks;
    ~FreeList() {
      for (void *b : blocks) ::operator delete(b);
      list_gone() = true;
    }
  };
  static FreeList *free_list() {
    if (list_gone()) return nullptr;
    thread_local FreeList list;
    return &list;
  }
  static constexpr size_t kKept = 4096;

  T *allocate(size_t n) {
    FreeList *list = n == 1 ? free_list() : nullptr;
    if (list != nullptr && !list->blocks.empty()) {
      void *b = list->blocks.back();
      list->blocks.pop_back();
      return static_cast<T *>(b);
    }
    return static_cast<T *>(::operator new(n * sizeof(T)));
  }
  void deallocate(T *p, size_t n) {
    FreeList *list = n == 1 ? free_list() : nullptr;
    if (list != nullptr && list->blocks.size() < kKept) {
      list->blocks.push_back(p);
      return;
    }
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const NodeBlockAllocator<U> &) const {
    return true;
  }
};

}  // namespace

class HostNode final : public WalkNode {
 public:
  HostNode(std::shared_ptr<HostTree> tree, ParseTree *node, uint32_t number)
      : tree_(std::move(tree)), node_(node), number_(number) {
    const HostTree::NodeInfo &info = tree_->infos_[number];
    kind_ = info.kind;
    class_name_ = info.class_name;
    hash_ = &info.hash;
    schema_ = info.schema;
    first_leaf_ = info.first_leaf;
    end_leaf_ = info.end_leaf;
  }
  // The tree's slot is a weak reference to this node's block (object and
  // count in one allocation): while a weak reference remains, the block is
  // not freed, so a slot kept for every node kept every node's memory.
  ~HostNode() override { tree_->nodes_[number_].reset(); }

  std::string type_name() const override {
    return kind_ == Kind::Rule ? "TreeNode" : kind_ == Kind::Terminal ? "TerminalNode" : "ErrorNode";
  }
  std::string repr() const override { return "<" + type_name() + " " + *class_name_ + " " + hash() + ">"; }

  Kind node_kind() const override { return kind_; }
  std::optional<std::string> class_name() const override { return *class_name_; }
  std::string_view class_key() const override { return *class_name_; }
  std::optional<std::string> node_text() const override { return tree_->text(first_leaf_, end_leaf_); }
  std::optional<TokenPosition> symbol_position() const override {
    if (kind_ != Kind::Terminal) return std::nullopt;
    antlr4::Token *t = static_cast<antlr4::tree::TerminalNode *>(node_)->getSymbol();
    if (!t) return std::nullopt;
    return TokenPosition{static_cast<int64_t>(t->getLine()), static_cast<int64_t>(t->getCharPositionInLine())};
  }
  std::optional<TokenPosition> start_position() const override { return rule_token(true); }
  std::optional<TokenPosition> stop_position() const override { return rule_token(false); }

  const std::string &hash() const override { return *hash_; }
  Value parent() const override {
    const uint32_t parent = tree_->infos_[number_].parent;
    return parent == HostTree::kNoParent ? Value() : tree_->wrap_at(parent);
  }
  std::optional<std::string_view> parent_class_key() const override {
    const uint32_t parent = tree_->infos_[number_].parent;
    if (parent == HostTree::kNoParent) return std::string_view();
    return std::string_view(*tree_->infos_[parent].class_name);
  }
  const ValueList &children() const override {
    if (!children_) {
      children_.emplace();
      if (auto *ctx = rule()) {
        children_->reserve(ctx->children.size());
        const std::vector<HostTree::NodeInfo> &infos = tree_->infos_;
        const uint32_t end = infos[number_].end_node;
        for (uint32_t child = number_ + 1; child < end; child = infos[child].end_node)
          children_->push_back(tree_->wrap_at(child));
      }
    }
    return *children_;
  }
  void release_children() const override { children_.reset(); }

  bool hasattr(std::string_view name) const override {
    name = strip_call(name);
    const native::ClassSchema *row = schema();
    if (!row) return false;
    for (const auto *entries : {&row->methods, &row->attributes}) {
      if (const native::SchemaEntry *e = find_entry(*entries, name)) {
        native::ChildReading r;
        e->read(rule(), r);
        if (r.token || !r.nodes.empty()) return true;
      }
    }
    return false;
  }

  Value label(std::string_view name) const override { return read(schema_entries(true), name); }
  Value accessor(std::string_view name) const override { return read(schema_entries(false), name); }

  std::vector<std::string> path() const override {
    std::vector<std::string> hashes;
    for (uint32_t n = number_; n != HostTree::kNoParent; n = tree_->infos_[n].parent)
      hashes.push_back(tree_->infos_[n].hash);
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
    return start->getInputStream()->getText(antlr4::misc::Interval(from, to));
  }

 private:
  ParserRuleContext *rule() const { return kind_ == Kind::Rule ? static_cast<ParserRuleContext *>(node_) : nullptr; }
  const native::ClassSchema *schema() const { return schema_; }
  const std::vector<native::SchemaEntry> *schema_entries(bool labels) const {
    const native::ClassSchema *row = schema();
    if (!row) return nullptr;
    return labels ? &row->attributes : &row->methods;
  }

  std::optional<TokenPosition> rule_token(bool start) const {
    ParserRuleContext *ctx = rule();
    if (!ctx) return std::nullopt;
    antlr4::Token *t = start ? ctx->getStart() : ctx->getStop();
    if (!t) return TokenPosition{0, 0};
    return TokenPosition{static_cast<int64_t>(t->getLine()), static_cast<int64_t>(t->getCharPositionInLine())};
  }

  // The nodes an entry designates, as the native records list them.
  std::vector<ParseTree *> designated(const native::SchemaEntry &e) const {
    native::ChildReading r;
    e.read(rule(), r);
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
    std::vector<ParseTree *> nodes = designated(*e);
    if (e->kind == native::ChildKind::rule_list) {
      ValueList list;
      for (ParseTree *n : nodes) list.push_back(tree_->wrap(n));
      return Value(std::move(list));
    }
    return nodes.empty() ? Value() : tree_->wrap(nodes.front());
  }

  std::vector<std::pair<std::string, ValueList>> values(bool labels) const {
    std::vector<std::pair<std::string, ValueList>> out;
    const auto *entries = schema_entries(labels);
    if (!entries) return out;
    for (const native::SchemaEntry &e : *entries) {
      std::vector<ParseTree *> nodes = designated(e);
      native::ChildReading r;
      e.read(rule(), r);
      if (nodes.empty() && !(labels && r.token)) continue;
      ValueList list;
      for (ParseTree *n : nodes) list.push_back(tree_->wrap(n));
      out.emplace_back(e.name, std::move(list));
    }
    return out;
  }

  std::shared_ptr<HostTree> tree_;
  ParseTree *node_;
  uint32_t number_;  // pre-order number in the tree
  Kind kind_;
  const std::string *class_name_;
  const std::string *hash_;  // held by the tree
  const native::ClassSchema *schema_;
  uint32_t first_leaf_ = 0;
  uint32_t end_leaf_ = 0;
  mutable std::optional<ValueList> children_;
};

struct HostTree::Buffers {
  std::vector<NodeInfo> infos;
  std::vector<std::weak_ptr<shared::HostObject>> nodes;
  std::vector<Slot> positions;
  std::vector<ParseTree *> order;
  std::vector<std::string> leaf_texts;
  bool held = false;
  ~Buffers() { gone() = true; }
  // Set once the thread's spare tables are destroyed (a tree released
  // later on that thread keeps its own).
  static bool &gone() {
    thread_local bool flag = false;
    return flag;
  }
};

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
  nodes_ = std::move(spare.nodes);
  positions_ = std::move(spare.positions);
  order_ = std::move(spare.order);
  leaf_texts_ = std::move(spare.leaf_texts);
  spare.held = false;
}

void HostTree::return_buffers() {
  if (Buffers::gone()) return;
  Buffers &spare = thread_buffers();
  if (spare.held || infos_.capacity() > kKeptNodes) return;
  infos_.clear();
  nodes_.clear();
  positions_.clear();
  order_.clear();
  leaf_texts_.clear();
  spare.infos = std::move(infos_);
  spare.nodes = std::move(nodes_);
  spare.positions = std::move(positions_);
  spare.order = std::move(order_);
  spare.leaf_texts = std::move(leaf_texts_);
  spare.held = true;
}

HostTree::HostTree() { take_buffers(); }
HostTree::~HostTree() { return_buffers(); }

void HostTree::index(ParseTree *root) {
  root_ = root;
  infos_.clear();
  nodes_.clear();
  positions_.clear();
  order_.clear();
  leaf_texts_.clear();
  class_names_.clear();
  if (!root) return;
  struct Frame {
    ParseTree *node;
    ParserRuleContext *ctx;  // null for leaves
    uint32_t number;
    size_t next = 0;
  };
  // Kept per thread: an allocation this size costs a malloc consolidation
  // on every parse.
  thread_local std::vector<Frame> stack;
  stack.clear();
  // A tree has a leaf per token and seldom more than two rule nodes per
  // leaf: room for that up front spares the regrowths.
  const size_t expected = recognition != nullptr ? recognition->tokens.size() * 3 + 8 : 64;
  infos_.reserve(expected);
  order_.reserve(expected);
  auto enter = [&](ParseTree *node, uint32_t parent) {
    const uint32_t number = static_cast<uint32_t>(infos_.size());
    const NodeClass &cls = node_class_of(node);
    // Rule contexts derive from the tree node through single, non-virtual
    // inheritance.
    auto *ctx = cls.rule ? static_cast<ParserRuleContext *>(node) : nullptr;
    NodeInfo info;
    info.parent = parent;
    if (ctx == nullptr) {
      info.kind = cls.error ? TreeNodeView::Kind::Error : TreeNodeView::Kind::Terminal;
      info.class_name = cls.error ? &kErrorClass : &kTerminalClass;
    } else if (const native::ClassSchema *row = cls.schema) {
      info.class_name = &row->key;
      info.schema = row;
    } else {
      info.class_name = &class_names_.emplace_back(native::ASTBuilder::node_class_name(node));
    }
    char digits[16] = {'n'};
    const auto [end, ec] = std::to_chars(digits + 1, digits + sizeof digits, number);
    info.hash.assign(digits, end);
    info.first_leaf = static_cast<uint32_t>(leaf_texts_.size());
    infos_.push_back(std::move(info));
    order_.push_back(node);
    stack.push_back({node, ctx, number});
  };
  enter(root, kNoParent);
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.ctx && top.next < top.ctx->children.size()) {
      ParseTree *child = top.ctx->children[top.next++];
      if (child) enter(child, top.number);
      continue;
    }
    if (!top.ctx) {
      auto *leaf = node_cast<antlr4::tree::TerminalNode>(top.node);
      antlr4::Token *token = leaf ? leaf->getSymbol() : nullptr;
      leaf_texts_.push_back(token ? token->getText() : "");
    }
    infos_[top.number].end_leaf = static_cast<uint32_t>(leaf_texts_.size());
    infos_[top.number].end_node = static_cast<uint32_t>(infos_.size());
    stack.pop_back();
  }
  nodes_.resize(infos_.size());
  size_t capacity = 16;
  while (capacity < order_.size() * 2) capacity *= 2;
  positions_.assign(capacity, Slot{});
  for (uint32_t number = 0; number < order_.size(); ++number) {
    for (size_t at = slot_of(order_[number], capacity);; at = (at + 1) & (capacity - 1)) {
      if (positions_[at].node == nullptr) {
        positions_[at] = {order_[number], number};
        break;
      }
    }
  }
}

std::string HostTree::text(uint32_t first_leaf, uint32_t end_leaf) const {
  size_t size = 0;
  for (uint32_t i = first_leaf; i < end_leaf; ++i) size += leaf_texts_[i].size();
  std::string out;
  out.reserve(size);
  for (uint32_t i = first_leaf; i < end_leaf; ++i) out += leaf_texts_[i];
  return out;
}

int64_t HostTree::position(const ParseTree *node) const {
  const size_t capacity = positions_.size();
  if (node == nullptr || capacity == 0) return -1;
  for (size_t at = slot_of(node, capacity);; at = (at + 1) & (capacity - 1)) {
    const Slot &slot = positions_[at];
    if (slot.node == node) return slot.number;
    if (slot.node == nullptr) return -1;
  }
}

Value HostTree::wrap(ParseTree *node) {
  if (!node) return Value();
  const int64_t at = position(node);
  if (at < 0) return Value();
  return wrap_at(static_cast<uint32_t>(at));
}

Value HostTree::wrap_at(uint32_t number) {
  std::weak_ptr<shared::HostObject> &slot = nodes_[number];
  if (auto existing = slot.lock()) return Value(std::move(existing));
  std::shared_ptr<shared::HostObject> made =
      std::allocate_shared<HostNode>(NodeBlockAllocator<HostNode>(), shared_from_this(), order_[number], number);
  slot = made;
  return Value(std::move(made));
}

}  // namespace tarnwick::parser
