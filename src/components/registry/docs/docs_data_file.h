// The packaged data file and the cache file: gzip-compressed JSON, one
// member per entry, {entry name: {"NAME": text, "CATEGORY": text,
// "CONTENT": text, "DISPLAY_ORDER": [integers]}}, in registry order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "components/registry/docs/doc_entry.h"
#include "datamodel/misc/ordered_map.h"

namespace tarnwick::registry::docs {

using DocsMap = datamodel::OrderedMap<DocMappingPtr>;

// Cap on the size of a data file, compressed and decompressed.
inline constexpr size_t kMaxDocsDataBytes = size_t{256} << 20;

// An entry left out on reading, and why.
struct SkippedEntry {
  std::string name;
  std::string reason;
};

// Decodes a data file's bytes. Every entry is checked (the four keys and
// their types); a bad one is left out and reported in `skipped`. Raises
// DocsSourceError for bytes that are not gzip, too large, not JSON (or
// not UTF-8), or not a JSON object.
DocsMap parse_docs_data(std::string_view gzip_bytes, std::vector<SkippedEntry> *skipped = nullptr);
DocsMap read_docs_data_file(const std::filesystem::path &path, std::vector<SkippedEntry> *skipped = nullptr);

// gzip-compresses `text`.
std::string gzip_text(std::string_view text);
// Writes `docs`: a temporary file beside `path`, then a rename, so that a
// reader never sees a half-written file.
void write_docs_data_file(const std::filesystem::path &path, const DocsMap &docs);

}  // namespace tarnwick::registry::docs
