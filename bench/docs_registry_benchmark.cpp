// Documentation registry: the page scan of a generated tree of 1,000 pages
// with 1 and 4 workers, and the load of a packaged data file holding the
// same entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "components/registry/docs/docs_data_file.h"
#include "components/registry/docs/markdown.h"
#include "components/registry/docs/registry.h"

namespace {

namespace fs = std::filesystem;
namespace docs = tarnwick::registry::docs;

constexpr int kPages = 1000;

// A tree of kPages pages (about 6 KB each: front matter, prose, a script
// block) in 20 numbered folders, made once and removed at exit.
struct GeneratedTree {
  fs::path root;
  fs::path data_file;
  GeneratedTree() {
    std::string pattern = (fs::temp_directory_path() / "tw_docs_bench_XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    std::string body;
    for (int line = 0; line < 80; ++line) body += "Some prose about features, layers and the registry: line " + std::to_string(line) + ".\n";
    for (int k = 0; k < kPages; ++k) {
      const fs::path path = root / "authored" / (std::to_string(k % 20) + "-section") / (std::to_string(k) + "-page.md");
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "---\ntitle: Page " << k << "\ncategory: guide\n---\n\n" << body
                          << "<script>track(" << k << ")</script>\n" << body;
    }
    data_file = root / "docs_data.json.gz";
    docs::write_docs_data_file(data_file, docs::scan_documentation(root));
  }
  ~GeneratedTree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

const GeneratedTree &tree() {
  static GeneratedTree t;
  return t;
}

void BM_ScanPages(benchmark::State &state) {
  const auto &t = tree();
  for (auto _ : state) {
    docs::MarkdownCollector collector(t.root, {}, static_cast<size_t>(state.range(0)));
    size_t count = 0;
    while (auto entry = collector.next()) ++count;
    if (count != kPages) state.SkipWithError("pages missing");
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ScanPages)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPackagedFile(benchmark::State &state) {
  const auto &t = tree();
  for (auto _ : state) {
    auto map = docs::read_docs_data_file(t.data_file);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_LoadPackagedFile)->Unit(benchmark::kMillisecond);

}  // namespace
