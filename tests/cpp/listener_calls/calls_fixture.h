// Test support: Corvex text through the real parser and the listener, and
// the registered call entries rendered as compact JSON in which keys read
// as what they stand for: "#<node text>" for a node, "=<text>" for a token
// keyed by its own text, "#NONE" for a missing node.
#pragma once

#include <string>
#include <vector>

#include "../common/listener_walk.h"

namespace tarnwick::parser::testing {

struct Walked : ListenerWalk {

  // The entry registered for the outermost call with this function name:
  // {"function", "params", "stylistic_form", "stylistic_details"?} rendered.
  std::string entry(const std::string &function) const;
  // Every REGISTER_FEATURE entry in registration order, "FUNCTION(params)".
  std::vector<std::string> calls() const;
  // Any value rendered with the key substitutions.
  std::string render(const Value &v) const;
};

// Parses and walks `text` (a whole statement); syntax errors fail the test.
Walked walk_text(const std::string &text);
// `entry` of the last registered call of a SELECT of one expression.
std::string call_of(const std::string &expression);
// "CODE|message|line:col-line:col" of the user error a text raises, or "".
std::string user_error(const std::string &text);

}  // namespace tarnwick::parser::testing
