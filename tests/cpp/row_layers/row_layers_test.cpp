// Behaviour of the EXTEND, UNNEST and array merge join writers beyond the
// golden corpus: the EXTEND output type and its errors, the nested query's
// dependency set, the choice of the aggregated form, the dialect refusals
// and the first-layer UNNEST.
#include <gtest/gtest.h>

#include "components/translator/error_codes.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/translator/fetch.h"
#include "shared/bravik.h"
#include "datamodel/error_codes.h"
#include "row_layers_fixtures.h"
#include "shared/exceptions.h"

using namespace tw_test;

namespace {

namespace codes = tarnwick::translator::codes;
using Names = std::vector<std::string>;

// Runs f and returns the code and message of the E it throws. An exception of another type passes
// through and fails the test. When nothing is thrown the code is empty and the message is "no
// error", so a missing error shows up in the comparison of codes.
template <class E, class F>
std::pair<std::string, std::string> error_of(F &&f) {
  try {
    f();
  } catch (const E &e) {
    return {e.code(), e.message()};
  }
  return {"", "no error"};
}

// Builds a local set in a fixed order: the shared row layer sources, then ID and PR.ICE, then the
// caller's features. The order matters to DependencySetOfAnAddedFeature, which compares the keys
// as an ordered list.
std::shared_ptr<dm::LocalFeatures> typed_set(std::vector<dm::FeaturePtr> extra) {
  auto fs = row_layer_sources();
  fs.push_back(input("ID", "BIGINT"));
  fs.push_back(input("PR.ICE", "BIGINT"));
  fs.insert(fs.end(), extra.begin(), extra.end());
  auto lf = local_set(fs);
  lf->set_language(L::DUCKDB);
  return lf;
}

// An ADD of the named feature and the literal 1. The result type is given by the caller, not
// derived from the operand, so a DOUBLE can be declared over a BIGINT input.
dm::FeaturePtr plus_one(const std::string &name, const std::string &of, const std::string &type = "BIGINT") {
  return feature(name, "ADD", {{"expr1", id(of)}, {"expr2", lit(1)}}, dm::scalar(type));
}

struct RowLayers : RowLayerSuite {};

TEST_F(RowLayers, ExtendOutputTypes) {
  struct Case {
    std::string base;
    // Matched to the added features by position. An empty string keeps the feature's own name, so
    // {"", "y/named"} over x and y gives the fields x and "y/named".
    std::vector<std::string> as_fields;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R, {"", ""}, "ROW(id BIGINT, \"pr.ice\" BIGINT, x BIGINT, y DOUBLE)"},
      {ITEMS, {"", ""}, "ARRAY(ROW(id BIGINT, \"pr.ice\" BIGINT, x BIGINT, y DOUBLE))"},
      {R, {"", "y/named"}, "ROW(id BIGINT, \"pr.ice\" BIGINT, x BIGINT, \"y/named\" DOUBLE)"},
      // Added features beyond the as-field names get no field.
      {R, {""}, "ROW(id BIGINT, \"pr.ice\" BIGINT, x BIGINT)"},
  };
  for (const auto &c : cases) {
    // y is declared DOUBLE although it adds 1 to the BIGINT ID. The DOUBLE in the expected text
    // therefore shows that the field takes the type of the added feature, not of what it reads.
    auto lf = typed_set({plus_one("x", "PR.ICE"), plus_one("y", "ID", "DOUBLE"),
                         extend_feature("ext", c.base, {"x", "y"}, c.as_fields, {}, {})});
    const auto type = qs::compute_extend_output_type("ext", *lf);
    // The text is written for Trino although the set's language is DuckDB. Names with a dot or
    // slash, such as pr.ice and y/named, come out quoted, while id and x stay bare.
    EXPECT_EQ(type->serialize(L::TRINO), c.expected) << c.base;
    // The caller's set is not changed.
    EXPECT_EQ(lf->get("ext")->feature_type, nullptr);
  }
}

