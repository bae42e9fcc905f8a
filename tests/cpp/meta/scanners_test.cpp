// Comment blanking, parenthesis matching, the CONST-block, @-token and
// @BIND_KEYSET finders, the blank-line clean-up and the two detectors.
// Positions are code-point indexes: several rows hold non-ASCII text.
#include <gtest/gtest.h>

#include "components/meta/scanners.h"
#include "meta_support.h"

namespace tarnwick::meta::testing {
namespace {

// Checks the scanners that locate constructs in query text without parsing it. The tests run
// tables of cases and compare complete results, with T and S converting between UTF-8 and code
// points. Spans are half-open: the end lies one past the last character. Blanking keeps the length
// and the line feeds, so positions found in blanked text also fit the original. The scanners
// differ in what they skip: CONST blocks in comments or quoted text are not found, @-tokens there
// are.
TEST(BlankSqlComments, CommentsBecomeSpacesAndQuotedTextStays) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"SELECT 1 -- note\nSELECT 2", "SELECT 1        \nSELECT 2"},
      {"a /* x\ny */ b", "a     \n     b"},
      {"/* a /* b */ c */", "             c */"},
      {"-- a /* b\nc */ d", "         \n     d"},
      {"-- a /* b */ c\nd", "              \nd"},
      {"a -- x\r\nb", "a      \nb"},
      {"a /* open", "a /* open"},
      {"a /* open -- x", "a /* open     "},
      // Comment markers inside quoted text are text; quotes in comments are comment.
      {"x := 'a--b', y", "x := 'a--b', y"},
      {"'it''s -- no' -- yes", "'it''s -- no'       "},
      {"`a/*b` /* c */", "`a/*b`        "},
      {"-- it's\nSELECT 'a' -- b", "       \nSELECT 'a'     "},
      {"/* 'x */ 'y'", "         'y'"},
      {"'unclosed -- x", "'unclosed -- x"},
      {"SÉLECT ü -- ß\nx", "SÉLECT ü     \nx"},
  };
  for (const Case &c : cases) EXPECT_EQ(S(blank_sql_comments(T(c.in))), c.out) << c.in;
}

TEST(FindMatchingParentheses, CountsParenthesesOutsideQuotedText) {
  struct Case {
    std::string text;
    int64_t start, expected;
  };
  // The start must be the index of an opening parenthesis; a different character, an index past
  // the end or a missing partner gives -1. In (ü(é)) the partner is at code point 5, where a byte
  // index would be 7.
  const std::vector<Case> cases = {
      {"f(a(b)c)", 1, 7}, {"f(a(b)c)", 0, -1},  {"(a(b)", 0, -1},    {"()", 0, 1},
      {"('(')", 0, 4},    {"(`)`)", 0, 4},      {"('it''s)')", 0, 9}, {"('", 0, -1},
      {"()", 2, -1},      {"()", 7, -1},        {"(ü(é))", 0, 5},     {"x(ü)", 1, 3},
  };
  for (const Case &c : cases)
    EXPECT_EQ(find_matching_parentheses(T(c.text), c.start), c.expected) << c.text << " @" << c.start;
}

TEST(ExtractConstBlocks, SpansAndContents) {
  struct Case {
    std::string text;
    std::vector<std::tuple<int64_t, int64_t, std::string>> blocks;
  };
  // A semicolon right after the definition is part of the span, so the first block ends at 13.
  // SELECT and WITH end a block but stay outside it with the blank before them: const b := 2
  // select b ends at 12. Without a terminator there is no block. Comments are blanked beforehand,
  // which is why one content holds a run of spaces.
  const std::vector<Case> cases = {
      {"CONST a := 1; SELECT @echo(a)", {{0, 13, "a := 1"}}},
      {"CONST a := 1 ;", {{0, 12, "a := 1"}}},
      {"const b := 2 select b", {{0, 12, "b := 2"}}},
      {"CONST a := 1", {}},
      {"CONST a := 1; CONST b := 2", {{0, 13, "a := 1"}}},
      {"-- CONST a := 1;\nCONST b := 2;", {{17, 30, "b := 2"}}},
      {"CONST a := 1 /* x */ + 2;", {{0, 25, "a := 1         + 2"}}},
      {"CONST\n  a := 1,\n  b := 2\nSELECT a", {{0, 24, "a := 1,\n  b := 2"}}},
      {"CONST a := 1 WITH x", {{0, 12, "a := 1"}}},
      {"CONST a := 1; CONST b := 2; SELECT a", {{0, 13, "a := 1"}, {14, 27, "b := 2"}}},
      // Whole words outside quoted text only.
      {"CONST my_selection := 1;", {{0, 24, "my_selection := 1"}}},
      {"CONST a := WITHOUT; SELECT a", {{0, 19, "a := WITHOUT"}}},
      {"CONST x := 'go with it'; SELECT x", {{0, 24, "x := 'go with it'"}}},
      {"CONST x := 'a;b' SELECT x", {{0, 16, "x := 'a;b'"}}},
      {"CONST x := 'a--b';\nSELECT x", {{0, 18, "x := 'a--b'"}}},
      {"MYCONST a := 1;", {}},
      {"SELECT 'CONST a := 1;'", {}},
      {"CREATE FEATURES AS SELECT ORDER_CONST + 1 AS Y; SELECT Y", {}},
      // A lone blank before the terminator is the (empty) definition.
      {"CONST  ;", {{0, 8, ""}}},
      // Letters match as re.IGNORECASE matches them (U+017F is an s).
      {"CON\u017FT a := 1;", {{0, 13, "a := 1"}}},
      {"CONST ü := 'é'; SELECT ü", {{0, 15, "ü := 'é'"}}},
  };
  for (const Case &c : cases) {
    std::vector<std::tuple<int64_t, int64_t, std::string>> got;
    for (const ConstBlock &b : extract_const_blocks(T(c.text))) got.emplace_back(b.start_pos, b.end_pos, S(b.content));
    EXPECT_EQ(got, c.blocks) << c.text;
  }
}

