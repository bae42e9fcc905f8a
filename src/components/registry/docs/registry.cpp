// State, lookups and loaders of the documentation registry.
#include "components/registry/docs/registry.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "components/registry/docs/docs_data_file.h"
#include "components/registry/docs/markdown.h"
#include "components/registry/docs/slt.h"
#include "components/registry/docs/text_rules.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace tarnwick::registry::docs {

namespace fs = std::filesystem;

namespace {

// Holds the process-wide documentation map and fills it from a cache file, the bundled data file
// or the source tree, tried in that order. Loaders build a complete map and hand it to
// publish_docs, which swaps one shared pointer; readers take that pointer through docs_snapshot
// and keep their map even if another is published meanwhile. A load can be put off until the first
// read, and then runs inside docs_snapshot under a separate recursive lock, so that other readers
// wait for its result.
const shared::log::Logger &logger() {
  static const auto &l = shared::log::get_logger("components.registry.docs");
  return l;
}

struct State {
  std::mutex mutex;
  std::shared_ptr<const DocsMap> docs = std::make_shared<const DocsMap>();
  std::optional<fs::path> bundled_override;
  // A load asked for at the first read (load_docs_on_first_read). The
  // load runs under its own lock, which a reader takes first: the load
  // publishes under `mutex`, and a reader inside the load passes through.
  std::recursive_mutex pending_mutex;
  bool load_pending = false;
};

State &state() {
  static State s;
  return s;
}

// A data file's entries, with a warning for each one left out.
DocsMap read_checked(const fs::path &path) {
  std::vector<SkippedEntry> skipped;
  DocsMap docs = read_docs_data_file(path, &skipped);
  for (const auto &s : skipped)
    logger().warning("Skipping invalid docs entry", {{"name", shared::Value(s.name)}, {"error", shared::Value(s.reason)}});
  return docs;
}

std::optional<fs::path> cache_path() {
  const char *value = std::getenv(kDocsCacheSetting);
  if (!value || !*value) return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) {
    logger().warning("Ignoring docs cache setting: not an absolute path",
                     {{"setting", shared::Value(std::string(kDocsCacheSetting))}, {"path", shared::Value(std::string(value))}});
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::shared_ptr<const DocsMap> docs_snapshot() {
  {
    std::lock_guard pending(state().pending_mutex);
    if (state().load_pending) {
      // Cleared before the load, so that a read made by the load itself does not start it again
      // and a failed load is not repeated.
      state().load_pending = false;
      initialize_docs_dict();
    }
  }
  std::lock_guard lock(state().mutex);
  return state().docs;
}

void load_docs_on_first_read() {
  std::lock_guard pending(state().pending_mutex);
  state().load_pending = true;
}

void publish_docs(DocsMap docs) {
  auto next = std::make_shared<const DocsMap>(std::move(docs));
  {
    // Contents given outright replace a load still to come.
    std::lock_guard pending(state().pending_mutex);
    state().load_pending = false;
  }
  std::lock_guard lock(state().mutex);
  state().docs = std::move(next);
}

DocsMap get_docs_dict() {
  const auto docs = docs_snapshot();
  DocsMap result;
  // The stored name "a.slt#001.sum" is filed under "sum". Entries that share an id end up under
  // one key, so the result can be smaller than that of get_docs_as_list().
  for (const auto &[name, mapping] : *docs) result.set(extract_id_from_name(name, mapping->category), mapping);
  return result;
}

std::vector<DocMappingPtr> get_docs_as_list() {
  const auto docs = docs_snapshot();
  std::vector<DocMappingPtr> result;
  result.reserve(docs->size());
  for (const auto &[name, mapping] : *docs) result.push_back(mapping);
  return result;
}

namespace {

// The file that holds the code at `address`: the loader's name for it when
// that is absolute, else the mapping's path in /proc/self/maps (a module
// loaded through a relative path, or the main program).
fs::path binary_holding(const void *address) {
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname && info.dli_fname[0] == '/') return info.dli_fname;
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    uintptr_t low = 0, high = 0;
    // The range excludes its end: for "1000-2000", address 1fff is inside and 2000 is not.
    if (std::sscanf(line.c_str(), "%lx-%lx", &low, &high) != 2 || at < low || at >= high) continue;
    const size_t slash = line.find('/');
    if (slash != std::string::npos) return line.substr(slash);
  }
  std::error_code ec;
  // The last resort; a failure here gives an empty path instead of an exception.
  return fs::read_symlink("/proc/self/exe", ec);
}

}  // namespace

fs::path bundled_docs_path() {
  {
    std::lock_guard lock(state().mutex);
    if (state().bundled_override) return *state().bundled_override;
  }
  // The function's own address identifies the module that holds this code, which may be a shared
  // library rather than the main program. Links are then resolved, so the data is looked for
  // beside the real file: /opt/m/lib.so gives /opt/m/data/docs_data.json.gz.
  const fs::path binary = binary_holding(reinterpret_cast<const void *>(&bundled_docs_path));
  std::error_code ec;
  fs::path resolved = fs::canonical(binary, ec);
  if (ec) resolved = binary;
  return resolved.parent_path() / "data" / "docs_data.json.gz";
}

void set_bundled_docs_path_for_tests(std::optional<fs::path> path) {
  std::lock_guard lock(state().mutex);
  state().bundled_override = std::move(path);
}

DocsMap scan_documentation(const fs::path &root, const std::vector<std::string> &skip) {
  const SkipPatterns patterns(skip.begin(), skip.end());
  DocsMap docs;
  auto store = [&](DocEntry &&entry) {
    docs.set(entry.name(), std::make_shared<const DocMapping>(entry.to_dict()));
  };
  // Examples go in before pages, so a page replaces an example stored under the same name.
  collect_slt_examples(root, patterns, store);
  MarkdownCollector pages(root, patterns);
  while (auto entry = pages.next()) store(std::move(*entry));
  return docs;
}

size_t load_documentation_to_dict(const fs::path &root, const std::vector<std::string> &skip) {
  // The scan finishes before anything is published, so if it throws, the earlier contents stay.
  // The count is taken before the map is moved away.
  DocsMap docs = scan_documentation(root, skip);
  const size_t count = docs.size();
  publish_docs(std::move(docs));
  return count;
}

size_t load_bundled_docs() {
  const fs::path path = bundled_docs_path();
  // A result of 0 stands for a missing file and for one without usable entries;
  // initialize_docs_dict goes on to the source tree in both cases.
  if (!fs::exists(path)) return 0;
  DocsMap docs = read_checked(path);
  const size_t count = docs.size();
  publish_docs(std::move(docs));
  logger().info("Loaded " + std::to_string(count) + " docs from bundled data");
  return count;
}

size_t initialize_docs_dict() {
  try {
    // An existing cache file settles the matter even when it yields no entries, unlike the bundled
    // file. If it cannot be read, the exception ends the whole attempt and the contents in force
    // stay.
    if (auto cache = cache_path(); cache && fs::exists(*cache)) {
      DocsMap docs = read_checked(*cache);
      const size_t count = docs.size();
      publish_docs(std::move(docs));
      return count;
    }
    if (size_t bundled = load_bundled_docs(); bundled > 0) return bundled;
    if (!fs::exists(kDocsTreeRoot)) {
      logger().warning(std::string("Documentation directory ") + kDocsTreeRoot + " does not exist");
      return 0;
    }
    return load_documentation_to_dict(kDocsTreeRoot);
  } catch (const std::exception &e) {
    logger().error(std::string("Error initializing docs dictionary: ") + e.what());
    return 0;
  }
}

}  // namespace tarnwick::registry::docs
