// Inline CSV and JSON readers.
#include "components/translator/rewrites/inline_readers.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "components/translator/rewrites/error_codes.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"

namespace tarnwick::translator::rewrites {

using shared::JsonNode;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;

namespace {

// Counted in characters, not bytes, for each field by the add step of read_csv_records.
constexpr size_t kCsvFieldLimit = 131072;

// Being noreturn lets callers end a branch with this call, as located_literal does in its catch
// block without returning a string.
[[noreturn]] void fail(const char *code, const std::string &message, const Value &location) {
  throw shared::UserException(code, message, location);
}

// A cell as an SQL literal; a cell that cannot be one (it holds a NUL) is
// refused at the inline data.
template <class Write>
std::string located_literal(const Write &write, const Value &location) {
  // The literal is written inside the try through a callable, so its error can be caught here. An
  // error that already carries a location passes unchanged; otherwise it is raised again with the
  // same code and message at the inline data.
  try {
    return write();
  } catch (const shared::UserException &e) {
    if (!e.location().is_null()) throw;
    fail(e.code().c_str(), e.message(), location);
  }
}

std::string names_list(const std::vector<std::string> &names) {
  ValueList items;
  for (const auto &n : names) items.push_back(Value(n));
  return shared::py_repr(Value(std::move(items)));
}

// Gives the bare text before quoting. Integers use the node's stored text and so avoid a trip
// through a double, and arrays and objects become JSON text. Null is dealt with earlier by
// escape_sql_value.
std::string value_text(const JsonNode &value) {
  switch (value.kind) {
    case JsonNode::Kind::Bool: return value.boolean ? "true" : "false";
    case JsonNode::Kind::Int:
    case JsonNode::Kind::String: return value.text;
    case JsonNode::Kind::Float: return shared::py_repr_float(value.number);
    default: return shared::json_node_to_text(value);
  }
}

}  // namespace

std::string escape_sql_value(const JsonNode &value, LanguageEnum language) {
  // A JSON null becomes the bare keyword, while the JSON string "NULL" goes on to be written as a
  // string literal. Numbers and booleans are written as string literals too.
  if (value.kind == JsonNode::Kind::Null) return "NULL";
  return datamodel::sql_literal_string(value_text(value), language);
}

// A state machine fed one character at a time, plus an end-of-line signal after each line.
// Example: the text a,"b""c" gives one record with the fields a and b"c. Spaces around cells are
// kept. A blank line between others gives a record with no fields.
std::vector<std::vector<std::string>> read_csv_records(std::string_view text) {
  enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted, EatCrnl };
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  size_t field_chars = 0;
  State state = State::StartRecord;
  auto save_field = [&] {
    fields.push_back(std::move(field));
    // A moved-from string has no guaranteed content, so it is cleared before the next field is
    // built.
    field.clear();
    field_chars = 0;
  };
  auto add = [&](char c) {
    // UTF-8 continuation bytes have the top bits 10 and are not counted: é, stored as C3 A9,
    // counts once. The limit is tested at the first byte of a character, so a character is never
    // cut in half.
    const bool starts_char = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts_char && field_chars >= kCsvFieldLimit)
      throw std::runtime_error("field larger than field limit (" + std::to_string(kCsvFieldLimit) + ")");
    if (starts_char) ++field_chars;
    field += c;
  };
  // `eol` marks the end of a line (after each line feed and at the end of
  // the text), as the host's reader sees its input line by line.
  auto step = [&](char c, bool eol) {
    switch (state) {
      case State::StartRecord:
        if (eol) {
          records.push_back(std::move(fields));
          fields.clear();
          return;
        }
        if (c == '\n' || c == '\r') {
          state = State::EatCrnl;
          return;
        }
        state = State::StartField;
        // The first character of a record is also the first of a field, so a leading quote or
        // comma needs the handling below.
        [[fallthrough]];
      case State::StartField:
        if (eol || c == '\n' || c == '\r') {
          save_field();
          state = eol ? State::StartRecord : State::EatCrnl;
        } else if (c == '"') {
          // A quote is special only at the start of a field. Inside an unquoted field it is
          // ordinary text, so a"b stays a"b.
          state = State::InQuoted;
        } else if (c == ',') {
          save_field();
        } else {
          add(c);
          state = State::InField;
        }
        break;
      case State::InField:
        if (eol || c == '\n' || c == '\r') {
          save_field();
          state = eol ? State::StartRecord : State::EatCrnl;
        } else if (c == ',') {
          save_field();
          state = State::StartField;
        } else {
          add(c);
        }
        break;
      case State::InQuoted:
        // The line feed itself was already added as an ordinary character, so the signal changes
        // nothing and the field goes on into the next line. Without this exit the placeholder NUL
        // would be added to the cell.
        if (eol) break;
        if (c == '"') state = State::QuoteInQuoted;
        else add(c);
        break;
      case State::QuoteInQuoted:
        // A quote after a quote is an escaped one: a single quote is stored and the field stays
        // quoted.
        if (!eol && c == '"') {
          add(c);
          state = State::InQuoted;
        } else if (!eol && c == ',') {
          save_field();
          state = State::StartField;
        } else if (eol || c == '\n' || c == '\r') {
          save_field();
          state = eol ? State::StartRecord : State::EatCrnl;
        } else {
          // Text after a closing quote is accepted and continues the field unquoted: "a"b reads as
          // ab.
          add(c);
          state = State::InField;
        }
        break;
      case State::EatCrnl:
        // The record is closed by the signal, not by the character, so a carriage return plus line
        // feed ends one record. A carriage return followed by other text, as in a\rb, is refused.
        if (eol) state = State::StartRecord;
        else if (c != '\n' && c != '\r')
          throw std::runtime_error(
              "new-line character seen in unquoted field - do you need to open the file in universal-newline mode?");
        break;
    }
    // Shared end of a record for the states above: they save their last field and return to
    // StartRecord, and the finished record is stored here.
    if (state == State::StartRecord && eol) {
      records.push_back(std::move(fields));
      fields.clear();
    }
  };
  for (size_t k = 0; k < text.size(); ++k) {
    step(text[k], false);
    if (text[k] == '\n') step('\0', true);
  }
  // A last line without a line feed still needs its end signal, or its final record would not be
  // stored.
  if (!text.empty() && text.back() != '\n') step('\0', true);
  // Text ended inside a quoted field that spans lines: the field ends there.
  if (state != State::StartRecord) {
    // After the last signal an open quoted field is the one state that has not returned to
    // StartRecord. The field is saved even when empty, so x," gives two fields.
    if (!field.empty() || state == State::InQuoted) save_field();
    records.push_back(std::move(fields));
  }
  return records;
}

