// What the golden renders cannot show of the comparison, conditional and
// date and time modules: the signature tables built by loops, the railroad
// texts, the aliases, and the unit names that may reach SQL as keywords.
#include <gtest/gtest.h>

#include <memory>

#include "components/translator/functions/error_codes.h"
#include "components/translator/functions/shared/date_unit_global.h"
#include "components/translator/functions/sql/comparison_logic_time.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "db/duckdb_connection.h"
#include "datamodel/expr_and_features/expr.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::functions {
namespace {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using T = DataTypeEnum;

class ComparisonLogicTime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }
  static dm::FunctionConfigPtr function(const char *name) { return dm::get_global_function_registry().get_function(name); }
  static const dm::OperatorConfig &op(const char *name) {
    return *dm::get_global_function_registry().operators().find(name)->get();
  }
};

TEST_F(ComparisonLogicTime, ComparisonTablesFollowTheComparableTypes) {
  const auto one = sql::comparison_signatures(1), two = sql::comparison_signatures(2), three = sql::comparison_signatures(3);
  ASSERT_EQ(one.size(), 10u);
  ASSERT_EQ(two.size(), 20u);
  ASSERT_EQ(three.size(), 10u);
  EXPECT_EQ(one.front(), (dm::Signature{T::BIGINT, T::BOOLEAN}));
  EXPECT_EQ(two[0], (dm::Signature{T::BIGINT, T::BIGINT, T::BIGINT, T::BOOLEAN}));
  EXPECT_EQ(two[1], (dm::Signature{T::BIGINT, T::BIGINT, T::EMPTY, T::BOOLEAN}));
  EXPECT_EQ(two[2], (dm::Signature{T::FLOAT, T::FLOAT, T::BIGINT, T::BOOLEAN}));
  EXPECT_EQ(two[19], (dm::Signature{T::ROW, T::ROW, T::EMPTY, T::BOOLEAN}));
  EXPECT_EQ(three.back(), (dm::Signature{T::ROW, T::ROW, T::ROW, T::BOOLEAN}));
  // Only GREATER_THAN_OR_EQUALS declares a table; its twins are DYNAMIC.
  EXPECT_EQ(function("GREATER_THAN_OR_EQUALS")->signatures, two);
  // It names no mode: typing may claim it by a rule, else its table serves.
  EXPECT_EQ(function("GREATER_THAN_OR_EQUALS")->inference_mode, shared::InferenceModeEnum::UNSPECIFIED);
  EXPECT_TRUE(function("LESS_THAN_OR_EQUALS")->signatures.empty());
  EXPECT_EQ(function("LESS_THAN_OR_EQUALS")->inference_mode, shared::InferenceModeEnum::DYNAMIC);
}

TEST_F(ComparisonLogicTime, GeneratedSignatureTables) {
  EXPECT_EQ(function("LIKE")->signatures,
            (std::vector<dm::Signature>{{T::VARCHAR, T::VARCHAR, T::VARCHAR, T::BOOLEAN}, {T::VARCHAR, T::VARCHAR, T::EMPTY, T::BOOLEAN}}));
  EXPECT_EQ(function("COALESCE_FN")->signatures,
            (std::vector<dm::Signature>{{T::ARRAYBIGINT, T::BIGINT},
                                        {T::ARRAYDOUBLE, T::DOUBLE},
                                        {T::ARRAYDECIMAL, T::DECIMAL},
                                        {T::ARRAYVARCHAR, T::VARCHAR},
                                        {T::ARRAYBOOLEAN, T::BOOLEAN},
                                        {T::ARRAYDATE, T::DATE},
                                        {T::ARRAYJSON, T::JSON},
                                        {T::ARRAYROW, T::ROW}}));
  EXPECT_EQ(function("FROM_UNIXTIME")->signatures,
            (std::vector<dm::Signature>{{T::BIGINT, T::TIMESTAMP}, {T::DECIMAL, T::TIMESTAMP}}));
  EXPECT_EQ(function("CURRENT_TIMESTAMP")->signatures, (std::vector<dm::Signature>{{T::TIMESTAMP}}));
}

TEST_F(ComparisonLogicTime, RailroadTextsAreExact) {
  EXPECT_EQ(*op("GREATEST_OP").doc->railroad_diagram, R"j(
Diagram(
  Sequence(
    Terminal("GREATEST"),
    Terminal("("),
    NonTerminal("expr"),
    Terminal(","),
    OneOrMore(NonTerminal("expr"), Terminal(",")),
    Terminal(")"),
  )
))j");
  EXPECT_EQ(*op("COALESCE_OP").doc->railroad_diagram, R"j(
Diagram(
  Sequence(
    Terminal("COALESCE"),
    Terminal("("),
    NonTerminal("value"),
    Terminal(","),
    OneOrMore(NonTerminal("value"), Terminal(",")),
    Terminal(")"),
  )
))j");
  EXPECT_TRUE(op("LEAST_OP").doc->railroad_diagram->starts_with("\nDiagram(\n  Sequence(\n    Terminal(\"LEAST\"),"));
  EXPECT_TRUE(op("CASE_WHEN_OP").doc->railroad_diagram->ends_with("    Terminal(\"END\")\n)\n            "));
}

