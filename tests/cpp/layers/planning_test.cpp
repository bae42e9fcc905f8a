// The planning entry on feature sets, the set's planning operations on the
// hub, the user-function loader and the intermediary and isolated lists.
//
// Type inference is not part of this program: a no-op stands in for the
// hub's infer_attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "../common/feature_fixtures.h"
#include "../datamodel/test_support.h"
#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/antlr/local_function_registry.h"
#include "components/translator/core/planning.h"
#include "components/translator/dag/inline_depth.h"
#include "components/translator/dag/plan_memo.h"
#include "components/translator/error_codes.h"
#include "components/translator/query/intermediary.h"
#include "datamodel/types/type_parser.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"
#include "shared/output_data.h"

namespace tr = tarnwick::translator;
using namespace tw_test;
using Names = std::vector<std::string>;
using tr::LayerNames;

namespace {

struct Planning : ::testing::Environment {
  std::unique_ptr<Declared> d;
  void SetUp() override {
    // The declarations the library will hold for these names.
    d = std::make_unique<Declared>(Names{"ADD", "INPUT", "UDF", "MACRO", "EXTERNAL_HTTP", "BIND_SQL", "BIND_VALUE",
                                         "BIND_VALUES", "EXTEND", "TRANSFORM_C", "TRANSFORM_L", "CAST",
                                         "INDEX_UNIQUE", "VARIANT", "EXTRACT_FROM_TABLE"});
    d->add("SUM", sh::FunctionCategoryEnum::GROUP_BY__NUMERIC);
    d->add("ROW_NUMBER", sh::FunctionCategoryEnum::WINDOW_FUNCTION__NUMBERING);
    tarnwick::orchestrator::register_engine_components();
    dm::register_local_features_operation("infer_attributes", [](dm::LocalFeatures &, const sh::CallArgs &) {
      return sh::Value();
    });
  }
  void TearDown() override { d.reset(); }
};
const auto *const kPlanning = ::testing::AddGlobalTestEnvironment(new Planning);

dm::FeaturePtr input(const std::string &name, const std::string &type = "BIGINT") {
  return feature(name, "INPUT", {}, dm::deserialize_type(type));
}
dm::FeaturePtr add(const std::string &name, const Names &reads) {
  std::vector<dm::ExprPtr> ids;
  for (const auto &r : reads) ids.push_back(id(r));
  return feature(name, "ADD", {{"a", arr(ids)}});
}
dm::FeaturePtr sum(const std::string &name, const std::string &of) {
  return feature(name, "SUM", {{"expr", id(of)}, {"group_by", arr({})}, {"where", empty()}});
}

std::vector<std::string> audit_entries() {
  std::vector<std::string> out;
  sh::Value data = sh::get_output_data();
  if (!data.is_map()) return out;
  for (const auto &[ns, entries] : data.as_map()) {
    if (!entries.is_map()) continue;
    for (const auto &[k, _] : entries.as_map())
      if (k.starts_with("ast_layering_audit")) out.push_back(k);
  }
  return out;
}

}  // namespace

TEST(FeaturesPerLayer, ChecksComeFirst) {
  sh::reset_context_vars();
  auto lf = local_set({});
  EXPECT_EQ(error_code_of([&] { tr::compute_features_per_layer({}, *lf, {}, {}, nullptr, std::nullopt); }),
            "FOLLOW-FEATURE-LITERALS-NOT-SET");
  EXPECT_EQ(error_message_of([&] { tr::compute_features_per_layer({}, *lf, {}, {}, nullptr, false); }),
            "No features to display.");
  EXPECT_EQ(error_code_of([&] { tr::compute_features_per_layer({}, *lf, {}, {}, nullptr, false); }),
            "NO-FEATURES-TO-DISPLAY");
}

TEST(FeaturesPerLayer, ExplicitNodesAndRecord) {
  sh::reset_context_vars();
  auto lf = local_set({input("in"), feature("http", "EXTERNAL_HTTP"), add("x", {"in"}), add("y", {"x", "http"}),
                       add("z", {"y"}), feature("bind", "BIND_SQL", {{"features", arr({id("y")})}}),
                       feature("bind_other", "BIND_SQL", {{"features", arr({id("other")})}}),
                       feature("bv", "BIND_VALUE", {{"features", arr({id("z")})}}), add("other", {}),
                       feature("bind_of_bind", "BIND_SQL", {{"features", arr({id("bind")})}})});
  auto r = tr::compute_features_per_layer({"z", "z"}, *lf, {"y", "z"}, {}, nullptr, false);
  // Finals once, then sources upstream, then the requested intermediary,
  // then the bindings of requested names (a binding of a binding that only
  // joined is not one).
  EXPECT_EQ(r.explicit_nodes, (Names{"z", "http", "in", "y", "bind"}));
  EXPECT_EQ(r.feature_names, (Names{"z", "http", "in", "y", "bind", "x"}));
  EXPECT_EQ(r.dependencies_direct_explicit_nodes.keys(), r.explicit_nodes);
  EXPECT_EQ(*r.dependencies_direct_explicit_nodes.find("y"), (Names{"in", "http"}));
  EXPECT_EQ(*r.dependencies_direct_all_nodes.find("x"), Names{"in"});
  EXPECT_EQ(r.features_per_layer_min, (LayerNames{{0, {"bind", "http", "in"}}, {1, {"y"}}, {2, {"z"}}}));
  EXPECT_EQ(r.features_per_layer_max, (LayerNames{{0, {"bind", "http", "in"}}, {1, {"y"}}, {2, {"z"}}}));
  EXPECT_EQ(r.features_per_layer_with_report, (LayerNames{{0, {"bind", "http", "in"}}, {1, {"y"}}, {2, {"z"}}}));
  // With y final too, it is carried to the last layer.
  auto r2 = tr::compute_features_per_layer({"z", "y"}, *lf, {}, {}, nullptr, false);
  EXPECT_EQ(r2.features_per_layer_with_report, (LayerNames{{0, {"bind", "http", "in"}}, {1, {"y"}}, {2, {"z", "y"}}}));

  // A second call in the same namespace adds a second audit entry.
  tr::compute_features_per_layer({"z"}, *lf, {}, {}, nullptr, false);
  auto entries = audit_entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "ast_layering_audit");
  EXPECT_TRUE(entries[2].starts_with("ast_layering_audit_")) << entries[2];

  // Many requested names choose as a few do.
  auto many = tr::compute_features_per_layer({"z", "z"}, *lf, {"y", "z", "y", "z", "y", "z", "y", "z", "y", "z"}, {},
                                             nullptr, false);
  EXPECT_EQ(many.explicit_nodes, r.explicit_nodes);
}

