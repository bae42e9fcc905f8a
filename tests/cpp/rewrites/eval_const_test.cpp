// Constant evaluation: the literal text of constants, the names a formula
// mentions (and the formulas refused because they would not stay inside
// their parentheses), and the rewrite against a recording nested request
// and a real in-memory DuckDB run.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "components/orchestrator/services.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/rewrite_eval_const.h"
#include "datamodel/types/type_parser.h"
#include "eval_const_doubles.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "shared/temporal.h"

namespace rw = tarnwick::translator::rewrites;
namespace orch = tarnwick::orchestrator;
using namespace tw_test;
using sh::Value;
using Names = std::set<std::string>;

namespace {

// Exact texts matter here, because the rewrite writes them after `NAME :=` in the WITH clause of
// the nested request, where they have to read back as the same constant.
TEST(FormatConstValue, LiteralTexts) {
  // Microseconds in a day. A date counts days since the epoch and a timestamp microseconds, so
  // `jan15 * day` is midnight of 2024-01-15. Adding 3723000001 gives 3600 + 120 + 3 seconds and
  // one microsecond, that is 01:02:03.000001.
  const int64_t day = 86400LL * 1000000LL;
  const int32_t jan15 = static_cast<int32_t>(sh::days_from_civil(2024, 1, 15));
  // Some texts show more than the value: a decimal keeps its trailing zero, a whole double keeps
  // `.0` so that it does not read as an integer, and a quote inside a string is doubled. The
  // interval holds 14 months, 1 day and 1500000 microseconds; 14 months split into 1 year and 2
  // months, the microseconds into 1 second and 500 milliseconds. The flag on a timestamp adds the
  // `+00:00` offset.
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(), "NULL"},
      {Value(true), "TRUE"},
      {Value(false), "FALSE"},
      {Value(int64_t{-42}), "-42"},
      {Value(sh::Decimal{"1.50"}), "1.50"},
      {Value(2.0), "2.0"},
      {Value(1e-05), "1e-05"},
      {Value(1e16), "1e+16"},
      {Value("O'Brien"), "'O''Brien'"},
      {Value(sh::Date{jan15}), "DATE '2024-01-15'"},
      {Value(sh::Timestamp{jan15 * day + 3723000001LL, false}), "TIMESTAMP '2024-01-15 01:02:03.000001'"},
      {Value(sh::Timestamp{jan15 * day, true}), "TIMESTAMP '2024-01-15 00:00:00+00:00'"},
      {Value(sh::Interval{14, 1, 1500000}), "INTERVAL '1 YEARS 2 MONTHS 1 DAYS 1 SECONDS 500 MILLISECONDS'"},
      {Value(sh::ValueList{Value(sh::ValueList{Value(int64_t{1}), Value(int64_t{2})}), Value(sh::ValueList{Value(int64_t{3})})}),
       "ARRAY[ARRAY[1, 2], ARRAY[3]]"},
      {Value(sh::ValueList{}), "ARRAY[]"},
  };
  for (const auto &[value, text] : cases) EXPECT_EQ(rw::format_const_value_for_corvex(value), text);
  // The query language's interval literal has no sign.
  EXPECT_THROW(rw::format_const_value_for_corvex(Value(sh::Interval{0, 0, -1500000})), sh::UserException);
}

// The formatter has to notice the depth itself and throw, since running out of stack cannot be
// caught by a test or a caller.
TEST(FormatConstValue, DeepListsEndInAnErrorNotACrash) {
  Value v(sh::ValueList{});
  // Each pass wraps the list so far in a one-element list, so the innermost empty list ends up
  // 1000 levels down.
  for (int k = 0; k < 1000; ++k) v = Value(sh::ValueList{v});
  EXPECT_THROW(rw::format_const_value_for_corvex(v), sh::ApplicationException);
}

// A name is what the request must supply a value for. Function names such as UPPER, keywords,
// string contents and comment text therefore do not count. The expected names are a set, so order
// and repeats do not matter.
TEST(FormulaIdentifiers, NamesOfWellFormedFormulas) {
  const std::vector<std::pair<std::string, Names>> cases = {
      {"RATE * 4", {"RATE"}},
      {"RATE * 4 + START", {"RATE", "START"}},
      {"1 + 2", {}},
      {"UPPER('a')", {}},
      {"  /* note */ RATE -- the rate\n * 2 ", {"RATE"}},
      {"CASE WHEN FLAG THEN A ELSE B END", {"A", "B", "FLAG"}},
  };
  for (const auto &[formula, names] : cases) {
    SCOPED_TRACE(formula);
    const auto got = rw::extract_identifiers_from_formula(formula);
    // The result tells two cases apart: a present but empty set for a formula without names, such
    // as `1 + 2`, and no value for a refused formula. The assert stops the test before an absent
    // value is dereferenced.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, names);
  }
}

