// The string module where the fixture's goldens cannot show it: the
// operator records and restrictions, the marks of the examples that no test
// engine runs, and DataFusion's SUBSTR text executed on DuckDB.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>

#include <nlohmann/json.hpp>

#include "components/translator/functions/language_params.h"
#include "components/translator/functions/testing/example_inventory.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "datamodel/types/type_parser.h"
#include "db/duckdb_connection.h"

namespace tarnwick::translator::functions::testing {
namespace {

namespace dm = tarnwick::datamodel;
using json = nlohmann::json;
using shared::LanguageEnum;
using shared::RestrictionEnum;

const std::filesystem::path kExamples =
    std::filesystem::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "tests" / "function_examples";

class StringModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }
};

TEST_F(StringModule, OperatorRecordsAndRestrictions) {
  const auto &registry = dm::get_global_function_registry();
  for (const char *op : {"CONCAT_OP", "CONCAT_WS_OP"}) {
    EXPECT_TRUE(registry.operators().contains(op)) << op;
    EXPECT_EQ(registry.get_function(op), nullptr) << op << " must not be found as a function";
  }
  EXPECT_EQ(registry.get_canonical_function_name("LEN"), "LENGTH");
  EXPECT_EQ(registry.get_canonical_function_name("SIZE"), "LENGTH");

  for (const char *name : {"LUHN_CHECK", "SOUNDEX", "WORD_STEM"})
    EXPECT_EQ(dm::get_function_restrictions(name), std::vector{RestrictionEnum::TRINO}) << name;
  for (const char *name : {"HAMMING_DISTANCE", "LEVENSHTEIN_DISTANCE", "STRPOS", "SPLIT"})
    EXPECT_TRUE(dm::get_function_restrictions(name).empty()) << name;
}

// The documentation renders these diagrams; the texts are fixed.
TEST_F(StringModule, RailroadDiagramsOfTheVariadicForms) {
  const auto &operators = dm::get_global_function_registry().operators();
  EXPECT_EQ(*(*operators.find("CONCAT_OP"))->doc->railroad_diagram,
            "\nDiagram(\n  Sequence(\n    Terminal(\"CONCAT\"),\n    Terminal(\"(\"),\n    NonTerminal(\"string\"),\n"
            "    Terminal(\",\"),\n    OneOrMore(NonTerminal(\"string\"), Terminal(\",\")),\n    Terminal(\")\"),\n  )\n)");
  EXPECT_EQ(*(*operators.find("CONCAT_WS_OP"))->doc->railroad_diagram,
            "\nDiagram(\n  Sequence(\n    Terminal(\"CONCAT_WS\"),\n    Terminal(\"(\"),\n    NonTerminal(\"separator\"),\n"
            "    Terminal(\",\"),\n    NonTerminal(\"string\"),\n    Terminal(\",\"),\n"
            "    OneOrMore(NonTerminal(\"string\"), Terminal(\",\")),\n    Terminal(\")\"),\n  )\n)");
}

// A marked example call as a fixture case and as the argument
// expressions the type inference hands to check_language_params: its
// quoted texts and integers bound to the function's positions in order,
// the positions it leaves out empty.
struct MarkedCall {
  json description;
  std::map<std::string, dm::ExprPtr> arguments;
};

MarkedCall parse_call(const std::string &function, const std::string &call, const char *result_type) {
  static const std::regex argument(R"('([^']*)'|(-?[0-9]+))");
  MarkedCall out;
  json args = json::object();
  const auto positions = dm::get_function_positions(function);
  size_t at = 0;
  const std::string inside = call.substr(call.find('(') + 1);
  for (std::sregex_iterator it(inside.begin(), inside.end(), argument), end; it != end && at < positions.size(); ++it, ++at) {
    const std::string &position = positions[at];
    if ((*it)[1].matched) {
      args[position] = {{"kind", "literal"}, {"type", "VARCHAR"}, {"value", (*it)[1].str()}};
      out.arguments[position] = std::make_shared<dm::LiteralExpr>(shared::Value((*it)[1].str()), dm::deserialize_type("VARCHAR"));
    } else {
      const int64_t value = std::stoll((*it)[2].str());
      args[position] = {{"kind", "literal"}, {"type", "BIGINT"}, {"value", value}};
      out.arguments[position] = std::make_shared<dm::LiteralExpr>(shared::Value(value), dm::deserialize_type("BIGINT"));
    }
  }
  for (; at < positions.size(); ++at) args[positions[at]] = {{"kind", "empty"}, {"type", "EMPTY"}};
  out.description = {{"id", "mark"}, {"function", function}, {"identifier_type", result_type}, {"args", args}, {"expected", "NULL"}};
  return out;
}

