// Layered order, cycle report, explicit-node graph, bounds with isolation,
// plan, validation and audit, with differential checks of the fast forms
// against direct transcriptions of the rules over random small graphs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <unordered_set>

#include "../datamodel/test_support.h"
#include "components/translator/dag/graph.h"
#include "components/translator/dag/inline_depth.h"
#include "components/translator/dag/layers.h"
#include "dag_oracles.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace dag = tarnwick::translator::dag;
namespace sh = tarnwick::shared;
using Names = std::vector<std::string>;
using Deps = tarnwick::datamodel::FeatureDependencyList;

namespace {

std::string layers_text(const dag::LayerMap &m) {
  std::string out;
  for (const auto &[k, l] : m) out += k + "=" + std::to_string(l) + " ";
  return out;
}

std::string deps_text(const Deps &m) {
  std::string out;
  for (const auto &[k, deps] : m) {
    out += k + ":[";
    for (const auto &d : deps) out += d + ",";
    out += "] ";
  }
  return out;
}

// Outcome of the layered order: the layers, or the error code and message.
std::string layered(const Deps &d) {
  try {
    return layers_text(dag::get_topological_layers(d));
  } catch (const sh::CodedException &e) {
    return e.code() + ": " + e.message();
  } catch (const sh::KeyError &e) {
    return "KeyError " + e.key();
  }
}

}  // namespace

TEST(TopologicalLayers, LayersAndFailures) {
  const std::string cycles = "CYCLE-DETECTED: Some cycles have been detected in the dependency graph: ";
  struct Case {
    Deps deps;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{{"c", {"a", "b"}}, {"b", {"a"}}, {"a", {}}}, "a=0 b=1 c=2 "},
      {{{"a", {}}, {"b", {"a", "a"}}}, "a=0 b=1 "},
      // Within a wave, nodes stand in the order they became ready.
      {{{"r", {}}, {"z", {"r"}}, {"y", {"r"}}, {"x", {"y"}}}, "r=0 z=1 y=1 x=2 "},
      {{{"a", {"a"}}}, cycles + "['a']"},
      {{{"a", {"b"}}, {"b", {"a"}}, {"c", {}}}, cycles + "['a, b']"},
      {{{"x", {"y"}}, {"y", {"z"}}, {"z", {"x"}}, {"q", {"p"}}, {"p", {"q"}}}, cycles + "['p, q', 'x, y, z']"},
      {{{"a", {"b", "c"}}, {"b", {"a", "c"}}, {"c", {"a"}}, {"d", {"a"}}}, cycles + "['a, b, c']"},
      {{{"a", {"b"}}, {"b", {"a", "c"}}, {"c", {"b"}}},
       "TOPOLOGICAL-ORDER-INCOHERENCES1: The layer for some features are missing: {'a', 'b', 'c'}"},
      {{{"a", {"x"}}}, "KeyError x"},
      // Names print as the host prints them.
      {{{"it's", {"it's"}}}, cycles + "[\"it's\"]"},
  };
  for (const auto &c : cases) EXPECT_EQ(layered(c.deps), c.expected) << deps_text(c.deps);
}

TEST(CleanCycles, TableOfGraphs) {
  using Cycles = std::vector<Names>;
  struct Case {
    Deps graph;
    Cycles expected;
  } cases[] = {
      {{}, {}},
      {{{"a", {}}, {"b", {"a"}}}, {}},
      {{{"a", {"a"}}}, {{"a", "a"}}},
      {{{"a", {"b"}}, {"b", {"a"}}}, {{"a", "b", "a"}}},
      {{{"c", {"a"}}, {"a", {"b"}}, {"b", {"c"}}}, {{"a", "b", "c", "a"}}},
      {{{"a", {"b", "c"}}, {"b", {"c", "a"}}, {"c", {"a", "b"}}}, {{"a", "b", "c", "a"}}},
      {{{"a", {"b"}}, {"b", {"a", "c"}}, {"c", {"b"}}}, {}},
      {{{"a", {"x"}}}, {}},
      {{{"a", {"b", "b"}}, {"b", {"a"}}}, {{"a", "b", "a"}}},
  };
  for (const auto &c : cases) EXPECT_EQ(dag::find_clean_cycles(c.graph), c.expected) << deps_text(c.graph);

  auto two = dag::find_clean_cycles({{"a", {"b"}}, {"b", {"a"}}, {"p", {"p"}}});
  std::sort(two.begin(), two.end());
  EXPECT_EQ(two, (Cycles{{"a", "b", "a"}, {"p", "p"}}));
}

