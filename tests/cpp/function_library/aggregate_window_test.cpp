// The aggregate and window modules: the railroad and template generators,
// the registration order, the aliases, the agreement of the window table
// with the listener's argument ranges, and the BigQuery regression
// formulas run on DuckDB against its own regression functions.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/translator/functions/shared/railroad.h"
#include "components/translator/functions/sql/aggregate.h"
#include "components/translator/functions/sql/window.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "datamodel/functions/formatter_ref.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"
#include "db/duckdb_connection.h"

namespace tarnwick::translator::functions::sql {
namespace {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;

// Splits at newlines. A leading newline yields an empty first line, which the railroad tests rely
// on, while a newline at the very end adds no extra line and an empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The form demands at least two arguments: one NonTerminal, a comma, then OneOrMore for the rest.
// One call is checked as a whole text and a second by line, to show that both the keyword and the
// argument name are substituted.
TEST(Railroad, UnboundedFormAsTheVariadicOperatorsShowIt) {
  EXPECT_EQ(generate_unbounded_railroad("CONCAT", "string"),
            "\nDiagram(\n  Sequence(\n    Terminal(\"CONCAT\"),\n    Terminal(\"(\"),\n    NonTerminal(\"string\"),\n"
            "    Terminal(\",\"),\n    OneOrMore(NonTerminal(\"string\"), Terminal(\",\")),\n    Terminal(\")\"),\n  )\n)");
  const std::vector<std::string> all = lines_of(generate_unbounded_railroad("ALL", "value"));
  // Must be an ASSERT: the indexing below would read past the end of a shorter vector.
  ASSERT_EQ(all.size(), 11u);
  EXPECT_EQ(all[0], "");
  EXPECT_EQ(all[1], "Diagram(");
  EXPECT_EQ(all[3], "    Terminal(\"ALL\"),");
  EXPECT_EQ(all[5], "    NonTerminal(\"value\"),");
  EXPECT_EQ(all[7], "    OneOrMore(NonTerminal(\"value\"), Terminal(\",\")),");
}

TEST(Railroad, AggregateFormsWithTheirOptionalClauses) {
  const std::vector<std::string> expected = {"",
                                             "Diagram(",
                                             "  Sequence(",
                                             "    Terminal(\"SUM\"),",
                                             "    Terminal(\"(\"),",
                                             "    NonTerminal(\"expr\"),",
                                             "    Terminal(\")\"),",
                                             "    Choice(0, Skip(),",
                                             "      Sequence(",
                                             "        Terminal(\"FILTER\"),",
                                             "        Terminal(\"(\"),",
                                             "        Terminal(\"WHERE\"),",
                                             "        NonTerminal(\"condition\"),",
                                             "        Terminal(\")\")",
                                             "      )",
                                             "    ),",
                                             "    Choice(0, Skip(),",
                                             "      Sequence(",
                                             "        Terminal(\"GROUP BY\"),",
                                             "        OneOrMore(NonTerminal(\"feature\"), Terminal(\",\"))",
                                             "      )",
                                             "    )",
                                             "  )",
                                             ")"};
  EXPECT_EQ(lines_of(generate_aggregation_railroad("SUM")), expected);

  std::vector<std::string> two = expected;
  two[3] = "    Terminal(\"CORR\"),";
  two[5] = "    NonTerminal(\"expr_y\"),";
  // Inserting at index 6 puts the comma and the second argument before the closing parenthesis,
  // which moves down to index 8. The FILTER and GROUP BY choices follow unchanged.
  two.insert(two.begin() + 6, {"    Terminal(\",\"),", "    NonTerminal(\"expr_x\"),"});
  EXPECT_EQ(lines_of(generate_aggregation_railroad_two_args("CORR")), two);

  // The percentile form must equal the two-argument form with other argument names. Each replace
  // covers the 6 characters of the placeholder; if a placeholder were absent, find would give npos
  // and replace would throw, failing the test.
  std::string percentile = generate_aggregation_railroad_two_args("APPROX_PERCENTILE");
  percentile.replace(percentile.find("expr_y"), 6, "expr");
  percentile.replace(percentile.find("expr_x"), 6, "percentile");
  EXPECT_EQ(generate_aggregation_railroad_approx_percentile(), percentile);

  // Every form starts with a newline and ends on its closing parenthesis, without a newline after
  // it.
  for (const std::string &text : {generate_unbounded_railroad("A", "b"), generate_aggregation_railroad("MAX_BY"),
                                  generate_aggregation_railroad_two_args("CORR"),
                                  generate_aggregation_railroad_approx_percentile()}) {
    EXPECT_EQ(text.front(), '\n');
    EXPECT_EQ(text.back(), ')');
  }
}

TEST(AggregateTemplates, WorkedTextsAndTheRule) {
  // Trino takes the condition as a FILTER clause after the call, and the clause is printed only
  // when the where parameter passes the template's test, so an unfiltered call stays plain.
  EXPECT_EQ(generate_aggregation_templates("AGG_SUM", LanguageEnum::TRINO),
            "CAST(SUM({{ jexpr(p('expr')) }}) {% if ne(p('where')) %}FILTER (WHERE {{ jexpr(p('where')) }}) {% endif "
            "%} AS {{ gt(identifier) }})");
  // DataFusion's text moves the condition into the argument instead. Rows that fail it become
  // NULL, which SUM ignores, so the result is the same as with a FILTER clause.
  EXPECT_EQ(generate_aggregation_templates("AGG_SUM", LanguageEnum::DATAFUSION),
            "CAST(SUM({% if ne(p('where')) %}IF({{ jexpr(p('where')) }}, {{ jexpr(p('expr')) }}, NULL){% else %}{{ "
            "jexpr(p('expr')) }}{% endif %}) AS {{ gt(identifier) }})");
  // A language without aggregate templates gives an empty text, not an exception.
  EXPECT_EQ(generate_aggregation_templates("AGG_SUM", LanguageEnum::SQL), "");
  EXPECT_EQ(generate_aggregation_templates("AGG_AVG", LanguageEnum::DUCKDB),
            generate_aggregation_templates("AGG_AVG", LanguageEnum::TRINO));
  // BigQuery has no FILTER clause: the condition is written as DataFusion's,
  // under BigQuery's own names where they differ.
  EXPECT_EQ(generate_aggregation_templates("AGG_AVG", LanguageEnum::BIGQUERY),
            generate_aggregation_templates("AGG_AVG", LanguageEnum::DATAFUSION));
  // These members are searched for the absence of FILTER one by one, because some have a BigQuery
  // name of their own and so can't simply be compared with the DataFusion text.
  for (const char *name : {"AGG_COUNT_IF", "AGG_BOOL_AND", "AGG_BOOL_OR", "AGG_APPROX_DISTINCT", "AGG_MAX", "AGG_MAX_BY"})
    EXPECT_EQ(generate_aggregation_templates(name, LanguageEnum::BIGQUERY).find("FILTER"), std::string::npos) << name;
  EXPECT_NE(generate_aggregation_templates("AGG_COUNT_IF", LanguageEnum::BIGQUERY).find("COUNTIF("), std::string::npos);
  EXPECT_NE(generate_aggregation_templates("AGG_BOOL_AND", LanguageEnum::BIGQUERY).find("LOGICAL_AND("), std::string::npos);
  // The WF_ and AGG_ prefixes lead to the same aggregate text, so either name may be passed to the
  // generator.
  for (LanguageEnum l : {LanguageEnum::TRINO, LanguageEnum::DATAFUSION})
    EXPECT_EQ(generate_aggregation_templates("WF_STDDEV_POP", l), generate_aggregation_templates("AGG_STDDEV_POP", l));

  // The order of the entries is part of the check, and SQL, whose template is empty, has no entry.
  std::vector<LanguageEnum> keys;
  for (const auto &[l, entry] : generate_all_aggregation_templates("AGG_AVG")) keys.push_back(l);
  EXPECT_EQ(keys, (std::vector<LanguageEnum>{LanguageEnum::TRINO, LanguageEnum::DUCKDB, LanguageEnum::DATAFUSION,
                                             LanguageEnum::BIGQUERY}));
  // CORR takes two arguments like the regression functions but has no regression formula, so the
  // name is refused.
  EXPECT_THROW(regression_template_bigquery("AGG_CORR"), std::invalid_argument);
}

// Loads the function library once, before the first test of the suite. The tests only read the
// global registry, so they can share it and run in any order.
class Registered : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }

  // The names of one module's records, functions then operators, in
  // registration order.
  static std::pair<std::vector<std::string>, std::vector<std::string>> records_of(const std::string &module) {
    const auto &registry = dm::get_global_function_registry();
    std::vector<std::string> functions, operators;
    // The registry holds the records of all modules, so each name is kept only if its declaring
    // module matches. Iteration order is preserved, which lets the tests compare whole vectors and
    // catch a moved record as well as a lost one.
    for (const auto &[name, f] : registry.get_all_functions())
      if (dm::declaration_module_of(name) == module) functions.push_back(name);
    for (const auto &[name, o] : registry.operators())
      if (dm::declaration_module_of(name) == module) operators.push_back(name);
    return {functions, operators};
  }
};

TEST_F(Registered, AggregateModuleOrder) {
  // One list serves both expectations: each name gives an AGG_ function and an AGG_..._OP operator
  // at the same place in their sequences. A new aggregate has to be entered here at its
  // registration position.
  const std::vector<std::string> names = {
      "ANY_VALUE", "ARRAY_AGG",  "AVG",       "BOOL_AND",   "BOOL_OR",    "COUNT",          "COUNT_IF",
      "COUNT_DISTINCT", "MAX",   "MIN",       "MAX_BY",     "MIN_BY",     "SUM",            "APPROX_DISTINCT",
      "STDDEV_POP", "STDDEV_SAMP", "VAR_POP", "VAR_SAMP",   "CORR",       "COVAR_POP",      "COVAR_SAMP",
      "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2", "APPROX_PERCENTILE"};
  // AGGREGATE comes first among the functions and has no operator. With the 25 names that makes 26
  // functions and 25 operators, the 51 records checked at the end.
  std::vector<std::string> functions = {"AGGREGATE"}, operators;
  for (const auto &n : names) {
    functions.push_back("AGG_" + n);
    operators.push_back("AGG_" + n + "_OP");
  }
  auto [f, o] = records_of("sql/aggregate");
  EXPECT_EQ(f, functions);
  EXPECT_EQ(o, operators);
  EXPECT_EQ(f.size() + o.size(), 51u);
}

