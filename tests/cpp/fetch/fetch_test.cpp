// The translation pipeline of one query: the call order of the rewrite chain
// (recording doubles on the hub) around the real layer planning, the output
// entries in order, the reference stack, the writer's slot, and the summary
// of the query's inputs and outputs.
#include <gtest/gtest.h>

#include <algorithm>

#include "../common/feature_fixtures.h"
#include "../datamodel/test_support.h"
#include "components/orchestrator/services.h"
#include "components/translator/core/planning.h"
#include "components/translator/fetch.h"
#include "datamodel/types/type_parser.h"
#include "shared/context_vars.h"
#include "shared/output_data.h"

namespace tr = tarnwick::translator;
namespace orch = tarnwick::orchestrator;
using namespace tw_test;
using Names = std::vector<std::string>;
using sh::LanguageEnum;

namespace {

// Process-wide setup for this test program. The declarations sit behind a pointer so that they are
// created in SetUp and dropped in TearDown, not during static initialization.
struct Pipeline : ::testing::Environment {
  std::unique_ptr<Declared> d;
  void SetUp() override {
    d = std::make_unique<Declared>(Names{"ADD", "INPUT", "BIND_VALUE", "BIND_VALUES", "BIND_SQL", "BIND_SQL_OR",
                                         "BIND_COLUMNS", "AGGREGATE"});
    // Added separately because it needs a category, which the plain name list above cannot carry.
    // The inline aggregate in the last test uses this function.
    d->add("SUM", sh::FunctionCategoryEnum::GROUP_BY__NUMERIC);
    // The components go in first and the empty infer_attributes after them, so that the empty one
    // is in force while the tests run.
    orch::register_engine_components();
    // Types are given explicitly here; inference has nothing to do.
    dm::register_local_features_operation("infer_attributes",
                                          [](dm::LocalFeatures &, const sh::CallArgs &) { return sh::Value(); });
  }
  void TearDown() override { d.reset(); }
};
// Initializing this pointer registers the environment before main runs the tests. GoogleTest owns
// the object and deletes it.
const auto *const kPipeline = ::testing::AddGlobalTestEnvironment(new Pipeline);

// Used to register and remove the doubles. The expected call order is taken from the chain table
// instead, so the order of this list is not what the tests check.
const Names kRewrites = {"rewrite_eval_const",          "rewrite_element_at_key_or_keys",
                         "rewrite_external_table",      "rewrite_bind_columns",
                         "rewrite_function_external",   "rewrite_related",
                         "rewrite_prepared_statements", "rewrite_macros",
                         "rewrite_udfs",                "rewrite_variants",
                         "rewrite_features_agg_full_table", "rewrite_features_agg_transform",
                         "rewrite_features_extend",     "rewrite_features_transform_u",
                         "rewrite_features_array_merge_join", "rewrite_features_tables"};

// One hub call as a double saw it, with the set's final nodes and options
// at that moment.
struct Call {
  std::string operation;
  // Copied, along with the two lists below, because the set goes on changing during the
  // translation and a reference would show its last state.
  sh::CallArgs args;
  Names final_nodes;
  Names options;
};

// Recording doubles for the sixteen rewrites, and recording wrappers around
// the real planning operations. Everything is put back on destruction.
struct Recorder {
  std::vector<Call> calls;
  // What the transform rewrite answers, taken by the chain as the new final nodes. Tests put
  // malformed values here to see them refused.
  sh::Value transform_answer = sh::Value(sh::ValueList{sh::Value("c")});
  // Optional hook that lets a test change the set from inside a rewrite. It runs after the call is
  // recorded, so the record shows the set as the rewrite received it.
  std::function<void(const std::string &, dm::LocalFeatures &)> on_rewrite;

