// Texts of the failures that end a parse early: the description of an
// exception that left the entry rule, and the checks made before lexing.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace antlr4 {
class Parser;
}

namespace tarnwick::native {

// The description of an exception that left the entry rule. The runtime's
// bail-out strategy throws a cancellation with an empty message around the
// recognition error that caused it; that inner error is described instead,
// the way the default strategy words its syntax errors.
std::string failure_description(const std::exception &e, antlr4::Parser *parser);

// Why the input cannot be lexed at all (too large, not UTF-8), or nothing.
std::optional<std::string> input_refusal(const std::string &input);

}  // namespace tarnwick::native
