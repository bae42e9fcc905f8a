// The regular-expression functions: REGEX_CONTAINS, REGEX_EXTRACT_FIRST,
// REGEX_EXTRACT_ALL, REGEX_REPLACE_FIRST and REGEX_REPLACE_ALL.
//
// The documented behaviour holds in every dialect:
//   - REGEX_CONTAINS gives FALSE, not NULL, for a NULL input;
//   - REGEX_EXTRACT_FIRST gives NULL without a match, and group 0 (the
//     default) is the whole match: DataFusion gets the pattern wrapped in
//     one capturing group; BigQuery, whose extraction gives the one group a
//     pattern holds, gets a literal pattern with the chosen group alone
//     capturing (pattern_with_one_group); a group other than 0 of any other
//     pattern is refused there;
//   - REGEX_REPLACE_FIRST replaces the first match only: TRINO and
//     BIGQUERY replace every match, so there the pattern captures the text
//     before the first match and the replacement puts it back
//     (shift_first_match_replacement).
#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/sql/regexp.h"

#include "components/translator/functions/modules.h"
#include "datamodel/functions/function.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::LanguageEnum;
using shared::Value;

// Rewrites a replacement with \0 to \9 references for the pattern that kReplaceFirstShifted
// builds. There group 1 is the text before the match, group 2 the whole match, and the caller's
// own group n becomes n + 2. For example, "\2/\3/\1" becomes "$1$4/$5/$3" on TRINO and
// "\1\4/\5/\3" on BIGQUERY. An empty result means that the text cannot be written in the dialect,
// or that the dialect needs no shift; the template turns it into a user error.
std::optional<std::string> shift_first_match_replacement(const std::string &replacement, LanguageEnum language) {
  const bool trino = language == LanguageEnum::TRINO;
  if (!trino && language != LanguageEnum::BIGQUERY) return std::nullopt;
  // The result starts by putting back group 1, the text before the match. Without it, everything
  // ahead of the first match would be lost from the string.
  std::string out = trino ? "$1" : "\\1";
  // True from the start because the output already ends in a reference, the "$1" just written. A
  // TRINO replacement that begins with a digit, such as "5x", is therefore refused, since "$15x"
  // could be read as group 15.
  bool after_reference = true;
  for (size_t i = 0; i < replacement.size(); ++i) {
    char c = replacement[i];
    if (c == '\\') {
      // A lone backslash at the end escapes nothing, so the text is refused rather than guessed
      // at.
      if (i + 1 >= replacement.size()) return std::nullopt;
      char next = replacement[++i];
      if (next >= '0' && next <= '9') {
        // \0 is the whole match, now group 2, and \1 is now group 3. The highest, \9, becomes
        // group 11.
        int group = next == '0' ? 2 : next - '0' + 2;
        // A BIGQUERY reference has a single digit, so \8 and \9, which would become groups 10 and
        // 11, cannot be written. TRINO takes "$10" and "$11".
        if (!trino && group > 9) return std::nullopt;
        out += (trino ? "$" : "\\") + std::to_string(group);
        after_reference = true;
        continue;
      }
      // Only a digit or a second backslash may follow a backslash. The pair "\\" stands for one
      // literal backslash, which then goes through the same escaping as other characters below.
      if (next != '\\') return std::nullopt;
      c = '\\';
    }
    // On TRINO a literal digit right after a reference would join its number: "\1" followed by "0"
    // would give "$30". BIGQUERY has no such clash, as its references end after one digit.
    if (trino && after_reference && c >= '0' && c <= '9') return std::nullopt;
    // Characters that are special in the target replacement syntax are escaped again: the
    // backslash in both dialects, and the dollar sign on TRINO alone.
    if (c == '\\' || (trino && c == '$')) out += '\\';
    out += c;
    after_reference = false;
  }
  return out;
}