  // The registered functions capture this object by address, so it must stay where it is and
  // outlive every translation that uses them.
  Recorder() {
    for (const auto &op : kRewrites)
      dm::register_local_features_operation(op, [this, op](dm::LocalFeatures &lf, const sh::CallArgs &a) {
        record(op, lf, a);
        if (on_rewrite) on_rewrite(op, lf);
        // The other fifteen rewrites answer null, because the chain takes final nodes from the
        // transform alone.
        return op == "rewrite_features_agg_transform" ? transform_answer : sh::Value();
      });
    dm::register_local_features_operation(
        "compute_features_per_layer", [this](dm::LocalFeatures &lf, const sh::CallArgs &a) {
          record("compute_features_per_layer", lf, a);
          // The flag may come by name or as the second positional argument. A missing or
          // non-boolean value becomes an empty optional, which leaves the choice to the planning
          // function.
          const sh::Value *flag = a.get("follow_feature_literals", 1);
          return tr::compute_features_per_layer_of(lf, nullptr, flag && flag->is_bool() ? flag->as_bool() : std::optional<bool>())
              .to_value();
        });
    dm::register_local_features_operation("prepare_query", [this](dm::LocalFeatures &lf, const sh::CallArgs &a) {
      record("prepare_query", lf, a);
      return tr::prepare_query(lf).to_value();
    });
    // These two are recorded without doing their work, so the tests depend only on when they are
    // called.
    for (const char *op : {"refresh", "audit"})
      dm::register_local_features_operation(op, [this, op](dm::LocalFeatures &lf, const sh::CallArgs &a) {
        record(op, lf, a);
        return sh::Value();
      });
  }
  // The rewrites are removed from the hub, and the planning component is registered again over the
  // wrappers, which would otherwise keep pointing at this destroyed object.
  ~Recorder() {
    for (const auto &op : kRewrites) dm::unregister_local_features_operation(op);
    tr::register_layer_planning_component();
  }
  void record(const std::string &op, const dm::LocalFeatures &lf, const sh::CallArgs &a) {
    calls.push_back({op, a, lf.final_nodes, lf.options});
  }
  Names names() const {
    Names out;
    for (const auto &c : calls) out.push_back(c.operation);
    return out;
  }
  // Gives the first call of this name, or null if it did not run. The pointer leads into the
  // vector, so a later recorded call may invalidate it.
  const Call *find(const std::string &op) const {
    for (const auto &c : calls)
      if (c.operation == op) return &c;
    return nullptr;
  }
};

// The writer's slot, recording its arguments.
struct WriterCall {
  LanguageEnum language;
  Names features_non_affected, options;
  bool debug_mode;
  std::optional<std::string> reference;
  // The set and the attributes are kept as addresses for identity checks. They must not be read
  // through once the translation's objects are gone.
  const dm::LocalFeatures *set;
  const dm::QueryAttributes *attributes;
  Names stack;
};

struct Writer {
  // Holds the replaced service slot for as long as the Writer lives. The function bound to it
  // captures this object, so a Writer must not be moved.
  orch::ServicesOverride over;
  std::vector<WriterCall> calls;
  Recorder *recorder = nullptr;  // the writer's turn is noted in its call list
  Writer() {
    over->create_query.bind([this](const dm::QueryAttributes &qa, const dm::LocalFeaturesPtr &lf, const Names &fna,
                                   LanguageEnum language, const Names &options, bool debug_mode,
                                   const std::optional<std::string> &reference) {
      // Read inside the slot because the pipeline takes its reference off the stack before it
      // returns, and the caller could no longer see it.
      auto stack = sh::get_output_data_stack();
      calls.push_back({language, fna, options, debug_mode, reference, lf.get(), &qa, stack ? *stack : Names{}});
      // Sharing the recorder's list puts the writer's turn in one sequence with the hub calls, so
      // their order can be compared directly.
      if (recorder) recorder->record("create_query", *lf, {});
      // The surrounding whitespace is deliberate: the tests expect SELECT 1, which shows that the
      // pipeline trims the text.
      return std::string("\n   SELECT 1\n  ");
    });
  }
};

// Like feature, with the type given as text and parsed, so that no type has to be inferred.
dm::FeaturePtr typed(const std::string &name, const std::string &function, const std::string &type,
                     std::vector<std::pair<std::string, dm::ExprPtr>> params = {}) {
  return feature(name, function, std::move(params), dm::deserialize_type(type));
}

// in -> b -> c, with a bound value and a binding over two names.
std::shared_ptr<dm::LocalFeatures> small_set() {
  // The types differ along the chain, so a swapped name or type shows up in the expected pairs. v
  // is bound as a single value, while vs binds two names and is reported as a list.
  return local_set({typed("in", "INPUT", "BIGINT"), typed("b", "ADD", "DOUBLE", {{"a", arr({id("in")})}}),
                    typed("c", "ADD", "VARCHAR", {{"a", arr({id("b")})}}), typed("v", "BIND_VALUE", "BOOLEAN"),
                    typed("vs", "BIND_SQL", "BIGINT", {{"features", arr({id("in"), id("b")})}})});
}

// Visible and hidden names are stored as separate expressions. Hidden ones become final nodes but
// are not reported as outputs.
std::shared_ptr<dm::QueryAttributes> query(const Names &select, const Names &hidden = {}) {
  auto qa = dm::QueryAttributes::create();
  qa->select = dm::feature_names_to_expr(select);
  qa->select_hidden = dm::feature_names_to_expr(hidden);
  return qa;
}

// Entry names the pipeline wrote in one namespace of the output record, in
// order (the layer planning's own audit entries left out).
Names entries(const std::string &ns) {
  Names out;
  // The record is held in a local variable because e points into it and has to stay valid through
  // the loop.
  sh::Value data = sh::get_output_data();
  const sh::Value *e = data.as_map().find(ns);
  if (e && e->is_map())
    for (const auto &[k, _] : e->as_map())
      if (!k.starts_with("ast_layering_audit")) out.push_back(k);
  return out;
}

// Null stands for an absent namespace as well as an absent name, so a comparison with an expected
// value fails in a readable way.
sh::Value entry(const std::string &ns, const std::string &name) {
  const sh::Value *e = sh::get_output_data().as_map().find(ns);
  if (!e) return sh::Value();
  const sh::Value *v = e->as_map().find(name);
  return v ? *v : sh::Value();
}

// No stack at all and an empty stack are treated alike, since the tests care only about the names
// on it.
Names stack_now() {
  auto s = sh::get_output_data_stack();
  return s ? *s : Names{};
}

// The shape in which one input or output is reported: a list of two strings, the name and the
// type.
sh::Value pair(const std::string &name, const std::string &type) {
  return sh::Value(sh::ValueList{sh::Value(name), sh::Value(type)});
}

// The hub operations the chain table says run, in order.
Names chain_hub_operations(bool transform_a) {
  Names out;
  for (const auto &row : tr::per_query_rewrite_chain()) {
    // The two setters act on the set directly and do not pass through the hub, so the recorder
    // cannot see them.
    if (row.call != tr::ChainCall::kHubOperation) continue;
    // An empty condition text means that the row runs unconditionally. Otherwise the row counts
    // only when its condition is transform_a and that option is on.
    if (*row.condition && !(transform_a && std::string(row.condition) == "transform_a")) continue;
    out.push_back(row.method);
  }
  return out;
}

// Keeps the names that start with rewrite_, because refresh, prepare_query and audit run in the
// chain without writing an entry of their own.
Names after_entries(const Names &rewrites) {
  Names out;
  for (const auto &r : rewrites)
    if (r.starts_with("rewrite_")) out.push_back("local_features_specific after " + r);
  return out;
}

}  // namespace

