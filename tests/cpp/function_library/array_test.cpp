// The array module: its registrations, the railroad texts of its keyword
// forms, the generic slice and sequence texts run on DuckDB through a
// stand-in layer, the syntax of the texts no test engine runs, and the
// DataFusion refusal of positions that are not written out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include <nlohmann/json.hpp>

#include "../common/sql_syntax_check.h"
#include "components/translator/functions/language_params.h"
#include "components/translator/functions/shared/railroad.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "components/translator/functions/testing/value_compare.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"
#include "datamodel/types/type_parser.h"
#include "db/duckdb_connection.h"

namespace tarnwick::translator::functions::testing {
namespace {

namespace dm = tarnwick::datamodel;
namespace fs = std::filesystem;
using json = nlohmann::json;
using shared::LanguageEnum;

// Three levels above the test data directory, which the build passes in as a macro. The path keeps
// its ".." parts, and they are resolved when a file is opened.
const fs::path kRoot = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "..";
const fs::path kCases = kRoot / "tests" / "function_examples" / "cases" / "array.json";

// Loads the function library once for the suite; the tests below read the registry or render
// through it.
class ArrayModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }
};

TEST_F(ArrayModule, RegistersItsRecordsInOrderWithTheirAliases) {
  // These lists are compared as whole vectors, so a new, missing or moved record fails the test.
  // Aliases don't belong here: they are not records of their own and are checked separately below.
  const std::vector<std::string> functions = {
      "ARRAY_INTERSECT", "ARRAY_UNION", "ARRAY_EXCEPT", "ARRAY_REVERSE", "ARRAY_SORT", "ARRAY_REMOVE", "ARRAY_DISTINCT",
      "SLICE", "SLICE_END", "ARRAY_LENGTH", "ARRAY_JOIN", "ARRAY_POSITION", "CONTAINS", "CONTAINS_SEQUENCE",
      "ARRAYS_OVERLAP", "ELEMENT_AT_POS", "ELEMENTS_AT_POS", "UNWRAP_ONE", "UNWRAP", "ARRAY_LOOKUP", "ARRAY_CONCAT_FN",
      "ZIP_FN", "REPEAT", "SEQUENCE", "EUCLIDEAN_DISTANCE", "DOT_PRODUCT", "COSINE_SIMILARITY", "NORMALIZE", "ARRAY_MAX",
      "ARRAY_MIN", "ARRAY_SUM", "ARRAY_AVG", "ARRAY_HISTOGRAM", "ALL_FN", "ANY_FN", "NONE_FN", "ARRAY_NOT", "FLATTEN_FN"};
  const std::vector<std::string> operators = {"ARRAY_CONCAT_OP", "ZIP_OP", "ALL_OP", "ANY_OP", "NONE_OP", "FLATTEN_OP"};
  const auto &registry = dm::get_global_function_registry();
  std::vector<std::string> loaded_functions, loaded_operators;
  for (const auto &[name, _] : registry.get_all_functions())
    if (dm::declaration_module_of(name) == "sql/array") loaded_functions.push_back(name);
  for (const auto &[name, _] : registry.operators())
    if (dm::declaration_module_of(name) == "sql/array") loaded_operators.push_back(name);
  EXPECT_EQ(loaded_functions, functions);
  EXPECT_EQ(loaded_operators, operators);

  const std::map<std::string, std::string> aliases = {
      {"ARRAY_UNIQUE", "ARRAY_DISTINCT"}, {"ARRAY_SLICE", "SLICE"}, {"LIST_SLICE", "SLICE"}, {"CARDINALITY", "ARRAY_LENGTH"},
      {"ARRAY_ALL", "ALL_FN"},           {"ARRAY_ANY", "ANY_FN"},   {"ARRAY_NONE", "NONE_FN"}};
  for (const auto &[alias, name] : aliases) {
    auto f = registry.get_function(alias);
    ASSERT_NE(f, nullptr) << alias;
    // The record found through an alias carries the name of the function it stands for, so looking
    // up CARDINALITY gives a record called ARRAY_LENGTH.
    EXPECT_EQ(f->name, name) << alias;
  }

  // A count changes as soon as a type or an optional argument is added to a function, so these
  // numbers have to follow such a change. ELEMENT_AT_POS is expected to declare no signatures at
  // all.
  const std::map<std::string, size_t> signature_counts = {
      {"ARRAY_LOOKUP", 64}, {"SLICE", 32}, {"SLICE_END", 16}, {"ARRAY_INTERSECT", 10}, {"ARRAY_REMOVE", 8},
      {"ARRAY_LENGTH", 9},  {"ARRAY_JOIN", 2}, {"ARRAY_SUM", 7}, {"ELEMENT_AT_POS", 0}};
  for (const auto &[name, count] : signature_counts)
    EXPECT_EQ(registry.get_function(name)->signatures.size(), count) << name;
  // ARRAY_LENGTH: one per "list" member, then arrays of arrays (family ARRAY).
  EXPECT_EQ(registry.get_function("ARRAY_LENGTH")->signatures.back(),
            (datamodel::Signature{shared::DataTypeEnum::ARRAY, shared::DataTypeEnum::BIGINT}));
  // SLICE: per array type, the length varies slower than the step.
  using T = shared::DataTypeEnum;
  const auto &slice = registry.get_function("SLICE")->signatures;
  // The entries are array, start, length, step and result, with EMPTY for an argument left out.
  // Index 1 has a length but no step, index 2 a step but no length; if the step varied slower,
  // these two would change places.
  EXPECT_EQ(slice[1], (dm::Signature{T::ARRAYBIGINT, T::BIGINT, T::BIGINT, T::EMPTY, T::GUESS}));
  EXPECT_EQ(slice[2], (dm::Signature{T::ARRAYBIGINT, T::BIGINT, T::EMPTY, T::BIGINT, T::GUESS}));
}

