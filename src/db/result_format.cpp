// Result rendering for the command-line tool.
#include "db/result_format.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace tarnwick::db {

using shared::Value;

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
  // Moves day zero to 0000-03-01, so the leap day falls at the end of the counted year and month
  // lengths need no leap test. For day 0: z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10,
  // giving 1970-01-01.
  z += 719468;
  // Division truncates toward zero, so a negative z is lowered by 146096 first to round down. That
  // keeps doe within 0..146096, as its unsigned type requires.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days already passed, so that dividing by 365 gives the year. The last term
  // matters only on the final day of an era: doe 146096 becomes 145999 and yields 399, where
  // 146000 would yield 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, each run of five months has 153 days, which lets one linear formula give the
  // month; mp 0 is March and 11 is February.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted in the year that began the March before.
  y += (m <= 2);
}

std::string date_text(int64_t days) {
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02u-%02u", y, m, d);
  return buf;
}

// Expects a count that is not negative; the timestamp and interval callers settle the sign
// beforehand. Hours do not wrap at 24, so an interval of 90000000000 micros reads 25:00:00.
std::string time_text(int64_t micros) {
  int64_t secs = micros / 1000000, frac = micros % 1000000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, secs / 3600, (secs / 60) % 60,
                secs % 60);
  std::string out = buf;
  if (frac) {
    // Padding to six digits keeps the leading zeros before the trailing ones are trimmed: 1050000
    // micros gives 00:00:01.05. As frac is not zero, trimming stops before the point.
    std::snprintf(buf, sizeof buf, ".%06" PRId64, frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out;
}

std::string timestamp_text(const shared::Timestamp &ts) {
  int64_t days = ts.micros / 86400000000LL;
  int64_t rem = ts.micros % 86400000000LL;
  // Borrows a day for times before 1970, because the remainder takes the sign of the dividend. At
  // -1 micros, day 0 and rest -1 become day -1 and 86399999999: 1969-12-31 23:59:59.999999.
  if (rem < 0) {
    rem += 86400000000LL;
    --days;
  }
  return date_text(days) + " " + time_text(rem) + (ts.with_time_zone ? "+00" : "");
}

// Leaves out zero units and gives each its own sign: 14 months and 3 days read "1 year 2 months 3
// days", -14 months "-1 year -2 months".
std::string interval_text(const shared::Interval &iv) {
  std::vector<std::string> parts;
  auto unit = [&](int64_t n, const char *name) {
    if (n) parts.push_back(std::to_string(n) + " " + name + (n == 1 || n == -1 ? "" : "s"));
  };
  unit(iv.months / 12, "year");
  unit(iv.months % 12, "month");
  unit(iv.days, "day");
  std::string out;
  for (const auto &p : parts) out += (out.empty() ? "" : " ") + p;
  // An interval with no other part still prints its time, so zero reads 00:00:00 and not an empty
  // string.
  if (iv.micros || parts.empty()) {
    int64_t micros = iv.micros;
    std::string sign = micros < 0 ? "-" : "";
    if (micros < 0) micros = -micros;
    out += (out.empty() ? "" : " ") + sign + time_text(micros);
  }
  return out;
}

// Tries growing precision until the text parses back to the same double, so 0.1 prints as 0.1.
// Seventeen digits suffice for a finite double; NaN equals nothing, so it runs through the loop
// and keeps the last text.
std::string float_text(double d) {
  char buf[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return buf;
}

// Recurses through lists and maps and hands scalars back to cell_text, which in turn sends lists
// and maps here. Strings are quoted only inside a container, so a list holding a and null reads
// ['a', NULL]; quotes within a string are not escaped.
std::string nested_text(const Value &v, bool quote_strings) {
  switch (v.kind()) {
    case Value::Kind::String: return quote_strings ? "'" + v.as_string() + "'" : v.as_string();
    case Value::Kind::List: {
      std::string out = "[";
      bool first = true;
      for (const auto &item : v.as_list()) {
        out += (first ? "" : ", ") + nested_text(item, true);
        first = false;
      }
      return out + "]";
    }
    case Value::Kind::Map: {
      std::string out = "{";
      bool first = true;
      for (const auto &[k, item] : v.as_map()) {
        out += (first ? "'" : ", '") + k + "': " + nested_text(item, true);
        first = false;
      }
      return out + "}";
    }
    default: return cell_text(v);
  }
}

nlohmann::ordered_json to_json(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.as_bool();
    case Value::Kind::Int: return v.as_int();
    case Value::Kind::Float: return v.as_float();
    case Value::Kind::String: return v.as_string();
    case Value::Kind::List: {
      auto out = nlohmann::ordered_json::array();
      for (const auto &item : v.as_list()) out.push_back(to_json(item));
      return out;
    }
    case Value::Kind::Map: {
      auto out = nlohmann::ordered_json::object();
      for (const auto &[k, item] : v.as_map()) out[k] = to_json(item);
      return out;
    }
    // Kinds without a JSON counterpart, such as dates, decimals and big integers, become JSON
    // strings, which keeps a decimal's digits from being rounded to a double.
    default: return cell_text(v);
  }
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so a two-byte é takes one
// column. Double-width and combining characters also count as one each.
size_t display_width(const std::string &s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string cell_text(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "NULL";
    case Value::Kind::Bool: return v.as_bool() ? "true" : "false";
    case Value::Kind::Int: return std::to_string(v.as_int());
    case Value::Kind::Float: return float_text(v.as_float());
    case Value::Kind::String: return v.as_string();
    case Value::Kind::List:
    case Value::Kind::Map: return nested_text(v, false);
    case Value::Kind::Object: return v.as_object()->str();
    case Value::Kind::Date: return date_text(v.get<shared::Date>().days);
    case Value::Kind::Time: return time_text(v.get<shared::Time>().micros);
    case Value::Kind::Timestamp: return timestamp_text(v.get<shared::Timestamp>());
    case Value::Kind::Interval: return interval_text(v.get<shared::Interval>());
    case Value::Kind::Decimal: return v.get<shared::Decimal>().text;
    case Value::Kind::BigInt: return v.get<shared::BigInt>().text;
    case Value::Kind::Uuid: return v.get<shared::Uuid>().str();
    case Value::Kind::Bytes: {
      std::string out;
      char buf[8];
      for (unsigned char c : v.get<shared::Bytes>().data) {
        // The backslash is escaped too, as \x5C, so a literal one cannot be mistaken for the start
        // of an escape. Bytes 41 00 read A\x00.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
          out += static_cast<char>(c);
        } else {
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        }
      }
      return out;
    }
  }
  return "";
}

// Renders every cell once, keeping the texts, because column widths must be final before the first
// rule is drawn. Needs one type per column and at least one value per column in each row.
std::string format_table(const QueryResult &result) {
  size_t ncols = result.columns.size();
  std::vector<std::vector<std::string>> cells;
  std::vector<size_t> widths(ncols, 0);
  for (size_t c = 0; c < ncols; ++c)
    widths[c] = std::max(display_width(result.columns[c]), display_width(result.column_types[c]));
  for (const auto &row : result.rows) {
    std::vector<std::string> texts;
    for (size_t c = 0; c < ncols; ++c) {
      texts.push_back(cell_text(row[c]));
      widths[c] = std::max(widths[c], display_width(texts.back()));
    }
    cells.push_back(std::move(texts));
  }
  std::ostringstream out;
  auto rule = [&] {
    out << '+';
    for (size_t c = 0; c < ncols; ++c) out << std::string(widths[c] + 2, '-') << '+';
    out << '\n';
  };
  auto line = [&](const std::vector<std::string> &texts, const std::vector<bool> &right) {
    out << '|';
    for (size_t c = 0; c < ncols; ++c) {
      // Cannot go below zero, since widths already covers the names, types and cells; the
      // subtraction is unsigned.
      std::string pad(widths[c] - display_width(texts[c]), ' ');
      out << ' ' << (right[c] ? pad + texts[c] : texts[c] + pad) << " |";
    }
    out << '\n';
  };
  std::vector<bool> left(ncols, false), numeric(ncols, false);
  for (size_t c = 0; c < ncols; ++c) {
    const auto &t = result.column_types[c];
    // Keeps nested types to the left although their names may contain INT, as in INTEGER[] or
    // STRUCT(a INTEGER). DECIMAL(18,3) also has a parenthesis and is let through.
    if (t.find_first_of("[(") != std::string::npos && t.rfind("DECIMAL", 0) != 0) continue;
    numeric[c] = t.find("INT") != std::string::npos || t == "DOUBLE" || t == "FLOAT" ||
                 t.rfind("DECIMAL", 0) == 0;
  }
  rule();
  line(result.columns, left);
  line(result.column_types, left);
  rule();
  for (const auto &row : cells) line(row, numeric);
  rule();
  out << result.rows.size() << (result.rows.size() == 1 ? " row\n" : " rows\n");
  return out.str();
}

std::string format_csv(const QueryResult &result) {
  auto field = [](const std::string &s) {
    // Only a field with a comma, quote or line break is quoted, with inner quotes doubled: a"b
    // becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += (c == '"') ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  std::ostringstream out;
  for (size_t c = 0; c < result.columns.size(); ++c) out << (c ? "," : "") << field(result.columns[c]);
  out << "\r\n";
  for (const auto &row : result.rows) {
    // Null is tested before cell_text, which would write the word NULL. An empty string gives the
    // same empty field as a null.
    for (size_t c = 0; c < row.size(); ++c) out << (c ? "," : "") << (row[c].is_null() ? "" : field(cell_text(row[c])));
    out << "\r\n";
  }
  return out.str();
}

std::string format_json(const QueryResult &result) {
  auto rows = nlohmann::ordered_json::array();
  for (const auto &row : result.rows) {
    auto obj = nlohmann::ordered_json::object();
    // Assigning by name keeps the column order, but columns sharing a name collapse into one key
    // holding the last value.
    for (size_t c = 0; c < row.size(); ++c) obj[result.columns[c]] = to_json(row[c]);
    rows.push_back(std::move(obj));
  }
  // No rows give an empty array. The library's dump throws when a string is not valid UTF-8.
  return rows.dump(2) + "\n";
}

}  // namespace tarnwick::db
