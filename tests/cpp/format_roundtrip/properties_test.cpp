// FORMAT's two properties, at widths 20, 40, 80 and 200, over the
// listener's golden corpus, the parse-shape rows and texts added until every
// construct formatter is reached:
//   - idempotence: FORMAT(FORMAT(q)) == FORMAT(q);
//   - round trip: FORMAT(q) parses to the same action records and feature
//     graph as q, once positions, comments, stylistic details and node keys
//     are set aside.
// FORMAT FIX is held to its own property: its text parses and is a fixed
// point of FORMAT FIX.
#include <gtest/gtest.h>

#include <map>

#include "components/actions/format_features.h"
#include "components/orchestrator/services.h"
#include "format_support.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

namespace tarnwick::format::roundtrip {
namespace {

constexpr int64_t kWidths[] = {20, 40, 80, 200};

class FormatProperties : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_engine_once(); }
  void SetUp() override { shared::reset_context_vars(); }
  void TearDown() override { shared::reset_context_vars(); }

  // Each text is laid out as expected, and the layout holds both properties.
  template <typename Cases>
  void expect_layouts(const Cases &cases) {
    for (const auto &[text, expected] : cases) {
      EXPECT_EQ(format_query(text), std::optional<std::string>(expected)) << text;
      EXPECT_TRUE(check(text, true)) << text;
    }
  }

  // Checks both properties for one text; returns whether FORMAT formats it.
  // A text that is not read is no failure unless `must_format`.
  bool check(const std::string &text, bool must_format, std::set<std::string> *reached = nullptr) {
    Parsed first;
    try {
      first = parse_and_extract(text);
    } catch (const shared::UserException &e) {
      if (must_format) ADD_FAILURE() << text << "\nis refused: " << e.code() << " " << e.message();
      return false;
    }
    if (reached) reached->merge(formatters_reached(*first.details));
    const std::string actions = normalised_actions(*first.actions);
    const std::string graph = normalised_graph(*first.details);
    for (int64_t width : kWidths) {
      std::optional<std::string> out;
      try {
        out = format_parsed(first, {width});
      } catch (const std::exception &e) {
        ADD_FAILURE() << text << "\n@" << width << " cannot be formatted: " << e.what();
        return false;
      }
      if (!out) {
        if (must_format) ADD_FAILURE() << text << "\nis left alone by FORMAT";
        return false;
      }
      Parsed again;
      try {
        again = parse_and_extract(*out);
      } catch (const std::exception &e) {
        ADD_FAILURE() << text << "\n@" << width << " formats as\n" << *out << "\nwhich is refused: " << e.what();
        continue;
      }
      EXPECT_EQ(normalised_actions(*again.actions), actions) << text << "\n@" << width << " formats as\n" << *out;
      EXPECT_EQ(normalised_graph(*again.details), graph) << text << "\n@" << width << " formats as\n" << *out;
      EXPECT_EQ(format_parsed(again, {width}), out) << text << "\n@" << width << ": FORMAT is not idempotent";
    }
    return true;
  }

  // FORMAT's whole answer, as `corvex format` gives it: not the unchanged
  // answer, the same records again, and its own answer.
  bool check_answer(const std::string &text) {
    Parsed first, again;
    const std::string answer = format_answer_of(text, {}, &first);
    if (answer.starts_with(actions::kUnchangedPrefix)) {
      ADD_FAILURE() << text << "\nis answered unchanged";
      return false;
    }
    std::string twice;
    try {
      twice = format_answer_of(answer, {}, &again);
    } catch (const std::exception &e) {
      ADD_FAILURE() << text << "\nanswers\n" << answer << "\nwhich is refused: " << e.what();
      return false;
    }
    EXPECT_EQ(twice, answer) << text << ": FORMAT is not idempotent";
    EXPECT_EQ(normalised_actions(*again.actions), normalised_actions(*first.actions)) << text << "\nanswers\n" << answer;
    return twice == answer;
  }
};

TEST_F(FormatProperties, ListenerCorpus) {
  int formatted = 0;
  for (const CorpusText &c : listener_corpus())
    if (c.parses && check(c.text, false)) ++formatted;
  EXPECT_GT(formatted, 25);
}

TEST_F(FormatProperties, ParseShapeRows) {
  const std::vector<std::string> rows = parse_shape_texts();
  ASSERT_GT(rows.size(), 200u);
  int formatted = 0;
  for (const std::string &text : rows)
    if (check(text, false)) ++formatted;
  EXPECT_GT(formatted, 100);
}