TEST(ExtractAtTokens, RecordsInOrderIncludingNestedOnes) {
  struct Case {
    std::string text;
    std::vector<std::tuple<int64_t, int64_t, std::string, std::string>> tokens;
  };
  // @echo and @LITERAL are found but @Echo is not, and the recorded mode is in lower case either
  // way. A nested token gets its own record after the enclosing one, here 6 to 17 inside 0 to 18.
  const std::vector<Case> cases = {
      {"SELECT @echo(1 + (2)) AS x", {{7, 21, "1 + (2)", "echo"}}},
      {"@LITERAL ('a')", {{0, 14, "'a'", "literal"}}},
      {"@echo()", {{0, 7, "", "echo"}}},
      {"@echo\n(a)", {{0, 9, "a", "echo"}}},
      {"@Echo(x)", {}},
      {"@echo(x", {}},
      {"@echoes(x)", {}},
      {"@echo(@literal(x))", {{0, 18, "@literal(x)", "echo"}, {6, 17, "x", "literal"}}},
      {"-- @echo(a)\n'@literal(b)'", {{3, 11, "a", "echo"}, {13, 24, "b", "literal"}}},
      // A ")" in quoted text does not close the token.
      {"@echo(')') x", {{0, 10, "')'", "echo"}}},
      {"SÉLECT @echo(ü) AS é", {{7, 15, "ü", "echo"}}},
      {"@echo\u3000(a)", {{0, 9, "a", "echo"}}},
  };
  for (const Case &c : cases) {
    std::vector<std::tuple<int64_t, int64_t, std::string, std::string>> got;
    for (const AtToken &t : extract_at_tokens(T(c.text))) got.emplace_back(t.start_pos, t.end_pos, S(t.content), t.mode);
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

TEST(ExtractBindKeysetTokens, NamesEntityAndFurtherArguments) {
  struct Case {
    std::string text;
    std::vector<std::tuple<int64_t, int64_t, std::string, std::string, std::vector<std::string>>> tokens;
  };
  // Name and entity lose their quotes, but blanks within the quotes stay; further arguments keep
  // theirs. An empty argument at the end is dropped, while one in the middle keeps its place and
  // leaves the entity empty. A nested construct is both an argument and a record of its own.
  const std::vector<Case> cases = {
      {"@BIND_KEYSET ( ALL , ORDERS )", {{0, 29, "ALL", "ORDERS", {}}}},
      {"@bind_keyset('all', \"ORDERS\", 30, f(1, 2))", {{0, 42, "all", "ORDERS", {"30", "f(1, 2)"}}}},
      {"@Bind_Keyset(A, B)", {}},
      {"@BIND_KEYSET(A, B", {}},
      {"@BIND_KEYSET(A, B,)", {{0, 19, "A", "B", {}}}},
      {"@BIND_KEYSET(A,,B)", {{0, 18, "A", "", {"B"}}}},
      {"@BIND_KEYSET(' ALL ', ORDERS)", {{0, 29, " ALL ", "ORDERS", {}}}},
      // Commas and parentheses inside quoted text belong to the argument.
      {"@BIND_KEYSET(A, B, 'x,y')", {{0, 25, "A", "B", {"'x,y'"}}}},
      {"@BIND_KEYSET(A, B, ')', 'O''Brien')", {{0, 35, "A", "B", {"')'", "'O''Brien'"}}}},
      {"x @BIND_KEYSET(ü, é, 'ß') y", {{2, 25, "ü", "é", {"'ß'"}}}},
      {"@BIND_KEYSET(A, B, @BIND_KEYSET(C, D))", {{0, 38, "A", "B", {"@BIND_KEYSET(C, D)"}}, {19, 37, "C", "D", {}}}},
  };
  for (const Case &c : cases) {
    std::vector<std::tuple<int64_t, int64_t, std::string, std::string, std::vector<std::string>>> got;
    for (const BindKeysetToken &t : extract_bind_keyset_tokens(T(c.text))) {
      std::vector<std::string> extra;
      for (const Text &a : t.extra_args) extra.push_back(S(a));
      got.emplace_back(t.start_pos, t.end_pos, S(t.keyset_name), S(t.entity_name), extra);
    }
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

// An unclosed construct is skipped silently, but a closed one with too few arguments throws, even
// after a valid one. 'a,b' is a single argument because its comma is quoted.
TEST(ExtractBindKeysetTokens, FewerThanTwoArgumentsIsRefused) {
  for (const auto &[text, message] : std::vector<std::pair<std::string, std::string>>{
           {"@BIND_KEYSET(ALL)", "@bind_keyset expects at least 2 arguments (name, entity), got: ALL"},
           {"@BIND_KEYSET(  )", "@bind_keyset expects at least 2 arguments (name, entity), got: "},
           {"@BIND_KEYSET(A, B) @BIND_KEYSET('a,b')",
            "@bind_keyset expects at least 2 arguments (name, entity), got: 'a,b'"},
       }) {
    auto [code, msg] = coded_error<shared::UserException>([&] { extract_bind_keyset_tokens(T(text)); });
    EXPECT_EQ(code, "META-BIND-KEYSET-INVALID-FORMAT");
    EXPECT_EQ(msg, message);
  }
}

TEST(CollapseBlankLines, RunsOutsideQuotedTextOnly) {
  EXPECT_EQ(S(collapse_blank_lines(T("a\n\n  \n  b"))), "a\n  b");
  EXPECT_EQ(S(collapse_blank_lines(T("a\n \t\nb\n\nc"))), "a\nb\nc");
  EXPECT_EQ(S(collapse_blank_lines(T("SELECT 'x\n\n\ny'\n\n\nFROM t"))), "SELECT 'x\n\n\ny'\nFROM t");
  // The two breaks in a row are inside backquotes, and U+2028 is not taken as a line break, so
  // nothing collapses after the closing backquote.
  EXPECT_EQ(S(collapse_blank_lines(T("`a\n\nb`\u2028\n"))), "`a\n\nb`\u2028\n");
}

TEST(Detectors, MetaprogrammingAndEcho) {
  // CONST in quotes counts here, while the block finder passes over quoted text. @echo does not
  // count, as it has its own detector below. U+0131, the dotless i, matches as an i.
  const std::vector<std::pair<std::string, bool>> has = {
      {"const x := 1; SELECT x", true},     {"SELECT 'CONST'", true},
      {"SELECT 'const'", false},            {"SELECT constant, my_const", false},
      {"SELECT @Literal (x)", true},        {"SELECT @bind_keyset(a, b)", true},
      {"SELECT @literal x", false},         {"SELECT @echo(x)", false},
      {"SELECT *(FEATURES)", false},        {"SELECT @l\u0131teral(x)", true},
  };
  for (const auto &[q, expected] : has) EXPECT_EQ(query_has_metaprogramming(q), expected) << q;
  const std::vector<std::pair<std::string, bool>> echo = {
      {"@ECHO(", true},  {"@Echo (", true},  {"@echo\n(", true},
      {"@echoes(", false}, {"@echo", false}, {"SELECT '@echo('", true},
  };
  for (const auto &[q, expected] : echo) EXPECT_EQ(query_contains_echo(q), expected) << q;
}

TEST(DecodeText, InvalidUtf8IsACodedError) {
  auto [code, msg] = coded_error<shared::UserException>([] { decode_text("SELECT \xff"); });
  EXPECT_EQ(code, "META-INVALID-UTF8");
  // The detectors answer for any bytes.
  EXPECT_TRUE(query_has_metaprogramming("\xff CONST a := 1; SELECT a"));
  // The hex escape ends at the @, which is no hex digit; a letter from a to f there would be read
  // as part of it.
  EXPECT_TRUE(query_contains_echo("\xff@echo(a)"));
}

}  // namespace
}  // namespace tarnwick::meta::testing
