// JSON reader and the compact writer of its nodes.
#include "shared/json_reader.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "shared/pyrepr.h"

namespace tarnwick::shared {

// Linear search in member order. The pointer refers into `members`, so it lasts only until that
// vector changes or the node goes away.
const JsonNode *JsonNode::find(std::string_view key) const {
  for (const auto &[k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

namespace {

// Picks the shortest form for the code point: 0xE9 becomes the two bytes C3 A9. Surrogates are not
// refused, so a lone 0xD800 takes the three-byte branch and becomes ED A0 80.
void append_utf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Recursive descent over a borrowed view, with `i_` as the single cursor. Each parse method starts
// with the cursor on the first character of its construct and leaves it just past the last one;
// the callers handle the white space between.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  JsonNode parse_document() {
    skip_ws();
    JsonNode node = parse_value(0);
    skip_ws();
    // A valid value followed by anything but white space is a fault, reported at the first
    // leftover character.
    if (i_ < s_.size()) fail("Extra data");
    return node;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;

  [[noreturn]] void fail(const std::string &message) const { fail_at(message, i_); }
  [[noreturn]] void fail_at(const std::string &message, size_t at) const {
    size_t line = 1, column = 1, offset = 0;
    for (size_t k = 0; k < at && k < s_.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(s_[k]);
      if ((c & 0xC0) == 0x80) continue;  // counts characters, not bytes
      ++offset;
      if (c == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw JsonParseError(message + ": line " + std::to_string(line) + " column " + std::to_string(column) + " (char " +
                             std::to_string(offset) + ")",
                         message, line, column, offset);
  }

  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // Moves the cursor only on a full match, so several words can be tried in turn. It does not look
  // at what follows: "nullx" matches here and the "x" is refused by the caller.
  bool take(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  JsonNode parse_value(int depth) {
    // The outermost value has depth 0 and each array or object adds one. A value at depth 500 is
    // still read, one at 501 fails before recursing further.
    if (depth > kMaxJsonReadDepth) fail("Nesting too deep");
    if (i_ >= s_.size()) fail("Expecting value");
    JsonNode node;
    const char c = s_[i_];
    if (c == '{') return parse_object(depth);
    if (c == '[') return parse_array(depth);
    if (c == '"') {
      node.kind = JsonNode::Kind::String;
      node.text = parse_string();
      return node;
    }
    // A fresh node already has kind Null, so nothing needs setting.
    if (take("null")) return node;
    if (take("true") || take("false")) {
      node.kind = JsonNode::Kind::Bool;
      // Both words are consumed by now, so the last two letters tell them apart: "ue" for true,
      // "se" for false.
      node.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
      return node;
    }
    if (take("NaN")) return float_node(std::nan(""));
    if (take("Infinity")) return float_node(HUGE_VAL);
    // Must be tried before the number branch, which would take the minus sign and then fail for
    // lack of digits.
    if (take("-Infinity")) return float_node(-HUGE_VAL);
    if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
    fail("Expecting value");
  }

  static JsonNode float_node(double d) {
    JsonNode node;
    node.kind = JsonNode::Kind::Float;
    node.number = d;
    return node;
  }

  // Scans by the JSON grammar first and converts afterwards. Integers keep their digits as text,
  // so their size is not limited by a machine type; only a fraction or an exponent makes a Float.
  JsonNode parse_number() {
    const size_t start = i_;
    auto digits = [&] {
      size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ - from;
    };
    if (s_[i_] == '-') ++i_;
    // A leading zero stands alone: "012" yields 0, and the "1" is left for the caller to refuse.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (digits() == 0) {
      // Back to the start, so that a lone "-" is reported at the sign and not after it.
      i_ = start;
      fail("Expecting value");
    }
    bool is_float = false;
    // A fraction or exponent without digits ends the number before it, as
    // the host's reader does; what follows is then a fault of its own.
    if (i_ + 1 < s_.size() && s_[i_] == '.' && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9') {
      ++i_;
      digits();
      is_float = true;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      size_t mark = i_++;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (digits() == 0) {
        // Gives back the "e" and any sign: "1e+" reads as the integer 1 with the cursor on "e".
        i_ = mark;
      } else {
        is_float = true;
      }
    }
    const std::string number(s_.substr(start, i_ - start));
    if (is_float) return float_node(std::strtod(number.c_str(), nullptr));
    JsonNode node;
    node.kind = JsonNode::Kind::Int;
    node.text = number == "-0" ? "0" : number;
    return node;
  }

  // Reads four hex digits, most significant first. The cursor moves only after all four are
  // accepted, so an error points at the first digit's place.
  uint32_t hex4() {
    if (i_ + 4 > s_.size()) fail("Invalid \\uXXXX escape");
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[i_ + k];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= h - '0';
      else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
      else fail("Invalid \\uXXXX escape");
    }
    i_ += 4;
    return v;
  }

  std::string parse_string() {
    // Kept because an unterminated string is reported at its opening quote, not at the end of the
    // text.
    const size_t open = i_++;
    std::string out;
    while (true) {
      if (i_ >= s_.size()) fail_at("Unterminated string starting at", open);
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      // Raw control characters, newline included, must be escaped in a string. Bytes from 0x80 up
      // are copied as they are, with no UTF-8 check here.
      if (c < 0x20) fail("Invalid control character at");
      if (c != '\\') {
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      if (i_ + 1 >= s_.size()) fail_at("Unterminated string starting at", open);
      const char e = s_[i_ + 1];
      i_ += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
            const size_t mark = i_;
            i_ += 2;
            const uint32_t low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              // Joins the two ten-bit halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
              // 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // The second escape was not a low surrogate, so it is left unread and the main loop
              // decodes it as a character of its own.
              i_ = mark;
            }
          }
          append_utf8(out, cp);
          break;
        }
        default:
          // Back to the backslash, so that the error points at the escape's start.
          i_ -= 2;
          fail("Invalid \\escape");
      }
    }
  }

  JsonNode parse_array(int depth) {
    JsonNode node;
    node.kind = JsonNode::Kind::Array;
    ++i_;
    skip_ws();
    // The empty array is settled here because the loop always expects an element. That is also why
    // "[1,]" fails with "Expecting value" at the bracket.
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return node;
    }
    while (true) {
      skip_ws();
      node.items.push_back(parse_value(depth + 1));
      skip_ws();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        return node;
      }
      fail("Expecting ',' delimiter");
    }
  }

