// Definition data computed before persisting: source configurations,
// prepared-statement bindings and schemas, the variant and macro checks,
// and the registry-only type lists they use.
#include "changes_fixture.h"
#include "components/actions/wenvold.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/types/type_parser.h"
#include "shared/alphanum_hash.h"

namespace changes_test {
namespace {

using datamodel::ArrayExpr;
using datamodel::ExprPtr;
using datamodel::Feature;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
namespace E = datamodel::Expression;

// Checks the extra data computed for prepared statements, sources, variants and macros before they
// are persisted. Each test builds features by hand, puts them in a local set and calls the action
// directly, while doubles stand in for the services that the action calls. The fixture records
// each nested request in `nested`, so tests can compare its text, language and reference, and
// flags switch the doubles to failure. The variant, macro and list tests first create features
// through run(), because the types they expect come from the registry and not from the local set.
ExprPtr names(const std::vector<std::string> &list) {
  std::vector<ExprPtr> items;
  for (const auto &n : list) items.push_back(E::Identifier(n));
  return std::make_shared<ArrayExpr>(std::move(items));
}

// Builds the `positions` list, which pairs with `inputs` by index: with inputs A, B, C and
// positions 1, 2, 2, A goes to table 1 and B and C to table 2.
ExprPtr numbers(const std::vector<int64_t> &list) {
  std::vector<ExprPtr> items;
  for (int64_t n : list) items.push_back(E::LiteralBigint(n));
  return std::make_shared<ArrayExpr>(std::move(items));
}

// An empty `type` leaves feature_type unset, as for the statement, variant and macro features
// themselves. Otherwise the text is parsed, so it may carry a suffix such as BIGINT#ORDERS.
FeaturePtr feature(const std::string &name, const std::string &function, datamodel::ExprMap params = {},
                   const std::string &type = "") {
  auto f = std::make_shared<Feature>();
  f->name = name;
  f->function = function;
  f->params = std::move(params);
  if (!type.empty()) f->feature_type = datamodel::deserialize_type(type);
  return f;
}

class DefinitionDataTest : public ChangesTest {
 protected:
  void SetUp() override {
    ChangesTest::SetUp();
    // Records the request before deciding how to answer, so a failing request is recorded too.
    // Normally the answer is an empty data map and nothing is translated; with nested_fails the
    // real helper runs instead.
    o->safe_query_tw_helper.bind([this](const orchestrator::RequestArgs &args) {
      nested.push_back(args);
      if (nested_fails) return orchestrator::safe_query_tw_helper(args);
      return Value::map({{"data", Value::map()}});
    });
    // Reads the two members at call time, so a test can change the reported SQL or output types
    // between calls. The response itself is ignored.
    o->get_details_from_response.bind([this](const Value &, const std::optional<std::string> &) {
      return Value::map({{"query_sql", Value(details_sql)}, {"query_outputs", details_outputs}});
    });
  }
  // The set shares the feature objects it is given, so a later change to ps->params in a test is
  // seen by the next call without building a new set.
  datamodel::LocalFeaturesPtr set_of(const std::vector<FeaturePtr> &features) {
    auto set = std::make_shared<LocalFeatures>();
    for (const auto &f : features) set->set(f->name, f);
    return set;
  }

