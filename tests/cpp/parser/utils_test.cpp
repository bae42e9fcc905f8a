// Query clean-up and the text helpers.
#include <gtest/gtest.h>

#include "components/parser/errors.h"
#include "components/parser/utils.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {
namespace {

using shared::Value;

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(CleanQuery, Table) {
  const std::vector<TextCase> cases = {
      {"select f(x) from t where a = 'It''s' and b = `Def`", "SELECT F(X) FROM T WHERE A = 'It''s' AND B = `Def`"},
      {"select \"Mixed Name\"", "SELECT \"MIXED NAME\""},
      {"select csv(a,b\n1,'x')", "SELECT csv(a,b\n1,'x')"},
      {"f(json(json(x)) + a)", "F(json(json(x)) + A)"},
      {"SELECT A/B/C, 2024/01, NS/F1, MY_NS/F", "SELECT \"A/B\"/C, 2024/01, \"NS/F1\", MY_NS/F"},
      {"select \"ns/f\"", "SELECT \"NS/F\""},
      {"SELECT sum(x) OVER ((PARTITION BY y)) , ((a))", "SELECT SUM(X) OVER ((PARTITION BY Y)) , (A)"},
      {"SELECT x OVER\n((a))", "SELECT X OVER\n(A)"},
      // The empty window stays: "OVER" alone would not parse.
      {"SELECT sum(x) OVER () AS s, f (()) AS g", "SELECT SUM(X) OVER () AS S, F  AS G"},
      {"SELECT sum(x) over  (()) AS s", "SELECT SUM(X) OVER  () AS S"},
      {"  SELECT (()) AS z  ", "SELECT  AS Z"},
      {"select straße", "SELECT STRASSE"},
      {"select é", "SELECT É"},
      // A doubled delimiter at the end of an unclosed string closes it there.
      {"select 'a ''", "SELECT 'a ''"},
      // Mended: quoted text and inline data keep their parentheses.
      {"SELECT '()' AS x", "SELECT '()' AS X"},
      {"SELECT '((a))' AS x", "SELECT '((a))' AS X"},
      {"select csv((a))", "SELECT csv((a))"},
      // Mended: CSV/JSON need a word boundary before the name.
      {"select to_json(myFeat) as j", "SELECT TO_JSON(MYFEAT) AS J"},
      {"select cast_json(v), try_cast_json(w)", "SELECT CAST_JSON(V), TRY_CAST_JSON(W)"},
      // Mended: an apostrophe in a comment opens no string.
      {"select 1 -- it's\n, 'x'", "SELECT 1 -- IT'S\n, 'x'"},
      {"select 1 /* don't */ , 'x'", "SELECT 1 /* DON'T */ , 'x'"},
      // Nor does a comment marker or an apostrophe in a quoted name.
      {"select \"a--b\", 'x', \"it's\", 'y'", "SELECT \"A--B\", 'x', \"IT'S\", 'y'"},
      // A backtick inside an apostrophe string opens nothing.
      {"select 'x`y' , `z`", "SELECT 'x`y' , `z`"},
      // Text that looks like a placeholder is left alone.
      {"select __preserved__0__, 'a'", "SELECT __PRESERVED__0__, 'a'"},
      // Text that is clean already comes back as it is; text that only
      // looks so changes (a comment or a quoted name around an apostrophe
      // opens no string that would hide what follows).
      {"SELECT 'a', `b`, \"C\", X(Y) FROM TABLE(\"T\")", "SELECT 'a', `b`, \"C\", X(Y) FROM TABLE(\"T\")"},
      {"SELECT 1 -- '\n, x, 'A'", "SELECT 1 -- '\n, X, 'A'"},
      {"SELECT \"IT'S\", x, 'A'", "SELECT \"IT'S\", X, 'A'"},
      {"SELECT \"a\", 'b'", "SELECT \"A\", 'b'"},
      {"SELECT NS/F, 'x'", "SELECT \"NS/F\", 'x'"},
      {"SELECT ((A)), F(), 'x'", "SELECT (A), F(), 'x'"},
      {"SELECT X\t", "SELECT X"},
      // One byte to change after a long clean stretch, at the very end.
      {"SELECT A, B, C, D FROM TABLE(T) WHERE X = 1 AND y", "SELECT A, B, C, D FROM TABLE(T) WHERE X = 1 AND Y"},
      {"SELECT A --", "SELECT A --"},
      {"SELECT F((", "SELECT F(("},
      // The names of inline data and of a table call in any case; a letter
      // of a non-ASCII character before the name is part of the word.
      {"select CsV(a), jSoN(b), éjson(c)", "SELECT CsV(a), jSoN(b), ÉJSON(C)"},
      {"select x from table(\"Db\".\"Tab\") t", "SELECT X FROM TABLE(\"Db\".\"Tab\") T"},
  };
  for (const auto &c : cases) EXPECT_EQ(clean_query(c.input), c.expected) << c.input;
}

TEST(RemoveUnnecessaryParentheses, Table) {
  const std::vector<TextCase> cases = {
      {"F(())", "F()"},       {"x = ((1, 2))", "x = (1, 2)"}, {"((( a )))", "( a )"},
      {"_((a))", "_(a)"},     {"\"q\"((1))", "\"q\"((1))"},   {"(())", ""},
      {"X[1]()", "X[1]()"},   {"'(())' (())", "'(())' "},     {"a) + ((b)", "a) + ((b)"},
  };
  for (const auto &c : cases) EXPECT_EQ(remove_unnecessary_parentheses(c.input), c.expected) << c.input;
  // Deep nesting is handled without recursion.
  const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
  EXPECT_EQ(remove_unnecessary_parentheses(deep), "(a)");
}

TEST(TextHelpers, MatchingParen) {
  EXPECT_EQ(find_matching_paren("f(a(b))c", 1), 7);
  EXPECT_EQ(find_matching_paren("f(a(b)c", 1), -1);
  EXPECT_EQ(find_matching_paren("()", 0), 2);
}

TEST(TextHelpers, StripSqlComments) {
  const std::vector<TextCase> cases = {
      {"a /* x -- y */ b", "a /* x"},
      {"-- only", ""},
      {"a\n\n  \n\nb", "a\nb"},
      {"select '--x' , 1", "select '"},
      {"a /* c */ b\n-- d\nc", "a  b\nc"},
  };
  for (const auto &c : cases) EXPECT_EQ(strip_sql_comments(c.input), c.expected) << c.input;
}

TEST(TextHelpers, QuotesParenthesesAndXml) {
  const std::vector<TextCase> quotes = {
      {"'abc'", "abc"}, {"`a'b`", "a''b"}, {"\"a'b\"", "a''b"}, {"'abc`", "'abc`"},
      {"`x``y`", "x``y"}, {"'", ""},      {"", ""},
  };
  for (const auto &c : quotes) EXPECT_EQ(remove_quotes(c.input), c.expected) << c.input;
  try {
    remove_quotes_value(Value(1));
    FAIL();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "IDENTIFIER-TYPE-NOT-VALID");
    EXPECT_EQ(e.message(), "Input must be a string, not int");
  }

