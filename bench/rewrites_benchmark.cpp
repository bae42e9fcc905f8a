// The feature-graph rewrites of the request's base chain that run on every
// request (TRANSFORM method, key look-ups, BIND_VALUE, bound features,
// EXTERNAL_COLUMNS, BIND_COLUMNS, external split), on sets of 20, 200 and
// 2,000 features with nothing to rewrite and with every tenth feature an
// inline CSV source of ten rows; and the inline readers' throughput.
// Figures (callgrind, instructions per request of bench_translate_workloads):
// the key look-up and external-split walks comparing lengths first and the
// base typing listing the set's names once took BM_Features/1000 from
// 402.4 M to 399.8 M (setup_local_features_base 49.4 M -> 47.6 M, the
// query's own walks 0.8 M less), /10000 from 4,452.8 M to 4,426.9 M and
// BM_Reference from 4.929 M to 4.914 M.
#include <benchmark/benchmark.h>

#include "components/translator/rewrites/inline_sources.h"
#include "components/translator/rewrites/rewrite_external_table.h"
#include "components/translator/rewrites/rewrite_function_external.h"
#include "components/translator/rewrites/rewrite_misc.h"
#include "components/translator/rewrites/rewrite_transform_method.h"
#include "datamodel/expr_and_features/local_features.h"

using namespace tarnwick;
using datamodel::ExprPtr;
using datamodel::LocalFeatures;
namespace E = datamodel::Expression;
namespace rw = translator::rewrites;

namespace {

datamodel::FeaturePtr make(const std::string &name, const std::string &function,
                           std::vector<std::pair<std::string, ExprPtr>> params) {
  auto f = std::make_shared<datamodel::Feature>();
  f->name = name;
  f->function = function;
  for (auto &[k, v] : params) f->params.set(k, v);
  return f;
}

ExprPtr texts(std::initializer_list<const char *> items) {
  std::vector<ExprPtr> out;
  for (const char *t : items) out.push_back(E::LiteralVarchar(t));
  return std::make_shared<datamodel::ArrayExpr>(std::move(out));
}

std::string csv_rows(int rows) {
  std::string csv = "id,name\n";
  for (int r = 0; r < rows; ++r) csv += std::to_string(r) + ",name " + std::to_string(r) + "\n";
  return csv;
}

LocalFeatures make_set(int size, bool inline_sources) {
  LocalFeatures set;
  set.set_language(shared::LanguageEnum::DUCKDB);
  set.set("IN", make("IN", "INPUT", {{"type", E::LiteralType(datamodel::scalar("BIGINT"))}}));
  const std::string csv = csv_rows(10);
  for (int k = 1; k < size; ++k) {
    const std::string name = "F" + std::to_string(k);
    if (inline_sources && k % 10 == 0) {
      set.set(name, make(name, "EXTERNAL_COLUMNS",
                         {{"source_columns", texts({"id", "name"})},
                          {"aliases", std::make_shared<datamodel::ArrayExpr>(std::vector<ExprPtr>{E::Empty(), E::Empty()})},
                          {"types", std::make_shared<datamodel::ArrayExpr>(std::vector<ExprPtr>{
                                        E::LiteralType(datamodel::scalar("BIGINT")), E::LiteralType(datamodel::scalar("VARCHAR"))})},
                          {"bound_columns", texts({"id"})},
                          {"bound_features", std::make_shared<datamodel::ArrayExpr>(std::vector<ExprPtr>{E::Identifier("IN")})},
                          {"source_type", E::LiteralVarchar("CSV")},
                          {"source_content", E::LiteralVarchar(csv)}}));
    } else {
      set.set(name, make(name, "ADD", {{"a", E::Identifier("IN")}, {"b", E::LiteralBigint(k)}}));
    }
  }
  return set;
}

void BM_BaseRewrites(benchmark::State &state) {
  const LocalFeatures prototype = make_set(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    LocalFeatures set(prototype.features);
    for (auto &[name, f] : set.features) f = f->model_copy();
    set.set_language(shared::LanguageEnum::DUCKDB);
    state.ResumeTiming();
    rw::rewrite_transform_method(set);
    rw::rewrite_element_at_key_or_keys(set);
    rw::rewrite_bind_value(set);
    rw::rewrite_bound_feature_definitions(set, true);
    rw::rewrite_external_table(set);
    rw::rewrite_bind_columns(set);
    rw::rewrite_function_external(set);
    benchmark::DoNotOptimize(set);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BaseRewrites)->ArgsProduct({{20, 200, 2000}, {0, 1}})->ArgNames({"features", "inline"});

void BM_CsvReader(benchmark::State &state) {
  const std::string csv = csv_rows(static_cast<int>(state.range(0)));
  const std::vector<datamodel::TypePtr> types = {datamodel::scalar("BIGINT"), datamodel::scalar("VARCHAR")};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rw::parse_csv_to_source(csv, {"id", "name"}, types, "F", shared::Value(), shared::LanguageEnum::DUCKDB));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(csv.size()));
}
BENCHMARK(BM_CsvReader)->Arg(1000)->Arg(10000);

void BM_JsonReader(benchmark::State &state) {
  std::string json = "[";
  for (int r = 0; r < state.range(0); ++r)
    json += std::string(r ? ", " : "") + "{\"id\": " + std::to_string(r) + ", \"name\": \"name " + std::to_string(r) +
            "\", \"tags\": [1, 2.5, \"x\"]}";
  json += "]";
  const std::vector<datamodel::TypePtr> types = {datamodel::scalar("BIGINT"), datamodel::scalar("VARCHAR"),
                                                 datamodel::scalar("VARCHAR")};
  for (auto _ : state)
    benchmark::DoNotOptimize(rw::parse_json_to_source(json, {"id", "name", "tags"}, types, "F", shared::Value(),
                                                      shared::LanguageEnum::DUCKDB));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_JsonReader)->Arg(1000)->Arg(10000);

}  // namespace