// The layer lists hold their names in text order, also for names that
// share long heads, end where others go on, or differ in case or digits
// only.
TEST(FeaturesPerLayer, LayerListsAreInNameOrderForNamesWithLongHeads) {
  sh::reset_context_vars();
  const Names names = {"a_long_generated_head_0001", "a_long_generated_head_0001x", "a_long_generated_head_001",
                       "a_long_generated_head_0010", "a_long_generated_head_01", "a_long_generated_head_1",
                       "a_long_generated_head_10", "a_long_generated_head_9", "a_long_generated_head",
                       "A_long_generated_head_2", "a_long_generated_hea", "a_long_generated_head_0001_and_sixteen_more",
                       "a_long_generated_head_0001_and_sixteen_mord", "a_longer", "a", "b", "x_", "Z9"};
  std::vector<dm::FeaturePtr> features;
  for (const auto &n : names) features.push_back(input(n));
  features.push_back(add("sum_all", names));
  auto lf = local_set(features);
  Names finals = names;
  finals.push_back("sum_all");
  Names sorted = names;
  std::sort(sorted.begin(), sorted.end());
  const auto r = tr::compute_features_per_layer(finals, *lf, {}, {}, nullptr, false);
  EXPECT_EQ(r.features_per_layer_min, (LayerNames{{0, sorted}, {1, {"sum_all"}}}));
  // Every final node is carried to the last layer.
  Names all_sorted = finals;
  std::sort(all_sorted.begin(), all_sorted.end());
  EXPECT_EQ(r.features_per_layer_max, (LayerNames{{1, all_sorted}}));
  // The writer's plan makes its lists from the audit's order.
  lf->set_final_nodes(finals);
  tr::DependencyMemoScope scope(*lf);
  scope.end_after_next_planning();
  const auto w = tr::prepare_query_shared(*lf, tr::PlanUse::kWriter);
  EXPECT_EQ(w->per_layer_min(), r.features_per_layer_min);
  EXPECT_EQ(w->per_layer_max(), r.features_per_layer_max);
}

namespace {
// A chain of `length` features: c0 an input, each next one reading the
// previous.
auto chain_of(size_t length) {
  std::vector<dm::FeaturePtr> features{input("c0")};
  for (size_t i = 1; i < length; ++i) features.push_back(add("c" + std::to_string(i), {"c" + std::to_string(i - 1)}));
  return local_set(features);
}
}  // namespace

// Nodes written in place nest one render per level: a long chain gets a
// column every hundred levels; past the bound on chains it is refused.
TEST(FeaturesPerLayer, LongChainsGetColumnsAndAreBounded) {
  sh::reset_context_vars();
  auto lf = chain_of(2001);
  auto r = tr::compute_features_per_layer({"c2000"}, *lf, {}, {}, nullptr, false);
  Names expected{"c2000", "c0"};
  for (int i = 100; i < 2000; i += 100) expected.push_back("c" + std::to_string(i));
  EXPECT_EQ(r.explicit_nodes, expected);
  EXPECT_EQ(r.features_per_layer_min.size(), 21u);
  EXPECT_EQ(r.features_per_layer_min.at(20), Names{"c2000"});
  EXPECT_EQ(*r.dependencies_direct_explicit_nodes.find("c200"), Names{"c100"});
  EXPECT_EQ(r.dependencies_recursive_explicit_nodes.size(), expected.size());

  const size_t bound = tr::dag::kMaxDependencyDepth;
  EXPECT_NO_THROW(tr::compute_features_per_layer({"c" + std::to_string(bound - 1)}, *chain_of(bound), {}, {}, nullptr,
                                                 false));
  const std::string last = "c" + std::to_string(bound);
  EXPECT_EQ(error_code_of([&] { tr::compute_features_per_layer({last}, *chain_of(bound + 1), {}, {}, nullptr, false); }),
            "DEPENDENCY-CHAIN-TOO-DEEP");
}

TEST(FeaturesPerLayer, HelpersAndJson) {
  dm::OrderedMap<int64_t> positions{{"b", 1}, {"a", 1}, {"c", 0}};
  EXPECT_EQ(tr::node_positions_to_layers(positions), (LayerNames{{0, {"c"}}, {1, {"a", "b"}}}));
  EXPECT_TRUE(tr::node_positions_to_layers({}).empty());
  EXPECT_EQ(tr::plan_to_layers_with_report({{0, {{"a"}, {}}}, {1, {{"b"}, {"a"}}}}),
            (LayerNames{{0, {"a"}}, {1, {"b", "a"}}}));

  // Twelve layers: integer keys in numeric order, text keys sorted.
  sh::reset_context_vars();
  std::vector<dm::FeaturePtr> chain{input("n00")};
  for (int i = 1; i < 12; ++i) {
    std::string prev = (i - 1 < 10 ? "n0" : "n") + std::to_string(i - 1);
    chain.push_back(add((i < 10 ? "n0" : "n") + std::to_string(i), {prev}));
  }
  auto lf = local_set(chain);
  std::string json = tr::compute_features_per_layer({"n11"}, *lf, lf->keys(), {}, nullptr, false).to_json();
  size_t at = json.find("\"features_per_layer_min\"");
  ASSERT_NE(at, std::string::npos) << json;
  size_t nine = json.find("\"9\"", at), ten = json.find("\"10\"", at), two = json.find("\"2\"", at);
  EXPECT_LT(two, nine);
  EXPECT_LT(nine, ten);
  // The golden file is Python's json.dumps(record, sort_keys=True, indent=4)
  // of the same dicts, layer keys as ints.
  std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/twelve_layer_record.golden.json", std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(json, golden.str());
}

// The closure walked when read: depth-first from each entry's list, a
// repeated name read at its first position, and one list of reached names
// per distinct start list (a list that is a prefix of another is not it).
TEST(FeaturesPerLayer, ClosureWalkedWhenRead) {
  tr::dag::IdLists within;
  for (const std::vector<uint32_t> &l : std::vector<std::vector<uint32_t>>{{1, 2}, {2}, {}, {1}, {1, 2}}) {
    within.ids.insert(within.ids.end(), l.begin(), l.end());
    within.close_list();
  }
  const tr::ExplicitClosure closure = tr::ExplicitClosure::walked_when_read(
      std::make_shared<const Names>(Names{"a", "b", "a", "c", "d", "e"}), {0, 1, 0, 2, 3, 4}, std::move(within));
  const std::pair<const char *, Names> expected[] = {
      {"a", {"c", "b"}}, {"b", {"c"}}, {"c", {}}, {"d", {"b", "c"}}, {"e", {"c", "b"}}};
  ASSERT_EQ(closure.size(), std::size(expected));
  for (const auto &[name, reached] : expected) {
    ASSERT_NE(closure.find(name), nullptr) << name;
    EXPECT_EQ(**closure.find(name), reached) << name;
  }
  EXPECT_EQ(closure.find("a")->get(), closure.find("e")->get());
  EXPECT_NE(closure.find("a")->get(), closure.find("d")->get());
}

