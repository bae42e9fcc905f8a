// The layout of a statement's own text: where lines break, what stays as
// written, and that the layout of a layout is itself.
#include <gtest/gtest.h>

#include <string>

#include "components/translator/format/text_layout.h"

namespace tarnwick::format {
namespace {

std::string joined(const std::string &text, bool drop_format = false) {
  std::string out;
  for (const std::string &s : layout_statement_texts(text, drop_format)) out += (out.empty() ? "" : "\n") + s;
  return out;
}

TEST(TextLayout, CasesAndTheirFixedPoint) {
  const struct {
    const char *name, *text, *expected;
  } cases[] = {
      {"clauses and items", "select a,b+1 as c,(SELECT  x FROM u) from t where a > 1 order by a desc, c limit 3",
       "SELECT\n    a,\n    b+1 as c,\n    (SELECT  x FROM u)\nFROM t\nWHERE a > 1\nORDER BY\n    a desc,\n    c\nLIMIT 3"},
      {"named query", "WITH A AS (SELECT 1) SELECT A", "WITH A AS (SELECT 1)\nSELECT A"},
      {"heads of two words and option blocks", "EXPLAIN (language trino) SELECT TRACE a FOR CROSS b := 1, c := 2",
       "EXPLAIN (language trino)\nSELECT TRACE a\nFOR CROSS\n    b := 1,\n    c := 2"},
      // The same words inside an item begin no clause; a GROUP BY list is
      // one item up to its AS.
      {"words inside items",
       "SELECT SUM(x) GROUP BY a, b AS s, y IS DISTINCT FROM z AS d FOR BIND_VALUES(ARRAY[1]) WITH ORDINALITY AS (v, i)",
       "SELECT\n    SUM(x) GROUP BY a, b AS s,\n    y IS DISTINCT FROM z AS d\n"
       "FOR BIND_VALUES(ARRAY[1]) WITH ORDINALITY AS (v, i)"},
      // Inline data and foreign SQL keep their line breaks and blanks.
      {"brackets as written", "SELECT a FOR (k, v) := BIND_SQL(SELECT  1,\n 2), b := 'x  y'",
       "SELECT a\nFOR\n    (k, v) := BIND_SQL(SELECT  1,\n 2),\n    b := 'x  y'"},
      {"quotes hold brackets and comment marks", "SELECT ')--' AS \"a (\", `b -- c` AS d",
       "SELECT\n    ')--' AS \"a (\",\n    `b -- c` AS d"},
      // Comments stay with the item, the statement or the line they end.
      {"comments", "-- lead\nSELECT a, -- on a\n b /* on b */, c -- on c\n; -- after\n-- own line\nSELECT 1",
       "-- lead\nSELECT\n    a, -- on a\n    b, /* on b */\n    c; -- on c\n-- after\n-- own line\nSELECT 1"},
      {"a line comment in a one-item clause", "SELECT a -- why\nFROM t", "SELECT\n    a -- why\nFROM t"},
      {"statements", "USE o;SELECT o.a;  ;SELECT b", "USE o;\nSELECT o.a;\n;\nSELECT b"},
      {"trailing comma", "SELECT a, b, FROM t", "SELECT\n    a,\n    b,\nFROM t"},
      {"unclosed bracket", "SELECT f(a, b FROM t", "SELECT f(a, b FROM t"},
      {"no clause", "(SELECT a FROM t ORDER BY 4)", "(SELECT a FROM t ORDER BY 4)"},
  };
  for (const auto &c : cases) {
    const std::string once = joined(c.text);
    EXPECT_EQ(once, c.expected) << c.name;
    EXPECT_EQ(joined(once), once) << c.name << ": the layout of the layout differs";
  }
}

TEST(TextLayout, FormatPrefixIsLeftOutOnRequest) {
  EXPECT_EQ(joined("FORMAT (WIDTH(40)) SELECT a; USE o", true), "SELECT a;\nUSE o");
  EXPECT_EQ(joined("/* c */ FORMAT SELECT a", true), "/* c */\nSELECT a");
  // A parenthesised query after FORMAT is the statement, no option block.
  EXPECT_EQ(joined("FORMAT (SELECT a)", true), "(SELECT a)");
  EXPECT_EQ(joined("FORMAT (WIDTH(40)) SELECT a"), "FORMAT (WIDTH(40))\nSELECT a");
}

TEST(TextLayout, DeepBracketsCostNoStack) {
  const std::string deep = "SELECT " + std::string(200000, '(') + "1" + std::string(200000, ')');
  EXPECT_EQ(joined(deep), deep);
}

}  // namespace
}  // namespace tarnwick::format