TEST(ExplicitGraph, ExamplesAndTotalDeps) {
  auto filtered = [](const Deps &d, const Names &e) { return deps_text(dag::filter_dag_preserve_dependencies(d, e)); };
  EXPECT_EQ(filtered({{"A", {"X"}}}, {"B", "A"}), "B:[] A:[] ");
  EXPECT_EQ(filtered({{"A", {"X"}}, {"X", {"Y"}}, {"Y", {"B"}}, {"B", {}}}, {"A", "B"}), "A:[B,] B:[] ");
  EXPECT_EQ(filtered({{"A", {"X", "B"}}, {"X", {"B"}}, {"B", {}}}, {"A", "B"}), "A:[B,] B:[] ");
  EXPECT_EQ(filtered({{"A", {"X"}}, {"X", {"A"}}}, {"A"}), "A:[A,] ");
  EXPECT_EQ(filtered({{"A", {"X"}}, {"X", {"Y", "C"}}, {"Y", {"X", "D"}}, {"C", {}}, {"D", {}}}, {"A", "A", "D", "C"}),
            "A:[D,C,] D:[] C:[] ");
  // First-meet order of a depth-first walk, lists in order.
  EXPECT_EQ(filtered({{"A", {"X", "C"}}, {"X", {"D", "B"}}, {"B", {}}, {"C", {}}, {"D", {}}}, {"A", "B", "C", "D"}),
            "A:[D,B,C,] B:[] C:[] D:[] ");
  // Lists longer than a handful of names keep first-meet order and no
  // repeats, through intermediaries and directly.
  {
    Deps wide;
    Names explicit_nodes{"A"};
    Names x_reads, expected;
    for (int i = 0; i < 20; ++i) {
      const std::string e = "E" + std::to_string(i);
      wide.set(e, {});
      explicit_nodes.push_back(e);
      x_reads.push_back(e);
      expected.push_back(e);
    }
    x_reads.insert(x_reads.end(), {"Y", "E3", "E0"});
    wide.set("X", x_reads);
    wide.set("Y", {"E19", "E20", "E0"});
    wide.set("E20", {});
    explicit_nodes.push_back("E20");
    expected.push_back("E20");
    Names a_reads = expected;
    a_reads.insert(a_reads.begin(), "X");
    a_reads.push_back("E5");
    wide.set("A", {"X", "E7", "Y"});
    wide.set("B", a_reads);
    explicit_nodes.push_back("B");
    auto got = dag::filter_dag_preserve_dependencies(wide, explicit_nodes);
    EXPECT_EQ(*got.find("A"), expected);
    EXPECT_EQ(*got.find("B"), expected);
  }

  Deps natural{{"A", {"B"}}, {"B", {}}};
  Deps artificial{{"A", {"C"}}, {"D", {}}};
  EXPECT_EQ(deps_text(dag::compute_total_deps(natural, artificial)), "A:[B,C,] B:[] D:[] ");
  EXPECT_EQ(dag::compute_total_deps(natural, {}), natural);
}

TEST(ExplicitGraph, MatchesPathSearchOnRandomGraphs) {
  std::mt19937 rng(23);
  for (int round = 0; round < 3000; ++round) {
    int n = 1 + rng() % 8;
    Deps d;
    Names all;
    for (int i = 0; i < n; ++i) all.push_back(std::string(1, static_cast<char>('a' + i)));
    for (int i = 0; i < n; ++i) {
      if (rng() % 6 == 0) continue;  // some names only stand in lists
      Names deps;
      int k = rng() % 4;
      for (int j = 0; j < k; ++j) deps.push_back(all[rng() % n]);
      d.set(all[i], deps);
    }
    Names explicit_nodes;
    for (int i = 0; i < n; ++i)
      if (rng() % 3 == 0) explicit_nodes.push_back(all[rng() % n]);
    auto fast = dag::filter_dag_preserve_dependencies(d, explicit_nodes);
    auto slow = layers_oracle::filter(d, explicit_nodes);
    ASSERT_EQ(fast.size(), slow.size()) << deps_text(d);
    size_t i = 0;
    for (const auto &[k, deps] : fast) {
      EXPECT_EQ(k, slow[i].first);
      std::set<std::string> got(deps.begin(), deps.end());
      EXPECT_EQ(got.size(), deps.size()) << "repeats for " << k;
      EXPECT_EQ(got, slow[i].second) << deps_text(d) << " node " << k;
      ++i;
    }
  }
}

