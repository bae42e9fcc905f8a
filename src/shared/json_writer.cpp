// JSON writer for host values (see json_writer.h for the layouts and the
// conversion rules of values that JSON cannot carry).
#include "shared/json_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/temporal.h"

namespace tarnwick::shared {

namespace {

// `s` as a JSON string literal, appended to `out` (json_quote's text).
void append_json_quoted(std::string &out, std::string_view s);

// The host's names of the value kinds that JSON refuses (written as such).
// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') ++i;
  else if (!digits()) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

const char *unwritable_type_name(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Time: return "time";
    case Value::Kind::Interval: return "timedelta";
    case Value::Kind::Decimal: return "Decimal";
    case Value::Kind::Bytes: return "bytes";
    default: return "object";
  }
}

// Calls the zero-argument method `name` of `obj` when it has one.
std::optional<Value> call_method(const HostObject &obj, std::string_view name) {
  std::optional<Value> attr = obj.get_attr(name);
  if (!attr) return std::nullopt;
  if (!attr->is_object() || !attr->as_object() || !attr->as_object()->is_callable()) return std::nullopt;
  return attr->as_object()->call(CallArgs{});
}

class Writer {
 public:
  Writer(JsonStyle style, JsonDecimals decimals)
      : indented_(style != JsonStyle::Compact), sorted_(style == JsonStyle::Standard),
        decimal_numbers_(decimals == JsonDecimals::Number) {}

  // `depth` is the indentation level; `nesting_` counts every active call,
  // conversions of objects included, and bounds the recursion.
  void write(const Value &v, int depth) {
    if (nesting_ >= kMaxJsonDepth)
      throw ApplicationException(codes::VALUE_TOO_DEEP,
                                 "Value nesting exceeds " + std::to_string(kMaxJsonDepth) + " levels");
    ++nesting_;
    struct Leave {
      int &n;
      ~Leave() { --n; }
    } leave{nesting_};
    write_value(v, depth);
  }

  std::string take() { return std::move(out_); }

 private:
  void write_value(const Value &v, int depth) {
    switch (v.kind()) {
      case Value::Kind::Null: out_ += "null"; return;
      case Value::Kind::Bool: out_ += v.as_bool() ? "true" : "false"; return;
      case Value::Kind::Int: out_ += std::to_string(v.as_int()); return;
      case Value::Kind::BigInt: out_ += v.get<BigInt>().text; return;
      case Value::Kind::Float: write_float(v.as_float()); return;
      case Value::Kind::String: append_json_quoted(out_, v.as_string()); return;
      case Value::Kind::List: write_list(v.as_list(), depth); return;
      case Value::Kind::Map: write_map(v.as_map(), depth); return;
      case Value::Kind::Uuid: out_ += json_quote(v.get<Uuid>().str()); return;
      case Value::Kind::Date:
        out_ += json_quote(json_datetime(v.get<Date>().days, 0));
        return;
      case Value::Kind::Timestamp: out_ += json_quote(json_datetime(v.get<Timestamp>().micros)); return;
      case Value::Kind::Object: write_object(v.as_object(), depth); return;
      case Value::Kind::Decimal:
        if (decimal_numbers_) {
          write_decimal(v.get<Decimal>().text);
          return;
        }
        [[fallthrough]];
      default: out_ += json_quote(unwritable_type_name(v.kind())); return;
    }
  }

  void write_float(double d) {
    if (std::isnan(d)) out_ += "NaN";
    else if (std::isinf(d)) out_ += d > 0 ? "Infinity" : "-Infinity";
    else out_ += py_repr_float(d);
  }

  // The decimal's own digits when they are a JSON number; a special value
  // (NaN, Infinity) as the host's float would be written.
  void write_decimal(const std::string &text) {
    if (is_json_number(text)) out_ += text;
    else if (text == "NaN" || text == "sNaN" || text == "-NaN") out_ += "NaN";
    else if (text == "Infinity" || text == "Inf") out_ += "Infinity";
    else if (text == "-Infinity" || text == "-Inf") out_ += "-Infinity";
    else out_ += json_quote(text);
  }

  void newline(int depth) {
    out_ += '\n';
    out_.append(static_cast<size_t>(depth) * 4, ' ');
  }

  void write_list(const ValueList &items, int depth) {
    if (items.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out_ += indented_ ? "," : ", ";
      if (indented_) newline(depth + 1);
      write(items[i], depth + 1);
    }
    if (indented_) newline(depth);
    out_ += ']';
  }

  void write_map(const ValueMap &map, int depth) {
    if (map.empty()) {
      out_ += "{}";
      return;
    }
    std::vector<const ValueMap::Entry *> entries;
    entries.reserve(map.size());
    for (const auto &e : map) entries.push_back(&e);
    // UTF-8 byte order is code-point order, which is how the host sorts keys.
    if (sorted_)
      std::stable_sort(entries.begin(), entries.end(),
                       [](const auto *a, const auto *b) { return a->first < b->first; });
    out_ += '{';
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i) out_ += indented_ ? "," : ", ";
      if (indented_) newline(depth + 1);
      append_json_quoted(out_, entries[i]->first);
      out_ += ": ";
      write(entries[i]->second, depth + 1);
    }
    if (indented_) newline(depth);
    out_ += '}';
  }

  void write_object(const Value::ObjectPtr &obj, int depth) {
    if (!obj) {
      out_ += "null";
      return;
    }
    if (const std::string *s = obj->string_value()) {
      out_ += json_quote(*s);
      return;
    }
    // A type error inside a conversion method writes the type's name instead,
    // as the host's encoder does.
    try {
      for (const char *method : {"to_dict", "model_dump", "to_json"}) {
        if (std::optional<Value> converted = call_method(*obj, method)) {
          write(*converted, depth);  // written in the object's place
          return;
        }
      }
    } catch (const TypeError &) {
    }
    out_ += json_quote(obj->type_name());
  }

  bool indented_;
  bool sorted_;
  bool decimal_numbers_;
  int nesting_ = 0;
  std::string out_;
};

}  // namespace

namespace {

void append_json_quoted(std::string &out, std::string_view s) {
  out += '"';
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    // Printable ASCII other than the quote and the backslash is copied as a run.
    size_t run = i;
    while (run < s.size()) {
      const unsigned char r = static_cast<unsigned char>(s[run]);
      if (r < 0x20 || r >= 0x7F || r == '"' || r == '\\') break;
      ++run;
    }
    if (run != i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == s.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
      continue;
    }
    size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t cp = 0;
    bool valid = len != 0 && i + len <= s.size();
    if (valid) {
      cp = c & (0x7F >> len);
      for (size_t k = 1; k < len && valid; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        valid = (cc & 0xC0) == 0x80;
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (!valid) {
      // A stray byte is written as the host writes a surrogate-escaped byte.
      std::snprintf(buf, sizeof buf, "\\udc%02x", c);
      out += buf;
      ++i;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      uint32_t v = cp - 0x10000;
      std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", cp);
    }
    out += buf;
  }
  out += '"';
}

}  // namespace

std::string json_quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_json_quoted(out, s);
  return out;
}

std::string to_json(const Value &value, JsonStyle style, JsonDecimals decimals) {
  Writer w(style, decimals);
  w.write(value, 0);
  return w.take();
}

}  // namespace tarnwick::shared