TEST_F(ComparisonLogicTime, AliasesReachTheirDeclarations) {
  const std::pair<const char *, const char *> aliases[] = {
      {"IS_DISTINCT_FROM", "NOT_DISPLAYS_AS"}, {"IS_NOT_DISTINCT_FROM", "DISPLAYS_AS"}, {"NOW", "CURRENT_TIMESTAMP"}};
  for (const auto &[alias, name] : aliases) {
    ASSERT_NE(function(alias), nullptr) << alias;
    EXPECT_EQ(function(alias)->name, name);
  }
}

shared::Value literal(const char *text) {
  return shared::Value(std::static_pointer_cast<shared::HostObject>(std::make_shared<dm::LiteralExpr>(shared::Value(text), nullptr)));
}

TEST_F(ComparisonLogicTime, DateUnitAcceptsOnlyTheUnitTable) {
  const std::pair<const char *, const char *> accepted[] = {{"day", "DAY"},          {"Days", "DAY"},
                                                            {"DAY_OF_WEEK", "DOW"},  {"dayofyear", "DOY"},
                                                            {"yow", "YOW"},          {"tzh", "TIMEZONE_HOUR"},
                                                            {"milliseconds", "MILLISECOND"}};
  for (const auto &[written, canonical] : accepted) EXPECT_EQ(date_unit_of(literal(written)), canonical) << written;
  const shared::Value refused[] = {
      literal("fortnight"), literal(""), literal("day) FROM x; --"), literal("day "), literal("DAY\n"),
      shared::Value(std::static_pointer_cast<shared::HostObject>(std::make_shared<dm::IdentifierExpr>("unit_column"))),
      shared::Value(std::static_pointer_cast<shared::HostObject>(std::make_shared<dm::LiteralExpr>(shared::Value(int64_t{1}), nullptr))),
      shared::Value("day")};
  for (size_t i = 0; i < std::size(refused); ++i) {
    try {
      date_unit_of(refused[i]);
      ADD_FAILURE() << "accepted refused[" << i << "]";
    } catch (const shared::UserException &e) {
      EXPECT_STREQ(e.code().c_str(), codes::kDateUnitNotRecognized);
    }
  }
}

// FROM_UNIXTIME is a zone-free timestamp: equal to its TIMESTAMP whatever
// the session's time zone (the fixture's connection cannot change it).
TEST_F(ComparisonLogicTime, FromUnixtimeIgnoresTheSessionTimeZone) {
  const testing::FixtureCase c(nlohmann::json::parse(R"j({"id": "zone", "function": "FROM_UNIXTIME",
      "identifier_type": "TIMESTAMP", "args": {"unixtime": {"kind": "literal", "type": "BIGINT", "value": 86400}}})j"));
  const auto render = c.render(shared::LanguageEnum::DUCKDB);
  ASSERT_EQ(render.kind, testing::RenderOutcome::Kind::Sql);
  for (const char *zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    db::Connection connection;
    connection.execute(std::string("SET TimeZone = '") + zone + "'");
    auto result = connection.query("SELECT (" + render.sql + ") = TIMESTAMP '1970-01-02 00:00:00', typeof(" + render.sql + ")");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][0], shared::Value(true)) << zone;
    EXPECT_EQ(result.rows[0][1], shared::Value("TIMESTAMP")) << zone;
  }
}

// Malformed JSON and an impossible cast fail loudly on DuckDB, as JSON_PARSE
// does; they never pass for a value.
TEST_F(ComparisonLogicTime, JsonParseAsRefusesBadInputOnDuckDB) {
  for (const char *text : {"{bad", "\"abc\""}) {
    nlohmann::json d = nlohmann::json::parse(R"j({"id": "bad", "function": "JSON_PARSE_AS", "identifier_type": "BIGINT",
        "expected": "NULL", "args": {"as_type": {"kind": "literal", "type": "VARCHAR", "value": "BIGINT"}}})j");
    d["args"]["expr"] = {{"kind", "literal"}, {"type", "VARCHAR"}, {"value", text}};
    const auto failure = testing::FixtureCase(d).check_on_duckdb();
    ASSERT_TRUE(failure.has_value()) << text;
    EXPECT_TRUE(failure->starts_with("DuckDB refused the render")) << *failure;
  }
}

}  // namespace
}  // namespace tarnwick::translator::functions
