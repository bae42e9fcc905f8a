// StatementNode wrappers over walk nodes, and the statement walk.
#include "components/parser/selvane/statement_stage.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "components/parser/antlr/lorvask/statements/statement_listener.h"
#include "components/parser/antlr/lorvask/statements/statement_walk.h"
#include "components/parser/antlr/lorvask/walk_node.h"
#include "components/parser/selvane/tree_node.h"

namespace tarnwick::parser::selvane {

namespace {

// Byte offsets of (line, column) positions of a text, columns counted in
// code points as the recognizer counts them.
class SourceIndex {
 public:
  explicit SourceIndex(const std::string &text) : text_(text) {
    line_starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
      cp_offsets_.push_back(i);
      // The newline's own offset is already pushed here, so the size is the index of the code
      // point after it.
      if (text[i] == '\n') line_starts_.push_back(cp_offsets_.size());
    }
    cp_offsets_.push_back(text.size());
  }
  // The code point index of a position, clamped to the text.
  size_t index(int64_t line, int64_t column) const {
    // A line outside the text maps to the end entry. A column past its line's end is not cut
    // there: it counts on into the following lines, up to the end of the text.
    if (line < 1 || static_cast<size_t>(line) > line_starts_.size()) return cp_offsets_.size() - 1;
    size_t at = line_starts_[static_cast<size_t>(line - 1)] + static_cast<size_t>(std::max<int64_t>(column, 0));
    return std::min(at, cp_offsets_.size() - 1);
  }
  std::string slice(size_t from_cp, size_t to_cp) const {
    // The end entry in cp_offsets_ lets to_cp equal the number of code points, which cuts up to
    // the last byte.
    if (to_cp <= from_cp) return "";
    return text_.substr(cp_offsets_[from_cp], cp_offsets_[to_cp] - cp_offsets_[from_cp]);
  }

 private:
  // Held by reference, so the text has to outlive the index and everything that cuts from it.
  const std::string &text_;
  std::vector<size_t> line_starts_;  // code point index of each line's start
  std::vector<size_t> cp_offsets_;   // byte offset of each code point, and the end
};

size_t code_points(const std::string &s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Declared ahead because the two types refer to each other; the StatementView methods that use the
// wrappers are defined after the struct.
struct Wrappers;

class StatementView final : public lorvask::StatementNode {
 public:
  StatementView(Value node, std::shared_ptr<Wrappers> all) : node_(std::move(node)), all_(std::move(all)) {}
  // The dereference relies on wrap(), which makes a view only for a value that walk_node()
  // accepts.
  const WalkNode &n() const { return *walk_node(node_); }

  std::string type_name() const override { return node_.as_object()->type_name(); }
  std::string str() const override { return node_.as_object()->str(); }
  std::string repr() const override { return node_.as_object()->repr(); }
  Kind node_kind() const override { return n().node_kind(); }
  std::optional<std::string> class_name() const override { return n().class_name(); }
  std::optional<std::string> node_text() const override { return n().node_text(); }
  std::optional<TokenPosition> symbol_position() const override { return n().symbol_position(); }
  std::optional<TokenPosition> start_position() const override { return n().start_position(); }
  std::optional<TokenPosition> stop_position() const override { return n().stop_position(); }

  bool has(std::string_view name) const override { return !children(name).empty(); }
  std::vector<Value> children(std::string_view name) const override;
  std::vector<Value> all_children() const override;
  Value parent() const override;
  std::string source_text() const override;

 private:
  Value node_;
  std::shared_ptr<Wrappers> all_;
};

// One wrapper per node while it is held.
struct Wrappers : std::enable_shared_from_this<Wrappers> {
  explicit Wrappers(const std::string &source) : index(source) {}
  Value wrap(const Value &node) {
    if (!walk_node(node)) return Value();
    // The raw address is a sound key because a live view holds its node. Once the view is gone the
    // slot has expired, so a later node at the same address gets a view of its own.
    std::weak_ptr<StatementView> &slot = made[node.as_object().get()];
    std::shared_ptr<StatementView> view = slot.lock();
    if (!view) {
      view = std::make_shared<StatementView>(node, shared_from_this());
      slot = view;
    }
    return Value(std::static_pointer_cast<shared::HostObject>(view));
  }
  SourceIndex index;
  // Weak on purpose: each view owns the Wrappers, and strong entries here would form a cycle that
  // is never released.
  std::unordered_map<const void *, std::weak_ptr<StatementView>> made;
};

std::vector<Value> StatementView::children(std::string_view name) const {
  Value v = n().accessor(name);
  // The accessor goes first; the label of the same name is read only when the accessor gives null
  // or an empty list. A single value becomes a list of one, and null an empty list, which is what
  // has() tests.
  if (v.is_null() || (v.is_list() && v.as_list().empty())) v = n().label(name);
  std::vector<Value> out;
  if (v.is_list()) {
    for (const Value &c : v.as_list()) out.push_back(all_->wrap(c));
  } else if (!v.is_null()) {
    out.push_back(all_->wrap(v));
  }
  return out;
}

std::vector<Value> StatementView::all_children() const {
  std::vector<Value> out;
  for (const Value &c : n().children()) out.push_back(all_->wrap(c));
  return out;
}

Value StatementView::parent() const { return all_->wrap(n().parent()); }

std::string StatementView::source_text() const {
  if (node_kind() != Kind::Rule) return n().getText();
  if (const TreeNode *t = as_tree_node(node_)) return t->getInputStream();
  // The span from the first token to the end of the last leaf.
  const WalkNode *last = &n();
  // Follows the last child down to the deepest last node, whose position and text mark the end of
  // the span.
  while (!last->children().empty()) {
    const WalkNode *next = walk_node(last->children().back());
    if (!next) break;
    last = next;
  }
  auto start = n().start_position();
  if (!start || last == &n()) return "";
  auto at = last->node_kind() == Kind::Rule ? last->start_position() : last->symbol_position();
  // The end marker's text does not occur in the source, so adding its length would give a false
  // end.
  if (!at || last->getText() == "<EOF>") return "";
  size_t from = all_->index.index(start->line, start->column);
  size_t to = all_->index.index(at->line, at->column) + code_points(last->getText());
  return all_->index.slice(from, to);
}

}  // namespace

void run_statement_handlers(GlobalListenerState &state, const Value &root, const std::string &source) {
  // Must be owned by a shared_ptr, since wrap() hands shared_from_this() to each view.
  auto wrappers = std::make_shared<Wrappers>(source);
  lorvask::StatementListener listener(state);
  lorvask::walk_statements(listener, wrappers->wrap(root));
}

}  // namespace tarnwick::parser::selvane
