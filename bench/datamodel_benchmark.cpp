// Hot paths of the data model: writing and reading type texts, unifying
// types, and copying and looking up local feature sets of 1 to 10,000
// features.
#include <benchmark/benchmark.h>

#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/types/type_parser.h"
#include "datamodel/types/unification.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::LanguageEnum;
using tarnwick::shared::Value;

namespace {

// A comma inside DECIMAL(18,3) and spaces inside the timestamp's name mean that splitting at
// commas or spaces cannot read this text. It also covers a nested type and a # suffix.
const char *kRowText = "ROW<id BIGINT#USERS, amount DECIMAL(18,3), tags ARRAY<VARCHAR>, at TIMESTAMP(3) WITH TIME ZONE>";

// The names are distinct, so the set ends with exactly n entries. NS.INPUT, which each feature
// reads, is not among them; the benchmarks here only copy the set or look up a name.
LocalFeatures make_set(int64_t n) {
  LocalFeatures lf;
  for (int64_t i = 0; i < n; ++i) {
    auto f = std::make_shared<Feature>();
    f->name = "NS.FEATURE_" + std::to_string(i);
    f->function = "ADD";
    f->params.set("a", Expression::Identifier("NS.INPUT"));
    f->params.set("b", Expression::LiteralBigint(i));
    f->feature_type = scalar("BIGINT");
    lf.set(f->name, f);
  }
  return lf;
}

void BM_SerializeRowCorvex(benchmark::State &state) {
  // Parsed before the loop, so that only the writing is timed.
  TypePtr t = deserialize_type(kRowText);
  for (auto _ : state) benchmark::DoNotOptimize(t->serialize(LanguageEnum::CORVEX));
}
BENCHMARK(BM_SerializeRowCorvex);

void BM_SerializeRowDuckdb(benchmark::State &state) {
  TypePtr t = deserialize_type(kRowText);
  for (auto _ : state) benchmark::DoNotOptimize(t->serialize(LanguageEnum::DUCKDB));
}
BENCHMARK(BM_SerializeRowDuckdb);

void BM_DeserializeRow(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(deserialize_type(kRowText));
}
BENCHMARK(BM_DeserializeRow);

void BM_UnifyIntegers(benchmark::State &state) {
  std::vector<TypePtr> types = {scalar("INT"), scalar("BIGINT"), scalar("TINYINT"), scalar("SMALLINT")};
  // Does nothing with the two strings it gets, so an error reported through it would not show in
  // the benchmark's output.
  auto raise = [](const std::string &, const std::string &) {};
  for (auto _ : state) benchmark::DoNotOptimize(unify_types(types, "C", "M", raise));
}
BENCHMARK(BM_UnifyIntegers);

void BM_LocalFeaturesClone(benchmark::State &state) {
  LocalFeatures lf = make_set(state.range(0));
  // The copy is a temporary, dropped within the same iteration, so the time includes releasing it.
  for (auto _ : state) benchmark::DoNotOptimize(lf.clone());
  state.SetComplexityN(state.range(0));
}
// Runs sizes 1, 10, 100, 1,000 and 10,000; Complexity() fits a growth curve to them from the N set
// in the body.
BENCHMARK(BM_LocalFeaturesClone)->RangeMultiplier(10)->Range(1, 10000)->Complexity();

void BM_LocalFeaturesLookup(benchmark::State &state) {
  LocalFeatures lf = make_set(state.range(0));
  // The middle entry, NS.FEATURE_5000 for 10,000 features and NS.FEATURE_0 for one. Half of n is
  // below n for any n of at least 1, so the lookup is a hit.
  std::string name = "NS.FEATURE_" + std::to_string(state.range(0) / 2);
  for (auto _ : state) benchmark::DoNotOptimize(lf.get(name));
}
BENCHMARK(BM_LocalFeaturesLookup)->RangeMultiplier(10)->Range(1, 10000);

}  // namespace
