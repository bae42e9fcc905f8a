// Text rules of the documentation registry: entry names from source paths,
// the page category from its front matter, script removal and trimming,
// display orders from numeric path prefixes, the rule that leaves source
// files out, and reading a source file. Patterns follow Python's `re` on
// str with Python's Unicode classes (shared/unicode_tables.h), written as
// linear scanners: no backtracking, no recursion, any text length.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "components/registry/docs/doc_entry.h"

namespace tarnwick::registry::docs {

// Function reference pages live below this subtree (the only part of the
// generated tree that is kept).
inline constexpr std::string_view kGeneratedKeepSubtree = "corvex/syntax_reference/all_functions/";

using SkipPatterns = std::set<std::string>;

// The segments of a "/"-separated path as Python's PurePosixPath splits
// them: empty and "." segments dropped, a leading "/" a segment of its own.
std::vector<std::string_view> split_path_parts(std::string_view text);

// `rel_path` without a leading "authored/" or "generated/".
std::string strip_source_prefix(std::string_view rel_path);

// The word after "category:" in the front-matter block at the start of
// `content` ("---\n ... \n---"), or "DOC_PAGE".
std::string extract_category(std::string_view content);

// `html` without its "<script ...>...</script>" blocks (lower-case tags,
// shortest body, no nesting).
std::string remove_script_tags(std::string_view html);

// Script blocks removed, then white space trimmed at both ends.
std::string clean_content(std::string_view content);

// The numbers in front of "-" that start the path's components (extension
// cut first), in path order. Digits are any Unicode decimal digits; a
// number beyond 64 bits raises DocsSourceError.
DisplayOrder extract_display_order(std::string_view rel_path);

// Whether a source file is left out: a relative component beginning with
// "_" or ending with ".skip", a generated file outside the function
// reference subtree, or a skip pattern occurring in the relative text.
// `path` must lie below `root` (DocsSourceError otherwise).
bool should_skip_path(const std::filesystem::path &path, const std::filesystem::path &root,
                      const SkipPatterns &skip_patterns);

// `path` relative to `root` as text with "/" separators.
std::string relative_text(const std::filesystem::path &path, const std::filesystem::path &root);

// The whole file as UTF-8 text with CR and CRLF line ends turned into LF.
// Raises DocsSourceError when the file cannot be read or is not UTF-8.
std::string read_source_text(const std::filesystem::path &path);

}  // namespace tarnwick::registry::docs
