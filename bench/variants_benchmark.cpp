// The VARIANT rewrite (walk, analysis, formulas, decluttering, re-creation
// and the layer recomputation) on graphs of 100 and 1,000 features with one
// and with ten variants, and on a deep graph whose features share their
// sub-features (every level reads the one below twice).
#include <benchmark/benchmark.h>

#include "components/orchestrator/services.h"
#include "components/translator/rewrites/rewrite_variants.h"
#include "datamodel/expr_and_features/local_features.h"
#include "components/translator/functions/library.h"
#include "shared/context_vars.h"

using namespace tarnwick;
using datamodel::ExprPtr;
using datamodel::LocalFeatures;
namespace E = datamodel::Expression;

namespace {

datamodel::FeaturePtr make(const std::string &name, const std::string &function,
                           std::vector<std::pair<std::string, ExprPtr>> params) {
  auto f = std::make_shared<datamodel::Feature>();
  f->name = name;
  f->function = function;
  for (auto &[k, v] : params) f->params.set(k, v);
  f->feature_type = datamodel::scalar("BIGINT");
  return f;
}

ExprPtr ids(std::vector<std::string> names) {
  std::vector<ExprPtr> out;
  for (const auto &n : names) out.push_back(E::Identifier(n));
  return std::make_shared<datamodel::ArrayExpr>(std::move(out));
}

void add_inputs(LocalFeatures &set) {
  for (const char *n : {"X", "Y"}) set.set(n, make(n, "INPUT", {{"type", E::LiteralType(datamodel::scalar("BIGINT"))}}));
}

// F1 .. Fn, each the sum of the previous one and one a third of the way
// back; `variants` VARIANT features of features spread over the graph
// replace X by Y. Final nodes: the last feature and the variants.
LocalFeatures wide_set(int size, int variants) {
  LocalFeatures set;
  add_inputs(set);
  set.set("F1", make("F1", "ADD", {{"expr1", E::Identifier("X")}, {"expr2", E::LiteralBigint(1)}}));
  for (int k = 2; k <= size; ++k) {
    const std::string name = "F" + std::to_string(k);
    set.set(name, make(name, "ADD", {{"expr1", E::Identifier("F" + std::to_string(k - 1))},
                                     {"expr2", E::Identifier("F" + std::to_string(std::max(1, k - 1 - k / 3)))}}));
  }
  std::vector<std::string> finals{"F" + std::to_string(size)};
  for (int v = 1; v <= variants; ++v) {
    const std::string name = "V" + std::to_string(v), base = "F" + std::to_string(size * v / variants);
    set.set(name, make(name, "VARIANT", {{"base", E::Identifier(base)}, {"origin", ids({"X"})}, {"replacement", ids({"Y"})}}));
    finals.push_back(name);
  }
  set.set_final_nodes(finals);
  return set;
}

LocalFeatures deep_set(int depth) {
  LocalFeatures set;
  add_inputs(set);
  set.set("N0", make("N0", "ADD", {{"expr1", E::Identifier("X")}, {"expr2", E::LiteralBigint(1)}}));
  for (int k = 1; k <= depth; ++k) {
    const std::string prev = "N" + std::to_string(k - 1), name = "N" + std::to_string(k);
    set.set(name, make(name, "ADD", {{"expr1", E::Identifier(prev)}, {"expr2", E::Identifier(prev)}}));
  }
  const std::string top = "N" + std::to_string(depth);
  set.set("V", make("V", "VARIANT", {{"base", E::Identifier(top)}, {"origin", ids({"X"})}, {"replacement", ids({"Y"})}}));
  set.set_final_nodes({top, "V"});
  return set;
}

void setup() {
  static bool done = [] {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
    return true;
  }();
  (void)done;
}

void run(benchmark::State &state, const LocalFeatures &model) {
  setup();
  for (auto _ : state) {
    state.PauseTiming();
    shared::reset_context_vars();
    auto set = model.clone();
    set->set_language(shared::LanguageEnum::DUCKDB);
    set->set_final_nodes(model.final_nodes);
    state.ResumeTiming();
    translator::rewrites::rewrite_variants(*set);
    benchmark::DoNotOptimize(set->size());
  }
}

void BM_RewriteVariantsWide(benchmark::State &state) {
  run(state, wide_set(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_RewriteVariantsWide)->Args({100, 1})->Args({100, 10})->Args({1000, 1})->Args({1000, 10})->Unit(benchmark::kMillisecond);

void BM_RewriteVariantsDeepShared(benchmark::State &state) { run(state, deep_set(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_RewriteVariantsDeepShared)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