TEST(FeaturesPerLayer, RefusedPlanRaisesWithoutAudit) {
  sh::reset_context_vars();
  EXPECT_EQ(error_message_of([] { tr::raise_if_invalid({false, {"one", "two"}}); }), "Layering error: one\ntwo");
  EXPECT_EQ(error_code_of([] { tr::raise_if_invalid({false, {"x"}}); }), "LAYERING_ERROR");
  EXPECT_TRUE(audit_entries().empty());
}

// A walk the caller already made stands for the planning's own only while
// the set holds the same entries and the final nodes are the same.
TEST(FeaturesPerLayer, KnownUpstreamOnlyWhileTheSetIsUnchanged) {
  struct Row {
    const char *what;
    std::function<void(dm::LocalFeatures &)> change;
    Names final_nodes;
    Names feature_names;
  };
  const Row rows[] = {
      {"unchanged", [](dm::LocalFeatures &) {}, {"out"}, {"out", "in1", "in2", "x"}},
      {"feature added", [](dm::LocalFeatures &set) { set.set("extra", input("extra")); }, {"out"}, {"out", "in1", "x"}},
      {"feature removed", [](dm::LocalFeatures &set) { set.pop("in2"); }, {"out"}, {"out", "in1", "x"}},
      {"other final nodes", [](dm::LocalFeatures &) {}, {"x"}, {"x", "in1"}},
  };
  for (const auto &r : rows) {
    sh::reset_context_vars();
    auto lf = local_set({input("in1"), input("in2"), add("x", {"in1"}), add("out", {"x"})});
    tr::KnownUpstream known = tr::known_upstream_state(*lf, {"out"});
    // A walk that also met in2.
    const auto walked = std::make_shared<const Names>(Names{"x", "in1", "in2"});
    known.set_names({{&(*walked)[0], &(*walked)[1], &(*walked)[2]}, walked});
    r.change(*lf);
    EXPECT_EQ(tr::compute_features_per_layer(r.final_nodes, *lf, {}, {}, nullptr, false, &known).feature_names,
              r.feature_names)
        << r.what;
  }
}

TEST(PrepareQuery, PlansWhatTheSelectNeeds) {
  sh::reset_context_vars();
  auto lf = local_set({input("in1"), input("in2"), sum("s1", "in1"), sum("s2", "in2"), sum("unused", "in1"),
                       add("out", {"s1", "s2"})});
  lf->set_final_nodes({"out"});
  lf->intermediary_nodes = {"in2", "ghost", "out", "out"};  // as rewrites would append them
  auto r = tr::prepare_query(*lf);
  EXPECT_EQ(lf->intermediary_nodes, (Names{"s1", "in1", "s2", "in2", "out"}));
  EXPECT_EQ(lf->isolated_features, (Names{"s1", "s2"}));
  // Both aggregates are ready in the same wave; the first to be ready (the
  // wave keeps readiness order) stays, the other moves on.
  EXPECT_EQ(r.features_per_layer_min, (LayerNames{{0, {"in1", "in2"}}, {1, {"s2"}}, {2, {"s1"}}, {3, {"out"}}}));
  EXPECT_EQ(r.explicit_nodes, (Names{"out", "in2", "in1", "s1", "s2"}));
  for (const auto &[l, names] : r.features_per_layer_with_report)
    EXPECT_FALSE(std::count(names.begin(), names.end(), "unused")) << l;

  // Through the hub: the record as a host value.
  sh::Value v = lf->prepare_query();
  EXPECT_TRUE(v.as_map().find("features_per_layer_min")->as_map().find("3") != nullptr);
}

// A set that reads as it did at its last preparation gets that plan again,
// without typing anything again, and its audit is reported again; any
// change made in place since makes it plan afresh.
TEST(PrepareQuery, AnUnchangedSetGetsItsPlanAgain) {
  using Change = std::function<void(dm::LocalFeatures &)>;
  auto array_of = [](dm::LocalFeatures &set, const char *name) -> std::vector<dm::ExprPtr> & {
    return std::static_pointer_cast<dm::ArrayExpr>(*set.get(name)->params.find("a"))->value;
  };
  struct Row {
    const char *what;
    Change change;
    Names out_reads;  // the direct dependencies of "out" planned afterwards
  };
  const Row rows[] = {
      {"nothing", [](dm::LocalFeatures &) {}, {"s1", "s2"}},
      {"array item appended", [&](dm::LocalFeatures &set) { array_of(set, "out").push_back(id("in1")); },
       {"s1", "s2", "in1"}},
      {"identifier renamed",
       [&](dm::LocalFeatures &set) { std::static_pointer_cast<dm::IdentifierExpr>(array_of(set, "out")[1])->value = "s3"; },
       {"s1", "s3"}},
      {"parameter replaced", [](dm::LocalFeatures &set) { set.get("out")->params.set("a", arr({id("s2")})); }, {"s2"}},
      {"aggregate input replaced", [](dm::LocalFeatures &set) { set.get("s3")->params.set("expr", id("in1")); },
       {"s1", "s2"}},
      {"type replaced", [](dm::LocalFeatures &set) { set.get("in1")->feature_type = dm::deserialize_type("VARCHAR"); },
       {"s1", "s2"}},
      {"final nodes", [](dm::LocalFeatures &set) { set.set_final_nodes({"out", "s3"}); }, {"s1", "s2"}},
      {"feature added", [](dm::LocalFeatures &set) { set.set("extra", input("extra")); }, {"s1", "s2"}},
  };
  for (const auto &r : rows) {
    sh::reset_context_vars();
    RecordingOperation typing("infer_attributes");
    auto lf = local_set({input("in1"), input("in2"), sum("s1", "in1"), sum("s2", "in2"), sum("s3", "in2"),
                         add("out", {"s1", "s2"})});
    lf->set_final_nodes({"out"});
    auto first = tr::prepare_query_shared(*lf);
    ASSERT_EQ(typing.calls.size(), 1u) << r.what;
    r.change(*lf);
    auto second = tr::prepare_query_shared(*lf);
    const bool unchanged = std::string(r.what) == "nothing";
    EXPECT_EQ(first == second, unchanged) << r.what;
    EXPECT_EQ(typing.calls.size(), unchanged ? 1u : 2u) << r.what;
    EXPECT_EQ(*second->dependencies_direct_all_nodes.find("out"), r.out_reads) << r.what;
    // Each preparation reports its audit; the kept plan's is the same text.
    ASSERT_EQ(audit_entries().size(), 2u) << r.what;
    if (unchanged) EXPECT_EQ(second->audit, first->audit);
    // The host value of a kept plan is the record of a fresh planning.
    EXPECT_EQ(sh::to_json(lf->prepare_query(), sh::JsonStyle::Compact),
              sh::to_json(tr::compute_features_per_layer(lf->final_nodes, *lf, lf->intermediary_nodes,
                                                         lf->isolated_features, nullptr, false)
                              .to_value(),
                          sh::JsonStyle::Compact))
        << r.what;
  }
}

