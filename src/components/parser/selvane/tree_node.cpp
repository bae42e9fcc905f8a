// Tree nodes over native node records: reference decoding, the fallback
// lookup of accessor and label names, child resolution and tree building.
#include "components/parser/selvane/tree_node.h"

#include <nlohmann/json.hpp>

#include "shared/exceptions.h"

namespace tarnwick::parser::selvane {

namespace {

using nlohmann::json;

// A name missing from the map counts as false, so an accessor without a vector entry is read as a
// single node.
bool flag(const std::map<std::string, bool> &flags, const std::string &name) {
  auto it = flags.find(name);
  return it != flags.end() && it->second;
}

// "expression()" gives {"expression", true} and "start" gives {"start", false}. The name is a view
// into the argument, so it is valid only while that text lives.
std::pair<std::string_view, bool> strip_call(std::string_view expr) {
  if (expr.ends_with("()")) return {expr.substr(0, expr.size() - 2), true};
  return {expr, false};
}

// A JSON value that counts as false: empty array/object/text, null, zero, false.
bool json_falsy(const json &j) {
  if (j.is_null()) return true;
  if (j.is_boolean()) return !j.get<bool>();
  if (j.is_number()) return j.get<double>() == 0.0;
  if (j.is_string()) return j.get_ref<const std::string &>().empty();
  return j.empty();
}

// The nodes of those elements of an id array that are ids of the tree. An
// element that cannot be a key (a nested array or object) makes the whole
// reference unreadable (nullopt).
std::optional<ValueList> nodes_of_ids(const NativeTree &tree, const json &ids) {
  // With only "a" in the tree, ["a", 7, "zz"] gives one node, while ["a", ["b"]] gives nullopt
  // although "a" was found. Order and duplicates are kept.
  ValueList out;
  for (const json &id : ids) {
    if (id.is_array() || id.is_object()) return std::nullopt;
    if (!id.is_string()) continue;  // numbers and the like are never ids
    if (Value n = tree.node(id.get<std::string>()); !n.is_null()) out.push_back(std::move(n));
  }
  return out;
}

// A position as a host object with `line` and `column`, so member chains
// such as ("start", "line") read through it.
class TokenObject final : public shared::HostObject {
 public:
  // Keeps its own copy of the position, so it does not depend on the node it was read from.
  explicit TokenObject(Token t) : t_(t) {}
  std::string type_name() const override { return "Token"; }
  std::string str() const override {
    return "Token(line=" + std::to_string(t_.line) + ", column=" + std::to_string(t_.column) + ")";
  }
  std::optional<Value> get_attr(std::string_view name) const override {
    if (name == "line") return Value(t_.line);
    if (name == "column") return Value(t_.column);
    return std::nullopt;
  }
  std::vector<std::string> attribute_names() const override { return {"line", "column"}; }