// Each mark of the module says what the engine or DuckDB does with the
// example: a refusal code is the one the SQL writer or the argument check
// raises for DuckDB, a DuckDB error the one DuckDB reports for the render.
TEST_F(StringModule, MarksAreWhatTheEngineAndDuckDBReport) {
  const std::map<std::string, const char *> module = {{"LUHN_CHECK", "BOOLEAN"}, {"SOUNDEX", "VARCHAR"},
                                                      {"WORD_STEM", "VARCHAR"},  {"STRPOS", "BIGINT"},
                                                      {"SPLIT", "ARRAY<VARCHAR>"}};
  std::map<std::string, int> checked;
  for (const auto &mark : read_marks((kExamples / "marks.tsv").string())) {
    auto in_module = module.find(mark.function);
    if (in_module == module.end()) continue;
    const MarkedCall call = parse_call(mark.function, mark.call, in_module->second);
    const FixtureCase probe(call.description);
    const std::string kind = mark_kind(mark.mark), text = mark.mark.substr(kind.size() + 1);
    if (kind == "db_error") {
      auto failure = probe.check_on_duckdb();
      ASSERT_TRUE(failure) << mark.call << " ran on DuckDB";
      EXPECT_NE(failure->find(text), std::string::npos) << mark.call << ": " << *failure;
    } else {
      ASSERT_EQ(kind, "refused") << mark.call;
      auto argument = [&](std::string_view position) -> const dm::Expr * {
        auto it = call.arguments.find(std::string(position));
        return it == call.arguments.end() ? nullptr : it->second.get();
      };
      // The argument check runs before the SQL is written.
      auto refusal = check_language_params(mark.function, argument, LanguageEnum::DUCKDB);
      EXPECT_EQ(refusal ? refusal->code : probe.render(LanguageEnum::DUCKDB).code, text) << mark.call;
      EXPECT_FALSE(check_language_params(mark.function, argument, LanguageEnum::TRINO)) << mark.call << " refused for TRINO";
    }
    ++checked[mark.function];
  }
  EXPECT_EQ(checked, (std::map<std::string, int>{{"LUHN_CHECK", 6}, {"SOUNDEX", 6}, {"WORD_STEM", 6}, {"STRPOS", 3}, {"SPLIT", 1}}));
}

// DataFusion's SUBSTR counts a negative start from the end only through
// the CASE of its text; run on DuckDB with a positive start the text must
// cut what DuckDB's own SUBSTR cuts with the original start.
TEST_F(StringModule, DataFusionSubstrCountsANegativeStartFromTheEnd) {
  struct Row {
    int64_t start;
    std::optional<int64_t> length;
    const char *expected;
  };
  const std::vector<Row> rows = {{-5, 5, "World"}, {-5, std::nullopt, "World"}, {-11, 5, "Hello"}, {-1, std::nullopt, "d"},
                                 {7, std::nullopt, "World"}, {1, 100, "Hello World"}, {3, 2, "ll"}};
  db::Connection connection(db::ConnectionOptions{.locked_down = true});
  for (const auto &r : rows) {
    json length = r.length ? json{{"kind", "literal"}, {"type", "BIGINT"}, {"value", *r.length}} : json{{"kind", "empty"}, {"type", "EMPTY"}};
    FixtureCase c({{"id", "substr"},
                   {"function", "SUBSTR"},
                   {"identifier_type", "VARCHAR"},
                   {"args",
                    {{"expr", {{"kind", "literal"}, {"type", "VARCHAR"}, {"value", "Hello World"}}},
                     {"start", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", r.start}}},
                     {"length", length}}}});
    const std::string sql = c.render(LanguageEnum::DATAFUSION).sql;
    auto result = connection.query("SELECT " + sql + ", " + c.render(LanguageEnum::DUCKDB).sql);
    ASSERT_EQ(result.rows.size(), 1u) << sql;
    EXPECT_EQ(*result.rows[0][0].string_like(), r.expected) << sql;
    EXPECT_EQ(*result.rows[0][1].string_like(), r.expected) << "DuckDB's own SUBSTR";
  }
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