// Statements that reach every construct formatter between them, and the
// lexical corners the printer must keep: comments, quoted names with a
// doubled quote or an apostrophe, backtick strings, metaprogramming.
const char *const kAddedTexts[] = {
    "SELECT CASE WHEN a > 1 THEN 'x' WHEN b THEN 'y' ELSE 'z' END AS c, CASE a WHEN 1 THEN 'one' END AS d",
    "SELECT (a + b) * c AS p, `it's a backtick` AS b",
    "SELECT EXTERNAL_SQL('select 1' AS BIGINT) AS e, INPUT(BIGINT) AS i, RELATED(f VIA k) AS r, "
    "EVAL_CONST(1 + 1) AS c",
    "SELECT VARIANT(e REPLACING FEATURES a, b WITH c, d) AS v, MACRO(e USING INPUTS a, b) AS m",
    "SELECT EXTEND(base WITH a AS x, b VIA f1, f2 BIND TO e1, e2) AS e, CARRY(a, b AS c INTO t) AS c",
    "SELECT ROW(1 AS a, 2 AS field_3, 3) AS r, STRUCT[1 AS a] AS s, ARRAY[1, 2] AS xs, LIST(1, 2) AS ys",
    "SELECT xs[2] AS a, xs[1, 3] AS b, xs[2:4:2] AS c, xs[2:] AS d, r[a, b AS c] AS e",
    "SELECT a || b || c AS s, CONCAT(a, b) AS t, CONCAT_WS('-', a, b) AS u, GREATEST(a, b, c) AS g",
    "SELECT ARRAY_CONCAT(a, b DEDUPLICATE ON f, g) AS c, ZIP(a, b AS c) AS z, ARRAY_MERGE(a, b JOIN ON k) AS m",
    "SELECT x FOR y := BIND_VALUES(ARRAY[1, 2]) WITH ORDINALITY, z := BIND_VALUE(1)",
    "SELECT TRANSFORM(x USING (SELECT 1) KEY k METHOD UNNEST IMPORT a, b) AS t, my_macro(a, b) AS m, "
    "a.my_macro(b) AS n",
    "SELECT PREPARED_STATEMENT(p USING INPUTS (b, c), a) AS p, $2 + $10 AS q",
    "SELECT @literal(a + 1) AS l, rate := 0.5",
    "SELECT a FOR k := @BIND_KEYSET(n, e, 2024, 'EU')",
    "SELECT EXTRACT(DAY_OF_YEAR FROM d) AS d1, EXTRACT(YEARS FROM d + 1) AS d2, EXTRACT_FROM_DATE(d, 'dow') AS d3",
    "SELECT NULL AS n, NULL(VARCHAR) AS t, EMPTY AS e, POSITION('x' IN name) AS p",
    "SELECT INDEX_MULTI(x BY f) AS i, INDEX_UNIQUE(x BY f) AS u",
    "SELECT EXTERNAL_COLUMNS(x AS y BIGINT BIND TO f FROM TABLE(db.t)) AS c, "
    "EXTERNAL_COLUMNS(z BIGINT FROM SQL(SELECT 1)) AS d",
    "SELECT EXTERNAL_SQL_QUERY('q') AS a, EXTERNAL_SQL_EXTRACT(c FROM s AS INT) AS b, "
    "EXTERNAL_VIEW('q' ON c AS BIGINT) AS v, EXTERNAL_VIEW_QUERY('q') AS w, EXTERNAL_VIEW_EXTRACT(c FROM s AS INT) AS x",
    "SELECT SOURCE_JDBC('jdbc://bo:x1@db/y' WITH (TIMEOUT = 5)) AS j, "
    "SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'hunter2')) AS r, "
    "SOURCE_HTTP('http://h' WITH (HEADERS = 'Authorization: xyz')) AS h",
    "SELECT EXTERNAL_REDIS(KEY 'k' FIELD 'f' FROM r) AS v, "
    "EXTERNAL_HTTP(FROM h WITH (PATH = 'p')) AS w",
    "SELECT a FOR x := BIND_SQL_OR(QUERY (select 1) FOR TABLE \"my t\", QUERY (q2) FOR TABLES (db.t1, \"t \"\"2\"\"\"))",
    "SELECT a FOR k := BIND_COLUMNS(c1, c2 FROM TABLE(db.t)), "
    "w := BIND_SQL_OR(QUERY (q1) FOR TABLES (t1, t2), QUERY (q2))",
    "SELECT a FOR (k, v) := BIND_SQL(SELECT 1, 2)",
    "SELECT SUM(amount) FILTER (WHERE amount > 0) GROUP BY region, day AS s, "
    "MAX_BY(name, score) GROUP BY team AS m, MAX_BY(name, score, 3) GROUP BY team AS n",
    "SELECT ARRAY_AGG(name ORDER BY score DESC, name NULLS LAST LIMIT 3) GROUP BY team AS a",
    "SELECT SUM(amount) OVER (PARTITION BY account ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) "
    "AS w, DENSE_RANK() OVER (ORDER BY t) AS r, AVG(x) OVER (ORDER BY t ROWS BETWEEN 1 PRECEDING AND 1 FOLLOWING) AS v",
    "-- leading comment\nSELECT 1 AS one, -- after one\n  /* before two */ 2 AS two",
    "SELECT \"a name with \"\"quotes\"\"\" AS q, \"it's\" AS r, 'it''s' AS s",
    "WITH x := 1, y := x + 1 SELECT y FROM t AS _t WHERE y > 0 ORDER BY y DESC NULLS LAST LIMIT 3 OFFSET 1",
    "USE orders AS o; SELECT o.a",
    "CONST c := 3 SELECT c + 1 AS d",
};

