// What the golden renders cannot show of the source, permission, DAG,
// activity and sampling modules: signature tables built by loops, the
// alias of RANDOM, the JSON text of a dependency map, refusals raised
// outside the four dialects, the Redis password kept out of every render,
// and the sampling builders' ranges and shares over many keys on DuckDB.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../common/feature_fixtures.h"
#include "components/translator/functions/business/simulations.h"
#include "components/translator/functions/corvex/source.h"
#include "components/translator/functions/error_codes.h"
#include "components/translator/functions/metadata/dependency_dag.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "db/duckdb_connection.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions {
namespace {

namespace dm = tarnwick::datamodel;
namespace fs = std::filesystem;
using json = nlohmann::json;
using shared::LanguageEnum;
using shared::Value;
using T = shared::DataTypeEnum;
using testing::FixtureCase;
using testing::RenderOutcome;

// Checks the library at three depths: the signature tables in the registry, the SQL text that a
// call renders to, and the rows DuckDB returns for that text. A call is described as JSON, with
// its arguments built by lit, sql and empty; duckdb_sql renders it through FixtureCase, and run
// executes a query and hands back its first row. The sampling test chains the two by wrapping a
// rendered expression in aggregates over generated keys. The helpers throw when a step fails, so a
// broken setup ends the test instead of feeding a bad value into a comparison.
const fs::path kCases = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "tests" / "function_examples" / "cases";

class PeripheryConstructs : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite; every registry lookup below
  // depends on it.
  static void SetUpTestSuite() { dm::load_function_library(); }
  // Throws on an unknown name, because the tests dereference the result at once and a null pointer
  // would crash the run without naming the function.
  static dm::FunctionConfigPtr fn(const char *name) {
    auto f = dm::get_global_function_registry().get_function(name);
    if (!f) throw std::runtime_error(std::string(name) + " is not registered");
    return f;
  }
  // The first row's values of `sql` on a locked-down connection.
  static std::vector<Value> run(const std::string &sql) {
    // Each call opens its own connection, so no state carries over from one query to the next. The
    // row is returned by value and outlives both the connection and the result.
    db::Connection connection(db::ConnectionOptions{.locked_down = true});
    auto result = connection.query(sql);
    if (result.rows.empty()) throw std::runtime_error("no row from " + sql);
    return result.rows.front();
  }
  static std::string duckdb_sql(const json &description) {
    RenderOutcome o = FixtureCase(description).render(LanguageEnum::DUCKDB);
    // A refused render carries its reason in code and message; raising them here keeps a refusal
    // from being run as if it were a query.
    if (o.kind != RenderOutcome::Kind::Sql) throw std::runtime_error(o.code + " " + o.message);
    return o.sql;
  }
};

json lit(const char *type, json value) { return {{"kind", "literal"}, {"type", type}, {"value", value}}; }
// The text in "sql" is what the render uses for the argument, so it can name a column of the query
// that the test wraps around it.
json sql(const char *type, const char *text) { return {{"kind", "identifier"}, {"name", "x"}, {"type", type}, {"sql", text}}; }
// Stands for an optional argument that the call leaves out.
json empty() { return {{"kind", "empty"}, {"type", "EMPTY"}}; }

