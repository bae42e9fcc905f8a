// The pre-processor inside real requests: the nested translation of the
// constants, the SQL run on the engine's locked-down DuckDB, a keyset stored
// in a registry file, «*(...)» through nested SHOW requests, the FORMAT
// cases and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "components/actions/duckdb_queries.h"
#include "components/orchestrator/request_entry.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/functions/library.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/types/type_parser.h"
#include "meta_support.h"
#include "shared/pyrepr.h"

namespace tarnwick::meta::testing {
namespace {

// Rewrites that no component registers yet pass features through; none
// changes the queries below.
const std::vector<std::string> kRewrites = {
    "rewrite_transform_method", "rewrite_eval_const", "rewrite_element_at_key_or_keys", "rewrite_bind_value",
    "rewrite_bound_feature_definitions", "rewrite_external_table", "rewrite_bind_columns",
    "rewrite_function_external", "rewrite_related", "rewrite_prepared_statements", "rewrite_macros", "rewrite_udfs",
    "rewrite_variants", "rewrite_features_agg_full_table", "rewrite_features_agg_transform",
    "rewrite_features_extend", "rewrite_features_transform_u", "rewrite_features_array_merge_join",
    "rewrite_features_tables"};

// Runs whole requests against a fresh registry file for each test. SetUp prepares the user
// context, the rewrites and the store; run sends the text through the request entry; rows_of,
// entry and error_of then read the SQL's rows, a recorded entry or the raised error from the
// outcome. The store and the two scopes that publish it must stay alive for as long as a test
// sends requests.
class EndToEnd : public ::testing::Test {
 protected:
  // The function library and the engine components are loaded once for the suite; what SetUp does
  // is repeated for each test.
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  void SetUp() override {
    // The reset comes before the user is set, since it would otherwise run over the context just
    // prepared.
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    for (const auto &op : kRewrites)
      if (!datamodel::registered_local_features_operation(op)) {
        datamodel::register_local_features_operation(
            op, [](datamodel::LocalFeatures &, const shared::CallArgs &) { return Value(); });
        stand_ins.push_back(op);
      }
    // The process id and the test name keep tests that run at the same time out of each other's
    // registry files.
    dir = std::filesystem::temp_directory_path() / ("tw_meta_e2e_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier run with the same process id would bring its old registry
    // along.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    store = registry::open_duckdb_registry((dir / "registry.db").string());
    store_scope = std::make_unique<shared::RegistryStoreScope>(Value(store));
    session_scope = std::make_unique<shared::RegistrySqlSessionScope>(Value(store->session()));
  }
  // Undoes SetUp from the inside out: the session scope, the store scope and this fixture's hold
  // on the store go first, and the directory with the registry file goes last.
  void TearDown() override {
    session_scope.reset();
    store_scope.reset();
    store.reset();
    for (const auto &op : stand_ins) datamodel::unregister_local_features_operation(op);
    shared::reset_context_vars();
    std::filesystem::remove_all(dir);
  }

  // The reference is fixed to "default", which is the namespace the tests then pass to entry.
  Value run(const std::string &text, shared::LanguageEnum language = shared::LanguageEnum::DUCKDB) {
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = language;
    args.reference = "default";
    return orchestrator::query_tw_helper(args);
  }
  // The rows of the request's DuckDB SQL, each printed.
  std::vector<std::string> rows_of(const Value &response) {
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
    // the early return below keeps texts[0] from reading an empty list.
    const auto texts = orchestrator::response_sql_texts(response);
    EXPECT_EQ(texts.size(), 1u);
    std::vector<std::string> out;
    if (texts.empty()) return out;
    const Value rows = actions::query_duckdb_local(texts[0]);
    for (const Value &row : rows.as_list()) out.push_back(shared::py_repr(row));
    return out;
  }
  // Gives null when the namespace is absent, is not a map or lacks the name, so a test can check
  // that a record was not written. A response without "data" is not covered by this.
  static Value entry(const Value &response, const std::string &ns, const std::string &name) {
    const Value *n = response.as_map().at("data").as_map().find(ns);
    const Value *v = n && n->is_map() ? n->as_map().find(name) : nullptr;
    return v ? *v : Value();
  }
  // Writes a KEYSET feature straight into the registry, without a request to create it. Its name,
  // entity and query are stored as VARCHAR literals, and its own name is entered as a dependency
  // with 0. The commit finishes the write before the test sends its request.
  void store_keyset(const std::string &feature, const std::string &name, const std::string &entity,
                    const std::string &query) {
    auto f = std::make_shared<datamodel::Feature>();
    f->name = feature;
    f->function = "KEYSET";
    f->params.set("name", datamodel::Expression::LiteralVarchar(name));
    f->params.set("entity", datamodel::Expression::LiteralVarchar(entity));
    f->params.set("query", datamodel::Expression::LiteralVarchar(query));
    f->feature_type = datamodel::deserialize_type("VARCHAR");
    datamodel::OrderedMap<int64_t> deps;
    deps.set(feature, 0);
    f->dependencies = deps;
    f->properties = Value(ValueMap{{"mode_overwrite", Value("NORMAL")}});
    datamodel::LocalFeatures set;
    set.set(feature, f);
    store->persist_features(set);
    store->commit();
  }
  // Returns two empty strings when nothing is thrown, so a request that wrongly succeeds fails the
  // comparison of codes. An exception of another kind passes through and fails the test by itself.
  static std::pair<std::string, std::string> error_of(const std::function<void()> &f) {
    try {
      f();
    } catch (const shared::CodedException &e) {
      return {e.code(), e.message()};
    }
    return {"", ""};
  }

  std::vector<std::string> stand_ins;
  std::filesystem::path dir;
  std::shared_ptr<registry::DuckDbRegistryStore> store;
  // Declared after the store, so that the scopes are destroyed before it even without TearDown.
  std::unique_ptr<shared::RegistryStoreScope> store_scope;
  std::unique_ptr<shared::RegistrySqlSessionScope> session_scope;
};

// @literal(n) puts 41 into the text, which makes 41 + 1, and @echo(name) puts V there without
// quotes, so it can serve as a column name. The row is therefore {'V': 42}.
TEST_F(EndToEnd, ConstantsTranslatedAndRunOnDuckDb) {
  const Value response = run("CONST name := 'V', n := 41 SELECT @literal(n) + 1 AS @echo(name)");
  EXPECT_EQ(rows_of(response), std::vector<std::string>{"{'V': 42}"});
  const Value transformation = entry(response, "default", "query_meta_transformation");
  EXPECT_EQ(transformation.as_map().at("query_after_bind_keyset"), Value("SELECT 41 + 1 AS V"));
  // The names are upper-cased here, and the _TYPE entries are left out; the debug record below
  // keeps them.
  EXPECT_EQ(transformation.as_map().at("const_values"), Value::map({{"NAME", "V"}, {"N", 41}}));
  EXPECT_TRUE(response.as_map().at("data").as_map().contains("default.meta_evaluation"));
  const Value debug = entry(response, "default", "metaprogramming_debug");
  EXPECT_EQ(debug.as_map().at("evaluation_results"),
            Value::map({{"NAME", "V"}, {"N", 41}, {"N_TYPE", "BIGINT"}, {"NAME_TYPE", "VARCHAR"}}));
}

// The evaluated date goes back into the text as a typed DATE literal, not as a bare string, so the
// final row holds a date.
TEST_F(EndToEnd, DateLiteral) {
  const Value response = run("CONST d := DATE '2024-01-31' SELECT @literal(d) AS D");
  EXPECT_EQ(entry(response, "default", "query_meta_transformation").as_map().at("query_after_bind_keyset"),
            Value("SELECT DATE '2024-01-31' AS D"));
  EXPECT_EQ(rows_of(response), std::vector<std::string>{"{'D': datetime.date(2024, 1, 31)}"});
}

// The argument evaluates to O'Brien and has to be quoted again when it replaces $1 between the
// quotes of the stored query; a single apostrophe there would end the literal early. CHR(39)
// builds the matching row without relying on that quoting. The request writes active and
// customers, while the registry holds ACTIVE and SHOP.CUSTOMERS.
TEST_F(EndToEnd, KeysetWithAnApostropheArgument) {
  store_keyset("shop.keysets.KS_ACTIVE", "ACTIVE", "SHOP.CUSTOMERS",
               "SELECT name AS K FROM (SELECT UNNEST(['Smith', CONCAT('O', CHR(39), 'Brien')]) AS name) "
               "WHERE name = '$1'");
  const Value response = run("SELECT K FOR K := INPUT(VARCHAR), @BIND_KEYSET(active, customers, 'O''Brien') AS (K)");
  EXPECT_EQ(rows_of(response), std::vector<std::string>{"{'K': \"O'Brien\"}"});
}

// Whatever SQL the constants' translation lets through runs on the
// engine's locked-down DuckDB: the nested translation is replaced by one
// that returns raw SQL, the DuckDB connection is the engine's own.
TEST_F(EndToEnd, ConstantsSqlCannotReachTheHost) {
  orchestrator::ServicesOverride o;
  std::string raw;
  // raw is captured by reference, so each pass of the loop below changes what the nested
  // translation returns.
  o->safe_query_tw_helper.bind([&](const orchestrator::RequestArgs &) { return Value::map({{"query_sql", raw}}); });
  o->get_details_from_response.bind([](const Value &r, const std::optional<std::string> &) { return r; });
  const std::string file = (dir / "out.csv").string();
  for (const std::string &sql : std::vector<std::string>
       {std::string("SELECT * FROM read_csv('/etc/passwd')"), "COPY (SELECT 1 AS A) TO '" + file + "'",
        "ATTACH '" + (dir / "other.db").string() + "' AS other", "INSTALL httpfs"}) {
    raw = sql;
    auto [code, message] = error_of([&] { run("CONST a := 1 SELECT @literal(a) AS A"); });
    EXPECT_EQ(code, "META-QUERY-EVALUATION-FAILED") << sql;
    // A result of 0 from rfind with position 0 means that the message starts with this text, which
    // names the SQL that was run and DuckDB's refusal.
    EXPECT_EQ(message.rfind("Meta query evaluation failed for query: " + sql + " with error: ('DUCKDB-QUERY-FAILED'", 0),
              0u)
        << message;
  }
  // An error alone does not show that nothing was written, so the two target files are looked for
  // as well.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(dir / "other.db"));
}

// With a CONST block, FORMAT refuses @echo but accepts @literal, and the accepted text gets no
// transformation record. Without a CONST block the text does go through the pre-processor, even
// though it uses @echo.
TEST_F(EndToEnd, FormatCases) {
  auto [code, message] = error_of([&] { run("FORMAT CONST a := 1 SELECT @echo(a)"); });
  EXPECT_EQ(code, "FORMAT-ECHO-NOT-SUPPORTED");
  const Value kept = run("FORMAT CONST a := 1 SELECT @literal(a) AS X");
  EXPECT_TRUE(entry(kept, "default", "query_meta_transformation").is_null());
  const Value expanded = run("FORMAT SELECT 1 AS @echo('B')");
  bool preprocessed = false;
  // The record is searched for in every namespace of the response, and entries that are not maps
  // are skipped.
  for (const auto &[ns, entries] : expanded.as_map().at("data").as_map())
    preprocessed = preprocessed || (entries.is_map() && entries.as_map().contains("query_meta_transformation"));
  EXPECT_TRUE(preprocessed);
}

// Tokens nested in tokens are evaluated by nested requests that scan the
// text of the level below again: a few hundred bytes of nesting end in a
// located refusal of bounded cost, not gigabytes of constants queries or
// of error text.
TEST_F(EndToEnd, NestedTokensStayWithinTheBudget) {
  // nested(2) gives CONST n := 1 SELECT @literal(@literal(n)) AS X.
  auto nested = [](int depth) {
    std::string inner = "n";
    for (int i = 0; i < depth; ++i) inner = "@literal(" + inner + ")";
    return "CONST n := 1 SELECT " + inner + " AS X";
  };
  // A failed request leaves its reference for the host's reset.
  auto fresh = [] {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  };
  for (int depth : {2, 10}) {
    fresh();
    auto [code, message] = error_of([&] { run(nested(depth)); });
    EXPECT_EQ(code, "INTERNAL-NESTED-QUERY-FAILED") << depth;
    // The innermost failure once, as raised (at depth 2 the unknown
    // constant, deeper the bound on nested requests), never re-wrapped.
    const std::string prefix = "An internal query operation failed";
    // The search starts at position 1, so the prefix may open the message but may not occur again
    // further on.
    EXPECT_EQ(message.find(prefix, 1), std::string::npos) << depth << ": " << message.substr(0, 400);
    EXPECT_TRUE(message.find(depth == 2 ? "('FEATURE-NOT-FOUND'" : "('EXCEEDED-MAX-REFERENCE-RECURSION'") !=
                std::string::npos)
        << depth << ": " << message.substr(0, 400);
    // A backslash would be the trace of one error text quoted inside another.
    EXPECT_EQ(message.find('\\'), std::string::npos) << depth;
  }
  // Deeper, the request ends at once: either the budget is spent (at the
  // outermost token, column 20 of the text) or the bound on nested requests
  // is reached first, its failure carried once.
  fresh();
  // Caught here and not through error_of, because the location is needed too and error_of returns
  // just the code and message.
  try {
    run(nested(22));
    ADD_FAILURE() << "no error";
  } catch (const shared::UserException &e) {
    if (e.code() == "META-TOO-COMPLEX") {
      // CONST n := 1 SELECT and its blank take 20 characters, so counting from 0 the outermost @
      // stands at column 20.
      EXPECT_EQ(shared::py_repr(e.location()), "[Location(line=1, column=20)]");
    } else {
      EXPECT_EQ(e.code(), "INTERNAL-NESTED-QUERY-FAILED");
      EXPECT_NE(e.message().find("('EXCEEDED-MAX-REFERENCE-RECURSION'"), std::string::npos);
      EXPECT_EQ(e.message().find('\\'), std::string::npos);
    }
  }
}

// Each round drops the leading SELECT and its blank, 7 characters, and wraps the rest in another
// specification. The first round gives SELECT *(FEATURES WHERE NAME IN (*(FEATURES))), and twenty
// rounds go past the bound on nested requests.
TEST_F(EndToEnd, DeepShowSpecificationNestIsRefused) {
  std::string text = "SELECT *(FEATURES)";
  for (int i = 0; i < 20; ++i) text = "SELECT *(FEATURES WHERE NAME IN (" + text.substr(7) + "))";
  auto [code, message] = error_of([&] { run(text); });
  EXPECT_EQ(code, "INTERNAL-NESTED-QUERY-FAILED");
  EXPECT_NE(message.find("EXCEEDED-MAX-REFERENCE-RECURSION"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::meta::testing