// Formulas are pasted into the nested request between parentheses; none of
// these may close them, add select items or statements, or comment out the
// rest of the request. Each is refused with a warning, as a formula that
// does not parse.
TEST(FormulaIdentifiers, FormulasThatDoNotStayInsideTheirParenthesesAreRefused) {
  // Several of these look balanced once pasted: `1) AS X, (2` would give `(1) AS X, (2) AS F`, two
  // select items instead of one. The trailing `--` comment would swallow the closing parenthesis,
  // whereas the comment in the accepted formula above ends at its newline.
  const std::vector<std::string> refused = {
      "",
      "1 +",
      "1) AS X, (2",
      "1) AS EVAL_CONST_WRAPPER; SELECT (2",
      "1); DROP FEATURE F; SELECT (1",
      "1 2",
      "1 -- the rest of the line",
      "1 /* unclosed",
      "'open",
      "1) AS X FROM T WHERE (1",
  };
  for (const auto &formula : refused) {
    SCOPED_TRACE(formula);
    // Captured anew for each formula, so a warning about an earlier one cannot satisfy the check
    // below.
    sh::log::CapturedLogs logs;
    EXPECT_FALSE(rw::extract_identifiers_from_formula(formula).has_value());
    // X, F and T are offered as known names, so for the formulas that mention only these a false
    // answer comes from the failed parse and not from an unknown name.
    EXPECT_FALSE(rw::formula_is_resolvable(formula, {"X", "F", "T"}));
    bool warned = false;
    // The formula appears in its quoted Python form, and the parser's own error texts after the
    // bracket are left unchecked.
    for (const auto &r : logs.records())
      warned = warned || r.event.starts_with("ANTLR parse failed for formula " + sh::py_repr_str(formula) + ", errors: [");
    EXPECT_TRUE(warned);
  }
}

// Resolvable means that each name in the formula is among the available ones. No names at all
// passes even with nothing available, and an unused name such as START does no harm.
TEST(FormulaIdentifiers, Resolvability) {
  EXPECT_TRUE(rw::formula_is_resolvable("1 + 2", {}));
  EXPECT_TRUE(rw::formula_is_resolvable("RATE * 4", {"RATE", "START"}));
  EXPECT_FALSE(rw::formula_is_resolvable("RATE * OTHER", {"RATE"}));
}

// ---- the rewrite ----

dm::ExprPtr type_lit(const std::string &text) { return dm::Expression::LiteralType(dm::deserialize_type(text)); }

// `formula_param` is written as it stands inside a quoted literal, with inner quotes doubled:
// `UPPER(''a'')` reaches the request as `UPPER('a')`. `type` is the type the query declares for
// the result.
dm::FeaturePtr eval_const(const std::string &name, const std::string &formula_param, const std::string &type) {
  return feature(name, "EVAL_CONST", {{"formula", text(formula_param)}, {"type", type_lit(type)}});
}

// One decimal and one date, so a request that carries both shows two literal forms in its WITH
// clause.
Value constants_rate_start() {
  return Value(sh::ValueMap{{"RATE", Value(sh::Decimal{"0.25"})},
                            {"START", Value(sh::Date{static_cast<int32_t>(sh::days_from_civil(2024, 1, 15))})}});
}

// Each test gets its own fixture, so `requests` starts empty. A test calls `doubles.bind(over)`
// before the rewrite and sets `query_sql`, the SQL whose single row plays the evaluation result.
struct EvalConst : ::testing::Test {
  // The entry's own slots are bound before the override copies the table.
  bool registered = (orch::register_engine_components(), true);
  orch::ServicesOverride over;
  EvalConstDoubles doubles;
};

// Checks that the feature was replaced by a VALUE and returns its literal. The reference points
// into the feature's own parameters, so the set has to outlive it.
const dm::LiteralExpr &value_literal(const dm::LocalFeatures &set, const std::string &name) {
  const dm::FeaturePtr f = set.get(name);
  EXPECT_TRUE(f);
  EXPECT_EQ(f->function, "VALUE");
  return static_cast<const dm::LiteralExpr &>(**f->params.find("value"));
}

