// Inline CSV and JSON readers: the record reader, value literals per
// dialect, the two output forms and the twelve errors.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/inline_sources.h"
#include "shared/exceptions.h"
#include "shared/json_reader.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;
using Names = std::vector<std::string>;
using sh::LanguageEnum;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Checks how inline CSV or JSON content becomes SQL, from the record reader up to the finished
// text. CSV is cut into records and matched to the wanted columns through its header; JSON is
// parsed into nodes and matched through its keys. Both parsers return a source to stand after FROM
// and select items, which render_select_item turns into text for a language; the tests pass the
// same language to both steps. Values are written as quoted texts or NULL, with escapes that
// depend on the dialect. Bad content is reported as a UserException with a code and the caller's
// location.
TEST(CsvRecords, ReadsAsTheHostCsvModule) {
  // A blank line gives a record without fields and is not dropped. A quote opens a quoted field
  // only at its start: "ab"cd gives abcd, while a"b keeps its quote. A quoted field left open runs
  // to the end of the text. Spaces around fields are kept.
  const std::vector<std::pair<std::string, Records>> cases = {
      {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a\n\nb", {{"a"}, {}, {"b"}}},
      {" a , b ", {{" a ", " b "}}},
      {"\"x, \"\"y\"\"\nz\",w", {{"x, \"y\"\nz", "w"}}},
      {"\"ab\"cd,e", {{"abcd", "e"}}},
      {"a\"b,c", {{"a\"b", "c"}}},
      {"\"open\nstill", {{"open\nstill"}}},
      {"a,,", {{"a", "", ""}}},
      {"a\r\r\nb", {{"a"}, {"b"}}},
  };
  for (const auto &[text, records] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rw::read_csv_records(text), records);
  }
  // A carriage return followed by an ordinary character is refused with a plain runtime error
  // here; parse_csv_to_source reports the same content as a parse error with a code.
  EXPECT_THROW(rw::read_csv_records("a\rb"), std::runtime_error);
  // The field limit is inclusive: 131072 characters pass and one more throws.
  EXPECT_EQ(rw::read_csv_records(std::string(131072, 'x'))[0][0].size(), 131072u);
  EXPECT_THROW(rw::read_csv_records(std::string(131073, 'x')), std::runtime_error);
}

std::vector<dm::TypePtr> types(std::initializer_list<const char *> names) {
  std::vector<dm::TypePtr> out;
  for (const char *n : names) out.push_back(dm::scalar(n));
  return out;
}

// Takes the items in their order, so the expected lists also fix the order of the select list.
std::vector<std::string> rendered(const rw::InlineSource &s, LanguageEnum language) {
  std::vector<std::string> out;
  for (const auto &i : s.items) out.push_back(rw::render_select_item(i, language));
  return out;
}

TEST(InlineSources, TheTwoOutputForms) {
  const std::string csv = "id,name\n1,Ann\n2,O'Brien\n";
  // Numbers are written as texts too, '1' and not 1; the column type comes in only through the
  // CAST of the select item. The quote in O'Brien is doubled.
  auto duck = rw::parse_csv_to_source(csv, {"id", "name"}, types({"BIGINT", "VARCHAR"}), "F", sh::Value(),
                                      LanguageEnum::DUCKDB);
  EXPECT_EQ(duck.source, "(VALUES ('1', 'Ann'), ('2', 'O''Brien')) AS _source(id, name)");
  EXPECT_EQ(rendered(duck, LanguageEnum::DUCKDB), (Names{"CAST(id AS BIGINT) AS id", "CAST(name AS VARCHAR) AS name"}));

  // BigQuery reads a backslash in a quoted text as an escape: the quote is
  // escaped its way.
  auto bq = rw::parse_csv_to_source(csv, {"id", "name"}, types({"BIGINT", "VARCHAR"}), "F", sh::Value(),
                                    LanguageEnum::BIGQUERY);
  // The types stand in the ARRAY<STRUCT<...>> cast, so the select items below are bare column
  // names.
  EXPECT_EQ(bq.source, "UNNEST(CAST([STRUCT('1', 'Ann'), STRUCT('2', 'O\\'Brien')] AS ARRAY<STRUCT<id INT64, name STRING>>))");
  EXPECT_EQ(rendered(bq, LanguageEnum::BIGQUERY), (Names{"id", "name"}));

  // Fewer types than columns: the surplus column gets no item, its values stay.
  auto short_types = rw::parse_csv_to_source(csv, {"name", "id"}, types({"VARCHAR"}), "F", sh::Value(), LanguageEnum::TRINO);
  // The values follow the order of the wanted columns, name then id, not that of the CSV header.
  EXPECT_EQ(short_types.source, "(VALUES ('Ann', '1'), ('O''Brien', '2')) AS _source(name, id)");
  EXPECT_EQ(rendered(short_types, LanguageEnum::TRINO), (Names{"CAST(name AS VARCHAR) AS name"}));
}

