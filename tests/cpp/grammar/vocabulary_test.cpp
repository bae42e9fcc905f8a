// The token vocabulary, rule names and static data of the generated Corvex
// lexer and parser, against the vocabulary and rule tables of this folder.
#include <gtest/gtest.h>

#include "antlr4-runtime.h"
#include "grammar_test_support.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::native::testing {
namespace {

using generated::CorvexLexer;
using generated::CorvexParser;

// Compares the names that the generated lexer and parser report with vocabulary.txt and rules.txt,
// and pins a few constants at compile time. token_rows turns each tab-separated line into a row;
// one test looks names up by the row's type, while the lexer rule test takes row t - 1 for type t,
// so the file has to list the types in order from 1. Each test builds its own recognizers over
// empty text and reads only their static data.
struct TokenRow {
  size_t type;
  std::string symbolic;
  std::string literal;  // empty for none
};

std::vector<TokenRow> token_rows() {
  std::vector<TokenRow> rows;
  for (const auto& line : read_data_lines("vocabulary.txt")) {
    // For "2", "SEMICOLON" and "';'" joined by tabs, the tabs are at 1 and 11, and the name is the
    // 9 characters between them.
    auto tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    std::string literal = line.substr(tab2 + 1);
    // A bare "-" means no literal. It cannot be confused with a minus token, whose literal name
    // carries quotes.
    rows.push_back({std::stoul(line.substr(0, tab1)), line.substr(tab1 + 1, tab2 - tab1 - 1),
                    literal == "-" ? "" : literal});
  }
  return rows;
}

// The recognizers need a stream to exist; their names and vocabulary do not
// depend on it.
struct Recognizers {
  // Each member takes the address of the one above it, so the order of declaration is the order of
  // construction.
  antlr4::ANTLRInputStream input{std::string()};
  CorvexLexer lexer{&input};
  antlr4::CommonTokenStream tokens{&lexer};
  CorvexParser parser{&tokens};
};

static_assert(CorvexLexer::COMMA == 1 && CorvexLexer::NULL_ == 177 &&
              CorvexLexer::HASH == 406 && CorvexLexer::DIGIT_IDENTIFIER == 416 &&
              CorvexLexer::UNRECOGNIZED == 420);
static_assert(CorvexParser::SEMICOLON == 2 && CorvexParser::NULL_ == 177 &&
              CorvexParser::DELIMITER == 421);
static_assert(CorvexParser::RuleMultiStatement == 0 && CorvexParser::RuleExpression == 48 &&
              CorvexParser::RuleBooleanValue == 69 &&
              CorvexParser::RuleNonReservedIdentifierKeywords == 105);

TEST(Vocabulary, LexerAndParserNameEveryTokenAsTheTableDoes) {
  Recognizers r;
  const auto rows = token_rows();
  ASSERT_EQ(rows.size(), 421u);
  const antlr4::dfa::Vocabulary& lexer_vocabulary = r.lexer.getVocabulary();
  const antlr4::dfa::Vocabulary& parser_vocabulary = r.parser.getVocabulary();
  EXPECT_EQ(lexer_vocabulary.getMaxTokenType(), 420u);
  EXPECT_EQ(parser_vocabulary.getMaxTokenType(), 421u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.symbolic);
    EXPECT_EQ(parser_vocabulary.getSymbolicName(row.type), row.symbolic);
    EXPECT_EQ(parser_vocabulary.getLiteralName(row.type), row.literal);
    // Type 421, DELIMITER, exists in the parser only; the lexer's types end at 420.
    if (row.type <= 420) {
      EXPECT_EQ(lexer_vocabulary.getSymbolicName(row.type), row.symbolic);
      EXPECT_EQ(lexer_vocabulary.getLiteralName(row.type), row.literal);
    }
  }
}

TEST(Vocabulary, DisplayNamesPreferTheLiteral) {
  Recognizers r;
  const auto& vocabulary = r.parser.getVocabulary();
  EXPECT_EQ(vocabulary.getDisplayName(2), "';'");
  EXPECT_EQ(vocabulary.getDisplayName(9), "'''");
  EXPECT_EQ(vocabulary.getDisplayName(177), "'NULL'");
  EXPECT_EQ(vocabulary.getDisplayName(400), "'\\u003F'");
  EXPECT_EQ(vocabulary.getDisplayName(415), "IDENTIFIER");
  EXPECT_EQ(vocabulary.getDisplayName(421), "DELIMITER");
}

TEST(Vocabulary, LexerRulesChannelsAndModes) {
  Recognizers r;
  const auto rows = token_rows();
  std::vector<std::string> expected;
  for (size_t t = 1; t <= 416; ++t) expected.push_back(rows[t - 1].symbolic);
  // Fragments are rules without a token type, so from here on rule index and type drift apart:
  // type 417 is the rule at index 419.
  for (const char* fragment : {"EXPONENT", "DIGIT", "LETTER"}) expected.push_back(fragment);
  for (size_t t = 417; t <= 420; ++t) expected.push_back(rows[t - 1].symbolic);
  EXPECT_EQ(r.lexer.getRuleNames(), expected);
  EXPECT_EQ(r.lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
  EXPECT_EQ(r.lexer.getModeNames(), std::vector<std::string>{"DEFAULT_MODE"});
  EXPECT_EQ(r.lexer.getGrammarFileName(), "CorvexLexer.g4");
}

TEST(Vocabulary, ParserRulesInIndexOrder) {
  Recognizers r;
  EXPECT_EQ(r.parser.getRuleNames(), rule_table().rule_names);
  ASSERT_EQ(r.parser.getRuleNames().size(), 106u);
  EXPECT_EQ(r.parser.getGrammarFileName(), "CorvexParser.g4");
}

TEST(Vocabulary, StaticDataIsBuiltOnceAndOutlivesTheRecognizers) {
  const antlr4::atn::ATN* lexer_atn;
  const antlr4::atn::ATN* parser_atn;
  {
    // The first recognizers are destroyed at the end of this block; only the addresses are used
    // afterwards.
    Recognizers first;
    lexer_atn = &first.lexer.getATN();
    parser_atn = &first.parser.getATN();
  }
  Recognizers second;
  EXPECT_EQ(&second.lexer.getATN(), lexer_atn);
  EXPECT_EQ(&second.parser.getATN(), parser_atn);
  // Alive together with the second one, so equal addresses cannot come from reused storage.
  Recognizers third;
  EXPECT_EQ(&third.parser.getVocabulary(), &second.parser.getVocabulary());
}

}  // namespace
}  // namespace tarnwick::native::testing
