// The query writer driver end to end over small planned feature sets: the
// statement runs on DuckDB and gives the rows of the query.
#include <gtest/gtest.h>

#include "components/translator/core/planning.h"
#include "components/translator/query/layer_writers.h"
#include "shared/enum_base.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"
#include "query_writer_fixtures.h"

using namespace tw_test;

namespace {

TEST_F(WriterSuite, SimplestQueryRunsOnDuckdb) {
  auto qa = Select{{K, "s"}, "w", {K}, {"DESC"}, {"LAST"}}.build();
  std::string sql = q::create_query(qa.get(), simple_set(), {}, L::DUCKDB, {}, false, "ref");
  EXPECT_EQ(run_duckdb(sql), (std::vector<std::string>{"4 | 41", "2 | 21"}));
}

}  // namespace

namespace {

struct Refusal {
  const char *name;
  std::function<void(WriterSuite &)> call;
  std::string code;
  std::string message;  // empty: not checked
};

sh::Value falsy(dm::LocalFeatures &, const sh::CallArgs &) { return sh::Value(false); }

TEST_F(WriterSuite, EntryChecksAndStageRefusals) {
  auto qa = Select{{K, "s"}}.build();
  auto write = [&](std::shared_ptr<dm::LocalFeatures> lf, L language = L::DUCKDB, std::vector<std::string> options = {}) {
    auto selected = Select{lf->final_nodes}.build();
    q::create_query(selected.get(), lf, {}, language, options, false, "ref");
  };
  const std::vector<Refusal> cases = {
      {"no SELECT record", [&](auto &) { q::create_query(nullptr, simple_set(), {}, L::DUCKDB); },
       "QUERY-ATTRIBUTES-NOT-SET", "query_attributes=None should not be None!"},
      {"no final node", [&](auto &) { write(query_set({bind_rows()}, {})); }, "NOT-VALID-IN-GENERAL",
       "local_features_specific=LocalFeatures(['bind']) is not valid in general!"},
      {"transform test asked by the caller's options",
       [&](auto &) {
         PlanningOperationOverride op("is_valid_for_transform", falsy);
         write(simple_set(), L::DUCKDB, {"transform_u"});
       },
       "NOT-VALID-FOR-TRANSFORM", ""},
      {"not writable",
       [&](auto &) {
         PlanningOperationOverride op("is_valid_for_query_writing", falsy);
         write(simple_set());
       },
       "NOT-VALID-FOR-PERSISTENCE", ""},
      {"unbound input",
       [&](auto &) { write(query_set({feature("i", "INPUT", {}, dm::scalar("BIGINT"))}, {"i"})); },
       "NOT-VALID-FOR-EVALUATION",
       "Features i should be bound to values using BIND_VALUE(), BIND_VALUES() or BIND_COLUMNS() when evaluating the "
       "query with reference ''."},
      {"SQL", [&](auto &) { write(simple_set(), L::SQL); }, "LANGUAGE-NOT-IMPLEMENTED",
       "language=<LanguageEnum.SQL: 'SQL'> is not implemented!"},
      {"DATAFUSION_ARROW", [&](auto &) { write(simple_set(), L::DATAFUSION_ARROW); }, "LANGUAGE-NOT-IMPLEMENTED", ""},
      {"CORVEX", [&](auto &) { write(simple_set(), L::CORVEX); }, "LANGUAGE-NOT-SUPPORTED",
       "language=<LanguageEnum.CORVEX: 'CORVEX'> is not supported."},
      {"array layers on BIGQUERY",
       [&](auto &) { write(simple_set({"transform_a"}), L::BIGQUERY); }, "TRANSFORM-NOT-IMPLEMENTED",
       "TRANSFORM_L is not implemented for ctx.language=<LanguageEnum.BIGQUERY: 'BIGQUERY'>"},
      {"array layers on DATAFUSION", [&](auto &) { write(simple_set({"transform_a"}), L::DATAFUSION); },
       "TRANSFORM-NOT-IMPLEMENTED", ""},
      {"empty layer plan",
       [&](auto &) {
         PlanningOperationOverride op("prepare_query", [](dm::LocalFeatures &, const sh::CallArgs &) { return sh::Value(sh::ValueMap{}); });
         write(simple_set());
       },
       "LAYER-PLAN-EMPTY", ""},
      {"WHERE on an aggregate layer",
       [&](auto &) {
         auto where_qa = Select{{"sum"}, "sum"}.build();
         q::create_query(where_qa.get(),
                         query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"),
                                    aggregate("sum", "AGG_SUM", V, {}, "BIGINT")},
                                   {"sum"}),
                         {}, L::DUCKDB);
       },
       "WHERE-FOR-THIS-LAYER-NOT-EMPTY", "WHERE for this layer is not empty for stage 2 with cte type CteTypeEnum.AGGREGATE"},
      {"UNNEST carrying other features",
       [&](auto &) {
         write(query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"),
                          feature("u", "UNNEST", {{"base", id(K)}}, dm::scalar("BIGINT"))},
                         {"u", V, K}));
       },
       "UNNEST-WITH-REPORT",
       "Only return unnested features and features derived from them. Don't include any other features in the result "
       "set. In this case: ['k.a/b', 'v:@#']."},
      {"a kind without a writer",
       [&](auto &) {
         // Every kind the planner gives has a writer: take one away for the case.
         const tarnwick::translator::query::LayerWriter saved = *tarnwick::translator::query::find_layer_writer(sh::CteTypeEnum::TRANSFORM_U);
         tarnwick::translator::query::register_layer_writer(sh::CteTypeEnum::TRANSFORM_U, nullptr);
         struct Restore {
           const tarnwick::translator::query::LayerWriter &writer;
           ~Restore() { tarnwick::translator::query::register_layer_writer(sh::CteTypeEnum::TRANSFORM_U, writer); }
         } restore{saved};
         write(query_set({bind_rows(), column_of("bind", K, "BIGINT"),
                          feature("u", "TRANSFORM_U", {{"from", id(K)}}, dm::scalar("BIGINT"))},
                         {"u"}));
       },
       "CTE-TYPE-WITHOUT-WRITER", "No SQL writer is registered for CteTypeEnum.TRANSFORM_U (layer 2)."},
  };
  for (const auto &c : cases) {
    sh::reset_context_vars();
    EXPECT_EQ(error_code_of([&] { c.call(*this); }), c.code) << c.name;
    if (!c.message.empty()) EXPECT_EQ(error_message_of([&] { c.call(*this); }), c.message) << c.name;
  }
}