TEST(InlineSources, HostileValuesStayInsideTheirLiterals) {
  const std::vector<std::string> values = {"it's", "back\\slash", "ends\\", "\\'", "line\nbreak", "caf\xc3\xa9"};
  const std::vector<std::pair<LanguageEnum, std::vector<std::string>>> expected = {
      {LanguageEnum::DUCKDB, {"'it''s'", "'back\\slash'", "'ends\\'", "'\\'''", "'line\nbreak'", "'caf\xc3\xa9'"}},
      {LanguageEnum::TRINO, {"'it''s'", "'back\\slash'", "'ends\\'", "'\\'''", "'line\nbreak'", "'caf\xc3\xa9'"}},
      {LanguageEnum::DATAFUSION, {"'it''s'", "'back\\slash'", "'ends\\'", "'\\'''", "'line\nbreak'", "'caf\xc3\xa9'"}},
      {LanguageEnum::BIGQUERY,
       {"'it\\'s'", "'back\\\\slash'", "'ends\\\\'", "'\\\\\\''", "'line\\nbreak'", "'caf\xc3\xa9'"}},
  };
  for (const auto &[language, literals] : expected) {
    SCOPED_TRACE(sh::enum_name(language));
    for (size_t k = 0; k < values.size(); ++k) {
      // The node is made by hand, so the value reaches the writer exactly as listed, without
      // passing through the JSON reader.
      sh::JsonNode node;
      node.kind = sh::JsonNode::Kind::String;
      node.text = values[k];
      EXPECT_EQ(rw::escape_sql_value(node, language), literals[k]);
    }
  }
  // Control characters: hex escapes for BigQuery (it has no \0), as they are
  // elsewhere. The other dialects write them as they are, but a NUL would
  // end the statement there for DuckDB's client: it is refused.
  sh::JsonNode control;
  control.kind = sh::JsonNode::Kind::String;
  // The length 7 is needed because the text holds a NUL, at which a plain C string would end. The
  // literal is cut after \x01 because the c that follows would be read as a further hex digit.
  control.text = std::string("a\0b\x01" "c\td", 7);
  EXPECT_EQ(rw::escape_sql_value(control, LanguageEnum::BIGQUERY), "'a\\x00b\\x01c\\td'");
  control.text = "a\x01" "c\td";
  EXPECT_EQ(rw::escape_sql_value(control, LanguageEnum::DUCKDB), "'" + control.text + "'");
  // The length is given again, for a text of three characters with the NUL in the middle.
  control.text = std::string("a\0b", 3);
  try {
    rw::escape_sql_value(control, LanguageEnum::DUCKDB);
    ADD_FAILURE() << "a NUL was written";
  } catch (const sh::UserException &e) {
    EXPECT_EQ(e.code(), "SQL-TEXT-HOLDS-NUL");
  }
}

