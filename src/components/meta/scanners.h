// The pre-processor's text scanners. Every scanner works on the text decoded
// once into code points, and every position it reports is a code-point
// index (a span is half-open). Character classes are Python's (`re` on str):
// white space, word characters and decimal digits come from the shared
// Unicode tables, and an ASCII letter of a keyword matched without regard to
// case also matches what re.IGNORECASE matches to it.
//
// Quoted text is single-quoted (a doubled quote stays inside) or back-quoted.
// Comment markers inside quoted text are text; quotes inside comments are
// comment. CONST blocks, their terminators and the closing parenthesis of a
// construct are looked for outside quoted text only, while @-tokens are
// found wherever they stand (also inside comments and quoted text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::meta {

using Text = std::u32string;
using TextView = std::u32string_view;

// UTF-8 to code points; text that is not UTF-8 is refused with
// UserException "META-INVALID-UTF8".
Text decode_text(std::string_view utf8);
std::string encode_text(TextView text);

bool is_space(char32_t c);
bool is_word(char32_t c);
TextView strip(TextView text);
// Whether `word` (ASCII) stands at `pos`, its letters compared as
// re.IGNORECASE compares them.
bool matches_word_ci(TextView text, size_t pos, std::string_view word);
// Whether `word` (ASCII) stands at `pos` exactly.
bool matches_word(TextView text, size_t pos, std::string_view word);
size_t skip_spaces(TextView text, size_t pos);
// Whether a quoted text opens at `pos` ("'" or "`").
bool opens_quoted(TextView text, size_t pos);
// One past the quoted text that opens at `pos` (closing delimiter
// included), or the end of the text when it is not closed.
size_t end_of_quoted(TextView text, size_t pos);

struct ConstBlock {
  int64_t start_pos;
  int64_t end_pos;
  Text content;
};

struct AtToken {
  int64_t start_pos;
  int64_t end_pos;
  Text content;
  std::string mode;  // "echo" or "literal"
};

struct BindKeysetToken {
  int64_t start_pos;
  int64_t end_pos;
  Text keyset_name;
  Text entity_name;
  std::vector<Text> extra_args;
};

// Every comment replaced by spaces (line feeds kept), same length.
Text blank_sql_comments(TextView text);

// The ")" that closes the "(" at `start_pos`, quoted text skipped; -1 when
// there is none or `start_pos` holds no "(".
int64_t find_matching_parentheses(TextView text, int64_t start_pos);

// CONST blocks: the whole word CONST (any case) outside quoted text, white
// space, and the shortest definitions followed by optional white space and
// ";" or the whole word SELECT or WITH (any case) outside quoted text.
std::vector<ConstBlock> extract_const_blocks(TextView text);

// «@echo(...)» and «@literal(...)» tokens (the words in all lower or all
// upper case), nested tokens included, in order of their "@".
std::vector<AtToken> extract_at_tokens(TextView text);

// «@BIND_KEYSET(name, entity, args...)» constructs (the word in all upper
// or all lower case). A construct with fewer than two arguments raises
// UserException "META-BIND-KEYSET-INVALID-FORMAT".
std::vector<BindKeysetToken> extract_bind_keyset_tokens(TextView text);
// The arguments of one argument list: split at the commas that stand
// outside parentheses and quoted text, each stripped.
std::vector<Text> parse_bind_keyset_args(TextView content);

// Every run of blank lines ("\n", white space, "\n") outside quoted text
// made one line feed.
Text collapse_blank_lines(TextView text);

// The detectors of the request entry.
// CONST as a whole upper-case word, or «@literal(» / «@BIND_KEYSET(» in any
// case, in the cleaned text of `query`.
bool query_has_metaprogramming(std::string_view query);
// «@echo(» in any case in `query` as given.
bool query_contains_echo(std::string_view query);

}  // namespace tarnwick::meta
