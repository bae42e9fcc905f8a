// Template context functions: optional arguments, parameters, types, inner
// expressions, the keys query, nested-request SQL and the WHERE placement.
#include <gtest/gtest.h>

#include "components/orchestrator/services.h"
#include "components/translator/query/context_functions.h"
#include "query_fixtures.h"
#include "shared/context_vars.h"
#include "shared/output_data.h"

namespace q = tarnwick::translator::query;
namespace orch = tarnwick::orchestrator;
using namespace tw_test;
using L = sh::LanguageEnum;

namespace {

// Calls a context function directly, without rendering a template. `fn` must hold a callable
// object, and the arguments are moved into the call.
sh::Value call(const sh::Value &fn, std::vector<sh::Value> positional, std::vector<std::pair<std::string, sh::Value>> kw = {}) {
  sh::CallArgs a;
  a.positional = std::move(positional);
  a.keyword = std::move(kw);
  return fn.as_object()->call(a);
}

std::shared_ptr<dm::LocalFeatures> fixture() {
  return local_set({
      feature("d", "T_INPUT", {}, dm::ScalarType::decimal(10, 2)),
      feature("f", "T_ADD", {{"a", id("d")}, {"b", empty()}, {"arr", arr({lit(1), id("d")})}}),
  });
}

TEST(ContextFunctions, NeTellsWhetherAnArgumentIsGiven) {
  EXPECT_FALSE(q::ne(*empty()));
  // The type decides here: an expression of the empty type counts as not given, even though it
  // holds the value 1.
  EXPECT_FALSE(q::ne(*typed(sh::Value(1), std::make_shared<dm::EmptyType>())));
  // Zero is a given argument, so this is not a test for truth.
  EXPECT_TRUE(q::ne(*lit(0)));
  EXPECT_TRUE(q::ne(*id("x")));
  EXPECT_EQ(call(q::ne_callable(), {val(empty())}), sh::Value(false));
  // The callable form takes an expression; a plain number is refused instead of being counted as
  // given.
  EXPECT_THROW(call(q::ne_callable(), {sh::Value(1)}), sh::TypeError);
}

TEST(ContextFunctions, ParametersTypesAndInnerExpressions) {
  auto lf = fixture();
  // Looked up by name, or bound to the definition already found: the same answers.
  for (const sh::Value &p : {q::p_factory("f", lf), q::p_factory("f", lf->get("f"), lf)}) {
    EXPECT_EQ(call(p, {sh::Value("a")}).object_as<dm::Expr>()->get_value_identifier(), "d");
    // A parameter that is present but empty comes back as an empty expression, while an unknown
    // name raises PARAM-NOT-FOUND.
    EXPECT_TRUE(call(p, {sh::Value("b")}).object_as<dm::Expr>()->is_empty());
    EXPECT_EQ(error_code_of([&] { call(p, {sh::Value("zz")}); }), "PARAM-NOT-FOUND");
    EXPECT_THROW(call(p, {sh::Value(1)}), sh::TypeError);
  }

  auto gt = q::get_type_factory(L::DUCKDB, "str", lf);
  auto gta = q::get_type_factory(L::DATAFUSION_ARROW, "str", lf);
  // "object" makes the function return the Type itself, where "str" returns its text in the chosen
  // language.
  auto gto = q::get_type_factory(L::BIGQUERY, "object", lf);
  // The identifier is resolved through the local features, so the answer is the declared type of
  // d, with its precision and scale.
  EXPECT_EQ(call(gt, {val(id("d"))}), sh::Value("DECIMAL(10,2)"));
  EXPECT_EQ(call(gt, {val(id("d")), sh::Value(false)}), sh::Value("DECIMAL"));
  // A bare name works like an identifier, and the flag may be given by keyword or, as above, by
  // position.
  EXPECT_EQ(call(gt, {sh::Value("d")}, {{"include_parameters", sh::Value(false)}}), sh::Value("DECIMAL"));
  EXPECT_EQ(call(gt, {val(lit(1))}), sh::Value("BIGINT"));
  // The same literal has another type name here, because the text follows the language given to
  // the factory.
  EXPECT_EQ(call(gta, {val(lit(1))}), sh::Value("Int64"));
  auto type = call(gto, {val(id("d"))}).object_as<dm::Type>();
  // Stops the test before a null pointer would be followed on the next line.
  ASSERT_TRUE(type);
  EXPECT_TRUE(type->is_decimal());
  EXPECT_EQ(error_code_of([&] { call(gt, {val(empty())}); }), "NODE-NOT-LITERAL-OR-IDENTIFIER");
  EXPECT_EQ(error_message_of([&] { call(gto, {sh::Value(3)}); }),
            "node=3 should be either a LITERAL or IDENTIFIER, not type(node)=<class 'int'>");

  auto gie = q::get_inner_exprs_factory(lf);
  auto inner = call(gie, {sh::Value(*lf->get("f")->params.find("arr"))});
  ASSERT_TRUE(inner.is_list());
  EXPECT_EQ(inner.as_list().size(), 2u);
}

TEST(ContextFunctions, KeysQuery) {
  auto ks = q::get_bind_keys_query_factory(L::BIGQUERY);
  // The six expressions are, in order, entity, quantity, quantity type, selection type, date
  // constraint and date. The line break in "a\nb" must become a blank: an SQL comment ends at the
  // line's end, and the rest would be read as SQL. The quote in the date is escaped with a
  // backslash inside the WHERE literal but stays bare in the comment.
  std::string sql = call(ks, {val(text("order")), val(lit(5)), val(text("a\nb")), val(text("s")), val(text("c")),
                              val(typed(sh::Value("2024-01-01'"), "DATE"))})
                        .as_string();
  EXPECT_EQ(sql,
            "\n        --  language= <LanguageEnum.BIGQUERY: 'BIGQUERY'> for entity=order, quantity=5, quantity_type=a b, "
            "selection_type=s, date_constraint=c, date=2024-01-01'"
            "\n        SELECT order_id FROM test_tarnwick_quarnel.tutorial1_mdim_orders WHERE ds_update='2024-01-01\\'' LIMIT 5"
            "\n    ");
  // Six expressions are required.
  EXPECT_THROW(call(ks, {val(text("order"))}), sh::TypeError);
  // The number of arguments is right here, so the refusal is for the first one not being an
  // expression.
  EXPECT_THROW(call(ks, {sh::Value(1), val(lit(5)), val(lit(5)), val(lit(5)), val(lit(5)), val(lit(5))}), sh::TypeError);
}

// The output records and the reference stack are shared state, so they are reset on both sides of
// each test to keep the tests independent of their order.
struct OutputRecord : ::testing::Test {
  void SetUp() override { sh::reset_context_vars(); }
  void TearDown() override { sh::reset_context_vars(); }
  // Records `sql` under root + "." + reference, as a nested request would.
  static void record(const std::string &root, const std::string &reference, const std::string &sql) {
    sh::set_output_data_stack(root);
    sh::set_output_data_stack(reference);
    sh::add_output_data("query_sql", sh::Value(sql));
    // One pop for two pushes: the reference goes and the root stays current. The lookup in the
    // tests puts this root in front of the reference, as in "default.r".
    sh::pop_output_data_stack();
  }
};

TEST_F(OutputRecord, RecordedResultsUnderTheRequestsRootReference) {
  record("default", "r", "SELECT 1");
  auto qtwh = q::query_tw_helper_factory(L::DUCKDB);
  // A null query means that nothing is run; the SQL recorded under the reference is returned.
  EXPECT_EQ(call(qtwh, {sh::Value(), sh::Value("r")}), sh::Value("SELECT 1"));
  EXPECT_EQ(error_message_of([&] { call(qtwh, {sh::Value(), sh::Value("zz")}); }),
            "Reference default.zz not found in list(response.keys())=['default.r', 'metadata']");
  // Without this reset the root and the record from above would still be in place when the next
  // root is set.
  sh::reset_context_vars();
  // Under another request reference the key starts with that root.
  record("req7", "r", "SELECT 2");
  EXPECT_EQ(call(qtwh, {sh::Value(), sh::Value("r")}), sh::Value("SELECT 2"));
  EXPECT_EQ(error_code_of([&] { q::query_tw_helper(std::nullopt, "other", L::DUCKDB, false); }), "REFERENCE-NOT-FOUND");
}

TEST_F(OutputRecord, NestedRequestThroughTheInjectedRunner) {
  orch::ServicesOverride over;
  std::vector<orch::RequestArgs> runs;
  over->safe_query_tw_helper.bind([&](const orch::RequestArgs &a) {
    runs.push_back(a);
    return sh::Value(sh::ValueMap{{"data", sh::Value(sh::ValueMap{{"r", sh::Value(sh::ValueMap{{"query_sql", sh::Value("SELECT 3")}})}})},
                                  {"reference", sh::Value("r")}});
  });
  // Takes the entry for r out of that answer, which leaves the map holding query_sql.
  over->get_details_from_response.bind([](const sh::Value &response, const std::optional<std::string> &) {
    return *response.as_map().find("data")->as_map().find("r");
  });
  // With a query text given, the runner is called and its query_sql becomes the result.
  EXPECT_EQ(q::query_tw_helper("SELECT a FROM b", "r", L::TRINO, true), "SELECT 3");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].query, "SELECT a FROM b");
  EXPECT_EQ(runs[0].language, L::TRINO);
  EXPECT_TRUE(runs[0].debug_mode);
  EXPECT_EQ(runs[0].reference, std::optional<std::string>("r"));
  // This second binding replaces the first. Its query_sql is a number, which is refused because
  // the result has to be text.
  over->get_details_from_response.bind([](const sh::Value &, const std::optional<std::string> &) {
    return sh::Value(sh::ValueMap{{"query_sql", sh::Value(4)}});
  });
  EXPECT_THROW(q::query_tw_helper("x", "r", L::TRINO, false), sh::TypeError);
}