// A planning made for its effects keeps the plan the SQL writer reads when
// the set may keep one, and keeps none when the SELECT will turn what the
// set binds into table columns: either way the writer's planning answers
// what it reads, and a caller that wants the whole record has it whole
// (planned anew: the kept plan leaves the direct lists out).
TEST(PrepareQuery, APlanningForItsEffectsKeepsTheWritersPlanOrNone) {
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound);
    sh::reset_context_vars();
    RecordingOperation typing("infer_attributes");
    std::vector<dm::FeaturePtr> features = {input("in1"), sum("s1", "in1"), add("out", {"s1"})};
    if (bound) features.push_back(feature("b", "BIND_SQL", {{"features", arr({id("in1")})}}));
    auto lf = local_set(features);
    lf->set_final_nodes({"out"});
    lf->call_operation_for_effects("prepare_query");
    const auto plan = tr::prepare_query_shared(*lf, tr::PlanUse::kWriter);
    EXPECT_EQ(typing.calls.size(), bound ? 2u : 1u);
    EXPECT_EQ(plan->per_layer_min().rbegin()->second, Names{"out"});
    EXPECT_EQ(plan->features_per_layer_with_report.rbegin()->second, Names{"out"});
    EXPECT_NE(plan->dependencies_recursive_explicit_nodes.find("out"), nullptr);
    const auto whole = tr::prepare_query_shared(*lf);
    EXPECT_EQ(typing.calls.size(), bound ? 3u : 2u);
    EXPECT_EQ(*whole->dependencies_direct_all_nodes.find("out"), Names{"s1"});
    EXPECT_EQ(whole->features_per_layer_min.rbegin()->second, Names{"out"});
    // Kept whole, it answers the next caller that wants it so.
    EXPECT_EQ(tr::prepare_query_shared(*lf) == whole, !bound);
  }
}

// The plannings of one SELECT share the dependency lists of the features
// left as they were; a feature a rewrite replaced between two of them is
// read anew: the second planning sees its new dependency, and the record
// is the one a planning without any kept lists makes.
TEST(PrepareQuery, AFeatureReplacedBetweenTwoPlanningsOfOneSelectIsReadAnew) {
  sh::reset_context_vars();
  auto lf = local_set({input("in1"), input("in2"), sum("s1", "in1"), add("out", {"s1"})});
  lf->set_final_nodes({"out"});
  std::shared_ptr<const tr::ComputeFeaturesPerLayerOutput> first, second;
  {
    tr::DependencyMemoScope select(*lf);
    first = tr::prepare_query_shared(*lf);
    EXPECT_EQ(*first->dependencies_direct_all_nodes.find("in1"), Names{});
    EXPECT_EQ(std::count(first->feature_names.begin(), first->feature_names.end(), "in2"), 0);
    // As the table rewrite does: the input becomes a feature that reads another.
    lf->set("in1", add("in1", {"in2"}));
    select.end_after_next_planning();
    second = tr::prepare_query_shared(*lf);
  }
  EXPECT_NE(first, second);
  EXPECT_EQ(*second->dependencies_direct_all_nodes.find("in1"), Names{"in2"});
  EXPECT_EQ(std::count(second->feature_names.begin(), second->feature_names.end(), "in2"), 1);
  EXPECT_EQ(audit_entries().size(), 2u);
  // Planned once more after the SELECT, the set gives the same record.
  const auto again = tr::prepare_query_shared(*lf);
  EXPECT_EQ(sh::to_json(again->to_value(), sh::JsonStyle::Compact),
            sh::to_json(second->to_value(), sh::JsonStyle::Compact));
  EXPECT_EQ(again->audit, second->audit);
}

// The planning works on the reached nodes by id; the record it gives is
// the one the by-name steps make from its own dependency lists: the
// explicit graph, the closure, the bounds, the plan, the layer lists and
// the audit. Every fifth set holds inputs alone: a graph without edges.
TEST(PrepareQuery, RecordMatchesTheStepsByNameOnRandomSets) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    sh::reset_context_vars();
    std::mt19937 rng(seed);
    std::vector<dm::FeaturePtr> features;
    Names names;
    const int n = 4 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) {
      const std::string name = "f" + std::to_string(i);
      const unsigned kind = i < 2 || seed % 5 == 0 ? 0 : rng() % 4;
      if (kind == 0) {
        features.push_back(input(name));
      } else if (kind == 1) {
        features.push_back(sum(name, names[rng() % names.size()]));
      } else {
        Names reads;
        for (unsigned k = 1 + rng() % 3; k > 0; --k) reads.push_back(names[rng() % names.size()]);
        features.push_back(add(name, reads));
      }
      names.push_back(name);
    }
    auto lf = local_set(features);
    Names finals;
    for (const auto &name : names)
      if (rng() % 3 == 0) finals.push_back(name);
    if (finals.empty()) finals.push_back(names.back());
    lf->set_final_nodes(finals);
    const tr::ComputeFeaturesPerLayerOutput r = tr::prepare_query(*lf);

    const auto &node_deps = r.dependencies_direct_explicit_nodes;
    EXPECT_EQ(node_deps, tr::dag::filter_dag_preserve_dependencies(r.dependencies_direct_all_nodes, r.explicit_nodes))
        << seed;
    EXPECT_EQ(tr::expand_shared_dependencies(r.dependencies_recursive_explicit_nodes),
              tr::compute_recursive_dependencies(r.explicit_nodes, *lf, nullptr, false).dependencies_recursive)
        << seed;
    const tr::dag::LayerBounds b = tr::dag::compute_layer_bounds(node_deps, finals, lf->isolated_features);
    const tr::dag::LayerPlan plan = tr::dag::create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final);
    const tr::dag::PlanVerdict verdict = tr::dag::validate_layer_plan(plan, node_deps, finals, &b.artificial_deps);
    EXPECT_TRUE(verdict.is_valid) << seed;
    EXPECT_EQ(r.layer_for_feature_min, b.min_layers) << seed;
    EXPECT_EQ(r.artificial_deps, b.artificial_deps) << seed;
    EXPECT_EQ(r.features_per_layer_min, tr::node_positions_to_layers(b.min_layers)) << seed;
    EXPECT_EQ(r.features_per_layer_max, tr::node_positions_to_layers(b.max_layers_final)) << seed;
    EXPECT_EQ(r.features_per_layer_with_report, tr::plan_to_layers_with_report(plan)) << seed;
    EXPECT_EQ(*r.audit.string_like(), tr::dag::return_audit_layers(node_deps, finals, lf->isolated_features, b.min_layers,
                                                    b.max_layers_natural, b.max_layers_final, plan, verdict.is_valid,
                                                    verdict.errors, &b.artificial_deps))
        << seed;

    // The writer's last planning leaves the direct lists out; what it reads
    // (and the closure, walked when first read, from a copy) is the same.
    tr::dag::forget_kept_plans();
    tr::DependencyMemoScope scope(*lf);
    scope.end_after_next_planning();
    const tr::ComputeFeaturesPerLayerOutput w = *tr::prepare_query_shared(*lf, tr::PlanUse::kWriter);
    EXPECT_EQ(tr::expand_shared_dependencies(w.dependencies_recursive_explicit_nodes),
              tr::expand_shared_dependencies(r.dependencies_recursive_explicit_nodes))
        << seed;
    EXPECT_EQ(w.explicit_nodes, r.explicit_nodes) << seed;
    EXPECT_EQ(w.layer_for_feature_min, r.layer_for_feature_min) << seed;
    EXPECT_EQ(w.features_per_layer_with_report, r.features_per_layer_with_report) << seed;
    // Its per-layer lists are made when read, from the audit's layers.
    EXPECT_EQ(w.per_layer_min(), r.features_per_layer_min) << seed;
    EXPECT_EQ(w.per_layer_max(), r.features_per_layer_max) << seed;
    EXPECT_EQ(*w.audit.string_like(), *r.audit.string_like()) << seed;
  }
}

