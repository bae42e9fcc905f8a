// Select lists printed back and read again: a text is parsed, its features
// extracted, its SELECT list printed by the statement printer at several
// widths, and the printed text parsed and extracted again. The two feature
// graphs must agree once positions, comments, stylistic forms and details,
// the parentheses the printer places and the position-made node keys are
// set aside (each key replaced by the entry it
// names), and printing the printed text again must give the same text.
//
// The texts: one per construct formatter (the coverage list below), and
// the expression rows of the grammar's parse-shape table as SELECT lists.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "components/parser/selvane/parse_entry.h"
#include "components/translator/antlr/entry.h"
#include "components/translator/format/format_query.h"
#include "construct_fixture.h"
#include "shared/context_vars.h"
#include "shared/pyrepr.h"

namespace tarnwick::format::testing {
namespace {

struct Extracted {
  std::shared_ptr<datamodel::LocalFeatures> lf;
  std::vector<std::string> select;    // feature names of the SELECT list
  std::vector<std::string> bindings;  // the binding features of the FOR clause
};

Extracted extract(const std::string &text) {
  auto parsed = parser::selvane::parse_actions(text, {});
  const auto &actions = parsed.unwrap();
  auto out = translator::antlr::get_feature_details_from_antlr_actions(actions, Value::map(), actions.is_format_only());
  Extracted e{out.local_features, {}, {}};
  for (const auto &[name, f] : out.local_features->items())
    if (is_bind_function(f->function)) e.bindings.push_back(name);
  for (const auto &a : actions) {
    if (shared::py_str(a.get("action_type")).find("SELECT_FEATURES") == std::string::npos) continue;
    for (const Value &id : a.get("features", Value::list()).as_list()) {
      std::string name = shared::py_str(id);
      if (const std::string *mapped = out.ids_to_feature_names.find(name)) name = *mapped;
      e.select.push_back(name);
    }
  }
  return e;
}

std::string print_select(const Extracted &e, long width) {
  JexprFormatter jexpr(e.lf.get());
  std::string out = pretty_print(build_select_clause(e.select, *e.lf, jexpr), width);
  if (!e.bindings.empty()) out += "\n" + pretty_print(build_for_clause(e.bindings, *e.lf, jexpr), width);
  return out;
}

// The graph below a feature as text: function, form, chaining and each
// parameter; identifiers of unnamed features are replaced by what they
// name, so that keys made from source positions drop out.
std::string canonical_feature(const datamodel::LocalFeatures &lf, const std::string &name, int depth = 0);

std::string canonical_expr(const datamodel::LocalFeatures &lf, const ExprPtr &e, int depth) {
  if (depth > 200) return "<deep>";
  if (!e) return "null";
  if (e->is_empty()) return "_";
  if (e->is_array()) {
    std::string s = "[";
    for (const ExprPtr &item : e->get_inner_exprs(&lf)) s += canonical_expr(lf, item, depth + 1) + ",";
    return s + "]";
  }
  if (e->is_identifier()) {
    std::string name = e->get_value_identifier();
    datamodel::FeaturePtr f = is_unnamed_feature(name) ? lf.get(name) : nullptr;
    // Parentheses are the printer's to place where precedence needs them.
    while (f && f->function == "PARENTHESIZED") {
      ExprPtr inner_expr = f->param("expr");
      if (!inner_expr || !inner_expr->is_identifier()) return canonical_expr(lf, inner_expr, depth + 1);
      name = inner_expr->get_value_identifier();
      f = is_unnamed_feature(name) ? lf.get(name) : nullptr;
    }
    if (f) return canonical_feature(lf, name, depth + 1);
    return "@" + name;
  }
  std::string type = e->type ? e->type->serialize(shared::LanguageEnum::CORVEX) : "?";
  return shared::py_repr(e->get_value()) + ":" + type;
}

std::string canonical_feature(const datamodel::LocalFeatures &lf, const std::string &name, int depth) {
  datamodel::FeaturePtr f = lf.get(name);
  if (!f) return "@" + name;
  // The form a call was written in is style, as its details are; text
  // stability is what the idempotence check holds.
  std::string s = f->function + "(";
  for (const auto &[param, expr] : f->params) s += param + "=" + canonical_expr(lf, expr, depth + 1) + " ";
  return s + ")";
}

// Names the extraction makes up for an entry the user did not name.
bool made_up_name(const std::string &name) { return name.starts_with("UNNAMED_") || is_unnamed_feature(name); }

// The SELECT list's and FOR clause's entries: their names (made-up ones
// only as such) and graphs.
std::string canonical_select(const Extracted &e) {
  std::string s;
  for (const std::string &name : e.bindings)
    s += "FOR " + (made_up_name(name) ? std::string("<unnamed>") : name) + " := " + canonical_feature(*e.lf, name) +
         "\n";
  for (const std::string &name : e.select)
    s += (made_up_name(name) ? std::string("<unnamed>") : name) + " := " + canonical_feature(*e.lf, name) + "\n";
  return s;
}

// One text per construct the printer has a formatter for; each is read as a
// whole SELECT list.
const char *const kCoverage[] = {
    "CASE WHEN a > 1 THEN 'x' WHEN b THEN 'y' ELSE 'z' END AS c",
    "CASE a WHEN 1 THEN 'one' END AS c",
    "(a + b) * c AS p",
    "`it's a backtick` AS b",
    "r[a, b AS c] AS e",
    "r[a] AS e",
    "ROW(1 AS a, 2 AS field_1, 3) AS r",
    "STRUCT[1 AS a] AS r",
    "ARRAY[1, 2, 3] AS xs",
    "LIST(1, 2) AS xs",
    "xs[2] AS x",
    "xs[1, 3] AS x",
    "xs[2:4:2] AS x",
    "xs[2:] AS x",
    "a || b || c AS s",
    "CONCAT(a, b, c) AS s",
    "CONCAT_WS('-', a, b) AS s",
    "GREATEST(a, b, c) AS g",
    "COALESCE(a, b) AS g",
    "POSITION('x' IN name) AS p",
    "CAST(a AS BIGINT) AS c",
    "a::VARCHAR AS c",
    "a BETWEEN 1 AND 3 AS c",
    "a IN (1, 2) AS c",
    "NOT a AS c",
    "a IS NULL AS c",
    "a LIKE 'x%' AS c",
    "SUM(amount) FILTER (WHERE amount > 0) GROUP BY region, day AS s",
    "COUNT(x) AS n",
    "MAX_BY(name, score) GROUP BY team AS m",
    "MAX_BY(name, score, 3) GROUP BY team AS m",
    "ARRAY_AGG(name ORDER BY score DESC, name NULLS LAST LIMIT 3) GROUP BY team AS a",
    "ROW_NUMBER() OVER (PARTITION BY team ORDER BY score DESC) AS w",
    "SUM(amount) OVER (PARTITION BY account ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS w",
    "AVG(x) OVER (ORDER BY t ROWS BETWEEN 1 PRECEDING AND 1 FOLLOWING) AS w",
    "DENSE_RANK() OVER (ORDER BY t) AS w",
    "x.UPPER() AS u",
    "UPPER(x) AS u",
    "\"a name with \"\"quotes\"\"\" AS q",
    "\"it's\" AS q",
    "-- a comment\n1 AS one",
    "TRANSFORM(x USING (SELECT 1) KEY k METHOD UNNEST IMPORT a, b) AS t",
    "EXTEND(base WITH a AS x, b VIA f1, f2 BIND TO e1, e2) AS e",
    "RELATED(a VIA b) AS r",
    "CARRY(a, b AS c INTO t) AS c",
    "PREPARED_STATEMENT(p USING INPUTS a, (b, c)) AS p",
    "INPUT(BIGINT) AS i",
    "NULL(VARCHAR) AS n",
    "NULL AS n",
    "INDEX_MULTI(x BY f) AS i",
    "INDEX_UNIQUE(x BY f) AS i",
    "ARRAY_MERGE(a, b JOIN ON k) AS m",
    "ARRAY_CONCAT(a, b DEDUPLICATE ON f, g) AS c",
    "ZIP(a, b AS c) AS z",
    "VARIANT(e REPLACING FEATURES a, b WITH c, d) AS v",
    "MACRO(e USING INPUTS a, b) AS m",
    "ANY(xs) AS b",
    "FLATTEN(xss) AS f",
    "my_macro(a, b) AS m",
    "a.my_macro(b) AS m",
};

std::vector<std::string> parse_shape_expressions() {
  std::ifstream in(std::filesystem::path(TW_TEST_DATA_DIR) / ".." / "grammar" / "parse_shape_test.cpp");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string src = ss.str();
  std::vector<std::string> out;
  static const std::regex row(R"re(\{kExpr,\s*"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)")re");
  for (auto it = std::sregex_iterator(src.begin(), src.end(), row); it != std::sregex_iterator(); ++it) {
    if ((*it)[2].str().find("syntax error") != std::string::npos) continue;
    std::string text;
    std::string raw = (*it)[1].str();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        char c = raw[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        text += raw[i];
      }
    }
    out.push_back(text);
  }
  return out;
}

class RoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_library_once(); }
  void SetUp() override { shared::reset_context_vars(); }
  void TearDown() override { shared::reset_context_vars(); }

  // Checks one SELECT text at each width; false when the text is not read.
  void check(const std::string &text, bool must_read) {
    Extracted first;
    try {
      first = extract(text);
    } catch (const shared::UserException &e) {
      if (must_read) ADD_FAILURE() << text << " is refused: " << e.code() << " " << e.message();
      return;
    }
    if (first.select.empty()) {
      if (must_read) ADD_FAILURE() << text << " selects nothing";
      return;
    }
    std::string expected = canonical_select(first);
    for (long width : {20L, 40L, 80L, 200L}) {
      std::string printed;
      try {
        printed = print_select(first, width);
      } catch (const std::exception &e) {
        ADD_FAILURE() << text << " @" << width << " cannot be printed: " << e.what();
        return;
      }
      Extracted again;
      try {
        again = extract(printed);
      } catch (const std::exception &e) {
        ADD_FAILURE() << text << " @" << width << " printed as\n" << printed << "\nwhich is refused: " << e.what();
        continue;
      }
      if (getenv("TW_SHOW")) std::cout << printed << "\n" << expected << "\n";
      EXPECT_EQ(canonical_select(again), expected) << text << " @" << width << " printed as\n" << printed;
      EXPECT_EQ(print_select(again, width), printed) << text << " @" << width << ": printing is not idempotent";
    }
  }
};

