// The layering audit text and the built-in nine-node example.
#include <algorithm>
#include <iostream>

#include "components/translator/dag/layers.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::dag {

namespace {

// The audit's JSON parts are written straight to text, in the layout of
// shared::pprint (keys sorted by bytes, four-space indentation), without
// building host values for them first.
void append_names_json(std::string &out, const Names &names, int depth) {
  if (names.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    out += '\n';
    out.append(static_cast<size_t>(depth + 1) * 4, ' ');
    out += shared::json_quote(names[i]);
  }
  out += '\n';
  out.append(static_cast<size_t>(depth) * 4, ' ');
  out += ']';
}

std::string names_json(const Names &names) {
  std::string out;
  append_names_json(out, names, 0);
  return out;
}

// A map's entries in key order (the order of the host's sort_keys).
template <typename Map>
std::vector<const typename Map::Entry *> sorted_entries(const Map &m) {
  std::vector<const typename Map::Entry *> entries;
  entries.reserve(m.size());
  for (const auto &e : m) entries.push_back(&e);
  std::stable_sort(entries.begin(), entries.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
  return entries;
}

template <typename Map, typename WriteValue>
std::string map_json(const Map &m, WriteValue write_value) {
  if (m.empty()) return "{}";
  std::string out = "{";
  bool first = true;
  for (const auto *e : sorted_entries(m)) {
    if (!first) out += ',';
    first = false;
    out += "\n    ";
    out += shared::json_quote(e->first);
    out += ": ";
    write_value(out, e->second);
  }
  out += "\n}";
  return out;
}

std::string json_of(const FeatureDependencyList &m) {
  return map_json(m, [](std::string &out, const Names &deps) { append_names_json(out, deps, 1); });
}

std::string json_of(const LayerMap &m) {
  return map_json(m, [](std::string &out, int64_t layer) { out += std::to_string(layer); });
}

int64_t value_in(const LayerMap &m, const std::string &k) {
  const int64_t *v = m.find(k);
  if (!v) throw shared::KeyError(k);
  return *v;
}

}  // namespace

std::string return_audit_layers(const FeatureDependencyList &node_deps, const Names &final_nodes,
                                const Names &isolated_nodes, const LayerMap &min_layers,
                                const LayerMap &max_layers_natural, const LayerMap &max_layers_final,
                                const LayerPlan &plan, bool is_valid, const Names &errors,
                                const FeatureDependencyList *artificial_deps) {
  std::vector<std::string> lines;
  lines.push_back("Column dependencies: " + json_of(node_deps));
  lines.push_back("Final nodes: " + names_json(final_nodes));
  lines.push_back("Isolated nodes: " + names_json(isolated_nodes));
  lines.emplace_back();
  lines.push_back("Min layers: " + json_of(min_layers));
  lines.push_back("Max layers (natural): " + json_of(max_layers_natural));
  lines.push_back("Max layers (with finals): " + json_of(max_layers_final));
  lines.emplace_back();
  if (artificial_deps && !artificial_deps->empty()) {
    lines.push_back("Artificial dependencies for isolation:");
    for (const auto &[k, deps] : *artificial_deps)
      if (!deps.empty()) lines.push_back("  " + k + ": " + shared::py_repr_str_list(deps));
    lines.emplace_back();
  }
  lines.push_back("Nodes extended due to internal reporting:");
  for (const auto &[k, _] : node_deps) {
    int64_t lo = value_in(min_layers, k), hi = value_in(max_layers_natural, k);
    if (lo < hi)
      lines.push_back("  " + k + ": lives from layer " + std::to_string(lo) + " to " + std::to_string(hi) +
                      " (needed by dependents)");
  }
  lines.push_back("\nNodes extended due to final node requirements:");
  for (const auto &[k, _] : node_deps) {
    int64_t lo = value_in(max_layers_natural, k), hi = value_in(max_layers_final, k);
    if (lo < hi)
      lines.push_back("  " + k + ": extended from " + std::to_string(lo) + " to " + std::to_string(hi) +
                      " (final node dependency)");
  }
  lines.push_back("\nLayer execution plan:");
  for (const auto &[l, e] : plan) {
    lines.push_back("Layer " + std::to_string(l) + ":");
    lines.push_back("  Computed: " + shared::py_repr_str_list(e.computed));
    lines.push_back("  Reported: " + shared::py_repr_str_list(e.reported));
    lines.emplace_back();
  }
  lines.emplace_back();
  lines.push_back(std::string("Plan valid: ") + (is_valid ? "True" : "False"));
  if (!errors.empty()) {
    lines.push_back("Errors:");
    for (const auto &e : errors) lines.push_back("  - " + e);
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string non_trivial_test_text() {
  FeatureDependencyList node_deps{{"a", {}},         {"b", {}},  {"c", {"a"}}, {"d", {"a"}},
                                  {"e", {"c", "d"}}, {"f", {"b"}}, {"g", {"e"}}, {"h", {"f"}},
                                  {"i", {"g", "h"}}};
  Names final_nodes{"g", "i", "f"};
  Names isolated_nodes{"h", "d"};
  LayerBounds b = compute_layer_bounds(node_deps, final_nodes, isolated_nodes);
  LayerPlan plan = create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final);
  PlanVerdict v = validate_layer_plan(plan, node_deps, final_nodes, &b.artificial_deps);
  return return_audit_layers(node_deps, final_nodes, isolated_nodes, b.min_layers, b.max_layers_natural,
                             b.max_layers_final, plan, v.is_valid, v.errors, &b.artificial_deps);
}

void non_trivial_test() { std::cout << non_trivial_test_text() << std::endl; }

}  // namespace tarnwick::translator::dag