TEST(LayerBounds, ChainsAndIsolationExamples) {
  Deps chain{{"A", {}}, {"B", {"A"}}, {"C", {"B"}}};
  auto b = dag::compute_layer_bounds(chain, {"C"});
  EXPECT_TRUE(b.artificial_deps.empty());
  EXPECT_EQ(layers_text(b.min_layers), "A=0 B=1 C=2 ");
  EXPECT_EQ(layers_text(b.max_layers_natural), "A=0 B=1 C=2 ");
  EXPECT_EQ(layers_text(b.max_layers_final), "A=0 B=1 C=2 ");
  auto b2 = dag::compute_layer_bounds(chain, {"A", "C"});
  EXPECT_EQ(layers_text(b2.max_layers_final), "A=2 B=1 C=2 ");
  // A final node that is not a node of the map becomes a key.
  EXPECT_EQ(layers_text(dag::compute_layer_bounds(chain, {"Z"}).max_layers_final), "A=0 B=1 C=2 Z=2 ");

  Deps two_dependents{{"n", {}}, {"x", {"n"}}, {"y", {"x", "n"}}};
  EXPECT_EQ(*dag::compute_layer_bounds(two_dependents, {"y"}).max_layers_natural.find("n"), 1);

  // Isolated node alone in its wave: no edge, but every key is listed.
  auto alone = dag::compute_layer_bounds(chain, {"C"}, {"B"});
  EXPECT_EQ(deps_text(alone.artificial_deps), "A:[] B:[] C:[] ");

  // I with P then Q: P follows I, then Q.
  Deps wave{{"I", {}}, {"P", {}}, {"Q", {}}};
  EXPECT_EQ(deps_text(dag::add_isolation_constraints(wave, {"I"})), "I:[] P:[I,] Q:[I,] ");
  EXPECT_EQ(deps_text(dag::add_isolation_constraints({{"I", {}}, {"J", {}}}, {"I", "J"})), "I:[] J:[I,] ");
  EXPECT_EQ(error_code_of([] { dag::add_isolation_constraints({{"a", {"a"}}}, {"a"}); }), "CYCLE-DETECTED");
}

TEST(LayerBounds, NineNodeExample) {
  Deps d{{"a", {}},         {"b", {}},    {"c", {"a"}}, {"d", {"a"}}, {"e", {"c", "d"}},
         {"f", {"b"}},      {"g", {"e"}}, {"h", {"f"}}, {"i", {"g", "h"}}};
  auto b = dag::compute_layer_bounds(d, {"g", "i", "f"}, {"h", "d"});
  EXPECT_EQ(deps_text(b.artificial_deps), "a:[] b:[] c:[d,] d:[] e:[h,] f:[d,] g:[] h:[] i:[] ");
  EXPECT_EQ(layers_text(b.min_layers), "a=0 b=0 d=1 c=2 f=2 h=3 e=4 g=5 i=6 ");
  EXPECT_EQ(layers_text(b.max_layers_natural), "a=1 b=1 c=3 d=3 e=4 f=2 g=5 h=5 i=6 ");
  EXPECT_EQ(layers_text(b.max_layers_final), "a=1 b=1 c=3 d=3 e=4 f=6 g=6 h=5 i=6 ");
  // The edges come one per pass in the order c on d, f on d, e on h: the
  // pass-by-pass form gives the same map.
  EXPECT_EQ(b.artificial_deps, layers_oracle::isolation_pass_by_pass(d, {"h", "d"}));

  auto plan = dag::create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final);
  dag::LayerPlan expected{{0, {{"a", "b"}, {}}},         {1, {{"d"}, {"a", "b"}}}, {2, {{"c", "f"}, {"d"}}},
                          {3, {{"h"}, {"c", "d", "f"}}}, {4, {{"e"}, {"f", "h"}}}, {5, {{"g"}, {"f", "h"}}},
                          {6, {{"i"}, {"f", "g"}}}};
  EXPECT_EQ(plan, expected);
}

