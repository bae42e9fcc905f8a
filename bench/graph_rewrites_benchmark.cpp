// The per-query graph rewrites (RELATED, full-table aggregation, EXTEND,
// TRANSFORM_U keys, array merge join, feature tables) run one after the
// other on sets of 20, 200 and 2,000 features: plain features only, and with
// every tenth feature an aggregate over one of three groupings and every
// tenth an EXTEND over one base.
#include <benchmark/benchmark.h>

#include "components/orchestrator/services.h"
#include "components/translator/rewrites/rewrite_features_agg_full_table.h"
#include "components/translator/rewrites/rewrite_features_array_merge_join.h"
#include "components/translator/rewrites/rewrite_features_extend.h"
#include "components/translator/rewrites/rewrite_features_tables.h"
#include "components/translator/rewrites/rewrite_features_transform_u.h"
#include "components/translator/rewrites/rewrite_related.h"
#include "datamodel/expr_and_features/local_features.h"
#include "components/translator/functions/library.h"

using namespace tarnwick;
using datamodel::ExprPtr;
using datamodel::LocalFeatures;
namespace E = datamodel::Expression;
namespace rw = translator::rewrites;

namespace {

// Builds one feature with its parameters in the given order. When type is omitted, feature_type
// stays null; make_set passes a type for the INPUT features alone, so the ADD, AGG_SUM and EXTEND
// ones enter the rewrites untyped.
datamodel::FeaturePtr make(const std::string &name, const std::string &function,
                           std::vector<std::pair<std::string, ExprPtr>> params, datamodel::TypePtr type = nullptr) {
  auto f = std::make_shared<datamodel::Feature>();
  f->name = name;
  f->function = function;
  for (auto &[k, v] : params) f->params.set(k, v);
  f->feature_type = std::move(type);
  return f;
}

ExprPtr array(std::vector<ExprPtr> items) { return std::make_shared<datamodel::ArrayExpr>(std::move(items)); }

// The set holds five inputs and the features F1 to F(size-1), plus one U feature per EXTEND. Size
// 20 therefore gives 24 features when plain, and 26 with the flag: F10 aggregates, F5 and F15
// extend, and U5 and U15 are added.
LocalFeatures make_set(int size, bool aggregates_and_extends) {
  LocalFeatures set;
  set.set_language(shared::LanguageEnum::DUCKDB);
  const auto users = datamodel::scalar("BIGINT", std::string("USERS"));
  set.set("USER_ID", make("USER_ID", "INPUT", {{"type", E::LiteralType(users)}}, users));
  // ROWS is the shared base of the EXTENDs; its row field has the same type as USER_ID.
  const auto rows = datamodel::array_of(datamodel::row_of({datamodel::row_field("user", users)}));
  set.set("ROWS", make("ROWS", "INPUT", {{"type", E::LiteralType(rows)}}, rows));
  for (const char *g : {"G0", "G1", "G2"})
    set.set(g, make(g, "INPUT", {{"type", E::LiteralType(datamodel::scalar("BIGINT"))}}, datamodel::scalar("BIGINT")));
  // Without the flag this is a single chain, each feature reading the one before it and F1 reading
  // USER_ID.
  for (int k = 1; k < size; ++k) {
    const std::string name = "F" + std::to_string(k), previous = k == 1 ? "USER_ID" : "F" + std::to_string(k - 1);
    // Multiples of ten go through the three groupings in turn: F10 groups by G1, F20 by G2, F30 by
    // G0.
    if (aggregates_and_extends && k % 10 == 0) {
      set.set(name, make(name, "AGG_SUM",
                         {{"expr", E::Identifier(previous)},
                          {"group_by", array({E::Identifier("G" + std::to_string(k % 3))})},
                          {"where", E::Empty()}}));
    } else if (aggregates_and_extends && k % 10 == 5) {
      // What an EXTEND adds rests on the bound key only.
      const std::string added = "U" + std::to_string(k);
      set.set(added, make(added, "ADD", {{"a", E::Identifier("USER_ID")}, {"b", E::LiteralBigint(k)}}));
      // An EXTEND doesn't read the previous feature, so the chain starts afresh here: F15 reads
      // ROWS and U15, not F14.
      set.set(name, make(name, "EXTEND",
                         {{"base", E::Identifier("ROWS")},
                          {"features", array({E::Identifier(added)})},
                          {"as_fields", array({E::Empty()})},
                          {"binding_fields", E::LiteralFieldList({})},
                          {"binding_features", E::IdentifierList({})}}));
    } else {
      set.set(name, make(name, "ADD", {{"a", E::Identifier(previous)}, {"b", E::LiteralBigint(k)}}));
    }
  }
  return set;
}

void BM_PerQueryGraphRewrites(benchmark::State &state) {
  datamodel::load_function_library();
  orchestrator::register_engine_components();
  const LocalFeatures prototype = make_set(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    LocalFeatures set(prototype.features);
    // The map holds shared pointers, so each feature is copied to keep one iteration's rewrites
    // off the prototype's objects.
    for (auto &[name, f] : set.features) f = f->model_copy();
    // The constructor was given the features alone, so the language is set again.
    set.set_language(shared::LanguageEnum::DUCKDB);
    state.ResumeTiming();
    // Each rewrite works on the set as the previous one left it, so changing the order changes
    // what the later ones measure.
    rw::rewrite_related(set);
    rw::rewrite_features_agg_full_table(set);
    rw::rewrite_features_extend(set);
    rw::rewrite_features_transform_u(set);
    rw::rewrite_features_array_merge_join(set);
    rw::rewrite_features_tables(set, shared::LanguageEnum::DUCKDB);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

// Six runs, three sizes by two flags; the argument order must match range(0) and range(1).
BENCHMARK(BM_PerQueryGraphRewrites)
    ->ArgsProduct({{20, 200, 2000}, {0, 1}})
    ->ArgNames({"features", "agg_extend"})
    ->Unit(benchmark::kMicrosecond);