TEST_F(Registered, WindowModuleOrderFollowsTheTable) {
  std::vector<std::string> functions, operators;
  // The expected names are derived from the window table itself, so this part only proves that
  // registration follows it. The fixed total of 70, two records for each of 35 members, and the
  // first and last names pin the table's own size and ends.
  for (const WindowMember &m : window_members()) {
    functions.push_back("WF_" + std::string(m.suffix));
    operators.push_back("WF_" + std::string(m.suffix) + "_OP");
  }
  auto [f, o] = records_of("sql/window");
  EXPECT_EQ(f, functions);
  EXPECT_EQ(o, operators);
  EXPECT_EQ(f.size() + o.size(), 70u);
  EXPECT_EQ(functions.front(), "WF_LEAD");
  EXPECT_EQ(functions.back(), "WF_NTH_VALUE");
}

// An alias is a second way to look up a function, not a second record, and it does not extend to
// operators: no alias has an _OP entry.
TEST_F(Registered, AliasesResolveToTheirRecordOnly) {
  const auto &registry = dm::get_global_function_registry();
  const std::vector<std::pair<const char *, const char *>> aliases = {
      {"AGG_ARBITRARY", "AGG_ANY_VALUE"}, {"WF_ARBITRARY", "WF_ANY_VALUE"}, {"WF_DENSE_RANK", "WF_RANK_DENSE"}};
  for (const auto &[alias, name] : aliases) {
    ASSERT_NE(registry.get_function(alias), nullptr) << alias;
    // Compares the returned pointers, so the alias must lead to the very same record and not to an
    // equal copy.
    EXPECT_EQ(registry.get_function(alias), registry.get_function(name)) << alias;
    EXPECT_EQ(registry.operators().find(std::string(alias) + "_OP"), nullptr) << alias;
  }
  // DENSE_RANK is declared once: under its own name it is only an alias.
  EXPECT_EQ(registry.get_all_functions().find("WF_DENSE_RANK"), nullptr);
}