TEST(RewriteChain, TableIsPinned) {
  struct Row {
    // Zero marks the steps between the rewrites, which have no number. The numbered rows run from
    // 1 to 16 across that gap.
    int order;
    std::string method, entry, condition;
  };
  // Spelled out in full, not derived from the table under test, so that a change in order, name or
  // condition has to be made here as well.
  const std::vector<Row> expected = {
      {1, "rewrite_eval_const", "local_features_specific after rewrite_eval_const", ""},
      {2, "rewrite_element_at_key_or_keys", "local_features_specific after rewrite_element_at_key_or_keys", ""},
      {3, "rewrite_external_table", "local_features_specific after rewrite_external_table", ""},
      {4, "rewrite_bind_columns", "local_features_specific after rewrite_bind_columns", ""},
      {5, "rewrite_function_external", "local_features_specific after rewrite_function_external", ""},
      {6, "rewrite_related", "local_features_specific after rewrite_related", ""},
      {7, "rewrite_prepared_statements", "local_features_specific after rewrite_prepared_statements", ""},
      {8, "rewrite_macros", "local_features_specific after rewrite_macros", ""},
      {9, "rewrite_udfs", "local_features_specific after rewrite_udfs", ""},
      {10, "rewrite_variants", "local_features_specific after rewrite_variants", ""},
      {11, "rewrite_features_agg_full_table", "local_features_specific after rewrite_features_agg_full_table", ""},
      {12, "rewrite_features_agg_transform", "local_features_specific after rewrite_features_agg_transform",
       "transform_a"},
      {0, "set_final_nodes", "", ""},
      {0, "set_options", "", ""},
      {0, "refresh", "", ""},
      {0, "prepare_query", "", ""},
      {0, "audit", "", ""},
      {13, "rewrite_features_extend", "local_features_specific after rewrite_features_extend", ""},
      {14, "rewrite_features_transform_u", "local_features_specific after rewrite_features_transform_u", ""},
      {15, "rewrite_features_array_merge_join", "local_features_specific after rewrite_features_array_merge_join", ""},
      {16, "rewrite_features_tables", "local_features_specific after rewrite_features_tables", ""},
  };
  const auto &chain = tr::per_query_rewrite_chain();
  // Stops the test on a size mismatch, because the loop and the fixed indexes further down rely on
  // 21 rows.
  ASSERT_EQ(chain.size(), expected.size());
  for (size_t i = 0; i < chain.size(); ++i) {
    SCOPED_TRACE(expected[i].method);
    EXPECT_EQ(chain[i].order, expected[i].order);
    EXPECT_EQ(chain[i].method, expected[i].method);
    EXPECT_EQ(chain[i].entry, expected[i].entry);
    EXPECT_EQ(chain[i].condition, expected[i].condition);
    // The transform is the single row whose answer replaces the final nodes, which is why
    // set_final_nodes follows it directly.
    EXPECT_EQ(chain[i].returns_final_nodes, expected[i].method == "rewrite_features_agg_transform");
  }
  // Every hub row names an operation the hub knows; only the two setters are the set's own.
  const auto &ops = dm::local_features_operation_names();
  // Checks both directions: a hub row must be known to the hub exactly once, and a setter must not
  // be known to it.
  for (const auto &row : chain)
    EXPECT_EQ(row.call == tr::ChainCall::kHubOperation, std::count(ops.begin(), ops.end(), row.method) == 1)
        << row.method;
  // Counting from zero, row 12 is set_final_nodes, row 11 the transform before it and row 20 the
  // last rewrite. Together they cover the three kinds of argument checked here.
  EXPECT_EQ(chain[12].arguments, tr::ChainArguments::kFinalNodes);
  EXPECT_EQ(chain[11].arguments, tr::ChainArguments::kQueryAttributes);
  EXPECT_EQ(chain[20].arguments, tr::ChainArguments::kLanguage);
}

// The whole road with and without "transform_a": call order against the
// table, entries in order, the final nodes the planning steps see, the
// writer's arguments, the stack, and the returned record.
TEST(FetchSqlQuery, CallOrderEntriesAndResult) {
  for (bool transform_a : {false, true}) {
    SCOPED_TRACE(transform_a ? "transform_a" : "plain");
    // Clears the output record and the stack, so entries of the previous pass can neither be
    // counted nor force suffixes onto the new names.
    sh::reset_context_vars();
    // An outer name makes the namespace outer.q1, which lets the checks tell the joined reference
    // from the bare argument.
    sh::set_output_data_stack("outer");
    Recorder rec;
    Writer writer;
    writer.recorder = &rec;
    auto lf = small_set();
    // "b" is in both lists: once, at its visible place.
    auto qa = query({"c", "b"}, {"b", "in"});
    // x has no condition in the table and is there to show that options are handed on unchanged.
    Names options = transform_a ? Names{"x", "transform_a"} : Names{"x"};

    tr::FetchSqlQueryOutput out =
        tr::fetch_sql_query(qa, lf, Names{"keep"}, LanguageEnum::DUCKDB, options, true, "q1");

    // The first planning comes before the chain and the writer after it. Neither is a row of the
    // table, so both are added by hand around its hub operations.
    Names expected_calls{"compute_features_per_layer"};
    for (const auto &op : chain_hub_operations(transform_a)) expected_calls.push_back(op);
    expected_calls.push_back("create_query");
    EXPECT_EQ(rec.names(), expected_calls);
    // The table has 21 rows, of which 19 are hub operations. Without the transform 18 remain, and
    // the first planning and the writer bring that to 20, or 21 with it.
    EXPECT_EQ(rec.names().size(), transform_a ? 21u : 20u);

    // Layer planning sees the step-9 nodes, by name and without extra dependencies.
    const Call *plan = rec.find("compute_features_per_layer");
    // Visible names come first and hidden ones after them. From c, b and b, in the second b is
    // dropped, leaving c, b, in.
    EXPECT_EQ(plan->final_nodes, (Names{"c", "b", "in"}));
    // The argument must be present and hold null, which differs from being left out. Index 99 lies
    // beyond the positional arguments, so a value can be found by name alone.
    ASSERT_NE(plan->args.get("additional_dependencies", 99), nullptr);
    EXPECT_TRUE(plan->args.get("additional_dependencies", 99)->is_null());
    EXPECT_EQ(*plan->args.get("follow_feature_literals", 99), sh::Value(false));
    // Both arguments were passed by name, so the planning does not depend on their position.
    EXPECT_TRUE(plan->args.positional.empty());

    // The final nodes are set again before refresh/prepare_query/audit.
    Names second = transform_a ? Names{"c"} : Names{"c", "b", "in"};
    // With the transform on, the double's answer of c alone has replaced the three nodes. The late
    // rewrite is included to show that the nodes and options still hold once planning is done.
    for (const char *op : {"refresh", "prepare_query", "audit", "rewrite_features_extend"}) {
      EXPECT_EQ(rec.find(op)->final_nodes, second) << op;
      EXPECT_EQ(rec.find(op)->options, options) << op;
    }
    // Options reach the set only at that point.
    EXPECT_TRUE(rec.find("rewrite_eval_const")->options.empty());
    if (transform_a) {
      const Call *t = rec.find("rewrite_features_agg_transform");
      // The rewrite receives the caller's own attributes object, so what it changes there is seen
      // by the later steps.
      EXPECT_EQ(t->args.get("query_attributes", 99)->as_object(), std::static_pointer_cast<sh::HostObject>(qa));
    }
    // The last rewrite gets the language as an enum value, passed by name.
    EXPECT_EQ(*rec.find("rewrite_features_tables")->args.get("language", 99), sh::enum_value(LanguageEnum::DUCKDB));

    Names expected_entries{"fetch_sql_query: params", "local_features_specific before rewrites"};
    Names rewrites = chain_hub_operations(transform_a);
    for (const auto &e : after_entries(rewrites)) expected_entries.push_back(e);
    expected_entries.push_back("local_features fetch_sql_query final");
    expected_entries.push_back("query_sql");
    EXPECT_EQ(entries("outer.q1"), expected_entries);
    // Two entries come before the rewrites and two after them, the final set and the SQL. With 15
    // rewrites that makes 19, and with the transform 20.
    EXPECT_EQ(entries("outer.q1").size(), transform_a ? 20u : 19u);
    EXPECT_EQ(entry("outer.q1", "query_sql"), sh::Value("SELECT 1"));

    // Stops here if the writer did not run exactly once, since the next line takes the first call
    // without a further check.
    ASSERT_EQ(writer.calls.size(), 1u);
    const WriterCall &w = writer.calls[0];
    EXPECT_EQ(w.language, LanguageEnum::DUCKDB);
    EXPECT_EQ(w.features_non_affected, Names{"keep"});
    EXPECT_EQ(w.options, options);
    EXPECT_TRUE(w.debug_mode);
    EXPECT_EQ(w.reference, "q1");  // the argument, not the joined reference
    // Compared by address: the writer works on the caller's set, which the rewrites have changed
    // in place, and not on a copy.
    EXPECT_EQ(w.set, lf.get());
    EXPECT_EQ(w.attributes, qa.get());
    // While the writer runs, the stack holds the outer name and this query's reference. The check
    // after the call shows the second one taken off again.
    EXPECT_EQ(w.stack, (Names{"outer", "q1"}));
    EXPECT_EQ(lf->get_language(), LanguageEnum::DUCKDB);

    EXPECT_EQ(stack_now(), Names{"outer"});
    EXPECT_EQ(out.query, "SELECT 1");
    // The single bound value gives one pair, and the binding over two names gives a list of pairs
    // in the order of its names.
    EXPECT_EQ(out.inputs, (sh::ValueList{pair("v", "BOOLEAN"),
                                         sh::Value(sh::ValueList{pair("in", "BIGINT"), pair("b", "DOUBLE")})}));
    // Outputs follow the visible list only, so the hidden name in is missing although it was a
    // final node.
    EXPECT_EQ(out.outputs, (sh::ValueList{pair("c", "VARCHAR"), pair("b", "DOUBLE")}));
  }
}

