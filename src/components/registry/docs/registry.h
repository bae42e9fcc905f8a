// The documentation registry: every page and code sample of the language in
// one process-wide, insertion-ordered map from entry name to entry mapping.
//
// The map is immutable and replaced whole: a load builds the new map aside
// and publishes it in one step when it succeeds, so a reader sees the
// complete old or the complete new contents, and a failed load keeps the
// old ones. Lookups hand out the published snapshot or copies of it.
//
// Sources, tried by initialize_docs_dict() in this order:
//   1. the cache file named by TARNWICK_DOCS_CACHE (an absolute path; unset
//      means no cache step), written by `corvex docs build --cache PATH`;
//   2. the packaged data file "data/docs_data.json.gz" beside the engine's
//      shared object or executable;
//   3. a scan of "docs/website" below the working directory.
// Both files hold gzip-compressed JSON: {entry name: {"NAME", "CATEGORY",
// "CONTENT", "DISPLAY_ORDER"}}; each entry is checked on load and a bad one
// is skipped with a warning.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/registry/docs/doc_entry.h"
#include "components/registry/docs/docs_data_file.h"

namespace tarnwick::registry::docs {

inline constexpr const char *kDocsCacheSetting = "TARNWICK_DOCS_CACHE";
inline constexpr const char *kDocsTreeRoot = "docs/website";

// The published map (never null; empty before the first load).
std::shared_ptr<const DocsMap> docs_snapshot();

// Entry id to entry mapping, in registry order; a later entry with the same
// id replaces the value at the first one's position.
DocsMap get_docs_dict();
// The stored entry mappings in registry order.
std::vector<DocMappingPtr> get_docs_as_list();

// Runs the source order above. Returns the number of entries afterwards, 0
// when nothing was loaded or the load failed (logged, never raised).
size_t initialize_docs_dict();
// Runs initialize_docs_dict() at the first read of the registry instead of
// now: a process that may never read the documentation (a command that
// runs one request) pays for the load only when it does. Contents
// published before that read replace the load.
void load_docs_on_first_read();
// Scans `root` (example files first, then pages on 4 workers) and publishes
// the result. Raises what the walk raises; the old contents then stay.
size_t load_documentation_to_dict(const std::filesystem::path &root, const std::vector<std::string> &skip = {});
// Loads the packaged data file when it exists (0 when it does not). Raises
// on a file that cannot be read or decoded; the old contents then stay.
size_t load_bundled_docs();

// The packaged data file's place: "data/docs_data.json.gz" in the folder of
// the loaded engine binary (links resolved).
std::filesystem::path bundled_docs_path();
// Overrides bundled_docs_path() (tests, the build command); nullopt resets.
void set_bundled_docs_path_for_tests(std::optional<std::filesystem::path> path);

// Scans `root` into a map without publishing it (the build command).
DocsMap scan_documentation(const std::filesystem::path &root, const std::vector<std::string> &skip = {});
// Publishes `docs` as the registry's contents (tests, the build command).
void publish_docs(DocsMap docs);

}  // namespace tarnwick::registry::docs
