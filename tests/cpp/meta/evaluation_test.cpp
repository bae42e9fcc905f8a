// Token replacement, the constant evaluation with its debug record, and the
// nested request of evaluate_query (all collaborators faked but the literal
// writer, which is the engine's own).
#include <gtest/gtest.h>

#include <stdexcept>

#include "components/meta/evaluation.h"
#include "meta_support.h"
#include "shared/pyrepr.h"

namespace tarnwick::meta::testing {
namespace {

using Evaluation = MetaFixture;

// Tests the way from constant definitions to the final text in three layers. Token replacement
// works on a hand-built result row, in which a name stands beside a second entry, the name plus
// _TYPE, that holds its SQL type. The whole evaluation hands one query to a callback that returns
// such a row, then yields the replaced text, the constants and a debug record in the request's
// output namespace. evaluate_query is tested apart, with rebound service functions for the nested
// request, its details and the database query, called in that order.
Value row(std::initializer_list<ValueMap::Entry> entries) { return Value(ValueMap(entries)); }

// Echo inserts a VARCHAR as bare text, while literal writes a value by its type. Inserted text is
// not scanned again: the value of e holds @echo(s), and this stays in the output although the row
// has a value for s.
TEST_F(Evaluation, TokensAreReplacedByTheirValues) {
  // Day 19753 counts from 1970-01-01: 2024-01-01 is day 19723, and 30 days more give the
  // 2024-01-31 expected below.
  const Value r = row({{"n", 5},
                       {"n_TYPE", "BIGINT"},
                       {"s", "it's"},
                       {"s_TYPE", "VARCHAR"},
                       {"d", shared::Date{19753}},
                       {"d_TYPE", "DATE"},
                       {"z", Value()},
                       {"z_TYPE", "BIGINT"},
                       {"e", "@echo(s) AND 1"},
                       {"e_TYPE", "VARCHAR"},
                       {"ü", "ß"},
                       {"ü_TYPE", "VARCHAR"}});
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"SELECT a FROM t", "SELECT a FROM t"},
      {"SELECT @ECHO( e ) FROM t", "SELECT @echo(s) AND 1 FROM t"},
      {"SELECT @literal(s), @LITERAL(s)", "SELECT 'it''s', 'it''s'"},
      {"SELECT @literal(n), @literal(d), @literal(z)", "SELECT 5, DATE '2024-01-31', NULL"},
      {"SÉLECT @echo(ü) AS é, @literal(ü)", "SÉLECT ß AS é, 'ß'"},
  };
  for (const Case &c : cases) EXPECT_EQ(S(replace_at_tokens_with_results(T(c.in), r)), c.out) << c.in;
}

// The name between the parentheses is trimmed before the lookup, while the missing-type message
// quotes the token with its blanks. Lookup is case-sensitive, so N is undefined although n exists.
TEST_F(Evaluation, TokenErrorsInTheirOrder) {
  const Value r = row({{"n", 5}, {"n_TYPE", "BIGINT"}, {"u", 1}});
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"@echo( x )", "META-UNDEFINED-CONSTANT", "Undefined constant: x"},
      {"@echo( u )", "META-MISSING-TYPE-EVALUATION-RESULT",
       "Type information for u not found in evaluation results for @echo( u )"},
      {"@literal(u)", "META-MISSING-TYPE-EVALUATION-RESULT",
       "Type information for u not found in evaluation results for @literal(u)"},
      {"@echo(N)", "META-UNDEFINED-CONSTANT", "Undefined constant: N"},
      {"@echo(n)", "META-ECHO-NOT-VARCHAR", "@echo(n) error: 5 is BIGINT, not VARCHAR"},
      // The last token fails first.
      {"@echo(x) @echo(n)", "META-ECHO-NOT-VARCHAR", "@echo(n) error: 5 is BIGINT, not VARCHAR"},
  };
  for (const auto &[text, code, message] : cases) {
    auto [c, m] = coded_error<shared::UserException>([&] { replace_at_tokens_with_results(T(text), r); });
    EXPECT_EQ(c, code) << text;
    EXPECT_EQ(m, message) << text;
  }
}

TEST_F(Evaluation, ValueTextForms) {
  EXPECT_EQ(value_text(Value("x y")), "x y");
  EXPECT_EQ(value_text(Value(-12)), "-12");
  EXPECT_EQ(value_text(Value(true)), "True");
  EXPECT_EQ(value_text(Value()), "NULL");
  EXPECT_EQ(value_text(Value(shared::Date{0})), "1970-01-01");
  EXPECT_EQ(value_text(Value(1.5)), "1.5");
}