// The audit entry of a plan made by id is written when first read, from
// what it holds: it reads as the text a debug request writes at once,
// after the set planned is gone, and (for the writer's planning, whose
// names stand in the scope's table) after the scope has ended.
TEST(FeaturesPerLayer, AuditEntryReadsAsTheTextWrittenAtOnce) {
  auto entry_text = [](bool debug, bool writer_in_scope = false) {
    sh::reset_context_vars();
    tr::dag::forget_kept_plans();
    sh::DebugModeScope mode(debug);
    auto lf = local_set({input("in"), add("x", {"in"}), sum("s", "x"), sum("t", "in"), add("z", {"s", "x", "t"})});
    lf->set_final_nodes({"z", "s"});
    if (writer_in_scope) {
      tr::DependencyMemoScope scope(*lf);
      scope.end_after_next_planning();
      tr::prepare_query_shared(*lf, tr::PlanUse::kWriter);
    } else {
      tr::prepare_query(*lf);
    }
    lf.reset();
    const sh::Value data = sh::get_output_data();
    for (const auto &[ns, entries] : data.as_map())
      if (const sh::Value *audit = entries.is_map() ? entries.as_map().find("ast_layering_audit") : nullptr)
        return std::string(*audit->string_like());
    return std::string();
  };
  const std::string deferred = entry_text(false);
  EXPECT_EQ(deferred, entry_text(true));
  EXPECT_EQ(deferred, entry_text(false, true));
  EXPECT_NE(deferred.find("Artificial dependencies for isolation:\n  "), std::string::npos) << deferred;
  EXPECT_NE(deferred.find("Plan valid: True"), std::string::npos) << deferred;
}

TEST(Hub, EveryPlanningOperationIsRegistered) {
  auto lf = local_set({});
  for (const char *op : {"compute_features_per_layer", "prepare_query", "load_functions_in_local_function_registry",
                         "refresh", "audit", "is_valid", "is_valid_for_transform", "is_valid_for_query_writing",
                         "is_valid_for_query_evaluation"}) {
    EXPECT_NE(error_code_of([&] { lf->call_operation(op, {}); }), "LOCAL-FEATURES-OPERATION-NOT-REGISTERED") << op;
    EXPECT_EQ(dm::local_features_operation_owner(op), "feature extraction and layer planning") << op;
  }
  EXPECT_EQ(error_code_of([&] { lf->compute_features_per_layer(sh::Value(), false); }), "NO-FEATURES-TO-DISPLAY");
}

TEST(Hub, ValidityTable) {
  struct Case {
    const char *what;
    std::vector<dm::FeaturePtr> features;
    Names finals;
    bool valid, for_evaluation;
  } cases[] = {
      {"unbound input final", {input("i")}, {"i"}, true, false},
      {"input reached", {input("i"), add("x", {"i"})}, {"x"}, true, false},
      {"table input", {feature("t", "EXTRACT_FROM_TABLE", {{"table", id("tbl")}}), add("tbl", {}), add("x", {"t"})},
       {"x"}, true, true},
      {"variant", {feature("v", "VARIANT", {{"base", id("b")}, {"replacement", arr({})}}), add("b", {})}, {"v"}, true, false},
      {"final the set lacks", {add("x", {})}, {"x", "gone"}, false, false},
      {"no final nodes", {add("x", {})}, {}, false, true},
  };
  for (const auto &c : cases) {
    auto lf = local_set(c.features);
    lf->set_final_nodes(c.finals);
    EXPECT_EQ(lf->is_valid(), c.valid) << c.what;
    EXPECT_EQ(lf->is_valid_for_transform(), c.valid) << c.what;
    EXPECT_EQ(lf->is_valid_for_query_writing(), c.valid) << c.what;
    EXPECT_EQ(lf->is_valid_for_query_evaluation(), c.for_evaluation) << c.what;
    // The same answer from the lists a SELECT keeps.
    tr::DependencyMemoScope select(*lf);
    EXPECT_EQ(lf->is_valid_for_query_evaluation(), c.for_evaluation) << c.what << " (kept lists)";
  }
  // A key that differs from its feature's name.
  auto renamed = local_set({add("x", {})});
  renamed->set("alias", renamed->get("x"));
  renamed->set_final_nodes({"x"});
  EXPECT_FALSE(renamed->is_valid());
  renamed->refresh();
  renamed->audit();
}

namespace {

const char *kUdfConfig = R"({"positions": ["x"], "templates": {"SQL": "{{x}} * 2"}, "signatures": [["BIGINT", "BIGINT"]]})";

}  // namespace