TEST_F(RowLayers, ExtendTypeErrors) {
  // The base K is a plain BIGINT, which has no fields to extend, so computing the type must fail
  // and name both the base and its type.
  auto lf = typed_set({plus_one("x", "PR.ICE"), extend_feature("ext", K, {"x"}, {""}, {}, {}),
                       extend_feature("bad base name", "missing", {"x"}, {""}, {}, {})});
  auto [code, message] = error_of<sh::UserException>([&] { qs::compute_extend_output_type("ext", *lf); });
  EXPECT_EQ(code, codes::kExtendBaseTypeError);
  EXPECT_EQ(message, "Param base base='k.a/b' with function EXTEND must be of type Row or ArrayOfRows, not "
                     "ScalarType('BIGINT').")
      << message;
  // The function is checked before the base is read.
  std::tie(code, message) = error_of<sh::UserException>([&] { qs::compute_extend_output_type("x", *lf); });
  EXPECT_EQ(code, codes::kExtendFunctionError);
  EXPECT_EQ(message, "Function for feature_final='x' should be EXTEND, not ADD.");
  // The set itself has a language from typed_set, yet the writer still refuses when both optional
  // arguments are empty. This is an ApplicationException, unlike the two UserExceptions above, so
  // error_of needs the other type.
  std::tie(code, message) = error_of<sh::ApplicationException>([&] {
    qs::query_extend("ext", lf, q::JinjaParams{}, std::nullopt, std::nullopt);
  });
  EXPECT_EQ(code, codes::kLanguageNotSet);
  EXPECT_EQ(message, "Language should not be None");
}

TEST_F(RowLayers, DependencySetOfAnAddedFeature) {
  // a reads e1 (an EXTEND whose added feature f1 reads e2, another EXTEND
  // whose added feature g is not followed); f1 reads an input of entity
  // USERS, which a binding supplies; another binding binds an internal name.
  auto users = feature("users_in", "INPUT", {{"type", dm::Expression::LiteralType(dm::scalar("BIGINT", "USERS"))}},
                       dm::scalar("BIGINT", "USERS"));
  auto lf = typed_set({
      feature("USERS", "INPUT", {{"type", dm::Expression::LiteralType(dm::scalar("BIGINT"))}}, dm::scalar("BIGINT")),
      users,
      feature("bind_users", "BIND_SQL", {{"query", query_lit("SELECT 1")}, {"features", arr({id("USERS")})}}),
      feature("bind_internal", "BIND_SQL", {{"query", query_lit("SELECT 1")}, {"features", arr({id("USERS"), id("ID")})}}),
      feature("bind_other", "BIND_SQL", {{"query", query_lit("SELECT 1")}, {"features", arr({id("unrelated")})}}),
      input("unrelated", "BIGINT"),
      plus_one("g", "unrelated"),
      extend_feature("e2", R, {"g"}, {""}, {}, {}),
      feature("f1", "ADD", {{"expr1", id("users_in")}, {"expr2", id("e2")}}, dm::scalar("BIGINT")),
      extend_feature("e1", R, {"f1"}, {""}, {}, {}),
      feature("a", "ADD", {{"expr1", id("e1")}, {"expr2", lit(1)}}, dm::scalar("BIGINT")),
  });
  struct Case {
    // Names that the surrounding query already supplies. A binding that would bind one of them is
    // left out; nullopt means that nothing is supplied.
    std::optional<Names> internal;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // bind_internal binds ID, which the overwrite query supplies: left out.
      // A binding taken comes with all the features it binds (rows with
      // its six columns).
      {Names{"ID"}, {"rows", K, R, ITEMS, A1, A2, A3, "USERS", "users_in", "bind_users", "e2", "f1", "e1", "a"}},
      // With nothing supplied, every binding of a needed name comes in.
      {std::nullopt,
       {"rows", K, R, ITEMS, A1, A2, A3, "ID", "USERS", "users_in", "bind_users", "bind_internal", "e2", "f1", "e1", "a"}},
  };
  for (const auto &c : cases) {
    auto deps = qs::get_local_features_dependencies_extend("a", *lf, c.internal);
    // The keys come back in the order of the full set, not in the order the walk reaches them: ID
    // stands before USERS because typed_set adds it first. The names bind_other, unrelated and g
    // stay out in both cases, because only e2's added feature g leads to them and that one is not
    // followed.
    EXPECT_EQ(deps->keys(), c.expected);
  }
}

