// The aggregate and window rule with its helpers: the output-type table,
// the clause checks and their order, and AGGREGATE groupings.
#include "rules_fixture.h"

namespace tw_inference {
namespace {

// Checks how aggregate and window calls get their result type, at two levels. The plain tests call
// the output-type table directly and hand it a callback that throws, so they see its types and
// errors without a feature around them. The fixture tests build a feature "f" over a small set of
// typed inputs and run the whole rule on it, which adds the clause checks that come before the
// table. Either way an error is caught and compared as data, so one test can hold accepted and
// refused calls side by side.
class Aggregates : public ScalarRules {};

// The table reports errors through a callback of its caller's choosing; this one passes code and
// message on unchanged, so the tests can compare both literally.
const inf::RaiseUserException kRaise = [](const std::string &code, const std::string &message) {
  throw sh::UserException(code, message);
};

// Folds success and failure into one string, a type's text or an error code, so that the case
// table needs a single expected column.
std::string output(const std::string &function, const char *input) {
  std::string out;
  Raised r = raised([&] {
    // A null type stands for a call without an input expression; it is passed as it is and not
    // sent through the type parser.
    dm::TypePtr t = inf::get_function_output_type("f", function, *input ? T(input) : nullptr, kRaise);
    out = t->str();
  });
  return r.code.empty() ? out : r.code;
}

TEST(FunctionOutputType, TableRowByRow) {
  struct Case {
    const char *function, *input, *expected;
  };
  // Three behaviours alternate here: AGG_SUM keeps its input's type, so DECIMAL(10,2) stays
  // DECIMAL(10,2); AGG_AVG turns BIGINT into DOUBLE; AGG_COUNT gives BIGINT even for VARCHAR. A
  // name the table does not know, such as AGG_MEDIAN, ends in FUNCTION-NOT-IMPLEMENTED.
  for (const Case &c : {
           Case{"AGG_ARRAY_AGG", "VARCHAR", "ARRAY<VARCHAR>"},
           Case{"AGG_SUM", "BIGINT", "BIGINT"},
           Case{"AGG_SUM", "DECIMAL(10,2)", "DECIMAL(10,2)"},
           Case{"AGG_SUM", "DOUBLE", "DOUBLE"},
           Case{"AGG_SUM", "VARCHAR", "FUNCTION-NOT-NUMERIC"},
           Case{"AGG_SUM", "", "FUNCTION-NOT-NUMERIC"},
           Case{"AGG_AVG", "BIGINT", "DOUBLE"},
           Case{"AGG_AVG", "BOOLEAN", "FUNCTION-NOT-NUMERIC"},
           Case{"AGG_MAX", "DATE", "DATE"},
           Case{"AGG_MIN_BY", "VARCHAR", "VARCHAR"},
           Case{"AGG_APPROX_PERCENTILE", "DOUBLE", "DOUBLE"},
           Case{"AGG_MAX", "", "FUNCTION-NOT-IMPLEMENTED"},
           Case{"AGG_COUNT", "VARCHAR", "BIGINT"},
           Case{"AGG_COUNT_DISTINCT", "DATE", "BIGINT"},
           Case{"AGG_APPROX_DISTINCT", "", "BIGINT"},
           Case{"AGG_BOOL_OR", "BOOLEAN", "BOOLEAN"},
           Case{"AGG_STDDEV_POP", "BIGINT", "DOUBLE"},
           Case{"AGG_REGR_R2", "BIGINT", "DOUBLE"},
           Case{"WF_RANK", "", "BIGINT"},
           Case{"WF_NTILE", "", "BIGINT"},
           Case{"WF_PERCENT_RANK", "", "DOUBLE"},
           Case{"WF_CUME_DIST", "", "DOUBLE"},
           Case{"WF_LAG", "DATE", "DATE"},
           Case{"WF_NTH_VALUE", "VARCHAR", "VARCHAR"},
           Case{"WF_LEAD", "", "WINDOW-EXPRESSIONS-REQUIRED"},
           Case{"WF_SUM", "INT", "INT"},
           Case{"WF_COUNT", "", "BIGINT"},
           Case{"AGG_MEDIAN", "BIGINT", "FUNCTION-NOT-IMPLEMENTED"},
       })
    EXPECT_EQ(output(c.function, c.input), c.expected) << c.function << "(" << c.input << ")";

  // Collecting values of an unknown type is no error: the result is still an array, and only its
  // element type stays unknown.
  dm::TypePtr unknown_elements = inf::get_function_output_type("f", "AGG_ARRAY_AGG", nullptr, kRaise);
  // An ASSERT, because the next line reads the inner type and makes sense only for an array.
  ASSERT_TRUE(unknown_elements->is_array());
  EXPECT_TRUE(unknown_elements->get_array_inner_type()->is_unknown());
  // The result is the bare name, without the WF_ prefix and without AGG_ in its place.
  EXPECT_EQ(inf::aggregate_function_from_window_function("WF_SUM"), "SUM");
}

TEST(FunctionOutputType, MessagesNameTheKind) {
  auto message = [](const std::string &function, const dm::TypePtr &input) {
    return raised([&] { inf::get_function_output_type("f", function, input, kRaise); }).message;
  };
  // The function's prefix chooses the words "aggregate function" or "window function", while the
  // name itself is printed in full.
  EXPECT_EQ(message("AGG_SUM", T("VARCHAR")),
            "When computing f, aggregate function AGG_SUM only supports numeric types, not "
            "expr_type=ScalarType('VARCHAR')");
  EXPECT_EQ(message("WF_SUM", T("VARCHAR")),
            "When computing f, window function WF_SUM only supports numeric types, not expr_type=ScalarType('VARCHAR')");
  // A null type is rendered as None, and for AGG_MAX it counts as not implemented rather than as
  // not numeric.
  EXPECT_EQ(message("AGG_MAX", nullptr), "When computing f, aggregate function AGG_MAX not implemented for expr_type=None");
  // Unlike the messages above, this one does not mention the feature being computed.
  EXPECT_EQ(message("WF_LAG", nullptr), "Window function WF_LAG requires a non-empty expressions parameter.");
}

// Parameters refer to these inputs by name, so a column used in a test below must be listed here.
// DOUBLE and FLOAT are both present because grouping treats them differently.
std::vector<dm::FeaturePtr> with_inputs(dm::FeaturePtr f) {
  return std::vector<dm::FeaturePtr>{std::move(f),         typed("b", "BIGINT"),  typed("v", "VARCHAR"),
                                     typed("dbl", "DOUBLE"), typed("flt", "FLOAT"), typed("ok", "BOOLEAN")};
}

// Passes on exactly the given parameters and fills in no defaults, so a test decides whether a
// clause is empty or absent.
Outcome aggregate(const std::string &fn, std::vector<std::pair<std::string, dm::ExprPtr>> params) {
  return run_rule(&inf::infer_aggregate_and_window, with_inputs(call(fn, std::move(params))));
}

TEST_F(Aggregates, ClausesAreCheckedFilterFirst) {
  // The parameters are listed with group_by before where, so the filter being checked first cannot
  // come from their order in the call.
  auto sum = [](dm::ExprPtr where, dm::ExprPtr group_by) {
    return aggregate("AGG_SUM", {{"expr", id("b")}, {"group_by", std::move(group_by)}, {"where", std::move(where)}});
  };
  Outcome plain = sum(empty(), empty());
  EXPECT_EQ(plain.type, "BIGINT");
  // The signature joins the function's name, the word "custom" and the result type.
  EXPECT_EQ(plain.signature, "AGG_SUM.custom.BIGINT");
  // A FLOAT key is accepted; the refusal below is for DOUBLE.
  EXPECT_EQ(outcome_text(sum(id("ok"), arr({id("v"), id("flt")}))), "BIGINT");

  Outcome where = sum(id("b"), empty());
  EXPECT_EQ(where.error.code, "AGGREGATE-WHERE-NOT-BOOLEAN");
  EXPECT_EQ(where.error.message, "When computing f, the WHERE clause must be a boolean expression.");
  EXPECT_EQ(where.error.line, 1);
  // The first key is valid, so the check has to go on through the array, and the message names the
  // key at fault.
  Outcome key = sum(empty(), arr({id("v"), id("dbl")}));
  EXPECT_EQ(key.error.code, "AGGREGATE-GROUP-BY-DOUBLE");
  EXPECT_EQ(key.error.message,
            "When computing f, you cannot use feature dbl as aggregation key because it is of type DOUBLE.");
  // Both clauses are wrong here, and the filter's error is the one reported.
  EXPECT_EQ(sum(id("b"), arr({id("dbl")})).error.code, "AGGREGATE-WHERE-NOT-BOOLEAN");
  // Both checks come before the output type.
  EXPECT_EQ(aggregate("AGG_SUM", {{"expr", id("v")}, {"group_by", empty()}, {"where", id("b")}}).error.code,
            "AGGREGATE-WHERE-NOT-BOOLEAN");
  // The same VARCHAR sum with the filter emptied: only now does the error from the output-type
  // table surface.
  EXPECT_EQ(aggregate("AGG_SUM", {{"expr", id("v")}, {"group_by", empty()}, {"where", empty()}}).error.code,
            "FUNCTION-NOT-NUMERIC");
}

TEST_F(Aggregates, TwoArgumentStatisticsReadExprY) {
  // No "expr" parameter at all: reading it would fail.
  Outcome corr = aggregate("AGG_CORR", {{"expr_y", id("v")}, {"expr_x", id("b")}, {"group_by", empty()},
                                        {"where", empty()}});
  // The result is DOUBLE although expr_y is a VARCHAR, so the input's type does not shape this
  // result.
  EXPECT_EQ(corr.type, "DOUBLE");
  EXPECT_EQ(aggregate("AGG_COUNT", {{"expr", id("v")}, {"group_by", empty()}, {"where", empty()}}).type, "BIGINT");
}

TEST_F(Aggregates, WindowFunctions) {
  // Window calls carry neither group_by nor where; the partition defaults to an empty expression.
  auto window = [](const std::string &fn, dm::ExprPtr expressions, dm::ExprPtr partition_by = empty()) {
    return aggregate(fn, {{"expressions", std::move(expressions)}, {"partition_by", std::move(partition_by)}});
  };
  // WF_ROW_NUMBER needs no input, so an empty array and an empty expression are equally good.
  EXPECT_EQ(outcome_text(window("WF_ROW_NUMBER", arr({}))), "BIGINT");
  EXPECT_EQ(outcome_text(window("WF_ROW_NUMBER", empty())), "BIGINT");
  EXPECT_EQ(outcome_text(window("WF_LAG", arr({}))), "WINDOW-EXPRESSIONS-REQUIRED");
  // The first expression gives the type: VARCHAR from "v", whatever the literal after it is.
  EXPECT_EQ(outcome_text(window("WF_LAG", arr({id("v"), lit(1)}))), "VARCHAR");
  Outcome partition = window("WF_ROW_NUMBER", arr({}), arr({id("b"), id("dbl")}));
  EXPECT_EQ(partition.error.code, "WINDOW-PARTITION-BY-DOUBLE");
  EXPECT_EQ(partition.error.message,
            "When computing f, you cannot use feature dbl in PARTITION BY because it is of type DOUBLE.");
  // A function outside this rule is declined, with neither a type nor an error.
  EXPECT_EQ(outcome_text(aggregate("ADD", {{"expr1", id("b")}, {"expr2", id("b")}})), "<none>");
}

TEST_F(Aggregates, AggregateGroupingsAreRowsOfTheirFeatures) {
  auto b = typed("b", "BIGINT");
  // One member is a reference and the other a feature written in place; both become row fields
  // under their own name and type.
  auto set = std::vector<dm::FeaturePtr>{call("AGGREGATE", {{"group_by", empty()},
                                                            {"features", arr({id("b"), dm::Expression::LiteralFeature(
                                                                                          typed("v", "VARCHAR"))})}}),
                                         b, typed("v", "VARCHAR")};
  EXPECT_EQ(run_rule(&inf::infer_aggregate_and_window, set).type, "ROW<b BIGINT, v VARCHAR>");
  Outcome one = aggregate("AGGREGATE", {{"group_by", empty()}, {"features", arr({id("b")})}});
  EXPECT_EQ(one.error.kind, "ApplicationException");
  EXPECT_EQ(one.error.code, "AGGREGATE-SHOULD-HAVE-AT-LEAST-TWO-FEATURES");
  EXPECT_EQ(one.error.message,
            "AGGREGATE() should have at least two features, not one [RowField(name='b', "
            "field_type=ScalarType('BIGINT'))].");
  EXPECT_EQ(one.error.line, std::nullopt);
}

}  // namespace
}  // namespace tw_inference
