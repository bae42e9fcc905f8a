// Documentation page conversion.
#include "components/actions/page_conversion.h"

#include "components/registry/docs/registry.h"
#include "shared/exceptions.h"
#include "shared/unicode_tables.h"

#include <optional>

namespace tarnwick::actions {

using shared::Value;

namespace {

// Turns a documentation row's CONTENT into the text for one output target, by forward string
// searches that copy the untouched stretches between matches. convert_content picks the target: MD
// runs the Mermaid and code-sample rewrites, SVELTE cleans the frontmatter and then adds imports
// for the markers it finds, and HTML and MDWS wrap the raw text. MD and SVELTE both finish by
// collapsing blank lines and stripping the ends. No state is kept between calls; the sample lookup
// fetches its docs map anew in each call that needs it.
constexpr std::string_view kFence = "```";
constexpr std::string_view kMermaidStart = "@mermaid-block:start\n";
constexpr std::string_view kMermaidEnd = "\n@end";
constexpr std::string_view kPlayground = "@cvx-playground(";

std::string stripped_with_newline(std::string_view text) {
  std::string out(shared::unicode::strip(text));
  out += '\n';
  return out;
}

// A row that is no map, or whose CONTENT is missing or null, counts as an empty page; only a
// CONTENT of another type raises.
std::string content_of(const Value &row) {
  const Value *c = row.is_map() ? row.as_map().find("CONTENT") : nullptr;
  if (!c || c->is_null()) return "";
  if (!c->is_string()) throw shared::TypeError("CONTENT must be a text");
  return c->as_string();
}

// `^---\n(.*?)\n---` at the start of `text`: the inner text [begin, end)
// and the offset after the closing "---"; npos begin when there is none.
// The lazy group ends at the first "\n---" after the opening line.
struct Frontmatter {
  size_t inner_begin = std::string_view::npos;
  size_t inner_end = 0;
  size_t after_close = 0;
};
// Offsets are relative to `text`. For "---\na: 1\n---\nX" the inner text is [4, 8) and after_close
// is 12, or 13 when `closing` also takes the line feed. The search starts at 4, past the opening
// line feed, so "---\n---" has no match.
Frontmatter find_frontmatter(std::string_view text, std::string_view closing = "\n---") {
  Frontmatter f;
  if (!text.starts_with("---\n")) return f;
  const size_t close = text.find(closing, 4);
  if (close == std::string_view::npos) return f;
  f.inner_begin = 4;
  f.inner_end = close;
  f.after_close = close + closing.size();
  return f;
}

}  // namespace

std::string collapse_blank_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\n') {
      out += text[i++];
      continue;
    }
    size_t run = 0;
    while (i < text.size() && text[i] == '\n') ++run, ++i;
    // Runs of one or two line feeds keep their length, so "a\n\n\n\nb" becomes "a\n\nb". A space
    // between line feeds ends the run.
    out.append(run >= 3 ? 2 : run, '\n');
  }
  return out;
}

std::string convert_mermaid_blocks_for_non_svelte(std::string_view content) {
  // `@mermaid-block:start\n(.*?)\n@end`, dot matching line feeds: from each
  // start marker, the nearest following "\n@end" closes the block.
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t start = content.find(kMermaidStart, pos);
    if (start == std::string_view::npos) break;
    const size_t body = start + kMermaidStart.size();
    const size_t end = content.find(kMermaidEnd, body);
    // A start marker that is never closed stays in the text as written, along with everything
    // after it.
    if (end == std::string_view::npos) break;
    out.append(content.substr(pos, start - pos));
    out.append(kFence).append("mermaid\n");
    out.append(content.substr(body, end - body));
    out.append("\n").append(kFence);
    // Both markers own a line feed, so the one before "@end" is consumed here and written back
    // before the closing fence.
    pos = end + kMermaidEnd.size();
  }
  out.append(content.substr(pos));
  return out;
}

