// The parse entry: entry rules, error records and warnings, bail mode,
// hidden tokens, the trace, and the bounds that keep any input from
// crashing or exhausting the process.
#include <gmock/gmock.h>

#include "native_test_util.h"

namespace tarnwick::native {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::nodes_of;
using testing::parse_text;

TEST(ParseEntry, EntryRulesAndUnknownRule) {
  struct Case {
    std::string rule;
    std::string root;
  };
  for (const Case &c : {Case{"singleStatement", "SingleStatement"},
                        Case{"multiStatement", "MultiStatement"}, Case{"expression", "Expression"}}) {
    std::string text = c.rule == "expression" ? "1 + 2" : "SELECT A";
    ParseResult r = parse_text(text, c.rule);
    ASSERT_FALSE(r.nodes.empty()) << c.rule;
    EXPECT_EQ(r.nodes[0].class_name, c.root);
    EXPECT_TRUE(r.errors.empty()) << c.rule;
  }
  for (std::string rule : {"SingleStatement", "", "statement"}) {
    ParseResult r = parse_text("SELECT A -- note", rule);
    EXPECT_TRUE(r.nodes.empty());
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].code, "PARSE_EXCEPTION");
    EXPECT_EQ(r.errors[0].message, "Exception during parsing: Unknown parsing rule: " + rule);
    EXPECT_EQ(r.errors[0].line, 0);
    EXPECT_EQ(r.errors[0].start_index, -1);
    EXPECT_EQ(r.hidden_tokens.size(), 3u);  // two blanks and the comment
  }
}

TEST(ParseEntry, SyntaxErrorRecord) {
  ParseResult r = parse_text("SELECT FROM");
  ASSERT_EQ(r.errors.size(), 1u);
  const ParseError &e = r.errors[0];
  EXPECT_EQ(e.code, "SYNTAX_ERROR");
  EXPECT_THAT(e.message, StartsWith("mismatched input 'FROM' expecting"));
  EXPECT_EQ(e.line, 1);
  EXPECT_EQ(e.column, 7);
  EXPECT_EQ(e.offending_symbol, "FROM");
  EXPECT_EQ(e.start_index, 7);
  EXPECT_EQ(e.stop_index, 10);
  EXPECT_THAT(e.expected_tokens, StartsWith("'(', 'INDEX_UNIQUE',"));
  EXPECT_THAT(e.expected_tokens, HasSubstr(", IDENTIFIER, "));
  EXPECT_EQ(e.rule_stack,
            "singleStatement > statement > query > queryNoWith > queryTerm > queryPrimary > "
            "querySpecification");
  // The tree is still converted, with its error leaves.
  EXPECT_FALSE(r.nodes.empty());
}

TEST(ParseEntry, SyntaxErrorAtEndOfInputAndInEntryRule) {
  ParseResult end = parse_text("SELECT A +");
  ASSERT_FALSE(end.errors.empty());
  EXPECT_EQ(end.errors[0].offending_symbol, "<EOF>");
  EXPECT_FALSE(end.errors[0].expected_tokens.empty());

  ParseResult entry = parse_text("COMMIT COMMIT");
  ASSERT_FALSE(entry.errors.empty());
  EXPECT_EQ(entry.errors[0].rule_stack, "singleStatement");
  EXPECT_EQ(entry.errors[0].expected_tokens, "EOF");
}

TEST(ParseEntry, PredictionWarningsOfAPlainSelect) {
  ParseResult r = parse_text("SELECT A");
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].code, "FULL_CONTEXT");
  EXPECT_EQ(r.warnings[0].message, "Full context attempt for rule 'query' with input 'SELECT'");
  EXPECT_EQ(r.warnings[1].code, "AMBIGUITY");
  EXPECT_EQ(r.warnings[1].message,
            "Grammar ambiguity detected for rule 'query' with input 'SELECT'");
  for (const ParseError &w : r.warnings) {
    EXPECT_EQ(w.line, 0);
    EXPECT_EQ(w.column, 0);
    EXPECT_EQ(w.start_index, 0);  // token indexes
    EXPECT_EQ(w.stop_index, 0);
    EXPECT_EQ(w.rule_stack, "query");
    EXPECT_TRUE(w.offending_symbol.empty());
  }
  EXPECT_TRUE(r.errors.empty());
}