  EXPECT_EQ(remove_enclosing_parentheses("(A) + (B)"), "A) + (B");
  EXPECT_EQ(remove_enclosing_parentheses("()"), "");
  EXPECT_EQ(remove_enclosing_parentheses("( (A) )"), " (A) ");

  EXPECT_EQ(xml_encode("a<b & c"), "a&lt;b &amp; c");
  EXPECT_EQ(xml_encode("&lt;"), "&amp;lt;");
  EXPECT_EQ(xml_encode("it's \"x\">"), "it's &quot;x&quot;&gt;");
  EXPECT_TRUE(xml_encode_value(Value()).is_null());
  EXPECT_EQ(xml_encode_value(Value::list({Value("<"), Value("a")})), Value::list({Value("&lt;"), Value("a")}));
  EXPECT_THROW(xml_encode_value(Value::list({Value(1)})), ArgumentTypeError);
  EXPECT_THROW(xml_encode_value(Value(1.5)), shared::ApplicationException);

  EXPECT_TRUE(preceded_by_keyword("over   (", 7, {"OVER"}));
  EXPECT_TRUE(preceded_by_keyword("x_over (", 7, {"OVER"}));  // an underscore counts as a boundary
  EXPECT_FALSE(preceded_by_keyword("xover (", 6, {"OVER"}));
  EXPECT_FALSE(preceded_by_keyword("over\t(", 5, {"OVER"}));
}

}  // namespace
}  // namespace tarnwick::parser

namespace tarnwick::parser {
namespace {

// The parenthesis clean-up as first written: repeat the empty-pair removal
// until nothing changes, and rescan from the start after every inner-pair
// removal. Quadratic, but plainly right; the linear version must agree.
std::string naive_remove_parentheses(std::string s) {
  for (;;) {
    for (bool changed = true; changed;) {
      changed = false;
      std::string out;
      for (size_t i = 0; i < s.size();) {
        if (s[i] == '(' && i + 1 < s.size() && s[i + 1] == ')') {
          const char p = i > 0 ? s[i - 1] : '\0';
          const bool attached = i > 0 && (std::isalnum(static_cast<unsigned char>(p)) || p == '_' || p == '"' ||
                                          p == ')' || p == ']' || preceded_by_keyword(s, i, {"OVER"}));
          if (!attached) {
            i += 2;
            changed = true;
            continue;
          }
        }
        out += s[i++];
      }
      s = out;
    }
    std::vector<size_t> stack;
    bool removed = false;
    for (size_t i = 0; i < s.size() && !removed; ++i) {
      if (s[i] == '(') {
        stack.push_back(i);
      } else if (s[i] == ')' && !stack.empty()) {
        const size_t start = stack.back();
        stack.pop_back();
        if (!(start > 0 && s[start - 1] == '(' && i + 1 < s.size() && s[i + 1] == ')')) continue;
        if (start >= 2 && (std::isalnum(static_cast<unsigned char>(s[start - 2])) || s[start - 2] == '"')) continue;
        if (preceded_by_keyword(s, static_cast<int64_t>(start) - 1, {"OVER"})) continue;
        s.erase(i, 1);
        s.erase(start, 1);
        removed = true;
      }
    }
    if (!removed) return s;
  }
}

TEST(RemoveUnnecessaryParentheses, AgreesWithRescanningVersion) {
  const std::vector<std::string> pieces = {"(", ")", "(", ")", "((", "))", "a", "_", "\"", "]", " ", "OVER ", "F",
                                           "x_over", "\n"};
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>(state >> 33);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const size_t len = next() % 12;
    for (size_t k = 0; k < len; ++k) s += pieces[next() % pieces.size()];
    ASSERT_EQ(remove_unnecessary_parentheses(s), naive_remove_parentheses(s)) << s;
  }
}

}  // namespace
}  // namespace tarnwick::parser