TEST_F(Registered, ArrayAggSignaturesPairTheValueWithItsArray) {
  const auto f = dm::get_global_function_registry().get_function("AGG_ARRAY_AGG");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->signatures.size(), 768u);
  for (const auto &s : f->signatures) {
    // The size is asserted first because front and back need a non-empty signature. The first of
    // the nine entries is the type of the aggregated value and the last is the result, so BIGINT
    // has to end in the list type that type_to_typelist gives for BIGINT.
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s.back(), shared::type_to_typelist(s.front()));
    EXPECT_TRUE(s.front() == shared::DataTypeEnum::BIGINT || s.front() == shared::DataTypeEnum::VARCHAR);
  }
}

TEST_F(Registered, KeyedExtremesPrintTheirNumberOfValuesOnlyWhenGiven) {
  for (const char *name : {"MAX_BY", "MIN_BY"}) {
    const auto f = dm::get_global_function_registry().get_function("AGG_" + std::string(name));
    ASSERT_NE(f, nullptr);
    // Gives null when the formatting function is not a formatter reference, hence the ASSERT
    // before its name and arguments are read.
    auto ref = dm::as_formatter_ref(f->formatting_function);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->name(), "format_aggregation");
    // The formatter gets the SQL name, then the list of arguments that are always printed, then
    // the list of those printed only when given. Moving num_values into the first list would
    // change calls that leave it out.
    EXPECT_EQ(ref->args(), (shared::ValueList{shared::Value(name),
                                              shared::Value(shared::ValueList{shared::Value("expr"), shared::Value("expr_min_max")}),
                                              shared::Value(shared::ValueList{shared::Value("num_values")})}));
  }
}

// The listener refuses a window call by the argument range of its keyword;
// the range must be the one the member's templates read.
TEST(WindowTable, ListenerRangesAgreeWithTheArgumentGroups) {
  for (const WindowMember &m : window_members()) {
    const auto range = parser::window_argument_range(m.suffix);
    ASSERT_TRUE(range) << m.suffix;
    // Starts as {0, 0}, which is also the range of the ranking group. A new argument group needs a
    // case of its own below, or its members would be compared with that range.
    std::pair<size_t, size_t> expected;
    switch (m.arguments) {
      case WindowArguments::RANKING: expected = {0, 0}; break;
      // One to three arguments: the expression, then an optional offset and an optional default
      // value, as the documentation of WF_LEAD further down lists them.
      case WindowArguments::OFFSET: expected = {1, 3}; break;
      case WindowArguments::ONE: expected = {1, 1}; break;
      case WindowArguments::TWO: expected = {2, 2}; break;
    }
    EXPECT_EQ(std::make_pair(range->min, range->max), expected) << m.suffix;
  }
  // The keywords that reach a member through an alias.
  EXPECT_EQ(parser::window_argument_range("DENSE_RANK")->max, 0u);
  EXPECT_EQ(parser::window_argument_range("ARBITRARY")->min, 1u);
  EXPECT_FALSE(parser::window_argument_range("APPROX_PERCENTILE"));
  // Every window keyword of the grammar but APPROX_PERCENTILE has a range.
  for (auto keywords : {parser::grammar_aggregate_keywords(), parser::window_only_keywords()})
    for (std::string_view k : keywords)
      if (k != "APPROX_PERCENTILE") EXPECT_TRUE(parser::window_argument_range(k)) << k;
}

