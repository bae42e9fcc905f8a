// Building the packaged documentation data: the authored tree scanned with
// the registry's own loader, plus one reference page per documented
// function and operator declaration, checked for the code-sample id rules.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "components/registry/docs/registry.h"

namespace tarnwick::registry::docs {

struct ReferencePage {
  std::string rel_path;  // "corvex/syntax_reference/all_functions/<category>/<name>/+page.md"
  std::string content;
};

// The reference pages of the declarations in the global registry that carry
// documentation (functions, then operators), in registration order.
std::vector<ReferencePage> generate_reference_pages();

// Code samples whose names break the id rule (a "#" in the file's path, or
// a thousandth sample): one message per file, naming it.
std::vector<std::string> check_code_sample_ids(const DocsMap &docs);

// The scan of `root` with the reference pages added (they replace scanned
// entries of the same name). Raises shared::UserException
// "DOCS-SAMPLE-ID-INVALID" naming each file that breaks the id rule.
DocsMap build_docs_data(const std::filesystem::path &root);

}  // namespace tarnwick::registry::docs