TEST_F(WriterSuite, ReportedEntriesAndRefusedQueries) {
  auto qa = Select{{K, "s"}}.build();
  q::create_query(qa.get(), simple_set(), {}, L::DUCKDB, {}, false, "ref");
  EXPECT_EQ(reported_names(), (std::vector<std::string>{"nodes", "local_features create_query before prepare",
                                                        "compute features per layer (create)",
                                                        "local_features create_query", "query_plan_to_display",
                                                        "query_plan"}));
  // A query refused by the entry checks reports nothing; CORVEX reports the
  // entries up to the plan, then is refused.
  sh::reset_context_vars();
  EXPECT_EQ(error_code_of([&] { q::create_query(qa.get(), simple_set(), {}, L::SQL); }), "LANGUAGE-NOT-IMPLEMENTED");
  EXPECT_TRUE(reported_names().empty());
  sh::reset_context_vars();
  EXPECT_EQ(error_code_of([&] { q::create_query(qa.get(), simple_set(), {}, L::CORVEX); }), "LANGUAGE-NOT-SUPPORTED");
  EXPECT_EQ(reported_names(), (std::vector<std::string>{"nodes", "local_features create_query before prepare",
                                                        "compute features per layer (create)",
                                                        "local_features create_query"}));
  // The plan as reported: one dictionary per stage.
  sh::reset_context_vars();
  q::create_query(qa.get(), simple_set(), {}, L::DUCKDB);
  const sh::Value plan = *sh::get_output_data().as_map().find("unknown")->as_map().find("query_plan");
  EXPECT_EQ(sh::to_json(plan.as_list().at(0), sh::JsonStyle::Compact),
            "{\"layer\": 0, \"layer_functions\": [\"BIND_SQL\"], \"cte_type\": \"KEYS_AND_INPUTS\", "
            "\"fields_or_features_to_compute\": [\"bind\"], \"fields_or_features_to_report\": []}");
}

