// PREPARED_STATEMENT, MACRO, VARIANT, RELATED, CARRY and EXTEND.
#include "case_table.h"

namespace tarnwick::parser::testing {
namespace {

// PREPARED_STATEMENT keeps two parallel lists, names and positions counted from 1, so both must
// have the same length. LOGGING_LEVEL adds a fourth parameter only when it is written; without it
// there are three, with no null in its place. MACRO has no positions and keeps duplicates, so A, A
// stays two names. In VARIANT the replaced features are plain names, while the replacements refer
// to registered features.
TEST(Reuse, PreparedStatementMacroVariant) {
  expect_calls({
      // The tuple's two features share position 2.
      {"PREPARED_STATEMENT(F USING INPUTS A, (B, C), D)",
       R"j({"function": "PREPARED_STATEMENT", "params": ["#F", ["=A", "=B", "=C", "=D"], ["=1", "=2", "=2", "=3"]], "stylistic_form": "SPECIAL"})j"},
      {"PREPARED_STATEMENT(F USING INPUT A)",
       R"j({"function": "PREPARED_STATEMENT", "params": ["#F", ["=A"], ["=1"]], "stylistic_form": "SPECIAL"})j"},
      {"PREPARED_STATEMENT(F USING PARAMS A)",
       R"j({"function": "PREPARED_STATEMENT", "params": ["#F", ["=A"], ["=1"]], "stylistic_form": "SPECIAL"})j"},
      {"PREPARED_STATEMENT(F USING INPUT A WITH (LOGGING_LEVEL = 'DEBUG'))",
       R"j({"function": "PREPARED_STATEMENT", "params": ["#F", ["=A"], ["=1"], "#'DEBUG'"], "stylistic_form": "SPECIAL"})j"},
      {"MACRO(G USING INPUTS A, A)",
       R"j({"function": "MACRO", "params": ["#G", ["=A", "=A"]], "stylistic_form": "SPECIAL"})j"},
      // Lengths are not compared here.
      {"VARIANT(G REPLACING FEATURES A, B WITH X)",
       R"j({"function": "VARIANT", "params": ["#G", ["=A", "=B"], ["#X"]], "stylistic_form": "SPECIAL"})j"},
      {"VARIANT(G REPLACING FEATURE A WITH X)",
       R"j({"function": "VARIANT", "params": ["#G", ["=A"], ["#X"]], "stylistic_form": "SPECIAL"})j"},
      {"MACRO(G USING INPUT NS.A)", R"j({"function": "MACRO", "params": ["#G", ["=NS.A"]], "stylistic_form": "SPECIAL"})j"},
  });
  // One valid property does not excuse an unknown one beside it. The location covers the whole
  // construct, from column 7 to its closing parenthesis at 83, not just the property.
  expect_errors({{"PREPARED_STATEMENT(F USING INPUT A WITH (LOGGING_LEVEL = 'DEBUG', OTHER = 1))",
                  "SOURCE-FUNCTION-INVALID-PROPERTIES|Invalid property OTHER. Valid properties are: "
                  "LOGGING_LEVEL|1:7-1:83"}});
}

// EXTEND has five parameters whatever is written: base, added features, their aliases, VIA and
// BIND TO. Absent clauses give empty lists, not null, but an absent alias gives null so that
// aliases stay aligned with features: f, g AS n gives [null, "#N"]. CARRY aligns its aliases in
// the same way and puts the INTO target first, though it is written last. A nested construct is
// referred to by its text without spaces.
TEST(Composition, RelatedCarryExtend) {
  expect_calls({
      // (base, add): the reverse of the written order.
      {"RELATED(f VIA k)", R"j({"function": "RELATED", "params": ["#K", "#F"], "stylistic_form": "SPECIAL"})j"},
      {"CARRY(a, b AS n, c INTO rs)",
       R"j({"function": "CARRY", "params": ["#RS", ["#A", "#B", "#C"], [null, "#N", null]], "stylistic_form": "SPECIAL"})j"},
      {"EXTEND(r WITH f)",
       R"j({"function": "EXTEND", "params": ["#R", ["#F"], [null], [], []], "stylistic_form": "SPECIAL"})j"},
      {"EXTEND(r WITH f AS n VIA k1, k2)",
       R"j({"function": "EXTEND", "params": ["#R", ["#F"], ["#N"], ["#K1", "#K2"], []], "stylistic_form": "SPECIAL"})j"},
      {"EXTEND(r WITH f, g AS n VIA k BIND TO q)",
       R"j({"function": "EXTEND", "params": ["#R", ["#F", "#G"], [null, "#N"], ["#K"], ["#Q"]], "stylistic_form": "SPECIAL"})j"},
      // The inner construct exits, and registers, first.
      {"EXTEND(EXTEND(r WITH f) WITH g)",
       R"j({"function": "EXTEND", "params": ["#EXTEND(RWITHF)", ["#G"], [null], [], []], "stylistic_form": "SPECIAL"})j"},
  });
}

}  // namespace
}  // namespace tarnwick::parser::testing
