// Failure descriptions of the parse entry (see failure_text.h).
#include "native/ast/failure_text.h"

#include <cstdint>
#include <cstring>

#include "antlr4-runtime.h"
#include "native/ast/error_listener.h"
#include "native/ast/parse_limits.h"

namespace tarnwick::native {
namespace {

// Token text as the runtime shows it in error messages: quoted, with line
// ends and tabs escaped.
std::string quoted_token(antlr4::Token *token) {
  if (token == nullptr) return "'<unknown>'";
  std::string text = token->getType() == antlr4::Token::EOF ? "<EOF>" : token->getText();
  std::string out = "'";
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "'";
}

// The more specific exception types are tested first; whatever is left is worded as mismatched
// input. Without a parser the text is shorter: the no-viable-alternative input stays "<unknown>"
// and the expected tokens are left out.
std::string recognition_text(const antlr4::RecognitionException &e, antlr4::Parser *parser) {
  antlr4::Token *token = e.getOffendingToken();
  std::string text;
  if (auto *nva = dynamic_cast<const antlr4::NoViableAltException *>(&e)) {
    std::string input = "<unknown>";
    if (parser != nullptr && nva->getStartToken() != nullptr && token != nullptr) {
      input = token->getType() == antlr4::Token::EOF
                  ? "<EOF>"
                  : parser->getTokenStream()->getText(nva->getStartToken(), token);
    }
    text = "no viable alternative at input '" + input + "'";
  } else if (dynamic_cast<const antlr4::FailedPredicateException *>(&e) != nullptr) {
    text = std::string("failed predicate: ") + e.what();
  } else {
    text = "mismatched input " + quoted_token(token);
    if (parser != nullptr) {
      // The right-hand side is evaluated before the append, so a throw while the expected tokens
      // are worked out leaves the text as it was, without "expecting".
      try {
        text += " expecting " + token_set_names(e.getExpectedTokens(), parser->getVocabulary());
      } catch (const antlr4::RuntimeException &) {
      }
    }
  }
  if (token != nullptr) {
    text = "line " + std::to_string(token->getLine()) + ":" +
           std::to_string(token->getCharPositionInLine()) + " " + text;
  }
  return text;
}

}  // namespace

std::string failure_description(const std::exception &e, antlr4::Parser *parser) {
  // A recognition error's own message is terse ("No viable alternative");
  // describe it the way the default strategy reports syntax errors.
  if (auto *recognition = dynamic_cast<const antlr4::RecognitionException *>(&e)) {
    return recognition_text(*recognition, parser);
  }
  // A message of the exception's own wins over a nested one; only an empty message leads to the
  // inner exception, which goes through the same steps again.
  if (*e.what() != '\0') return e.what();
  try {
    // Returns normally when nothing is nested, and the fixed text at the end is then the answer,
    // as it is for a nested object that is not a std::exception.
    std::rethrow_if_nested(e);
  } catch (const std::exception &inner) {
    return failure_description(inner, parser);
  } catch (...) {
  }
  return "parse cancelled";
}

std::optional<std::string> input_refusal(const std::string &input) {
  if (input.size() > max_input_bytes) {
    return "input of " + std::to_string(input.size()) + " bytes exceeds the limit of " +
           std::to_string(max_input_bytes) + " bytes";
  }
  // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
  const auto *s = reinterpret_cast<const unsigned char *>(input.data());
  size_t n = input.size();
  for (size_t i = 0; i < n;) {
    // Plain ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      // The copy avoids an unaligned read. The mask tests the top bit of all eight bytes, so byte
      // order does not matter; on a hit, i stays put and the code below takes one character.
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = s[i];
    // Length 0 marks a byte that cannot lead: 80 to BF only continue, C0 and C1 could only start
    // overlong forms, and F5 upwards would pass U+10FFFF.
    size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    // This bound must come before the reads of s[i + k]: a sequence cut off by the end of input is
    // refused here.
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (ok && len == 3) {
      unsigned char d = s[i + 1];
      // E0 9F BF would be an overlong U+07FF, and ED A0 80 the surrogate U+D800.
      ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
    }
    if (ok && len == 4) {
      unsigned char d = s[i + 1];
      // F0 8F BF BF would be an overlong U+FFFF, and F4 90 80 80 would be U+110000.
      ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
    }
    // The offset is that of the sequence's first byte: for 61 E2 82 it is 1.
    if (!ok) return "input is not valid UTF-8 at byte " + std::to_string(i);
    i += len;
  }
  return std::nullopt;
}

}  // namespace tarnwick::native