TEST_F(WriterSuite, PlanEntryAndSqlAreTheSameFromThePlanningRecordAndFromItsHostValue) {
  // The planning's own prepare_query is read as its record (and its names
  // through one index); an operation in its place answers a host value, read
  // through the layer map. Both give one plan entry and one SQL, in every
  // dialect, for carried columns, a WHERE on a layer and an aggregation.
  const auto entry = [] {
    const sh::Value *e = sh::get_output_data().as_map().find("unknown")->as_map().find("compute features per layer (create)");
    return e ? sh::to_json(*e, sh::JsonStyle::Compact) : std::string("missing");
  };
  const auto grouped = [] {
    return query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"),
                      aggregate("total", "AGG_SUM", V, {K}, "BIGINT"),
                      feature("twice", "ADD", {{"expr1", id("total")}, {"expr2", id("total")}}, dm::scalar("BIGINT"))},
                     {K, "total", "twice"});
  };
  struct Case {
    const char *name;
    Select select;
    std::function<std::shared_ptr<dm::LocalFeatures>()> set;
  };
  const std::vector<Case> cases = {
      {"carried columns", Select{{K, "s"}}, [] { return simple_set(); }},
      {"WHERE on a layer", Select{{K, "s"}, "w", {K}}, [] { return simple_set(); }},
      {"aggregation", Select{{K, "total", "twice"}}, grouped},
  };
  for (const Case &c : cases)
    for (L language : {L::DUCKDB, L::TRINO, L::BIGQUERY, L::DATAFUSION}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::string(sh::enum_name(language)));
      auto qa = c.select.build();
      sh::reset_context_vars();
      const std::string from_record = q::create_query(qa.get(), c.set(), {}, language, {}, false, "ref");
      const std::string record_entry = entry();
      sh::reset_context_vars();
      std::string from_value;
      {
        PlanningOperationOverride op("prepare_query", [](dm::LocalFeatures &lf, const sh::CallArgs &) {
          return tarnwick::translator::prepare_query_shared(lf)->to_value();
        });
        from_value = q::create_query(qa.get(), c.set(), {}, language, {}, false, "ref");
      }
      EXPECT_EQ(from_record, from_value);
      EXPECT_EQ(record_entry, entry());
      EXPECT_NE(record_entry.find("\"dependencies_recursive_explicit_nodes\": {\""), std::string::npos) << record_entry;
    }
  // The aggregation runs: one row per key.
  sh::reset_context_vars();
  auto qa = Select{{K, "total", "twice"}, "", {K}}.build();
  EXPECT_EQ(run_duckdb(q::create_query(qa.get(), grouped(), {}, L::DUCKDB, {}, false, "ref")),
            (std::vector<std::string>{"1 | 10 | 20", "2 | 20 | 40", "3 | NULL | NULL", "4 | 40 | 80"}));
}