  orchestrator::ServicesOverride o;
  // Grows over the whole test and is never cleared, so counts are cumulative and back() is the
  // latest request.
  std::vector<orchestrator::RequestArgs> nested;
  bool nested_fails = false;
  bool translation_fails = false;
  // Mixed case on purpose: identifiers and keywords are expected in lower case afterwards, while
  // the quoted literal must keep its spelling.
  std::string details_sql = "SELECT \"TOTAL\" AS \"PS\" FROM T WHERE k = 'MiXed'";
  // The part after # must not reach the output schema, where the type is expected as plain bigint.
  Value details_outputs = Value::list({Value::list({"PS", "BIGINT#ORDERS"})});
};

TEST_F(DefinitionDataTest, PreparedStatementBindingsAndSchemas) {
  // The worked example: ORDERS.AMOUNT alone at position 1, X and Y together at 2.
  auto ps = feature("PS", "PREPARED_STATEMENT",
                    {{"base", E::Identifier("TOTAL")},
                     {"inputs", names({"ORDERS.AMOUNT", "X", "Y", "Z"})},
                     {"positions", numbers({1, 2, 2})}});
  // The types are deliberately uneven: a leading space in VARCHAR and a suffix on DOUBLE#E, both
  // expected to be gone from the input schema.
  auto set = set_of({ps, feature("ORDERS.AMOUNT", "INPUT", {}, "BIGINT#ORDERS"), feature("X", "INPUT", {}, " VARCHAR"),
                     feature("Y", "INPUT", {}, "DOUBLE#E"), feature("Z", "INPUT", {}, "DOUBLE")});
  const Value out = actions::generate_additional_data_for_prepared_statement("PS", set);
  ASSERT_EQ(out.as_map().size(), 1u);
  const ValueMap d = out.as_map().at("prepared_statement_details").as_map();
  // Column names carry the hash of the statement's name, upper case in the query and lower case in
  // the schemas, hence the second spelling below.
  const std::string h = shared::hash_str("PS");
  std::string upper_h = h;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char &c : upper_h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // Four inputs meet three positions. ORDERS.AMOUNT is bound alone from table 1, X and Y share
  // position 2 and so are bound as one pair from INPUT_TABLE_2, and Z is left without a position.
  const std::string corvex = d.at("query_corvex").as_string();
  for (const std::string &part : std::vector<std::string>{
           "ORDERS.AMOUNT :=\n                BIND_SQL(SELECT \"AMOUNT_" + upper_h + "\" AS ",
        "(X, Y) :=\n                BIND_SQL(SELECT \"X_" + upper_h + "\" AS ",
        "FROM INPUT_TABLE_2)", "Z,", "TOTAL AS PS"})
    EXPECT_NE(corvex.find(part), std::string::npos) << part << "\n" << corvex;
  // Z has no position: typed and selected, bound to no table.
  EXPECT_EQ(corvex.find("Z_"), std::string::npos);
  // Compares the whole text, so the order of tables and columns counts as well as names and types.
  EXPECT_EQ(shared::py_repr(d.at("input_schema")),
            "{'input_table_1': [['amount_" + h + "', 'bigint']], 'input_table_2': [['x_" + h + "', 'varchar'], ['y_" +
                h + "', 'double']]}");
  EXPECT_EQ(shared::py_repr(d.at("output_schema")), "[['ps', 'bigint']]");
  EXPECT_EQ(d.at("query_sql").as_string(), "select \"total\" as \"ps\" from t where k = 'MiXed'");
  EXPECT_TRUE(d.at("logging_level").is_null());
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].language, LanguageEnum::DATAFUSION);
  EXPECT_EQ(nested[0].reference.value_or(""), "persistence_prepared_statement");
  // The text stored in the details is the very text that was sent for translation.
  EXPECT_EQ(nested[0].query, corvex);

  // Positions first seen 2 then 1 keep that order; A.K and B.K share the
  // column name K_<hash>: allowed at different positions, refused at one.
  ps->params.set("inputs", names({"A.K", "B.K", "X"}));
  // A.K goes to table 2, B.K to table 1 and X to table 2. Table 2 therefore comes first and holds
  // k and x, while table 1 holds the other k.
  ps->params.set("positions", numbers({2, 1, 2}));
  set->set("A.K", feature("A.K", "INPUT", {}, "BIGINT"));
  set->set("B.K", feature("B.K", "INPUT", {}, "BIGINT"));
  const Value apart = actions::generate_additional_data_for_prepared_statement("PS", set);
  EXPECT_EQ(shared::py_repr(apart.as_map().at("prepared_statement_details").as_map().at("input_schema")),
            "{'input_table_2': [['k_" + h + "', 'bigint'], ['x_" + h + "', 'varchar']], 'input_table_1': [['k_" + h +
                "', 'bigint']]}");
  // Now A.K and B.K both go to table 1, where their columns would have the same name.
  ps->params.set("positions", numbers({1, 1, 2}));
  const Raised clash = raised([&] { actions::generate_additional_data_for_prepared_statement("PS", set); });
  EXPECT_EQ(clash.code, "PREPARED-STATEMENT-INPUT-NAME-CLASH");
  EXPECT_NE(clash.message.find("A.K and B.K"), std::string::npos) << clash.message;
  EXPECT_EQ(nested.size(), 2u);  // refused before the nested request

