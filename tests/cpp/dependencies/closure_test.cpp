// Closures: recursive dependencies among explicit nodes, the upstream walk
// with its loads and refresh flag, and the downstream set.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

#include "../common/feature_fixtures.h"
#include "../datamodel/test_support.h"
#include "components/registry/features.h"
#include "components/translator/dependencies.h"

namespace tr = tarnwick::translator;
using namespace tw_test;
using Names = std::vector<std::string>;

namespace {

// Features of the declared function ADD (see direct_test.cpp), each
// reading the names given.
std::shared_ptr<dm::LocalFeatures> graph(const std::vector<std::pair<std::string, Names>> &edges) {
  std::vector<dm::FeaturePtr> features;
  for (const auto &[name, reads] : edges) {
    std::vector<dm::ExprPtr> ids;
    for (const auto &r : reads) ids.push_back(id(r));
    features.push_back(feature(name, "ADD", {{"a", arr(ids)}}));
  }
  return local_set(features);
}

// The three hub loads as recording doubles (the set is not changed).
struct RecordedLoads {
  RecordingOperation features{"load_features"};
  RecordingOperation functions{"load_functions_in_local_function_registry"};
};

Names names_arg(const sh::CallArgs &a) {
  Names out;
  for (const auto &v : a.get("names", 0)->as_list()) out.push_back(v.as_string());
  return out;
}

}  // namespace

TEST(RecursiveClosure, CyclesChainsRepeatsAndPrecomputed) {
  auto lf = graph({{"x", {"y", "z"}}, {"y", {"x"}}, {"z", {}}, {"a", {"b"}}, {"b", {"c"}}, {"c", {}}});
  auto r = tr::compute_recursive_dependencies({"x", "y"}, *lf, nullptr, false);
  EXPECT_EQ(r.full_direct_deps.keys(), (Names{"x", "y"}));
  EXPECT_EQ(*r.full_direct_deps.find("x"), (Names{"y", "z"}));
  EXPECT_EQ(*r.dependencies_recursive.find("x"), (Names{"y", "x"}));
  EXPECT_EQ(*r.dependencies_recursive.find("y"), (Names{"x", "y"}));

  auto chain = tr::compute_recursive_dependencies({"a", "b", "c", "a"}, *lf, nullptr, true);
  EXPECT_EQ(chain.dependencies_recursive.keys(), (Names{"a", "b", "c"}));
  EXPECT_EQ(*chain.dependencies_recursive.find("a"), (Names{"b", "c"}));
  EXPECT_EQ(*chain.dependencies_recursive.find("c"), Names{});

  // A precomputed entry is taken as it is, even for a name the set lacks.
  dm::FeatureDependencyList pre{{"ghost", {"a"}}, {"a", {"c"}}};
  auto p = tr::compute_recursive_dependencies({"ghost", "a", "c"}, *lf, nullptr, false, &pre);
  EXPECT_EQ(*p.full_direct_deps.find("a"), Names{"c"});
  EXPECT_EQ(*p.dependencies_recursive.find("ghost"), (Names{"a", "c"}));

  auto none = tr::compute_recursive_dependencies({}, *lf, nullptr, true);
  EXPECT_TRUE(none.dependencies_recursive.empty() && none.full_direct_deps.empty());
  EXPECT_EQ(error_code_of([&] { tr::compute_recursive_dependencies({}, *lf, nullptr, std::nullopt); }),
            "FOLLOW-FEATURE-LITERALS-NOT-SET");
}

// Extractions out of one wide node share its walk and its list; a node in a
// cycle with the same start list reaches what the others reach, itself
// included.
TEST(RecursiveClosure, NodesWithOneStartListShareOneList) {
  auto lf = graph({{"f1", {"agg"}}, {"f2", {"agg"}}, {"agg", {"u1", "u2"}}, {"u1", {}}, {"u2", {"u1"}},
                   {"p", {"q"}}, {"r", {"q"}}, {"q", {"p", "r"}}});
  const Names nodes{"f1", "f2", "agg", "u1", "u2", "p", "q", "r"};
  auto s = tr::compute_recursive_dependencies_shared(nodes, *lf, nullptr, false);
  auto of = [&](const std::string &n) { return *s.dependencies_recursive.find(n); };
  EXPECT_EQ(s.dependencies_recursive.keys(), nodes);
  EXPECT_EQ(*of("f1"), (Names{"agg", "u2", "u1"}));
  EXPECT_EQ(*of("f1"), *of("f2"));
  EXPECT_EQ(of("f1"), of("f2"));
  EXPECT_EQ(*of("p"), (Names{"q", "r", "p"}));
  EXPECT_EQ(*of("p"), *of("r"));
  EXPECT_EQ(*of("q"), (Names{"r", "q", "p"}));
  EXPECT_EQ(*of("u1"), Names{});

  // The expanded form is what the list-per-entry closure answers.
  auto flat = tr::compute_recursive_dependencies(nodes, *lf, nullptr, false);
  EXPECT_EQ(tr::expand_shared_dependencies(s.dependencies_recursive).entries(), flat.dependencies_recursive.entries());
}