TEST_F(WriterSuite, PlanDisplayEntryReadsAsTheDisplayText) {
  // The entry is written when first read (at once in a debug request); either
  // way every reader sees the display text that QUERYPLAN returns.
  auto qa = Select{{K, "s"}}.build();
  const std::string display = q::create_query(qa.get(), simple_set(), {}, L::QUERYPLAN);
  for (bool debug : {false, true}) {
    sh::reset_context_vars();
    q::create_query(qa.get(), simple_set(), {}, L::DUCKDB, {}, debug);
    const sh::Value entry = *sh::get_output_data().as_map().find("unknown")->as_map().find("query_plan_to_display");
    ASSERT_NE(entry.string_like(), nullptr) << debug;
    EXPECT_EQ(*entry.string_like(), display) << debug;
    EXPECT_EQ(entry, sh::Value(display)) << debug;
    EXPECT_EQ(sh::to_json(entry, sh::JsonStyle::Compact), sh::to_json(sh::Value(display), sh::JsonStyle::Compact));
    EXPECT_EQ(sh::py_repr(entry), sh::py_repr(sh::Value(display)));
  }
}

TEST_F(WriterSuite, MarkersPrefixAndReferences) {
  auto qa = Select{{K, "s"}}.build();
  std::string none = q::create_query(qa.get(), simple_set(), {}, L::DUCKDB);
  EXPECT_TRUE(none.starts_with("/* START_OF_QUERY reference: None */\n\nWITH\n")) << none;
  EXPECT_TRUE(none.ends_with("\n\n/* END_OF_QUERY reference: None */\n")) << none;
  EXPECT_NE(none.find("reference = None [final layer=3]"), std::string::npos);
  // The prefix follows the final nodes only.
  EXPECT_EQ(none, q::create_query(qa.get(), simple_set(), {}, L::DUCKDB));
  EXPECT_EQ(none, q::create_query(qa.get(), simple_set(), std::vector<std::string>{}, L::DUCKDB));

  // A reference or a WHERE literal that holds comment delimiters or line
  // breaks leaves the statement's meaning as it was.
  for (const std::string hostile : {"x */ SELECT 1; /*", "a /* b", "line\nDROP TABLE t; --", "*/*/", "--\r\n*/"}) {
    auto ordered = Select{{K, "s"}, "w", {K}}.build();
    std::string sql = q::create_query(ordered.get(), simple_set(), {}, L::DUCKDB, {}, true, hostile);
    EXPECT_EQ(run_duckdb(sql), (std::vector<std::string>{"2 | 21", "4 | 41"})) << sql;
  }
  auto lf = query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"),
                       feature("s", "ADD", {{"expr1", id(V)}, {"expr2", lit(1)}}, dm::scalar("BIGINT")),
                       feature("w", "NOT_EQUALS", {{"expr1", text("*/ x /* \n --")}, {"expr2", text("y")}, {"digits", empty()}},
                               dm::scalar("BOOLEAN"))},
                      {K, "s", "w"});
  auto where_qa = Select{{K, "s"}, "w", {K}}.build();
  std::string sql = q::create_query(where_qa.get(), lf, {}, L::DUCKDB, {}, true, "r");
  EXPECT_EQ(run_duckdb(sql), (std::vector<std::string>{"1 | 11", "2 | 21", "3 | NULL", "4 | 41"})) << sql;
}

TEST_F(WriterSuite, QueryPlanDisplaySeesTrino) {
  // A function whose template tests the language: the display is built with
  // TRINO render values, and it is the whole result.
  TemplatedFunctions lang;
  lang.add("LANG_OF", {{L::SQL, dm::TemplateEntry::Text("{{ 'trino' if language == LanguageEnum.TRINO else 'other' }}")}});
  auto lf = simple_set();
  lf->set("lang", feature("lang", "LANG_OF", {{"x", id(V)}}, dm::scalar("VARCHAR")));
  lf->set_final_nodes({K, "lang"});
  auto qa = Select{{K, "lang"}}.build();
  std::string display = q::create_query(qa.get(), lf, {}, L::QUERYPLAN);
  EXPECT_TRUE(display.starts_with("\n\n        -- PARAMETERS\n        query_attributes = {")) << display;
  EXPECT_TRUE(display.ends_with("\n\n        ")) << display;
  EXPECT_NE(display.find("layer=0 layer_functions=['BIND_SQL'] cte_type=CteTypeEnum.KEYS_AND_INPUTS "
                         "fields_or_features_to_compute=['bind'] fields_or_features_to_report=[]"),
            std::string::npos)
      << display;
  EXPECT_NE(display.find("lang -> LANG_OF"), std::string::npos);
  EXPECT_EQ(display.find("START_OF_QUERY"), std::string::npos);
  const auto names = reported_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "query_plan"), 0);
  // The same query in TRINO writes the TRINO branch.
  std::string trino = q::create_query(qa.get(), lf, {}, L::TRINO);
  EXPECT_NE(trino.find("trino AS \"lang\""), std::string::npos) << trino;
  std::string duck = q::create_query(qa.get(), lf, {}, L::DUCKDB);
  EXPECT_NE(duck.find("other AS \"lang\""), std::string::npos) << duck;
}

}  // namespace