TEST(FetchSqlQuery, NullAndEmptyListsAlike) {
  for (bool given_empty : {false, true}) {
    sh::reset_context_vars();
    Recorder rec;
    Writer writer;
    auto lf = small_set();
    // One value serves for both the unaffected features and the options, as the two parameters
    // have the same type.
    std::optional<Names> none_or_empty = given_empty ? std::optional<Names>(Names{}) : std::nullopt;
    tr::fetch_sql_query(query({"c"}), lf, none_or_empty, LanguageEnum::TRINO, none_or_empty, false, "q");
    // Nothing was pushed before, so the namespace is the bare reference.
    sh::Value params = entry("q", "fetch_sql_query: params");
    ASSERT_TRUE(params.is_map());
    Names keys;
    for (const auto &[k, _] : params.as_map()) keys.push_back(k);
    // Unaffected features are listed even when null was given, as an empty list. The options are
    // absent from the record in both passes.
    EXPECT_EQ(keys, (Names{"query_attributes", "local_features_specific", "features_non_affected"}));
    EXPECT_EQ(*params.as_map().find("features_non_affected"), sh::Value(sh::ValueList{}));
    ASSERT_EQ(writer.calls.size(), 1u);
    EXPECT_TRUE(writer.calls[0].features_non_affected.empty());
    EXPECT_TRUE(writer.calls[0].options.empty());
    // Without the option the transform is skipped altogether, not called and then ignored.
    EXPECT_EQ(rec.find("rewrite_features_agg_transform"), nullptr);
  }
}

// Planning only: one entry, no rewrite and no writer (the slot is empty),
// full inputs and outputs; Snowflake is not refused on this road.
TEST(FetchSqlQuery, InferenceOnly) {
  for (LanguageEnum language : {LanguageEnum::DUCKDB, LanguageEnum::SNOWFLAKE}) {
    sh::reset_context_vars();
    Recorder rec;
    orch::ServicesOverride over;
    // With the slot empty, reaching the writer would throw, so a normal return shows that this
    // road ends before it.
    over->create_query.clear();
    auto lf = small_set();
    auto out = tr::fetch_sql_query(query({"c", "b"}), lf, std::nullopt, language, Names{"inference_only"}, false, "q");
    EXPECT_EQ(rec.names(), Names{"compute_features_per_layer"});
    EXPECT_EQ(entries("q"), Names{"fetch_sql_query: params"});
    EXPECT_EQ(out.query, "");
    // The two inputs are the single pair for v and the list for vs, the same as after a full
    // translation.
    EXPECT_EQ(out.inputs.size(), 2u);
    EXPECT_EQ(out.outputs, (sh::ValueList{pair("c", "VARCHAR"), pair("b", "DOUBLE")}));
    EXPECT_TRUE(stack_now().empty());
    // Snowflake is planned as Trino, and the set shows that. The refusal belongs to the end of the
    // full road, which is not reached here.
    EXPECT_EQ(lf->get_language(), language == LanguageEnum::SNOWFLAKE ? LanguageEnum::TRINO : language);
  }
}