TEST_F(PeripheryConstructs, SignatureTablesAndAlias) {
  // Both sides are pointers, so the alias must lead to the very record of RANDOM; a copy with
  // equal contents would fail.
  EXPECT_EQ(dm::get_global_function_registry().get_function("RAND"), fn("RANDOM"));
  // A signature lists the argument types and then the result type, so a lone DOUBLE is a call
  // without arguments that returns DOUBLE.
  EXPECT_EQ(fn("RANDOM")->signatures, (std::vector<dm::Signature>{{T::DOUBLE}}));

  const auto &sample_value = fn("SAMPLE_VALUE")->signatures;
  // An ASSERT, since the indexes up to 23 below are valid only for a table of this size. Entries 0
  // and 2 pin the loop order: the third type has already changed while the second is still
  // ARRAYBIGINT, so the third type varies faster.
  ASSERT_EQ(sample_value.size(), 24u);
  EXPECT_EQ(sample_value[0], (dm::Signature{T::VARCHAR, T::ARRAYBIGINT, T::ARRAYDOUBLE, T::BIGINT}));
  EXPECT_EQ(sample_value[2], (dm::Signature{T::VARCHAR, T::ARRAYBIGINT, T::ARRAYBIGINT, T::BIGINT}));
  EXPECT_EQ(sample_value[23], (dm::Signature{T::VARCHAR, T::ARRAYROW, T::ARRAYBIGINT, T::ROW}));
  EXPECT_EQ(fn("GRADUAL_ROLLOUT")->signatures.size(), 4u);
  EXPECT_EQ(fn("SAMPLE_BOOL")->signatures,
            (std::vector<dm::Signature>{{T::VARCHAR, T::DOUBLE, T::BOOLEAN}, {T::VARCHAR, T::FLOAT, T::BOOLEAN},
                                        {T::VARCHAR, T::DECIMAL, T::BOOLEAN}}));
  // The optional third argument takes two signatures, one with EMPTY in its place and one with its
  // real type.
  EXPECT_EQ(fn("IS_ACTIVE")->signatures,
            (std::vector<dm::Signature>{{T::BIGINT, T::BIGINT, T::EMPTY, T::BOOLEAN}, {T::BIGINT, T::BIGINT, T::BIGINT, T::BOOLEAN}}));

  const auto &extract = fn("EXTERNAL_VIEW_EXTRACT")->signatures;
  // Has to stop the test on a mismatch: front() and back() are undefined on an empty vector.
  ASSERT_EQ(extract.size(), 8u);
  EXPECT_EQ(extract.front(), (dm::Signature{T::VIEWSOURCE, T::SQLCOLUMN, T::TYPE, T::BIGINT}));
  EXPECT_EQ(extract.back(), (dm::Signature{T::VIEWSOURCE, T::SQLCOLUMN, T::TYPE, T::ROW}));
  EXPECT_EQ(fn("SOURCE_REDIS")->signatures.size(), 24u);  // 2 x 2 x 3 x 2 optional choices

  // Groups and roles are typed as their members; every record has one signature.
  for (const char *name : {"PROJECT", "USER", "USER_GROUP", "NAMESPACE", "NAMESPACE_GROUP", "PRIVILEGE", "ROLE", "PERMISSION"}) {
    auto f = fn(name);
    ASSERT_EQ(f->signatures.size(), 1u) << name;
    // One type per position plus the result type at the end.
    EXPECT_EQ(f->signatures[0].size(), f->positions.size() + 1) << name;
  }
  EXPECT_EQ(fn("USER_GROUP")->signatures[0].back(), T::USER);
  EXPECT_EQ(fn("ROLE")->signatures[0].back(), T::PRIVILEGE);
}

