// The string functions. Case, length and code points are the database's:
// no text here folds a constant or maps a character.
#include <optional>
#include <tuple>
#include <vector>

#include "components/translator/functions/modules.h"
#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/shared/railroad.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::FunctionCategoryEnum;
using shared::LanguageEnum;
using shared::RestrictionEnum;
using shared::Value;

namespace {

// Evaluation mode for a scalar argument. An evaluation_mode list holds one entry for each name in
// positions, in the same order, so a new argument has to be added to both lists and to the
// signatures.
const auto FULL = shared::EvaluationModeEnum::DYNAMIC_FULL;
// Mode of the array argument that CONCAT_FN and CONCAT_WS_FN join. In CONCAT_WS_FN it stands
// second, after FULL for the delimiter, which matches the order of that function's positions.
const auto ARRAY = shared::EvaluationModeEnum::DYNAMIC_ARRAY;
// Named by the registrations below except CONCAT_WS_FN and POSITION, which leave inference_mode at
// the default of the record.
const auto STATIC = shared::InferenceModeEnum::STATIC;
// Used in two ways: as the restriction of a whole function (LUHN_CHECK, SOUNDEX, WORD_STEM) and as
// the restriction of single examples of STRPOS. The vector is built when the statics of this
// translation unit are initialised, so the registration must not be run from a static initialiser
// elsewhere that may come earlier.
const std::vector<RestrictionEnum> kTrinoOnly = {RestrictionEnum::TRINO};

// Builds the expected output of an example as a two-element list: the result as text, then its
// type. The text form is used whatever the type is, so a BIGINT result of 65 becomes the list of
// "65" and BIGINT, and an array is written as "[a, b-c-d]".
Value out(const char *text, DataTypeEnum type) { return Value(shared::ValueList{Value(text), shared::enum_value(type)}); }

// One documented call with its expected result, in a form short enough for tables. The result type
// is not held here because a whole table shares one; examples() adds it.
struct SimpleExample {
  // Rows are filled by position and all four members have the same type, so two swapped entries
  // still compile. `cvx` holds the result written as a literal and `out` the bare text: 'A' in
  // quotes against A for CHR(65), or TRUE against true for a BOOLEAN. The pointers own nothing;
  // the rows below point at string literals.
  const char *call, *cvx, *out, *note;
};

// Turns a table of rows into example items in the same order, giving each the one result type
// passed in. There is no room for a restriction on a single row, so SPLIT and STRPOS add such
// examples through dm::example themselves. An empty table gives an empty list.
std::vector<dm::ExampleItem> examples(const std::vector<SimpleExample> &rows, DataTypeEnum type) {
  std::vector<dm::ExampleItem> items;
  for (const auto &r : rows) items.emplace_back(dm::example(r.call, r.cvx, out(r.out, type), r.note));
  return items;
}

// One argument `expr`, one signature, one documented signature.
struct OneArgument {
  // Callers fill this struct by position, without member names, so the order of the members is
  // part of the contract. A new member belongs at the end with a default, as `restrictions` has,
  // or each caller must change with it.
  const char *name;
  FunctionCategoryEnum category;
  // One text per dialect. The SQL entry is the generic text for dialects without an entry of their
  // own. Each text must read the argument as p('expr'), since that is the only position
  // register_one_argument declares.
  std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates;
  // Together these two form the single signature. `result` is also the type given to the expected
  // output of each row, so changing it changes the examples as well.
  DataTypeEnum parameter, result;
  // A sort value that need not be unique: LOWER and UPPER both carry 100 within the same category.
  int64_t display_order;
  const char *description;
  // The documented name is independent of the position name. CHR documents its argument as
  // code_point while its template still reads p('expr').
  dm::DocParam doc_param;
  dm::DocReturn doc_return;
  const char *notes;
  std::vector<SimpleExample> rows;
  // Left empty by functions that every dialect may use. LUHN_CHECK and SOUNDEX pass kTrinoOnly
  // here as the last positional value.
  std::optional<std::vector<RestrictionEnum>> restrictions{};
};

// Expands the short form into a full function record. The struct is taken by value because its
// templates and restrictions are moved out of it; the members read after the first move are
// different ones, so the order of the initialisers below does no harm. Functions with a second
// argument or an alias do not fit this form and register themselves.
void register_one_argument(OneArgument f) {
  // In a signature the last type is the result and those before it are the arguments. For
  // CODEPOINT the pair is VARCHAR, BIGINT: one VARCHAR argument, a BIGINT answer. The
  // documentation gets exactly one signature with one parameter to match.
  dm::register_function({
      .name = f.name,
      .category = f.category,
      .templates = std::move(f.templates),
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = {{f.parameter, f.result}},
      .doc = dm::FunctionDoc::create({.description = f.description,
                                      .display_order = f.display_order,
                                      .signatures = {{.parameters = {f.doc_param}, .return_type = f.doc_return}},
                                      .notes = f.notes}),
      .examples = examples(f.rows, f.result),
      .restrictions = std::move(f.restrictions),
  });
}

// A single generic text serves each dialect, so the range check and the treatment of an invalid
// code point stay with the database.
void register_chr() {
  // The examples go beyond ASCII on purpose to show that the argument is a code point and not a
  // byte: 8364 is 0x20AC, the euro sign, and 128512 is 0x1F600, an emoji outside the basic plane.
  // The same two numbers come back in the examples of CODEPOINT.
  register_one_argument({
      "CHR", FunctionCategoryEnum::STRING__CHARACTER, {{LanguageEnum::SQL, text(R"j(CHR({{ jexpr(p('expr')) }}))j")}},
      DataTypeEnum::BIGINT, DataTypeEnum::VARCHAR, 200,
      "Returns the character corresponding to the given Unicode code point.",
      {.name = "code_point", .type = "BIGINT", .description = "A BIGINT representing the Unicode code point"},
      {"VARCHAR", "The character corresponding to the code point"},
      "\n- Valid code points range from 0 to 1114111 (0x10FFFF)\n"
      "- Returns NULL if the input is NULL\n"
      "- Invalid code points may result in an error or undefined behavior\n"
      "- This is the inverse operation of CODEPOINT\n",
      {{"CHR(65)", "'A'", "A", "ASCII character 'A'"},
       {"CHR(97)", "'a'", "a", "ASCII character 'a'"},
       {"CHR(48)", "'0'", "0", "ASCII character '0'"},
       {"CHR(8364)", "'\u20ac'", "\u20ac", "Euro symbol"},
       {"CHR(128512)", "'\U0001F600'", "\U0001F600", "Emoji character"}},
  });
}

// Takes the first character of the string and gives its number, the reverse of CHR. The dialects
// differ only in the name of the function, so each text is a plain call with one argument.
void register_codepoint() {
  // ASCII in DuckDB and DataFusion is not limited to 127: both give the full code point, which the
  // euro example (8364) relies on. BigQuery calls the same thing UNICODE, because its own ASCII
  // covers only the ASCII range. TRINO uses the generic text.
  register_one_argument({
      "CODEPOINT", FunctionCategoryEnum::STRING__CHARACTER,
      {{LanguageEnum::SQL, text(R"j(CODEPOINT({{ jexpr(p('expr')) }}))j")},
       {LanguageEnum::DUCKDB, text(R"j(ASCII({{ jexpr(p('expr')) }}))j")},
       {LanguageEnum::DATAFUSION, text(R"j(ASCII({{ jexpr(p('expr')) }}))j")},
       {LanguageEnum::BIGQUERY, text(R"j(UNICODE({{ jexpr(p('expr')) }}))j")}},
      DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, 300,
      "Returns the Unicode code point of the first character in a string.",
      {.name = "string", .type = "VARCHAR", .description = "A VARCHAR input containing the character to convert"},
      {"BIGINT", "The Unicode code point of the first character"},
      "\n- Only the first character of the input string is considered\n"
      "- For multi-byte Unicode characters, returns the full Unicode code point\n"
      "- Returns NULL if the input is NULL\n"
      "- Returns 0 for empty strings\n"
      "- This is the inverse operation of CHR\n",
      {{"CODEPOINT('A')", "65", "65", "ASCII value of 'A'"},
       {"CODEPOINT('a')", "97", "97", "ASCII value of 'a'"},
       {"CODEPOINT('0')", "48", "48", "ASCII value of '0'"},
       {"CODEPOINT('ABC')", "65", "65", "Only first character is considered"},
       {"CODEPOINT('\u20ac')", "8364", "8364", "Unicode code point for Euro symbol"},
       {"CODEPOINT('\U0001F600')", "128512", "128512", "Unicode code point for emoji"}},
  });
}

// Shared by LOWER and UPPER, so an edit here changes the documentation of both. The wording
// therefore has to stay neutral about the direction of the conversion.
const char *const kCaseNotes =
    "\n- Affects only alphabetic characters\n"
    "- Non-alphabetic characters remain unchanged\n"
    "- Handles Unicode characters correctly\n";

// Case mapping is left to the database, so one generic text is enough. The rows cover the letters,
// the accented letter and the characters without case: 'ABC123XYZ' changes only its six letters
// and keeps 123.
void register_lower() {
  register_one_argument({
      "LOWER", FunctionCategoryEnum::STRING__CASE_CONVERSION, {{LanguageEnum::SQL, text(R"j(LOWER({{ jexpr(p('expr')) }}))j")}},
      DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, 100, "Returns the string with all characters converted to lowercase.",
      {.name = "string", .type = "VARCHAR", .description = "Input string to convert"},
      {"VARCHAR", "String with all characters converted to lowercase"}, kCaseNotes,
      {{"LOWER('HELLO WORLD')", "'hello world'", "hello world", "All uppercase to lowercase"},
       {"LOWER('Mixed Case String')", "'mixed case string'", "mixed case string", "Mixed case to lowercase"},
       {"LOWER('ABC123XYZ')", "'abc123xyz'", "abc123xyz", "Letters and numbers"},
       {"LOWER('CAF\u00c9')", "'caf\u00e9'", "caf\u00e9", "Unicode characters"},
       {"LOWER('123!@#')", "'123!@#'", "123!@#", "Numbers and symbols unchanged"}},
  });
}

// The mirror of LOWER, with the same category, types and notes. Its rows are the LOWER cases
// turned round, so the two tables are best changed together.
void register_upper() {
  register_one_argument({
      "UPPER", FunctionCategoryEnum::STRING__CASE_CONVERSION, {{LanguageEnum::SQL, text(R"j(UPPER({{ jexpr(p('expr')) }}))j")}},
      DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, 100, "Returns the string with all characters converted to uppercase.",
      {.name = "string", .type = "VARCHAR", .description = "Input string to convert"},
      {"VARCHAR", "String with all characters converted to uppercase"}, kCaseNotes,
      {{"UPPER('hello world')", "'HELLO WORLD'", "HELLO WORLD", "All lowercase to uppercase"},
       {"UPPER('Mixed Case String')", "'MIXED CASE STRING'", "MIXED CASE STRING", "Mixed case to uppercase"},
       {"UPPER('abc123xyz')", "'ABC123XYZ'", "ABC123XYZ", "Letters and numbers"},
       {"UPPER('caf\u00e9')", "'CAF\u00c9'", "CAF\u00c9", "Unicode characters"},
       {"UPPER('123!@#')", "'123!@#'", "123!@#", "Numbers and symbols unchanged"}},
  });
}

// Written out in full and not through register_one_argument, because OneArgument has no member for
// aliases.
void register_length() {
  // The count is in characters. The euro row gives 4 for a string that takes 6 bytes in UTF-8 (3
  // for the sign, 1 for each digit), and the row with two emoji gives 2 for 8 bytes. The last row
  // is called through the alias LEN, so it depends on the alias list at the end of this record.
  dm::register_function({
      .name = "LENGTH",
      .category = FunctionCategoryEnum::STRING__CHARACTER,
      .templates = {{LanguageEnum::SQL, text(R"j(LENGTH({{ jexpr(p('expr')) }}))j")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the number of characters in a string.",
           .display_order = 100,
           .signatures = {{.parameters = {{.name = "string", .type = "VARCHAR", .description = "Input string to measure"}},
                           .return_type = dm::DocReturn{"BIGINT", "Number of characters in the string"}}},
           .notes = "\n- Counts characters, not bytes\n"
                    "- Spaces and special characters are counted\n"
                    "- Unicode characters (emoji, symbols) count as single characters\n"
                    "- Aliases: LEN, SIZE\n"}),
      .examples = examples({{"LENGTH('Hello World')", "11", "11", "Basic string length"},
                            {"LENGTH('ABC')", "3", "3", "Short string"},
                            {"LENGTH('  spaces  ')", "10", "10", "Spaces are counted"},
                            {"LENGTH('\U0001F600\U0001F601')", "2", "2", "Emoji characters"},
                            {"LENGTH('\u20ac100')", "4", "4", "Euro symbol counts as 1"},
                            {"LEN('test')", "4", "4", "Using alias LEN"}},
                           DataTypeEnum::BIGINT),
      .aliases = {{"LEN", "SIZE"}},
  });
}

// Common record of LPAD and RPAD, which differ in the SQL text, the wording, the display order and
// the rows. The text passed as `sql` must read p('expr'), p('length') and p('pad'); the
// documentation calls the last one "padding", which is not a name the template knows.
void register_pad(const char *name, const char *sql, const char *description, const char *returns, int64_t order,
                  std::vector<SimpleExample> rows) {
  // The length is the size of the whole result and not the number of characters added. The notes
  // are shared, so they must hold for both sides: a string that is too long loses its right end in
  // either function.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::STRING__PADDING_AND_TRIMMING,
      .templates = {{LanguageEnum::SQL, text(sql)}},
      .positions = {"expr", "length", "pad"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = description,
           .display_order = order,
           .signatures = {{.parameters = {{.name = "string", .type = "VARCHAR", .description = "String to pad"},
                                          {.name = "length", .type = "BIGINT", .description = "Target length for the result"},
                                          {.name = "padding", .type = "VARCHAR", .description = "String to use for padding"}},
                           .return_type = dm::DocReturn{"VARCHAR", returns}}},
           .notes = "\n- If string is already longer than length, it is truncated from the right\n"
                    "- Padding string is repeated as needed\n"
                    "- If padding string is longer than needed, only part of it is used\n"}),
      .examples = examples(rows, DataTypeEnum::VARCHAR),
  });
}

