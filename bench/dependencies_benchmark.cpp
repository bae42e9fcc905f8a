// The upstream walk with the real loads (features read from an in-memory
// registry store as the walk reaches them) over a chain and a fan of 1,000
// and 10,000 features, and a local miss in a 10,000-feature set.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "components/registry/features.h"
#include "components/registry/registry_lookup.h"
#include "components/translator/dependencies.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/registry.h"
#include "shared/context_vars.h"

using namespace tarnwick;
using datamodel::Feature;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;

namespace {

// Lookups take constant time on average, so the store adds little that grows with the number of
// features. It hands out shared pointers to its own features, not copies.
class MapStore : public registry::RegistryLookup {
 public:
  std::unordered_map<std::string, FeaturePtr> features;
  FeaturePtr get_feature(const std::string &name) const override {
    auto it = features.find(name);
    return it == features.end() ? nullptr : it->second;
  }
  bool is_feature(const std::string &name) const override { return features.contains(name); }
  std::string type_name() const override { return "MapStore"; }
};

// The names read become one array of identifiers under parameter "a", so a feature can have any
// number of upstream features. An empty list gives a leaf, where the walk ends.
FeaturePtr make(const std::string &name, std::vector<std::string> reads) {
  auto f = std::make_shared<Feature>();
  f->name = name;
  f->function = "ADD";
  std::vector<datamodel::ExprPtr> ids;
  for (const auto &r : reads) ids.push_back(datamodel::Expression::Identifier(r));
  f->params.set("a", std::make_shared<datamodel::ArrayExpr>(std::move(ids)));
  return f;
}

// Registers only what the walk needs here: ADD as a bare name, the feature lookup, and a
// function-loading operation that does nothing, in place of the full function library.
void setup_once() {
  static bool done = [] {
    auto add = std::make_shared<datamodel::FunctionConfig>();
    add->name = "ADD";
    datamodel::register_function(add);
    registry::register_feature_lookup_component();
    datamodel::register_local_features_operation("load_functions_in_local_function_registry",
                                                  [](LocalFeatures &, const shared::CallArgs &) { return shared::Value(); });
    return true;
  }();
  (void)done;
}

std::string name_of(int64_t i) { return "NS.F_" + std::to_string(i); }

// Chain: F_0 reads F_1 reads ... F_{n-1}. Fan: F_0 reads every other one.
std::shared_ptr<MapStore> make_store(int64_t n, bool chain) {
  // F_0 is left out because the caller puts it in the local set. With n = 4, the chain stores F_1
  // reading F_2, F_2 reading F_3, and F_3 reading nothing, since F_4 would be past the end; the
  // fan stores three leaves.
  auto store = std::make_shared<MapStore>();
  for (int64_t i = 1; i < n; ++i)
    store->features[name_of(i)] = chain && i + 1 < n ? make(name_of(i), {name_of(i + 1)}) : make(name_of(i), {});
  return store;
}

// A chain needs n of at least 2, as its root reads F_1 whatever n is.
FeaturePtr make_root(int64_t n, bool chain) {
  if (chain) return make(name_of(0), {name_of(1)});
  std::vector<std::string> all;
  for (int64_t i = 1; i < n; ++i) all.push_back(name_of(i));
  return make(name_of(0), all);
}

void run_upstream(benchmark::State &state, bool chain) {
  setup_once();
  const int64_t n = state.range(0);
  auto store = make_store(n, chain);
  FeaturePtr root = make_root(n, chain);
  shared::RegistryStoreScope scope{shared::Value(std::static_pointer_cast<shared::HostObject>(store))};
  for (auto _ : state) {
    // A fresh set for each iteration, holding only the root, so features that one walk might add
    // to it are not there for the next and have to come from the store again.
    LocalFeatures lf;
    lf.set(root->name, root);
    auto up = translator::get_upstream_dependencies(std::vector<std::string>{root->name}, lf, nullptr, false);
    // The root does not count as its own dependency, so a walk over 1,000 features has to return
    // 999. A shorter result would look like a faster walk, so it is reported as an error.
    if (static_cast<int64_t>(up.size()) != n - 1) state.SkipWithError("walk lost features");
    benchmark::DoNotOptimize(up);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_UpstreamChain(benchmark::State &state) { run_upstream(state, true); }
void BM_UpstreamFan(benchmark::State &state) { run_upstream(state, false); }
BENCHMARK(BM_UpstreamChain)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpstreamFan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A name the set lacks, asked repeatedly while the set stays unchanged.
void BM_LocalMiss(benchmark::State &state) {
  LocalFeatures lf;
  // Filled before the loop and not touched in it, so the repeated misses all meet the same set.
  for (int64_t i = 0; i < state.range(0); ++i) lf.set(name_of(i), make(name_of(i), {}));
  for (auto _ : state) benchmark::DoNotOptimize(registry::get_feature_from_local_features("NS.MISSING", lf));
}
BENCHMARK(BM_LocalMiss)->Arg(10000);

// A miss after each addition: the folded index takes the new name only.
void BM_LocalMissWhileGrowing(benchmark::State &state) {
  for (auto _ : state) {
    // Starts empty in every iteration, so each one covers the whole growth. Going through all
    // names again at each miss would come to about 50 million name visits for 10,000 additions,
    // which this benchmark would show.
    LocalFeatures lf;
    for (int64_t i = 0; i < state.range(0); ++i) {
      // A null feature is enough, as the lookup asks for a name that no F_ entry matches.
      lf.set(name_of(i), nullptr);
      benchmark::DoNotOptimize(registry::get_feature_from_local_features("NS.MISSING", lf));
    }
  }
  // One item is an addition together with the miss after it.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LocalMissWhileGrowing)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