// Copies the pattern while turning each capturing group except the chosen one into "(?:", so that
// at most one group is left. With group 2, "(\d{4})-(\d{2})-(\d{2})" becomes
// "(?:\d{4})-(\d{2})-(?:\d{2})". Only the heads of groups change, so closing parentheses are
// copied as they stand and nesting is kept. An empty result means that the pattern could not be
// rewritten: a negative group or one that is not there, a back-reference, or an unfinished escape,
// class or group name.
std::optional<std::string> pattern_with_one_group(const std::string &pattern, long long group) {
  // Removing groups renumbers those that remain, so a \1 in the pattern would point at another
  // group or at none.
  if (group < 0 || pattern_has_back_reference(pattern)) return std::nullopt;
  std::string out;
  // Counts the capturing groups opened so far. Groups are numbered by their opening parenthesis
  // from left to right, so in "((a)b)" the outer one is 1 and the inner one 2.
  long long seen = 0;
  const size_t n = pattern.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= n) return std::nullopt;
      // A parenthesis in quoted text is a plain character and must not be counted. In "\Q(\E(a)"
      // the only group is "(a)".
      if (pattern[i + 1] == 'Q') {  // \Q...\E quotes its text (to the end without \E)
        const size_t end = pattern.find("\\E", i + 2);
        const size_t stop = end == std::string::npos ? n : end + 2;
        out.append(pattern, i, stop - i);
        // Stops on the last quoted character, because the loop's own increment then moves past it.
        i = stop - 1;
        continue;
      }
      // The escaped character is copied together with its backslash, so "\(" is never taken for
      // the start of a group, nor "\[" for the start of a class.
      out.append(pattern, i, 2);
      ++i;
      continue;
    }
    // The whole class is copied in one step, since a "(" inside it is an ordinary member. The "^"
    // is skipped before the test for a leading "]", so "[^](]" is read as one class that excludes
    // "]" and "(".
    if (c == '[') {  // a class: no group inside; a ']' first is a member
      size_t j = i + 1;
      if (j < n && pattern[j] == '^') ++j;
      if (j < n && pattern[j] == ']') ++j;
      for (; j < n && pattern[j] != ']'; ++j) {
        if (pattern[j] == '\\') {
          ++j;
        } else if (pattern[j] == '[' && j + 1 < n && pattern[j + 1] == ':') {
          // In a named class such as "[[:alpha:]]" the "]" of ":]" does not close the outer class.
          // The scan jumps to that bracket and goes on after it; without this the class would
          // appear to end one character early.
          const size_t close = pattern.find(":]", j + 2);
          if (close == std::string::npos) return std::nullopt;
          j = close + 1;
        }
      }
      // The class was never closed. The test is >= and not == because a backslash as the last
      // character moves j past the end.
      if (j >= n) return std::nullopt;
      out.append(pattern, i, j + 1 - i);
      i = j;
      continue;
    }
    if (c != '(') {
      out += c;
      continue;
    }
    // A capturing group: plain, or named ((?P<name>...), (?<name>...)).
    size_t head = 1;
    // An opening parenthesis captures unless a "?" follows it. The "?" forms are looked at next,
    // because the named ones capture too.
    bool capturing = !(i + 1 < n && pattern[i + 1] == '?');
    if (!capturing) {
      // Finds where the name starts, four characters on for "(?P<" and three for "(?<". The forms
      // "(?<=" and "(?<!" are lookbehinds, not names, so they are left out and do not count as
      // groups.
      const size_t name_at = pattern.compare(i + 1, 3, "?P<") == 0 ? i + 4
                             : pattern.compare(i + 1, 2, "?<") == 0 && i + 3 < n && pattern[i + 3] != '=' &&
                                       pattern[i + 3] != '!'
                                 ? i + 3
                                 : std::string::npos;
      if (name_at != std::string::npos) {
        const size_t close = pattern.find('>', name_at);
        if (close == std::string::npos) return std::nullopt;
        capturing = true;
        // The length of the head up to and including the ">". For "(?P<y>\d+)" that is 6, the
        // length of "(?P<y>".
        head = close + 1 - i;
      }
    }
    // Forms such as "(?:" or "(?i)" are kept: the parenthesis is copied here and the rest follows
    // as ordinary characters.
    if (!capturing) {
      out += c;
      continue;
    }
    ++seen;
    // The chosen group keeps its head, name included; any other loses its name with its capture.
    // For group 0 no head is kept, since the count is at least 1 by now.
    out += seen == group ? pattern.substr(i, head) : std::string("(?:");
    // Skips the rest of the head, which has just been written or replaced. For a plain group head
    // is 1 and nothing is skipped.
    i += head - 1;
  }
  // The pattern has fewer groups than asked for, such as group 3 of "(a)(b)".
  if (group > seen) return std::nullopt;
  // For group 0 the one capture is put around the whole pattern: "(a)b" becomes "((?:a)b)", and
  // extraction then gives the entire match.
  return group == 0 ? "(" + out + ")" : out;
}

