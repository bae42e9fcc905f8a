// The expression renderer over a 20-feature, three-layer query: every
// feature rendered at its own layer as the layer writer does (its inputs
// as columns, intermediate features expanded), and a 300-level chain of
// nested expansions. Items are features rendered.
#include <benchmark/benchmark.h>

#include "components/translator/query/renderer.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/registry.h"
#include "datamodel/types/type.h"

using namespace tarnwick;
using datamodel::Expression::Identifier;
using datamodel::Expression::LiteralBigint;
namespace q = translator::query;

namespace {

// Every feature gets the scalar type BIGINT, whatever its function; `params` is taken by value and
// its entries are set in the order given.
datamodel::FeaturePtr make(const std::string &name, const std::string &function,
                           std::vector<std::pair<std::string, datamodel::ExprPtr>> params = {}) {
  auto f = std::make_shared<datamodel::Feature>();
  f->name = name;
  f->function = function;
  for (auto &[p, e] : params) f->params.set(p, e);
  f->feature_type = datamodel::scalar("BIGINT");
  return f;
}

// Registers the three functions the queries use. Both benchmarks call it, and the harness may
// enter each more than once, so the work sits in the initializer of a function-local static and
// runs once per process.
void declare() {
  static bool done = [] {
    auto add = [](const std::string &name, const std::string &sql) {
      auto f = std::make_shared<datamodel::FunctionConfig>();
      f->name = name;
      // The template is filed under SQL while renderer_for asks for DUCKDB templates, so the
      // benchmarks depend on that lookup accepting a SQL entry.
      f->templates = {{shared::LanguageEnum::SQL, datamodel::TemplateEntry::Text(sql)}};
      datamodel::register_function(f);
    };
    add("B_INPUT", "src_{{ identifier }}");
    add("B_ADD", "({{ jexpr(p('a')) }} + {{ jexpr(p('b')) }})");
    add("B_MUL", "({{ jexpr(p('a')) }} * {{ try_jexpr(p('b')) }} :: {{ gt(p('a')) }})");
    return true;
  }();
  (void)done;
}

// A feature graph together with what the renderer needs to know about it. A feature added with a
// layer goes into both `layers` and `explicit_features`; one added with nullopt is only in `lf`,
// which makes it an intermediate to be expanded where it is used.
struct Query {
  std::shared_ptr<datamodel::LocalFeatures> lf = std::make_shared<datamodel::LocalFeatures>();
  std::shared_ptr<shared::ValueMap> layers = std::make_shared<shared::ValueMap>();
  std::vector<std::pair<std::string, int64_t>> explicit_features;
  void add(datamodel::FeaturePtr f, std::optional<int64_t> layer) {
    if (layer) {
      layers->set(f->name, shared::Value(*layer));
      explicit_features.emplace_back(f->name, *layer);
    }
    // Copied before the pointer is moved: arguments are evaluated in no fixed order, so reading
    // f->name in the same call as std::move(f) could read through an emptied pointer.
    const std::string name = f->name;
    lf->set(name, std::move(f));
  }
};

// 4 inputs (layer 0), 8 features of layer 1 each over two inputs through an
// intermediate feature, 8 of layer 2 over layer-1 features.
Query three_layers() {
  // The indexes wrap around so that every reference hits an existing feature. For i = 3, mid3
  // multiplies in3 by 3 and l1_3 adds mid3 and in0; for i = 6, l2_6 adds l1_6 and l1_1. The eight
  // mid features carry no layer, so 4 + 8 + 8 = 20 features are explicit.
  Query qy;
  for (int i = 0; i < 4; ++i) qy.add(make("in" + std::to_string(i), "B_INPUT"), 0);
  for (int i = 0; i < 8; ++i) {
    std::string mid = "mid" + std::to_string(i);
    qy.add(make(mid, "B_MUL", {{"a", Identifier("in" + std::to_string(i % 4))}, {"b", LiteralBigint(i)}}), std::nullopt);
    qy.add(make("l1_" + std::to_string(i), "B_ADD", {{"a", Identifier(mid)}, {"b", Identifier("in" + std::to_string((i + 1) % 4))}}), 1);
  }
  for (int i = 0; i < 8; ++i)
    qy.add(make("l2_" + std::to_string(i), "B_ADD",
                {{"a", Identifier("l1_" + std::to_string(i))}, {"b", Identifier("l1_" + std::to_string((i + 3) % 8))}}),
           2);
  return qy;
}

// The settings share the feature set and the layer map with `qy` but take a copy of the explicit
// names, so a query should be complete before its renderer is made.
q::RendererPtr renderer_for(const Query &qy) {
  q::RendererSettings s;
  s.local_features = qy.lf;
  s.language = shared::LanguageEnum::DUCKDB;
  auto names = std::make_shared<std::vector<std::string>>();
  for (const auto &[n, _] : qy.explicit_features) names->push_back(n);
  s.explicit_nodes = names;
  s.layer_for_feature_min = qy.layers;
  s.get_function_template_func = q::matching_function_templates(shared::LanguageEnum::DUCKDB);
  return q::jexpr_factory(s);
}

void BM_ThreeLayerQuery(benchmark::State &state) {
  declare();
  Query qy = three_layers();
  // One renderer serves all iterations, so its construction is left out of the time and whatever
  // state it keeps carries over from one pass to the next.
  auto r = renderer_for(qy);
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto &[name, layer] : qy.explicit_features) {
      q::JexprCall call;
      call.layer = layer;
      // Each name rendered here is itself in explicit_nodes, so the check is switched off for this
      // outer call to get the feature's own expression.
      call.check_explicit_node = false;
      bytes += r->render(shared::Value(Identifier(name)), call).size();
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(qy.explicit_features.size()));
}
BENCHMARK(BM_ThreeLayerQuery);

// No feature of the chain has a layer, so the explicit list is empty and rendering c300 has to
// expand every level down to c0.
void BM_NestedChain300(benchmark::State &state) {
  declare();
  Query qy;
  qy.add(make("c0", "B_INPUT"), std::nullopt);
  for (int i = 1; i <= 300; ++i)
    qy.add(make("c" + std::to_string(i), "B_ADD", {{"a", Identifier("c" + std::to_string(i - 1))}, {"b", LiteralBigint(1)}}),
           std::nullopt);
  auto r = renderer_for(qy);
  for (auto _ : state) benchmark::DoNotOptimize(r->render(shared::Value(Identifier("c300"))));
  // c0 to c300 make 301 features per render; this number has to follow the loop bound above.
  state.SetItemsProcessed(state.iterations() * 301);
}
BENCHMARK(BM_NestedChain300);

}  // namespace
