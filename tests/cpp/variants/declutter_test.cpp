// Formulas, grouping, canonical names and the report of decluttered nodes.
#include <fstream>
#include <sstream>

#include "components/translator/rewrites/variant_declutter.h"
#include "shared/alphanum_hash.h"
#include "variant_fixtures.h"

namespace {

using namespace tw_test;

rw::NodeRecord rec(const std::string &name, int64_t level, const std::string &function, Names transformed = {},
                   rw::ContextMap context = {}, std::optional<Names> original = std::nullopt) {
  rw::NodeRecord r;
  r.original_name = name;
  r.level = level;
  r.function = function;
  r.original_parameters = original ? *original : transformed;
  r.transformed_parameters = std::move(transformed);
  r.replacements = std::move(context);
  return r;
}

rw::NodeInfo declutter(const rw::NodeInfo &info) {
  return rw::enhance_and_declutter_dag(info, rw::compute_path_expressions_with_contexts(info)).second;
}

// The records of the example graph (B := X + Z selected; V a variant of
// NEG(B) replacing X by Y), as the walk and the analysis give them.
rw::NodeInfo example_records() {
  TableLookups g;
  g.add("B", "ADD", {"X", "Z"}).add("V", "NEG", {"B"}, ctx({{"X", "Y"}}));
  g.add("X", "INPUT").add("Y", "INPUT").add("Z", "INPUT");
  const rw::DagWalk walk = rw::traverse_dag_with_contexts({"B", "V"}, g);
  return rw::node_analysis(walk.dag_nodes, walk.node_contexts, g);
}

TEST(Formulas, CompleteWhateverTheLevels) {
  rw::NodeInfo info;
  info.set("B", rec("B", 1, "ADD", {"A", "A"}));
  info.set("A", rec("A", 2, "INPUT"));
  const rw::NodeFormulas f = rw::compute_path_expressions_with_contexts(info);
  EXPECT_EQ(*f.expressions.find("A"), "INPUT(_A_)");
  EXPECT_EQ(*f.expressions.find("B"), "ADD(INPUT(_A_),INPUT(_A_))");

  // A parameter at the same level, later in node order, and one at a
  // shallower level still contribute their full formulas.
  rw::NodeInfo same;
  same.set("P", rec("P", 1, "NEG", {"Q", "[\"R\", \"#0A:BIGINT_2\"]"}));
  same.set("Q", rec("Q", 1, "ABS", {"I"}));
  same.set("R", rec("R", 0, "ABS", {"I"}));
  same.set("I", rec("I", 2, "INPUT", {"#0B:TYPE_BIGINT"}));
  const rw::NodeFormulas g = rw::compute_path_expressions_with_contexts(same);
  EXPECT_EQ(*g.expressions.find("P"), "NEG(ABS(INPUT(_I_)),ARRAY(ABS(INPUT(_I_)),#0A:BIGINT_2()))");
  // Equal computations, equal digests.
  EXPECT_EQ(g.digests.at("Q"), g.digests.at("R"));
  EXPECT_NE(g.digests.at("Q"), g.digests.at("P"));

  // A cycle ends; the parameter that closes it counts by its short formula.
  rw::NodeInfo cycle;
  cycle.set("C1", rec("C1", 0, "NEG", {"C2"}));
  cycle.set("C2", rec("C2", 1, "ABS", {"C1"}));
  EXPECT_EQ(*rw::compute_path_expressions_with_contexts(cycle).expressions.find("C1"), "NEG(ABS(NEG()))");

  rw::NodeInfo bad;
  bad.set("N", rec("N", 0, "INPUT", {"nowhere"}));
  EXPECT_EQ(code_of([&] { rw::compute_path_expressions_with_contexts(bad); }), "VARIANT-PROBLEM-TRANSFORMED-PARAM");
}

TEST(Formulas, SharedSubgraphsStayBounded) {
  // Each level uses the previous twice: 2^60 paths.
  rw::NodeInfo info;
  info.set("N0", rec("N0", 60, "INPUT"));
  for (int i = 1; i <= 60; ++i) {
    const std::string prev = "N" + std::to_string(i - 1), name = "N" + std::to_string(i);
    info.set(name, rec(name, 60 - i, "ADD", {prev, prev}));
  }
  const rw::NodeFormulas f = rw::compute_path_expressions_with_contexts(info);
  EXPECT_LE(f.expressions.find("N60")->size(), rw::kMaxFormulaText + 100);
  EXPECT_NE(f.digests.at("N59"), f.digests.at("N60"));
}

TEST(Declutter, ExampleGivesTheSixEntries) {
  const rw::NodeInfo out = declutter(example_records());
  EXPECT_EQ(out.keys(), (Names{"B", "V", "X", "Z", "B__CTX_X_Y", "Y"}));
  EXPECT_EQ(out.find("V")->transformed_parameters, Names{"B__CTX_X_Y"});
  EXPECT_EQ(*out.find("V")->equivalent_nodes, Names{"V__CTX_X_Y"});
  EXPECT_EQ(out.find("B__CTX_X_Y")->transformed_parameters, (Names{"Y", "Z"}));
  EXPECT_FALSE(out.find("B")->equivalent_nodes.has_value());
  EXPECT_FALSE(out.find("B__CTX_X_Y")->equivalent_nodes.has_value());
  // Z and Z__CTX_X_Y merge under Z; the canonical name is not listed.
  EXPECT_EQ(*out.find("Z")->equivalent_nodes, Names{"Z__CTX_X_Y"});
  EXPECT_EQ(*out.find("B")->hash, sh::hash_str(*out.find("B")->formula));
}

TEST(Declutter, GroupsByTheWholeFormulaNotItsShortHash) {
  rw::NodeInfo info;
  info.set("S1", rec("S1", 0, "ADD", {"A35735", "B"}));
  info.set("S2", rec("S2", 0, "ADD", {"A93162", "B"}));
  info.set("A35735", rec("A35735", 1, "INPUT"));
  info.set("A93162", rec("A93162", 1, "INPUT"));
  info.set("B", rec("B", 1, "INPUT"));
  const auto [enhanced, out] = rw::enhance_and_declutter_dag(info, rw::compute_path_expressions_with_contexts(info));
  EXPECT_EQ(*enhanced.find("S1")->formula, "ADD(INPUT(_A35735_),INPUT(_B_))");
  EXPECT_EQ(*enhanced.find("S1")->hash, "e53f1ba9");
  EXPECT_EQ(*enhanced.find("S2")->hash, "e53f1ba9");
  EXPECT_EQ(out.keys(), (Names{"S1", "S2", "A35735", "A93162", "B"}));
}

TEST(Declutter, NamesOfMergedGroups) {
  // Two features computing the same thing: one group, the smaller name.
  rw::NodeInfo twins;
  twins.set("Q", rec("Q", 0, "NEG", {"I"}));
  twins.set("P", rec("P", 0, "NEG", {"I"}));
  twins.set("U", rec("U", 0, "ABS", {"P"}));
  twins.set("I", rec("I", 1, "INPUT"));
  const rw::NodeInfo out = declutter(twins);
  EXPECT_EQ(out.keys(), (Names{"P", "U", "I"}));
  EXPECT_EQ(*out.find("P")->equivalent_nodes, Names{"Q"});
  EXPECT_EQ(out.find("U")->transformed_parameters, Names{"P"});
  // Array parameters are rewritten element by element, literals kept.
  EXPECT_EQ(rw::get_canonical_param("[\"Q\", \"#0A:BIGINT_1\", \"[\\\"Q\\\"]\"]", {{"Q", "P"}}),
            "[\"P\", \"#0A:BIGINT_1\", \"[\\\"P\\\"]\"]");
  EXPECT_EQ(rw::get_canonical_param("#0A:BIGINT_1", {{"Q", "P"}}), "#0A:BIGINT_1");
  EXPECT_EQ(code_of([] { rw::get_canonical_param("[1]", {}); }), "VARIANT-ARRAY-ELEMENT-NOT-TEXT");
}

TEST(Declutter, APlainNameBelongsToOneGroup) {
  // G1 = {N__CTX_X_Y} is the only group with the name set {N}; G2 = {N, MM}
  // and G3 = {N__CTX_A_B, MM__CTX_A_B} share {N, MM} and are dropped. G2's
  // shortest identifier is N, so G1 cannot be named N as well.
  rw::NodeInfo info;
  info.set("USE", rec("USE", 0, "ADD", {"N__CTX_X_Y", "N"}));
  info.set("N__CTX_X_Y", rec("N", 1, "NEG", {"J"}, ctx({{"X", "Y"}})));
  info.set("N", rec("N", 1, "ABS", {"I"}));
  info.set("MM", rec("MM", 1, "ABS", {"I"}));
  info.set("N__CTX_A_B", rec("N", 1, "SIGN", {"I"}, ctx({{"A", "B"}})));
  info.set("MM__CTX_A_B", rec("MM", 1, "SIGN", {"I"}, ctx({{"A", "B"}})));
  info.set("I", rec("I", 2, "INPUT"));
  info.set("J", rec("J", 2, "INPUT"));
  const rw::NodeInfo out = declutter(info);
  EXPECT_EQ(out.keys(), (Names{"USE", "N__CTX_X_Y", "N", "N__CTX_A_B", "I", "J"}));
  EXPECT_EQ(out.find("USE")->transformed_parameters, (Names{"N__CTX_X_Y", "N"}));
  EXPECT_EQ(out.find("N__CTX_X_Y")->function, "NEG");
  EXPECT_EQ(out.find("N")->function, "ABS");
  EXPECT_EQ(*out.find("N")->equivalent_nodes, Names{"MM"});
}

TEST(ShapeDeclutteredInfo, GoldenTextAndHostPrintedForms) {
  EXPECT_EQ(rw::shape_decluttered_info({}), "\n*** Decluttered Node Info:");
  const std::string text = rw::shape_decluttered_info(declutter(example_records()));
  const std::string path = std::string(TW_TEST_DATA_DIR) + "/golden/declutter_example.txt";
  if (std::getenv("TW_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());

  rw::NodeInfo quoted;
  quoted.set("it's", rec("it's", 0, "NEG", {"a\\b", "say \"hi\""}, ctx({{"k'\"", "\n"}})));
  const std::string shaped = rw::shape_decluttered_info(quoted);
  EXPECT_NE(shaped.find("\n\nit's:\n  original_name: it's\n  level: 0\n  function: NEG\n"), std::string::npos);
  EXPECT_NE(shaped.find("  transformed_parameters: ['a\\\\b', 'say \"hi\"']\n"), std::string::npos) << shaped;
  EXPECT_NE(shaped.find("  replacements: {'k\\'\"': '\\n'}"), std::string::npos) << shaped;
}

}  // namespace
