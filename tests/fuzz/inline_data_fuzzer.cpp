// libFuzzer target of the readers of inline CSV and JSON data. The first
// byte picks the reader, the dialect and which columns are asked for; the
// rest is the data text. Any input must end in value rows or in a
// UserException with one of the readers' own codes: never another error, a
// crash or a sanitizer report. Read rows hold one literal per column, and
// the JSON reader reads back its own written text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/inline_readers.h"
#include "datamodel/error_codes.h"
#include "shared/exceptions.h"
#include "shared/json_reader.h"
#include "shared/unicode_tables.h"

namespace rw = tarnwick::translator::rewrites;
namespace sh = tarnwick::shared;

namespace {

const char *const kReaderCodes[] = {
    rw::codes::kCsvEmpty,         rw::codes::kCsvParseError,   rw::codes::kCsvNoData,
    rw::codes::kCsvMissingColumns, rw::codes::kCsvColumnMismatch, rw::codes::kJsonEmpty,
    rw::codes::kJsonParseError,   rw::codes::kJsonNotArray,    rw::codes::kJsonEmptyArray,
    rw::codes::kJsonNotObject,    rw::codes::kJsonMissingKeys,  tarnwick::datamodel::codes::kSqlTextHoldsNul,
};

bool is_reader_code(const std::string &code) {
  for (const char *c : kReaderCodes)
    if (code == c) return true;
  return false;
}

const sh::LanguageEnum kDialects[] = {sh::LanguageEnum::DUCKDB, sh::LanguageEnum::BIGQUERY, sh::LanguageEnum::TRINO,
                                      sh::LanguageEnum::DATAFUSION};

// Column sets the seeds use, with names that fold in interesting ways.
const std::vector<std::vector<std::string>> kColumns = {
    {"id", "name"}, {"a"}, {"ID", "ok", "tags"}, {"ΣΑΣ", "straße", "İ"},
};

// A text JSON itself wrote must read back to the same text.
void check_json_round_trip(std::string_view input) {
  sh::JsonNode first;
  try {
    first = sh::parse_json(input);
  } catch (const sh::JsonParseError &) {
    return;
  }
  std::string written = sh::json_node_to_text(first);
  // A stray byte is written as its own code unit, which reads back as the
  // character of that number: a key that another key then spells the same
  // way is merged with it. From the second writing on, the text is settled.
  if (!sh::unicode::is_valid_utf8(input)) {
    try {
      written = sh::json_node_to_text(sh::parse_json(written));
    } catch (const sh::JsonParseError &) {
      std::abort();
    }
  }
  sh::JsonNode again;
  try {
    again = sh::parse_json(written);
  } catch (const sh::JsonParseError &) {
    std::abort();
  }
  if (sh::json_node_to_text(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
  const bool csv = (data[0] & 1) == 0;
  const sh::LanguageEnum language = kDialects[(data[0] >> 1) & 3];
  const std::vector<std::string> &columns = kColumns[(data[0] >> 3) & 3];
  try {
    const rw::ValueRows rows = csv ? rw::read_csv_value_rows(content, columns, "F", sh::Value(), language)
                                   : rw::read_json_value_rows(content, columns, "F", sh::Value(), language);
    if (rows.empty()) std::abort();
    for (const auto &row : rows)
      if (row.size() != columns.size()) std::abort();
  } catch (const sh::UserException &e) {
    if (!is_reader_code(e.code())) std::abort();
  }
  if (!csv) check_json_round_trip(content);
  return 0;
}