ValueRows read_csv_value_rows(const std::string &csv_content, const std::vector<std::string> &source_columns,
                              const std::string &feature_name, const Value &location, LanguageEnum language) {
  // Stripping keeps blank lines around the data from becoming records: a leading one would be
  // taken for the header, a trailing one for a row with no cells.
  const std::string_view content = shared::unicode::strip(csv_content);
  if (content.empty()) fail(codes::kCsvEmpty, "CSV content is empty in EXTERNAL_COLUMNS feature " + feature_name, location);
  std::vector<std::vector<std::string>> records;
  try {
    records = read_csv_records(content);
  } catch (const std::runtime_error &e) {
    fail(codes::kCsvParseError, std::string("Failed to parse CSV content: ") + e.what(), location);
  }
  if (records.empty()) fail(codes::kCsvEmpty, "CSV content has no rows in EXTERNAL_COLUMNS feature " + feature_name, location);
  if (records.size() == 1)
    fail(codes::kCsvNoData, "CSV content has no data rows (only header) in EXTERNAL_COLUMNS feature " + feature_name,
         location);
  const std::vector<std::string> &header = records.front();
  // Lower-cased cell -> position; the last cell of a folded name wins.
  std::unordered_map<std::string, size_t> folded;
  folded.reserve(header.size());
  for (size_t k = 0; k < header.size(); ++k) folded[shared::unicode::lower(header[k])] = k;
  std::vector<size_t> positions;
  std::vector<std::string> missing;
  // Collects the unmatched columns so that one error names them together. Once that check passes,
  // positions has one entry for each source column, in the same order.
  for (const auto &column : source_columns) {
    auto it = folded.find(shared::unicode::lower(column));
    if (it == folded.end()) missing.push_back(column);
    else positions.push_back(it->second);
  }
  if (!missing.empty())
    fail(codes::kCsvMissingColumns,
         "CSV header is missing required columns: " + names_list(missing) + ". Available columns: " + names_list(header),
         location);
  // Rows are checked before a literal is written, which keeps records[r][p] in range below. Row 1
  // is the first after the header. A blank line inside the data fails here with 0 columns.
  for (size_t r = 1; r < records.size(); ++r)
    if (records[r].size() != header.size())
      fail(codes::kCsvColumnMismatch,
           "CSV row " + std::to_string(r) + " has " + std::to_string(records[r].size()) + " columns, expected " +
               std::to_string(header.size()) + " columns (matching header)",
           location);
  ValueRows rows;
  rows.reserve(records.size() - 1);
  for (size_t r = 1; r < records.size(); ++r) {
    std::vector<std::string> row;
    // Cells follow the order of source_columns, not of the header. An empty cell gets no special
    // case and is written as a literal like the others.
    for (size_t p : positions)
      row.push_back(located_literal([&] { return datamodel::sql_literal_string(records[r][p], language); }, location));
    rows.push_back(std::move(row));
  }
  return rows;
}

