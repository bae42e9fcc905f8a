// Identifier and string literal quoting per dialect: one table row per
// dialect. Kept apart from the other SQL helpers so that the readers of
// inline data can be built on their own (the fuzz build does).
#include "datamodel/translator/sql_utils.h"

#include <algorithm>
#include <array>

#include "datamodel/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

using shared::LanguageEnum;
using shared::Value;

namespace {

// How a dialect quotes: identifier quote character, whether its string
// literals use backslash escapes (BigQuery) rather than doubled quotes, how
// it reads an unquoted name (folded to lower case by Trino and DataFusion;
// DuckDB matches names without regard to case either way), and whether a
// table name is always written quoted (BigQuery, where a qualified name of
// plain parts is one quoted name).
enum class UnquotedFold { KEEP, LOWER };
struct DialectQuoting {
  LanguageEnum language;
  char identifier_quote;
  bool backslash_escapes;
  UnquotedFold unquoted_fold;
  bool quote_plain_tables;
};

const DialectQuoting &quoting(LanguageEnum language) {
  static const DialectQuoting kTable[] = {
      {LanguageEnum::BIGQUERY, '`', true, UnquotedFold::KEEP, true},
      {LanguageEnum::TRINO, '"', false, UnquotedFold::LOWER, false},
      {LanguageEnum::DATAFUSION, '"', false, UnquotedFold::LOWER, false},
  };
  static const DialectQuoting kDefault{LanguageEnum::SQL, '"', false, UnquotedFold::KEEP, false};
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
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  return out;
}

// A NUL ends the statement where the database's client reads it: the rest
// of the text would run without the part that closes the literal or name.
void refuse_nul(std::string_view text, const char *what) {
  if (text.find('\0') == std::string_view::npos) return;
  throw shared::UserException(codes::kSqlTextHoldsNul,
                              std::string(what) + " holds a NUL character, which cannot be written into SQL: " +
                                  shared::py_repr(Value(std::string(text))));
}

// Text between single quotes of a string literal. Where quotes are doubled,
// every other character is written as it is, a NUL included: refused.
std::string literal_body(const std::string &text, LanguageEnum language) {
  if (quoting(language).backslash_escapes) return backslash_escape(text, '\'');
  refuse_nul(text, "A text");
  return double_quote_char(text, '\'');
}

// Words that the dialects reserve: a bare name spelt like one is written quoted.
constexpr std::array<std::string_view, 68> kReservedWords = {
    "ALL",     "AND",       "ANY",       "ARRAY",     "AS",        "ASC",      "BETWEEN", "BY",
    "CASE",    "CAST",      "COLLATE",   "COLUMN",    "CONSTRAINT", "CREATE",  "CROSS",   "CUBE",
    "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "DEFAULT", "DELETE", "DESC", "DISTINCT",
    "DROP",    "ELSE",      "END",       "EXCEPT",    "EXISTS",    "FALSE",    "FETCH",   "FOR",
    "FROM",    "FULL",      "GROUP",     "HAVING",    "IN",        "INNER",    "INSERT",  "INTERSECT",
    "INTO",    "IS",        "JOIN",      "LATERAL",   "LEFT",      "LIKE",     "LIMIT",   "NATURAL",
    "NOT",     "NULL",      "OFFSET",    "ON",        "OR",        "ORDER",    "OUTER",   "QUALIFY",
    "RIGHT",   "SELECT",    "TABLE",     "THEN",      "TRUE",      "UNION",    "USING",   "VALUES",
    "WHEN",    "WHERE",     "WINDOW",    "WITH",
};

bool is_reserved(std::string_view name) {
  std::string upper(name);
  for (char &c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return std::find(kReservedWords.begin(), kReservedWords.end(), upper) != kReservedWords.end();
}

[[noreturn]] void invalid_name(std::string_view spelling, const std::string &why) {
  throw shared::UserException(codes::kSqlNameInvalid, "The SQL name " + shared::py_repr(Value(std::string(spelling))) +
                                                          " cannot be written as an identifier: " + why);
}

std::string fold(std::string text, UnquotedFold how) {
  if (how == UnquotedFold::LOWER)
    for (char &c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return text;
}

}  // namespace

bool is_plain_sql_name(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return !is_reserved(name);
}

std::vector<SqlNamePart> split_sql_name(std::string_view spelling) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::vector<SqlNamePart> parts;
  size_t i = 0;
  const size_t n = spelling.size();
  while (true) {
    while (i < n && blank(spelling[i])) ++i;
    SqlNamePart part;
    if (i < n && spelling[i] == '"') {
      part.quoted = true;
      bool closed = false;
      for (++i; i < n; ++i) {
        if (spelling[i] != '"') {
          part.text += spelling[i];
          continue;
        }
        if (i + 1 < n && spelling[i + 1] == '"') {
          part.text += '"';
          ++i;
          continue;
        }
        closed = true;
        ++i;
        break;
      }
      if (!closed) invalid_name(spelling, "a quoted part is not closed");
    } else {
      while (i < n && spelling[i] != '.' && spelling[i] != ':' && spelling[i] != '"' && !blank(spelling[i]))
        part.text += spelling[i++];
    }
    if (part.text.empty()) invalid_name(spelling, "a part of the name is empty");
    if (part.text.find('\0') != std::string::npos) invalid_name(spelling, "it holds a NUL character");
    parts.push_back(std::move(part));
    while (i < n && blank(spelling[i])) ++i;
    if (i == n) return parts;
    if (spelling[i] != '.' && spelling[i] != ':') invalid_name(spelling, "its parts must be separated by dots");
    ++i;
  }
}

std::string sql_table_name(std::string_view spelling, LanguageEnum language) {
  const std::vector<SqlNamePart> parts = split_sql_name(spelling);
  const DialectQuoting &q = quoting(language);
  const bool all_plain =
      std::all_of(parts.begin(), parts.end(), [](const SqlNamePart &p) { return !p.quoted && is_plain_sql_name(p.text); });
  if (all_plain) {
    // Written as the name has always been written: bare, or as one quoted
    // name where the dialect quotes every table.
    std::string joined;
    for (const auto &p : parts) joined += (joined.empty() ? "" : ".") + p.text;
    return q.quote_plain_tables ? quote_identifier(joined, language) : joined;
  }
  std::string out;
  for (const auto &p : parts) {
    if (!out.empty()) out += '.';
    if (!p.quoted && is_plain_sql_name(p.text) && !q.quote_plain_tables) out += p.text;
    // A bare name that has to be quoted is quoted as the dialect reads it
    // bare, so that it names the same table as before.
    else out += quote_identifier(p.quoted ? p.text : fold(p.text, q.unquoted_fold), language);
  }
  return out;
}

std::string sql_name_text(std::string_view spelling) {
  std::string out;
  for (const auto &p : split_sql_name(spelling)) out += (out.empty() ? "" : ".") + p.text;
  return out;
}

std::string quote_identifier(const std::string &text, LanguageEnum language) {
  refuse_nul(text, "A name");
  char q = quoting(language).identifier_quote;
  std::string body = q == '`' ? backslash_escape(text, '`') : double_quote_char(text, q);
  return std::string(1, q) + body + std::string(1, q);
}

std::string text_literal_value(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    out += stored[i];
    if (stored[i] == '\'' && i + 1 < stored.size() && stored[i + 1] == '\'') ++i;
  }
  return out;
}

std::string text_literal_stored(std::string_view value) { return double_quote_char(std::string(value), '\''); }

std::string sql_literal_string(const std::string &text, LanguageEnum language) {
  return "'" + literal_body(text, language) + "'";
}

std::string sanitize_static_data_in_query(const Value &value, LanguageEnum language) {
  // A text is read where it stands (a FORMAT answer may be megabytes).
  if (value.is_string()) return literal_body(value.as_string(), language);
  return literal_body(shared::py_str(value), language);
}

}  // namespace tarnwick::datamodel
