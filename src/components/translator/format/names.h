// Names printed so that they read back as the names the records hold. The
// listener stores a double-quoted name without its outer quotes (a doubled
// quote inside stays doubled, each apostrophe is doubled) and in capitals,
// as the clean-up leaves it; a name that would not lex back as itself
// (a blank, a minus, two minuses that open a comment, ...) is printed
// between double quotes again.
#pragma once

#include <string>
#include <string_view>

#include "components/translator/format/doc.h"
#include "datamodel/expr_and_features/expr.h"

namespace tarnwick::format {

// Whether the name lexes back as written: parts of letters, digits, '_'
// and '@' joined by dots or colons, none starting with a digit unless a
// letter, '_' or '@' other than an exponent follows its digits.
bool reads_back_bare(std::string_view name);

// Whether the name is written as parts joined by `.` or `:`, each plain or
// in double quotes (a doubled quote inside), and at least one of them quoted.
bool quoted_in_parts(std::string_view name);

// Whether the name is a slash name that the clean-up quoted around a
// backtick string written in it (A/B`x`C): its small letters are the
// string's, which double quotes would set in capitals, and so are its
// parentheses, which the clean-up would tidy between double quotes
// (A/B`()`C). Written as it stands, it is quoted the same way again.
bool quoted_around_a_string(std::string_view name);
// Such a name as it was written, when it is stored whole (not quoted in
// parts): its stored form doubles each apostrophe.
std::string as_written_around_strings(std::string_view stored);
// The name with the quotes taken off those of its double-quoted parts that
// the clean-up quoted so (`"A/B`x`C":D` gives `A/B`x`C:D`).
std::string without_quotes_around_strings(std::string_view name);
// When the `"` at `open` of a cleaned text is one the clean-up put before a
// slash name with a string in it, the place of the quote it put after the
// name: capitals and digits, a slash, a capital, then capitals, digits,
// underscores and strings up to that quote (a `"` inside one of the strings
// is the user's). npos when the text there is no such name, or its strings
// hold no small letter and no parenthesis (the name then reads back quoted
// as it stands).
size_t cleanup_quote_close(std::string_view cleaned, size_t open);
// Whether the cleaned text, outside comments, strings and quoted names,
// holds a name the clean-up quoted so with a `"` of the user's in one of
// its strings (the parser then reads a name that ends there, which no text
// but that one reads back), or a `"` that nothing closes (a quote printed
// after it would close it).
bool reads_back_only_as_written(std::string_view cleaned);
// A query block's text with the quotes taken off the names the clean-up
// quoted so; strings and comments in it are kept as they stand.
std::string query_text_as_written(std::string_view query);

// The stored name as it is to be printed: as stored when it reads back
// bare, its parts carry their quotes or the clean-up quoted it around a
// string, else between double quotes.
std::string name_text(std::string_view stored);

// A defined feature's name as printed before `:=` or after AS: as stored,
// unless it holds a slash the clean-up would not quote again around the
// whole name (U/0X: no capital follows the slash), then as name_text.
std::string defined_name_text(std::string_view stored);

// The stored name between double quotes, each doubled apostrophe written once.
std::string in_double_quotes(std::string_view stored);

// A name held by a literal (a field, a column, an alias), printed by name_text.
Doc render_bare_name(const datamodel::ExprPtr &expr);

}  // namespace tarnwick::format