// DuckDB's and DataFusion's one-argument trims strip spaces only; their
// strip set names the six ASCII white-space characters, as Trino's and
// BigQuery's trims remove. DataFusion's two-argument forms are btrim, ltrim
// and rtrim.
const char *const kWhiteSpace = "' 	' || chr(10) || chr(11) || chr(12) || chr(13)";

// Common record of the three trims. `name` is both the public name and the function called in the
// generic text, which passes the string alone. The other two names go into the DuckDB and
// DataFusion texts, which also pass the strip set.
void register_trim(const char *name, const char *duckdb_name, const char *datafusion_name, const char *description,
                   const char *returns, int64_t order, const char *notes, std::vector<SimpleExample> rows) {
  // Builds the template text of one call. With a null `strip` the result has one argument, as in
  // TRIM(expr); otherwise a comma and the SQL expression of the strip set follow, as in
  // btrim(expr, set). The strip text is inserted as SQL and not quoted, because it is itself a
  // concatenation of a literal and chr calls.
  auto call = [](const std::string &function, const char *strip) {
    return function + "({{ jexpr(p('expr')) }}" + (strip ? std::string(", ") + strip : std::string()) + ")";
  };
  // The set holds a space and a tab in its literal and four more characters through chr, six in
  // all. Both databases read the second argument as a set of characters, so their order has no
  // effect and any mix of them is removed from the end in question. TRINO and BigQuery have no
  // entry and use the generic text.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::STRING__PADDING_AND_TRIMMING,
      .templates = {{LanguageEnum::SQL, text(call(name, nullptr))},
                    {LanguageEnum::DUCKDB, text(call(duckdb_name, kWhiteSpace))},
                    {LanguageEnum::DATAFUSION, text(call(datafusion_name, kWhiteSpace))}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = description,
           .display_order = order,
           .signatures = {{.parameters = {{.name = "string", .type = "VARCHAR", .description = "String to trim"}},
                           .return_type = dm::DocReturn{"VARCHAR", returns}}},
           .notes = notes}),
      .examples = examples(rows, DataTypeEnum::VARCHAR),
  });
}

