// corvex docs: the documentation set's build steps.
//   corvex docs generate --out DIR     one reference page per documented
//                                      declaration, below DIR
//   corvex docs build [--root DIR] [--out FILE] [--cache FILE]
//                                      the packaged data file (and a cache
//                                      file for servers) from the authored
//                                      tree plus the reference pages
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "cli_support.h"
#include "components/registry/docs/docs_build.h"
#include "components/registry/docs/registry.h"
#include "components/translator/functions/library.h"
#include "shared/exceptions.h"

namespace tarnwick::cli {

namespace fs = std::filesystem;
namespace docs = tarnwick::registry::docs;

namespace {

// Pages are written one by one and the first failed write ends the run with 1, so earlier pages
// stay on disk. Files below `out` that no longer match a generated page are not removed.
int run_generate(const fs::path &out) {
  datamodel::load_function_library();
  const auto pages = docs::generate_reference_pages();
  for (const auto &page : pages) {
    const fs::path path = out / page.rel_path;
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << page.content;
    // A stream that failed to open stays failed through the insertion above, so this one test
    // covers opening as well.
    if (!file) {
      std::cerr << "error: cannot write " << path.string() << "\n";
      return 1;
    }
  }
  std::cout << "wrote " << pages.size() << " reference pages below " << out.string() << "\n";
  return 0;
}

// `out` is taken by value because an empty one is replaced by the packaged path below. The
// authored tree is checked before the library is loaded or a file is written.
int run_build(const fs::path &root, fs::path out, const std::string &cache) {
  if (!fs::is_directory(root / "authored")) {
    std::cerr << "error: no authored documentation below " << root.string() << "\n";
    return 1;
  }
  datamodel::load_function_library();
  const docs::DocsMap data = docs::build_docs_data(root);
  if (out.empty()) out = docs::bundled_docs_path();
  docs::write_docs_data_file(out, data);
  std::cout << "wrote " << data.size() << " entries to " << out.string() << "\n";
  // The cache gets the same map after the packaged file, so a failure here leaves that file
  // already written.
  if (!cache.empty()) {
    docs::write_docs_data_file(cache, data);
    std::cout << "wrote " << data.size() << " entries to " << cache << "\n";
  }
  return 0;
}

}  // namespace

// The option values live in shared pointers because CLI11 fills them during app.parse, after this
// function has returned. `status` is held by reference and must outlive that parse too.
void add_docs_command(CLI::App &app, int &status) {
  auto *cmd = app.add_subcommand("docs", "Build the documentation data");
  cmd->require_subcommand(1);

  auto *generate = cmd->add_subcommand("generate", "Write one reference page per documented function");
  auto gen_out = std::make_shared<std::string>();
  generate->add_option("--out", *gen_out, "Folder to write the pages below")->required();

  auto *build = cmd->add_subcommand("build", "Write the packaged documentation data file");
  auto root = std::make_shared<std::string>("docs/website");
  auto out = std::make_shared<std::string>();
  auto cache = std::make_shared<std::string>();
  build->add_option("--root", *root, "Documentation tree (default: docs/website)");
  build->add_option("--out", *out, "Packaged data file (default: data/docs_data.json.gz beside corvex)");
  // An empty string from the check means accepted, other text is the error shown: `cache.gz` is
  // refused as bad usage before anything is built.
  build->add_option("--cache", *cache, "Also write a cache file here (absolute path)")
      ->check([](const std::string &p) { return fs::path(p).is_absolute() ? "" : "the cache path must be absolute"; });

  // Exit codes as every corvex command has them: 1 for a fault in the
  // documentation set, 2 for anything else.
  auto guarded = [&status](auto &&run) {
    start_engine();
    try {
      status = run();
    } catch (const shared::UserException &e) {
      std::cerr << "error " << e.code() << ": " << e.message() << "\n";
      status = 1;
    } catch (const std::exception &e) {
      std::cerr << "internal error: " << e.what() << "\n";
      status = 2;
    }
  };
  // The outer lambda copies the pointers and `guarded`, as it outlives this function; the inner
  // one may use references because it runs before the outer returns.
  generate->callback([=] { guarded([&] { return run_generate(*gen_out); }); });
  build->callback([=] { guarded([&] { return run_build(*root, *out, *cache); }); });
}

}  // namespace tarnwick::cli
