// Feature tables: query, extract and binding features joined into one
// EXTERNAL_WITH_BINDINGS feature, with a fake nested translation for the
// BIND_VALUES members.
#include "components/orchestrator/services.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/rewrite_features_tables.h"
#include "datamodel/functions/registry.h"
#include "graph_fixture.h"
#include "shared/alphanum_hash.h"

namespace rw = tarnwick::translator::rewrites;
namespace orch = tarnwick::orchestrator;
using namespace tw_test;

namespace {

// One record per call that reaches the fake translation in Tables. The key lists are stored as
// names taken at the time of the call, so later changes to the feature set don't alter what a test
// compares.
struct NestedCall {
  Names select;
  Names set;
  sh::LanguageEnum language;
  std::string reference;
};

// SetUp binds a fake fetch_sql_query that logs the call in calls and answers with a made-up query.
// Tests then check both which nested translations the rewrite asked for and where it stored the
// answers.
struct Tables : GraphRewrites {
  orch::ServicesOverride over;
  std::vector<NestedCall> calls;
  std::function<void()> during_nested;  // what a misbehaving translation does to the request's set
  void SetUp() override {
    GraphRewrites::SetUp();
    // The lambda captures the fixture and looks at during_nested when it is called, so a test can
    // set or replace that hook after SetUp has run.
    over->fetch_sql_query.bind([this](const std::shared_ptr<dm::QueryAttributes> &q, const dm::LocalFeaturesPtr &lf,
                                      sh::LanguageEnum language, const std::string &reference) {
      // The call is recorded before the hook runs, so the log shows the set as the rewrite passed
      // it.
      calls.push_back({dm::expr_to_feature_names(q->select), lf->keys(), language, reference});
      if (during_nested) during_nested();
      // The answer names the last key of the nested set, which makes it traceable to one call:
      // keys ARR, B, a, b give "SELECT rows of b". The set must hold at least one key for back()
      // to be valid.
      return sh::Value(sh::ValueMap{{"query", sh::Value("SELECT rows of " + Names(lf->keys()).back())},
                                    {"inputs", sh::Value::list()},
                                    {"outputs", sh::Value::list()}});
    });
  }
};

dm::TypePtr t(const std::string &name) { return dm::scalar(name); }

dm::FeaturePtr bind_values(const std::string &name, const std::string &array, const Names &bound) {
  return feature(name, "BIND_VALUES", {{"array", id(array)}, {"features", dm::Expression::IdentifierList(bound)}});
}
dm::FeaturePtr sql_query(const std::string &name, const std::string &sql) {
  return feature(name, "EXTERNAL_SQL_QUERY", {{"query", text(sql)}, {"on_condition", text("")}});
}
// The source is an identifier naming the query feature, while the field is plain text equal to the
// feature's own name, so E1 reads column E1 of Q.
dm::FeaturePtr sql_extract(const std::string &name, const std::string &source, const std::string &type) {
  return feature(name, "EXTERNAL_SQL_EXTRACT", {{"source", id(source)}, {"field", text(name)}}, t(type));
}
dm::FeaturePtr rows(const std::string &name) {
  return feature(name, "ARRAY_CONSTRUCTOR", {{"expressions", arr({lit(1), lit(2)})}});
}

// B binds a and b; Q is an external query read by E1 and E2.
std::vector<dm::FeaturePtr> bqe() {
  // Tests address these by position: 0 ARR, 1 a, 2 b, 3 B, 4 Q, 5 E1, 6 E2. A new entry belongs at
  // the end, or the indexes and the resize(4) in the lone binding test must change too.
  return {rows("ARR"),
          input("a", t("BIGINT")),
          input("b", t("VARCHAR")),
          bind_values("B", "ARR", {"a", "b"}),
          sql_query("Q", "SELECT 1 AS E1, 'x' AS E2"),
          sql_extract("E1", "Q", "BIGINT"),
          sql_extract("E2", "Q", "VARCHAR")};
}

TEST_F(Tables, BindingQueryAndExtractsBecomeOneTableFeature) {
  // Kept beside the set because the rewrite replaces entries such as a and E1 under their old
  // names; the earlier objects are still needed to check the catalog and the query stored on B.
  const auto original = bqe();
  auto lf = local_set(original);
  dm::LocalFeatures &returned = rw::rewrite_features_tables(*lf, sh::LanguageEnum::DUCKDB);
  // The rewrite works in place and returns the set it was given, not a copy.
  EXPECT_EQ(&returned, lf.get());

  const std::string table = "EXTERNAL_WITH_BINDINGS_263NWKJ8";
  ASSERT_EQ(rw::feature_table_name(), table);
  // B and Q leave the set, the four columns keep their names and relative order, and the joined
  // table comes last.
  EXPECT_EQ(lf->keys(), (Names{"ARR", "a", "b", "E1", "E2", table}));
  const auto tf = lf->get(table);
  EXPECT_EQ(tf->function, "EXTERNAL_WITH_BINDINGS");
  EXPECT_EQ(tf->params.keys(), (Names{"key", "sources", "features", "dependencies", "catalog"}));
  EXPECT_EQ(param(tf, "key")->get_value_identifier(), "ONLY_ONE");
  EXPECT_TRUE(param(tf, "dependencies")->is_empty());
  // What the source layer's writer reads: identifiers for sources and
  // columns, and a catalog of the member objects themselves under their names.
  Names sources, columns;
  for (const auto &e : param(tf, "sources")->get_inner_exprs()) sources.push_back(e->get_value_identifier());
  for (const auto &e : param(tf, "features")->get_inner_exprs()) columns.push_back(e->get_value_identifier());
  EXPECT_EQ(sources, (Names{"B", "Q"}));
  EXPECT_EQ(columns, (Names{"a", "b", "E1", "E2"}));
  const auto catalog = literal_features(param(tf, "catalog"));
  // Members are listed binding first, then the features it binds, then the query and its extracts:
  // B, a, b, Q, E1, E2. That differs from the set's order, where a and b come before B.
  EXPECT_EQ(catalog, (std::vector<dm::FeaturePtr>{original[3], original[1], original[2], original[4], original[5],
                                                  original[6]}));
  for (const auto &item : param(tf, "catalog")->get_inner_exprs()) EXPECT_EQ(item->type->str(), "FEATURE");

  // B's rows come from its own nested translation, stored on B itself.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].select, (Names{"a", "b"}));
  EXPECT_EQ(calls[0].reference, "rewrite_table");
  EXPECT_EQ(calls[0].language, sh::LanguageEnum::DUCKDB);
  // Only B, its bound features and the array behind them are passed on; Q, E1 and E2 stay out. B
  // now stands before a and b, which leaves b as the last key and explains the query text expected
  // below.
  EXPECT_EQ(calls[0].set, (Names{"ARR", "B", "a", "b"}));
  // Read through the original pointer: the rewrite writes the translated query into the existing B
  // object, the same one the catalog holds.
  EXPECT_EQ(param(original[3], "query")->get_value_str(), "SELECT rows of b");
  EXPECT_TRUE(param(original[4], "query")->is_literal());  // Q keeps its own query text
  EXPECT_FALSE(original[4]->params.contains("source"));

  for (const auto &[name, type] : std::vector<std::pair<std::string, std::string>>{
           {"a", "BIGINT"}, {"b", "VARCHAR"}, {"E1", "BIGINT"}, {"E2", "VARCHAR"}}) {
    SCOPED_TRACE(name);
    const auto c = lf->get(name);
    EXPECT_EQ(c->function, "EXTRACT_FROM_TABLE");
    EXPECT_EQ(c->params.keys(), (Names{"feature", "table", "type", "source"}));
    EXPECT_EQ(param(c, "feature")->get_value_str(), name);
    // The value is the column's name as a string, yet its expression is typed FEATURE, so both are
    // checked.
    EXPECT_EQ(param(c, "feature")->type->str(), "FEATURE");
    EXPECT_EQ(param(c, "table")->get_value_identifier(), table);
    EXPECT_EQ(param(c, "type")->get_value_type()->str(), type);
    EXPECT_NE(param(c, "source")->get_value_feature(), nullptr);
    // The replaced feature stays reachable as the column's source. Name length tells the two kinds
    // apart: a and b were inputs, E1 and E2 were extracts.
    EXPECT_EQ(param(c, "source")->get_value_feature()->function, name.size() == 1 ? "INPUT" : "EXTERNAL_SQL_EXTRACT");
  }
}

// With a single binding there is nothing to join: B stays in the set as the same object and its
// columns point straight at it. No nested translation is requested and no query parameter is
// added.
TEST_F(Tables, ALoneBindingIsTheTableOfItsFeatures) {
  auto set = bqe();
  set.resize(4);  // ARR, a, b, B
  auto lf = local_set(set);
  rw::rewrite_features_tables(*lf, sh::LanguageEnum::DUCKDB);
  EXPECT_EQ(lf->keys(), (Names{"ARR", "a", "b", "B"}));
  EXPECT_EQ(lf->get("B"), set[3]);
  EXPECT_FALSE(set[3]->params.contains("query"));
  EXPECT_TRUE(calls.empty());
  for (const char *name : {"a", "b"}) {
    const auto c = lf->get(name);
    EXPECT_EQ(c->function, "EXTRACT_FROM_TABLE");
    EXPECT_EQ(param(c, "table")->get_value_identifier(), "B");
    // Index 1 holds the original a and index 2 the original b, following the order in bqe().
    EXPECT_EQ(param(c, "source")->get_value_feature(), set[std::string(name) == "a" ? 1 : 2]);
  }

  // One query or extract member alone, or none: nothing changes.
  for (auto single : {std::vector<dm::FeaturePtr>{sql_query("Q", "SELECT 1")},
                      std::vector<dm::FeaturePtr>{input("X"), sql_extract("E", "Q", "BIGINT")},
                      std::vector<dm::FeaturePtr>{input("X")}}) {
    auto other = local_set(single);
    // The readable form has to be taken before the call, since the rewrite would change this very
    // set.
    const auto before = dm::local_features_to_readable_format(*other);
    rw::rewrite_features_tables(*other, sh::LanguageEnum::DUCKDB);
    EXPECT_FALSE(dm::compare_local_features_readable(before, dm::local_features_to_readable_format(*other))
                     .find("has_changes")
                     ->as_bool());
  }
}

TEST_F(Tables, EachBindValuesMemberIsTranslatedOnItsOwn) {
  // Two bindings of one FOR clause: each nested set holds that member, its
  // bound features and their upstream, never the other member.
  auto lf = local_set({rows("ARR1"), rows("ARR2"), input("a"), input("c"), bind_values("B1", "ARR1", {"a"}),
                       bind_values("B2", "ARR2", {"c"})});
  rw::rewrite_features_tables(*lf, sh::LanguageEnum::DUCKDB);
  ASSERT_EQ(calls.size(), 2u);
  // Calls follow the order of the bindings in the set, B1 before B2, so the log can be checked by
  // index.
  EXPECT_EQ(calls[0].set, (Names{"ARR1", "B1", "a"}));
  EXPECT_EQ(calls[1].set, (Names{"ARR2", "B2", "c"}));
  EXPECT_EQ(calls[1].select, (Names{"c"}));
  // Two bindings are enough to need the joined table, even without an external query. Its catalog
  // runs B1, a, B2, c, so positions 0 and 2 are the bindings that carry a stored query.
  const auto catalog = literal_features(param(lf->get(rw::feature_table_name()), "catalog"));
  ASSERT_EQ(catalog.size(), 4u);
  EXPECT_EQ(param(catalog[0], "query")->get_value_str(), "SELECT rows of a");
  EXPECT_EQ(param(catalog[2], "query")->get_value_str(), "SELECT rows of c");
}

TEST_F(Tables, Failures) {
  struct Case {
    const char *why;
    std::vector<dm::FeaturePtr> set;
    const char *code;
    std::string message;
  };
  // Every set breaks one rule. C is computed from IN, so Q cannot refer to it; ghost is bound but
  // absent from the set; ARR2 is built from a, which B1 binds; and ARR is built from E, which is
  // read from Q. The last two share an error code but differ in message, depending on whether the
  // dependency is a bound feature or an extract.
  const std::vector<Case> cases = {
      {"query over a computed feature",
       {input("IN"), feature("C", "ADD", {{"a", id("IN")}}), sql_query("Q", "SELECT %C AS E"),
        sql_extract("E", "Q", "BIGINT")},
       rw::codes::kArgumentShouldBeLiteral, "Please use metaprogramming instructions instead of this."},
      {"binding of a missing feature",
       {feature("S", "BIND_SQL", {{"query", text("SELECT 1")}, {"features", arr({id("ghost")})}}),
        sql_query("Q", "SELECT 1 AS E"), sql_extract("E", "Q", "BIGINT")},
       rw::codes::kFeatureOverwrittenByTableNotFound,
       "Feature ghost overwritten by a table was not found in local_features."},
      {"binding values over another binding's feature",
       {rows("ARR1"), input("a"), bind_values("B1", "ARR1", {"a"}),
        feature("ARR2", "ARRAY_CONSTRUCTOR", {{"expressions", arr({id("a")})}}), input("c"),
        bind_values("B2", "ARR2", {"c"})},
       rw::codes::kBindValuesDependsOnBinding,
       "BIND_VALUES feature B2 depends on feature a, which is bound by B1. The values of a BIND_VALUES binding must "
       "not depend on another binding or external source of the same query."},
      {"binding values over an extract member",
       {sql_query("Q", "SELECT 1 AS E"), sql_extract("E", "Q", "BIGINT"),
        feature("ARR", "ARRAY_CONSTRUCTOR", {{"expressions", arr({id("E")})}}), input("c"),
        bind_values("B", "ARR", {"c"})},
       rw::codes::kBindValuesDependsOnBinding,
       "BIND_VALUES feature B depends on feature E, which is itself a member of the feature table. The values of a "
       "BIND_VALUES binding must not depend on another binding or external source of the same query."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    auto lf = local_set(c.set);
    auto e = raised<sh::UserException>([&] { rw::rewrite_features_tables(*lf, sh::LanguageEnum::DUCKDB); });
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
  }

  // Queries over inputs, values and names the set does not hold pass.
  auto fine = local_set({input("IN"), feature("V", "VALUE", {{"value", lit(1)}}),
                         sql_query("Q", "SELECT %IN AS E WHERE %V > 0 AND %ELSEWHERE"), sql_extract("E", "Q", "BIGINT")});
  // %IN refers to an input and %V to a VALUE feature, so neither counts as computed the way the
  // ADD feature C does above. %ELSEWHERE is not in the set and raises nothing.
  rw::rewrite_features_tables(*fine, sh::LanguageEnum::DUCKDB);
  EXPECT_EQ(fine->get("E")->function, "EXTRACT_FROM_TABLE");

  // The consistency checks, against a nested translation that changes the
  // request's set behind the rewrite's back.
  auto lf = local_set(bqe());
  // Translating B triggers the hook, so Q vanishes after the rewrite has started but before it has
  // finished. The error shows that members are looked up again after the nested call.
  during_nested = [&] { lf->pop("Q"); };
  auto gone = raised<sh::UserException>([&] { rw::rewrite_features_tables(*lf, sh::LanguageEnum::DUCKDB); });
  EXPECT_EQ(gone.code(), rw::codes::kFeatureNotFoundInLocalFeatures);
  EXPECT_EQ(gone.message(), "Feature Q not found in local_features.");
  auto stray = local_set(bqe());
  // Replaces the earlier hook, which would act on the other set. STRAY arrives too late to be
  // joined into the table, so the check for leftover BIND_VALUES features has to catch it.
  during_nested = [&] { stray->set("STRAY", bind_values("STRAY", "ARR", {})); };
  auto still = raised<sh::UserException>([&] { rw::rewrite_features_tables(*stray, sh::LanguageEnum::DUCKDB); });
  EXPECT_EQ(still.code(), rw::codes::kBindValuesStillPresent);
  EXPECT_EQ(still.message(), "BIND_VALUES feature STRAY is still present in local_features.");
}

// ---- BIND_COLUMNS ----

struct TablesBindColumns : Tables {
  // The declaration of BIND_COLUMNS found before the test. The registry is global, so a changed or
  // removed entry would reach later tests unless TearDown put this one back.
  dm::FunctionConfigPtr saved;
  void SetUp() override {
    Tables::SetUp();
    saved = dm::get_function_registry().get_function("BIND_COLUMNS");
  }
  void TearDown() override { declare(saved); }
  static void declare(const dm::FunctionConfigPtr &config) {
    auto &registry = dm::get_global_function_registry();
    // The function may already be gone, as after the last part of the test below, so removal is
    // conditional. That lets TearDown restore the entry from either state.
    if (registry.is_function_registered_or_alias("BIND_COLUMNS")) registry.remove("BIND_COLUMNS");
    registry.add(config);
  }
  // BC sits at index 2, which stored_query relies on. Its columns and features pair up by
  // position: x becomes a and y becomes b. Q and E are there so that BC is not the only member of
  // the table.
  std::vector<dm::FeaturePtr> set() {
    return {input("a"), input("b"),
            feature("BC", "BIND_COLUMNS",
                    {{"columns", arr({text("x"), text("y")})},
                     {"source_type", text("TABLE")},
                     {"source_content", text("people")},
                     {"features", arr({id("a"), id("b")})}}),
            sql_query("Q", "SELECT 1 AS E"), sql_extract("E", "Q", "BIGINT")};
  }
  // Builds fresh features for each call, so a query stored by an earlier rewrite cannot be
  // mistaken for the current one.
  std::string stored_query(sh::LanguageEnum language) {
    auto features = set();
    auto lf = local_set(features);
    rw::rewrite_features_tables(*lf, language);
    return param(features[2], "query")->get_value_str();
  }
};

TEST_F(TablesBindColumns, TheDeclaredTemplateWithoutItsOuterParentheses) {
  // The generic template renders "(\n  SELECT ...\n  FROM ...\n)".
  EXPECT_EQ(stored_query(sh::LanguageEnum::DUCKDB), "SELECT \"x\" as \"a\", \"y\" as \"b\"\n                FROM people");
  EXPECT_EQ(stored_query(sh::LanguageEnum::BIGQUERY), "SELECT `x` as `a`, `y` as `b`\n                FROM `people`");

  // A dialect's own template wins; exactly one outer pair goes, and a text
  // without it is only trimmed.
  for (const auto &[text, stored] : std::vector<std::pair<std::string, std::string>>{
           {"\n  ((SELECT 1) UNION (SELECT 2))  \n", "(SELECT 1) UNION (SELECT 2)"},
           {" (SELECT 1) UNION (SELECT 2) ", "SELECT 1) UNION (SELECT 2"},
           {"  SELECT {{ jexpr(p('source_content')) }} ", "SELECT people"},
           {"SELECT {{ p('nothing') is none }}", "SELECT True"}}) {
    // A copy, so that adding a template leaves the saved declaration as it was for the next round
    // and for TearDown.
    auto own = std::make_shared<dm::FunctionConfig>(*saved);
    // Here text is the loop's template string and hides the helper function of that name. The
    // entry is added for DUCKDB, the language rendered below, so it is chosen over the generic
    // template.
    own->templates.emplace_back(sh::LanguageEnum::DUCKDB, dm::TemplateEntry::Text(text));
    declare(own);
    EXPECT_EQ(stored_query(sh::LanguageEnum::DUCKDB), stored);
  }

  // A text literal comes out as its bare contents without quotes, which is how the source_content
  // case above yields "SELECT people". A number becomes its decimal digits.
  EXPECT_EQ(rw::_jexpr_for_bind_columns_template(sh::Value(text("T"))), "T");
  EXPECT_EQ(rw::_jexpr_for_bind_columns_template(sh::Value(int64_t{7})), "7");

  // Comes last in this test because the earlier parts need the function to be declared.
  dm::get_global_function_registry().remove("BIND_COLUMNS");
  auto lf = local_set(set());
  auto e = raised<sh::UserException>([&] { rw::rewrite_features_tables(*lf, sh::LanguageEnum::DUCKDB); });
  EXPECT_EQ(e.code(), rw::codes::kBindColumnsNotRegistered);
  EXPECT_EQ(e.message(), "BIND_COLUMNS function is not registered.");
}

TEST_F(Tables, ColumnFeaturesTakeAnOverriddenType) {
  auto lf = local_set({input("a"), input("b", t("VARCHAR"))});
  // This local map hides the fixture's service override of the same name. Only a has an entry, so
  // a takes DOUBLE and b falls back to its own VARCHAR.
  sh::ValueMap over{{"a", sh::Value(sh::ValueMap{{"type", sh::Value("DOUBLE")}})}};
  auto out = rw::get_local_input_features_from_feature_names("TBL", {"b", "a"}, *lf, over);
  // The result follows the order of the requested names, b then a, not the order of the set.
  EXPECT_EQ(out->keys(), (Names{"b", "a"}));
  EXPECT_EQ(param(out->get("a"), "type")->get_value_type()->str(), "DOUBLE");
  EXPECT_EQ(param(out->get("b"), "type")->get_value_type()->str(), "VARCHAR");
  EXPECT_EQ(lf->get("a")->function, "INPUT");  // the set is only read
  // A name the set does not hold is an error even though an override map is supplied.
  EXPECT_THROW(rw::get_local_input_features_from_feature_names("TBL", {"missing"}, *lf, over), sh::UserException);
}

}  // namespace