namespace {

TEST_F(WriterSuite, AggregateLayerGroupsByItsKeys) {
  auto lf = query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"),
                       feature("g", "MODULO", {{"expr1", id(K)}, {"expr2", lit(2)}}, dm::scalar("BIGINT")),
                       aggregate("total", "AGG_SUM", V, {"g"}, "BIGINT")},
                      {"g", "total"});
  auto qa = Select{{"g", "total"}, "", {"g"}}.build();
  std::string sql = q::create_query(qa.get(), lf, {}, L::DUCKDB, {}, false, "agg");
  EXPECT_EQ(run_duckdb(sql), (std::vector<std::string>{"0 | 60", "1 | 10"})) << sql;
}

}  // namespace

namespace {

// Puts the STANDARD layer writer back as it was when the test ends.
struct StandardWriterRestored {
  const q::LayerWriter saved = *q::find_layer_writer(sh::CteTypeEnum::STANDARD);
  ~StandardWriterRestored() { q::register_layer_writer(sh::CteTypeEnum::STANDARD, saved); }
};

// STANDARD layers write their column lines without the template's loop when
// the context is the writer's own; reached through a plain callable, jexpr
// sends the layer down the template's loop. Both roads give the same text:
// computed columns with their names, carried ones, and the layer's WHERE.
TEST_F(WriterSuite, StandardLayerColumnsMatchTheTemplateLoop) {
  auto qa = Select{{K, "s"}, "w", {K}}.build();
  const std::string direct = q::create_query(qa.get(), simple_set(), {}, L::DUCKDB, {}, false, "ref");

  const StandardWriterRestored restore;
  const q::LayerWriter &saved = restore.saved;
  int calls = 0;
  q::register_layer_writer(sh::CteTypeEnum::STANDARD, [&](const q::LayerCall &c) {
    ++calls;
    q::JinjaParams params = c.params;
    const sh::Value jexpr = *c.params.find("jexpr");
    params.overlay.set("jexpr", sh::Value::callable("jexpr", [jexpr](const sh::CallArgs &a) {
      return jexpr.as_object()->call(a);
    }));
    return saved(q::LayerCall{params, c.stage, c.local_features, c.language, c.options, c.reference,
                              c.features_non_affected});
  });
  sh::reset_context_vars();
  const std::string via_template = q::create_query(qa.get(), simple_set(), {}, L::DUCKDB, {}, false, "ref");
  EXPECT_GT(calls, 0);
  EXPECT_EQ(via_template, direct);
  EXPECT_NE(direct.find(" AS "), std::string::npos);
  EXPECT_NE(direct.find("WHERE"), std::string::npos);
  EXPECT_EQ(run_duckdb(direct), (std::vector<std::string>{"2 | 21", "4 | 41"}));
}

}  // namespace

