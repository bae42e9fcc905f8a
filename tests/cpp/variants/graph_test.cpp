// Node names, the walk under contexts, serialized-array rewriting and node
// analysis, over graphs given as tables.
#include "components/translator/rewrites/variant_naming.h"
#include "components/translator/rewrites/variant_walk.h"
#include "variant_fixtures.h"

namespace {

using namespace tw_test;
using DagNodes = std::vector<std::pair<std::string, int64_t>>;

// Checks how the rewrite names context nodes, walks a graph, rewrites serialized arrays and wires
// parameters to nodes, by comparing exact identifiers, order and depth. The graph tests fill a
// TableLookups with rows of name, function, parameters and optional replacement context, and
// traverse_dag_with_contexts turns start names into dag_nodes and node_contexts. node_analysis
// then takes both results together with the same table and picks a node for each parameter.
// Identifiers tie these steps together, since a node's name and its context are joined by __CTX_
// and the context map is keyed by that text. The last test skips the walk and hands node_analysis
// nodes and contexts made by hand, to reach choices that are missing or ambiguous.
TEST(NodeNames, ContextSuffixSortedAndSanitized) {
  struct Case {
    std::string base;
    rw::ContextMap context;
    std::string expected;
  };
  // Pairs are sorted by key, so both insertion orders of a and b give one identifier. Dashes
  // become underscores in values but stay in keys: {k-1: v-1} gives k-1_v_1. An empty context adds
  // no suffix and leaves the dash in rev-x alone.
  const std::vector<Case> cases = {
      {"rev-x", {}, "rev-x"},
      {"f", ctx({{"b", "y-1"}, {"a", "x"}}), "f__CTX_a_x_b_y_1"},
      {"f", ctx({{"a", "x"}, {"b", "y-1"}}), "f__CTX_a_x_b_y_1"},
      {"f", ctx({{"k-1", "v-1"}}), "f__CTX_k-1_v_1"},
      {"f", ctx({{"p", "#AB-CD:BIGINT_-1"}}), "f__CTX_p_#AB_CD:BIGINT__1"},
      // Code-point order: "Z" < "a" < "é".
      {"f", ctx({{"\xc3\xa9", "1"}, {"a", "2"}, {"Z", "3"}}), "f__CTX_Z_3_a_2_\xc3\xa9_1"},
  };
  for (const auto &c : cases) EXPECT_EQ(rw::create_unique_node_name(c.base, c.context), c.expected);
  // The name is cut at the first marker, so a second __CTX_ further on does not lengthen it to
  // f__CTX_a_x.
  EXPECT_EQ(rw::node_feature_name("f__CTX_a_x__CTX_b"), "f");
  EXPECT_EQ(rw::node_feature_name("plain"), "plain");
}

TEST(NodeNames, FilterOutDuplicatesAndReverseMapping) {
  using Sets = dm::OrderedMap<rw::NameSet>;
  Sets groups{{"first", {"A"}}, {"second", {"A"}}, {"third", {"B"}}};
  // A set that occurs twice removes both of its groups, the first one included, so {A}, {A}, {B}
  // leaves just third.
  EXPECT_EQ(rw::filter_out_duplicates(groups).keys(), Names{"third"});
  // Sets compare without regard to order, so {A, B} and {B, A} count as duplicates and nothing
  // remains.
  EXPECT_TRUE(rw::filter_out_duplicates(Sets{{"first", {"A", "B"}}, {"second", {"B", "A"}}}).empty());
  EXPECT_TRUE(rw::filter_out_duplicates(Sets{}).empty());

  dm::OrderedMap<std::string> canonical{{"p", "c"}, {"q", "c"}, {"r", "d"}, {"c", "c"}};
  const auto reversed = rw::reverse_mapping(canonical);
  // Values become keys in the order they are first met, and each list keeps the order of the
  // original keys. An entry that maps to itself, like c, stays in its own list.
  EXPECT_EQ(reversed.keys(), (Names{"c", "d"}));
  EXPECT_EQ(*reversed.find("c"), (Names{"p", "q", "c"}));
  EXPECT_EQ(*reversed.find("d"), Names{"r"});
}

// B := ADD(X, Z); M := NEG(B); V := VARIANT(M, X -> Y); X, Y, Z inputs.
TableLookups example_graph() {
  TableLookups g;
  // V's row holds the resolved variant: the function and parameter of its base M, plus the context
  // {X: Y}. That is why M has a row here but gets no node in the walks below.
  g.add("B", "ADD", {"X", "Z"}).add("M", "NEG", {"B"}).add("V", "NEG", {"B"}, ctx({{"X", "Y"}}));
  g.add("X", "INPUT").add("Y", "INPUT").add("Z", "INPUT");
  return g;
}

TEST(Walk, BreadthFirstWithContexts) {
  TableLookups g = example_graph();
  const rw::DagWalk walk = rw::traverse_dag_with_contexts({"B", "V", "B"}, g);
  // V adds its own {X: Y} to its identifier at depth 0, and the context passes down to B and from
  // there to both inputs. X below that B is replaced and appears as Y, while Z keeps its name but
  // still gets the suffix.
  EXPECT_EQ(walk.dag_nodes, (DagNodes{{"B", 0},
                                      {"V__CTX_X_Y", 0},
                                      {"X", 1},
                                      {"Z", 1},
                                      {"B__CTX_X_Y", 1},
                                      {"Y__CTX_X_Y", 2},
                                      {"Z__CTX_X_Y", 2}}));
  // A node reached without any replacement has an empty context entry, not a missing one;
  // node_analysis fails on a missing one.
  EXPECT_TRUE(walk.node_contexts.find("B")->empty());
  EXPECT_TRUE(rw::same_context(*walk.node_contexts.find("Y__CTX_X_Y"), ctx({{"X", "Y"}})));
  // Asked once per queued entry, visited or not (B is listed twice).
  EXPECT_EQ(g.replacement_calls, 8);

  TableLookups none;
  EXPECT_TRUE(rw::traverse_dag_with_contexts({}, none).dag_nodes.empty());
}

TEST(Walk, ResolutionArraysOverridesAndCycles) {
  TableLookups g;
  // An outer variant {X: Y, Y: W}; a nested variant that replaces X again.
  g.add("OUT", "ADD", {"X", "IN"}, ctx({{"X", "Y"}, {"Y", "W"}}));
  // IN inherits {X: Y, Y: W} from OUT and lays its own {X: Z} over it. The result is {X: Z, Y: W}:
  // the same key is overridden and the other entry survives.
  g.add("IN", "NEG", {"X"}, ctx({{"X", "Z"}}));
  // An array parameter: a name, a literal and a nested array.
  g.add("ARR", "ARRAY_CONSTRUCTOR", {"[\"P\", \"#00:BIGINT_1\", \"[\\\"Q\\\"]\"]"});
  // A cycle.
  g.add("C1", "NEG", {"C2"}).add("C2", "NEG", {"C1"});
  const rw::DagWalk walk = rw::traverse_dag_with_contexts({"OUT", "ARR", "C1"}, g);
  Names ids;
  for (const auto &[id, depth] : walk.dag_nodes) ids.push_back(id);
  // The array parameter yields P and the nested array's text as nodes, while the literal is
  // skipped. C2 leads back to C1, which is already visited, so the cycle ends there.
  EXPECT_EQ(ids, (Names{"OUT__CTX_X_Y_Y_W", "ARR", "C1",
                        // X resolves to Y once, not on to W.
                        "Y__CTX_X_Y_Y_W", "IN__CTX_X_Z_Y_W", "P", "[\"Q\"]", "C2",
                        // Below IN, its own X -> Z wins.
                        "Z__CTX_X_Z_Y_W"}));
}

TEST(ArrayIdentifiers, ReadTransformAndReplace) {
  rw::ContextualizedNodes nodes;
  dm::OrderedMap<rw::ContextMap> contexts;
  // Fills both maps under one identifier, because the transformation finds candidates by name in
  // nodes and reads their contexts from contexts. The order of the calls matters, since the last
  // qualifying node is chosen.
  auto add = [&](const std::string &id, const std::string &name, rw::ContextMap c) {
    nodes.add(id, name, c);
    contexts.set(id, c);
  };
  add("Y__CTX_X_Y", "Y", ctx({{"X", "Y"}}));
  add("Z__CTX_X_Y", "Z", ctx({{"X", "Y"}}));
  add("Z__CTX_A_1_X_Y", "Z", ctx({{"X", "Y"}, {"A", "1"}}));
  add("W__CTX_X_Q", "W", ctx({{"X", "Q"}}));

  const std::string array = "[\"X\", \"Z\", \"#0A:BIGINT_1\", \"W\", \"V\"]";
  EXPECT_EQ(rw::get_identifiers_from_array(array), (Names{"X", "Z", "W", "V"}));
  // A nested array comes back as one unescaped text, the number is left out, and repeated names
  // are kept.
  EXPECT_EQ(rw::get_identifiers_from_array("[\"[\\\"a\\\"]\", 1, \"a\", \"a\"]"), (Names{"[\"a\"]", "a", "a"}));
  // A name, a literal and an unclosed bracket are not arrays, so the reader finds nothing in them
  // and both rewriters return the text unchanged.
  for (const std::string plain : {"X", "#0A:BIGINT_1", "[1, 2"}) {
    EXPECT_TRUE(rw::get_identifiers_from_array(plain).empty());
    EXPECT_EQ(rw::transform_array_identifiers(plain, {}, nodes, contexts), plain);
    EXPECT_EQ(rw::apply_replacements_to_array(plain, {}), plain);
  }
  // X -> Y's node; Z's last qualifying node (extra context entries allowed);
  // W has no node that holds {X: Y}; the literal keeps its text.
  EXPECT_EQ(rw::transform_array_identifiers(array, ctx({{"X", "Y"}}), nodes, contexts),
            "[\"Y__CTX_X_Y\", \"Z__CTX_A_1_X_Y\", \"#0A:BIGINT_1\", \"W\", \"V\"]");
  // An empty context makes every node of the name a candidate.
  EXPECT_EQ(rw::transform_array_identifiers("[\"W\",1]", {}, nodes, contexts), "[\"W__CTX_X_Q\", 1]");
  EXPECT_EQ(rw::transform_array_identifiers("[]", ctx({{"X", "Y"}}), nodes, contexts), "[]");
  // Elements are matched by their whole text: X becomes N, #X is a different text and stays, and
  // the nested array is looked up as a unit instead of being opened.
  EXPECT_EQ(rw::apply_replacements_to_array("[\"X\",\"#X\",\"[\\\"X\\\"]\"]", ctx({{"X", "N"}, {"[\"X\"]", "M"}})),
            "[\"N\", \"#X\", \"M\"]");
}

TEST(NodeAnalysis, ExampleGraphWiresParametersToContextNodes) {
  TableLookups g = example_graph();
  const rw::DagWalk walk = rw::traverse_dag_with_contexts({"B", "V"}, g);
  const rw::NodeInfo info = rw::node_analysis(walk.dag_nodes, walk.node_contexts, g);
  EXPECT_EQ(info.keys(), (Names{"B", "V__CTX_X_Y", "X", "Z", "B__CTX_X_Y", "Y__CTX_X_Y", "Z__CTX_X_Y"}));
  const rw::NodeRecord &b = *info.find("B");
  // B has no context, and the walk made plain nodes for X and Z, so its parameters need no
  // rewiring.
  EXPECT_EQ(b.transformed_parameters, b.original_parameters);
  EXPECT_TRUE(b.replacements.empty());
  const rw::NodeRecord &v = *info.find("V__CTX_X_Y");
  EXPECT_EQ(v.original_name, "V");
  EXPECT_EQ(v.function, "NEG");
  EXPECT_EQ(v.transformed_parameters, Names{"B__CTX_X_Y"});
  // X is first replaced by Y and then wired to Y's node under this context; Z has no replacement
  // but still moves to its context node.
  EXPECT_EQ(info.find("B__CTX_X_Y")->transformed_parameters, (Names{"Y__CTX_X_Y", "Z__CTX_X_Y"}));
  EXPECT_EQ(info.find("B__CTX_X_Y")->level, 1);

  // A node without context that uses the variant is wired to its node.
  TableLookups h = example_graph();
  h.add("USE", "NEG", {"V"});
  const rw::DagWalk w2 = rw::traverse_dag_with_contexts({"USE"}, h);
  EXPECT_EQ(rw::node_analysis(w2.dag_nodes, w2.node_contexts, h).find("USE")->transformed_parameters,
            Names{"V__CTX_X_Y"});
}

TEST(NodeAnalysis, ChoicesAndAmbiguities) {
  // One row of the table. A non-empty message marks a case that must fail, and transformed_or_code
  // is then the error code; otherwise it is the single expected parameter of the first node in
  // dag.
  struct Case {
    std::string label;
    DagNodes dag;
    std::vector<std::pair<std::string, rw::ContextMap>> contexts;
    TableLookups graph;
    std::string transformed_or_code;
    std::string message = "";
  };
  const rw::ContextMap xy = ctx({{"X", "Y"}});
  std::vector<Case> cases;
  {
    // Both V nodes contain {X: Y}. The exact match gets no preference over the larger context, so
    // the choice stays open and is an error.
    Case c{"variant used under two contexts", {{"F", 0}, {"V__CTX_X_Y", 1}, {"V__CTX_Q_R_X_Y", 1}},
           {{"F", {}}, {"V__CTX_X_Y", xy}, {"V__CTX_Q_R_X_Y", ctx({{"Q", "R"}, {"X", "Y"}})}}, {}, "VARIANT-AMBIGUOUS-A1",
           "Case A1: Too many or not enough choice: ['V__CTX_X_Y', 'V__CTX_Q_R_X_Y']"};
    c.graph.add("F", "NEG", {"V"}).add("V", "NEG", {}, xy);
    cases.push_back(std::move(c));
  }
  {
    Case c{"inherited context, no node", {{"N__CTX_X_Y", 0}}, {{"N__CTX_X_Y", xy}}, {}, "VARIANT-AMBIGUOUS-B2",
           "Case B2: Too many or not enough choice: []"};
    // P is not replaced by N's context and has no node in dag, hence the empty candidate list.
    c.graph.add("N", "NEG", {"P"});
    cases.push_back(std::move(c));
  }
  {
    // The inherited fallback compares keys only.
    Case c{"inherited keys only", {{"N__CTX_X_Y", 0}, {"P__CTX_X_Z", 1}},
           {{"N__CTX_X_Y", xy}, {"P__CTX_X_Z", ctx({{"X", "Z"}})}}, {}, "P__CTX_X_Z"};
    c.graph.add("N", "NEG", {"P"});
    cases.push_back(std::move(c));
  }
  {
    // The replaced fallback compares values too.
    Case c{"replaced values differ", {{"N__CTX_X_Y", 0}, {"Y__CTX_X_Z", 1}},
           {{"N__CTX_X_Y", xy}, {"Y__CTX_X_Z", ctx({{"X", "Z"}})}}, {}, "VARIANT-AMBIGUOUS-B1",
           "Case B1: Too many or not enough choice: []"};
    c.graph.add("N", "NEG", {"X"});
    cases.push_back(std::move(c));
  }
  {
    // A replacement that is itself a variant: its node has a larger context.
    Case c{"replacement node with larger context", {{"N__CTX_X_Y", 0}, {"Y__CTX_A_B_X_Y", 1}},
           {{"N__CTX_X_Y", xy}, {"Y__CTX_A_B_X_Y", ctx({{"X", "Y"}, {"A", "B"}})}}, {}, "Y__CTX_A_B_X_Y"};
    // N's context turns X into Y. No node has exactly {X: Y}, but the one with {A: B, X: Y}
    // contains it and is taken.
    c.graph.add("N", "NEG", {"X"});
    cases.push_back(std::move(c));
  }
  {
    // A literal replacement with several covering nodes takes the last.
    const std::string l = "#0A:BIGINT_1";
    Case c{"literal replacement", {{"N__CTX_X_" + l, 0}, {l + "__CTX_Q_1_X_" + l, 1}, {l + "__CTX_Q_2_X_" + l, 1}},
           {{"N__CTX_X_" + l, ctx({{"X", l}})},
            {l + "__CTX_Q_1_X_" + l, ctx({{"Q", "1"}, {"X", l}})},
            {l + "__CTX_Q_2_X_" + l, ctx({{"Q", "2"}, {"X", l}})}},
           {}, l + "__CTX_Q_2_X_" + l};
    c.graph.add("N", "NEG", {"X"});
    cases.push_back(std::move(c));
  }
  {
    // V's own context is {X: q}, which neither node holds, yet both are listed. A name with an
    // apostrophe is printed in double quotes, the other in single quotes.
    Case c{"quotes in candidates", {{"F", 0}, {"V__CTX_X_it's", 1}, {"V__CTX_X_b", 1}},
           {{"F", {}}, {"V__CTX_X_it's", ctx({{"X", "it's"}})}, {"V__CTX_X_b", ctx({{"X", "b"}})}}, {},
           "VARIANT-AMBIGUOUS-A1", "Case A1: Too many or not enough choice: [\"V__CTX_X_it's\", 'V__CTX_X_b']"};
    c.graph.add("F", "NEG", {"V"}).add("V", "NEG", {}, ctx({{"X", "q"}}));
    cases.push_back(std::move(c));
  }
  for (auto &c : cases) {
    SCOPED_TRACE(c.label);
    dm::OrderedMap<rw::ContextMap> contexts;
    for (auto &[id, context] : c.contexts) contexts.set(id, context);
    if (!c.message.empty()) {
      EXPECT_EQ(code_of([&] { rw::node_analysis(c.dag, contexts, c.graph); }), c.transformed_or_code);
      // The analysis runs a second time on the same inputs, once for the code and once for the
      // message.
      EXPECT_EQ(message_of([&] { rw::node_analysis(c.dag, contexts, c.graph); }), c.message);
    } else {
      const rw::NodeInfo info = rw::node_analysis(c.dag, contexts, c.graph);
      // Just the first entry of dag is checked, so a case must list the node under test first.
      EXPECT_EQ(info.find(c.dag.front().first)->transformed_parameters, Names{c.transformed_or_code});
    }
  }
  // A node identifier without a context is an inconsistency.
  TableLookups g;
  // Even a node with no replacements needs an entry in the context map, as F has in the cases
  // above.
  EXPECT_EQ(code_of([&] { rw::node_analysis({{"F", 0}}, {}, g); }), "VARIANT-NODE-WITHOUT-CONTEXT");
}

}  // namespace