// Runs the rewrite expecting it to fail and returns the message of the wrapping error. If nothing
// is thrown the test is marked failed and the empty string returned.
std::string failure_message(dm::LocalFeatures &set) {
  try {
    rw::rewrite_eval_const(set);
  } catch (const sh::UserException &e) {
    EXPECT_EQ(e.code(), rw::codes::kEvalConstEvaluationFailed);
    return e.message();
  }
  ADD_FAILURE() << "expected EVAL-CONST-EVALUATION-FAILED";
  return "";
}

// F is declared DECIMAL(10,2) but evaluates to DECIMAL(4,2) and is still accepted: only the type
// family has to agree.
TEST_F(EvalConst, OneRequestForAllFeaturesWithEveryConstantAndTypedByTheTypeofFamily) {
  doubles.bind(over);
  doubles.query_sql = "SELECT 1.00::DECIMAL(4,2) AS F, 'DECIMAL(4,2)' AS F_TYPE, 'A' AS U, 'VARCHAR' AS U_TYPE";
  auto set = local_set({eval_const("F", "RATE * 4", "DECIMAL(10,2)"), eval_const("U", "UPPER(''a'')", "VARCHAR"),
                        feature("OTHER", "ADD", {{"a", lit(1)}})});
  set->set_const_values(constants_rate_start());
  rw::rewrite_eval_const(*set);

  ASSERT_EQ(doubles.requests.size(), 1u);
  // Each formula appears twice, once for its value and once inside TYPEOF under the name with
  // `_TYPE` appended. START is sent although neither formula uses it.
  EXPECT_EQ(doubles.requests[0].query,
            "WITH RATE := 0.25, START := DATE '2024-01-15' SELECT (RATE * 4) AS F, TYPEOF((RATE * 4)) AS F_TYPE, "
            "(UPPER('a')) AS U, TYPEOF((UPPER('a'))) AS U_TYPE");
  EXPECT_EQ(doubles.requests[0].language, sh::LanguageEnum::DUCKDB);
  EXPECT_EQ(doubles.requests[0].reference, "eval_const_rewrite");

  const auto &f = value_literal(*set, "F");
  EXPECT_EQ(f.value, Value(sh::Decimal{"1.00"}));
  EXPECT_EQ(f.get_type(nullptr)->get_family(), sh::DataTypeEnum::DECIMAL);
  const auto &u = value_literal(*set, "U");
  EXPECT_EQ(u.value, Value("A"));
  EXPECT_TRUE(u.get_type(nullptr)->is_varchar());
  EXPECT_EQ(set->get("OTHER")->function, "ADD");

  // A second run finds only VALUE features: nothing more is evaluated.
  rw::rewrite_eval_const(*set);
  EXPECT_EQ(doubles.requests.size(), 1u);
}

TEST_F(EvalConst, WithoutConstantsTheRequestStartsWithSelect) {
  doubles.bind(over);
  doubles.query_sql = "SELECT 3 AS G, 'BIGINT' AS G_TYPE";
  auto set = local_set({eval_const("G", "1 + 2", "BIGINT")});
  rw::rewrite_eval_const(*set);
  ASSERT_EQ(doubles.requests.size(), 1u);
  EXPECT_EQ(doubles.requests[0].query, "SELECT (1 + 2) AS G, TYPEOF((1 + 2)) AS G_TYPE");
  EXPECT_EQ(value_literal(*set, "G").value, Value(int64_t{3}));
}

// B mentions A, which is a feature of the set and not a constant, so B cannot be resolved and no
// feature is left to ask about.
TEST_F(EvalConst, NothingToEvaluateMakesNoRequest) {
  doubles.bind(over);
  auto set = local_set({feature("A", "ADD", {{"a", lit(1)}}), eval_const("B", "A + 1", "BIGINT")});
  rw::rewrite_eval_const(*set);
  EXPECT_TRUE(doubles.requests.empty());
  EXPECT_EQ(set->get("B")->function, "EVAL_CONST");
}