// Looks for a backslash followed by 1 to 9, reading escapes in pairs from the left. The pair
// matters: in "\\1" the first backslash escapes the second and the 1 is a plain digit, so the
// answer is false, while "\1" gives true. \0 does not count as a back-reference.
bool pattern_has_back_reference(const std::string &pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (pattern[i + 1] >= '1' && pattern[i + 1] <= '9') return true;
    ++i;  // an escaped character, "\\" included
  }
  return false;
}

namespace {

// The expected result of a documentation example, as a pair of result text and type. NULL and
// arrays are written as text too, as in "NULL" or "[123, 456]".
Value out(const char *text, DataTypeEnum type) { return Value(shared::ValueList{Value(text), shared::enum_value(type)}); }

// Given once for each position of the functions below.
const auto FULL = shared::EvaluationModeEnum::DYNAMIC_FULL;
// Shared documentation of the first argument. The documented name is "string", while positions and
// templates call it "expr"; the two sets of names are separate.
const dm::DocParam kString{.name = "string", .type = "VARCHAR", .description = "String to search in"};
// Documented as "group_number", but the templates read it as p('group_num'), the name given in
// positions.
const dm::DocParam kGroupNumber{.name = "group_number",
                                .type = "BIGINT",
                                .description = "Capture group to return (0 = full match, 1 = first group, etc.). Defaults to 0",
                                .optional = true};

// regex_first_replacement(text, language): the shifted replacement, or None.
void add_regex_first_replacement_global() {
  // Two kinds of failure are kept apart. A replacement that the dialect cannot express gives None,
  // which the template tests for and reports to the user, while an argument of the wrong kind
  // throws a TypeError.
  shared::add_template_global("regex_first_replacement", Value::callable("regex_first_replacement", [](const shared::CallArgs &args) {
    const Value *text = args.get("text", 0);
    const Value *language = args.get("language", 1);
    const std::string *s = text ? text->string_like() : nullptr;
    auto l = language ? shared::enum_cast<LanguageEnum>(*language) : std::nullopt;
    // The language may come as an object that wraps the enum member rather than as the member
    // itself, so its "value" attribute is tried when the direct cast fails.
    if (!l && language && language->is_object() && language->as_object())
      if (auto v = language->as_object()->get_attr("value")) l = shared::enum_cast<LanguageEnum>(*v);
    if (!s || !l) throw shared::TypeError("regex_first_replacement(text, language) takes a text and a LanguageEnum member");
    auto shifted = shift_first_match_replacement(*s, *l);
    return shifted ? Value(*shifted) : Value();
  }));
}

// BigQuery's extraction of group n of a literal pattern: the pattern with
// that group alone capturing (regex_one_group); of any other pattern, the
// whole match: the pattern wrapped in one group. The dialect argument
// checks refuse a group other than 0 that cannot be so written.
#define TW_BIGQUERY_ONE_GROUP(CALL)                                                                                    \
  "{%- set group = p('group_num').value if ne(p('group_num')) else 0 -%}"                                              \
  "{%- set one = regex_one_group(p('pattern').value, group) if p('pattern').is_literal() and p('pattern').value is string and group is integer else none -%}" \
  CALL "({{ jexpr(p('expr')) }}, {% if one is none %}'(' || {{ jexpr(p('pattern')) }} || ')'"                          \
  "{% else %}{{ sql_string(one, language) }}{% endif %})"

// A regular-expression call on a NULL gives NULL, so three dialects wrap it in COALESCE(...,
// FALSE). DATAFUSION's regexp_match returns a list of matches or NULL, and IS NOT NULL turns both
// a failed match and a NULL input into FALSE. In the signature the last type is the result and
// those before it follow positions.
void register_contains() {
  dm::register_function({
      .name = "REGEX_CONTAINS",
      .category = shared::FunctionCategoryEnum::STRING__REGEX,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(COALESCE(regexp_matches({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}), FALSE))j")},
                    {LanguageEnum::TRINO, text(R"j(COALESCE(REGEXP_LIKE({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}), FALSE))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(COALESCE(REGEXP_CONTAINS({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}), FALSE))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(regexp_match({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}) IS NOT NULL)j")}},
      .positions = {"expr", "pattern"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BOOLEAN}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns TRUE if a string contains a match for a regular expression pattern.",
           .display_order = 100,
           .signatures = {{.parameters = {kString, {.name = "pattern", .type = "VARCHAR", .description = "Regular expression pattern to match"}},
                           .return_type = dm::DocReturn{"BOOLEAN", "TRUE if the pattern matches anywhere in the string, FALSE otherwise"}}},
           .notes = "- The pattern can match anywhere in the string (partial match)\n"
                    "- Uses RE2-style regular expressions\n"
                    "- Case-sensitive by default; use (?i) flag for case-insensitive matching\n"
                    "- Returns FALSE if either input is NULL"}),
      .examples = {{
          dm::example("REGEX_CONTAINS('Hello World', 'World')", "TRUE", out("true", DataTypeEnum::BOOLEAN), "Literal match"),
          dm::example("REGEX_CONTAINS('Hello World', '^Hello')", "TRUE", out("true", DataTypeEnum::BOOLEAN), "Anchored at start"),
          dm::example("REGEX_CONTAINS('Hello World', '^World')", "FALSE", out("false", DataTypeEnum::BOOLEAN), "Anchor fails"),
          dm::example("REGEX_CONTAINS('abc123', '[0-9]+')", "TRUE", out("true", DataTypeEnum::BOOLEAN), "Digit pattern"),
          dm::example("REGEX_CONTAINS('hello', '[A-Z]')", "FALSE", out("false", DataTypeEnum::BOOLEAN), "Case-sensitive"),
          dm::example(R"j(REGEX_CONTAINS('user@example.com', '.+@.+\..+'))j", "TRUE", out("true", DataTypeEnum::BOOLEAN), "Email-like pattern"),
      }},
  });
}