namespace {

// A random acyclic map with its keys in random order.
Deps random_dag(std::mt19937 &rng, Names &all) {
  int n = 1 + rng() % 9;
  all.clear();
  for (int i = 0; i < n; ++i) all.push_back(std::string(1, static_cast<char>('a' + i)));
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  Deps d;
  for (int i : order) {
    Names deps;
    if (i > 0) {
      int k = rng() % 4;
      for (int j = 0; j < k; ++j) deps.push_back(all[rng() % i]);
    }
    d.set(all[i], deps);
  }
  return d;
}

}  // namespace

TEST(LayerBounds, OneSweepMatchesPassByPassOnRandomGraphs) {
  std::mt19937 rng(1923);
  for (int round = 0; round < 3000; ++round) {
    Names all;
    Deps d = random_dag(rng, all);
    Names isolated, finals;
    for (const auto &n : all) {
      if (rng() % 3 == 0) isolated.push_back(n);
      if (rng() % 3 == 0) finals.push_back(n);
    }
    std::shuffle(isolated.begin(), isolated.end(), rng);
    if (finals.empty()) finals.push_back(all.back());
    auto b = dag::compute_layer_bounds(d, finals, isolated);
    Deps oracle = layers_oracle::isolation_pass_by_pass(d, isolated);
    ASSERT_EQ(b.artificial_deps, oracle) << deps_text(d);
    auto total = dag::compute_total_deps(d, oracle);
    EXPECT_EQ(b.min_layers, dag::get_topological_layers(total));
    // Isolated nodes sit alone in their layers.
    std::map<int64_t, int> per_layer;
    for (const auto &[n, l] : b.min_layers) ++per_layer[l];
    for (const auto &n : isolated) EXPECT_EQ(per_layer[*b.min_layers.find(n)], 1) << deps_text(d);

    auto plan = dag::create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final);
    EXPECT_EQ(plan, layers_oracle::plan(b.min_layers, b.max_layers_final));
    auto verdict = dag::validate_layer_plan(plan, d, finals, &b.artificial_deps);
    EXPECT_TRUE(verdict.is_valid) << deps_text(d) << (verdict.errors.empty() ? "" : verdict.errors[0]);

    // A damaged plan: the consumer check agrees with the scan of later layers.
    int64_t L = rng() % plan.size();
    plan[L].reported.push_back(all[rng() % all.size()]);
    std::sort(plan[L].reported.begin(), plan[L].reported.end());
    plan[L].reported.erase(std::unique(plan[L].reported.begin(), plan[L].reported.end()), plan[L].reported.end());
    auto damaged = dag::validate_layer_plan(plan, d, finals, &b.artificial_deps);
    Names got;
    for (const auto &e : damaged.errors)
      if (e.ends_with("reported but never consumed")) got.push_back(e);
    EXPECT_EQ(got, layers_oracle::never_consumed(plan, total, finals)) << deps_text(d);
  }
}

// Chains in nodes, the first node finished at the longest, and the nodes
// where a chain written in place reaches the bound, with and without edges.
TEST(DependencyDepths, ChainsAndCuts) {
  struct Row {
    Deps deps;
    std::unordered_set<std::string> explicit_nodes;
    size_t bound;
    size_t longest;
    std::string deepest;
    Names cuts;
  };
  const Row rows[] = {
      {{{"a", {}}, {"b", {}}}, {"a"}, 1, 1, "a", {"b"}},
      {{{"a", {}}, {"b", {}}}, {"a"}, 100, 1, "a", {}},
      {{{"c", {"b"}}, {"b", {"a"}}, {"a", {}}}, {"c"}, 2, 3, "c", {"b"}},
      {{{"c", {"b"}}, {"b", {"a"}}, {"a", {}}}, {"c", "b"}, 2, 3, "c", {}},
      {{}, {}, 1, 0, "", {}},
  };
  for (const Row &r : rows) {
    const dag::DependencyDepths d = dag::dependency_depths(r.deps, r.explicit_nodes, r.bound);
    EXPECT_EQ(d.longest, r.longest) << deps_text(r.deps);
    EXPECT_EQ(d.deepest, r.deepest) << deps_text(r.deps);
    EXPECT_EQ(d.cuts, r.cuts) << deps_text(r.deps);
    EXPECT_FALSE(d.cyclic);
  }
}

