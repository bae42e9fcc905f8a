// Hybrid SQL rewriter: island forms, translation order and indices.
#include <gtest/gtest.h>

#include "components/orchestrator/hybrid_rewriter.h"
#include "shared/exceptions.h"

namespace tarnwick::orchestrator {
namespace {

// The defaulted comparison lets whole call lists be checked with one EXPECT_EQ, covering content,
// index and order together.
struct Call {
  std::string content;
  int64_t index;
  bool operator==(const Call &) const = default;
};

// Translator that records its calls and answers "T<index>".
struct Recorder {
  // The translator captures this object by pointer, so the recorder must outlive every use of the
  // function it hands out.
  std::vector<Call> calls;
  HybridSQLRewriter::Translator translator() {
    return [this](const std::string &content, int64_t index) {
      calls.push_back({content, index});
      return "T" + std::to_string(index);
    };
  }
};

// Each row gives the query, the rewritten text and the exact translator calls, so it fixes the
// order of translation as well as the result.
TEST(HybridSQLRewriter, RewriteTable) {
  struct Case {
    std::string query;
    std::string expected;
    std::vector<Call> calls;
  };
  // Inner islands go first: in CORVEX( a + CORVEX( b ) ) the b gets index 1, and the outer content
  // is then "a + (T1)" with index 2. Islands in parentheses are numbered before those in comment
  // form, even when they stand later in the text. Quotes do not protect a closing parenthesis, and
  // an island that is never closed stays as written.
  const std::vector<Case> cases = {
      {"SELECT 1", "SELECT 1", {}},
      {"SELECT * FROM CORVEX(SELECT a FROM t) x", "SELECT * FROM (T1) x", {{"SELECT a FROM t", 1}}},
      {"corvex ( b )", "(T1)", {{"b", 1}}},
      {"CORVEX( a + CORVEX( b ) )", "(T2)", {{"b", 1}, {"a + (T1)", 2}}},
      {"SELECT CORVEX(a", "SELECT CORVEX(a", {}},
      {"CORVEX(a CORVEX(b)", "CORVEX(a CORVEX(b)", {}},
      {"CORVEX(SELECT ')' AS x)", "(T1)' AS x)", {{"SELECT '", 1}}},
      {"SELECT a FROM CORVEX /* SELECT f FROM g */", "SELECT a FROM (T1)", {{"SELECT f FROM g", 1}}},
      {"SELECT CORVEX /* open", "SELECT CORVEX /* open", {}},
      {"CORVEX /* x */ AND CORVEX(y)", "(T2) AND (T1)", {{"y", 1}, {"x", 2}}},
      {"CORVEX( x CORVEX /* y */ )", "(T1)", {{"x CORVEX /* y */", 1}}},
      {"CORVEX()", "(T1)", {{"", 1}}},
      {"xCORVEX(a)", "x(T1)", {{"a", 1}}},
      {"CORVEX(a) CORVEX(b) CORVEX/**/", "(T1) (T2) (T3)", {{"a", 1}, {"b", 2}, {"", 3}}},
  };
  for (const auto &c : cases) {
    HybridSQLRewriter rw;
    Recorder rec;
    EXPECT_EQ(rw.rewrite(c.query, rec.translator()), c.expected) << c.query;
    EXPECT_EQ(rec.calls, c.calls) << c.query;
    EXPECT_EQ(rw.count(), static_cast<int64_t>(c.calls.size())) << c.query;
    // Detection has to agree with rewriting: a query counts as hybrid exactly when its row expects
    // at least one translation, so unclosed islands do not qualify.
    EXPECT_EQ(rw.is_hybrid(c.query), !c.calls.empty()) << c.query;
  }
}

TEST(HybridSQLRewriter, TranslatorIsOnlyCalledForIslands) {
  HybridSQLRewriter rw;
  // Calling an empty std::function would throw, so passing none proves that a query without
  // islands never reaches the translator.
  EXPECT_EQ(rw.rewrite("SELECT 1", nullptr), "SELECT 1");
  EXPECT_THROW(rw.rewrite("CORVEX(a) CORVEX(b)",
                          [](const std::string &, int64_t i) -> std::string {
                            if (i == 2) throw std::runtime_error("no");
                            return "x";
                          }),
               std::runtime_error);
  // The count is raised before the translator returns, so it reads 2 although the second call
  // threw.
  EXPECT_EQ(rw.count(), 2);  // the failing island included
}

// Nesting is bounded so that a hostile or runaway text ends in a coded user error with a location
// instead of exhausting the stack. Detection alone already enforces the bound.
TEST(HybridSQLRewriter, DeepNestingIsALocatedError) {
  std::string q;
  for (int i = 0; i < 1000; ++i) q += "CORVEX(";
  q += "a";
  q += std::string(1000, ')');
  HybridSQLRewriter rw;
  try {
    rw.is_hybrid(q);
    FAIL();
  } catch (const shared::UserException &e) {
    EXPECT_EQ(e.code(), "HYBRID-ISLANDS-TOO-DEEP");
    EXPECT_TRUE(e.location().is_list());
  }
  // Within the bound nesting works.
  std::string ok;
  for (int i = 0; i < 50; ++i) ok += "CORVEX(";
  ok += "a" + std::string(50, ')');
  // The translator returns its content unchanged, so each of the 50 levels just loses its keyword:
  // 1 + 49 opening parentheses, the a, and 50 closing ones.
  EXPECT_EQ(rw.rewrite(ok, [](const std::string &c, int64_t) { return c; }), "(" + std::string(49, '(') + "a" +
                                                                                std::string(50, ')'));
}

}  // namespace
}  // namespace tarnwick::orchestrator