TEST(LocalFunctionLoader, DecisionsPerName) {
  using Opt = std::vector<std::optional<std::string>>;
  auto lf = local_set({feature("double_it", "UDF", {{"config", text(kUdfConfig)}}),
                       feature("triple_it", "UDF", {{"config", text(kUdfConfig)}}),
                       feature("null_udf", "UDF", {{"config", dm::Expression::Literal(sh::Value(), dm::TypePtr())}}),
                       feature("plain", "ADD", {{"a", arr({})}}), feature("mac", "MACRO")});
  struct Case {
    Opt names;
    std::string code;
    std::string message;
  } cases[] = {
      {{"ADD", "POTENTIAL_MACRO_OR_UDF", "FEATURE_IDENTIFIER"}, "", ""},
      {{}, "", ""},
      {{std::nullopt, "ADD"}, "FEATURE-CANNOT-BE-NONE", "Function cannot be None in functions=[None, 'ADD']"},
      {{"Nope"}, "FUNCTION-NOT-FOUND",
       "Function Nope is not found in the registry. Please check the spelling or register the feature as a UDF or a MACRO."},
      {{"null_udf"}, "CAN-T-FIND-UDF-IN-REGISTRY", "Can't find function='null_udf' as a UDF in the registry."},
      {{"mac"}, "MACRO-NOT-SUPPORTED", "MACRO function='mac' is not supported yet."},
      {{"ADD", "plain"}, "FUNCTION-NOT-CALLABLE",
       "Only features of type UDF or MACRO are callable. function='plain' is not a UDF or a MACRO."},
  };
  for (const auto &c : cases) {
    sh::reset_context_vars();
    std::string code, message;
    try {
      tr::antlr::load_functions_in_local_function_registry(c.names, *lf);
    } catch (const sh::CodedException &e) {
      code = e.code();
      message = e.message();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.message);
  }

  // Every name is examined, not only the first; a refusal loads nothing.
  sh::reset_context_vars();
  EXPECT_EQ(error_code_of([&] { tr::antlr::load_functions_in_local_function_registry({"double_it", "mac"}, *lf); }),
            "MACRO-NOT-SUPPORTED");
  EXPECT_FALSE(tr::antlr::is_function_registered_or_alias("double_it"));
  tr::antlr::load_functions_in_local_function_registry({"ADD", "double_it", "triple_it"}, *lf);
  EXPECT_TRUE(tr::antlr::is_function_registered_or_alias("double_it"));
  EXPECT_TRUE(tr::antlr::is_function_registered_or_alias("triple_it"));
}

TEST(LocalFunctionLoader, HubOperationLoadsEveryCalledFunctionOnce) {
  sh::reset_context_vars();
  auto lf = local_set({feature("double_it", "UDF", {{"config", text(kUdfConfig)}}),
                       feature("triple_it", "UDF", {{"config", text(kUdfConfig)}}), input("in"),
                       feature("a", "double_it", {{"x", id("in")}}), feature("b", "triple_it", {{"x", id("a")}})});
  lf->load_functions_in_local_function_registry();
  EXPECT_TRUE(tr::antlr::is_function_registered_or_alias("double_it"));
  EXPECT_TRUE(tr::antlr::is_function_registered_or_alias("triple_it"));
  // A name added later is examined on the next call; earlier ones are not
  // examined again (a macro refused now would not be refused twice).
  lf->set("c", feature("c", "mac_fn", {}));
  lf->set("mac_fn", feature("mac_fn", "MACRO"));
  EXPECT_EQ(error_code_of([&] { lf->load_functions_in_local_function_registry(); }), "MACRO-NOT-SUPPORTED");
}

// A planning registers the functions of what its walk loads before it
// types them; a planning that loads nothing looks at the set's functions
// once.
TEST(LocalFunctionLoader, PlanningLooksAtWhatItLoadsBeforeTyping) {
  const auto real_look = dm::registered_local_features_operation("load_functions_in_local_function_registry");
  struct Row {
    const char *what;
    dm::FeaturePtr out;
    Names feature_names;
    size_t looks;  // expected looks at the functions (0: not checked)
  } rows[] = {
      // M, found in the store, is the only caller of double_it.
      {"M loaded by the walk", feature("out", "ADD", {{"a", arr({id("M")})}}), {"out", "in", "M", "double_it"}, 0},
      {"nothing to load", feature("out", "double_it", {{"x", id("in")}}), {"out", "in", "double_it"}, 1},
  };
  for (const auto &r : rows) {
    sh::reset_context_vars();
    auto lf = local_set({feature("double_it", "UDF", {{"config", text(kUdfConfig)}}), input("in"), r.out});
    RecordingOperation store("load_features", [](dm::LocalFeatures &set, const sh::CallArgs &a) {
      for (const auto &v : a.get("names", 0)->as_list())
        if (v.as_string() == "M") set.set("M", feature("M", "double_it", {{"x", id("in")}}));
      return sh::Value();
    });
    bool registered_when_typed = false;
    RecordingOperation typing("infer_attributes", [&](dm::LocalFeatures &, const sh::CallArgs &) {
      registered_when_typed = tr::antlr::is_function_registered_or_alias("double_it");
      return sh::Value();
    });
    RecordingOperation looks("load_functions_in_local_function_registry", real_look);
    lf->set_final_nodes({"out"});
    const tr::ComputeFeaturesPerLayerOutput plan = tr::compute_features_per_layer_of(*lf, nullptr, false);
    EXPECT_TRUE(registered_when_typed) << r.what;
    EXPECT_EQ(plan.feature_names, r.feature_names) << r.what;
    if (r.looks) {
      EXPECT_EQ(looks.calls.size(), r.looks) << r.what;
    }
  }
}