TEST(WindowGenerators, NamesDocumentationAndRailroad) {
  // The display name drops the WF_ prefix, even when it occurs twice, and turns RANK_DENSE into
  // the SQL spelling DENSE_RANK. A name without the prefix, such as SUM, is used as it is.
  EXPECT_EQ(get_window_display_name("WF_RANK_DENSE"), "DENSE_RANK() OVER ...");
  EXPECT_EQ(get_window_display_name("WF_LEAD"), "LEAD() OVER ...");
  EXPECT_EQ(get_window_display_name("SUM"), "SUM() OVER ...");
  EXPECT_EQ(get_window_display_name("WF_WF_X"), "X() OVER ...");

  // The arguments stand on one line with both parentheses and in single quotes, unlike the
  // aggregate diagrams; the comparison is exact, so that layout has to be kept.
  EXPECT_EQ(generate_window_function_railroad("WF_LEAD"),
            "\nDiagram(\n  Sequence(\n    Terminal(\"LEAD\"),\n    Terminal(\"(\"),NonTerminal('expr'), "
            "NonTerminal('offset'), NonTerminal('default_value'),Terminal(\")\"),\n    Terminal(\"OVER\"),\n"
            "    Terminal(\"(\"),\n    NonTerminal(\"over_clause\"),\n    Terminal(\")\"),\n  )\n)");
  // Unlike the display name, the diagram prints the suffix exactly as given, so WF_DENSE_RANK and
  // WF_RANK_DENSE give different texts. DENSE_RANK has nothing between its parentheses, since
  // ranking functions take no argument.
  EXPECT_NE(generate_window_function_railroad("WF_DENSE_RANK").find("Terminal(\"DENSE_RANK\"),\n    Terminal(\"(\"),Terminal(\")\")"),
            std::string::npos);
  EXPECT_NE(generate_window_function_railroad("WF_RANK_DENSE").find("Terminal(\"RANK_DENSE\")"), std::string::npos);

  // Ends the parameter list in each of the rows below, after whatever arguments the function
  // itself takes.
  const dm::DocParam over{"over_clause", "OVER CLAUSE", "OVER (PARTITION BY ... ORDER BY ... [FRAME ...])"};
  struct Row {
    std::vector<dm::DocSignature> actual;
    std::vector<dm::DocParam> parameters;
    dm::DocReturn ret;
  };
  // The rows cover the fallbacks. Without a return type and description, WF_SUM gets EXPRESSION
  // and a general sentence, and its empty argument description is replaced too. WF_RANK has only
  // the OVER clause. WF_NTILE keeps its own text about the number of buckets even though another
  // description is passed in.
  const std::vector<Row> rows = {
      {generate_doc_signatures("WF_LEAD", "VARCHAR", "The value from the leading row, or default_value if no such row exists",
                               "Value expression to return"),
       {{"expr", "EXPRESSION", "Value expression to return"},
        {"offset", "BIGINT", "Offset to lead/lag", true},
        {"default_value", "EXPRESSION", "Default value if offset is out of bounds", true},
        over},
       {"VARCHAR", "The value from the leading row, or default_value if no such row exists"}},
      {generate_doc_signatures("WF_SUM", std::nullopt, std::nullopt, ""),
       {{"expr", "EXPRESSION", "Expression to evaluate"}, over},
       {"EXPRESSION", "Result of the window function"}},
      {generate_doc_signatures("WF_RANK", "BIGINT", "The rank of the current row as BIGINT, with gaps for ties"),
       {over},
       {"BIGINT", "The rank of the current row as BIGINT, with gaps for ties"}},
      {generate_doc_signatures("WF_NTILE", std::nullopt, std::nullopt, "ignored"),
       {{"expr", "EXPRESSION", "Number of buckets (must be positive integer)"}, over},
       {"EXPRESSION", "Result of the window function"}},
  };
  for (const Row &r : rows) {
    ASSERT_EQ(r.actual.size(), 1u);
    EXPECT_EQ(r.actual[0], (dm::DocSignature{.parameters = r.parameters, .return_type = r.ret}));
  }

  // The positions don't depend on the function name: any text gives the same ten entries.
  EXPECT_EQ(generate_positions("anything"), generate_positions("WF_LEAD"));
  EXPECT_EQ(generate_positions("x").size(), 10u);
  // The generator accepts only exact names: WF_CORR is not a regression function, REGR_SLOPE lacks
  // the prefix, and the lower-case spelling is not normalised.
  for (const char *name : {"WF_CORR", "REGR_SLOPE", "wf_regr_slope"})
    EXPECT_THROW(generate_regr_window_templates_bigquery(name), std::invalid_argument) << name;
  EXPECT_EQ(generate_regr_window_templates_bigquery("WF_REGR_R2"), generate_regr_window_templates_bigquery("WF_REGR_R2"));
}