TEST_F(ArrayModule, RailroadTextsOfTheKeywordForms) {
  const auto &ops = dm::get_global_function_registry().operators();
  // A missing diagram becomes an empty text, which equals none of the expected ones, so it shows
  // up as a failed comparison.
  auto diagram = [&](const char *name) { return (*ops.find(name))->doc->railroad_diagram.value_or(""); };
  // ARRAY_CONCAT has a text of its own because of the optional DEDUPLICATE ON clause, which stands
  // after the arrays and inside the parentheses.
  EXPECT_EQ(diagram("ARRAY_CONCAT_OP"),
            "\nDiagram(\n  Sequence(\n    Terminal(\"ARRAY_CONCAT\"),\n    Terminal(\"(\"),\n    NonTerminal(\"array\"),\n"
            "    Terminal(\",\"),\n    OneOrMore(NonTerminal(\"array\"), Terminal(\",\")),\n    Choice(0, Skip(),\n"
            "      Sequence(\n        Terminal(\"DEDUPLICATE ON\"),\n        NonTerminal(\"field\"),\n        Terminal(\",\"),\n"
            "        OneOrMore(NonTerminal(\"field\"), Terminal(\",\")),\n      )\n    ),\n    Terminal(\")\"),\n  )\n)");
  // Each array of ZIP may be followed by AS and a field name. The choice therefore appears twice,
  // once after the first array and once inside the repeated part.
  EXPECT_EQ(diagram("ZIP_OP"),
            "\nDiagram(\n  Sequence(\n    Terminal(\"ZIP\"),\n    Terminal(\"(\"),\n    NonTerminal(\"array\"),\n"
            "    Choice(0, Skip(),\n      Sequence(Terminal(\"AS\"), NonTerminal(\"field_name\"))\n    ),\n"
            "    Terminal(\",\"),\n    OneOrMore(\n      Sequence(\n        NonTerminal(\"array\"),\n        Choice(0, Skip(),\n"
            "          Sequence(Terminal(\"AS\"), NonTerminal(\"field_name\"))\n        ),\n      ),\n      Terminal(\",\"),\n"
            "    ),\n    Terminal(\")\"),\n  )\n)");
  // ALL is spelled out in full, while the three forms after it are compared with the shared
  // generator. A change to the generator's layout thus fails here first.
  EXPECT_EQ(diagram("ALL_OP"),
            "\nDiagram(\n  Sequence(\n    Terminal(\"ALL\"),\n    Terminal(\"(\"),\n    NonTerminal(\"value\"),\n"
            "    Terminal(\",\"),\n    OneOrMore(NonTerminal(\"value\"), Terminal(\",\")),\n    Terminal(\")\"),\n  )\n)");
  EXPECT_EQ(diagram("ANY_OP"), generate_unbounded_railroad("ANY", "value"));
  EXPECT_EQ(diagram("NONE_OP"), generate_unbounded_railroad("NONE", "value"));
  EXPECT_EQ(diagram("FLATTEN_OP"), generate_unbounded_railroad("FLATTEN", "array"));
}