// Writes EXTEND with a canned translator in place of the nested translation. The tests then read
// what the writer asked of it: the references, the feature sets and the selections.
struct ExtendForms : RowLayerSuite {
  CannedTranslator nested;
  std::string write(const std::shared_ptr<dm::LocalFeatures> &lf) {
    nested.expressions = {{"x", {"PR.ICE", " + 1"}}};
    // One statement serves all the tests of this fixture, so it offers every column they may read:
    // the bound cust/id, and the aggregates total and t2.
    nested.statement = "SELECT 1 AS \"cust/id\", 2 AS \"total\", 3 AS \"t2\"";
    // The same set is made the context's base and passed to create_query. The base is stored
    // before the query is created, so a lookup of the base during writing finds this set.
    sh::set_local_features_base(sh::Value(lf));
    auto qa = Select{{K, "ext"}}.build();
    return q::create_query(qa.get(), lf, {}, L::DUCKDB, {}, false, "forms");
  }
};

TEST_F(ExtendForms, AnAggregateAnywhereUpstreamSwitchesToTheAggregatedForm) {
  // Sums PR.ICE per cust/id. The grouping is the same feature that the EXTEND below binds to the
  // base field id.
  auto total = aggregate("total", "AGG_SUM", "PR.ICE", {"cust/id"}, "BIGINT");
  struct Case {
    std::vector<std::string> added;
    std::string reference;
  };
  const std::vector<Case> cases = {
      {{"x"}, "extend_without_aggregation"},
      {{"total"}, "extend_with_aggregation"},
      // One added feature reading an aggregate is enough.
      {{"x", "t2"}, "extend_with_aggregation"},
  };
  for (const auto &c : cases) {
    // The translator keeps adding to its references from one write to the next. Without this, the
    // second case would also see the first one's reference and the comparison with a single entry
    // would fail.
    nested.references.clear();
    auto lf = query_set({}, {K, "ext"});
    // t2 is total + 1, so it is no aggregate itself but reads one. The case {"x", "t2"} therefore
    // checks that the search goes upstream and does not stop at the added features.
    auto all = typed_set({input("cust/id", "BIGINT"), total, plus_one("x", "PR.ICE"), plus_one("t2", "total"),
                          extend_feature("ext", R, c.added, Names(c.added.size(), ""), {"id"}, {"cust/id"},
                                         extended_type(false, c.added))});
    // Copies the typed features into the query's own set. An entry of the same name is set again
    // here, so the typed one is what the writer sees.
    for (const auto &f : all->items()) lf->set(f.first, f.second);
    EXPECT_NO_THROW(write(lf)) << c.added.back();
    // Comparing the whole list also proves that there was exactly one nested translation per
    // query, besides naming the form that was chosen.
    EXPECT_EQ(nested.references, std::vector<std::string>{c.reference}) << c.added.back();
  }
}

TEST_F(ExtendForms, TheRequestsAggregatesAreNotChanged) {
  auto total = aggregate("total", "AGG_SUM", "PR.ICE", {"cust/id"}, "BIGINT");
  auto lf = query_set({}, {K, "ext"});
  auto all = typed_set({input("cust/id", "BIGINT"), total,
                        extend_feature("ext", ITEMS, {"total"}, {""}, {"id"}, {"cust/id"}, extended_type(true, {"total"}))});
  for (const auto &f : all->items()) lf->set(f.first, f.second);
  // The text is taken before writing, because total is shared by pointer with the set handed to
  // the writer: a change made in place would show in this very object.
  const std::string before = total->repr();
  write(lf);
  ASSERT_EQ(nested.sets.size(), 1u);
  EXPECT_EQ(total->repr(), before);
  // The nested set must hold another object under the same name. Together with the unchanged text
  // above, this shows that the writer works on its own copy of the aggregate.
  EXPECT_NE(nested.sets[0]->get("total"), total);
  // The nested query selects the bound feature and the added one.
  EXPECT_EQ(nested.selections[0], (std::vector<std::string>{"cust/id", "total"}));
}

