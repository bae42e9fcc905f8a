// Finding the example files of a documentation tree and handing out their
// samples as entries.
#include <vector>

#include "components/registry/docs/display_order.h"
#include "components/registry/docs/slt.h"
#include "shared/logging.h"

namespace tarnwick::registry::docs {

namespace fs = std::filesystem;

// Turns the example files below a documentation root into entries, one file at a time. The path
// gives the clean name and the display order that all samples of a file share, and parse_slt_file
// gives the samples, numbered from 1. An error inside the try block costs only that file; one from
// the walk, the skip test or the sink ends the call.
void collect_slt_examples(const fs::path &root, const SkipPatterns &skip_patterns,
                          const std::function<void(DocEntry &&)> &sink) {
  static const auto &logger = shared::log::get_logger("components.registry.docs");
  for (const char *subtree : {"authored", "generated"}) {
    const fs::path search_root = root / subtree;
    if (!fs::exists(search_root)) continue;
    for (auto it = fs::recursive_directory_iterator(search_root); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path &path = it->path();
      // Only the name is tested, so a directory called "x.slt" gets through; read_source_text
      // raises for it and it is logged like an unreadable file.
      if (!path.filename().string().ends_with(".slt")) continue;
      if (should_skip_path(path, root, skip_patterns)) continue;
      // Gathers the whole file before handing anything out, so a file that fails halfway leaves
      // none of its samples in the sink.
      std::vector<DocEntry> entries;
      try {
        const std::string clean_path = strip_source_prefix(relative_text(path, root));
        const DisplayOrder order = resolve_display_order_for_all_functions(clean_path, extract_display_order(clean_path));
        const auto snippets = parse_slt_file(read_source_text(path));
        size_t pos = 0;
        for (const auto &[sample_name, text] : snippets)
          entries.emplace_back(code_sample_name(clean_path, ++pos, sample_name), std::string(kCodeSampleCategory),
                               text, order);
      } catch (const std::exception &e) {
        logger.warning("Skipping malformed SLT file",
                       {{"path", shared::Value(path.string())}, {"error", shared::Value(std::string(e.what()))}});
        continue;
      }
      for (auto &entry : entries) sink(std::move(entry));
    }
  }
}

}  // namespace tarnwick::registry::docs