TEST(LayerPlan, ValidationTexts) {
  Deps chain{{"A", {}}, {"B", {"A"}}, {"C", {"B"}}};
  auto b = dag::compute_layer_bounds(chain, {"A", "C"});
  auto plan = dag::create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final);
  EXPECT_EQ(plan, (dag::LayerPlan{{0, {{"A"}, {}}}, {1, {{"B"}, {"A"}}}, {2, {{"C"}, {"A"}}}}));
  EXPECT_TRUE(dag::validate_layer_plan(plan, chain, {"A", "C"}).is_valid);
  EXPECT_TRUE(dag::create_layer_plan({}, {}, {}).empty());

  struct Case {
    dag::LayerPlan plan;
    Deps deps;
    Names finals;
    Names errors;
  } cases[] = {
      {{}, chain, {"C"}, {"Empty plan"}},
      {{{0, {{"A"}, {"X"}}}},
       {{"A", {}}, {"X", {}}},
       {"A"},
       {"Layer 0: cannot report nodes {'X'} - nothing computed yet", "Layer 0: node 'X' reported but not available",
        "Nodes {'X'} never computed", "Layer 0: node 'X' reported but never consumed"}},
      {{{0, {{"A"}, {}}}, {1, {{"X"}, {"X"}}}},
       {{"A", {}}, {"X", {"A"}}},
       {"X"},
       {"Layer 1: nodes {'X'} are both computed and reported"}},
      {{{0, {{"A", "B"}, {}}}, {1, {{"C"}, {"B"}}}},
       {{"A", {}}, {"B", {}}, {"C", {"A"}}},
       {"C"},
       {"Layer 1: node 'B' reported but never consumed"}},
      {{{0, {{"A", "B"}, {}}}, {1, {{"A"}, {}}}},
       {{"A", {"B"}}, {"B", {}}},
       {"A", "Z"},
       {"Layer 0: node 'A' has dependencies ['B'] but none can be available yet",
        "Layer 0: node 'A' computed but dependencies {'B'} not available from previous layer",
        "Layer 1: nodes {'A'} computed multiple times", "Final nodes {'Z'} not available in last layer 1"}},
      {{{0, {{"A"}, {}}}, {1, {{"Q"}, {}}}},
       {{"A", {}}, {"B", {"A"}}},
       {"Q"},
       {"Nodes {'B'} never computed", "Unknown nodes {'Q'} computed"}},
      // Lists out of order or with repeats are read as their sorted distinct names.
      {{{0, {{"A"}, {}}}, {1, {{"C", "B"}, {"Y", "X", "Y"}}}},
       {{"A", {}}, {"B", {"W"}}, {"C", {"Z"}}, {"X", {}}, {"Y", {}}},
       {"B", "C"},
       {"Layer 1: node 'X' reported but not available", "Layer 1: node 'Y' reported but not available",
        "Layer 1: node 'B' computed but dependencies {'W'} not available from previous layer",
        "Layer 1: node 'C' computed but dependencies {'Z'} not available from previous layer",
        "Nodes {'X', 'Y'} never computed", "Layer 1: node 'X' reported but never consumed",
        "Layer 1: node 'Y' reported but never consumed"}},
  };
  for (const auto &c : cases) EXPECT_EQ(dag::validate_layer_plan(c.plan, c.deps, c.finals).errors, c.errors);

  // Artificial edges count as dependencies.
  dag::LayerPlan flat{{0, {{"A", "B"}, {}}}};
  Deps two{{"A", {}}, {"B", {}}};
  Deps artificial{{"A", {}}, {"B", {"A"}}};
  EXPECT_EQ(dag::validate_layer_plan(flat, two, {"A", "B"}, &artificial).errors,
            (Names{"Layer 0: node 'B' has dependencies ['A'] but none can be available yet",
                   "Layer 0: node 'B' computed but dependencies {'A'} not available from previous layer"}));
}

