// The simple function rule and the conditional rules (CASE_WHEN,
// CASE_WHEN_VALUE, IF).
#include "rules_fixture.h"

namespace tw_inference {
namespace {

class Simple : public ScalarRules {};
class Conditionals : public ScalarRules {};

// The typed inputs the cases below refer to by their type's short name.
std::vector<dm::FeaturePtr> with_inputs(dm::FeaturePtr f) {
  return std::vector<dm::FeaturePtr>{std::move(f),          typed("i", "INT"),          typed("b", "BIGINT"),
          typed("d", "DOUBLE"),  typed("v", "VARCHAR"),      typed("bool", "BOOLEAN"),
          typed("d18", "DECIMAL(18,0)"), typed("d104", "DECIMAL(10,4)"), typed("r", "ROW<a BIGINT, b VARCHAR>"),
          typed("ai", "ARRAY<INT>"), typed("ab", "ARRAY<BIGINT>")};
}

Outcome simple(const std::string &function, std::vector<std::pair<std::string, dm::ExprPtr>> params) {
  return run_rule(&inf::infer_simple_functions, with_inputs(call(function, std::move(params))));
}

TEST_F(Simple, TypesFollowInOneStep) {
  struct Case {
    const char *function;
    std::vector<std::pair<std::string, dm::ExprPtr>> params;
    const char *expected;
  };
  const std::vector<Case> cases = {
      {"NULL", {{"type", empty()}}, "UNSPECIFIED"},
      {"NULL", {{"type", type_lit("BIGINT")}}, "BIGINT"},
      {"NULL", {{"type", lit(3)}}, "NULL-TYPE-EMPTY"},
      {"SEQUENCE", {{"start", id("i")}, {"stop", text("x")}, {"step", empty()}}, "ARRAY<INT>"},
      {"SEQUENCE", {{"start", lit(1)}, {"stop", empty()}, {"step", empty()}}, "SEQUENCE-STOP-EMPTY"},
      {"DIVIDE", {{"expr1", id("b")}, {"expr2", id("b")}}, "DOUBLE"},
      {"DIVIDE", {{"expr1", id("d18")}, {"expr2", id("d104")}}, "DOUBLE"},
      {"TRY_DIVIDE", {{"expr1", id("i")}, {"expr2", id("d104")}}, "DOUBLE"},
      {"MACRO", {{"base", empty()}, {"inputs", empty()}}, "MACRO"},
      {"UDF", {{"config", empty()}}, "UDF"},
      {"PREPARED_STATEMENT", {{"base", empty()}}, "PREPARED_STATEMENT"},
      {"PARENTHESIZED", {{"expr", id("d104")}}, "DECIMAL(10,4)"},
      {"ALIAS", {{"feature", id("r")}}, "ROW<a BIGINT, b VARCHAR>"},
      {"TYPEOF", {{"expr", id("r")}}, "VARCHAR"},
      {"JSON_PARSE_AS", {{"expr", id("v")}, {"as_type", type_lit("ARRAY<BIGINT>")}}, "ARRAY<BIGINT>"},
      {"JSON_PARSE_AS", {{"expr", id("v")}, {"as_type", text("BIGINT")}}, "OUTPUT-TYPE-NOT-TYPE"},
      {"ADD", {{"expr1", id("b")}, {"expr2", id("b")}}, "<none>"},
  };
  for (const Case &c : cases) EXPECT_EQ(outcome_text(simple(c.function, c.params)), c.expected) << c.function;

  EXPECT_EQ(simple("NULL", {{"type", lit(3)}}).error.message,
            "NULL() type parameter must be of type type or empty, got BIGINT");
  EXPECT_EQ(simple("SEQUENCE", {{"start", lit(1)}, {"stop", empty()}}).error.message,
            "SEQUENCE() stop parameter cannot be empty.");
  EXPECT_EQ(simple("MACRO", {{"base", empty()}}).signature, "MACRO.custom.MACRO");
}

TEST_F(Simple, AnAliasGetsItsOwnCopyOfTheType) {
  auto set = typed_set(with_inputs(call("ALIAS", {{"feature", id("r")}})));
  auto ctx = context_for("f", *set);
  EXPECT_NE(inf::infer_simple_functions(ctx)->first, set->get("r")->feature_type);
}

Outcome case_when(std::vector<dm::ExprPtr> when, std::vector<dm::ExprPtr> then, dm::ExprPtr else_ = empty()) {
  return run_rule(&inf::infer_case_when,
               with_inputs(call("CASE_WHEN", {{"when", arr(std::move(when))}, {"then", arr(std::move(then))},
                                              {"else", std::move(else_)}})));
}

TEST_F(Conditionals, CaseWhenWidensItsBranches) {
  struct Case {
    std::vector<dm::ExprPtr> then;
    dm::ExprPtr else_;
    const char *expected;
  };
  const std::vector<Case> cases = {
      {{id("i")}, id("b"), "BIGINT"},
      {{id("d18"), id("d104")}, empty(), "DECIMAL(18,4)"},
      {{id("v")}, empty(), "VARCHAR"},
      {{id("b")}, id("d104"), "CASE_WHEN-MIXED-TYPES"},
      {{id("b")}, id("d"), "CASE_WHEN-MIXED-TYPES"},
      {{id("ai")}, id("ab"), "CASE_WHEN-MIXED-TYPES"},
  };
  for (const Case &c : cases) {
    std::vector<dm::ExprPtr> when(c.then.size(), id("bool"));
    EXPECT_EQ(outcome_text(case_when(when, c.then, c.else_)), c.expected);
  }
  // Every branch is listed, the ELSE last.
  Outcome mixed = case_when({id("bool"), id("bool")}, {id("v"), id("v")}, id("b"));
  EXPECT_EQ(mixed.error.message,
            "CASE WHEN branches must all have the same type: ['VARCHAR', 'VARCHAR', 'BIGINT']");
  EXPECT_EQ(mixed.error.line, 1);
}

TEST_F(Conditionals, CaseWhenShapeErrors) {
  Outcome lengths = case_when({id("bool"), id("bool")}, {id("b"), id("b"), id("b")});
  EXPECT_EQ(lengths.error.code, "CASE_WHEN-WHEN-THEN-LENGTH-MISMATCH");
  EXPECT_EQ(lengths.error.message, "CASE_WHEN() when and then arrays must have the same length, got 2 and 3");
  Outcome none = case_when({}, {});
  EXPECT_EQ(none.error.code, "CASE_WHEN-NO-BRANCH");
  EXPECT_EQ(none.error.message, "CASE_WHEN() needs at least one result");
  EXPECT_EQ(outcome_text(case_when({}, {}, id("b"))), "BIGINT");
}

Outcome case_value(dm::ExprPtr base, dm::ExprPtr values, dm::ExprPtr then, dm::ExprPtr else_ = empty()) {
  return run_rule(&inf::infer_case_when,
               with_inputs(call("CASE_WHEN_VALUE", {{"when_base", std::move(base)}, {"values_to_match", std::move(values)},
                                                    {"then", std::move(then)}, {"else", std::move(else_)}})));
}

TEST_F(Conditionals, CaseWhenValueChecksRunInOrder) {
  struct Case {
    dm::ExprPtr base, values, then;
    const char *code;
    const char *message;
  };
  const std::vector<Case> cases = {
      {id("v"), arr({}), arr({}), "CASE_WHEN_VALUE-VALUES_TO_MATCH-EMPTY",
       "CASE_WHEN_VALUE() values_to_match must hold at least one value"},
      // The type mismatch comes before the length check.
      {id("v"), arr({lit(1), lit(2)}), arr({id("b")}), "CASE_WHEN_VALUE-WHEN_BASE-VALUES_TO_MATCH-TYPE-MISMATCH",
       "CASE_WHEN_VALUE() when_base and values_to_match must have the same type, got VARCHAR and ARRAY<BIGINT>"},
      // No integer widening between the base and the values.
      {id("i"), arr({lit(1)}), arr({id("b")}), "CASE_WHEN_VALUE-WHEN_BASE-VALUES_TO_MATCH-TYPE-MISMATCH",
       "CASE_WHEN_VALUE() when_base and values_to_match must have the same type, got INT and ARRAY<BIGINT>"},
      {id("b"), arr({lit(1), lit(2)}), arr({id("b")}), "CASE_WHEN_VALUE-VALUES_TO_MATCH-THEN-LENGTH-MISMATCH",
       "CASE_WHEN_VALUE() values_to_match and then arrays must have the same length, got 2 and 1"},
      {id("b"), arr({lit(1)}), id("b"), "CASE_WHEN_VALUE-THEN-NOT-ARRAY",
       "CASE_WHEN_VALUE() then must be an array, got BIGINT"},
  };
  for (const Case &c : cases) {
    Outcome o = case_value(c.base, c.values, c.then);
    EXPECT_EQ(o.error.code, c.code);
    EXPECT_EQ(o.error.message, c.message);
  }
  EXPECT_EQ(outcome_text(case_value(id("b"), arr({lit(1), lit(2)}), arr({id("i"), id("b")}), id("i"))), "BIGINT");
}

TEST_F(Conditionals, If) {
  auto if_ = [](dm::ExprPtr condition, dm::ExprPtr t, dm::ExprPtr f) {
    return run_rule(&inf::infer_if, with_inputs(call("IF", {{"condition", std::move(condition)},
                                                         {"true_value", std::move(t)}, {"false_value", std::move(f)}})));
  };
  EXPECT_EQ(outcome_text(if_(id("bool"), id("i"), id("b"))), "BIGINT");
  EXPECT_EQ(outcome_text(if_(id("bool"), id("v"), empty())), "VARCHAR");
  Outcome condition = if_(id("b"), id("b"), id("b"));
  EXPECT_EQ(condition.error.code, "IF-CONDITION-NOT-BOOLEAN");
  EXPECT_EQ(condition.error.message, "IF() condition must be a BOOLEAN");
  EXPECT_EQ(if_(id("bool"), id("v"), id("b")).error.message,
            "IF() true_value and false_value must have the same type: ['VARCHAR', 'BIGINT']");
}

}  // namespace
}  // namespace tw_inference