  static constexpr size_t kIndexedObjectSize = 16;

  JsonNode parse_object(int depth) {
    JsonNode node;
    node.kind = JsonNode::Kind::Object;
    // Maps a key to its position in `members`. Positions stay valid because members are only
    // appended or overwritten in place, never removed or reordered.
    std::optional<std::unordered_map<std::string, size_t>> index;
    ++i_;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return node;
    }
    while (true) {
      skip_ws();
      if (i_ >= s_.size() || s_[i_] != '"') fail("Expecting property name enclosed in double quotes");
      std::string key = parse_string();
      skip_ws();
      if (i_ >= s_.size() || s_[i_] != ':') fail("Expecting ':' delimiter");
      ++i_;
      skip_ws();
      JsonNode value = parse_value(depth + 1);
      // A repeated key replaces the earlier member in its place. Small
      // objects are searched in order; a wide one keeps an index, so that
      // an object of many keys is not read in quadratic time.
      size_t at = node.members.size();
      if (index) {
        if (auto it = index->find(key); it != index->end()) at = it->second;
      } else {
        for (size_t k = 0; k < node.members.size(); ++k)
          if (node.members[k].first == key) {
            at = k;
            break;
          }
      }
      if (at < node.members.size()) {
        // Only the value changes: {"a":1,"b":2,"a":3} gives a=3, then b=2.
        node.members[at].second = std::move(value);
      } else {
        // Has to come before the next line, which moves the key away.
        if (index) index->emplace(key, at);
        node.members.emplace_back(std::move(key), std::move(value));
        // On reaching 16 members the index is filled once from all of them; from then on each new
        // key is added as it arrives.
        if (!index && node.members.size() >= kIndexedObjectSize) {
          index.emplace();
          for (size_t k = 0; k < node.members.size(); ++k) index->emplace(node.members[k].first, k);
        }
      }
      skip_ws();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        return node;
      }
      fail("Expecting ',' delimiter");
    }
  }
};