// Reads the file anew on each call, so a test may change the cases it gets without affecting
// another. If the file can't be opened, the parser sees empty input and throws.
json load_cases() {
  std::ifstream in(kCases);
  return json::parse(in)["cases"];
}

// DuckDB stand-ins for the Trino array functions that the generic texts
// call, each written to Trino's documented meaning:
//   cardinality(x)          the number of elements;
//   reverse(x)              the elements in reverse order;
//   slice(x, start, length) `length` elements from the 1-based `start`
//                           (negative: from the end); start 0 and a
//                           negative length fail, a start before the first
//                           element gives an empty array;
//   sequence(start, stop[, step])  start to stop inclusive; without a step
//                           1 or -1 towards stop; a zero step, a step away
//                           from stop and more than 10000 values fail;
//   array_union(x, y)       the distinct elements of x then y, in order of
//                           first occurrence;
//   filter(x, f), flatten(x), if(c, a, b)  DuckDB's own, with Trino's
//                           meaning;
//   transform(x, f)         DuckDB's list_transform (a macro cannot take a
//                           lambda, so calls are renamed in the text).
const char *const kTrinoStandIns = R"sql(
CREATE MACRO cardinality(x) AS len(x);
CREATE MACRO reverse(x) AS list_reverse(x);
CREATE MACRO slice(x, start, length) AS CASE
  WHEN start = 0 THEN error('SQL array indices start at 1')
  WHEN length < 0 THEN error('length must be greater than or equal to 0')
  WHEN start > 0 THEN list_slice(x, start, start + length - 1)
  WHEN len(x) + start + 1 < 1 THEN list_slice(x, 1, 0)
  ELSE list_slice(x, len(x) + start + 1, len(x) + start + length) END;
CREATE MACRO sequence(start, stop) AS generate_series(start, stop, CASE WHEN start <= stop THEN 1 ELSE -1 END),
  (start, stop, step) AS CASE
  WHEN step = 0 THEN error('step must not be zero')
  WHEN (step > 0 AND stop < start) OR (step < 0 AND stop > start) THEN error('sequence stop value should be greater than or equal to start value if step is greater than zero otherwise stop should be less or equal to start')
  WHEN (stop - start) // step + 1 > 10000 THEN error('result of sequence function must not have more than 10000 entries')
  ELSE generate_series(start, stop, step) END;
CREATE MACRO array_union(x, y) AS list_filter(list_concat(x, y), (e, i) -> list_position(list_concat(x, y), e) = i);
)sql";

std::string with_stand_in_calls(const std::string &trino_sql) {
  // The word boundary keeps list_transform( from matching, because the underscore before it counts
  // as a word character; a text already in DuckDB's spelling stays as it is.
  static const std::regex transform(R"(\bTRANSFORM\()", std::regex::icase);
  return std::regex_replace(trino_sql, transform, "list_transform(");
}

