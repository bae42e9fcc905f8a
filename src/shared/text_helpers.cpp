// Text helpers (see text_helpers.h).
#include "shared/text_helpers.h"

#include <regex>

#include "shared/exceptions.h"

namespace tarnwick::shared {

namespace {

// Byte length of the UTF-8 character starting at s[i] (1 for a stray byte).
size_t char_len(std::string_view s, size_t i) {
  // Only the lead byte decides the length: 0xE2 >> 4 is 14, so it announces 3 bytes.
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence that would run past the end counts as one byte, so a caller stepping by this length
  // advances by at least one and stays inside the text.
  return i + len <= s.size() ? len : 1;
}

// The pieces are views into `s`, so the text must outlive them and stay unmodified while they are
// in use.
std::vector<std::string_view> split_chars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = char_len(s, i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// LIKE patterns made of plain characters, "." and "%" are matched here
// without backtracking recursion; std::regex recurses per character and
// would overflow the stack on long texts.
bool simple_like_pattern(std::string_view pattern) {
  static constexpr std::string_view meta = "\\^$|?*+()[]{}";
  return pattern.find_first_of(meta) == std::string_view::npos;
}

// Greedy match that remembers just the latest "%". On a mismatch that wildcard takes one more
// character and the pattern restarts behind it. "a%c" on "abcc": "%" first takes nothing, then
// "b"; "c" matches but text is left over, so it takes "bc" and the last "c" ends the match.
bool match_simple(std::string_view pattern, std::string_view content) {
  auto p = split_chars(pattern), c = split_chars(content);
  size_t pi = 0, ci = 0, star_p = std::string_view::npos, star_c = 0;
  auto single = [&](size_t a, size_t b) { return p[a] == "." ? c[b] != "\n" : p[a] == c[b]; };
  while (ci < c.size()) {
    if (pi < p.size() && p[pi] == "%") {
      star_p = pi++;
      star_c = ci;
    } else if (pi < p.size() && single(pi, ci)) {
      ++pi;
      ++ci;
    } else if (star_p != std::string_view::npos && c[star_c] != "\n") {
      // The wildcard takes one more character (never a line feed).
      pi = star_p + 1;
      ci = ++star_c;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == "%") ++pi;
  // A trailing "%" may stand for nothing, so "ab%" matches "ab"; anything else left in the pattern
  // is a mismatch.
  return pi == p.size();
}

}  // namespace

std::string replace_at_start(std::string_view original_str, std::string_view string_to_replace,
                             std::string_view replacement) {
  // substr clamps, so a text shorter than the prefix just compares unequal. An empty prefix
  // matches every text and puts the replacement in front.
  if (original_str.substr(0, string_to_replace.size()) != string_to_replace) return std::string(original_str);
  return std::string(replacement) + std::string(original_str.substr(string_to_replace.size()));
}

std::string replace_multiple(std::string_view original_str, const std::vector<std::string> &strings_to_replace,
                             std::string_view replace_by) {
  std::string current(original_str);
  // Each needle searches the result of the previous one, so order matters: "a" with needles "a",
  // "b" and replacement "bb" becomes "bb", then "bbbb".
  for (const std::string &needle : strings_to_replace) {
    std::string out;
    // An empty needle is found at every position without moving `pos`, so the search loop below
    // would not end. Here "ab" with "-" gives "-a-b-".
    if (needle.empty()) {
      for (std::string_view ch : split_chars(current)) {
        out += replace_by;
        out += ch;
      }
      out += replace_by;
    } else {
      size_t pos = 0;
      // The search resumes behind the hit in the old text, so inserted text is not searched again
      // for the same needle.
      for (size_t hit; (hit = current.find(needle, pos)) != std::string::npos; pos = hit + needle.size()) {
        out.append(current, pos, hit - pos);
        out += replace_by;
      }
      out.append(current, pos);
    }
    current = std::move(out);
  }
  return current;
}

std::string replace_multiple_at_start(std::string_view original_str,
                                      const std::vector<std::string> &strings_to_replace,
                                      std::string_view replace_by) {
  std::string current(original_str);
  for (const std::string &prefix : strings_to_replace) current = replace_at_start(current, prefix, replace_by);
  return current;
}

bool is_like(std::string_view pattern, std::string_view content) {
  if (simple_like_pattern(pattern)) return match_simple(pattern, content);
  // std::regex recurses once per matched character; past this length a
  // pattern with other regular-expression syntax is refused rather than
  // risking the stack.
  constexpr size_t kMaxRegexContent = 4096;
  if (content.size() > kMaxRegexContent)
    throw ValueError("LIKE pattern with regular-expression syntax on a text longer than " +
                     std::to_string(kMaxRegexContent) + " bytes");
  std::string re = "^";
  // Everything but "%" is copied unescaped and keeps its regular-expression meaning: "a%[0-9]"
  // becomes "^a(.*)[0-9]$".
  for (char ch : pattern) re += ch == '%' ? std::string("(.*)") : std::string(1, ch);
  re += "$";
  try {
    return std::regex_search(std::string(content), std::regex(re));
  } catch (const std::regex_error &e) {
    throw ValueError(std::string("invalid LIKE pattern: ") + e.what());
  }
}

std::string transform_outside_quotes(std::string_view text,
                                     const std::function<std::string(std::string_view)> &transform) {
  std::string out;
  bool in_single = false, in_backtick = false;
  for (std::string_view ch : split_chars(text)) {
    // Inside one kind of quote the other kind is ordinary text. A doubled '' closes and reopens
    // the quote, so it passes through unchanged.
    if (ch == "'" && !in_backtick) {
      out += ch;
      in_single = !in_single;
    } else if (ch == "`" && !in_single) {
      out += ch;
      in_backtick = !in_backtick;
    } else if (in_single || in_backtick) {
      out += ch;
    } else {
      out += transform(ch);
    }
  }
  return out;
}

std::optional<double> parse_duration(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  // Digits are required before the point and after it, so ".5s" and "5.s" are refused, as is a
  // sign.
  if (!digits()) return std::nullopt;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return std::nullopt;
  }
  std::string number(s.substr(0, i));
  std::string_view unit = s.substr(i);
  static const std::pair<std::string_view, double> factors[] = {
      {"ms", 0.001}, {"s", 1.0}, {"m", 60.0}, {"h", 3600.0}, {"d", 86400.0}};
  // The whole rest must equal a unit, so "10" and "5m30s" give nullopt. For "1.5h" the number is
  // "1.5" and the rest "h": 1.5 * 3600 = 5400.
  for (const auto &[name, factor] : factors)
    if (unit == name) return std::stod(number) * factor;
  return std::nullopt;
}

}  // namespace tarnwick::shared