TEST_F(Evaluation, ConstantValuesAndTheDebugRecord) {
  std::vector<std::string> queries;
  auto evaluate = [&](const std::string &q) {
    queries.push_back(q);
    // The row carries more than the query asks for, so that the filter on the constants shows: the
    // names ending in _TYPE and UNNAMED_X are dropped, while BIND_KEYSET_ARG_Y is kept.
    return row({{"a", 1}, {"MY_TYPE", 2}, {"UNNAMED_X", 3}, {"BIND_KEYSET_ARG_Y", "y"}, {"a_TYPE", "BIGINT"},
                {"t", "T"}, {"t_TYPE", "VARCHAR"}});
  };
  const std::string text = "CONST a := 1; SELECT @echo(t) FROM t";
  auto [final_text, consts] = process_text_with_evaluation_and_store_constants(T(text), evaluate);
  EXPECT_EQ(S(final_text), "SELECT T FROM t");
  // One query covers both sources: the CONST definition goes into WITH as written, and the token
  // adds t together with a TYPEOF entry for it. The constant a, which no token uses, is selected
  // without a type.
  EXPECT_EQ(queries, std::vector<std::string>{"WITH a := 1, t_TYPE := TYPEOF(t) SELECT a, t, t_TYPE"});
  EXPECT_EQ(consts, row({{"a", 1}, {"BIND_KEYSET_ARG_Y", "y"}, {"t", "T"}}));

  const Value debug = output_entry("metaprogramming_debug");
  EXPECT_EQ(keys(debug), (std::vector<std::string>{"original_text", "const_blocks_found", "at_tokens_found",
                                                   "processed_text", "evaluation_query", "select_variables",
                                                   "evaluation_results", "const_values_extracted", "final_text"}));
  const ValueMap &d = debug.as_map();
  EXPECT_EQ(d.at("original_text"), Value(text));
  // Spans count in the original text. The block covers 0 to 13 with its semicolon; the token
  // starts at 21, though it stands at 7 in processed_text, where the block is gone.
  EXPECT_EQ(d.at("const_blocks_found"), Value::list({row({{"start", 0}, {"end", 13}, {"content", "a := 1"}})}));
  EXPECT_EQ(d.at("at_tokens_found"),
            Value::list({row({{"start", 21}, {"end", 29}, {"content", "t"}, {"mode", "echo"}})}));
  EXPECT_EQ(d.at("processed_text"), Value("SELECT @echo(t) FROM t"));
  EXPECT_EQ(d.at("select_variables"), Value::list({"a", "t", "t_TYPE"}));
  EXPECT_EQ(d.at("const_values_extracted"), consts);
  EXPECT_EQ(d.at("final_text"), Value("SELECT T FROM t"));
  EXPECT_EQ(S(process_text_with_evaluation(T(text), evaluate)), "SELECT T FROM t");
}

TEST_F(Evaluation, NothingToEvaluateAndFailuresLeaveNoRecord) {
  int calls = 0;
  auto evaluate = [&](const std::string &) {
    ++calls;
    return row({{"x", 1}});
  };
  auto [text, consts] = process_text_with_evaluation_and_store_constants(T("CONST ;\n\n\nSELECT 1 "), evaluate);
  EXPECT_EQ(S(text), "SELECT 1");
  EXPECT_EQ(consts, Value::map());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(output_entry("metaprogramming_debug"), row({{"no_query", "No constants or tokens to process"}}));

  // The first half left a record behind, and without this reset the null check at the end would
  // find it. The stack is set again, as in SetUp, because output_entry looks in the default
  // namespace.
  shared::reset_context_vars();
  shared::set_output_data_stack("default");
  auto [code, message] = coded_error<shared::UserException>(
      [&] { process_text_with_evaluation_and_store_constants(T("SELECT @echo(y)"), evaluate); });
  EXPECT_EQ(code, "META-UNDEFINED-CONSTANT");
  EXPECT_TRUE(output_entry("metaprogramming_debug").is_null());
}