// A caller that reads the SQL alone: the same SQL and entries, no inputs or
// outputs, on both roads.
TEST(FetchSqlQuery, SqlAloneListsNoInputsOrOutputs) {
  for (bool inference_only : {false, true}) {
    SCOPED_TRACE(inference_only ? "inference_only" : "plain");
    const Names options = inference_only ? Names{"inference_only"} : Names{};
    sh::reset_context_vars();
    Recorder rec;
    Writer writer;
    // The last argument turns off the listing of inputs and outputs. The null before it is the
    // optional scope of left-out entries, which this test does not use.
    auto out = tr::fetch_sql_query(query({"c", "b"}), small_set(), std::nullopt, LanguageEnum::DUCKDB, options, false,
                                   "q", nullptr, false);
    EXPECT_EQ(out.query, inference_only ? "" : "SELECT 1");
    EXPECT_TRUE(out.inputs.empty());
    EXPECT_TRUE(out.outputs.empty());
    // Leaving out the lists does not change what is recorded: each road ends with the same entry
    // as when they are computed.
    EXPECT_EQ(entries("q").back(), inference_only ? "fetch_sql_query: params" : "query_sql");
    EXPECT_TRUE(stack_now().empty());
  }
}

TEST(FetchSqlQuery, SnowflakeIsWrittenAsTrinoThenRefused) {
  sh::reset_context_vars();
  Recorder rec;
  Writer writer;
  auto lf = small_set();
  EXPECT_EQ(error_message_of([&] {
              tr::fetch_sql_query(query({"c"}), lf, std::nullopt, LanguageEnum::SNOWFLAKE, std::nullopt, false, "q");
            }),
            "SQLGlot late translation not implemented yet: language_final=<LanguageEnum.SNOWFLAKE: 'SNOWFLAKE'> "
            "!= language=<LanguageEnum.TRINO: 'TRINO'>");
  // The writer did run once, in Trino, so the refusal comes after writing and not at the start.
  ASSERT_EQ(writer.calls.size(), 1u);
  EXPECT_EQ(writer.calls[0].language, LanguageEnum::TRINO);
  EXPECT_EQ(*rec.find("rewrite_features_tables")->args.get("language", 99), sh::enum_value(LanguageEnum::TRINO));
  EXPECT_EQ(lf->get_language(), LanguageEnum::TRINO);
  Names written = entries("q");
  // The last rewrite's entry is the final one, so the refusal falls before both the final set and
  // the SQL are recorded.
  EXPECT_EQ(written.back(), "local_features_specific after rewrite_features_tables");
  EXPECT_EQ(std::count(written.begin(), written.end(), "query_sql"), 0);
  // A failure after the push keeps this call's reference for the host's reset.
  EXPECT_EQ(stack_now(), Names{"q"});

  // The first failure left q on the stack, and running again without a reset would translate under
  // q.q.
  sh::reset_context_vars();
  EXPECT_EQ(error_code_of([&] {
              tr::fetch_sql_query(query({"c"}), small_set(), std::nullopt, LanguageEnum::SNOWFLAKE, std::nullopt,
                                  false, "q");
            }),
            "SQLGLOT-LATE-TRANSLATION-NOT-IMPLEMENTED");
}

TEST(FetchSqlQuery, MissingLanguageOrReferenceLeavesTheStackAlone) {
  struct Case {
    std::optional<LanguageEnum> language;
    std::optional<std::string> reference;
    const char *code, *message;
  } cases[] = {
      {std::nullopt, "q", "LANGUAGE-REQUIRED", "Language must be provided"},
      {std::nullopt, std::nullopt, "LANGUAGE-REQUIRED", "Language must be provided"},
      {LanguageEnum::DUCKDB, std::nullopt, "REFERENCE-REQUIRED", "Reference is required"},
  };
  // There is no Writer in this test because these failures come before planning starts, and the
  // recorder confirms that no hub operation was reached.
  Recorder rec;
  for (const auto &c : cases) {
    sh::reset_context_vars();
    sh::set_output_data_stack("outer");
    // The call is made twice below, once for the code and once for the message. That works because
    // a refused call pushes nothing and leaves the stack as it was.
    auto run = [&] { tr::fetch_sql_query(query({"c"}), small_set(), std::nullopt, c.language, std::nullopt, false, c.reference); };
    EXPECT_EQ(error_code_of(run), c.code);
    EXPECT_EQ(error_message_of(run), c.message);
    EXPECT_EQ(stack_now(), Names{"outer"});
    // Neither a hub call nor an entry may exist, as both arguments are checked before the first
    // side effect. With both missing, the language is reported first.
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(sh::get_output_data().as_map().empty());
  }
}

// The current reference after the push may have 10 dot-separated parts; a
// dotted name counts once per part; an empty name is a part of its own.
TEST(FetchSqlQuery, ReferenceDepth) {
  // Names already on the stack, the reference to push, and whether the sum of their parts stays
  // within ten.
  struct Case {
    Names outer;
    std::string reference;
    bool accepted;
  } cases[] = {
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "q", true},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "q", false},
      {{"a.b.c.d", "e.f", "g", "h"}, "x.y", true},
      {{"a.b.c.d", "e.f", "g", "h", "i"}, "x.y", false},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "", true},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "", false},
  };
  Recorder rec;
  Writer writer;
  for (const auto &c : cases) {
    // The reference may be empty, so the trace adds the number of outer names to tell such rows
    // apart.
    SCOPED_TRACE(c.reference + " after " + std::to_string(c.outer.size()));
    sh::reset_context_vars();
    // Pushes the outer names one by one. A dotted name takes a single place on the stack but
    // counts by its parts: a.b.c.d, e.f, g, h with x.y make 4+2+1+1+2 = 10, and adding i makes 11.
    for (const auto &n : c.outer) sh::set_output_data_stack(n);
    auto run = [&] {
      tr::fetch_sql_query(query({"c"}), small_set(), std::nullopt, LanguageEnum::DUCKDB, std::nullopt, false, c.reference);
    };
    // After success the stack is back to the outer names.
    Names after = c.outer;
    if (c.accepted) {
      EXPECT_EQ(error_code_of(run), "");
      // The stack is already restored here, so joining it with the reference gives the namespace
      // that the translation wrote to.
      EXPECT_FALSE(entries(sh::get_current_reference(c.reference)).empty());
    } else {
      EXPECT_EQ(error_message_of(run), "Reference cannot exceed 10 levels of recursion");
      // The depth is measured after the push, so a refused reference stays on the stack.
      after.push_back(c.reference);
    }
    EXPECT_EQ(stack_now(), after);
  }
}

