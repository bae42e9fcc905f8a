// Python printed forms (repr/str) of host values.
#include "shared/pyrepr.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/error_codes.h"
#include "shared/exceptions.h"

namespace tarnwick::shared {

namespace {

// Decodes one UTF-8 code point; invalid bytes come back as themselves.
uint32_t decode_utf8(std::string_view s, size_t &i, bool &valid) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  valid = true;
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    valid = false;
    ++i;
    return c;
  }
  uint32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      valid = false;
      ++i;
      return c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

// Python's str.isprintable() for the code points the engine meets: control
// characters, C1 controls, the no-break space, separators and surrogates are
// not printable.
bool is_printable(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0)) return false;
  if (cp == 0xAD) return false;
  if (cp == 0x2028 || cp == 0x2029 || (cp >= 0x2000 && cp <= 0x200F) || cp == 0x202F || cp == 0x205F ||
      cp == 0x3000 || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || cp == 0x1680)
    return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
  return true;
}

std::string repr_depth(const Value &v, int depth);

}  // namespace

std::string py_repr_str(std::string_view s) {
  bool has_single = s.find('\'') != std::string_view::npos;
  bool has_double = s.find('"') != std::string_view::npos;
  char quote = (has_single && !has_double) ? '"' : '\'';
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

std::string py_repr_float(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  // Shortest round-trip digits and decimal exponent, then Python's layout:
  // scientific when the exponent is < -4 or >= 16, positional otherwise.
  char buf[64];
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
  if (exp < -4 || exp >= 16) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    out += ebuf;
  } else if (exp < 0) {
    out = "0." + std::string(-exp - 1, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exp + 1) {
    out = digits + std::string(exp + 1 - digits.size(), '0') + ".0";
  } else {
    out = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
  }
  return neg ? "-" + out : out;
}

namespace {

std::string repr_depth(const Value &v, int depth) {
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
    case Value::Kind::Object: return v.as_object()->repr();
    case Value::Kind::Decimal: return "Decimal(" + py_repr_str(v.get<Decimal>().text) + ")";
    case Value::Kind::BigInt: return v.get<BigInt>().text;
    case Value::Kind::Uuid: return "UUID(" + py_repr_str(v.get<Uuid>().str()) + ")";
    default: return py_str(v);
  }
}

}  // namespace

std::string py_repr(const Value &v) { return repr_depth(v, 0); }

std::string py_str(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::String: return v.as_string();
    case Value::Kind::Object: return v.as_object()->str();
    case Value::Kind::Decimal: return v.get<Decimal>().text;
    case Value::Kind::Uuid: return v.get<Uuid>().str();
    default: break;
  }
  if (v.kind() == Value::Kind::Date || v.kind() == Value::Kind::Time || v.kind() == Value::Kind::Timestamp ||
      v.kind() == Value::Kind::Interval || v.kind() == Value::Kind::Bytes) {
    // Temporal and byte values print as the database shows them; the
    // printed-forms module refines these to Python's datetime forms.
    return "<" + std::to_string(static_cast<int>(v.kind())) + ">";
  }
  return py_repr(v);
}

}  // namespace tarnwick::shared
