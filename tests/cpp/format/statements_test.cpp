// Whole statements: clause assembly on both paths, each clause's shape as a
// golden text, comment placement, and the strict-syntax fixes.
#include <gtest/gtest.h>

#include "../grammar/grammar_test_support.h"
#include "components/parser/utils.h"
#include "components/translator/format/format_query.h"
#include "components/translator/format/strict_fix.h"
#include "format_fixture.h"

namespace tarnwick::format::testing {
namespace {

using Clause = shared::QueryClauseEnum;

// A statement's features: x := a + b, w := a + b, y := w * 2, k := NOW().
struct Stmt : Fx {
  datamodel::QueryAttributes qa;
  FormatCorvexOptions o;
  // Every Stmt starts with these four definitions. y refers to w by name, which lets WITH define w
  // and SELECT use it; a name with no definition, such as ext, prints as itself.
  Stmt() {
    define("x", "ADD", {{"expr1", id("a")}, {"expr2", id("b")}});
    define("w", "ADD", {{"expr1", id("a")}, {"expr2", id("b")}});
    define("y", "MULTIPLY", {{"expr1", id("w")}, {"expr2", num(2)}});
    define("k", "NOW", {}, Form::FUNCTION);
  }
  std::string run() { return format_corvex(qa, lf, o); }
  // Gives a feature the source span that comment placement works from: start line and column, then
  // end line and column. The feature must be defined already, and its whole meta is replaced.
  void at(const std::string &name, int64_t sl, int64_t sc, int64_t el, int64_t ec) {
    lf.get(name)->meta = Value(ValueMap{{"position_info", Value::list({sl, sc, el, ec})}});
  }
};

using Names = std::vector<std::string>;

Value comments(std::vector<std::tuple<int, int, std::string>> items) {
  ValueList out;
  for (auto &[line, col, text] : items) {
    ValueMap m{{"type", text.starts_with("--") ? "line" : "block"}, {"text", text}, {"line", line}};
    // A negative column leaves the key out altogether, which is how a row tests a token without a
    // column.
    if (col >= 0) m.set("column", col);
    out.push_back(Value(std::move(m)));
  }
  return Value(std::move(out));
}

// SELECT, CONST, FROM and ORDER BY keep a single item on the keyword's line and break to one item
// a line from two on. WITH and FOR break even for one, as the single k under FOR shows.
TEST(Statements, ClauseGoldens) {
  struct Row {
    const char *what;
    // A function rather than a ready Stmt: the loop applies each row to its own fresh statement,
    // so settings cannot leak between rows.
    std::function<void(Stmt &)> setup;
    const char *out;
  } rows[] = {
      {"select one", [](Stmt &s) { s.o.select_features = Names{"x"}; }, "SELECT x := a + b;"},
      {"select several", [](Stmt &s) { s.o.select_features = Names{"x", "k", "ext"}; },
       "SELECT\n    x := a + b,\n    k := NOW(),\n    ext;"},
      {"trace", [](Stmt &s) { s.o.select_features = Names{"x"}; s.o.has_trace = true; }, "SELECT TRACE x := a + b;"},
      {"with, then references", [](Stmt &s) { s.o.with_features = Names{"w"}; s.o.select_features = Names{"w", "y"}; },
       "WITH\n    w := a + b\nSELECT\n    w,\n    y := w * 2;"},
      {"';' alone after WITH", [](Stmt &s) { s.o.with_features = Names{"w"}; }, "WITH\n    w := a + b\n;"},
      {"empty select list prints no keyword",
       [](Stmt &s) { s.o.with_features = Names{"w"}; s.o.select_features = Names{}; s.o.for_features = Names{"k"}; },
       "WITH\n    w := a + b\n\nFOR\n    k := NOW();"},
      {"use", [](Stmt &s) {
         // A missing alias and an empty one both print no AS, so the three entries give USE a, b
         // AS c, d.
         s.o.use_namespaces = Value::list({Value(ValueMap{{"namespace", "a"}}),
                                           Value(ValueMap{{"namespace", "b"}, {"alias", "c"}}),
                                           Value(ValueMap{{"namespace", "d"}, {"alias", ""}})});
         s.o.select_features = Names{"x"};
       },
       "USE a, b AS c, d;\nSELECT x := a + b;"},
      {"const one", [](Stmt &s) { s.o.const_features = Names{"k"}; s.o.select_features = Names{"x"}; },
       "CONST NOW()\nSELECT x := a + b;"},
      {"const several", [](Stmt &s) { s.o.const_features = Names{"k", "x"}; s.o.select_features = Names{"y"}; },
       "CONST\n    NOW(),\n    a + b\nSELECT y := w * 2;"},
      {"from one", [](Stmt &s) { s.o.select_features = Names{"x"}; s.o.from_tables = Names{"t"}; s.o.from_aliases = std::vector<std::optional<std::string>>{}; },
       "SELECT x := a + b\nFROM t;"},
      {"from several, short alias list",
       [](Stmt &s) {
         s.o.select_features = Names{"x"};
         s.o.from_tables = Names{"t1", "t2", "t3"};
         // Aliases pair with tables by index and may run short: t1 has nullopt and t3 has no
         // entry, so only t2 gets AS.
         s.o.from_aliases = std::vector<std::optional<std::string>>{std::nullopt, "y"};
       },
       "SELECT x := a + b\nFROM\n    t1,\n    t2 AS y,\n    t3;"},
      {"for", [](Stmt &s) { s.o.select_features = Names{"x"}; s.o.for_features = Names{"k"}; },
       "SELECT x := a + b\nFOR\n    k := NOW();"},
      {"for cross", [](Stmt &s) { s.o.select_features = Names{"x"}; s.o.for_features = Names{"k"}; s.o.has_for_cross = true; },
       "SELECT x := a + b\nFOR CROSS\n    k := NOW();"},
      {"where", [](Stmt &s) { s.o.select_features = Names{"x"}; s.qa.where = s.op("AND", id("a"), id("b")); },
       "SELECT x := a + b\nWHERE a AND b;"},
      {"order by one key", [](Stmt &s) {
         s.o.select_features = Names{"x"};
         s.qa.order_by = arr({id("x")});
         // Direction and NULLS placement are separate arrays, matched to the keys by index; the
         // lower-case words come out in upper case.
         s.qa.order_by_asc_desc = arr({str("desc")});
         s.qa.order_by_nulls = arr({str("first")});
       },
       "SELECT x := a + b\nORDER BY x DESC NULLS FIRST;"},
      {"order by several, ascending prints nothing", [](Stmt &s) {
         s.o.select_features = Names{"x"};
         s.qa.order_by = arr({id("x"), id("y"), id("k")});
         // Two directions for three keys: x is ascending, which is not printed, y matches desc in
         // mixed case, and k, past the end, gets no direction.
         s.qa.order_by_asc_desc = arr({str("asc"), str("Desc")});
         // empty() leaves x without a NULLS part, and the fourth entry has no key to go with, so
         // it is not printed.
         s.qa.order_by_nulls = arr({empty(), str("last"), str("first"), str("ignored")});
       },
       "SELECT x := a + b\nORDER BY\n    x,\n    y DESC NULLS LAST,\n    k NULLS FIRST;"},
      {"order by without keys prints nothing", [](Stmt &s) { s.o.select_features = Names{"x"}; s.qa.order_by = arr({}); },
       "SELECT x := a + b;"},
      {"limit and offset", [](Stmt &s) { s.o.select_features = Names{"x"}; s.qa.limit = num(10); s.qa.offset = id("n"); },
       "SELECT x := a + b\nLIMIT 10\nOFFSET n;"},
      {"offset alone, count of another kind", [](Stmt &s) { s.o.select_features = Names{"x"}; s.qa.offset = arr({num(1)}); },
       "SELECT x := a + b\nOFFSET ;"},
      {"create on the clause path", [](Stmt &s) { s.o.select_features = Names{"x"}; s.o.is_create = true; },
       "CREATE FEATURES AS\nSELECT x := a + b;"},
  };
  for (const Row &r : rows) {
    Stmt s;
    r.setup(s);
    EXPECT_EQ(s.run(), r.out) << r.what;
  }
}

// A binding is printed under the names it binds, taken from its features argument, and not under
// its own: B1 becomes a := BIND_VALUES(1), with features gone from the call. One name stands bare,
// while two or none are put in parentheses.
TEST(Statements, BindingDefinitions) {
  Stmt s;
  auto bind = [&](const std::string &name, std::vector<std::string> bound) {
    std::vector<ExprPtr> items;
    for (const auto &b : bound) items.push_back(str(b));
    s.define(name, "BIND_VALUES", {{"features", arr(items)}, {"values", num(1)}}, Form::FUNCTION);
  };
  bind("B1", {"a"});
  bind("B2", {"a", "b"});
  bind("B0", {});
  s.o.with_features = Names{"B1", "B2", "B0"};
  s.o.select_features = Names{"x"};
  EXPECT_EQ(s.run(), "WITH\n    a := BIND_VALUES(1),\n    (a, b) := BIND_VALUES(1),\n    () := BIND_VALUES(1)\nSELECT x := a + b;");
}

// UNNAMED_FEATURE_9 prints its expression alone, but UNNAMED_x keeps its name, so the UNNAMED_
// prefix is not enough by itself. stored has no definition and is printed as a plain reference.
TEST(Statements, UnnamedAndRegistryOnlyNames) {
  Stmt s;
  s.define("UNNAMED_FEATURE_9", "ADD", {{"expr1", id("a")}, {"expr2", num(1)}});
  s.define("UNNAMED_x", "ADD", {{"expr1", id("a")}, {"expr2", num(1)}});
  s.o.select_features = Names{"UNNAMED_FEATURE_9", "UNNAMED_x", "stored"};
  EXPECT_EQ(s.run(), "SELECT\n    a + 1,\n    UNNAMED_x := a + 1,\n    stored;");
}

// This path gets one flat list and sorts it itself: by clause, in the order WITH, SELECT, FOR,
// then by declaration order within each. Features of CONST and LIMIT are left out of the text, as
// c1 and l1 show.
TEST(Statements, LegacyPathOrdersByClauseThenDeclaration) {
  Stmt s;
  // Either field may be absent. No clause counts as SELECT, and no declaration order sorts after
  // the numbered ones.
  auto put = [&](const char *name, std::optional<Clause> clause, std::optional<int64_t> order) {
    s.define(name, "NOW", {}, Form::FUNCTION);
    s.lf.get(name)->query_clause = clause;
    s.lf.get(name)->declaration_order = order;
  };
  put("s_late", Clause::SELECT, 2);
  // Order 0 is a real position, not a missing one: s_zero comes before s_late with its 2.
  put("s_zero", std::nullopt, 0);
  // Listed b before a below, but printed a before b: features without an order fall back to their
  // names.
  put("s_none_b", Clause::SELECT, std::nullopt);
  put("s_none_a", Clause::SELECT, std::nullopt);
  put("w1", Clause::WITH, 5);
  put("c1", Clause::CONST, 1);
  put("f1", Clause::FOR, 1);
  put("l1", Clause::LIMIT, 1);
  s.o.features_to_format = Names{"f1", "s_late", "c1", "s_none_b", "w1", "s_zero", "l1", "s_none_a"};
  s.o.const_features = Names{"c1"};  // not a clause list: the legacy path runs
  s.o.is_create = true;
  EXPECT_EQ(s.run(),
            "CREATE FEATURES AS\nWITH\n    w1 := NOW()\nSELECT\n    s_zero := NOW(),\n    s_late := NOW(),\n"
            "    s_none_a := NOW(),\n    s_none_b := NOW()\nFOR\n    f1 := NOW();");
  Stmt only_with;
  only_with.define("w", "NOW", {}, Form::FUNCTION);
  only_with.lf.get("w")->query_clause = Clause::WITH;
  only_with.o.features_to_format = Names{"w"};
  only_with.o.is_create = true;
  EXPECT_EQ(only_with.run(), "CREATE FEATURES AS\nWITH\n    w := NOW()\n;");
}

TEST(Comments, Association) {
  struct Row {
    const char *what;
    // Name, then start line, start column, end line and end column; a start line of 0 means that
    // no position is set.
    std::vector<std::tuple<std::string, int, int, int, int>> features;
    std::vector<std::tuple<int, int, std::string>> tokens;
    std::vector<std::string> pre_query;
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> attached;
  } rows[] = {
      {"just above the first feature: leading", {{"x", 2, 7, 2, 15}}, {{1, 0, "-- c"}}, {}, {{"x", {{"-- c"}, {}}}}},
      {"two lines above: before the query", {{"x", 3, 7, 3, 15}}, {{1, 0, "-- c"}}, {"-- c"}, {}},
      {"one after another right above the first feature: leading", {{"x", 4, 7, 4, 15}},
       {{1, 0, "-- a"}, {2, 0, "-- b"}, {3, 0, "/* c */"}}, {}, {{"x", {{"-- a", "-- b", "/* c */"}, {}}}}},
      {"a block comment down to the line above: leading; one line further up: before the query",
       {{"x", 5, 7, 5, 15}}, {{1, 0, "-- a"}, {3, 0, "/* b\n */"}}, {"-- a"}, {{"x", {{"/* b\n */"}, {}}}}},
      {"two ending on one line: the first starting", {{"x", 2, 7, 2, 12}, {"y", 2, 15, 2, 20}}, {{2, 22, "-- c"}}, {},
       {{"x", {{}, {"-- c"}}}}},
      {"after every feature: the last starting",
       {{"x", 2, 7, 2, 12}, {"y", 3, 4, 3, 9}},
       {{5, 0, "-- a"}, {6, 0, "/* b */"}, {7, 0, "-- c"}},
       {},
       {{"y", {{}, {"-- a", "/* b */", "-- c"}}}}},
      {"inside a definition: the next feature's",
       {{"x", 2, 0, 3, 10}, {"y", 4, 4, 4, 9}}, {{3, 4, "/* in */"}}, {}, {{"y", {{"/* in */"}, {}}}}},
      {"inside the last definition: trailing", {{"x", 2, 0, 3, 10}}, {{3, 4, "/* in */"}}, {}, {{"x", {{}, {"/* in */"}}}}},
      {"no column counts as 0", {{"x", 2, 0, 2, 0}, {"y", 3, 0, 3, 5}}, {{2, -1, "-- a"}, {3, -1, "-- b"}}, {},
       {{"x", {{}, {"-- a"}}}, {"y", {{}, {"-- b"}}}}},
      {"no positions: every comment dropped", {{"x", 0, 0, 0, 0}}, {{1, 0, "-- c"}}, {}, {}},
  };
  for (const Row &r : rows) {
    Stmt s;
    Names ordered;
    for (auto &[name, sl, sc, el, ec] : r.features) {
      if (!s.lf.contains(name)) s.define(name, "NOW", {}, Form::FUNCTION);
      if (sl > 0) s.at(name, sl, sc, el, ec);
      ordered.push_back(name);
      ordered.push_back(name);  // listed twice, positioned once
    }
    CommentAssociation a = associate_comments_with_features(comments(r.tokens), ordered, s.lf);
    EXPECT_EQ(a.pre_query, r.pre_query) << r.what;
    // Needed beside the loop, which looks up expected names only: a comment attached to some other
    // feature would otherwise go unnoticed.
    EXPECT_EQ(a.feature_comments.size(), r.attached.size()) << r.what;
    for (const auto &[name, lt] : r.attached) {
      const FeatureComments *fc = a.feature_comments.find(name);
      ASSERT_TRUE(fc) << r.what << " " << name;
      EXPECT_EQ(fc->leading, lt.first) << r.what;
      EXPECT_EQ(fc->trailing, lt.second) << r.what;
    }
  }
}

TEST(Comments, PrintedBesideTheirFeatures) {
  Stmt s;
  s.at("k", 1, 6, 1, 12);  // CONST k
  s.at("w", 3, 5, 3, 14);
  s.at("x", 6, 4, 6, 13);
  s.at("y", 7, 4, 7, 13);
  s.o.const_features = Names{"k"};
  s.o.with_features = Names{"w"};
  s.o.select_features = Names{"w", "x", "y"};
  s.o.comment_tokens = comments({{2, 0, "-- about w"}, {3, 20, "-- w trails"}, {5, 0, "-- x one"}, {5, 10, "/* x two */"},
                                 {6, 20, "-- x trails"}});
  EXPECT_EQ(s.run(),
            "CONST NOW()\n"
            "WITH\n    -- about w\n    w := a + b -- w trails\n"
            "SELECT\n    w,\n    -- x one\n    /* x two */\n    x := a + b, -- x trails\n    y := w * 2;");
  // The CONST clause prints no comments, so a comment beside a CONST
  // definition belongs to the rest of the statement: here it comes before
  // the query, and the layout does not hang on a comment it does not print.
  Stmt one;
  one.at("k", 1, 6, 1, 12);
  one.at("x", 3, 0, 3, 9);
  one.o.const_features = Names{"k"};
  one.o.select_features = Names{"x"};
  one.o.comment_tokens = comments({{1, 14, "-- k"}});
  EXPECT_EQ(one.run(), "-- k\nCONST NOW()\nSELECT x := a + b;");
}

// A -- comment runs to the end of its line, so a ; printed after it would be part of the comment
// and the next statement would run into this one. The ; therefore goes before the comment.
TEST(Comments, TerminatorStaysOutOfATrailingLineComment) {
  auto statement = [](const char *name, Clause where) {
    Stmt s;
    s.at(name, 2, 4, 2, 12);
    s.o.select_features = Names{"x"};
    if (where == Clause::FOR) {
      s.at("x", 1, 7, 1, 12);
      s.o.for_features = Names{name};
    } else {
      s.o.select_features = Names{name};
    }
    s.o.comment_tokens = comments({{2, 20, "-- note"}});
    return s.run();
  };
  std::string first = statement("x", Clause::SELECT);
  std::string second = statement("k", Clause::FOR);
  EXPECT_EQ(first, "SELECT\n    x := a + b; -- note");
  EXPECT_EQ(second, "SELECT x := a + b\nFOR\n    k := NOW(); -- note");
  // Joined as FORMAT joins statements, both read back as two statements.
  std::string joined = first + "\n" + second;
  auto outcome = native::testing::parse_text("multiStatement", parser::clean_query(joined));
  EXPECT_EQ(outcome.syntax_errors, 0) << joined;
  // A block comment keeps its place before the ";".
  Stmt block;
  block.at("x", 1, 7, 1, 12);
  block.o.select_features = Names{"x", "k"};
  block.at("k", 2, 4, 2, 12);
  block.o.comment_tokens = comments({{2, 20, "/* b */"}});
  EXPECT_EQ(block.run(), "SELECT\n    x := a + b,\n    k := NOW() /* b */;");
}

// STRUCT becomes ROW even on ADD, but PARENS is set only on the two constructors, and only when
// they record a keyword: the empty map stays empty. original_function_name is dropped, while an
// unrelated key such as quote_style stays.
TEST(StrictFix, Details) {
  struct Row {
    const char *function;
    ValueMap before;
    ValueMap after;
  } rows[] = {
      {"ROW_CONSTRUCTOR", {{"constructor_keyword", "STRUCT"}}, {{"constructor_keyword", "ROW"}, {"constructor_brackets", "PARENS"}}},
      {"ARRAY_CONSTRUCTOR", {{"constructor_keyword", "LIST"}}, {{"constructor_keyword", "ARRAY"}, {"constructor_brackets", "PARENS"}}},
      {"ARRAY_CONSTRUCTOR", {{"constructor_keyword", "ARRAY"}, {"constructor_brackets", "SQUARE"}},
       {{"constructor_keyword", "ARRAY"}, {"constructor_brackets", "PARENS"}}},
      {"ROW_CONSTRUCTOR", {}, {}},
      {"ADD", {{"original_function_name", "PLUS"}}, {}},
      {"ADD", {{"constructor_keyword", "STRUCT"}, {"quote_style", "X"}}, {{"constructor_keyword", "ROW"}, {"quote_style", "X"}}},
  };
  for (const Row &r : rows) {
    Stmt s;
    s.define("f", r.function, {}, Form::FUNCTION, Value(r.before));
    // Taken before the fix runs, as a second handle on the same map; the pointer comparison below
    // then shows that the map was edited, not replaced by an equal one.
    Value held = s.lf.get("f")->stylistic_details;
    apply_strict_fixes(s.lf);
    EXPECT_EQ(s.lf.get("f")->stylistic_details, Value(r.after)) << r.function;
    EXPECT_EQ(s.lf.get("f")->stylistic_details.map_ptr(), held.map_ptr());  // changed in place
  }
}

// BIND_VALUES and BIND_SQL features leave WITH for FOR, and FOR is then sorted by declaration
// order: C 3, A 5, D 10, and E last, because its missing order reads as 999999. B and F stay in
// WITH in the order given.
TEST(StrictFix, BindingFeaturesMoveToFor) {
  Stmt s;
  auto put = [&](const char *name, const char *function, std::optional<int64_t> order) {
    s.define(name, function, {}, Form::FUNCTION);
    s.lf.get(name)->declaration_order = order;
    s.lf.get(name)->query_clause = Clause::WITH;
  };
  put("A", "BIND_VALUES", 5);
  put("B", "ADD", 1);
  put("C", "BIND_SQL", 3);
  put("D", "NOW", 10);
  put("E", "NOW", std::nullopt);
  put("F", "bind_values", std::nullopt);  // exact names only
  s.lf.get("D")->query_clause = Clause::FOR;
  // The lists go in and come back in the order CONST, WITH, SELECT, FOR. K and S are not
  // registered as features, and pass through unchanged.
  auto [c, w, sel, f] = fix_bind_positions(Names{"K"}, Names{"A", "B", "C", "F"}, Names{"S"}, Names{"E", "D"}, s.lf);
  EXPECT_EQ(c, Names{"K"});
  EXPECT_EQ(w, (Names{"B", "F"}));
  EXPECT_EQ(sel, Names{"S"});
  EXPECT_EQ(f, (Names{"C", "A", "D", "E"}));
  // The feature's own clause must change along with the lists, since the legacy path groups by
  // that field.
  EXPECT_EQ(s.lf.get("A")->query_clause, Clause::FOR);
  EXPECT_EQ(s.lf.get("C")->query_clause, Clause::FOR);
  EXPECT_EQ(s.lf.get("B")->query_clause, Clause::WITH);
  EXPECT_EQ(get_decl_order("E", s.lf), 999999);
}

}  // namespace
}  // namespace tarnwick::format::testing