TEST(FetchSqlQuery, SecondTranslationUnderTheSameReferenceGetsSuffixedEntries) {
  sh::reset_context_vars();
  Recorder rec;
  Writer writer;
  tr::fetch_sql_query(query({"c"}), small_set(), std::nullopt, LanguageEnum::DUCKDB, std::nullopt, false, "q");
  tr::fetch_sql_query(query({"b"}), small_set(), std::nullopt, LanguageEnum::DUCKDB, std::nullopt, false, "q");
  Names written = entries("q");
  // Each of the two translations writes 19 entries. The count must hold before the loop below can
  // index both halves.
  ASSERT_EQ(written.size(), 38u);
  for (size_t i = 0; i < 19; ++i) {
    // The second run writes the same entries in the same order, each with an underscore and a
    // suffix added, so the first run's entries are kept and not overwritten.
    EXPECT_TRUE(written[19 + i].starts_with(written[i] + "_")) << written[19 + i];
    EXPECT_NE(written[19 + i], written[i]);
  }
}

TEST(FetchSqlQuery, CollaboratorsThatAreMissingOrAnswerWrongly) {
  {
    sh::reset_context_vars();
    Recorder rec;
    Writer writer;
    // Has to come after the Recorder is built, because its constructor registers all sixteen
    // doubles.
    dm::unregister_local_features_operation("rewrite_udfs");
    EXPECT_EQ(error_code_of([&] {
                tr::fetch_sql_query(query({"c"}), small_set(), std::nullopt, LanguageEnum::DUCKDB, std::nullopt, false, "q");
              }),
              "LOCAL-FEATURES-OPERATION-NOT-REGISTERED");
    EXPECT_EQ(rec.names().back(), "rewrite_macros");  // nothing skipped, nothing after it
    EXPECT_EQ(entries("q").back(), "local_features_specific after rewrite_macros");
    EXPECT_TRUE(writer.calls.empty());
    // The failure happened after the push, so the reference stays on the stack just as it does
    // after the Snowflake refusal.
    EXPECT_EQ(stack_now(), Names{"q"});
  }
  {
    sh::reset_context_vars();
    Recorder rec;
    // An override with an emptied slot takes the place of the Writer, so the chain runs to its end
    // and fails at the writing step.
    orch::ServicesOverride over;
    over->create_query.clear();
    EXPECT_EQ(error_code_of([&] {
                tr::fetch_sql_query(query({"c"}), small_set(), std::nullopt, LanguageEnum::DUCKDB, std::nullopt, false, "q");
              }),
              "COMPONENT-NOT-REGISTERED");
    // The missing writer is noticed only when its turn comes, after the last rewrite has run.
    EXPECT_EQ(rec.names().back(), "rewrite_features_tables");
  }
  // Null, a bare string and a list holding a number are each refused. The final nodes must be a
  // list of strings, and a lone name is not wrapped into one.
  for (sh::Value answer : {sh::Value(), sh::Value("c"), sh::Value(sh::ValueList{sh::Value(int64_t{1})})}) {
    sh::reset_context_vars();
    Recorder rec;
    Writer writer;
    rec.transform_answer = answer;
    EXPECT_EQ(error_code_of([&] {
                tr::fetch_sql_query(query({"c"}), small_set(), std::nullopt, LanguageEnum::DUCKDB, Names{"transform_a"},
                                    false, "q");
              }),
              "COMPONENT-RESULT-INVALID");
  }
}

// Outside debug mode the set entries are the set itself; inside it each is
// a snapshot of the set at its step.
TEST(FetchSqlQuery, SetEntriesAreLiveOutsideDebugAndSnapshotsInside) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "plain");
    sh::reset_context_vars();
    // The scope sets the debug mode of the context, while the debug argument of the call below
    // stays false. The snapshots therefore follow the context and not the argument.
    sh::DebugModeScope scope(debug);
    Recorder rec;
    Writer writer;
    // The change falls between two recorded steps, before rewrites and after rewrite_macros, so
    // snapshots of the two must differ in whether they contain the added feature.
    rec.on_rewrite = [](const std::string &op, dm::LocalFeatures &lf) {
      if (op == "rewrite_related") lf.set("added", typed("added", "INPUT", "BIGINT"));
    };
    auto lf = small_set();
    tr::fetch_sql_query(query({"c"}), lf, std::nullopt, LanguageEnum::DUCKDB, std::nullopt, false, "q");
    auto set_of = [](const std::string &name) { return entry("q", name).as_object(); };
    auto before = set_of("local_features_specific before rewrites");
    auto after_macros = set_of("local_features_specific after rewrite_macros");
    auto final_set = set_of("local_features fetch_sql_query final");
    auto params_set = entry("q", "fetch_sql_query: params").as_map().find("local_features_specific")->as_object();
    // Entries hold the set as a host object, so the set is cast to the same pointer type for the
    // comparison.
    const auto self = std::static_pointer_cast<sh::HostObject>(lf);
    if (!debug) {
      // The four entries are one shared object, so even the earliest one shows what later rewrites
      // did.
      for (const auto &s : {before, after_macros, final_set, params_set}) EXPECT_EQ(s, self);
    } else {
      for (const auto &s : {before, after_macros, final_set, params_set}) EXPECT_NE(s, self);
      // The snapshots are separate from each other as well as from the live set, so one cannot
      // pick up a later step's changes.
      EXPECT_NE(before, after_macros);
      EXPECT_FALSE(std::static_pointer_cast<dm::LocalFeatures>(before)->contains("added"));
      EXPECT_TRUE(std::static_pointer_cast<dm::LocalFeatures>(after_macros)->contains("added"));
      // The last snapshot is taken after the final nodes were set, so it carries them.
      EXPECT_EQ(std::static_pointer_cast<dm::LocalFeatures>(final_set)->final_nodes, Names{"c"});
    }
  }
}