// Texts the fuzz target found, laid out since.
const char *const kFoundTexts[] = {
    "SELECT a FROM t, u AS _u ORDER BY a DESC, b NULLS LAST LIMIT 09 OFFSET 5",
    "(SELECT a FROM t ORDER BY 4)",
    "SELECT a FROM t WHERE TRUE ORDER BY 'x', NULL, a DESC",
    "SELECT my_macro(a, b) AS m, a.my_macro(b) AS n, P AS p",
    "SELECT p := p, q, p FROM t",
    "SELECT \"a \"\"q\", \"it's\", \"a b\" AS c, ns.a",
    "SELECT \"\"",
    "USE orders AS o, products; SELECT o.total, price; SELECT o.t",
    "SELECT a; USE o; SELECT o.b; USE p; SELECT c",
    "USE orders AS o, products; SELECT o.t/tal, price",
    // A grouped aggregate before an item printed bare: the group list must
    // not swallow the next item.
    "SELECT SUM(amount) FILTER (WHERE amount > 0) GROUP BY region AS s, "
    "ARRAY_AGG(name ORDER BY score DESC LIMIT 3) GROUP BY ta",
    "SELECT SUM(a) GROUP BY r AS s, x, (COUNT(b) GROUP BY r, q), y FROM t",
    // Constants written as bare names and as calls.
    "CONST rate := 0.5 SELECT amount * ra|e AS discounted, pi AS p, E() AS f FROM orders",
    // A star next to FOR entries prints in the selection: the records
    // are the same wherever it was written.
    "SELECT a FOR *, b := c + 1",
    // Entries of EXTEND and CARRY without AS, whose names the extraction
    // fills in.
    "SELECT EXTEND(b WITH 2, 'a', x, x + 1 AS y) AS e, CARRY(2, x INTO b) AS f",
    "SELECT ns.* FOR k := BIND_COLUMNS(x FROM TABLE(ns))",
    // ARRAY_AGG's OFFSET, after its LIMIT.
    "SELECT ARRAY_AGG(V ORDER BY V DESC LIMIT 2 OFFSET 1) GROUP BY K AS A",
    // An EXTEND entry without AS is named after the entry the extraction
    // makes for it.
    "SELECT EXTEND(base WITH a AS x, b * d) AS e",
    // Comments after a line comment, across lines; comments inside query
    // blocks, with the same text outside them.
    "SELECT a, b := 2 -- c\n-- d\n/* e\n */ FROM t",
    "SELECT a /* x */ FOR (k, v) := BIND_SQL(SELECT 1 /* x */, 2 -- y\n) /* x */",
    "SELECT EXTERNAL_COLUMNS(z BIGINT FROM SQL(SELECT 1 -- x\n)) AS d, a -- x",
    // A line comment ended by a carriage return, at the end of the text.
    "SELECT n, --x\rs - i AS p -- y\r",
    // Comments beside CONST definitions, which print none; comments right
    // above the first definition, one a block comment over two lines.
    "CONST a := 1 -- x\n/* y */ SELECT b := a, c",
    "SELECT/*b\nc*/ x := 1, -- d\n-- e\n y",
    // A comment beside a definition, after a name defined by an earlier
    // statement: it stays with the definition.
    "SELECT o AS c; SELECT o AS d /* x\n */, c",
    // A slash name the clean-up quoted around a backtick string in it.
    "SELECT 010NN8t/EB```````````````h```Qfunction6anNn2aimula>orEtltN",
    "SELECT x FROM t WHERE a/b`x`c > 1",
    "SELECT a FROM t AS _p FOR \"UN/0AMED_X\" := f%(1), anonymo2s_y := x0+ 1",
    // Parentheses in its strings, which the clean-up would tidy away
    // between double quotes; in a query block too.
    "SELECT 0N/E```\001TER FEA``()`````TURE``````S, a/b`(())`c:d",
    "SELECT a FOR (k, v) := BIND_SQL(SELECT A/B`()`C FROM t)",
    "SELECT a := 0N/E`()`X:\"63N6/AB\" / b",
    "SELECT a/b`x`c:d, e.a/b`y`c, a/b`x`c:d + 1 AS f",
    "SELECT a FROM PRREP/EB`h`PCRED, x/y`z`w.t AS _q FOR \"a/b`x`c\" := BIND_VALUE(1)",
    // Quoted names that do not read back bare: `--` would open a comment.
    "SELECT a FROM \"T--X\" AS _b FOR (\"k j\", \"l--m\") := BIND_SQL(SELECT 1, 2)",
    "SELECT EXTEND(b WITH 2 AS \"x--y\" VIA \"f g\") AS e, CARRY(a AS \"x y\" INTO t) AS c, "
    "ROW(1 AS \"a--b\") AS r, s[\"a--b\" AS \"c d\"] AS f",
    "SELECT EXTERNAL_COLUMNS(x AS \"y--z\" BIGINT BIND TO f FROM TABLE(\"db--t\")) AS c, "
    "ZIP(a, b AS \"p q\") AS z",
    // Both parts of a namespaced name quoted around backtick strings.
    "SELECT 010NN8t/EN`````g```````````````6antlrxtEhe:4803an1t/EN````N, a/b`x`c:d/e`y`f + 1 AS g",
    // A query block holding a slash name the clean-up quoted around a
    // backtick string, beside a string and a comment that look alike.
    "SELECT a FOR (k, v) := BIND_SQL(SELECT x/EN`ab`c, '\"y/b`c`d\"' /* \"z/b`c`d\" */ FROM t)",
    // An apostrophe in a name the clean-up quoted around a backtick string,
    // which the stored name doubles.
    "SELECT 0N/E`x'`````x, a/b`x'`c:d/e`y`f, a/b`x'`c:d, a:d/b`x'`c",
    "SELECT a FROM t WHERE 0N/E`x'`````x > 1 ORDER BY 0N/E`x'`````x",
    // A line comment ended by a carriage return, with blanks before it,
    // printed last.
    "SELECT n,--x \t\rs AS p",
    // A double quote inside the backtick string of such a name in a query
    // block: the user's, not one of the clean-up's pair.
    "SELECT a FOR (k, v) := BIND_SQL(SELECT a/b`x\"y`c)",
    // Slash names the clean-up quoted around an apostrophe string.
    "SELECT a/b'x'c, a/b'x''y'c:d, e.f/g'h'i",
    // Calls named by such a name.
    "SELECT a/b`x`c(d) AS n, e.a/b`x`c(f) AS m, a/b'x'c(d) AS o",
    // A call named by a quoted name with an apostrophe in it.
    "SELECT \"it's\"(x) AS n",
    // Negative integers written with leading zeros print by their value.
    "SELECT b := -09, c := x % VALUE(-009), d := -00",
    // CONCAT_WS with its delimiter alone.
    "SELECT CONCAT_WS('-') AS z, CONCAT_WS('-', a) AS y",
    // Tables written in parentheses, recorded with them.
    "SELECT a FROM (t), ((u)) AS _u, (\"x y\"), (db.t) WHERE a > 0",
};

