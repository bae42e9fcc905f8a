// Identifier and string literal quoting per dialect: one table row per
// dialect. Kept apart from the other SQL helpers so that the readers of
// inline data can be built on their own (the fuzz build does).
#include "datamodel/translator/sql_utils.h"

#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

using shared::LanguageEnum;
using shared::Value;

namespace {

// How a dialect quotes: identifier quote character, and whether its string
// literals use backslash escapes (BigQuery) rather than doubled quotes.
struct DialectQuoting {
  LanguageEnum language;
  char identifier_quote;
  bool backslash_escapes;
};

const DialectQuoting &quoting(LanguageEnum language) {
  static const DialectQuoting kTable[] = {
      {LanguageEnum::BIGQUERY, '`', true},
  };
  static const DialectQuoting kDefault{LanguageEnum::SQL, '"', false};
  for (const auto &q : kTable)
    if (q.language == language) return q;
  return kDefault;
}

std::string backslash_escape(const std::string &text, char quote) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          // BigQuery knows no \0 and takes no raw control character: a
          // two-digit hex escape is read the same everywhere.
          static const char *kHex = "0123456789abcdef";
          out += "\\x";
          out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
          out += kHex[static_cast<unsigned char>(c) & 0xF];
          break;
        }
        if (c == quote) out += '\\';
        out += c;
    }
  }
  return out;
}

std::string double_quote_char(const std::string &text, char quote) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  return out;
}

// Text between single quotes of a string literal.
std::string literal_body(const std::string &text, LanguageEnum language) {
  return quoting(language).backslash_escapes ? backslash_escape(text, '\'') : double_quote_char(text, '\'');
}

}  // namespace

std::string quote_identifier(const std::string &text, LanguageEnum language) {
  char q = quoting(language).identifier_quote;
  std::string body = q == '`' ? backslash_escape(text, '`') : double_quote_char(text, q);
  return std::string(1, q) + body + std::string(1, q);
}

std::string sql_literal_string(const std::string &text, LanguageEnum language) {
  return "'" + literal_body(text, language) + "'";
}

std::string sanitize_static_data_in_query(const Value &value, LanguageEnum language) {
  std::string text = value.is_string() ? value.as_string() : shared::py_str(value);
  return literal_body(text, language);
}

}  // namespace tarnwick::datamodel
