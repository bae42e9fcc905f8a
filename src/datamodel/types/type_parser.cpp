// Recursive-descent reader of type texts. Nesting is bounded, so hostile
// input ends in a located error rather than a deep stack.
#include "datamodel/types/type_parser.h"

#include <cctype>
#include <map>
#include <string>

#include "datamodel/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

namespace {

// Alternative spellings of scalar names and the canonical name they denote.
const std::map<std::string, std::string, std::less<>> kAliases = {
    {"INT8", "TINYINT"},   {"INT16", "SMALLINT"}, {"INT32", "INT"},    {"INT64", "BIGINT"},
    {"INTEGER", "INT"},    {"FLOAT32", "FLOAT"},  {"FLOAT64", "DOUBLE"}, {"STRING", "VARCHAR"},
    {"STRING_TYPE", "VARCHAR"}, {"BOOL", "BOOLEAN"},
};
// Scalar names of the language that are not DataTypeEnum members.
const char *const kExtraScalars[] = {"HUGEINT", "INT128"};

// Reads one type through a single forward cursor, pos_, over a text it does not own, so that text
// must outlive the parser. parse_all starts parse_type, which calls parse_base, and the two
// recurse through container elements and parse_field. The token helpers skip leading blanks
// themselves, so the grammar methods need not, and a failure leaves by exception with no partial
// type.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // The whole text must be one type: "INT x" reads INT and then fails at position 4 on the rest.
  TypePtr parse_all() {
    TypePtr t = parse_type(0);
    skip_ws();
    if (pos_ != s_.size()) fail("unexpected text");
    return t;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;

  // The position is the zero-based byte offset of the cursor, which may lie past the offending
  // word: an unknown name "FOO" is reported at position 3.
  [[noreturn]] void fail(const std::string &why) const {
    throw shared::UserException(codes::kTypeDeserializationFailed, "Cannot read a type from " + shared::py_repr_str(s_) +
                                                                   ": " + why + " at position " + std::to_string(pos_));
  }

  void skip_ws() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Blanks are consumed even when the answer is false; the character itself is not.
  bool peek(char c) {
    skip_ws();
    return pos_ < s_.size() && s_[pos_] == c;
  }
  bool accept(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  void expect(char c) {
    if (!accept(c)) fail(std::string("expected '") + c + "'");
  }
  static bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // An unquoted word, as written.
  std::string word() {
    skip_ws();
    size_t start = pos_;
    while (pos_ < s_.size() && word_char(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  std::string peek_word() {
    size_t save = pos_;
    std::string w = word();
    pos_ = save;
    return w;
  }
  static std::string upper(std::string w) {
    for (char &c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w;
  }
  // A word or a double-quoted name ("" inside stands for one quote).
  std::string name() {
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == '"') {
      ++pos_;
      std::string out;
      while (true) {
        if (pos_ >= s_.size()) fail("unterminated quoted name");
        char c = s_[pos_++];
        if (c == '"') {
          // Two quotes in a row add one and reading goes on, so "a""b" gives a"b; a lone quote
          // ends the name, which may be empty here, unlike an unquoted one.
          if (pos_ < s_.size() && s_[pos_] == '"') {
            out += '"';
            ++pos_;
            continue;
          }
          return out;
        }
        out += c;
      }
    }
    std::string w = word();
    if (w.empty()) fail("expected a name");
    return w;
  }
  std::optional<int64_t> opt_int() {
    skip_ws();
    size_t start = pos_;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    if (start == pos_) return std::nullopt;
    // Eighteen digits at most keep the value below the int64 limit, so stoll cannot overflow;
    // leading zeros count as digits.
    if (pos_ - start > 18) fail("number too large");
    return std::stoll(std::string(s_.substr(start, pos_ - start)));
  }
  // "#" and a feature name whose parts are joined by "." or ":".
  std::optional<std::string> entity() {
    if (!accept('#')) return std::nullopt;
    std::string out = name();
    while (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == ':')) {
      out += s_[pos_++];
      out += name();
    }
    return out;
  }

  // The outermost type has nesting 0, and 100 is still accepted. Each [] suffix wraps what was
  // read so far, so "INT[][]" becomes an array of arrays of INT.
  TypePtr parse_type(int nesting) {
    if (nesting > kMaxTypeTextDepth) fail("type nested deeper than " + std::to_string(kMaxTypeTextDepth) + " levels");
    TypePtr t = parse_base(nesting);
    while (peek('[')) {
      ++pos_;
      expect(']');
      t = array_of(t);
    }
    return t;
  }

  // Returns the partner of the bracket found, so that a type opened with '<' cannot be closed with
  // ')'.
  char open_bracket() {
    if (accept('<')) return '>';
    if (accept('(')) return ')';
    fail("expected '<' or '('");
  }

  TypePtr parse_base(int nesting) {
    std::string w = upper(word());
    if (w.empty()) fail("expected a type");
    if (w == "ROW" || w == "STRUCT") {
      char close = open_bracket();
      std::vector<RowFieldPtr> fields;
      // An immediate close gives a row without fields; otherwise a field must follow, and another
      // after each comma.
      if (!accept(close)) {
        do fields.push_back(parse_field(nesting)); while (accept(','));
        expect(close);
      }
      return row_of(std::move(fields));
    }
    if (w == "ARRAY" || w == "LIST") {
      char close = open_bracket();
      TypePtr e = parse_type(nesting + 1);
      expect(close);
      return array_of(e);
    }
    if (w == "INDEX") {
      expect('(');
      TypePtr k = parse_type(nesting + 1);
      expect(')');
      return std::make_shared<IndexType>(k);
    }
    if (w == "UNKNOWN") return std::make_shared<UnknownType>();
    if (w == "EMPTY") return std::make_shared<EmptyType>();
    if (w == "DECIMAL" || w == "NUMERIC") {
      auto t = ScalarType::decimal(std::nullopt, std::nullopt);
      if (accept('(')) {
        // Either number may be absent: DECIMAL(10) leaves the scale unset, and plain DECIMAL
        // leaves both unset.
        t->width = opt_int();
        if (accept(',')) t->scale = opt_int();
        expect(')');
      }
      t->entity = entity();
      return t;
    }
    if (w == "TIMESTAMP") {
      auto t = ScalarType::timestamp(std::nullopt, false);
      if (accept('(')) {
        t->precision = opt_int();
        if (!t->precision) fail("expected a precision");
        expect(')');
      }
      // Only looked at first, since the time zone words are optional and any other word must stay
      // unread for the caller.
      std::string next = upper(peek_word());
      if (next == "WITH" || next == "WITHOUT") {
        word();
        if (upper(word()) != "TIME" || upper(word()) != "ZONE") fail("expected TIME ZONE");
        t->with_time_zone = next == "WITH";
      }
      t->entity = entity();
      return t;
    }
    std::string canonical = w;
    if (auto a = kAliases.find(w); a != kAliases.end()) canonical = a->second;
    // Checked before the type is built, so type_family_to_type gets only an enum member's name or
    // one of the extra scalars. INT64 arrives here as BIGINT.
    bool known = shared::enum_find<DataTypeEnum>(canonical).has_value();
    for (const char *extra : kExtraScalars) known = known || canonical == extra;
    if (!known) fail("unknown type name " + shared::py_repr_str(w));
    TypePtr t = type_family_to_type(canonical);
    t->entity = entity();
    return t;
  }

  // "name type", or a type alone (an unnamed field).
  RowFieldPtr parse_field(int nesting) {
    skip_ws();
    size_t save = pos_;
    std::string field_name = name();
    skip_ws();
    bool followed_by_type = pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != '>' && s_[pos_] != ')' &&
                            s_[pos_] != '[' && s_[pos_] != '#' && s_[pos_] != '<' && s_[pos_] != '(';
    if (!followed_by_type) {
      pos_ = save;
      return row_field("", parse_type(nesting + 1));
    }
    return row_field(field_name, parse_type(nesting + 1));
  }
};

}  // namespace

TypePtr deserialize_type(std::string_view text) { return Parser(text).parse_all(); }

}  // namespace tarnwick::datamodel