TEST_F(FormatProperties, FoundTexts) {
  for (const char *text : kFoundTexts) check(text, true);
}

// Texts laid out from the text: outside a query block the parser's name
// ends at a double quote inside a string of a name the clean-up quoted, a
// name no other text reads; a double quote nothing closes would pair with
// one the layout prints; a name written like a made-up one would be taken
// for one; a FOR clause the records keep only as a query block.
TEST_F(FormatProperties, TextsReadBackOnlyAsWritten) {
  const std::pair<const char *, const char *> cases[] = {
      // The layout reads the list as the parser does: three items.
      {"SELECT a/b`x\", \"y`c, d", "SELECT\n    A/B`x\",\n    \"y`C,\n    D"},
      {"SELECT a FOR (k, v) := BIND_SQL(SELECT \"x), w := BILE(db.t)",
       "SELECT A\nFOR (K, V) := BIND_SQL(SELECT \"X), W := BILE(DB.T)"},
      // Names written as the parser names what the user did not.
      {"SELECT a FOR \"UNNAMED_X\" := f(1), anonymous_y := x + 1",
       "SELECT A\nFOR\n    \"UNNAMED_X\" := F(1),\n    ANONYMOUS_Y := X + 1"},
      // A FOR clause written as a query block, which the records hold only
      // as a block of that name: alone and beside an entry.
      {"SELECT a FOR (SELECT b, c(db.t))", "SELECT A\nFOR (SELECT B, C(DB.T))"},
      {"SELECT a FOR CROSS x := 1, (SELECT b)", "SELECT A\nFOR CROSS\n    X := 1,\n    (SELECT B)"},
  };
  for (const auto &[text, answer] : cases) {
    EXPECT_EQ(format_answer_of(text), answer) << text;
    EXPECT_TRUE(check_answer(text)) << text;
  }
}

