// A JSON reader (RFC 8259) that keeps what the engine's inline data and
// serialized arrays need and a generic parser loses: integers as their
// digit text (no precision lost), NaN / Infinity / -Infinity as numbers,
// members in order with the last of a repeated key winning in the first
// one's place (as the host's json.loads builds its dict). Strings are UTF-8;
// an unpaired surrogate escape is kept as its three-byte form so that
// writing it back gives the same escape.
//
// Nesting deeper than kMaxJsonReadDepth is a parse error, never a deep
// recursion.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::shared {

inline constexpr int kMaxJsonReadDepth = 500;

struct JsonNode {
  enum class Kind { Null, Bool, Int, Float, String, Array, Object };
  // Declared here and defaulted below, once the node is complete: a member
  // list holds pairs of the node's own type, which clang's library checks
  // would otherwise need while the node is still being defined.
  JsonNode();
  JsonNode(const JsonNode &);
  JsonNode(JsonNode &&) noexcept;
  JsonNode &operator=(const JsonNode &);
  JsonNode &operator=(JsonNode &&) noexcept;
  ~JsonNode();

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;      // Float
  std::string text;       // Int (digit text, "-0" read as "0") and String
  std::vector<JsonNode> items;                            // Array
  std::vector<std::pair<std::string, JsonNode>> members;  // Object, keys unique

  // The member under exactly `key`, or nullptr.
  const JsonNode *find(std::string_view key) const;
};

inline JsonNode::JsonNode() = default;
inline JsonNode::JsonNode(const JsonNode &) = default;
inline JsonNode::JsonNode(JsonNode &&) noexcept = default;
inline JsonNode &JsonNode::operator=(const JsonNode &) = default;
inline JsonNode &JsonNode::operator=(JsonNode &&) noexcept = default;
inline JsonNode::~JsonNode() = default;

// A fault of the text, with where it was found: line and column from 1,
// offset in characters from 0 (as the host's JSON errors count them).
class JsonParseError : public std::runtime_error {
 public:
  JsonParseError(const std::string &what, std::string message, size_t line, size_t column, size_t offset)
      : std::runtime_error(what), message(std::move(message)), line(line), column(column), offset(offset) {}
  std::string message;
  size_t line, column, offset;
};

// One JSON value covering the whole text (white space around it allowed).
JsonNode parse_json(std::string_view text);

// The host's default json.dumps text of a node: one line, ", " and ": ",
// non-ASCII as \u escapes, floats in shortest round-trip form.
std::string json_node_to_text(const JsonNode &node);

// The host's type name of a node: dict, list, str, int, float, bool, NoneType.
const char *json_kind_word(const JsonNode &node);

}  // namespace tarnwick::shared
