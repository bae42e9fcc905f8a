// SQL example files ("*.slt"): named code samples that pages cite by name.
//
//   # sample_name          a header line ("#" and a space) opens a sample;
//   # comment line         header lines right after it are its first lines
//   SELECT ...;            the sample's text, up to the next header line,
//                          two blank lines in a row, or the end of the file
//
// Each sample becomes a "CODE_SAMPLE" entry named "<path>#NNN.<name>".
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "components/registry/docs/doc_entry.h"
#include "components/registry/docs/text_rules.h"
#include "datamodel/misc/ordered_map.h"

namespace tarnwick::registry::docs {

// The samples of one file's text, name to text, in order of first
// appearance (a repeated name keeps its place and takes the later text).
// Accepts any text.
datamodel::OrderedMap<std::string> parse_slt_file(std::string_view content);

// The entry name of a file's sample number `pos` (1-based): the number is
// written with at least three digits.
std::string code_sample_name(std::string_view clean_path, size_t pos, std::string_view sample_name);

// Walks "authored" then "generated" below `root` for "*.slt" files that the
// skip rule keeps and hands each sample's entry to `sink`, file by file. A
// file that cannot be read is logged ("Skipping malformed SLT file") and
// passed over; an error of the walk itself reaches the caller.
void collect_slt_examples(const std::filesystem::path &root, const SkipPatterns &skip_patterns,
                          const std::function<void(DocEntry &&)> &sink);

}  // namespace tarnwick::registry::docs
