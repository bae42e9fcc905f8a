// Structured logging over spdlog (see logging.h).
#include "shared/logging.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "shared/pyrepr.h"

namespace tarnwick::shared::log {

namespace {

// Routes structured events from named loggers to one shared spdlog sink, with optional detours for
// holding and capturing. Logger::log first looks at the thread's held store and parks the event
// there if one is set; otherwise emit copies it to the capture list when a capture is active, then
// filters by level and renders it. HeldLogs::release sends parked events through log again. Level,
// captures and sink are process-wide, while holding is per thread.
std::shared_ptr<spdlog::sinks::dist_sink_mt> &shared_sink() {
  static auto sink = [] {
    auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    dist->add_sink(err);
    dist->set_level(spdlog::level::warn);
    return dist;
  }();
  return sink;
}

// Mirrors the shared sink's level so that emit can drop an event before paying for its rendering.
// Both start at warn and must change together, which set_level does.
std::atomic<spdlog::level::level_enum> g_level{spdlog::level::warn};

std::mutex g_capture_mutex;
// Lets emit skip the mutex when nobody captures; g_captured itself is touched only under
// g_capture_mutex.
std::atomic<int> g_capture_count{0};
std::vector<LogRecord> g_captured;

// The store this thread's events are held in, if any.
thread_local HeldLogs *t_held = nullptr;

std::string render(std::string_view event, const Fields &fields) {
  std::string out(event);
  for (const auto &[k, v] : fields) {
    out += ' ';
    out += k;
    out += '=';
    // The try sits inside the loop, so one value that can't be printed costs only its own text and
    // the other fields still appear.
    try {
      out += py_str(v);
    } catch (const std::exception &) {
      out += "<unprintable>";  // logging must never fail the caller
    }
  }
  return out;
}

}  // namespace

Logger::Logger(std::string module) : module_(std::move(module)) {
  impl_ = std::make_shared<spdlog::logger>(module_, shared_sink());
  // An spdlog logger starts at info and would otherwise drop debug events before the sink sees
  // them.
  impl_->set_level(spdlog::level::trace);  // the shared sink filters
}

void Logger::log(spdlog::level::level_enum level, std::string_view event, const Fields &fields) const {
  if (t_held != nullptr) {
    // Stores owned copies of the text and fields, since the caller's view may be gone by release.
    // The level isn't tested yet; that happens on release, under the level in force then.
    t_held->events_.push_back({this, level, std::string(event), fields});
    return;
  }
  emit(level, event, fields);
}

void Logger::emit(spdlog::level::level_enum level, std::string_view event, const Fields &fields) const {
  // Capturing comes before the level test, so captures also receive events too low to be printed.
  if (g_capture_count.load(std::memory_order_relaxed) > 0) {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    g_captured.push_back({module_, level, std::string(event), fields});
  }
  if (level < g_level.load(std::memory_order_relaxed)) return;
  // The rendered text is passed as an argument, not as the format string, so braces in an event or
  // value are printed literally.
  impl_->log(level, "{}", render(event, fields));
}

bool Logger::enabled(spdlog::level::level_enum level) const {
  // True during a capture at any level, matching emit, so callers that skip costly work when this
  // is false still feed captures.
  return g_capture_count.load(std::memory_order_relaxed) > 0 || level >= g_level.load(std::memory_order_relaxed);
}

void Logger::debug(std::string_view event, const Fields &fields) const { log(spdlog::level::debug, event, fields); }
void Logger::info(std::string_view event, const Fields &fields) const { log(spdlog::level::info, event, fields); }
void Logger::warning(std::string_view event, const Fields &fields) const { log(spdlog::level::warn, event, fields); }
void Logger::error(std::string_view event, const Fields &fields) const { log(spdlog::level::err, event, fields); }

const Logger &get_logger(std::string_view module) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loggers.find(module);
  if (it == loggers.end())
    it = loggers.emplace(std::string(module), std::make_unique<Logger>(std::string(module))).first;
  // The reference stays valid after the lock is released: entries are never removed and each
  // Logger has its own heap allocation. Held events rely on this, as they keep a Logger pointer.
  return *it->second;
}

// Replaces the outputs inside the shared sink, so loggers created earlier follow without being
// touched.
void set_sinks(std::vector<spdlog::sink_ptr> sinks) { shared_sink()->set_sinks(std::move(sinks)); }

void set_level(spdlog::level::level_enum level) {
  g_level.store(level);
  shared_sink()->set_level(level);
}

CapturedLogs::CapturedLogs() {
  std::lock_guard<std::mutex> lock(g_capture_mutex);
  // Only the outermost capture starts from an empty list; nested or parallel captures share the
  // records already there.
  if (g_capture_count.fetch_add(1) == 0) g_captured.clear();
}

CapturedLogs::~CapturedLogs() {
  std::lock_guard<std::mutex> lock(g_capture_mutex);
  if (g_capture_count.fetch_sub(1) == 1) g_captured.clear();
}

std::vector<LogRecord> CapturedLogs::records() const {
  std::lock_guard<std::mutex> lock(g_capture_mutex);
  return g_captured;
}

std::vector<LogRecord> CapturedLogs::find(std::string_view event) const {
  std::vector<LogRecord> out;
  // records() returns a copy, so moving out of it leaves the shared list intact.
  for (auto &r : records())
    if (r.event == event) out.push_back(std::move(r));
  return out;
}

// Remembers the previous store and puts it back on destruction, so holdings nest and must end in
// reverse order on the thread that began them.
HeldLogs::Holding::Holding(HeldLogs &held) : outer_(std::exchange(t_held, &held)) {}

HeldLogs::Holding::~Holding() { t_held = outer_; }

void HeldLogs::release() {
  // The events are moved out first because log may append to this same store if it is still the
  // thread's current one; looping over events_ directly would then break its iterators. Under an
  // outer Holding, the events move on to that store.
  std::vector<Event> events = std::move(events_);
  events_.clear();
  for (const Event &e : events) e.logger->log(e.level, e.event, e.fields);
}

}  // namespace tarnwick::shared::log