TEST_F(PeripheryConstructs, SourceTemplateBuilder) {
  // The builder returns a template, not SQL: the parameter names are written into a loop that is
  // expanded only at render time. The checks fix the head, the loop header and the tail,
  // whitespace included, and leave the loop body open.
  const std::string text = display_source_sql("EXTERNAL_SQL", {"query", "on_condition", "type", "source_table"});
  EXPECT_TRUE(text.starts_with("\n        json_object(\n            'function', 'EXTERNAL_SQL'\n")) << text;
  EXPECT_NE(text.find("{% for param in ['query', 'on_condition', 'type', 'source_table']%}"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("{% endfor %}\n        )")) << text;
  // With no parameter the object holds the function alone.
  const std::string none = shared::TemplateCompiled(display_source_sql("X", {})).render({});
  EXPECT_EQ(run("SELECT " + none + "::VARCHAR")[0], Value("{\"function\":\"X\"}"));
}

TEST_F(PeripheryConstructs, RedisPasswordNeverReachesSql) {
  for (const auto &c : testing::load_fixture_cases((kCases / "corvex_source.json").string())) {
    if (c.function() != "SOURCE_REDIS") continue;
    for (LanguageEnum language : kLibraryDialects) {
      RenderOutcome o = c.render(language);
      // Comes before the searches because a refused render has no SQL to search, and the two
      // checks below would then pass without proving anything.
      ASSERT_EQ(o.kind, RenderOutcome::Kind::Sql) << c.id();
      // The argument's name and its value are searched for separately, since a value written under
      // another key would slip past the first check.
      EXPECT_EQ(o.sql.find("password"), std::string::npos) << c.id();
      EXPECT_EQ(o.sql.find("s3cret"), std::string::npos) << c.id();
    }
  }
}

TEST_F(PeripheryConstructs, DependencyMapAsAnSqlLiteral) {
  // get_dependencies_of receives only a name, so the features reach it through this object's
  // store; keep it in scope until the last lookup.
  tw_test::StoreInRequest request;
  auto with_map = [&](const std::string &name, std::vector<std::pair<std::string, int64_t>> deps) {
    auto f = tw_test::feature(name, "INPUT");
    // Creates the map even when deps is empty. That separates EMPTY_MAP, which gives "{}", from
    // NO_MAP, whose map is never set and which is refused.
    f->dependencies.emplace();
    for (auto &[k, v] : deps) f->dependencies->set(k, v);
    request.store->add(f);
  };
  with_map("TARGET", {{"Z_LAST", 3}, {"caf\xc3\xa9's", 1}, {"A", 22}});
  with_map("EMPTY_MAP", {});
  request.store->add(tw_test::feature("NO_MAP", "INPUT"));

  // Map order kept, ", " and ": ", non-ASCII escaped, quotes doubled.
  const std::string target = "{\"Z_LAST\": 3, \"caf\\u00e9''s\": 1, \"A\": 22}";
  for (const char *ref : {"'TARGET'", "\"TARGET\"", "`TARGET`", "TARGET"}) EXPECT_EQ(get_dependencies_of(ref), target) << ref;
  EXPECT_EQ(get_dependencies_of("'EMPTY_MAP'"), "{}");

  struct Refusal {
    const char *ref, *code, *message;
  };
  const Refusal refusals[] = {
      {"'NO_MAP'", codes::kFeatureHasNoDependencies, "Feature NO_MAP has no dependencies. Please check the feature definition."},
      {"'ABSENT'", "FEATURE-NOT-FOUND", nullptr},
  };
  for (const auto &r : refusals) {
    try {
      get_dependencies_of(r.ref);
      ADD_FAILURE() << r.ref << " was accepted";
    } catch (const shared::UserException &e) {
      EXPECT_EQ(e.code(), r.code) << r.ref;
      // A null message means that only the code is compared.
      if (r.message) EXPECT_EQ(e.message(), r.message);
    }
  }
}

TEST_F(PeripheryConstructs, HashingRefusesLanguagesWithoutAText) {
  for (LanguageEnum l : {LanguageEnum::SNOWFLAKE, LanguageEnum::CORVEX, LanguageEnum::DATAFUSION_ARROW}) {
    try {
      generate_sql_normal(l, "k", Value(0), Value(1), Value(-1), Value(1));
      ADD_FAILURE() << "accepted";
    } catch (const shared::ApplicationException &e) {
      EXPECT_EQ(e.code(), codes::kHash01LanguageNonSupported);
      EXPECT_EQ(e.message(), "Unsupported language: LanguageEnum." + std::string(shared::enum_name(l)));
    }
  }
  // The same refusal when a template asks for it while it renders.
  FixtureCase hash({{"id", "h"}, {"function", "HASH01"}, {"args", {{"hashing_key", lit("VARCHAR", "k")}}}});
  // Takes the SQL template directly and renders it with a SNOWFLAKE context, so the refusal has to
  // come from the call inside the template and not from choosing a template for the language.
  auto text = dm::get_global_function_registry().get_function("HASH01")->declared_template(LanguageEnum::SQL).text;
  EXPECT_THROW(shared::TemplateCompiled(text).render(hash.context(LanguageEnum::SNOWFLAKE)), shared::ApplicationException);
  // The four dialects agree on the number: only the text differs.
  EXPECT_EQ(hash01(LanguageEnum::DATAFUSION, "'k'"), "hash01('k')");
}

TEST_F(PeripheryConstructs, SamplingRangesAndSharesOverManyKeys) {
  // Refers to the column of range(20000) in over_keys, which gives the distinct keys '0' to
  // '19999'.
  const json key = sql("VARCHAR", "CAST(range AS VARCHAR)");
  auto over_keys = [](const std::string &aggregates, const std::string &value) {
    return run("SELECT " + aggregates + " FROM (SELECT " + value + " AS x FROM range(20000))");
  };
  // An aggregate can come back as an integer or a float, depending on the rendered expression's
  // type.
  auto number = [](const Value &v) { return v.is_int() ? static_cast<double>(v.as_int()) : v.as_float(); };

  auto hash = over_keys("min(x), max(x), count(DISTINCT x)",
                        duckdb_sql({{"id", "h"}, {"function", "HASH01"}, {"args", {{"hashing_key", key}}}}));
  EXPECT_GE(number(hash[0]), 0.0);
  EXPECT_LT(number(hash[1]), 1.0);
  // No two keys may share a value. A hash with only a million possible results would collide about
  // 200 times here (20000 squared / 2000000).
  EXPECT_EQ(hash[2].as_int(), 20000);

  auto gaussian = over_keys(
      "min(x), max(x), avg(x)",
      duckdb_sql({{"id", "g"},
                  {"function", "SAMPLE_GAUSSIAN"},
                  {"args",
                   {{"hashing_key", key}, {"mean", lit("BIGINT", 0)}, {"stdev", lit("BIGINT", 1)},
                    {"lower", lit("DOUBLE", -1.5)}, {"upper", lit("BIGINT", 2)}}}}));
  // About 6.7% of a standard normal lies below -1.5 and 2.3% above 2, so among 20000 keys hundreds
  // are clamped at each end and the extremes equal the bounds exactly.
  EXPECT_DOUBLE_EQ(number(gaussian[0]), -1.5);  // clamped, and the tails reach the bounds
  EXPECT_DOUBLE_EQ(number(gaussian[1]), 2.0);
  // Clamping at uneven bounds moves the mean slightly: about +0.029 from the lower and -0.008 from
  // the upper, so near 0.021, inside the tolerance.
  EXPECT_NEAR(number(gaussian[2]), 0.0, 0.05);

  // Exposure (FLOOR(f * 10) + 1) / 11 at the start of the rollout.
  auto rollout = over_keys(
      "avg(CASE WHEN x THEN 1 ELSE 0 END)",
      duckdb_sql({{"id", "r"},
                  {"function", "GRADUAL_ROLLOUT"},
                  {"args",
                   {{"hashing_key", key}, {"time_ref", sql("TIMESTAMP", "TIMESTAMP '2024-02-01'")},
                    {"time_0pc", sql("TIMESTAMP", "TIMESTAMP '2024-02-01'")},
                    {"time_100pc", sql("TIMESTAMP", "TIMESTAMP '2024-03-01'")}, {"power", empty()}, {"chunks", empty()}}}}));
  // time_ref equals time_0pc, so f is 0 and the share is (0 + 1) / 11, about 0.091. The standard
  // error over 20000 keys is about 0.002, well below the tolerance of 0.01.
  EXPECT_NEAR(number(rollout[0]), 1.0 / 11, 0.01);

  auto random = over_keys("min(x), max(x)", duckdb_sql({{"id", "r"},
                                                        {"function", "RAND"},
                                                        {"args", {{"bound1", empty()}, {"bound2", empty()}}}}));
  // The draws depend on no key, so only their range can be checked.
  EXPECT_GE(number(random[0]), 0.0);
  EXPECT_LT(number(random[1]), 1.0);
}

}  // namespace
}  // namespace tarnwick::translator::functions