// Registers five functions of one category. The pads come first here but carry display orders 400
// and 500, while the trims carry 100 to 300, so the order of the calls and the display order are
// separate things.
void register_padding_and_trimming() {
  // LPAD('AB', 6, 'XY') needs 6 - 2 = 4 more characters, so XY is used twice and the result is
  // XYXYAB. LPAD('123', 7, '0') adds four zeros in the same way. With length 3 'hello' becomes
  // 'hel': the left end is kept even though this function pads on the left.
  register_pad("LPAD", R"j(LPAD({{ jexpr(p('expr')) }}, {{ jexpr(p('length')) }}, {{ jexpr(p('pad')) }}))j",
               "Returns the string padded on the left to a specified length with a padding string.",
               "String padded on the left to the specified length", 400,
               {{"LPAD('hello', 10, '-')", "'-----hello'", "-----hello", "Pad with dashes"},
                {"LPAD('123', 7, '0')", "'0000123'", "0000123", "Zero padding"},
                {"LPAD('AB', 6, 'XY')", "'XYXYAB'", "XYXYAB", "Multi-character padding"},
                {"LPAD('hello', 3, '-')", "'hel'", "hel", "Truncation when too long"},
                {"LPAD('test', 4, ' ')", "'test'", "test", "No padding needed"}});
  // The same inputs as for LPAD with the filler on the other side: 'AB' with length 6 gives
  // ABXYXY. The two rows that need no filler, 'hel' and 'test', have the same answer in both
  // functions.
  register_pad("RPAD", R"j(RPAD({{ jexpr(p('expr')) }}, {{ jexpr(p('length')) }}, {{ jexpr(p('pad')) }}))j",
               "Returns the string padded on the right to a specified length with a padding string.",
               "String padded on the right to the specified length", 500,
               {{"RPAD('hello', 10, '-')", "'hello-----'", "hello-----", "Pad with dashes"},
                {"RPAD('123', 7, '0')", "'1230000'", "1230000", "Zero padding"},
                {"RPAD('AB', 6, 'XY')", "'ABXYXY'", "ABXYXY", "Multi-character padding"},
                {"RPAD('hello', 3, '-')", "'hel'", "hel", "Truncation when too long"},
                {"RPAD('test', 4, ' ')", "'test'", "test", "No padding needed"}});
  // DataFusion gets btrim because that is its form with a strip set for both ends. The \t in the
  // second row is a C++ escape, so the SQL literal holds a real tab; it is the case that a trim of
  // spaces only would leave unchanged. The third row shows that inner spaces stay.
  register_trim("TRIM", "TRIM", "btrim",
                "Returns the string with whitespace from both ends removed.", "String with leading and trailing whitespace removed", 100,
                "\n- Removes spaces, tabs, newlines, and other whitespace characters\n"
                "- Whitespace in the middle of the string is preserved\n"
                "- Does not remove non-whitespace characters\n",
                {{"TRIM('  hello  ')", "'hello'", "hello", "Trim both ends"},
                 {"TRIM('\tworld\t')", "'world'", "world", "Trim tabs"},
                 {"TRIM('  mixed   spaces  ')", "'mixed   spaces'", "mixed   spaces", "Only trim ends"},
                 {"TRIM('no trim needed')", "'no trim needed'", "no trim needed", "No whitespace to trim"}});
  // Strips the start only, so the two spaces after 'hello' stay in the expected value. The
  // trailing blanks inside these literals are part of the result and must survive any reformatting
  // of the table.
  register_trim("LTRIM", "LTRIM", "ltrim",
                "Returns the string with whitespace from the left (beginning) removed.", "String with leading whitespace removed", 200,
                "\n- Removes spaces, tabs, newlines from the beginning only\n"
                "- Trailing whitespace is preserved\n"
                "- Middle whitespace is preserved\n",
                {{"LTRIM('  hello  ')", "'hello  '", "hello  ", "Trim left only"},
                 {"LTRIM('\tworld  ')", "'world  '", "world  ", "Trim tab from left"},
                 {"LTRIM('  mixed   spaces  ')", "'mixed   spaces  '", "mixed   spaces  ", "Only left trim"},
                 {"LTRIM('no trim needed')", "'no trim needed'", "no trim needed", "No left whitespace"}});
  // Strips the end only. The second row has spaces in front and a tab behind, so it shows both
  // that the tab is removed and that the leading white space is kept.
  register_trim("RTRIM", "RTRIM", "rtrim",
                "Returns the string with whitespace from the right (end) removed.", "String with trailing whitespace removed", 300,
                "\n- Removes spaces, tabs, newlines from the end only\n"
                "- Leading whitespace is preserved\n"
                "- Middle whitespace is preserved\n",
                {{"RTRIM('  hello  ')", "'  hello'", "  hello", "Trim right only"},
                 {"RTRIM('  world\t')", "'  world'", "  world", "Trim tab from right"},
                 {"RTRIM('  mixed   spaces  ')", "'  mixed   spaces'", "  mixed   spaces", "Only right trim"},
                 {"RTRIM('no trim needed')", "'no trim needed'", "no trim needed", "No right whitespace"}});
}

// The replacement is optional, and the dialects get different texts for a call without it. With
// two arguments the generic text ends after the search string, while the DuckDB and DataFusion
// text always has three arguments.
void register_replace() {
  // The else branch writes an empty SQL string where no replacement was given.
  // REPLACE('foo-bar-baz', '-') thus becomes a call with '' in third place and gives foobarbaz,
  // which matches the documented default.
  const char *own = R"j(REPLACE({{ jexpr(p('expr')) }}, {{ jexpr(p('search')) }}, {% if ne(p('replace')) %}{{ jexpr(p('replace')) }}{% else %}''{% endif %}))j";
  // Two signatures describe the one optional argument: the second has EMPTY where the replacement
  // would stand, so both have the same number of places as `positions`. The documentation marks
  // the same parameter as optional, and the template tests it with ne(p('replace')).
  dm::register_function({
      .name = "REPLACE",
      .category = FunctionCategoryEnum::STRING__TRANSFORMATION_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(REPLACE({{ jexpr(p('expr')) }}, {{ jexpr(p('search')) }}{% if ne(p('replace')) %}, {{ jexpr(p('replace')) }}{% endif %}))j")},
                    {LanguageEnum::DUCKDB, text(own)},
                    {LanguageEnum::DATAFUSION, text(own)}},
      .positions = {"expr", "search", "replace"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR},
                     {DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::EMPTY, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns the string with all occurrences of a substring replaced with another substring.",
           .display_order = 200,
           .signatures = {{.parameters = {{.name = "string", .type = "VARCHAR", .description = "String to search in"},
                                          {.name = "search", .type = "VARCHAR", .description = "Substring to find"},
                                          {.name = "replacement", .type = "VARCHAR", .description = "String to replace with (optional, defaults to empty string)", .optional = true}},
                           .return_type = dm::DocReturn{"VARCHAR", "String with all occurrences replaced"}}},
           .notes = "\n- Replaces ALL occurrences, not just the first\n"
                    "- Case-sensitive search\n"
                    "- If replacement is omitted, removes the search string\n"
                    "- If search string is not found, returns original string unchanged\n"}),
      .examples = examples({{"REPLACE('Hello World', 'o', 'X')", "'HellX WXrld'", "HellX WXrld", "Replace all 'o' with 'X'"},
                            {"REPLACE('foo bar foo', 'foo', 'baz')", "'baz bar baz'", "baz bar baz", "Replace all occurrences"},
                            {"REPLACE('foo-bar-baz', '-', '_')", "'foo_bar_baz'", "foo_bar_baz", "Replace dashes with underscores"},
                            {"REPLACE('foo-bar-baz', '-')", "'foobarbaz'", "foobarbaz", "Remove dashes (omit replacement)"},
                            {"REPLACE('ABCABC', 'ABC', 'X')", "'XX'", "XX", "Multiple replacements"},
                            {"REPLACE('Hello', 'xyz', 'abc')", "'Hello'", "Hello", "No match, no change"}},
                           DataTypeEnum::VARCHAR),
  });
}