// A is skipped because OTHER is a feature without a constant value, C because it does not parse.
// Both end up in one log line, and B still gets its value.
TEST_F(EvalConst, UnresolvableFormulasAreSkippedAndLoggedWhileTheOthersAreEvaluated) {
  doubles.bind(over);
  doubles.query_sql = "SELECT 0.50::DECIMAL(4,2) AS B, 'DECIMAL(4,2)' AS B_TYPE";
  auto set = local_set({eval_const("A", "RATE + OTHER", "DECIMAL"), eval_const("B", "RATE * 2", "DECIMAL"),
                        eval_const("C", "1) AS X, (2", "BIGINT"), feature("OTHER", "ADD", {{"a", lit(1)}})});
  set->set_const_values(constants_rate_start());
  sh::log::CapturedLogs logs;
  rw::rewrite_eval_const(*set);
  EXPECT_EQ(logs.find("Skipping EVAL_CONST features with unresolvable dependencies: {'A', 'C'}").size(), 1u);
  EXPECT_EQ(set->get("A")->function, "EVAL_CONST");
  EXPECT_EQ(set->get("C")->function, "EVAL_CONST");
  EXPECT_EQ(value_literal(*set, "B").value, Value(sh::Decimal{"0.50"}));
  ASSERT_EQ(doubles.requests.size(), 1u);
  // The text of a skipped formula must not reach the request, even in part.
  EXPECT_EQ(doubles.requests[0].query.find("AS X"), std::string::npos) << doubles.requests[0].query;
}

// A alone would pass, since BIGINT was declared and returned. It stays an EVAL_CONST because types
// are checked for the whole batch before the first replacement.
TEST_F(EvalConst, ATypeMismatchOnTheSecondFeatureLeavesBothUnreplaced) {
  doubles.bind(over);
  doubles.query_sql = "SELECT 3 AS A, 'BIGINT' AS A_TYPE, 4 AS B, 'BIGINT' AS B_TYPE";
  auto set = local_set({eval_const("A", "1 + 2", "BIGINT"), eval_const("B", "2 + 2", "VARCHAR")});
  const std::string message = failure_message(*set);
  // The inner error is quoted as a Python-style pair of code and message, and the message includes
  // the full evaluation query.
  EXPECT_EQ(message,
            "eval_const evaluation failed with error: ('EVAL-CONST-TYPE-MISMATCH', 'eval_const formula in B "
            "evaluated to BIGINT, expected VARCHAR. Evaluation query: SELECT (1 + 2) AS A, TYPEOF((1 + 2)) AS "
            "A_TYPE, (2 + 2) AS B, TYPEOF((2 + 2)) AS B_TYPE')");
  EXPECT_EQ(set->get("A")->function, "EVAL_CONST");
  EXPECT_EQ(set->get("B")->function, "EVAL_CONST");
}

// Every failure between the request and the last type check becomes one
// error quoting the inner one, and nothing is replaced.
TEST_F(EvalConst, FailuresOfTheEvaluationQuoteTheInnerError) {
  // Each answer breaks a different step: no row, two rows, no `A_TYPE` column, a type name that
  // does not parse, and SQL that DuckDB rejects. The expected texts are prefixes, as the rest may
  // hold parser or database wording.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT 3 AS A, 'BIGINT' AS A_TYPE WHERE false",
       "('EVAL-CONST-EVALUATION-UNEXPECTED-RESULT', 'Expected 1 row, got 0')"},
      {"SELECT 3 AS A, 'BIGINT' AS A_TYPE UNION ALL SELECT 4, 'BIGINT'",
       "('EVAL-CONST-EVALUATION-UNEXPECTED-RESULT', 'Expected 1 row, got 2')"},
      {"SELECT 3 AS A", "'A_TYPE'"},
      {"SELECT 3 AS A, 'NOT A TYPE' AS A_TYPE", "('TYPE-DESERIALIZATION-FAILED'"},
      {"SELECT * FROM no_such_table", "('DUCKDB-QUERY-FAILED', 'An error occurred in the generated DuckDB query."},
  };
  doubles.bind(over);
  for (const auto &[sql, inner] : cases) {
    SCOPED_TRACE(sql);
    doubles.query_sql = sql;
    auto set = local_set({eval_const("A", "1 + 2", "BIGINT")});
    const std::string message = failure_message(*set);
    EXPECT_TRUE(message.starts_with("eval_const evaluation failed with error: " + inner)) << message;
    EXPECT_EQ(set->get("A")->function, "EVAL_CONST");
  }
}

TEST_F(EvalConst, AnUnboundDatabaseSlotFailsTheEvaluationNamingTheSlot) {
  doubles.bind(over);
  // Cleared after `bind`, which fills both slots. The nested request is still answered, so the
  // failure arises only when its SQL is to be run.
  over->query_duckdb_local.clear();
  doubles.query_sql = "SELECT 3 AS A, 'BIGINT' AS A_TYPE";
  auto set = local_set({eval_const("A", "1 + 2", "BIGINT")});
  const std::string message = failure_message(*set);
  EXPECT_NE(message.find("COMPONENT-NOT-REGISTERED"), std::string::npos) << message;
  EXPECT_NE(message.find("query_duckdb_local"), std::string::npos) << message;
}

}  // namespace
