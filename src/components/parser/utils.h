// Text helpers of the parse front end. `clean_query` normalises a request's
// text before a parser sees it: quoted text, comments and inline CSV/JSON
// data are set aside, the rest is upper-cased (the lexer knows upper-case
// keywords only), slash names such as NS/FEATURE are double-quoted so they
// lex as one identifier, and parentheses that carry nothing are dropped.
// The smaller helpers are imported by other components.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::parser {

std::string clean_query(std::string_view query);

// The cleaned text with its offset map: for each byte of the cleaned text
// (and its end), the byte of the original text it stands for. Every step of
// the clean-up keeps the order of what it keeps, so the map is found by
// walking both texts side by side: equal bytes and upper-cased letters pair
// up, inserted quotes and blanks map to the original byte they precede,
// dropped brackets and blanks are stepped over.
struct CleanedQuery {
  std::string text;
  std::vector<uint32_t> to_original;  // text.size() + 1 entries
  size_t original_offset(size_t cleaned_offset) const {
    return to_original.empty() ? cleaned_offset
                               : to_original[std::min(cleaned_offset, to_original.size() - 1)];
  }
};
CleanedQuery clean_query_mapped(std::string_view query);
// The offset map of a clean-up result `cleaned` of `original`.
std::vector<uint32_t> cleanup_offset_map(std::string_view original, std::string_view cleaned);

// Position just past the ")" matching the "(" at `open_pos`, or -1.
int64_t find_matching_paren(std::string_view s, int64_t open_pos);

// Drops one pair of enclosing apostrophes, backticks or double quotes; after
// backticks or double quotes every apostrophe left is doubled.
std::string remove_quotes(std::string_view input);
// Host-value form: raises ApplicationException "IDENTIFIER-TYPE-NOT-VALID" for non-text.
std::string remove_quotes_value(const shared::Value &input);

std::string strip_sql_comments(std::string_view sql_query);

std::string remove_enclosing_parentheses(std::string_view s);

// Removes empty pairs not attached to a name and the inner pair of double
// pairs that are neither call arguments nor "OVER ((...))". Text inside
// apostrophes and backticks is left untouched.
std::string remove_unnecessary_parentheses(std::string_view s);

std::string xml_encode(std::string_view input);
// Host-value form: null, text or list of texts; "UNSUPPORTED-TYPE" otherwise.
shared::Value xml_encode_value(const shared::Value &input);

// Whether the "(" at paren_index is preceded (over spaces) by a keyword.
bool preceded_by_keyword(std::string_view s, int64_t paren_index, const std::set<std::string> &keywords);

// Full Unicode upper-casing of UTF-8 text (one letter may become several).
std::string upper_unicode(std::string_view s);

// ---- set-aside stretches ------------------------------------------------------

// The stretches of a text that the clean-up never changes, replaced by
// placeholders of upper-case letters, digits and underscores. The prefix is
// chosen so that it cannot occur in the text, so restoring replaces only
// the placeholders that were put in.
class PreservedText {
 public:
  explicit PreservedText(std::string_view original);
  // Appends a stretch and returns its placeholder.
  std::string preserve(std::string stretch);
  // Puts every stretch back, nested placeholders included.
  std::string restore(std::string text) const;
  const std::vector<std::string> &entries() const { return entries_; }

 private:
  std::string placeholder(size_t n) const;
  std::string prefix_;
  std::vector<std::string> entries_;
};

// Replaces apostrophe and backtick strings by placeholders. Comments and
// double-quoted names are stepped over and left in place. The scan goes
// left to right so that whichever opens first wins: an apostrophe in a
// comment or a quoted name opens no string.
std::string preserve_quoted(std::string_view text, PreservedText &preserved);

// Replaces each call NAME( ... ) of `func_name` (any case, a word boundary
// before the name) by a placeholder holding the whole call.
std::string preserve_function_content(std::string_view text, std::string_view func_name, PreservedText &preserved);

}  // namespace tarnwick::parser
