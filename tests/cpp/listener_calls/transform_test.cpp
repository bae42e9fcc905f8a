// TRANSFORM called and chained, the inside of its query, and relations.
#include "case_table.h"

namespace tarnwick::parser::testing {
namespace {

// The five parameters are source, query text, key, imports and method, in this order however the
// clauses are written. A missing KEY or METHOD gives null, but missing imports give an empty list.
// The query is passed as upper-cased text without its parentheses, not as a registered feature.
TEST(Transform, CallForm) {
  expect_calls({
      {"TRANSFORM(a USING (SELECT x))",
       R"j({"function": "TRANSFORM", "params": ["#A", "=SELECT X", null, [], null], "stylistic_form": "OPERATOR"})j"},
      // Clauses in any order; IMPORT lists gathered in written order.
      {"TRANSFORM(a USING (SELECT x) IMPORT i1 KEY k IMPORT i2, i3 METHOD LAMBDA)",
       R"j({"function": "TRANSFORM", "params": ["#A", "=SELECT X", "=K", ["=I1", "=I2", "=I3"], "=LAMBDA"], "stylistic_form": "OPERATOR"})j"},
      // The query text keeps its spacing.
      {"TRANSFORM(a USING (SELECT   x\n  FROM t))",
       R"j({"function": "TRANSFORM", "params": ["#A", "=SELECT   X\n  FROM T", null, [], null], "stylistic_form": "OPERATOR"})j"},
  });
  // Clauses are counted, not compared: METHOD UNNEST written twice is refused although both name
  // the same method.
  expect_errors({
      // With both faults, the METHOD one is raised.
      {"TRANSFORM(a USING (SELECT x) KEY k1 KEY k2 METHOD UNNEST METHOD UNNEST)",
       "TRANSFORM_CUA-METHOD-NOT-SINGLE|TRANSFORM_CUA: METHOD must be a single transform method among UNNEST, "
       "LAMBDA, CORRELATED, ARRAY|1:7-1:77"},
      {"TRANSFORM(a USING (SELECT x) KEY k1 KEY k2)",
       "TRANSFORM_CUA-BY-NOT-SINGLE|TRANSFORM_CUA: KEY must be a single feature identifier|1:7-1:49"},
  });
}

// The three operators must register the same parameters as the call form, so only the stylistic
// form and the key tell them apart.
TEST(Transform, ChainedFormRegistersWhereTheEnclosingExpressionReadsIt) {
  for (const char *op : {".", "->", "|>"}) {
    Walked w = walk_text(std::string("SELECT a") + op + "TRANSFORM(SELECT x FROM t) AS y, z");
    EXPECT_EQ(w.calls(), std::vector<std::string>{R"j(TRANSFORM["#A", "=SELECT X FROM T", null, [], null])j"}) << op;
    // Under the key of the whole chain (base, operator and TRANSFORM),
    // which the enclosing SELECT item reads.
    const std::string chain = std::string("#A") + op + "TRANSFORM(SELECTXFROMT)";
    EXPECT_NE(w.entry("TRANSFORM").find("CHAINED_OPERATOR"), std::string::npos);
    // The key drops the spaces that the query parameter keeps: the parameter reads SELECT X FROM
    // T, while the key ends in TRANSFORM(SELECTXFROMT).
    EXPECT_NE(w.render(w.store->values()).find("\"" + chain + "\": [{\"function\": \"TRANSFORM\""), std::string::npos)
        << w.render(w.store->values());
  }
}

// The chain must be registered before COALESCE looks up its operands. The inner call is therefore
// first in the list and COALESCE second, with the chain's key as an operand.
TEST(Transform, ChainedOverAnExpressionReadsTheRegisteredNode) {
  Walked w = walk_text("SELECT COALESCE(a.TRANSFORM(SELECT x), b)");
  const std::vector<std::string> calls = w.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], R"j(COALESCE_FN[["#A.TRANSFORM(SELECTX)", "#B"]])j");
  EXPECT_EQ(calls[1].find("UNKNOWN"), std::string::npos);
}

// Chains build from left to right: the base of the second TRANSFORM is the key of the whole first
// chain, not "#A".
TEST(Transform, ChainedTwiceReadsTheInnerChain) {
  Walked w = walk_text("SELECT a.TRANSFORM(SELECT x).TRANSFORM(SELECT y)");
  EXPECT_EQ(w.calls(), (std::vector<std::string>{
                           R"j(TRANSFORM["#A", "=SELECT X", null, [], null])j",
                           R"j(TRANSFORM["#A.TRANSFORM(SELECTX)", "=SELECT Y", null, [], null])j"}));
}

// The nested queries hold additions and aliases that would register calls of their own in a plain
// statement, so a count above one means that the inside of a query leaked out.
TEST(Transform, NestedQueriesLeaveNothingInTheStatement) {
  // Both query forms, both TRANSFORM forms, and a TRANSFORM inside the
  // query of another: only the outermost TRANSFORM is registered.
  for (const char *text : {
           "SELECT TRANSFORM(a USING (SELECT x + 1 AS y FROM t))",
           "SELECT TRANSFORM(a USING (WITH q := 1 SELECT x + q AS y))",
           "SELECT a.TRANSFORM(SELECT x + 1 AS y FROM t)",
           "SELECT a.TRANSFORM(WITH q := 1 SELECT x + q AS y)",
           "SELECT TRANSFORM(a USING (SELECT TRANSFORM(b USING (SELECT z)) AS w, x + 1 AS y))",
           "SELECT a.TRANSFORM(SELECT b.TRANSFORM(SELECT z) AS w, x + 1 AS y)",
       }) {
    Walked w = walk_text(text);
    const std::vector<std::string> calls = w.calls();
    ASSERT_EQ(calls.size(), 1u) << text;
    EXPECT_EQ(calls[0].rfind("TRANSFORM[\"#A\"", 0), 0u) << calls[0];
    // The marker for being inside a query must be cleared once the outermost query ends, even
    // after a nested one.
    EXPECT_TRUE(w.store->get_value(AntlrSetValueEnum::INSIDE_SQL_QUERY).is_null()) << text;
    // At most one entry may remain, which leaves room for the statement's own item but not for the
    // aliases inside the query.
    EXPECT_TRUE(w.store->get_values(AntlrSetValueEnum::SELECT_FEATURE).is_null() ||
                w.store->get_values(AntlrSetValueEnum::SELECT_FEATURE).as_map().size() <= 1)
        << text;
  }
}

// Ignoring the inside of a query must end with that query. If it lasted longer, b + 1 would
// register nothing and the list would hold only the TRANSFORM.
TEST(Transform, ItemsAfterANestedTransformQueryAreRecordedAgain) {
  Walked w = walk_text("SELECT a.TRANSFORM(SELECT x), b + 1 AS c");
  const std::vector<std::string> calls = w.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].rfind("ADD", 0), 0u) << calls[1];
}

// An aliased relation is kept whole as its text without spaces, so t1 AS _x becomes T1AS_X and the
// alias is not split off.
TEST(Transform, RelationDefault) {
  Walked w = walk_text("SELECT a FROM t1 AS _x, t2");
  EXPECT_EQ(w.render(w.store->get_values(AntlrSetValueEnum::RELATION_DEFAULT)),
            R"j({"#T1AS_X": {"value": "T1AS_X"}, "#T2": {"value": "T2"}})j");
}

}  // namespace
}  // namespace tarnwick::parser::testing