TEST(Audit, NineNodeExampleGolden) {
  const std::string text = dag::non_trivial_test_text();
  const std::string path = std::string(TW_TEST_DATA_DIR) + "/nine_node_audit.golden.txt";
  if (std::getenv("TW_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
}

TEST(Audit, SectionsFollowTheirInputs) {
  Deps d{{"A", {}}, {"B", {"A"}}, {"L", {}}};
  auto b = dag::compute_layer_bounds(d, {"B"});
  auto plan = dag::create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final);
  std::string without = dag::return_audit_layers(d, {"B"}, {}, b.min_layers, b.max_layers_natural,
                                                 b.max_layers_final, plan, true, {}, &b.artificial_deps);
  EXPECT_EQ(without.find("Artificial"), std::string::npos);
  EXPECT_EQ(without.find("  L:"), std::string::npos);  // read by none, not final
  EXPECT_TRUE(without.ends_with("\n\n\nPlan valid: True"));
  Deps artificial{{"A", {}}, {"B", {}}, {"L", {}}};
  std::string with = dag::return_audit_layers(d, {"B"}, {"L"}, b.min_layers, b.max_layers_natural,
                                              b.max_layers_final, plan, false, {"x"}, &artificial);
  EXPECT_NE(with.find("\n\nArtificial dependencies for isolation:\n\nNodes extended"), std::string::npos);
  EXPECT_TRUE(with.ends_with("Plan valid: False\nErrors:\n  - x"));
}

TEST(Audit, JsonPartsAreTheStandardJsonOfTheirMaps) {
  // Keys sorted by bytes and escaped as the host escapes them; empty lists
  // and maps written as such.
  Deps d{{"b", {"a", "\u00e9\"q"}}, {"a", {}}, {"\u00e9\"q", {"a"}}};
  auto b = dag::compute_layer_bounds(d, {"b"});
  auto plan = dag::create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final);
  const std::string text = dag::return_audit_layers(d, {"b"}, {}, b.min_layers, b.max_layers_natural,
                                                    b.max_layers_final, plan, true, {}, &b.artificial_deps);
  sh::ValueMap deps, min_layers;
  for (const auto &[k, names] : d) {
    sh::ValueList l;
    for (const auto &n : names) l.emplace_back(n);
    deps.set(k, sh::Value(std::move(l)));
  }
  for (const auto &[k, layer] : b.min_layers) min_layers.set(k, sh::Value(layer));
  EXPECT_NE(text.find("Column dependencies: " + sh::pprint(sh::Value(std::move(deps))) + "\nFinal nodes: [\n    \"b\"\n]\nIsolated nodes: []\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Min layers: " + sh::pprint(sh::Value(std::move(min_layers))) + "\n"), std::string::npos) << text;
  const Deps empty;
  const dag::LayerMap no_layers;
  const std::string bare =
      dag::return_audit_layers(empty, {"b"}, {}, no_layers, no_layers, no_layers, {}, true, {}, nullptr);
  EXPECT_TRUE(bare.starts_with("Column dependencies: {}\nFinal nodes: [\n    \"b\"\n]\nIsolated nodes: []\n\nMin layers: {}\n"))
      << bare;
}

TEST(Adversarial, DiamondLadder) {
  // A diamond ladder of 40 levels with only its ends explicit.
  Deps ladder{{"x0", {}}};
  for (int k = 1; k <= 40; ++k) {
    std::string prev = "x" + std::to_string(k - 1);
    ladder.set("p" + std::to_string(k), {prev});
    ladder.set("m" + std::to_string(k), {prev});
    ladder.set("x" + std::to_string(k), {"p" + std::to_string(k), "m" + std::to_string(k)});
  }
  auto filtered = dag::filter_dag_preserve_dependencies(ladder, {"x40", "x0"});
  EXPECT_EQ(deps_text(filtered), "x40:[x0,] x0:[] ");
  auto b = dag::compute_layer_bounds(filtered, {"x40"});
  EXPECT_EQ(dag::create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final).size(), 2u);

}

