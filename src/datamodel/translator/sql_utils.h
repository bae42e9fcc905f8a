// Where user text enters SQL: identifiers and string literals written for a
// target dialect, values made safe between single quotes, and the small
// text helpers that the SQL templates use. Quoting rules are one table row
// per dialect, not branches in the writers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/functions/function.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::datamodel {

// Every combination of one member per position (the last list is the
// result), in list order; with `constraint`, only the combinations it
// accepts (given the parameter types and the result type).
using SignatureConstraint = std::function<bool(const std::vector<shared::DataTypeEnum> &, shared::DataTypeEnum)>;
std::vector<Signature> generate_signatures(const std::vector<std::vector<shared::DataTypeEnum>> &choices_per_slot,
                                           const SignatureConstraint &constraint = nullptr);

// `text` as an identifier of `language`: wrapped in the dialect's quote,
// the quote (and for BigQuery the backslash) escaped inside. A text holding
// a NUL is refused ("SQL-TEXT-HOLDS-NUL").
std::string quote_identifier(const std::string &text, shared::LanguageEnum language);

// A name that every dialect reads bare as itself: ASCII letters, digits
// and underscores, not starting with a digit, and no reserved word.
bool is_plain_sql_name(std::string_view name);

// One part of a qualified SQL name as the query language writes it: a bare
// part, or a double-quoted one ("" inside stands for one quote).
struct SqlNamePart {
  std::string text;
  bool quoted = false;
  bool operator==(const SqlNamePart &) const = default;
};
// The parts of a qualified name written as the query language writes it
// (parts separated by "." or ":", blanks around them ignored). A name with
// an empty part, a NUL or an unclosed quote is refused ("SQL-NAME-INVALID").
std::vector<SqlNamePart> split_sql_name(std::string_view spelling);

// The table named by `spelling` (see split_sql_name) as SQL of `language`.
// A quoted part keeps its case and is written quoted; a bare part is
// written as before (bare when plain, else quoted in the case the dialect
// gives a bare name), so that it names the table it always named.
std::string sql_table_name(std::string_view spelling, shared::LanguageEnum language);

// The parts of the name joined by dots, without quotes: the name as text.
std::string sql_name_text(std::string_view spelling);

// The identifier writer that SQL templates call as "wi": a feature name, or
// the name of an identifier expression, quoted for the language; with
// `hashed`, the quoted short hash of the name.
using IdentifierWriter = std::function<std::string(const std::string &identifier, bool hashed)>;
IdentifierWriter wi_sql_factory(shared::LanguageEnum language);
// The same as a host callable: wi(x, hashed=False, wrapper_function=None).
shared::Value wi_sql_callable(shared::LanguageEnum language);

// A text literal of the query language is stored as written between its
// quotes, each inner apostrophe doubled ('it''s' is stored as it''s): the
// value of such a stored text, and the stored text of a value.
std::string text_literal_value(std::string_view stored);
std::string text_literal_stored(std::string_view value);

// `text` as a string literal of `language` (quotes included); a NUL, which
// only BigQuery's escapes can write, is refused ("SQL-TEXT-HOLDS-NUL").
std::string sql_literal_string(const std::string &text, shared::LanguageEnum language);

// A feature or field name of the query language written as an identifier
// of the target language.
std::string corvex_identifier_to_flexible_sql(const std::string &name, shared::LanguageEnum language);

// The value as text that may stand between single quotes in `language`.
std::string sanitize_static_data_in_query(const shared::Value &value, shared::LanguageEnum language);

// Every line of `text` indented by `levels` steps of four blanks.
std::string indent(const std::string &text, int levels = 1);

// SQL laid out for reading (the blanks around the statement dropped); the
// statement's meaning is unchanged. A text handed over is trimmed in place.
std::string beautify(std::string sql);

// A feature reference written into an SQL text as "%NAME": the name and
// the byte offset of its "%".
struct FeaturePatternInSql {
  std::string name;
  size_t position;
  bool operator==(const FeaturePatternInSql &) const = default;
};

// Every "%" followed directly by a feature name (the name rule of
// is_valid_name, longest match), in text order, outside single-quoted SQL
// string literals ('it''s' is one literal). An unterminated literal runs
// to the end of the text. The writers that substitute these references
// use this same finder, so both agree on what is a reference.
std::vector<FeaturePatternInSql> extract_feature_patterns_in_sql(std::string_view sql);

}  // namespace tarnwick::datamodel
