// The SHOW action with a fake nested translation: filters, query texts,
// entity dispatch and the reported entries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "components/actions/duckdb_queries.h"
#include "components/actions/show_entities.h"
#include "components/actions/show_rows.h"
#include "components/orchestrator/services.h"
#include "shared/bravik.h"
#include "shared/cache.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/temporal.h"

namespace {

using namespace tarnwick;
using orchestrator::ServicesOverride;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Two-item list, the shape that output columns (name, type), column options (name, alias) and the
// answers of the JDBC fake take in these tests.
Value pair(const Value &a, const Value &b) { return Value(ValueList{a, b}); }

// Fixture that replaces four services with lambdas. The translation and query lambdas record what
// they are given, the other two only answer, so a test can check both the text sent for
// translation and the entries a SHOW leaves in the output data.
class ShowActionTest : public ::testing::Test {
 protected:
  // The cache is a singleton that outlives a test, so it is emptied here together with the context
  // variables; otherwise rows cached by one test could answer the next.
  void SetUp() override {
    shared::reset_context_vars();
    shared::TtlCache::instance().clear();
    // Both vectors grow by one element per translation, so texts.back() and references.back()
    // describe the latest one. A request without a reference is recorded as an empty string.
    svc->safe_query_tw_helper.bind([this](const orchestrator::RequestArgs &args) {
      texts.push_back(args.query);
      references.push_back(args.reference.value_or(""));
      return Value(ValueMap{{"data", Value(ValueMap{})}});
    });
    // The response is ignored. canned_sql is read through the captured fixture at call time, so a
    // test may change it between two shows.
    svc->get_details_from_response.bind([this](const Value &, const std::optional<std::string> &) {
      return Value(ValueMap{{"query_sql", Value(canned_sql)},
                            {"query_outputs", Value(ValueList{pair(Value("NAME"), Value("VARCHAR"))})}});
    });
    // Stands in for the static SQL with its dimensions only: one row and two columns give "STATIC
    // 1x2". Tests can then check what was passed without depending on real SQL text.
    svc->generate_query_sql_to_return_static_data.bind(
        [](const Value &rows, const Value &columns, shared::LanguageEnum) {
          return "STATIC " + std::to_string(rows.as_list().size()) + "x" + std::to_string(columns.as_list().size());
        });
    // Answers every SQL text with the same single row, whatever it selects; what matters to the
    // tests is the recorded text.
    svc->query_duckdb.bind([this](const std::string &sql) {
      feature_sql.push_back(sql);
      return Value(ValueList{Value(ValueMap{{"NAME", Value("ns.f")}})});
    });
  }
  void TearDown() override { shared::reset_context_vars(); }

  // Runs one SHOW action; returns the record's entries of the namespace.
  ValueMap show(ValueMap data, shared::LanguageEnum language = shared::LanguageEnum::DUCKDB) {
    // Set here so that callers pass only the entity and its options.
    data.set("action_type", shared::enum_value(shared::CorvexActionType::SHOW_ENTITIES));
    // Kept in a member because where() reads the built filter back from it. This relies on the
    // action working on the same map as this value, not on a copy of its own.
    action_data = Value(std::move(data));
    auto actions = std::make_shared<parser::AntlrActions>(std::vector<parser::AntlrAction>{parser::AntlrAction(action_data)});
    orchestrator::StatementActionArgs args;
    args.actions = actions;
    args.language = language;
    // A reference per call, so each call's entries stand unsuffixed.
    const std::string reference = "req" + std::to_string(++calls);
    // The entries are filed under the current reference, so the scope must be open while
    // show_entities runs; the same reference then picks them out of the record.
    shared::ReferenceScope ref(reference);
    actions::show_entities(args);
    Value record = shared::get_output_data();
    return record.as_map().at(reference).as_map();
  }

  // Filter that the last show() wrote into its action data. It is an empty string for a FEATURES
  // show without filters, whereas a DOCS show writes no such key.
  std::string where() const { return action_data.as_map().at("where").as_string(); }
  // Runs a show that should fail and gives its error code. An empty result means that nothing was
  // thrown, so a comparison with a real code fails; an exception of another type passes through
  // and fails the test by itself.
  std::string code_of(ValueMap data) {
    try {
      show(std::move(data));
    } catch (const shared::CodedException &e) {
      return e.code();
    }
    return "";
  }