 private:
  Token t_;
};

Value token_value(const Token &t) { return Value(std::make_shared<TokenObject>(t)); }

// The result is resolved before the callable is made and captured in it, so calling it does no
// lookup, gives the same value each time and keeps any node in it alive.
Value constant_callable(std::string name, Value result) {
  return Value::callable(std::move(name), [result = std::move(result)](const shared::CallArgs &args) -> Value {
    if (!args.positional.empty() || !args.keyword.empty())
      throw shared::TypeError("accessor takes no arguments");
    return result;
  });
}

}  // namespace

// ---- TreeNode ------------------------------------------------------------------

// A node releases its cached children and value maps, which may release
// their own in turn: done through one queue per thread instead of nested
// destructor calls, so a deep tree is released without deep recursion.
TreeNode::~TreeNode() {
  thread_local std::vector<Value> pending;
  thread_local bool draining = false;
  // For a chain root, A, B that nobody else holds, releasing root queues A; releasing A re-enters
  // this destructor, which only queues B and returns; the outer loop then releases B. The depth
  // stays constant however deep the tree is.
  if (children_) {
    for (Value &c : *children_) pending.push_back(std::move(c));
  }
  for (auto *cache : {&resolved_methods_, &resolved_attrs_})
    if (*cache) pending.push_back(std::move(**cache));
  // An outer call on this thread is already emptying the queue and will reach what was just added.
  if (draining) return;
  draining = true;
  while (!pending.empty()) {
    // Moved out before the pop so that the value dies at the end of the loop body. Its release can
    // push to `pending`, which must not happen while the vector is in the middle of removing an
    // element.
    Value v = std::move(pending.back());
    pending.pop_back();
  }  // each release may queue more
  draining = false;
}

std::string TreeNode::str() const { return record_->value; }
std::string TreeNode::repr() const { return "<TreeNode " + record_->class_name + " " + record_->hash + ">"; }

// Decided by the record's class name, because a leaf record reached through an accessor is a
// TreeNode as well. walk_kind() still says Rule for it.
TreeNodeView::Kind TreeNode::node_kind() const {
  if (record_->class_name == "Terminal") return Kind::Terminal;
  if (record_->class_name == "Error") return Kind::Error;
  return Kind::Rule;
}

std::optional<TokenPosition> TreeNode::symbol_position() const {
  // An error record has neither a symbol position nor a start or stop position.
  if (node_kind() != Kind::Terminal) return std::nullopt;
  return TokenPosition{record_->start_line, record_->start_column};
}
std::optional<TokenPosition> TreeNode::start_position() const {
  if (node_kind() != Kind::Rule) return std::nullopt;
  return TokenPosition{record_->start_line, record_->start_column};
}
std::optional<TokenPosition> TreeNode::stop_position() const {
  if (node_kind() != Kind::Rule) return std::nullopt;
  return TokenPosition{record_->stop_line, record_->stop_column};
}

Value TreeNode::parentCtx() const {
  if (record_->parent.empty()) return Value();
  // The node does not store its parent. If nobody holds the parent, this makes a new object for it
  // with empty caches; an id without a record gives null.
  return tree_->node(record_->parent);
}

const ValueList &TreeNode::children() const {
  if (children_) return *children_;
  // Set before the loop, so a node without children is cached too, as an empty list.
  children_.emplace();
  for (const std::string &id : record_->children_order) {
    const native::ASTNode *child = tree_->record(id);
    // Ids without a record are dropped, so an index into this list can be lower than the one in
    // children_order.
    if (child == nullptr) continue;
    if (child->class_name == "Error") {
      auto leaf = std::make_shared<ErrorNode>(std::make_pair(child->value, child->class_name), child->hash);
      // The leaf gets the tree and the parent's id, not the parent itself, which would make a
      // cycle with this list.
      leaf->set_parent(tree_, record_->hash);
      children_->push_back(Value(std::static_pointer_cast<shared::HostObject>(leaf)));
    } else if (child->class_name == "Terminal") {
      // Leaves are made here and not entered in the tree's node table. The same record read
      // through an accessor is therefore a different object, a TreeNode, though with the same
      // hash.
      auto leaf = std::make_shared<TerminalNode>(std::make_pair(child->value, child->class_name),
                                                 Token{child->start_line, child->start_column}, child->hash);
      leaf->set_parent(tree_, record_->hash);
      children_->push_back(Value(std::static_pointer_cast<shared::HostObject>(leaf)));
    } else {
      children_->push_back(tree_->node(id));
    }
  }
  return *children_;
}

Value TreeNode::getChild(int64_t i) const {
  const ValueList &c = children();
  // An index that is negative or past the end gives null instead of failing.
  if (i < 0 || i >= static_cast<int64_t>(c.size())) return Value();
  return c[static_cast<size_t>(i)];
}

ResolvedReference TreeNode::resolve_node_reference(const std::string &hash_or_hashes) const {
  ResolvedReference out;
  // The false argument turns off exceptions: unreadable text comes back as a discarded value and
  // is tried as a bare id below.
  json parsed = json::parse(hash_or_hashes, nullptr, false);
  if (!parsed.is_discarded()) {
    // Valid JSON that is no array, such as 12, ends here with Form::None and is not tried as an
    // id. An empty array goes on and gives Form::List without nodes.
    if (!parsed.is_array()) return out;
    if (auto nodes = nodes_of_ids(*tree_, parsed)) {
      out.form = ResolvedReference::Form::List;
      out.nodes = std::move(*nodes);
      return out;
    }
  }
  // Not JSON (or an array of arrays): a bare id.
  if (Value n = tree_->node(hash_or_hashes); !n.is_null()) {
    out.form = ResolvedReference::Form::Node;
    out.nodes.push_back(std::move(n));
  }
  return out;
}

const Value &TreeNode::value_map(const std::map<std::string, std::string> &values, std::optional<Value> &cache) const {
  // An empty map is not taken as cached; it is built again on each call, which costs only a loop
  // over no entries.
  if (cache && !cache->as_map().empty()) return *cache;
  shared::ValueMap resolved;
  // Every name of the record gets an entry, with null where its reference resolves to nothing, so
  // the keys match the record's names.
  for (const auto &[name, reference] : values) {
    ResolvedReference r = resolve_node_reference(reference);
    switch (r.form) {
      case ResolvedReference::Form::List: resolved.set(name, Value(std::move(r.nodes))); break;
      case ResolvedReference::Form::Node: resolved.set(name, r.nodes.front()); break;
      case ResolvedReference::Form::None: resolved.set(name, Value()); break;
    }
  }
  cache = Value(std::move(resolved));
  return *cache;
}

const Value &TreeNode::method_value_map() const { return value_map(record_->method_values, resolved_methods_); }
const Value &TreeNode::attribute_value_map() const { return value_map(record_->attribute_values, resolved_attrs_); }

namespace {
std::vector<std::pair<std::string, ValueList>> as_pairs(const Value &map) {
  std::vector<std::pair<std::string, ValueList>> out;
  // Only list values carry over. A name that resolved to a single node or to null keeps its place
  // with an empty list.
  for (const auto &[name, v] : map.as_map()) out.emplace_back(name, v.is_list() ? v.as_list() : ValueList{});
  return out;
}
}  // namespace

std::vector<std::pair<std::string, ValueList>> TreeNode::method_values() const { return as_pairs(method_value_map()); }
std::vector<std::pair<std::string, ValueList>> TreeNode::attribute_values() const {
  return as_pairs(attribute_value_map());
}

Value TreeNode::read_reference(const std::map<std::string, std::string> &values,
                               const std::map<std::string, bool> &is_vector_map,
                               const std::map<std::string, bool> &is_terminal_map, std::string_view name_view,
                               bool as_callable) const {
  const std::string name(name_view);
  const bool is_vector = flag(is_vector_map, name);
  const bool is_terminal = flag(is_terminal_map, name);
  // With as_callable, every outcome is wrapped, null included. A caller of lookup() can thus tell
  // a known accessor that finds nothing, a callable, from an unknown name, a plain null.
  auto result = [&](Value v) { return as_callable ? constant_callable(name, std::move(v)) : v; };
  // "Nothing found" has the shape the name promises: an empty list for a vector, null otherwise.
  auto nothing = [&] { return result(is_vector ? Value::list() : Value()); };
  // at() throws for an unknown name, so callers check that the map contains it first.
  json parsed = json::parse(values.at(name), nullptr, false);
  // Unlike resolve_node_reference(), text that is not JSON is not tried as a bare id here. It
  // gives null, for a vector name too.
  if (parsed.is_discarded()) return result(Value());
  if (json_falsy(parsed)) return nothing();
  std::optional<ValueList> nodes;
  if (parsed.is_array()) {
    nodes = nodes_of_ids(*tree_, parsed);
    // A nested array or object makes the reference unreadable, which gives null and not the empty
    // list of a vector.
    if (!nodes) return result(Value());
  } else {
    nodes.emplace();  // a lone non-array value names no known node
  }
  if (nodes->empty()) return nothing();
  // For ["a", "b"] with both ids known, a vector name gives the list of both, while a single name
  // gives the node of "a". The terminal flag outranks the vector flag, so a name with both also
  // gives "a".
  if (is_terminal || !is_vector) return result(nodes->front());
  return result(Value(std::move(*nodes)));
}

// Accessors win over labels of the same name. label() and accessor() each read just one of the two
// maps and return the value itself, never a callable.
Value TreeNode::lookup(std::string_view name) const {
  const std::string key(name);
  if (record_->method_values.contains(key))
    return read_reference(record_->method_values, record_->method_is_vector, record_->method_is_terminal, name, true);
  if (record_->attribute_values.contains(key))
    return read_reference(record_->attribute_values, record_->attribute_is_vector, record_->attribute_is_terminal,
                          name, false);
  return Value();
}

bool TreeNode::hasattr(std::string_view attr_expr) const {
  const std::string name(strip_call(attr_expr).first);
  return record_->method_values.contains(name) || record_->attribute_values.contains(name);
}

Value TreeNode::label(std::string_view name) const {
  const std::string key(strip_call(name).first);
  // Checked with the "()" already removed, so "name" and "name()" read the same label.
  if (!record_->attribute_values.contains(key)) return Value();
  return read_reference(record_->attribute_values, record_->attribute_is_vector, record_->attribute_is_terminal, key,
                        false);
}

Value TreeNode::accessor(std::string_view name) const {
  const std::string key(strip_call(name).first);
  if (!record_->method_values.contains(key)) return Value();
  return read_reference(record_->method_values, record_->method_is_vector, record_->method_is_terminal, key, false);
}

std::optional<Value> TreeNode::get_attr(std::string_view name) const {
  // These fixed names come before the record's own, so a label called "start" or "text" is hidden
  // here and can be read only through label().
  if (name == "hash") return Value(record_->hash);
  if (name == "text") return Value(record_->value);
  if (name == "class_name") return Value(record_->class_name);
  if (name == "start") return token_value(start());
  if (name == "stop") return token_value(stop());
  if (name == "parentCtx") return parentCtx();
  if (name == "children") return Value(children());
  if (name == "method_values") return method_value_map();
  if (name == "attribute_values") return attribute_value_map();
  if (name == "path") {
    ValueList p;
    for (const auto &id : record_->path) p.emplace_back(id);
    return Value(std::move(p));
  }
  // An unknown name gives a null value, not nullopt as on a leaf; safe_get() treats the two alike.
  return lookup(name);
}

Value TreeNode::safe_get(const std::vector<std::string> &attr_exprs, Value default_value) const {
  // Needs the node to be owned by a shared_ptr, as NativeTree::node() makes it. An empty chain
  // returns the node itself.
  Value current(std::const_pointer_cast<shared::HostObject>(shared_from_this()));
  for (const std::string &expr : attr_exprs) {
    // For {"parentCtx", "expression()"} the first step reads the parent; the second reads the
    // callable under "expression" and calls it. Without the "()" the callable itself would be the
    // result.
    auto [name, is_method] = strip_call(expr);
    if (!current.is_object()) return default_value;
    std::optional<Value> next = current.as_object()->get_attr(name);
    if (!next || next->is_null()) return default_value;
    current = std::move(*next);
    if (is_method) {
      // Putting "()" after a member that is a plain value, such as "text()", raises an error and
      // does not fall back to the default.
      if (!current.is_object() || !current.as_object()->is_callable())
        throw shared::TypeError("'" + std::string(name) + "' is not callable");
      // A null from this call gives the default only if another step follows. From the last step
      // it is returned as null.
      current = current.as_object()->call(shared::CallArgs{});
    }
  }
  return current;
}

// ---- leaves ---------------------------------------------------------------------

void LeafNode::set_parent(std::shared_ptr<NativeTree> tree, std::string parent_id) {
  tree_ = std::move(tree);
  parent_id_ = std::move(parent_id);
}

// The parent is found by id on each call. A leaf that was never given a tree has none.
Value LeafNode::parentCtx() const { return tree_ ? tree_->node(parent_id_) : Value(); }

const ValueList &LeafNode::children() const {
  // Shared by all leaves; it is static because the method returns a reference.
  static const ValueList kNone;
  return kNone;
}

std::vector<std::string> LeafNode::path() const {
  std::vector<std::string> p;
  if (const TreeNode *parent = as_tree_node(parentCtx())) p = parent->path();
  // The leaf's own id comes last, after its parent's path; a leaf built without an id adds
  // nothing.
  if (!id_.empty()) p.push_back(id_);
  return p;
}

std::optional<Value> LeafNode::get_attr(std::string_view name) const {
  if (name == "text") return Value(text_);
  if (name == "class_name") return Value(class_name_);
  if (name == "parentCtx") return parentCtx();
  if (name == "children") return Value::list();
  if (name == "symbol") {
    // A leaf without a position falls through to nullopt, as for an unknown name.
    if (auto pos = symbol_position()) return token_value({pos->line, pos->column});
  }
  return std::nullopt;
}

std::string TerminalNode::repr() const { return "<TerminalNode " + text() + ">"; }
std::string ErrorNode::repr() const { return "<ErrorNode " + text() + ">"; }

// ---- the tree -------------------------------------------------------------------

NativeTree::NativeTree(std::vector<native::ASTNode> records) : records_(std::move(records)) {
  // Nodes keep raw pointers into records_, so the vector must not change after this. With a
  // repeated id the later index overwrites the earlier one.
  for (size_t i = 0; i < records_.size(); ++i) index_[records_[i].hash] = i;
}

std::shared_ptr<NativeTree> NativeTree::make(std::vector<native::ASTNode> records) {
  // The constructor is private, which rules out make_shared. Shared ownership is required, since
  // node() calls shared_from_this().
  return std::shared_ptr<NativeTree>(new NativeTree(std::move(records)));
}

const native::ASTNode *NativeTree::record(const std::string &id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &records_[it->second];
}

Value NativeTree::node(const std::string &id) const {
  const native::ASTNode *rec = record(id);
  if (rec == nullptr) return Value();
  // Reached only for known ids, so failed lookups leave no slot behind. The table is written
  // although the method is const, so threads sharing a tree would need their own locking.
  std::weak_ptr<TreeNode> &slot = nodes_[id];
  std::shared_ptr<TreeNode> made = slot.lock();
  if (!made) {
    // The node owns the tree while the tree's slot is weak; this keeps the records alive as long
    // as any node is held, without a cycle.
    made = std::make_shared<TreeNode>(std::const_pointer_cast<NativeTree>(shared_from_this()), rec);
    slot = made;
  }
  return Value(std::static_pointer_cast<shared::HostObject>(made));
}

Value NativeTree::root() const {
  // Goes through the id, so if a later record repeats the root's id, the node returned shows that
  // later record.
  for (const native::ASTNode &rec : records_)
    if (rec.parent.empty()) return node(rec.hash);
  return Value();
}

Value build_tree(std::vector<native::ASTNode> native_nodes) {
  // The only other owner of the tree is a temporary, so from here the returned root keeps it
  // alive. With no root, tree and records are released at once.
  return NativeTree::make(std::move(native_nodes))->root();
}

// The pointer is borrowed from the value and lives only as long as something holds the object. The
// test is on the object's type, not its class name: a "Terminal" record reached through an
// accessor passes here and fails as_terminal_node().
const TreeNode *as_tree_node(const Value &v) {
  return v.is_object() ? dynamic_cast<const TreeNode *>(v.as_object().get()) : nullptr;
}
const TerminalNode *as_terminal_node(const Value &v) {
  return v.is_object() ? dynamic_cast<const TerminalNode *>(v.as_object().get()) : nullptr;
}
const ErrorNode *as_error_node(const Value &v) {
  return v.is_object() ? dynamic_cast<const ErrorNode *>(v.as_object().get()) : nullptr;
}

}  // namespace tarnwick::parser::selvane
