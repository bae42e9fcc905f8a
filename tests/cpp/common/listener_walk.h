// Test support shared by the listener test programs: a Corvex text parsed
// with the recognizer and walked by the listener, and values rendered with
// node ids read as the text they stand for ("#A+B").
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/parser_host.h"
#include "components/parser/strict_syntax.h"
#include "components/parser/utils.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type.h"
#include "shared/json_writer.h"

namespace tarnwick::parser::testing {

struct ListenerWalk {
  std::shared_ptr<HostTree> tree;
  std::shared_ptr<GlobalListenerState> store;
  std::unique_ptr<Lorvask> listener;
  std::shared_ptr<StrictSyntaxCollector> collector;
};

// Parses and walks; fails the test on syntax errors. Listener errors
// propagate to the caller.
inline ListenerWalk parse_and_walk(const std::string &text, bool clean = true) {
  ListenerWalk w;
  HostParse parsed = parse_host_tree(clean ? clean_query(text) : text);
  EXPECT_TRUE(parsed.errors.as_list().empty()) << text << ": " << shared::to_json(parsed.errors);
  w.tree = parsed.tree;
  w.store = std::make_shared<GlobalListenerState>(lorvask_default_contexts());
  w.listener = std::make_unique<Lorvask>(w.store, nullptr);
  w.collector = init_strict_syntax_collector();
  if (w.tree) walk(*w.listener, w.tree->root(), true);
  return w;
}

// "#" + node text for the id of every node below `root` (error leaves apart).
inline void collect_node_ids(const Value &root, std::map<std::string, std::string> &ids) {
  std::vector<Value> stack{root};
  while (!stack.empty()) {
    Value v = stack.back();
    stack.pop_back();
    const WalkNode *n = walk_node(v);
    if (!n) continue;
    if (n->node_kind() != TreeNodeView::Kind::Error) ids.emplace(get_hash_native(v), "#" + n->getText());
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(*it);
  }
}

// `v` with ids replaced (in texts and map keys), types as "<type>",
// locations as [line, column] and the keys in `drop` left out of every map.
inline Value substitute_ids(const Value &v, const std::map<std::string, std::string> &ids,
                            const std::set<std::string> &drop = {}) {
  if (v.is_string()) {
    auto it = ids.find(v.as_string());
    return it == ids.end() ? v : Value(it->second);
  }
  if (v.is_list()) {
    ValueList out;
    for (const Value &e : v.as_list()) out.push_back(substitute_ids(e, ids, drop));
    return Value(std::move(out));
  }
  if (v.is_map()) {
    shared::ValueMap out;
    for (const auto &[k, e] : v.as_map())
      if (!drop.count(k)) out.set(ids.count(k) ? ids.at(k) : k, substitute_ids(e, ids, drop));
    return Value(std::move(out));
  }
  if (auto type = v.object_as<datamodel::Type>()) return Value("<" + type->str() + ">");
  if (auto loc = v.object_as<datamodel::Location>())
    return Value::list({loc->line ? Value(*loc->line) : Value(), loc->column ? Value(*loc->column) : Value()});
  return v;
}

}  // namespace tarnwick::parser::testing