  ServicesOverride svc;
  std::vector<std::string> texts, references, feature_sql;
  // A complete SELECT that needs no table and yields the same single row as the query_duckdb
  // lambda.
  std::string canned_sql = "SELECT 'ns.f' AS NAME";
  Value action_data;
  int calls = 0;
};

// SHOW RECENT's bound: the date seven days before today (UTC).
std::string seven_days_ago() {
  // The cast drops the part of the day already gone, leaving whole days since 1970-01-01 in UTC.
  // Day 20000 thus gives the date of day 19993.
  const auto today = std::chrono::duration_cast<std::chrono::days>(std::chrono::system_clock::now().time_since_epoch());
  return shared::py_str_date(shared::Date{static_cast<int32_t>(today.count() - 7)});
}

// Each case names the options and the filter they should produce. The filter is checked twice: as
// written back to the action, and as embedded in the text sent for translation.
TEST_F(ShowActionTest, FiltersOfFeaturesAndFunctions) {
  struct Case {
    const char *entity;
    ValueMap data;
    std::string where;
  };
  // The expected namespace filters come from the tested function itself, so this test only checks
  // which depth is chosen; their text and matching are covered by the NamespaceFilter test.
  const std::string in1 = actions::generate_sql_filter_for_namespaces({"ns"}, 1);
  const std::string in2 = actions::generate_sql_filter_for_namespaces({"ns"}, 2);
  const std::string from99 = actions::generate_sql_filter_for_namespaces({"ns"}, 99);
  // Quotes inside values are doubled, names are joined by OR, and separate options by AND in the
  // order where, pattern, recent. IN defaults to depth 1, also for level 0, and takes its level as
  // a string or a number, while FROM uses depth 99. ALL replaces even an explicit where by TRUE.
  // For FUNCTIONS only the pattern counts here: RECENT and IN leave no trace.
  const std::vector<Case> cases = {
      {"FEATURES", {}, ""},
      {"FEATURES", {{"pattern", Value("it's%")}}, "NAME LIKE 'it''s%'"},
      {"FEATURES", {{"names", Value(ValueList{Value("a"), Value("b'c")})}}, "(NAME = 'a' OR NAME = 'b''c')"},
      {"FEATURES",
       {{"where", Value("X = 1")}, {"pattern", Value("A%")}, {"option_recent", Value(true)}},
       "X = 1 AND NAME LIKE 'A%' AND CAST(CREATED_AT AS DATE) > DATE '" + seven_days_ago() + "'"},
      {"FEATURES", {{"in_", Value("ns")}}, in1},
      {"FEATURES", {{"in_", Value("ns")}, {"in_level", Value("0")}}, in1},
      {"FEATURES", {{"in_", Value("ns")}, {"in_level", Value(1)}}, in1},
      {"FEATURES", {{"in_", Value("ns")}, {"in_level", Value("2")}}, in2},
      {"FEATURES", {{"from_", Value("ns")}}, from99},
      {"FEATURES", {{"where", Value("X = 1")}, {"option_all", Value(true)}}, "TRUE"},
      {"FUNCTIONS", {{"pattern", Value("ARRAY%")}, {"option_recent", Value(true)}, {"in_", Value("ns")}},
       "NAME LIKE 'ARRAY%'"},
  };
  for (const auto &c : cases) {
    ValueMap data = c.data;
    data.set("entity", Value(c.entity));
    show(data);
    EXPECT_EQ(where(), c.where) << c.entity << " " << c.where;
    // An empty filter becomes TRUE, which keeps the WHERE clause valid and selects all rows.
    const std::string expected_in_text = "WHERE (" + (c.where.empty() ? std::string("TRUE") : c.where) + ") -- \"CRITERIA\"";
    EXPECT_NE(texts.back().find(expected_in_text), std::string::npos) << texts.back();
  }
  // The first case shows FEATURES and the last FUNCTIONS, so the two ends of the vector prove that
  // each entity is translated under its own reference.
  EXPECT_EQ(references.front(), "show_features");
  EXPECT_EQ(references.back(), "show_functions");
  // The SQL that is run must be the one taken from the translation's details, unchanged.
  EXPECT_EQ(feature_sql.back(), canned_sql);
}

TEST_F(ShowActionTest, FeatureOptionErrors) {
  // ALL is given as well, to show that it does not bypass the check for IN and FROM used together.
  EXPECT_EQ(code_of({{"entity", Value("FEATURES")}, {"in_", Value("a")}, {"from_", Value("b")}, {"option_all", Value(true)}}),
            "CANNOT-USE-FROM-AND-IN");
  // The level arrives as text and is still range-checked as a number; 100 lies just above the
  // depth 99 that FROM uses.
  EXPECT_EQ(code_of({{"entity", Value("FEATURES")}, {"in_", Value("a")}, {"in_level", Value("100")}}),
            "IN-LEVEL-OUT-OF-RANGE");
  // The singular FEATURE gets the same type checks: a number is refused, not turned into a
  // namespace name.
  EXPECT_EQ(code_of({{"entity", Value("FEATURE")}, {"in_", Value(3)}}), "IN-NAMESPACE-NOT-STRING");
  EXPECT_EQ(code_of({{"entity", Value("FEATURE")}, {"from_", Value(3)}}), "FROM-NOT-STRING");
  EXPECT_EQ(code_of({{"entity", Value("FEATURES")}, {"option_my", Value(true)}}), "SHOW-MY-NOT-SUPPORTED");
  // Written out instead of using code_of because the exception type and message matter too. FAIL()
  // catches the case in which nothing is thrown.
  try {
    show({{"entity", Value("JOBS")}});
    FAIL();
  } catch (const shared::UserException &e) {
    EXPECT_EQ(e.code(), "UNKNOWN-ENTITY");
    EXPECT_EQ(e.message(), "Unknown entity: entity='JOBS'");
  }
}

TEST_F(ShowActionTest, QueryTextsAndDefaults) {
  // One golden text per builder, with every default in force.
  const std::vector<std::pair<const char *, const char *>> entities = {{"FEATURES", "features"},
                                                                       {"FUNCTIONS", "functions"},
                                                                       {"FUNCTION SIGNATURES", "signatures"},
                                                                       {"FUNCTION TESTS", "tests"},
                                                                       {"DOCS", "docs"}};
  // Setting the variable to anything, even to nothing, makes the loop rewrite the golden files and
  // skip the comparison. The checks after the loop still run.
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  for (const auto &[entity, file] : entities) {
    // A limit of 0 counts as no limit given, so the builder's default applies: 1000 for FEATURES
    // and 10000 for FUNCTIONS, as checked below.
    show({{"entity", Value(entity)}, {"limit", Value(0)}});
    const std::string path = std::string(TW_TEST_DATA_DIR) + "/golden/" + file + ".cvx";
    if (update) {
      std::ofstream(path) << texts.back();
      continue;
    }
    // A golden file that cannot be opened leaves the stream empty, so the comparison fails and
    // prints the whole text.
    std::ifstream in(path);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(texts.back(), golden.str()) << entity;
  }
  // The indexes follow the order of the entities above: 0 is FEATURES, 1 is FUNCTIONS.
  EXPECT_NE(texts[0].find("ORDER BY POSITION DESC, CREATED_AT DESC\n        LIMIT 1000\n"), std::string::npos);
  EXPECT_NE(texts[1].find("ORDER BY DISPLAY_ORDER, NAME\n        LIMIT 10000\n"), std::string::npos);

  // COLUMNS replaces the default column list, and an alias differing from the name becomes "NAME
  // AS N". In ORDER BY, DESC is written out while ASC is dropped, giving "NAME DESC, CATEGORY".
  show({{"entity", Value("FUNCTIONS")},
        {"order_by", Value(ValueList{Value(ValueMap{{"column", Value("NAME")}, {"order", Value("DESC")}}),
                                     Value(ValueMap{{"column", Value("CATEGORY")}, {"order", Value("ASC")}})})},
        {"limit", Value(5)},
        {"options", Value(ValueMap{{"COLUMNS", Value(ValueList{pair(Value("NAME"), Value("N"))})}})}});
  // Refers into the vector, which the next show() may reallocate, so it must not be used after
  // that call.
  const std::string &t = texts.back();
  EXPECT_NE(t.find("SELECT\n            NAME AS N,\n            \n        WHERE"), std::string::npos) << t;
  EXPECT_NE(t.find("ORDER BY NAME DESC, CATEGORY\n        LIMIT 5"), std::string::npos) << t;

  // INCLUDE adds to the default columns and EXCLUDE removes from them. The second item of each
  // pair is null, which means no alias: DESCRIPTION appears without AS.
  show({{"entity", Value("FEATURES")},
        {"options", Value(ValueMap{{"INCLUDE", Value(ValueList{pair(Value("DESCRIPTION"), Value())})},
                                   {"EXCLUDE", Value(ValueList{pair(Value("META"), Value())})}})}});
  EXPECT_NE(texts.back().find("UPDATED_BY,\n            DESCRIPTION,\n"), std::string::npos) << texts.back();
  EXPECT_EQ(texts.back().find("META,"), std::string::npos);
}

TEST_F(ShowActionTest, CatalogueEntriesAndDocs) {
  ValueMap out = show({{"entity", Value("FUNCTIONS")}});
  ASSERT_TRUE(out.at("entities").is_list());
  EXPECT_EQ(out.at("entities").as_list().size(), 1u);
  // One row, and one column because the details name only NAME.
  EXPECT_EQ(out.at("query_sql"), Value("STATIC 1x1"));
  // The colon and the trailing space belong to the key.
  EXPECT_EQ(out.at("show_entities internal postgres query: "), Value(canned_sql));

  // DOCS: LIKE and names change nothing; SVELTE adds its column.
  canned_sql = "SELECT 'page.md' AS NAME";
  ValueMap docs = show({{"entity", Value("DOCS")},
                        {"pattern", Value("x%")},
                        {"names", Value(ValueList{Value("a")})},
                        {"options", Value(ValueMap{{"LANGUAGE", Value("SVELTE")}})}});
  // The key is absent altogether, not empty, so the pattern and the names were never turned into a
  // filter. The text below has plain TRUE next to its fixed exclusion of metadata.md pages.
  EXPECT_FALSE(action_data.as_map().contains("where"));
  EXPECT_NE(texts.back().find("WHERE (TRUE) AND NAME NOT LIKE '%metadata.md'"), std::string::npos);
  // The extra column is announced after the selected ones even when, as here, no row carries it.
  EXPECT_EQ(docs.at("query_outputs").as_list().back(), pair(Value("SVELTE_PATH"), Value("VARCHAR")));
  // Rows without CONTENT (not among the default columns) stay as they are.
  EXPECT_FALSE(docs.at("entities").as_list()[0].as_map().contains("SVELTE_PATH"));
}

// Answers with pairs whose first item is null and whose second holds the rows. The schema and
// table rows echo the argument they were asked with, so the entries show what the action passed
// on.
class FakeJdbc : public actions::JdbcCatalog {
 public:
  Value get_schemas(shared::LanguageEnum, const std::string &project) override {
    return pair(Value(), Value(ValueList{Value(ValueList{Value(project), Value("tw")})}));
  }
  Value get_tables_by_schema(shared::LanguageEnum, const std::string &, const std::string &schema) override {
    return pair(Value(), Value(ValueList{Value(ValueList{Value("tw"), Value(schema), Value("t"), Value("TABLE")})}));
  }
  // Gives no rows, so the arguments cannot be seen in any entry; they are kept in `seen` instead,
  // joined by a bar.
  Value get_columns_by_table(shared::LanguageEnum, const std::string &, const std::string &schema,
                             const std::string &table) override {
    seen = schema + "|" + table;
    return pair(Value(), Value());
  }
  std::string seen;
};

TEST_F(ShowActionTest, JdbcEntities) {
  // Without a user in the context even the fixed catalogue list is refused, so this check has to
  // come before the scope below opens.
  EXPECT_EQ(code_of({{"entity", Value("JDBC CATALOGS")}}), "UNAUTHORIZED");
  // Must stay open to the end of the test. Its "proj" is the project that get_schemas receives and
  // echoes.
  shared::UserContextScope who{Value(std::make_shared<shared::Bravik>("u", "proj"))};
  ValueMap catalogs = show({{"entity", Value("JDBC CATALOGS")}});
  // The catalogue list is the constant "tw". No query is translated for it, hence no internal
  // query entry.
  EXPECT_EQ(catalogs.at("entities"), Value(ValueList{Value(ValueList{Value("tw")})}));
  EXPECT_EQ(catalogs.at("query_outputs"), Value(ValueList{pair(Value("TABLE_CAT"), Value("VARCHAR"))}));
  EXPECT_FALSE(catalogs.contains("show_entities internal postgres query: "));
  // No JDBC view set: the registry's view answers, and there is no registry here.
  EXPECT_EQ(code_of({{"entity", Value("JDBC SCHEMAS")}}), "SQLITE_STORE_NOT_INITIALIZED");
  // The missing IN is reported before the catalogue is asked; otherwise the store error of the
  // line above would appear.
  EXPECT_EQ(code_of({{"entity", Value("JDBC TABLES")}}), "JDBC-SEARCHES-WO-IN");

  auto fake = std::make_shared<FakeJdbc>();
  actions::set_jdbc_catalog(fake);
  ValueMap schemas = show({{"entity", Value("JDBC SCHEMAS")}});
  EXPECT_EQ(schemas.at("entities").as_list()[0].as_list()[0], Value("proj"));
  // A double underscore in IN stands for a dot within a name, so "a__b" asks for the schema "a.b".
  ValueMap tables = show({{"entity", Value("JDBC TABLES")}, {"in_", Value("a__b")}});
  EXPECT_EQ(tables.at("entities").as_list()[0].as_list()[1], Value("a.b"));
  // The name is split at its real dot before the double underscores are decoded, which keeps "a.b"
  // and "c.d" apart. The entity is known, but the fake's missing rows end in the same error code;
  // `seen` proves that the call was made.
  EXPECT_EQ(code_of({{"entity", Value("JDBC COLUMNS")}, {"in_", Value("a__b.c__d")}}), "UNKNOWN-ENTITY");
  EXPECT_EQ(fake->seen, "a.b|c.d");
  // Without a dot the whole name is the table and the schema is left empty.
  EXPECT_EQ(code_of({{"entity", Value("JDBC COLUMNS")}, {"in_", Value("plain")}}), "UNKNOWN-ENTITY");
  EXPECT_EQ(fake->seen, "|plain");
  // The catalogue is global, so the fake is taken out again before other tests run.
  actions::set_jdbc_catalog(nullptr);
}

}  // namespace

