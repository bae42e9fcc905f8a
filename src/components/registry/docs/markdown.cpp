// Markdown page collection on a worker pool.
#include "components/registry/docs/markdown.h"

#include "components/registry/docs/display_order.h"
#include "shared/logging.h"

namespace tarnwick::registry::docs {

namespace fs = std::filesystem;

// Turns markdown files into documentation entries, using worker threads for a whole tree. The
// first next() walks the tree and starts the threads; a worker claims a page index, processes the
// page and queues one result, and next() takes results from that queue until it has had as many as
// there are pages. The page list is complete before a thread starts, so workers read it without
// the lock, while the claim counter and the queue need it.
DocEntry make_page_entry(const std::string &clean_path, std::string_view content) {
  DisplayOrder order = resolve_display_order_for_all_functions(clean_path, extract_display_order(clean_path));
  return DocEntry(clean_path, extract_category(content), clean_content(content), std::move(order));
}

DocEntry process_markdown_file(const fs::path &path, const fs::path &root) {
  const std::string content = read_source_text(path);
  return make_page_entry(strip_source_prefix(relative_text(path, root)), content);
}

MarkdownCollector::MarkdownCollector(fs::path root, SkipPatterns skip_patterns, size_t max_workers)
    : root_(std::move(root)), skip_patterns_(std::move(skip_patterns)), max_workers_(max_workers ? max_workers : 1) {}

MarkdownCollector::~MarkdownCollector() {
  // Asking all workers to stop first keeps the others from claiming new pages while one is being
  // joined.
  for (auto &w : workers_) w.request_stop();
  workers_.clear();  // joins
}

void MarkdownCollector::start() {
  started_ = true;
  for (const char *subtree : {"authored", "generated"}) {
    const fs::path search_root = root_ / subtree;
    if (!fs::exists(search_root)) continue;
    for (auto it = fs::recursive_directory_iterator(search_root); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path &path = it->path();
      if (!path.filename().string().ends_with(".md")) continue;
      if (!should_skip_path(path, root_, skip_patterns_)) pages_.push_back(path);
    }
  }
  // Three pages with four allowed workers start three threads; no pages start none.
  const size_t threads = std::min(max_workers_, pages_.size());
  workers_.reserve(threads);
  for (size_t k = 0; k < threads; ++k) workers_.emplace_back([this](std::stop_token stop) { work(stop); });
}

void MarkdownCollector::work(std::stop_token stop) {
  while (!stop.stop_requested()) {
    size_t task;
    {
      std::lock_guard lock(mutex_);
      if (next_task_ >= pages_.size()) return;
      task = next_task_++;
    }
    Result result;
    result.path = pages_[task].string();
    // Whatever happens, a claimed page must yield one result: next() counts them, and an exception
    // leaving the thread function would end the process.
    try {
      result.entry = process_markdown_file(pages_[task], root_);
    } catch (const std::exception &e) {
      result.error = e.what();
    } catch (...) {
      result.error = "unknown error";
    }
    {
      std::lock_guard lock(mutex_);
      finished_.push_back(std::move(result));
    }
    done_.notify_one();
  }
}

std::optional<DocEntry> MarkdownCollector::next() {
  static const auto &logger = shared::log::get_logger("components.registry.docs");
  if (!started_) start();
  while (taken_ < pages_.size()) {
    Result result;
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&] { return !finished_.empty(); });
      result = std::move(finished_.front());
      finished_.pop_front();
    }
    // Failed pages count as well, so the wait above is not entered when no further result is due.
    ++taken_;
    if (result.entry) return std::move(result.entry);
    logger.warning("Skipping malformed markdown file",
                   {{"path", shared::Value(result.path)}, {"error", shared::Value(result.error)}});
  }
  for (auto &w : workers_) w.request_stop();
  workers_.clear();
  return std::nullopt;
}

}  // namespace tarnwick::registry::docs