// ---- the BigQuery regression formulas, run on DuckDB -------------------------

// NULLs in either column, in pairs that are otherwise complete, and a
// non-zero variance of both variables in every group.
const char *const kRegressionTable =
    "CREATE TABLE t AS SELECT * FROM (VALUES ('a', 1, 1.0, 2.0), ('a', 2, 2.0, NULL), ('a', 3, NULL, 7.0), "
    "('a', 4, 3.0, 5.0), ('a', 5, 5.0, 6.5), ('a', 6, 4.0, 9.0), ('b', 1, 2.0, 1.0), ('b', 2, 4.0, 4.0), "
    "('b', 3, 1.0, NULL), ('b', 4, 7.0, 3.5), ('b', 5, NULL, 2.0), ('b', 6, 3.0, 8.0)) AS t(g, o, x, y)";

// Describes a DOUBLE argument whose SQL text is put into the render as written. It therefore
// serves for a column such as y as well as for a whole condition such as (o <> 4), which is why
// that one brings its own parentheses.
nlohmann::json plain(const char *sql) { return {{"kind", "identifier"}, {"type", "DOUBLE"}, {"name", sql}, {"sql", sql}}; }
// Stands for an argument that the caller left out.
const nlohmann::json kEmpty = {{"kind", "empty"}};

// The BigQuery render of `description`, in DuckDB's spelling of the type.
std::string bigquery_on_duckdb(const nlohmann::json &description) {
  testing::FixtureCase c(description);
  testing::RenderOutcome o = c.render(LanguageEnum::BIGQUERY);
  // An EXPECT, because the ASSERT macros return without a value and can't be used in a function
  // that returns a string. After a failed render the text goes on to the query, with the message
  // already reported.
  EXPECT_EQ(o.kind, testing::RenderOutcome::Kind::Sql) << o.message;
  std::string sql = o.sql;
  // The search resumes where the last replacement was made. DOUBLE does not contain FLOAT64, so
  // the loop moves forward and ends.
  for (size_t at = sql.find("FLOAT64"); at != std::string::npos; at = sql.find("FLOAT64", at)) sql.replace(at, 7, "DOUBLE");
  return sql;
}

// Loads the function library before the first test, since rendering a formula looks up its
// function there.
class BigQueryRegressions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }
};

