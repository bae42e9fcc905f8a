// Lexer: follows the tokenizer of the reference template language with its
// default settings (no line statements, no trim_blocks/lstrip_blocks, one
// trailing newline dropped, newlines normalised to "\n").
#include "template/lexer.h"
#include "shared/utf8.h"

#include <array>
#include <cstring>

#include "template/errors.h"

namespace tarnwick::tmpl {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up are accepted so that a multi-byte UTF-8 character stays whole inside a name.
// The lexer does not check which character it is.
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Longest operators first, as the reference lexer matches them.
constexpr std::array<std::string_view, 26> kOperators = {
    "//", "**", "==", "!=", ">=", "<=", "+", "-", "/", "*", "%", "~", "[",
    "]",  "(",  ")",  "{",  "}",  ">",  "<", "=", ".", ":", "|", ",", ";"};

using shared::append_utf8;

// Decodes Python's backslash escapes of a string literal's body.
std::string decode_escapes(std::string_view body, int line) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    // A backslash that is the last byte has nothing to escape and is kept as it is.
    if (c != '\\' || i + 1 == body.size()) {
      out += c;
      continue;
    }
    char e = body[++i];
    // Reads exactly the given number of hex digits after the escape letter at body[i], then moves
    // i onto the last of them so the loop's ++i lands behind the escape. For "\x41" the digits 4
    // and 1 give 4 * 16 + 1 = 65, "A". The value is appended as a UTF-8 code point, not as a raw
    // byte.
    auto read_hex = [&](int digits) {
      uint32_t cp = 0;
      for (int k = 1; k <= digits; ++k) {
        int h = i + k < body.size() ? hex_value(body[i + k]) : -1;
        if (h < 0) throw TemplateSyntaxError("truncated \\" + std::string(1, e) + " escape in string literal", line);
        cp = cp * 16 + h;
      }
      i += digits;
      if (cp > 0x10FFFF) throw TemplateSyntaxError("illegal Unicode character in string literal", line);
      append_utf8(out, cp);
    };
    switch (e) {
      // A backslash before a newline joins the two lines: neither character reaches the result.
      case '\n': break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x': read_hex(2); break;
      case 'u': read_hex(4); break;
      case 'U': read_hex(8); break;
      default:
        // Octal escapes take one to three digits. For "\101" cp goes 1, 8, 65, which is "A"; a
        // fourth digit would be ordinary text.
        if (e >= '0' && e <= '7') {
          uint32_t cp = e - '0';
          for (int k = 0; k < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++k)
            cp = cp * 8 + (body[++i] - '0');
          append_utf8(out, cp);
        } else {
          // An unknown escape keeps its backslash, so "\d" stays two characters and regex-like
          // text survives.
          out += '\\';
          out += e;
        }
    }
  }
  return out;
}

// The source with "\r\n" and "\r" turned into "\n" and one trailing newline dropped.
std::string normalize_source(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == '\r') {
      // Skipping the "\n" of a "\r\n" pair makes it one newline, which keeps line numbers right.
      if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      out += c;
    }
  }
  // Done after the conversion, so a final "\r\n" or "\r" is dropped too. Of several trailing
  // newlines just one goes.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A single pass over src_, with pos_ as the shared cursor. run() repeats lex_data(), which takes