// DUCKDB's regexp_extract gives an empty string without a match, so the CASE tests for a match
// first and otherwise yields NULL. On DATAFUSION the added outer group is element 1 of a list that
// counts from 1, so group n is element n + 1: group 2 is read with index 3. BIGQUERY gets a
// rewritten literal pattern, for group 1 of the date example "(\d{4})-(?:\d{2})-(?:\d{2})". The
// second signature, with EMPTY in the third place, covers a call without a group.
void register_extract_first() {
  dm::register_function({
      .name = "REGEX_EXTRACT_FIRST",
      .category = shared::FunctionCategoryEnum::STRING__REGEX,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(CASE WHEN regexp_matches({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}) THEN regexp_extract({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}{% if ne(p('group_num')) %}, {{ jexpr(p('group_num')) }}{% endif %}) END)j")},
                    {LanguageEnum::TRINO, text(R"j(REGEXP_EXTRACT({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}{% if ne(p('group_num')) %}, {{ jexpr(p('group_num')) }}{% endif %}))j")},
                    {LanguageEnum::BIGQUERY, text(TW_BIGQUERY_ONE_GROUP("REGEXP_EXTRACT"))},
                    {LanguageEnum::DATAFUSION, text(R"j(regexp_match({{ jexpr(p('expr')) }}, '(' || {{ jexpr(p('pattern')) }} || ')')[{% if ne(p('group_num')) %}({{ jexpr(p('group_num')) }}) + 1{% else %}1{% endif %}])j")}},
      .positions = {"expr", "pattern", "group_num"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::VARCHAR},
                     {DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::EMPTY, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the first substring matching a regular expression pattern, optionally extracting a specific capture group.",
           .display_order = 200,
           .signatures = {{.parameters = {kString,
                                          {.name = "pattern", .type = "VARCHAR", .description = "Regular expression pattern (use capture groups for extraction)"},
                                          kGroupNumber},
                           .return_type = dm::DocReturn{"VARCHAR", "The matched substring, or NULL if no match"}}},
           .notes = "- Group 0 (default) returns the entire match\n"
                    "- Group 1+ returns the corresponding capture group\n"
                    "- Returns NULL if the pattern does not match\n"
                    "- Only the first match is returned"}),
      .examples = {{
          dm::example("REGEX_EXTRACT_FIRST('abc123def', '[0-9]+')", "'123'", out("123", DataTypeEnum::VARCHAR), "Extract digits"),
          dm::example(R"j(REGEX_EXTRACT_FIRST('2024-01-15', '(\d{4})-(\d{2})-(\d{2})', 1))j", "'2024'", out("2024", DataTypeEnum::VARCHAR), "Extract year"),
          dm::example(R"j(REGEX_EXTRACT_FIRST('2024-01-15', '(\d{4})-(\d{2})-(\d{2})', 2))j", "'01'", out("01", DataTypeEnum::VARCHAR), "Extract month"),
          dm::example(R"j(REGEX_EXTRACT_FIRST('2024-01-15', '(\d{4})-(\d{2})-(\d{2})', 3))j", "'15'", out("15", DataTypeEnum::VARCHAR), "Extract day"),
          dm::example("REGEX_EXTRACT_FIRST('no match here', '[0-9]+')", "NULL::VARCHAR", out("NULL", DataTypeEnum::VARCHAR), "No match returns NULL"),
      }},
  });
}

