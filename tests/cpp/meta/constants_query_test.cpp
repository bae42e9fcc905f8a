// The constants query and the processed text.
#include <gtest/gtest.h>

#include "components/meta/constants_query.h"
#include "shared/alphanum_hash.h"
#include "meta_support.h"

namespace tarnwick::meta::testing {
namespace {

// Checks how a text with CONST blocks and @ tokens is split into one constants query and a
// processed text. Every test goes through build, which returns the processed text, the query and
// its selected names as plain values to compare. The expected strings fix the order too: block
// definitions come first, then keyset arguments, then what the tokens add. Expression arguments
// get a name hashed from their text, so expected names are either written out or recomputed with
// alphanum_hash.
struct Built {
  std::string text, query;
  std::vector<std::string> names;
};

// An input that defines no constants gives an empty query, which the edge cases compare with "".
Built build(const std::string &text) {
  ConstantsQuery q = process_const_blocks_and_tokens(T(text));
  return {S(q.processed_text), q.query, q.select_variables};
}

TEST(ConstantsQuery, WorkedExamples) {
  // A plain name keeps its name and gains a type entry because a token uses it; the block itself
  // disappears from the text.
  Built a = build("CONST a := 1 SELECT @echo(a)");
  EXPECT_EQ(a.query, "WITH a := 1, a_TYPE := TYPEOF(a) SELECT a, a_TYPE");
  EXPECT_EQ(a.names, (std::vector<std::string>{"a", "a_TYPE"}));
  EXPECT_EQ(a.text, "SELECT @echo(a)");

  // An expression has no name to reuse, so 1 + 2 becomes UNNAMED_ plus its hash. Its type entry is
  // selected before its value, the reverse of a and a_TYPE above, and TYPEOF repeats the
  // expression, not the new name.
  Built b = build("SELECT @echo(1 + 2) AS v");
  EXPECT_EQ(b.query,
            "WITH UNNAMED_SHKF1Q8N := 1 + 2, UNNAMED_SHKF1Q8N_TYPE := TYPEOF(1 + 2) SELECT UNNAMED_SHKF1Q8N_TYPE, "
            "UNNAMED_SHKF1Q8N");
  EXPECT_EQ(b.names, (std::vector<std::string>{"UNNAMED_SHKF1Q8N_TYPE", "UNNAMED_SHKF1Q8N"}));
  EXPECT_EQ(b.text, "SELECT @echo(UNNAMED_SHKF1Q8N) AS v");
}

// A constant that no token uses gets no type entry. Commas inside brackets or quotes do not end a
// definition, and one before SELECT is dropped. Defining a twice keeps both definitions but
// selects a once. A block without := is still cut from the text.
TEST(ConstantsQuery, QueriesOfTheEdgeCases) {
  struct Case {
    std::string text, query, processed;
  };
  const std::vector<Case> cases = {
      {"  SELECT a\n\n\nFROM t  ", "", "SELECT a\nFROM t"},
      {"CONST a := 1, SELECT a", "WITH a := 1 SELECT a", "SELECT a"},
      {"CONST\n  a := 1,\n  b := 2\nSELECT a", "WITH a := 1, b := 2 SELECT a, b", "SELECT a"},
      {"CONST a := f(1, 2), b := 3 SELECT a", "WITH a := f(1, 2), b := 3 SELECT a, b", "SELECT a"},
      {"CONST a := 1; CONST a := 2; SELECT a", "WITH a := 1, a := 2 SELECT a", "SELECT a"},
      {"CONST nothing here; SELECT 1", "", "SELECT 1"},
      {"SELECT @echo(1 + 2), @literal(1 + 2)",
       // The same expression twice is one constant.
       "WITH UNNAMED_SHKF1Q8N := 1 + 2, UNNAMED_SHKF1Q8N_TYPE := TYPEOF(1 + 2) SELECT "
       "UNNAMED_SHKF1Q8N_TYPE, UNNAMED_SHKF1Q8N",
       "SELECT @echo(UNNAMED_SHKF1Q8N), @literal(UNNAMED_SHKF1Q8N)"},
      {"SELECT @ECHO( 1 + 2 ), @ECHO(a)",
       "WITH UNNAMED_SHKF1Q8N := 1 + 2, UNNAMED_SHKF1Q8N_TYPE := TYPEOF(1 + 2), a_TYPE := TYPEOF(a) SELECT "
       "UNNAMED_SHKF1Q8N_TYPE, UNNAMED_SHKF1Q8N, a, a_TYPE",
       "SELECT @echo(UNNAMED_SHKF1Q8N), @ECHO(a)"},
      // The token inside the block goes with the block; the one before it
      // does not move the block's span.
      {"SELECT @echo(1 + 2); CONST b := @echo(c) SELECT b",
       "WITH b := @echo(c), UNNAMED_SHKF1Q8N := 1 + 2, UNNAMED_SHKF1Q8N_TYPE := TYPEOF(1 + 2), c_TYPE := TYPEOF(c) "
       "SELECT b, UNNAMED_SHKF1Q8N_TYPE, UNNAMED_SHKF1Q8N, c, c_TYPE",
       "SELECT @echo(UNNAMED_SHKF1Q8N);  SELECT b"},
      // The keyset arguments first, then the tokens; one definition per argument text.
      {"SELECT @echo(x) FROM @BIND_KEYSET(K, E, 30, f(1)) JOIN @BIND_KEYSET(K, E, 30)",
       "WITH BIND_KEYSET_ARG_" + shared::alphanum_hash("30") + " := 30, BIND_KEYSET_ARG_" +
           shared::alphanum_hash("f(1)") + " := f(1), x_TYPE := TYPEOF(x) SELECT BIND_KEYSET_ARG_" +
           shared::alphanum_hash("30") + ", BIND_KEYSET_ARG_" + shared::alphanum_hash("f(1)") + ", x, x_TYPE",
       "SELECT @echo(x) FROM @BIND_KEYSET(K, E, 30, f(1)) JOIN @BIND_KEYSET(K, E, 30)"},
      // Quoted text keeps its blank lines, its blanks, its commas and its words.
      {"CREATE FEATURES AS SELECT ORDER_CONST + 1 AS Y; SELECT Y", "",
       "CREATE FEATURES AS SELECT ORDER_CONST + 1 AS Y; SELECT Y"},
      {"CONST s := 'a\n\n\nb'; SELECT @literal(s)\n\n\nFROM t",
       "WITH s := 'a\n\n\nb', s_TYPE := TYPEOF(s) SELECT s, s_TYPE", "SELECT @literal(s)\nFROM t"},
      {"CONST a := 'x,  b := y', c := 2; SELECT a", "WITH a := 'x,  b := y', c := 2 SELECT a, c", "SELECT a"},
      {"SELECT 'x\n\n\ny'", "", "SELECT 'x\n\n\ny'"},
  };
  for (const Case &c : cases) {
    Built b = build(c.text);
    EXPECT_EQ(b.query, c.query) << c.text;
    EXPECT_EQ(b.text, c.processed) << c.text;
  }
}

// The outer name is hashed from the inner token as written, before any replacement. The text shows
// the outer name alone, while the inner expression still adds its own pair after the outer one.
TEST(ConstantsQuery, NestedExpressionTokens) {
  Built b = build("@echo(@literal(1 + 2))");
  const std::string outer = "UNNAMED_" + shared::alphanum_hash("@literal(1 + 2)");
  EXPECT_EQ(b.text, "@echo(" + outer + ")");
  EXPECT_EQ(b.names, (std::vector<std::string>{outer + "_TYPE", outer, "UNNAMED_SHKF1Q8N_TYPE", "UNNAMED_SHKF1Q8N"}));

  Built plain = build("@echo(@literal(x))");
  EXPECT_EQ(plain.text, "@echo(UNNAMED_" + shared::alphanum_hash("@literal(x)") + ")");
  EXPECT_EQ(plain.names.back(), "x_TYPE");
}

// Blanks inside an argument count towards the hash, so 1+2 and 1 + 2 are two constants; blanks
// around it are trimmed, and a literal keeps its quotes.
TEST(ConstantsQuery, DottedNameIsAnExpressionAndHashesFollowTheText) {
  EXPECT_EQ(build("@echo(t.a)").text, "@echo(UNNAMED_" + shared::alphanum_hash("t.a") + ")");
  EXPECT_NE(build("@echo(1+2)").text, build("@echo(1 + 2)").text);
  EXPECT_EQ(bind_keyset_arg_name(T("  'O''Brien' ")), "BIND_KEYSET_ARG_" + shared::alphanum_hash("'O''Brien'"));
}

}  // namespace
}  // namespace tarnwick::meta::testing