TEST(ParseEntry, ContextSensitivityWarningNamesThePrediction) {
  ParseResult r = parse_text("A + B", "expression");
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].code, "FULL_CONTEXT");
  EXPECT_EQ(r.warnings[1].code, "CONTEXT_SENSITIVITY");
  // Tokens of every channel are joined by one blank: "+", " ", "B".
  EXPECT_EQ(r.warnings[1].message,
            "Context sensitivity detected in rule 'valueExpression' with input '+   B', "
            "prediction: 1");
  EXPECT_EQ(r.warnings[1].start_index, 2);
  EXPECT_EQ(r.warnings[1].stop_index, 4);
  EXPECT_TRUE(r.errors.empty());
}

TEST(ParseEntry, BailModeStopsAtTheFirstError) {
  ParseResult r = parse_text("SELECT FROM", "singleStatement", false, false);
  EXPECT_TRUE(r.nodes.empty());
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0].code, "PARSE_EXCEPTION");
  // The runtime's cancellation carries no text; the error inside it is named.
  EXPECT_THAT(r.errors[0].message,
              StartsWith("Exception during parsing: line 1:7 no viable alternative at input"));
  EXPECT_EQ(r.errors[0].line, 0);
  for (size_t i = 1; i < r.errors.size(); ++i) EXPECT_EQ(r.errors[i].code, "SYNTAX_ERROR");
  EXPECT_EQ(r.hidden_tokens.size(), 1u);
}

TEST(ParseEntry, BailModeOnValidTextMatchesRecovery) {
  const std::string text = "SELECT A, B + 1 AS C FROM T WHERE A > 2";
  ParseResult bail = parse_text(text, "singleStatement", false, false);
  ParseResult recover = parse_text(text);
  ASSERT_EQ(bail.nodes.size(), recover.nodes.size());
  for (size_t i = 0; i < bail.nodes.size(); ++i) {
    EXPECT_EQ(bail.nodes[i].class_name, recover.nodes[i].class_name);
    EXPECT_EQ(bail.nodes[i].value, recover.nodes[i].value);
    EXPECT_EQ(testing::keys(bail.nodes[i].method_values), testing::keys(recover.nodes[i].method_values));
  }
  EXPECT_TRUE(bail.errors.empty());
  EXPECT_EQ(bail.warnings.size(), recover.warnings.size());
}

TEST(ParseEntry, HiddenTokensInInputOrderNeverEof) {
  ParseResult r = parse_text("SELECT /* c1 */ A -- c2\n FROM FROM\t-- after the error\n");
  ASSERT_FALSE(r.errors.empty());
  std::vector<std::string> texts;
  for (const HiddenToken &h : r.hidden_tokens) {
    texts.push_back(h.text);
    EXPECT_EQ(h.channel, 1);
    EXPECT_NE(h.text, "<EOF>");
  }
  EXPECT_THAT(texts, ElementsAre(" ", "/* c1 */", " ", " ", "-- c2\n", " ", " ", "\t",
                                 "-- after the error\n"));
  const HiddenToken &comment = r.hidden_tokens[1];
  EXPECT_EQ(comment.type, 418);  // BRACKETED_COMMENT
  EXPECT_EQ(comment.line, 1);
  EXPECT_EQ(comment.column, 7);
  EXPECT_EQ(comment.start_index, 7);
  EXPECT_EQ(comment.stop_index, 14);
  EXPECT_EQ(r.hidden_tokens[5].line, 2);
  EXPECT_EQ(r.hidden_tokens[5].column, 0);
}

TEST(ParseEntry, ExpressionRuleStopsWhereTheExpressionEnds) {
  ParseResult r = parse_text("1 2", "expression");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_FALSE(r.nodes.empty());
  EXPECT_EQ(r.nodes[0].value, "1");
  ASSERT_EQ(r.hidden_tokens.size(), 1u);
  EXPECT_EQ(r.hidden_tokens[0].text, " ");
}