// BIGQUERY shares the one-group template with REGEX_EXTRACT_FIRST and differs only in the SQL
// function named. For 'a1b2c3' and "([a-z])([0-9])", group 1 sends "([a-z])(?:[0-9])" and gives a,
// b, c; without a group it sends "((?:[a-z])(?:[0-9]))" and gives a1, b2, c3. DUCKDB and TRINO
// take the group number as an argument of their own. The function has no DATAFUSION form.
void register_extract_all() {
  dm::register_function({
      .name = "REGEX_EXTRACT_ALL",
      .category = shared::FunctionCategoryEnum::STRING__REGEX,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(regexp_extract_all({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}{% if ne(p('group_num')) %}, {{ jexpr(p('group_num')) }}{% endif %}))j")},
                    {LanguageEnum::TRINO, text(R"j(REGEXP_EXTRACT_ALL({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}{% if ne(p('group_num')) %}, {{ jexpr(p('group_num')) }}{% endif %}))j")},
                    {LanguageEnum::BIGQUERY, text(TW_BIGQUERY_ONE_GROUP("REGEXP_EXTRACT_ALL"))},
                    {LanguageEnum::DATAFUSION, dm::NOT_SUPPORTED}},
      .positions = {"expr", "pattern", "group_num"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::ARRAYVARCHAR},
                     {DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::EMPTY, DataTypeEnum::ARRAYVARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns an array of all substrings matching a regular expression pattern.",
           .display_order = 300,
           .signatures = {{.parameters = {kString, {.name = "pattern", .type = "VARCHAR", .description = "Regular expression pattern"}, kGroupNumber},
                           .return_type = dm::DocReturn{"ARRAYVARCHAR", "Array of all matching substrings"}}},
           .notes = "- Returns all non-overlapping matches in order\n"
                    "- Group 0 (default) returns the entire match for each occurrence\n"
                    "- Group 1+ returns the corresponding capture group for each occurrence\n"
                    "- Returns an empty array if no matches are found"}),
      .examples = {{
          dm::example("REGEX_EXTRACT_ALL('abc123def456', '[0-9]+')", "ARRAY['123', '456']", out("[123, 456]", DataTypeEnum::ARRAYVARCHAR), "Extract all digit groups"),
          dm::example("REGEX_EXTRACT_ALL('cat bat hat', '[a-z]at')", "ARRAY['cat', 'bat', 'hat']", out("[cat, bat, hat]", DataTypeEnum::ARRAYVARCHAR), "Extract all matches"),
          dm::example("REGEX_EXTRACT_ALL('a1b2c3', '([a-z])([0-9])', 1)", "ARRAY['a', 'b', 'c']", out("[a, b, c]", DataTypeEnum::ARRAYVARCHAR), "Extract first capture group"),
          dm::example("REGEX_EXTRACT_ALL('no match', '[0-9]+')", "ARRAY[]::VARCHAR[]", out("[]", DataTypeEnum::ARRAYVARCHAR), "No matches returns empty array"),
      }},
  });
}