// The construct formatters; each must be reached by some text above. Two
// are reached by no parsed text: the listener records a backtick string as
// a literal (format_backtick_constructor serves the constructor that
// metaprogramming builds), and a UDF call needs a stored configuration
// (format_udf is checked on the builder fixture).
const char *const kConstructFormatters[] = {
    "format_case_when", "format_case_when_value", "format_parenthesized",
    "format_extract", "format_extract_date", "format_external_sql", "format_input", "format_input_parameter",
    "format_eval_const", "format_related",
    "format_variant", "format_macro", "format_extend", "format_carry", "format_row_constructor",
    "format_array_constructor", "format_element_at_pos", "format_elements_at_pos", "format_slice_end",
    "format_concat_fn", "format_concat_ws_fn", "format_variadic_op", "format_array_concat_fn", "format_zip_fn",
    "format_array_merge_join_fn", "format_bind_values", "format_bind_value", "format_transform",
    "format_potential_macro", "format_prepared_statement", "format_at_literal",
    "format_const_definition", "format_bind_keyset", "format_index_function", "format_null", "format_empty",
    "format_position", "format_external_columns", "format_external_sql_query", "format_external_sql_extract",
    "format_external_view", "format_external_view_query", "format_external_view_extract",
    "format_source_with_properties", "format_external_redis", "format_external_http", "format_bind_columns",
    "format_bind_sql", "format_bind_sql_or", "format_aggregation", "format_aggregation_array_agg",
    "format_window_function"};

TEST_F(FormatProperties, AddedTextsReachEveryConstructFormatter) {
  std::set<std::string> reached;
  for (const char *text : kAddedTexts) check(text, true, &reached);
  for (const char *name : kConstructFormatters) EXPECT_TRUE(reached.count(name)) << name << " is reached by no text";
}