  // A null output type is refused.
  ps->params.set("positions", numbers({1, 2, 2}));
  // With positions 1, 2, 2, A.K is alone in table 1 and B.K joins X in table 2. The name clash is
  // gone, so the call gets as far as the output types.
  details_outputs = Value::list({Value::list({"PS", Value()})});
  EXPECT_EQ(raised([&] { actions::generate_additional_data_for_prepared_statement("PS", set); }).code,
            "SCHEMA-TYPES-SHOULD-NOT-BE-NONE");
}

TEST_F(DefinitionDataTest, SourceConfiguration) {
  // Stands in for translation and checks the language and reference on each call. It can fail by
  // itself, apart from the DuckDB double below.
  o->fetch_sql_query.bind([this](const std::shared_ptr<datamodel::QueryAttributes> &,
                                 const datamodel::LocalFeaturesPtr &, LanguageEnum language, const std::string &ref) {
    EXPECT_EQ(language, LanguageEnum::DUCKDB);
    EXPECT_EQ(ref, "data_for_sources");
    if (translation_fails) throw shared::UserException("FEATURE-NOT-FOUND", "Feature feature_name='S' not found");
    return Value::map({{"query", "SELECT config"}});
  });
  // Both this and duckdb_fails are captured by reference, so the loop below changes what the
  // double answers without binding it again.
  Value rows;
  bool duckdb_fails = false;
  o->query_duckdb.bind([&](const std::string &sql) {
    EXPECT_EQ(sql, "SELECT config");
    if (duckdb_fails) throw shared::ApplicationException("DUCKDB-QUERY-FAILED", "An error occurred");
    return rows;
  });
  auto set = set_of({feature("S", "SOURCE_REDIS")});
  const Value config = Value::map({{"function", "SOURCE_REDIS"}});
  rows = Value::list({Value::map({{"S", config}})});
  // The single row has a column named after the feature, and that column's value becomes
  // config_as_json unchanged.
  EXPECT_EQ(actions::generate_additional_data_for_sources("S", set), Value::map({{"config_as_json", config}}));

  // The first fields set up the doubles; the two cause fields are what the attached cause must
  // say.
  struct Row {
    const char *what;
    Value rows;
    bool duckdb_fails;
    std::string cause_code;
    std::string cause_message;
  };
  // A wrong row count, an empty value and a missing column all give the same cause. Only the
  // DuckDB error keeps a code of its own there.
  const Row refused[] = {
      {"no row", Value::list(), false, "DYNAMIC-QUERY-FAILED-SOURCES", "Number of lines is not 1"},
      {"two rows", Value::list({Value::map({{"S", config}}), Value::map({{"S", config}})}), false,
       "DYNAMIC-QUERY-FAILED-SOURCES", "Number of lines is not 1"},
      {"empty value", Value::list({Value::map({{"S", ""}})}), false, "DYNAMIC-QUERY-FAILED-SOURCES",
       "Number of lines is not 1"},
      {"no such column", Value::list({Value::map({{"T", config}})}), false, "DYNAMIC-QUERY-FAILED-SOURCES",
       "Number of lines is not 1"},
      {"DuckDB error", Value::list(), true, "DUCKDB-QUERY-FAILED", "An error occurred"},
  };
  for (const Row &row : refused) {
    SCOPED_TRACE(row.what);
    rows = row.rows;
    duckdb_fails = row.duckdb_fails;
    const Raised r = raised([&] { actions::generate_additional_data_for_sources("S", set); });
    // The outer code is the same for each row, so only the cause tells the cases apart.
    EXPECT_EQ(r.code, "DYNAMIC-QUERY-FAILED-SOURCES");
    // The cause's own words follow, so that the user sees why.
    EXPECT_TRUE(r.message.starts_with("Failed to retrieve configuration for source feature 'S': ")) << r.message;
    EXPECT_EQ(r.cause_code, row.cause_code);
    EXPECT_EQ(r.cause_message, row.cause_message);
  }
  // A translation error is not wrapped.
  translation_fails = true;
  // duckdb_fails is still true from the last row, yet the translation error is the one raised:
  // translation comes first and the query is not reached.
  const Raised r = raised([&] { actions::generate_additional_data_for_sources("S", set); });
  EXPECT_EQ(r.code, "FEATURE-NOT-FOUND");
  EXPECT_EQ(r.cause_code, "");
}

