// prepare_query on local feature sets built directly (no parsing) of 1, 100,
// 1,000 and 10,000 features in four shapes: wide (features over 8 inputs,
// each a call over 2 or 3 earlier features, depth at most 6, all selected,
// 10 aggregates), isolation-heavy (the same with 1% aggregates), a diamond
// ladder and a chain (last feature selected). Type inference is not part of
// this program: a no-op stands in for the hub's infer_attributes.
//
// Whole requests (bench_translate_workloads, callgrind, per warm request),
// after the explicit nodes are sorted by eight-byte keys of their names,
// kept lists are made without a vector of names or of sizes per list and
// read an AGG_ name past its head, and typing reads an aggregate's base
// name in place: BM_Reference 4.93 M -> 4.91 M, BM_Features/1000 402.4 M
// -> 396.7 M (DependencyMemo::make 11.8 M -> 9.5 M, plan_by_id 5.0 M ->
// 4.2 M, infer_aggregate_and_window 6.4 M -> 5.7 M), BM_Features/10000
// 4,452.9 M -> 4,384.9 M. Peak memory unchanged (corvex translate of the
// 1,000 and 10,000 feature texts: 36.6 -> 36.4 MB, 186.6 -> 186.0 MB).
#include <benchmark/benchmark.h>

#include <random>

#include "components/orchestrator/services.h"
#include "components/translator/core/planning.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/registry.h"
#include "shared/context_vars.h"

using namespace tarnwick;
using datamodel::ExprPtr;
using datamodel::Feature;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;

namespace {

void setup_once() {
  static bool done = [] {
    for (const char *name : {"ADD", "INPUT", "SUM"}) {
      auto f = std::make_shared<datamodel::FunctionConfig>();
      f->name = name;
      if (std::string(name) == "SUM") f->category = shared::FunctionCategoryEnum::GROUP_BY__NUMERIC;
      datamodel::register_function(f);
    }
    orchestrator::register_engine_components();
    datamodel::register_local_features_operation("infer_attributes",
                                                  [](LocalFeatures &, const shared::CallArgs &) { return shared::Value(); });
    return true;
  }();
  (void)done;
}

FeaturePtr make(const std::string &name, const std::string &function,
                std::vector<std::pair<std::string, ExprPtr>> params = {}) {
  auto f = std::make_shared<Feature>();
  f->name = name;
  f->function = function;
  for (auto &[k, v] : params) f->params.set(k, v);
  return f;
}

FeaturePtr add(const std::string &name, const std::vector<std::string> &reads) {
  std::vector<ExprPtr> ids;
  for (const auto &r : reads) ids.push_back(datamodel::Expression::Identifier(r));
  return make(name, "ADD", {{"a", std::make_shared<datamodel::ArrayExpr>(std::move(ids))}});
}

FeaturePtr sum(const std::string &name, const std::string &of) {
  return make(name, "SUM", {{"expr", datamodel::Expression::Identifier(of)},
                            {"group_by", std::make_shared<datamodel::ArrayExpr>(std::vector<ExprPtr>{})},
                            {"where", datamodel::Expression::Empty()}});
}

enum Shape { kWide, kIsolationHeavy, kLadder, kChain };

std::shared_ptr<LocalFeatures> build(Shape shape, int64_t n) {
  auto lf = std::make_shared<LocalFeatures>();
  std::vector<std::string> finals;
  if (shape == kWide || shape == kIsolationHeavy) {
    std::mt19937 rng(42);
    std::vector<std::string> names;
    std::vector<int> depth;
    for (int i = 0; i < 8; ++i) {
      names.push_back("in" + std::to_string(i));
      depth.push_back(0);
      lf->set(names.back(), make(names.back(), "INPUT"));
    }
    const int64_t aggregates = shape == kWide ? 10 : std::max<int64_t>(1, n / 100);
    const int64_t every = std::max<int64_t>(1, n / aggregates);
    for (int64_t i = 0; i < n; ++i) {
      std::string name = "f" + std::to_string(i);
      std::vector<std::string> reads;
      int d = 0, first_depth = 0;
      int k = 2 + rng() % 2;
      for (int j = 0; j < k; ++j) {
        size_t pick;
        do pick = rng() % names.size();
        while (depth[pick] >= 6);
        reads.push_back(names[pick]);
        if (j == 0) first_depth = depth[pick];
        d = std::max(d, depth[pick] + 1);
      }
      bool aggregate = i % every == every - 1 && i / every < aggregates;
      lf->set(name, aggregate ? sum(name, reads[0]) : add(name, reads));
      names.push_back(name);
      depth.push_back(aggregate ? first_depth + 1 : d);
      finals.push_back(name);
    }
  } else if (shape == kLadder) {
    lf->set("x0", make("x0", "INPUT"));
    std::string last = "x0";
    for (int64_t k = 1; 3 * k <= n; ++k) {
      std::string p = "p" + std::to_string(k), m = "m" + std::to_string(k), x = "x" + std::to_string(k);
      lf->set(p, add(p, {last}));
      lf->set(m, add(m, {last}));
      lf->set(x, add(x, {p, m}));
      last = x;
    }
    finals = {last};
  } else {
    lf->set("c0", make("c0", "INPUT"));
    for (int64_t i = 1; i < n; ++i) lf->set("c" + std::to_string(i), add("c" + std::to_string(i), {"c" + std::to_string(i - 1)}));
    finals = {"c" + std::to_string(n - 1)};
  }
  lf->set_final_nodes(finals);
  return lf;
}

void prepare(benchmark::State &state, Shape shape) {
  setup_once();
  const auto base = build(shape, state.range(0));
  translator::ComputeFeaturesPerLayerOutput out;
  for (auto _ : state) {
    state.PauseTiming();
    shared::reset_context_vars();
    auto lf = base->clone();
    state.ResumeTiming();
    out = translator::prepare_query(*lf);
    benchmark::DoNotOptimize(out);
  }
  size_t entries = 0;
  for (const auto &[_, names] : out.features_per_layer_with_report) entries += names.size();
  size_t edges = 0;
  for (const auto &[_, deps] : out.artificial_deps) edges += deps.size();
  state.counters["explicit"] = static_cast<double>(out.explicit_nodes.size());
  state.counters["layers"] = static_cast<double>(out.features_per_layer_min.size());
  state.counters["artificial"] = static_cast<double>(edges);
  state.counters["plan_entries"] = static_cast<double>(entries);
}

}  // namespace

BENCHMARK_CAPTURE(prepare, wide, kWide)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(prepare, isolation_heavy, kIsolationHeavy)
    ->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(prepare, ladder, kLadder)->Arg(3)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(prepare, chain, kChain)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