TEST(IntermediaryFeatures, RulesByFunction) {
  auto lf = local_set({input("in"), input("k"), sum("s", "in"), feature("ext", "EXTEND", {{"base", id("in")}}),
                       feature("ext2", "EXTEND", {{"base", id("in")}}),
                       feature("corr", "AGG_CORR", {{"expr_y", id("in")}, {"expr_x", id("k")}, {"expr", id("ignored")},
                                                    {"group_by", arr({id("k")})}, {"where", empty()}}),
                       feature("tc", "TRANSFORM_C", {{"from", id("in")}, {"feature_keys", arr({id("k")})}}),
                       feature("tl", "TRANSFORM_L", {{"from", id("in")}}),
                       feature("win", "ROW_NUMBER", {{"expressions", arr({id("k"), lit(1)})}, {"partition_by", id("in")},
                                                     {"order_by", arr({})}}),
                       feature("b", "BIND_VALUES", {{"features", arr({id("in"), id("registry_only")})}, {"array", id("k")}}),
                       feature("c", "CAST", {{"expr", id("in")}}), feature("idx", "INDEX_UNIQUE")});
  // AGG_CORR is an aggregate only when declared as one, and read again
  // once declared: the rules follow the declaration in force, not the one
  // read first.
  auto [plain_inter, plain_iso] = tr::query::compute_intermediary_and_isolated_features(*lf);
  EXPECT_EQ(plain_inter, (Names{"s", "in", "ext", "ext2", "tc", "k", "tl", "win", "b", "idx"}));
  EXPECT_EQ(plain_iso, (Names{"s", "ext", "ext2", "tl", "b"}));
  Declared corr;
  corr.add("AGG_CORR", sh::FunctionCategoryEnum::GROUP_BY__NUMERIC);
  auto [inter, iso] = tr::query::compute_intermediary_and_isolated_features(*lf);
  EXPECT_EQ(inter, (Names{"s", "in", "ext", "ext2", "corr", "k", "tc", "tl", "win", "b", "idx"}));
  EXPECT_EQ(iso, (Names{"s", "ext", "ext2", "corr", "tl", "b"}));
  // A request's own function of that name wins while the request lasts
  // (declared no aggregate, AGG_CORR is not one), and the process's
  // declaration again once the request's registry is dropped.
  {
    auto own = std::make_shared<dm::FunctionConfig>();
    own->name = "AGG_CORR";
    own->category = sh::FunctionCategoryEnum::MATH__ARITHMETIC;
    dm::get_local_function_registry().add_function(own);
    EXPECT_EQ(tr::query::compute_intermediary_and_isolated_features(*lf).first, plain_inter);
    sh::reset_context_vars();
    EXPECT_EQ(tr::query::compute_intermediary_and_isolated_features(*lf).first, inter);
  }
  // The same names as views, made names included (the DuckDB cast below).
  auto views_alike = [](const dm::LocalFeatures &set, const Names &inter, const Names &iso) {
    const tr::query::CollectedNameViews views = tr::query::collect_intermediary_and_isolated_names(set);
    EXPECT_EQ(Names(views.intermediary.begin(), views.intermediary.end()), inter);
    EXPECT_EQ(Names(views.isolated.begin(), views.isolated.end()), iso);
  };
  views_alike(*lf, inter, iso);

  auto [all, none] = tr::query::compute_intermediary_and_isolated_features(*local_set({input("p"), input("q")}),
                                                                           {"transform_a"});
  EXPECT_EQ(all, (Names{"p", "q"}));
  EXPECT_TRUE(none.empty());
  auto [e1, e2] = tr::query::compute_intermediary_and_isolated_features(*local_set({}));
  EXPECT_TRUE(e1.empty() && e2.empty());
  EXPECT_EQ(tr::query::_sanitize_nodes({"in", "zz", "k", "in"}, *lf), (Names{"in", "k"}));

  // A cast of an array of rows counts for DuckDB only, and never for a literal.
  auto casts = local_set({input("rows", "ARRAY<ROW<a BIGINT>>"), feature("c1", "CAST", {{"expr", id("rows")}}),
                          feature("c2", "CAST", {{"expr", text("NULL")}})});
  EXPECT_TRUE(tr::query::compute_intermediary_and_isolated_features(*casts).first.empty());
  casts->set_language(sh::LanguageEnum::DUCKDB);
  EXPECT_EQ(tr::query::compute_intermediary_and_isolated_features(*casts).first, Names{"rows"});
  views_alike(*casts, Names{"rows"}, Names{});

  EXPECT_EQ(error_code_of([&] {
              tr::query::compute_intermediary_and_isolated_features(*local_set({feature("e", "EXTEND")}));
            }),
            "PARAM-NOT-FOUND");
}

TEST(IntermediaryFeatures, SharedKeysAmongNamesReadOnce) {
  // Aggregates grouped by one key (and by a name the set lacks) between
  // inputs read once each: every name the set holds is kept once, where it
  // is first read.
  auto grouped = [](const std::string &name, const std::string &of, std::vector<dm::ExprPtr> keys) {
    return feature(name, "SUM", {{"expr", id(of)}, {"group_by", arr(std::move(keys))}, {"where", empty()}});
  };
  auto lf = local_set({input("a"), input("b"), input("c"), input("k"), grouped("g1", "a", {id("k"), id("gone")}),
                       grouped("g2", "b", {id("k"), id("gone")}), grouped("g3", "k", {id("c"), id("k")}),
                       grouped("g4", "a", {id("gone"), id("gone"), id("c")})});
  auto [inter, iso] = tr::query::compute_intermediary_and_isolated_features(*lf);
  EXPECT_EQ(inter, (Names{"g1", "a", "k", "g2", "b", "g3", "c", "g4"}));
  EXPECT_EQ(iso, (Names{"g1", "g2", "g3", "g4"}));
  const tr::query::CollectedNameViews views = tr::query::collect_intermediary_and_isolated_names(*lf);
  EXPECT_EQ(Names(views.intermediary.begin(), views.intermediary.end()), inter);
  EXPECT_EQ(Names(views.isolated.begin(), views.isolated.end()), iso);
}

TEST(ErrorCodes, EachPlanningCodeIsRaised) {
  auto lf = local_set({feature("null_udf", "UDF", {{"config", dm::Expression::Literal(sh::Value(), dm::TypePtr())}}),
                       feature("plain", "ADD", {{"a", arr({})}}), feature("mac", "MACRO")});
  auto load = [&](std::optional<std::string> n) {
    return error_code_of([&] { tr::antlr::load_functions_in_local_function_registry({n}, *lf); });
  };
  std::set<std::string> raised = {
      error_code_of([] { tarnwick::translator::dag::get_topological_layers({{"a", {"a"}}}); }),
      error_code_of([] { tarnwick::translator::dag::get_topological_layers({{"a", {"b"}}, {"b", {"a", "c"}}, {"c", {"b"}}}); }),
      error_code_of([] { tr::raise_if_invalid({false, {"x"}}); }),
      error_code_of([&] { tr::compute_features_per_layer({}, *lf, {}, {}, nullptr, false); }),
      error_code_of([] {
        const size_t n = tr::dag::kMaxDependencyDepth;
        tr::compute_features_per_layer({"c" + std::to_string(n)}, *chain_of(n + 1), {}, {}, nullptr, false);
      }),
      load("null_udf"), load(std::nullopt), load("plain"), load("Nope"), load("mac"),
  };
  std::set<std::string> listed(std::begin(tr::codes::kLayerPlanningCodes), std::end(tr::codes::kLayerPlanningCodes));
  EXPECT_EQ(raised, listed);
}