// Shared by both replace functions. It copies kString, so it has to be defined after it: objects
// at namespace scope in one source file are initialised in the order of their definitions.
const std::vector<dm::DocParam> kReplaceParams = {
    kString,
    {.name = "pattern", .type = "VARCHAR", .description = "Regular expression pattern to match"},
    {.name = "replacement", .type = "VARCHAR", .description = R"j(Replacement string (supports backreferences like \1))j"}};

// TRINO and BIGQUERY: the first-match form. The replacement must be a
// literal the shift can write; on TRINO a pattern literal must hold no
// back-reference, which the inserted group would renumber.
const char *const kReplaceFirstShifted = R"j({%- set shifted = regex_first_replacement(p('replacement').value, language) if p('replacement').is_literal() else none -%}
{%- if shifted is none or (language == LanguageEnum.TRINO and p('pattern').is_literal() and regex_pattern_has_back_reference(p('pattern').value)) -%}
{{ user_error('REGEX-REPLACEMENT-NOT-SUPPORTED', 'REGEX_REPLACE_FIRST() replacement parameter is not supported for ' ~ language) }}
{%- endif -%}
REGEXP_REPLACE({{ jexpr(p('expr')) }}, '^(?s:(.*?))(' || {{ jexpr(p('pattern')) }} || ')', {{ sql_string(shifted, language) }}))j";

// DUCKDB and DATAFUSION replace one match unless given the 'g' flag. The shifted form starts with
// "^", so a call that replaces every match still finds just one; its lazy prefix stops at the
// earliest match, and (?s:...) lets that prefix cross line breaks without changing how "." works
// in the caller's pattern. For 'abc123def456' and "[0-9]+", group 1 is "abc" and group 2 "123";
// "$1NUM" gives "abcNUM", and the untouched "def456" follows.
void register_replace_first() {
  dm::register_function({
      .name = "REGEX_REPLACE_FIRST",
      .category = shared::FunctionCategoryEnum::STRING__REGEX,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(regexp_replace({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}, {{ jexpr(p('replacement')) }}))j")},
                    {LanguageEnum::TRINO, text(kReplaceFirstShifted)},
                    {LanguageEnum::BIGQUERY, text(kReplaceFirstShifted)},
                    {LanguageEnum::DATAFUSION, text(R"j(regexp_replace({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}, {{ jexpr(p('replacement')) }}))j")}},
      .positions = {"expr", "pattern", "replacement"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the string with the first occurrence of a regular expression pattern replaced.",
           .display_order = 400,
           .signatures = {{.parameters = kReplaceParams, .return_type = dm::DocReturn{"VARCHAR", "String with the first match replaced"}}},
           .notes = "- Only the first match is replaced\n"
                    "- Supports backreferences in the replacement string (\\1, \\2, etc.)\n"
                    "- If the pattern does not match, returns the original string unchanged\n"
                    "- Use REGEX_REPLACE_ALL to replace all occurrences"}),
      .examples = {{
          dm::example("REGEX_REPLACE_FIRST('abc123def456', '[0-9]+', 'NUM')", "'abcNUMdef456'", out("abcNUMdef456", DataTypeEnum::VARCHAR), "Replace first digit group"),
          dm::example("REGEX_REPLACE_FIRST('foo bar foo', 'foo', 'baz')", "'baz bar foo'", out("baz bar foo", DataTypeEnum::VARCHAR), "Only first occurrence"),
          dm::example(R"j(REGEX_REPLACE_FIRST('2024-01-15', '(\d{4})-(\d{2})-(\d{2})', '\2/\3/\1'))j", "'01/15/2024'", out("01/15/2024", DataTypeEnum::VARCHAR), "Backreference reorder"),
          dm::example("REGEX_REPLACE_FIRST('no match', '[0-9]+', 'X')", "'no match'", out("no match", DataTypeEnum::VARCHAR), "No match returns original"),
      }},
  });
}