// Expects a query with exactly two columns, the rendered formula and DuckDB's own function, and
// compares them row by row. The ASSERTs leave only this helper, so the caller's loop continues
// with its next combination.
void expect_same_columns(const std::string &query) {
  // Each call opens its own connection and creates the table there, so no state passes from one
  // query to the next.
  db::Connection connection(db::ConnectionOptions{.locked_down = true});
  connection.execute(kRegressionTable);
  const db::QueryResult r = connection.query(query);
  ASSERT_FALSE(r.rows.empty()) << query;
  size_t compared = 0;
  for (const auto &row : r.rows) {
    ASSERT_EQ(row.size(), 2u);
    // Both columns must be NULL in the same rows. Without this check, a formula that gives NULL
    // where the function gives a number would reach as_float with no number to read.
    ASSERT_EQ(row[0].is_null(), row[1].is_null()) << query;
    if (row[0].is_null()) continue;
    // The two sides reach the result by different arithmetic, so the last bits may differ and
    // exact equality would be too strict.
    EXPECT_NEAR(row[0].as_float(), row[1].as_float(), 1e-9) << query;
    ++compared;
  }
  // Rows in which both sides are NULL count as agreement, so a query giving nothing but NULLs
  // would otherwise pass without a single number compared.
  EXPECT_GT(compared, 0u) << query;
}

// Group a has four complete pairs, and the filter o <> 4 removes (3.0, 5.0). The remaining x
// values 1, 5, 4 and y values 2, 6.5, 9 give a slope of 36.5 / 26, about 1.404. Slope and
// intercept also reveal swapped arguments, which REGR_R2 can't do because it is symmetric in x and
// y.
TEST_F(BigQueryRegressions, AggregateFormulasEqualTheRegressionFunctions) {
  for (const char *name : {"REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"}) {
    for (bool filtered : {false, true}) {
      // The filter goes into the where argument and so becomes part of the formula, while the
      // reference column below uses DuckDB's FILTER clause. The two have to drop the same rows.
      nlohmann::json args = {{"expr_y", plain("y")}, {"expr_x", plain("x")}, {"group_by", kEmpty},
                             {"where", filtered ? plain("(o <> 4)") : kEmpty}};
      const std::string formula = bigquery_on_duckdb(
          {{"id", "c"}, {"function", "AGG_" + std::string(name)}, {"identifier_type", "DOUBLE"}, {"args", args}});
      expect_same_columns("SELECT " + formula + ", " + name + "(y, x)" + (filtered ? " FILTER (WHERE o <> 4)" : "") +
                          " FROM t GROUP BY g ORDER BY g");
    }
  }
}

// No order or frame is given, so every row sees its whole partition, or the whole table when there
// is none. The query keeps all twelve rows, and those with a NULL in x or y still carry the value
// of their window.
TEST_F(BigQueryRegressions, WindowFormulasEqualTheRegressionFunctions) {
  const nlohmann::json partition = {{"kind", "array"}, {"type", "ARRAY<VARCHAR>"}, {"elements", {plain("g")}}};
  for (const char *name : {"REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"}) {
    for (bool partitioned : {false, true}) {
      // The two arguments go into one array, y before x, the order in which the reference call
      // takes them.
      nlohmann::json args = {{"expressions", {{"kind", "array"}, {"type", "ARRAY<DOUBLE>"}, {"elements", {plain("y"), plain("x")}}}},
                             {"partition_by", partitioned ? partition : kEmpty}};
      // The order and frame arguments are all passed as empty, which leaves the window as wide as
      // the plain OVER clause of the reference column.
      for (const char *p : {"order_by", "order_by_asc_desc", "order_by_nulls", "frame_type", "frame_begin",
                            "frame_begin_expr", "frame_end", "frame_end_expr"})
        args[p] = kEmpty;
      const std::string formula = bigquery_on_duckdb({{"id", "w"}, {"function", "WF_" + std::string(name)}, {"args", args}});
      expect_same_columns("SELECT " + formula + ", " + name + "(y, x) OVER (" + (partitioned ? "PARTITION BY g" : "") +
                          ") FROM t ORDER BY g, o");
    }
  }
}

}  // namespace
}  // namespace tarnwick::translator::functions::sql
