// Cost of the request entry and the dispatcher themselves, per request, with
// collaborators that do nothing: output entries, step index, spans, checks.
// "exec_query" dispatches a pre-parsed SELECT down the base road (nine
// rewrites, five actions); "query_tw_helper" is the whole request including
// the parse, whose own cost "parse_actions" gives for the same text. The
// argument is the number of namespaces already in the output record (the
// step index walks them all).
#include <benchmark/benchmark.h>

#include "components/orchestrator/dispatcher.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/output_data.h"

namespace {

using namespace tarnwick;
using orchestrator::ServicesOverride;
using shared::Value;

const char *kText = "SELECT a, b FROM t";

const char *const kHubOps[] = {
    "load_features", "rewrite_transform_method", "rewrite_eval_const", "rewrite_element_at_key_or_keys",
    "rewrite_bind_value", "rewrite_bound_feature_definitions", "rewrite_external_table", "rewrite_bind_columns",
    "rewrite_function_external", "rewrite_related", "compute_local_features_base"};

// Collaborators that answer at once.
struct NullCollaborators {
  ServicesOverride table;
  NullCollaborators() {
    auto &t = table.table();
    t.use_global_properties.bind([](const parser::AntlrActions &) { return Value::map(); });
    t.get_feature_details_from_antlr_actions.bind([](const parser::AntlrActions &, const Value &, bool) {
      auto d = std::make_shared<orchestrator::GetFeatureDetailsFromAntlrActionsOutput>();
      d->antlr_features = Value::list({Value::map({{"to_select", true}, {"feature_absolute_name", "t.a"}}),
                                       Value::map({{"to_select", true}, {"feature_absolute_name", "t.b"}})});
      return d;
    });
    t.feature_expressions_to_feature_names.bind([](const std::vector<std::string> &n) { return n; });
    for (auto *a : {&t.select_features, &t.wenvold, &t.show_entities, &t.show_create_features, &t.describe})
      a->bind([](const orchestrator::StatementActionArgs &) {});
    for (const char *op : kHubOps)
      datamodel::register_local_features_operation(op, [](datamodel::LocalFeatures &, const shared::CallArgs &) {
        return Value();
      });
  }
  ~NullCollaborators() {
    for (const char *op : kHubOps) datamodel::unregister_local_features_operation(op);
  }
};

// A fresh context holding `n` earlier namespaces of ten entries each.
void fresh_context(int64_t n) {
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  for (int64_t i = 0; i < n; ++i) {
    shared::ReferenceScope ns("earlier_" + std::to_string(i));
    for (int k = 0; k < 10; ++k) shared::add_output_data("entry_" + std::to_string(k), Value(k));
  }
}

void BM_exec_query(benchmark::State &state) {
  NullCollaborators collaborators;
  orchestrator::ExecQueryArgs args;
  args.antlr_actions = std::make_shared<const parser::AntlrActions>(
      parser::selvane::parse_actions(kText, parser::ParserOpts{}).unwrap());
  args.query = kText;
  args.reference = "default";
  for (auto _ : state) {
    state.PauseTiming();
    fresh_context(state.range(0));
    state.ResumeTiming();
    shared::ReferenceScope ns("default");
    orchestrator::exec_query(args);
  }
  shared::reset_context_vars();
}

void BM_query_tw_helper(benchmark::State &state) {
  NullCollaborators collaborators;
  orchestrator::RequestArgs args;
  args.query = kText;
  args.reference = "default";
  for (auto _ : state) {
    state.PauseTiming();
    fresh_context(state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(orchestrator::query_tw_helper(args));
  }
  shared::reset_context_vars();
}

void BM_parse_actions(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    fresh_context(state.range(0));
    state.ResumeTiming();
    shared::ReferenceScope ns("default");
    benchmark::DoNotOptimize(parser::selvane::parse_actions(kText, parser::ParserOpts{}));
  }
  shared::reset_context_vars();
}

BENCHMARK(BM_exec_query)->Arg(1)->Arg(100);
BENCHMARK(BM_query_tw_helper)->Arg(1)->Arg(100);
BENCHMARK(BM_parse_actions)->Arg(1)->Arg(100);

}  // namespace
