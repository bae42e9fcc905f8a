// The string functions. Case, length and code points are the database's:
// no text here folds a constant or maps a character.
#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/modules.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::FunctionCategoryEnum;
using shared::LanguageEnum;
using shared::Value;

namespace {

const auto FULL = shared::EvaluationModeEnum::DYNAMIC_FULL;

Value out(const char *text, DataTypeEnum type) { return Value(shared::ValueList{Value(text), shared::enum_value(type)}); }

struct SimpleExample {
  const char *call, *cvx, *out, *note;
};

std::vector<dm::ExampleItem> examples(const std::vector<SimpleExample> &rows, DataTypeEnum type) {
  std::vector<dm::ExampleItem> items;
  for (const auto &r : rows) items.emplace_back(dm::example(r.call, r.cvx, out(r.out, type), r.note));
  return items;
}

// One argument `expr`, one signature, one documented signature.
struct OneArgument {
  const char *name;
  FunctionCategoryEnum category;
  std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates;
  DataTypeEnum parameter, result;
  int64_t display_order;
  const char *description;
  dm::DocParam doc_param;
  dm::DocReturn doc_return;
  const char *notes;
  std::vector<SimpleExample> rows;
};

void register_one_argument(OneArgument f) {
  dm::register_function({
      .name = f.name,
      .category = f.category,
      .templates = std::move(f.templates),
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {{f.parameter, f.result}},
      .doc = dm::FunctionDoc::create({.description = f.description,
                                      .display_order = f.display_order,
                                      .signatures = {{.parameters = {f.doc_param}, .return_type = f.doc_return}},
                                      .notes = f.notes}),
      .examples = examples(f.rows, f.result),
  });
}

void register_chr() {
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

void register_codepoint() {
  register_one_argument({
      "CODEPOINT", FunctionCategoryEnum::STRING__CHARACTER,
      {{LanguageEnum::SQL, text(R"j(CODEPOINT({{ jexpr(p('expr')) }}))j")},
       {LanguageEnum::DUCKDB, text(R"j(ASCII({{ jexpr(p('expr')) }}))j")},
       {LanguageEnum::DATAFUSION, text(R"j(ASCII({{ jexpr(p('expr')) }}))j")}},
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

const char *const kCaseNotes =
    "\n- Affects only alphabetic characters\n"
    "- Non-alphabetic characters remain unchanged\n"
    "- Handles Unicode characters correctly\n";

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

void register_length() {
  dm::register_function({
      .name = "LENGTH",
      .category = FunctionCategoryEnum::STRING__CHARACTER,
      .templates = {{LanguageEnum::SQL, text(R"j(LENGTH({{ jexpr(p('expr')) }}))j")}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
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

void register_pad(const char *name, const char *sql, const char *description, const char *returns, int64_t order,
                  std::vector<SimpleExample> rows) {
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::STRING__PADDING_AND_TRIMMING,
      .templates = {{LanguageEnum::SQL, text(sql)}},
      .positions = {"expr", "length", "pad"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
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

// DuckDB's one-argument trims strip spaces only; the strip set names the
// six ASCII white-space characters, as the other dialects' trims remove.
void register_trim(const char *name, const char *sql, const char *duckdb, const char *description, const char *returns,
                   int64_t order, const char *notes, std::vector<SimpleExample> rows) {
  dm::register_function({
      .name = name,
      .category = FunctionCategoryEnum::STRING__PADDING_AND_TRIMMING,
      .templates = {{LanguageEnum::SQL, text(sql)}, {LanguageEnum::DUCKDB, text(duckdb)}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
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

void register_padding_and_trimming() {
  register_pad("LPAD", R"j(LPAD({{ jexpr(p('expr')) }}, {{ jexpr(p('length')) }}, {{ jexpr(p('pad')) }}))j",
               "Returns the string padded on the left to a specified length with a padding string.",
               "String padded on the left to the specified length", 400,
               {{"LPAD('hello', 10, '-')", "'-----hello'", "-----hello", "Pad with dashes"},
                {"LPAD('123', 7, '0')", "'0000123'", "0000123", "Zero padding"},
                {"LPAD('AB', 6, 'XY')", "'XYXYAB'", "XYXYAB", "Multi-character padding"},
                {"LPAD('hello', 3, '-')", "'hel'", "hel", "Truncation when too long"},
                {"LPAD('test', 4, ' ')", "'test'", "test", "No padding needed"}});
  register_pad("RPAD", R"j(RPAD({{ jexpr(p('expr')) }}, {{ jexpr(p('length')) }}, {{ jexpr(p('pad')) }}))j",
               "Returns the string padded on the right to a specified length with a padding string.",
               "String padded on the right to the specified length", 500,
               {{"RPAD('hello', 10, '-')", "'hello-----'", "hello-----", "Pad with dashes"},
                {"RPAD('123', 7, '0')", "'1230000'", "1230000", "Zero padding"},
                {"RPAD('AB', 6, 'XY')", "'ABXYXY'", "ABXYXY", "Multi-character padding"},
                {"RPAD('hello', 3, '-')", "'hel'", "hel", "Truncation when too long"},
                {"RPAD('test', 4, ' ')", "'test'", "test", "No padding needed"}});
  register_trim("TRIM", R"j(TRIM({{ jexpr(p('expr')) }}))j",
                R"j(TRIM({{ jexpr(p('expr')) }}, ' 	' || chr(10) || chr(11) || chr(12) || chr(13)))j",
                "Returns the string with whitespace from both ends removed.", "String with leading and trailing whitespace removed", 100,
                "\n- Removes spaces, tabs, newlines, and other whitespace characters\n"
                "- Whitespace in the middle of the string is preserved\n"
                "- Does not remove non-whitespace characters\n",
                {{"TRIM('  hello  ')", "'hello'", "hello", "Trim both ends"},
                 {"TRIM('\tworld\t')", "'world'", "world", "Trim tabs"},
                 {"TRIM('  mixed   spaces  ')", "'mixed   spaces'", "mixed   spaces", "Only trim ends"},
                 {"TRIM('no trim needed')", "'no trim needed'", "no trim needed", "No whitespace to trim"}});
  register_trim("LTRIM", R"j(LTRIM({{ jexpr(p('expr')) }}))j",
                R"j(LTRIM({{ jexpr(p('expr')) }}, ' 	' || chr(10) || chr(11) || chr(12) || chr(13)))j",
                "Returns the string with whitespace from the left (beginning) removed.", "String with leading whitespace removed", 200,
                "\n- Removes spaces, tabs, newlines from the beginning only\n"
                "- Trailing whitespace is preserved\n"
                "- Middle whitespace is preserved\n",
                {{"LTRIM('  hello  ')", "'hello  '", "hello  ", "Trim left only"},
                 {"LTRIM('\tworld  ')", "'world  '", "world  ", "Trim tab from left"},
                 {"LTRIM('  mixed   spaces  ')", "'mixed   spaces  '", "mixed   spaces  ", "Only left trim"},
                 {"LTRIM('no trim needed')", "'no trim needed'", "no trim needed", "No left whitespace"}});
  register_trim("RTRIM", R"j(RTRIM({{ jexpr(p('expr')) }}))j",
                R"j(RTRIM({{ jexpr(p('expr')) }}, ' 	' || chr(10) || chr(11) || chr(12) || chr(13)))j",
                "Returns the string with whitespace from the right (end) removed.", "String with trailing whitespace removed", 300,
                "\n- Removes spaces, tabs, newlines from the end only\n"
                "- Leading whitespace is preserved\n"
                "- Middle whitespace is preserved\n",
                {{"RTRIM('  hello  ')", "'  hello'", "  hello", "Trim right only"},
                 {"RTRIM('  world\t')", "'  world'", "  world", "Trim tab from right"},
                 {"RTRIM('  mixed   spaces  ')", "'  mixed   spaces'", "  mixed   spaces", "Only right trim"},
                 {"RTRIM('no trim needed')", "'no trim needed'", "no trim needed", "No right whitespace"}});
}

void register_replace() {
  const char *own = R"j(REPLACE({{ jexpr(p('expr')) }}, {{ jexpr(p('search')) }}, {% if ne(p('replace')) %}{{ jexpr(p('replace')) }}{% else %}''{% endif %}))j";
  dm::register_function({
      .name = "REPLACE",
      .category = FunctionCategoryEnum::STRING__TRANSFORMATION_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(REPLACE({{ jexpr(p('expr')) }}, {{ jexpr(p('search')) }}{% if ne(p('replace')) %}, {{ jexpr(p('replace')) }}{% endif %}))j")},
                    {LanguageEnum::DUCKDB, text(own)},
                    {LanguageEnum::DATAFUSION, text(own)}},
      .positions = {"expr", "search", "replace"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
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

void register_translate() {
  const char *both = R"j(TRANSLATE({{ jexpr(p('expr')) }}, {{ jexpr(p('from')) }}, {{ jexpr(p('to')) }}))j";
  dm::register_function({
      .name = "TRANSLATE",
      .category = FunctionCategoryEnum::STRING__TRANSFORMATION_STRING,
      .templates = {{LanguageEnum::DUCKDB, text(both)},
                    {LanguageEnum::TRINO, text(both)},
                    {LanguageEnum::BIGQUERY, dm::NO_TEMPLATE},
                    {LanguageEnum::DATAFUSION, dm::NO_TEMPLATE}},
      .positions = {"expr", "from", "to"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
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

const dm::DocParam kSplitString{.name = "string", .type = "VARCHAR", .description = "String to split"};
const dm::DocParam kSplitDelimiter{.name = "delimiter", .type = "VARCHAR", .description = "Delimiter to split on"};

// The limit is the number of pieces, the last holding the remainder: what
// the one dialect that receives it (TRINO's split) does with the value.
void register_split() {
  auto items = examples({{"SPLIT('apple,banana,cherry', ',')", "ARRAY['apple', 'banana', 'cherry']", "[apple, banana, cherry]", "Basic split"},
                         {"SPLIT('one-two-three', '-')", "ARRAY['one', 'two', 'three']", "[one, two, three]", "Dash delimiter"},
                         {"SPLIT('hello world', ' ')", "ARRAY['hello', 'world']", "[hello, world]", "Space delimiter"},
                         {"SPLIT('no delimiter', ',')", "ARRAY['no delimiter']", "[no delimiter]", "No delimiter found"}},
                        DataTypeEnum::ARRAYVARCHAR);
  items.emplace_back(dm::example("SPLIT('a-b-c-d', '-', 2)", "ARRAY['a', 'b-c-d']", out("[a, b-c-d]", DataTypeEnum::ARRAYVARCHAR),
                                 "With limit", std::vector{shared::RestrictionEnum::TRINO}));
  dm::register_function({
      .name = "SPLIT",
      .category = FunctionCategoryEnum::STRING__EXTRACTION_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(SPLIT({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }}{% if ne(p('limit')) %}, {{ jexpr(p('limit')) }}{% endif %}))j")},
                    {LanguageEnum::DUCKDB, text(R"j(STRING_SPLIT({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }}))j")},
                    {LanguageEnum::DATAFUSION, text(R"j(string_to_array({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }}))j")}},
      .positions = {"expr", "delimiter", "limit"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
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
  dm::register_function({
      .name = "SPLIT_PART",
      .category = FunctionCategoryEnum::STRING__EXTRACTION_STRING,
      .templates = {{LanguageEnum::SQL, text(R"j(SPLIT_PART({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }}, {{ jexpr(p('index')) }}))j")},
                    {LanguageEnum::BIGQUERY, text(R"j(IF({{ jexpr(p('expr')) }} IS NULL OR {{ jexpr(p('delimiter')) }} IS NULL OR {{ jexpr(p('index')) }} IS NULL, NULL, COALESCE(SPLIT({{ jexpr(p('expr')) }}, {{ jexpr(p('delimiter')) }})[SAFE_ORDINAL({{ jexpr(p('index')) }})], '')))j")}},
      .positions = {"expr", "delimiter", "index"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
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

}  // namespace

// In the module's registration order. Still to come at their places:
// CONCAT_OP, CONCAT_FN, CONCAT_WS_OP, CONCAT_WS_FN, HAMMING_DISTANCE (before
// LENGTH), LEVENSHTEIN_DISTANCE (before LOWER), LUHN_CHECK and POSITION
// (before REPLACE), SOUNDEX (before SPLIT), STRPOS to SUBSTR (before
// TRANSLATE), WORD_STEM (last).
void register_string_functions() {
  register_chr();
  register_codepoint();
  register_length();
  register_lower();
  register_upper();
  register_padding_and_trimming();
  register_replace();
  register_reverse();
  register_split();
  register_split_part();
  register_translate();
}

}  // namespace tarnwick::translator::functions
