// Path and page-text rules of the documentation registry.
#include "components/registry/docs/text_rules.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

#include "shared/unicode_tables.h"

namespace tarnwick::registry::docs {

namespace uc = tarnwick::shared::unicode;

namespace {

// Derives what the registry needs from a source file's path and text. relative_text is the base of
// the path rules: should_skip_path works on its result, and strip_source_prefix and
// extract_display_order take such relative text. read_source_text delivers checked UTF-8 with LF
// line ends, which extract_category relies on when it looks for "---" and a line feed. The
// functions share no state, and failures are raised as DocsSourceError.
constexpr std::string_view kSourcePrefixes[] = {"authored/", "generated/"};

}  // namespace

// The parts are views into `text`, which must outlive them. "/a//b/./c" gives "/", "a", "b", "c".
std::vector<std::string_view> split_path_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  if (!text.empty() && text[0] == '/') {
    parts.push_back(text.substr(0, 1));
    i = 1;
  }
  while (i <= text.size()) {
    size_t slash = text.find('/', i);
    if (slash == std::string_view::npos) slash = text.size();
    std::string_view part = text.substr(i, slash - i);
    if (!part.empty() && part != ".") parts.push_back(part);
    i = slash + 1;
  }
  return parts;
}

namespace {

// re's "^(\d+)-" on `text`: the value of the digits, or nothing.
std::optional<int64_t> numeric_prefix(std::string_view text) {
  int64_t value = 0;
  size_t i = 0;
  size_t digits = 0;
  bool overflow = false;
  while (i < text.size()) {
    char32_t cp;
    const size_t len = uc::decode_utf8(text, i, cp);
    const int d = len ? uc::decimal_value(cp) : -1;
    if (d < 0) break;
    // Tests before multiplying, since signed overflow is undefined. The scan goes on after an
    // overflow because only a "-" behind the digits makes them a prefix: a long digit run without
    // one is no error.
    if (value > (std::numeric_limits<int64_t>::max() - d) / 10) overflow = true;
    if (!overflow) value = value * 10 + d;
    ++digits;
    i += len;
  }
  if (digits == 0 || i >= text.size() || text[i] != '-') return std::nullopt;
  if (overflow) throw DocsSourceError("numeric prefix of '" + std::string(text) + "' is too large");
  return value;
}

// The end of the text and an undecodable byte both count as no word character.
bool is_word_at(std::string_view s, size_t i) {
  if (i >= s.size()) return false;
  char32_t cp;
  return uc::decode_utf8(s, i, cp) != 0 && uc::is_word(cp);
}

}  // namespace

std::string strip_source_prefix(std::string_view rel_path) {
  // At most one prefix is removed: "authored/generated/x" becomes "generated/x".
  for (std::string_view prefix : kSourcePrefixes) {
    if (rel_path.starts_with(prefix)) return std::string(rel_path.substr(prefix.size()));
  }
  return std::string(rel_path);
}

std::string extract_category(std::string_view content) {
  // "^---\n(.*?)\n---" with dot-all: the body runs from the second line to
  // the first "\n---" that starts at or after it.
  if (!content.starts_with("---\n")) return std::string(kDocPageCategory);
  // Starting at 4 keeps the opening line's own line feed out of the match, so "---\n---" has no
  // front matter, while "---\n\n---" has an empty body.
  const size_t close = content.find("\n---", 4);
  if (close == std::string_view::npos) return std::string(kDocPageCategory);
  const std::string_view body = content.substr(4, close - 4);
  // "category:\s*(\S+)": the first "category:" decides; it fails only when
  // nothing but white space follows, and then no later key can follow either.
  const size_t key = body.find("category:");
  if (key == std::string_view::npos) return std::string(kDocPageCategory);
  // 9 is the length of "category:".
  size_t i = key + 9;
  auto char_at = [&](size_t at, char32_t &cp) {
    size_t len = uc::decode_utf8(body, at, cp);
    if (len == 0) cp = 0xFFFD, len = 1;  // a stray byte is not white space
    return len;
  };
  // White space includes line feeds, so a value on the line after the key is found too.
  while (i < body.size()) {
    char32_t cp;
    const size_t len = char_at(i, cp);
    if (!uc::is_space(cp)) break;
    i += len;
  }
  const size_t start = i;
  while (i < body.size()) {
    char32_t cp;
    const size_t len = char_at(i, cp);
    if (uc::is_space(cp)) break;
    i += len;
  }
  if (i == start) return std::string(kDocPageCategory);
  return std::string(body.substr(start, i - start));
}

