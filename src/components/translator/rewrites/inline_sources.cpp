// Inline CSV and JSON readers and their two output forms.
#include "components/translator/rewrites/inline_sources.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/utils.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::rewrites {

using shared::JsonNode;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;

const char *const kTemplateValuesClause =
    "(VALUES {% for row in rows %}({{ row | join(', ') }}){{ ', ' if not loop.last }}{% endfor %}) AS "
    "_source({{ column_names | join(', ') }})";
const char *const kTemplateBigqueryUnnest =
    "UNNEST(CAST([{% for row in rows %}STRUCT({{ row | join(', ') }}){{ ', ' if not loop.last }}{% endfor %}] AS "
    "ARRAY<STRUCT<{% for col, col_type in columns %}{{ col }} {{ col_type }}{{ ', ' if not loop.last }}{% endfor "
    "%}>>))";
const char *const kTemplateCastItem = "CAST({{ col }} AS {{ col_type }}) AS {{ alias }}";

namespace {

constexpr size_t kCsvFieldLimit = 131072;

[[noreturn]] void fail(const char *code, const std::string &message, const Value &location) {
  throw shared::UserException(code, message, location);
}

std::string names_list(const std::vector<std::string> &names) {
  ValueList items;
  for (const auto &n : names) items.push_back(Value(n));
  return shared::py_repr(Value(std::move(items)));
}


std::string value_text(const JsonNode &value) {
  switch (value.kind) {
    case JsonNode::Kind::Bool: return value.boolean ? "true" : "false";
    case JsonNode::Kind::Int:
    case JsonNode::Kind::String: return value.text;
    case JsonNode::Kind::Float: return shared::py_repr_float(value.number);
    default: return shared::json_node_to_text(value);
  }
}

// The output form shared by both readers.
InlineSource output_form(const std::vector<std::vector<std::string>> &rows, const std::vector<std::string> &source_columns,
                         const std::vector<datamodel::TypePtr> &column_types, LanguageEnum language) {
  ValueList row_values;
  for (const auto &row : rows) {
    ValueList cells;
    for (const auto &cell : row) cells.push_back(Value(cell));
    row_values.push_back(Value(std::move(cells)));
  }
  ValueList names;
  for (const auto &c : source_columns) names.push_back(Value(sql_name(c, language)));
  const size_t typed = std::min(source_columns.size(), column_types.size());
  InlineSource out;
  if (language == LanguageEnum::BIGQUERY) {
    ValueList pairs;
    for (size_t k = 0; k < typed; ++k)
      pairs.push_back(Value(ValueList{names[k], Value(column_types[k] ? column_types[k]->serialize(language) : "")}));
    out.source = shared::TemplateCompiled(kTemplateBigqueryUnnest)
                     .render({{"rows", Value(std::move(row_values))}, {"columns", Value(std::move(pairs))}});
    for (const auto &c : source_columns) out.items.push_back(SelectItem{c, "", ""});
    return out;
  }
  out.source = shared::TemplateCompiled(kTemplateValuesClause)
                   .render({{"rows", Value(std::move(row_values))}, {"column_names", Value(std::move(names))}});
  for (size_t k = 0; k < typed; ++k)
    out.items.push_back(
        SelectItem{source_columns[k], column_types[k] ? column_types[k]->serialize(language) : "", source_columns[k]});
  return out;
}

}  // namespace

std::string render_select_item(const SelectItem &item, LanguageEnum language) {
  const std::string column = sql_name(item.column, language);
  if (!item.type_text.empty())
    return shared::TemplateCompiled(kTemplateCastItem)
        .render({{"col", Value(column)},
                 {"col_type", Value(item.type_text)},
                 {"alias", Value(sql_name(item.alias.empty() ? item.column : item.alias, language))}});
  if (item.alias.empty() || item.alias == item.column) return column;
  return column + " AS " + sql_name(item.alias, language);
}

std::string escape_sql_value(const JsonNode &value, LanguageEnum language) {
  if (value.kind == JsonNode::Kind::Null) return "NULL";
  return datamodel::sql_literal_string(value_text(value), language);
}

std::vector<std::vector<std::string>> read_csv_records(std::string_view text) {
  enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted, EatCrnl };
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  size_t field_chars = 0;
  State state = State::StartRecord;
  auto save_field = [&] {
    fields.push_back(std::move(field));
    field.clear();
    field_chars = 0;
  };
  auto add = [&](char c) {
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
        [[fallthrough]];
      case State::StartField:
        if (eol || c == '\n' || c == '\r') {
          save_field();
          state = eol ? State::StartRecord : State::EatCrnl;
        } else if (c == '"') {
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
        if (eol) break;
        if (c == '"') state = State::QuoteInQuoted;
        else add(c);
        break;
      case State::QuoteInQuoted:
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
          add(c);
          state = State::InField;
        }
        break;
      case State::EatCrnl:
        if (eol) state = State::StartRecord;
        else if (c != '\n' && c != '\r')
          throw std::runtime_error(
              "new-line character seen in unquoted field - do you need to open the file in universal-newline mode?");
        break;
    }
    if (state == State::StartRecord && eol) {
      records.push_back(std::move(fields));
      fields.clear();
    }
  };
  for (size_t k = 0; k < text.size(); ++k) {
    step(text[k], false);
    if (text[k] == '\n') step('\0', true);
  }
  if (!text.empty() && text.back() != '\n') step('\0', true);
  // Text ended inside a quoted field that spans lines: the field ends there.
  if (state != State::StartRecord) {
    if (!field.empty() || state == State::InQuoted) save_field();
    records.push_back(std::move(fields));
  }
  return records;
}