// the text up to a tag and hands the tag to lex_comment() or lex_tag(). The source text must
// outlive the object, and run() is good for one call because it moves the tokens out.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  std::vector<Token> run() {
    while (pos_ < src_.size()) lex_data();
    // Eof carries the last line reached, so errors about a premature end have a line to report.
    tokens_.push_back(Token{TokenType::Eof, "", 0, 0, line_});
    return std::move(tokens_);
  }

 private:
  // Keeps line_ in step when pos_ jumps over a whole span. Code that moves pos_ past newlines must
  // call this or count them itself, or later tokens get wrong lines.
  void count_lines(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (src_[i] == '\n') ++line_;
  }

  void push(TokenType type, std::string text, int line) { tokens_.push_back(Token{type, std::move(text), 0, 0, line}); }

  // Text up to the next tag, then the tag.
  void lex_data() {
    size_t start = pos_;
    size_t tag = start;
    while (true) {
      tag = src_.find('{', tag);
      // A "{" that is the last character cannot open a tag, so the rest of the source is plain
      // data.
      if (tag == std::string_view::npos || tag + 1 >= src_.size()) {
        tag = std::string_view::npos;
        break;
      }
      char n = src_[tag + 1];
      if (n == '{' || n == '%' || n == '#') break;
      // A "{" followed by anything but "{", "%" or "#" is ordinary text; the search goes on behind
      // it.
      ++tag;
    }
    size_t end = tag == std::string_view::npos ? src_.size() : tag;
    std::string_view data = src_.substr(start, end - start);
    bool strip_before = tag != std::string_view::npos && tag + 2 < src_.size() && src_[tag + 2] == '-';
    // A "-" right after the tag opener strips the whitespace before it: "a  {%- if" leaves "a" as
    // data.
    if (strip_before) {
      size_t keep = data.size();
      while (keep > 0 && is_space(data[keep - 1])) --keep;
      data = data.substr(0, keep);
    }
    if (lstrip_next_) {
      size_t skip = 0;
      while (skip < data.size() && is_space(data[skip])) ++skip;
      data = data.substr(skip);
      // The flag is cleared even if no text follows the previous tag, so in "{% a -%}{% b %} x"
      // the space before "x" stays.
      lstrip_next_ = false;
    }
    // Text that is empty after stripping yields no token. The line is the one where the unstripped
    // text begins.
    if (!data.empty()) push(TokenType::Data, std::string(data), line_);
    // Counts over the full range rather than the stripped data, since stripped newlines still move
    // later tokens down.
    count_lines(start, end);
    pos_ = end;
    if (tag == std::string_view::npos) return;
    char kind = src_[tag + 1];
    pos_ = tag + 2;
    // "+" (keep the whitespace before) has no effect without lstrip_blocks;
    // in a print tag it is no marker at all but a unary plus.
    if (pos_ < src_.size() && (src_[pos_] == '-' || (src_[pos_] == '+' && kind != '{'))) ++pos_;
    if (kind == '#') {
      lex_comment();
    } else {
      lex_tag(kind == '{');
    }
  }

  void lex_comment() {
    int start_line = line_;
    size_t close = src_.find("#}", pos_);
    if (close == std::string_view::npos) throw TemplateSyntaxError("Missing end of comment tag", start_line);
    // The test close > pos_ keeps the opening marker from counting twice: in "{#-#}" the "-" was
    // already consumed by lex_data(), so nothing after the comment is stripped.
    if (close > pos_ && src_[close - 1] == '-') lstrip_next_ = true;
    count_lines(pos_, close);
    pos_ = close + 2;
  }

  void lex_tag(bool variable) {
    int start_line = line_;
    push(variable ? TokenType::VarBegin : TokenType::BlockBegin, "", line_);
    const char end_char = variable ? '}' : '%';
    // Holds the closing character expected for each open bracket, innermost last. The tag's end is
    // looked for only while this is empty, so in "{{ {'a': {}} }}" the first "}}" closes the two
    // dicts and the second one ends the tag.
    std::vector<char> brackets;
    while (true) {
      if (pos_ >= src_.size()) {
        throw TemplateSyntaxError(variable ? "unexpected end of template, expected 'end of print statement'."
                                           : "unexpected end of template, expected 'end of statement block'.",
                                  start_line);
      }
      char c = src_[pos_];
      if (brackets.empty()) {
        // "-%}" / "%}" (or "}}") ends the tag; a "-" end also strips what follows.
        if (c == '-' && pos_ + 2 < src_.size() && src_[pos_ + 1] == end_char && src_[pos_ + 2] == '}') {
          pos_ += 3;
          lstrip_next_ = true;
          push(variable ? TokenType::VarEnd : TokenType::BlockEnd, "", line_);
          return;
        }
        // In a statement block "+%}" ends the tag without stripping. In a print tag the "+" falls
        // through and becomes an operator.
        if (c == '+' && !variable && pos_ + 2 < src_.size() && src_[pos_ + 1] == end_char && src_[pos_ + 2] == '}') {
          pos_ += 3;
          push(variable ? TokenType::VarEnd : TokenType::BlockEnd, "", line_);
          return;
        }
        if (c == end_char && pos_ + 1 < src_.size() && src_[pos_ + 1] == '}') {
          pos_ += 2;
          push(variable ? TokenType::VarEnd : TokenType::BlockEnd, "", line_);
          return;
        }
      }
      if (is_space(c)) {
        if (c == '\n') ++line_;
        ++pos_;
      } else if (is_digit(c)) {
        lex_number();
      } else if (is_name_start(c)) {
        size_t s = pos_;
        while (pos_ < src_.size() && is_name_char(src_[pos_])) ++pos_;
        push(TokenType::Name, std::string(src_.substr(s, pos_ - s)), line_);
      } else if (c == '\'' || c == '"') {
        lex_string(c);
      } else {
        lex_operator(brackets);
      }
    }
  }

  // Digits with optional "_" separators; returns the digits without them.
  std::string digit_run() {
    std::string out;
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (is_digit(c)) {
        out += c;
        // An underscore is accepted only between digits: "1_000" gives "1000", while "1_" stops
        // after the 1 and leaves "_" to start a name.
        ++pos_;
      } else if (c == '_' && !out.empty() && pos_ + 1 < src_.size() && is_digit(src_[pos_ + 1])) {
        ++pos_;
      } else {
        break;
      }
    }
    return out;
  }

  void lex_number() {
    int line = line_;
    size_t start = pos_;
    // 0b / 0o / 0x integers
    if (src_[pos_] == '0' && pos_ + 1 < src_.size()) {
      // Setting bit 0x20 lowercases an ASCII letter, so 0X1F is read like 0x1f.
      char p = src_[pos_ + 1] | 0x20;
      int base = p == 'b' ? 2 : p == 'o' ? 8 : p == 'x' ? 16 : 0;
      if (base) {
        size_t q = pos_ + 2;
        int64_t v = 0;
        bool any = false;
        while (q < src_.size()) {
          int h = src_[q] == '_' ? -2 : hex_value(src_[q]);
          if (h == -2) {
            ++q;
            continue;
          }
          // The first character that is no digit of this base ends the literal. For 0x1F, v goes
          // 1, then 1 * 16 + 15 = 31.
          if (h < 0 || h >= base) break;
          // Prefixed literals must fit in int64_t; unlike decimal ones they have no exact text
          // fallback.
          if (__builtin_mul_overflow(v, base, &v) || __builtin_add_overflow(v, h, &v))
            throw TemplateSyntaxError("integer literal too large", line);
          any = true;
          ++q;
        }
        // A prefix without digits is not a literal: "0x" falls through to the decimal path and
        // becomes the integer 0 followed by the name "x".
        if (any) {
          pos_ = q;
          Token t{TokenType::Int, std::string(src_.substr(start, q - start)), v, 0, line};
          tokens_.push_back(std::move(t));
          return;
        }
      }
    }
    // After a dot ("items.0.1") numbers are item indexes, never floats.
    const bool after_dot = start > 0 && src_[start - 1] == '.';
    std::string digits = digit_run();
    bool is_float = false;
    std::string text = digits;
    size_t save = pos_;
    // The dot belongs to the number only if a digit follows, so in "1.x" it remains an operator.
    if (!after_dot && pos_ + 1 < src_.size() && src_[pos_] == '.' && is_digit(src_[pos_ + 1])) {
      ++pos_;
      text += "." + digit_run();
      is_float = true;
      save = pos_;
    }
    if (!after_dot && pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      // Looks ahead with q and moves pos_ only once an exponent digit is found, so "2em" becomes
      // the integer 2 and the name "em".
      size_t q = pos_ + 1;
      std::string exp = "e";
      if (q < src_.size() && (src_[q] == '+' || src_[q] == '-')) exp += src_[q++];
      if (q < src_.size() && is_digit(src_[q])) {
        pos_ = q;
        exp += digit_run();
        text += exp;
        is_float = true;
      } else {
        pos_ = save;
      }
    }
    Token t{is_float ? TokenType::Float : TokenType::Int, text, 0, 0, line};
    if (is_float) {
      // text was rebuilt without underscores, at which strtod would stop: "1_0.5" arrives as
      // "10.5".
      t.float_value = std::strtod(text.c_str(), nullptr);
    } else {
      int64_t v = 0;
      for (char c : digits) {
        // The largest value that fits is 9223372036854775807; one more sets big. Check big before
        // using int_value, which does not hold the literal's value in that case.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) {
          // Beyond 64 bits the literal stays exact as text.
          t.big = true;
          size_t lead = digits.find_first_not_of('0');
          t.text = lead == std::string::npos ? "0" : digits.substr(lead);
          break;
        }
      }
      t.int_value = v;
    }
    tokens_.push_back(std::move(t));
  }

  void lex_string(char quote) {
    int line = line_;
    size_t start = ++pos_;
    while (pos_ < src_.size() && src_[pos_] != quote) {
      // Steps over the escaped character as well, so an escaped quote does not end the string and
      // "\\" does not escape the quote behind it.
      if (src_[pos_] == '\\' && pos_ + 1 < src_.size()) ++pos_;
      ++pos_;
    }
    if (pos_ >= src_.size()) throw TemplateSyntaxError("unexpected char '" + std::string(1, quote) + "'", line);
    std::string_view body = src_.substr(start, pos_ - start);
    // Counted on the raw body, because decoding can add newlines from "\n" or remove escaped ones.
    // The token and any escape error keep the line of the opening quote.
    count_lines(start, pos_);
    ++pos_;
    push(TokenType::String, decode_escapes(body, line), line);
  }

  void lex_operator(std::vector<char> &brackets) {
    for (std::string_view op : kOperators) {
      // The first match wins, so a two-character operator must stand before its one-character
      // prefix in kOperators; otherwise "//" would become two "/" tokens. Near the end of the
      // source the compared piece is shorter and simply does not match.
      if (src_.compare(pos_, op.size(), op) != 0) continue;
      if (op == "(" || op == "[" || op == "{") {
        brackets.push_back(op[0] == '(' ? ')' : op[0] == '[' ? ']' : '}');
      } else if (op == ")" || op == "]" || op == "}") {
        // A closer must match the innermost open bracket. With none open, a lone "}" or "%"
        // sequence that did not end the tag gets here as an operator, and a closing bracket is an
        // error.
        if (brackets.empty()) throw TemplateSyntaxError("unexpected '" + std::string(op) + "'", line_);
        if (brackets.back() != op[0])
          throw TemplateSyntaxError("unexpected '" + std::string(op) + "', expected '" +
                                        std::string(1, brackets.back()) + "'",
                                    line_);
        brackets.pop_back();
      }
      push(TokenType::Op, std::string(op), line_);
      pos_ += op.size();
      return;
    }
    throw TemplateSyntaxError("unexpected char '" + std::string(1, src_[pos_]) + "'", line_);
  }

  std::string_view src_;
  size_t pos_ = 0;
  int line_ = 1;
  // Set by a closing "-" in lex_comment() or lex_tag() and consumed by the next lex_data().
  bool lstrip_next_ = false;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> tokenize(std::string_view source) {
  // The lexer keeps just a view, so this string has to live until run() returns. The tokens own
  // their text and may outlive it.
  std::string normalized = normalize_source(source);
  return Lexer(normalized).run();
}

std::string describe_token(const Token &token) {
  switch (token.type) {
    case TokenType::Eof: return "end of template";
    case TokenType::VarEnd: return "end of print statement";
    case TokenType::BlockEnd: return "end of statement block";
    case TokenType::VarBegin: return "begin of print statement";
    case TokenType::BlockBegin: return "begin of statement block";
    case TokenType::Data: return "template data";
    // Names, literals and operators show their own text; a string literal appears in its decoded
    // form.
    default: return "'" + token.text + "'";
  }
}

}  // namespace tarnwick::tmpl