// A kept plan holds while the set reads as it did: a share of a base that
// wrote nothing is known by the map it reads, a record it borrows by its
// identity, and a record of its own by its contents.
TEST(KeptPlans, HoldUntilTheSetReadsOtherwise) {
  struct Change {
    const char *what;
    std::function<void(dm::LocalFeatures &)> change;
    bool holds;
  };
  const std::vector<Change> changes = {
      {"nothing", [](dm::LocalFeatures &) {}, true},
      {"a borrowed record made the set's own", [](dm::LocalFeatures &s) { s.writable("x"); }, false},
      {"a record replaced", [](dm::LocalFeatures &s) { s.set("in", input("in")); }, false},
      {"a record added", [](dm::LocalFeatures &s) { s.set("y", add("y", {"x"})); }, false},
      {"the final nodes", [](dm::LocalFeatures &s) { s.set_final_nodes({"in"}); }, false},
  };
  auto base = local_set({input("in"), add("x", {"in"})});
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    tr::dag::forget_kept_plans();
    auto work = base->share();
    work->set_final_nodes({"x"});
    auto plan = std::make_shared<const tr::ComputeFeaturesPerLayerOutput>();
    tr::dag::keep_plan(*work, plan);
    c.change(*work);
    EXPECT_EQ(tr::dag::kept_plan(*work) == plan, c.holds);
  }

  // Records of the set's own are read for what they hold, beside borrowed ones.
  tr::dag::forget_kept_plans();
  auto work = base->share();
  work->set_final_nodes({"x"});
  const dm::FeaturePtr own = work->writable("x");
  auto plan = std::make_shared<const tr::ComputeFeaturesPerLayerOutput>();
  tr::dag::keep_plan(*work, plan);
  EXPECT_EQ(tr::dag::kept_plan(*work), plan);
  own->params.set("a", arr({id("in"), id("in")}));
  EXPECT_EQ(tr::dag::kept_plan(*work), nullptr);
}

// A SELECT's planning for its effects, of its final nodes alone, is the
// preparation's after rewrites that left the set as it was; a rewrite that
// changed the set, its final nodes or its options has it planned again.
// Either way the preparation answers what planning anew gives, and reports
// its audit.
TEST(KeptPlans, PreparationTakesTheEffectsPlanningOfAnUnchangedSet) {
  auto plain = local_set({input("in"), add("x", {"in"}), add("z", {"x", "in"})});
  // An aggregate the final node reads has the preparation derive lists.
  auto aggregated = local_set({input("in"), add("x", {"in"}), sum("s", "x"), add("z", {"s", "in"})});
  struct Change {
    const char *what;
    const std::shared_ptr<dm::LocalFeatures> *base;
    std::function<void(dm::LocalFeatures &)> change;
    bool taken;
  };
  const std::vector<Change> changes = {
      {"nothing", &plain, [](dm::LocalFeatures &) {}, true},
      {"nothing, lists derived", &aggregated, [](dm::LocalFeatures &) {}, false},
      {"a record replaced", &plain, [](dm::LocalFeatures &s) { s.set("x", add("x", {"in", "in"})); }, false},
      {"a record added", &plain, [](dm::LocalFeatures &s) { s.set("y", add("y", {"x"})); }, false},
      {"the final nodes", &plain, [](dm::LocalFeatures &s) { s.set_final_nodes({"z", "x"}); }, false},
      {"the options", &plain, [](dm::LocalFeatures &s) { s.set_options({"SOME_OPTION"}); }, false},
  };
  auto effects_args = [] {
    sh::CallArgs args;
    args.keyword.emplace_back("additional_dependencies", sh::Value());
    args.keyword.emplace_back("follow_feature_literals", sh::Value(false));
    return args;
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    sh::reset_context_vars();
    tr::dag::forget_kept_plans();
    auto work = (*c.base)->share();
    std::shared_ptr<const tr::ComputeFeaturesPerLayerOutput> first, prepared;
    {
      tr::DependencyMemoScope scope(*work, tr::DependencyMemoScope::Lists::kTakeLeft);
      work->set_final_nodes({"z"});
      work->call_operation_for_effects("compute_features_per_layer", effects_args());
      first = tr::dag::kept_plan(*work, tr::dag::KeptAs::kFinalNodesAlone);
      ASSERT_NE(first, nullptr);
      // Not a preparation's plan: a preparation derives its lists first.
      EXPECT_EQ(tr::dag::kept_plan(*work), nullptr);
      c.change(*work);
      const size_t audits = audit_entries().size();
      prepared = tr::prepare_query_shared(*work, tr::PlanUse::kEffects);
      EXPECT_EQ(audit_entries().size(), audits + 1);
      EXPECT_EQ(prepared == first, c.taken);
      // The writer's planning answers it in turn.
      EXPECT_EQ(tr::dag::kept_plan(*work), prepared);
      EXPECT_EQ(tr::prepare_query_shared(*work, tr::PlanUse::kWriter), prepared);
      // The kept plan holds what the writer reads, not the direct lists: a
      // caller that wants the whole record has the set planned anew.
      const auto whole = tr::prepare_query_shared(*work, tr::PlanUse::kWhole);
      EXPECT_NE(whole, prepared);
      EXPECT_FALSE(whole->dependencies_direct_all_nodes.empty());
      EXPECT_EQ(tr::dag::kept_plan(*work), whole);
    }
    // What planning the changed set anew gives.
    tr::dag::forget_kept_plans();
    const tr::ComputeFeaturesPerLayerOutput anew = tr::prepare_query(*work);
    EXPECT_EQ(prepared->explicit_nodes, anew.explicit_nodes);
    EXPECT_EQ(prepared->features_per_layer_with_report, anew.features_per_layer_with_report);
    EXPECT_EQ(prepared->per_layer_min(), anew.per_layer_min());
    EXPECT_EQ(prepared->per_layer_max(), anew.per_layer_max());
    EXPECT_EQ(prepared->layer_for_feature_min, anew.layer_for_feature_min);
    EXPECT_EQ(*prepared->audit.string_like(), *anew.audit.string_like());
  }
}

// Whether a plan may be kept, for shares as lent and once they wrote.
TEST(KeptPlans, MayBeKeptFollowsTheMapRead) {
  auto plain = local_set({input("in"), add("x", {"in"})});
  auto bound = local_set({input("in"), feature("b", "BIND_VALUES")});
  auto plain_share = plain->share(), bound_share = bound->share();
  EXPECT_TRUE(tr::dag::plan_may_be_kept(*plain_share));
  EXPECT_FALSE(tr::dag::plan_may_be_kept(*bound_share));
  EXPECT_TRUE(tr::dag::plan_may_be_kept(*plain->share()));
  plain_share->set("t", feature("t", "TRANSFORM_L"));
  EXPECT_FALSE(tr::dag::plan_may_be_kept(*plain_share));
  bound_share->pop("b");
  EXPECT_TRUE(tr::dag::plan_may_be_kept(*bound_share));
}