TEST(Upstream, OrderOfInputsDecidesWhatCountsAsFound) {
  RecordedLoads loads;
  auto lf = graph({{"A", {"B"}}, {"B", {"C"}}, {"C", {}}, {"P", {"Q"}}, {"Q", {"P"}}});
  auto up = [&](Names nodes) { return tr::get_upstream_dependencies(nodes, *lf, nullptr, false); };
  EXPECT_EQ(up({"A"}), (Names{"B", "C"}));
  EXPECT_EQ(up({"A", "B"}), Names{"C"});
  EXPECT_EQ(up({"B", "A"}), (Names{"B", "C"}));
  EXPECT_EQ(up({"P"}), Names{"Q"});
  EXPECT_EQ(up({"A", "A"}), (Names{"B", "C"}));
  // The same inputs give the same list in the same order.
  EXPECT_EQ(up({"B", "A", "P"}), up({"B", "A", "P"}));
}

// Walks under one open scope read the kept lists by id; whatever happens
// to the set between two walks, the second answers what a walk without
// kept lists answers.
TEST(Upstream, WalksOfOneScopeSeeTheSetAsItIsNow) {
  RecordedLoads loads;
  using Change = std::function<void(dm::LocalFeatures &)>;
  auto reads = [](const std::string &name, Names names) {
    std::vector<dm::ExprPtr> ids;
    for (const auto &r : names) ids.push_back(id(r));
    return feature(name, "ADD", {{"a", arr(ids)}});
  };
  struct Row {
    const char *what;
    Change change;
    Names after;
  };
  const Row rows[] = {
      {"nothing", [](dm::LocalFeatures &) {}, {"B", "C"}},
      // Every later entry moves one place up.
      {"earlier entry removed", [](dm::LocalFeatures &set) { set.pop("E"); }, {"B", "C"}},
      {"replaced in place", [&](dm::LocalFeatures &set) { set.set("B", reads("B", {"D"})); }, {"B", "D", "C"}},
      {"removed and added again at the end",
       [&](dm::LocalFeatures &set) {
         set.pop("B");
         set.set("B", reads("B", {"E"}));
       },
       {"B", "E"}},
      {"removed, another in its place",
       [&](dm::LocalFeatures &set) {
         set.pop("E");
         set.pop("A");
         set.set("A", reads("A", {"D"}));
       },
       {"D", "C"}},
      {"function changed in place", [](dm::LocalFeatures &set) { set.get("B")->function = "INPUT"; }, {"B"}},
      {"parameter object replaced in place",
       [](dm::LocalFeatures &set) { set.get("B")->params.set("a", arr({id("D")})); }, {"B", "D", "C"}},
      {"parameter added in place", [](dm::LocalFeatures &set) { set.get("B")->params.set("b", arr({id("D")})); },
       {"B", "C", "D"}},
  };
  for (const auto &r : rows) {
    auto lf = graph({{"E", {}}, {"A", {"B"}}, {"B", {"C"}}, {"C", {}}, {"D", {"C"}}});
    Names first, second;
    {
      tr::DependencyMemoScope select(*lf);
      first = tr::get_upstream_dependencies(Names{"A"}, *lf, nullptr, false);
      r.change(*lf);
      second = tr::get_upstream_dependencies(Names{"A"}, *lf, nullptr, false);
      // The same walk as views of the scope's names, each with its id there.
      const tr::UpstreamNames views = tr::get_upstream_dependency_views(Names{"A"}, *lf, nullptr, false);
      tr::KeptDependencies kept = tr::KeptDependencies::of(*lf);
      EXPECT_EQ(views.holder, kept.names_holder()) << r.what;
      ASSERT_EQ(views.ids.size(), views.names.size()) << r.what;
      Names viewed;
      for (size_t i = 0; i < views.names.size(); ++i) {
        EXPECT_EQ(&kept.name(views.ids[i]), views.names[i]) << r.what;
        viewed.push_back(*views.names[i]);
      }
      EXPECT_EQ(viewed, second) << r.what;
      // The direct lists of the same scope agree with the walk.
      Names scratch;
      EXPECT_EQ(tr::direct_dependencies_kept("A", *lf, false, scratch),
                *tr::compute_recursive_dependencies({"A"}, *lf, nullptr, false).full_direct_deps.find("A"))
          << r.what;
    }
    EXPECT_EQ(first, (Names{"B", "C"})) << r.what;
    EXPECT_EQ(second, r.after) << r.what;
    EXPECT_EQ(second, tr::get_upstream_dependencies(Names{"A"}, *lf, nullptr, false)) << r.what;
    // Without a scope the views read copies the answer holds.
    const tr::UpstreamNames views = tr::get_upstream_dependency_views(Names{"A"}, *lf, nullptr, false);
    Names viewed;
    for (const std::string *n : views.names) viewed.push_back(*n);
    EXPECT_EQ(viewed, second) << r.what;
    EXPECT_TRUE(views.ids.empty() && views.holder) << r.what;
  }
}