TEST(ParseEntry, TraceOutputEndsWithTheTimingBlock) {
  EXPECT_EQ(parse_text("SELECT A").trace_output, "");
  ParseResult r = parse_text("SELECT A", "singleStatement", true);
  const std::string &t = r.trace_output;
  EXPECT_THAT(t, StartsWith("enter   singleStatement, LT(1)=SELECT\n"));
  EXPECT_THAT(t, HasSubstr("consume [@0,0:5='SELECT',"));
  size_t block = t.find("Timing breakdown (microseconds):\n");
  ASSERT_NE(block, std::string::npos);
  std::istringstream lines(t.substr(block));
  std::vector<std::string> labels;
  for (std::string line; std::getline(lines, line);) {
    size_t colon = line.find(": ");
    labels.push_back(colon == std::string::npos ? line : line.substr(0, colon + 2));
    if (colon != std::string::npos) {
      EXPECT_GE(std::stoll(line.substr(colon + 2)), 0) << line;
    }
  }
  EXPECT_THAT(labels, ElementsAre("Timing breakdown (microseconds):", "Initialization: ",
                                  "Lexer setup and tokenization: ", "Parser setup: ", "Parsing: ",
                                  "AST Processing: ", "Hidden tokens extraction: ", "Total time: "));
  EXPECT_EQ(t.back(), '\n');
  // The nodes do not depend on tracing.
  EXPECT_EQ(r.nodes.size(), parse_text("SELECT A").nodes.size());
}

TEST(ParseEntry, TwoCallsOnOneBuilderAreIndependent) {
  ASTBuilder builder;
  ParseResult first = builder.parse("SELECT FROM");
  ParseResult second = builder.parse("SELECT A");
  EXPECT_FALSE(first.errors.empty());
  EXPECT_TRUE(second.errors.empty());
  ParseResult again = builder.parse("SELECT A");
  EXPECT_EQ(again.nodes.size(), second.nodes.size());
  EXPECT_EQ(again.warnings.size(), second.warnings.size());
}

// Inputs that would overflow the stack, loop for minutes or exhaust memory
// end with an error record instead.
TEST(ParseEntry, BoundsFailCleanly) {
  auto repeat = [](const std::string &unit, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  auto join = [](std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string &p : parts) s.append(p);
    return s;
  };
  struct Case {
    const char *what;
    std::string text;
    std::string rule;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {"100,000 open parentheses", "SELECT " + repeat("(", 100000) + "1" + repeat(")", 100000),
       "singleStatement", "SYNTAX_ERROR", "input nested too deeply: more than 100 brackets"},
      {"nested brackets", join({repeat("[", 5000), "1"}), "expression", "SYNTAX_ERROR",
       "input nested too deeply: more than 100 brackets"},
      {"prefix operators", join({"SELECT ", repeat("NOT ", 50000), "A"}), "singleStatement",
       "SYNTAX_ERROR", "input nested too deeply: more than 1000 levels"},
      {"unary minus", join({repeat("- ", 50000), "1"}), "expression", "SYNTAX_ERROR",
       "input nested too deeply: more than 1000 levels"},
      {"nested CASE", join({repeat("CASE WHEN A THEN ", 3000), "1", repeat(" END", 3000)}), "expression",
       "SYNTAX_ERROR", "input nested too deeply: more than 1000 levels"},
      {"nested types", join({"SELECT CAST(A AS ", repeat("ARRAY<", 3000), "INT", repeat(">", 3000), ")"}),
       "singleStatement", "SYNTAX_ERROR", "input nested too deeply: more than 1000 levels"},
      {"long operator chain", join({"1", repeat(" + 1", 2000)}), "expression", "SYNTAX_ERROR",
       "input nested too deeply: more than 1000 levels"},
      {"10 MB query", "SELECT " + repeat("A, ", (10 << 20) / 3), "singleStatement", "PARSE_EXCEPTION",
       "Exception during parsing: input of"},
      {"invalid UTF-8", "SELECT 'caf\xC3' FROM T", "singleStatement", "PARSE_EXCEPTION",
       "Exception during parsing: input is not valid UTF-8 at byte 11"},
      {"encoded surrogate", "SELECT '\xED\xA0\x80'", "singleStatement", "PARSE_EXCEPTION",
       "Exception during parsing: input is not valid UTF-8 at byte 8"},
  };
  for (const Case &c : cases) {
    ParseResult r = parse_text(c.text, c.rule);
    EXPECT_TRUE(r.nodes.empty()) << c.what;
    ASSERT_FALSE(r.errors.empty()) << c.what;
    EXPECT_EQ(r.errors[0].code, c.code) << c.what;
    EXPECT_THAT(r.errors[0].message, StartsWith(c.message)) << c.what;
    if (c.code == "SYNTAX_ERROR") {
      EXPECT_GE(r.errors[0].line, 1) << c.what;
      EXPECT_FALSE(r.errors[0].offending_symbol.empty()) << c.what;
    }
  }
}