TEST(ContextFunctions, WhereByLayer) {
  // Maps each name to its layer number. The result of the function is keyed by these numbers, not
  // by the names.
  sh::ValueMap layers{{"a", sh::Value(1)}, {"b", sh::Value(2)}};
  auto where = id("b");
  auto m = q::get_where_by_layer(layers, val(where));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m[1]->is_empty());
  // The condition lands in layer 2, where b lives, wrapped in a boolean array. Layer 1 still has
  // an entry, but an empty one.
  ASSERT_TRUE(m[2]->is_array());
  EXPECT_EQ(m[2]->get_inner_exprs().at(0), where);
  EXPECT_TRUE(m[2]->get_type()->is_boolean());
  // No condition, and a name found in no layer, both leave each layer with an empty expression and
  // raise nothing.
  for (const auto &w : {empty(), id("ghost")})
    for (const auto &[layer, e] : q::get_where_by_layer(layers, val(w))) EXPECT_TRUE(e->is_empty()) << layer;
  // The plain text 'b' is refused although it names a layer, because an expression is required.
  EXPECT_EQ(error_message_of([&] { q::get_where_by_layer(layers, sh::Value("b")); }), "where='b' should be an Expr");
  EXPECT_EQ(error_code_of([&] { q::get_where_by_layer(layers, sh::Value("b")); }), "GET-WHERE-BY-LAYER-NOT-EXPR");
}

}  // namespace