// Lists a scope leaves serve the next scope that takes them, on a copy of
// the set: a record the copy borrows keeps its list; a record replaced or
// taken writable (and changed) gets a list of its own; a scope that does
// not take them makes every list.
TEST(KeptLists, LeftToTheNextScopeThatTakesThem) {
  RecordedLoads loads;
  auto base = graph({{"A", {"B"}}, {"B", {"C"}}, {"C", {}}, {"D", {"C"}}});
  {
    tr::DependencyMemoScope scope(*base);
    EXPECT_EQ(tr::get_upstream_dependencies(Names{"A", "D"}, *base, nullptr, false), (Names{"C", "B"}));
    scope.leave_lists();
  }
  const uint64_t left_at = tr::KeptDependencies::lists_made_so_far();
  auto copy = base->share();
  copy->set("D", feature("D", "ADD", {{"a", arr({id("A")})}}));
  copy->writable("B")->params.set("a", arr({id("D")}));
  auto made_since = [&](tr::KeptDependencies &lists, const std::string &name) {
    return lists.list(lists.id(name), false).made_at > left_at;
  };
  {
    tr::DependencyMemoScope scope(*copy, tr::DependencyMemoScope::Lists::kTakeLeft);
    tr::KeptDependencies lists = tr::KeptDependencies::of(*copy);
    EXPECT_FALSE(made_since(lists, "A"));
    EXPECT_FALSE(made_since(lists, "C"));
    EXPECT_TRUE(made_since(lists, "B"));
    EXPECT_TRUE(made_since(lists, "D"));
    EXPECT_EQ(tr::get_upstream_dependencies(Names{"A"}, *copy, nullptr, false), (Names{"B", "D"}));
    // The borrowed record is what the set gives under its name; a replaced
    // one is the copy's own.
    EXPECT_EQ(lists.held(lists.id("A"), false), base->get("A").get());
    EXPECT_EQ(lists.held(lists.id("D"), false), copy->get("D").get());
    // Where the set holds them, without looking the names up; a name
    // whose record was replaced after its list is held nowhere.
    for (const char *n : {"A", "B", "C", "D"})
      EXPECT_EQ(lists.held_place(lists.id(n), false), copy->features.index_of(n)) << n;
    copy->set("C", feature("C", "ADD", {}));
    EXPECT_EQ(lists.held_place(lists.id("C"), false), static_cast<size_t>(-1));
    EXPECT_EQ(lists.held(lists.id("C"), false), nullptr);
    EXPECT_EQ(lists.held_place(lists.id("Z"), false), static_cast<size_t>(-1));  // never listed
    // A scope takes what was left once.
    scope.leave_lists();
  }
  const uint64_t before_own = tr::KeptDependencies::lists_made_so_far();
  {
    tr::DependencyMemoScope scope(*copy);
    tr::KeptDependencies lists = tr::KeptDependencies::of(*copy);
    EXPECT_GT(lists.list(lists.id("A"), false).made_at, before_own);
    EXPECT_EQ(lists.held(lists.id("C"), false), nullptr);  // no list asked for yet
  }
  // What was left is still there for a scope that takes it.
  {
    tr::DependencyMemoScope scope(*copy, tr::DependencyMemoScope::Lists::kTakeLeft);
    tr::KeptDependencies lists = tr::KeptDependencies::of(*copy);
    EXPECT_LE(lists.list(lists.id("A"), false).made_at, before_own);
  }
  EXPECT_EQ(tr::get_upstream_dependencies(Names{"A"}, *copy, nullptr, false), (Names{"B", "D"}));
}