// Fits the one-argument form with a single generic text. The palindrome and the single character
// are in the table because their result equals the input, which could otherwise be taken for a
// call that did nothing.
void register_reverse() {
  register_one_argument({
      "REVERSE", FunctionCategoryEnum::STRING__TRANSFORMATION_STRING, {{LanguageEnum::SQL, text(R"j(REVERSE({{ jexpr(p('expr')) }}))j")}},
      DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, 100, "Returns the string with all characters in reverse order.",
      {.name = "string", .type = "VARCHAR", .description = "String to reverse"},
      {"VARCHAR", "String with characters in reverse order"},
      "\n- Reverses character order, not byte order\n"
      "- Handles Unicode characters correctly\n"
      "- Palindromes remain unchanged\n",
      {{"REVERSE('Hello World')", "'dlroW olleH'", "dlroW olleH", "Reverse entire string"},
       {"REVERSE('ABCDEF')", "'FEDCBA'", "FEDCBA", "Alphabetic reversal"},
       {"REVERSE('12345')", "'54321'", "54321", "Numeric string reversal"},
       {"REVERSE('racecar')", "'racecar'", "racecar", "Palindrome stays same"},
       {"REVERSE('A')", "'A'", "A", "Single character"}},
  });
}

// Maps single characters and not substrings, which is what sets it apart from REPLACE. There is no
// generic SQL entry: each dialect is named, two with a text and two with NO_TEMPLATE, so a further
// dialect would need its own entry here.
void register_translate() {
  // One text for DuckDB and TRINO, kept in a variable so that the two entries cannot drift apart.
  const char *both = R"j(TRANSLATE({{ jexpr(p('expr')) }}, {{ jexpr(p('from')) }}, {{ jexpr(p('to')) }}))j";
  // The n-th character of `from` becomes the n-th of `to`. With 'ol' and 'OL' each o turns into O
  // and each l into L, so 'Hello World' gives HeLLO WOrLd. When `to` is shorter the characters
  // without a partner are dropped: '12345' with '123' and 'A' gives A45, because 2 and 3 have
  // nothing to map to.
  dm::register_function({
      .name = "TRANSLATE",
      .category = FunctionCategoryEnum::STRING__TRANSFORMATION_STRING,
      .templates = {{LanguageEnum::DUCKDB, text(both)},
                    {LanguageEnum::TRINO, text(both)},
                    {LanguageEnum::BIGQUERY, dm::NO_TEMPLATE},
                    {LanguageEnum::DATAFUSION, dm::NO_TEMPLATE}},
      .positions = {"expr", "from", "to"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns a string with character-level replacements applied based on character-to-character mappings.",
           .display_order = 300,
           .signatures = {{.parameters = {{.name = "string", .type = "VARCHAR", .description = "String to transform"},
                                          {.name = "from_chars", .type = "VARCHAR", .description = "Characters to replace"},
                                          {.name = "to_chars", .type = "VARCHAR", .description = "Characters to replace with (parallel mapping to from_chars)"}},
                           .return_type = dm::DocReturn{"VARCHAR", "String with character-level replacements applied"}}},
           .notes = "\n- Character-by-character replacement (not substring)\n"
                    "- Each character in from_chars maps to corresponding character in to_chars\n"
                    "- If to_chars is shorter, extra from_chars are deleted\n"
                    "- Order matters: first occurrence in from_chars takes precedence\n"}),
      .examples = examples({{"TRANSLATE('12345', '123', 'ABC')", "'ABC45'", "ABC45", "Replace digits with letters"},
                            {"TRANSLATE('Hello World', 'ol', 'OL')", "'HeLLO WOrLd'", "HeLLO WOrLd", "Case change for specific chars"},
                            {"TRANSLATE('AABBCC', 'ABC', 'XYZ')", "'XXYYZZ'", "XXYYZZ", "Multiple replacements"},
                            {"TRANSLATE('123-45-6789', '-', '.')", "'123.45.6789'", "123.45.6789", "Replace dashes with dots"},
                            {"TRANSLATE('test', 'abcd', 'ABCD')", "'test'", "test", "No matching characters"}},
                           DataTypeEnum::VARCHAR),
  });
}

// Shared by the documentation of SPLIT and SPLIT_PART, so both describe their first two parameters
// in the same words. The position names in the templates are still `expr` and `delimiter`.
const dm::DocParam kSplitString{.name = "string", .type = "VARCHAR", .description = "String to split"};
const dm::DocParam kSplitDelimiter{.name = "delimiter", .type = "VARCHAR", .description = "Delimiter to split on"};

// The limit is the number of pieces, the last holding the remainder: what
// the one dialect that receives it (TRINO's split) does with the value.
void register_split() {
  // The list is built before the registration and not inside it, because one more example with a
  // restriction of its own is added below and examples() cannot express that.
  auto items = examples({{"SPLIT('apple,banana,cherry', ',')", "ARRAY['apple', 'banana', 'cherry']", "[apple, banana, cherry]", "Basic split"},
                         {"SPLIT('one-two-three', '-')", "ARRAY['one', 'two', 'three']", "[one, two, three]", "Dash delimiter"},
                         {"SPLIT('hello world', ' ')", "ARRAY['hello', 'world']", "[hello, world]", "Space delimiter"},
                         {"SPLIT('no delimiter', ',')", "ARRAY['no delimiter']", "[no delimiter]", "No delimiter found"}},
                        DataTypeEnum::ARRAYVARCHAR);
  // With a limit of 2 the string 'a-b-c-d' is cut once: the first piece is 'a' and the second
  // keeps the rest, 'b-c-d', with its dashes. The example is tied to TRINO because the texts of
  // the other dialects do not all carry a limit.
  items.emplace_back(dm::example("SPLIT('a-b-c-d', '-', 2)", "ARRAY['a', 'b-c-d']", out("[a, b-c-d]", DataTypeEnum::ARRAYVARCHAR),
                                 "With limit", std::vector{shared::RestrictionEnum::TRINO}));
  // The generic text adds the comma and the limit together, so a call without a limit has exactly
  // two arguments. The DuckDB and DataFusion texts never write the limit; one that got this far
  // would have no effect on their result. The second signature, with EMPTY in third place, admits
  // the call without it.
  dm::register_function({
      .name = "SPLIT",
      .category = FunctionCategoryEnum::STRING__EXTRACTION_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(SPLIT({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }}{% if ne(p('limit')) %}, {{ jexpr(p('limit')) }}{% endif %}))j")},
                    {LanguageEnum::DUCKDB, text(R"j(STRING_SPLIT({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }}))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(string_to_array({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }}))j")}},
      .positions = {"expr", "delimiter", "limit"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::ARRAYVARCHAR},
                     {DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::EMPTY, DataTypeEnum::ARRAYVARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns an array of substrings from a string split by a delimiter.",
           .display_order = 200,
           .signatures = {{.parameters = {kSplitString, kSplitDelimiter,
                                          {.name = "limit", .type = "BIGINT", .description = "Maximum number of parts (optional)", .optional = true}},
                           .return_type = dm::DocReturn{"ARRAYVARCHAR", "Array of substrings"}}},
           .notes = "\n- If delimiter is not found, returns array with original string\n"
                    "- Empty strings between delimiters are included\n"
                    "- If limit is specified, splits into at most limit parts\n"
                    "- With limit, remainder stays together in last element\n"}),
      .examples = std::move(items),
  });
}