namespace {

// The driver makes the render mapping of a query only when a template or a
// writer reads a name outside the few every layer reads; those are held
// apart. Either way a writer reads one value per name, and the mapping, made
// late, still holds every entry, the query plan the driver reported included.
TEST_F(WriterSuite, RenderValuesHeldApartAreThoseOfTheMapping) {
  auto qa = Select{{K, "s"}, "w", {K}}.build();
  const StandardWriterRestored restore;
  const q::LayerWriter &saved = restore.saved;
  int calls = 0;
  q::register_layer_writer(sh::CteTypeEnum::STANDARD, [&](const q::LayerCall &c) -> std::string {
    ++calls;
    const auto &state = *c.params.query;
    for (const char *name : {"jexpr", "ne", "wi", "cte_prefix", "last_layer", "layer_for_feature_min", "local_features"}) {
      const sh::Value *held = c.params.find(name);
      const sh::Value *mapped = state.render_values().find(name);
      if (!held || !mapped) {
        ADD_FAILURE() << name << " is missing";
        continue;
      }
      if (held->is_object()) EXPECT_EQ(held->as_object(), mapped->as_object()) << name;
      else EXPECT_EQ(sh::py_repr(*held), sh::py_repr(*mapped)) << name;
    }
    std::vector<std::string> names;
    for (const auto &[k, v] : state.render_values()) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"jexpr", "ne", "wi", "gt", "gto", "gie", "ks", "qtwh", "cte_prefix",
                                               "last_layer", "where_by_layer", "layer_for_feature_min",
                                               "local_features", "query_attributes", "indent", "zip", "language",
                                               "LanguageEnum", "query_plan"}));
    // A name of the length of a held one is looked up as itself.
    for (const char *name : {"nx", "jexpx", "cte_prefiy", "last_layes", "local_featurez", "layer_for_feature_mix"})
      EXPECT_EQ(c.params.find(name), nullptr) << name;
    const sh::Value *plan = c.params.find("query_plan");
    EXPECT_TRUE(plan && plan->is_list() && plan->as_list().size() == state.query_plan().size());
    EXPECT_EQ(c.params.find("gt"), state.render_values().find("gt"));
    // The layer's own entries are the stage's, follow the query's in the
    // merged mapping, and give way to an overlay entry of the same name.
    const sh::Value *layer = c.params.find("layer");
    EXPECT_TRUE(layer && layer->is_int() && layer->as_int() == c.stage.layer);
    const sh::Value *kind = c.params.find("cte_type");
    EXPECT_TRUE(kind && sh::py_repr(*kind) == sh::py_repr(sh::enum_value(c.stage.cte_type)));
    // Its names: those to compute, then those to report, also as an expression.
    sh::ValueList stage_names;
    for (const auto *names : {&c.stage.fields_or_features_to_compute, &c.stage.fields_or_features_to_report})
      for (const std::string &name : *names) stage_names.emplace_back(name);
    const sh::Value *identifiers = c.params.find("identifiers");
    EXPECT_TRUE(identifiers && sh::py_repr(*identifiers) == sh::py_repr(sh::Value(stage_names)));
    const sh::Value *nodes = c.params.find("nodes");
    EXPECT_TRUE(nodes && nodes->object_as<dm::Expr>());
    std::vector<std::string> merged_names;
    for (const auto &[k, v] : c.params.merged()) merged_names.push_back(k);
    names.insert(names.end(), {"layer", "cte_type", "identifiers", "nodes"});
    EXPECT_EQ(merged_names, names);
    q::JinjaParams over = c.params;
    over.overlay.set("layer", sh::Value(int64_t{99}));
    EXPECT_EQ(over.find("layer")->as_int(), 99);
    EXPECT_EQ(over.merged().find("layer")->as_int(), 99);
    return saved(c);
  });
  const std::string sql = q::create_query(qa.get(), simple_set(), {}, L::DUCKDB, {}, false, "ref");
  EXPECT_GT(calls, 0);
  EXPECT_EQ(run_duckdb(sql), (std::vector<std::string>{"2 | 21", "4 | 41"}));
}

}  // namespace