TEST(Adversarial, TwoJoinedGroups) {
  // Two groups of 15 that each read the rest of their group, joined
  // through one shared feature: no cycle passes through all of them.
  Deps groups;
  Names members;
  for (char g : {'a', 'b'}) {
    Names group;
    for (int i = 0; i < 15; ++i) group.push_back(std::string(1, g) + (i < 10 ? "0" : "") + std::to_string(i));
    for (const auto &n : group) {
      Names others;
      for (const auto &o : group)
        if (o != n) others.push_back(o);
      if (n == group[0]) others.push_back("s");
      groups.set(n, others);
      members.push_back(n);
    }
  }
  groups.set("s", {"a00", "b00"});
  members.push_back("s");
  std::sort(members.begin(), members.end());
  std::string text;
  for (const auto &m : members) text += (text.empty() ? "" : ", ") + m;
  EXPECT_EQ(error_message_of([&] { dag::get_topological_layers(groups); }),
            "Some cycles have been detected in the dependency graph: ['" + text + "']");
  EXPECT_TRUE(dag::find_clean_cycles(groups).empty());

}

TEST(Adversarial, LongRing) {
  // A ring of 200,000 features.
  Deps ring;
  const int n = 200000;
  for (int i = 0; i < n; ++i) ring.set("f" + std::to_string(i), {"f" + std::to_string((i + 1) % n)});
  EXPECT_EQ(error_code_of([&] { dag::get_topological_layers(ring); }), "CYCLE-DETECTED");
  auto cycles = dag::find_clean_cycles(ring);
  ASSERT_EQ(cycles.size(), 1u);
  EXPECT_EQ(cycles[0].size(), static_cast<size_t>(n + 1));
}

// The check over a graph's ids reads the graph's own lists (a name that is
// no key lists nothing), then the artificial ones, as the check by name
// reads the maps: the same texts for the same plans.
TEST(LayerPlan, ValidationByIdReadsAsByName) {
  const Deps artificial{{"A", {}}, {"B", {"A"}}};
  struct Case {
    dag::LayerPlan plan;
    Deps deps;
    Names finals;
    const Deps *artificial = nullptr;
  } cases[] = {
      {{{0, {{"A"}, {"X"}}}}, {{"A", {}}, {"X", {}}}, {"A"}},
      {{{0, {{"A"}, {}}}, {1, {{"X"}, {"X"}}}}, {{"A", {}}, {"X", {"A"}}}, {"X"}},
      {{{0, {{"A", "B"}, {}}}, {1, {{"C"}, {"B"}}}}, {{"A", {}}, {"B", {}}, {"C", {"A"}}}, {"C"}},
      {{{0, {{"A", "B"}, {}}}, {1, {{"A"}, {}}}}, {{"A", {"B"}}, {"B", {}}}, {"A", "Z"}},
      {{{0, {{"A"}, {}}}, {1, {{"B"}, {"A"}}}}, {{"A", {}}, {"B", {"W"}}}, {"B"}},
      {{{0, {{"A", "B"}, {}}}}, {{"A", {}}, {"B", {}}}, {"A", "B"}, &artificial},
      {{{0, {{"A"}, {}}}, {1, {{"B"}, {"A"}}}}, {{"A", {}}, {"B", {}}}, {"A", "B"}, &artificial},
  };
  for (const auto &c : cases) {
    const dag::IndexedGraph g(c.deps);
    dag::IndexedPlan plan;
    for (const auto &[layer, entry] : c.plan) {
      dag::IndexedPlanLayer &l = plan.emplace_back();
      l.layer = layer;
      for (const auto &n : entry.computed) l.computed.push_back(*g.find(n));
      for (const auto &n : entry.reported) l.reported.push_back(*g.find(n));
    }
    dag::NodeIds final_ids;
    for (const auto &f : c.finals) final_ids.push_back(g.find(f) ? *g.find(f) : static_cast<uint32_t>(-1));
    std::vector<dag::NodeIds> extra(g.keys());
    if (c.artificial)
      for (uint32_t k = 0; k < g.keys(); ++k)
        for (const auto &n : *c.artificial->find(g.name(k))) extra[k].push_back(*g.find(n));
    const dag::PlanVerdict by_name = dag::validate_layer_plan(c.plan, c.deps, c.finals, c.artificial);
    const dag::PlanVerdict by_id = dag::validate_layer_plan(plan, g, c.artificial ? &extra : nullptr, c.finals, final_ids);
    EXPECT_EQ(by_id.errors, by_name.errors) << deps_text(c.deps);
    EXPECT_EQ(by_id.is_valid, by_name.is_valid) << deps_text(c.deps);
  }
}