// BigQuery's [ORDINAL(i)] raises out of range; the documented answer there
// is the empty string, while NULL inputs stay NULL.
void register_split_part() {
  // For BigQuery, SAFE_ORDINAL gives NULL when the index is out of range and COALESCE turns that
  // into ''. The IF in front is needed because COALESCE would also turn a NULL input into ''.
  // Splitting 'a-b' on '-' with index 5 gives two pieces, then NULL, then ''; with a NULL index
  // the IF answers NULL first. Each argument is written twice in this text.
  dm::register_function({
      .name = "SPLIT_PART",
      .category = FunctionCategoryEnum::STRING__EXTRACTION_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(SPLIT_PART({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }}, {{ jexpr(p('index')) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(IF({{ jexpr(p('expr')) }} IS NULL OR {{ jexpr(p('delimiter')) }} IS NULL OR {{ jexpr(p('index')) }} IS NULL, NULL, COALESCE(SPLIT({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }})[SAFE_ORDINAL({{ jexpr(p('index')) }})], '')))j")}},
      .positions = {"expr", "delimiter", "index"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = "Returns a specific part of a string after splitting by a delimiter.",
           .display_order = 300,
           .signatures = {{.parameters = {kSplitString, kSplitDelimiter,
                                          {.name = "index", .type = "BIGINT", .description = "1-indexed position of the part to return"}},
                           .return_type = dm::DocReturn{"VARCHAR", "The specified part after splitting, or empty string if index out of range"}}},
           .notes = "\n- Index is 1-based (first part is 1, not 0)\n"
                    "- Returns empty string if index is out of bounds\n"
                    "- More efficient than SPLIT when only one part is needed\n"}),
      .examples = examples({{"SPLIT_PART('2024-01-15', '-', 1)", "'2024'", "2024", "Get year from date"},
                            {"SPLIT_PART('2024-01-15', '-', 2)", "'01'", "01", "Get month from date"},
                            {"SPLIT_PART('2024-01-15', '-', 3)", "'15'", "15", "Get day from date"},
                            {"SPLIT_PART('apple-banana-cherry', '-', 2)", "'banana'", "banana", "Get middle element"},
                            {"SPLIT_PART('single', '-', 1)", "'single'", "single", "No delimiter found"}},
                           DataTypeEnum::VARCHAR),
  });
}

// CONCAT(...) and CONCAT_WS(sep, ...) are documented by their operator
// records; the listener gathers the strings into one array argument of
// CONCAT_FN and CONCAT_WS_FN, which join it in SQL. DuckDB's ARRAY_TO_STRING
// gives NULL when no element is left to join (an empty array, or only
// NULLs), where the other dialects give the empty string that the notes
// document; the array itself is always a constructed one, never NULL.
const dm::DocParam kConcatString{.name = "string", .type = "VARCHAR", .description = "String to concatenate"};

// Shorthand for tables whose result is VARCHAR. It takes the rows as a vector, so a call can pass
// a plain braced table without naming the row type.
std::vector<dm::ExampleItem> varchar_examples(std::vector<SimpleExample> rows) {
  return examples(rows, DataTypeEnum::VARCHAR);
}

// Registers two pairs. In each, the operator record holds the public name, the diagram and the
// documentation, and the function record holds the SQL. The function twins are tagged
// SKIP_HOMEPAGE, as the operator records already carry the text for the reader.
void register_concatenation() {
  // Has no templates or signatures: it only documents the variadic form. `display_name` gives the
  // reader CONCAT, while `name` keeps the record distinct from its function twin.
  dm::register_operator({
      .name = "CONCAT_OP",
      .display_name = "CONCAT",
      .category = FunctionCategoryEnum::STRING__CONCATENATION,
      .doc = dm::OperatorDoc::create({.description = "Returns a single concatenated string from a list of strings.",
                                      .display_order = 100,
                                      .railroad_diagram = generate_unbounded_railroad("CONCAT", "string"),
                                      .signatures = {{.parameters = {kConcatString},
                                                      .return_type = dm::DocReturn{"VARCHAR", "Single concatenated string"}}},
                                      .notes = "\n- Empty array returns empty string\n"
                                               "- NULL values are treated as empty strings\n"
                                               "- No separator between strings (use CONCAT_WS for separator)\n"}),
      .examples = varchar_examples({{"CONCAT('A', 'B', 'C')", "'ABC'", "ABC", "Variadic form"}}),
  });
  // The four joins skip NULL elements. With an empty separator that is the same as treating NULL
  // as an empty string, which is how the operator's notes put it: 'A', NULL, 'C' gives AC. The
  // only argument is an array, so its mode is ARRAY, and the formatter is there to write the call
  // back in its operator form.
  dm::register_function({
      .name = "CONCAT_FN",
      .category = FunctionCategoryEnum::STRING__CONCATENATION,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(COALESCE(ARRAY_TO_STRING({{ jexpr(p('exprs')) }}, ''), ''))j")},
                    {LanguageEnum::TRINO, text(R"j(ARRAY_JOIN({{ jexpr(p('exprs')) }}, ''))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(ARRAY_TO_STRING({{ jexpr(p('exprs')) }}, ''))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(ARRAY_TO_STRING({{ jexpr(p('exprs')) }}, ''))j")}},
      .positions = {"exprs"},
      .evaluation_mode = {ARRAY},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::ARRAYVARCHAR, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .examples = varchar_examples({{"CONCAT_FN(ARRAY['A', 'B', 'C'])", "'ABC'", "ABC", "Array form"},
                                    {"CONCAT_FN(ARRAY['Hello', ' ', 'World'])", "'Hello World'", "Hello World", "With spaces"},
                                    {"CONCAT_FN(ARRAY['One'])", "'One'", "One", "Single element"}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_concat_fn"),
  });
  // The diagram is written by hand, because the generator used for CONCAT takes one repeated item
  // and here a separator comes first. It shows one string, a comma and then one or more strings,
  // so the documented form has at least two strings after the separator. A change of the grammar
  // has to be repeated in this text.
  dm::register_operator({
      .name = "CONCAT_WS_OP",
      .display_name = "CONCAT_WS",
      .category = FunctionCategoryEnum::STRING__CONCATENATION,
      .doc = dm::OperatorDoc::create(
          {.description = "Returns a concatenated string from a list of strings with a separator between each element.",
           .display_order = 200,
           .railroad_diagram = R"j(
Diagram(
  Sequence(
    Terminal("CONCAT_WS"),
    Terminal("("),
    NonTerminal("separator"),
    Terminal(","),
    NonTerminal("string"),
    Terminal(","),
    OneOrMore(NonTerminal("string"), Terminal(",")),
    Terminal(")"),
  )
))j",
           .signatures = {{.parameters = {{.name = "separator", .type = "VARCHAR", .description = "String to insert between each element"},
                                          kConcatString},
                           .return_type = dm::DocReturn{"VARCHAR", "Concatenated string with separator between elements"}}},
           .notes = "\n- Empty array returns empty string\n"
                    "- NULL values are skipped\n"
                    "- Separator not added for skipped NULL values\n"}),
      .examples = varchar_examples({{"CONCAT_WS('-', 'A', 'B', 'C')", "'A-B-C'", "A-B-C", "Variadic form with dash"}}),
  });
  // TRINO's CONCAT_WS takes the delimiter first, as the positions do; the
  // array joins take it last. DuckDB joins with a comma when the delimiter
  // is NULL, where the others give NULL.
  const char *join = R"j(ARRAY_TO_STRING({{ jexpr(p('exprs')) }}, {{ jexpr(p('delimiter')) }}))j";
  // In the DuckDB text the CASE has no ELSE, so a NULL delimiter gives NULL. The COALESCE stands
  // inside the THEN: around the whole CASE it would turn that NULL into '' as well. Skipped NULL
  // elements bring no separator with them, so '-' with 'A', NULL, 'C' gives A-C.
  dm::register_function({
      .name = "CONCAT_WS_FN",
      .category = FunctionCategoryEnum::STRING__CONCATENATION,
      .templates = {{LanguageEnum::DUCKDB, text(R"j(CASE WHEN {{ jexpr(p('delimiter')) }} IS NOT NULL THEN COALESCE(ARRAY_TO_STRING({{ jexpr(p('exprs')) }}, {{ jexpr(p('delimiter')) }}), '') END)j")},
                    {LanguageEnum::TRINO, text(R"j(CONCAT_WS({{ jexpr(p('delimiter')) }}, {{ jexpr(p('exprs')) }}))j")},
                    {LanguageEnum::BIGQUERY, text(join)},
                    {LanguageEnum::DATAFUSION, text(join)}},
      .positions = {"delimiter", "exprs"},
      .evaluation_mode = {FULL, ARRAY},
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::ARRAYVARCHAR, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create({.tags = {dm::Tag::SKIP_HOMEPAGE}}),
      .examples = varchar_examples({{"CONCAT_WS_FN('-', ARRAY['A', 'B', 'C'])", "'A-B-C'", "A-B-C", "Array form with dash"},
                                    {"CONCAT_WS_FN(', ', ARRAY['Apple', 'Banana'])", "'Apple, Banana'", "Apple, Banana", "Comma space separator"},
                                    {"CONCAT_WS_FN(' ', ARRAY['Hello', 'World'])", "'Hello World'", "Hello World", "Space separator"}}),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_concat_ws_fn"),
  });
}

// ---------------------------------------------------------------------------
// Distances, phonetic codes, stems and check digits: direct calls of the
// database's functions, none emulated.

const dm::DocParam kString1{.name = "string1", .type = "VARCHAR", .description = "First string to compare"};
// Used with kString1 for both distance functions. The templates read the arguments as expr1 and
// expr2; string1 and string2 are names for the documentation only.
const dm::DocParam kString2{.name = "string2", .type = "VARCHAR", .description = "Second string to compare"};

// Common record of the two distances. The templates are passed in whole because the function's
// name differs between dialects; each text must read p('expr1') and p('expr2'). The vector is
// taken by value and moved into the record.
void register_distance(const char *name, std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates,
                       const char *description, const char *returns, const char *notes, std::vector<SimpleExample> rows) {
  // The result is BIGINT for both functions, in the signature, in the documented return type and
  // in the examples, so the three have to be changed together. Both records share display order
  // 100 in their category.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::STRING__DISTANCE,
      .templates = std::move(templates),
      .positions = {"expr1", "expr2"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT}},
      .doc = doc(description, 100, {kString1, kString2}, dm::DocReturn{"BIGINT", returns}, notes),
      .examples = examples(rows, DataTypeEnum::BIGINT),
  });
}