std::string expand_cvx_examples_with_code(std::string_view content) {
  std::string out;
  size_t pos = 0;
  std::optional<registry::docs::DocsMap> docs;
  while (true) {
    const size_t start = content.find(kPlayground, pos);
    if (start == std::string_view::npos) break;
    const size_t name_begin = start + kPlayground.size();
    const size_t close = content.find(')', name_begin);
    if (close == std::string_view::npos) break;  // no ")" anywhere after: no later marker matches either
    if (close == name_begin) {
      // `[^)]+` needs one character: this marker does not match.
      out.append(content.substr(pos, name_begin - pos));
      // Resuming behind the "(" keeps the marker as plain text and guarantees progress; resuming
      // at `start` would find the same marker forever.
      pos = name_begin;
      continue;
    }
    const std::string name(content.substr(name_begin, close - name_begin));
    // Fetched at the first usable marker and reused for the later ones, so a page without samples
    // never asks for the docs.
    if (!docs) docs = registry::docs::get_docs_dict();
    out.append(content.substr(pos, start - pos));
    out.append(kFence).append("sql\n");
    // The entry itself may be null as well as absent; both give the "not found" line. Inserted
    // code goes to `out` and is not scanned again, so a marker inside a sample is not expanded.
    if (const auto *entry = docs->find(name); entry && *entry)
      out.append((*entry)->content);
    else
      out.append("-- Code sample '").append(name).append("' not found");
    out.append("\n").append(kFence);
    pos = close + 1;
  }
  out.append(content.substr(pos));
  return out;
}

std::string clean_frontmatter_for_svelte(std::string_view content) {
  const Frontmatter f = find_frontmatter(content);
  if (f.inner_begin == std::string_view::npos) return std::string(content);
  std::string front(content.substr(f.inner_begin, f.inner_end - f.inner_begin));
  size_t body_begin = f.after_close;
  // Drops only the line feed that ends the closing "---" line; further blank lines stay with the
  // body.
  if (body_begin < content.size() && content[body_begin] == '\n') ++body_begin;
  const std::string_view body = content.substr(body_begin);

  // `\ncategory:.*` everywhere: a line feed and the rest of that line.
  std::string kept;
  size_t pos = 0;
  while (true) {
    const size_t at = front.find("\ncategory:", pos);
    if (at == std::string::npos) break;
    kept.append(front, pos, at - pos);
    const size_t eol = front.find('\n', at + 1);
    // Stops on the line feed, not behind it, because that line feed opens the next match: in "a:
    // 1\ncategory: x\ncategory: y\nb: 2" both category lines go, leaving "a: 1\nb: 2".
    pos = eol == std::string::npos ? front.size() : eol;
  }
  kept.append(front, pos, std::string::npos);
  front = std::move(kept);
  // `^category:.*\n?` once at the start.
  if (front.starts_with("category:")) {
    // The loop above needs a line feed before the key, so a category on the very first line is
    // handled here.
    const size_t eol = front.find('\n');
    front.erase(0, eol == std::string::npos ? front.size() : eol + 1);
  }
  if (front.find("title_sidebar:") != std::string::npos && front.find("title:") == std::string::npos) {
    std::string replaced;
    size_t p = 0;
    while (true) {
      const size_t at = front.find("title_sidebar:", p);
      if (at == std::string::npos) break;
      replaced.append(front, p, at - p).append("title:");
      // 14 is the length of "title_sidebar:".
      p = at + 14;
    }
    replaced.append(front, p, std::string::npos);
    front = std::move(replaced);
  }
  // `trimmed` is a view into `front`, which must not change from here on.
  const std::string_view trimmed = shared::unicode::strip(front);
  // When category was the only key, the whole block is dropped and no empty "---" pair is left.
  if (trimmed.empty()) return std::string(body);
  std::string out = "---\n";
  out.append(trimmed).append("\n---\n\n").append(body);
  return out;
}