// The reverse of REGEX_REPLACE_FIRST: here DUCKDB and DATAFUSION need the 'g' flag, while
// REGEXP_REPLACE on TRINO and BIGQUERY already replaces every match, so no prefix group is needed.
void register_replace_all() {
  dm::register_function({
      .name = "REGEX_REPLACE_ALL",
      .category = shared::FunctionCategoryEnum::STRING__REGEX,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(regexp_replace({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}, {{ jexpr(p('replacement')) }}, 'g'))j")},
                    {LanguageEnum::TRINO, text(R"j(REGEXP_REPLACE({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}, {{ jexpr(p('replacement')) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(REGEXP_REPLACE({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}, {{ jexpr(p('replacement')) }}))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(regexp_replace({{ jexpr(p('expr')) }}, {{ jexpr(p('pattern')) }}, {{ jexpr(p('replacement')) }}, 'g'))j")}},
      .positions = {"expr", "pattern", "replacement"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the string with all occurrences of a regular expression pattern replaced.",
           .display_order = 500,
           .signatures = {{.parameters = kReplaceParams, .return_type = dm::DocReturn{"VARCHAR", "String with all matches replaced"}}},
           .notes = "- All non-overlapping matches are replaced\n"
                    "- Supports backreferences in the replacement string (\\1, \\2, etc.)\n"
                    "- If the pattern does not match, returns the original string unchanged\n"
                    "- Use REGEX_REPLACE_FIRST to replace only the first occurrence"}),
      .examples = {{
          dm::example("REGEX_REPLACE_ALL('abc123def456', '[0-9]+', 'NUM')", "'abcNUMdefNUM'", out("abcNUMdefNUM", DataTypeEnum::VARCHAR), "Replace all digit groups"),
          dm::example("REGEX_REPLACE_ALL('foo bar foo', 'foo', 'baz')", "'baz bar baz'", out("baz bar baz", DataTypeEnum::VARCHAR), "All occurrences replaced"),
          dm::example(R"j(REGEX_REPLACE_ALL('  extra   spaces  ', '\s+', ' '))j", "' extra spaces '", out(" extra spaces ", DataTypeEnum::VARCHAR), "Normalize whitespace"),
          dm::example("REGEX_REPLACE_ALL('no match', '[0-9]+', 'X')", "'no match'", out("no match", DataTypeEnum::VARCHAR), "No match returns original"),
      }},
  });
}

}  // namespace

// Adds the three template helpers first and then the functions whose templates call them. The
// templates refer to the helpers by name inside strings, so a name changed here must be changed
// there too; the C++ compiler cannot notice a mismatch.
void register_regexp_functions() {
  add_regex_first_replacement_global();
  // Used by the first-match template on TRINO, for literal patterns only. The two groups put in
  // front would make the caller's \1 refer to the text before the match.
  shared::add_template_global("regex_pattern_has_back_reference", Value::callable("regex_pattern_has_back_reference", [](const shared::CallArgs &args) {
    const Value *v = args.get("pattern", 0);
    const std::string *s = v ? v->string_like() : nullptr;
    if (!s) throw shared::TypeError("regex_pattern_has_back_reference(pattern) takes a text");
    return Value(pattern_has_back_reference(*s));
  }));
  // None tells the BIGQUERY template to fall back to wrapping the whole pattern in one group. The
  // template calls this only for a literal text pattern and an integer group, so the TypeError is
  // for other uses.
  shared::add_template_global("regex_one_group", Value::callable("regex_one_group", [](const shared::CallArgs &args) {
    const Value *v = args.get("pattern", 0);
    const Value *g = args.get("group", 1);
    const std::string *s = v ? v->string_like() : nullptr;
    if (!s || !g || !g->is_int()) throw shared::TypeError("regex_one_group(pattern, group) takes a text and an integer");
    auto one = pattern_with_one_group(*s, g->as_int());
    return one ? Value(*one) : Value();
  }));
  // The calls follow the display_order values of the records, 100 to 500.
  register_contains();
  register_extract_first();
  register_extract_all();
  register_replace_first();
  register_replace_all();
}

}  // namespace tarnwick::translator::functions