TEST_F(ArrayModule, StandInLayerBehavesAsDocumented) {
  db::Connection connection(db::ConnectionOptions{.locked_down = true});
  connection.execute(kTrinoStandIns);
  auto value = [&](const std::string &sql) { return connection.query("SELECT " + sql).rows.at(0).at(0); };
  EXPECT_EQ(shared::py_repr(value("slice([1, 2, 3, 4], -2, 5)")), "[3, 4]");
  // The start would be 3 - 5 + 1 = -1, before the first element, so the macro takes its empty
  // branch.
  EXPECT_EQ(shared::py_repr(value("slice([1, 2, 3], -5, 2)")), "[]");
  EXPECT_EQ(shared::py_repr(value("sequence(3, 1)")), "[3, 2, 1]");
  // The lists join to [3, 1, 3, 2, 1], and an element stays only where its position is its first
  // one. The 3 at position 3 and the 1 at position 5 are dropped.
  EXPECT_EQ(shared::py_repr(value("array_union([3, 1, 3], [2, 1])")), "[3, 1, 2]");
  // One call for each error branch: start 0, a step away from the stop, a zero step, and 20000
  // values where 10000 is the limit. The negative length alone is not covered.
  for (const char *failing : {"slice([1], 0, 1)", "sequence(1, 3, -1)", "sequence(1, 3, 0)", "sequence(1, 20000, 1)"})
    EXPECT_THROW(value(failing), std::exception) << failing;
}

// The generic SLICE, SLICE_END and SEQUENCE texts, rendered for Trino, give
// the fixture's expected values.
TEST_F(ArrayModule, GenericTextsGiveTheExpectedValuesThroughTheStandIns) {
  db::Connection connection(db::ConnectionOptions{.locked_down = true});
  // The macros belong to this connection, so they have to be created before the first rendered
  // text runs.
  connection.execute(kTrinoStandIns);
  int checked = 0;
  for (const auto &description : load_cases()) {
    const std::string function = description["function"];
    if (function != "SLICE" && function != "SLICE_END" && function != "SEQUENCE") continue;
    FixtureCase c(description);
    auto outcome = c.render(LanguageEnum::TRINO);
    // Each of these cases has to render for Trino; a refusal ends the test instead of being
    // skipped.
    ASSERT_EQ(outcome.kind, RenderOutcome::Kind::Sql) << c.id();
    std::string sql = with_stand_in_calls(outcome.sql);
    // A case that fails in the engine is reported with its id and SQL, and the loop goes on, so
    // one run shows all the failing cases.
    try {
      auto actual = connection.query("SELECT " + sql + " AS result").rows.at(0).at(0);
      // The expected value is itself SQL text and is evaluated on the same connection, so both
      // sides arrive as engine values and are compared by the default rules without a precision.
      auto expected = connection.query("SELECT " + *c.expected()).rows.at(0).at(0);
      if (auto d = compare_values(actual, expected, std::nullopt)) ADD_FAILURE() << c.id() << ": " << *d << "\n" << sql;
    } catch (const std::exception &e) {
      ADD_FAILURE() << c.id() << ": " << e.what() << "\n" << sql;
    }
    ++checked;
  }
  // Keeps the test from passing when cases go missing or a function name no longer matches the
  // filter. It has to be raised when a SLICE, SLICE_END or SEQUENCE case is added.
  EXPECT_EQ(checked, 14 + 4 + 8 + 5 + 4);
}

