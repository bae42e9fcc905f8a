// Type inference over generated feature sets of 1, 100, 1,000 and 10,000
// features in ten layers: layer 0 holds typed inputs, every feature of a
// later layer adds two features of the layer below, so each is typed from
// its declared signature after the checks and the (empty) rule chain. The
// set is rebuilt untyped outside the timed part of each iteration; the
// per_feature counter is the time per typed feature.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "components/orchestrator/services.h"
#include "components/translator/inference/driver.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/registry.h"
#include "shared/context_vars.h"

using namespace tarnwick;
using datamodel::ExprPtr;
using datamodel::Feature;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using shared::DataTypeEnum;

namespace {

constexpr int64_t kLayers = 10;

void setup_once() {
  static bool done = [] {
    datamodel::FunctionDeclaration input;
    input.name = "INPUT";
    datamodel::register_function(input);
    datamodel::FunctionDeclaration add;
    add.name = "ADD";
    add.positions = {"expr1", "expr2"};
    add.evaluation_mode = {shared::EvaluationModeEnum::DYNAMIC_FULL, shared::EvaluationModeEnum::DYNAMIC_FULL};
    add.signatures = {{DataTypeEnum::DOUBLE, DataTypeEnum::DOUBLE, DataTypeEnum::DOUBLE},
                      {DataTypeEnum::BIGINT, DataTypeEnum::BIGINT, DataTypeEnum::BIGINT}};
    datamodel::register_function(add);
    orchestrator::register_engine_components();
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

// n features spread over ten layers (fewer when n < 10).
std::shared_ptr<LocalFeatures> build(int64_t n) {
  auto lf = std::make_shared<LocalFeatures>();
  lf->set_language(shared::LanguageEnum::DUCKDB);
  const int64_t layers = std::min(kLayers, n);
  const int64_t per_layer = std::max<int64_t>(1, n / layers);
  std::vector<std::string> below;
  int64_t made = 0;
  for (int64_t layer = 0; layer < layers && made < n; ++layer) {
    const int64_t count = layer + 1 == layers ? n - made : per_layer;
    std::vector<std::string> here;
    for (int64_t i = 0; i < count; ++i, ++made) {
      std::string name = "f" + std::to_string(layer) + "_" + std::to_string(i);
      if (layer == 0) {
        auto f = make(name, "INPUT");
        f->feature_type = datamodel::scalar("BIGINT");
        lf->set(name, f);
      } else {
        const std::string &a = below[static_cast<size_t>(i) % below.size()];
        const std::string &b = below[static_cast<size_t>(i * 7 + 3) % below.size()];
        lf->set(name, make(name, "ADD",
                           {{"expr1", datamodel::Expression::Identifier(a)},
                            {"expr2", datamodel::Expression::Identifier(b)}}));
      }
      here.push_back(name);
    }
    below = std::move(here);
  }
  return lf;
}

void BM_InferAttributes(benchmark::State &state) {
  setup_once();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto lf = build(n);
    std::vector<std::string> names = lf->keys();
    state.ResumeTiming();
    translator::inference::compute_local_features_with_inferred_attributes(names, *lf, false);
    benchmark::DoNotOptimize(lf);
    state.PauseTiming();
    lf.reset();
    state.ResumeTiming();
  }
  state.counters["per_feature"] = benchmark::Counter(static_cast<double>(n),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_InferAttributes)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