TEST_F(DefinitionDataTest, VariantAndMacroChecks) {
  // The listed features' types come from the registry.
  run("CREATE FEATURES IN tw.a AS SELECT 1 AS A, 2 AS B, 'x' AS X, 3.5 AS Y");
  // No request here creates TW.A.BASE. The double answers without translating, so the first call
  // succeeds all the same.
  auto variant = feature("TW.A.V", "VARIANT",
                         {{"base", E::Identifier("TW.A.BASE")},
                          {"origin", names({"TW.A.A", "TW.A.B"})},
                          {"replacement", names({"TW.A.X", "TW.A.Y"})}});
  auto set = set_of({variant});
  const Value out = actions::generate_additional_data_for_variant("TW.A.V", set);
  EXPECT_EQ(out.as_map().size(), 1u);
  EXPECT_TRUE(out.as_map().contains("response"));
  // The CREATE above went through the same doubles, so a count of one also shows that it made no
  // nested request through this helper.
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].reference.value_or(""), "persistence_variant");
  EXPECT_EQ(nested[0].language, LanguageEnum::DUCKDB);
  EXPECT_FALSE(nested[0].debug_mode);
  // Only the replacements X and Y are bound, each to a null of its stored type: 'x' gives VARCHAR
  // and 3.5 gives DECIMAL(18,3). The origins A and B are only named. The comparison is exact,
  // blank lines and indentation included.
  EXPECT_EQ(nested[0].query,
            "\n        WITH\n            \n            TW.A.X := BIND_VALUE(NULL(VARCHAR)),\n            \n"
            "            TW.A.Y := BIND_VALUE(NULL(DECIMAL(18,3))),\n            \n"
            "            TW.A.V := VARIANT(\n                TW.A.BASE\n                REPLACING FEATURES\n"
            "                    \n                    TW.A.A, \n                    \n"
            "                    TW.A.B\n                    \n                WITH\n"
            "                    \n                    TW.A.X, \n                    \n"
            "                    TW.A.Y\n                    \n            )\n        SELECT\n"
            "            TW.A.V\n    ");

  // One input and then two, to show how the arguments are joined. The macro's name is quoted in
  // the call but not in its definition.
  for (const auto &[inputs, call] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{{{"TW.A.A"}, "\"TW.A.M\"(TW.A.A)"},
                                                                     {{"TW.A.A", "TW.A.X"}, "\"TW.A.M\"(TW.A.A, TW.A.X)"}}) {
    auto macro = feature("TW.A.M", "MACRO", {{"base", E::Identifier("TW.A.BASE")}, {"inputs", names(inputs)}});
    actions::generate_additional_data_for_macro("TW.A.M", set_of({macro}));
    EXPECT_EQ(nested.back().reference.value_or(""), "persistence_macro");
    const std::string text = nested.back().query;
    // The literal 1 was stored as BIGINT, so the input is bound to a null of that type.
    EXPECT_NE(text.find("TW.A.A := BIND_VALUE(NULL(BIGINT)),"), std::string::npos) << text;
    EXPECT_NE(text.find("TW.A.M := MACRO(\n                TW.A.BASE\n                USING INPUT"), std::string::npos)
        << text;
    EXPECT_NE(text.find("SELECT\n            " + call + "\n    "), std::string::npos) << text;
  }

  // A definition that does not translate fails in the nested request.
  nested_fails = true;
  // The same variant as above, but the request now reaches the real helper, whose failure must
  // come out of the action as an error.
  EXPECT_EQ(raised([&] { actions::generate_additional_data_for_variant("TW.A.V", set); }).code,
            "INTERNAL-NESTED-QUERY-FAILED");
}

TEST_F(DefinitionDataTest, ListDetailsReadTheRegistryOnly) {
  run("CREATE FEATURES IN tw.a AS SELECT 1 AS A");
  // An empty list gives an empty result and no error.
  EXPECT_TRUE(actions::list_details_from_list_exprs({}).entries().empty());
  // The same name twice gives one entry, since the result is keyed by name.
  const auto details = actions::list_details_from_list_exprs({E::Identifier("TW.A.A"), E::Identifier("TW.A.A")});
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(*details.find("TW.A.A"), "BIGINT");
  // Defined only in the statement: not found.
  EXPECT_EQ(raised([&] { actions::list_details_from_list_exprs({E::Identifier("TW.A.LOCAL")}); }).code,
            "FEATURE-NOT-FOUND");
}

}  // namespace
}  // namespace changes_test