// Every render for the dialects without a test engine parses: the case
// arguments are replaced by column names so that only the texts are tested.
TEST_F(ArrayModule, RendersForTheOtherDialectsParse) {
  const fs::path root = tw_test::repository_root(TW_TEST_DATA_DIR);
  // The checkers are separate tools that may not be installed, so their absence skips the test.
  if (!tw_test::sql_syntax_checker_available(root)) GTEST_SKIP() << "SQL syntax checkers not installed";
  int column = 0;
  // A std::function, because the lambda calls itself by name. It replaces each "sql" text at any
  // depth and then visits the children, so the elements of a written array get column names too.
  // The counter runs on across cases and languages, so no name is used twice.
  std::function<void(json &)> as_columns = [&](json &node) {
    if (node.is_object()) {
      if (node.contains("sql")) node["sql"] = "c" + std::to_string(column++);
      for (auto &[_, v] : node.items()) as_columns(v);
    } else if (node.is_array()) {
      for (auto &v : node) as_columns(v);
    }
  };
  for (LanguageEnum language : {LanguageEnum::TRINO, LanguageEnum::BIGQUERY, LanguageEnum::DATAFUSION}) {
    std::vector<std::string> statements, what;
    // Taken by value, since as_columns rewrites the arguments in place.
    for (auto description : load_cases()) {
      as_columns(description["args"]);
      auto outcome = FixtureCase(description).render(language);
      // A case that gives no SQL for this language has nothing to parse and is left out of both
      // vectors, which must stay parallel.
      if (outcome.kind != RenderOutcome::Kind::Sql) continue;
      statements.push_back("SELECT " + outcome.sql + " AS v FROM t");
      what.push_back(description["id"]);
    }
    // All statements of a language go to the checker in one call. The result is matched to them by
    // index, hence the size check before the loop; an empty text means that the statement parsed.
    auto errors = tw_test::sql_syntax_errors(root, std::string(shared::enum_name(language)), statements);
    ASSERT_EQ(errors.size(), statements.size());
    for (size_t i = 0; i < statements.size(); ++i)
      EXPECT_EQ(errors[i], "") << shared::enum_name(language) << " " << what[i] << ":\n" << statements[i];
  }
}

TEST(ArrayLanguageParams, DataFusionRefusesPositionsThatAreNotWrittenOut) {
  // The same parameter in two shapes: a column, whose positions are known only when the query
  // runs, and an array literal with the single position 1. Both have type ARRAY<BIGINT>, so a
  // differing answer can only come from the form of the expression.
  auto column = std::make_shared<dm::IdentifierExpr>("q", dm::deserialize_type("ARRAY<BIGINT>"));
  auto written = std::make_shared<dm::ArrayExpr>(
      std::vector<dm::ExprPtr>{std::make_shared<dm::LiteralExpr>(shared::Value(int64_t{1}), dm::deserialize_type("BIGINT"))},
      dm::deserialize_type("ARRAY<BIGINT>"));
  struct Case {
    dm::ExprPtr positions;
    LanguageEnum language;
    bool refused;
  };
  // The column is refused for DataFusion alone, and the last row shows that DataFusion accepts the
  // same call once the positions are written out.
  const std::vector<Case> cases = {
      {column, LanguageEnum::DATAFUSION, true}, {column, LanguageEnum::DUCKDB, false},
      {column, LanguageEnum::TRINO, false},     {column, LanguageEnum::BIGQUERY, false},
      {written, LanguageEnum::DATAFUSION, false},
  };
  for (const auto &c : cases) {
    // Hands out arguments by parameter name and gives null for any other name. The pointer is
    // borrowed from the case, which outlives the check.
    auto argument = [&](std::string_view position) -> const dm::Expr * {
      return position == "positions" ? c.positions.get() : nullptr;
    };
    auto refusal = check_language_params("ELEMENTS_AT_POS", argument, c.language);
    EXPECT_EQ(refusal.has_value(), c.refused) << shared::enum_name(c.language) << " " << c.positions->repr();
    // The text is compared only for a refusal that was expected; an unexpected one has already
    // failed above, and without a refusal there is nothing to read.
    if (!refusal || !c.refused) continue;
    EXPECT_EQ(refusal->code, "FUNCTION-NOT-SUPPORTED-IN-DIALECT");
    EXPECT_EQ(refusal->message,
              "Function ELEMENTS_AT_POS is not supported in DATAFUSION. DataFusion needs the positions written out as an "
              "array, as in list[1, 3].");
    EXPECT_EQ(refusal->parameter, "positions");
  }
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
