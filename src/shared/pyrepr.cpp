// Python printed forms (repr/str) of host values.
#include "shared/pyrepr.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/temporal.h"
#include "shared/unicode_printable.h"

namespace tarnwick::shared {

namespace {

// Decodes one UTF-8 code point; invalid bytes come back as themselves.
uint32_t decode_utf8(std::string_view s, size_t &i, bool &valid) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  valid = true;
  // The lead byte's high bits give the sequence length. 0 marks a byte that cannot start a
  // sequence, such as a stray continuation byte 0x80 to 0xBF.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    valid = false;
    ++i;
    return c;
  }
  // Keeps the payload bits of the lead byte: the mask is 0x1F for length 2, 0x0F for 3 and 0x07
  // for 4. The bytes C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9.
  uint32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      valid = false;
      // Steps over the lead byte alone, so the bytes after it are decoded afresh and a valid
      // character among them is not lost.
      ++i;
      return c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

// Python's str.isprintable(), from the generated table of refused ranges.
bool is_printable(uint32_t cp) {
  const auto &table = unicode_tables::kNonPrintable;
  // Finds the first range that starts after cp; the one before it is then the only range that can
  // hold cp. This needs the table sorted by `first`, with no overlaps.
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](uint32_t c, const unicode_tables::CodePointRange &r) { return c < r.first; });
  if (it == std::begin(table)) return true;
  --it;
  return cp > it->last;
}

std::string repr_depth(const Value &v, int depth);

}  // namespace

namespace {

// Printable ASCII is written as it is but for the quote and the backslash:
// the common case of names, kept off the code-point path.
bool append_plain_ascii_repr(std::string &out, std::string_view s, char quote) {
  // The whole text is checked before anything is written, so a false return leaves `out` as it was
  // and the caller can still append the slow form.
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
  out.reserve(out.size() + s.size() + 2);
  out += quote;
  for (char c : s) {
    if (c == quote || c == '\\') out += '\\';
    out += c;
  }
  out += quote;
  return true;
}

}  // namespace

std::string py_repr_str(std::string_view s) {
  bool has_single = s.find('\'') != std::string_view::npos;
  bool has_double = s.find('"') != std::string_view::npos;
  // Double quotes are used only when the text has a single quote and no double one: it's prints as
  // "it's". With both present, single quotes enclose the text and its own single quotes are
  // escaped.
  char quote = (has_single && !has_double) ? '"' : '\'';
  {
    std::string plain;
    if (append_plain_ascii_repr(plain, s, quote)) return plain;
  }
  std::string out(1, quote);
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    bool valid;
    uint32_t cp = decode_utf8(s, i, valid);
    if (!valid) {
      std::snprintf(buf, sizeof buf, "\\udc%02x", cp & 0xFF);  // surrogateescape form
      out += buf;
      continue;
    }
    if (cp == static_cast<uint32_t>(quote) || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (is_printable(cp)) {
      // Copies the source bytes from start to i, so the code point need not be encoded again.
      out.append(s.substr(start, i - start));
    } else if (cp < 0x100) {
      std::snprintf(buf, sizeof buf, "\\x%02x", cp);
      out += buf;
    } else if (cp < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04x", cp);
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", cp);
      out += buf;
    }
  }
  out += quote;
  return out;
}

