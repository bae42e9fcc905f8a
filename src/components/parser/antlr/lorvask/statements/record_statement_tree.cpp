// Record-backed statement nodes: labels and accessors come from the
// records' JSON id lists, texts and spans from the records themselves.
#include "components/parser/antlr/lorvask/statements/record_statement_tree.h"

#include <nlohmann/json.hpp>

#include "components/parser/antlr/lorvask/statements/statement_errors.h"
#include "components/parser/antlr/lorvask/statements/statement_walk.h"
#include "components/parser/antlr/state.h"
#include "components/parser/utils.h"
#include "native/ast/ast_builder.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::lorvask {

namespace {

// Adapts the flat records of a native parse to the node interface that the statement handlers
// read. A node holds no child objects: it keeps ids and asks its tree for the matching node when a
// handler calls for it. The tree owns the records, finds them through an index by hash and caches
// each node it builds. The parse function at the end stops at a syntax error, else builds the
// tree, walks it with a listener and turns the state's actions into the result.
class RecordNode final : public StatementNode {
 public:
  RecordNode(RecordStatementTree *tree, const native::ASTNode &rec) : tree_(tree), rec_(rec) {}

  std::string type_name() const override { return "TreeNode"; }
  std::string str() const override { return rec_.value; }
  std::string repr() const override { return "<" + rec_.class_name + " " + rec_.value + ">"; }

  Kind node_kind() const override {
    if (rec_.class_name == "Terminal") return Kind::Terminal;
    if (rec_.class_name == "Error") return Kind::Error;
    return Kind::Rule;
  }
  std::optional<std::string> class_name() const override { return rec_.class_name; }
  std::optional<std::string> node_text() const override { return rec_.value; }
  std::optional<TokenPosition> symbol_position() const override {
    // A rule has no single token, so callers such as position_info take its start and stop
    // positions instead, and use this one for terminals and errors.
    if (node_kind() == Kind::Rule) return std::nullopt;
    return TokenPosition{rec_.start_line, rec_.start_column};
  }
  std::optional<TokenPosition> start_position() const override {
    if (node_kind() != Kind::Rule || rec_.start_line == 0) return std::nullopt;
    return TokenPosition{rec_.start_line, rec_.start_column};
  }
  std::optional<TokenPosition> stop_position() const override {
    if (node_kind() != Kind::Rule || rec_.stop_line == 0) return std::nullopt;
    return TokenPosition{rec_.stop_line, rec_.stop_column};
  }

  // Builds the whole child list, so a name whose ids all fail to resolve counts as not written.
  bool has(std::string_view name) const override { return !children(name).empty(); }

  std::vector<Value> children(std::string_view name) const override {
    if (name.ends_with("()")) name.remove_suffix(2);
    const std::string key(name);
    const std::string *ids = nullptr;
    // Accessors win over labels of the same name, and the "()" is already cut off: "expr()" and
    // "expr" look up the same key.
    if (auto it = rec_.method_values.find(key); it != rec_.method_values.end()) ids = &it->second;
    if (ids == nullptr) {
      if (auto it = rec_.attribute_values.find(key); it != rec_.attribute_values.end()) ids = &it->second;
    }
    std::vector<Value> out;
    if (ids == nullptr) return out;
    // The stored text is a JSON array of ids, parsed again at each call; an id without a record is
    // skipped, so the result can be shorter than the array.
    for (const auto &id : nlohmann::json::parse(*ids)) {
      if (Value v = tree_->node(id.get<std::string>()); !v.is_null()) out.push_back(v);
    }
    return out;
  }

  std::vector<Value> all_children() const override {
    std::vector<Value> out;
    for (const auto &id : rec_.children_order) {
      if (Value v = tree_->node(id); !v.is_null()) out.push_back(v);
    }
    return out;
  }

  Value parent() const override { return rec_.parent.empty() ? Value() : tree_->node(rec_.parent); }
  std::string source_text() const override { return node_kind() == Kind::Rule ? rec_.input_stream : rec_.value; }

 private:
  RecordStatementTree *tree_;  // outlives its nodes: the walk ends first
  // Refers into the tree's result_.nodes, which must not grow or be reordered once nodes exist.
  const native::ASTNode &rec_;
};

}  // namespace

RecordStatementTree::RecordStatementTree(native::ParseResult result) : result_(std::move(result)) {
  // emplace keeps the first record of a repeated hash, so root(), which looks up the front
  // record's hash, gets record 0.
  for (size_t i = 0; i < result_.nodes.size(); ++i) index_.emplace(result_.nodes[i].hash, i);
}

std::shared_ptr<RecordStatementTree> RecordStatementTree::make(native::ParseResult result) {
  return std::shared_ptr<RecordStatementTree>(new RecordStatementTree(std::move(result)));
}

Value RecordStatementTree::root() { return result_.nodes.empty() ? Value() : node(result_.nodes.front().hash); }

// The cache gives one node object per id, so reaching a node through its parent or a label yields
// the same object. An unknown id gives null and is not cached.
Value RecordStatementTree::node(const std::string &id) {
  if (auto it = cache_.find(id); it != cache_.end()) return it->second;
  auto at = index_.find(id);
  if (at == index_.end()) return Value();
  Value v(std::static_pointer_cast<shared::HostObject>(
      std::make_shared<RecordNode>(this, result_.nodes[at->second])));
  cache_.emplace(id, v);
  return v;
}

AntlrActions parse_statement_actions_from_records(std::string_view query) {
  native::ASTBuilder builder;
  native::ParseResult result = builder.parse(clean_query(query), "multiStatement");
  // Only the first error is reported, and it is read before result is moved into the tree.
  if (!result.errors.empty()) {
    const auto &e = result.errors.front();
    Value loc = Value::list({Value::map({{"line", Value(int64_t{e.line})}, {"column", Value(int64_t{e.column})}})});
    throw shared::UserException(codes::kSyntaxError, e.message, loc);
  }
  // Declared before state and listener, so it is destroyed after them; nodes hold a bare pointer
  // to it.
  auto tree = RecordStatementTree::make(std::move(result));
  GlobalListenerState state(std::make_shared<NativeContexts>());
  StatementListener listener(state);
  walk_statements(listener, tree->root());
  return AntlrActions::from_dict_list(state.get_actions());
}

}  // namespace tarnwick::parser::lorvask