// A scope opened after another closed knows no name, id or list of the
// closed one, on another set or on the same one; the names a walk of the
// closed scope gave stay as they were where their holder keeps them.
TEST(KeptLists, TheNextScopeStartsWithNone) {
  RecordedLoads loads;
  auto first = graph({{"A", {"B"}}, {"B", {}}});
  tr::UpstreamNames walked;
  {
    tr::DependencyMemoScope scope(*first);
    walked = tr::get_upstream_dependency_views(Names{"A"}, *first, nullptr, false);
  }
  const uint64_t closed_at = tr::KeptDependencies::lists_made_so_far();
  auto second = graph({{"A", {"C"}}, {"C", {"D"}}, {"D", {}}});
  for (auto *set : {second.get(), first.get()}) {
    tr::DependencyMemoScope scope(*set);
    tr::KeptDependencies lists = tr::KeptDependencies::of(*set);
    EXPECT_EQ(lists.size(), 0u);
    EXPECT_EQ(lists.find("A"), nullptr);
    EXPECT_NE(lists.names_holder(), walked.holder);
    EXPECT_GT(lists.list(lists.id("A"), false).made_at, closed_at);
    const tr::UpstreamNames again = tr::get_upstream_dependency_views(Names{"A"}, *set, nullptr, false);
    Names names;
    for (const std::string *n : again.names) names.push_back(*n);
    EXPECT_EQ(names, set == first.get() ? Names{"B"} : (Names{"C", "D"}));
  }
  ASSERT_EQ(walked.names.size(), 1u);
  EXPECT_EQ(*walked.names[0], "B");

  // Scopes in turn, each walk's names held while the next two scopes run
  // and let go after: a names table serves again only once let go.
  std::deque<tr::UpstreamNames> held;
  for (int i = 0; i < 6; ++i) {
    const std::string top = "T" + std::to_string(i), leaf = "L" + std::to_string(i);
    auto set = graph({{top, {leaf}}, {leaf, {}}});
    {
      tr::DependencyMemoScope scope(*set);
      EXPECT_EQ(tr::KeptDependencies::of(*set).size(), 0u) << i;
      held.push_back(tr::get_upstream_dependency_views(Names{top}, *set, nullptr, false));
    }
    for (size_t k = 0; k < held.size(); ++k) {
      ASSERT_EQ(held[k].names.size(), 1u);
      EXPECT_EQ(*held[k].names[0], "L" + std::to_string(i + 1 - held.size() + k)) << i;
    }
    if (held.size() > 2) held.pop_front();
  }
}

TEST(Upstream, ChecksLoadsAndRefreshFlag) {
  RecordedLoads loads;
  auto lf = graph({{"A", {"B"}}, {"B", {}}, {"E", {""}}});
  using V = sh::Value;
  struct Row {
    sh::ValueList nodes;
    std::optional<bool> follow;
    std::string code, message;
  };
  const Row rows[] = {
      {{V(), V("A")}, std::nullopt, "FOLLOW-FEATURE-LITERALS-NOT-SET", "follow_feature_literals needs to be explicitely set to True or False."},
      {{V("A"), V("")}, std::nullopt, "NODE-NOT-STRING-OR-EMPTY", "Node node='' is not a string or is empty."},
      {{V(3)}, false, "NODE-NOT-STRING-OR-EMPTY", "Node node=3 is not a string or is empty."},
      {{V("E")}, false, "DEPENDENCY-EMPTY-OR-NONE", "Dependency dep='' is empty or None."},
  };
  for (bool raised_before : {false, true}) {
    lf->suppress_refresh = raised_before;
    for (const auto &r : rows) {
      EXPECT_EQ(error_code_of([&] { tr::get_upstream_dependencies(r.nodes, *lf, nullptr, r.follow); }), r.code);
      EXPECT_EQ(error_message_of([&] { tr::get_upstream_dependencies(r.nodes, *lf, nullptr, r.follow); }), r.message);
      EXPECT_EQ(lf->suppress_refresh, raised_before);
    }
    EXPECT_EQ(tr::get_upstream_dependencies(sh::ValueList{V(), V()}, *lf, nullptr, true), Names{});
    EXPECT_EQ(lf->suppress_refresh, raised_before);
  }
  // The failing node's dependencies were handed to load_features first.
  EXPECT_EQ(names_arg(loads.features.calls.back()), Names{""});

  // Only names the set lacks are asked for; the local functions are looked
  // at on the first node and again after each load that changed the set,
  // with the refresh held back.
  lf->suppress_refresh = false;
  // M is found in the store and reads N, found there too.
  auto chain = graph({{"A", {"B", "M"}}, {"B", {}}});
  RecordingOperation adding("load_features", [](dm::LocalFeatures &set, const sh::CallArgs &a) {
    for (const auto &v : a.get("names", 0)->as_list()) {
      const std::string n = v.as_string();
      set.set(n, n == "M" ? feature(n, "ADD", {{"a", arr({id("N"), id("B")})}}) : feature(n, "ADD"));
    }
    return sh::Value();
  });
  RecordingOperation watch("load_functions_in_local_function_registry", [](dm::LocalFeatures &set, const sh::CallArgs &) {
    EXPECT_TRUE(set.suppress_refresh);
    return sh::Value();
  });
  EXPECT_EQ(tr::get_upstream_dependencies(Names{"A"}, *chain, nullptr, false), (Names{"B", "M", "N"}));
  ASSERT_EQ(adding.calls.size(), 2u);
  EXPECT_EQ(names_arg(adding.calls[0]), Names{"M"});
  EXPECT_EQ(names_arg(adding.calls[1]), Names{"N"});
  EXPECT_EQ(watch.calls.size(), 2u);
  EXPECT_FALSE(chain->suppress_refresh);
}

