// Feature extraction runs on every request: the namespace resolution of all
// names of a statement (1,000 and 10,000 specs, a third returned, a third
// used bare, a third through an alias) and the extraction of one function
// call, registered (with padding) and unknown.
#include <benchmark/benchmark.h>

#include "components/translator/namespaces.h"
#include "components/translator/tamrel.h"
#include "datamodel/functions/function.h"

using namespace tarnwick::translator;
using tarnwick::shared::Value;
using tarnwick::shared::ValueList;
using tarnwick::shared::ValueMap;

namespace {

// Spreads the three kinds evenly by i % 3: for n = 1,000 that makes 334 returned specs, 333 bare
// ones and 333 with an alias prefix. Names are unique, since each carries its index.
std::vector<FeatureSpec> make_specs(int64_t n) {
  std::vector<FeatureSpec> specs;
  for (int64_t i = 0; i < n; ++i) {
    std::string name = "FEATURE_" + std::to_string(i);
    switch (i % 3) {
      case 0: specs.push_back({Value(name), Value(true), Value("s"), Value("m"), Value(false)}); break;
      case 1: specs.push_back({Value(name), Value(false), Value("s"), Value("m"), Value(false)}); break;
      // The prefix must match the alias paired with TW.SALES in BM_ResolveFeatures; changing one
      // without the other would change what this third of the specs measures.
      default: specs.push_back({Value("_s." + name), Value(false), Value("s"), Value("m"), Value(false)}); break;
    }
  }
  return specs;
}

void BM_ResolveFeatures(benchmark::State &state) {
  auto specs = make_specs(state.range(0));
  // Two namespaces as pairs of name and alias: the first has the alias that the prefixed specs
  // use, the second has a null in its place.
  NamespaceContext ctx{Value::list({Value::list({"TW.SALES", "_s"}), Value::list({"TW.NS", Value()})}), Value(),
                       Value::list()};
  for (auto _ : state) {
    NamespaceResolver resolver;  // a new resolver per extraction, as feature extraction makes one
    benchmark::DoNotOptimize(resolver.resolve_features(specs, ctx));
  }
  // Counts specs rather than calls, so the rates for 1,000 and 10,000 can be compared directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResolveFeatures)->Arg(1000)->Arg(10000);

// The library may enter a benchmark function several times while it settles the iteration count,
// so the registration sits behind a static local and happens once.
void register_bench_function() {
  static bool done = [] {
    tarnwick::datamodel::register_function(
        {.name = "BENCH_CLAMP",
         .templates = {{tarnwick::shared::LanguageEnum::SQL, tarnwick::datamodel::TemplateEntry::Text("x")}},
         .positions = {"value", "low", "high"},
         .aliases = std::vector<std::string>{"BENCH_BOUND"}});
    return true;
  }();
  (void)done;
}

// The call goes through the alias BENCH_BOUND and gives two parameters for three declared
// positions, which leaves "high" to be padded. "ID_7" is a key of the 1,000-entry map, while
// "name" is not.
void BM_ExtractRegisteredCall(benchmark::State &state) {
  register_bench_function();
  tamrel::IdsToExprs ids;
  for (int i = 0; i < 1000; ++i) ids.set("ID_" + std::to_string(i), tarnwick::datamodel::Expression::LiteralBigint(i));
  for (auto _ : state) {
    // The call is moved into the extraction, so it has to be built anew in each iteration, and
    // that construction is part of the measured time.
    ValueMap call{{"function", "BENCH_BOUND"}, {"params", Value::list({"ID_7", "name"})}};
    benchmark::DoNotOptimize(tamrel::extract_function_call(Value(std::move(call)), ids, "F"));
  }
}
BENCHMARK(BM_ExtractRegisteredCall);

// No declaration for my_macro is registered here. The parameters cover three shapes: a known id, a
// null and a nested list.
void BM_ExtractUnknownCall(benchmark::State &state) {
  tamrel::IdsToExprs ids{{"ID_1", tarnwick::datamodel::Expression::LiteralBigint(1)}};
  for (auto _ : state) {
    ValueMap call{{"function", "my_macro"}, {"params", Value::list({"ID_1", Value(), Value::list({"a", "b"})})}};
    benchmark::DoNotOptimize(tamrel::extract_function_call(Value(std::move(call)), ids, "F"));
  }
}
BENCHMARK(BM_ExtractUnknownCall);

}  // namespace