// The length of the well-formed UTF-8 sequence at `k` (lone surrogates
// allowed), or 1 when the byte there starts none.
size_t well_formed_length(const std::string &text, size_t k) {
  const auto byte = [&](size_t m) { return static_cast<unsigned char>(text[k + m]); };
  const unsigned char c = byte(0);
  size_t len = 1;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // The tighter bounds on the second byte shut out overlong forms (after E0 and F0) and values
    // above 0x10FFFF (after F4). ED gets no such bound, which is what lets surrogates through.
    if (c == 0xE0) low = 0xA0;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  // The length test comes first, so byte(1) is not read past the end of a cut-off sequence.
  if (k + len > text.size() || byte(1) < low || byte(1) > high) return 1;
  for (size_t m = 2; m < len; ++m)
    if ((byte(m) & 0xC0) != 0x80) return 1;
  return len;
}

void write_string(std::string &out, const std::string &text) {
  static const char *kHex = "0123456789abcdef";
  auto escape = [&](uint32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  out += '"';
  for (size_t k = 0; k < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            escape(c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++k;
      continue;
    }
    // A well-formed sequence (the three-byte form of a lone surrogate, which
    // the reader itself makes, included) is one character; any other byte
    // is written as its own code unit. A byte that does not continue a
    // sequence is never taken into one, so the written text reads back to
    // a text that is written the same way.
    const size_t len = well_formed_length(text, k);
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t m = 1; m < len; ++m) cp = (cp << 6) | (static_cast<unsigned char>(text[k + m]) & 0x3F);
    k += len;
    if (cp >= 0x10000) {
      // Beyond four hex digits a surrogate pair is needed: 0x1F600 leaves 0xF600, which splits
      // into D83D and DE00, the reverse of what parse_string() does.
      cp -= 0x10000;
      escape(0xD800 + (cp >> 10));
      escape(0xDC00 + (cp & 0x3FF));
    } else {
      escape(cp);
    }
  }
  out += '"';
}

void write_node(std::string &out, const JsonNode &node) {
  switch (node.kind) {
    case JsonNode::Kind::Null: out += "null"; return;
    case JsonNode::Kind::Bool: out += node.boolean ? "true" : "false"; return;
    // Digits go out exactly as read, so large integers survive a round trip.
    case JsonNode::Kind::Int: out += node.text; return;
    case JsonNode::Kind::Float:
      // NaN and the infinities are tested first and written as the words that parse_value()
      // accepts.
      if (std::isnan(node.number)) out += "NaN";
      else if (std::isinf(node.number)) out += node.number > 0 ? "Infinity" : "-Infinity";
      else out += py_repr_float(node.number);
      return;
    case JsonNode::Kind::String: write_string(out, node.text); return;
    case JsonNode::Kind::Array:
      out += '[';
      for (size_t k = 0; k < node.items.size(); ++k) {
        if (k) out += ", ";
        write_node(out, node.items[k]);
      }
      out += ']';
      return;
    case JsonNode::Kind::Object:
      out += '{';
      for (size_t k = 0; k < node.members.size(); ++k) {
        if (k) out += ", ";
        write_string(out, node.members[k].first);
        out += ": ";
        write_node(out, node.members[k].second);
      }
      out += '}';
      return;
  }
}

}  // namespace

// The nodes own their strings, so the result does not depend on `text` staying alive.
JsonNode parse_json(std::string_view text) { return Parser(text).parse_document(); }

std::string json_node_to_text(const JsonNode &node) {
  std::string out;
  write_node(out, node);
  return out;
}

const char *json_kind_word(const JsonNode &node) {
  switch (node.kind) {
    case JsonNode::Kind::Null: return "NoneType";
    case JsonNode::Kind::Bool: return "bool";
    case JsonNode::Kind::Int: return "int";
    case JsonNode::Kind::Float: return "float";
    case JsonNode::Kind::String: return "str";
    case JsonNode::Kind::Array: return "list";
    case JsonNode::Kind::Object: return "dict";
  }
  // Not reached for any of the listed kinds.
  return "NoneType";
}

}  // namespace tarnwick::shared
