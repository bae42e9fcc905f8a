// Documentation pages of SHOW DOCS rewritten for their target: portable
// markdown ("MD": Mermaid markers fenced, code-sample markers replaced by
// the sample's code), documentation-site pages ("SVELTE": frontmatter
// cleaned, component imports added, site path), or wrapped in a tag
// ("HTML", "MDWS"). Every pattern is a small linear scanner: page texts are
// user-sized, and a backtracking matcher with dot-all and lazy repeats has
// neither a bounded stack nor linear time.
#pragma once

#include <string>
#include <string_view>

#include "shared/value.h"

namespace tarnwick::actions {

// Rewrites the row's "CONTENT" for `target` in place and returns the row.
shared::Value &convert_content(shared::Value &row, std::string_view target);

// {"CONTENT"} and {"CONTENT", "SVELTE_PATH"} of a row.
shared::Value convert_to_md_format(const shared::Value &row);
shared::Value convert_to_svelte_format(const shared::Value &row);

std::string convert_mermaid_blocks_for_non_svelte(std::string_view content);
std::string expand_cvx_examples_with_code(std::string_view content);
std::string clean_frontmatter_for_svelte(std::string_view content);
struct SvelteImports {
  bool needs_mermaid = false;
  bool needs_cvx_playground = false;
  bool needs_cvx_preview = false;
  bool needs_railroad = false;
  bool needs_syntax_block = false;
};
std::string add_svelte_script_imports(std::string_view content, const SvelteImports &imports);
std::string generate_svelte_path(std::string_view entity_name);

// Every run of three or more line feeds shrunk to two.
std::string collapse_blank_lines(std::string_view text);

}  // namespace tarnwick::actions
