// Warm create_query: a 20-feature query over three layers (a binding, its
// two columns, 17 features computed from them under a WHERE), written for
// DuckDB and for Trino. The function library and the compiled templates
// are loaded once; each iteration plans and writes the query again.
#include <benchmark/benchmark.h>

#include "components/orchestrator/services.h"
#include "components/registry/registry_lookup.h"
#include "components/translator/query/create_query.h"
#include "datamodel/expr_and_features/expr.h"
#include "components/translator/functions/library.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type.h"
#include "shared/context_vars.h"

using namespace tarnwick;
using datamodel::Expression::Identifier;
using datamodel::FeaturePtr;

namespace {

// Answers each lookup with null or false, so a name in the benchmark's query can be found only in
// the query's own LocalFeatures.
class EmptyStore : public registry::RegistryLookup {
 public:
  FeaturePtr get_feature(const std::string &) const override { return nullptr; }
  bool is_feature(const std::string &) const override { return false; }
  std::string type_name() const override { return "EmptyStore"; }
};

// Builds a feature with its result type already filled in. That matters because setup_once
// replaces the infer_attributes operation with one that does nothing, so a feature left without a
// type here would not get one from it.
FeaturePtr make(const std::string &name, const std::string &function,
                std::vector<std::pair<std::string, datamodel::ExprPtr>> params, const std::string &type) {
  auto f = std::make_shared<datamodel::Feature>();
  f->name = name;
  f->function = function;
  for (auto &[p, e] : params) f->params.set(p, e);
  f->feature_type = datamodel::scalar(type);
  return f;
}

// A column read from the "bind" feature. BIGINT is written twice, once as the "type" parameter and
// once as the feature's own type; since no inference runs to reconcile them, change both together.
FeaturePtr column(const std::string &name) {
  return make(name, "EXTRACT_FROM_TABLE",
              {{"table", Identifier("bind")},
               {"feature", datamodel::Expression::Literal(shared::Value(name), shared::DataTypeEnum::FEATURE)},
               {"type", datamodel::Expression::LiteralType(datamodel::scalar("BIGINT"))},
               {"source", datamodel::Expression::Empty()}},
              "BIGINT");
}

// The hand-made input of create_query. The attributes point at features by name only, so each
// Identifier in select and where needs an entry of the same name in lf.
struct Query {
  std::shared_ptr<datamodel::LocalFeatures> lf = std::make_shared<datamodel::LocalFeatures>();
  std::shared_ptr<datamodel::QueryAttributes> qa = datamodel::QueryAttributes::create();
  Query() {
    // The alias t(k, v), the two identifiers under "features" and the two column() calls below
    // name the same columns and have to change together.
    auto bind = make("bind", "BIND_SQL",
                     {{"query", datamodel::Expression::Literal(shared::Value("SELECT * FROM (VALUES (1, 10)) AS t(k, v)"),
                                                               shared::DataTypeEnum::QUERY)},
                      {"features", std::make_shared<datamodel::ArrayExpr>(std::vector<datamodel::ExprPtr>{Identifier("k"), Identifier("v")})}},
                     "BOOLEAN");
    lf->set("bind", bind);
    lf->set("k", column("k"));
    lf->set("v", column("v"));
    std::vector<std::string> finals = {"k"};
    std::vector<datamodel::ExprPtr> selected = {Identifier("k")};
    // Adds f0 to f15, where f3 for example is v + 3. With k that makes 17 selected columns, and
    // with bind, v and w the set holds 20 features.
    for (int i = 0; i < 16; ++i) {
      const std::string name = "f" + std::to_string(i);
      lf->set(name, make(name, "ADD", {{"expr1", Identifier("v")}, {"expr2", datamodel::Expression::LiteralBigint(i)}}, "BIGINT"));
      finals.push_back(name);
      selected.push_back(Identifier(name));
    }
    lf->set("w", make("w", "GREATER_THAN",
                      {{"expr1", Identifier("v")}, {"expr2", datamodel::Expression::LiteralBigint(0)},
                       {"digits", datamodel::Expression::Empty()}},
                      "BOOLEAN"));
    // w is a final node but is not selected: it is reached through where alone. So there are 18
    // final nodes for 17 output columns.
    finals.push_back("w");
    lf->set_final_nodes(finals);
    qa->select = std::make_shared<datamodel::ArrayExpr>(selected);
    qa->where = Identifier("w");
  }
};

// The static's initializer runs on the first call only, so the DuckDB and Trino benchmarks share
// one loaded library and one set of registrations.
void setup_once() {
  static bool done = [] {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
    // The fixture is typed by hand.
    datamodel::register_local_features_operation("infer_attributes",
                                                 [](datamodel::LocalFeatures &, const shared::CallArgs &) { return shared::Value(); });
    return true;
  }();
  (void)done;
}

void BM_CreateQuery(benchmark::State &state, shared::LanguageEnum language) {
  setup_once();
  // Built once, outside the timed loop. Every iteration gets the same attributes and the same
  // feature set, so a change that create_query made to them would carry over into the next
  // iteration.
  Query query;
  // Opened before the warm-up call and kept until the function returns, so the untimed and the
  // timed calls run under the same empty registry.
  shared::RegistryStoreScope store(shared::Value(std::static_pointer_cast<shared::HostObject>(std::make_shared<EmptyStore>())));
  translator::query::create_query(query.qa.get(), query.lf, {}, language);  // warm the template cache
  for (auto _ : state) {
    // The output record of each call would otherwise grow across iterations.
    shared::reset_context_vars();
    benchmark::DoNotOptimize(translator::query::create_query(query.qa.get(), query.lf, {}, language, {}, false, "bench"));
  }
}

BENCHMARK_CAPTURE(BM_CreateQuery, duckdb, shared::LanguageEnum::DUCKDB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CreateQuery, trino, shared::LanguageEnum::TRINO)->Unit(benchmark::kMicrosecond);

}  // namespace