// Counts the places where two strings of equal length differ. In 'karolin' and 'kathrin' only the
// third, fourth and fifth letters differ (r and t, o and h, l and r), which gives 3.
void register_hamming_distance() {
  // BigQuery is marked NOT_SUPPORTED, a different marker from the NO_TEMPLATE used for TRANSLATE
  // and SOUNDEX; keep the two apart when adding a dialect. DuckDB has the function under the name
  // HAMMING.
  register_distance("HAMMING_DISTANCE",
                    {{LanguageEnum::SQL, text(R"j(HAMMING_DISTANCE({{ jexpr(p('expr1')) }}, {{ jexpr(p('expr2')) }}))j")},
                     {LanguageEnum::DUCKDB, text(R"j(HAMMING({{ jexpr(p('expr1')) }}, {{ jexpr(p('expr2')) }}))j")},
                     {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED}},
                    "Returns the Hamming distance between two strings of equal length.",
                    "Number of positions at which the corresponding characters differ",
                    "\n- Both strings must be of equal length\n"
                    "- Case-sensitive comparison\n"
                    "- Returns the count of differing positions\n"
                    "- Useful for comparing binary strings or DNA sequences\n",
                    {{"HAMMING_DISTANCE('karolin', 'kathrin')", "3", "3", "3 characters differ"},
                     {"HAMMING_DISTANCE('karolin', 'kerstin')", "3", "3", "3 characters differ"},
                     {"HAMMING_DISTANCE('1011101', '1001001')", "2", "2", "2 bits differ"},
                     {"HAMMING_DISTANCE('ABC', 'ABC')", "0", "0", "Identical strings"},
                     {"HAMMING_DISTANCE('abc', 'ABC')", "3", "3", "Case-sensitive"}});
}

// Counts insertions and deletions as well as substitutions, so the strings may differ in length.
// 'saturday' becomes 'sunday' by deleting a and t and changing r to n, which makes 3.
void register_levenshtein_distance() {
  // DuckDB and DataFusion use the same function name, so one text serves both entries below.
  const char *levenshtein = R"j(LEVENSHTEIN({{ jexpr(p('expr1')) }}, {{ jexpr(p('expr2')) }}))j";
  // BigQuery's name for this measure is EDIT_DISTANCE. The generic text has the public name and is
  // what TRINO receives, as it has no entry of its own.
  register_distance("LEVENSHTEIN_DISTANCE",
                    {{LanguageEnum::SQL, text(R"j(LEVENSHTEIN_DISTANCE({{ jexpr(p('expr1')) }}, {{ jexpr(p('expr2')) }}))j")},
                     {LanguageEnum::DUCKDB, text(levenshtein)},
                     {LanguageEnum::BIGQUERY, text(R"j(EDIT_DISTANCE({{ jexpr(p('expr1')) }}, {{ jexpr(p('expr2')) }}))j")},
                     {LanguageEnum::DATAFUSION, text(levenshtein)}},
                    "Returns the Levenshtein (edit) distance between two strings.",
                    "Minimum number of single-character edits (insertions, deletions, substitutions) required to change "
                    "one string into the other",
                    "\n- Also known as edit distance\n"
                    "- Case-sensitive comparison\n"
                    "- Unlike Hamming distance, strings can be different lengths\n"
                    "- Useful for fuzzy string matching and spell checking\n",
                    {{"LEVENSHTEIN_DISTANCE('kitten', 'sitting')", "3", "3", "k->s, e->i, +g"},
                     {"LEVENSHTEIN_DISTANCE('saturday', 'sunday')", "3", "3", "Complex transformation"},
                     {"LEVENSHTEIN_DISTANCE('ABC', 'ABC')", "0", "0", "Identical strings"},
                     {"LEVENSHTEIN_DISTANCE('abc', 'ABC')", "3", "3", "Case-sensitive"}});
}

// Checks the digits from the right: every second one is doubled, 9 is taken off when that exceeds
// 9, and the sum must be a multiple of 10. For 79927398713 the doubled digits add up to 28 and the
// others to 42, so 70 passes; with 0 as the last digit the sum is 67 and fails.
void register_luhn_check() {
  // The text is entered as generic SQL, and it is the restriction at the end of the list that
  // limits the function to TRINO. Without that last value the text would count for every dialect.
  register_one_argument({
      "LUHN_CHECK", FunctionCategoryEnum::STRING__VALIDATION_STRING,
      {{LanguageEnum::SQL, text(R"j(LUHN_CHECK({{ jexpr(p('expr')) }}))j")}},
      DataTypeEnum::VARCHAR, DataTypeEnum::BOOLEAN, 100,
      "Returns TRUE if a string passes the Luhn algorithm (modulus 10 checksum).",
      {.name = "string", .type = "VARCHAR", .description = "String of digits to validate"},
      {"BOOLEAN", "TRUE if the string passes the Luhn check, FALSE otherwise"},
      "\n- Commonly used for validating credit card numbers\n"
      "- Non-digit characters (spaces, hyphens) are typically ignored\n"
      "- Also known as mod 10 algorithm\n"
      "- Returns FALSE for invalid input\n",
      {{"LUHN_CHECK('4532015112830366')", "TRUE", "true", "Valid Visa card number"},
       {"LUHN_CHECK('6011514433546201')", "TRUE", "true", "Valid Discover card"},
       {"LUHN_CHECK('1234567890123456')", "FALSE", "false", "Invalid card number"},
       {"LUHN_CHECK('79927398713')", "TRUE", "true", "Valid Luhn number"},
       {"LUHN_CHECK('79927398710')", "FALSE", "false", "Invalid Luhn number"},
       {"LUHN_CHECK('4532-0151-1283-0366')", "TRUE", "true", "Valid with separators"}},
      kTrinoOnly,
  });
}