std::string py_repr_bytes(std::string_view b) {
  bool has_single = b.find('\'') != std::string_view::npos;
  bool has_double = b.find('"') != std::string_view::npos;
  char quote = (has_single && !has_double) ? '"' : '\'';
  std::string out = "b";
  out += quote;
  char buf[8];
  // Read as unsigned, so that bytes from 0x80 up reach the hex branch and print as two digits
  // rather than sign-extended.
  for (unsigned char c : b) {
    if (c == static_cast<unsigned char>(quote) || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

std::string py_repr_float(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  // -0.0 compares equal to 0, so only the sign bit tells the two apart.
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  // Shortest round-trip digits and decimal exponent, then Python's layout:
  // scientific when the exponent is < -4 or >= 16, positional otherwise.
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as d, and no terminator,
  // hence the end taken from res.ptr. 1234.5 gives "1.2345e+03", so digits is "12345" and exp is
  // 3.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  int exp = std::stoi(sci.substr(e + 1));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string out;
  // The exponent is written with its sign and at least two digits: 0.00001 gives "1e-05", and
  // 1.5e16 gives "1.5e+16".
  if (exp < -4 || exp >= 16) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    out += ebuf;
  } else if (exp < 0) {
    // 0.00123 has digits "123" and exp -3, so two zeros follow the point.
    out = "0." + std::string(-exp - 1, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exp + 1) {
    // All digits lie before the point: 1500 has digits "15" and exp 3, so two zeros fill it up and
    // ".0" marks it as a float.
    out = digits + std::string(exp + 1 - digits.size(), '0') + ".0";
  } else {
    // The point goes after exp + 1 digits: "12345" with exp 3 gives "1234.5".
    out = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
  }
  return neg ? "-" + out : out;
}

namespace {

std::string repr_depth(const Value &v, int depth) {
  // The outermost value has depth 0, so an item at depth 200 still prints and one at 201 throws,
  // whether scalar or container.
  if (depth > kMaxValueDepth)
    throw ApplicationException(codes::VALUE_TOO_DEEP, "Value nesting exceeds " + std::to_string(kMaxValueDepth) +
                                                     " levels");
  switch (v.kind()) {
    case Value::Kind::Null: return "None";
    case Value::Kind::Bool: return v.as_bool() ? "True" : "False";
    case Value::Kind::Int: return std::to_string(v.as_int());
    case Value::Kind::Float: return py_repr_float(v.as_float());
    case Value::Kind::String: return py_repr_str(v.as_string());
    case Value::Kind::List: {
      std::string out = "[";
      bool first = true;
      for (const auto &item : v.as_list()) {
        if (!first) out += ", ";
        out += repr_depth(item, depth + 1);
        first = false;
      }
      return out + "]";
    }
    case Value::Kind::Map: {
      std::string out = "{";
      bool first = true;
      for (const auto &[k, item] : v.as_map()) {
        if (!first) out += ", ";
        out += py_repr_str(k) + ": " + repr_depth(item, depth + 1);
        first = false;
      }
      return out + "}";
    }
    case Value::Kind::Object: return v.as_object() ? v.as_object()->repr() : "None";
    case Value::Kind::Decimal: return "Decimal(" + py_repr_str(v.get<Decimal>().text) + ")";
    case Value::Kind::BigInt: return v.get<BigInt>().text;
    case Value::Kind::Uuid: return "UUID(" + py_repr_str(v.get<Uuid>().str()) + ")";
    case Value::Kind::Date: return py_repr_date(v.get<Date>());
    case Value::Kind::Time: return py_repr_time(v.get<Time>());
    case Value::Kind::Timestamp: return py_repr_timestamp(v.get<Timestamp>());
    case Value::Kind::Interval: return py_repr_interval(v.get<Interval>());
    case Value::Kind::Bytes: return py_repr_bytes(v.get<Bytes>().data);
    // py_str in turn falls back to py_repr, so a kind needs its own case in at least one of the
    // two; otherwise they would call each other without end, with depth restarting at 0.
    default: return py_str(v);
  }
}

}  // namespace

std::string py_repr(const Value &v) { return repr_depth(v, 0); }

std::string py_repr_type(const Value &v) { return "<class '" + host_class_name(v) + "'>"; }

// Differs from py_repr only for the kinds cased here. A string prints bare on its own but quoted
// inside a list or map, since containers go through py_repr.
std::string py_str(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::String: return v.as_string();
    case Value::Kind::Object: return v.as_object() ? v.as_object()->str() : "None";
    case Value::Kind::Decimal: return v.get<Decimal>().text;
    case Value::Kind::Uuid: return v.get<Uuid>().str();
    default: break;
  }
  switch (v.kind()) {
    case Value::Kind::Date: return py_str_date(v.get<Date>());
    case Value::Kind::Time: return py_str_time(v.get<Time>());
    case Value::Kind::Timestamp: return py_str_timestamp(v.get<Timestamp>());
    case Value::Kind::Interval: return py_str_interval(v.get<Interval>());
    default: break;
  }
  return py_repr(v);
}

std::string py_repr_set(std::vector<std::string> members) {
  // An empty pair of braces would read as a Python dict.
  if (members.empty()) return "set()";
  // Byte order of UTF-8 text is code-point order.
  std::sort(members.begin(), members.end());
  // unique drops only adjacent equals, so it relies on the sort before it: b, a, b prints as {'a',
  // 'b'}.
  members.erase(std::unique(members.begin(), members.end()), members.end());
  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) out += ", ";
    out += py_repr_str(members[i]);
  }
  return out + "}";
}

std::string py_repr_str_list(const std::vector<std::string> &items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    const std::string &s = items[i];
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    // Plain items are written straight into `out`; a refused one has added nothing, so py_repr_str
    // supplies the whole item, quotes included.
    if (!append_plain_ascii_repr(out, s, has_single && !has_double ? '"' : '\'')) out += py_repr_str(s);
  }
  out += ']';
  return out;
}

std::string py_repr_dict_keys(const std::vector<std::string> &keys) { return "dict_keys(" + py_repr_str_list(keys) + ")"; }

}  // namespace tarnwick::shared