TEST(InlineSources, JsonValueTexts) {
  // Each row shows rules for values. A missing key and a null both give NULL without quotes.
  // Numbers are written anew: 1e16 as 1e+16, 1e-5 as 1e-05, -0 as 0, while the 30-digit integer
  // keeps all its digits. Arrays and objects become JSON text. NaN as a column value is written
  // nan, but -Infinity inside the nested array keeps its JSON spelling.
  auto rows = rw::parse_json_to_source(
      R"([{"id": 1, "ok": true, "tags": ["a", "é"], "x": 1.5}, {"ID": 2, "x": 1e16}, {"id": -0, "x": 1e-5, "ok": null},
          {"id": 123456789012345678901234567890, "x": NaN, "tags": {"k": [1, -Infinity]}}])",
      {"id", "ok", "tags", "x"}, types({"BIGINT", "BOOLEAN", "VARCHAR", "DOUBLE"}), "F", sh::Value(), LanguageEnum::DUCKDB);
  // The key map holds id (the last written form): the object with ID gives NULL.
  EXPECT_EQ(rows.source,
            "(VALUES ('1', 'true', '[\"a\", \"\\u00e9\"]', '1.5'), (NULL, NULL, NULL, '1e+16'), "
            "('0', NULL, NULL, '1e-05'), ('123456789012345678901234567890', NULL, '{\"k\": [1, -Infinity]}', 'nan')) "
            "AS _source(id, ok, tags, x)");
  // The other way round: ID seen last.
  auto last = rw::parse_json_to_source(R"([{"id": 1, "ok": true, "tags": ["a"]}, {"ID": 2}])", {"id", "ok", "tags"}, {},
                                       "F", sh::Value(), LanguageEnum::DUCKDB);
  // Keys are gathered over all objects before values are read, and of two spellings the last one
  // seen counts. Here that is ID, so the first object, which has id, gives NULL in that column.
  EXPECT_EQ(last.source, "(VALUES (NULL, 'true', '[\"a\"]'), ('2', NULL, NULL)) AS _source(id, ok, tags)");
}

// Nested values are written with \u escapes. A byte that starts no
// well-formed UTF-8 sequence is one code unit of its own and never takes
// the next character into a sequence, so written text reads back to itself.
TEST(InlineSources, NestedTextsWithStrayBytesReadBackUnchanged) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[\"\xc1" "a\"]", "[\"\\u00c1a\"]"},
      {"[\"\x8d\"]", "[\"\\u008d\"]"},
      {"[\"\xf0\x9f\x98\x80\"]", "[\"\\ud83d\\ude00\"]"},
      {"[\"\xf5\x80\x80\x80\"]", "[\"\\u00f5\\u0080\\u0080\\u0080\"]"},
      {"[\"\\ud800x\"]", "[\"\\ud800x\"]"},
  };
  for (const auto &[input, written] : cases) {
    SCOPED_TRACE(input);
    const std::string text = sh::json_node_to_text(sh::parse_json(input));
    EXPECT_EQ(text, written);
    // Reading the written text again must give the same text, so a value can pass through this
    // step repeatedly without drifting.
    EXPECT_EQ(sh::json_node_to_text(sh::parse_json(text)), text);
  }
}

// The last of a repeated key wins, in the first one's place, in narrow
// objects and in wide ones alike.
TEST(InlineSources, RepeatedKeysKeepTheirFirstPlace) {
  // The same rule is checked for 3 and for 40 keys, so it must not depend on the size of the
  // object.
  for (int width : {3, 40}) {
    SCOPED_TRACE(width);
    std::string text = "{", expected = "{";
    for (int k = 0; k < width; ++k) {
      const std::string member = "\"k" + std::to_string(k) + "\": ";
      text += member + std::to_string(k) + ", ";
      // The second key is expected with its final value "x" although the input first gives it 1.
      // For width 3 the result is {"k0": 0, "k1": "x", "k2": 2}.
      expected += (k ? ", " : "") + member + (k == 1 ? std::string("\"x\"") : std::to_string(k));
    }
    // Adds k1 twice more at the end. The value 0 in between must be lost as well, and the key must
    // not move to the end.
    text += "\"k1\": 0, \"k1\": \"x\"}";
    EXPECT_EQ(sh::json_node_to_text(sh::parse_json(text)), expected + "}");
  }
}