// Texts that say more than the SELECT records and the clause lists carry
// are not laid out from the records, which would lose a part of what was
// written: their own text is laid out, and that answer holds the round trip.
TEST_F(FormatProperties, TextsSayingMoreThanTheRecordsCarryAreLaidOutFromTheirText) {
  const std::pair<const char *, const char *> cases[] = {
      {"EXPLAIN (LANGUAGE trino) SELECT a", "EXPLAIN statements are not supported"},
      {"EXPLAIN (FORMAT JSON, LANGUAGE DUCKDB, INCLUDE(A, B AS C, D := E)) SELECT 1",
       "EXPLAIN statements are not supported"},
      {"WITH A AS (SELECT 1) SELECT A", "named queries are not supported"},
      {"WITH q (f1, f2) AS (SELECT BIND_SQL(SELECT 1, 2) AS (f1, f2)) SELECT f1", "named queries are not supported"},
      {"WITH t (x, y) AS (BIND_VALUES(ARRAY[1, 2])) SELECT * FROM t", "named queries are not supported"},
      {"RETURN TRACE A FROM T FOR CROSS B := C, WHERE D", "FOR entries that rename another name are not supported"},
      {"SELECT A FROM T FOR B := C", "FOR entries that rename another name are not supported"},
      {"SELECT A FROM T FOR B := 1", "FOR entries that rename another name are not supported"},
      {"SELECT A + B AT TIME ZONE 'Z'",
       "expressions the parser does not read (such as AT TIME ZONE or a sub-query) are not supported"},
      {"SELECT X AT TIME ZONE INTERVAL '1'",
       "expressions the parser does not read (such as AT TIME ZONE or a sub-query) are not supported"},
      // Laid out on lines of their own, with the comments after them.
      {"SELECT x, A + B AT TIME ZONE 'Z'--c\n/* d\n*/",
       "expressions the parser does not read (such as AT TIME ZONE or a sub-query) are not supported"},
      // A query without a name: the listener selects its items into the
      // main query's record.
      {"WITH (C1, C2) (SELECT 1) SELECT A", "named queries are not supported"},
      // The layout prints a selected name, never the query behind it.
      {"SELECT (SELECT 1)", "expressions the parser does not read (such as AT TIME ZONE or a sub-query) are not supported"},
      {"SELECT a, (SELECT b FROM u WHERE b > 0) AS s FROM t WHERE a > 1",
       "expressions the parser does not read (such as AT TIME ZONE or a sub-query) are not supported"},
      {"WITH x := (SELECT a FOR y := BIND_VALUE(1)), z := 2 SELECT 1",
       "expressions the parser does not read (such as AT TIME ZONE or a sub-query) are not supported"},
      // One feature per name: the second definition would replace the first.
      {"SELECT my_macracro(b) AS n, PREPARED_STATEMENo(a, b) AS m, a.my_macro(b) AS n, "
       "PREPARED_STATEMENT(p USING INPUTS (b, c), a) AS p",
       "a name given to two expressions is not supported"},
      {"SELECT x := 1, x := 2", "a name given to two expressions is not supported"},
      {"SELECT a FOR b := c(1), b := d(2)", "a name given to two expressions is not supported"},
      {"WITH b := 1 SELECT b := 2", "a name given to two expressions is not supported"},
      // A star is recorded alike in SELECT and FOR: a FOR clause holding
      // nothing else would be lost.
      {"SELECT a FOR *", "star selections written in a FOR clause are not supported"},
      {"SELECT a FOR ns.*, b := c + 1", "star selections written in a FOR clause are not supported"},
      // Node keys follow the text: the table name's literal replaces the
      // query block's.
      {"SELECT a FOR k := BIND_SQL_OR(QUERY (q2) FOR TABLES (q2))",
       "a query block written like another literal of the statement is not supported"},
      // A USE is printed before the SELECT it precedes; none follows the last.
      {"SELECT a; USE o", "a USE statement after the last SELECT is not supported"},
      // The clause lists move a SELECT binding to WITH.
      {"SELECT BIND_VALUES(ARRAY[1, 2]) AS (a)", "bindings in the SELECT list are not supported"},
      {"SELECT BIND_VALUES(ARR) WITH ORDINALITY AS (V, I)", "bindings in the SELECT list are not supported"},
      {"SELECT (A, B) := BIND_VALUES(ARR)", "bindings in the SELECT list are not supported"},
      {"SELECT X := BIND_VALUE(E)", "bindings in the SELECT list are not supported"},
      // Laid out from the text: a slash name the clean-up quoted around a
      // backtick string is printed as written.
      {"SELECT (k, v) := BIND_SQL(SELECT x/EN`ab`c FROM t)", "bindings in the SELECT list are not supported"},
      {"SELECT (k, v) := BIND_SQL(SELECT x/EN`c FT x/EN`c FC] b`aEx/N`c FROM t)",
       "bindings in the SELECT list are not supported"},
      {"SELECT (k, v) := BIND_SQL('ELECT x/EN`c FROMQL(SELECT b`aEx/N`c FROM: t)",
       "bindings in the SELECT list are not supported"},
      // The clause lists hold named entries and bindings only.
      {"WITH yE(1) SELECT x", "WITH and FOR entries without a name are not supported"},
      {"SELECT a FOR f(1)", "WITH and FOR entries without a name are not supported"},
      {"WITH x SELECT x", "WITH and FOR entries without a name are not supported"},
      {"SELECT a FOR x", "WITH and FOR entries without a name are not supported"},
      // Recorded as its source text, it would print as a plain string.
      {"SELECT U&'A' UESCAPE '!'", "Unicode strings (U&'...') are not supported"},
  };
  for (const auto &[text, reason] : cases) {
    shared::reset_context_vars();
    const Parsed p = parse_and_extract(text);
    EXPECT_EQ(actions::formatting_unsupported_reason(*p.actions, p.details), std::optional<std::string>(reason))
        << text;
    // Checked first without the details, as the command line does before it
    // extracts the features, the records give the same answer with them.
    const Parsed again = parse_and_extract(text);
    const std::optional<std::string> without = actions::formatting_unsupported_reason(*again.actions);
    EXPECT_TRUE(!without || *without == reason) << text;
    EXPECT_EQ(actions::formatting_unsupported_reason(*again.actions, again.details), std::optional<std::string>(reason))
        << text;
    EXPECT_EQ(format_parsed(p), std::nullopt) << text;
    EXPECT_TRUE(check_answer(text)) << text;
  }
  // What they are told apart from: a FOR entry that defines a feature, CROSS
  // over one, a WITH rename and a USE namespace are laid out.
  for (const char *text : {"SELECT A FROM T FOR CROSS B := C + 1", "WITH B := C SELECT B", "USE o; SELECT o.a FOR b := 1 + a",
                           "SELECT 1 AS id_customer", "WITH x := 1 SELECT x AS y, x AS z"})
    EXPECT_TRUE(check(text, true)) << text;
}

// A named feature selected a second time is a reference to the first
// definition: defined once, then written by name.
TEST_F(FormatProperties, NameSelectedAgain) {
  const std::pair<const char *, const char *> cases[] = {
      {"SELECT 1 AS m, a, m", "SELECT\n    M := 1,\n    A,\n    M;"},
      {"SELECT my_macro(a, b) AS m, a,m", "SELECT\n    M := \"MY_MACRO\"(A, B),\n    A,\n    M;"},
      {"SELECT m := UPPER(a), m", "SELECT\n    M := UPPER(A),\n    M;"},
      // Selected before the entry that defines it.
      {"SELECT n, b + 1 AS n, p", "SELECT\n    N,\n    N := B + 1,\n    P;"},
      // Defined by an earlier statement of the request.
      {"SELECT o AS c; SELECT o AS d, c", "SELECT C := O;\nSELECT\n    D := O,\n    C;"},
      // Its comments stay with the definition, once.
      {"SELECT n, -- about n\n b + 1 AS n, p", "SELECT\n    N,\n    -- ABOUT N\n    N := B + 1,\n    P;"},
  };
  expect_layouts(cases);
}