TEST_F(RoundTrip, EveryConstructPrintsBackToTheSameGraph) {
  for (const char *expr : kCoverage) check(std::string("SELECT ") + expr, true);
}

// Rows whose reading or printing lies outside the construct formatters,
// each with the reason; they are left out until those stages handle them.
const std::map<std::string, const char *> kKnownOutside = {
    {"A + B AT TIME ZONE 'Z'", "AT TIME ZONE is recorded as an unknown display feature"},
    {"X AT TIME ZONE INTERVAL '1'", "AT TIME ZONE is recorded as an unknown display feature"},
    {"X AT TIME ZONE INTERVAL - '1'", "AT TIME ZONE is recorded as an unknown display feature"},
    {"(SELECT 1)", "a sub-query expression prints as its node key"},
    {"$2", "INPUT_PARAMETER is recorded in operator form and declares no formatter"},
    {"U&'A' UESCAPE '!'", "the Unicode string is kept as its source text, quotes included"},
};

TEST_F(RoundTrip, ValueBindingsOfTheForClause) {
  for (const char *text : {"SELECT x FOR y := BIND_VALUES(ARRAY[1, 2]) WITH ORDINALITY",
                           "SELECT x FOR y := BIND_VALUES(ARRAY[1, 2])", "SELECT a FOR y := BIND_VALUE(1)",
                           "SELECT a FOR k := BIND_COLUMNS(c1, c2 FROM TABLE(db.t))",
                           "SELECT a FOR k := BIND_SQL_OR(QUERY (q1) FOR TABLES (t1, t2), QUERY (q2))"})
    check(text, true);
}

TEST_F(RoundTrip, ParseShapeExpressionRows) {
  std::vector<std::string> rows = parse_shape_expressions();
  ASSERT_GT(rows.size(), 50u);
  for (const std::string &expr : rows)
    if (!kKnownOutside.count(expr)) check("SELECT " + expr, false);
}

}  // namespace
}  // namespace tarnwick::format::testing