TEST_F(ExtendForms, AnAggregatedBindingMustNameABaseField) {
  auto lf = query_set({}, {K, "ext"});
  // The binding pairs the base field "no such field" with cust/id. The added feature is an
  // aggregate, so the aggregated form is the one that has to look the field up in the base, whose
  // fields are id and pr.ice.
  auto all = typed_set({input("cust/id", "BIGINT"), aggregate("total", "AGG_SUM", "PR.ICE", {"cust/id"}, "BIGINT"),
                        extend_feature("ext", R, {"total"}, {""}, {"no such field"}, {"cust/id"},
                                       extended_type(false, {"total"}))});
  for (const auto &f : all->items()) lf->set(f.first, f.second);
  auto [code, message] = error_of<sh::UserException>([&] { write(lf); });
  EXPECT_EQ(code, codes::kExtendBindingFieldNotFound);
  EXPECT_EQ(message, "Field field='no such field' of the binding is not a field of the base 'r:#'.");
}

struct Refusals : RowLayerSuite {};

TEST_F(Refusals, DialectsWithoutTheLayer) {
  auto merge = feature("merged", "ARRAY_MERGE_JOIN_FN",
                       {{"expressions", names_expr({A1, A2}, true)}, {"joined", names_expr({"id"}, false)},
                        {"feature_keys", names_expr({K}, true)}},
                       merge_row({{"ID", "BIGINT"}, {"x/1", "VARCHAR"}, {"y:2", "BIGINT"}}));
  // The layer is refused for each of these dialects. The next test uses DuckDB with the same
  // function and gets as far as the check of the join fields.
  for (L language : {L::TRINO, L::BIGQUERY, L::DATAFUSION}) {
    // Sources, set and selection are built anew for each language, so nothing left by one refused
    // query can affect the next.
    auto fs = row_layer_sources();
    fs.push_back(merge);
    auto lf = query_set(fs, {K, "merged"});
    auto qa = Select{{K, "merged"}}.build();
    auto [code, message] = error_of<sh::UserException>([&] { q::create_query(qa.get(), lf, {}, language, {}, false, "m"); });
    EXPECT_EQ(code, dm::codes::kFunctionNotSupportedInDialect);
    // The message holds the bare name of the enum value, while the UNNEST refusal below writes it
    // with the prefix LanguageEnum.
    EXPECT_EQ(message, "Function ARRAY_MERGE_JOIN_FN is not supported in " + std::string(sh::enum_name(language)));
  }
  auto fs = row_layer_sources();
  fs.push_back(feature("u", "UNNEST", {{"base", id(ITEMS)}}, price_row()));
  auto lf = query_set(fs, {"u"});
  auto qa = Select{{"u"}}.build();
  // An unsupported UNNEST is an ApplicationException with a code of the translator, whereas the
  // merge join gives a UserException with a code of the data model. Callers that tell the two
  // types apart depend on this.
  auto [code, message] =
      error_of<sh::ApplicationException>([&] { q::create_query(qa.get(), lf, {}, L::BIGQUERY, {}, false, "u"); });
  EXPECT_EQ(code, codes::kUnsupportedLanguageForUnnest);
  EXPECT_EQ(message, "Unsupported language for UNNEST: LanguageEnum.BIGQUERY");
}

TEST_F(Refusals, MergedArraysMustHoldTheJoinFields) {
  // The arrays are joined on x/1, which the records of A2 do not have. The error has to name that
  // array and the field, so that the user can find the wrong one of the two.
  auto merge = feature("merged", "ARRAY_MERGE_JOIN_FN",
                       {{"expressions", names_expr({A1, A2}, true)}, {"joined", names_expr({"x/1"}, false)},
                        {"feature_keys", names_expr({K}, true)}},
                       merge_row({{"ID", "BIGINT"}}));
  auto fs = row_layer_sources();
  fs.push_back(merge);
  auto lf = query_set(fs, {K, "merged"});
  auto qa = Select{{K, "merged"}}.build();
  auto [code, message] = error_of<sh::UserException>([&] { q::create_query(qa.get(), lf, {}, L::DUCKDB, {}, false, "m"); });
  EXPECT_EQ(code, codes::kArrayMergeJoinFieldMissing);
  EXPECT_EQ(message, "The records of 'a.2' have no join field 'x/1'.");
}