// A name part the clean-up quoted (it holds a slash) is printed as it
// stands, after a namespace of either separator.
TEST_F(FormatProperties, PartlyQuotedNames) {
  const std::pair<const char *, const char *> cases[] = {
      {"SELECT a:b/c", "SELECT A:\"B/C\";"},
      {"SELECT a.b/c", "SELECT A.\"B/C\";"},
      {"SELECT a/b:c", "SELECT \"A/B\":C;"},
      {"SELECT \"x y\".z", "SELECT \"X Y\".Z;"},
      // Both parts quoted by the clean-up around backtick strings.
      {"SELECT a/b`x`c:d/e`y`f", "SELECT A/B`x`C:D/E`y`F;"},
      // The first part so, its string holding only a parenthesis.
      {"SELECT 0n/e`'()`x:\"63n6/ab\"", "SELECT 0N/E`'()`X:\"63N6/AB\";"},
      // A defined name: bare where the clean-up quotes it again, quoted
      // where no capital follows its slash.
      {"SELECT a/b := 1, \"u/0x\" := 2", "SELECT\n    A/B := 1,\n    \"U/0X\" := 2;"},
  };
  expect_layouts(cases);
}

// A double pair the clean-up kept after a keyword (read as a call's list)
// prints as one pair; a call's argument in parentheses keeps both.
TEST_F(FormatProperties, DoublePairsAfterAKeyword) {
  const std::pair<const char *, const char *> cases[] = {
      {"SELECT((q2)) + 1", "SELECT (Q2) + 1;"},
      {"SELECT(((q2)))", "SELECT (Q2);"},
      {"SELECT COUNT((q2))", "SELECT COUNT((Q2));"},
  };
  expect_layouts(cases);
}

// Each comment reads back as itself: what follows a line comment starts
// the next line, and a comment inside a query block is printed there only.
TEST_F(FormatProperties, CommentsReadBackAsWritten) {
  const std::pair<const char *, const char *> cases[] = {
      {"SELECT a := 1 -- c\n/* d\n e */", "SELECT\n    A := 1; -- C\n    /* D\n E */"},
      // One that holds no line break reads back as part of the line comment.
      {"SELECT a := 1 -- c\n-- d", "SELECT\n    A := 1; -- C -- D"},
      {"SELECT a := 1 /* c */ -- d\n/* e\n */ -- f\n/* g */ FROM t",
       "SELECT\n    A := 1 /* C */ -- D\n    /* E\n */ -- F /* G */\nFROM T;"},
      {"SELECT a FOR k := BIND_SQL(SELECT 1 -- x\n)", "SELECT A\nFOR\n    K := BIND_SQL(SELECT 1 -- X\n);"},
      // The same text outside the block is a comment of its own.
      {"SELECT a FOR k := BIND_SQL(SELECT 1 /* x */) /* x */",
       "SELECT A\nFOR\n    K := BIND_SQL(SELECT 1 /* X */) /* X */;"},
  };
  expect_layouts(cases);
}

// Names print bare where they read back so, else in double quotes.
TEST_F(FormatProperties, QuotedNames) {
  const std::pair<const char *, const char *> cases[] = {
      {"SELECT a FROM \"T--X\", \"t\", db.\"t y\", \"a\"\"b\", \"it's\"",
       "SELECT A\nFROM\n    \"T--X\",\n    T,\n    DB.\"T Y\",\n    \"A\"\"B\",\n    \"IT'S\";"},
      {"USE \"n s\" AS _n; SELECT a", "USE \"N S\" AS _N;\nSELECT A;"},
      {"SELECT a FOR (\"k j\", l) := BIND_SQL(SELECT 1, 2)", "SELECT A\nFOR\n    (\"K J\", L) := BIND_SQL(SELECT 1, 2);"},
      {"SELECT ROW(1 AS \"a--b\", 2 AS c) AS r", "SELECT R := ROW(1 AS \"A--B\", 2 AS C);"},
      // A table in parentheses is recorded with them, and prints so.
      {"SELECT a FROM (t), (\"x y\") AS _x", "SELECT A\nFROM\n    (T),\n    (\"X Y\") AS _X;"},
  };
  expect_layouts(cases);
}

// Star selections print as written: `*` over the FROM tables (by alias
// where one is given), `ns.*` over one namespace.
TEST_F(FormatProperties, StarSelections) {
  const std::pair<const char *, const char *> cases[] = {
      {"SELECT * FROM t", "SELECT *\nFROM T;"},
      {"SELECT *, * FROM t1, t2", "SELECT *\nFROM\n    T1,\n    T2;"},
      {"SELECT t.* FROM t AS _x", "SELECT *\nFROM T AS _X;"},
      {"SELECT _x.*, a FROM t AS _x, u", "SELECT\n    _X.*,\n    A\nFROM\n    T AS _X,\n    U;"},
      {"SELECT NS:*", "SELECT NS.*;"},
      {"SELECT ns.*", "SELECT NS.*;"},
      {"SELECT *", "SELECT *;"},
  };
  expect_layouts(cases);
}