std::string remove_script_tags(std::string_view html) {
  static constexpr std::string_view kOpen = "<script";
  static constexpr std::string_view kClose = "</script>";
  std::string out;
  out.reserve(html.size());
  // `copied` is the end of the input already dealt with, `search` where the next look starts. For
  // "a<script>x</script>b" the tag opens at 1 and closes at 10, both become 19, and the output is
  // "a" and then "b".
  size_t copied = 0;
  size_t search = 0;
  while (true) {
    const size_t open = html.find(kOpen, search);
    if (open == std::string_view::npos) break;
    const size_t after = open + kOpen.size();
    if (is_word_at(html, after)) {  // "\b" fails: the tag name goes on
      // Only `search` moves, so the text of a tag such as "<scripts>" is still copied later.
      search = open + 1;
      continue;
    }
    const size_t gt = html.find('>', after);
    if (gt == std::string_view::npos) break;  // no later opening tag can close either
    const size_t close = html.find(kClose, gt + 1);
    if (close == std::string_view::npos) break;
    out.append(html, copied, open - copied);
    copied = search = close + kClose.size();
  }
  out.append(html, copied);
  return out;
}

std::string clean_content(std::string_view content) {
  // Scripts go first, so that white space left bare at either end by a removed block is trimmed as
  // well.
  const std::string without_scripts = remove_script_tags(content);
  return std::string(uc::strip(without_scripts));
}

DisplayOrder extract_display_order(std::string_view rel_path) {
  DisplayOrder order;
  // "01-intro/notes/02-setup.md" gives 1, 2: a component without a number adds nothing and leaves
  // no gap.
  for (std::string_view part : split_path_parts(rel_path)) {
    const size_t dot = part.rfind('.');
    if (dot != std::string_view::npos) part = part.substr(0, dot);
    if (auto value = numeric_prefix(part)) order.push_back(*value);
  }
  return order;
}

std::string relative_text(const std::filesystem::path &path, const std::filesystem::path &root) {
  // Compares the path texts only, without following links. A relative path against an absolute
  // root gives an empty result and is refused.
  const std::filesystem::path rel = path.lexically_relative(root);
  const std::string text = rel.generic_string();
  if (rel.empty() || text == ".." || text.starts_with("../"))
    throw DocsSourceError("'" + path.string() + "' is not below '" + root.string() + "'");
  return text;
}

bool should_skip_path(const std::filesystem::path &path, const std::filesystem::path &root,
                      const SkipPatterns &skip_patterns) {
  const std::string rel = relative_text(path, root);
  // Only components below the root are tested, so a root that itself lies in a "_build" folder
  // does not exclude its files.
  for (std::string_view part : split_path_parts(rel)) {
    if (part.starts_with('_') || part.ends_with(".skip")) return true;
  }
  if (rel.starts_with("generated/") && rel.find(kGeneratedKeepSubtree) == std::string::npos) return true;
  for (const auto &pattern : skip_patterns) {
    // Patterns are plain substrings, not globs, and may match across a "/".
    if (rel.find(pattern) != std::string::npos) return true;
  }
  return false;
}

std::string read_source_text(const std::filesystem::path &path) {
  // Opening a directory as a stream can succeed on some platforms, so it is ruled out by name
  // first.
  if (std::filesystem::is_directory(path)) throw DocsSourceError("Is a directory: '" + path.string() + "'");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DocsSourceError("cannot open '" + path.string() + "'");
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw DocsSourceError("cannot read '" + path.string() + "'");
  if (!uc::is_valid_utf8(raw)) throw DocsSourceError("'" + path.string() + "' is not valid UTF-8");
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // "a\r\nb\rc" becomes "a\nb\nc"; the line feed of a pair is stepped over so that it does not
    // count twice.
    if (raw[i] == '\r') {
      text += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      text += raw[i];
    }
  }
  return text;
}

}  // namespace tarnwick::registry::docs
