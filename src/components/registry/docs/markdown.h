// Markdown pages: one entry per "*.md" file below the documentation root,
// processed on a small pool of worker threads and handed out in the order in
// which they finish.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "components/registry/docs/doc_entry.h"
#include "components/registry/docs/text_rules.h"

namespace tarnwick::registry::docs {

// The entry of a page whose name path (without "authored/" or "generated/")
// is `clean_path` and whose text is `content`.
DocEntry make_page_entry(const std::string &clean_path, std::string_view content);

// One page: name from its path, display order from its numeric prefixes (or
// the function registry), category and cleaned text from its content.
// Raises on any failure.
DocEntry process_markdown_file(const std::filesystem::path &path, const std::filesystem::path &root);

// A pull iterator over the pages below `root`. The walk and the skip tests
// run on the first next(); every page is then queued for `max_workers`
// threads. next() returns the next finished page, logs a page that failed
// ("Skipping malformed markdown file") and goes on, and returns nothing at
// the end. Destroying the collector early stops the pool (pages not yet
// started are dropped) and joins it. Errors of the walk reach next()'s
// caller. Not itself shared between threads.
class MarkdownCollector {
 public:
  static constexpr size_t kDefaultWorkers = 4;

  MarkdownCollector(std::filesystem::path root, SkipPatterns skip_patterns, size_t max_workers = kDefaultWorkers);
  ~MarkdownCollector();
  MarkdownCollector(const MarkdownCollector &) = delete;
  MarkdownCollector &operator=(const MarkdownCollector &) = delete;

  std::optional<DocEntry> next();

 private:
  struct Result {
    std::optional<DocEntry> entry;
    std::string path;
    std::string error;
  };
  void start();
  void work(std::stop_token stop);

  std::filesystem::path root_;
  SkipPatterns skip_patterns_;
  size_t max_workers_;
  bool started_ = false;
  std::vector<std::filesystem::path> pages_;
  size_t taken_ = 0;

  std::mutex mutex_;
  std::condition_variable done_;
  size_t next_task_ = 0;  // guarded by mutex_
  std::deque<Result> finished_;
  std::vector<std::jthread> workers_;  // last member: joined first on destruction
};

}  // namespace tarnwick::registry::docs