// Only TRINO has a SOUNDEX; without a generic text the others get none.
void register_soundex() {
  // The result keeps the first letter and adds up to three digits for the consonant groups that
  // follow, filled up with zeros. 'Robert' gives R, then 1 for b, 6 for r and 3 for t. 'Smith' has
  // only 5 for m and 3 for t, so a 0 completes S530, the same code as 'Smythe'.
  register_one_argument({
      "SOUNDEX", FunctionCategoryEnum::STRING__PHONETIC,
      {{LanguageEnum::DUCKDB, dm::NO_TEMPLATE},
       {LanguageEnum::TRINO, text(R"j(SOUNDEX({{ jexpr(p('expr')) }}))j")},
       {LanguageEnum::BIGQUERY, dm::NO_TEMPLATE},
       {LanguageEnum::DATAFUSION, dm::NO_TEMPLATE}},
      DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, 100,
      "Returns a four-character Soundex code representing the phonetic sound of a string.",
      {.name = "string", .type = "VARCHAR", .description = "String to convert to Soundex code"},
      {"VARCHAR", "Four-character Soundex code representing the phonetic sound"},
      "\n- Used for fuzzy string matching based on pronunciation\n"
      "- Words that sound similar have the same Soundex code\n"
      "- Result is always a letter followed by three digits\n"
      "- Useful for matching names despite spelling variations\n",
      {{"SOUNDEX('Smith')", "'S530'", "S530", "Common surname"},
       {"SOUNDEX('Smythe')", "'S530'", "S530", "Similar sound to Smith"},
       {"SOUNDEX('Johnson')", "'J525'", "J525", "Another surname"},
       {"SOUNDEX('Jonson')", "'J525'", "J525", "Similar to Johnson"},
       {"SOUNDEX('Williams')", "'W452'", "W452", "Different pattern"},
       {"SOUNDEX('Robert')", "'R163'", "R163", "First name example"}},
      kTrinoOnly,
  });
}

// Has its own record because the language is a second, optional argument, which OneArgument cannot
// hold.
void register_word_stem() {
  // The comma stands inside the condition together with the language, so a call without one is
  // WORD_STEM(word) and the default language is the database's matter. The second signature has
  // EMPTY in that place. The stem need not be a word: 'happiness' gives happi, and the example
  // must keep that spelling.
  dm::register_function({
      .name = "WORD_STEM",
      .category = FunctionCategoryEnum::STRING__PHONETIC,
      .templates = {{LanguageEnum::SQL,
                     text(R"j(WORD_STEM({{ jexpr(p('expr')) }}{% if ne(p('lang')) %}, {{ jexpr(p('lang')) }}{% endif %}))j")}},
      .positions = {"expr", "lang"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR},
                     {DataTypeEnum::VARCHAR, DataTypeEnum::EMPTY, DataTypeEnum::VARCHAR}},
      .doc = doc("Returns the stem (root form) of a word using language-specific stemming rules.", 0,
                 {{.name = "word", .type = "VARCHAR", .description = "Word to stem"},
                  {.name = "language",
                   .type = "VARCHAR",
                   .description = "Language code for stemming rules (optional, defaults to 'en')",
                   .optional = true}},
                 dm::DocReturn{"VARCHAR", "Stemmed (root) form of the word"},
                 "\n- Uses Porter stemming algorithm\n"
                 "- Reduces words to their root form (e.g., 'running' \u2192 'run')\n"
                 "- Language-specific rules applied\n"
                 "- Not all word forms stem perfectly (e.g., 'runner' may not stem)\n"),
      .examples = varchar_examples({{"WORD_STEM('running')", "'run'", "run", "Stem running to run"},
                                    {"WORD_STEM('runs')", "'run'", "run", "Stem runs to run"},
                                    {"WORD_STEM('runner')", "'runner'", "runner", "May not stem all forms"},
                                    {"WORD_STEM('happiness')", "'happi'", "happi", "Stem happiness"},
                                    {"WORD_STEM('cats')", "'cat'", "cat", "Plural to singular"},
                                    {"WORD_STEM('running', 'en')", "'run'", "run", "English stemming"}}),
      .restrictions = kTrinoOnly,
  });
}

// ---------------------------------------------------------------------------
// Search and substrings

const dm::DocParam kSearchIn{.name = "string", .type = "VARCHAR", .description = "String to search in"};

// Declared (expr, search) as the listener binds POSITION(search IN expr);
// the SQL, the formatter and the documentation put the substring first.
void register_position() {
  // Three orders meet here. The positions, the modes and the types follow (expr, search), while
  // the template writes search before expr and the documentation lists the substring first. For
  // 'World' IN 'Hello World', `search` is 'World' and `expr` the longer string, and the answer is
  // 7: five letters, a space, then the match. Both arguments are VARCHAR, so a swap would not show
  // up as a type error.
  dm::register_function({
      .name = "POSITION",
      .category = FunctionCategoryEnum::STRING__SEARCH_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(POSITION({{ jexpr(p('search')) }} IN {{ jexpr(p('expr')) }}))j")}},
      .positions = {"expr", "search"},
      .evaluation_mode = {FULL, FULL},
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT}},
      .doc = doc("Returns the position of the first occurrence of a substring within a string.", 200,
                 {{.name = "substring", .type = "VARCHAR", .description = "Substring to search for"}, kSearchIn},
                 dm::DocReturn{"BIGINT", "Position of first occurrence (1-indexed), or 0 if not found"},
                 "\n- Position is 1-indexed (first character is position 1)\n"
                 "- Returns 0 if substring is not found\n"
                 "- Case-sensitive search\n"
                 "- See also: STRPOS\n"),
      .examples = examples({{"POSITION('World' IN 'Hello World')", "7", "7", "Found at position 7"},
                            {"POSITION('o' IN 'Hello World')", "5", "5", "First occurrence only"},
                            {"POSITION('xyz' IN 'Hello World')", "0", "0", "Not found returns 0"},
                            {"POSITION('ABC' IN 'ABCABC')", "1", "1", "Found at beginning"}},
                           DataTypeEnum::BIGINT),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_position"),
  });
}

// The occurrence reaches SQL on TRINO only; the other dialects refuse a
// call that gives one before it is typed (check_language_params).
void register_strpos() {
  // The text without an occurrence, used for DuckDB and DataFusion. It takes the string first and
  // the substring second, the reverse of the order written in POSITION.
  const char *two = R"j(STRPOS({{ jexpr(p('expr')) }}, {{ jexpr(p('search')) }}))j";
  // Filled one by one, since some rows are for TRINO only and others are for every dialect.
  std::vector<dm::ExampleItem> items;
  // The columns are the call, the result, the note and whether the row is limited to TRINO. One
  // value serves as both the literal and the output text, because an integer is spelled the same
  // in both. The second 'Hello' in 'Hello Hello World' starts at 7, after five letters and a
  // space; the third ABC in 'ABCABCABC' starts after two groups of three, also at 7.
  for (const auto &[call, value, note, trino] :
       std::vector<std::tuple<const char *, const char *, const char *, bool>>{
           {"STRPOS('Hello World', 'World')", "7", "Basic search", false},
           {"STRPOS('Hello Hello World', 'Hello')", "1", "First occurrence", false},
           {"STRPOS('Hello Hello World', 'Hello', 1)", "1", "Explicit first occurrence", true},
           {"STRPOS('Hello Hello World', 'Hello', 2)", "7", "Second occurrence", true},
           {"STRPOS('ABCABCABC', 'ABC', 3)", "7", "Third occurrence", true},
           {"STRPOS('test', 'xyz')", "0", "Not found", false}})
    items.emplace_back(dm::example(call, value, out(value, DataTypeEnum::BIGINT), note,
                                   trino ? std::optional(kTrinoOnly) : std::nullopt));
  // The generic text writes the occurrence only when there is one, so BigQuery, which has no entry
  // here, gets a call with two arguments. The signature with EMPTY admits that form. Both
  // signatures end in BIGINT, and 0 stands for a substring that was not found.
  dm::register_function({
      .name = "STRPOS",
      .category = FunctionCategoryEnum::STRING__SEARCH_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(STRPOS({{ jexpr(p('expr')) }}, {{ jexpr(p('search')) }}{% if ne(p('instance')) %}, {{ jexpr(p('instance')) }}{% endif %}))j")},
                    {LanguageEnum::DUCKDB, text(two)},
                    {LanguageEnum::DATAFUSION, text(two)}},
      .positions = {"expr", "search", "instance"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::BIGINT},
                     {DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::EMPTY, DataTypeEnum::BIGINT}},
      .doc = doc("Returns the position of a substring within a string, optionally finding the N-th occurrence.", 300,
                 {kSearchIn,
                  {.name = "substring", .type = "VARCHAR", .description = "Substring to find"},
                  {.name = "occurrence",
                   .type = "BIGINT",
                   .description = "Which occurrence to find (1 for first, 2 for second, etc.) - optional",
                   .optional = true}},
                 dm::DocReturn{"BIGINT", "Position of the substring (1-indexed), or 0 if not found"},
                 "\n- Position is 1-indexed\n"
                 "- Returns 0 if substring not found\n"
                 "- If occurrence specified, finds N-th occurrence\n"
                 "- Case-sensitive search\n"
                 "- See also: POSITION\n"),
      .examples = std::move(items),
  });
}

