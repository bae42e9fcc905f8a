// Node records as maps.
#include "components/parser/selvane/node_dict.h"

namespace tarnwick::parser::selvane {

namespace {

using shared::Value;

// Works for any T a Value can be built from. std::map iterates in ascending key order, so entries
// are set in that order; an empty input gives an empty map, not null.
template <class T>
Value map_of(const std::map<std::string, T> &m) {
  shared::ValueMap out;
  for (const auto &[k, v] : m) out.set(k, Value(v));
  return Value(std::move(out));
}

// The range constructor builds one Value per string, keeping order and duplicates.
Value texts(const std::vector<std::string> &items) {
  shared::ValueList out(items.begin(), items.end());
  return Value(std::move(out));
}

}  // namespace

// Every key is written even when its field is empty, so records share one shape. The node is only
// read: parse_records calls this for each node before it moves the nodes into build_tree, and that
// order must stay.
Value ast_node_to_dict(const native::ASTNode &n) {
  return Value::map({
      {"attribute_is_terminal", map_of(n.attribute_is_terminal)},
      {"attribute_is_vector", map_of(n.attribute_is_vector)},
      {"attribute_values", map_of(n.attribute_values)},
      {"child_count", Value(int64_t{n.child_count})},
      {"children_order", texts(n.children_order)},
      {"class_name", Value(n.class_name)},
      {"hash", Value(n.hash)},
      {"input_stream", Value(n.input_stream)},
      {"method_is_terminal", map_of(n.method_is_terminal)},
      {"method_is_vector", map_of(n.method_is_vector)},
      {"method_values", map_of(n.method_values)},
      {"parent", Value(n.parent)},
      {"path", texts(n.path)},
      {"rule_index", Value(int64_t{n.rule_index})},
      {"start_column", Value(int64_t{n.start_column})},
      {"start_line", Value(int64_t{n.start_line})},
      {"stop_column", Value(int64_t{n.stop_column})},
      {"stop_line", Value(int64_t{n.stop_line})},
      {"value", Value(n.value)},
  });
}

}  // namespace tarnwick::parser::selvane
