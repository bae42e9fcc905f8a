// What later stages read from the generated context classes: label members
// (their types, what they hold after a parse), the single, list and indexed
// accessor forms, and the listener dispatch of enterRule and exitRule.
#include <gtest/gtest.h>

#include <type_traits>

#include "antlr4-runtime.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"
#include "native/generated/CorvexParserBaseListener.h"

namespace tarnwick::native::testing {
namespace {

using generated::CorvexLexer;
using generated::CorvexParser;
using P = CorvexParser;

// One label name, several kinds: the class decides.
static_assert(std::is_same_v<decltype(P::ComparisonContext::operator_), P::ComparisonOperatorContext*>);
static_assert(std::is_same_v<decltype(P::BetweenContext::operator_), antlr4::Token*>);
static_assert(std::is_same_v<decltype(P::DecimalTypeContext::base), antlr4::Token*>);
static_assert(std::is_same_v<decltype(P::ScalarTypeContext::base), P::TypeIdentifierScalarContext*>);
// A label that gathers matches into a list becomes a vector member, while the same name on a
// single match is a plain pointer, as in the next assertion.
static_assert(std::is_same_v<decltype(P::UseNamespaceAsAliasContext::alias), std::vector<P::IdentifierContext*>>);
static_assert(std::is_same_v<decltype(P::AliasedRelationContext::alias), P::IdentifierContext*>);
static_assert(std::is_same_v<decltype(P::AggregateFunctionContext::function), P::AggregationFunctionsContext*>);
static_assert(std::is_same_v<decltype(P::CastContext::function), antlr4::Token*>);
// Each labelled alternative derives from the context of its rule, so code holding a
// StatementContext can find out which alternative matched with a dynamic_cast.
static_assert(std::is_base_of_v<P::StatementContext, P::SelectContext>);
static_assert(std::is_base_of_v<antlr4::ParserRuleContext, P::StatementContext>);

// Keeps the recognizers, and so the tree, alive for the test.
struct Parsed {
  // Declaration order matters: each recognizer takes the address of the member above it, so they
  // must be constructed top down and destroyed bottom up.
  antlr4::ANTLRInputStream input;
  CorvexLexer lexer{&input};
  antlr4::CommonTokenStream tokens{&lexer};
  CorvexParser parser{&tokens};
  explicit Parsed(const std::string& text) : input(text) {
    // Removing the default listeners only stops errors from being printed. The parser still counts
    // them, so a test that needs a clean parse has to check getNumberOfSyntaxErrors().
    lexer.removeErrorListeners();
    parser.removeErrorListeners();
  }
};

// Searches depth first, the node itself before its children from left to right, and returns the
// first match or null. A base class as T matches any of its alternatives, because dynamic_cast
// accepts derived types. The node must not be null, and the result lives only as long as the
// Parsed that owns the tree.
template <typename T>
T* find(antlr4::tree::ParseTree* node) {
  if (auto* hit = dynamic_cast<T*>(node)) return hit;
  for (auto* child : node->children)
    if (auto* hit = find<T>(child)) return hit;
  return nullptr;
}

TEST(Accessors, StatementListSeparatorsAndEndOfInput) {
  // The trailing semicolon adds a second separator but no third statement, so index 2 is past the
  // end of both lists. The indexed accessors answer that with null instead of throwing.
  Parsed p("SELECT 1; SELECT 2;");
  P::MultiStatementContext* tree = p.parser.multiStatement();
  ASSERT_EQ(p.parser.getNumberOfSyntaxErrors(), 0u);
  EXPECT_EQ(tree->statement().size(), 2u);
  EXPECT_NE(dynamic_cast<P::SelectContext*>(tree->statement(1)), nullptr);
  EXPECT_EQ(tree->statement(2), nullptr);
  ASSERT_EQ(tree->SEMICOLON().size(), 2u);
  EXPECT_EQ(tree->SEMICOLON(1)->getSymbol()->getTokenIndex(), tree->SEMICOLON()[1]->getSymbol()->getTokenIndex());
  EXPECT_EQ(tree->SEMICOLON(2), nullptr);
  ASSERT_NE(tree->EOF(), nullptr);
  EXPECT_EQ(tree->EOF()->getSymbol()->getType(), antlr4::Token::EOF);
  EXPECT_EQ(tree->getRuleIndex(), 0u);
  // Rule indexes number the grammar's rules in order from 0, so a rule inserted ahead of statement
  // shifts this value.
  EXPECT_EQ(tree->statement(0)->getRuleIndex(), 2u);
}

TEST(Accessors, OptionalPartsLeaveNullsAndEmptyLists) {
  Parsed p("CREATE FEATURE F AS 1");
  auto* create = find<P::CreateSingleFeatureStatementContext>(p.parser.singleStatement());
  ASSERT_NE(create, nullptr);
  EXPECT_NE(create->CREATE(), nullptr);
  EXPECT_NE(create->AS(), nullptr);
  EXPECT_EQ(create->OR_REPLACE(), nullptr);
  EXPECT_EQ(create->IF_EMPTY(), nullptr);
  // COMMA can repeat in this alternative, so its form without an argument returns a vector.
  // Absence shows as an empty list, where a single accessor gives null.
  EXPECT_TRUE(create->COMMA().empty());
  EXPECT_EQ(create->namespace_in, nullptr);
  EXPECT_EQ(create->relationContext, nullptr);
  EXPECT_TRUE(create->from.empty());
  ASSERT_NE(create->featureName, nullptr);
  EXPECT_EQ(create->featureName->getText(), "F");
}

TEST(Accessors, ListLabelsKeepEveryMatchAndTheLastOne) {
  Parsed p("USE A, B AS Y");
  auto* use = find<P::UseNamespaceAsAliasContext>(p.parser.singleStatement());
  ASSERT_NE(use, nullptr);
  ASSERT_EQ(use->namespace_used.size(), 2u);
  // The vector appends at each match while the implicit member is overwritten, so after A and B it
  // points to B, the same node as element 1.
  EXPECT_EQ(use->namespace_used[1], use->namespaceIdentifierContext);
  ASSERT_EQ(use->alias.size(), 1u);
  EXPECT_EQ(use->alias[0]->getText(), "Y");
  EXPECT_EQ(use->identifierContext, use->alias[0]);
}

TEST(Accessors, LeftRecursiveOperatorsFillTheirLabels) {
  Parsed p("1 + 2 + 3");
  // The search asks for the base class and so stops at the outermost value expression, whatever
  // its alternative. The cast then requires that one to be a binary operation.
  auto* outer = dynamic_cast<P::ArithmeticBinaryContext*>(find<P::ValueExpressionContext>(p.parser.expression()));
  ASSERT_NE(outer, nullptr);
  // Addition groups to the left: the text parses as (1 + 2) + 3, so the left operand of the outer
  // node is itself a binary node.
  auto* inner = dynamic_cast<P::ArithmeticBinaryContext*>(outer->left);
  ASSERT_NE(inner, nullptr);
  // In a left-recursive rule the inner node is finished first and then gets a new parent. It must
  // become child 0 of that parent as well as its left label.
  EXPECT_EQ(outer->children[0], inner);
  EXPECT_EQ(outer->operator_->getTokenIndex(), 6u);  // 1 WS + WS 2 WS [+]
  // Only direct children count: the inner sum and the 3. The 1 and the 2 belong to the inner node.
  EXPECT_EQ(outer->valueExpression().size(), 2u);
  EXPECT_EQ(outer->getRuleIndex(), 50u);
}

TEST(Accessors, TokensThatRepeatWithinAnAlternative) {
  Parsed p("CAST(X AS DECIMAL(10, 2))");
  auto* decimal = find<P::DecimalTypeContext>(p.parser.expression());
  ASSERT_NE(decimal, nullptr);
  EXPECT_EQ(decimal->INTEGER_VALUE(0)->getText(), "10");
  EXPECT_EQ(decimal->INTEGER_VALUE(1)->getText(), "2");
  EXPECT_NE(decimal->COMMA(), nullptr);
  // The labels hold the tokens themselves, while the accessors above return the tree's terminal
  // nodes. Both must lead to the same text.
  EXPECT_EQ(decimal->width->getText(), "10");
  EXPECT_EQ(decimal->scale->getText(), "2");

  // The shift operator is made of two GT tokens, not one token of its own, so it parses even with
  // a space between them.
  Parsed shift("A > > B");
  auto* right_shift = find<P::BitwiseShiftRightContext>(shift.parser.expression());
  ASSERT_NE(right_shift, nullptr);
  EXPECT_EQ(right_shift->GT().size(), 2u);
  EXPECT_EQ(right_shift->GT(2), nullptr);
}

TEST(Accessors, ChildContextsCountEveryAlternativeOfTheirRule) {
  Parsed p("CASE X WHEN 1 THEN 2 WHEN 3 THEN 4 ELSE 5 END");
  auto* case_when = find<P::CaseWhenValueContext>(p.parser.expression());
  ASSERT_NE(case_when, nullptr);
  EXPECT_EQ(case_when->whenThenClause().size(), 2u);
  EXPECT_EQ(case_when->whenThenClause(2), nullptr);
  ASSERT_EQ(case_when->expression().size(), 2u);  // the operand and the ELSE expression
  // The list holds X and 5 only, since 1 to 4 sit below the WHEN clauses. Index 1 is therefore the
  // very node that the ELSE label names.
  EXPECT_EQ(case_when->expression(1), case_when->elseExpression);
  EXPECT_EQ(case_when->whenThenClause(1)->expression(0)->getText(), "3");

  Parsed null_test("X IS NOT NULL");
  auto* null_predicate = find<P::NullPredicateContext>(null_test.parser.expression());
  ASSERT_NE(null_predicate, nullptr);
  // The underscore is part of the accessor's name because NULL is a macro in C++.
  EXPECT_NE(null_predicate->NULL_(), nullptr);
  EXPECT_NE(null_predicate->NOT(), nullptr);
  EXPECT_EQ(null_predicate->standaloneType(), nullptr);
}

// Records the enter and exit calls that reach it.
class RecordingListener : public generated::CorvexParserBaseListener {
 public:
  // Names are kept in order of arrival. The base listener's other methods do nothing, so a node
  // without an override here leaves no entry.
  std::vector<std::string> calls;
  void enterSelect(P::SelectContext*) override { calls.push_back("enterSelect"); }
  void exitSelect(P::SelectContext*) override { calls.push_back("exitSelect"); }
  void enterSelectQuery(P::SelectQueryContext*) override { calls.push_back("enterSelectQuery"); }
  void exitProperty_(P::Property_Context*) override { calls.push_back("exitProperty_"); }
};

TEST(Accessors, ListenerDispatch) {
  Parsed p("SELECT 1");
  auto* tree = p.parser.singleStatement();
  RecordingListener listener;
  antlr4::tree::ParseTreeWalker::DEFAULT.walk(&listener, tree);
  // The walker enters a node before its children and exits it after them. SelectQuery has no exit
  // override here, so its exit is missing from the list.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"enterSelect", "enterSelectQuery", "exitSelect"}));

  // A null listener, another kind of listener, or the rule context of a
  // rule with labelled alternatives: nothing happens.
  struct OtherListener : antlr4::tree::ParseTreeListener {
    // Counts every callback of the base interface. The walker calls enterEveryRule and
    // exitEveryRule, not the node, so calling a node's enterRule directly must leave this at 0.
    int calls = 0;
    void visitTerminal(antlr4::tree::TerminalNode*) override { ++calls; }
    void visitErrorNode(antlr4::tree::ErrorNode*) override { ++calls; }
    void enterEveryRule(antlr4::ParserRuleContext*) override { ++calls; }
    void exitEveryRule(antlr4::ParserRuleContext*) override { ++calls; }
  } other;
  auto* select = tree->statement();
  select->enterRule(nullptr);
  select->enterRule(&other);
  select->exitRule(&other);
  EXPECT_EQ(other.calls, 0);
  // Drops the three entries of the walk above, so that the emptiness check below sees only the
  // calls on the plain context.
  listener.calls.clear();
  P::StatementContext plain(nullptr, 0);
  plain.enterRule(&listener);
  plain.exitRule(&listener);
  EXPECT_TRUE(listener.calls.empty());

  Parsed property("ALTER FEATURE F SET A = 1");
  auto* assignment = find<P::Property_Context>(property.parser.singleStatement());
  ASSERT_NE(assignment, nullptr);
  // Called on the node without a walker, so exactly one entry is expected, with no enter and
  // nothing from the children.
  assignment->exitRule(&listener);
  EXPECT_EQ(listener.calls, std::vector<std::string>{"exitProperty_"});
}

}  // namespace
}  // namespace tarnwick::native::testing