TEST_F(FormatProperties, FixOutputIsAFixedPointOfFix) {
  std::vector<std::string> texts;
  for (const CorpusText &c : listener_corpus())
    if (c.parses) texts.push_back(c.text);
  for (const char *t : kAddedTexts) texts.emplace_back(t);
  // A binding written in WITH moves to FOR.
  texts.emplace_back("WITH y := BIND_VALUE(1) SELECT x");
  for (const std::string &text : texts) {
    std::optional<std::string> fixed;
    try {
      fixed = format_query(text, {80, true});
    } catch (const shared::UserException &) {
      continue;
    }
    if (!fixed) continue;
    std::optional<std::string> again;
    try {
      again = format_query(*fixed, {80, true});
    } catch (const std::exception &e) {
      ADD_FAILURE() << text << "\nFORMAT FIX gives\n" << *fixed << "\nwhich is refused: " << e.what();
      continue;
    }
    EXPECT_EQ(again, fixed) << text;
  }
}

// The answers of whole requests: each SELECT with its own comments, the
// unchanged answer of a request of other statements as its own answer.
TEST_F(FormatProperties, WholeAnswers) {
  const std::pair<const char *, const char *> cases[] = {
      {"-- first query\nSELECT A := 1;\n-- second query\nSELECT B := 2",
       "SELECT\n    -- FIRST QUERY\n    A := 1;\nSELECT\n    -- SECOND QUERY\n    B := 2;"},
      // Comments before a statement's semicolon stay with it, on any line;
      // its semicolon then follows them. Past the semicolon's line they are
      // the next statement's (columns counted in characters).
      {"SELECT a := 1 -- x\n/* y\nz */;\nSELECT b := 2", "SELECT\n    A := 1 -- X\n    /* Y\nZ */;\nSELECT B := 2;"},
      {"SELECT a := 1 -- x\n/* y\nz */ -- w\n;\nSELECT b := 2",
       "SELECT\n    A := 1 -- X\n    /* Y\nZ */ -- W\n    ;\nSELECT B := 2;"},
      {"SELECT a := 1 /* y\nz */ -- w\n;\nSELECT b := 2", "SELECT\n    A := 1 /* Y\nZ */ -- W\n    ;\nSELECT B := 2;"},
      {"SELECT a := 1 -- x\n/* \u00e9\u00e9 */ ; /* z\n */\nSELECT b := 2",
       "SELECT\n    A := 1; -- X /* \u00c9\u00c9 */\nSELECT\n    /* Z\n */\n    B := 2;"},
      {"SELECT a; USE o", "SELECT A;\nUSE O"},
      // Each statement with the clause entries written in it.
      {"SELECT a := 1 FOR b := BIND_VALUE(1);\nCONST k := 2 WITH w := k SELECT c := w",
       "SELECT A := 1\nFOR\n    B := BIND_VALUE(1);\nCONST K := 2\nWITH\n    W := K\nSELECT C := W;"},
      {"START TRANSACTION; SELECT a; DROP FEATURE x; COMMIT",
       "/* Formatting is not supported for this query: multi-statement queries are not supported */\n"
       "START TRANSACTION; SELECT a; DROP FEATURE x; COMMIT"},
      {"DROP FEATURE x",
       "/* Formatting is not supported for this query: only SELECT queries can be formatted */\nDROP FEATURE x"},
      // Space the clean-up skips but the parser does not, once it follows the comment.
      {"\v\f USE o",
       "/* Formatting is not supported for this query: only SELECT queries can be formatted */\nUSE o"},
  };
  for (const auto &[text, expected] : cases) {
    const std::string answer = format_answer_of(text);
    EXPECT_EQ(answer, expected) << text;
    EXPECT_EQ(format_answer_of(answer), answer) << text;
  }
  // The comment of an earlier answer is not written again, in capitals or
  // after the FORMAT keyword of a request either.
  const std::string comment = "/* Formatting is not supported for this query: only SELECT queries can be formatted */\n";
  for (const char *query : {"/* FORMATTING IS NOT SUPPORTED FOR THIS QUERY: ONLY SELECT QUERIES CAN BE FORMATTED */\nDROP X",
                            "FORMAT /* Formatting is not supported for this query: x */\nDROP X"})
    EXPECT_EQ(actions::unchanged_answer("only SELECT queries can be formatted", query), comment + "DROP X") << query;
}

}  // namespace
}  // namespace tarnwick::format::roundtrip