std::string add_svelte_script_imports(std::string_view content, const SvelteImports &imports) {
  struct Component {
    bool on;
    const char *name;
  };
  const Component components[] = {{imports.needs_mermaid, "Mermaid"},
                                  {imports.needs_cvx_playground, "CVXPlayGround"},
                                  {imports.needs_cvx_preview, "CVXPreview"},
                                  {imports.needs_railroad, "RailroadDiagram"},
                                  {imports.needs_syntax_block, "SyntaxBlock"}};
  std::string lines;
  for (const Component &c : components) {
    if (!c.on) continue;
    if (!lines.empty()) lines += '\n';
    lines.append("    import ").append(c.name).append(" from \"$lib/components/").append(c.name).append(".svelte\";");
  }
  if (lines.empty()) return std::string(content);
  const std::string script = "<script>\n" + lines + "\n</script>\n\n";
  // `^(---\n.*?\n---\n)`: the frontmatter block with the line feed after it.
  const Frontmatter f = find_frontmatter(content, "\n---\n");
  // The script goes behind the frontmatter so that the block still opens the page; without
  // frontmatter the script comes first.
  if (f.inner_begin != std::string_view::npos) {
    std::string out(content.substr(0, f.after_close));
    out.append(script).append(content.substr(f.after_close));
    return out;
  }
  return script + std::string(content);
}

// Removes one ".md" at most: "guide.md" and "guide" both give "src/routes/docs/guide/+page.md".
std::string generate_svelte_path(std::string_view entity_name) {
  std::string_view name = entity_name;
  if (name.ends_with(".md")) name.remove_suffix(3);
  return "src/routes/docs/" + std::string(name) + "/+page.md";
}

Value convert_to_md_format(const Value &row) {
  // Mermaid runs before the samples are inserted, so Mermaid markers inside sample code stay as
  // they are. Collapsing comes last and therefore also shortens blank runs within the samples.
  std::string text = convert_mermaid_blocks_for_non_svelte(content_of(row));
  text = expand_cvx_examples_with_code(text);
  return Value::map({{"CONTENT", stripped_with_newline(collapse_blank_lines(text))}});
}

Value convert_to_svelte_format(const Value &row) {
  const std::string cleaned = clean_frontmatter_for_svelte(content_of(row));
  SvelteImports imports;
  // The markers are only detected here and remain in the page; each one decides whether its
  // component is imported.
  imports.needs_mermaid = cleaned.find("@mermaid-block") != std::string::npos;
  imports.needs_cvx_playground = cleaned.find("@cvx-playground(") != std::string::npos;
  imports.needs_cvx_preview = cleaned.find("@cvx-preview(") != std::string::npos;
  imports.needs_railroad = cleaned.find("@railroad-block") != std::string::npos;
  imports.needs_syntax_block = cleaned.find("@syntax-block") != std::string::npos;
  const std::string text = stripped_with_newline(collapse_blank_lines(add_svelte_script_imports(cleaned, imports)));
  const Value *name = row.as_map().find("NAME");
  if (!name) throw shared::KeyError("NAME");
  if (!name->is_string()) throw shared::TypeError("NAME must be a text");
  return Value::map({{"CONTENT", text}, {"SVELTE_PATH", generate_svelte_path(name->as_string())}});
}

// Target names are matched exactly. An unknown target, or a row without CONTENT, comes back
// unchanged.
Value &convert_content(Value &row, std::string_view target) {
  if (!row.is_map() || !row.as_map().contains("CONTENT")) return row;
  if (target == "MD") {
    row.as_map().set("CONTENT", convert_to_md_format(row).as_map().at("CONTENT"));
  } else if (target == "HTML") {
    row.as_map().set("CONTENT", Value("<html>\n" + content_of(row) + "\n</html>"));
  } else if (target == "MDWS") {
    row.as_map().set("CONTENT", Value("<mdws>\n" + content_of(row) + "\n</mdws>"));
  } else if (target == "SVELTE") {
    // Built completely before the row is touched, so a missing or non-text NAME raises with the
    // row still intact. The loop then replaces CONTENT and adds SVELTE_PATH.
    const Value converted = convert_to_svelte_format(row);
    for (const auto &[k, v] : converted.as_map()) row.as_map().set(k, v);
  }
  return row;
}

}  // namespace tarnwick::actions