namespace {

// The filter on DuckDB, with the ESCAPE clause that the DuckDB form of
// Corvex's LIKE and NOT LIKE carries.
std::vector<std::string> names_matching(const std::string &filter) {
  // Matches LIKE with its whole literal, reading a doubled quote as part of the text, so the
  // ESCAPE clause lands after the closing quote. NOT LIKE is covered as well, since it contains
  // LIKE.
  static const std::regex like(R"((LIKE '(?:[^']|'')*'))");
  // The names differ in depth below a_b, and two are decoys: aXb.f would match if the underscore
  // worked as a wildcard, a_bc.f if the dot after the namespace were not required.
  const std::string sql = "SELECT NAME FROM (VALUES ('a_b.f'), ('aXb.f'), ('a_b.x.y'), ('a_b.x.y.z'), ('a_bc.f'), "
                          "('o''k.f')) t(NAME) WHERE " +
                          std::regex_replace(filter, like, "$1 ESCAPE '\\'") + " ORDER BY NAME";
  std::vector<std::string> out;
  // Held in a local so that the list outlives the loop over it.
  const Value rows = actions::query_duckdb_local(sql);
  for (const Value &r : rows.as_list()) out.push_back(r.as_map().at("NAME").as_string());
  return out;
}

TEST(NamespaceFilter, WildcardsOfTheNamespaceMatchOnlyThemselves) {
  using V = std::vector<std::string>;
  // Depth 1 means exactly one more name part: 'a.%' admits everything below the namespace and the
  // NOT LIKE drops whatever has a second dot.
  EXPECT_EQ(actions::generate_sql_filter_for_namespaces({"a"}, 1),
            "\n            ((NAME LIKE 'a.%' AND NAME NOT LIKE 'a.%.%' ))\n        ");
  EXPECT_EQ(names_matching(actions::generate_sql_filter_for_namespaces({"a_b"}, 1)), (V{"a_b.f"}));
  // Depth 2 also admits a_b.x.y and still drops a_b.x.y.z, which has one part too many.
  EXPECT_EQ(names_matching(actions::generate_sql_filter_for_namespaces({"a_b"}, 2)), (V{"a_b.f", "a_b.x.y"}));
  EXPECT_EQ(names_matching(actions::generate_sql_filter_for_namespaces({"a_b"}, 99)),
            (V{"a_b.f", "a_b.x.y", "a_b.x.y.z"}));
  EXPECT_EQ(names_matching(actions::generate_sql_filter_for_namespaces({"o'k"}, 1)), (V{"o'k.f"}));
  // Several namespaces are alternatives: a name needs to match just one of them.
  EXPECT_EQ(names_matching(actions::generate_sql_filter_for_namespaces({"aXb", "a_bc"}, 1)), (V{"aXb.f", "a_bc.f"}));
}

}  // namespace