TEST(Upstream, RealLoadsLeaveTheSetAsFullScansWould) {
  // Features in the store carry unnamed dependencies of their own; the walk
  // loads them node by node with the narrow unnamed load.
  tarnwick::registry::register_feature_lookup_component();
  RecordingOperation functions("load_functions_in_local_function_registry");
  StoreInRequest req;
  auto hidden2 = feature("H2", "ADD");
  auto hidden1 = feature("H1", "ADD");
  hidden1->unnamed_dependencies.set("H2", hidden2);
  auto r1 = feature("R1", "ADD", {{"a", id("R2")}});
  r1->unnamed_dependencies.set("H1", hidden1);
  auto r2 = feature("R2", "ADD");
  auto r3 = feature("R3", "ADD");
  r2->unnamed_dependencies.set("H3", r3);
  for (const auto &f : {r1, r2}) req.store->add(f);
  auto lf = local_set({feature("Q", "ADD", {{"a", arr({id("R1"), id("L")})}}), feature("L", "ADD")});
  auto local_hidden = feature("LH", "ADD");
  lf->get("L")->unnamed_dependencies.set("LH", local_hidden);

  auto up = tr::get_upstream_dependencies(Names{"Q"}, *lf, nullptr, false);
  EXPECT_EQ(up, (Names{"R1", "L", "R2"}));

  // Reference: the same loads with a full scan after every load_features.
  auto ref = local_set({feature("Q", "ADD", {{"a", arr({id("R1"), id("L")})}}), lf->get("L")});
  for (const Names &deps : {Names{"R1", "L"}, Names{}, Names{"R2"}, Names{}}) {
    ref->load_features(deps);
    ref->load_unnamed_features();
  }
  EXPECT_EQ(lf->keys(), ref->keys());

  // The walk that lists nothing loads the same, by name and over the ids
  // of an open scope.
  for (bool scoped : {false, true}) {
    auto quiet = local_set({feature("Q", "ADD", {{"a", arr({id("R1"), id("L")})}}), feature("L", "ADD")});
    quiet->get("L")->unnamed_dependencies.set("LH", local_hidden);
    std::optional<tr::DependencyMemoScope> scope;
    if (scoped) scope.emplace(*quiet);
    tr::load_upstream_dependencies(Names{"Q"}, *quiet);
    EXPECT_EQ(quiet->keys(), ref->keys()) << scoped;
  }
  dm::unregister_local_features_operation("load_features");
}

TEST(Downstream, ReadersThroughParameterExpressions) {
  auto lf = local_set({feature("A", "INPUT"), feature("B", "ADD", {{"a", feat_lit("A")}}),
                       feature("C", "ADD", {{"a", id("B")}}), feature("D", "ADD", {{"a", id("X")}})});
  EXPECT_EQ(tr::get_downstream_features({"A"}, *lf), (Names{"A", "B", "C"}));
  EXPECT_EQ(tr::get_downstream_features({"A"}, *lf, false), Names{"A"});
  EXPECT_EQ(tr::get_downstream_features({"C", "nowhere"}, *lf), (Names{"C", "nowhere"}));
  EXPECT_EQ(tr::get_downstream_features({"X"}, *lf), (Names{"X", "D"}));
  EXPECT_EQ(tr::get_downstream_features({}, *lf), Names{});
}