ValueRows read_json_value_rows(const std::string &json_content, const std::vector<std::string> &source_columns,
                               const std::string &feature_name, const Value &location, LanguageEnum language) {
  const std::string_view content = shared::unicode::strip(json_content);
  if (content.empty())
    fail(codes::kJsonEmpty, "JSON content is empty in EXTERNAL_COLUMNS feature " + feature_name, location);
  JsonNode data;
  try {
    data = shared::parse_json(content);
  } catch (const shared::JsonParseError &e) {
    fail(codes::kJsonParseError, std::string("Failed to parse JSON content: ") + e.what(), location);
  }
  if (data.kind != JsonNode::Kind::Array)
    fail(codes::kJsonNotArray, std::string("JSON content must be an array of objects, got ") + shared::json_kind_word(data),
         location);
  // An empty array has no keys to match columns against, so it gets its own error rather than one
  // about missing keys.
  if (data.items.empty())
    fail(codes::kJsonEmptyArray, "JSON array is empty in EXTERNAL_COLUMNS feature " + feature_name, location);
  // Written key -> its lower-cased form, each key folded once; and folded
  // form -> the last written form seen. The views point into `data` and
  // into `folded_of`, whose entries stay in place.
  std::unordered_map<std::string_view, std::string> folded_of;
  std::unordered_map<std::string_view, std::string_view> keys;
  // Keys are gathered across the whole array before columns are matched, so a column needs to
  // occur in just one object to be accepted.
  for (size_t k = 0; k < data.items.size(); ++k) {
    const JsonNode &item = data.items[k];
    if (item.kind != JsonNode::Kind::Object)
      fail(codes::kJsonNotObject,
           "JSON array element " + std::to_string(k) + " must be an object, got " + shared::json_kind_word(item),
           location);
    for (const auto &[key, value] : item.members) {
      auto f = folded_of.find(key);
      if (f == folded_of.end()) f = folded_of.emplace(key, shared::unicode::lower(key)).first;
      keys[f->second] = key;
    }
  }
  std::vector<std::string> written;
  std::vector<std::string> missing;
  // Columns match keys without regard to case, but what is kept is the key as written, because
  // members are looked up by exact spelling further down.
  for (const auto &column : source_columns) {
    auto it = keys.find(shared::unicode::lower(column));
    if (it == keys.end()) missing.push_back(column);
    else written.emplace_back(it->second);
  }
  if (!missing.empty()) {
    std::vector<std::string> available;
    for (const auto &[folded, key] : keys) available.emplace_back(key);
    // The hash map has no fixed order, so sorting makes the error text repeatable.
    std::sort(available.begin(), available.end());
    available.erase(std::unique(available.begin(), available.end()), available.end());
    fail(codes::kJsonMissingKeys,
         "JSON objects are missing required keys: " + names_list(missing) +
             ". Available keys across all objects: " + names_list(available),
         location);
  }
  // Written key -> the source columns it fills; each object's members are
  // then walked once, however wide the object is.
  std::unordered_map<std::string_view, std::vector<size_t>> columns_of;
  // The map's views point into written, which must not change from here on. A key can fill several
  // columns, as when source_columns holds both a and A.
  for (size_t c = 0; c < written.size(); ++c) columns_of[written[c]].push_back(c);
  ValueRows rows;
  rows.reserve(data.items.size());
  for (const JsonNode &item : data.items) {
    // The last member of a name gives the value, as the JSON module reads it.
    std::vector<const JsonNode *> cells(written.size(), nullptr);
    for (const auto &[key, value] : item.members) {
      auto it = columns_of.find(key);
      if (it == columns_of.end()) continue;
      for (size_t c : it->second) cells[c] = &value;
    }
    std::vector<std::string> row;
    row.reserve(cells.size());
    // A cell left null means that this object lacks the key, and it gives NULL just as a JSON null
    // does. Example: for columns a and b, [{"a":1},{"b":null}] gives the rows 1, NULL and NULL,
    // NULL, with the 1 written as a string literal.
    for (const JsonNode *cell : cells)
      row.push_back(cell ? located_literal([&] { return escape_sql_value(*cell, language); }, location) : "NULL");
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tarnwick::translator::rewrites
