// Error listener of the Corvex parser: turns every syntax error that the
// runtime reports into a SYNTAX_ERROR record and every prediction event into
// a warning record. It only records; it never changes the course of a parse.
#pragma once

#include <string>
#include <vector>

#include "antlr4-runtime.h"
#include "native/ast/records.h"

namespace tarnwick::native {

class CustomCorvexErrorListener : public antlr4::BaseErrorListener {
 public:
  void syntaxError(antlr4::Recognizer *recognizer, antlr4::Token *offending_symbol, size_t line,
                   size_t column, const std::string &message, std::exception_ptr e) override;
  void reportAmbiguity(antlr4::Parser *recognizer, const antlr4::dfa::DFA &dfa, size_t start_index,
                       size_t stop_index, bool exact, const antlrcpp::BitSet &alternatives,
                       antlr4::atn::ATNConfigSet *configs) override;
  void reportAttemptingFullContext(antlr4::Parser *recognizer, const antlr4::dfa::DFA &dfa,
                                   size_t start_index, size_t stop_index,
                                   const antlrcpp::BitSet &conflicting,
                                   antlr4::atn::ATNConfigSet *configs) override;
  void reportContextSensitivity(antlr4::Parser *recognizer, const antlr4::dfa::DFA &dfa,
                                size_t start_index, size_t stop_index, size_t prediction,
                                antlr4::atn::ATNConfigSet *configs) override;

  std::vector<ParseError> errors;
  std::vector<ParseError> warnings;
};

// Display names of the tokens the parser expects at its current state,
// joined by ", " ("EOF" for the end of input).
std::string expected_token_names(antlr4::Parser &parser);

// Display names of the token types of a set, in ascending order.
std::string token_set_names(const antlr4::misc::IntervalSet &set,
                            const antlr4::dfa::Vocabulary &vocabulary);

// The rule invocation stack of the parser, outermost rule first, joined by " > ".
std::string rule_stack_text(antlr4::Parser &parser);

// Texts of the tokens start..stop (all channels) joined by one blank, or
// "<unknown>" / "<end of input>".
std::string token_interval_text(antlr4::Parser *parser, size_t start, size_t stop);

}  // namespace tarnwick::native
