// Plain records that one native parse hands to its host: parse-tree nodes,
// syntax errors and prediction warnings, off-channel tokens, and the result
// that carries them all. Value types only: copying one copies everything.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarnwick::native {

// One parse-tree node, flattened. Ids are the `hash` texts of other records
// of the same result.
struct ASTNode {
  std::string hash;
  std::string class_name;
  std::string value;
  std::vector<std::string> path;
  std::string parent;
  std::vector<std::string> children_order;
  std::map<std::string, bool> method_is_vector;
  std::map<std::string, bool> method_is_terminal;
  std::map<std::string, bool> attribute_is_vector;
  std::map<std::string, bool> attribute_is_terminal;
  std::map<std::string, std::string> method_values;
  std::map<std::string, std::string> attribute_values;
  int32_t start_line = 0;
  int32_t start_column = 0;
  int32_t stop_line = 0;
  int32_t stop_column = 0;
  int32_t rule_index = 0;
  int32_t child_count = 0;
  std::string input_stream;
};

// A syntax error, a failure of the parse, or a prediction warning.
struct ParseError {
  std::string code;
  std::string message;
  int32_t line = 0;
  int32_t column = 0;
  int32_t start_index = -1;
  int32_t stop_index = -1;
  std::string offending_symbol;
  std::string expected_tokens;
  std::string rule_stack;
};

// A token off the default channel: whitespace or a comment.
struct HiddenToken {
  int32_t type = 0;
  std::string text;
  int32_t line = 0;
  int32_t column = 0;
  int32_t start_index = 0;
  int32_t stop_index = 0;
  int32_t channel = 0;
};

struct ParseResult {
  std::vector<ASTNode> nodes;
  std::vector<ParseError> warnings;
  std::vector<ParseError> errors;
  std::vector<HiddenToken> hidden_tokens;
  std::string trace_output;
};

// Codes of the records, kept in one place.
namespace codes {
inline constexpr const char *syntax_error = "SYNTAX_ERROR";
inline constexpr const char *parse_exception = "PARSE_EXCEPTION";
// Prediction would need more work than one parse is allowed (prediction.h).
inline constexpr const char *parse_too_complex = "PARSE_TOO_COMPLEX";
inline constexpr const char *ambiguity = "AMBIGUITY";
inline constexpr const char *full_context = "FULL_CONTEXT";
inline constexpr const char *context_sensitivity = "CONTEXT_SENSITIVITY";
}  // namespace codes

}  // namespace tarnwick::native