// The writer is called directly with a hand-made render state, so the test must supply the values
// that the surrounding query would otherwise set: the callable wi, the prefix and the number of
// the last layer.
TEST_F(RowLayers, UnnestOnTheFirstLayerReadsNoPreviousLayer) {
  auto lf = local_set({typed_column(ITEMS, dm::array_of(price_row())), feature("u", "UNNEST", {{"base", id(ITEMS)}}, price_row())});
  auto state = std::make_shared<q::QueryRenderState>();
  state->values.set("wi", dm::wi_sql_callable(L::DUCKDB));
  state->values.set("cte_prefix", sh::Value("CTE_"));
  state->values.set("last_layer", sh::Value(int64_t{2}));
  // Layer 0 has no layer before it, so its SELECT has no FROM, and it ends with a comma because
  // more follow. Layer 2 equals last_layer, so it reads CTE_1 (2 - 1) and closes without a comma.
  for (int64_t layer : {0, 2}) {
    q::QueryPlanStage stage;
    stage.layer = layer;
    // The parameters take the address of the stage, so the stage has to live until query_unnest
    // returns. The layer number is given twice, in the stage and in the overlay, and the two must
    // agree.
    q::JinjaParams params{state, {}, &stage};
    params.overlay.set("layer", sh::Value(layer));
    const std::string sql = qs::query_unnest("u", params, lf, L::DATAFUSION);
    EXPECT_EQ(sql, layer == 0 ? "CTE_0 AS (\nSELECT UNNEST(\"items/#\") AS \"u\"\n\n), \n"
                              : "CTE_2 AS (\nSELECT UNNEST(\"items/#\") AS \"u\"\nFROM CTE_1\n)");
  }
}

}  // namespace

