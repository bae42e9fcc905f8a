// Token-level behaviour of the Corvex lexer: longest match, first rule on a
// tie, keywords of several words, digit-suffixed comparisons, quotes,
// comments and the catch-all token. Each row is an input and its tokens,
// hidden ones included (see lex_to_names for the notation).
#include <gtest/gtest.h>

#include "grammar_test_support.h"

namespace tarnwick::native::testing {
namespace {

struct LexRow {
  const char* input;
  const char* tokens;
};

const LexRow kRows[] = {
    {"", ""},
    // Keywords against identifiers: exact spelling, upper case only.
    {"SELECT", "SELECT"},
    {"SELECTED", "SELECTED"},
    {"SELECTS", "IDENTIFIER:SELECTS"},
    {"SELECT_1", "IDENTIFIER:SELECT_1"},
    {"Select", "IDENTIFIER:S UNRECOGNIZED:e UNRECOGNIZED:l UNRECOGNIZED:e UNRECOGNIZED:c UNRECOGNIZED:t"},
    {"NULL STRING PREDICT", "NULL WS:\\s STRING_TYPE WS:\\s PREDICT"},
    {"A@B _A A1", "IDENTIFIER:A@B WS:\\s IDENTIFIER:_A WS:\\s IDENTIFIER:A1"},
    // The two tokens with a lower-case spelling.
    {"@literal @LITERAL", "AT_LITERAL:@literal WS:\\s AT_LITERAL:@LITERAL"},
    {"@Literal",
     "UNRECOGNIZED:@ IDENTIFIER:L UNRECOGNIZED:i UNRECOGNIZED:t UNRECOGNIZED:e UNRECOGNIZED:r "
     "UNRECOGNIZED:a UNRECOGNIZED:l"},
    {"@BIND_KEYSET @bind_keyset", "BIND_KEYSET:@BIND_KEYSET WS:\\s BIND_KEYSET:@bind_keyset"},
    {"@X", "UNRECOGNIZED:@ IDENTIFIER:X"},
    {"@LITERALX", "AT_LITERAL:@LITERAL IDENTIFIER:X"},
    // Keywords of several words: exactly one space between the words.
    {"IF NOT EXISTS", "IF_NOT_EXISTS"},
    {"IF  NOT EXISTS", "IF WS:\\s\\s NOT WS:\\s EXISTS"},
    {"IF NOT EXISTSX", "IF_NOT_EXISTS IDENTIFIER:X"},
    {"TIMESTAMP WITH TIME ZONE", "TIMESTAMP WS:\\s WITH_TIME_ZONE"},
    {"TIMESTAMP WITH\nTIME ZONE", "TIMESTAMP WS:\\s WITH WS:\\n TIME WS:\\s ZONE"},
    {"FUNCTIONS TEST", "FUNCTIONX_TESTX:FUNCTIONS\\sTEST"},
    {"FUNCTION SIGNATURESX", "FUNCTIONX_SIGNATUREX:FUNCTION\\sSIGNATURES IDENTIFIER:X"},
    {"X OR REPLACE(Y)", "IDENTIFIER:X WS:\\s OR_REPLACE LEFT_PAREN IDENTIFIER:Y RIGHT_PAREN"},
    {"JDBC TABLES UP TO LEVEL BIND TO", "JDBC_TABLES WS:\\s UP_TO_LEVEL WS:\\s BIND_TO"},
    // Numbers carry no sign; digits with letters are digit identifiers.
    {"123 1. 1.5", "INTEGER_VALUE:123 WS:\\s DECIMAL_VALUE:1. WS:\\s DECIMAL_VALUE:1.5"},
    {".5", "DOT INTEGER_VALUE:5"},
    {"1.E5 1E5 1.5E-3", "DOUBLE_VALUE:1.E5 WS:\\s DOUBLE_VALUE:1E5 WS:\\s DOUBLE_VALUE:1.5E-3"},
    {"1.5.3", "DECIMAL_VALUE:1.5 DOT INTEGER_VALUE:3"},
    {"1E+5X", "DOUBLE_VALUE:1E+5 IDENTIFIER:X"},
    {"-5", "MINUS INTEGER_VALUE:5"},
    {"1E 1_2 12AB", "DIGIT_IDENTIFIER:1E WS:\\s DIGIT_IDENTIFIER:1_2 WS:\\s DIGIT_IDENTIFIER:12AB"},
    // Comparison operators directly followed by a dot and digits.
    {"=.2", "EQ_DIGITS:=.2"},
    {"= .2", "EQ WS:\\s DOT INTEGER_VALUE:2"},
    {"!=.10 <>.3", "NEQ_DIGITS:!=.10 WS:\\s NEQ_DIGITS:<>.3"},
    {"<.1 <=.1 >.1 >=.1", "LT_DIGITS:<.1 WS:\\s LTE_DIGITS:<=.1 WS:\\s GT_DIGITS:>.1 WS:\\s GTE_DIGITS:>=.1"},
    {"BETWEEN.3X", "BETWEEN_DIGITS:BETWEEN.3 IDENTIFIER:X"},
    // Quotes: doubled quote characters stay inside; an unclosed quote is a token alone.
    {"'IT''S'", "STRING:'IT''S'"},
    {"'a(b)'", "STRING:'a(b)'"},
    {"'abc", "SINGLE_QUOTE UNRECOGNIZED:a UNRECOGNIZED:b UNRECOGNIZED:c"},
    {"X'AB''CD'", "BINARY_LITERAL:X'AB' STRING:'CD'"},
    {"X'zz'", "BINARY_LITERAL:X'zz'"},
    {"U&'x'", "UNICODE_STRING:U&'x'"},
    {"`a``b`", "BACKTICK_STRING:`a``b`"},
    {"\"a\"\"b\"", "QUOTED_IDENTIFIER:\"a\"\"b\""},
    {"`", "UNRECOGNIZED:`"},
    {"\"", "DOUBLE_QUOTE"},
    // Comments and white space are hidden tokens.
    {"1--2\n3", "INTEGER_VALUE:1 SIMPLE_COMMENT:--2\\n INTEGER_VALUE:3"},
    {"--x\r\n", "SIMPLE_COMMENT:--x\\r\\n"},
    {"/* A */ /* B */", "BRACKETED_COMMENT:/*\\sA\\s*/ WS:\\s BRACKETED_COMMENT:/*\\sB\\s*/"},
    {"/* A /* B */ C */",
     "BRACKETED_COMMENT:/*\\sA\\s/*\\sB\\s*/ WS:\\s IDENTIFIER:C WS:\\s ASTERISK SLASH"},
    {"/* X", "SLASH ASTERISK WS:\\s IDENTIFIER:X"},
    {"\t\n\r ", "WS:\\t\\n\\r\\s"},
    {"\f\v", "UNRECOGNIZED:\f UNRECOGNIZED:\v"},
    {"\xC2\xA0", "UNRECOGNIZED:\xC2\xA0"},
    // Operators: longest match, no token for ">>", "==" or "!".
    {">>", "GT GT"},
    {"==", "EQ EQ"},
    {"<<=", "DOUBLE_LT EQ"},
    {"|||", "DOUBLE_PIPE PIPE"},
    {"||>", "DOUBLE_PIPE GT"},
    {"::=", "DOUBLE_COLON EQ"},
    {"!", "UNRECOGNIZED:!"},
    {"-> |> := ** // ?", "ARROW WS:\\s PIPE_ARROW WS:\\s ASSIGNMENT WS:\\s DOUBLE_ASTERISK WS:\\s DOUBLE_SLASH WS:\\s QUESTION_MARK"},
    {"{}\\", "UNRECOGNIZED:{ UNRECOGNIZED:} UNRECOGNIZED:\\"},
};

TEST(LexerTokens, Table) {
  for (const auto& row : kRows) {
    EXPECT_EQ(lex_to_names(row.input), row.tokens) << "input: " << row.input;
  }
}

}  // namespace
}  // namespace tarnwick::native::testing
