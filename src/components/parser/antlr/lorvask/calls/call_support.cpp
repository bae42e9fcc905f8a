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

template <size_t N>
bool one_of(std::string_view name, const std::string_view (&set)[N]) {
  for (std::string_view s : set)
    if (name == s) return true;
  return false;
}

template <size_t N>
bool one_of(const std::optional<std::string> &name, const std::string_view (&set)[N]) {
  return name && one_of(std::string_view(*name), set);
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
  for (const Value &n : nodes) {
    out.push_back(ref(l, n));
    append_compact_items(out, n);
  }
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
  l._register_feature(ctx, function, std::move(params), std::move(options));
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

bool is_transform_query(const Lorvask &l, const Value &query_ctx) {
  const WalkNode *n = walk_node(query_ctx);
  if (!n) return false;
  // The parent's class, without making the parent's node object when the
  // node can tell it.
  if (const std::optional<std::string_view> known = n->parent_class_key()) return one_of(*known, kTransformClasses);
  const Value parent = n->parent();
  return !parent.is_null() && one_of(l.get_class_name(parent), kTransformClasses);
}

}  // namespace tarnwick::parser::calls
