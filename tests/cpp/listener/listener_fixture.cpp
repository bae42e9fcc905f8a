// Test support for the listener tests.
#include "listener_fixture.h"

#include <gtest/gtest.h>

#include "components/parser/utils.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tarnwick::parser::testing {

// Gives the listener tests their helpers: parse and walk a text, find nodes in the tree, and turn
// store entries, errors and infringements into plain text. The usual path is walk_text, then
// first_item_expression or find_node for a node, last_entry for what the store holds under its id,
// and render for JSON with readable ids. The Walked value holds both tree and store, and the
// helpers read from it without changing it.
Walked walk_text(const std::string &text, bool clean) { return parse_and_walk(text, clean); }

Value find_node(const Walked &w, const std::string &class_name) {
  std::vector<Value> stack{w.tree->root()};
  while (!stack.empty()) {
    Value v = stack.back();
    stack.pop_back();
    const WalkNode *n = walk_node(v);
    if (!n) continue;
    if (n->class_name() == class_name) return v;
    // Children are pushed from right to left so that the leftmost is popped first. This makes the
    // search pre-order; pushing them in natural order would return the last match among siblings.
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(*it);
  }
  return Value();
}

Value first_item_expression(const Walked &w) {
  Value item = find_node(w, "SelectSingle");
  const WalkNode *n = walk_node(item);
  // The expression is taken to be the first child of the item, so an item must have at least one
  // child. A text without a SelectSingle node gives null.
  return n ? n->children().front() : Value();
}

const std::set<std::string> &layout_keys() {
  static const std::set<std::string> keys = {"start_line",        "start_column",    "stop_line", "stop_column",
                                             "param_positions",   "declaration_order"};
  return keys;
}

std::string render(const Walked &w, const Value &v, const std::set<std::string> &drop) {
  std::map<std::string, std::string> ids;
  collect_node_ids(w.tree->root(), ids);
  // emplace keeps a key that is already there, so a node's own text wins over these fixed names.
  // Integers from 0 to 20 are named because precision digits are referred to by the id of their
  // number; a larger one would show as a raw id.
  ids.emplace(get_hash_native(Value()), "#NONE");
  for (int i = 0; i <= 20; ++i) ids.emplace(get_hash_native(Value(i)), "#int:" + std::to_string(i));
  return shared::to_json(substitute_ids(v, ids, drop), shared::JsonStyle::Compact);
}

Value last_entry(const Walked &w, const Value &node) {
  const std::string id = get_hash_native(node);
  // Expression entries are looked up first, so a node that has both kinds returns its expression
  // entry. A node with neither gives null.
  for (auto key : {AntlrSetValueEnum::REGISTER_FEATURE, AntlrSetValueEnum::REGISTER_TOKEN}) {
    Value list = w.store->get_value(key, id);
    if (list.is_list() && !list.as_list().empty()) return list.as_list().back();
  }
  return Value();
}

std::string item_shape(const std::string &text) {
  Walked w = walk_text("SELECT " + text);
  return render(w, last_entry(w, first_item_expression(w)), layout_keys());
}

std::string user_error(const std::string &text) {
  try {
    walk_text(text);
  } catch (const shared::UserException &e) {
    // The walk's result is lost when it throws, so the cleaned text is parsed again to get a tree.
    // render needs just the tree, to put node text in place of ids. Exceptions of other types pass
    // on to the test.
    Walked empty;
    HostParse parsed = parse_host_tree(clean_query(text));
    empty.tree = parsed.tree;
    return e.code() + "|" + e.message() + "|" + render(empty, e.location()) + "|" + render(empty, e.extensions());
  }
  return "";
}

std::vector<std::string> infringements(const std::string &text) {
  Walked w = walk_text(text);
  std::vector<std::string> out;
  for (const auto &i : w.collector->infringements) {
    std::string where;
    for (const Value &l : i.location) {
      auto loc = l.object_as<datamodel::Location>();
      // A location without a line or column prints -1, and a value that is no Location is skipped.
      if (loc) where += " @" + std::to_string(loc->line.value_or(-1)) + ":" + std::to_string(loc->column.value_or(-1));
    }
    out.push_back(i.code + ": " + i.message + where);
  }
  return out;
}

}  // namespace tarnwick::parser::testing