// The first stage of the SLL-first road bounds the nesting without a
// listener, from the depth of the rule under way (an alternative's context
// standing where its rule's stood): it stops where the LL road's guard stops,
// with the same record, and lets through what that road lets through.
TEST(ParseEntry, NestingBoundSameOnBothRoads) {
  auto repeat = [](const std::string &unit, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  struct Case {
    const char *what;
    std::string text;
    const char *rule;
  };
  const Case cases[] = {
      {"prefix operators", "SELECT " + repeat("NOT ", 1200) + "A", "singleStatement"},
      {"unary minus", repeat("- ", 1200) + "1", "expression"},
      {"nested CASE", repeat("CASE WHEN A THEN ", 400) + "1" + repeat(" END", 400), "expression"},
      {"nested types", "SELECT CAST(A AS " + repeat("ARRAY<", 400) + "INT" + repeat(">", 400) + ")",
       "singleStatement"},
      {"second statement", "SELECT 1; SELECT " + repeat("NOT ", 1200) + "A", "multiStatement"},
      // A left-recursive chain: every operator sinks the ones before it.
      {"operator chain", "SELECT 1" + repeat(" + 1", 1200), "singleStatement"},
      {"chain of comparisons", "SELECT X := " + repeat("A = 1 OR ", 1200) + "B", "singleStatement"},
      {"chain within brackets", "SELECT (((1" + repeat(" * 2", 1100) + ")))", "singleStatement"},
      // Chains of the same rule within one another's operands, each counted
      // on its own.
      {"chains within operands", "SELECT " + repeat("(1 + 1 * 1 + ", 60) + "1" + repeat(")", 60), "singleStatement"},
      {"within the bound", "SELECT " + repeat("NOT ", 150) + "A", "singleStatement"},
  };
  for (const Case &c : cases) {
    const ParseResult ll = ASTBuilder().parse(c.text, c.rule);
    const ParseResult sll = ASTBuilder().parse_sll_first(c.text, c.rule);
    ASSERT_EQ(ll.errors.size(), sll.errors.size()) << c.what;
    for (size_t i = 0; i < ll.errors.size(); ++i) {
      EXPECT_EQ(ll.errors[i].message, sll.errors[i].message) << c.what;
      EXPECT_EQ(ll.errors[i].line, sll.errors[i].line) << c.what;
      EXPECT_EQ(ll.errors[i].column, sll.errors[i].column) << c.what;
      EXPECT_EQ(ll.errors[i].offending_symbol, sll.errors[i].offending_symbol) << c.what;
      EXPECT_EQ(ll.errors[i].rule_stack, sll.errors[i].rule_stack) << c.what;
    }
    EXPECT_EQ(ll.nodes.size(), sll.nodes.size()) << c.what;
  }
}

TEST(ParseEntry, NestingWithinTheBoundsParses) {
  std::string text = "SELECT ";
  for (int i = 0; i < 40; ++i) text += "(";
  text += "1";
  for (int i = 0; i < 40; ++i) text += ")";
  ParseResult r = parse_text(text);
  EXPECT_TRUE(r.errors.empty()) << r.errors[0].message;
  EXPECT_FALSE(r.nodes.empty());
  std::string chain = "1";
  for (int i = 0; i < 300; ++i) chain += " + 1";
  EXPECT_TRUE(parse_text(chain, "expression").errors.empty());
}

}  // namespace
}  // namespace tarnwick::native