TEST(InlineSources, Errors) {
  // The json flag picks the parser; columns are those asked for, and the types are left empty
  // because these errors do not depend on them.
  struct Case {
    bool json;
    std::string content;
    Names columns;
    std::string code;
    std::string message;
  };
  namespace c = rw::codes;
  // Header names are not trimmed, so " name" does not satisfy name. CSV rows are counted from 1
  // after the header, and a blank line counts as a row, hence row 2 with 0 columns. JSON elements
  // are counted from 0. In the last case A is satisfied by the key a, and of b and B only the
  // later spelling is listed as available.
  const std::vector<Case> cases = {
      {false, " \n\t ", {"id"}, c::kCsvEmpty, "CSV content is empty in EXTERNAL_COLUMNS feature F"},
      {false, "a\rb", {"id"}, c::kCsvParseError,
       "Failed to parse CSV content: new-line character seen in unquoted field - do you need to open the file in "
       "universal-newline mode?"},
      {false, "id,name\n", {"id"}, c::kCsvNoData, "CSV content has no data rows (only header) in EXTERNAL_COLUMNS feature F"},
      {false, "id, name\n1,2", {"id", "name", "zz"}, c::kCsvMissingColumns,
       "CSV header is missing required columns: ['name', 'zz']. Available columns: ['id', ' name']"},
      {false, "id,x\n1,2\n\n3,4", {"id"}, c::kCsvColumnMismatch,
       "CSV row 2 has 0 columns, expected 2 columns (matching header)"},
      {true, "  ", {"id"}, c::kJsonEmpty, "JSON content is empty in EXTERNAL_COLUMNS feature F"},
      {true, "[{\"id\": 1},]", {"id"}, c::kJsonParseError,
       "Failed to parse JSON content: Expecting value: line 1 column 12 (char 11)"},
      {true, "{\"id\": 1}", {"id"}, c::kJsonNotArray, "JSON content must be an array of objects, got dict"},
      {true, "[]", {"id"}, c::kJsonEmptyArray, "JSON array is empty in EXTERNAL_COLUMNS feature F"},
      {true, "[1]", {"id"}, c::kJsonNotObject, "JSON array element 0 must be an object, got int"},
      {true, "[{\"b\": 1}, {\"B\": 2, \"a\": 3}]", {"A", "c", "d"}, c::kJsonMissingKeys,
       "JSON objects are missing required keys: ['c', 'd']. Available keys across all objects: ['B', 'a']"},
  };
  // A location made up for the test; it must come back unchanged in each error, whichever parser
  // raised it.
  const sh::Value location = sh::Value(sh::ValueList{sh::Value("here")});
  for (const auto &k : cases) {
    SCOPED_TRACE(k.content);
    try {
      if (k.json)
        rw::parse_json_to_source(k.content, k.columns, {}, "F", location, LanguageEnum::DUCKDB);
      else
        rw::parse_csv_to_source(k.content, k.columns, {}, "F", location, LanguageEnum::DUCKDB);
      ADD_FAILURE() << "nothing raised";
    } catch (const sh::UserException &e) {
      EXPECT_EQ(e.code(), k.code);
      EXPECT_EQ(e.message(), k.message);
      EXPECT_EQ(sh::py_repr(e.location()), "['here']");
    }
  }
}

TEST(InlineSources, HeaderAndKeyFoldingIsUnicodeLowerCase) {
  // The last of a and A wins; İ, Σ and ß fold as the host's str.lower.
  auto s = rw::parse_csv_to_source("a,A,\xc4\xb0" "D,\xce\xa3\xce\xa3,STRA\xc3\x9f" "E\n1,2,3,4,5", {"a", "i\xcc\x87" "d", "\xcf\x83\xcf\x82", "stra\xc3\x9f" "e"},
                                   {}, "F", sh::Value(), LanguageEnum::DUCKDB);
  // The value 1 is missing because a and A fold to the same name and the later column is used. İ
  // folds to an i followed by a combining dot, and of two sigmas the second takes its word-final
  // form. Names outside plain ASCII are written in double quotes, while a is not.
  EXPECT_EQ(s.source, "(VALUES ('2', '3', '4', '5')) AS _source(a, \"i\xcc\x87" "d\", \"\xcf\x83\xcf\x82\", \"stra\xc3\x9f" "e\")");
}

}  // namespace