// A caller handing the innermost scope of left-out entries gets the record
// that add_output_data alone would make: the same entries in every
// namespace and the same numbering, whichever scope (or the one around it)
// covers the translation's namespace and whatever it keeps.
TEST(FetchSqlQuery, HandedScopeLeavesOutWhatTheRecordWouldLeaveOut) {
  struct Case {
    const char *name;
    // When present, this scope is opened first and surrounds the inner one. It is then the one
    // that covers the translation's namespace, while the inner scope names another.
    std::optional<std::pair<std::string, sh::SqlOnlyKeep>> outer;
    std::string inner_ns;
    sh::SqlOnlyKeep inner_keep;
  };
  const std::vector<Case> cases = {
      {"sql alone in the translation's namespace", std::nullopt, "outer.q", sh::SqlOnlyKeep::kSqlAndWarnings},
      {"host-only entries alone", std::nullopt, "outer.q", sh::SqlOnlyKeep::kAllButHostOnly},
      {"another namespace", std::nullopt, "outer", sh::SqlOnlyKeep::kSqlAndWarnings},
      {"the scope around it", std::make_pair(std::string("outer.q"), sh::SqlOnlyKeep::kSqlAndWarnings), "elsewhere",
       sh::SqlOnlyKeep::kAllButHostOnly},
  };
  // Namespace -> entry names, and the numbering, of one translation.
  auto record_of = [](const Case &c, bool hand_scope) {
    // Both runs of a case start from a cleared context, as leftovers of the first would give the
    // second suffixed names and a false difference.
    sh::reset_context_vars();
    sh::set_output_data_stack("outer");
    Recorder rec;
    Writer writer;
    // The optional lets the outer scope exist in some cases only and still last until the end of
    // the function. Being declared before inner, it is also closed after it.
    std::optional<sh::SqlOnlyNamespaceScope> outer;
    if (c.outer) outer.emplace(c.outer->first, c.outer->second);
    sh::SqlOnlyNamespaceScope inner(c.inner_ns, c.inner_keep);
    // Both scopes are active in either case. What differs is whether the inner one is also handed
    // to the translation, which must not change the record.
    tr::fetch_sql_query(query({"c"}), small_set(), std::nullopt, LanguageEnum::DUCKDB, std::nullopt, false, "q",
                        hand_scope ? &inner : nullptr);
    // The planning's audit entries, whose second name is drawn at random,
    // left out.
    std::vector<std::pair<std::string, Names>> out;
    for (const auto &[ns, held] : sh::get_output_data().as_map()) {
      Names names;
      // The metadata namespace holds the numbering list instead of entries, so its names are read
      // from there. The random audit names are filtered out of both kinds.
      if (ns == "metadata") {
        for (const sh::Value &n : held.as_map().find("numbering")->as_list())
          if (n.as_string().find(".ast_layering_audit") == std::string::npos) names.push_back(n.as_string());
      } else {
        names = entries(ns);
      }
      out.emplace_back(ns, std::move(names));
    }
    return out;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto handed = record_of(c, true);
    // Namespaces, entry names and numbering are compared together, including their order.
    EXPECT_EQ(handed, record_of(c, false));
    // This reads the record of the run just made without a handed scope, which stays in the
    // context after its scopes have closed. The SQL survives in each of the four cases.
    EXPECT_EQ(entry("outer.q", "query_sql"), sh::Value("SELECT 1"));
  }
  // The first case files the SQL alone.
  record_of(cases[0], true);
  // Of the 19 entries that a plain translation writes, the scope leaves the SQL alone.
  EXPECT_EQ(entries("outer.q"), Names{"query_sql"});
}

// ---- inputs and outputs ----

TEST(InputsAndOutputs, PairsAndListsInSetOrder) {
  sh::reset_context_vars();
  StoreInRequest store;
  // Known to the store and not to the set. A binding below names it, which shows that bound names
  // are resolved through the registry as well.
  store.store->add(typed("registry_only", "INPUT", "DATE"));
  auto lf = local_set({typed("v1", "BIND_VALUE", "BIGINT"), typed("p", "INPUT", "VARCHAR"),
                       typed("q", "INPUT", "DOUBLE"), typed("vs", "BIND_VALUES", "BIGINT", {{"features", arr({id("p"), id("q")})}}),
                       typed("none_bound", "BIND_SQL", "BIGINT", {{"features", arr({})}}),
                       typed("v2", "BIND_VALUE", "BOOLEAN"),
                       typed("cols", "BIND_COLUMNS", "BIGINT", {{"features", arr({id("registry_only")})}}),
                       typed("or", "BIND_SQL_OR", "BIGINT", {{"features", arr({id("q")})}})});
  // "missing" is not in the set; "q" is listed twice; the hidden list is not read.
  auto qa = query({"q", "missing", "p", "q"}, {"v1"});
  auto out = tr::compute_sql_query_inputs_and_outputs(*qa, *lf);
  EXPECT_EQ(out.query, "");
  auto list = [](sh::ValueList items) { return sh::Value(std::move(items)); };
  // Inputs follow the order of the set. Plain INPUT features give nothing by themselves, and a
  // binding over no names still takes its place as an empty list.
  EXPECT_EQ(out.inputs, (sh::ValueList{pair("v1", "BIGINT"), list({pair("p", "VARCHAR"), pair("q", "DOUBLE")}), list({}),
                                       pair("v2", "BOOLEAN"), list({pair("registry_only", "DATE")}),
                                       list({pair("q", "DOUBLE")})}));
  // The repeated q is reported twice and the unknown name is passed over, so the outputs match the
  // visible names that the set holds one for one.
  EXPECT_EQ(out.outputs, (sh::ValueList{pair("q", "DOUBLE"), pair("p", "VARCHAR"), pair("q", "DOUBLE")}));

  // Nothing bound and nothing selected that the set holds.
  auto plain = local_set({typed("a", "INPUT", "BIGINT")});
  auto none = tr::compute_sql_query_inputs_and_outputs(*query({"x", "y"}), *plain);
  EXPECT_TRUE(none.inputs.empty());
  EXPECT_TRUE(none.outputs.empty());
}