// The name set answers as a set of texts would, across its growth and for
// names that share a prefix, differ in length only or are empty; each name
// keeps the id of its first insertion.
TEST(NameSet, AnswersAsASetOfTexts) {
  std::mt19937 rng(7);
  std::vector<std::string> names = {"", "a", "ab", std::string("a\0b", 3), "UNNAMED_FEATURE_1", "UNNAMED_FEATURE_10"};
  for (int i = 0; i < 3000; ++i) names.push_back("feature_" + std::to_string(rng() % 1500));
  tarnwick::translator::dag::NameSet set;
  std::set<std::string> oracle;
  std::map<std::string, uint32_t> first_id;
  for (const auto &n : names) {
    EXPECT_EQ(set.contains(n), oracle.contains(n)) << n;
    EXPECT_EQ(set.insert(n), oracle.insert(n).second) << n;
    first_id.try_emplace(n, static_cast<uint32_t>(first_id.size()));
  }
  EXPECT_EQ(set.size(), oracle.size());
  for (const auto &[n, id] : first_id) {
    const uint32_t *found = set.id_of(n);
    ASSERT_NE(found, nullptr) << n;
    EXPECT_EQ(*found, id) << n;
    EXPECT_EQ(set.insert_id(n), std::make_pair(id, false)) << n;
  }
  for (const char *absent : {"feature_", "feature_1500", "UNNAMED_FEATURE_", "b"})
    EXPECT_FALSE(set.contains(absent)) << absent;
}

// Lists of ids end to end read as the lists appended, from none at all; a
// graph given fewer lists than keys reads the others as empty, and one
// whose names are moved out is left empty.
TEST(IdLists, ListsEndToEndAndTheGraphOverThem) {
  dag::IdLists lists;
  EXPECT_EQ(lists.size(), 0u);
  const std::vector<dag::NodeIds> appended = {{}, {3, 1}, {}, {2}};
  for (const dag::NodeIds &l : appended) {
    lists.ids.insert(lists.ids.end(), l.begin(), l.end());
    lists.close_list();
  }
  ASSERT_EQ(lists.size(), appended.size());
  for (size_t i = 0; i < appended.size(); ++i)
    EXPECT_EQ(dag::NodeIds(lists[i].begin(), lists[i].end()), appended[i]) << i;

  const std::string a = "a", b = "b", c = "c";
  dag::IdLists first;
  first.ids = {1};
  first.close_list();
  dag::IndexedGraph g({&a, &b, &c}, std::move(first));
  EXPECT_EQ(dag::NodeIds(g.deps(0).begin(), g.deps(0).end()), dag::NodeIds{1});
  EXPECT_TRUE(g.deps(1).empty());
  EXPECT_TRUE(g.deps(2).empty());
  EXPECT_TRUE(g.closed());
  EXPECT_FALSE(g.edgeless());
  const dag::IndexedGraph none({&a, &b}, dag::IdLists{});
  EXPECT_TRUE(none.edgeless());
  EXPECT_TRUE(none.deps(1).empty());

  const std::vector<const std::string *> names = g.release_names();
  EXPECT_EQ(names, (std::vector<const std::string *>{&a, &b, &c}));
  EXPECT_EQ(g.size(), 0u);
  EXPECT_EQ(g.keys(), 0u);
  EXPECT_TRUE(g.deps(0).empty());
  EXPECT_EQ(g.find("a"), nullptr);
}

// A spare comes back empty with the storage its last use left; one taken
// while another is held has storage of its own; one grown too large is
// not kept.
TEST(SpareVector, TakenEmptyWithItsStorageAndNeverShared) {
  const uint32_t *storage = nullptr;
  {
    dag::SpareVector<uint32_t> first;
    (*first).assign(100, 7);
    storage = (*first).data();
  }
  {
    dag::SpareVector<uint32_t> again;
    EXPECT_TRUE((*again).empty());
    EXPECT_GE((*again).capacity(), 100u);
    EXPECT_EQ((*again).data(), storage);
    dag::SpareVector<uint32_t> inner;
    (*inner).push_back(1);
    EXPECT_NE((*inner).data(), (*again).data());
    (*again).assign(size_t{1} << 20, 0);  // past what is kept
  }
  dag::SpareVector<uint32_t> taken, next;
  EXPECT_LT((*taken).capacity(), size_t{1} << 20);
  EXPECT_LT((*next).capacity(), size_t{1} << 20);
}
