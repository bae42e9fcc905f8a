// The display of user errors (see error_display.h).
#include "components/parser/error_display.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "components/parser/utils.h"

namespace tarnwick::parser {

namespace {

constexpr size_t kWindow = 100;       // code points of a long line shown
constexpr size_t kWindowBefore = 40;  // of which before the caret
// Bounds the entries display_expected lists and is also the size a set must exceed before it can
// collapse to "an expression".
constexpr size_t kMaxExpected = 6;

// In UTF-8 the bytes after a character's first have the form 10xxxxxx; masking the top two bits
// picks them out, so counting the other bytes counts code points.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of the code point `n` of `s` from `from` (clamped to `to`).
size_t advance_code_points(std::string_view s, size_t from, size_t to, size_t n) {
  size_t i = from;
  while (i < to && n > 0) {
    // Steps over the lead byte, then over its continuation bytes, so i rests on a character
    // boundary or on `to`. For a two-byte character at offset 0, one step gives 2.
    ++i;
    while (i < to && is_continuation(static_cast<unsigned char>(s[i]))) ++i;
    --n;
  }
  return i;
}

size_t count_code_points(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return n;
}

// Reads the field from either a map or an object record. A missing field leaves v
// default-constructed, and whatever is not an int comes out as nullopt, which makes
// render_user_error drop the location block.
std::optional<int64_t> int_field(const shared::Value &record, const char *name) {
  shared::Value v;
  if (record.is_map()) {
    if (const shared::Value *found = record.as_map().find(name)) v = *found;
  } else if (record.is_object()) {
    v = record.as_object()->get_attr(name).value_or(shared::Value());
  }
  if (!v.is_int()) return std::nullopt;
  return v.as_int();
}

// A missing or non-string extension reads as "", which original_place treats like end of input: a
// position without a width.
std::string string_extension(const shared::UserException &e, const char *name) {
  const shared::Value &ext = e.extensions();
  if (!ext.is_map()) return "";
  const shared::Value *v = ext.as_map().find(name);
  return v != nullptr && v->is_string() ? v->as_string() : "";
}

// "Syntax error at line 1:14 - extraneous input ... (offending symbol: '*')"
// names a place in the cleaned text and repeats what the caret shows: the
// display keeps what the recognizer said, with its expected set readable.
std::string display_message(const shared::UserException &e) {
  std::string message = e.message();
  constexpr std::string_view kPrefix = "Syntax error at line ";
  if (!message.starts_with(kPrefix)) return message;
  const size_t dash = message.find(" - ");
  if (dash == std::string::npos) return message;
  std::string body = message.substr(dash + 3);
  const std::string symbol = string_extension(e, "offending_symbol");
  const std::string suffix = " (offending symbol: '" + symbol + "')";
  // The suffix is rebuilt from the recorded symbol and cut only on an exact match at the end, so a
  // message that merely mentions the symbol stays whole.
  if (!symbol.empty() && body.ends_with(suffix)) body.resize(body.size() - suffix.size());
  const size_t expecting = body.find(" expecting ");
  if (expecting != std::string::npos) {
    // 11 is the length of " expecting " with both spaces. Braces around a set are stripped before
    // display_expected splits it, since they would otherwise stick to the first and last items.
    const size_t from = expecting + 11;
    std::string set = body.substr(from);
    if (set.size() >= 2 && set.front() == '{' && set.back() == '}') set = set.substr(1, set.size() - 2);
    body = body.substr(0, from) + display_expected(set);
  }
  return "Syntax error: " + body;
}

// A half-open range; start == end marks a point such as end of input, which location_block still
// shows as one caret.
struct Place {
  size_t start;  // byte offsets in the original text
  size_t end;
};

// Where (line, column) of the cleaned text, and the offending token that
// starts there, lie in the user's text.
std::optional<Place> original_place(std::string_view original, int64_t line, int64_t column,
                                    const std::string &symbol) {
  if (line < 1 || column < 0) return std::nullopt;
  // Recleans the original to get the offset map. The line and column only fit if this yields the
  // same cleaned text that the error was located in.
  const CleanedQuery cleaned = clean_query_mapped(original);
  const std::string &text = cleaned.text;
  size_t line_start = 0;
  for (int64_t l = 1; l < line; ++l) {
    const size_t nl = text.find('\n', line_start);
    if (nl == std::string::npos) return std::nullopt;
    line_start = nl + 1;
  }
  size_t line_end = text.find('\n', line_start);
  if (line_end == std::string::npos) line_end = text.size();
  // Lines count from 1 and columns from 0, in code points, so the column must be converted to
  // bytes: after a two-byte character, column 1 is byte 2 of the line.
  const size_t start = advance_code_points(text, line_start, line_end, static_cast<size_t>(column));
  const bool at_end = symbol.empty() || symbol == "<EOF>";
  // A token running past its line is cut at the line's end, so the underline stays on one line.
  const size_t end = at_end ? start : std::min(start + symbol.size(), line_end);
  Place place{cleaned.original_offset(start), cleaned.original_offset(end)};
  if (end > start) {
    // The end of the token is the end of its last byte's original character.
    const size_t last = cleaned.original_offset(end - 1);
    // The clean-up may drop characters, so the mapped end alone can miss the token's last
    // character; stepping one code point past that character's start covers it, even when it is
    // multibyte.
    place.end = std::max(place.end, advance_code_points(original, last, original.size(), 1));
    // Dropped brackets or blanks right after the token are not part of it.
    while (place.end > place.start + 1) {
      // Looks at the byte before the exclusive end. The loop keeps at least one byte, so an
      // offending token that is itself a bracket still gets its caret.
      const char c = original[place.end - 1];
      if (c != ')' && c != '(' && c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      --place.end;
    }
  }
  return place;
}

std::string location_block(std::string_view original, const Place &place) {
  const size_t line_start = [&] {
    // The search starts one byte before the place, so a newline at the place itself counts as the
    // end of its line, not as the start of the next. At offset 0 there is no earlier byte, and the
    // line starts at 0.
    const size_t nl = original.rfind('\n', place.start == 0 ? 0 : place.start - 1);
    return place.start == 0 || nl == std::string_view::npos ? 0 : nl + 1;
  }();
  size_t line_end = original.find('\n', place.start);
  if (line_end == std::string_view::npos) line_end = original.size();
  if (line_end > line_start && original[line_end - 1] == '\r') --line_end;
  const size_t line = 1 + static_cast<size_t>(std::count(original.begin(), original.begin() + line_start, '\n'));
  // The place may sit on the line break, beyond a trimmed '\r'; clamping to line_end keeps the
  // subtraction from wrapping and puts the caret just after the text.
  const size_t caret = count_code_points(original.substr(line_start, std::min(place.start, line_end) - line_start));
  const size_t line_points = count_code_points(original.substr(line_start, line_end - line_start));
  size_t width = place.end > place.start
                     ? count_code_points(original.substr(place.start, std::min(place.end, line_end) - place.start))
                     : 0;
  width = std::max<size_t>(width, 1);

  // A long line shows a window around the caret.
  size_t first = 0, last = line_points;
  if (line_points > kWindow) {
    first = caret > kWindowBefore ? caret - kWindowBefore : 0;
    last = std::min(line_points, first + kWindow);
    // Near the line's end the window slides left to stay full. With 120 code points and the caret
    // at 70, first is 30 and last 120, only 90 shown, so first becomes 20.
    if (last - first < kWindow) first = last > kWindow ? last - kWindow : 0;
  }
  const size_t from = advance_code_points(original, line_start, line_end, first);
  const size_t to = advance_code_points(original, line_start, line_end, last);
  const std::string lead = first > 0 ? "..." : "";
  std::string shown = lead + std::string(original.substr(from, to - from)) + (last < line_points ? "..." : "");
  std::string marks(lead.size(), ' ');
  // The padding copies tabs from the shown text, so the caret lines up whatever the terminal's tab
  // width. It starts at `first`, since the part left of the window is not printed.
  for (size_t i = from, n = first; i < to && n < caret; ++n) {
    marks += original[i] == '\t' ? '\t' : ' ';
    i = advance_code_points(original, i, to, 1);
  }
  // Carets stop where the shown text stops, but at least one remains, also when the caret stands
  // at the end of the line.
  width = std::min(width, std::max<size_t>(1, last > caret ? last - caret : 1));
  marks += std::string(width, '^');

  return "  at line " + std::to_string(line) + ", column " + std::to_string(caret + 1) + "\n  " + shown +
         "\n  " + marks + "\n";
}

}  // namespace

std::string display_code(std::string_view code) {
  const size_t slash = code.find('/');
  if (slash == std::string_view::npos) return std::string(code);
  std::string outer(code.substr(0, slash));
  std::string inner(code.substr(slash + 1));
  std::replace(inner.begin(), inner.end(), '_', '-');
  // Underscores change only after the slash; a code without one returned early, unchanged. With
  // nothing after the slash, the part before it is used.
  return inner.empty() ? outer : inner;
}

std::string display_expected(std::string_view expected) {
  // Split "'A', ',', IDENTIFIER": quoted names may hold ", ".
  std::vector<std::string> items;
  size_t i = 0;
  while (i < expected.size()) {
    if (expected[i] == ',' || expected[i] == ' ') {
      ++i;
      continue;
    }
    size_t end;
    if (expected[i] == '\'') {
      // Starting two past the opening quote takes the next character as content, so a quoted quote
      // ''' reads as one item. A later quote closes only at the end or before ", ", and the clamp
      // below covers an item that never closes.
      end = i + 2;
      while (end < expected.size() &&
             !(expected[end] == '\'' && (end + 1 == expected.size() || expected.substr(end + 1, 2) == ", ")))
        ++end;
      end = std::min(end + 1, expected.size());
    } else {
      end = expected.find(", ", i);
      if (end == std::string_view::npos) end = expected.size();
    }
    items.emplace_back(expected.substr(i, end - i));
    i = end;
  }
  bool name = false, number = false;
  std::vector<std::string> shown;
  auto add = [&](const std::string &s) {
    // Repeats are dropped in order of first appearance, so the three numeric classes together give
    // a single "a number".
    if (std::find(shown.begin(), shown.end(), s) == shown.end()) shown.push_back(s);
  };
  for (const std::string &item : items) {
    if (item.starts_with("'")) {
      add(item);
    } else if (item == "IDENTIFIER") {
      name = true;
      add("a name");
    } else if (item == "STRING") {
      add("a string");
    } else if (item == "INTEGER_VALUE" || item == "DECIMAL_VALUE" || item == "DOUBLE_VALUE") {
      number = true;
      add("a number");
    } else if (item == "EOF" || item == "<EOF>") {
      add("end of input");
    }
    // Other token classes are the recognizer's own: not shown.
  }
  // Names and numbers together in a set too long to list stand for any expression; a shorter set
  // is still spelled out.
  if (name && number && shown.size() > kMaxExpected) return "an expression";
  if (shown.empty()) return "something else";
  std::string out;
  const size_t listed = std::min(shown.size(), kMaxExpected);
  for (size_t k = 0; k < listed; ++k) {
    // " or " comes before the last entry only when nothing is cut: three entries give "a, b or c",
    // while nine give six joined by commas and then " or 3 more".
    if (k > 0) out += k + 1 == listed && listed == shown.size() ? " or " : ", ";
    out += shown[k];
  }
  if (listed < shown.size()) out += " or " + std::to_string(shown.size() - listed) + " more";
  return out;
}

// Only the first location is drawn. When it is absent, lacks an integer line or column, or cannot
// be found in the cleaned text, the headline is returned alone, so rendering still gives the code
// and message.
std::string render_user_error(const shared::UserException &error, std::string_view original_text) {
  std::string out = "error " + display_code(error.code()) + ": " + display_message(error) + "\n";
  const shared::Value &locations = error.location();
  if (!locations.is_list() || locations.as_list().empty()) return out;
  const shared::Value &first = locations.as_list().front();
  const std::optional<int64_t> line = int_field(first, "line");
  const std::optional<int64_t> column = int_field(first, "column");
  if (!line || !column) return out;
  const std::optional<Place> place =
      original_place(original_text, *line, *column, string_extension(error, "offending_symbol"));
  if (!place) return out;
  return out + location_block(original_text, *place);
}

}  // namespace tarnwick::parser