namespace {

// The EXTEND written by the translation pipeline itself, with the real type
// inference and rewrites, over one binding of inputs (as a FOR clause gives
// them): the query's set is a copy of the request's base, as the SELECT
// action translates it.
struct ThroughThePipeline : ::testing::Test {
  // This fixture derives from the plain test class, so the suite set-up of RowLayerSuite is not
  // inherited and has to be called by name.
  static void SetUpTestSuite() { RowLayerSuite::SetUpTestSuite(); }
  // Clears what an earlier test on this thread left in the context, such as its base of local
  // features or its user.
  void SetUp() override { sh::reset_context_vars(); }
  StoreInRequest store;
};

TEST_F(ThroughThePipeline, ExtendRunsOnDuckdb) {
  struct Case {
    std::string name;
    std::vector<dm::FeaturePtr> extra;
    // The expected text of ext for each source row, in the order of k.a/b.
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      // Both fields bound, one of them named in another case: the added
      // feature reads the row's own values.
      {"binding",
       {plus_one("margin", "PR.ICE"),
        extend_feature("ext", R, {"margin"}, {"margin"}, {"Id", "pr.ice"}, {"cust/id", "PR.ICE"},
                       extended_type(false, {"margin"}))},
       {R"r("{'id': 10, 'pr.ice': 5, 'margin': 6}")r", R"r("{'id': 20, 'pr.ice': NULL, 'margin': NULL}")r",
        R"r("{'id': NULL, 'pr.ice': NULL, 'margin': NULL}")r"}},
      // The bound columns summed per customer over all rows; a row whose
      // id no customer has gets NULL.
      {"aggregated",
       {aggregate("total", "AGG_SUM", "PR.ICE", {"cust/id"}, "BIGINT"),
        extend_feature("ext", R, {"total"}, {"total"}, {"id"}, {"cust/id"}, extended_type(false, {"total"}))},
       {R"r("{'id': 10, 'pr.ice': 5, 'total': 15}")r", R"r("{'id': 20, 'pr.ice': NULL, 'total': NULL}")r",
        R"r("{'id': NULL, 'pr.ice': NULL, 'total': NULL}")r"}},
  };
  // The columns are the key, the row, the customer and the price. The row in key 1 holds the price
  // 5 while the column beside it holds 7, so margin is 5 + 1 = 6 if the row is read and 8 if the
  // column is. For the aggregate, customer 10 has 7 + 8 = 15. Key 3 has no row at all, and its
  // result is a row of NULL fields, not NULL.
  const std::string rows =
      "SELECT * FROM (VALUES (1, {'id': 10, 'pr.ice': 5}, 10, 7), (2, {'id': 20, 'pr.ice': NULL}, 10, 8), "
      "(3, NULL, 1, 3)) AS t(\"k.a/b\", \"r:#\", \"cust/id\", \"PR.ICE\")";
  for (const auto &c : cases) {
    // Each case sets its own base below, so the one of the case before is dropped first.
    sh::reset_context_vars();
    std::vector<dm::FeaturePtr> fs = {
        feature("src", "BIND_SQL", {{"query", query_lit(rows)}, {"features", arr({id(K), id(R), id("cust/id"), id("PR.ICE")})}}),
        input(K, "BIGINT"), input("cust/id", "BIGINT"), input("PR.ICE", "BIGINT"),
        feature(R, "INPUT", {{"type", dm::Expression::LiteralType(price_row())}}, price_row())};
    fs.insert(fs.end(), c.extra.begin(), c.extra.end());
    auto base = local_set(fs);
    sh::set_local_features_base(sh::Value(base));
    // The query gets a clone, so what translation adds to its set does not reach the base stored
    // in the context.
    const std::string sql = tarnwick::translator::fetch_sql_query(Select{{K, "ext"}}.build(), base->clone(), std::nullopt,
                                                                  L::DUCKDB, std::nullopt, false, c.name)
                                .query;
    // The rows are compared as a list, and SQL promises no order without ORDER BY, so the outer
    // query sorts by the key. The cast gives one text per row that can be compared directly.
    EXPECT_EQ(run_duckdb("SELECT CAST(\"ext\" AS VARCHAR) FROM (" + sql + ") ORDER BY \"k.a/b\""), c.rows) << sql;
  }
}

// The same from Corvex text through the request entry: one FOR binding holds
// the rows and the orders' columns; the aggregation reads that binding,
// which also binds the rows' own features.
TEST_F(ThroughThePipeline, AggregatedExtendFromCorvexText) {
  namespace orch = tarnwick::orchestrator;
  orch::ServicesOverride over;
  // Empty actions are bound only where none is bound yet, so a binding that is already there stays
  // in use.
  if (!over->wenvold.bound()) over->wenvold.bind([](const orch::StatementActionArgs &) {});
  if (!over->show_entities.bound()) over->show_entities.bind([](const orch::StatementActionArgs &) {});
  // SetUp has cleared the user context, so one is put in place before the request is run.
  sh::set_user_context(sh::Value(sh::Bravik::local()));
  orch::RequestArgs args;
  // The same three rows as above under plain names: AMOUNT is 7 and 8 for customer 10 and 3 for
  // customer 1. The row with id 10 gets 7 + 8 = 15, and id 20 matches no CID, so its TOTAL is
  // NULL.
  args.query =
      "SELECT K, EXT FOR (K, R, CID, AMOUNT) := BIND_SQL(SELECT * FROM (VALUES "
      "(1, {'id': 10, 'price': 5}, 10, 7), (2, {'id': 20, 'price': NULL}, 10, 8), (3, NULL, 1, 3)) AS t(K, R, CID, AMOUNT)), "
      "K := INPUT(BIGINT), R := INPUT(ROW<id BIGINT, price BIGINT>), CID := INPUT(BIGINT), AMOUNT := INPUT(BIGINT), "
      "TOTAL := SUM(AMOUNT) GROUP BY CID, EXT := EXTEND(R WITH TOTAL VIA id BIND TO CID) ORDER BY K";
  args.language = L::DUCKDB;
  args.reference = "default";
  const auto texts = orch::response_sql_texts(orch::query_tw_helper(args));
  // Stops the test here if the count is wrong, because texts[0] is read next.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(run_duckdb("SELECT K, CAST(EXT AS VARCHAR) FROM (" + texts[0] + ")"),
            (std::vector<std::string>{R"r(1 | "{'id': 10, 'price': 5, 'total': 15}")r",
                                      R"r(2 | "{'id': 20, 'price': NULL, 'total': NULL}")r",
                                      R"r(3 | "{'id': NULL, 'price': NULL, 'total': NULL}")r"}))
      << texts[0];
}

}  // namespace