TEST_F(Evaluation, EvaluateQueryRunsOneNestedRequestAndItsSql) {
  std::vector<std::string> calls;
  // The database fake captures rows by reference, so later assignments change its answer without a
  // new bind.
  Value rows = Value::list({row({{"a", 1}})});
  table().safe_query_tw_helper.bind([&](const orchestrator::RequestArgs &args) {
    calls.push_back("nested " + args.query + " " + std::string(shared::enum_name(args.language)) + " " +
                    args.reference.value_or("-"));
    return row({{"data", row({{"default.meta_evaluation", row({{"query_sql", "SELECT 1 AS a"}})}})},
                {"reference", "default.meta_evaluation"}});
  });
  table().get_details_from_response.bind([&](const Value &response, const std::optional<std::string> &ref) {
    calls.push_back(ref ? "details " + *ref : "details");
    return response.as_map().at("data").as_map().at("default.meta_evaluation");
  });
  table().query_duckdb.bind([&](const std::string &sql) {
    calls.push_back("duckdb " + sql);
    return rows;
  });
  EXPECT_EQ(evaluate_query("SELECT 1 AS a"), row({{"a", 1}}));
  EXPECT_EQ(calls, (std::vector<std::string>{"nested SELECT 1 AS a DUCKDB meta_evaluation", "details",
                                             "duckdb SELECT 1 AS a"}));

  // The message quotes the SQL that the nested request produced, not the argument: the calls below
  // pass q, yet the text names SELECT 1 AS a.
  const std::string prefix = "Meta query evaluation failed for query: SELECT 1 AS a with error: ";
  // Exactly one row is valid, so the counts on both sides of it are tried. The inner error appears
  // in the outer message as a pair of code and text.
  for (size_t n : {0u, 2u}) {
    rows = Value::list(ValueList(n, row({{"a", 1}})));
    auto [code, message] = coded_error<shared::UserException>([&] { evaluate_query("q"); });
    EXPECT_EQ(code, "META-QUERY-EVALUATION-FAILED");
    EXPECT_EQ(message, prefix + "('META-QUERY-EVALUATION-UNEXPECTED-RESULT', 'Expected 1 row, got " +
                           std::to_string(n) + "')");
  }
  table().query_duckdb.bind([](const std::string &) -> Value {
    throw shared::ApplicationException("DUCKDB-QUERY-FAILED", "refused");
  });
  // The database refusing the user's constants is the user's error.
  auto [code, message] = coded_error<shared::UserException>([&] { evaluate_query("q"); });
  EXPECT_EQ(code, "META-QUERY-EVALUATION-FAILED");
  EXPECT_EQ(message, prefix + "('DUCKDB-QUERY-FAILED', 'refused')");
  // A failure that is no coded error stays the engine's.
  table().query_duckdb.bind([](const std::string &) -> Value { throw std::runtime_error("lost"); });
  EXPECT_EQ(coded_error<shared::ApplicationException>([&] { evaluate_query("q"); }).second, prefix + "lost");

  // The nested request's own failure passes unchanged.
  table().safe_query_tw_helper.bind([](const orchestrator::RequestArgs &) -> Value {
    throw shared::UserException("INTERNAL-NESTED-QUERY-FAILED", "nested");
  });
  EXPECT_EQ(coded_error<shared::UserException>([&] { evaluate_query("q"); }).first, "INTERNAL-NESTED-QUERY-FAILED");
}

// A failed evaluation points at the constants of the text: the first CONST
// block, else the first @-token.
TEST_F(Evaluation, FailedEvaluationIsLocatedOnTheConstants) {
  // The error is thrown without a location, so one found afterwards was added by the evaluation.
  auto failing = [](const std::string &) -> Value {
    throw shared::UserException("META-QUERY-EVALUATION-FAILED", "Meta query evaluation failed");
  };
  struct Case {
    std::string text, location;
  };
  // Lines count from 1 and columns from 0. In the first text CONST follows two blanks on the
  // second line, hence column 2, and the token after it is passed over; in the second text the @
  // is at index 15.
  const std::vector<Case> cases = {
      {"SELECT 1 AS Y\n  CONST a := 1 / 0 SELECT @literal(a) AS X", "[Location(line=2, column=2)]"},
      {"SELECT 1 AS Y, @literal(1 / 0) AS X", "[Location(line=1, column=15)]"},
  };
  for (const Case &c : cases) {
    // coded_error returns only code and message, so reading the location needs a catch of its own.
    // ADD_FAILURE stops a call that returns normally from passing unnoticed.
    try {
      process_text_with_evaluation_and_store_constants(T(c.text), failing);
      ADD_FAILURE() << c.text;
    } catch (const shared::UserException &e) {
      EXPECT_EQ(e.code(), "META-QUERY-EVALUATION-FAILED");
      EXPECT_EQ(e.message(), "Meta query evaluation failed");
      EXPECT_EQ(shared::py_repr(e.location()), c.location) << c.text;
    }
  }
  // Other errors of the evaluation pass as they are.
  auto undefined = [](const std::string &) -> Value { throw shared::UserException("OTHER", "m"); };
  try {
    process_text_with_evaluation_and_store_constants(T("CONST a := 1 SELECT @literal(a)"), undefined);
    ADD_FAILURE();
  } catch (const shared::UserException &e) {
    EXPECT_TRUE(e.location().is_null());
  }
}

}  // namespace
}  // namespace tarnwick::meta::testing