InlineSource parse_csv_to_source(const std::string &csv_content, const std::vector<std::string> &source_columns,
                                 const std::vector<datamodel::TypePtr> &column_types, const std::string &feature_name,
                                 const Value &location, LanguageEnum language) {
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
  std::vector<std::pair<std::string, size_t>> folded;
  for (size_t k = 0; k < header.size(); ++k) {
    std::string key = shared::unicode::lower(header[k]);
    auto it = std::find_if(folded.begin(), folded.end(), [&](const auto &p) { return p.first == key; });
    if (it != folded.end()) it->second = k;
    else folded.emplace_back(std::move(key), k);
  }
  std::vector<size_t> positions;
  std::vector<std::string> missing;
  for (const auto &column : source_columns) {
    const std::string key = shared::unicode::lower(column);
    auto it = std::find_if(folded.begin(), folded.end(), [&](const auto &p) { return p.first == key; });
    if (it == folded.end()) missing.push_back(column);
    else positions.push_back(it->second);
  }
  if (!missing.empty())
    fail(codes::kCsvMissingColumns,
         "CSV header is missing required columns: " + names_list(missing) + ". Available columns: " + names_list(header),
         location);
  for (size_t r = 1; r < records.size(); ++r)
    if (records[r].size() != header.size())
      fail(codes::kCsvColumnMismatch,
           "CSV row " + std::to_string(r) + " has " + std::to_string(records[r].size()) + " columns, expected " +
               std::to_string(header.size()) + " columns (matching header)",
           location);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(records.size() - 1);
  for (size_t r = 1; r < records.size(); ++r) {
    std::vector<std::string> row;
    for (size_t p : positions) row.push_back(datamodel::sql_literal_string(records[r][p], language));
    rows.push_back(std::move(row));
  }
  return output_form(rows, source_columns, column_types, language);
}

InlineSource parse_json_to_source(const std::string &json_content, const std::vector<std::string> &source_columns,
                                  const std::vector<datamodel::TypePtr> &column_types, const std::string &feature_name,
                                  const Value &location, LanguageEnum language) {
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
  if (data.items.empty())
    fail(codes::kJsonEmptyArray, "JSON array is empty in EXTERNAL_COLUMNS feature " + feature_name, location);
  std::vector<std::pair<std::string, std::string>> keys;  // folded -> last written form
  for (size_t k = 0; k < data.items.size(); ++k) {
    const JsonNode &item = data.items[k];
    if (item.kind != JsonNode::Kind::Object)
      fail(codes::kJsonNotObject,
           "JSON array element " + std::to_string(k) + " must be an object, got " + shared::json_kind_word(item),
           location);
    for (const auto &[key, value] : item.members) {
      std::string folded = shared::unicode::lower(key);
      auto it = std::find_if(keys.begin(), keys.end(), [&](const auto &p) { return p.first == folded; });
      if (it != keys.end()) it->second = key;
      else keys.emplace_back(std::move(folded), key);
    }
  }
  std::vector<std::string> written;
  std::vector<std::string> missing;
  for (const auto &column : source_columns) {
    const std::string folded = shared::unicode::lower(column);
    auto it = std::find_if(keys.begin(), keys.end(), [&](const auto &p) { return p.first == folded; });
    if (it == keys.end()) missing.push_back(column);
    else written.push_back(it->second);
  }
  if (!missing.empty()) {
    std::vector<std::string> available;
    for (const auto &[folded, key] : keys) available.push_back(key);
    std::sort(available.begin(), available.end());
    available.erase(std::unique(available.begin(), available.end()), available.end());
    fail(codes::kJsonMissingKeys,
         "JSON objects are missing required keys: " + names_list(missing) +
             ". Available keys across all objects: " + names_list(available),
         location);
  }
  static const JsonNode kNull;
  std::vector<std::vector<std::string>> rows;
  rows.reserve(data.items.size());
  for (const JsonNode &item : data.items) {
    std::vector<std::string> row;
    for (const auto &key : written) {
      const JsonNode *value = item.find(key);
      row.push_back(escape_sql_value(value ? *value : kNull, language));
    }
    rows.push_back(std::move(row));
  }
  return output_form(rows, source_columns, column_types, language);
}

}  // namespace tarnwick::translator::rewrites
