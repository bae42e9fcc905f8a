// Shared reading and registration routines of the built-in call handlers.
#include "components/parser/antlr/lorvask/calls/call_support.h"

#include <map>
#include <vector>

#include "components/parser/antlr/lorvask/calls/call_codes.h"
#include "components/parser/antlr/lorvask/locations.h"

namespace tarnwick::parser::calls {

namespace {

using K = AntlrSetValueEnum;

constexpr std::string_view kTransformClasses[] = {"TransformCUAFunction", "ChainedTransformCUAFunction"};
constexpr std::string_view kQueryClasses[] = {"SelectQuery", "SelectQueryFeatureDefinition"};

template <size_t N>
bool one_of(const std::optional<std::string> &name, const std::string_view (&set)[N]) {
  if (!name) return false;
  for (std::string_view s : set)
    if (*name == s) return true;
  return false;
}

std::string join(std::span<const std::string_view> names) {
  if (names.empty()) return "(none)";
  std::string out;
  for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

}  // namespace

const WalkNode &node_of(const Value &ctx) {
  const WalkNode *n = walk_node(ctx);
  if (!n) throw IncompleteNode();
  return *n;
}

const Value &first(const ValueList &nodes) {
  if (nodes.empty()) throw IncompleteNode();
  return nodes.front();
}

ValueList as_nodes(const Value &v) {
  if (v.is_null()) return {};
  if (v.is_list()) return v.as_list();
  return {v};
}

Value child(const Value &ctx, std::string_view name) {
  const WalkNode &n = node_of(ctx);
  Value v = n.label(name);
  if (v.is_null()) v = n.accessor(name);
  return v;
}

Value ref(Lorvask &l, const Value &node) { return l.display(node); }

Value refs(Lorvask &l, const ValueList &nodes) {
  ValueList out;
  out.reserve(nodes.size());
  for (const Value &n : nodes) out.push_back(ref(l, n));
  return Value(std::move(out));
}

Value token(Lorvask &l, const Value &node_or_text, std::string_view type, bool can_be_none) {
  return Value(l.global_state->get_hash_and_log(node_or_text, type, can_be_none));
}

std::string text_of(const Lorvask &l, const Value &node) { return l.get_text(node).value_or(""); }

void register_call(Lorvask &l, const Value &ctx, const std::string &function, ValueList params,
                   StylisticFormEnum form, Value stylistic_details, std::optional<std::string> token_hash) {
  Lorvask::FeatureOptions options;
  options.stylistic_form = form;
  options.stylistic_details = std::move(stylistic_details);
  options.token_hash = std::move(token_hash);
  l._register_feature(ctx, function, Value(std::move(params)), std::move(options));
}

ValueList properties_as_params(Lorvask &l, const Value &ctx, std::span<const std::string_view> possible) {
  const WalkNode &node = node_of(ctx);
  if (!node.hasattr("properties()")) return {};
  const Value assignments = child(node.accessor("properties"), "propertyAssignments");
  // Written order, a repeated name keeping its last value.
  std::vector<std::pair<std::string, Value>> given;
  for (const Value &entry : as_nodes(child(assignments, "property_"))) {
    const WalkNode &e = node_of(entry);
    const std::string name = e.hasattr("identifier()") ? text_of(l, e.accessor("identifier")) : "None";
    const Value value = e.hasattr("propertyValue()") ? e.accessor("propertyValue") : Value();
    auto it = std::find_if(given.begin(), given.end(), [&](const auto &g) { return g.first == name; });
    if (it == given.end()) {
      given.emplace_back(name, value);
    } else {
      it->second = value;
    }
  }
  for (const auto &[name, value] : given) {
    if (std::find(possible.begin(), possible.end(), name) == possible.end())
      raise_user_exception(ctx, call_codes::kSourceFunctionInvalidProperties,
                           "Invalid property " + name + ". Valid properties are: " + join(possible));
  }
  ValueList slots;
  for (std::string_view name : possible) {
    auto it = std::find_if(given.begin(), given.end(), [&](const auto &g) { return g.first == name; });
    // DEFAULT means "not given": the slot stays empty rather than pointing
    // at a keyword that nothing registered.
    if (it == given.end() || l.get_class_name(it->second) == "DefaultPropertyValue") {
      slots.emplace_back();
    } else {
      slots.push_back(ref(l, it->second));
    }
  }
  return slots;
}

std::string span_text(const Value &node) {
  struct Leaf {
    int64_t line, column;
    std::string text;
  };
  std::vector<Leaf> leaves;
  std::vector<Value> stack{node};
  while (!stack.empty()) {
    Value v = stack.back();
    stack.pop_back();
    const WalkNode *n = walk_node(v);
    if (!n) continue;
    if (n->node_kind() == TreeNodeView::Kind::Terminal) {
      const auto pos = n->symbol_position();
      const auto text = n->node_text();
      if (pos && text && *text != "<EOF>") leaves.push_back({pos->line, pos->column, *text});
      continue;
    }
    const ValueList &children = n->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  std::string out;
  int64_t line = 0, column = 0;
  for (size_t i = 0; i < leaves.size(); ++i) {
    const Leaf &leaf = leaves[i];
    if (i > 0) {
      if (leaf.line > line) {
        out.append(static_cast<size_t>(leaf.line - line), '\n');
        column = 0;
      }
      if (leaf.column > column) out.append(static_cast<size_t>(leaf.column - column), ' ');
    }
    line = leaf.line;
    column = leaf.column;
    for (char c : leaf.text) {
      if (c == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    out += leaf.text;
  }
  return out;
}

bool is_transform_query(const Lorvask &l, const Value &query_ctx) {
  const WalkNode *n = walk_node(query_ctx);
  if (!n) return false;
  const Value parent = n->parent();
  return !parent.is_null() && one_of(l.get_class_name(parent), kTransformClasses);
}

namespace {

// Whether a TRANSFORM query encloses the node (the node itself excluded).
bool inside_outer_transform_query(const Lorvask &l, const Value &query_ctx) {
  Value current = node_of(query_ctx).parent();
  while (const WalkNode *n = walk_node(current)) {
    if (one_of(l.get_class_name(current), kQueryClasses) && is_transform_query(l, current)) return true;
    current = n->parent();
  }
  return false;
}

}  // namespace

void enter_transform_query(Lorvask &l, const Value &query_ctx) {
  if (!is_transform_query(l, query_ctx)) return;
  if (l.global_state->get_value(K::INSIDE_SQL_QUERY).is_null())
    l.global_state->set_value(K::INSIDE_SQL_QUERY, Value("transform_cua"));
}

void exit_transform_query(Lorvask &l, const Value &query_ctx) {
  if (!is_transform_query(l, query_ctx)) return;
  if (inside_outer_transform_query(l, query_ctx)) return;
  l.global_state->drop_value(K::INSIDE_SQL_QUERY);
}

}  // namespace tarnwick::parser::calls