TEST(InputsAndOutputs, Errors) {
  sh::reset_context_vars();
  auto untyped = local_set({feature("a", "INPUT")});
  EXPECT_EQ(error_code_of([&] { tr::compute_sql_query_inputs_and_outputs(*query({"a"}), *untyped); }),
            "FEATURE-TYPE-REQUIRED");
  // The message must name the feature, since the code alone does not say which type is missing.
  EXPECT_NE(error_message_of([&] { tr::compute_sql_query_inputs_and_outputs(*query({"a"}), *untyped); }).find("'a'"),
            std::string::npos);
  // The binding itself has a type, but the feature it names has none. The type is required of the
  // bound feature even when nothing is selected.
  auto untyped_bound = local_set({typed("v", "BIND_VALUES", "BIGINT", {{"features", arr({id("a")})}}), feature("a", "INPUT")});
  EXPECT_EQ(error_code_of([&] { tr::compute_sql_query_inputs_and_outputs(*query({}), *untyped_bound); }),
            "FEATURE-TYPE-REQUIRED");

  // A binding with no features parameter at all is an error, unlike the empty list accepted in the
  // test above.
  auto no_features = local_set({typed("b", "BIND_SQL", "BIGINT")});
  EXPECT_THROW(tr::compute_sql_query_inputs_and_outputs(*query({}), *no_features), sh::KeyError);

  // A name in a binding that is found nowhere throws, whereas an unknown selected name is skipped.
  auto unknown = local_set({typed("b", "BIND_SQL", "BIGINT", {{"features", arr({id("nowhere")})}})});
  EXPECT_EQ(error_code_of([&] { tr::compute_sql_query_inputs_and_outputs(*query({}), *unknown); }), "FEATURE-NOT-FOUND");
}

// A rewrite that changes what a feature reads, in the set or in place,
// between two plannings of one translation: the next planning reads the
// change. The first planning runs before the rewrites, the chain's after
// the first one, and the writer's after the last one.
TEST(FetchSqlQuery, PlanningsReadWhatTheRewritesChanged) {
  using Change = std::function<void(dm::LocalFeatures &)>;
  // Reaches the feature written inline inside agg's parameter and returns the live object.
  // Changing it touches neither agg nor the set's map, which makes it the hardest change for a
  // planning to notice.
  auto inline_in = [](dm::LocalFeatures &set) {
    auto items = std::static_pointer_cast<dm::ArrayExpr>(*set.get("agg")->params.find("features"))->value;
    return items.front()->get_value_feature();
  };
  struct Row {
    const char *what;
    Change change;
    const char *feature;  // whose list the planning after the change holds
    Names reads;
  };
  // The changes go from replacing a parameter to editing an object nested inside one. After the
  // function becomes INPUT the parameter is still there, yet the expected list is empty, because
  // such a feature reads nothing.
  const Row rows[] = {
      {"parameter replaced", [](dm::LocalFeatures &set) { set.get("c")->params.set("a", arr({id("in")})); }, "c",
       {"in"}},
      {"parameter erased and written again",
       [](dm::LocalFeatures &set) {
         auto c = set.get("c");
         c->params.erase("a");
         c->params.set("a", arr({id("in"), id("b")}));
       },
       "c", {"in", "b"}},
      {"function changed in place", [](dm::LocalFeatures &set) { set.get("c")->function = "INPUT"; }, "c", {}},
      {"feature replaced in the set",
       [](dm::LocalFeatures &set) { set.set("c", typed("c", "ADD", "VARCHAR", {{"a", arr({id("in")})}})); }, "c",
       {"in"}},
      {"inline aggregated feature's input replaced",
       [&](dm::LocalFeatures &set) { inline_in(set)->params.set("expr", id("b")); }, "agg", {"b"}},
  };
  // A change in the first rewrite falls before the chain's own planning, and one in the last
  // rewrite falls after it, where only the writer's planning can pick it up.
  for (const char *between : {"rewrite_eval_const", "rewrite_features_tables"}) {
    for (const auto &r : rows) {
      SCOPED_TRACE(std::string(r.what) + " in " + between);
      sh::reset_context_vars();
      Recorder rec;
      Writer writer;
      // The writer plans the set as the real one does, before writing.
      std::shared_ptr<const tr::ComputeFeaturesPerLayerOutput> written;
      // Replaces the function bound by the Writer's constructor, so writer.calls stays empty in
      // this test and the plan is captured instead.
      writer.over->create_query.bind([&](const dm::QueryAttributes &, const dm::LocalFeaturesPtr &lf, const Names &,
                                         LanguageEnum, const Names &, bool, const std::optional<std::string> &) {
        written = tr::prepare_query_shared(*lf);
        return std::string("SELECT 1");
      });
      std::shared_ptr<const tr::ComputeFeaturesPerLayerOutput> chained;
      rec.on_rewrite = [&](const std::string &op, dm::LocalFeatures &set) {
        // The change is made inside the chosen rewrite, as a real rewrite would make it, so the
        // pipeline gets no other notice of it.
        if (op == between) r.change(set);
        // This rewrite is the first one after prepare_query, so asking for the plan here shows
        // what the chain's planning holds.
        if (op == "rewrite_features_extend") chained = tr::prepare_query_shared(set);
      };
      auto lf = small_set();
      // The aggregate reads in to begin with. The last row points it to b, so the list expected
      // for agg turns from in to b.
      auto inner = typed("s", "SUM", "BIGINT", {{"expr", id("in")}, {"group_by", arr({})}, {"where", empty()}});
      lf->set("agg", typed("agg", "AGGREGATE", "BIGINT", {{"features", arr({dm::Expression::LiteralFeature(inner)})}}));
      tr::fetch_sql_query(query({"c", "agg"}), lf, std::nullopt, LanguageEnum::DUCKDB, Names{}, false, "q");
      // Both plans must have been captured before one of them is dereferenced below.
      ASSERT_TRUE(written && chained);
      // Picks the first planning that follows the change: the chain's for the first rewrite, the
      // writer's for the last.
      const auto &after = std::string(between) == "rewrite_eval_const" ? *chained : *written;
      // The feature must have an entry even when it reads nothing, so an empty list can be told
      // from a missing one.
      ASSERT_NE(after.dependencies_direct_all_nodes.find(r.feature), nullptr);
      EXPECT_EQ(*after.dependencies_direct_all_nodes.find(r.feature), r.reads);
      // Outside the translation the lists are made afresh: the same.
      EXPECT_EQ(tr::compute_direct_dependencies(r.feature, *lf, nullptr, false), r.reads);
    }
  }
}