// Common record of STARTS_WITH and ENDS_WITH. The affix keeps the position name `search` in both,
// so the text passed as `sql` must read p('search'), while the documentation says prefix or suffix
// through the parameter passed as `affix`.
void register_affix_test(const char *name, const char *sql, const char *description, dm::DocParam affix,
                         const char *returns, int64_t order, const char *notes, std::vector<SimpleExample> rows) {
  // One generic text covers all dialects, so the comparison and the treatment of NULL are the
  // database's. The rows must give their result in both spellings, TRUE as the literal and true as
  // the output.
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::STRING__SEARCH_STRING,
      .templates = {{LanguageEnum::SQL, text(sql)}},
      .positions = {"expr", "search"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR, DataTypeEnum::BOOLEAN}},
      .doc = doc(description, order, {{.name = "string", .type = "VARCHAR", .description = "String to check"}, std::move(affix)},
                 dm::DocReturn{"BOOLEAN", returns}, notes),
      .examples = examples(rows, DataTypeEnum::BOOLEAN),
  });
}

// The display orders 100 and 150 place both tests ahead of POSITION (200) and STRPOS (300), which
// belong to the same category although they are registered earlier.
void register_starts_and_ends_with() {
  // The order of the arguments matters: the string comes first and the prefix second. 'test'
  // starts with 'test', so equality counts as a match, but not with 'testing', as a prefix longer
  // than the string cannot fit.
  register_affix_test("STARTS_WITH", R"j(STARTS_WITH({{ jexpr(p('expr')) }}, {{ jexpr(p('search')) }}))j",
                      "Returns TRUE if a string starts with a specified prefix.",
                      {.name = "prefix", .type = "VARCHAR", .description = "Prefix to look for"},
                      "TRUE if string starts with prefix, FALSE otherwise", 100,
                      "\n- Case-sensitive comparison\n"
                      "- Returns FALSE if prefix is longer than string\n"
                      "- Returns TRUE if string and prefix are identical\n",
                      {{"STARTS_WITH('Hello World', 'Hello')", "TRUE", "true", "Starts with prefix"},
                       {"STARTS_WITH('Hello World', 'hello')", "FALSE", "false", "Case-sensitive"},
                       {"STARTS_WITH('Hello World', 'World')", "FALSE", "false", "Middle of string"},
                       {"STARTS_WITH('test', 'test')", "TRUE", "true", "Exact match"},
                       {"STARTS_WITH('test', 'testing')", "FALSE", "false", "Prefix longer than string"},
                       {"STARTS_WITH('\u20ac100', '\u20ac')", "TRUE", "true", "Unicode prefix"}});
  // The suffix counterpart, with the same argument order. 'ting' does not end with 'testing'
  // although the reverse is true, so that row would notice swapped arguments as well as the length
  // rule.
  register_affix_test("ENDS_WITH", R"j(ENDS_WITH({{ jexpr(p('expr')) }}, {{ jexpr(p('search')) }}))j",
                      "Returns TRUE if a string ends with a specified suffix.",
                      {.name = "suffix", .type = "VARCHAR", .description = "Suffix to look for"},
                      "TRUE if string ends with suffix, FALSE otherwise", 150,
                      "\n- Case-sensitive comparison\n"
                      "- Returns FALSE if suffix is longer than string\n"
                      "- Returns TRUE if string and suffix are identical\n",
                      {{"ENDS_WITH('Hello World', 'World')", "TRUE", "true", "Ends with suffix"},
                       {"ENDS_WITH('Hello World', 'world')", "FALSE", "false", "Case-sensitive"},
                       {"ENDS_WITH('test', 'test')", "TRUE", "true", "Exact match"},
                       {"ENDS_WITH('ting', 'testing')", "FALSE", "false", "Suffix longer than string"},
                       {"ENDS_WITH('100\u20ac', '\u20ac')", "TRUE", "true", "Unicode suffix"}});
}

// DataFusion's SUBSTR does not count a negative start from the end: the
// text turns it into the position from the start.
void register_substr() {
  // For DataFusion a negative start s becomes LENGTH + s + 1. With 'Hello World' and -5 that is 11
  // - 5 + 1 = 7, the W, and -1 gives 11, the last character; without the + 1 the result would
  // begin one place too early. Zero and positive starts pass through the ELSE unchanged. The
  // optional length follows after the END, outside the CASE. This text writes the string twice and
  // the start three times.
  dm::register_function({
      .name = "SUBSTR",
      .category = FunctionCategoryEnum::STRING__EXTRACTION_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(SUBSTR({{ jexpr(p('expr')) }}, {{ jexpr(p('start')) }}{% if ne(p('length')) %}, {{ jexpr(p('length')) }}{% endif %}))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(SUBSTR({{ jexpr(p('expr')) }}, CASE WHEN {{ jexpr(p('start')) }} < 0 THEN LENGTH({{ jexpr(p('expr')) }}) + {{ jexpr(p('start')) }} + 1 ELSE {{ jexpr(p('start')) }} END{% if ne(p('length')) %}, {{ jexpr(p('length')) }}{% endif %}))j")}},
      .positions = {"expr", "start", "length"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::BIGINT, DataTypeEnum::VARCHAR},
                     {DataTypeEnum::VARCHAR, DataTypeEnum::BIGINT, DataTypeEnum::EMPTY, DataTypeEnum::VARCHAR}},
      .doc = doc("Returns a substring from a string starting at a specified position.", 100,
                 {{.name = "string", .type = "VARCHAR", .description = "String to extract from"},
                  {.name = "start", .type = "BIGINT", .description = "Starting position (1-indexed, or negative to count from end)"},
                  {.name = "length",
                   .type = "BIGINT",
                   .description = "Number of characters to extract (optional, defaults to end of string)",
                   .optional = true}},
                 dm::DocReturn{"VARCHAR", "Extracted substring"},
                 "\n- Start position is 1-indexed\n"
                 "- Negative start position counts from end of string\n"
                 "- If length omitted, extracts to end of string\n"
                 "- If length exceeds remaining string, returns what's available\n"),
      .examples = varchar_examples({{"SUBSTR('Hello World', 1, 5)", "'Hello'", "Hello", "First 5 characters"},
                                    {"SUBSTR('Hello World', 7, 5)", "'World'", "World", "Starting from position 7"},
                                    {"SUBSTR('Hello World', 7)", "'World'", "World", "From position 7 to end"},
                                    {"SUBSTR('Hello World', -5, 5)", "'World'", "World", "Negative start position"},
                                    {"SUBSTR('Hello World', 1, 100)", "'Hello World'", "Hello World", "Length exceeds string"},
                                    {"SUBSTR('ABCDEF', 3, 2)", "'CD'", "CD", "Middle substring"}}),
  });
}

}  // namespace

// In the module's registration order, each operator record just before
// its function twin.
void register_string_functions() {
  // The functions above are local to this file, so one takes effect only through its call in this
  // list; a new register function has to be added here. The calls share no local state and pass
  // nothing to each other.
  register_chr();
  register_codepoint();
  // Adds four records, CONCAT_OP, CONCAT_FN, CONCAT_WS_OP and CONCAT_WS_FN, in that order. The
  // pairing of operator and function is kept inside this call.
  register_concatenation();
  register_hamming_distance();
  register_length();
  register_levenshtein_distance();
  register_lower();
  register_upper();
  // Stands for five functions: LPAD, RPAD, TRIM, LTRIM and RTRIM, registered in that order.
  register_padding_and_trimming();
  register_luhn_check();
  // POSITION and STRPOS are registered apart although they answer the same question; their notes
  // refer to each other, so a rename of one touches both.
  register_position();
  register_replace();
  register_reverse();
  register_soundex();
  register_split();
  register_split_part();
  register_strpos();
  // Adds two functions, STARTS_WITH and then ENDS_WITH.
  register_starts_and_ends_with();
  register_substr();
  register_translate();
  register_word_stem();
}

}  // namespace tarnwick::translator::functions
