// How a user error is shown to a person: one code, a readable message, and
// the line of the user's own text with the offending token underlined.
//
// Error records locate errors in the cleaned text (upper-cased, slash names
// quoted, redundant brackets dropped, leading blank lines gone); the display
// maps that location back through the clean-up's offset map, so the caret
// lands under what the user wrote. The records themselves are unchanged.
//
//   error SYNTAX-ERROR: Syntax error: extraneous input '*' expecting an expression
//     at line 1, column 17
//     SELECT NS/FEAT +* 2
//                     ^
#pragma once

#include <string>
#include <string_view>

#include "shared/exceptions.h"

namespace tarnwick::parser {

// The rendered block (lines ending in "\n"). `original_text` is the text the
// user gave the parse, before the clean-up.
std::string render_user_error(const shared::UserException &error, std::string_view original_text);

// The code as displayed: "A/B" pairs of a code and its record's code show
// the more specific one once ("SYNTAX-ERROR/SYNTAX_ERROR" is "SYNTAX-ERROR",
// "SYNTAX-ERROR/PARSE_TOO_COMPLEX" is "PARSE-TOO-COMPLEX").
std::string display_code(std::string_view code);

// An expected-token list as the recognizer writes it ("'A', 'B', IDENTIFIER")
// made readable: token classes named in words, internal tokens hidden, a set
// that admits any expression said so, and at most six entries plus "N more".
std::string display_expected(std::string_view expected_tokens);

}  // namespace tarnwick::parser
