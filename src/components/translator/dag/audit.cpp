// The layering audit text and the built-in nine-node example.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

#include "components/translator/dag/layers.h"
#include "shared/deferred_text.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::dag {

namespace {

// The audit's JSON parts are written straight to text, in the layout of
// shared::pprint (keys sorted by bytes, four-space indentation), without
// building host values for them first.

// The text being written: one buffer grown by doubling, written through a
// pointer (the audit of a large query is a few hundred kilobytes of short
// pieces).
class Text {
 public:
  explicit Text(size_t expected) { grow(expected); }
  char *grab(size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    char *p = buffer_.get() + size_;
    size_ += n;
    return p;
  }
  Text &operator+=(char c) {
    *grab(1) = c;
    return *this;
  }
  Text &operator+=(std::string_view s) {
    std::memcpy(grab(s.size()), s.data(), s.size());
    return *this;
  }
  Text &operator+=(const char *s) { return *this += std::string_view(s); }
  void spaces(size_t n) { std::memset(grab(n), ' ', n); }
  // A layer: most are one digit.
  void number(int64_t v) {
    if (v >= 0 && v < 10) *this += static_cast<char>('0' + v);
    else *this += std::to_string(v);
  }
  std::string str() const { return std::string(buffer_.get(), size_); }

 private:
  void grow(size_t at_least) {
    size_t capacity = capacity_ ? capacity_ : 256;
    while (capacity < at_least) capacity *= 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(bigger.get(), buffer_.get(), size_);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A JSON string literal: printable ASCII without quotes or backslashes is
// written as it is, anything else with the host's escaping.
bool is_plain(std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

void append_quoted(Text &out, std::string_view s, bool plain) {
  if (!plain) {
    out += shared::json_quote(s);
    return;
  }
  char *p = out.grab(s.size() + 2);
  *p = '"';
  std::memcpy(p + 1, s.data(), s.size());
  p[s.size() + 1] = '"';
}

void append_quoted(Text &out, std::string_view s) { append_quoted(out, s, is_plain(s)); }

void append_names_json(Text &out, const Names &names, int depth) {
  if (names.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  const size_t indent = static_cast<size_t>(depth + 1) * 4;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    out += '\n';
    out.spaces(indent);
    append_quoted(out, names[i]);
  }
  out += '\n';
  out.spaces(static_cast<size_t>(depth) * 4);
  out += ']';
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

// `{}`, or the entries as an object of one entry per line, in the order
// given; write_value(out, i) writes entry i's value.
// `plain`, when given, says per entry whether its key needs no escaping.
template <typename Entries, typename WriteValue>
void append_entries_json(Text &out, const Entries &entries, WriteValue write_value,
                         const std::vector<char> *plain = nullptr) {
  if (entries.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  for (size_t i = 0; i < entries.size(); ++i) {
    out += i ? std::string_view(",\n    ") : std::string_view("\n    ");
    const std::string &key = entries[i]->first;
    if (plain ? (*plain)[i] : is_plain(key)) {
      // The key, its quotes and the separator at once.
      char *p = out.grab(key.size() + 4);
      *p = '"';
      std::memcpy(p + 1, key.data(), key.size());
      std::memcpy(p + 1 + key.size(), "\": ", 3);
    } else {
      append_quoted(out, key, false);
      out += ": ";
    }
    write_value(out, i);
  }
  out += "\n}";
}

template <typename Map, typename WriteValue>
void append_map_json(Text &out, const Map &m, WriteValue write_value) {
  const auto entries = sorted_entries(m);
  append_entries_json(out, entries, [&](Text &o, size_t i) { write_value(o, entries[i]->second); });
}

// A layer map whose keys are those of `sorted` (the dependency map's
// entries in key order) is written in that order without sorting it again;
// any other is sorted.
void append_json(Text &out, const LayerMap &m, const std::vector<const FeatureDependencyList::Entry *> &sorted) {
  auto write_layer = [](Text &o, int64_t layer) { o.number(layer); };
  if (m.size() == sorted.size() && !m.empty()) {
    std::vector<int64_t> layers;
    layers.reserve(sorted.size());
    for (const auto *e : sorted) {
      const int64_t *l = m.find(e->first);
      if (!l) break;
      layers.push_back(*l);
    }
    if (layers.size() == sorted.size()) {
      append_entries_json(out, sorted, [&](Text &o, size_t i) { write_layer(o, layers[i]); });
      return;
    }
  }
  append_map_json(out, m, write_layer);
}

int64_t value_in(const LayerMap &m, const std::string &k) {
  const int64_t *v = m.find(k);
  if (!v) throw shared::KeyError(k);
  return *v;
}

// Lines joined by newlines, written into one text.
class Lines {
 public:
  explicit Lines(Text &out) : out_(out) {}
  // Starts a line and answers the text to append it to.
  Text &line() {
    if (started_) out_ += '\n';
    started_ = true;
    return out_;
  }

 private:
  Text &out_;
  bool started_ = false;
};

}  // namespace

namespace {

// The audit of node_deps with its entries in key order (`sorted`): layer
// map `which` (0 minimal, 1 natural maximal, 2 final maximal) is written
// by `write_layers(out, which)`, and `layer_at(which, i)` is its layer of
// node_deps's entry i.
template <typename WriteLayers, typename LayerAt>
std::string audit_text(const FeatureDependencyList &node_deps, const Names &final_nodes, const Names &isolated_nodes,
                       const std::vector<const FeatureDependencyList::Entry *> &sorted, WriteLayers write_layers,
                       LayerAt layer_at, const LayerPlan &plan, bool is_valid, const Names &errors,
                       const FeatureDependencyList *artificial_deps, const std::vector<char> *plain = nullptr) {
  // About the size of the dependency lists and the three layer maps.
  size_t estimate = 1024;
  for (const auto &[k, deps] : node_deps) {
    estimate += 4 * (k.size() + 16);
    for (const auto &d : deps) estimate += d.size() + 12;
  }
  Text out(estimate);
  Lines lines(out);
  {
    Text &l = lines.line() += "Column dependencies: ";
    append_entries_json(
        l, sorted, [&](Text &o, size_t i) { append_names_json(o, sorted[i]->second, 1); }, plain);
  }
  append_names_json(lines.line() += "Final nodes: ", final_nodes, 0);
  append_names_json(lines.line() += "Isolated nodes: ", isolated_nodes, 0);
  lines.line();
  write_layers(lines.line() += "Min layers: ", 0);
  write_layers(lines.line() += "Max layers (natural): ", 1);
  write_layers(lines.line() += "Max layers (with finals): ", 2);
  lines.line();
  if (artificial_deps && !artificial_deps->empty()) {
    lines.line() += "Artificial dependencies for isolation:";
    for (const auto &[k, deps] : *artificial_deps)
      if (!deps.empty()) {
        Text &l = lines.line();
        l += "  ";
        l += k;
        l += ": ";
        l += shared::py_repr_str_list(deps);
      }
    lines.line();
  }
  // The nodes whose layer moved from one bound to the next, one line each.
  auto extended = [&](const char *title, int from, const char *moved, const char *why) {
    lines.line() += title;
    for (size_t i = 0; i < node_deps.size(); ++i) {
      const int64_t lo = layer_at(from, i), hi = layer_at(from + 1, i);
      if (lo < hi) {
        Text &l = lines.line();
        l += "  ";
        l += node_deps.entries()[i].first;
        l += moved;
        l += std::to_string(lo);
        l += " to ";
        l += std::to_string(hi);
        l += why;
      }
    }
  };
  extended("Nodes extended due to internal reporting:", 0, ": lives from layer ", " (needed by dependents)");
  extended("\nNodes extended due to final node requirements:", 1, ": extended from ", " (final node dependency)");
  lines.line() += "\nLayer execution plan:";
  for (const auto &[l, e] : plan) {
    Text &head = lines.line();
    head += "Layer ";
    head += std::to_string(l);
    head += ':';
    lines.line() += "  Computed: ";
    out += shared::py_repr_str_list(e.computed);
    lines.line() += "  Reported: ";
    out += shared::py_repr_str_list(e.reported);
    lines.line();
  }
  lines.line();
  lines.line() += is_valid ? "Plan valid: True" : "Plan valid: False";
  if (!errors.empty()) {
    lines.line() += "Errors:";
    for (const auto &e : errors) {
      lines.line() += "  - ";
      out += e;
    }
  }
  return out.str();
}

}  // namespace

std::string return_audit_layers(const FeatureDependencyList &node_deps, const Names &final_nodes,
                                const Names &isolated_nodes, const LayerMap &min_layers,
                                const LayerMap &max_layers_natural, const LayerMap &max_layers_final,
                                const LayerPlan &plan, bool is_valid, const Names &errors,
                                const FeatureDependencyList *artificial_deps) {
  const auto sorted = sorted_entries(node_deps);
  const LayerMap *maps[] = {&min_layers, &max_layers_natural, &max_layers_final};
  return audit_text(
      node_deps, final_nodes, isolated_nodes, sorted,
      [&](Text &out, int which) { append_json(out, *maps[which], sorted); },
      [&](int which, size_t i) { return value_in(*maps[which], node_deps.entries()[i].first); }, plan, is_valid,
      errors, artificial_deps);
}

std::string return_audit_layers(const FeatureDependencyList &node_deps, const Names &final_nodes,
                                const Names &isolated_nodes, const AuditLayers &layers, const LayerPlan &plan,
                                bool is_valid, const Names &errors, const FeatureDependencyList *artificial_deps) {
  std::vector<const FeatureDependencyList::Entry *> sorted;
  sorted.reserve(layers.keys_by_name->size());
  for (uint32_t i : *layers.keys_by_name) sorted.push_back(&node_deps.entries()[i]);
  // Each key is written four times: whether it needs escaping is read once.
  std::vector<char> plain(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) plain[i] = is_plain(sorted[i]->first);
  const std::vector<int64_t> *columns[] = {layers.min, layers.natural, layers.final};
  return audit_text(
      node_deps, final_nodes, isolated_nodes, sorted,
      [&](Text &out, int which) {
        const std::vector<int64_t> &column = *columns[which];
        append_entries_json(
            out, sorted, [&](Text &o, size_t i) { o.number(column[(*layers.keys_by_name)[i]]); }, &plain);
      },
      [&](int which, size_t i) { return (*columns[which])[i]; }, plan, is_valid, errors, artificial_deps, &plain);
}

std::string return_audit_layers(const IndexedAudit &audit) {
  // The lists by name, as the planning held them, then the text from them.
  FeatureDependencyList node_deps;
  for (size_t k = 0; k < audit.names.size(); ++k) {
    Names names;
    names.reserve(audit.deps[k].size());
    for (uint32_t d : audit.deps[k]) names.push_back(*audit.names[d]);
    node_deps.set(*audit.names[k], std::move(names));
  }
  std::vector<const std::string *> keys;
  keys.reserve(node_deps.size());
  for (const auto &[k, _] : node_deps) keys.push_back(&k);
  const IndexedGraph g(std::move(keys), audit.deps);
  FeatureDependencyList artificial;
  if (audit.any_isolated)
    for (size_t k = 0; k < audit.artificial.size(); ++k) {
      Names names;
      names.reserve(audit.artificial[k].size());
      for (uint32_t d : audit.artificial[k]) names.push_back(*audit.names[d]);
      artificial.set(*audit.names[k], std::move(names));
    }
  return return_audit_layers(node_deps, audit.final_nodes, audit.isolated_nodes,
                             AuditLayers{&audit.keys_by_name, &audit.min, &audit.natural, &audit.final},
                             plan_names(g, create_indexed_layer_plan(audit.keys_by_name, audit.min, audit.final)),
                             audit.is_valid, audit.errors, &artificial);
}

shared::Value deferred_audit_layers(std::shared_ptr<const IndexedAudit> audit) {
  return shared::deferred_text([audit = std::move(audit)] { return return_audit_layers(*audit); });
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
